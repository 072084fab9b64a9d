// "Print to PDF ..." as the operator uses it: each part chosen on the combo, OK, a folder typed into
// Panelkit's folder box; the information box, the file of each part and the folder kept in the
// program settings; a folder box that starts in Documents when the kept folder has gone, and one
// cancelled; a folder that cannot take the file, and a full disk.
#include "console/showfile/dialogs/PrintShowDialog.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "console/showfile/dialogs/ProgramSetupTestSupport.h"
#include "console/showfile/dialogs/ShowDialogTestFixture.h"
#include "console/sysinit/ProgramSetup.h"
#include "screenpack/FacepackIds.h"
#include "syslib/testsupport/FileBoxDriver.h"

namespace {

using namespace facepack;
using namespace showdialogs_test;

// The beginning of PRINT_FOLDER_BOX_TITLE, by which the driver finds the folder box; the two must
// change together.
constexpr char FOLDER_BOX_TITLE[] = "Select destination Folder";

// Gives each test a show named Gala with three cues and two groups, and puts the Listings and
// Documents folders inside the test's own tree, so the user's folders stay out of it.
class PrintShow : public ShowDialogSite {
protected:
    void SetUp() override
    {
        ShowDialogSite::SetUp();
        // A skip or a fatal failure in the base SetUp only leaves that function, so it has to be
        // asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The finished listings are checked with qpdf. Without it the whole fixture is skipped,
        // including the tests that never call it.
        if (std::system("command -v qpdf >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "qpdf is not installed";
        show = showfile_test::MakeEmptyShow();
        CueRecord* cues = show->cues.load();
        for (int c = 1; c <= 3; ++c) {
            std::memset(&cues[c], 0, sizeof cues[c]);
            cues[c].number = static_cast<float>(c);
            // Each cue has a single level set, at its own number: cue 2 has 255 in levels[2] and
            // zeros elsewhere.
            cues[c].levels[c] = 255;
        }
        // The cues start at index 1, and the count includes index 0: three cues give 4.
        show->cueCount.store(4);
        std::strcpy(show->groups[0].name, "Front");
        std::strcpy(show->groups[1].name, "Back");
        show->groupCount = 2;
        SetCurrentShow("Gala");
        folders = tree.Folders();
        pdfFolder = tree.Root() / "Listings";
        documents = tree.Root() / "Documents";
        std::filesystem::create_directories(pdfFolder);
        std::filesystem::create_directories(documents);
        int loaded = 0;
        // The settings are loaded from a file in the tree; its path is kept so that a test can
        // read the saved bytes.
        setupFile = UseProgramSetupOfTree(tree, ProgramSetup2035{}, loaded);
        ASSERT_EQ(loaded, 1);
        site.show = show.get();
        site.folders = &folders;
        site.setup = &setup;
        site.documentsFolder = [this] { return documents.string(); };
    }
    void TearDown() override
    {
        // The settings and the current folder set live outside the fixture, so they are let go
        // here and not left to the next test.
        ForgetProgramSetup();
        ConsoleSetupFolders().CurrentSetupFolders = nullptr;
        ShowDialogSite::TearDown();
    }

    // The dialog opened, its print clicked, and closed once a box has said how it went.
    int PrintOnceThenClose()
    {
        CPrintShowDialog dialog(screen, site);
        // The steps are laid out before DoModal because that call returns only when the dialog has
        // closed. Each one waits for its condition and then acts.
        Steps steps;
        steps.Then([&] { return dialog.IsShown(); }, [&] { Click(dialog.Control(ui::IDOK)); });
        steps.Then([&] { return !Lines().empty(); }, [&] { Click(dialog.Control(ui::IDCANCEL)); });
        steps.Start(60000);
        return dialog.DoModal(nullptr);
    }

    std::unique_ptr<ShowObject> show;
    SetupFoldersNVX folders{};
    std::filesystem::path pdfFolder, documents, setupFile;
    // A reference to the console's own settings, not a copy: what the dialog stores here is what
    // SaveProgramSetup writes.
    ProgramSetup2035& setup = SystemInit().ProgramSetup;
    PrintShowSite site;
};

// Binary mode keeps the bytes as they are, zeros included. A file that cannot be opened gives an
// empty string.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty list gives true, so a part without entries still meets the expectation of true for each
// part.
bool AllSelected(wxListBox* list)
{
    for (unsigned i = 0; i < list->GetCount(); ++i)
        if (!list->IsSelected(static_cast<int>(i)))
            return false;
    return true;
}

// Prints all parts in one opening of the dialog. site.chooseFolder stays unset, so Panelkit's own
// folder box comes up and a driver types into it.
TEST_F(PrintShow, EachPartPrintsIntoTheFolderTypedAndTheFolderIsKept)
{
    CPrintShowDialog dialog(screen, site);
    std::vector<std::size_t> listed(SHOW_LISTING_PARTS, 0);
    std::vector<bool> allSelected(SHOW_LISTING_PARTS, false);
    std::vector<std::size_t> expected(SHOW_LISTING_PARTS, 0);
    for (int part = 0; part < SHOW_LISTING_PARTS; ++part)
        expected[part] = ListingEntries(*show, part).size();
    bool keysWhileOpen = true;
    int firstPart = -1;
    std::unique_ptr<panelkit_test::BoxDriver> driver;
    int boxes = 0;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); },
               [&] {
                   keysWhileOpen = ConsoleKeysEnabled();
                   firstPart = dialog.Control<wxComboBox>(IDC_PRINT_PDF_PART)->GetSelection();
               });
    for (int part = 0; part < SHOW_LISTING_PARTS; ++part) {
        // The work sits in the condition and the action is empty, because a part may take several
        // tries. The condition holds once the part's result box has come: for part 2, when there
        // are 3 lines.
        steps.Then(
            [&, part] {
                if (Lines().size() > static_cast<std::size_t>(part))
                    return true;
                // While a driver is at work its folder box is still being answered, so no second
                // click is made; a finished driver is joined before the next replaces it.
                if (driver && !driver->Finished())
                    return false;
                if (driver)
                    driver->Join();
                // Limits the tries to four per part, counted over all parts together. Beyond that
                // the steps pass, the dialog is closed and the comparison of the lines fails,
                // instead of the test clicking on until its time is up.
                if (++boxes > 4 * SHOW_LISTING_PARTS)
                    return true;
                auto* combo = dialog.Control<wxComboBox>(IDC_PRINT_PDF_PART);
                combo->SetSelection(part);
                // Called by hand, since SetSelection does not send the notification a user's
                // choice would.
                dialog.OnPartChanged();
                auto* list = dialog.Control<wxListBox>(IDC_PRINT_PDF_LIST);
                listed[part] = list->GetCount();
                allSelected[part] = AllSelected(list);
                // The driver must be waiting before the click, which brings up a modal box that
                // only the driver answers.
                driver = std::make_unique<panelkit_test::BoxDriver>(
                    FOLDER_BOX_TITLE, panelkit_test::TypeAndEnter(pdfFolder.string() + "/"));
                Click(dialog.Control(ui::IDOK));
                return false;
            },
            [] {});
    }
    steps.Then([&] { return !driver || driver->Finished(); }, [&] { Click(dialog.Control(ui::IDCANCEL)); });
    steps.Start(300000);
    // Printing never ends the dialog, so even after a successful run the result is that of the
    // Close button.
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    if (driver)
        driver->Join();
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_TRUE(ConsoleKeysEnabled());
    EXPECT_EQ(firstPart, 0);
    EXPECT_EQ(Lines(), std::vector<std::string>(SHOW_LISTING_PARTS, "info:\nImpression terminée."));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(allSelected, std::vector<bool>(SHOW_LISTING_PARTS, true));
    for (int part = 0; part < SHOW_LISTING_PARTS; ++part) {
        const std::filesystem::path file = pdfFolder / (std::string("Gala") + ListingPartInfo(part)->suffix);
        ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
        // qpdf --check exits with 0 only if it has neither errors nor warnings, so a mere warning
        // fails the test too.
        EXPECT_EQ(std::system(("qpdf --check '" + file.string() + "' >/dev/null 2>&1").c_str()), 0) << file;
    }
    // The folder was typed with a slash at its end and is kept without it.
    EXPECT_STREQ(setup.folders[SETUP_FOLDER_PDF], pdfFolder.c_str());
    // The settings' save keeps it at byte 3171 of ProgramSetup.bin.
    DesktopValues desktop{};
    ASSERT_EQ(SaveProgramSetup(desktop), 1);
    const std::string saved = FileText(setupFile);
    ASSERT_EQ(saved.size(), PROGRAM_SETUP_2035_SIZE);
    // Compares one byte more than the path, so the zero that ends it in the file is checked as
    // well.
    EXPECT_EQ(saved.substr(3171, pdfFolder.string().size() + 1), pdfFolder.string() + '\0');
}

