/*
 * Asks for a replacement name and hands it back in the caller's buffer. Run copies the texts into
 * a fresh dialog, OnInitDialog converts them from Windows-1252 for display, and OnOK sends the
 * field through TakeValidatedText, which converts back, cuts and validates. The caller's buffer is
 * written only on IDOK, so Cancel keeps the old name.
 */
#include "console/screen/RenameObjectDialog.h"

#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace facepack;

const int CRenameObjectDialog::TEMPLATE_ENTRY = IDD_RENAME_ENTRY;

namespace {

// N comes from the array itself, so the text is cut to N - 1 bytes and terminated; null gives an
// empty field.
template <std::size_t N> void CopyCut(char (&field)[N], const char* text)
{
    std::snprintf(field, N, "%s", text ? text : "");
}

}  // namespace

bool TakeValidatedText(const CXPOPUPEditTextCtrl& edit, int textLimit, std::size_t capacity, std::string& text)
{
    text = platform::Utf8ToCp1252(edit.wxTextCtrl::GetValue().utf8_string());
    const std::size_t limit = textLimit > 0 ? static_cast<std::size_t>(textLimit) : 255;
    // Cut after the conversion, when each character is one byte, so none is split. With no limit
    // and a capacity of 80, 100 bytes become min(100, 255, 79) = 79.
    text.resize(std::min({text.size(), limit, capacity > 0 ? capacity - 1 : 0}));
    const EditCallbacks& rules = edit.Callbacks();
    // The validator judges the text as cut, which is what the caller will keep; without one, any
    // text passes.
    return !rules.validator || rules.validator(text.c_str(), rules.validatorC1, rules.validatorC2);
}

CRenameObjectDialog::CRenameObjectDialog() : CConsoleDialog(2, 12)
{
    SetControlClass(IDC_RENAME_NEW_NAME, ui::CreatedAs<CXPOPUPEditTextCtrl>());
}

void CRenameObjectDialog::SetTexts(const char* captionText, const char* messageText, const char* nameText)
{
    CopyCut(caption, captionText);
    CopyCut(message, messageText);
    CopyCut(name, nameText);
}

CXPOPUPEditTextCtrl* CRenameObjectDialog::Edit() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_RENAME_NEW_NAME);
}

bool CRenameObjectDialog::OnInitDialog()
{
    // Texts a caller left unterminated are cut at their field's end.
    caption[sizeof caption - 1] = message[sizeof message - 1] = name[sizeof name - 1] = 0;
    if (!InitDialogFrame(&m_frame, this, 2, 12))
        return false;
    CXPOPUPEditTextCtrl* edit = Edit();
    if (!edit)
        return false;
    SetLabel(wxString::FromUTF8(platform::Cp1252ToUtf8(caption)));
    if (wxWindow* text = Control(IDC_RENAME_OLD_NAME))
        text->SetLabel(wxString::FromUTF8(platform::Cp1252ToUtf8(message)));
    if (fieldRules)
        ApplyEditFieldSpec(*edit, *fieldRules);
    edit->SetValidatedText(name);
    edit->SelectAll();
    edit->SetFocus();
    return true;
}

void CRenameObjectDialog::OnOK()
{
    CXPOPUPEditTextCtrl* edit = Edit();
    if (!edit)
        return;
    std::string text;
    if (!TakeValidatedText(*edit, fieldRules ? fieldRules->textLimit : 0, sizeof name, text)) {
        // The dialog stays open and name keeps its earlier value.
        FlashInvalidField(edit);
        return;
    }
    CopyCut(name, text.c_str());
    EndDialog(ui::IDOK);
}

int RenameObjectPrompt::Run(const char* caption, const char* message, char* name, std::size_t size)
{
    if (!name || size == 0)
        return ui::IDCANCEL;
    CRenameObjectDialog dialog;
    dialog.SetTexts(caption, message, name);
    dialog.fieldRules = m_rules;
    if (!dialog.CreateFromTemplate(m_owner, m_pack, m_templateId))
        return ui::IDCANCEL;
    const int result = dialog.RunModal();
    // The caller's buffer may be smaller than the dialog's 80 bytes: one of 32 receives at most 31
    // characters.
    if (result == ui::IDOK)
        std::snprintf(name, size, "%s", dialog.name);
    return result;
}
