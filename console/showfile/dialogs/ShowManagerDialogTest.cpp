// The shows manager over a shows folder of its own, with Showlift loaded: an older show is listed
// with the second image and offers only delete and upgrade; an upgrade lists it as current; a
// deleted open show stays open and is written again by the next save.
#include "console/showfile/dialogs/ShowManagerDialog.h"

#include <wx/listctrl.h>

#include "Showlift/ShowUpgradeTestSupport.h"
#include "console/showfile/dialogs/ShowDialogTestFixture.h"
#include "screenpack/FacepackIds.h"

namespace {

using namespace showdialogs_test;
using namespace facepack;
namespace fs = std::filesystem;

// Fixture with a shows folder holding a current show, Gala, and an older one, Old, plus the
// in-memory objects that the dialog's site points to. The console's own library calls are used
// except for the temp folder, which is redirected under the test tree so that an upgrade's copy
// can be checked there.
class ShowManagerDialog : public ShowDialogSite {
protected:
    void SetUp() override
    {
        ShowDialogSite::SetUp();
        // A skip or fatal failure in the base SetUp returns here like a normal call, so without
        // this check the lines below would work on a tree that may not have been built.
        if (IsSkipped() || HasFatalFailure())
            return;
        WriteShow("Gala");
        upgrade_test::ShowSpec old;
        old.version = OLD_VERSION;
        old.name = "Old";
        upgrade_test::WriteShowFile((tree.Shows() / "Old.bvw").string(), upgrade_test::LAYOUT_2045, old);
        SetCurrentShow("Gala");
        // Showlift keeps the show it replaces in the auto-save folder.
        fs::create_directories(tree.Root() / "System" / "AutoSave");
        // The folder set has to name the directory just created, in Windows-1252 like its other
        // paths, since the libraries receive the folder set and not the test tree.
        platform::CopyToField(tree.Folders().autoSaveFolder, SETUP_PATH_SIZE,
                              platform::Utf8ToCp1252((tree.Root() / "System" / "AutoSave").string()));
        m_show = showfile_test::MakeEmptyShow();
        // The site holds plain pointers, so m_show, m_setup and the tree have to outlive each
        // dialog; they do, as every test keeps its dialog in a local variable.
        m_site.show = m_show.get();
        m_site.folders = &tree.Folders();
        m_site.programSetup = &m_setup;
        m_site.libs = ConsoleShowManagerLibraries();
        // tempDir is a plain function pointer, so the lambda can capture nothing and reaches the
        // folder through a static function. The pointer it returns stays valid until that string
        // is next assigned.
        m_site.libs.tempDir = [] { return TempFolder().c_str(); };
        TempFolder() = (tree.Root() / "Temp").string();
        fs::create_directories(TempFolder());
    }
    static std::string& TempFolder()
    {
        // One string is shared by the whole test run; SetUp assigns it again for each test.
        static std::string folder;
        return folder;
    }

    // The list's items as "name:image:data".
    static std::set<std::string> Items(wxListCtrl* list)
    {
        // A set makes the comparison independent of the folder's listing order, which the file
        // system decides. "Old:1:0" reads as title Old, second image, item data 0.
        std::set<std::string> out;
        for (long item = 0; item < list->GetItemCount(); ++item) {
            wxListItem info;
            info.SetId(item);
            // GetItem fills in just the fields named in the mask; the item data is fetched
            // separately below.
            info.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_TEXT);
            list->GetItem(info);
            out.insert(info.GetText().utf8_string() + ":" + std::to_string(info.GetImage()) + ":" +
                       std::to_string(list->GetItemData(item)));
        }
        return out;
    }
    static std::string Selected(wxListCtrl* list)
    {
        // GetNextItem gives -1 when nothing is selected, which becomes an empty string here.
        const long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        return item >= 0 ? list->GetItemText(item).utf8_string() : "";
    }

    std::unique_ptr<ShowObject> m_show;
    ProgramSetup2035 m_setup{};
    ShowManagerSite m_site;
};

// The context menu greys by the item data: a show of another version only deletes and upgrades.
TEST(ShowManagerMenu, GreysByVersion)
{
    // The enabled commands are compared as a vector, so each row also fixes their order in the
    // menu.
    const struct {
        int data;
        std::vector<int> enabled;
    } cases[] = {
        {1, {IDM_MANAGER_RENAME, IDM_MANAGER_COPY_AS, IDM_MANAGER_DELETE, IDM_MANAGER_EXPORT}},
        {0, {IDM_MANAGER_DELETE, IDM_MANAGER_UPGRADE}},
    };
    for (const auto& c : cases) {
        std::vector<int> enabled;
        for (const ShowManagerMenuEntry& entry : ShowContextMenuEntries(c.data))
            if (entry.enabled)
                enabled.push_back(entry.command);
        EXPECT_EQ(enabled, c.enabled) << c.data;
    }
}

