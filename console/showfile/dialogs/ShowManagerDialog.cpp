/*
 * Shows the operator the list of shows with the details of the selected one, and runs the commands
 * that import, rename, copy, delete, export, upgrade, archive and extract them. Commands from the
 * import menu and the list's context menu meet in RunShowCommand; each handler asks for what it
 * needs, hands the work to a file function or a library export and reports the outcome in a box.
 * Handlers that change the list go through RefreshShowList, which rebuilds it and selects a show.
 * The site passed to the constructor is the shared state, and OnInitDialog refuses to open without
 * its show and folders, which the other methods then use unchecked. List texts and OS paths are
 * UTF-8, while show names, setup fields and library arguments are Windows-1252, hence the
 * conversions at nearly every border.
 */
#include "console/showfile/dialogs/ShowManagerDialog.h"

#include <sys/stat.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include <cstring>

#include "console/prompts/PanelkitLink.h"
#include "console/records/ShowName.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/UiImageTable.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/dialogs/ShowFileBox.h"
#include "console/showfile/dialogs/ShowInfoDialog.h"
#include "console/showfile/dialogs/SnmDialog.h"
#include "console/sysinit/ShowliftLink.h"
#include "platform/TextCodec.h"
#include "platform/UserFolders.h"
#include "ui/ListControls.h"
#include "ui/WindowHandle.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

const int CShowManagerDialog::TEMPLATE_ENTRY = IDD_SHOWS_MANAGER_ENTRY;

