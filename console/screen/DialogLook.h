#pragma once
// The look every console dialog shares: a coloured frame inside its client area, dark colours for
// each kind of control from the ColorBrushTable, and a short red flash on a refused entry.
#include "ui/DrawingObjects.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowMessages.h"

#include <array>
#include <cstdint>

class wxDC;
class wxTextCtrl;
class wxWindow;

// One-pixel rectangle as the frame helpers keep it (right and bottom exclusive).
struct FrameRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const FrameRect&) const = default;
};

struct DialogFrame {
    wxWindow* window = nullptr;
    FrameRect client;
    FrameRect inset1;
    FrameRect inset2;
    FrameRect inset3;
    ui::OwnedBrush brush;
    uint32_t colour = 0;
    int thickness = 0;  // 1..4; 0 when not set up
};

// The 64 colours a frame may take.
inline constexpr std::array<uint32_t, 64> FramePalette = [] {
    std::array<uint32_t, 64> p{0xA04000, 0xF0F0F0, 0x600000, 0x00A0B0, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    constexpr uint32_t kSteps[8] = {0x60, 0x80, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};
    // Ramps in the order red, green, blue, yellow, magenta, cyan, grey, as 0x00BBGGRR multipliers.
    constexpr uint32_t kHues[7] = {0x000001, 0x000100, 0x010000, 0x000101, 0x010001, 0x010100, 0x010101};
    for (int h = 0; h < 7; ++h)
        for (int s = 0; s < 8; ++s)
            p[8 + h * 8 + s] = kSteps[s] * kHues[h];
    return p;
}();

// Sets the frame up for the window's current client area; 0 (and no frame) for a null window, a
// thickness outside 1..4 or a brush that cannot be made.
int InitDialogFrame(DialogFrame* frame, wxWindow* window, int thickness, int paletteIndex);
// Draws the first `thickness` nested one-pixel frames. Dialogs call it from their painting.
void PaintDialogFrame(const DialogFrame* frame, wxDC& dc);

// Colour-helper flag bits, one per control type (button 0x01 ... static 0x40).
enum CtlColorFlag : int {
    CTLFLAG_BUTTON = 0x01,
    CTLFLAG_DIALOG = 0x02,
    CTLFLAG_EDIT = 0x04,
    CTLFLAG_LISTBOX = 0x08,
    CTLFLAG_MSGBOX = 0x10,
    CTLFLAG_SCROLLBAR = 0x20,
    CTLFLAG_STATIC = 0x40,
    CTLFLAG_ALL = 0x7F,
};

// Scheme entry of a control kind (message box 0 -> 4, edit 1 -> 2, list box 2 -> 3, button 3 -> 0,
// dialog 4 -> 1, scroll bar 5 -> 5, static 6 -> 6); -1 for another kind.
int SchemeEntryOfKind(int ctlColorKind);

// The dialogs' colour answer from scheme 0: false (the toolkit's colours stay) when the control's id
// stands in the exclusion list (a count followed by that many ids), the kind's flag is clear, or the
// kind is above 6.
bool HandleDialogCtlColor(ui::CtlColors& colors, wxWindow* control, int ctlColorKind, int flags,
                          const int32_t* exclusions);
// The same from scheme 1, without exclusions (DMX calculator, channel level editor...).
bool SelectCtlColorBrush(ui::CtlColors& colors, int ctlColorKind, int flags);
// The answer shared by thirty dialogs: every kind 0 to 6 from its scheme-0 entry.
bool DefaultDialogCtlColor(ui::CtlColors& colors, int ctlColorKind);

// A refused entry flashes red twice (150 ms, 100 ms pause, 150 ms), then its text is selected and it
// takes the focus. Pumps messages while it waits.
void FlashInvalidField(wxTextCtrl* field);

// A template dialog with the console's standard look: frame thickness and palette index, colours of
// scheme 0 for every control kind.
class CConsoleDialog : public ui::TemplateDialog {
public:
    CConsoleDialog(int frameThickness = 2, int framePalette = 12)
        : m_frameThickness(frameThickness), m_framePalette(framePalette)
    {
    }
    const DialogFrame& Frame() const { return m_frame; }

protected:
    bool OnInitDialog() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void PaintClient(wxDC& dc) override;

    DialogFrame m_frame;

private:
    int m_frameThickness;
    int m_framePalette;
};

// A console dialog that turns the console's keys off while it is open: from HoldConsoleKeys (in its
// initialisation) to the window's destruction, or to the object's end for one run on its caller's
// stack (the toolkit sends the destroy event from its own destructor, after the frame has gone).
class CKeysOffDialog : public CConsoleDialog {
public:
    using CConsoleDialog::CConsoleDialog;
    ~CKeysOffDialog() override;

protected:
    void HoldConsoleKeys();

private:
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void ReleaseConsoleKeys();

    bool m_open = false;
};
