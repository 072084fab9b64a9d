#pragma once
// The application object every window program shares: the console, the engines' dialogs and the
// tool programs. It fixes the toolkit back end (X11: window ids are handed between processes as
// X11 ids), the template fonts, the UI thread, the toolkit assert handling and the pump of the
// pumped waits, and it carries the console's key hook (ConsoleKeysEnabled) ahead of every window.
#include <wx/app.h>

#include <atomic>
#include <functional>

class wxKeyEvent;

namespace ui {

// What a toolkit assert does: the console logs it and carries on; a test fails at once.
using AssertReport =
    std::function<void(const char* file, int line, const char* function, const char* condition, const char* message)>;

class UiApp : public wxApp {
public:
    // Before the toolkit starts (before wxEntry or wxEntryStart): the X11 back end and the template
    // fonts.
    static void PrepareEnvironment();

    bool OnInit() override;
    int FilterEvent(wxEvent& event) override;

    // What the key hook sees. PressesWhileEnabled: every key press in any window of the program
    // while console keys are enabled. AllKeyEvents: every press and release whatever the flag says,
    // the hook applying the console's own rules (system keys act even while a popup has the keys).
    enum class KeyHookScope { PressesWhileEnabled, AllKeyEvents };

    // The console's key hook: the key events of its scope reach it ahead of every window; true
    // means the console took the key.
    void SetConsoleKeyHook(std::function<bool(wxKeyEvent&)> hook,
                           KeyHookScope scope = KeyHookScope::PressesWhileEnabled)
    {
        m_keyHook = std::move(hook);
        m_keyHookScope = scope;
    }
    void SetConsoleKeysEnabled(bool enabled) { m_consoleKeysFlag->store(enabled, std::memory_order_relaxed); }
    bool ConsoleKeysEnabled() const { return m_consoleKeysFlag->load(std::memory_order_relaxed); }
    // The flag SetConsoleKeysEnabled and ConsoleKeysEnabled act on: the application's own, or one
    // the program keeps for its other windows to read (it must outlive the application); null
    // goes back to the application's own.
    void UseConsoleKeysFlag(std::atomic<bool>* flag) { m_consoleKeysFlag = flag ? flag : &m_consoleKeys; }

    // Replaces the toolkit's assert dialog; unset, asserts are written to standard error.
    static void SetAssertReport(AssertReport report);

private:
    std::function<bool(wxKeyEvent&)> m_keyHook;
    KeyHookScope m_keyHookScope = KeyHookScope::PressesWhileEnabled;
    std::atomic<bool> m_consoleKeys{false};
    std::atomic<bool>* m_consoleKeysFlag = &m_consoleKeys;
};

// The running application's console keys, for the windows that hold no pointer to it: sets the
// flag and answers what it was (false, and nothing set, without a UiApp).
bool ExchangeConsoleKeysEnabled(bool enabled);

// Runs the steps of UiApp::OnInit for a program that keeps another application class (the test
// main): assert handling, the pump and the image handlers.
void InitialiseUiApplication();

}  // namespace ui
