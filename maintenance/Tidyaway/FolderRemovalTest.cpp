/*
 * Runs the two removals, and the checks that choose which folders may be removed, against real
 * files in a scratch folder. A test builds its tree with the fixture's helpers, writes a list
 * where one is needed, makes the call and then looks at what is left on disk. Files beside the
 * install folder serve as witnesses: they must survive whatever links or lines point at them. The
 * parameterised fixtures derive from the same one and add a table of cases.
 */
#include "maintenance/Tidyaway/FolderRemoval.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "maintenance/Tidyaway/UninstallFolders.h"
#include "platform/PlatformTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A scratch install folder "install" beside an "outside" folder the removal must never touch.
class ScratchTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_base = fs::path(platform::test::ScratchFolder()) / platform::test::UniqueName("tidyaway");
        fs::create_directories(Install());
        fs::create_directories(Outside());
        File(Outside() / "target", "kept");
        // Named like the listed help/index.html, so a removal that followed a link from help to
        // this folder would delete this very file.
        File(Outside() / "index.html", "kept");
    }
    void TearDown() override
    {
        // The error code overload does not throw on a failed cleanup, which therefore cannot turn
        // a passed test into a failed one.
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
    }

    fs::path Install() const { return m_base / "install"; }
    fs::path Outside() const { return m_base / "outside"; }
    static void File(const fs::path& path, const std::string& text = "x")
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Writes the text as it is, so callers supply the line ends. A test that never calls this has
    // no list.
    void Manifest(const std::string& text) const { std::ofstream(Install() / "InstallManifest.txt") << text; }
    // The usual install: a program, the uninstaller, a library and the help folder.
    void UsualInstall() const
    {
        // These five files and their folders have to match USUAL_LIST; one left out of the list
        // would keep the install folder from going.
        File(Install() / "Brevantor");
        File(Install() / "Tidyaway");
        File(Install() / "libShowlift.so");
        File(Install() / "help" / "index.html");
        File(Install() / "help" / "de" / "index.html");
    }
    // Looks at the link itself. With fs::exists a dangling link would count as gone although it is
    // still in the folder.
    static bool Exists(const fs::path& path) { return fs::symlink_status(path).type() != fs::file_type::not_found; }

    fs::path m_base;
};

// Folders stand before their content here, so removing in the order of the list would find help
// still full; the tests rely on the sorting.
const char* const USUAL_LIST =
    "Brevantor\nTidyaway\nlibShowlift.so\nhelp\nhelp/index.html\nhelp/de\nhelp/de/index.html\n";

TEST_F(ScratchTree, RemovesEveryListedEntryAndTheFolder)
{
    UsualInstall();
    Manifest(USUAL_LIST);
    const RemovalResult result = RemoveListedProgramFiles(Install(), "Tidyaway", {});
    EXPECT_TRUE(result.ok) << result.error;
    // The folder can only go once it is empty, so this also shows that the list and the
    // uninstaller were removed.
    EXPECT_FALSE(Exists(Install()));
    EXPECT_TRUE(Exists(Outside() / "target"));
}

TEST_F(ScratchTree, KeepsUnlistedFilesAndTheFoldersHoldingThem)
{
    UsualInstall();
    // One unlisted file holds two folders: help/de is not empty, and therefore neither is help.
    // Both are passed over without a failure.
    File(Install() / "help" / "de" / "mine.txt");
    Manifest(USUAL_LIST);
    EXPECT_TRUE(RemoveListedProgramFiles(Install(), "Tidyaway", {}).ok);
    EXPECT_TRUE(Exists(Install() / "help" / "de" / "mine.txt"));
    EXPECT_FALSE(Exists(Install() / "help" / "de" / "index.html"));
    EXPECT_FALSE(Exists(Install() / "Brevantor"));
    EXPECT_FALSE(Exists(Install() / "InstallManifest.txt"));
    EXPECT_FALSE(Exists(Install() / "Tidyaway"));
}