namespace {

constexpr int LAST_SAVE_TEXT_STYLE = TEXT_STYLE_KEEP_FONT | TEXT_STYLE_BOLD | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT;
// Pins the combined value, so that a change to one of the flag constants stops the build instead
// of quietly changing how the last-save texts are drawn.
static_assert(LAST_SAVE_TEXT_STYLE == 773);

// The folder box's result for a confirmed choice; RunFolderBox takes any other value as a cancel.
constexpr int FILE_BOX_CHOSEN = 1;
// Pairs of description and pattern, each closed by a zero; the literal's own terminator adds the
// second zero that ends the list. Kept as char arrays because a conversion to std::string would
// stop at the first zero.
constexpr char ARCHIVE_FILTER[] = "Brevantor Archive Files (*.bvb)\0*.bvb\0";
constexpr char SHOW_FILTER[] = "Brevantor Show Files (*.bvw)\0*.bvw\0";

// The texts of the boxes (UTF-8 here, Windows-1252 for the boxes).
constexpr const char* INVALID_SHOW = "\nSpectacle invalide.";
constexpr const char* REPLACE_SHOW = "Ce spectacle existe déjà.\nLe remplacer ?";

// Without an installed box the message is dropped and the caller goes on. The converted text is a
// temporary that lives until the box returns.
void Box(int (*box)(const char*), const std::string& utf8)
{
    if (box)
        box(platform::Utf8ToCp1252(utf8).c_str());
}
void Info(const std::string& text)
{
    Box(TheShowDialogBoxes().infoBox, text);
}
void Warn(const std::string& text)
{
    Box(TheShowDialogBoxes().warnBox, text);
}
void Error(const std::string& text)
{
    Box(TheShowDialogBoxes().errorBox, text);
}
// Only a result of 1 is a yes. With no question box the answer is no, so nothing is replaced or
// deleted without having been confirmed.
bool AskYes(const std::string& text)
{
    const auto box = TheShowDialogBoxes().questBox;
    return box && box(platform::Utf8ToCp1252(text).c_str()) == 1;
}

// Takes the path in UTF-8. An empty or missing path, or one that names a file, gives false.
bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes null as an empty text, since the folder box's getters return plain pointers.
std::string Utf8(const char* cp1252)
{
    return cp1252 ? platform::Cp1252ToUtf8(cp1252) : std::string();
}

// Panelkit's folder box; its results (UTF-8): the folder's path and name and the folder it is in.
struct ChosenFolder {
    std::string path;
    std::string name;
    std::string parent;
};
// Looks up all four exports before showing anything, so an incomplete library gives false without
// a box. chosen is written only after a confirmed choice. start is UTF-8 and title goes to the box
// as it is.
bool RunFolderBox(wxWindow* owner, const char* title, const std::string& start, ChosenFolder& chosen)
{
    using BoxFn = int (*)(uint32_t, const char*, const char*);
    using TextFn = const char* (*)();
    // The compiler cannot check these casts: the function types above must match the library's
    // exports exactly.
    auto box = reinterpret_cast<BoxFn>(PanelkitExport("QZSYS_BrowseFoldersBox"));
    auto path = reinterpret_cast<TextFn>(PanelkitExport("QZSYS_GetBWFolderPath"));
    auto name = reinterpret_cast<TextFn>(PanelkitExport("QZSYS_GetBWFolderName"));
    auto parent = reinterpret_cast<TextFn>(PanelkitExport("QZSYS_GetBWFolderDir"));
    if (!box || !path || !name || !parent)
        return false;
    if (box(ui::HandleOf(owner), title, platform::Utf8ToCp1252(start).c_str()) != FILE_BOX_CHOSEN)
        return false;
    chosen = {Utf8(path()), Utf8(name()), Utf8(parent())};
    return true;
}

// The index of the selected item, or -1 when there is no selection or no list.
long SelectedItem(const wxListCtrl* list)
{
    return list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

}  // namespace

// Gathers the outside functions in one place. A looked-up export can be null, so the users of this
// set test a pointer before calling it.
ShowManagerLibraries ConsoleShowManagerLibraries()
{
    ShowManagerLibraries libs;
    libs.verifyShowVersion = ShowliftVerifyShowVersion;
    libs.verifyRemoteShow = ShowliftVerifyRemoteShowVersion;
    libs.importAndUpgrade = ShowliftImportAndFullUpgradeOneShow;
    libs.tempDir = reinterpret_cast<const char* (*)()>(PanelkitExport("QZSYS_GetTempDir"));
    libs.restoreFolder = reinterpret_cast<int (*)(const char*, const char*)>(PanelkitExport("QZSYS_RestoreFolder"));
    return libs;
}

// itemData is the value RefreshShowList stored with the item. With 1 a show can be renamed, copied
// and exported but not upgraded; with 0 it can be upgraded or deleted only.
std::vector<ShowManagerMenuEntry> ShowContextMenuEntries(int itemData)
{
    const bool current = itemData == 1;
    return {
        {IDM_MANAGER_RENAME, "Rename ...", current},    {IDM_MANAGER_COPY_AS, "Copy As ...", current},
        {IDM_MANAGER_DELETE, "Delete ...", true},       {IDM_MANAGER_EXPORT, "Export ...", current},
        {IDM_MANAGER_UPGRADE, "Upgrade ...", !current},
    };
}

namespace {

// The toolkit takes menu ids below 0x7FFF only: the entries go in under their place in the list,
// and the place chosen gives back the command (0: none, or a grey entry). at: client coordinates
// of host, the mouse when defaulted.
int ChooseFromMenu(wxWindow* host, const std::vector<ShowManagerMenuEntry>& entries, const wxPoint& at)
{
    constexpr int FIRST_ITEM_ID = 1;
    wxMenu menu;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int id = FIRST_ITEM_ID + static_cast<int>(i);
        menu.Append(id, wxString::FromUTF8(entries[i].text));
        menu.Enable(id, entries[i].enabled);
    }
    // Turns the id back into a place: the third entry has id 3 and gives 2, while a result of 0
    // gives -1 and fails the range check below.
    const int chosen = ui::PopupMenuCommand(host, menu, at) - FIRST_ITEM_ID;
    if (chosen < 0 || chosen >= static_cast<int>(entries.size()) || !entries[static_cast<std::size_t>(chosen)].enabled)
        return 0;
    return entries[static_cast<std::size_t>(chosen)].command;
}

}  // namespace

CShowManagerDialog::CShowManagerDialog(const StartupScreen& screen, const ShowManagerSite& site)
    : CShowDialog(screen, TEMPLATE_ENTRY, true), m_site(site)
{
}

// The list and the two last-save texts need these classes because the code below asks for them by
// type, to fill the list and to set the text style.
void CShowManagerDialog::SetControlClasses()
{
    SetControlClass(IDC_SHOW_LIST, [](const ui::ControlPlace& place) -> wxWindow* {
        return new wxListCtrl(place.host, place.tmpl.id, place.pos, place.size,
                              wxLC_ICON | wxLC_SINGLE_SEL | wxLC_AUTOARRANGE | wxBORDER_SIMPLE);
    });
    SetControlClass(IDC_SHOW_LAST_SAVE_LABEL, ConsoleControlClass<CStaticTextExtend>());
    SetControlClass(IDC_SHOW_LAST_SAVE, ConsoleControlClass<CStaticTextExtend>());
}

