// The program settings file: both layouts, the sizes refused, the working copies in the two folder
// trees, the help topic across a restart, a save killed mid-way, and the environment under an
// address-space limit.
#include "console/desktop/DesktopGlobals.h"
#include "console/sysinit/ProgramSetup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "console/sysinit/SysInitTestFixture.h"
#include "platform/AtomicFile.h"
#include "platform/Process.h"

namespace {

using namespace sysinit_test;

std::string Text(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    std::string text;
    for (std::size_t i = offset; i < bytes.size() && bytes[i] != 0; ++i)
        text.push_back(static_cast<char>(bytes[i]));
    return text;
}

class ProgramSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(site.root.empty());
        ASSERT_TRUE(site.showliftLoaded) << site.showliftError;
    }
    SysInitSite site;
};

// The older layout: read through Showlift's conversion, the ten folders moved to 822, the paths of
// the Windows-path option empty, the speeds zero; the file keeps its size until the release writes
// the current layout.
TEST_F(ProgramSetupTest, TheOlderLayoutIsConvertedAndWrittenInTheCurrentOneAtTheRelease)
{
    ProgramSetup2029 old{};
    old.autoSave = 1;
    old.startWord = 0x00A80201;
    old.helpLastTopic = 1;
    std::strcpy(old.lastHelpTopic, "Layers.html");
    old.quitSaveShow = 1;
    std::strcpy(old.folders[SETUP_FOLDER_LAST_SHOW_NAME], "Gala");
    std::strcpy(old.folders[SETUP_FOLDER_BACKUP], "/media/backup");
    old.reserved2908 = 77;
    std::memset(old.reserved2912, 0xEE, sizeof old.reserved2912);
    WriteBytes(site.setupPath, &old, sizeof old);

    ASSERT_EQ(LoadProgramSetup(), 1);
    EXPECT_EQ(fs::file_size(site.setupPath), PROGRAM_SETUP_2029_SIZE) << "reading never rewrites";
    EXPECT_EQ(SystemInit().ProgramSetup.autoSave, 1);
    EXPECT_EQ(SystemInit().ProgramSetup.startAction, 1);
    EXPECT_EQ(SystemInit().ProgramSetup.sound, 0xA8);
    EXPECT_STREQ(SystemInit().ProgramSetup.folders[SETUP_FOLDER_LAST_SHOW_NAME], "Gala");
    EXPECT_STREQ(SystemInit().ProgramSetup.folders[SETUP_FOLDER_BACKUP], "/media/backup");
    EXPECT_EQ(SystemInit().ProgramSetup.reserved292, 77);
    EXPECT_STREQ(SystemInit().ProgramSetup.lastShowNameAlt, "");
    EXPECT_STREQ(SystemInit().ProgramSetup.showsFolderAlt, "");
    EXPECT_EQ(SystemInit().ProgramSetup.channelEditorSpeed, 0);
    TakeHelpSettings(site.desktop);
    ASSERT_EQ(CopyWorkingNamesIn(site.documents), 1);
    ConsoleSetupFolders().CurrentSetupFolders = &ConsoleSetupFolders().SetupFoldersMain;

    ASSERT_EQ(SaveProgramSetupAtRelease(site.desktop), 1);
    const std::vector<uint8_t> saved = ReadBytes(site.setupPath);
    ASSERT_EQ(saved.size(), PROGRAM_SETUP_2035_SIZE);
    EXPECT_EQ(Text(saved, 822), "Gala");
    EXPECT_EQ(Text(saved, 822 + 5 * 261), "/media/backup");
    EXPECT_EQ(Text(saved, 12), "Layers.html");
    EXPECT_TRUE(std::all_of(saved.begin() + 3432, saved.end(), [](uint8_t b) { return b == 0; }));
}

