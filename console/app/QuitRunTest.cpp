// The quit of the installed console, played from outside: the Quit button, the quit dialog answered
// with its keys (xdotool), the files the quit leaves (sha256), the exit's power-off at a stand-in
// logind, and the console's ports closed afterwards. The show: cue 1 (3.0 s) brings channel 1 to
// 255.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/exitactions/testsupport/Login1StandIn.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PlatformTestSupport.h"
#include "platform/testsupport/ShellOutput.h"
#include "screenpack/FacepackIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::ConsoleSession;
using consoletest::TransportLine;
using consoletest::WaitFor;

class QuitRunTest : public consoletest::TestModeConsoleTest<QuitRunTest> {
public:
    static constexpr const char* MARK = "qrt";
    static constexpr const char* FOLDER = "bv quit";

protected:
    static void SetUpTestSuite()
    {
        TestModeConsoleTest::SetUpTestSuite();
        if (!site->Ready())
            return;
        showFile = site->UserMainFolder() + "/Shows/Quit.bvw";
        showWritten = consoletest::WriteShowByCorerun(*site, showFile, "cue 1 30 1=255\n");
    }
    void SetUp() override
    {
        TestModeConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(showWritten) << "corerun did not write " << showFile;
        ASSERT_TRUE(consoletest::OpenShowAtStart(*site, "Quit"));
    }
    void TearDown() override { EndConsolesLeft(); }
    // The quit's program settings: "Quit : Save Show" and "Prompt : Save Show".
    void SaveSettings(int quitSaveShow, int promptSaveShow)
    {
        ASSERT_EQ(
            consoletest::RunQuiet({BuiltProgramFolder() + "/progsetup", ProgramSetupFile(), "set", "quitSaveShow",
                                   std::to_string(quitSaveShow), "promptSaveShow", std::to_string(promptSaveShow)}),
            0);
    }
    // The console on its show, the start dialog's answering over.
    void Open(ConsoleSession& console)
    {
        ASSERT_GT(console.Pid(), 0);
        ASSERT_TRUE(console.WaitTransport(
            0, [](const TransportLine& t) { return t.current == 0 && t.next == 1; }, 120000))
            << console.Err();
        ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 30000)) << console.Err();
        console.EndAnswering();
    }
    // Clicks Quit and answers the quit dialog with keys.
    static void ClickQuitAnswering(ConsoleSession& console, const std::string& keys)
    {
        std::atomic<bool> running{true};
        std::thread answer([&] {
            consoletest::AnswerWindows({consoletest::Answer{consoletest::QUIT_DIALOG_TITLE, keys}}, running);
        });
        console.Click(facepack::IDC_MAIN_QUIT);
        answer.join();
    }
    static std::string ProgramSetupFile() { return site->UserMainFolder() + "/System/ApplData/ProgramSetup.bin"; }
    static std::string LastBackupInfo() { return site->UserMainFolder() + "/System/LastBackup/[LastBackup].bin"; }
    // Every file of the user's folders with its sha256, one a line, sorted.
    static std::string Digests()
    {
        return platform::testing::ShellOutput("cd '" + site->UserMainFolder() +
                                              "' && find . -type f -print0 | sort -z | xargs -0 sha256sum");
    }
    static std::string Digest(const std::string& file)
    {
        return fs::exists(file) ? platform::testing::ShellOutput("sha256sum '" + file + "'") : std::string();
    }

    static std::string showFile;
    static bool showWritten;
};
std::string QuitRunTest::showFile;
bool QuitRunTest::showWritten = false;

