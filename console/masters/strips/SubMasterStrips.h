#pragma once
// The 16 submaster strips without their windows. Strip i owns submaster layer i of the live
// state: whatever it plays (plain levels, an effect stepped by its own counter, a virtual
// sequence one frame a tick, its timed AutoStart fades) ends as that layer's source levels, and
// its level is the layer's percent.
//
// Threads. Every operation below runs on the user-interface thread and takes the transport's
// guard for itself (TransportAccess; nested calls and calls from inside the tick take nothing
// more), so it runs between two ticks: a content change reaches the stepping side at the start of
// the next tick, and a counter, effect copy or step table is never replaced under a step. The
// tick (OnPlaybackTick, through TickHook) and the audio meter's two calls (ApplyAudioLevel,
// StepSoundToLight, which take the guard too) change the model only. None of them touches a
// window or waits for the user-interface thread: each change marks what must be drawn in one
// word and calls the redraw request once, until the windows take the marks (TakeRedrawMarks).
// The windows read what they draw with ReadView, between ticks.
//
// Nothing here allocates after the bank is built: a tick only writes precomputed rows and frames.
#include <atomic>
#include <cstdint>

#include "console/core/CueTransport.h"
#include "console/core/EffectPlayer.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowRecords.h"

// SubMasterFadeState: the running AutoStart fade.
enum SubMasterFadeState : int32_t {
    SUBFADE_IDLE = 0,
    SUBFADE_IN = 1,          // running to the preset level
    SUBFADE_OUT = 2,         // running to 0
    SUBFADE_IN_DONE = 256,   // at the preset level
    SUBFADE_OUT_DONE = 512,  // at 0; the next tick ends it
};

// Header flags: the state word with bit 0x20 replaced by "the layer holds a level", and the
// pending mark (the hatched bar) of a loaded slot waiting for activation.
inline constexpr uint32_t SUBHEADER_HAS_LEVELS = 0x20;
inline constexpr uint32_t SUBHEADER_PENDING = 0x10000;

// Cue flags of a strip.
inline constexpr uint16_t SUBCUE_FADE_DOWNWARDS = 0x1;  // the fade-in starts above its target
inline constexpr uint16_t SUBCUE_AUTO_CYCLE = 0x100;    // a cue Load or an AutoStart press

// The cue action that last touched a strip (CueRecord auto-actions): 5 is "AStop".
inline constexpr uint8_t SUBCUE_ACTION_ASTOP = 5;

// The panel's flag word: while this bit is set the ticks leave the strips alone (the "||" pause).
inline constexpr uint32_t STRIPS_PAUSED = 0x20000;

// MIDI feedback of a strip: note 81 + index (0x51), velocity 64; control change 81 + index.
inline constexpr uint8_t SUBMASTER_MIDI_NOTE_FIRST = 81;

// What a change asks the windows to draw again (TakeRedrawMarks): bit i strip i (header, fader,
// label, button, speed control), and these.
inline constexpr uint32_t STRIP_REDRAW_ALL = 0xFFFF;
inline constexpr uint32_t STRIP_REDRAW_PAGE_HEADER = 0x10000;  // the page mark changed (TakePageMark)

// The page mark a strip asks for (TakePageMark); the page header maps it onto its own state.
enum StripPageMark : uint32_t {
    STRIP_PAGE_MARK_NONE = 0,
    STRIP_PAGE_MARK_EDITED = 1,       // a clear by hand: the page is edited
    STRIP_PAGE_MARK_CUE_CHANGED = 2,  // an AStop ended: the cue changed the page
};

