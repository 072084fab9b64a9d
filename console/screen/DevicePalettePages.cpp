/*
 * Drives a working palette through a combo, an entry list, a value field and a spin, and passes
 * each value edit on to the sheet. One base class carries all of the behaviour; the family pages
 * merely supply its constructor arguments. OnInitPage fills the combo and the list, then
 * OnCommand, OnMessage and the Enter hook route user input to the action methods. These change
 * m_record first or darken the old kind first, then bring the list rows into line. The row to edit
 * is asked of the list at each action, while m_spinPosition is the running value that spin steps
 * start from.
 */
#include "console/screen/DevicePalettePages.h"

#include "console/devices/DeviceTemplates.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/DialogLook.h"
#include "console/screen/SliderControls.h"
#include "console/screen/StaticListControls.h"
#include "screenpack/FacepackIds.h"
#include "ui/ResourceModule.h"
#include "ui/WindowMessages.h"

#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace facepack;

namespace {

// The variable only has to exist, whatever its value. Choosing kind 4 as the first entry then
// writes "palette-page:kind:4:1" to stderr.
void TellTestMode(const std::string& line)
{
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "palette-page:%s\n", line.c_str());
}

}  // namespace

std::vector<uint8_t> PaletteKindsOfFamily(int family)
{
    std::vector<uint8_t> kinds;
    // Kind 0 marks an empty entry, so the walk starts at 1.
    for (int kind = 1; kind < PARAMETER_KINDS; ++kind) {
        const int of = ParameterKindTable[kind].family;
        // 16-bit halves are not filtered out here: they appear in the combo, and ChooseKind
        // refuses them when picked.
        if (family == PALETTE_FAMILY_ALL ? of != FAMILY_NONE : of == family)
            kinds.push_back(static_cast<uint8_t>(kind));
    }
    return kinds;
}

bool PaletteRefusesKind(int kind)
{
    // Must come before the table lookup, since it keeps the index in range.
    if (kind <= 0 || kind >= PARAMETER_KINDS)
        return true;
    return (ParameterKindTable[kind].defaultFlags & (DEVPARAM_16BIT_FINE | DEVPARAM_16BIT_COARSE)) != 0;
}

int ParsePaletteValueText(const std::string& text)
{
    // Blanks and the sign use up the three characters: "1234" reads 123, "  42" reads 4. Three
    // digits at most also means the sum cannot overflow.
    const std::string head = text.substr(0, 3);
    std::size_t i = 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t'))
        ++i;
    int sign = 1;
    if (i < head.size() && (head[i] == '+' || head[i] == '-')) {
        sign = head[i] == '-' ? -1 : 1;
        ++i;
    }
    int value = 0;
    for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
        value = value * 10 + (head[i] - '0');
    // A negative result is possible, "-5" giving -5; EnterValue rejects it by its range check.
    return sign * value;
}

int ScaledColumnWidth(int width, double scale)
{
    // For example 60 at 1.125 is 67.5 and becomes 68, while 144 becomes exactly 162.
    return static_cast<int>(std::floor(width * scale + 0.5));
}

namespace {

// A kind past the table gives an empty name, so a record with an unknown kind can still be listed.
const char* KindName(uint8_t kind)
{
    return kind < PARAMETER_KINDS ? ParameterKindTable[kind].name : "";
}

}  // namespace

// The title and heading pointers are kept, not copied, so the texts must outlive the page; the
// family pages pass literals. The host is held by reference and must outlive it too.
CDevPalPageList::CDevPalPageList(DevicePalettePageHost& host, int family, int templateId, const char* title,
                                 const char* heading)
    : m_host(host), m_family(family), m_templateId(templateId), m_title(title), m_heading(heading)
{
    // Registered before Create builds the controls, because EntryList and Spin cast to exactly
    // these classes.
    SetControlClass(IDC_DEVPAL_ENTRIES, ConsoleControlClass<CXReportList>());
    SetControlClass(IDC_DEVPAL_SPIN, ConsoleControlClass<CNXSpinButtonCtrl>());
}

