// The baseline of the console's idle CPU: a toolkit program that shows one window and runs one
// timer at the console's tick rate (100 ms) that does nothing, until it is ended.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

class IdleTimerApp : public wxApp {
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Idle timer window", wxDefaultPosition, wxSize(480, 320));
        frame->Show();
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ++m_fired; });
        m_timer.Start(100);
        return true;
    }
    int OnExit() override
    {
        m_timer.Stop();
        return wxApp::OnExit();
    }

private:
    wxTimer m_timer;
    unsigned long m_fired = 0;
};

wxIMPLEMENT_APP(IdleTimerApp);