// What a strip's windows draw, copied between ticks.
struct SubMasterStripView {
    char name[9];
    char label[4];  // the first 3 characters of the name; "*" when unnamed with levels; else ""
    uint32_t state;
    uint32_t headerFlags;
    uint8_t headerLevel;    // 0..100, "FF" at 100
    uint8_t faderPosition;  // 0..100, the level is 100 - position
    uint8_t level;          // the strip's own record of its fader level
    uint8_t presetLevel;
    uint16_t fadeInTicks;
    uint16_t fadeOutTicks;
    uint16_t contentNumber;
    int32_t fadeState;  // SubMasterFadeState
    uint8_t pending;
    uint8_t buttonLatched;
    uint8_t buttonToggle;
    uint8_t buttonSequenceColours;  // red and green: a virtual sequence is attached
    uint8_t effectRunning;
    uint8_t sequenceRunning;
    uint8_t speedVisible;  // the speed control is shown while an effect is loaded
    uint8_t lastCueAction;
    uint16_t speed;
    uint16_t cueFlags;
    char speedCaption[8];  // "%d" of the speed, the speed control's tip
    int32_t contentEdited;
};

class SubMasterBank;

class SubMasterStrip {
public:
    SubMasterStrip() = default;
    SubMasterStrip(const SubMasterStrip&) = delete;
    SubMasterStrip& operator=(const SubMasterStrip&) = delete;

    int Index() const { return m_index; }

    // A stored slot staged; live at once, or with TransparentSubsLoad once the strip is at 0.
    // Damaged slots load cleanly: a name without NUL is cut to 8 characters, a content number
    // outside the tables plays nothing, unknown state bits are kept but do nothing.
    void LoadSlot(const SubMasterSlot& slot);
    // The strip's setting into out (a pending strip gives its pending slot); bits 0x8 and 0x10
    // never stored. The caller passes a zeroed record.
    void SaveSlot(SubMasterSlot& out) const;
    void ClearSlot();
    void SetStateFlags(uint32_t state);
    // The pending slot made live (only while pending).
    void ActivateContent();
    // The effect of the content number copied and started (nothing when out of range).
    void LoadEffect();
    // The macro, network volume and MIDI level: the layer, fader and header, then the activation.
    void SetLevel(uint8_t level);
    // The remote control's level: the same without the activation.
    void SetFaderLevel(uint8_t level);
    void SetEffectSpeed(uint16_t speed);
    // The fader dragged to position (0..100, level = 100 - position): fade stopped, level kept,
    // layer scaled, feedback (MIDI control change, network 14), activation.
    void ApplyFaderPosition(int position);
    // The master button's two halves (its latch 0x10041 and release 0x10044): feedback first
    // (MIDI note on/off, network 15/16), then OnMasterPressed / OnMasterReleased.
    void OnButtonLatched();
    void OnButtonReleased();
    // A press from outside (keys, MIDI, network, macros): what CMasterXButton::Press does to the
    // latch (a toggle strip flips it), then the matching half above.
    void PressButton();
    // The release half from outside: nothing on a toggle strip (false); otherwise the latch is
    // cleared and OnButtonReleased runs (true).
    bool ReleaseButton();
    void OnMasterPressed();
    void OnMasterReleased();
    // The popup's direct loads: content replaced without the pending stage (ContentEdited 1).
    void LoadLevelsDirect(const uint8_t (&levels)[CONSOLE_CHANNELS]);
    void LoadEffectDirect(uint16_t effectIndex);
    void LoadSequenceDirect(uint16_t sequenceIndex);
    // Name, preset level and fade times of the strip's content dialog.
    void SetName(const char* name);  // at most 8 characters
    void SetPresetAndTimes(uint8_t presetLevel, uint16_t fadeInTicks, uint16_t fadeOutTicks);
    void SetLastCueAction(uint8_t action);
    void SetCueFlags(uint16_t flags);
    // The grid edited the layer: NotifyLevelsEdited's strip half. True when it was the first edit
    // since the content became live (the caller sends 146 then).
    bool NotifyLevelsEdited();
    // The default name, ClearSlot, state 0, last cue action 0 and the automatic cycle cleared:
    // the effect or sequence the strip played was deleted.
    void ClearDeletedContent();
    // After a delete of effect (kind SUBSTATE_EFFECT) or sequence (SUBSTATE_VSEQ) index deleted
    // (the stored slots are renumbered elsewhere): a live or pending number above it moves down
    // by one, so the strip plays on what it played.
    void LowerContentAbove(uint32_t kind, uint16_t deleted);
    // The label made again after a grid edit; true when an unnamed strip showed "*" and its layer
    // is now empty (the panel marks the page edited then).
    bool RefreshLabelAfterEdit();
    // The content reset alone: a running effect or sequence stops, the levels stay (the popup's
    // Load Effect, before its list opens).
    void StopContent();
    // The levels the popup's Load View takes: the grand master's layer when the stage is edited,
    // else the edited layer; of it the output levels while it is scaled, else its source levels.
    // Zeros when nothing is edited.
    void ReadViewLevels(uint8_t (&out)[CONSOLE_CHANNELS]) const;

