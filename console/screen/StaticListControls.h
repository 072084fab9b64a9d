#pragma once
// The console's statics and lists: a static with its own font and colours, a static that shows only
// a coloured frame, a plain framed static; a list box with its own font and colours that flashes red
// on a refused entry; a report list in the console's list font; the dark report list; an edit that
// reports the wheel. Also two helpers for any control: shrink it by a pixel, fit it to its text.
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "ui/DrawingObjects.h"
#include "ui/ListControls.h"
#include "ui/OwnerDraw.h"
#include "ui/TemplateContent.h"

#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CStaticTextExtend : public wxStaticText, public ui::CtlColorAnswerer {
public:
    CStaticTextExtend() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    // As the edit's: the given font is always the list font (the stock fixed font without one), and
    // TEXT_STYLE_SYS_BACK takes the button face colour.
    void SetTextStyle(int flags, uint32_t back, uint32_t text);
    const TextStyleState& Style() const { return m_style; }
    bool AnswerCtlColor(ui::CtlColorKind kind, ui::CtlColors& colors) override;

private:
    TextStyleState m_style;
};

// A static that draws only a one-pixel frame in the brush its owner picks; its text is never drawn.
class CFrameColor : public ui::OwnerDrawWindow {
public:
    CFrameColor() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    // The two brushes the owner chooses from; false when one cannot be made.
    bool MakeBrushes(uint32_t normal, uint32_t highlight);
    // 0 normal, 1 highlight, -1 none; the frame is redrawn.
    void SelectBrush(int which);
    int SelectedBrush() const { return m_current; }
    void Draw(wxDC& dc) override;

private:
    std::array<ui::OwnedBrush, 2> m_brushes;
    int m_current = -1;
};

// A static of no behaviour of its own, which dialogs name as a class.
class CStaticFramed : public wxStaticText {
public:
    CStaticFramed() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
};

// Moves the window to its own rectangle (in its parent's client coordinates) shrunk by one pixel on
// every side.
void InsetWindowByOnePixel(wxWindow* window);
// Trims the window's text (78 characters at most) and narrows or widens the window about its centre
// to the text's width, plus half the width of a "0" on each side when there is a text.
void FitWindowToText(wxWindow* window);

// A report list's cell in screen coordinates, as it stands after the list's scrolling (empty when
// the row or column does not exist).
wxRect ReportCellOnScreen(const wxListCtrl& list, long row, int column);
// The column of the row's cell under a screen point, or -1. The toolkit tells a click's row but not
// its column: callers pass the pointer's place.
int ReportColumnAt(const wxListCtrl& list, long row, const wxPoint& onScreen);
// Every scroll of the list (the wheel, the scroll bar's lines, pages, thumb and ends), on the list
// and on its children, given to handler first: a popup over one of its cells closes there.
void OnListScrolls(wxWindow* list, const std::function<void(wxEvent&)>& handler);

inline constexpr uint32_t LIST_FLASH_RED = 0x0000C0;
inline constexpr uint32_t LIST_FLASH_GREEN = 0x00A000;

// An owner-drawn list box with its own font and colours, and a red flash of its frame.
class CListBoxExtend : public ui::OwnerDrawnListBox, public ui::CtlColorAnswerer {
public:
    CListBoxExtend(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style = wxBORDER_NONE);
    // The factory for SetControlClass.
    static ui::ControlFactory Class();

    void Append(const wxString& text);
    void Clear();
    // The whole list at once: one count and one repaint for all its lines.
    void SetItems(std::vector<wxString> items);
    const wxString& ItemText(size_t item) const { return m_items[item]; }
    size_t Count() const { return m_source ? m_sourceCount : m_items.size(); }
    // Shows count rows whose texts source gives as each row is drawn, in place of the list's own
    // items (none are made, however many rows); Clear, Append and SetItems drop the source.
    using ItemSource = std::function<wxString(size_t item)>;
    void SetItemSource(ItemSource source, size_t count);
    // The text row item shows; empty outside the count.
    wxString RowText(size_t item) const;

    void SetTextStyle(int flags, uint32_t back, uint32_t text, const wxFont* font);
    const TextStyleState& Style() const { return m_style; }
    bool AnswerCtlColor(ui::CtlColorKind kind, ui::CtlColors& colors) override;

    // Frames the list red (120 ms), shows it plain (100 ms), red again (120 ms), waiting with the
    // messages dispatched; a list destroyed meanwhile is left alone.
    void FlashInvalidList();
    bool Flashing() const { return m_flashing; }
    // The frame shown while it flashes: the client rectangle shrunk by one pixel.
    wxRect FlashRect() const { return wxRect(GetClientSize()).Deflate(1); }

protected:
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t item) const override;

private:
    void HandlePaint(wxPaintEvent& event);
    void PaintItemText(wxDC& dc, const wxRect& rect, int item, bool selected) const;

    std::vector<wxString> m_items;
    ItemSource m_source;
    size_t m_sourceCount = 0;
    TextStyleState m_style;
    ui::OwnedBrush m_red;
    ui::OwnedBrush m_green;
    bool m_flashing = false;
};

// A report list in the console's list font.
class CListCtrlExtend : public wxListCtrl {
public:
    CListCtrlExtend() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    void ApplyListFont();
    const wxFont& ListFontUsed() const { return m_font; }

private:
    wxFont m_font;
};

// The dark report list: A0 A0 A0 on 30 30 30, the selected row F0 F0 F0 on 80 80 80. The selection is
// the list's own (SelectedRow), shown in those colours rather than the toolkit's highlight.
inline constexpr uint32_t REPORT_BACK = 0x303030;
inline constexpr uint32_t REPORT_TEXT = 0xA0A0A0;
inline constexpr uint32_t REPORT_SELECTED_BACK = 0x808080;
inline constexpr uint32_t REPORT_SELECTED_TEXT = 0xF0F0F0;

class CXReportList : public wxListCtrl, public ui::CtlColorAnswerer {
public:
    CXReportList() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    // Font mode 2: the list font (none kept when there is no list font); other modes keep the font.
    // Whatever the mode: the dark colours and whole-row selection.
    void ApplyListLook(int fontMode, uint32_t extraStyles);
    uint32_t ExtendedStyles() const { return m_extendedStyles; }
    long SelectedRow() const { return m_selected; }
    void SelectRow(long row);
    bool HasOwnFont() const { return m_font.IsOk(); }
    // Once the look is applied the list keeps its colours whatever its dialog answers.
    bool AnswerCtlColor(ui::CtlColorKind kind, ui::CtlColors& colors) override;

private:
    void ColourRow(long row, bool selected);

    wxFont m_font;
    uint32_t m_extendedStyles = 0;
    bool m_lookApplied = false;
    long m_selected = -1;
    bool m_selecting = false;
};

// An edit that tells its dialog about the wheel (CONSOLE_CMD_EDIT_WHEEL), then scrolls as usual.
class CWheelEdit : public wxTextCtrl {
public:
    CWheelEdit() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    // A template's text is the field's content.
    void SetLabel(const wxString& text) override { ChangeValue(text); }
};
