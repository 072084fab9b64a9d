#pragma once
// The two small drawn displays of a device master panel: the mover panel's state and time
// (CQZNXDeviceMoverView) and the device submaster's header (CQZNXDevSubMasterXHeader) with its
// level and delay countdown. Both paint into their back buffer; a worker that changes what they
// show posts one coalesced frame, never draws.
#include "ui/FrameView.h"
#include "ui/GlyphStrip.h"

#include <wx/font.h>

#include <array>
#include <atomic>
#include <cstdint>

// Text colours of the mover view by state (0x00BBGGRR).
enum DeviceMoverViewState : int {
    MOVERVIEW_IDLE = 0,
    MOVERVIEW_LOADED = 1,
    MOVERVIEW_RUNNING = 2,
    MOVERVIEW_PAUSED = 3,
    MOVERVIEW_MIB_ARMED = 4,
    MOVERVIEW_MIB_MOVING = 5,
};
inline constexpr std::array<uint32_t, 6> MOVERVIEW_COLOURS = {0x606060, 0x0000C0, 0x00C000,
                                                              0x00C0C0, 0xFF2000, 0xFF6000};

// Text colour of a panel's controls while it holds nothing.
inline constexpr uint32_t DEVPANEL_EMPTY_TEXT = 0x484848;

// Header colours and flags.
inline constexpr uint32_t DEVHEADER_FRAME = 0x808080;
inline constexpr uint32_t DEVHEADER_AUTORUN_FRAME = 0x0000D0;
inline constexpr uint32_t DEVHEADER_TEXT = 0x00D0D0;
inline constexpr uint32_t DEVHEADER_COUNTDOWN_TEXT = 0xFF6000;
inline constexpr int32_t DEVHEADER_TOGGLE = 0x1;
inline constexpr int32_t DEVHEADER_AUTORUN = 0x100;
inline constexpr int32_t DEVHEADER_COUNTDOWN = 0x100000;

// A device time of t tenths: "" for 0, "s.t" below a minute, "m:ss" from a minute on.
const char* DeviceTimeText(int32_t tenths, char (&text)[16]);

class CQZNXDeviceMoverView : public ui::CoalescingView {
public:
    bool CreateOverPlaceholder(wxWindow* panel, unsigned placeholderId, int index);
    // User-interface thread; the view is redrawn.
    void SetState(int state);
    void SetText(const char* text);
    void SetTimeText(int32_t tenths);
    int State() const { return m_state.load(std::memory_order_relaxed); }
    const char* Text() const { return m_text; }
    int Index() const { return m_index; }

protected:
    void DrawFrame(wxDC& dc) override;
    // The times (the refresh's texts) are copied from a strip of glyphs in the state's colour,
    // without a DC: a refresh of the 16 views allocates nothing. Any other text goes through
    // DrawFrame.
    void PaintBackBuffer(wxBitmap& back) override;

private:
    int m_index = -1;
    std::atomic<int> m_state{0};
    char m_text[64] = {};
    wxFont m_font;
    ui::PixelFrame m_frame;
    std::array<ui::GlyphStrip, MOVERVIEW_COLOURS.size()> m_strips;  // made on first use
};

class CQZNXDevSubMasterXHeader : public ui::CoalescingView {
public:
    bool CreateOverPlaceholder(wxWindow* panel, unsigned placeholderId, int index);

    // From any thread: the header draws at once on the user-interface thread, else posts one
    // frame.
    void SetState(int32_t flags, uint8_t level, uint8_t countdown);
    void SetFlags(int32_t flags);
    void SetLevel(uint8_t level);
    void DrawHeader();

    int32_t Flags() const { return m_flags.load(std::memory_order_relaxed); }
    uint8_t Level() const { return m_level.load(std::memory_order_relaxed); }
    uint8_t Countdown() const { return m_countdown.load(std::memory_order_relaxed); }
    int Index() const { return m_index; }
    wxRect InnerFrame() const { return GetClientRect().Deflate(2); }
    wxRect TextRect() const { return GetClientRect().Deflate(3); }

protected:
    void DrawFrame(wxDC& dc) override;

private:
    int m_index = -1;
    std::atomic<int32_t> m_flags{0};
    std::atomic<uint8_t> m_level{0};
    std::atomic<uint8_t> m_countdown{0};
    wxFont m_font;
};
