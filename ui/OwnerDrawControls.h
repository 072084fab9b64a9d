#pragma once
// What owner-drawn views and controls share beyond OwnerDrawWindow: a view larger than its window
// (scrolled), mouse drags held by a capture (faders, the stage plan, range selection in grids), and
// the owner-drawn button every shared button control stands on (hover, pressed, disabled, bitmap).
#include "ui/OwnerDraw.h"

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include <functional>

namespace ui {

// An owner-drawn view over a virtual area larger than the window: Draw gets a DC already moved
// to the scroll position, so it paints in view coordinates.
class ScrolledOwnerDrawView : public wxScrolled<wxWindow> {
public:
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style = 0);
    // The whole area in pixels; scrolling steps of stepX, stepY pixels.
    void SetViewSize(const wxSize& size, int stepX = 8, int stepY = 8);
    virtual void Draw(wxDC& dc) = 0;

private:
    void HandlePaint(wxPaintEvent& event);
};

// Follows one left-button drag inside a window: the mouse is captured from the press to the
// release, so the drag goes on outside the window; a capture taken away (another window, a popup)
// ends it as cancelled. Positions are client coordinates of the window.
class DragTracker {
public:
    struct Handlers {
        std::function<bool(const wxPoint&)> start;  // false: no drag from this point
        std::function<void(const wxPoint&)> move;
        std::function<void(const wxPoint&, bool cancelled)> end;
    };
    void Attach(wxWindow* window, Handlers handlers);
    bool Dragging() const { return m_dragging; }

private:
    void Finish(const wxPoint& at, bool cancelled);

    wxWindow* m_window = nullptr;
    Handlers m_handlers;
    bool m_dragging = false;
};

enum ButtonState : unsigned {
    BUTTON_NORMAL = 0,
    BUTTON_HOVER = 1,
    BUTTON_PRESSED = 2,
    BUTTON_DISABLED = 4,
};

// A button painted by its class: it sends wxEVT_BUTTON with its id (so OnCommand gets BN_CLICKED)
// when released over itself or when Space is pressed while it has the focus (Press does the same),
// and repaints on hover, press and enable. A derived class paints its
// face through DrawButton; the default draws a face, a frame, the bitmap and the label.
class OwnerDrawButton : public OwnerDrawWindow {
public:
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    void SetBitmap(const wxBitmap& bitmap);
    unsigned State() const;
    void Press() { Click(); }
    bool Enable(bool enable = true) override;
    void Draw(wxDC& dc) override;

protected:
    virtual void DrawButton(wxDC& dc, unsigned state);

private:
    void Click();

    DragTracker m_press;
    wxBitmap m_bitmap;
    bool m_hover = false;
};

// A template's progress bar: a sunken trough filled from the left (the bottom when vertical) in the
// selection colour, over the control's whole height. The desktop's own bar draws a strip a few pixels
// high whatever the template's rectangle.
class ProgressBar : public OwnerDrawWindow {
public:
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool vertical = false);
    void SetRange(int range);
    void SetValue(int value);
    int GetRange() const { return m_range; }
    int GetValue() const { return m_value; }
    void Draw(wxDC& dc) override;

private:
    int m_range = 100;
    int m_value = 0;
    bool m_vertical = false;
};

}  // namespace ui
