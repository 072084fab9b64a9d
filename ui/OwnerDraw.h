#pragma once
// Owner-drawn windows paint through one function taking wxDC&: the paint handler only picks the DC,
// so the same drawing goes to the screen and, in tests, into a memory bitmap.
#include <wx/timer.h>
#include <wx/window.h>

#include "ui/UiThread.h"

#include <functional>

class wxDC;

namespace ui {

class OwnerDrawWindow : public wxWindow {
public:
    OwnerDrawWindow() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style = 0);
    virtual void Draw(wxDC& dc) = 0;

private:
    void HandlePaint(wxPaintEvent& event);
};

// Paints a window's owner drawing into a bitmap of its client size (tests, snapshots).
wxBitmap RenderToBitmap(OwnerDrawWindow& window);

// A window timer that calls a function on the UI thread every period (or once).
class CallbackTimer : public wxTimer {
public:
    CallbackTimer() = default;
    explicit CallbackTimer(std::function<void()> onTick) : m_onTick(std::move(onTick)) {}
    void SetCallback(std::function<void()> onTick) { m_onTick = std::move(onTick); }
    bool StartEvery(int ms) { return Start(ms, wxTIMER_CONTINUOUS); }
    bool StartOnce(int ms) { return Start(ms, wxTIMER_ONE_SHOT); }
    // A timer belongs to the UI thread: started or stopped elsewhere it fails loudly.
    bool Start(int ms = -1, bool oneShot = wxTIMER_CONTINUOUS) override;
    void Stop() override;
    void Notify() override
    {
        if (m_onTick)
            m_onTick();
    }

private:
    std::function<void()> m_onTick;
};

}  // namespace ui
