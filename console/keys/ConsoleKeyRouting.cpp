#include "console/keys/ConsoleKeyRouting.h"

#include "console/records/ConsoleMessages.h"
#include "console/desktop/DesktopGlobals.h"
#include "platform/MessageNumbers.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

#include <wx/event.h>
#include <wx/window.h>

#include <iterator>

namespace {

// The designed virtual-key codes.
enum : int {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_PAUSE = 19,
    VK_CAPITAL = 20,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_NUMPAD0 = 96,
    VK_MULTIPLY = 106,
    VK_ADD = 107,
    VK_SEPARATOR = 108,
    VK_SUBTRACT = 109,
    VK_DECIMAL = 110,
    VK_DIVIDE = 111,
    VK_F1 = 112,
    VK_F10 = 121,
    VK_NUMLOCK = 144,
    VK_SCROLL = 145,
    VK_OEM_1 = 186,
    VK_OEM_PLUS = 187,
    VK_OEM_COMMA = 188,
    VK_OEM_MINUS = 189,
    VK_OEM_PERIOD = 190,
    VK_OEM_2 = 191,
    VK_OEM_3 = 192,
    VK_OEM_4 = 219,
    VK_OEM_5 = 220,
    VK_OEM_6 = 221,
    VK_OEM_7 = 222,
};

struct KeyMapping {
    int toolkit;
    int virtualKey;
    bool extended;
};

// The toolkit's key codes that are not letters, digits or F-keys (those map by range).
constexpr KeyMapping KEY_TABLE[] = {
    {WXK_BACK, VK_BACK, false},
    {WXK_TAB, VK_TAB, false},
    {WXK_RETURN, VK_RETURN, false},
    {WXK_ESCAPE, VK_ESCAPE, false},
    {WXK_SPACE, VK_SPACE, false},
    {WXK_DELETE, VK_DELETE, true},
    {WXK_SHIFT, VK_SHIFT, false},
    {WXK_CONTROL, VK_CONTROL, false},
    {WXK_ALT, VK_MENU, false},
    {WXK_PAUSE, VK_PAUSE, false},
    {WXK_CAPITAL, VK_CAPITAL, false},
    {WXK_PAGEUP, VK_PRIOR, true},
    {WXK_PAGEDOWN, VK_NEXT, true},
    {WXK_END, VK_END, true},
    {WXK_HOME, VK_HOME, true},
    {WXK_LEFT, VK_LEFT, true},
    {WXK_UP, VK_UP, true},
    {WXK_RIGHT, VK_RIGHT, true},
    {WXK_DOWN, VK_DOWN, true},
    {WXK_INSERT, VK_INSERT, true},
    {WXK_NUMLOCK, VK_NUMLOCK, true},
    {WXK_SCROLL, VK_SCROLL, false},
    {WXK_MULTIPLY, VK_MULTIPLY, false},
    {WXK_ADD, VK_ADD, false},
    {WXK_SEPARATOR, VK_SEPARATOR, false},
    {WXK_SUBTRACT, VK_SUBTRACT, false},
    {WXK_DECIMAL, VK_DECIMAL, false},
    {WXK_DIVIDE, VK_DIVIDE, true},
    // The numeric pad: with Num Lock its digits and operators, without it the editing block's keys
    // (without the extension prefix that tells the editing block's own keys apart).
    {WXK_NUMPAD_SPACE, VK_SPACE, false},
    {WXK_NUMPAD_TAB, VK_TAB, false},
    {WXK_NUMPAD_ENTER, VK_RETURN, true},
    {WXK_NUMPAD_HOME, VK_HOME, false},
    {WXK_NUMPAD_LEFT, VK_LEFT, false},
    {WXK_NUMPAD_UP, VK_UP, false},
    {WXK_NUMPAD_RIGHT, VK_RIGHT, false},
    {WXK_NUMPAD_DOWN, VK_DOWN, false},
    {WXK_NUMPAD_PAGEUP, VK_PRIOR, false},
    {WXK_NUMPAD_PAGEDOWN, VK_NEXT, false},
    {WXK_NUMPAD_END, VK_END, false},
    {WXK_NUMPAD_BEGIN, 12, false},
    {WXK_NUMPAD_INSERT, VK_INSERT, false},
    {WXK_NUMPAD_DELETE, VK_DELETE, false},
    {WXK_NUMPAD_MULTIPLY, VK_MULTIPLY, false},
    {WXK_NUMPAD_ADD, VK_ADD, false},
    {WXK_NUMPAD_SEPARATOR, VK_SEPARATOR, false},
    {WXK_NUMPAD_SUBTRACT, VK_SUBTRACT, false},
    {WXK_NUMPAD_DECIMAL, VK_DECIMAL, false},
    {WXK_NUMPAD_DIVIDE, VK_DIVIDE, true},
    // The punctuation keys by the character they carry unshifted (US layout).
    {';', VK_OEM_1, false},
    {'=', VK_OEM_PLUS, false},
    {',', VK_OEM_COMMA, false},
    {'-', VK_OEM_MINUS, false},
    {'.', VK_OEM_PERIOD, false},
    {'/', VK_OEM_2, false},
    {'`', VK_OEM_3, false},
    {'[', VK_OEM_4, false},
    {'\\', VK_OEM_5, false},
    {']', VK_OEM_6, false},
    {'\'', VK_OEM_7, false},
};

// Enter, the digits, A, C, T, U, the numeric pad's digits and operators but its separator, and
// the plus, minus and period keys: what a focused field edits.
bool IsEditingKey(int vk)
{
    return vk == VK_RETURN || (vk >= '0' && vk <= '9') || vk == 'A' || vk == 'C' || vk == 'T' || vk == 'U' ||
           (vk >= VK_NUMPAD0 && vk <= VK_ADD) || (vk >= VK_SUBTRACT && vk <= VK_DIVIDE) || vk == VK_OEM_PLUS ||
           vk == VK_OEM_MINUS || vk == VK_OEM_PERIOD;
}

// The keys the main dialog acts on.
bool IsConsoleKey(int vk)
{
    switch (vk) {
    case VK_BACK:
    case VK_PAUSE:
    case VK_SPACE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
    case VK_DELETE:
    case 'C':
    case 'E':
    case 'G':
    case 'I':
    case 'L':
    case 'M':
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
        return true;
    default:
        return (vk >= '1' && vk <= '4') || (vk >= VK_NUMPAD0 + 1 && vk <= VK_NUMPAD0 + 4) ||
               (vk >= VK_F1 && vk <= VK_F1 + 11);
    }
}

KeyRoute ConsoleKeyStep(const ConsoleKey& key, const KeyRouteState& state)
{
    const uint16_t modifiers = ConsoleKeyModifiers(key);
    if (key.virtualKey == VK_TAB) {
        const bool firstPress = (modifiers & KEY_MOD_DOWN) && (modifiers & KEY_MOD_TRANSITION);
        return state.tapTempo && state.mainDialogValid && state.consoleKeysEnabled && firstPress
                   ? KeyRoute::PostTapTempo
                   : KeyRoute::Taken;
    }
    if (IsConsoleKey(key.virtualKey))
        return state.mainDialogValid && (modifiers & KEY_MOD_TRANSITION) ? KeyRoute::PostKey : KeyRoute::Taken;
    return KeyRoute::Taken;
}

}  // namespace

