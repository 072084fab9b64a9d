#pragma once
// The eight independents without their window: what each panel holds (name, flags, fader level,
// on or off), the levels of its layer in the live state, its held flag, and the commands that
// reach it from the keys, MIDI, the network, the remote control and macros. While the
// independents window exists a command goes through the panel's button and fader (the link),
// so that the panel shows it; without the window it acts on the live state alone, with no MIDI
// feedback.
//
// Every change of a layer the playback tick reads is made between ticks (the transport's guard).
// A command from any thread but the user-interface thread (the macro runner) is queued to it
// with the transport's own commands, so GOs and independents run in the order they were asked
// and no worker touches a panel or a window.
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"

#include <array>
#include <cstdint>
#include <thread>

class CueTransport;

// ApplyCommand kinds (macros, network, remote control).
enum IndependentCommandKind : uint8_t {
    INDEP_COMMAND_PRESS = 1,
    INDEP_COMMAND_RELEASE = 2,
    INDEP_COMMAND_LEVEL = 4,  // value: percent 0..100
};
// ApplyMidiCommand kinds: note-on, note-off and control change 41 to 48.
enum IndependentMidiKind : uint8_t {
    INDEP_MIDI_NOTE_ON = 1,
    INDEP_MIDI_NOTE_OFF = 2,
    INDEP_MIDI_CONTROL = 3,  // value: 0..127
};
// ApplyKeyCommand key states (Ctrl+F1 to Ctrl+F8).
inline constexpr uint8_t INDEP_KEY_DOWN = 8;
inline constexpr uint8_t INDEP_KEY_UP = 0;

// The MIDI controller of independent 1's level feedback; the others follow.
inline constexpr uint8_t INDEPENDENT_CONTROLLER_FIRST = 41;

// A panel's state word.
inline constexpr int32_t INDEP_STATE_ON = 1;  // flashed or latched
inline constexpr int32_t INDEP_STATE_OFF = 2;

struct IndependentPanelState {
    char name[9]{};
    int32_t flags = 0;  // INDEPENDENT_STORED, INDEPENDENT_TOGGLE: a copy of the record's
    int32_t level = 0;  // fader percent 0..100
    int32_t state = INDEP_STATE_OFF;
};

// A panel on screen: the model hands it the commands it must show.
class IndependentPanelLink {
public:
    virtual ~IndependentPanelLink() = default;
    // The panel's master button pressed (it reports back latched or released).
    virtual void PressButton() = 0;
    // The flash ended as the button's own release does (nothing in toggle mode).
    virtual void ReleaseButton() = 0;
    // The fader moved to percent: the level set and the thumb placed.
    virtual void MoveFader(int percent) = 0;
};

// The command word queued for the user-interface thread: index, kind and value, and which entry
// took it (a MIDI command is queued as the command it becomes).
enum class IndependentEntry : uint8_t { Command = 0, Key = 2 };
int32_t IndependentWord(IndependentEntry entry, int index, uint8_t kind, uint8_t value);

class IndependentMasters {
public:
    // Made on the user-interface thread, which it takes as the one its panels live on.
    explicit IndependentMasters(CueTransport& transport);
    ~IndependentMasters();
    IndependentMasters(const IndependentMasters&) = delete;
    IndependentMasters& operator=(const IndependentMasters&) = delete;

    const IndependentPanelState& Panel(int index) const { return m_panels[index]; }
    IndependentPanelState& Panel(int index) { return m_panels[index]; }
    bool Held(int index) const;
    LevelLayer& Layer(int index);
    // The panel on screen for index; null when the window is gone (user-interface thread).
    void SetLink(int index, IndependentPanelLink* link);
    IndependentPanelLink* Link(int index) const { return m_links[index]; }

    // Any thread. Indexes outside 0..7 and unknown kinds do nothing.
    // False when a command from another thread found the queue full (it is dropped).
    bool ApplyCommand(int index, uint8_t kind, uint8_t value);
    bool ApplyMidiCommand(int index, uint8_t kind, uint8_t value);
    // firstPress: the key layer's first-press flag (false for an auto-repeated down). A repeated
    // down leaves a toggle-mode independent as it is.
    bool ApplyKeyCommand(int index, uint8_t keyState, bool firstPress);
    // The queued word run on the user-interface thread.
    void RunQueued(int32_t word);

    // User-interface thread, for the panels and the window-closed path.
    // A percent of 0 or more becomes the level (-1 keeps it); the layer follows unless held;
    // feedback: one control change for the MIDI-out thread while MIDI feedback is on with a show.
    void SetLevel(int index, int percent, bool feedback);
    // The button latched: on, the layer at full (unless held already), held.
    void Latch(int index);
    // The button released: off, not held, the layer at the level.
    void Unlatch(int index);

    // The show's record into the panel and its layer (the level and the state stay).
    void LoadRecord(int index, const IndependentRecord& record);
    // At show close: empty, off, level 0 (with its feedback).
    void ClearPanel(int index);
    // The selected channels captured (true) or released: only while an independent is the edit
    // target; the record stored into show. False when nothing was done.
    bool CaptureSelectedChannels(int index, ShowObject* show);
    bool ReleaseSelectedChannels(int index, ShowObject* show);
    // Everything of the independent emptied and an empty record stored.
    void ClearIndependent(int index, ShowObject* show);
    void SetToggleMode(int index, bool on, ShowObject* show);
    // At most 8 characters; an empty text clears the name.
    void SetName(int index, const char* text, ShowObject* show);
    // The layer's cursor to its first captured level; the label text: the name's first three
    // characters, else "*" for captured levels, else empty.
    void LabelText(int index, char (&label)[4]);

private:
    bool OnUiThread() const;
    bool PressWithoutWindow(int index);
    void ReleaseWithoutWindow(int index);
    void Rescale(int index, int percent);
    void QueueLevelFeedback(int index);
    // Whether another independent than index holds a non-zero level on channel.
    bool OtherIndependentHolds(int index, int channel) const;
    void StoreFromMarks(int index, ShowObject* show);

    CueTransport& m_transport;
    std::array<IndependentPanelState, INDEPENDENT_LAYERS> m_panels{};
    std::array<IndependentPanelLink*, INDEPENDENT_LAYERS> m_links{};
    std::thread::id m_uiThread;
};
