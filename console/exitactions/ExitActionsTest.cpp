#include "console/exitactions/ExitActions.h"
#include "console/exitactions/testsupport/Login1StandIn.h"

#include "console/desktop/DesktopGlobals.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PlatformTestSupport.h"
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using platform::test::ScopedEnv;

class ScopedCwd {
public:
    explicit ScopedCwd(const fs::path& folder) : m_old(fs::current_path()) { fs::current_path(folder); }
    ~ScopedCwd() { fs::current_path(m_old); }

private:
    fs::path m_old;
};

// A scratch install folder whose name holds a blank, with a recorder program in the place of each
// tool and of the restarter, and a recorder xdg-open first on the PATH. Each recorder writes its
// program path and arguments, one a line, to a file of its own in the record folder.
class ExitActionFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(platform::test::ScratchFolder()) / platform::test::UniqueName("exit actions");
        install = root / "Install Folder";
        web = root / "System Web" / "WebRed";
        bin = root / "bin";
        records = root / "records";
        for (const fs::path& folder : {install, web, bin, records})
            fs::create_directories(folder);
        for (const char* tool :
             {"Nodeward", "Plugprobe", "Kitbench", "Cuequill", "Tonepeg", "Streamward", "Relauncher"})
            WriteRecorder(install / tool);
        WriteRecorder(bin / "xdg-open");
        path.emplace("PATH", bin.string() + ":" + std::getenv("PATH"));
        folders = {install.string(), web.string(), ""};
    }
    void TearDown() override
    {
        path.reset();
        std::error_code error;
        fs::remove_all(root, error);
    }

    void WriteRecorder(const fs::path& program)
    {
        std::ofstream out(program);
        // Written whole under a temporary name, then renamed: the test never reads half a record.
        out << "#!/bin/sh\n"
            << "f=\"" << records.string() << "/$$\"\n"
            << "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$f.tmp\"\n"
            << "mv \"$f.tmp\" \"$f.rec\"\n";
        out.close();
        fs::permissions(program, fs::perms::owner_all);
    }

    // The records made so far, each as its lines; waits up to 10 s for `count` of them.
    std::vector<std::vector<std::string>> WaitForRecords(std::size_t count)
    {
        std::vector<std::vector<std::string>> found;
        for (int i = 0; i < 1000; ++i) {
            found.clear();
            for (const auto& entry : fs::directory_iterator(records)) {
                if (entry.path().extension() != ".rec")
                    continue;
                std::ifstream in(entry.path());
                std::vector<std::string> lines;
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
                found.push_back(lines);
            }
            if (found.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return found;
    }

    void ClearRecords()
    {
        for (const auto& entry : fs::directory_iterator(records))
            fs::remove(entry.path());
    }

    fs::path root, install, web, bin, records;
    std::optional<ScopedEnv> path;
    ExitActionFolders folders;
};

std::string SelfExe()
{
    return fs::read_symlink("/proc/self/exe").string();
}

// Every program and document action starts its program with the arguments as separate words: the
// blank in the install folder stays inside one argument.
TEST_F(ExitActionFolder, EachActionStartsItsProgramWithItsArguments)
{
    const std::string in = install.string() + "/";
    struct Row {
        int32_t action;
        std::vector<std::string> expected;
    } rows[] = {
        {EXIT_ACTION_ARTNET_CONFIG, {in + "Nodeward"}},
        {EXIT_ACTION_USB_DMX_TOOL, {in + "Plugprobe"}},
        {EXIT_ACTION_TOOLS_PAGE4, {in + "Kitbench", "/4"}},
        {EXIT_ACTION_TOOLS_PAGE2, {in + "Kitbench", "/2"}},
        {EXIT_ACTION_CUE_EDITOR, {in + "Cuequill"}},
        {EXIT_ACTION_TOOLS_PAGE1, {in + "Kitbench", "/1"}},
        {EXIT_ACTION_TOOLS_PAGE3, {in + "Kitbench", "/3"}},
        {EXIT_ACTION_TOOLS_PAGE5, {in + "Kitbench", "/5"}},
        {EXIT_ACTION_MIDI_NOTE_CHART, {in + "Tonepeg"}},
        {EXIT_ACTION_SACN_CONFIG, {in + "Streamward"}},
        {EXIT_ACTION_HANDBOOK, {(bin / "xdg-open").string(), in + "Brevantor_4351_Handbook.pdf"}},
        {EXIT_ACTION_WEB_PAGE, {(bin / "xdg-open").string(), web.string() + "/WebRedirection.html"}},
        // The restarter gets this program as /proc names it, and this process's id.
        {EXIT_ACTION_RESTART, {in + "Relauncher", SelfExe(), std::to_string(getpid())}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        // The codes that do nothing go first: had any started something, its record would be
        // there beside the one the row expects.
        for (int32_t nothing : {int32_t{EXIT_ACTION_NONE}, 801, 804, 809, 813, 814, 820, 831, 833, -1, 0})
            RunExitAction(nothing, folders);
        RunExitAction(row.action, folders);
        const auto found = WaitForRecords(1);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front(), row.expected);
        ClearRecords();
    }
}

// The restart passes the path it is given as one argument, blanks and all.
TEST_F(ExitActionFolder, RestartKeepsAGivenPathWithBlanksWhole)
{
    folders.selfPath = install.string() + "/Brevantor";
    RunExitAction(EXIT_ACTION_RESTART, folders);
    const auto found = WaitForRecords(1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(),
              (std::vector<std::string>{install.string() + "/Relauncher", folders.selfPath, std::to_string(getpid())}));
}

// A tool that is not there, an opener missing from the PATH, no install folder: nothing starts and
// the console ends normally.
TEST_F(ExitActionFolder, AMissingProgramStartsNothing)
{
    fs::remove(install / "Kitbench");
    RunExitAction(EXIT_ACTION_TOOLS_PAGE2, folders);
    {
        // A relative PATH entry is never searched, even where it would hold the opener.
        ScopedEnv noOpener("PATH", "bin:/nonexistent");
        const ScopedCwd inRoot(root);
        EXPECT_TRUE(platform::FindProgramOnPath("xdg-open").empty());
        RunExitAction(EXIT_ACTION_HANDBOOK, folders);
    }
    RunExitAction(EXIT_ACTION_ARTNET_CONFIG, ExitActionFolders{});
    // The proof that the above started nothing: one action that works, and its record alone.
    RunExitAction(EXIT_ACTION_CUE_EDITOR, folders);
    const auto found = WaitForRecords(1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(), (std::vector<std::string>{install.string() + "/Cuequill"}));
}

using exitactions::testing::Login1StandIn;

class ShutdownActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::path(platform::test::ScratchFolder()) / platform::test::UniqueName("bus");
        fs::create_directories(folder);
        ASSERT_TRUE(daemon.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                                 (folder / "dbus.log").string()));
        ASSERT_TRUE(daemon.WaitForLog("unix:", 5000)) << daemon.Log();
        address = daemon.Log().substr(daemon.Log().find("unix:"));
        address = address.substr(0, address.find('\n'));
        systemBus.emplace("DBUS_SYSTEM_BUS_ADDRESS", address);
    }
    void TearDown() override
    {
        systemBus.reset();
        daemon.Stop();
        std::error_code error;
        fs::remove_all(folder, error);
    }

    fs::path folder;
    netsvc::testing::BackgroundProgram daemon;
    std::string address;
    std::optional<ScopedEnv> systemBus;
};

// Reboot and power-off reach logind, not interactive; a refusal ends the action normally.
TEST_F(ShutdownActions, RebootAndPowerOffReachLogindAndARefusalEndsNormally)
{
    struct Row {
        const char* name;
        bool refuse;
    } rows[] = {{"logind accepts", false}, {"logind refuses", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Login1StandIn standIn;
        ASSERT_TRUE(standIn.Start(address, row.refuse));
        EXPECT_EQ(RequestSystemShutdown(true), !row.refuse);
        RunExitAction(EXIT_ACTION_REBOOT, {});
        RunExitAction(EXIT_ACTION_POWER_OFF, {});
        EXPECT_EQ(standIn.Calls(), (std::vector<std::string>{"Reboot 0", "Reboot 0", "PowerOff 0"}));
    }
}

// No logind on the bus, or no bus at all: false, and nothing else happens.
TEST_F(ShutdownActions, NoLogindOrNoBusIsARefusal)
{
    EXPECT_FALSE(RequestSystemShutdown(false));
    systemBus.emplace("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (folder / "no-such-bus").string());
    EXPECT_FALSE(RequestSystemShutdown(true));
    RunExitAction(EXIT_ACTION_REBOOT, {});
}

}  // namespace
