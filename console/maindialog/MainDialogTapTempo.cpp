// The main dialog's beat and audio group: the tap-tempo beat (84), the audio control mode (780)
// and the audio meter's readings, which the meter thread hands over and this thread applies.
#include "console/maindialog/MainDialogTapTempo.h"

#include "console/core/CueTransport.h"
#include "console/core/NetFeedbackCode.h"
#include "console/core/PlaybackClock.h"
#include "console/core/PlaybackGuard.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/maindialog/MainDialog.h"

#include <algorithm>

namespace {

// OnTapTempoCommand tests for the first of these only, so a third code added here would run down
// its audio-control branches.
constexpr uint64_t TAP_TEMPO_SUB_CODES[] = {CONSOLE_CMD_TAP_TEMPO, CONSOLE_CMD_AUDIO_CONTROL};

constexpr uint8_t NOTE_TAP_TEMPO = 112;
// Bits 0-1 of the word: 0x21 & 0x3 is 1, 0x22 & 0x3 is 2. The values 0 and 3 match no target, and
// such a beat gives its feedback only.
constexpr int32_t TAP_TARGET_MASK = 0x3;
constexpr int32_t TAP_TARGET_CHASERS = 1;
constexpr int32_t TAP_TARGET_SEQUENCE = 2;
constexpr int32_t TAP_TEMPO_ENABLED = 0x20;
// Strip steps taken at once when the thread fell behind the meter: more would be a burst.
constexpr int32_t MAX_STEPS_PER_TAKE = 4;

// The strips' model under the guard its owner sets and clears it in (nothing without strips).
template <class F> void WithStrips(ConsoleContext& context, F&& run)
{
    if (context.transport == nullptr)
        return;
    TransportAccess access(context.transport->Guard());
    // Tested inside the guard: a test made before it could pass and the bank be cleared ahead of
    // its use.
    if (context.subMasterBank != nullptr)
        run(*context.subMasterBank);
}

// With a clock its copy wins, so a new AudioControlSetting reaches the beat only once
// ApplyAudioControlMode has copied it there.
int32_t AudioWord(const ConsoleContext& context)
{
    return context.clock != nullptr ? context.clock->audioControl.load(std::memory_order_relaxed)
                                    : context.AudioControlSetting.load(std::memory_order_relaxed);
}

// The meter thread: one message pending at most; the dialog's handle comes from the clock.
void PostReadingOnce(ConsoleContext& context)
{
    AudioLevelMailbox& box = TheAudioLevelMailbox();
    // The old value true means a message is already on its way. Its take empties the whole
    // mailbox, so this reading goes with it; callers must therefore store their reading before
    // they call.
    if (box.pending.exchange(true, std::memory_order_acq_rel))
        return;
    const ConsoleWindow dialog = context.clock != nullptr ? context.clock->MainDialog() : nullptr;
    if (PostConsoleMessage(dialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_AUDIO_CONTROL, AUDIO_CONTROL_TAKE_READING))
        box.posted.fetch_add(1, std::memory_order_relaxed);
    else
        box.pending.store(false, std::memory_order_release);
}

}  // namespace

AudioLevelMailbox& TheAudioLevelMailbox()
{
    // One mailbox for the whole process, whatever the context. The language makes its first
    // construction thread-safe, so either thread may come first.
    static AudioLevelMailbox box;
    return box;
}

void PostMeterLevel(void* consoleContext, int level)
{
    auto* context = static_cast<ConsoleContext*>(consoleContext);
    if (context == nullptr)
        return;
    AudioLevelMailbox& box = TheAudioLevelMailbox();
    // Clamped, so that a reading can never equal NONE (-1): -5 becomes 0, 130 becomes 100. An old
    // value other than NONE was never taken and counts as replaced.
    if (box.level.exchange(std::clamp(level, 0, 100), std::memory_order_acq_rel) != AudioLevelMailbox::NONE)
        box.replaced.fetch_add(1, std::memory_order_relaxed);
    PostReadingOnce(*context);
}

void PostMeterStripStep(void* consoleContext)
{
    auto* context = static_cast<ConsoleContext*>(consoleContext);
    if (context == nullptr)
        return;
    // Steps add up where levels replace one another, so two steps before a take both run.
    TheAudioLevelMailbox().steps.fetch_add(1, std::memory_order_acq_rel);
    PostReadingOnce(*context);
}

void TakeMeterReadings(ConsoleContext& context)
{
    AudioLevelMailbox& box = TheAudioLevelMailbox();
    // Cleared first: a reading made from here on posts again.
    box.pending.store(false, std::memory_order_release);
    // A reading that lands between the clear and this exchange is taken now; the message it posted
    // then finds the mailbox empty and changes nothing.
    const int32_t level = box.level.exchange(AudioLevelMailbox::NONE, std::memory_order_acq_rel);
    // The exchange zeroes the whole count, so steps over the limit are dropped, not kept: of 7
    // steps 4 run and 3 are gone.
    const int32_t steps = std::min(box.steps.exchange(0, std::memory_order_acq_rel), MAX_STEPS_PER_TAKE);
    if (level != AudioLevelMailbox::NONE)
        ApplyAudioLevelToSubmasters(context, level);
    for (int32_t i = 0; i < steps; ++i)
        WithStrips(context, [](SubMasterBank& bank) { bank.StepSoundToLight(); });
}

