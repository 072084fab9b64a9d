#include "console/screen/EditPopups.h"

#include "console/screen/ControlCodes.h"
#include "console/screen/DialogLook.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateContent.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/textctrl.h>

namespace {

std::string FieldText(const CXPOPUPEditTextCtrl& edit)
{
    std::string text = platform::Utf8ToCp1252(edit.wxTextCtrl::GetValue().utf8_string());
    if (text.size() > 255)
        text.resize(255);
    return text;
}

// The edit is the template's control 1003, made as the console's typed field.
void UseTypedField(ui::TemplateWindow<wxDialog>& dialog)
{
    dialog.SetControlClass(facepack::IDC_EDIT_POPUP_FIELD, ui::CreatedAs<CXPOPUPEditTextCtrl>());
}

// The popup and its field take the placement's size; the popup goes to its top-left corner (in
// the coordinates of the popup's parent for a child).
void Place(wxWindow& popup, CXPOPUPEditTextCtrl& edit, const wxPoint& topLeft, const EditRect& placement)
{
    const wxSize size(placement.Width(), placement.Height());
    edit.SetSize(0, 0, size.x, size.y);
    popup.SetSize(topLeft.x, topLeft.y, size.x, size.y);
    popup.SetClientSize(size);
}

}  // namespace

void PrepareEditPopupField(CXPOPUPEditTextCtrl& edit, const EditPopupValues& values)
{
    UI_ASSERT_THREAD();
    const EditFieldSpec& spec = values.spec;
    if (spec.mode != EDITPOPUP_TEXT)
        ApplyEditFieldSpec(edit, spec);
    switch (spec.mode) {
    case EDITPOPUP_TEXT:
        // The text as it stands, selected whole as a dialog's first field is when it takes the
        // focus: what the operator types replaces it.
        edit.ChangeValue(wxString::FromUTF8(platform::Cp1252ToUtf8(values.plainText)));
        edit.SelectAll();
        break;
    case EDITPOPUP_VALIDATED_TEXT:
        edit.SetValidatedText(values.validatedText);
        break;
    case EDITPOPUP_INT:
        edit.SetValue(values.intValue);
        break;
    case EDITPOPUP_FLOAT:
        edit.SetFloatValue(values.floatValue);
        break;
    default:
        break;
    }
}

bool AcceptEditPopupField(CXPOPUPEditTextCtrl& edit, EditPopupValues& values)
{
    UI_ASSERT_THREAD();
    const EditCallbacks& c = edit.Callbacks();
    char out[256] = {};
    bool accepted = true;
    switch (values.spec.mode) {
    case EDITPOPUP_TEXT:
        values.plainText = FieldText(edit);
        break;
    case EDITPOPUP_VALIDATED_TEXT:
        values.validatedText = FieldText(edit);
        accepted = !c.validator || c.validator(values.validatedText.c_str(), c.validatorC1, c.validatorC2);
        break;
    case EDITPOPUP_INT:
        // A refused text reads -1, which the range formatters refuse.
        values.intValue = edit.GetIntValue();
        accepted = !c.intFormatter || c.intFormatter(out, values.intValue, c.intFormatterC1, c.intFormatterC2);
        break;
    case EDITPOPUP_FLOAT:
        values.floatValue = edit.GetFloatValue();
        accepted =
            !c.floatFormatter || c.floatFormatter(out, values.floatValue, c.floatFormatterC1, c.floatFormatterC2);
        break;
    default:
        break;
    }
    if (!accepted)
        FlashInvalidField(&edit);
    return accepted;
}

