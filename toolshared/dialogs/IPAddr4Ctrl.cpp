/*
 * Runs a four-field address entry as one control laid over a placeholder of its owner. Creation
 * binds key, character and focus handlers to each field found; they and the change notification
 * steer a current index, which the focus handler keeps true when focus arrives by other means.
 * Reading goes the other way: the fields are parsed on each call and no octets are stored.
 */
#include "toolshared/dialogs/IPAddr4Ctrl.h"

#include "toolshared/dialogs/ConfiguratorDialog.h"
#include "toolshared/dialogs/ToolDialogResources.h"

#include <wx/textctrl.h>

#include <cstring>

namespace tooldialogs {

namespace {

constexpr int kFieldIds[IPADDR4_FIELDS] = {IDC_IPADDR4_FIELD0, IDC_IPADDR4_FIELD1, IDC_IPADDR4_FIELD2,
                                           IDC_IPADDR4_FIELD3};

// A field's number, or -1 when it holds something other than digits.
long FieldNumber(const wxTextCtrl* field)
{
    // One character beyond the limit is kept, so an overlong text stays too big instead of being
    // cut to a valid number: 1921 reads as 1921, not 192.
    wxString text = field ? field->GetValue().Left(IPADDR4_FIELD_DIGITS + 1) : wxString();
    if (text.empty())
        return 0;
    long value = 0;
    if (!text.ToLong(&value) || value < 0)
        return -1;
    return value;
}

}  // namespace

int CIPAddr4Ctrl::CreateOverPlaceholder(wxWindow* owner, int placeholderId, const ui::DialogTemplate& tmpl)
{
    wxWindow* placeholder = owner ? owner->FindWindow(placeholderId) : nullptr;
    if (!placeholder)
        return 0;
    m_owner = owner;
    const wxPoint corner = placeholder->GetPosition();
    if (!CreateFromTemplate(owner, tmpl, nullptr, corner))
        return 0;
    for (wxTextCtrl* field : m_fields) {
        if (!field)
            return 0;
        const wxRect r = field->GetRect().Deflate(1);
        field->SetSize(r);
    }
    Move(corner);
    Show();
    return 1;
}

bool CIPAddr4Ctrl::OnInitPage()
{
    for (int i = 0; i < IPADDR4_FIELDS; ++i) {
        m_fields[i] = Control<wxTextCtrl>(kFieldIds[i]);
        if (!m_fields[i])
            continue;
        m_fields[i]->SetMaxLength(IPADDR4_FIELD_DIGITS);
        m_fields[i]->Bind(wxEVT_KEY_DOWN, &CIPAddr4Ctrl::OnFieldKey, this);
        m_fields[i]->Bind(wxEVT_CHAR, &CIPAddr4Ctrl::OnFieldChar, this);
        // Follows focus gained by mouse or Tab too; without it Left and Right would step from a
        // stale field. Skip lets the control do its own focus work.
        m_fields[i]->Bind(wxEVT_SET_FOCUS, [this, i](wxFocusEvent& event) {
            m_current = i;
            event.Skip();
        });
    }
    m_current = 0;
    return ui::TemplatePage::OnInitPage();
}

int CIPAddr4Ctrl::IndexOf(int id) const
{
    for (int i = 0; i < IPADDR4_FIELDS; ++i)
        if (kFieldIds[i] == id)
            return i;
    return -1;
}

wxTextCtrl* CIPAddr4Ctrl::Field(int index) const
{
    return index >= 0 && index < IPADDR4_FIELDS ? m_fields[index] : nullptr;
}

void CIPAddr4Ctrl::MoveTo(int index)
{
    // Adding the field count first keeps the step left of field 0 in range: (-1 + 4) % 4 is 3, and
    // (4 + 4) % 4 is 0.
    m_current = (index + IPADDR4_FIELDS) % IPADDR4_FIELDS;
    if (wxTextCtrl* field = m_fields[m_current]) {
        field->SetFocus();
        field->SelectAll();
    }
}

void CIPAddr4Ctrl::FocusFirstField()
{
    MoveTo(0);
}

void CIPAddr4Ctrl::OnFieldKey(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_END:
        MoveTo(3);
        return;
    case WXK_HOME:
        MoveTo(0);
        return;
    case WXK_LEFT:
        MoveTo(m_current - 1);
        return;
    case WXK_RIGHT:
        MoveTo(m_current + 1);
        return;
    default:
        event.Skip();
    }
}

void CIPAddr4Ctrl::OnFieldChar(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // Digits only; editing and moving keys pass.
    if ((key >= '0' && key <= '9') || key < WXK_SPACE || key == WXK_DELETE || key > WXK_START)
        event.Skip();
}

void CIPAddr4Ctrl::OnCommand(int id, int code)
{
    const int index = IndexOf(id);
    if (index < 0 || code != ui::EN_CHANGE)
        return;
    wxTextCtrl* field = m_fields[index];
    // The focus test keeps a text set by the program from pulling the focus along. A full last
    // field passes 4, which MoveTo wraps to 0.
    if (field && field->GetValue().length() >= IPADDR4_FIELD_DIGITS && field->HasFocus())
        MoveTo(index + 1);
}

bool CIPAddr4Ctrl::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    return ConfiguratorCtlColor(colors, control, kind);
}

std::array<uint8_t, 4> CIPAddr4Ctrl::Value() const
{
    std::array<uint8_t, 4> octets{};
    for (int i = 0; i < IPADDR4_FIELDS; ++i) {
        const long n = FieldNumber(m_fields[i]);
        if (n < 0 || n > 255)
            return {};
        octets[i] = static_cast<uint8_t>(n);
    }
    return octets;
}

uint32_t CIPAddr4Ctrl::Address() const
{
    const std::array<uint8_t, 4> octets = Value();
    uint32_t address = 0;
    std::memcpy(&address, octets.data(), 4);
    return address;
}

bool CIPAddr4Ctrl::IsEmpty() const
{
    for (const wxTextCtrl* field : m_fields)
        if (field && !field->GetValue().empty())
            return false;
    return true;
}

}  // namespace tooldialogs