    // One playback tick (inside the tick; TickHook calls it for the 16 strips).
    void OnPlaybackTick();
    // One step of the effect (the tick, a tap-tempo beat, the audio meter).
    void StepEffect();
    // The step table from the current and next steps, with the clock reset.
    void BuildStepFrames();

    void ReadView(SubMasterStripView& out) const;
    const LevelLayer& Layer() const;
    const EffectPlayer& Player() const { return m_player; }

private:
    friend class SubMasterBank;
    LevelLayer& OwnLayer();
    bool Held() const;
    void SetHeld(bool held);
    void ScaleOwnLayer(int level);
    void MoveFader(int level);
    void RefreshHeader();
    void RefreshHeader(int level);
    void RefreshLabel();
    void ResetContent();
    void ClearOwnLayer();
    void CheckActivation();
    void AttachSequence(uint16_t index);
    void SendLevelFeedback(int level);
    void Redraw();
    void EnterContentEdited();
    void ClearContent(bool markEdited);
    ShowObject* Show() const;

    SubMasterBank* m_bank = nullptr;
    int32_t m_index = -1;
    char m_defaultName[9] = {};
    char m_name[9] = {};
    char m_label[4] = {};
    uint32_t m_state = 0;
    uint32_t m_headerFlags = 0;
    uint8_t m_headerLevel = 0;
    uint8_t m_faderPosition = 100;
    uint8_t m_presetLevel = 100;
    uint16_t m_fadeInTicks = 0;
    uint16_t m_fadeOutTicks = 0;
    uint16_t m_contentNumber = 0;
    uint8_t m_level = 0;
    int32_t m_fadeState = SUBFADE_IDLE;
    double m_fadeStart = 0.0;
    double m_fadeTarget = 0.0;
    double m_fadeStep = 0.0;
    double m_fadeCurrent = 0.0;
    uint8_t m_lastCueAction = 0;
    uint16_t m_cueFlags = 0;
    uint8_t m_buttonLatched = 0;
    uint8_t m_buttonToggle = 0;
    uint8_t m_buttonSequenceColours = 0;
    uint8_t m_effectRunning = 0;
    EffectRecord m_effect{};
    EffectPlayer m_player{};
    uint8_t m_speedVisible = 0;
    uint16_t m_speed = 100;
    char m_speedCaption[8] = "100";
    int32_t m_pending = 0;
    SubMasterSlot m_pendingSlot{};
    const VirtualSeqRecord* m_sequence = nullptr;  // in the show's table, not owned
    uint16_t m_sequenceIndex = 0;
    int32_t m_sequenceFrame = 0;  // the strip's own play position
    uint8_t m_sequenceRunning = 0;
    int32_t m_contentEdited = 0;
};

// What the bank reaches of the console; every member may be null.
struct SubMasterServices {
    void* context = nullptr;
    // Asks the user-interface thread for one redraw (any thread; called once until the marks are
    // taken). The windows answer with TakeRedrawMarks.
    void (*requestRedraw)(void* context) = nullptr;
    // Network feedback of a strip (code 14 volume, 15 on, 16 off; number 1..16; value the level),
    // called only while the transport's network feedback is on.
    void (*sendNetworkFeedback)(void* context, int32_t code, uint8_t number, uint8_t value) = nullptr;
};

