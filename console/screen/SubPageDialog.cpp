/*
 * Runs one dialog in four modes, with a small table giving each mode its caption and visible
 * controls. OnInitDialog applies the look, fills the list and, except when adding, selects the
 * current page; OnCommand then copies a clicked page's name into the name field. OnOK either
 * checks the typed name or takes the selected line. Only Load changes the show; the other modes
 * leave their answer in Name or ChosenIndex for the caller to act on.
 */
#include "console/screen/SubPageDialog.h"

#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/RenameObjectDialog.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditFields.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace facepack;

const int CSubPageDialog::TEMPLATE_ENTRY = IDD_SUB_PAGE_ENTRY;
const int CSubPageDialog::TEMPLATE_ID = IDD_SUB_PAGE;

namespace {

int PageCount(const ShowObject& show)
{
    return show.subMasterPages != nullptr ? std::clamp(show.subMasterPageCount, 0, MAX_SUBMASTER_PAGES) : 0;
}

std::string PageName(const ShowObject& show, int index)
{
    const SubMasterPage& page = show.subMasterPages[index];
    return platform::FieldText(page.name, sizeof page.name);
}

struct ModeLook {
    const char* caption;
    bool hideNameLabel;  // 1409
    bool hideNameField;  // 1298
    bool hideListLabel;  // 1410
    bool selectCurrent;
};

const ModeLook* LookOf(int32_t mode)
{
    // Rows stand in SubPageDialogMode order starting at SUBPAGEDLG_ADD: mode 3, Load, reads
    // looks[2]. A mode outside 1 to 4 gives null, which makes OnInitDialog fail.
    static const ModeLook looks[] = {
        {"Add New SubMastersPage", false, false, true, false},
        {"Rename SubMastersPage", false, false, false, true},
        {"Load SubMastersPage", true, true, false, true},
        {"Delete SubMastersPage", true, true, false, true},
    };
    return mode >= SUBPAGEDLG_ADD && mode <= SUBPAGEDLG_DELETE ? &looks[mode - SUBPAGEDLG_ADD] : nullptr;
}

}  // namespace

// Compares whole names byte for byte, so "a" and "A" differ. In Rename the page's own name counts
// as taken, and an empty text matches page 0 when that page has no name.
bool PageNameExists(const ShowObject& show, std::string_view name)
{
    for (int i = 0; i < PageCount(show); ++i)
        if (PageName(show, i) == name)
            return true;
    return false;
}

CSubPageDialog::CSubPageDialog(ShowObject& show, int32_t mode) : CKeysOffDialog(2, 12), m_show(show), m_mode(mode)
{
    // The classes are set before the template's controls are made; the typed lookups of the field
    // and the list rely on them.
    SetControlClass(IDC_SUBPAGE_NAME, ui::CreatedAs<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_SUBPAGE_LIST, CListBoxExtend::Class());
}

CXPOPUPEditTextCtrl* CSubPageDialog::NameField() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_SUBPAGE_NAME);
}

bool CSubPageDialog::OnInitDialog()
{
    HoldConsoleKeys();
    const ModeLook* look = LookOf(m_mode);
    if (look == nullptr || !CConsoleDialog::OnInitDialog())
        return false;
    CXPOPUPEditTextCtrl* field = NameField();
    if (field == nullptr)
        return false;
    ApplyEditFieldSpec(*field, StockEditFieldSpecs[EDITSPEC_PAGE_NAME]);
    // Preset to the page current at opening. Only Delete overwrites it, so after Load it still
    // holds the old page.
    ChosenIndex = m_show.setup.currentSubMasterPage;
    SetLabel(look->caption);
    // The page name label is hidden in all modes, though TakeSelectedName goes on writing to it.
    for (auto [id, hide] :
         {std::pair{IDC_SUBPAGE_NAME_LABEL, look->hideNameLabel}, std::pair{IDC_SUBPAGE_NAME, look->hideNameField},
          std::pair{IDC_SUBPAGE_LIST_LABEL, look->hideListLabel}, std::pair{IDC_SUBPAGE_PAGE_NAME, true}})
        if (wxWindow* control = Control(id))
            control->Show(!hide);
    // Must come before the selection below, which checks the current page against the number of
    // lines.
    FillList();
    auto* list = Control<CListBoxExtend>(IDC_SUBPAGE_LIST);
    const int current = m_show.setup.currentSubMasterPage;
    if (look->selectCurrent && list != nullptr && current > 0 && current < static_cast<int>(list->Count())) {
        list->SetSelection(current);
        if (m_mode == SUBPAGEDLG_RENAME)
            TakeSelectedName();
    }
    if (look->hideNameField) {
        if (list != nullptr)
            list->SetFocus();
    } else {
        field->SetFocus();
    }
    BindQuickHelpKey(this, HELP_PAGE);
    return true;
}

