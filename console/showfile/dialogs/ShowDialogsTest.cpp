// The five show dialogs driven as the operator drives them: names typed into the fields and Enter,
// clicks and double clicks on the list, F1; what each returns, the boxes it put up and what it
// leaves of the console keys.
#include <fcntl.h>
#include <sys/stat.h>

#include <wx/combobox.h>
#include <wx/listctrl.h>

#include <cstring>
#include <ctime>

#include "console/showfile/dialogs/LastBackDialog.h"
#include "console/showfile/dialogs/NewShowDialog.h"
#include "console/showfile/dialogs/OpenPartShowDialog.h"
#include "console/showfile/dialogs/OpenShowDialog.h"
#include "console/showfile/dialogs/ShowDialogTestFixture.h"
#include "console/showfile/dialogs/SnmDialog.h"
#include "syslib/testsupport/FileBoxDriver.h"
#include "screenpack/FacepackIds.h"

namespace {

using namespace facepack;
using namespace showdialogs_test;

const std::string kSeventy(70, 'n');

struct NameRow {
    const char* typed;
    const char* taken;  // the name the dialog returns; null: it stays open
    const char* box;    // the box it puts up ("" none); "exists" for the existing-show box of the dialog
};

void PrintTo(const NameRow& row, std::ostream* os)
{
    *os << '"' << row.typed << '"';
}

const NameRow kNameRows[] = {
    {"COM1", nullptr, "error:Erreur.\nNom de spectacle invalide."},
    {"a.", nullptr, "error:Erreur.\nNom de spectacle invalide."},
    // Refused as invalid, though "[LastBackup].bvw" stands in the shows folder.
    {"[lastbackup]", nullptr, "error:Erreur.\nNom de spectacle invalide."},
    {"COM10", "COM10", ""},
    {"CONSOLE", "CONSOLE", ""},
    {"  x  ", "x", ""},
    {"gala", nullptr, "exists"},
    // Only a folder of that name and extension: no show of that name.
    {"Archive", "Archive", ""},
};

class ShowNames : public ShowDialogSite, public ::testing::WithParamInterface<NameRow> {
protected:
    void SetUp() override
    {
        ShowDialogSite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        WriteShow("Gala");
        WriteShow("[LastBackup]");
        std::filesystem::create_directories(tree.Shows() / "Archive.bvw");
    }

    // Types the row into the dialog's field; a refused name is answered by its box, after which the
    // whole text stands selected in the focused field, and Cancel is clicked.
    template <class Dialog> void Drive(Dialog& dialog, int fieldId, const char* existsKind, bool keysOffWhileOpen)
    {
        const NameRow& row = GetParam();
        std::string selected, fieldText;
        bool focused = false;
        bool keysWhileOpen = true;
        Steps steps;
        steps.Then([&] { return dialog.IsShown(); },
                   [&] {
                       keysWhileOpen = ConsoleKeysEnabled();
                       TypeOver(dialog.template Control<wxTextCtrl>(fieldId), row.typed);
                   });
        steps.Then([&] { return !Lines().empty(); },
                   [&] {
                       auto* field = dialog.template Control<wxTextCtrl>(fieldId);
                       selected = field->GetStringSelection().utf8_string();
                       fieldText = field->GetValue().utf8_string();
                       focused = wxWindow::FindFocus() == field;
                       Click(dialog.Control(ui::IDCANCEL));
                   });
        steps.Start(20000);
        const int result = dialog.DoModal(nullptr);
        EXPECT_EQ(keysWhileOpen, !keysOffWhileOpen);
        EXPECT_TRUE(ConsoleKeysEnabled()) << "the keys come back when the dialog goes";
        const std::string box = std::string(row.box) == "exists" ? std::string(existsKind) + ":" + SHOW_NAME_EXISTS_TEXT
                                                                 : std::string(row.box);
        EXPECT_EQ(Lines(), box.empty() ? std::vector<std::string>{} : std::vector<std::string>{box});
        if (row.taken) {
            EXPECT_EQ(result, ui::IDOK);
            EXPECT_EQ(dialog.EnteredName(), row.taken);
        } else {
            EXPECT_EQ(result, ui::IDCANCEL);
            EXPECT_EQ(selected, fieldText);
            EXPECT_TRUE(focused);
        }
    }
};

TEST_P(ShowNames, NewShowDialogTakesOnlyAValidUnusedName)
{
    CNewShowDialog dialog(screen, tree.Folders());
    Drive(dialog, IDC_NEW_SHOW_NAME, "info", true);
}

TEST_P(ShowNames, SaveAsDialogTakesOnlyAValidUnusedName)
{
    CSnmDialog dialog(screen, tree.Folders(), SNM_MODE_SAVE_AS, "Gala");
    Drive(dialog, IDC_SNM_NEW_NAME, "warn", true);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowNames, ::testing::ValuesIn(kNameRows), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.typed; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name + "_" + std::to_string(info.index);
});

