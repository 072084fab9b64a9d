#include "console/screen/EditPopups.h"

#include "console/screen/ControlCodes.h"
#include "console/screen/DialogLook.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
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
void UseTypedField(ui::TemplateWindow<wxPanel>& page)
{
    page.SetControlClass(facepack::IDC_EDIT_POPUP_FIELD, ui::CreatedAs<CXPOPUPEditTextCtrl>());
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
        edit.ChangeValue(wxString::FromUTF8(platform::Cp1252ToUtf8(values.plainText)));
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

// The child's window: a page from the template over its parent, ending itself on Enter or Escape.
class CXPOPUPTextCtrlChild::PopupWindow : public ui::TemplatePage {
public:
    explicit PopupWindow(CXPOPUPTextCtrlChild& popup) : m_popup(&popup) { UseTypedField(*this); }
    ~PopupWindow() override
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
    CXPOPUPEditTextCtrl* Edit() const { return Control<CXPOPUPEditTextCtrl>(facepack::IDC_EDIT_POPUP_FIELD); }

protected:
    bool OnInitPage() override
    {
        CXPOPUPEditTextCtrl* edit = Edit();
        if (!edit)
            return false;
        wxPoint topLeft(m_popup->placement.left, m_popup->placement.top);
        if (wxWindow* parent = GetParent())
            topLeft = parent->ScreenToClient(topLeft);
        Place(*this, *edit, topLeft, m_popup->placement);
        PrepareEditPopupField(*edit, *m_popup);
        m_keysWere = ui::ExchangeConsoleKeysEnabled(false);
        m_keysTaken = true;
        Bind(wxEVT_CHAR_HOOK, &PopupWindow::HandleKey, this);
        return true;
    }
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override
    {
        // A field that takes a stock description gets its colours from that description's text style: colouring it
        // here first would only restyle it twice.
        if (control && control->GetId() == facepack::IDC_EDIT_POPUP_FIELD && m_popup &&
            m_popup->spec.mode != EDITPOPUP_TEXT)
            return false;
        return DefaultDialogCtlColor(colors, kind);
    }

private:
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
    if (m_window || !parent)
        return false;
    m_parent = parent;
    auto* window = new PopupWindow(*this);
    m_window = window;
    if (!window->CreateFromTemplate(parent, pack, templateId)) {
        window->Detach();
        window->Destroy();
        m_window = nullptr;
        m_parent = nullptr;
        return false;
    }
    window->Show();
    window->Raise();
    if (CXPOPUPEditTextCtrl* edit = window->Edit())
        edit->SetFocus();
    return true;
}

ui::TemplatePage* CXPOPUPTextCtrlChild::Window() const
{
    return m_window;
}

CXPOPUPEditTextCtrl* CXPOPUPTextCtrlChild::Edit() const
{
    return m_window ? m_window->Edit() : nullptr;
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