TEST_F(ScratchTree, KeepsTheNamedEntriesAndSucceedsOnMissingOnes)
{
    UsualInstall();
    File(Install() / "brevantor-syshelper");
    // The two missing entries end at different steps: never-made is not found in the root itself,
    // while help/gone/deeper already fails at opening its parent help/gone.
    Manifest(std::string(USUAL_LIST) + "brevantor-syshelper\nnever-made\nhelp/gone/deeper\n");
    EXPECT_TRUE(RemoveListedProgramFiles(Install(), "Tidyaway", {"brevantor-syshelper"}).ok);
    EXPECT_TRUE(Exists(Install() / "brevantor-syshelper"));
    EXPECT_FALSE(Exists(Install() / "Brevantor"));
}

// A list naming anything outside the folder removes nothing at all, also what it lists before.
struct RefusedList {
    const char* name;
    std::string line;
};

class RefusedLists : public ScratchTree, public ::testing::WithParamInterface<RefusedList> {};

TEST_P(RefusedLists, FailTheStepAndRemoveNothing)
{
    UsualInstall();
    // This is what ../x reaches from the install folder, so the line names a file that could
    // really be lost.
    File(m_base / "x");
    // The absolute path depends on the scratch folder, which is unknown when the table of cases is
    // built; @outside is replaced by it here.
    std::string line = GetParam().line;
    if (line == "@outside")
        line = (Outside() / "target").string();
    // The bad line comes after seven good ones. A check made line by line during the removal would
    // already have deleted those, so a count of 0 shows that checking comes first.
    Manifest(std::string(USUAL_LIST) + line + "\n");
    const RemovalResult result = RemoveListedProgramFiles(Install(), "Tidyaway", {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.removed, 0);
    for (const char* kept : {"Brevantor", "Tidyaway", "libShowlift.so", "help/de/index.html", "InstallManifest.txt"})
        EXPECT_TRUE(Exists(Install() / kept)) << kept;
    EXPECT_TRUE(Exists(m_base / "x"));
    EXPECT_TRUE(Exists(Outside() / "target"));
}

INSTANTIATE_TEST_SUITE_P(Lines, RefusedLists,
                         ::testing::Values(RefusedList{"Climbing", "../x"}, RefusedList{"Absolute", "@outside"},
                                           RefusedList{"EmptyPart", "help//de"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScratchTree, RemovesAListedLinkAndKeepsItsTarget)
{
    UsualInstall();
    fs::remove(Install() / "libShowlift.so");
    fs::create_symlink(Outside() / "target", Install() / "libShowlift.so");
    Manifest(USUAL_LIST);
    EXPECT_TRUE(RemoveListedProgramFiles(Install(), "Tidyaway", {}).ok);
    EXPECT_FALSE(Exists(Install() / "libShowlift.so"));
    EXPECT_TRUE(Exists(Outside() / "target"));
}

TEST_F(ScratchTree, NeverRemovesThroughALinkedFolder)
{
    UsualInstall();
    fs::remove_all(Install() / "help");
    // The listed help/index.html would now lead to outside/index.html. Opening help as its parent
    // is refused, so only the link goes, through the entry help.
    fs::create_symlink(Outside(), Install() / "help");
    Manifest(USUAL_LIST);
    EXPECT_TRUE(RemoveListedProgramFiles(Install(), "Tidyaway", {}).ok);
    EXPECT_FALSE(Exists(Install() / "help"));
    EXPECT_TRUE(Exists(Outside() / "index.html"));
}

TEST_F(ScratchTree, FailsWithoutAList)
{
    UsualInstall();
    // The removal returns when reading the list fails, before it opens the folder.
    EXPECT_FALSE(RemoveListedProgramFiles(Install(), "Tidyaway", {}).ok);
    EXPECT_TRUE(Exists(Install() / "Brevantor"));
}

TEST_F(ScratchTree, RefusesAListThatIsALink)
{
    UsualInstall();
    // The target holds a valid list, so the link is the only ground for the refusal.
    std::ofstream(Outside() / "list") << USUAL_LIST;
    fs::create_symlink(Outside() / "list", Install() / "InstallManifest.txt");
    EXPECT_FALSE(RemoveListedProgramFiles(Install(), "Tidyaway", {}).ok);
    EXPECT_TRUE(Exists(Install() / "Brevantor"));
}

TEST_F(ScratchTree, TreeRemovalTakesLinksNotTheirTargets)
{
    const fs::path shows = m_base / "Brevantor";
    File(shows / "Setup" / "QZVER.bin");
    File(shows / "Shows" / "a.bvw");
    // One link to a folder inside the tree and one to a file at its top: both must be unlinked as
    // links, without descending into the first.
    fs::create_symlink(Outside(), shows / "Shows" / "elsewhere");
    fs::create_symlink(Outside() / "target", shows / "file-link");
    const RemovalResult result = RemoveFolderTree(shows);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(Exists(shows));
    EXPECT_TRUE(Exists(Outside() / "target"));
    EXPECT_TRUE(Exists(Outside() / "index.html"));
}

TEST_F(ScratchTree, TreeRemovalOfAMissingFolderSucceedsAndOfALinkFails)
{
    EXPECT_TRUE(RemoveFolderTree(m_base / "none").ok);
    fs::create_symlink(Outside(), m_base / "link");
    EXPECT_FALSE(RemoveFolderTree(m_base / "link").ok);
    EXPECT_TRUE(Exists(Outside() / "target"));
}

// The user data step removes only a show data tree: never the root, the home folder or above it,
// nor the install folder.
struct UserDataCase {
    const char* name;
    std::string folder;  // relative to the scratch base, or "/"
    bool removable;
};

class UserDataFolders : public ScratchTree, public ::testing::WithParamInterface<UserDataCase> {};

TEST_P(UserDataFolders, AreRemovableOnlyWhenTheyHoldShowData)
{
    const fs::path home = m_base / "home";
    // The home folder, the one above it and the install folder get a version file as well, so
    // their refusal must come from where they are and not from a missing file. Only home/Other
    // exists without one.
    File(home / "Brevantor" / "Setup" / "QZVER.bin");
    File(home / "Setup" / "QZVER.bin");
    File(home / "Other" / "file");
    File(Install() / "Setup" / "QZVER.bin");
    File(m_base / "Setup" / "QZVER.bin");
    fs::create_symlink(home / "Brevantor", home / "Linked");
    // The empty folder of AboveHome gives the scratch base itself, with a slash at its end.
    const std::string folder = GetParam().folder == "/" ? "/" : (m_base / GetParam().folder).string();
    EXPECT_EQ(IsRemovableUserDataFolder(folder, home, Install()), GetParam().removable);
}

INSTANTIATE_TEST_SUITE_P(Folders, UserDataFolders,
                         ::testing::Values(UserDataCase{"ShowTree", "home/Brevantor", true},
                                           UserDataCase{"Root", "/", false}, UserDataCase{"Home", "home", false},
                                           UserDataCase{"AboveHome", "", false},
                                           UserDataCase{"InstallFolder", "install", false},
                                           UserDataCase{"WithoutVersionFile", "home/Other", false},
                                           UserDataCase{"Missing", "home/None", false},
                                           UserDataCase{"Link", "home/Linked", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScratchTree, InstallFolderIsTheProgramsOwnHoldingTheList)
{
    UsualInstall();
    UninstallFolderSources sources;
    sources.programFolder = Install();
    sources.installDirectory = Install();
    sources.userMainFolder = (m_base / "home" / "Brevantor").string();
    sources.homeFolder = (m_base / "home").string();
    EXPECT_FALSE(ResolveUninstallFolders(sources)) << "no list";
    Manifest(USUAL_LIST);
    const auto folders = ResolveUninstallFolders(sources);
    ASSERT_TRUE(folders);
    // Compared with the canonical path because the scratch folder may itself lie behind a link.
    EXPECT_EQ(folders->installFolder, fs::canonical(Install()).string());
    EXPECT_EQ(folders->menuGroup, sources.homeFolder + "/.local/share/applications/Kelmarin");
    // Now the program's folder differs from the install directory, which still holds its list.
    sources.programFolder = Outside();
    EXPECT_FALSE(ResolveUninstallFolders(sources)) << "another program's folder";
}

}  // namespace
