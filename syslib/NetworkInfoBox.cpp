// The adapter information dialog (QZNSNV_InfoBox): every adapter of the last scan in a combo box,
// the chosen one's name, type, addresses, hardware address, DHCP server and state beside the
// network picture, in the six control colours of the library's theme.
#include "netsvc/NetworkAdapters.h"
#include "syslib/NetworkServiceState.h"
#include "syslib/PanelkitResources.h"
#include "syslib/PanelkitState.h"

#include "platform/TextCodec.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dc.h>
#include <wx/statbmp.h>

#include <cstdio>
#include <string>

namespace panelkit {
namespace {

// Shows the adapter records that the last scan left in the shared Network() state; it does not
// scan by itself. OnInitDialog fills the list, picks an adapter and calls ShowAdapter, and
// OnCommand calls it again on each new selection. List positions equal indices into the adapters
// vector, so the entries must be added in that order. Colours come from the theme in PanelkitState
// through ThemeEntryOf.
std::string TextOf(const char* field, size_t size)
{
    return platform::Cp1252ToUtf8(platform::FieldText(field, size));
}

std::string HardwareText(const NetworkAdapterRecord& adapter)
{
    std::string text;
    // Caps the loop at eight bytes, whatever length the record claims.
    const uint32_t length = adapter.hardwareAddressLength < 8 ? adapter.hardwareAddressLength : 8;
    for (uint32_t i = 0; i < length; ++i) {
        char pair[4];
        // Each byte but the last takes a dash: the bytes 02, 42 and AC give "02-42-AC". Two
        // digits, the dash and the NUL just fill pair.
        std::snprintf(pair, sizeof pair, i + 1 < length ? "%02X-" : "%02X", adapter.hardwareAddress[i]);
        text += pair;
    }
    return text;
}

// The theme's entry of a control type: dialog, edit, list box, message box, scroll bar, static.
int ThemeEntryOf(ui::CtlColorKind kind)
{
    switch (kind) {
    case ui::CTLCOLOR_DLG:
        return 0;
    case ui::CTLCOLOR_EDIT:
        return 1;
    case ui::CTLCOLOR_LISTBOX:
        return 2;
    case ui::CTLCOLOR_MSGBOX:
        return 3;
    case ui::CTLCOLOR_SCROLLBAR:
        return 4;
    case ui::CTLCOLOR_STATIC:
        return 5;
    default:
        return -1;
    }
}

class NetworkInfoDialog : public ui::TemplateDialog {
protected:
    bool OnInitDialog() override
    {
        // The name stands two pixels inside the grey frame drawn at its place.
        if (wxWindow* name = Control(IDC_NETINFO_NAME)) {
            // The full rectangle is saved before the control shrinks, as PaintClient draws the
            // frame from it. A 100x20 control becomes 96x16, which leaves room for the line.
            m_frame = name->GetRect();
            name->SetSize(m_frame.Deflate(2));
        }
        if (auto* picture = dynamic_cast<wxStaticBitmap*>(Control(IDC_NETINFO_PICTURE)))
            picture->SetBitmap(ui::LoadBitmapResource(Resources(), IDB_NETWORK_INFO[State().sizeClass]));
        const auto& adapters = Network().adapters;
        int chosen = adapters.empty() ? -1 : 0;
        for (size_t i = 0; i < adapters.size(); ++i) {
            AddChoice(TextOf(adapters[i].description, sizeof adapters[i].description));
            // Takes the first adapter that is up, but only if adapter 0 is not. Once chosen leaves
            // 0 it no longer changes: with down, up, up the result is 1. If none is up, adapter 0
            // stays chosen.
            if (chosen == 0 && adapters[0].operationalStatus != ADAPTER_STATUS_UP &&
                adapters[i].operationalStatus == ADAPTER_STATUS_UP)
                chosen = static_cast<int>(i);
        }
        if (chosen >= 0) {
            SelectChoice(chosen);
            // SetSelection sends no selection event in wxWidgets, so the fields have to be filled
            // by a direct call.
            ShowAdapter(chosen);
        }
        return true;
    }

    void OnCommand(int id, int code) override
    {
        if (id == IDC_NETINFO_ADAPTER && code == ui::CBN_SELCHANGE) {
            ShowAdapter(SelectedChoice());
            return;
        }
        // Both buttons end the dialog with the same result, as there is nothing to accept or
        // discard.
        if ((id == ui::IDOK || id == ui::IDCANCEL) && code == ui::BN_CLICKED)
            EndDialog(ui::IDCANCEL);
    }