int VirtualKeyFromToolkit(int toolkitKey, bool* extended)
{
    if (extended)
        *extended = false;
    if (toolkitKey >= 'a' && toolkitKey <= 'z')
        return toolkitKey - 'a' + 'A';
    if ((toolkitKey >= 'A' && toolkitKey <= 'Z') || (toolkitKey >= '0' && toolkitKey <= '9'))
        return toolkitKey;
    if (toolkitKey >= WXK_F1 && toolkitKey <= WXK_F24)
        return VK_F1 + (toolkitKey - WXK_F1);
    if (toolkitKey >= WXK_NUMPAD0 && toolkitKey <= WXK_NUMPAD9)
        return VK_NUMPAD0 + (toolkitKey - WXK_NUMPAD0);
    for (const KeyMapping& mapping : KEY_TABLE) {
        if (mapping.toolkit == toolkitKey) {
            if (extended)
                *extended = mapping.extended;
            return mapping.virtualKey;
        }
    }
    return 0;
}

uint16_t ConsoleKeyModifiers(const ConsoleKey& key)
{
    uint16_t word = 0;
    if (key.shift)
        word |= KEY_MOD_SHIFT;
    if (key.ctrl)
        word |= KEY_MOD_CTRL;
    if (key.alt)
        word |= KEY_MOD_ALT;
    if (key.down)
        word |= KEY_MOD_DOWN;
    if (key.system)
        word |= KEY_MOD_SYSTEM;
    if (key.extended)
        word |= KEY_MOD_EXTENDED;
    // Every release is a transition; a press only when it is not the keyboard's repeat.
    if (!key.down || !key.repeat)
        word |= KEY_MOD_TRANSITION;
    return word;
}

