/*
 * Lists the shows that pass the version check as icons, shows four dates for the selected one, and
 * keeps the picked name for the caller. OnInitDialog clears the result code and calls FillList,
 * which selects the show in force and ends in ShowInformation. List notifications arrive through
 * OnCommand and run ShowInformation again; a double click then goes on to OnOK. The list holds the
 * state between these steps: its item texts are UTF-8 titles, which ItemName turns back to
 * Windows-1252 before they serve as names or in paths.
 */
#include "console/showfile/dialogs/OpenShowDialog.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "console/records/ShowName.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/UiImageTable.h"
#include "console/showfile/ShowPaths.h"
#include "console/sysinit/ShowliftLink.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

const int COpenShowDialog::TEMPLATE_ENTRY = IDD_OPEN_SHOW_ENTRY;

namespace {

// Bold, on the button face, in the window text colour.
constexpr int LAST_SAVE_TEXT_STYLE = TEXT_STYLE_KEEP_FONT | TEXT_STYLE_BOLD | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT;
// Pins the combined value, so a changed style flag stops the build here instead of altering the
// text's look.
static_assert(LAST_SAVE_TEXT_STYLE == 773);

// In the order of the values array in ShowInformation: a control's index here is its text's index
// there.
constexpr int kValueIds[] = {IDC_SHOW_CREATED, IDC_SHOW_MODIFIED, IDC_SHOW_LAST_ACCESS, IDC_SHOW_LAST_SAVE};

// Starting from -1 lets item 0 be found. The result is -1 both for no selection and for no list,
// so callers need one test only.
long SelectedItem(const wxListCtrl* list)
{
    return list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

std::string ItemName(const wxListCtrl* list, long item)
{
    return platform::Utf8ToCp1252(list->GetItemText(item).utf8_string());
}

}  // namespace

// The folder set is held by reference: it must outlive the dialog, and its fields are read when
// the list is filled, not here.
COpenShowDialog::COpenShowDialog(const StartupScreen& screen, const SetupFoldersNVX& folders)
    : CShowDialog(screen, TEMPLATE_ENTRY, true), m_folders(folders)
{
}

void COpenShowDialog::SetControlClasses()
{
    // The shows come sorted, case ignored: the toolkit's list keeps them in that order.
    SetControlClass(IDC_SHOW_LIST, [](const ui::ControlPlace& place) -> wxWindow* {
        // Single selection is what allows SelectedItem to stop at the first selected item.
        return new wxListCtrl(place.host, place.tmpl.id, place.pos, place.size,
                              wxLC_ICON | wxLC_SINGLE_SEL | wxLC_AUTOARRANGE | wxBORDER_SIMPLE);
    });
    SetControlClass(IDC_SHOW_LAST_SAVE_LABEL, ConsoleControlClass<CStaticTextExtend>());
    SetControlClass(IDC_SHOW_LAST_SAVE, ConsoleControlClass<CStaticTextExtend>());
}

bool COpenShowDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog())
        return false;
    for (int id : {IDC_SHOW_LAST_SAVE_LABEL, IDC_SHOW_LAST_SAVE})
        if (auto* text = Control<CStaticTextExtend>(id))
            text->SetTextStyle(LAST_SAVE_TEXT_STYLE, 0, 0);
    // Cleared at each opening, so that a second run closed without a choice does not report the 1
    // of the first.
    m_resultCode = 0;
    FillList();
    return true;
}

void COpenShowDialog::FillList()
{
    auto* list = Control<wxListCtrl>(IDC_SHOW_LIST);
    if (!list)
        return;
    // The image list takes its cell size from the picture, so image 0, used for each item, is the
    // whole picture.
    if (const ui::OwnedBitmap& show = TheUiImageTable().showLists[0]) {
        auto* images = new wxImageList(show->GetWidth(), show->GetHeight(), false, 1);
        images->Add(show.Get());
        // AssignImageList gives the image list to the control, which deletes it; with SetImageList
        // it would stay this code's to free.
        list->AssignImageList(images, wxIMAGE_LIST_NORMAL);
    }
    ui::CtlColors colours;
    if (DefaultDialogCtlColor(colours, ui::CTLCOLOR_LISTBOX)) {
        list->SetBackgroundColour(colours.back);
        list->SetTextColour(colours.text);
    }
    list->DeleteAllItems();
    for (const std::string& title : ListShowFiles(m_folders.showsFolder)) {
        const std::string path = ShowFilePathOf(m_folders.showsFolder, title);
        // Only a result of exactly 1 lets a show in. Item numbers are therefore not indexes into
        // the folder's listing, and a show has to be found again by its item text.
        if (!path.empty() && ShowliftVerifyShowVersion(path.c_str()) == 1)
            list->InsertItem(list->GetItemCount(), wxString::FromUTF8(platform::Cp1252ToUtf8(title)), 0);
    }
    const std::string_view current = FieldView(m_folders.showName, sizeof m_folders.showName);
    // If no item matches the show in force, the list opens without a selection and the dates stay
    // blank.
    for (long item = 0; item < list->GetItemCount(); ++item)
        if (SameShowName(ItemName(list, item), current)) {
            list->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            list->EnsureVisible(item);
            break;
        }
    list->SetFocus();
    ShowInformation();
}

// Sets all four date fields on each call. The texts start empty and are filled together, so a
// missing selection or a failed read blanks the dates of the show selected before.
void COpenShowDialog::ShowInformation()
{
    auto* list = Control<wxListCtrl>(IDC_SHOW_LIST);
    const long item = SelectedItem(list);
    std::string values[std::size(kValueIds)];
    if (item >= 0) {
        const std::string path = ShowFilePathOf(m_folders.showsFolder, ItemName(list, item));
        SysIdent ident{};
        const int64_t written = ShowFileLastWrite(path);
        // A negative last write time counts as a failed read; 0 would pass.
        if (!path.empty() && ShowliftGetShowSysIdent(path.c_str(), &ident) == 1 && written >= 0) {
            values[0] = ShowDialogDateText(ident.created);
            values[1] = ShowDialogDateText(ident.lastModified);
            values[2] = ShowDialogDateText(ident.lastUsed);
            values[3] = ShowDialogDateText(written);
        }
    }
    if (wxWindow* info = Control(IDC_SHOW_INFO))
        info->SetLabel("Info");
    for (std::size_t i = 0; i < std::size(kValueIds); ++i)
        if (wxWindow* value = Control(kValueIds[i]))
            value->SetLabel(wxString::FromUTF8(values[i]));
}

void COpenShowDialog::OnCommand(int id, int code)
{
    if (id == IDC_SHOW_LIST) {
        if (code == ui::LVN_ITEMCHANGED || code == ui::NM_DBLCLK)
            ShowInformation();
        if (code == ui::NM_DBLCLK)
            OnOK();
        return;
    }
    CShowDialog::OnCommand(id, code);
}

void COpenShowDialog::OnOK()
{
    auto* list = Control<wxListCtrl>(IDC_SHOW_LIST);
    const long item = SelectedItem(list);
    if (item < 0) {
        if (list)
            list->SetFocus();
        return;
    }
    // Name and result code are stored before EndDialog, so they are ready when the caller gets
    // control back.
    m_chosenName = ItemName(list, item);
    m_resultCode = 1;
    EndDialog(ui::IDOK);
}
