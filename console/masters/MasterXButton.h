#pragma once
// The flash or toggle button under a master fader (submaster strips, independents, the device
// panels). It keeps its own latched state, colours itself by that state and by the colour-set flags
// its owner sets, and reports every press, release and right-button event to its owner as a
// WM_CONSOLE_COMMAND code with the owner's index, so one owner handler serves the mouse, the keys,
// macros, MIDI and the network (which call Press and Release directly).
#include "ui/DrawingObjects.h"
#include "ui/OwnerDraw.h"
#include "ui/WindowHandle.h"

#include <array>
#include <atomic>
#include <cstdint>

// Codes posted to the owner (lParam the owner's index), by modifier.
inline constexpr uint64_t MASTER_CMD_LATCHED = 0x10041;
inline constexpr uint64_t MASTER_CMD_LATCHED_SHIFT = 0x10042;
inline constexpr uint64_t MASTER_CMD_LATCHED_CTRL = 0x10043;
inline constexpr uint64_t MASTER_CMD_RELEASED = 0x10044;
inline constexpr uint64_t MASTER_CMD_RELEASED_SHIFT = 0x10045;
inline constexpr uint64_t MASTER_CMD_RELEASED_CTRL = 0x10046;
inline constexpr uint64_t MASTER_CMD_RIGHT_DOWN = 0x1004B;
inline constexpr uint64_t MASTER_CMD_RIGHT_DOWN_SHIFT = 0x1004C;
inline constexpr uint64_t MASTER_CMD_RIGHT_DOWN_CTRL = 0x1004D;
inline constexpr uint64_t MASTER_CMD_RIGHT_UP = 0x1004E;
inline constexpr uint64_t MASTER_CMD_RIGHT_UP_SHIFT = 0x1004F;
inline constexpr uint64_t MASTER_CMD_RIGHT_UP_CTRL = 0x10050;

// Modifier bits of a mouse message.
inline constexpr int MASTER_MK_SHIFT = 0x4;
inline constexpr int MASTER_MK_CONTROL = 0x8;

// Flags: the owner writes the mode and the colour sets, the button the latched bit.
inline constexpr int32_t MASTER_LATCHING = 0x1;
inline constexpr int32_t MASTER_LATCHED = 0x10000;
inline constexpr int32_t MASTER_ALTERNATE_SET = 0x1000000;  // red released, green latched
inline constexpr int32_t MASTER_PINK_LATCHED = 0x2000000;   // pink latched (without the alternate set)

// The button's five colours (0x00BBGGRR).
enum MasterBrush : int { MASTER_GREY = 0, MASTER_YELLOW, MASTER_RED, MASTER_GREEN, MASTER_PINK };
inline constexpr std::array<uint32_t, 5> MASTER_COLOURS = {0x606060, 0x00FFFF, 0x0000FF, 0x00FF00, 0xFFC0FF};

// The code of an event for the modifiers: Shift alone the second, Ctrl alone the third, both or
// neither the first.
uint64_t MasterCode(uint64_t plainCode, int modifiers);

class CMasterXButton : public ui::OwnerDrawWindow {
public:
    CMasterXButton() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return m_text; }

    // Owner and index; the five brushes; a bold copy of the font; the caption index + 1 when the
    // index is 0 or above; grey, flash mode, released. 0 when the owner, a brush or the font is
    // missing (the button still works with what was made).
    int SetupLook(wxWindow* owner, int ownerIndex);
    // Posts the latched code (or, latching and latched, the released code) and changes the state.
    // From any thread: off the user-interface thread the call is queued to it, in order.
    void Press(int modifiers);
    // Ends a flash: posts the released code; nothing in latching mode. From any thread, as Press.
    void Release(int modifiers);

    int32_t Flags() const { return m_flags; }
    // The mode and colour-set bits; the colour changes with the next press or release.
    void SetModeFlags(int32_t flags);
    int OwnerIndex() const { return m_ownerIndex; }
    // The brush shown now, -1 for none.
    int CurrentBrush() const { return m_current; }
    const wxFont& BoldFont() const { return m_bold.Get(); }

    void Draw(wxDC& dc) override;
    // Latched or released as its owner's state says, with that state's brush; nothing is posted
    // (an owner that rebuilds its window shows the state it kept). User-interface thread.
    void SetLatched(bool latched);

private:
    void PressNow(int modifiers);
    void ReleaseNow(int modifiers);
    void PostCode(uint64_t plainCode, int modifiers);
    void ShowBrush(int brush);
    static int ModifiersOf(const wxMouseEvent& event);

    // Set on the UI thread before any worker can reach the button.
    ui::WindowHandle m_self = ui::kNoWindow;
    ui::WindowHandle m_owner = ui::kNoWindow;
    int m_ownerIndex = 0;
    int32_t m_flags = 0;
    int m_current = -1;
    std::array<ui::OwnedBrush, 5> m_brushes;
    ui::OwnedFont m_bold;
    wxString m_text;
};