bool CDevPalPageList::Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& pos)
{
    return CreateFromTemplate(parent, pack, m_templateId, pos);
}

// Like the three lookups below, gives null when the control is absent or of another class; callers
// check before use.
CXReportList* CDevPalPageList::EntryList() const
{
    return dynamic_cast<CXReportList*>(Control(IDC_DEVPAL_ENTRIES));
}

wxComboBox* CDevPalPageList::KindCombo() const
{
    return dynamic_cast<wxComboBox*>(Control(IDC_DEVPAL_KIND));
}

wxTextCtrl* CDevPalPageList::ValueField() const
{
    return dynamic_cast<wxTextCtrl*>(Control(IDC_DEVPAL_VALUE));
}

CNXSpinButtonCtrl* CDevPalPageList::Spin() const
{
    return dynamic_cast<CNXSpinButtonCtrl*>(Control(IDC_DEVPAL_SPIN));
}

bool CDevPalPageList::OnInitPage()
{
    CXReportList* list = EntryList();
    wxComboBox* combo = KindCombo();
    wxTextCtrl* field = ValueField();
    CNXSpinButtonCtrl* spin = Spin();
    if (!list || !combo || !field || !spin)
        return false;
    // The spin under the value field is as wide as the field.
    spin->SetSize(field->GetRect().x, spin->GetRect().y, field->GetRect().width, spin->GetRect().height);
    m_spinPosition = 0;

    // The combo is filled in the order of m_kinds, so a combo index is also an index into m_kinds.
    // ChooseKind relies on this: sorting or filtering one without the other would pick wrong
    // kinds.
    m_kinds = PaletteKindsOfFamily(m_family);
    for (uint8_t kind : m_kinds)
        combo->Append(wxString::FromUTF8(KindName(kind)));
    // Only shows the first kind; setting the selection from code sends no event, so no entry is
    // added.
    if (!m_kinds.empty())
        combo->SetSelection(0);

    list->ApplyListLook(0, 0x01 /* grid lines */);
    const double scale = m_host.DialogScale();
    list->InsertColumn(0, m_heading, wxLIST_FORMAT_LEFT, ScaledColumnWidth(144, scale));
    list->InsertColumn(1, "Value", wxLIST_FORMAT_CENTRE, ScaledColumnWidth(60, scale));

    m_selected = -1;
    // The page starts with an empty palette, so a record to be shown has to be copied in after
    // this, followed by Refill.
    m_record = DevicePaletteRecord{};
    Refill();

    // Enter anywhere on the page takes the typed value, before a window above makes it its default.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
            EnterValue();
            return;
        }
        // Without Skip the hook would swallow every other key, and nothing could be typed into the
        // value field.
        event.Skip();
    });
    return true;
}

// The entry list is left out of the dialog colouring, as it has the look given by ApplyListLook.
bool CDevPalPageList::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    if (control != nullptr && control->GetId() == IDC_DEVPAL_ENTRIES)
        return false;
    return DefaultDialogCtlColor(colors, kind);
}

void CDevPalPageList::PaintClient(wxDC&)
{
}

void CDevPalPageList::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_DEVPAL_KIND:
        if (code == ui::CBN_SELCHANGE)
            if (wxComboBox* combo = KindCombo())
                ChooseKind(combo->GetSelection());
        break;
    case IDC_DEVPAL_ENTRIES:
        // A plain selection change only resets the spin position; a double click also moves the
        // focus to the value field.
        if (code == ui::LVN_ITEMCHANGED || code == ui::NM_DBLCLK)
            SelectRow(RowOnList(), code == ui::NM_DBLCLK);
        break;
    case IDC_DEVPAL_DELETE:
        DeleteEntry();
        break;
    case IDC_DEVPAL_CLEAR_ALL:
        ClearAll();
        break;
    case IDC_DEVPAL_TO_RGB:
        m_host.PostPaletteCommand(CONSOLE_CMD_PAL_COLOR_RGB, 0);
        break;
    default:
        break;
    }
}