    bool OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors) override
    {
        const int entry = ThemeEntryOf(kind);
        if (entry < 0)
            return false;
        const ColorBrush& brush = State().theme.adapterDialog[static_cast<size_t>(entry)];
        colors.back = ui::FromColorRef(brush.back);
        colors.text = ui::FromColorRef(brush.text);
        return true;
    }

    void PaintClient(wxDC& dc) override
    {
        // The rectangle stays empty when the template has no name control, and then no frame is
        // drawn.
        if (m_frame.IsEmpty())
            return;
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(ui::FromColorRef(0x808080), 1));
        dc.DrawRectangle(m_frame);
    }

private:
    // The template's list may be either a combo box or a choice control, so this and the next two
    // helpers try both classes. When the control is neither, nothing is added.
    void AddChoice(const std::string& text)
    {
        if (auto* combo = dynamic_cast<wxComboBox*>(Control(IDC_NETINFO_ADAPTER)))
            combo->Append(wxString::FromUTF8(text));
        else if (auto* choice = dynamic_cast<wxChoice*>(Control(IDC_NETINFO_ADAPTER)))
            choice->Append(wxString::FromUTF8(text));
    }
    void SelectChoice(int index)
    {
        if (auto* combo = dynamic_cast<wxComboBox*>(Control(IDC_NETINFO_ADAPTER)))
            combo->SetSelection(index);
        else if (auto* choice = dynamic_cast<wxChoice*>(Control(IDC_NETINFO_ADAPTER)))
            choice->SetSelection(index);
    }
    int SelectedChoice() const
    {
        if (auto* combo = dynamic_cast<wxComboBox*>(Control(IDC_NETINFO_ADAPTER)))
            return combo->GetSelection();
        if (auto* choice = dynamic_cast<wxChoice*>(Control(IDC_NETINFO_ADAPTER)))
            return choice->GetSelection();
        // No list control: -1, which ShowAdapter ignores.
        return -1;
    }

    void SetText(int id, const std::string& text)
    {
        if (wxWindow* control = Control(id))
            control->SetLabel(wxString::FromUTF8(text));
    }

    void ShowAdapter(int index)
    {
        const auto& adapters = Network().adapters;
        // Also covers the -1 that the list reports when nothing is selected; the fields then keep
        // their previous texts.
        if (index < 0 || static_cast<size_t>(index) >= adapters.size())
            return;
        const NetworkAdapterRecord& adapter = adapters[static_cast<size_t>(index)];
        SetText(IDC_NETINFO_NAME, TextOf(adapter.friendlyName, sizeof adapter.friendlyName));
        SetText(IDC_NETINFO_TYPE, netsvc::InterfaceTypeName(adapter.interfaceType));
        SetText(IDC_NETINFO_ADDRESS, TextOf(adapter.address.IpAddress, sizeof adapter.address.IpAddress));
        SetText(IDC_NETINFO_MASK, TextOf(adapter.address.IpMask, sizeof adapter.address.IpMask));
        SetText(IDC_NETINFO_MAC, HardwareText(adapter));
        SetText(IDC_NETINFO_ROUTER, TextOf(adapter.gateway.IpAddress, sizeof adapter.gateway.IpAddress));
        // Without DHCP an empty text is set on purpose, as it wipes the server of the adapter
        // shown before.
        SetText(IDC_NETINFO_DHCP, (adapter.flags & ADAPTER_FLAG_DHCP)
                                      ? TextOf(adapter.dhcpServer.IpAddress, sizeof adapter.dhcpServer.IpAddress)
                                      : std::string());
        SetText(IDC_NETINFO_ACTIVE, adapter.operationalStatus == ADAPTER_STATUS_UP ? "ON" : "OFF");
    }

    wxRect m_frame;
};

}  // namespace

// Returns -1 when the dialog cannot be built, and otherwise IDCANCEL, whatever RunModal gave.
int RunNetworkInfoBox()
{
    UI_ASSERT_THREAD();
    NetworkInfoDialog dialog;
    if (!dialog.CreateFromTemplate(BoxOwner(), Resources(), IDD_NETWORK_INFO[State().sizeClass]))
        return -1;
    dialog.RunModal();
    return ui::IDCANCEL;
}

}  // namespace panelkit

extern "C" int QZNSNV_InfoBox()
{
    return panelkit::RunNetworkInfoBox();
}
