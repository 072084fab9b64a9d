#pragma once
// The console's faders and spin buttons, drawn by the console itself: one trackbar (channel,
// rectangular thumb, a tick per position, either orientation) under the fader that reports drags
// to its owner (CFxSlider), the slider that shows its value in three labels of its dialog
// (CSliderLabel) and the playback speed fader (CSpeedCtrl); and an up-down pair that reports its
// steps (CNXSpinButtonCtrl). Each tells its dialog how it moved with the scroll codes of OnCommand.
#include "console/screen/ControlCodes.h"
#include "ui/OwnerDraw.h"
#include "ui/WindowHandle.h"

#include <wx/bitmap.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

// Colours of the trackbar (0x00BBGGRR).
inline constexpr uint32_t TRACKBAR_CHANNEL = 0x404040;
inline constexpr uint32_t TRACKBAR_CHANNEL_EDGE = 0x909090;
inline constexpr uint32_t TRACKBAR_THUMB = 0xC0C0C0;
inline constexpr uint32_t TRACKBAR_THUMB_EDGE = 0x606060;
inline constexpr uint32_t TRACKBAR_TICK = 0x909090;

class OwnerDrawnTrackbar : public ui::OwnerDrawWindow {
public:
    OwnerDrawnTrackbar() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    // Before Create: the minimum at the top and the thumb moving down, or left to right.
    void SetVertical(bool vertical) { m_vertical = vertical; }
    bool IsVertical() const { return m_vertical; }

    void SetRange(int minimum, int maximum, bool redraw = true);
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    // Held inside the range.
    void SetPos(int position, bool redraw = true);
    int GetPos() const { return m_pos; }
    // A tick every frequency positions (0: none).
    void SetTicFreq(int frequency);
    void SetLineSize(int size) { m_line = std::max(1, size); }
    void SetPageSize(int size) { m_page = std::max(1, size); }
    int GetLineSize() const { return m_line; }
    int GetPageSize() const { return m_page; }

    // The thumb's rectangle in client coordinates.
    wxRect GetThumbRect() const;
    // The client coordinate along the channel of a position (the thumb's centre there).
    int CoordinateOf(int position) const;
    // The channel's rectangle.
    wxRect ChannelRect() const;
    // Where the ticks stand across the channel: their first and last pixel rows (columns when vertical).
    std::pair<int, int> TickSpan() const;
    bool Tracking() const { return m_tracking; }

    void Draw(wxDC& dc) override;

protected:
    // Every mouse message reaches the derived class first, the position not yet moved by it; false
    // drops the trackbar's own handling of it.
    virtual bool BeforeMouse(wxMouseEvent& event);
    // After the trackbar's own handling.
    virtual void AfterMouse(wxMouseEvent& event);
    // Tells the dialog how the thumb moved (OnCommand's scroll codes).
    void SendScroll(int code);

private:
    struct Axis {
        int first;  // first usable coordinate of the thumb's centre
        int span;   // coordinates from the first to the last position
    };
    Axis Along() const;
    int Length() const;
    int Across() const;
    int ThumbLength() const;
    int TickLength() const;
    int PositionAt(const wxPoint& point) const;
    int AlongOf(const wxPoint& point) const { return m_vertical ? point.y : point.x; }
    wxRect Oriented(int along, int across, int alongSize, int acrossSize) const;

    void DrawGround(wxDC& dc);
    void HandleMouse(wxMouseEvent& event);
    void DefaultMouse(wxMouseEvent& event);
    void HandleKey(wxKeyEvent& event);
    void MoveBy(int delta, int code);
    void EndTracking(bool cancelled);

    bool m_vertical = false;
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_ticFreq = 1;
    int m_line = 1;
    int m_page = 20;
    bool m_tracking = false;
    bool m_paging = false;
    int m_grabOffset = 0;
    int m_wheelRest = 0;
    struct GroundKey {
        wxSize size;
        int min, max, ticFreq;
        bool vertical;
        uint32_t back;
        bool operator==(const GroundKey&) const = default;
    };
    GroundKey m_groundKey{};
    wxBitmap m_ground;
};