void CDevPalPageList::OnMessage(ui::UiMessageEvent& event)
{
    // The spin reports a signed step rather than a position; the position is kept by the page.
    if (event.Id() == WM_CONSOLE_COMMAND && event.WParam() == CONSOLE_CMD_SPIN_DELTA) {
        SpinStep(static_cast<int>(event.LParam()));
        return;
    }
    TemplatePage::OnMessage(event);
}

long CDevPalPageList::RowOnList() const
{
    const CXReportList* list = EntryList();
    return list ? list->SelectedRow() : -1;
}

// The pair must be filled before the command is sent, because the sheet reads it during the call.
// This changes neither the record nor the list.
void CDevPalPageList::Preview(uint8_t kind, uint8_t value)
{
    PalettePreviewPair& pair = m_host.PalettePreviewEntry();
    pair.kind = kind;
    pair.value = value;
    m_host.SendPaletteCommand(CONSOLE_CMD_PAL_PREVIEW_ONE, PreviewFlag());
}

void CDevPalPageList::WriteRow(long row)
{
    CXReportList* list = EntryList();
    if (!list || row < 0 || row >= list->GetItemCount() || row >= PALETTE_MAX_ENTRIES)
        return;
    list->SetItem(row, 0, wxString::FromUTF8(KindName(m_record.entryKind[row])));
    list->SetItem(row, 1, wxString::Format("%d", m_record.entryValue[row]));
}

void CDevPalPageList::Refill()
{
    CXReportList* list = EntryList();
    if (!list)
        return;
    list->DeleteAllItems();
    // The sheet can write the record directly, so the count is bounded before it indexes the
    // arrays: 70 would list 64 rows, -1 none.
    const int count = std::clamp(m_record.entryCount, 0, PALETTE_MAX_ENTRIES);
    for (int i = 0; i < count; ++i) {
        list->InsertItem(i, wxString::FromUTF8(KindName(m_record.entryKind[i])));
        list->SetItem(i, 1, wxString::Format("%d", m_record.entryValue[i]));
    }
}

// With a row selected, the choice replaces that entry's kind; with none, it appends a new entry.
// Either way the value starts at 0 and the new kind is not previewed until a value is spun or
// typed.
void CDevPalPageList::ChooseKind(int comboIndex)
{
    wxComboBox* combo = KindCombo();
    if (comboIndex < 0 || comboIndex >= static_cast<int>(m_kinds.size()))
        return;
    const uint8_t kind = m_kinds[comboIndex];
    if (PaletteRefusesKind(kind)) {
        m_host.ShowWarningBox(PALETTE_16BIT_REFUSAL);
        if (combo)
            combo->SetSelection(wxNOT_FOUND);
        TellTestMode("refused:" + std::to_string(kind));
        return;
    }
    CXReportList* list = EntryList();
    if (!list)
        return;
    const long row = RowOnList();
    const int count = std::clamp(m_record.entryCount, 0, PALETTE_MAX_ENTRIES);
    if (row < 0 || row >= count) {
        // A full palette of 64 ignores the choice without a message.
        if (count >= PALETTE_MAX_ENTRIES)
            return;
        m_record.entryKind[count] = kind;
        m_record.entryValue[count] = 0;
        m_record.entryAux[count] = 0;
        m_record.entryCount = count + 1;
        list->InsertItem(count, wxString::FromUTF8(KindName(kind)));
        list->SetItem(count, 1, "0");
        list->EnsureVisible(count);
    } else {
        // The replaced kind goes dark first.
        Preview(m_record.entryKind[row], 0);
        // Overwritten only after the preview above, which needs the old kind to darken it.
        m_record.entryKind[row] = kind;
        m_record.entryValue[row] = 0;
        m_record.entryAux[row] = 0;
        WriteRow(row);
        list->EnsureVisible(row);
    }
    list->SetFocus();
    TellTestMode("kind:" + std::to_string(kind) + ":" + std::to_string(m_record.entryCount));
}