bool CShowManagerDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog() || !m_site.show || !m_site.folders)
        return false;
    for (int id : {IDC_SHOW_LAST_SAVE_LABEL, IDC_SHOW_LAST_SAVE})
        if (auto* text = Control<CStaticTextExtend>(id))
            text->SetTextStyle(LAST_SAVE_TEXT_STYLE, 0, 0);
    if (auto* list = Control<wxListCtrl>(IDC_SHOW_LIST)) {
        const auto& bitmaps = TheUiImageTable().showLists;
        // The pictures are used by position, 0 for a current item and 1 for the others, so both
        // are needed; if one is missing the list goes without pictures.
        if (bitmaps[0] && bitmaps[1]) {
            auto* images = new wxImageList(bitmaps[0]->GetWidth(), bitmaps[0]->GetHeight(), false, 2);
            images->Add(bitmaps[0].Get());
            images->Add(bitmaps[1].Get());
            // AssignImageList hands the images over to the list, which deletes them; they must not
            // be deleted here.
            list->AssignImageList(images, wxIMAGE_LIST_NORMAL);
        }
        ui::CtlColors colours;
        if (DefaultDialogCtlColor(colours, ui::CTLCOLOR_DLG)) {
            list->SetBackgroundColour(colours.back);
            list->SetTextColour(colours.text);
        }
        list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent&) { OnShowContextMenu(); });
        // A right click with nothing selected just moves the focus to the list. Skip lets the
        // control's own handling of the button go on.
        list->Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& event) {
            if (SelectedItemData() < 0)
                Control(IDC_SHOW_LIST)->SetFocus();
            event.Skip();
        });
    }
    // The setup field has a fixed size, so it is read with that bound and copied into a string,
    // which gives c_str() its terminator.
    const std::string current(FieldView(m_site.folders->showName, SETUP_PATH_SIZE));
    RefreshShowList(current.c_str());
    return true;
}

// Rebuilds the list and selects the show called name (Windows-1252). A null name, or one that is
// not in the list, selects the first show. With an empty list nothing is selected and the detail
// fields are left alone.
void CShowManagerDialog::RefreshShowList(const char* name)
{
    auto* list = Control<wxListCtrl>(IDC_SHOW_LIST);
    if (!list)
        return;
    list->DeleteAllItems();
    for (const ManagedShow& show : ListManagedShows(*m_site.folders, m_site.libs)) {
        const long item = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(platform::Cp1252ToUtf8(show.title)),
                                           show.current ? 0 : 1);
        // Kept with the item so that SelectedItemData can later decide which menu entries are
        // enabled.
        list->SetItemData(item, show.current);
    }
    // With three shows, a name matching the last gives 2, an unknown name leaves 0, and an empty
    // list gives -1.
    long chosen = list->GetItemCount() > 0 ? 0 : -1;
    if (name)
        for (long item = 0; item < list->GetItemCount(); ++item)
            if (SameShowName(platform::Utf8ToCp1252(list->GetItemText(item).utf8_string()), name)) {
                chosen = item;
                break;
            }
    if (chosen >= 0) {
        list->SetItemState(chosen, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        list->EnsureVisible(chosen);
    }
    list->SetFocus();
    // Fills the details directly, so they do not depend on the event that the selection above may
    // raise.
    if (chosen >= 0)
        ShowShowInfo(platform::Utf8ToCp1252(list->GetItemText(chosen).utf8_string()).c_str());
}

// Copies the selected name into out in Windows-1252 and returns 1. Without a selection it returns
// 0, leaves out as it was and puts the focus on the list; callers then give up silently.
int CShowManagerDialog::GetSelectedShowName(char (&out)[NAME_BUFFER_SIZE])
{
    auto* list = Control<wxListCtrl>(IDC_SHOW_LIST);
    const long item = SelectedItem(list);
    if (item < 0) {
        if (list)
            list->SetFocus();
        return 0;
    }
    platform::CopyToField(out, sizeof out, platform::Utf8ToCp1252(list->GetItemText(item).utf8_string()));
    return 1;
}