void CSubPageDialog::FillList()
{
    auto* list = Control<CListBoxExtend>(IDC_SUBPAGE_LIST);
    if (list == nullptr)
        return;
    const wxFont font = MakeListFont();
    list->SetTextStyle(TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, &font);
    list->Clear();
    for (int i = 0; i < PageCount(m_show); ++i)
        list->Append(i == 0 ? wxString() : wxString::FromUTF8(platform::Cp1252ToUtf8(PageName(m_show, i))));
}

// Page 0 or no selection empties Name and the field. This runs in any mode, so clicking a page
// while adding puts its name in the field, and OnOK refuses it until it is changed. The field is
// given Name's Windows-1252 bytes, while the label gets them converted.
void CSubPageDialog::TakeSelectedName()
{
    auto* list = Control<CListBoxExtend>(IDC_SUBPAGE_LIST);
    const int line = list != nullptr ? list->GetSelection() : wxNOT_FOUND;
    const std::string name = line > 0 && line < PageCount(m_show) ? PageName(m_show, line) : std::string();
    std::snprintf(Name, sizeof Name, "%s", name.c_str());
    if (CXPOPUPEditTextCtrl* field = NameField())
        field->SetValidatedText(Name);
    if (wxWindow* label = Control(IDC_SUBPAGE_PAGE_NAME))
        label->SetLabel(wxString::FromUTF8(platform::Cp1252ToUtf8(Name)));
}

void CSubPageDialog::OnCommand(int id, int code)
{
    if (id == IDC_SUBPAGE_LIST && code == ui::LBN_SELCHANGE) {
        TakeSelectedName();
        return;
    }
    // A double click counts as OK only for Load. In the other modes it is swallowed here, so it
    // cannot confirm a deletion.
    if (id == IDC_SUBPAGE_LIST && code == ui::LBN_DBLCLK) {
        if (m_mode == SUBPAGEDLG_LOAD)
            OnOK();
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

void CSubPageDialog::OnOK()
{
    if (m_mode == SUBPAGEDLG_ADD || m_mode == SUBPAGEDLG_RENAME) {
        CXPOPUPEditTextCtrl* field = NameField();
        if (field == nullptr)
            return;
        std::string text;
        const int limit = StockEditFieldSpecs[EDITSPEC_PAGE_NAME].textLimit;
        // The name is looked up only once the field's text has passed validation. Either refusal
        // leaves Name as it was.
        if (!TakeValidatedText(*field, limit, sizeof Name, text) || PageNameExists(m_show, text)) {
            FlashInvalidField(field);
            return;
        }
        std::snprintf(Name, sizeof Name, "%s", text.c_str());
    } else {
        auto* list = Control<CListBoxExtend>(IDC_SUBPAGE_LIST);
        const int line = list != nullptr ? list->GetSelection() : wxNOT_FOUND;
        // Catches page 0 as well as no selection (-1), and leaves the dialog open without a
        // message.
        if (line <= 0 || line >= PageCount(m_show))
            return;
        if (m_mode == SUBPAGEDLG_LOAD)
            m_show.setup.currentSubMasterPage = line;
        else
            ChosenIndex = line;
    }
    EndDialog(ui::IDOK);
}