class ShowDialogs : public ShowDialogSite {};

// Seventy characters typed: the first 63 are the name.
TEST_F(ShowDialogs, ALongNameIsCutTo63Characters)
{
    CNewShowDialog dialog(screen, tree.Folders());
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] { TypeOver(dialog.Control<wxTextCtrl>(IDC_NEW_SHOW_NAME), kSeventy); });
    steps.Start(20000);
    ASSERT_EQ(dialog.DoModal(nullptr), ui::IDOK);
    EXPECT_EQ(dialog.EnteredName(), kSeventy.substr(0, 63));
}

// Rename and copy leave the console keys alone and show the current name above and in the field;
// the title follows the mode.
TEST_F(ShowDialogs, ShowNameDialogShowsTheCurrentNameUnderTheTitleOfItsMode)
{
    const std::pair<int, const char*> modes[] = {{SNM_MODE_RENAME, "Rename Show ..."},
                                                 {SNM_MODE_COPY, "Copy Show as ..."},
                                                 {SNM_MODE_SAVE_AS, "Save Show as ..."}};
    for (auto [mode, title] : modes) {
        CSnmDialog dialog(screen, tree.Folders(), mode, "Gala");
        std::string shownTitle, current, field;
        bool keys = false;
        Steps steps;
        // Escape goes to the window with the keyboard focus: the dialog must have it first.
        steps.Then(
            [&] {
                wxWindow* focus = wxWindow::FindFocus();
                return dialog.IsShown() && focus != nullptr && wxGetTopLevelParent(focus) == &dialog;
            },
            [&] {
                shownTitle = dialog.GetTitle().utf8_string();
                current = dialog.Control(IDC_SNM_CURRENT_NAME)->GetLabel().utf8_string();
                field = dialog.Control<wxTextCtrl>(IDC_SNM_NEW_NAME)->GetValue().utf8_string();
                keys = ConsoleKeysEnabled();
                Press(WXK_ESCAPE);
            });
        steps.Start(20000);
        EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
        EXPECT_EQ(shownTitle, title);
        EXPECT_EQ(current, " Gala");
        EXPECT_EQ(field, " Gala");
        EXPECT_EQ(keys, mode != SNM_MODE_SAVE_AS) << title;
    }
}

// Sets a show file's last write to 3 March 2021 at noon, local time; that time.
time_t BackdateShowFile(const std::filesystem::path& file)
{
    tm noon{};
    noon.tm_year = 121;
    noon.tm_mon = 2;
    noon.tm_mday = 3;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const time_t written = mktime(&noon);
    const timespec times[2] = {{written, 0}, {written, 0}};
    return utimensat(AT_FDCWD, file.c_str(), times, 0) == 0 ? written : -1;
}

// How the dialogs show that time: "<weekday> 3 <month> 2021  @  12:00", the day unpadded, the names as
// the user's locale gives them.
std::string BackdatedText()
{
    tm noon{};
    noon.tm_year = 121;
    noon.tm_mon = 2;
    noon.tm_mday = 3;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    mktime(&noon);
    char weekday[48], month[64];
    std::strftime(weekday, sizeof weekday, "%A", &noon);
    std::strftime(month, sizeof month, "%B", &noon);
    return std::string(weekday) + " 3 " + month + " 2021  @  12:00";
}

