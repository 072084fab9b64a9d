#pragma once
// The console's keys: every key press and release of the program is looked at before any window
// gets it. Console keys become WM_CONSOLE_COMMAND messages to the main dialog (CONSOLE_CMD_KEY
// with the modifier word and the virtual-key code, or CONSOLE_CMD_TAP_TEMPO for Tab); the keys a
// focused field edits go to it unless Ctrl is held; a popup that holds the keys (ConsoleKeysEnabled
// false) gets every key but the system keys.
#include <cstdint>
#include <functional>

class wxWindow;
class wxKeyEvent;

namespace ui {
class UiApp;
}

// The modifier word, bits 16 to 23 of the key message's argument.
inline constexpr uint16_t KEY_MOD_SHIFT = 0x01;
inline constexpr uint16_t KEY_MOD_CTRL = 0x02;
inline constexpr uint16_t KEY_MOD_ALT = 0x04;
inline constexpr uint16_t KEY_MOD_DOWN = 0x08;
inline constexpr uint16_t KEY_MOD_SYSTEM = 0x10;
inline constexpr uint16_t KEY_MOD_EXTENDED = 0x20;
inline constexpr uint16_t KEY_MOD_TRANSITION = 0x80;

// The audio-control setting's tap-tempo bit: Tab beats the tempo.
inline constexpr int32_t AUDIO_CONTROL_TAP_TEMPO = 0x20;

// One key event in the console's terms.
struct ConsoleKey {
    int virtualKey = 0;     // the designed virtual-key code; 0 for a key without one
    bool extended = false;  // one of the keys the keyboard sends with an extension prefix
    bool down = false;      // a press (else a release)
    bool repeat = false;    // a press the keyboard repeats while the key is held
    bool shift = false, ctrl = false, alt = false;
    bool system = false;  // with Alt held (and not Ctrl), F10, or Alt itself
};

// The virtual-key code of a toolkit key code (0 when the console has none for it); extended is
// set for the keys with an extension prefix (the arrows and editing block, right-hand Enter, /).
int VirtualKeyFromToolkit(int toolkitKey, bool* extended = nullptr);

uint16_t ConsoleKeyModifiers(const ConsoleKey& key);

// What becomes of one key event.
enum class KeyRoute {
    ToWindow,     // the focused window gets it
    Taken,        // the console takes it and nothing is posted
    PostKey,      // CONSOLE_CMD_KEY to the main dialog
    PostTapTempo  // CONSOLE_CMD_TAP_TEMPO to the main dialog
};
struct KeyRouteState {
    bool consoleKeysEnabled = true;
    bool tapTempo = false;  // the audio-control setting's tap-tempo bit
    bool mainDialogValid = false;
};
KeyRoute RouteConsoleKey(const ConsoleKey& key, const KeyRouteState& state);

// Puts the routing on the application's key hook, for every key event. mainDialog answers the
// main dialog's window, or null before it exists (then nothing is posted); audioControl answers
// the show's audio-control setting (unset: no tap tempo). The routing reads the application's key
// flag (ConsoleKeysEnabled), so that every window that turns the console keys off or on turns this
// one.
void InstallConsoleKeyRouting(ui::UiApp& app, std::function<wxWindow*()> mainDialog,
                              std::function<int32_t()> audioControl = {});

// The routing of one toolkit key event as the hook runs it; true when the console takes it.
// Keeps the held keys (so a repeat is never a transition) between calls.
class ConsoleKeyRouter {
public:
    ConsoleKeyRouter(std::function<wxWindow*()> mainDialog, std::function<int32_t()> audioControl)
        : m_mainDialog(std::move(mainDialog)), m_audioControl(std::move(audioControl))
    {
    }
    bool operator()(wxKeyEvent& event);

private:
    std::function<wxWindow*()> m_mainDialog;
    std::function<int32_t()> m_audioControl;
    // The keys seen going down and not yet up, one bit per virtual-key code.
    uint64_t m_held[4] = {};
    // The virtual-key code of the last press: the only key the keyboard can be repeating.
    int m_lastPressed = 0;
};
