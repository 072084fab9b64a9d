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

    // The console's key hook: while console keys are enabled, every key press in any window of the
    // program reaches it first; true means the console took the key.
    void SetConsoleKeyHook(std::function<bool(wxKeyEvent&)> hook) { m_keyHook = std::move(hook); }
    void SetConsoleKeysEnabled(bool enabled) { m_consoleKeys.store(enabled, std::memory_order_relaxed); }
    bool ConsoleKeysEnabled() const { return m_consoleKeys.load(std::memory_order_relaxed); }

    // Replaces the toolkit's assert dialog; unset, asserts are written to standard error.
    static void SetAssertReport(AssertReport report);

private:
    std::function<bool(wxKeyEvent&)> m_keyHook;
    std::atomic<bool> m_consoleKeys{false};
};

// Runs the steps of UiApp::OnInit for a program that keeps another application class (the test
// main): assert handling, the pump and the image handlers.
void InitialiseUiApplication();

}  // namespace ui
