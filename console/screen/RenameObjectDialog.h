#pragma once
// The prompt for a new name when an imported object clashes with one the console holds (a device
// template's manufacturer or model, a device palette's name). The caller fills the caption, the
// message, the current name and the name field's rules, runs it modally and on OK takes the name;
// one object may be run again with new texts.
#include "console/screen/DialogLook.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StockEditFields.h"

#include <cstddef>
#include <string>

namespace ui {
class ResourceSource;
}

// The text of a field with rules, as OK takes it: Windows-1252, cut to the field's limit and to
// capacity - 1 bytes, then given to the field's validator. False when the validator refuses it.
bool TakeValidatedText(const CXPOPUPEditTextCtrl& edit, int textLimit, std::size_t capacity, std::string& text);

class CRenameObjectDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    CRenameObjectDialog();

    // Texts Windows-1252, terminated inside their fields.
    char caption[64] = {};
    char message[80] = {};
    char name[80] = {};
    // The name field's rules (callers pass EDITSPEC_NAME30); null leaves the field unchecked.
    const EditFieldSpec* fieldRules = nullptr;

    // Sets the three texts, each cut to its field.
    void SetTexts(const char* captionText, const char* messageText, const char* nameText);
    CXPOPUPEditTextCtrl* Edit() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};

// The prompt as the importers hold it: one object asked again and again with new texts, each run
// a fresh dialog over the owner.
class RenameObjectPrompt {
public:
    RenameObjectPrompt(wxWindow* owner, const ui::ResourceSource& pack, int templateId, const EditFieldSpec* rules)
        : m_owner(owner), m_pack(pack), m_templateId(templateId), m_rules(rules)
    {
    }
    // Asks with the caption and message; name holds the initial text and, on IDOK, the accepted
    // name (size bytes with the terminator). IDCANCEL when the window cannot be made.
    int Run(const char* caption, const char* message, char* name, std::size_t size);

private:
    wxWindow* m_owner;
    const ui::ResourceSource& m_pack;
    int m_templateId;
    const EditFieldSpec* m_rules;
};