void TapTempoBeat(ConsoleContext& context, BeatFeedback feedback)
{
    CueTransport* transport = context.transport;
    if (transport == nullptr)
        return;
    {
        // Held for the feedback only. The block ends before the switch, since WithStrips takes the
        // guard itself.
        TransportAccess access(transport->Guard());
        if (context.Show() != nullptr && (transport->midiStatusFlags.load(std::memory_order_relaxed) &
                                          MIDI_STATUS_FEEDBACK) == MIDI_STATUS_FEEDBACK) {
            const MidiShortMessage noteOn{MIDI_NOTE_ON, NOTE_TAP_TEMPO, 64};
            transport->QueueMidiFeedback(&noteOn, 1);
        }
        const TransportServices& services = transport->Services();
        // Sent before the target runs, so the tap code precedes any code that the sequence step
        // sends.
        if (feedback == BeatFeedback::MidiAndNetwork && transport->networkFeedbackOn.load(std::memory_order_relaxed) &&
            services.sendNetworkFeedback != nullptr)
            services.sendNetworkFeedback(services.context, *transport, NETFB_TAP_TEMPO, 0.0f, 0);
    }
    switch (AudioWord(context) & TAP_TARGET_MASK) {
    case TAP_TARGET_CHASERS:
        WithStrips(context, [](SubMasterBank& bank) { bank.StepTapTempo(); });
        break;
    case TAP_TARGET_SEQUENCE:
        TapTempoSequenceStep(context);
        break;
    default:
        break;
    }
}

void TapTempoSequenceStep(ConsoleContext& context)
{
    if (context.transport != nullptr && context.live != nullptr)
        context.transport->VuSequenceStep();
}

void ApplyAudioLevelToSubmasters(ConsoleContext& context, int level)
{
    WithStrips(context, [level](SubMasterBank& bank) { bank.ApplyAudioLevel(level); });
}

void ApplyAudioControlMode(ConsoleContext& context, int64_t argument)
{
    // A post lost with a window that went (a show change, a dialog made again) must not hold
    // the meter's hand-over back: the next reading posts again.
    TheAudioLevelMailbox().pending.store(false, std::memory_order_release);
    // The setting is the source and the clock holds a copy, so callers store the new word before
    // they call.
    const int32_t word = context.AudioControlSetting.load(std::memory_order_relaxed);
    if (context.clock != nullptr) {
        // Bits 8-15 hold the threshold. The mask drops the flags above them: 0x12340 >> 8 is
        // 0x123, which leaves 0x23 (35).
        context.clock->audioThreshold.store((word >> 8) & 0xFF, std::memory_order_relaxed);
        context.clock->audioControl.store(word, std::memory_order_relaxed);
    }
    const bool tap = (word & TAP_TEMPO_ENABLED) != 0;
    const bool vu = (word & AUDIO_METER_ENABLED) != 0;
    // Both bits (0x60) must be tested first, or the tap branch would take them as tap alone.
    if (tap && vu)
        SetStatusItem(context.StatusWord, STATUS_AUDIO_ITEMS, STATUS_AUDIO_MODE3);
    else if (tap)
        SetStatusItem(context.StatusWord, STATUS_AUDIO_ITEMS, STATUS_AUDIO_MODE1);
    else if (vu)
        SetStatusItem(context.StatusWord, STATUS_AUDIO_ITEMS, STATUS_AUDIO_MODE2);
    else
        context.ClearStatusBits(STATUS_AUDIO_ITEMS);
    if (argument == AUDIO_CONTROL_RELEASE_STRIPS)
        ApplyAudioLevelToSubmasters(context, 0);
}

const HandlerGroup& CMainDialog::TapTempoGroup()
{
    static const HandlerGroup group{"Tap tempo", TAP_TEMPO_SUB_CODES, {}, &CMainDialog::OnTapTempoCommand, nullptr};
    return group;
}

void CMainDialog::OnTapTempoCommand(uint64_t subCode, int64_t lParam)
{
    // The lParam counts only for the audio-control code. The meter's value is picked out before
    // the rest goes on as a mode argument, so a take never rewrites the status item.
    if (subCode == CONSOLE_CMD_TAP_TEMPO)
        ::TapTempoBeat(m_context);
    else if (lParam == AUDIO_CONTROL_TAKE_READING)
        TakeMeterReadings(m_context);
    else
        ApplyAudioControlMode(static_cast<int>(lParam));
}

// The member hides the free function of the same name, so the call inside needs its leading
// colons.
void CMainDialog::ApplyAudioControlMode(int argument)
{
    ::ApplyAudioControlMode(m_context, argument);
}