// -1 without a selection, otherwise the number RefreshShowList stored: 1 for a current item, 0 for
// another.
int CShowManagerDialog::SelectedItemData() const
{
    auto* list = Control<wxListCtrl>(IDC_SHOW_LIST);
    const long item = SelectedItem(list);
    return item < 0 ? -1 : static_cast<int>(list->GetItemData(item));
}

// Reads the details from the show's file, without loading the show. When the identity or the last
// write cannot be read it returns 0 before touching a field, so the dialog keeps its earlier
// texts.
int CShowManagerDialog::ShowShowInfo(const char* name)
{
    const std::string path = ShowFilePathOf(FieldView(m_site.folders->showsFolder, SETUP_PATH_SIZE), name);
    SysIdent identity{};
    int64_t lastWrite = -1;
    // Fills the times and counts that this dialog has in common with "Show Info ..." and hands out
    // the identity, from which the version and comment below are taken.
    if (!FillShowFileFields(*this, *m_site.show, path, identity, lastWrite))
        return 0;
    if (wxWindow* version = Control(IDC_SHOW_MANAGER_VERSION))
        version->SetLabel(
            wxString::FromUTF8(platform::Cp1252ToUtf8(FieldView(identity.versionText, sizeof identity.versionText))));
    if (wxWindow* comment = Control(IDC_SHOW_MANAGER_COMMENT))
        comment->SetLabel(
            wxString::FromUTF8(platform::Cp1252ToUtf8(FieldView(identity.comment, sizeof identity.comment))));
    if (wxWindow* frame = Control(IDC_SHOW_MANAGER_COMMENT_FRAME))
        frame->Refresh();
    return 1;
}

void CShowManagerDialog::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_SHOW_LIST:
        // The selection is read again instead of being taken from the event, so a change that
        // leaves nothing selected shows nothing new. A double click only repeats the display.
        if (code == ui::LVN_ITEMCHANGED || code == ui::NM_DBLCLK) {
            char name[NAME_BUFFER_SIZE] = {};
            if (GetSelectedShowName(name))
                ShowShowInfo(name);
        }
        return;
    case IDC_SHOW_MANAGER_IMPORT:
        OnImportMenu();
        return;
    case IDC_SHOW_MANAGER_ARCHIVE:
        OnArchive();
        return;
    case IDC_SHOW_MANAGER_EXTRACT:
        OnExtract();
        return;
    default:
        CShowDialog::OnCommand(id, code);
    }
}

// The template has no OK button: Enter does nothing.
void CShowManagerDialog::OnOK()
{
}

void CShowManagerDialog::OnImportMenu()
{
    wxWindow* button = Control(IDC_SHOW_MANAGER_IMPORT);
    if (!button)
        return;
    // The number of entries also sets how far up the menu opens: with two entries and a button 30
    // pixels high, it starts 60 pixels above the button's top edge.
    const std::vector<ShowManagerMenuEntry> entries = {
        {IDM_MANAGER_IMPORT, "Import ...", true},
        {IDM_MANAGER_IMPORT_OLD, "Import Old Versions ...", true},
    };
    // Its bottom-left corner at the button's top-left corner: two entries of about a button's height.
    const wxPoint at = ScreenToClient(button->GetScreenPosition()) -
                       wxPoint(0, static_cast<int>(entries.size()) * button->GetSize().y);
    if (const int chosen = ChooseFromMenu(this, entries, at))
        RunShowCommand(chosen);
}

// Offers the commands for the selected show. Without a selection there is no menu, only the focus
// on the list.
void CShowManagerDialog::OnShowContextMenu()
{
    const int data = SelectedItemData();
    if (data < 0) {
        if (wxWindow* list = Control(IDC_SHOW_LIST))
            list->SetFocus();
        return;
    }
    if (const int chosen = ChooseFromMenu(this, ShowContextMenuEntries(data), wxDefaultPosition))
        RunShowCommand(chosen);
}

// Common target of both menus. An id without a case is ignored.
void CShowManagerDialog::RunShowCommand(int id)
{
    switch (id) {
    case IDM_MANAGER_IMPORT:
        ImportShowFile();
        break;
    case IDM_MANAGER_IMPORT_OLD:
        ImportOldShowFolder();
        break;
    case IDM_MANAGER_RENAME:
        RenameShow(false);
        break;
    case IDM_MANAGER_COPY_AS:
        RenameShow(true);
        break;
    case IDM_MANAGER_DELETE:
        DeleteShow();
        break;
    case IDM_MANAGER_EXPORT:
        ExportShow();
        break;
    case IDM_MANAGER_UPGRADE:
        UpgradeShow();
        break;
    default:
        break;
    }
}

