#include "ui/UiApp.h"

#include "ui/FontSubstitutes.h"
#include "ui/UiThread.h"

#include <wx/debug.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>

namespace ui {

namespace {

AssertReport& Report()
{
    static AssertReport report;
    return report;
}

void HandleToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message)
{
    if (Report()) {
        Report()(file.utf8_str(), line, function.utf8_str(), condition.utf8_str(), message.utf8_str());
        return;
    }
    std::fprintf(stderr, "toolkit assert %s:%d in %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(function.utf8_str()), static_cast<const char*>(condition.utf8_str()),
                 static_cast<const char*>(message.utf8_str()));
}

// The template fonts name Windows faces ("Microsoft Sans Serif"); their mapping to a free face of
// the same metrics is installed before the toolkit loads its first font. Without the free face the
// toolkit's sans stands in and the size classes lose their designed widths: said once, not fatal.
void PrepareTemplateFonts()
{
    if (!InstallFontSubstitutes())
        std::fprintf(stderr, "template fonts: no metric-compatible substitute installed; the desktop sans stands in\n");
}

}  // namespace

void UiApp::PrepareEnvironment()
{
    // Window ids are handed between processes as X11 ids.
    setenv("GDK_BACKEND", "x11", 1);
    PrepareTemplateFonts();
}

void UiApp::SetAssertReport(AssertReport report)
{
    Report() = std::move(report);
}

void InitialiseUiApplication()
{
    UI_ASSERT_THREAD();
    wxSetAssertHandler(HandleToolkitAssert);
    wxInitAllImageHandlers();
    InstallPumpedWaits();
    // Idle and update-UI events go only to the windows that ask for them (wxWS_EX_PROCESS_IDLE,
    // wxWS_EX_PROCESS_UI_UPDATES). By default every window gets both after each batch of events:
    // the main dialog holds dozens of windows and a playing console is woken ten times a second,
    // so that alone was most of what an idle console cost its interface thread.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}

bool UiApp::OnInit()
{
    if (!wxApp::OnInit())
        return false;
    InitialiseUiApplication();
    return true;
}

int UiApp::FilterEvent(wxEvent& event)
{
    if (!m_keyHook)
        return Event_Skip;
    const wxEventType type = event.GetEventType();
    const bool wanted = m_keyHookScope == KeyHookScope::AllKeyEvents ? type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP
                                                                     : type == wxEVT_KEY_DOWN && ConsoleKeysEnabled();
    if (wanted && m_keyHook(static_cast<wxKeyEvent&>(event)))
        return Event_Processed;
    return Event_Skip;
}

bool ExchangeConsoleKeysEnabled(bool enabled)
{
    auto* app = dynamic_cast<UiApp*>(wxApp::GetInstance());
    if (!app)
        return false;
    const bool was = app->ConsoleKeysEnabled();
    app->SetConsoleKeysEnabled(enabled);
    return was;
}

}  // namespace ui
