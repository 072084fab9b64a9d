/*
 * Edits one 256-entry curve as a drawing, as a list of values and through a preset generator.
 * m_values is the working table, loaded from the show in OnInitDialog; list edits, presets and
 * Clear change it and then redraw the bitmap. Pen strokes go the other way: they change only the
 * bitmap until NormalizeAndGet reads it back into m_values, and a SetValues call before that wipes
 * them. OnOK does this reading first, then copies the table into the show under the guard.
 */
#include "console/patchedit/UserCurveEditorDialog.h"

#include <wx/ctrlsub.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/rawbmp.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/records/ShowObject.h"
#include "console/screen/DmxCalcDialog.h"
#include "console/screen/EditPopups.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditFields.h"
#include "console/setup/DeviceAddressing.h"
#include "console/setup/UserCurvePresets.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

namespace {

constexpr int USER_CURVE = 4;
constexpr int LIST_COLUMN_WIDTH = 56;
// GetValues recognises drawn pixels by exactly this colour, so pen, redraw and read-back have to
// agree on it.
const wxColour YELLOW(0xFF, 0xFF, 0x00);

wxStaticText* Label(wxWindow* dialog, int id)
{
    return dynamic_cast<wxStaticText*>(dialog->FindWindow(id));
}

constexpr std::size_t LAST_ENTERED_MAX = 15;

void TellTestMode(const char* format, int a, int b)
{
    if (std::getenv("BREVANTOR_TEST_MODE")) {
        std::fprintf(stderr, format, a, b);
        std::fputc('\n', stderr);
    }
}

void ShowInOut(wxWindow* dialog, const wxString& in, const wxString& out)
{
    if (wxStaticText* label = Label(dialog, IDC_CURVE_IN))
        label->SetLabel(in);
    if (wxStaticText* label = Label(dialog, IDC_CURVE_OUT))
        label->SetLabel(out);
}

// A cut-off Out cell is scrolled sideways into the list's width (its 256 rows always show the
// vertical scroll bar).
void ScrollIntoWidth(wxListCtrl& list, long row)
{
    // Both edges are in screen coordinates, like the cell. With a visible width of 100 to 200, a
    // cell from 180 to 220 scrolls by 20, and one starting at 90 scrolls by -10.
    const int left = list.GetScreenPosition().x;
    const int right =
        list.ClientToScreen(wxPoint(list.GetClientSize().x, 0)).x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &list);
    const wxRect cell = ReportCellOnScreen(list, row, CUserCurveEditorDialog::OUT_COLUMN);
    if (cell.x < left)
        list.ScrollList(cell.x - left, 0);
    else if (cell.x + cell.width > right)
        list.ScrollList(cell.x + cell.width - right, 0);
}

}  // namespace

bool CQZNXUserCurveView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, int value)
{
    if (!CQZNX_CCView::CreateOverPlaceholder(parent, placeholderId, value))
        return false;
    SetClientSize(SIZE, SIZE);
    // 24 bits per pixel keep the yellow exact for GetValues. The new bitmap has no defined content
    // until SetValues clears it to black.
    m_bitmap.Create(SIZE, SIZE, 24);
    SetValues(CurveValues{});
    Bind(wxEVT_LEFT_DOWN, &CQZNXUserCurveView::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CQZNXUserCurveView::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CQZNXUserCurveView::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNXUserCurveView::OnRightDown, this);
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { ShowInOut(GetParent(), " In : ", " Out : "); });
    return true;
}

void CQZNXUserCurveView::Draw(wxDC& dc)
{
    dc.DrawBitmap(m_bitmap, 0, 0);
}

