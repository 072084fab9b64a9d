#pragma once
// The console's buttons: dark owner-drawn push buttons and check boxes in the palette of the
// GridPaintTable, with a hover look and an optional frame on their parent; buttons coloured by a
// few brushes of their own (the light button is a lamp that blinks); a two-state button that tells
// a bound window about each change; the play/pause button; the button that reports the mouse
// entering and leaving it. Every one stands on the window layer's owner-drawn button, so the
// toolkit draws nothing of them but what their paint handler draws.
#include "console/screen/ControlCodes.h"
#include "platform/Timer.h"
#include "ui/DrawingObjects.h"
#include "ui/OwnerDrawControls.h"
#include "ui/WindowHandle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The item state DrawItem paints (the drawing-item flags of the console's buttons).
enum ItemState : unsigned {
    ODS_SELECTED = 0x0001,  // pressed
    ODS_DISABLED = 0x0004,
    ODS_FOCUS = 0x0010,  // focused or under the mouse: the highlighted shade
    ODS_DEFAULT = 0x0020,
};

// One-pixel strips standing around a button on its parent: the button's frame, painted by the
// strips themselves from the colour the button gives them.
// Quick clicks on a button are separate presses: a double click is taken as a second press.
void TakeDoubleClicksAsPresses(wxWindow& window);

class ButtonFrameStrips;

class CXOwnerDrawButton : public ui::OwnerDrawButton {
public:
    CXOwnerDrawButton() = default;
    ~CXOwnerDrawButton() override;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);

    // 0..6: grey, red, green, blue, yellow, magenta, cyan.
    int ColourIndex() const { return m_colourIndex; }
    void SetColourIndex(int index);
    bool MouseOver() const { return (State() & ui::BUTTON_HOVER) != 0; }

    // The label as drawn: at most 127 characters.
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_text; }

    // A frame one pixel outside the button (left - 1, top - 1, right + 2, bottom + 2) on parent, in
    // the normal colour; 1, or 0 (and no frame) for a null parent or a brush that cannot be made.
    int SetFrame(wxWindow* parent, uint32_t normalColour, uint32_t highlightColour);
    // The owner's mark: the frame in the highlight colour (or the normal one again). While the
    // button is disabled the frame shows the normal colour and the mark comes back on enabling.
    void MarkFrame(bool highlight);
    bool HasFrame() const { return m_frameWindow != ui::kNoWindow; }
    // The colour the frame shows now (0x00BBGGRR), or -1 without a frame.
    int64_t FrameColour() const;

    bool Enable(bool enable = true) override;

    // Shown pressed whatever the mouse does (a key standing for the button is held), or released.
    void SetShownPressed(bool pressed);
    bool ShownPressed() const { return m_shownPressed; }

    // Paints the button for an item state into dc over rect, with the text given.
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState, const wxString& text) const;
    // The item state of the button as it stands.
    unsigned ItemStateNow() const;

protected:
    void DrawButton(wxDC& dc, unsigned state) override;

private:
    void ShowFrame();

    int m_colourIndex = 3;
    bool m_shownPressed = false;
    wxString m_text;
    ui::WindowHandle m_frameWindow = ui::kNoWindow;
    wxRect m_frameRect;
    ui::OwnedBrush m_normalFrame;
    ui::OwnedBrush m_highlightFrame;
    const ui::OwnedBrush* m_currentFrame = nullptr;
    const ui::OwnedBrush* m_savedFrame = nullptr;
    std::array<ui::WindowHandle, 4> m_strips{};
};

// The edges of a button on its inner rectangle: left and top with the first colour, right and
// bottom with the second.
void DrawButtonEdges(wxDC& dc, const wxRect& inner, const wxColour& first, const wxColour& second);

class CXOwnerDrawCheck : public ui::OwnerDrawButton {
public:
    CXOwnerDrawCheck() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);

    int ColourIndex() const { return m_colourIndex; }
    void SetColourIndex(int index);
    // The owner reads and writes the checked state directly and redraws.
    int Checked() const { return m_checked; }
    void SetChecked(int checked);
    bool ButtonDown() const { return m_buttonDown != 0; }

    void DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState, bool mouseOver) const;
    unsigned ItemStateNow() const;

protected:
    void DrawButton(wxDC& dc, unsigned state) override;

private:
    int m_colourIndex = 3;
    int m_buttonDown = 0;
    int m_checked = 0;
};

// The check's mark: the two diagonals of its mark rectangle, two pixels wide.
void DrawCheckMark(wxDC& dc, const wxRect& mark, const wxColour& colour);
// The check's frame: the outline of its frame rectangle.
void DrawCheckFrame(wxDC& dc, const wxRect& frame, const wxColour& colour);

