#pragma once
// The console's beat and audio-level commands: the tap-tempo beat, the cut to the next cue that a
// beat or the audio meter gives, the audio level that drives the Modulator strips and the audio
// control item of the status line. Every routine here runs on the user-interface thread; the
// audio meter thread only hands its level over (PostAudioLevel), one pending, the latest kept.
#include <atomic>
#include <cstdint>

class ConsoleContext;

// What a beat sends back besides running: the macro runner and the keys give both feedbacks; a
// beat that came in from the network or MIDI leaves the network feedback out.
enum class BeatFeedback { MidiAndNetwork, MidiOnly };

// One tap-tempo beat (the Tab key, the tap button, a macro's TAP line, MIDI, a network command):
// the feedback, then the target of bits 0-1 of the audio-control word: the strips whose running
// effect follows the tap tempo take a step (1), or the sequence cuts to its next cue (2).
void TapTempoBeat(ConsoleContext& context, BeatFeedback feedback = BeatFeedback::MidiAndNetwork);

// The sequence's step on a beat or on the audio meter: the next cue cut in (a running fade stops
// where it is); nothing without a show or while a manual crossfade runs.
void TapTempoSequenceStep(ConsoleContext& context);

// The audio level (0..100) on the audio-driven strips: their layers scaled (a held flash keeps
// its layer), their faders and headers showing the level.
void ApplyAudioLevelToSubmasters(ConsoleContext& context, int level);

// The audio control item of the status line from the word's enable bits; argument 17 also drops
// the audio-driven strips to 0. The word and its threshold go to the clock and the meter.
void ApplyAudioControlMode(ConsoleContext& context, int64_t argument);

// What an audio meter reading becomes on the user-interface thread: the meter thread keeps the
// latest reading here and posts one message while none is pending; the main dialog takes it.
struct AudioLevelMailbox {
    static constexpr int32_t NONE = -1;
    std::atomic<int32_t> level{NONE};   // the latest reading not yet taken (NONE: none)
    std::atomic<int32_t> steps{0};      // strip steps (readings past the threshold) not yet taken
    std::atomic<bool> pending{false};   // a message is on its way to the main dialog
    std::atomic<uint64_t> posted{0};    // messages posted
    std::atomic<uint64_t> replaced{0};  // readings a later one replaced before they were taken
};
AudioLevelMailbox& TheAudioLevelMailbox();

// lParam values of CONSOLE_CMD_AUDIO_CONTROL: 17 drops the audio-driven strips to 0 as well;
// the meter's post asks the dialog to take the mailbox.
inline constexpr int64_t AUDIO_CONTROL_RELEASE_STRIPS = 17;
inline constexpr int64_t AUDIO_CONTROL_TAKE_READING = 0x10000;

// The audio meter thread's two calls (the worker services' applyAudioLevelToSubmasters and
// stepSoundToLightStrips, on the console context): they fill the mailbox and post.
void PostMeterLevel(void* consoleContext, int level);
void PostMeterStripStep(void* consoleContext);
// The user-interface thread: the mailbox taken and applied (the dialog runs it on the post).
void TakeMeterReadings(ConsoleContext& context);
