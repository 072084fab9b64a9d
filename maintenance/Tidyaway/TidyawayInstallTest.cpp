// What scripts/install lists for the uninstaller, and the removal of exactly that list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "maintenance/Tidyaway/FolderRemoval.h"
#include "maintenance/Tidyaway/InstallManifest.h"
#include "platform/PlatformTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The scratch environment is handed to child processes through m_setting and the test's own
// process is left unchanged, so calls made here must name Prefix() themselves.
class InstalledFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("tidy-install");
        fs::create_directories(m_folder + "/home");
        m_setting.unsetEnv = {"XDG_DATA_HOME"};
        m_setting.setEnv = {"HOME=" + m_folder + "/home", "BREVANTOR_MACHINE_REG=" + m_folder + "/machine.reg",
                            "BREVANTOR_USER_REG=" + m_folder + "/user.reg",
                            "BREVANTOR_BUILD=" + std::string(std::getenv("BREVANTOR_BIN")) + "/.."};
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    // Returns both output streams whatever the outcome; callers look for "installed in" to tell
    // success. It can be called again over the same prefix, with whatever m_setting holds by then.
    std::string Install() const
    {
        const platform::test::CapturedRun run = platform::test::RunCapturing(
            {std::string(std::getenv("BREVANTOR_SOURCE")) + "/scripts/install", Prefix()}, m_setting);
        return run.out + run.err;
    }
    std::string Prefix() const { return m_folder + "/prefix"; }

    std::string m_folder;
    // A test may change this between two installs to give the script another environment.
    platform::test::RunSetting m_setting;
};

// Entries are compared as whole paths relative to the prefix, with no match on part of a path.
bool Lists(const InstallManifest& manifest, const std::string& entry)
{
    return std::find(manifest.entries.begin(), manifest.entries.end(), entry) != manifest.entries.end();
}

TEST_F(InstalledFolder, ListsWhatItMadeAndTheRemovalLeavesOnlyTheUsersFiles)
{
    const std::string out = Install();
    ASSERT_NE(out.find("installed in"), std::string::npos) << out;
    const InstallManifest manifest = ReadInstallManifest(Prefix());
    ASSERT_TRUE(manifest.ok) << manifest.error;
    // A sample by name, because the walk below would also pass over an install that made nothing.
    for (const char* entry : {"Brevantor", "bvreg", "help", "DroidSansMono.ttf", "Brevantor_4351_Handbook.pdf"})
        EXPECT_TRUE(Lists(manifest, entry)) << entry;
    // Every file and folder the install made is listed.
    for (const auto& item : fs::recursive_directory_iterator(Prefix())) {
        // A file inside a folder keeps the folder in its name, so x in help is looked up as
        // help/x.
        const std::string relative = fs::relative(item.path(), Prefix()).string();
        // The list need not name itself, yet the removal has to take it as well, since only the
        // user's file may be left at the end.
        if (relative != INSTALL_MANIFEST_NAME) {
            EXPECT_TRUE(Lists(manifest, relative)) << relative;
        }
    }
    // Written between the two installs, so the second one finds a foreign file in the folder.
    std::ofstream(Prefix() + "/my-notes.txt") << "mine";
    // A second install keeps the list whole and does not list the user's file.
    ASSERT_NE(Install().find("installed in"), std::string::npos);
    EXPECT_FALSE(Lists(ReadInstallManifest(Prefix()), "my-notes.txt"));

    const RemovalResult removal = RemoveListedProgramFiles(Prefix(), "Tidyaway", {});
    ASSERT_TRUE(removal.ok) << removal.error;
    std::vector<std::string> left;
    // The walk goes into subfolders and reports folders too, so an empty one left behind would
    // fail the comparison.
    for (const auto& item : fs::recursive_directory_iterator(Prefix()))
        left.push_back(fs::relative(item.path(), Prefix()).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"my-notes.txt"});
}

// A file that cannot be opened gives an empty text, so a missing menu entry fails the searches
// made in it.
std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The menu group "Kelmarin" holds the console and its three maintenance tools; the console's entry
// goes on the desktop the user-dirs file names, and only there; the maker's product page is stored
// only when the install is given one.
TEST_F(InstalledFolder, PutsTheProgramsInTheMenuGroupAndTheConsoleOnTheDesktop)
{
    const std::string home = m_folder + "/home";
    fs::create_directories(home + "/.config");
    fs::create_directories(home + "/Bureau");
    // The $HOME is written as it stands, for the install script to resolve against the scratch
    // home.
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    m_setting.setEnv.push_back("BREVANTOR_PRODUCT_PAGE=https://www.kelmarin.example/brevantor");
    ASSERT_NE(Install().find("installed in"), std::string::npos);
    const std::string group = home + "/.local/share/applications/Kelmarin/";
    for (const char* program : {"Brevantor", "Kitbench", "Tonepeg", "Tidyaway"}) {
        SCOPED_TRACE(program);
        const std::string entry = FileText(group + program + ".desktop");
        // The closing quote and line break are part of the search, so arguments after the
        // program's path would fail it.
        EXPECT_NE(entry.find("Exec=\"" + Prefix() + "/" + program + "\"\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("Categories=Utility;X-Kelmarin;\n"), std::string::npos) << entry;
    }
    // Two missing files would also compare equal; the loop above has already shown that the menu's
    // one has its text.
    EXPECT_EQ(FileText(home + "/Bureau/Brevantor.desktop"), FileText(group + "Brevantor.desktop"));
    EXPECT_FALSE(fs::exists(home + "/Brevantor.desktop"));
    // Run with the same setting as the install, so it reads the scratch registry files.
    const platform::test::CapturedRun page = platform::test::RunCapturing(
        {Prefix() + "/bvreg", "read", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion",
         "MakerProductPageAddress"},
        m_setting);
    EXPECT_EQ(page.out, "https://www.kelmarin.example/brevantor\n");

    // Without a desktop folder the home folder gets nothing; without a page none is stored.
    fs::remove(home + "/.config/user-dirs.dirs");
    // The first install's entry and registry file are removed; otherwise they would still be there
    // after the second and hide what it did.
    fs::remove(home + "/Bureau/Brevantor.desktop");
    fs::remove(m_folder + "/machine.reg");
    // Takes off the product page, which was the last variable added. Another one added after it
    // would be dropped in its place.
    m_setting.setEnv.pop_back();
    ASSERT_NE(Install().find("installed in"), std::string::npos);
    EXPECT_FALSE(fs::exists(home + "/Brevantor.desktop"));
    // The Bureau folder still exists, but no file names it as the desktop any more.
    EXPECT_FALSE(fs::exists(home + "/Bureau/Brevantor.desktop"));
    // A value that is not stored shows as an exit code other than 0.
    EXPECT_NE(platform::test::RunCapturing({Prefix() + "/bvreg", "read",
                                            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion",
                                            "MakerProductPageAddress"},
                                           m_setting)
                  .exitCode,
              0);
}

}  // namespace
