/*
 * Lays custom-drawn views over placeholder controls and works out the 128-cell grid layouts. The
 * window classes have to be registered first, because PlaceViewOverPlaceholder looks one up by
 * name and makes no view without it. CCellRectTemplate makes three hidden template views; each
 * measures its own client area and a "0", and ApplyCellRectTemplate fills that view's part of
 * TheCellLayouts. The dialog ends itself from OnInitDialog, and the layouts outlive it.
 */
#include "console/screen/QZNXView.h"

#include "console/screen/ColorBrushTable.h"

#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"
#include "ui/WindowClass.h"

#include <wx/dcmemory.h>

#include <cmath>
#include <string>

namespace {

// Halves go away from zero: 62.5 gives 63 and -2.5 gives -3. The cast alone would cut towards
// zero.
int Round(double x)
{
    return x >= 0 ? int(x + 0.5) : int(x - 0.5);
}

CellRect Deflate(CellRect r, int dx, int dy)
{
    return {r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

void Shift(CellRectArray& a, int dx, int dy)
{
    for (CellRect& r : a)
        r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

wxCursor CursorOf(ui::ClassCursor cursor)
{
    switch (cursor) {
    case ui::ClassCursor::Arrow:
        return wxCursor(wxCURSOR_ARROW);
    case ui::ClassCursor::Help:
        return wxCursor(wxCURSOR_QUESTION_ARROW);
    case ui::ClassCursor::UpArrow:
        return wxCursor(wxCURSOR_HAND);
    case ui::ClassCursor::Cross:
        return wxCursor(wxCURSOR_CROSS);
    case ui::ClassCursor::None:
        return wxCursor(wxCURSOR_BLANK);
    }
    return wxCursor(wxCURSOR_ARROW);
}

// Makes one template view over its placeholder and hides it; false (and no view) when it cannot.
template <class View> bool MakeTemplateView(wxWindow* dialog, View*& view, unsigned placeholder)
{
    // On a repeated run the old view goes first, so that two do not lie over one placeholder.
    if (view)
        view->Destroy();
    view = new View();
    if (!view->CreateOverPlaceholder(dialog, placeholder)) {
        // The template views fail only before their layouts are computed. Clearing the pointer
        // keeps DestroyViews from touching the deleted object.
        delete view;
        view = nullptr;
        return false;
    }
    view->Hide();
    return true;
}

}  // namespace

CellLayouts& TheCellLayouts()
{
    // Built on first use and kept until the program ends, so the layouts stay readable after the
    // template views are gone.
    static CellLayouts layouts;
    return layouts;
}

// Margins and gaps come from the character size, the steps from a sixteenth of the width and an
// eighth of the height. With a client of 1000 by 600 and a "0" of 8 by 16, the margins are 4,
// leaving 992 by 592; the steps are 62 and 74 and the cells 58 by 70, so neighbours stay 4 apart.
// Cell 17 (row 1, column 1) starts at 66, 78 before the final shift.
void ApplyCellRectTemplate(CellTemplateKind kind, CellRect client, int cw, int ch, CellLayouts& out)
{
    int hx = Round(cw * 0.5), vy = Round(ch * 0.25);
    CellRect r = Deflate(client, hx, vy);
    int colStep = Round((r.right - r.left) * 0.0625), cellW = colStep - hx;
    int rowStep = Round((r.bottom - r.top) * 0.125), cellH = rowStep - vy;
    int innerX = Round(cw / 3.0), innerY = Round(ch * 0.25);
    CellRect last{};
    for (int i = 0; i < 128; ++i) {
        int row = i / 16, col = i % 16;
        CellRect outer{r.left + col * colStep, r.top + row * rowStep, 0, 0};
        outer.right = outer.left + cellW;
        outer.bottom = outer.top + cellH;
        CellRect inner = Deflate(outer, innerX, innerY);
        CellRect topLine{inner.left, inner.top, inner.right, inner.top + ch};
        switch (kind) {
        case CellTemplateKind::Channel:
            out.ChanCellRect[i] = outer;
            out.ChanCellText[i] = topLine;
            out.ChanCellBottomText[i] = {inner.left, inner.bottom - ch, inner.right, inner.bottom};
            break;
        case CellTemplateKind::Patch:
            out.PatchCellRect[i] = outer;
            out.PatchCellText[i] = topLine;
            break;
        case CellTemplateKind::Output: {
            CellRect line2{topLine.left, topLine.top + ch, topLine.right, topLine.bottom + ch};
            CellRect line3{line2.left, line2.top + ch, line2.right, line2.bottom + ch};
            out.OutCellRect[i] = outer;
            out.OutCellLine1[i] = topLine;
            out.OutCellLine2[i] = line2;
            out.OutCellLine3[i] = line3;
            // Three lines of 16 make 48, so an inner height of 62 is cut to 48. When the lines
            // need more than the inner height, the cell's own bottom stays the limit.
            CellRect innerLimited = inner;
            if (line3.bottom < innerLimited.bottom)
                innerLimited.bottom = line3.bottom;
            out.OutCellInner[i] = innerLimited;
            break;
        }
        }
        // After the loop this is cell 127, the bottom right corner. In the example it ends at 992
        // while the area ends at 996, which gives a shift of 2.
        last = outer;
    }
    // The space the steps leave over is split: the grid moves by half of it right and down.
    int dx = Round((r.right - last.right) * 0.5), dy = Round((r.bottom - last.bottom) * 0.5);
    // Rounding up can make the grid wider than its area: at a client width of 1008 the area is
    // 1000 wide, the step 63 instead of 62.5, and the last cell ends 4 past the area. The shift
    // would be -2 and is held at 0.
    dx = dx > 0 ? dx : 0;
    dy = dy > 0 ? dy : 0;
    if (dx == 0 && dy == 0)
        return;
    switch (kind) {
    case CellTemplateKind::Channel:
        for (CellRectArray* a : {&out.ChanCellRect, &out.ChanCellText, &out.ChanCellBottomText})
            Shift(*a, dx, dy);
        break;
    case CellTemplateKind::Patch:
        for (CellRectArray* a : {&out.PatchCellRect, &out.PatchCellText})
            Shift(*a, dx, dy);
        break;
    case CellTemplateKind::Output:
        for (CellRectArray* a :
             {&out.OutCellRect, &out.OutCellLine1, &out.OutCellLine2, &out.OutCellLine3, &out.OutCellInner})
            Shift(*a, dx, dy);
        break;
    }
}

int RegisterViewWindowClasses()
{
    std::string& frameClass = TheLookTables().DesktopFrameClass;
    // The name is stored before the registration and stays there even when that fails;
    // UnregisterViewWindowClasses reads it back from the same place.
    frameClass = "BrevantorDesktopFrame";
    bool frameOk = ui::RegisterWindowClass(
        {frameClass, ui::CLASS_DBLCLKS | ui::CLASS_HREDRAW | ui::CLASS_VREDRAW, ui::ClassCursor::Arrow, 0, 0});
    constexpr uint32_t kStyles = ui::CLASS_OWNDC | ui::CLASS_DBLCLKS | ui::CLASS_HREDRAW | ui::CLASS_VREDRAW;
    const struct {
        const char* name;
        ui::ClassCursor cursor;
    } classes[] = {{kViewClassHelp, ui::ClassCursor::Help},
                   {kViewClassUpArrow, ui::ClassCursor::UpArrow},
                   {kViewClassArrow, ui::ClassCursor::Arrow},
                   {kViewClassCross, ui::ClassCursor::Cross},
                   {kViewClassNull, ui::ClassCursor::None}};
    bool ok = frameOk;
    // The &= does not stop at a failure, so the remaining classes are still registered and one
    // missing class costs only its own views.
    for (const auto& c : classes)
        ok &= ui::RegisterWindowClass({c.name, kStyles, c.cursor, 0x000000, 0});
    return ok ? 1 : 0;
}

void UnregisterViewWindowClasses()
{
    std::string& frameClass = TheLookTables().DesktopFrameClass;
    // An empty name means the frame class was not registered or is already gone; the view classes
    // are unregistered either way.
    if (!frameClass.empty())
        ui::UnregisterWindowClass(frameClass);
    frameClass.clear();
    for (const char* name : {kViewClassHelp, kViewClassUpArrow, kViewClassArrow, kViewClassCross, kViewClassNull})
        ui::UnregisterWindowClass(name);
}

void CQZNX_ViewBase::Draw(wxDC& dc)
{
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
}

bool PlaceViewOverPlaceholder(wxWindow* parent, unsigned placeholderId, const char* windowClass, wxWindow& view,
                              const std::function<bool(const wxRect&)>& create)
{
    UI_ASSERT_THREAD();
    const ui::WindowClassInfo* info = ui::FindWindowClass(windowClass);
    // The placeholder's rectangle is relative to its own parent, so the view lands on it only when
    // the placeholder is a direct child of parent.
    wxWindow* placeholder = parent ? parent->FindWindow(int(placeholderId)) : nullptr;
    if (!info || !placeholder)
        return false;
    // Cursor and background are set on a window that exists, so they follow create.
    if (!create(placeholder->GetRect()))
        return false;
    view.SetCursor(CursorOf(info->cursor));
    view.SetBackgroundColour(ui::FromColorRef(info->background));
    return true;
}

bool CQZNX_ViewBase::CreateOver(wxWindow* parent, unsigned placeholderId, const char* windowClass)
{
    // The id is the placeholder's own, so parent has two children with that id from here on.
    return PlaceViewOverPlaceholder(parent, placeholderId, windowClass, *this, [&](const wxRect& rect) {
        return Create(parent, int(placeholderId), rect.GetPosition(), rect.GetSize(), wxBORDER_STATIC);
    });
}

bool CQZNX_View::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    return CreateOver(parent, placeholderId, kViewClassArrow);
}

bool CQZNX_NCView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    return CreateOver(parent, placeholderId, kViewClassNull);
}

bool CQZNX_CCView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, int value)
{
    m_value = value;
    return CreateOver(parent, placeholderId, kViewClassCross);
}