void CQZNXUserCurveView::SetValues(const CurveValues& values)
{
    wxMemoryDC dc(m_bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // An all-zero curve stays plain black. Once one value is set, the zeros are drawn too, on the
    // bottom row y = 255; both forms read back as 0.
    if (std::any_of(values.begin(), values.end(), [](uint8_t v) { return v != 0; })) {
        dc.SetPen(wxPen(YELLOW));
        for (int x = 0; x < SIZE; ++x)
            dc.DrawPoint(x, 255 - values[x]);
    }
    dc.SelectObject(wxNullBitmap);
    Refresh(false);
}

// Turns the picture back into numbers. The scan of a column runs from the top and stops at the
// first yellow pixel, so yellow at y = 55 and y = 90 gives 255 - 55 = 200.
CurveValues CQZNXUserCurveView::GetValues() const
{
    CurveValues values{};
    wxBitmap copy = m_bitmap;
    const wxImage image = copy.ConvertToImage();
    for (int x = 0; x < SIZE; ++x) {
        for (int y = 0; y < SIZE; ++y) {
            if (image.GetRed(x, y) == 0xFF && image.GetGreen(x, y) == 0xFF && image.GetBlue(x, y) == 0) {
                values[x] = static_cast<uint8_t>(255 - y);
                break;
            }
        }
    }
    return values;
}

// Erasing is a black stroke: it removes the yellow that GetValues looks for, and a column left
// fully black reads 0.
void CQZNXUserCurveView::Stroke(wxPoint a, wxPoint b)
{
    wxMemoryDC dc(m_bitmap);
    dc.SetPen(wxPen(m_erasing ? *wxBLACK : YELLOW));
    dc.DrawLine(a, b);
    // DrawLine leaves out its end point, so b is drawn on its own; a click without movement, where
    // a equals b, still leaves one pixel.
    dc.DrawPoint(b);
    dc.SelectObject(wxNullBitmap);
    Refresh(false);
}

void CQZNXUserCurveView::ShowPoint(wxPoint point)
{
    ShowInOut(GetParent(), wxString::Format(" In : %d", point.x), wxString::Format(" Out : %d", 255 - point.y));
}

void CQZNXUserCurveView::OnLeftDown(wxMouseEvent& event)
{
    m_drawing = true;
    m_last = event.GetPosition();
    Stroke(m_last, m_last);
    // Capture keeps motion and the button release coming when the drag leaves the view, so the
    // stroke can be ended there too.
    CaptureMouse();
}

void CQZNXUserCurveView::OnMotion(wxMouseEvent& event)
{
    if (m_drawing) {
        Stroke(m_last, event.GetPosition());
        m_last = event.GetPosition();
    }
    ShowPoint(event.GetPosition());
}

void CQZNXUserCurveView::OnLeftUp(wxMouseEvent& event)
{
    if (!m_drawing)
        return;
    Stroke(m_last, event.GetPosition());
    m_drawing = false;
    if (HasCapture())
        ReleaseMouse();
}

void CQZNXUserCurveView::OnRightDown(wxMouseEvent& event)
{
    const wxPoint corner = event.ShiftDown() ? wxPoint(SIZE - 1, 0) : wxPoint(0, SIZE - 1);
    WarpPointer(corner.x, corner.y);
    TellTestMode("curve:cursor:%d:%d", corner.x, corner.y);
}

CUserCurveEditorDialog::CUserCurveEditorDialog(ShowObject& show, const ui::ResourceSource& pack, PlaybackGuard* guard)
    : CConsoleDialog(2, 12), m_show(show), m_pack(pack), m_guard(guard)
{
}

CUserCurveEditorDialog::~CUserCurveEditorDialog() = default;

wxListCtrl* CUserCurveEditorDialog::List() const
{
    return dynamic_cast<wxListCtrl*>(Control(IDC_CURVE_VALUES));
}

bool CUserCurveEditorDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog() || !m_show.curves)
        return false;
    m_logo = new CDmxHlpLogo();
    // A failed creation deletes the object and clears the pointer, so no half-made window stays
    // reachable; the view below is handled the same way.
    if (!m_logo->CreateOverPlaceholder(this, IDC_CURVE_LOGO, IDB_EXTRA1, m_pack)) {
        delete m_logo;
        m_logo = nullptr;
        return false;
    }
    m_view = new CQZNXUserCurveView();
    if (!m_view->CreateOverPlaceholder(this, IDC_CURVE_VIEW, 0)) {
        delete m_view;
        m_view = nullptr;
        return false;
    }
    ShowInOut(this, " In : ", " Out : ");
    const auto fill = [this](int id, std::initializer_list<const char*> texts, int selection) {
        if (auto* combo = dynamic_cast<wxItemContainer*>(Control(id))) {
            combo->Clear();
            for (const char* text : texts)
                combo->Append(text);
            combo->SetSelection(selection);
        }
    };
    // The entry order carries meaning: OnCommand takes index 1 of the pen list as erasing, and
    // index 1 of the mode list is USER_CURVE_SERIAL_EDIT.
    fill(IDC_CURVE_PEN, {"Draw", "Erase"}, 0);
    fill(IDC_CURVE_EDIT_MODE, {"Single Edit", "Serial Edit"}, 0);
    if (auto* presets = dynamic_cast<wxItemContainer*>(Control(IDC_CURVE_PRESET))) {
        presets->Clear();
        for (const char* name : USER_CURVE_PRESET_NAMES)
            presets->Append(name);
        presets->SetSelection(USER_CURVE_LINEAR);
    }
    // SetSelection sends no command event, so the minimum and maximum fields are filled by a
    // direct call. The curve itself is not generated here.
    ChoosePreset(USER_CURVE_LINEAR);
    if (wxListCtrl* list = List()) {
        list->AppendColumn("In", wxLIST_FORMAT_CENTRE, LIST_COLUMN_WIDTH);
        list->AppendColumn("Out", wxLIST_FORMAT_CENTRE, LIST_COLUMN_WIDTH);
        for (int i = 0; i < 256; ++i)
            list->InsertItem(i, wxString::Format("%d", i));
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // The toolkit tells a click's row only: the column is the one under the pointer. The
        // popup runs its own modal loop, after the list has finished with the click.
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
            const long row = event.GetIndex();
            if (ReportColumnAt(*List(), row, wxGetMousePosition()) == OUT_COLUMN)
                CallAfter([this, row] { OnOutCellActivated(row); });
        });
        list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& event) {
            const long row = event.GetIndex();
            if (ReportColumnAt(*List(), row, wxGetMousePosition()) == OUT_COLUMN)
                OnOutCellRightClick(row);
        });
    }
    // The show's curve is loaded last, when the view and the list rows exist to display it.
    std::copy_n(m_show.curves[USER_CURVE].levels, 256, m_values.begin());
    m_view->SetValues(m_values);
    RefreshOutColumn();
    return true;
}