// Any size but the two layouts, or no file at all, fails the load and changes nothing.
TEST_F(ProgramSetupTest, OtherSizesAndAMissingFileAreRefusedUntouched)
{
    const struct {
        const char* name;
        long size;  // -1: no file; -2: a folder in its place
    } rows[] = {{"3500 bytes", 3500}, {"3963 bytes", 3963}, {"3965 bytes", 3965},
                {"empty", 0},         {"missing", -1},      {"a folder", -2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code error;
        fs::remove_all(site.setupPath, error);
        std::vector<uint8_t> bytes(row.size > 0 ? static_cast<std::size_t>(row.size) : 0, 0x41);
        if (row.size >= 0)
            WriteBytes(site.setupPath, bytes.data(), bytes.size());
        else if (row.size == -2)
            fs::create_directory(site.setupPath);
        SystemInit().ProgramSetup = {};
        SystemInit().ProgramSetup.autoSave = 12345;
        EXPECT_EQ(LoadProgramSetup(), 0);
        EXPECT_EQ(SystemInit().ProgramSetup.autoSave, 12345) << "the record was changed";
        EXPECT_FALSE(ProgramSetupLoaded());
        if (row.size >= 0) {
            EXPECT_EQ(ReadBytes(site.setupPath), bytes);
        }
    }
}

// A save before the settings were read writes nothing: a zeroed record never replaces the
// operator's file.
TEST_F(ProgramSetupTest, NoSaveBeforeTheSettingsWereRead)
{
    const ProgramSetup2035 written = site.WriteCurrentSetup();
    ConsoleSetupFolders().CurrentSetupFolders = &ConsoleSetupFolders().SetupFoldersMain;
    EXPECT_EQ(SaveProgramSetup(site.desktop), 0);
    EXPECT_EQ(SaveProgramSetupAtRelease(site.desktop), 0);
    const std::vector<uint8_t> bytes = ReadBytes(site.setupPath);
    ASSERT_EQ(bytes.size(), sizeof written);
    EXPECT_EQ(std::memcmp(bytes.data(), &written, sizeof written), 0);
}

// The working copies: the last show of each tree with its paths, the shows folder of the
// Windows-path option (the Documents folder while none is saved), and back into the record.
TEST_F(ProgramSetupTest, WorkingCopiesFillBothTreesAndGoBack)
{
    ProgramSetup2035 record = site.WriteCurrentSetup("Gala");
    ASSERT_EQ(LoadProgramSetup(), 1);
    std::strcpy(SystemInit().ProgramSetup.lastShowNameAlt, "Tour");
    ASSERT_EQ(CopyWorkingNamesIn(site.documents), 1);
    EXPECT_STREQ(ConsoleSetupFolders().SetupFoldersMain.showName, "Gala");
    EXPECT_EQ(std::string(ConsoleSetupFolders().SetupFoldersMain.showFilePath), site.main + "/Shows/Gala.bvw");
    EXPECT_EQ(std::string(ConsoleSetupFolders().SetupFoldersMain.showSubFolderPath), site.main + "/Shows/Gala");
    EXPECT_EQ(std::string(ConsoleSetupFolders().SetupFoldersAlt.showsFolder), site.documents)
        << "field 561 empty: Documents";
    EXPECT_EQ(std::string(ConsoleSetupFolders().SetupFoldersAlt.showFilePath), site.documents + "/Tour.bvw");

    // The operator opens another show through the Windows-path option, then the settings are saved.
    site.desktop.StartOptions = START_OPTION_WINDOWS_PATHS;
    ConsoleSetupFolders().CurrentSetupFolders = &ConsoleSetupFolders().SetupFoldersAlt;
    std::strcpy(ConsoleSetupFolders().SetupFoldersAlt.showName, "Revue");
    std::strcpy(ConsoleSetupFolders().SetupFoldersAlt.showsFolder, "/srv/shows");
    ASSERT_EQ(SaveProgramSetup(site.desktop), 1);
    std::vector<uint8_t> saved = ReadBytes(site.setupPath);
    ASSERT_EQ(saved.size(), PROGRAM_SETUP_2035_SIZE);
    EXPECT_EQ(Text(saved, 300), "Revue");
    EXPECT_EQ(Text(saved, 561), "/srv/shows");
    EXPECT_EQ(Text(saved, 822), "Gala");
    EXPECT_EQ(saved[3436], record.channelEditorSpeed);

    // A saved shows folder is taken as it is; a show path beyond 260 characters names no show.
    const std::string longFolder = "/" + std::string(250, 'f');
    ForgetProgramSetup();
    ASSERT_EQ(LoadProgramSetup(), 1);
    platform::CopyToField(SystemInit().ProgramSetup.showsFolderAlt, sizeof SystemInit().ProgramSetup.showsFolderAlt,
                          longFolder);
    std::memset(&ConsoleSetupFolders().SetupFoldersAlt.showName, 0, 3 * SETUP_PATH_SIZE);
    ASSERT_EQ(CopyWorkingNamesIn(site.documents), 1);
    EXPECT_EQ(std::string(ConsoleSetupFolders().SetupFoldersAlt.showsFolder), longFolder);
    EXPECT_STREQ(ConsoleSetupFolders().SetupFoldersAlt.showName, "");
    EXPECT_STREQ(ConsoleSetupFolders().SetupFoldersAlt.showFilePath, "");
    // No Documents folder and none saved: the environment cannot choose the shows folder.
    std::memset(SystemInit().ProgramSetup.showsFolderAlt, 0, sizeof SystemInit().ProgramSetup.showsFolderAlt);
    EXPECT_EQ(CopyWorkingNamesIn(""), 0);
}

// "Help : Open last topic" and the last topic come from the record and go back with each save, so
// the last help page survives a restart; a topic longer than 260 characters is cut.
TEST_F(ProgramSetupTest, TheLastHelpTopicSurvivesARestart)
{
    ProgramSetup2035 record{};
    record.helpLastTopic = 1;
    std::strcpy(record.lastHelpTopic, "Layers.html");
    WriteBytes(site.setupPath, &record, sizeof record);
    ASSERT_EQ(LoadProgramSetup(), 1);
    TakeHelpSettings(site.desktop);
    EXPECT_TRUE(site.desktop.HelpOpenLastTopic);
    EXPECT_STREQ(site.desktop.LastHelpTopic, "Layers.html");

    std::strcpy(site.desktop.LastHelpTopic, "Cues.html");  // the help window showed another page
    ConsoleSetupFolders().CurrentSetupFolders = &ConsoleSetupFolders().SetupFoldersMain;
    ASSERT_EQ(CopyWorkingNamesIn(site.documents), 1);
    ASSERT_EQ(SaveProgramSetup(site.desktop), 1);
    // The next run.
    ForgetProgramSetup();
    site.desktop.HelpOpenLastTopic = false;
    std::memset(site.desktop.LastHelpTopic, 0, sizeof site.desktop.LastHelpTopic);
    ASSERT_EQ(LoadProgramSetup(), 1);
    TakeHelpSettings(site.desktop);
    EXPECT_TRUE(site.desktop.HelpOpenLastTopic);
    EXPECT_STREQ(site.desktop.LastHelpTopic, "Cues.html");

    std::memset(record.lastHelpTopic, 'p', sizeof record.lastHelpTopic);  // no terminator at all
    WriteBytes(site.setupPath, &record, sizeof record);
    ForgetProgramSetup();
    ASSERT_EQ(LoadProgramSetup(), 1);
    TakeHelpSettings(site.desktop);
    EXPECT_EQ(std::strlen(site.desktop.LastHelpTopic), 260u);
}

// A save killed at any moment leaves the old file or the new one, whole: never a short or mixed
// record.
TEST_F(ProgramSetupTest, AKilledSaveKeepsAWholeFile)
{
    std::mt19937 random(12345);
    int torn = 0, seenNew = 0;
    for (int round = 0; round < 12; ++round) {
        site.WriteCurrentSetup();
        platform::ChildProcess peer;
        ASSERT_TRUE(peer.Spawn({BuiltProgramFolder() + "/../tests/sysinit_peer", "save", site.applData,
                                BuiltLibraryFolder() + "/libShowlift.so"}));
        // Saving once the first save has landed.
        bool saving = false;
        for (int i = 0; i < 1000 && !saving && peer.IsRunning(); ++i) {
            const std::vector<uint8_t> now = ReadBytes(site.setupPath);
            saving = now.size() == PROGRAM_SETUP_2035_SIZE && now[3439] != 0;
            if (!saving)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(saving) << "the peer never saved";
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        peer.Kill(SIGKILL);
        peer.Wait(5000);
        const std::vector<uint8_t> bytes = ReadBytes(site.setupPath);
        ASSERT_EQ(bytes.size(), PROGRAM_SETUP_2035_SIZE) << "round " << round;
        const uint8_t mark = bytes[3439];
        if (!std::all_of(bytes.begin() + 3439, bytes.end(), [&](uint8_t b) { return b == mark; }))
            ++torn;
        if (mark > 1)
            ++seenNew;
        EXPECT_EQ(Text(bytes, 822), "Gala");
    }
    EXPECT_EQ(torn, 0);
    EXPECT_GT(seenNew, 0) << "no kill came after more than one save";
    platform::RemoveLeftTemporaryFiles(site.setupPath);
}

// Under an address-space limit too small for the show tables the environment step fails and
// leaves nothing mapped.
TEST_F(ProgramSetupTest, TooSmallAnAddressSpaceFailsTheEnvironmentWithNothingLeftMapped)
{
    if (!fs::exists("/usr/bin/prlimit"))
        GTEST_SKIP() << "prlimit is not installed";
    const std::string peer = BuiltProgramFolder() + "/../tests/sysinit_peer";
    platform::test::CapturedRun size = platform::test::RunCapturing({peer, "size"});
    ASSERT_EQ(size.exitCode, 0) << size.err;
    const long long base = std::atoll(size.out.c_str());
    ASSERT_GT(base, 0);
    // Room for the program and a little more, far less than the tables' 375 MB.
    const long long limit = base + 64LL * 1024 * 1024;
    platform::test::CapturedRun run =
        platform::test::RunCapturing({"/usr/bin/prlimit", "--as=" + std::to_string(limit), peer, "environment"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int result = -1;
    char areas[16] = {};
    long long growth = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "result=%d areas=%15s growth=%lld", &result, areas, &growth), 3) << run.out;
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(areas, "null");
    EXPECT_LT(growth, 1024 * 1024) << "the tables mapped before the failure were not all freed";
}

}  // namespace
