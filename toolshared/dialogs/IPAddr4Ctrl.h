#pragma once
// The configurators' four-field IPv4 address entry: a child page of four small digit fields that
// the owner dialog places over a hidden placeholder of its own. Typing a field full (3 digits)
// moves on to the next, Left and Right step through the fields round, Home and End go to the first
// and the last; Return and Escape reach the owner dialog as they would from any of its fields, and
// the entry itself never closes.
#include "ui/TemplateDialog.h"

#include <array>
#include <cstdint>

class wxTextCtrl;
class wxKeyEvent;

namespace tooldialogs {

inline constexpr int IPADDR4_FIELDS = 4;
inline constexpr int IPADDR4_FIELD_DIGITS = 3;

class CIPAddr4Ctrl : public ui::TemplatePage {
public:
    // Creates the entry from tmpl (four edits, left to right: IDC_IPADDR4_FIELD0..3) as a child of
    // owner, each field shrunk by one pixel on every side, at the placeholder's top-left corner
    // (its size kept); the placeholder stays hidden. 0 when the owner, the placeholder or the
    // entry is missing.
    int CreateOverPlaceholder(wxWindow* owner, int placeholderId, const ui::DialogTemplate& tmpl);

    // The four octets, first first; 0.0.0.0 when a field holds more than 255; an empty field is 0.
    std::array<uint8_t, 4> Value() const;
    // The value as an address in network order (first octet in the first byte).
    uint32_t Address() const;
    // True when all four fields are empty.
    bool IsEmpty() const;
    // Back to the first field, with the focus.
    void FocusFirstField();
    int CurrentField() const { return m_current; }
    wxTextCtrl* Field(int index) const;
    wxWindow* Owner() const { return m_owner; }

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    int IndexOf(int id) const;
    void MoveTo(int index);
    void OnFieldKey(wxKeyEvent& event);
    void OnFieldChar(wxKeyEvent& event);

    std::array<wxTextCtrl*, IPADDR4_FIELDS> m_fields{};
    int m_current = 0;
    wxWindow* m_owner = nullptr;
};

}  // namespace tooldialogs
