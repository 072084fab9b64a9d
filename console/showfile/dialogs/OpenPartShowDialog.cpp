/*
 * Lets the user pick a show and the kind of part to take from it. The show comes either from a
 * list of the shows folder or, with m_windowsPaths, from a file box opened by a button that takes
 * the list's place. Both ways end in the same three fields, m_chosenName, m_chosenFolder and
 * m_chosenPath, which OnOK checks before it accepts the kind. Names and paths are held in
 * Windows-1252 and converted to UTF-8 for the controls.
 */
#include "console/showfile/dialogs/OpenPartShowDialog.h"
#include "console/showfile/dialogs/ShowFileBox.h"

#include <wx/button.h>
#include <wx/combobox.h>

#include <cstring>

#include "console/prompts/PanelkitLink.h"
#include "console/records/ShowName.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"
#include "console/sysinit/ShowliftLink.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

const int COpenPartShowDialog::TEMPLATE_ENTRY = IDD_OPEN_PARTIAL_SHOW_ENTRY;

namespace {

inline constexpr char BROWSE_TITLE[] = "Open Show";

void Box(int (*box)(const char*), const char* utf8)
{
    if (box)
        box(platform::Utf8ToCp1252(utf8).c_str());
}

// A list to choose from without a text field. The shows come sorted, case ignored (the toolkit's own
// sort would put "beta" after "Gala").
wxWindow* DropDownList(const ui::ControlPlace& place)
{
    return new wxComboBox(place.host, place.tmpl.id, wxString(), place.pos, place.size, 0, nullptr, wxCB_READONLY);
}

}  // namespace

COpenPartShowDialog::COpenPartShowDialog(const StartupScreen& screen, const SetupFoldersNVX& folders, bool windowsPaths,
                                         std::string browseFolder)
    : CShowDialog(screen, TEMPLATE_ENTRY, false), m_folders(folders), m_windowsPaths(windowsPaths),
      m_browseFolder(std::move(browseFolder))
{
}

void COpenPartShowDialog::SetControlClasses()
{
    // The other methods look both lists up as wxComboBox, so the class made here must stay one.
    SetControlClass(IDC_PART_SHOW_LIST, DropDownList);
    SetControlClass(IDC_PART_KIND_LIST, DropDownList);
}

bool COpenPartShowDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog())
        return false;
    FillShows();
    if (auto* kinds = Control<wxComboBox>(IDC_PART_KIND_LIST)) {
        // OnOK uses the selected index as the part kind, so the order of these names must match
        // the SHOW_PART_ constants.
        for (const char* name : SHOW_PART_NAMES)
            kinds->Append(wxString::FromUTF8(name));
        kinds->SetSelection(0);
    }
    auto* shows = Control<wxComboBox>(IDC_PART_SHOW_LIST);
    wxWindow* browse = Control(IDC_PART_SHOW_BROWSE);
    if (m_windowsPaths && shows && browse) {
        // The button is laid exactly over the list it replaces. The date FillShows may have set is
        // cleared, as no file has been chosen yet.
        browse->SetSize(shows->GetRect());
        browse->Show();
        shows->Hide();
        ShowModified({});
    } else {
        if (shows)
            shows->Show();
        if (browse)
            browse->Hide();
    }
    return true;
}

void COpenPartShowDialog::FillShows()
{
    auto* shows = Control<wxComboBox>(IDC_PART_SHOW_LIST);
    if (!shows)
        return;
    for (const std::string& title : ListShowFiles(m_folders.showsFolder)) {
        const std::string path = ShowFilePathOf(m_folders.showsFolder, title);
        // Shows that fail the version check are left out of the list, so its indexes don't match
        // those of ListShowFiles.
        if (!path.empty() && ShowliftVerifyShowVersion(path.c_str()) == 1)
            shows->Append(wxString::FromUTF8(platform::Cp1252ToUtf8(title)));
    }
    // With nothing listed there is no selection, and OnOK then cancels when it reads the list.
    if (shows->GetCount() == 0)
        return;
    const std::string_view current = FieldView(m_folders.showName, sizeof m_folders.showName);
    // The first show is the fallback. With "Alpha", "Gala" and "Zoo" listed, a current show "Gala"
    // selects 1, and one that isn't listed leaves 0.
    int chosen = 0;
    for (unsigned i = 0; i < shows->GetCount(); ++i)
        if (SameShowName(platform::Utf8ToCp1252(shows->GetString(i).utf8_string()), current)) {
            chosen = static_cast<int>(i);
            break;
        }
    shows->SetSelection(chosen);
    // Setting the selection from code sends no change event, so the date has to be filled in here.
    ShowModified(ShowFilePathOf(m_folders.showsFolder,
                                platform::Utf8ToCp1252(shows->GetString(static_cast<unsigned>(chosen)).utf8_string())));
}

