#pragma once
// The stopwatch: a caption-only window whose title counts hours, minutes and seconds. Its caption
// buttons are its keys: the window manager's minimise starts and pauses it, maximise resets it
// (neither minimises nor maximises the window), and close asks the main dialog to destroy it.
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

#include <wx/timer.h>

#include <cstdint>
#include <string>

inline constexpr int CHRONO_TIMER_ID = 32;
inline constexpr int CHRONO_TICK_MS = 1000;
inline constexpr int32_t CHRONO_MAX_HOURS = 99;

// The caption of a time, running ("Chrono  >>  [ hh : mm : ss ]") or paused.
std::string ChronoCaption(bool running, int32_t hours, int32_t minutes, int32_t seconds);

class CChronoDialog : public ui::TemplateDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    // mainDialog: where its close (48 with 2) and its destruction (64) are posted.
    explicit CChronoDialog(ui::WindowHandle mainDialog) : m_mainDialog(mainDialog) {}
    ~CChronoDialog() override;

    // The modeless window over owner (the desktop frame), shown; false when it cannot be made.
    bool Create(wxWindow* owner, const ui::ResourceSource& pack);

    bool Running() const { return m_running != 0; }
    int32_t Hours() const { return m_hours; }
    int32_t Minutes() const { return m_minutes; }
    int32_t Seconds() const { return m_seconds; }
    // Sets the time shown (a test's way to a late hour).
    void SetTime(int32_t hours, int32_t minutes, int32_t seconds);
    // The caption buttons' commands and one timer tick, as the window manager and the timer give them.
    void StartOrPause();
    void Reset();
    void Tick();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ShowTime();
    void OnIconize(wxIconizeEvent& event);
    void OnMaximize(wxMaximizeEvent& event);
    void OnCloseBox(wxCloseEvent& event);
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();

    std::string m_caption;
    int32_t m_running = 0;
    int32_t m_hours = 0;
    int32_t m_minutes = 0;
    int32_t m_seconds = 0;
    wxTimer m_timer;
    ui::WindowHandle m_mainDialog;
    wxWindow* m_owner = nullptr;
    wxSize m_designedClient;
    bool m_destroyed = false;
};