std::vector<std::string> ItemsOf(const wxListCtrl* list)
{
    std::vector<std::string> items;
    for (long i = 0; i < list->GetItemCount(); ++i)
        items.push_back(list->GetItemText(i).utf8_string());
    return items;
}

wxPoint ItemCentre(wxListCtrl* list, long item)
{
    wxRect r;
    list->GetItemRect(item, r, wxLIST_RECT_ICON);
    return list->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
}

// Only this version's show files under usable names are listed, sorted, the current show selected (case ignored) with
// its times; a click shows another's, a double click opens it.
TEST_F(ShowDialogs, OpenDialogListsThisVersionsShowsAndOpensTheOneDoubleClicked)
{
    WriteShow("Gala");
    WriteShow("beta");
    WriteShow("Alpha");
    WriteShow("Old", OLD_VERSION);
    std::filesystem::create_directories(tree.Shows() / "X.bvw");
    // A show of this version under a name the show-name rules refuse.
    std::filesystem::copy_file(tree.Shows() / "Gala.bvw", tree.Shows() / "COM1.bvw");
    ASSERT_NE(BackdateShowFile(tree.Shows() / "Alpha.bvw"), -1);
    SetCurrentShow("gala");
    COpenShowDialog dialog(screen, tree.Folders());
    std::vector<std::string> items;
    std::string selected, created, lastSave, info, alphaSave;
    bool keys = true;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   auto* list = dialog.Control<wxListCtrl>(IDC_SHOW_LIST);
                   items = ItemsOf(list);
                   const long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
                   selected = item >= 0 ? list->GetItemText(item).utf8_string() : "";
                   created = dialog.Control(IDC_SHOW_CREATED)->GetLabel().utf8_string();
                   lastSave = dialog.Control(IDC_SHOW_LAST_SAVE)->GetLabel().utf8_string();
                   info = dialog.Control(IDC_SHOW_INFO)->GetLabel().utf8_string();
                   keys = ConsoleKeysEnabled();
                   wxUIActionSimulator sim;
                   sim.MouseMove(ItemCentre(list, 0));
                   ui::PumpEvents(60);
                   sim.MouseClick();
               });
    steps.Then(
        [&] {
            auto* list = dialog.Control<wxListCtrl>(IDC_SHOW_LIST);
            return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 0;
        },
        [&] {
            alphaSave = dialog.Control(IDC_SHOW_LAST_SAVE)->GetLabel().utf8_string();
            wxUIActionSimulator sim;
            sim.MouseDblClick();
        });
    steps.Start(20000);
    ASSERT_EQ(dialog.DoModal(nullptr), ui::IDOK);
    EXPECT_EQ(items, (std::vector<std::string>{"Alpha", "beta", "Gala"}));
    EXPECT_EQ(selected, "Gala");
    EXPECT_EQ(info, "Info");
    EXPECT_NE(created.find("  @  "), std::string::npos) << created;
    EXPECT_NE(lastSave.find("  @  "), std::string::npos) << lastSave;
    EXPECT_EQ(alphaSave, BackdatedText());
    EXPECT_FALSE(keys);
    EXPECT_TRUE(ConsoleKeysEnabled());
    EXPECT_EQ(dialog.ChosenName(), "Alpha");
    EXPECT_EQ(dialog.ResultCode(), 1);
}

// No show of this version: the list is empty, Open only gives the list the focus.
TEST_F(ShowDialogs, OpenWithoutAShowKeepsTheDialog)
{
    WriteShow("Old", OLD_VERSION);
    COpenShowDialog dialog(screen, tree.Folders());
    bool stayed = false, listFocused = false;
    std::string created = "?";
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   created = dialog.Control(IDC_SHOW_CREATED)->GetLabel().utf8_string();
                   dialog.Control(ui::IDCANCEL)->SetFocus();
                   Click(dialog.Control(ui::IDOK));
               });
    steps.Then([&] { return wxWindow::FindFocus() == dialog.Control(IDC_SHOW_LIST); },
               [&] {
                   listFocused = true;
                   stayed = dialog.IsShown() && !dialog.HasEnded();
                   Click(dialog.Control(ui::IDCANCEL));
               });
    steps.Start(20000);
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    EXPECT_TRUE(listFocused);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(created, "");
    EXPECT_EQ(dialog.ResultCode(), 0);
}

