/*
 * Runs a small modal calculator between percent (0 to 100) and DMX (0 to 255), and a bitmap
 * control that opens it on a click. RunDmxCalc creates the dialog from its template, and
 * OnInitDialog places it and starts it in percent mode. A successful conversion replaces the
 * field's value and swaps the direction, so the mode, the field's range and the captions have to
 * change together. The logo keeps a pointer to the resource pack it was created from, which must
 * therefore outlive it.
 */
#include "console/screen/DmxCalcDialog.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "console/screen/StockEditCallbacks.h"
#include "screenpack/FacepackIds.h"
#include "ui/ResourceModule.h"
#include "ui/UiThread.h"

#include <wx/dcclient.h>
#include <wx/stattext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace facepack;

const int CDmxCalcDialog::TEMPLATE_ENTRY = IDD_DMX_CALC_ENTRY;

namespace {

// Three characters hold the largest legal entry, 255; a number such as 999 still fits and is left
// to the range checks.
constexpr int CALC_FIELD_LIMIT = 3;
// Indexed by the mode, so the order here must match the values of the mode constants.
constexpr int32_t MODE_MAXIMUM[2] = {100, 255};

}  // namespace

// Adding 0.5 before the cast rounds non-negative values to the nearest integer: 50 % gives 127.5 +
// 0.5 = 128, and 128 gives 50.69, cut to 50. Small DMX values do not survive a round trip: 1 gives
// 0.89, cut to 0. Inputs within the mode's range give at most 255, so the mask leaves them
// unchanged.
int DmxCalcConvert(int32_t mode, int32_t value)
{
    const double converted = mode == DMXCALC_PERCENT ? value * 255.0 / 100.0 + 0.5 : value * 100.0 / 255.0 + 0.5;
    return static_cast<int>(converted) & 0xFF;
}

CDmxCalcDialog::CDmxCalcDialog(const wxPoint& at) : m_at(at)
{
    // Registered in the constructor so that it is in place before RunDmxCalc creates the controls
    // from the template.
    SetControlClass(IDC_DMX_CALC_VALUE, [](const ui::ControlPlace& place) -> wxWindow* {
        auto* field = new CXPOPUPEditTextCtrl();
        if (!field->Create(place.host, place.tmpl.id, place.pos, place.size, wxTE_CENTRE | wxBORDER_SIMPLE)) {
            delete field;
            return nullptr;
        }
        return field;
    });
}

// Null when the control is missing or has another class, so callers test the result.
CXPOPUPEditTextCtrl* CDmxCalcDialog::Field() const
{
    return dynamic_cast<CXPOPUPEditTextCtrl*>(Control(IDC_DMX_CALC_VALUE));
}

bool CDmxCalcDialog::OnInitDialog()
{
    // Kept inside the screen: a click near the bottom-right corner opens it up and to the left.
    const wxSize screen = wxGetDisplaySize();
    const wxSize size = GetSize();
    wxPoint at = m_at;
    // On a screen 1920 wide, a dialog 200 wide asked for at x = 1800 would end at 2000, so it
    // moves to 1720.
    if (at.x + size.x >= screen.x)
        at.x = screen.x - size.x;
    if (at.y + size.y >= screen.y)
        at.y = screen.y - size.y;
    Move(at);
    m_mode = DMXCALC_PERCENT;
    if (CXPOPUPEditTextCtrl* field = Field()) {
        field->SetMaxLength(CALC_FIELD_LIMIT);
        field->SetMargins(0, 0);
        const wxFont font = MakeListFont();
        field->SetTextStyle(TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, &font);
        SetRangeOfMode(DMXCALC_PERCENT);
        field->SetFocus();
    }
    if (wxWindow* label = Control(IDC_DMX_CALC_LABEL))
        label->SetLabel("% :");
    if (wxWindow* button = Control(IDC_DMX_CALC_CONVERT))
        button->SetLabel("% to DMX");
    return ui::TemplateDialog::OnInitDialog();
}