void CUserCurveEditorDialog::RefreshOutColumn()
{
    if (wxListCtrl* list = List())
        for (int i = 0; i < 256 && i < list->GetItemCount(); ++i)
            list->SetItem(i, 1, wxString::Format("%d", m_values[i]));
}

void CUserCurveEditorDialog::StoreOutValue(long row, int value)
{
    // Values wrap to a byte: 300 would be stored as 44. The row is used as an index, so it has to
    // be 0 to 255.
    m_values[row] = static_cast<uint8_t>(value & 0xFF);
    if (wxListCtrl* list = List())
        list->SetItem(row, OUT_COLUMN, wxString::Format("%d", m_values[row]));
    m_view->SetValues(m_values);
    TellTestMode("curve:out:%d:%d", int(row), m_values[row]);
}

void CUserCurveEditorDialog::OnOutCellActivated(long row)
{
    // CallAfter runs this later, so the dialog may have ended since the double click; no popup is
    // opened over it then.
    if (!HasEnded())
        EditOutValues(row);
}

void CUserCurveEditorDialog::OnOutCellRightClick(long row)
{
    // Nothing typed yet pastes 0.
    StoreOutValue(row, std::atoi(m_lastEntered.c_str()));
}

// In Serial Edit, starting at row 253 edits 253 and 254, then selects 255 and stops; starting at
// 255 edits that row once. A popup that is cancelled or cannot be placed makes EditOutCell false
// and ends the run.
void CUserCurveEditorDialog::EditOutValues(long row)
{
    wxListCtrl* list = List();
    while (list && row >= 0 && row < list->GetItemCount() && EditOutCell(row)) {
        if (m_editMode != USER_CURVE_SERIAL_EDIT || row >= 255)
            return;
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        ++row;
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        list->EnsureVisible(row);
        // Row 255 is edited by its own double click only.
        if (row >= 255)
            return;
    }
}

bool CUserCurveEditorDialog::EditOutCell(long row)
{
    wxListCtrl* list = List();
    if (!list)
        return false;
    // Scrolling comes first because the popup is placed at screen coordinates, and a later scroll
    // would move the cell away from under it.
    list->EnsureVisible(row);
    ScrollIntoWidth(*list, row);
    const wxRect cell = ReportCellOnScreen(*list, row, OUT_COLUMN);
    if (cell.IsEmpty())
        return false;
    CXPOPUPTextCtrlModal popup;
    // GetRight and GetBottom name the last pixel inside the cell, and the rectangle is passed with
    // the one after it: x = 100 with width 56 gives 155, passed as 156.
    popup.placement = EditRect{cell.x, cell.y, cell.GetRight() + 1, cell.GetBottom() + 1};
    popup.spec = StockEditFieldSpecs[EDITSPEC_LEVEL255];
    popup.intValue = m_values[row];
    TellTestMode("curve:popup:%d:%d", int(row), m_values[row]);
    if (popup.DoModal(this, m_pack, IDD_EDIT_POPUP_MODAL) != ui::IDOK)
        return false;
    // Remembered only after OK, so a cancelled popup does not change what a right click pastes.
    m_lastEntered = wxString::Format("%d", popup.intValue).utf8_string().substr(0, LAST_ENTERED_MAX);
    StoreOutValue(row, popup.intValue);
    return true;
}