// Cancel in the quit dialog: not one file changes, the editor is refreshed and the console runs on
// (a second quit then ends it).
TEST_F(QuitRunTest, CancelKeepsEveryFileAndTheConsoleRunsOn)
{
    SaveSettings(1, 0);
    ConsoleSession console(*site, {});
    ASSERT_NO_FATAL_FAILURE(Open(console));
    const std::string before = Digests();
    ASSERT_FALSE(before.empty());
    ClickQuitAnswering(console, "Escape");
    ASSERT_TRUE(WaitFor([&] { return console.Has("quit:refused:64"); }, 30000)) << console.Err();
    EXPECT_TRUE(console.Lines("quit:agreed:").empty());
    EXPECT_EQ(Digests(), before);
    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

// "Quit : Save Show" off: the show file stays as it was; the previous-session copy and the program
// settings are written. Afterwards the console's ports are free.
TEST_F(QuitRunTest, WithoutTheQuitSaveTheShowIsKeptAndThePreviousSessionAndSettingsAreWritten)
{
    SaveSettings(0, 1);
    fs::remove(LastBackupInfo());
    ConsoleSession console(*site, {});
    ASSERT_NO_FATAL_FAILURE(Open(console));
    const std::string show = Digest(showFile);
    const auto settingsWritten = fs::last_write_time(ProgramSetupFile());
    EXPECT_EQ(console.Quit(), 0) << console.Err();
    EXPECT_EQ(console.Lines("quit:agreed:"), std::vector<std::string>{"800"});
    EXPECT_TRUE(console.Lines("box:quest").empty()) << console.Err();
    EXPECT_EQ(Digest(showFile), show);
    EXPECT_TRUE(fs::exists(LastBackupInfo()));
    EXPECT_NE(fs::last_write_time(ProgramSetupFile()), settingsWritten);
    const std::string ports = platform::testing::ShellOutput("ss -Hnuln");
    EXPECT_EQ(ports.find(":9494 "), std::string::npos) << ports;
    EXPECT_EQ(ports.find(":9495 "), std::string::npos) << ports;
}

// Both settings on, the show not modified: the plain question; No leaves the file as it was.
TEST_F(QuitRunTest, ThePlainQuestionAnsweredNoKeepsTheShow)
{
    SaveSettings(1, 1);
    ConsoleSession console(*site, {});
    ASSERT_NO_FATAL_FAILURE(Open(console));
    const std::string show = Digest(showFile);
    ClickQuitAnswering(console, "Return");
    ASSERT_TRUE(WaitFor([&] { return !console.Lines("box:quest:").empty(); }, 60000)) << console.Err();
    EXPECT_EQ(console.Lines("box:quest:").front(), "\\nSauvegarder le spectacle courant ?");
    std::atomic<bool> running{true};
    std::thread answer([&] { consoletest::AnswerWindows({consoletest::BoxAnswer("Escape")}, running); });
    const int status = console.Wait(60000);
    running.store(false);
    answer.join();
    EXPECT_EQ(status, 0) << console.Err();
    EXPECT_EQ(Digest(showFile), show);
}

// "Power Off" chosen: the console ends normally and asks logind (a stand-in on a private bus) once
// to power off.
TEST_F(QuitRunTest, PowerOffEndsTheConsoleAndAsksLogindOnce)
{
    const fs::path folder = fs::path(site->Root()) / "bus";
    fs::create_directories(folder);
    netsvc::testing::BackgroundProgram daemon;
    ASSERT_TRUE(daemon.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                             (folder / "dbus.log").string()));
    ASSERT_TRUE(daemon.WaitForLog("unix:", 5000)) << daemon.Log();
    std::string address = daemon.Log().substr(daemon.Log().find("unix:"));
    address = address.substr(0, address.find('\n'));
    platform::test::ScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", address);
    exitactions::testing::Login1StandIn standIn;
    ASSERT_TRUE(standIn.Start(address, false));
    SaveSettings(0, 0);
    ConsoleSession console(*site, {});
    ASSERT_NO_FATAL_FAILURE(Open(console));
    ClickQuitAnswering(console, "shift+Tab Down Return");
    EXPECT_EQ(console.Wait(60000), 0) << console.Err();
    EXPECT_EQ(console.Lines("quit:agreed:"), std::vector<std::string>{"803"});
    EXPECT_EQ(standIn.Calls(), std::vector<std::string>{"PowerOff 0"});
}

}  // namespace