// The folder the box starts in, and what a box without a choice leaves: no box line, no file, the
// kept folder as it was.
struct StartCase {
    // Becomes part of the test's name, where GoogleTest wants letters and digits without spaces.
    const char* name;
    bool keptFolderThere;  // the kept PDF folder exists
    bool chosen;           // the box answers with the listings folder
    // The opposite of keptFolderThere in all four cases: how the box is answered has no bearing on
    // where it starts.
    bool startsInDocuments;
};

class PrintShowStart : public PrintShow, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PrintShowStart, TheBoxStartsInTheKeptFolderOrInDocuments)
{
    const StartCase& c = GetParam();
    const std::filesystem::path kept = tree.Root() / "Kept";
    if (c.keptFolderThere)
        std::filesystem::create_directories(kept);
    std::strcpy(setup.folders[SETUP_FOLDER_PDF], kept.c_str());
    std::string start;
    // Fills in the folder even when it answers false, so a dialog that used the folder without
    // heeding the answer would fail the checks below.
    site.chooseFolder = [&](const std::string& from, std::string& folder) {
        start = from;
        folder = pdfFolder.string();
        return c.chosen;
    };
    CPrintShowDialog dialog(screen, site);
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); }, [&] { Click(dialog.Control(ui::IDOK)); });
    // A cancelled box brings no line to wait for, so there the recorded start folder alone shows
    // that the box was asked.
    steps.Then([&] { return !start.empty() && (!c.chosen || !Lines().empty()); },
               [&] { Click(dialog.Control(ui::IDCANCEL)); });
    steps.Start(60000);
    EXPECT_EQ(dialog.DoModal(nullptr), ui::IDCANCEL);
    EXPECT_EQ(start, c.startsInDocuments ? documents.string() : kept.string());
    // The file of part 0, which the dialog selects when it opens; no step here changes the combo.
    const std::filesystem::path file = pdfFolder / "Gala_PRINT_Cues.pdf";
    if (c.chosen) {
        EXPECT_EQ(Lines(), std::vector<std::string>{"info:\nImpression terminée."});
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_STREQ(setup.folders[SETUP_FOLDER_PDF], pdfFolder.c_str());
    } else {
        EXPECT_TRUE(Lines().empty());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_STREQ(setup.folders[SETUP_FOLDER_PDF], kept.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintShowStart,
                         ::testing::Values(StartCase{"KeptFolder", true, true, false},
                                           StartCase{"RemovedFolder", false, true, true},
                                           StartCase{"Cancelled", true, false, false},
                                           StartCase{"RemovedAndCancelled", false, false, true}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(PrintShow, AFolderThePdfCannotBeWrittenInGivesTheErrorBox)
{
    // This folder is never created. The dialog does not test the chosen folder itself, so the
    // error box comes from the print that fails to write there.
    site.chooseFolder = [&](const std::string&, std::string& folder) {
        folder = (tree.Root() / "gone").string();
        return true;
    };
    EXPECT_EQ(PrintOnceThenClose(), ui::IDCANCEL);
    EXPECT_EQ(Lines(), std::vector<std::string>{"error:\nErreur ou annulation d'impression."});
}

// A full disk under the listings folder: a tmpfs mounted over it in a mount namespace of this
// thread's own (the print runs on it), filled up. The print gives the error box and an earlier
// listing of that name stays as it was.
TEST_F(PrintShow, OnAFullDiskThePrintFailsAndAnEarlierListingStaysWhole)
{
    // A new mount namespace needs rights that the test's user may lack, hence the skip. Making the
    // whole tree private keeps the tmpfs from showing up in the rest of the system.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    ASSERT_EQ(mount("tmpfs", pdfFolder.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    // Unmounts in a destructor, so that the mount also goes when an ASSERT leaves the test early.
    // MNT_DETACH works even while a file in it is still open.
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{pdfFolder};
    const std::filesystem::path file = pdfFolder / "Gala_PRINT_Cues.pdf";
    const std::string earlier = "%PDF-1.4\n% an earlier listing of Gala\n" + std::string(3000, 'e') + "\n%%EOF\n";
    {
        // Must be written before the filler, which leaves no room for it.
        std::ofstream out(file, std::ios::binary);
        out << earlier;
        ASSERT_TRUE(out.flush());
    }
    {
        std::ofstream filler(pdfFolder / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'x');
        // The flush after each block matters: without it data could wait in the stream's buffer
        // and the full disk go unnoticed. With 256k there is room for fewer than 64 blocks of 4096
        // bytes, as the earlier listing takes some.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    site.chooseFolder = [&](const std::string&, std::string& folder) {
        folder = pdfFolder.string();
        return true;
    };
    EXPECT_EQ(PrintOnceThenClose(), ui::IDCANCEL);
    EXPECT_EQ(Lines(), std::vector<std::string>{"error:\nErreur ou annulation d'impression."});
    EXPECT_EQ(FileText(file), earlier);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(pdfFolder))
        left.insert(entry.path().filename().string());
    // Names the full contents of the folder, so a partial or temporary file left by the failed
    // print fails the test too.
    EXPECT_EQ(left, (std::set<std::string>{"Gala_PRINT_Cues.pdf", "filler"}));
}

}  // namespace
