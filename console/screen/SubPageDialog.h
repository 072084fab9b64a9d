#pragma once
// "Sub Page": the page menu's dialog for a new page's name (Add New), the current page's new name
// (Rename), the page to load (Load) and the page to delete (Delete). The list holds every page in
// table order, page 0 as an empty line, so a line's index is the page's index. A name already
// taken by a page (page 0's included) flashes the field and keeps the dialog open; page 0 is never
// chosen. Run modally by the page menu, on the stack, for one use; console keys are off while it
// is open.
#include "console/screen/DialogLook.h"
#include "console/screen/EditTextExtend.h"

#include <cstdint>
#include <string_view>

struct ShowObject;

enum SubPageDialogMode : int32_t {
    SUBPAGEDLG_NONE = 0,  // the dialog cancels at once
    SUBPAGEDLG_ADD = 1,
    SUBPAGEDLG_RENAME = 2,
    SUBPAGEDLG_LOAD = 3,
    SUBPAGEDLG_DELETE = 4,
};

// True when a page of the show is named exactly name.
bool PageNameExists(const ShowObject& show, std::string_view name);

class CSubPageDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry
    static const int TEMPLATE_ID;
    static constexpr int HELP_PAGE = 9;

    CSubPageDialog(ShowObject& show, int32_t mode);

    // Add New, Rename: the accepted name (Windows-1252, at most 16 characters).
    char Name[17] = {};
    // Delete: the chosen page. Load writes the show's current page itself.
    int32_t ChosenIndex = -1;
    int32_t Mode() const { return m_mode; }

    CXPOPUPEditTextCtrl* NameField() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void FillList();
    void TakeSelectedName();

    ShowObject& m_show;
    int32_t m_mode;
};
