#include "console/views/chrono/ChronoDialog.h"

#include "console/records/ConsoleMessages.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/settings.h>

#include <cstdio>

using namespace facepack;

const int CChronoDialog::TEMPLATE_ENTRY = IDD_CHRONO_ENTRY;

std::string ChronoCaption(bool running, int32_t hours, int32_t minutes, int32_t seconds)
{
    char text[64];
    std::snprintf(text, sizeof text,
                  running ? "Chrono  >>  [ %02d : %02d : %02d ]" : "Chrono    ||   [ %02d : %02d : %02d ]", hours,
                  minutes, seconds);
    return text;
}

// The toolkit sends the destroy event from its own destructor, after the timer has gone: the
// stopwatch ends here.
CChronoDialog::~CChronoDialog()
{
    Unbind(wxEVT_DESTROY, &CChronoDialog::OnDestroyEvent, this);
    OnDestroy();
}

bool CChronoDialog::Create(wxWindow* owner, const ui::ResourceSource& pack)
{
    m_owner = owner;
    if (!CreateFromTemplate(owner, pack, IDD_CHRONO))
        return false;
    // After the template's own close handling, so that the close box is the stopwatch's.
    Bind(wxEVT_CLOSE_WINDOW, &CChronoDialog::OnCloseBox, this);
    Bind(wxEVT_ICONIZE, &CChronoDialog::OnIconize, this);
    Bind(wxEVT_MAXIMIZE, &CChronoDialog::OnMaximize, this);
    Bind(wxEVT_DESTROY, &CChronoDialog::OnDestroyEvent, this);
    m_timer.SetOwner(this, CHRONO_TIMER_ID);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); }, CHRONO_TIMER_ID);
    Show();
    Update();
    return true;
}

bool CChronoDialog::OnInitDialog()
{
    // At the frame's right edge less twice its own width, an eighth of a caption below its top.
    m_designedClient = GetClientSize();
    if (m_owner != nullptr) {
        const wxRect frame = m_owner->GetScreenRect();
        const int caption = std::max(0, wxSystemSettings::GetMetric(wxSYS_CAPTION_Y, this));
        Move(frame.GetRight() + 1 - 2 * GetSize().x, frame.GetTop() + caption / 8);
    }
    m_running = 0;
    m_hours = m_minutes = m_seconds = 0;
    ShowTime();
    return ui::TemplateDialog::OnInitDialog();
}

void CChronoDialog::ShowTime()
{
    m_caption = ChronoCaption(m_running != 0, m_hours, m_minutes, m_seconds);
    SetLabel(wxString::FromUTF8(m_caption));
}

void CChronoDialog::SetTime(int32_t hours, int32_t minutes, int32_t seconds)
{
    m_hours = hours;
    m_minutes = minutes;
    m_seconds = seconds;
    ShowTime();
}

void CChronoDialog::StartOrPause()
{
    m_timer.Stop();
    if (m_running) {
        m_running = 0;
    } else {
        m_timer.Start(CHRONO_TICK_MS);
        m_running = 1;
    }
    ShowTime();
}

void CChronoDialog::Reset()
{
    SetTime(0, 0, 0);
}

void CChronoDialog::Tick()
{
    if (m_running) {
        if (++m_seconds == 60) {
            m_seconds = 0;
            if (++m_minutes == 60) {
                m_minutes = 0;
                if (m_hours < CHRONO_MAX_HOURS)
                    ++m_hours;
            }
        }
    }
    ShowTime();
}

// The window manager has already iconified or maximised the window: each is undone at once, and
// the button means the stopwatch's command.
void CChronoDialog::OnIconize(wxIconizeEvent& event)
{
    if (!event.IsIconized())
        return;
    Iconize(false);
    Show();
    Raise();
    StartOrPause();
}

void CChronoDialog::OnMaximize(wxMaximizeEvent&)
{
    if (IsMaximized())
        Maximize(false);
    if (m_designedClient.x > 0 && m_designedClient.y > 0)
        SetClientSize(m_designedClient);
    Reset();
}

void CChronoDialog::OnCloseBox(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_CHRONO, 2);
}

void CChronoDialog::OnOK()
{
    // Enter does nothing: Space and R stay the console's keys.
}

void CChronoDialog::OnCancel()
{
    Destroy();
}

void CChronoDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    if (event.GetEventObject() == this)
        OnDestroy();
}

void CChronoDialog::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_timer.Stop();
    ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}