// Upgrades Old through the dialog's own command and compares the list before and after. The values
// are gathered inside the modal loop and checked once it has ended.
TEST_F(ShowManagerDialog, AnOlderShowIsUpgradedAndListedAsCurrent)
{
    CShowManagerDialog dialog(screen, m_site);
    std::set<std::string> before, after;
    std::string selectedFirst, selectedAfter, version;
    // This value and the true of keys below are ones the expectations reject, so a step that did
    // not run cannot pass unnoticed.
    int oldData = -2;
    bool keys = true;
    Steps steps;
    // DoModal returns when the dialog ends, so the work has to be queued and started before it.
    // The condition holds the step back until the dialog is up and its list is filled.
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   auto* list = dialog.Control<wxListCtrl>(IDC_SHOW_LIST);
                   before = Items(list);
                   selectedFirst = Selected(list);
                   keys = ConsoleKeysEnabled();
                   // The lower-case spelling has to select Old. Falling back to the first show
                   // would select Gala, whose item data is 1 and not the expected 0.
                   dialog.RefreshShowList("old");
                   oldData = dialog.SelectedItemData();
                   dialog.RunShowCommand(IDM_MANAGER_UPGRADE);
                   // Read without a refresh of its own: the command itself has to rebuild the list
                   // and keep the upgraded show selected.
                   after = Items(list);
                   selectedAfter = Selected(list);
                   version = dialog.Control(IDC_SHOW_MANAGER_VERSION)->GetLabel().utf8_string();
                   dialog.EndDialog(ui::IDCANCEL);
               });
    steps.Start(20000);
    dialog.DoModal(nullptr);
    EXPECT_EQ(before, (std::set<std::string>{"Gala:0:1", "Old:1:0"}));
    EXPECT_EQ(selectedFirst, "Gala");
    EXPECT_FALSE(keys);
    EXPECT_EQ(oldData, 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"info:\nMise à niveau de spectacle effectuée."}));
    EXPECT_EQ(after, (std::set<std::string>{"Gala:0:1", "Old:0:1"}));
    EXPECT_EQ(selectedAfter, "Old");
    EXPECT_EQ(version, showlift_test::CURRENT_VERSION);
    // The copy handed to Showlift is left in the temp folder after the upgrade.
    EXPECT_TRUE(fs::is_regular_file(fs::path(TempFolder()) / "Old.bvw"));
}

// The open show's file goes; the folder set still names it, and nothing in memory changes.
TEST_F(ShowManagerDialog, DeletingTheOpenShowChangesOnlyTheFile)
{
    // Deleting asks a question first; the answer has to be in place before the command runs,
    // because the command waits for it.
    QuestAnswer() = 1;
    CShowManagerDialog dialog(screen, m_site);
    std::set<std::string> after;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   dialog.RefreshShowList("Gala");
                   dialog.RunShowCommand(IDM_MANAGER_DELETE);
                   after = Items(dialog.Control<wxListCtrl>(IDC_SHOW_LIST));
                   dialog.EndDialog(ui::IDCANCEL);
               });
    steps.Start(20000);
    dialog.DoModal(nullptr);
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"quest:Gala\nSupprimer ce spectacle ?", "info:\nSpectacle supprimé."}));
    EXPECT_EQ(after, (std::set<std::string>{"Old:1:0"}));
    EXPECT_FALSE(fs::exists(tree.Shows() / "Gala.bvw"));
    // The field is read from the same folder set the dialog was given, so a change made by the
    // command would show here.
    EXPECT_EQ(std::string(FieldView(tree.Folders().showName, SETUP_PATH_SIZE)), "Gala");
}

// The open show outlives its deleted file: the next save writes the file again, and it reads back.
TEST_F(ShowManagerDialog, TheDeletedOpenShowIsWrittenAgainBySave)
{
    // Loads Gala into memory while its file still exists, so that the later save has a real show
    // to write.
    ASSERT_EQ(ReadShowFile(*m_show, tree.Folders(), "Gala"), 1);
    QuestAnswer() = 1;
    CShowManagerDialog dialog(screen, m_site);
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   dialog.RefreshShowList("Gala");
                   dialog.RunShowCommand(IDM_MANAGER_DELETE);
                   dialog.EndDialog(ui::IDCANCEL);
               });
    steps.Start(60000);
    dialog.DoModal(nullptr);
    // Asserted, not merely expected: with the file still there, the save below would prove
    // nothing.
    ASSERT_FALSE(fs::exists(tree.Shows() / "Gala.bvw"));
    EXPECT_EQ(std::string(FieldView(tree.Folders().showName, SETUP_PATH_SIZE)), "Gala");
    ASSERT_EQ(WriteShowFile(*m_show, tree.Folders()), 1);
    ASSERT_TRUE(fs::is_regular_file(tree.Shows() / "Gala.bvw"));
    // A fresh object and a copy of the folder set take the second read, so what it yields comes
    // from the new file and the fixture's own set stays out of it.
    auto reread = showfile_test::MakeEmptyShow();
    SetupFoldersNVX folders = tree.Folders();
    EXPECT_EQ(ReadShowFile(*reread, folders, "Gala"), 1);
}

// Escape closes the dialog (it has no button for it); F1 asks for the shows manager's page.
TEST_F(ShowManagerDialog, EscapeClosesAndF1AsksForItsPage)
{
    CShowManagerDialog dialog(screen, m_site);
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); }, [&] { Press(WXK_F1); });
    // Escape waits until the help request has been recorded; pressed earlier, it could close the
    // dialog before F1 was handled.
    steps.Then([&] { return !Lines().empty(); }, [&] { Press(WXK_ESCAPE); });
    steps.Start(20000);
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"help:14"}));
    // The console keys are off while the dialog is open, as the upgrade test checks, and have to
    // be back once it has closed.
    EXPECT_TRUE(ConsoleKeysEnabled());
}

}  // namespace