bool CCellTemplateView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    if (!CQZNX_View::CreateOverPlaceholder(parent, placeholderId))
        return false;
    // A memory DC needs a bitmap before it can measure text; nothing is drawn, so its size does
    // not matter.
    wxBitmap scratch(8, 8);
    wxMemoryDC dc(scratch);
    // Without a list font the DC's default font is measured.
    if (TheLookTables().ListFont)
        dc.SetFont(MakeListFont());
    wxSize zero = dc.GetTextExtent("0");
    // The client size leaves out the view's border, so the cells are laid out in the area that can
    // be drawn on.
    wxSize client = GetClientSize();
    ApplyCellRectTemplate(m_kind, CellRect{0, 0, client.x, client.y}, zero.x, zero.y, TheCellLayouts());
    return true;
}

CCellRectTemplate::CCellRectTemplate() = default;

CCellRectTemplate::~CCellRectTemplate()
{
    DestroyViews();
}

// The destructor calls this before the base class destroys the remaining children, so the pointers
// are still good. Nulling them makes a second call harmless.
void CCellRectTemplate::DestroyViews()
{
    const auto destroy = [](auto*& view) {
        if (view)
            view->Destroy();
        view = nullptr;
    };
    destroy(m_chan);
    destroy(m_patch);
    destroy(m_out);
}

bool CCellRectTemplate::OnInitDialog()
{
    TheCellLayouts() = CellLayouts{};
    // The first failure stops the chain, and the layouts of the views after it stay as the reset
    // above left them.
    const bool made = MakeTemplateView(this, m_chan, facepack::IDC_CELL_CHAN_TEMPLATE) &&
                      MakeTemplateView(this, m_patch, facepack::IDC_CELL_PATCH_TEMPLATE) &&
                      MakeTemplateView(this, m_out, facepack::IDC_CELL_OUT_TEMPLATE);
    // The result travels in the end code, so the dialog closes without input and OnInitDialog
    // returns true even after a failure.
    EndDialog(made ? ui::IDOK : ui::IDCANCEL);
    return true;
}