// A fader that reports to its owner: a press beside the thumb is dropped (the fader never jumps by
// a page), a drag posts CONSOLE_CMD_FADER_MOVED with maximum - position, the release
// CONSOLE_CMD_FADER_RELEASED.
class CFxSlider : public OwnerDrawnTrackbar {
public:
    void SetOwner(wxWindow* owner) { m_owner = owner ? ui::HandleOf(owner) : ui::kNoWindow; }
    void SetMaximum(int maximum) { m_maximum = maximum; }
    bool Dragging() const { return m_dragging != 0; }

protected:
    bool BeforeMouse(wxMouseEvent& event) override;

private:
    ui::WindowHandle m_owner = ui::kNoWindow;
    int m_dragging = 0;
    int m_maximum = 0;
};

// A slider that shows its value (position x step), minimum and maximum in three labels of its
// dialog.
class CSliderLabel : public OwnerDrawnTrackbar {
public:
    // A step below 1 counts as 1.
    void Setup(int minimum, int maximum, int value, int step, wxWindow* owner, int valueLabelId, int minimumLabelId,
               int maximumLabelId);
    void SetValue(int value);
    int Step() const { return m_step; }

protected:
    bool BeforeMouse(wxMouseEvent& event) override;

private:
    void ShowValue();

    int m_dragging = 0;
    ui::WindowHandle m_owner = ui::kNoWindow;
    int m_valueLabel = 0;
    int m_minimumLabel = 0;
    int m_maximumLabel = 0;
    int m_step = 1;
};

// The playback speed fader: while it is held, the playback clock's divider takes the reload of its
// position (the clock's own table); let go anywhere, it springs back to the normal speed.
class CSpeedCtrl : public OwnerDrawnTrackbar {
public:
    static constexpr int kNormalPosition = 10;
    // What it drives: the playback speed, told the fader's position (the host fills it from the
    // console's clock; none: nothing), and the window told to refresh its editor.
    using SpeedWriter = std::function<void(int position)>;
    void SetSpeedWriter(SpeedWriter writer) { m_writeSpeed = std::move(writer); }
    void SetMainDialog(wxWindow* mainDialog) { m_mainDialog = mainDialog ? ui::HandleOf(mainDialog) : ui::kNoWindow; }
    int LastPosition() const { return m_lastPosition; }

protected:
    bool BeforeMouse(wxMouseEvent& event) override;
    void AfterMouse(wxMouseEvent& event) override;

private:
    void WriteSpeed(int position);

    SpeedWriter m_writeSpeed;
    ui::WindowHandle m_mainDialog = ui::kNoWindow;
    int m_lastPosition = kNormalPosition;
    int m_dragging = 0;
};

// An up-down pair: each step (and each repeat while held) posts CONSOLE_CMD_SPIN_DELTA with +1
// (up, or right when horizontal) or -1 to the parent; the release posts CONSOLE_CMD_SPIN_RELEASED,
// a right click CONSOLE_CMD_SPIN_RIGHT_CLICK.
class CNXSpinButtonCtrl : public ui::OwnerDrawWindow {
public:
    static constexpr int kFirstRepeatMs = 400;
    static constexpr int kRepeatMs = 80;

    CNXSpinButtonCtrl() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    void SetVertical(bool vertical) { m_vertical = vertical; }
    // The half that steps up (+1): the top one, or the right one when horizontal.
    wxRect UpRect() const;
    wxRect DownRect() const;
    int Pressed() const { return m_pressed; }  // +1, -1 or 0
    // When set, a step calls it with +1 or -1 in place of the post (a window of several spins tells
    // them apart this way).
    void SetStepHandler(std::function<void(int)> onStep) { m_onStep = std::move(onStep); }

    void Draw(wxDC& dc) override;

private:
    void Step();
    void Release();

    bool m_vertical = true;
    int m_pressed = 0;
    bool m_repeating = false;
    ui::CallbackTimer m_repeat;
    std::function<void(int)> m_onStep;
};