// Fills only the two range fields and decides which can be typed in; the curve changes when
// DrawPreset runs. ChangeValue sends no text event.
void CUserCurveEditorDialog::ChoosePreset(int preset)
{
    const UserCurveRange range = UserCurvePresetRange(preset);
    const auto field = [this](int id, int value, bool editable) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(Control(id))) {
            edit->ChangeValue(wxString::Format("%d", value));
            edit->Enable(editable);
        }
    };
    field(IDC_CURVE_MIN, range.min, range.minEditable);
    field(IDC_CURVE_MAX, range.max, range.maxEditable);
}

void CUserCurveEditorDialog::DrawPreset()
{
    const auto number = [this](int id) {
        long value = 0;
        if (auto* edit = dynamic_cast<wxTextCtrl*>(Control(id)))
            edit->GetValue().ToLong(&value);
        return static_cast<int>(value);
    };
    int preset = 0;
    if (auto* presets = dynamic_cast<wxItemContainerImmutable*>(Control(IDC_CURVE_PRESET)))
        preset = std::max(0, presets->GetSelection());
    // The generator gets a copy that starts with the current values, so entries it leaves alone
    // keep them.
    DimmerCurveTable curve{};
    std::copy(m_values.begin(), m_values.end(), curve.levels);
    GenerateUserCurve(preset, number(IDC_CURVE_MIN), number(IDC_CURVE_MAX), curve);
    std::copy_n(curve.levels, 256, m_values.begin());
    m_view->SetValues(m_values);
    RefreshOutColumn();
}

// The drawing has to be read before SetValues clears it. The redraw then leaves at most one pixel
// per column, so overlapping strokes shrink to the values just read.
void CUserCurveEditorDialog::NormalizeAndGet()
{
    m_values = m_view->GetValues();
    RefreshOutColumn();
    m_view->SetValues(m_values);
}

void CUserCurveEditorDialog::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_CURVE_CLEAR:
        m_values.fill(0);
        m_view->SetValues(m_values);
        RefreshOutColumn();
        return;
    case IDC_CURVE_SET:
        // Redraws from m_values without reading the picture, so pen strokes that Normalize has not
        // taken over disappear.
        m_view->SetValues(m_values);
        RefreshOutColumn();
        return;
    case IDC_CURVE_NORMALIZE:
        NormalizeAndGet();
        return;
    case IDC_CURVE_PEN:
        if (auto* pen = dynamic_cast<wxItemContainerImmutable*>(Control(IDC_CURVE_PEN)))
            m_view->SetErasing(pen->GetSelection() == 1);
        return;
    case IDC_CURVE_EDIT_MODE:
        if (auto* mode = dynamic_cast<wxItemContainerImmutable*>(Control(IDC_CURVE_EDIT_MODE)))
            m_editMode =
                mode->GetSelection() == USER_CURVE_SERIAL_EDIT ? USER_CURVE_SERIAL_EDIT : USER_CURVE_SINGLE_EDIT;
        return;
    case IDC_CURVE_PRESET:
        if (auto* presets = dynamic_cast<wxItemContainerImmutable*>(Control(IDC_CURVE_PRESET)))
            ChoosePreset(std::max(0, presets->GetSelection()));
        return;
    case IDC_CURVE_DRAW:
        DrawPreset();
        return;
    default:
        CConsoleDialog::OnCommand(id, code);
    }
}

void CUserCurveEditorDialog::OnOK()
{
    // Reading the picture first makes strokes drawn since the last Normalize count.
    NormalizeAndGet();
    {
        // The inner scope ends the guarded access right after the copy, before the show is marked
        // and the dialog closes.
        PatchChangeAccess access(m_guard);
        std::copy(m_values.begin(), m_values.end(), m_show.curves[USER_CURVE].levels);
    }
    MarkShowModified(m_show);
    EndDialog(ui::IDOK);
}