// Gives the folder, in UTF-8, where a folder box opens: the remembered one if it still exists,
// otherwise the user's documents folder, which is then remembered in its place. Empty when neither
// can be had; callers stop on that.
std::string CShowManagerDialog::StartFolder(int folder)
{
    if (!m_site.programSetup)
        return platform::UserDocumentsFolder();
    char* field = m_site.programSetup->folders[folder];
    const std::string remembered = platform::Cp1252ToUtf8(FieldView(field, PROGRAM_SETUP_PATH_SIZE));
    if (IsFolder(remembered))
        return remembered;
    const std::string documents = platform::UserDocumentsFolder();
    if (!documents.empty())
        Remember(folder, documents);
    return documents;
}

// Stores the folder in the program setup in memory, as Windows-1252 and within the field's size.
// Does nothing when the site has no program setup.
void CShowManagerDialog::Remember(int folder, const std::string& utf8)
{
    if (m_site.programSetup)
        platform::CopyToField(m_site.programSetup->folders[folder], PROGRAM_SETUP_PATH_SIZE,
                              platform::Utf8ToCp1252(utf8));
}

void CShowManagerDialog::ImportShowFile()
{
    ChosenShowFile chosen;
    // The remembered folder goes to the file box as it is, without the existence check of
    // StartFolder, and may be empty.
    const std::string start =
        m_site.programSetup ? platform::Cp1252ToUtf8(FieldView(m_site.programSetup->folders[SETUP_FOLDER_SHOW_IMPORT],
                                                               PROGRAM_SETUP_PATH_SIZE))
                            : std::string();
    if (!RunFileBox(m_site.boxOwner, ShowFileBoxKind::Open,
                    {"Select Brevantor Show to Import :", SHOW_FILTER, nullptr, nullptr}, start, chosen))
        return;
    // Remembered before the show is checked, so that the next box opens here even if this file is
    // refused.
    Remember(SETUP_FOLDER_SHOW_IMPORT, platform::Cp1252ToUtf8(chosen.folder));
    const std::string source = chosen.folder + "/" + chosen.title;
    // The order matters: the name is tested first, and a missing verifier counts as a refusal, so
    // an unchecked file is not imported.
    if (!IsImportableShowName(chosen.title) || !m_site.libs.verifyRemoteShow ||
        m_site.libs.verifyRemoteShow(source.c_str()) == 0) {
        Error(INVALID_SHOW);
        return;
    }
    if (ShowFileExists(*m_site.folders, chosen.title) && !AskYes(REPLACE_SHOW))
        return;
    ImportFrom(source, chosen.title);
}

// Here the show is a folder and not a file, so the folder box chooses it and the verifier gets the
// folder's path.
void CShowManagerDialog::ImportOldShowFolder()
{
    const std::string start = StartFolder(SETUP_FOLDER_SHOW_IMPORT);
    if (start.empty())
        return;
    ChosenFolder chosen;
    if (!RunFolderBox(m_site.boxOwner, "Select Brevantor Show to Import :", start, chosen))
        return;
    // The chosen folder is the show itself, so the one around it is kept: choosing /data/old/Gala
    // remembers /data/old, where the other old shows can be picked next.
    Remember(SETUP_FOLDER_SHOW_IMPORT, chosen.parent);
    const std::string name = platform::Utf8ToCp1252(chosen.name);
    const std::string source = platform::Utf8ToCp1252(chosen.path);
    if (!IsImportableShowName(name) || !m_site.libs.verifyRemoteShow ||
        m_site.libs.verifyRemoteShow(source.c_str()) == 0) {
        Error(INVALID_SHOW);
        return;
    }
    const std::string shows = ShowOsPath(m_site.folders->showsFolder);
    // The name can be taken in two ways, by an entry in the shows folder, found whatever its case,
    // or by a show file. One question covers both.
    if ((!FindEntryIgnoringCase(shows, name, false).empty() || ShowFileExists(*m_site.folders, name)) &&
        !AskYes(REPLACE_SHOW))
        return;
    ImportFrom(source, name);
}

