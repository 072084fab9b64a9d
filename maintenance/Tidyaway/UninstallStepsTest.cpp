/*
 * Runs the file removals on a scratch home folder and then looks at what is left on disk.
 * UninstallHome builds the tree before each test and deletes it afterwards; UserDataStep points
 * the settings at different folders in it, and HelperRemovals adds a script that takes the place
 * of pkexec. The file names in SetUp matter, because the removals look for some of them.
 */
#include "maintenance/Tidyaway/UninstallSteps.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/PlatformTestSupport.h"

namespace fs = std::filesystem;

namespace {

TEST(UninstallStepChoice, CountsTheChosenSteps)
{
    EXPECT_EQ(ChosenStepCount(UninstallStepFlags(false, false)), 4);
    EXPECT_EQ(ChosenStepCount(UninstallStepFlags(true, false)), 5);
    EXPECT_EQ(ChosenStepCount(UninstallStepFlags(false, true)), 5);
    // The value is checked as well as the count, since either box alone gives five steps.
    EXPECT_EQ(UninstallStepFlags(false, true), 0x2Fu);
    EXPECT_EQ(ChosenStepCount(UninstallStepFlags(true, true)), 6);
}

// A home with an install folder, the show data, the menu group and the desktop.
class UninstallHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = fs::path(platform::test::ScratchFolder()) / platform::test::UniqueName("tidy-home");
        // This file is what lets the folder pass IsRemovableUserDataFolder.
        File(m_home / "Brevantor" / "Setup" / "QZVER.bin");
        File(m_home / "Brevantor" / "Shows" / "a.bvw");
        File(m_home / "opt" / "Brevantor" / "Brevantor");
        File(m_home / "opt" / "Brevantor" / "brevantor-syshelper");
        File(m_home / "opt" / "Brevantor" / "Tidyaway");
        // ofstream creates no folders, so this relies on the File calls above having made
        // opt/Brevantor.
        std::ofstream(m_home / "opt" / "Brevantor" / "InstallManifest.txt")
            << "Brevantor\nbrevantor-syshelper\nTidyaway\n";
        File(m_home / ".local" / "share" / "applications" / "Kelmarin" / "Tonepeg.desktop");
        File(m_home / "Desktop" / "Brevantor.desktop");
        File(m_home / "Desktop" / "Other.desktop");
        // The steps expect a real path here, as ResolveUninstallFolders delivers; canonical throws
        // for a missing path, so the tree has to exist first.
        m_folders.installFolder = fs::canonical(m_home / "opt" / "Brevantor");
        m_folders.userDataFolder = m_home / "Brevantor";
        m_folders.homeFolder = m_home;
        m_folders.menuGroup = m_home / ".local" / "share" / "applications" / "Kelmarin";
        m_folders.desktopFolder = m_home / "Desktop";
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }
    static void File(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }

    fs::path m_home;
    UninstallFolders m_folders;
};

TEST_F(UninstallHome, MenuGroupAndDesktopEntryGoOtherEntriesStay)
{
    EXPECT_TRUE(RemoveMenuAndDesktopEntries(m_folders).ok);
    EXPECT_FALSE(fs::exists(m_folders.menuGroup));
    EXPECT_FALSE(fs::exists(m_home / "Desktop" / "Brevantor.desktop"));
    EXPECT_TRUE(fs::exists(m_home / "Desktop" / "Other.desktop"));
    EXPECT_TRUE(RemoveMenuAndDesktopEntries(m_folders).ok) << "a second run finds nothing and succeeds";
}

// The helper is the only program file kept; the uninstaller's own file goes although the folder
// stays.
TEST_F(UninstallHome, TheHelperStaysWhileItsPolicyIsInstalled)
{
    EXPECT_TRUE(RemoveProgramFilesStep(m_folders, true).ok);
    EXPECT_TRUE(fs::exists(m_home / "opt" / "Brevantor" / "brevantor-syshelper"));
    EXPECT_FALSE(fs::exists(m_home / "opt" / "Brevantor" / "Brevantor"));
    EXPECT_FALSE(fs::exists(m_home / "opt" / "Brevantor" / "Tidyaway"));
}