struct PartRow {
    int kind;
    bool windowsPaths;
    int result;
    const char* box;
};

void PrintTo(const PartRow& row, std::ostream* os)
{
    *os << "kind " << row.kind << (row.windowsPaths ? " with Windows paths" : "");
}

const PartRow kPartRows[] = {
    {SHOW_PART_CUES, false, ui::IDOK, ""},
    {SHOW_PART_OSC_MESSAGES, false, ui::IDOK, ""},
    {SHOW_PART_RGB_SETTINGS, false, ui::IDCANCEL, "warn:\nCes objets ne sont plus supportés."},
    {SHOW_PART_AUTO_ONLY_CUES, false, ui::IDCANCEL, "warn:\nCes objets ne sont plus supportés."},
    // Windows paths on and no file browsed.
    {SHOW_PART_CUES, true, ui::IDCANCEL, "error:\nSpectacle invalide ou Version incompatible."},
};

class PartKinds : public ShowDialogSite, public ::testing::WithParamInterface<PartRow> {};

// OK on the part chosen: kinds 7 and 8 and a show not browsed keep the dialog with their box; any
// other kind returns the current show's file and the kind.
TEST_P(PartKinds, OkTakesAListedShowAndASupportedKind)
{
    const PartRow& row = GetParam();
    WriteShow("Gala");
    WriteShow("beta");
    WriteShow("Alpha");
    WriteShow("Old", OLD_VERSION);
    SetCurrentShow("GALA");
    COpenPartShowDialog dialog(screen, tree.Folders(), row.windowsPaths, tree.Root().string());
    std::vector<std::string> shows, kinds;
    std::string show, modified;
    bool browseShown = false;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   auto* list = dialog.Control<wxComboBox>(IDC_PART_SHOW_LIST);
                   for (unsigned i = 0; i < list->GetCount(); ++i)
                       shows.push_back(list->GetString(i).utf8_string());
                   show = list->GetStringSelection().utf8_string();
                   auto* kindList = dialog.Control<wxComboBox>(IDC_PART_KIND_LIST);
                   for (unsigned i = 0; i < kindList->GetCount(); ++i)
                       kinds.push_back(kindList->GetString(i).utf8_string());
                   modified = dialog.Control(IDC_PART_SHOW_MODIFIED)->GetLabel().utf8_string();
                   browseShown = dialog.Control(IDC_PART_SHOW_BROWSE)->IsShown();
                   kindList->SetFocus();
                   for (int i = 0; i < row.kind; ++i)
                       Press(WXK_DOWN);
               });
    steps.Then([&] { return dialog.Control<wxComboBox>(IDC_PART_KIND_LIST)->GetSelection() == row.kind; },
               [&] { Click(dialog.Control(ui::IDOK)); });
    steps.Then([&] { return !Lines().empty(); }, [&] { Click(dialog.Control(ui::IDCANCEL)); });
    steps.Start(20000);
    EXPECT_EQ(dialog.DoModal(nullptr), row.result);
    EXPECT_EQ(Lines(), *row.box ? std::vector<std::string>{row.box} : std::vector<std::string>{});
    EXPECT_EQ(shows, (std::vector<std::string>{"Alpha", "beta", "Gala"}));
    EXPECT_EQ(kinds, std::vector<std::string>(std::begin(SHOW_PART_NAMES), std::end(SHOW_PART_NAMES)));
    EXPECT_EQ(show, "Gala");
    EXPECT_EQ(browseShown, row.windowsPaths);
    EXPECT_EQ(modified.find("  @  ") != std::string::npos, !row.windowsPaths) << modified;
    if (row.result == ui::IDOK) {
        EXPECT_EQ(dialog.PartKind(), row.kind);
        EXPECT_EQ(dialog.ChosenName(), "Gala");
        EXPECT_EQ(dialog.ChosenPath(), (tree.Shows() / "Gala.bvw").string());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PartKinds, ::testing::ValuesIn(kPartRows), [](const auto& info) {
    return std::string(SHOW_PART_NAMES[info.param.kind]) + (info.param.windowsPaths ? "_WindowsPaths" : "");
});