void CDevPalPageList::SelectRow(long row, bool moveFocusToValue)
{
    const int count = std::clamp(m_record.entryCount, 0, PALETTE_MAX_ENTRIES);
    // A row outside the entries counts as no selection, and the spin position then falls back to
    // 0.
    m_selected = (row >= 0 && row < count) ? static_cast<int>(row) : -1;
    m_spinPosition = m_selected >= 0 ? m_record.entryValue[m_selected] : 0;
    if (moveFocusToValue)
        if (wxTextCtrl* field = ValueField())
            field->SetFocus();
}

// Does nothing without a selected row. From an entry at 199, a step of 1 stores 200 if the kind's
// range allows it, then updates the row and the stage.
void CDevPalPageList::SpinStep(int step)
{
    const long row = RowOnList();
    const int count = std::clamp(m_record.entryCount, 0, PALETTE_MAX_ENTRIES);
    if (row < 0 || row >= count)
        return;
    m_selected = static_cast<int>(row);
    // The index is capped at the last table entry, so an unknown kind in the record cannot read
    // past the table.
    const ParameterKindEntry& entry = ParameterKindTable[std::min<int>(m_record.entryKind[row], PARAMETER_KINDS - 1)];
    // The stored value obeys the kind's own minimum and maximum, whereas the running position is
    // bounded by 0 and 255.
    const int value = std::clamp(m_spinPosition + step, int(entry.defaultMin), int(entry.defaultMax));
    m_spinPosition = std::clamp(m_spinPosition + step, 0, 255);
    m_record.entryValue[row] = static_cast<uint8_t>(value);
    WriteRow(row);
    Preview(m_record.entryKind[row], static_cast<uint8_t>(value));
}

void CDevPalPageList::EnterValue()
{
    wxTextCtrl* field = ValueField();
    if (!field)
        return;
    const int value = ParsePaletteValueText(field->GetValue().ToStdString());
    // Only a row selected in the list takes the value: after a refill none is.
    const long row = RowOnList();
    const int count = std::clamp(m_record.entryCount, 0, PALETTE_MAX_ENTRIES);
    // Typed values are checked against 0 to 255 only, not the kind's range. "300" leaves the entry
    // as it was, but "abc" reads as 0 and is stored.
    if (value >= 0 && value <= 255 && row >= 0 && row < count) {
        m_record.entryValue[row] = static_cast<uint8_t>(value);
        // The next spin step continues from the typed value.
        m_spinPosition = value;
        WriteRow(row);
        Preview(m_record.entryKind[row], static_cast<uint8_t>(value));
    }
    if (CXReportList* list = EntryList())
        list->SetFocus();
}

void CDevPalPageList::DeleteEntry()
{
    const long row = RowOnList();
    const int count = std::clamp(m_record.entryCount, 0, PALETTE_MAX_ENTRIES);
    if (row < 0 || row >= count)
        return;
    // Sent while the row still holds the entry being removed; after the shift it would darken its
    // successor.
    Preview(m_record.entryKind[row], 0);
    // Closes the gap and keeps the order: deleting row 0 of Red, Green, Blue leaves Green, Blue
    // and a zeroed third slot, with a count of 2.
    for (int i = static_cast<int>(row); i + 1 < count; ++i) {
        m_record.entryKind[i] = m_record.entryKind[i + 1];
        m_record.entryValue[i] = m_record.entryValue[i + 1];
        m_record.entryAux[i] = m_record.entryAux[i + 1];
    }
    m_record.entryKind[count - 1] = 0;
    m_record.entryValue[count - 1] = 0;
    m_record.entryAux[count - 1] = 0;
    m_record.entryCount = count - 1;
    // Rebuilding the list leaves no row selected, so the spin position restarts at 0 and a
    // following Enter changes no entry.
    Refill();
    m_spinPosition = 0;
}