// The child's window: the template's field itself, one native entry over the parent at the
// placement, ending itself on Enter or Escape. The template's page would only hold the field, which
// covers it whole: a page around it doubled the windows made, placed and painted at each opening.
class CXPOPUPTextCtrlChild::PopupField : public CXPOPUPEditTextCtrl {
public:
    explicit PopupField(CXPOPUPTextCtrlChild& popup) : m_popup(&popup) {}
    ~PopupField() override
    {
        // The end of the window: the object forgets it, its parent and its owner, and gives the
        // console its keys back as the popup found them.
        if (m_keysTaken)
            ui::ExchangeConsoleKeysEnabled(m_keysWere);
        if (m_popup) {
            m_popup->m_window = nullptr;
            m_popup->m_parent = nullptr;
            m_popup->owner = ui::WindowHandle{};
        }
    }
    void Detach() { m_popup = nullptr; }

    // The field of the template made over parent: the template's font, placed, prepared for the
    // popup's mode, the console keys taken. False when the template has no such field.
    bool Open(wxWindow* parent, const ui::DialogTemplate& tmpl)
    {
        const ui::ControlTemplate* field = FieldOf(tmpl);
        const EditFieldSpec& spec = m_popup->spec;
        const wxSize size(m_popup->placement.Width(), m_popup->placement.Height());
        const wxPoint topLeft = parent->ScreenToClient(wxPoint(m_popup->placement.left, m_popup->placement.top));
        // Made with the alignment its description gives: aligning a shown entry afterwards lays its
        // text out again.
        const long align = spec.mode != EDITPOPUP_TEXT ? EditAlignmentStyle(spec.styleAdd) : 0;
        if (!field || !Create(parent, facepack::IDC_EDIT_POPUP_FIELD, topLeft, size, align))
            return false;
        ui::HandleOf(this);
        // The template's font, where the field keeps it: a description giving its own font would
        // only replace it.
        if (spec.mode == EDITPOPUP_TEXT || (spec.textStyle & TEXT_STYLE_KEEP_FONT))
            SetFont(ui::TemplateFont(tmpl));
        // A field that takes a stock description gets its colours from that description's text
        // style; a plain text field has the dialogs' edit colours.
        ui::CtlColors colors;
        if (m_popup->spec.mode == EDITPOPUP_TEXT &&
            DefaultDialogCtlColor(colors, ui::CtlColorKindOf(field->kind, field->style))) {
            if (colors.back.IsOk())
                SetBackgroundColour(colors.back);
            if (colors.text.IsOk())
                SetForegroundColour(colors.text);
        }
        // Focused before it shows its value: the entry selects its whole text as it takes the
        // focus, and the value's own selection then claims the primary selection once, not twice.
        SetFocus();
        PrepareEditPopupField(*this, *m_popup);
        m_keysWere = ui::ExchangeConsoleKeysEnabled(false);
        m_keysTaken = true;
        Bind(wxEVT_CHAR_HOOK, &PopupField::HandleKey, this);
        return true;
    }

    // Enter or Escape ends the field from its own key handler, and a flash's pumped wait may be
    // running: the window goes once the outermost wait has returned.
    bool Destroy() override
    {
        if (ui::PumpDepth() > 0) {
            ui::DestroyWindow(this);
            return true;
        }
        return CXPOPUPEditTextCtrl::Destroy();
    }

private:
    static const ui::ControlTemplate* FieldOf(const ui::DialogTemplate& tmpl)
    {
        for (uint16_t i = 0; i < tmpl.controlCount; ++i)
            if (tmpl.controls[i].id == facepack::IDC_EDIT_POPUP_FIELD && tmpl.controls[i].kind == ui::ControlKind::Edit)
                return &tmpl.controls[i];
        return nullptr;
    }

    void HandleKey(wxKeyEvent& event)
    {
        switch (event.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            if (m_popup)
                m_popup->OnOK();
            return;
        case WXK_ESCAPE:
            if (m_popup)
                m_popup->OnCancel();
            return;
        default:
            event.Skip();
        }
    }

    CXPOPUPTextCtrlChild* m_popup;
    bool m_keysWere = false;
    bool m_keysTaken = false;
};