// A button filled with one of three brushes its owner makes and picks.
class CXFramedButton : public ui::OwnerDrawButton {
public:
    CXFramedButton() = default;
    ~CXFramedButton() override { FreeBrushes(); }
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_text; }

    // Makes the three brushes; false when one of them cannot be made (those made stay).
    bool MakeBrushes(uint32_t first, uint32_t second, uint32_t third);
    // 0..2, or -1 for none (the button is then drawn in its parent's colour).
    void SelectBrush(int which);
    int SelectedBrush() const { return m_current; }
    // No current brush, the three brushes deleted.
    void FreeBrushes();

protected:
    void DrawButton(wxDC& dc, unsigned state) override;

private:
    std::array<ui::OwnedBrush, 3> m_brushes;
    int m_current = -1;
    wxString m_text;
};

// A lamp: five brushes of its own and a timer of its own to blink with.
enum LampColour : int { LAMP_BLACK = 0, LAMP_GREY = 1, LAMP_YELLOW = 2, LAMP_GREEN = 3, LAMP_RED = 4 };
inline constexpr std::array<uint32_t, 5> LAMP_COLOURS = {0x000000, 0x808080, 0x00FFFF, 0x00FF00, 0x0000FF};

class CXLightButton : public ui::OwnerDrawButton {
public:
    CXLightButton() = default;
    ~CXLightButton() override;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_text; }

    // The five lamp brushes and the blink timer; current lamp black. 0 when a brush or the timer
    // cannot be made: the button then works with what was made.
    int InitLamp();
    void SetLamp(int lamp);
    // The lamp shown now, -1 for none.
    int Lamp() const { return m_current; }
    // Lights the lamp for ms (waiting with messages dispatched), then shows the lamp it had. The
    // button may be gone after the wait: it is looked up again first.
    void Blink(int lamp, int ms);
    // Waits ms on the button's own timer while the windows stay alive; returns at once without a
    // timer. A static: the button may be destroyed while it waits.
    static void WaitPumpingMessages(ui::WindowHandle button, int ms);

protected:
    void DrawButton(wxDC& dc, unsigned state) override;

private:
    void FreeLamp();

    std::array<ui::OwnedBrush, 5> m_lamps;
    int m_current = -1;
    std::unique_ptr<platform::MonotonicTimer> m_timer;
    wxString m_text;
};

// A button of two states with a text each; each click changes the state and tells the bound
// window, synchronously.
class CBiStableButton : public CXOwnerDrawButton {
public:
    CBiStableButton() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);

    // The texts of state 1 and of state 0 (63 characters each at most).
    void SetTexts(const std::string& setText, const std::string& clearText);
    void SetBoundWindow(wxWindow* window) { m_bound = window ? ui::HandleOf(window) : ui::kNoWindow; }
    void SetNotifyFlags(bool disableWhileNotifying, bool hideWhileNotifying)
    {
        m_disableWhileNotifying = disableWhileNotifying;
        m_hideWhileNotifying = hideWhileNotifying;
    }
    void SetLocked(bool locked) { m_locked = locked; }
    int StateValue() const { return m_state; }
    // The state and its text, without telling anyone.
    void SetStateValue(int state);
    // What a click does.
    void Toggle();

private:
    int m_state = 1;
    std::string m_setText;
    std::string m_clearText;
    ui::WindowHandle m_bound = ui::kNoWindow;
    bool m_disableWhileNotifying = false;
    bool m_hideWhileNotifying = false;
    bool m_locked = false;
};

// Play (state 1, shows its first text) and pause (state 2); state 0 ignores clicks.
class CPlayPauseButton : public CXOwnerDrawButton {
public:
    CPlayPauseButton() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    // The texts of states 0, 1 and 2.
    void SetTexts(const wxString& none, const wxString& play, const wxString& pause);
    int StateValue() const { return m_state; }
    void SetStateValue(int state);

protected:
    void DrawButton(wxDC& dc, unsigned state) override;

private:
    void Click();

    int m_state = 1;
    std::array<wxString, 3> m_texts;
};

// Posts CONSOLE_CMD_HOVER_ENTER once when the mouse comes over it and CONSOLE_CMD_HOVER_LEAVE when it
// leaves, with the value its owner set, to the notify window (none: nothing is posted).
class CHoverButton : public CXOwnerDrawButton {
public:
    CHoverButton() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    void SetNotify(wxWindow* window, int value)
    {
        m_notify = window ? ui::HandleOf(window) : ui::kNoWindow;
        m_value = value;
    }
    bool Over() const { return m_over != 0; }

private:
    int m_over = 0;
    ui::WindowHandle m_notify = ui::kNoWindow;
    int m_value = 0;
};