void CDevPalPageList::ClearAll()
{
    const int count = std::clamp(m_record.entryCount, 0, PALETTE_MAX_ENTRIES);
    // Every kind is darkened before the record is wiped, since the record is the only list of what
    // was lit.
    for (int i = 0; i < count; ++i)
        Preview(m_record.entryKind[i], 0);
    // Resets the whole record, not just its entries.
    m_record = DevicePaletteRecord{};
    Refill();
    m_spinPosition = 0;
}

// The template named here must contain the entry list, kind combo, value field and spin, or
// OnInitPage fails. Template numbers do not follow the families, as Gobos uses PAGE6 and Focus
// PAGE5.
CDevPalPageIntensity::CDevPalPageIntensity(DevicePalettePageHost& host)
    : CDevPalPageList(host, FAMILY_INTENSITY, IDD_DEVPAL_INTENSITY, "Intensity Palette", "Intensity Param")
{
}
CDevPalPageColor::CDevPalPageColor(DevicePalettePageHost& host)
    : CDevPalPageList(host, FAMILY_COLOR, IDD_DEVPAL_PAGE3, "Color Palette", "Color Param")
{
}
CDevPalPageGobos::CDevPalPageGobos(DevicePalettePageHost& host)
    : CDevPalPageList(host, FAMILY_GOBOS, IDD_DEVPAL_PAGE6, "Gobos Palette", "Gobos Param")
{
}
CDevPalPageFocus::CDevPalPageFocus(DevicePalettePageHost& host)
    : CDevPalPageList(host, FAMILY_FOCUS, IDD_DEVPAL_PAGE5, "Focus Palette", "Focus Param")
{
}
CDevPalPageFrame::CDevPalPageFrame(DevicePalettePageHost& host)
    : CDevPalPageList(host, FAMILY_FRAME, IDD_DEVPAL_PAGE7, "Frame Palette", "Frame Param")
{
}
CDevPalPageMove::CDevPalPageMove(DevicePalettePageHost& host)
    : CDevPalPageList(host, FAMILY_MOVE, IDD_DEVPAL_PAGE8, "Movement Palette", "Move Param")
{
}
CDevPalPageControl::CDevPalPageControl(DevicePalettePageHost& host)
    : CDevPalPageList(host, FAMILY_CONTROL, IDD_DEVPAL_PAGE10, "Control Palette", "Control Param")
{
}
CDevPalPageEffect::CDevPalPageEffect(DevicePalettePageHost& host)
    : CDevPalPageList(host, FAMILY_EFFECT, IDD_DEVPAL_PAGE9, "Effect Palette", "Effect Param")
{
}
CDevPalPageExtra::CDevPalPageExtra(DevicePalettePageHost& host)
    : CDevPalPageList(host, FAMILY_EXTRA, IDD_DEVPAL_PAGE11, "Extra Palette", "Extra Param")
{
}
// The code 255 is not the Intensity family, so even intensity entries here preview with the open
// flag: a kind 1 entry at 128 first has kinds 1 to 3 raised to 255, then kind 1 set to 128.
CDevPalPageAll::CDevPalPageAll(DevicePalettePageHost& host)
    : CDevPalPageList(host, PALETTE_FAMILY_ALL, IDD_DEVPAL_PAGE12, "All Palette", "All Param")
{
}

bool CDevPalPageNull::Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& pos)
{
    // Emptied on each creation, so the sheet finds no entries when it reads this page's record.
    m_record = DevicePaletteRecord{};
    return CreateFromTemplate(parent, pack, IDD_DEVPAL_NULL, pos);
}

bool CDevPalPageNull::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}