class SubMasterBank {
public:
    static constexpr int STRIPS = SUBMASTER_STRIPS;

    // The strips as a new panel makes them: "Sub 1".."Sub 16", empty, level 0.
    explicit SubMasterBank(CueTransport& transport);
    SubMasterBank(const SubMasterBank&) = delete;
    SubMasterBank& operator=(const SubMasterBank&) = delete;

    SubMasterStrip& Strip(int index) { return m_strips[index]; }
    const SubMasterStrip& Strip(int index) const { return m_strips[index]; }
    CueTransport& Transport() { return m_transport; }
    LiveOutputState& Live() { return m_transport.Live(); }
    void SetServices(const SubMasterServices& services);

    // The tick hook (PlaybackTickHooks::submasterStrips, context the bank): the 16 strips in turn,
    // unless the panel's pause bit is set.
    static void TickHook(void* bank);
    // The audio meter's hooks (WorkerServices, context the bank).
    static void AudioLevelHook(void* bank, int level);
    static void SoundToLightHook(void* bank);
    void OnPlaybackTick();
    // Modulator strips follow the audio level (0..100).
    void ApplyAudioLevel(int level);
    // Running effects that step on the audio meter take a step.
    void StepSoundToLight();
    // Running effects that step on tap tempo take a step.
    void StepTapTempo();

    // The panel's flag word (STRIPS_PAUSED).
    void SetPaused(bool paused);
    bool Paused() const;
    // True while a strip's fade state is not SUBFADE_IDLE (a fade runs, or holds at its preset):
    // the pause is set only then.
    bool AnyFadeRunning() const;
    // Every strip cleared: content, fades, cue flags, held marks; the default names back.
    void ClearAll();

    // The effect editor saved effect index (2560) / a sequence changed (2576): the strips playing
    // it reload it from their own slot.
    void OnEffectSaved(int index);
    void OnSequenceChanged(int index);
    // Effect index deleted (2561) / sequence deleted (2577): the strips playing it are emptied,
    // those playing a later one follow its new number.
    void OnEffectDeleted(int index);
    void OnSequenceDeleted(int index);

    // The redraw marks since the last call (STRIP_REDRAW_*), cleared.
    uint32_t TakeRedrawMarks();
    // The page mark asked for since the last call, cleared.
    uint32_t TakePageMark();

    // Inside the model: a redraw of the marks asked for (any thread).
    void MarkRedraw(uint32_t marks);
    void MarkPage(uint32_t mark);
    // The MIDI feedback of a strip (when a show is open and MIDI feedback is on).
    void QueueMidiFeedback(uint8_t status, uint8_t data1, uint8_t data2);
    void SendNetworkFeedback(int32_t code, uint8_t number, uint8_t value);

private:
    void ReloadContent(uint32_t stateBit, int index);
    void DeleteContent(uint32_t stateBit, int index);

    CueTransport& m_transport;
    SubMasterServices m_services;
    std::atomic<uint32_t> m_redrawMarks{0};
    std::atomic<uint32_t> m_pageMark{0};
    std::atomic<uint32_t> m_panelFlags{0};
    SubMasterStrip m_strips[STRIPS];
};

// The 512 output levels of layer into its first save array and the 512 source levels into its
// second, then both live arrays zeroed.
void SaveAndClearLayer(LevelLayer& layer);
// source[c] = levels[c] and, on a scaled layer, output[c] = levels[c] x percent / 100 rounded.
void WriteSubMasterLevels(const uint8_t* levels, LevelLayer& layer);

// The show setting TransparentSubsLoad: a loaded slot waits until its strip is at 0.
bool TransparentSubsLoadOn(const ShowObject& show);