// Last step of both imports; source and name are Windows-1252. A missing import function counts as
// a failure, like a result of 0. The list is rebuilt only on success, with the imported show
// selected.
void CShowManagerDialog::ImportFrom(const std::string& source, const std::string& name)
{
    if (m_site.libs.importAndUpgrade && m_site.libs.importAndUpgrade(m_site.folders, source.c_str()) != 0) {
        RefreshShowList(name.c_str());
        Info("\nImportation de spectacle effectuée.");
    } else {
        Error("\nErreur : Importation de spectacle.");
    }
}

// Serves both Rename (copy false) and Copy As (copy true): they differ in the dialog's mode, the
// file function and the messages.
void CShowManagerDialog::RenameShow(bool copy)
{
    char name[NAME_BUFFER_SIZE] = {};
    if (!GetSelectedShowName(name))
        return;
    CSnmDialog dialog(m_screen, *m_site.folders, copy ? SNM_MODE_COPY : SNM_MODE_RENAME, name);
    if (dialog.DoModal(this) != ui::IDOK)
        return;
    // Refers to the dialog's own string, so the dialog has to stay alive until the end of the
    // method.
    const std::string& newName = dialog.EnteredName();
    const SystemTime now = LocalSystemTimeNow();
    const ShowFileResult result = copy ? CopyShowFileAs(*m_site.show, *m_site.folders, name, newName, now)
                                       : RenameShowFile(*m_site.show, *m_site.folders, name, newName, now);
    // On failure the list is rebuilt too. A rename that returns FAILED selects the new name;
    // another result, or a failed copy, selects the old one. If that name is not in the list,
    // RefreshShowList falls back to the first show.
    if (result == ShowFileResult::DONE) {
        RefreshShowList(newName.c_str());
        Info(copy ? "\nCopie de spectacle effectuée." : "\nSpectacle renommé.");
        return;
    }
    // A rename whose identity update failed has still moved the file.
    RefreshShowList(copy || result != ShowFileResult::FAILED ? name : newName.c_str());
    Error(copy ? "\nErreur : Copie de spectacle." : "\nErreur : Renommer un spectacle.");
}

void CShowManagerDialog::DeleteShow()
{
    char name[NAME_BUFFER_SIZE] = {};
    // The question is reached only with a show selected, and a no leaves before the file is
    // touched.
    if (!GetSelectedShowName(name) || !AskYes(platform::Cp1252ToUtf8(name) + "\nSupprimer ce spectacle ?"))
        return;
    switch (DeleteShowFile(*m_site.folders, name)) {
    case ShowFileResult::DONE:
        // The deleted name can no longer be selected, so null lets the first remaining show take
        // its place.
        RefreshShowList(nullptr);
        Info("\nSpectacle supprimé.");
        break;
    // Gets a warning of its own rather than an error; the list is not rebuilt here.
    case ShowFileResult::NOT_FOUND:
        Warn("\nSpectacle introuvable.");
        break;
    default:
        Error("\nErreur : Suppression de spectacle.");
        break;
    }
}

// Copies the selected show to a folder of the operator's choice. The list is not rebuilt, since
// the shows folder is not the target.
void CShowManagerDialog::ExportShow()
{
    char name[NAME_BUFFER_SIZE] = {};
    if (!GetSelectedShowName(name))
        return;
    const std::string start = StartFolder(SETUP_FOLDER_SHOW_EXPORT);
    if (start.empty())
        return;
    ChosenFolder chosen;
    if (!RunFolderBox(m_site.boxOwner, "Select Export Folder for Brevantor Show :", start, chosen))
        return;
    // The chosen folder is the target itself and is kept as it is, unlike the old-show import,
    // which keeps the parent.
    Remember(SETUP_FOLDER_SHOW_EXPORT, chosen.path);
    // A non-empty result means the target folder already has something in the way of this show;
    // the export then needs a yes.
    if (!ExportTargetTaken(chosen.path, name).empty() && !AskYes("Ce spectacle existe déjà.\nContinuer ?"))
        return;
    if (ExportShowFile(*m_site.folders, name, chosen.path) == ShowFileResult::DONE)
        Info("\nExportation de spectacle effectuée.");
    else
        Error("\nErreur : Exportation de spectacle.");
}