CXPOPUPTextCtrlChild::~CXPOPUPTextCtrlChild()
{
    if (m_window) {
        m_window->Detach();
        m_window->Destroy();
    }
}

bool CXPOPUPTextCtrlChild::Create(wxWindow* parent, const ui::ResourceSource& pack, int templateId)
{
    UI_ASSERT_THREAD();
    const ui::DialogTemplate* tmpl = pack.FindTemplate(templateId);
    if (m_window || !parent || !tmpl)
        return false;
    m_parent = parent;
    auto* window = new PopupField(*this);
    m_window = window;
    if (!window->Open(parent, *tmpl)) {
        // Never made: no toolkit window to destroy.
        window->Detach();
        delete window;
        m_window = nullptr;
        m_parent = nullptr;
        return false;
    }
    window->Raise();
    return true;
}

wxWindow* CXPOPUPTextCtrlChild::Window() const
{
    return m_window;
}

CXPOPUPEditTextCtrl* CXPOPUPTextCtrlChild::Edit() const
{
    return m_window;
}

void CXPOPUPTextCtrlChild::OnOK()
{
    CXPOPUPEditTextCtrl* edit = Edit();
    if (!edit)
        return;
    const ui::WindowHandle self = ui::HandleOf(m_window);
    if (!AcceptEditPopupField(*edit, *this) || !ui::WindowFromHandle(self))
        return;
    Finish(CONSOLE_CMD_POPUP_APPLIED);
}

void CXPOPUPTextCtrlChild::OnCancel()
{
    Finish(CONSOLE_CMD_POPUP_CANCELLED);
}

void CXPOPUPTextCtrlChild::Finish(uint64_t subCode)
{
    if (!m_window)
        return;
    ui::PostUiMessage(owner, ui::WM_CONSOLE_COMMAND, subCode, spec.mode);
    m_window->Destroy();
}

bool HandleChildPopupEnd(const ui::UiMessageEvent& event, wxWindow* focusBack, const std::function<void()>& applied,
                         const std::function<void()>& cancelled)
{
    if (event.Id() != ui::WM_CONSOLE_COMMAND)
        return false;
    if (event.WParam() == CONSOLE_CMD_POPUP_APPLIED) {
        applied();
        return true;
    }
    if (event.WParam() == CONSOLE_CMD_POPUP_CANCELLED) {
        if (focusBack != nullptr)
            focusBack->SetFocus();
        cancelled();
        return true;
    }
    return false;
}

CXPOPUPTextCtrlModal::CXPOPUPTextCtrlModal()
{
    UseTypedField(*this);
}

int CXPOPUPTextCtrlModal::DoModal(wxWindow* parent, const ui::ResourceSource& pack, int templateId)
{
    UI_ASSERT_THREAD();
    if (!CreateFromTemplate(parent, pack, templateId))
        return ui::IDCANCEL;
    return RunModal();
}

CXPOPUPEditTextCtrl* CXPOPUPTextCtrlModal::Edit() const
{
    return Control<CXPOPUPEditTextCtrl>(facepack::IDC_EDIT_POPUP_FIELD);
}

bool CXPOPUPTextCtrlModal::OnInitDialog()
{
    CXPOPUPEditTextCtrl* edit = Edit();
    if (!edit)
        return false;
    Place(*this, *edit, wxPoint(placement.left, placement.top), placement);
    PrepareEditPopupField(*edit, *this);
    ui::ExchangeConsoleKeysEnabled(false);
    edit->SetFocus();
    return true;
}

void CXPOPUPTextCtrlModal::OnOK()
{
    CXPOPUPEditTextCtrl* edit = Edit();
    const ui::WindowHandle self = Handle();
    if (!edit || !AcceptEditPopupField(*edit, *this) || !ui::WindowFromHandle(self))
        return;
    EndDialog(ui::IDOK);
}

bool CXPOPUPTextCtrlModal::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}