// Another show chosen in the list (keys on the list) shows that show's last save.
TEST_F(ShowDialogs, PartialOpenShowsTheLastSaveOfTheShowChosen)
{
    WriteShow("Alpha");
    WriteShow("Gala");
    ASSERT_NE(BackdateShowFile(tree.Shows() / "Alpha.bvw"), -1);
    SetCurrentShow("Gala");
    COpenPartShowDialog dialog(screen, tree.Folders(), false, "");
    std::string before, after;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   before = dialog.Control(IDC_PART_SHOW_MODIFIED)->GetLabel().utf8_string();
                   dialog.Control(IDC_PART_SHOW_LIST)->SetFocus();
                   Press(WXK_UP);
               });
    steps.Then([&] { return dialog.Control<wxComboBox>(IDC_PART_SHOW_LIST)->GetSelection() == 0; },
               [&] {
                   after = dialog.Control(IDC_PART_SHOW_MODIFIED)->GetLabel().utf8_string();
                   Click(dialog.Control(ui::IDOK));
               });
    steps.Start(20000);
    ASSERT_EQ(dialog.DoModal(nullptr), ui::IDOK);
    EXPECT_EQ(after, BackdatedText());
    EXPECT_NE(before, after);
    EXPECT_EQ(dialog.ChosenName(), "Alpha");
    EXPECT_EQ(dialog.PartKind(), SHOW_PART_CUES);
}

struct BrowseRow {
    const char* file;  // the show file chosen in the box, in a folder of its own
    int result;
    const char* box;
};

void PrintTo(const BrowseRow& row, std::ostream* os)
{
    *os << row.file;
}

const BrowseRow kBrowseRows[] = {
    {"Gala.bvw", ui::IDOK, ""},
    // A show of this version whose name the show-name rules refuse never names the show to read.
    {"COM1.bvw", ui::IDCANCEL, "error:\nSpectacle invalide ou Version incompatible."},
};