KeyRoute RouteConsoleKey(const ConsoleKey& key, const KeyRouteState& state)
{
    if (key.system)
        return ConsoleKeyStep(key, state);
    if (state.tapTempo && key.virtualKey == VK_TAB)
        return ConsoleKeyStep(key, state);
    if (IsEditingKey(key.virtualKey) && !key.ctrl)
        return KeyRoute::ToWindow;
    if (!state.consoleKeysEnabled)
        return KeyRoute::ToWindow;
    return ConsoleKeyStep(key, state);
}

bool ConsoleKeyRouter::operator()(wxKeyEvent& event)
{
    ConsoleKey key;
    key.virtualKey = VirtualKeyFromToolkit(event.GetKeyCode(), &key.extended);
    key.down = event.GetEventType() == wxEVT_KEY_DOWN;
    key.shift = event.ShiftDown();
    key.ctrl = event.RawControlDown();
    key.alt = event.AltDown();
    key.system = (key.alt && !key.ctrl) || key.virtualKey == VK_F10 || key.virtualKey == VK_MENU;
    // Repeats are told by the held keys, not by the toolkit's own repeat flag, which marks the first
    // press of a synthesised key (the test input extension) as a repeat under GTK. The display
    // server repeats only the key pressed last: a held key whose release went to another program's
    // window is pressed anew as soon as another key came between.
    if (key.virtualKey > 0 && key.virtualKey < 256) {
        uint64_t& word = m_held[key.virtualKey / 64];
        const uint64_t bit = uint64_t{1} << (key.virtualKey % 64);
        key.repeat = key.down && (word & bit) != 0 && m_lastPressed == key.virtualKey;
        word = key.down ? (word | bit) : (word & ~bit);
    }
    if (key.down)
        m_lastPressed = key.virtualKey;
    wxWindow* main = m_mainDialog ? m_mainDialog() : nullptr;
    KeyRouteState state;
    state.consoleKeysEnabled = ConsoleKeysEnabled();
    state.tapTempo = m_audioControl && (m_audioControl() & AUDIO_CONTROL_TAP_TEMPO) != 0;
    state.mainDialogValid = main && !main->IsBeingDeleted();
    const uint32_t lParam = (static_cast<uint32_t>(ConsoleKeyModifiers(key)) << 16) | (key.virtualKey & 0xFFFF);
    switch (RouteConsoleKey(key, state)) {
    case KeyRoute::ToWindow:
        return false;
    case KeyRoute::Taken:
        return true;
    case KeyRoute::PostKey:
        ui::PostUiMessage(ui::HandleOf(main), WM_CONSOLE_COMMAND, CONSOLE_CMD_KEY, lParam);
        return true;
    case KeyRoute::PostTapTempo:
        ui::PostUiMessage(ui::HandleOf(main), WM_CONSOLE_COMMAND, CONSOLE_CMD_TAP_TEMPO, 0);
        return true;
    }
    return false;
}

void InstallConsoleKeyRouting(ui::UiApp& app, std::function<wxWindow*()> mainDialog,
                              std::function<int32_t()> audioControl)
{
    app.SetConsoleKeyHook(ConsoleKeyRouter(std::move(mainDialog), std::move(audioControl)),
                          ui::UiApp::KeyHookScope::AllKeyEvents);
}