// The list does not name InstallManifest.txt, yet the folder must be gone, so the step has to
// remove the list as well.
TEST_F(UninstallHome, WithoutThePolicyTheInstallFolderGoesWhole)
{
    EXPECT_TRUE(RemoveProgramFilesStep(m_folders, false).ok);
    EXPECT_FALSE(fs::exists(m_home / "opt" / "Brevantor"));
}

// The user data step with the settings naming one folder or another: only the show data tree goes.
struct UserDataStepCase {
    const char* name;
    std::string folder;  // relative to the home, "/" or "" for the home itself
    bool ok;
};

// UninstallHome already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class UserDataStep : public UninstallHome, public ::testing::WithParamInterface<UserDataStepCase> {};

TEST_P(UserDataStep, RemovesOnlyAShowDataTree)
{
    const std::string& folder = GetParam().folder;
    // The empty name is mapped to m_home itself, because m_home / "" would end in a slash.
    m_folders.userDataFolder = folder == "/" ? fs::path("/") : folder.empty() ? m_home : m_home / folder;
    const RemovalResult result = RemoveUserDataStep(m_folders);
    EXPECT_EQ(result.ok, GetParam().ok) << result.error;
    // The show file may vanish only in the ShowData row. The Missing row also succeeds, but must
    // leave it alone.
    EXPECT_EQ(fs::exists(m_home / "Brevantor" / "Shows" / "a.bvw"), folder != "Brevantor");
    EXPECT_TRUE(fs::exists(m_home / "opt" / "Brevantor" / "Brevantor"));
    EXPECT_TRUE(fs::exists(m_home / "Desktop" / "Other.desktop"));
}

// Missing succeeds because the folder is absent. Home, Root and InstallFolder are refused for
// their place in the tree, and NoVersionFile because Desktop holds no Setup/QZVER.bin.
INSTANTIATE_TEST_SUITE_P(Folders, UserDataStep,
                         ::testing::Values(UserDataStepCase{"ShowData", "Brevantor", true},
                                           UserDataStepCase{"Missing", "Gone", true},
                                           UserDataStepCase{"Home", "", false}, UserDataStepCase{"Root", "/", false},
                                           UserDataStepCase{"NoVersionFile", "Desktop", false},
                                           UserDataStepCase{"InstallFolder", "opt/Brevantor", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The helper's removals through a stand-in pkexec that notes its arguments and ends with the code
// the command's name gives ("fail" in it: 1).
class HelperRemovals : public UninstallHome {
protected:
    std::string Pkexec() const
    {
        const fs::path script = m_home / "pkexec";
        // The script's first argument is the helper and the second the command, hence the test on
        // $2. It appends to the file, so Ran returns the calls of the whole test. The temporary
        // stream is closed at the end of the statement, before the script can be run.
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << (m_home / "ran").string()
                              << "'\ncase \"$2\" in *fail*) exit 1 ;; esac\nexit 0\n";
        // A newly written file is not executable, and the script is started as a program.
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }
    std::string Ran() const
    {
        // Before the first call there is no such file, and the result is an empty string.
        std::ifstream in(m_home / "ran");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(HelperRemovals, RunOnlyForExistingFilesAndNeedExitCodeZero)
{
    // Any existing file will do as the rule: the script deletes nothing, so it is still there for
    // the second call.
    const std::string rule = (m_home / "Desktop" / "Other.desktop").string();
    const std::string none = (m_home / "none").string();
    EXPECT_TRUE(RunHelperRemovals(Pkexec(), "/opt/helper", {{"remove-ftdi-rule", rule}, {"remove-policy", none}}).ok);
    EXPECT_EQ(Ran(), "/opt/helper remove-ftdi-rule\n");
    // The second removal names an existing file too, so only the failure before it can explain why
    // it is not in the log.
    const RemovalResult failed =
        RunHelperRemovals(Pkexec(), "/opt/helper", {{"remove-fail", rule}, {"remove-policy", rule}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(Ran(), "/opt/helper remove-ftdi-rule\n/opt/helper remove-fail\n") << "stops at the failure";
}

}  // namespace
