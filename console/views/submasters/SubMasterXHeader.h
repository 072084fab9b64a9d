#pragma once
// The small drawn header above a submaster strip's fader: the strip's level ("FF" at full) and its
// state (AutoStart frame, the double frame of a Toggle strip, the Modulator's green figures, the
// hatched bar of a loaded slot that waits for its strip to reach 0). A left click makes the
// channel grid edit this strip's layer, a right click opens the strip's popup.
#include "ui/FrameView.h"

#include <wx/font.h>

#include <atomic>
#include <cstdint>
#include <functional>

// Colours of the header (0x00BBGGRR).
inline constexpr uint32_t SUBHEADER_FRAME = 0x808080;
inline constexpr uint32_t SUBHEADER_AUTOSTART_FRAME = 0x0000D0;
inline constexpr uint32_t SUBHEADER_PENDING_HATCH = 0x505050;
inline constexpr uint32_t SUBHEADER_TEXT = 0x00D0D0;
inline constexpr uint32_t SUBHEADER_MODULATOR_TEXT = 0x00F000;

// The header flags it draws (the strip writes the whole word; other bits are carried).
inline constexpr uint32_t SUBHEADER_DRAW_AUTOSTART = 0x40;
inline constexpr uint32_t SUBHEADER_DRAW_TOGGLE = 0x80;
inline constexpr uint32_t SUBHEADER_DRAW_MODULATOR = 0x100;
inline constexpr uint32_t SUBHEADER_DRAW_PENDING = 0x10000;

// What the header shows of a level: "FF" at 100, two digits below, nothing at 0.
const char* SubHeaderLevelText(uint8_t level, char (&text)[4]);

// The text as it fits in width pixels on one line: whole, or cut with an ellipsis at its end.
wxString EllipsizedToWidth(wxDC& dc, const wxString& text, int width);
// Draws text centred in rect on one line, cut with an ellipsis at its end when it is wider.
void DrawCentredWithEndEllipsis(wxDC& dc, const wxString& text, const wxRect& rect);

class CQZNXSubMasterXHeader : public ui::CoalescingView {
public:
    // Laid over the strip's placeholder; index is the strip's number, owner the strip window that
    // takes sub-codes 164 (left button, sent) and 163 (right button, posted).
    bool CreateOverPlaceholder(wxWindow* strip, unsigned placeholderId, int index);

    // The strip's word and level. From the thread that changes the strip; the header draws at once
    // on the user-interface thread, else posts one frame.
    void SetState(uint32_t flags, uint8_t level);
    void DrawHeader();

    uint32_t Flags() const { return m_flags.load(std::memory_order_relaxed); }
    uint8_t Level() const { return m_level.load(std::memory_order_relaxed); }
    int Index() const { return m_index; }
    // The rectangles drawn in (client coordinates).
    wxRect InnerFrame() const { return GetClientRect().Deflate(2); }
    wxRect Bar() const { return GetClientRect().Deflate(3); }

    // Set before the owner hears of the click: the level notification the click brings is then
    // ignored once (the console context's flag).
    void SetClickPendingFlag(std::atomic<int32_t>* flag) { m_clickPending = flag; }

protected:
    void DrawFrame(wxDC& dc) override;

private:
    static void DrawCrossHatch(wxDC& dc, const wxRect& bar);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);

    int m_index = -1;
    ui::WindowHandle m_owner = ui::kNoWindow;
    std::atomic<uint32_t> m_flags{0};
    std::atomic<uint8_t> m_level{0};
    std::atomic<int32_t>* m_clickPending = nullptr;
    wxFont m_font;
};
