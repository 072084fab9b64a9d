/*
 * Gives one console channel a device template and addresses, written into a working copy held by
 * reference. OnInitDialog lists the templates and selects the first whose names match the working
 * copy; OnCommand then passes each choice to FillParameters, Set or an end code. m_selected is
 * both the list position and the index into m_templates, with -1 for no choice. Start addresses go
 * into the working copy as soon as they are typed, while the template is written only by Set,
 * after its address check.
 */
#include "console/patchedit/SetDeviceDialog.h"

#include <wx/ctrlsub.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstring>

#include "console/devices/DeviceTemplates.h"
#include "console/records/ShowRecords.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/screen/StockEditFields.h"
#include "console/setup/DeviceAddressing.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"

using namespace facepack;

namespace {

constexpr int COLUMN_UNITS[] = {32, 96, 72, 40, 40, 44, 44};
constexpr const char* COLUMN_TITLES[] = {"", "Type", "Mode", "Min", "Max", "Home", "Addr"};
constexpr int ADDRESS_COLUMN = 6;
constexpr uint32_t LIST_BACK = 0x303030;
constexpr uint32_t LIST_TEXT = 0xA0A0A0;

std::string TemplateName(const DeviceTemplateRecord& t)
{
    // Two names of at most 32 bytes, the three-byte separator and the terminator need 68 bytes, so
    // 80 hold them.
    char text[80];
    std::snprintf(text, sizeof text, "%.32s < %.32s", t.manufacturer, t.model);
    return platform::Cp1252ToUtf8(text);
}

// The compare stops at the field size, so a name that fills its field without a terminator is
// still read within bounds.
bool SameNames(const DeviceTemplateRecord& a, const DeviceTemplateRecord& b)
{
    return std::strncmp(a.manufacturer, b.manufacturer, sizeof a.manufacturer) == 0 &&
           std::strncmp(a.model, b.model, sizeof a.model) == 0;
}

}  // namespace

// A null template table forces the count to 0, so no name is listed and m_selected stays -1
// whatever templateCount says.
CSetDeviceDialog::CSetDeviceDialog(int channelIndex, ShowDeviceRecord& work, const wxRect& cellOnScreen,
                                   const DeviceTemplateRecord* templates, int templateCount, const PatchEntry* patch,
                                   int screenSizeClass, const ui::ResourceSource& pack, int (*errorBox)(const char*),
                                   int (*warnBox)(const char*))
    : CConsoleDialog(2, 12), m_channel(channelIndex), m_work(work), m_cell(cellOnScreen), m_templates(templates),
      m_templateCount(templates ? templateCount : 0), m_patch(patch), m_sizeClass(screenSizeClass), m_pack(pack),
      m_errorBox(errorBox), m_warnBox(warnBox)
{
}

wxListCtrl* CSetDeviceDialog::Parameters() const
{
    return dynamic_cast<wxListCtrl*>(Control(IDC_DEVICE_PARAMETERS));
}

// The template's own count is capped at DEVICE_MAX_PARAMETERS before it bounds the loops over
// parameters and addresses. With nothing selected it is 0, and m_templates is not indexed with -1.
int CSetDeviceDialog::ParameterCount() const
{
    return m_selected >= 0 ? std::min<int>(m_templates[m_selected].parameterCount, DEVICE_MAX_PARAMETERS) : 0;
}

bool CSetDeviceDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    SetPosition(m_cell.GetTopLeft());
    if (auto* channel = dynamic_cast<wxStaticText*>(Control(IDC_DEVICE_CHANNEL)))
        channel->SetLabel(wxString::Format("%d", m_channel + 1));
    wxListCtrl* list = Parameters();
    if (!list)
        return false;
    list->SetWindowStyleFlag(list->GetWindowStyleFlag() | wxLC_HRULES | wxLC_VRULES | wxLC_SINGLE_SEL);
    list->SetBackgroundColour(ui::FromColorRef(LIST_BACK));
    list->SetForegroundColour(ui::FromColorRef(LIST_TEXT));
    for (int c = 0; c < 7; ++c)
        list->AppendColumn(COLUMN_TITLES[c], c < 2 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_CENTRE,
                           ScaleDialogWidth(COLUMN_UNITS[c], m_sizeClass));
    // The toolkit's list takes its clicks in a window of its own: a double click arrives as the
    // row's activation, and the column is the one under the pointer.
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        // Only the first row's address can be edited, because the others follow from it. CallAfter
        // lets the list finish this event before the popup's modal loop starts.
        if (event.GetIndex() == 0 && ReportColumnAt(*Parameters(), 0, wxGetMousePosition()) == ADDRESS_COLUMN)
            CallAfter([this] { EditStartAddress(); });
    });
    if (auto* universe = dynamic_cast<wxItemContainer*>(Control(IDC_DEVICE_UNIVERSE))) {
        universe->Clear();
        universe->Append("0");
    }
    auto* names = dynamic_cast<wxItemContainer*>(Control(IDC_DEVICE_TEMPLATE));
    if (names) {
        names->Clear();
        for (int i = 0; i < m_templateCount; ++i)
            names->Append(wxString::FromUTF8(TemplateName(m_templates[i])));
    }
    // A working copy whose channel is 0 is not matched to a template, so the dialog opens without
    // a choice. Otherwise the first template with both names equal wins, since the loop ends once
    // m_selected leaves -1.
    if (m_work.channel != 0) {
        for (int i = 0; i < m_templateCount && m_selected < 0; ++i)
            if (SameNames(m_templates[i], m_work.deviceTemplate))
                m_selected = i;
    }
    if (names && m_selected >= 0)
        names->SetSelection(m_selected);
    FillParameters();
    return true;
}