void CDmxCalcDialog::SetRangeOfMode(int32_t mode)
{
    CXPOPUPEditTextCtrl* field = Field();
    if (field == nullptr)
        return;
    EditCallbacks callbacks;
    // Parser and formatter get the same packed range, so reading and showing the number follow the
    // same limits.
    const intptr_t range = PackedRange::Pack(0, uint16_t(MODE_MAXIMUM[mode]));
    callbacks.intParser = &ParseIntInRange;
    callbacks.intParserC1 = range;
    callbacks.intFormatter = &FormatIntInRange;
    callbacks.intFormatterC1 = range;
    field->SetCallbacks(callbacks);
}

void CDmxCalcDialog::OnCommand(int id, int code)
{
    if (id == IDC_DMX_CALC_CONVERT && code == ui::BN_CLICKED) {
        Convert();
        return;
    }
    ui::TemplateDialog::OnCommand(id, code);
}

void CDmxCalcDialog::Convert()
{
    CXPOPUPEditTextCtrl* field = Field();
    if (field == nullptr)
        return;
    const int32_t value = field->GetIntValue();
    if (value < 0 || value > MODE_MAXIMUM[m_mode]) {
        // The flash pumps messages and the dialog may close meanwhile, so nothing here touches the
        // field afterwards. Mode and captions stay as they were.
        FlashInvalidField(field);
        return;
    }
    const int32_t other = m_mode == DMXCALC_PERCENT ? DMXCALC_DMX : DMXCALC_PERCENT;
    // The new range goes in before the new value: 100 % becomes 255, which lies outside the old 0
    // to 100. m_mode changes only after DmxCalcConvert has used it as the source mode.
    SetRangeOfMode(other);
    field->SetValue(DmxCalcConvert(m_mode, value));
    m_mode = other;
    if (wxWindow* label = Control(IDC_DMX_CALC_LABEL))
        label->SetLabel(m_mode == DMXCALC_DMX ? "DMX :" : "% :");
    if (wxWindow* button = Control(IDC_DMX_CALC_CONVERT))
        button->SetLabel(m_mode == DMXCALC_DMX ? "DMX to %" : "% to DMX");
    field->SetFocus();
}

bool CDmxCalcDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return SelectCtlColorBrush(colors, kind, CTLFLAG_ALL);
}

int RunDmxCalc(const ui::ResourceSource& pack, const wxPoint& at)
{
    CDmxCalcDialog dialog(at);
    if (!dialog.CreateFromTemplate(nullptr, pack, IDD_DMX_CALC))
        return ui::IDCANCEL;
    return dialog.RunModal();
}

// ---------------------------------------------------------------------------------------------
// The logo

CDmxHlpLogo::~CDmxHlpLogo() = default;

int CDmxHlpLogo::CreateOverPlaceholder(ui::TemplateDialog* parent, int placeholderId, int bitmapId,
                                       const ui::ResourceSource& pack)
{
    UI_ASSERT_THREAD();
    wxWindow* placeholder = parent != nullptr ? parent->Control(placeholderId) : nullptr;
    if (placeholder == nullptr)
        return 0;
    // Loaded before the window is created, so a missing bitmap returns 0 with nothing to undo.
    const wxBitmap bitmap = ui::LoadBitmapResource(pack, bitmapId);
    if (!bitmap.IsOk())
        return 0;
    const wxRect rect = placeholder->GetRect();
    if (!Create(parent, placeholderId, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE))
        return 0;
    m_bitmap = bitmap;
    m_width = bitmap.GetWidth();
    m_height = bitmap.GetHeight();
    m_pack = &pack;
    // Tells the toolkit not to erase the background, leaving the drawing to OnPaint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The up-arrow cursor of its window class (QZ_NXUPARWCURSORWNDCLASS).
    SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_PAINT, &CDmxHlpLogo::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CDmxHlpLogo::OnLeftDown, this);
    // The placeholder is neither hidden nor destroyed here, so the logo has to be raised above it.
    Raise();
    return 1;
}

void CDmxHlpLogo::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.DrawBitmap(m_bitmap, 0, 0, false);
}

void CDmxHlpLogo::OnLeftDown(wxMouseEvent& event)
{
    // Taken before the modal run, which handles messages and may see this window destroyed.
    // Afterwards the handle, not a member, decides whether the click is passed on.
    const ui::WindowHandle self = ui::HandleOf(this);
    if (m_pack != nullptr)
        RunDmxCalc(*m_pack, wxGetMousePosition());
    if (ui::WindowFromHandle(self) != nullptr)
        event.Skip();
}