void CShowManagerDialog::UpgradeShow()
{
    char name[NAME_BUFFER_SIZE] = {};
    if (!GetSelectedShowName(name))
        return;
    if (UpgradeShowFile(*m_site.folders, name, m_site.libs) == ShowFileResult::DONE) {
        // The upgrade can change the item's data and picture, so the list is read again. The same
        // show stays selected, and its menu then follows the new state.
        RefreshShowList(name);
        Info("\nMise à niveau de spectacle effectuée.");
    } else {
        Error("\nErreur : Mise à niveau de spectacle.");
    }
}

// Packs the whole main user folder into one archive file. The chosen path is needed in two forms:
// UTF-8 for the check of the place, Windows-1252 for the library.
void CShowManagerDialog::OnArchive()
{
    const std::string start = m_site.programSetup
                                  ? platform::Cp1252ToUtf8(FieldView(m_site.programSetup->folders[SETUP_FOLDER_ARCHIVE],
                                                                     PROGRAM_SETUP_PATH_SIZE))
                                  : std::string();
    ChosenShowFile chosen;
    if (!RunFileBox(m_site.boxOwner, ShowFileBoxKind::Save,
                    {"Archive Brevantor User Files ...", ARCHIVE_FILTER, nullptr, "bvb"}, start, chosen))
        return;
    Remember(SETUP_FOLDER_ARCHIVE, platform::Cp1252ToUtf8(chosen.folder));
    const std::string archive = platform::Cp1252ToUtf8(chosen.path);
    const std::string userMain = ShowOsPath(m_site.folders->userMainFolder);
    // Decided from both the archive's path and the folder to be archived, before the backup has
    // written anything.
    if (ArchivePathRefused(archive, userMain)) {
        Warn(" Cet emplacement n'est pas autorisé.\n Faites un autre choix.");
        return;
    }
    using ArchiveFn = int (*)(const char*, const char*);
    auto backup = reinterpret_cast<ArchiveFn>(PanelkitExport("QZSYS_BackupFolder"));
    const std::string mainText(FieldView(m_site.folders->userMainFolder, SETUP_PATH_SIZE));
    // Success is exactly 1. A missing export ends in the same error box as a failed backup.
    if (backup && backup(chosen.path.c_str(), mainText.c_str()) == 1)
        Info("\nArchivage terminé avec succès.");
    else
        Error("\nErreur d' Archivage.");
}

// Asks for two things in turn, the archive and the destination folder; cancelling either one ends
// the command with nothing extracted.
void CShowManagerDialog::OnExtract()
{
    const std::string start =
        m_site.programSetup ? platform::Cp1252ToUtf8(FieldView(m_site.programSetup->folders[SETUP_FOLDER_EXTRACTION],
                                                               PROGRAM_SETUP_PATH_SIZE))
                            : std::string();
    ChosenShowFile chosen;
    if (!RunFileBox(m_site.boxOwner, ShowFileBoxKind::Open,
                    {"Extract Brevantor User Files / Select Archive ...", ARCHIVE_FILTER, nullptr, "bvb"}, start,
                    chosen))
        return;
    Remember(SETUP_FOLDER_EXTRACTION, platform::Cp1252ToUtf8(chosen.folder));
    const std::string archive = platform::Cp1252ToUtf8(chosen.path);
    // Reads the same setup entry that was written just above, so the destination box normally
    // opens in the archive's own folder. The destination chosen there is not remembered.
    const std::string folderStart = StartFolder(SETUP_FOLDER_EXTRACTION);
    if (folderStart.empty())
        return;
    ChosenFolder destination;
    if (!RunFolderBox(m_site.boxOwner, "Extract Brevantor User Files / Select Destination Folder ...", folderStart,
                      destination))
        return;
    // The plan is worked out before any extraction: if the destination already holds a folder of
    // that name the command stops, with no offer to replace it. The same plan is then passed to
    // ExtractArchive.
    const ExtractPlan plan = PlanExtraction(archive, destination.path);
    if (plan.check == ExtractCheck::TARGET_EXISTS) {
        Error("Cet emplacement contient déjà un dossier avec le même nom.\nImpossible de continuer.");
        return;
    }
    if (ExtractArchive(archive, destination.path, plan, m_site.libs))
        Info("\nExtraction effectuée avec succès.");
    else
        Error("\nErreur : Extraction des fichiers.");
}