// Rebuilds the rows from the selected template, while the address column comes from m_work, which
// a new template choice leaves as it was.
void CSetDeviceDialog::FillParameters()
{
    wxListCtrl* list = Parameters();
    if (!list || m_selected < 0)
        return;
    list->DeleteAllItems();
    const DeviceTemplateRecord& chosen = m_templates[m_selected];
    const int count = ParameterCount();
    for (int k = 0; k < count; ++k) {
        const DeviceParameterRecord& p = chosen.parameters[k];
        const long row = list->InsertItem(k, wxString::Format("%d", k + 1));
        list->SetItem(row, 1,
                      wxString::FromUTF8(platform::Cp1252ToUtf8(std::string(p.name, strnlen(p.name, sizeof p.name)))));
        list->SetItem(row, 2, wxString::FromUTF8(FormatParameterModeText(p.flags)));
        list->SetItem(row, 3, wxString::Format("%d", p.minValue));
        list->SetItem(row, 4, wxString::Format("%d", p.maxValue));
        list->SetItem(row, 5, wxString::Format("%d", p.homeValue));
        // Stored addresses count from 0 and the shown ones from 1: 0 in m_work appears as 1.
        list->SetItem(row, ADDRESS_COLUMN, wxString::Format("%d", m_work.addresses[k] + 1));
    }
    if (auto* universe = dynamic_cast<wxItemContainerImmutable*>(Control(IDC_DEVICE_UNIVERSE)))
        universe->SetSelection(m_work.universe == 0 ? 0 : wxNOT_FOUND);
    if (auto* maxAddress = dynamic_cast<wxStaticText*>(Control(IDC_DEVICE_MAX_ADDRESS)))
        maxAddress->SetLabel(wxString::Format("%d", MaxDeviceStartAddress(count)));
    list->SetFocus();
}

// Writes the addresses into m_work first, then shows them from there, so the column matches the
// working copy. The row bound also covers a list shorter than the parameter count.
void CSetDeviceDialog::SetStartAddress(int start)
{
    const int count = ParameterCount();
    SetConsecutiveDeviceAddresses(m_work, start, count);
    if (wxListCtrl* list = Parameters())
        for (int k = 0; k < count && k < list->GetItemCount(); ++k)
            list->SetItem(k, ADDRESS_COLUMN, wxString::Format("%d", m_work.addresses[k] + 1));
}

void CSetDeviceDialog::EditStartAddress()
{
    wxListCtrl* list = Parameters();
    if (!list || m_selected < 0 || list->GetItemCount() == 0)
        return;
    const wxRect cell = ReportCellOnScreen(*list, 0, ADDRESS_COLUMN);
    // The popup works in shown numbers: a stored first address of 99 opens as 100, and the range
    // runs from 1 to what MaxDeviceStartAddress gives for this parameter count.
    CPopupDmxAddr popup(m_work.addresses[0] + 1, 1, MaxDeviceStartAddress(ParameterCount()), cell);
    if (!popup.CreateFromTemplate(this, m_pack, IDD_DMX_ADDRESS_POPUP))
        return;
    if (popup.RunModal() == ui::IDOK)
        SetStartAddress(popup.Value());
}

// Checks before it writes: either refusal returns with the dialog open and the template not yet
// copied, so the operator can type another start. A null message box drops the text but not the
// refusal.
void CSetDeviceDialog::Set()
{
    if (m_selected < 0)
        return;
    const int count = ParameterCount();
    const DeviceSetCheck check = CheckDeviceSet(m_patch, m_work, count);
    if (check.refusal == DeviceSetRefusal::SameAddress) {
        if (m_errorBox)
            m_errorBox("Erreur.\nAddresses.");
        return;
    }
    if (check.refusal == DeviceSetRefusal::HeldByDevice) {
        char text[96];
        std::snprintf(text, sizeof text, "Addresse(s) déjà assignée(s) à un Device.\n ( Device %d )", check.heldBy);
        if (m_warnBox)
            m_warnBox(platform::Utf8ToCp1252(text).c_str());
        return;
    }
    int universe = 0;
    // No choice reads as -1 and is stored as universe 0.
    if (auto* list = dynamic_cast<wxItemContainerImmutable*>(Control(IDC_DEVICE_UNIVERSE)))
        universe = std::max(0, list->GetSelection());
    FillDeviceFromTemplate(m_work, m_channel, m_templates[m_selected], static_cast<uint16_t>(universe));
    EndDialog(SET_DEVICE_RESULT_SET);
}

void CSetDeviceDialog::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_DEVICE_TEMPLATE:
        if (auto* names = dynamic_cast<wxItemContainerImmutable*>(Control(IDC_DEVICE_TEMPLATE))) {
            m_selected = names->GetSelection();
            FillParameters();
        }
        return;
    case IDC_DEVICE_SET:
        Set();
        return;
    case IDC_DEVICE_DELETE:
        EndDialog(SET_DEVICE_RESULT_DELETE);
        return;
    case ui::IDOK:
        EndDialog(ui::IDCANCEL);  // Enter does nothing to the device
        return;
    default:
        CConsoleDialog::OnCommand(id, code);
    }
}