void COpenPartShowDialog::ShowModified(const std::string& path)
{
    std::string text;
    SysIdent ident{};
    // The identity only decides whether a date is shown; the date itself is the file's last write.
    // An empty path or a failed read leaves the text empty, which clears an older date.
    if (!path.empty() && ShowliftGetShowSysIdent(path.c_str(), &ident) == 1)
        if (const int64_t written = ShowFileLastWrite(path); written >= 0)
            text = ShowDialogDateText(written);
    if (wxWindow* value = Control(IDC_PART_SHOW_MODIFIED))
        value->SetLabel(wxString::FromUTF8(text));
}

void COpenPartShowDialog::Browse()
{
    ChosenShowFile chosen;
    // Leaving the box without a file keeps the earlier choice and its label.
    if (!RunShowFileBox(this, ShowFileBoxKind::Open, BROWSE_TITLE, m_browseFolder, chosen))
        return;
    m_chosenName = chosen.title;
    m_chosenFolder = chosen.folder;
    m_chosenPath = chosen.path;
    if (wxWindow* browse = Control(IDC_PART_SHOW_BROWSE))
        browse->SetLabel(wxString::FromUTF8(platform::Cp1252ToUtf8(m_chosenName)));
    ShowModified(m_chosenPath);
}

void COpenPartShowDialog::OnCommand(int id, int code)
{
    if (id == IDC_PART_SHOW_BROWSE && code == ui::BN_CLICKED) {
        Browse();
        return;
    }
    if (id == IDC_PART_SHOW_LIST && code == ui::CBN_SELCHANGE) {
        if (auto* shows = Control<wxComboBox>(IDC_PART_SHOW_LIST); shows && shows->GetSelection() != wxNOT_FOUND)
            ShowModified(ShowFilePathOf(m_folders.showsFolder,
                                        platform::Utf8ToCp1252(shows->GetStringSelection().utf8_string())));
        return;
    }
    CShowDialog::OnCommand(id, code);
}

void COpenPartShowDialog::OnOK()
{
    // List mode takes its choice only now; in the other mode Browse has already filled the three
    // fields.
    if (!m_windowsPaths) {
        auto* shows = Control<wxComboBox>(IDC_PART_SHOW_LIST);
        if (!shows || shows->GetSelection() == wxNOT_FOUND) {
            EndDialog(ui::IDCANCEL);
            return;
        }
        m_chosenName = platform::Utf8ToCp1252(shows->GetStringSelection().utf8_string());
        m_chosenFolder = FieldView(m_folders.showsFolder, sizeof m_folders.showsFolder);
        m_chosenPath = ShowFilePathOf(m_chosenFolder, m_chosenName);
    }
    // A name from a file box passes the same rules as a typed one before it names a show.
    const bool usable = IsUsableShowName(m_chosenName) && !m_chosenPath.empty();
    // The order matters: the version checks run only with a usable name and a path that isn't
    // empty. OK before any file was browsed stops here, as the path is still empty. The dialog
    // stays open for another choice.
    if (!usable || ShowliftVerifyRemoteShowVersion(m_chosenPath.c_str()) != 1 ||
        ShowliftVerifyShowVersion(m_chosenPath.c_str()) != 1) {
        Box(TheShowDialogBoxes().errorBox, SHOW_PART_INVALID_SHOW_TEXT);
        return;
    }
    auto* kinds = Control<wxComboBox>(IDC_PART_KIND_LIST);
    const int kind = kinds ? kinds->GetSelection() : wxNOT_FOUND;
    if (kind == wxNOT_FOUND) {
        EndDialog(ui::IDCANCEL);
        return;
    }
    // These two kinds are listed but refused; the dialog stays open so that another can be picked.
    if (kind == SHOW_PART_RGB_SETTINGS || kind == SHOW_PART_AUTO_ONLY_CUES) {
        Box(TheShowDialogBoxes().warnBox, SHOW_PART_UNSUPPORTED_TEXT);
        return;
    }
    // Stored last, so a refused attempt leaves the earlier kind unchanged.
    m_partKind = kind;
    EndDialog(ui::IDOK);
}