class BrowsedShows : public ShowDialogSite, public ::testing::WithParamInterface<BrowseRow> {
protected:
    void SetUp() override
    {
        ShowDialogSite::SetUp();
        if (!IsSkipped() && !HasFatalFailure() && panelkit_test::Shell("command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "xdotool is needed to type into the file box";
    }
};

// With Windows file paths the show comes from Panelkit's file box: "Browse Shows ..." stands in the
// list's place, the file chosen names the button, and OK takes it when its name passes the rules.
TEST_P(BrowsedShows, TheFileChosenInTheBoxIsTheShowRead)
{
    const BrowseRow& row = GetParam();
    WriteShow("Gala");
    const std::filesystem::path elsewhere = tree.Root() / "Elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::copy_file(tree.Shows() / "Gala.bvw", elsewhere / row.file);
    COpenPartShowDialog dialog(screen, tree.Folders(), true, elsewhere.string());
    std::unique_ptr<panelkit_test::BoxDriver> driver;
    std::string label, modified;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   driver = std::make_unique<panelkit_test::BoxDriver>(
                       "Open Show", panelkit_test::TypeAndEnter((elsewhere / row.file).string()));
                   Click(dialog.Control(IDC_PART_SHOW_BROWSE));
               });
    steps.Then([&] { return dialog.Control(IDC_PART_SHOW_BROWSE)->GetLabel() != "Browse Shows ..."; },
               [&] {
                   label = dialog.Control(IDC_PART_SHOW_BROWSE)->GetLabel().utf8_string();
                   modified = dialog.Control(IDC_PART_SHOW_MODIFIED)->GetLabel().utf8_string();
                   Click(dialog.Control(ui::IDOK));
               });
    steps.Then([&] { return !Lines().empty(); }, [&] { Click(dialog.Control(ui::IDCANCEL)); });
    steps.Start(40000);
    EXPECT_EQ(dialog.DoModal(nullptr), row.result);
    driver->Join();
    EXPECT_TRUE(driver->Typed());
    EXPECT_EQ(label, std::filesystem::path(row.file).stem().string());
    EXPECT_NE(modified.find("  @  "), std::string::npos) << modified;
    EXPECT_EQ(Lines(), *row.box ? std::vector<std::string>{row.box} : std::vector<std::string>{});
    if (row.result == ui::IDOK) {
        EXPECT_EQ(dialog.ChosenPath(), (elsewhere / row.file).string());
        EXPECT_EQ(dialog.ChosenFolder(), elsewhere.string());
        EXPECT_EQ(dialog.ChosenName(), "Gala");
        EXPECT_EQ(dialog.PartKind(), SHOW_PART_CUES);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BrowsedShows, ::testing::ValuesIn(kBrowseRows),
                         [](const auto& info) { return std::filesystem::path(info.param.file).stem().string(); });

// Without a previous session only the error box shows; with one (of an older version too), its show and
// time, and Open.
TEST_F(ShowDialogs, PreviousSessionDialogShowsTheRecordOrOnlyItsErrorBox)
{
    {
        CLastBackDialog dialog(screen, tree.Folders());
        EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
        EXPECT_EQ(Lines(), std::vector<std::string>{"error:\nErreur de lecture LastBackup."});
    }
    Lines().clear();
    auto show = showfile_test::MakeEmptyShow();
    SetupFoldersNVX folders = tree.Folders();
    ASSERT_TRUE(BuildShowPaths("Gala", folders));
    ASSERT_EQ(WriteLastBackup(*show, folders), 1);
    // Written by an older version: its version text is not checked.
    const std::filesystem::path recordFile = tree.LastBackup() / LAST_BACKUP_INFO_FILE;
    std::vector<uint8_t> bytes = showfile_test::ReadBytes(recordFile);
    ASSERT_EQ(bytes.size(), sizeof(LastBackupInfo));
    std::memcpy(bytes.data(), OLD_VERSION, sizeof OLD_VERSION);
    showfile_test::WriteBytes(recordFile, bytes);
    LastBackupInfo record{};
    ASSERT_EQ(ReadLastBackupInfo(folders, record), 1);

    CLastBackDialog dialog(screen, tree.Folders());
    std::string name, time;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   name = dialog.Control(IDC_LAST_BACKUP_SHOW_NAME)->GetLabel().utf8_string();
                   time = dialog.Control(IDC_LAST_BACKUP_TIME)->GetLabel().utf8_string();
                   Click(dialog.Control(ui::IDOK));
               });
    steps.Start(20000);
    ASSERT_EQ(dialog.DoModal(nullptr), ui::IDOK);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(name, " Gala");
    EXPECT_EQ(time, " " + ShowDialogDateText(record.savedAt));
    EXPECT_EQ(dialog.ShowName(), "Gala");
}

// F1 in each dialog asks for the shows' help page.
TEST_F(ShowDialogs, F1AsksForTheShowsHelpPage)
{
    WriteShow("Gala");
    auto show = showfile_test::MakeEmptyShow();
    SetupFoldersNVX folders = tree.Folders();
    ASSERT_TRUE(BuildShowPaths("Gala", folders));
    ASSERT_EQ(WriteLastBackup(*show, folders), 1);
    std::vector<std::unique_ptr<CShowDialog>> dialogs;
    dialogs.push_back(std::make_unique<CNewShowDialog>(screen, tree.Folders()));
    dialogs.push_back(std::make_unique<CSnmDialog>(screen, tree.Folders(), SNM_MODE_COPY, "Gala"));
    dialogs.push_back(std::make_unique<COpenShowDialog>(screen, tree.Folders()));
    dialogs.push_back(std::make_unique<COpenPartShowDialog>(screen, tree.Folders(), false, ""));
    dialogs.push_back(std::make_unique<CLastBackDialog>(screen, tree.Folders()));
    for (auto& dialog : dialogs) {
        Lines().clear();
        Steps steps;
        steps.Then([&] { return dialog->IsShown(); }, [&] { Press(WXK_F1); });
        steps.Then([&] { return !Lines().empty(); }, [&] { Press(WXK_ESCAPE); });
        steps.Start(20000);
        EXPECT_EQ(dialog->DoModal(nullptr), ui::IDCANCEL);
        EXPECT_EQ(Lines(), std::vector<std::string>{"help:13"}) << dialog->GetTitle().utf8_string();
    }
}

}  // namespace
