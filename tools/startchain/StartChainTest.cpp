// The run command on a fresh run folder, as an operator starts it: the build installed into a
// folder of its own, the user tree made, the frame with the main dialog's page at its computed
// place on the screen, the virtual engine running; a quit ends the page, the release, the frame
// and the engine in that order.
#include "tools/startchain/StartChain.h"

#include "console/core/EngineLink.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/screen/ColorBrushTable.h"
#include "console/startup/SplashDialog.h"
#include "platform/Process.h"
#include "platform/RegistryStore.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/TemplatePageProbe.h"
#include "ui/GuiTestMain.h"
#include "ui/TemplateDialog.h"
#include "ui/OwnerDraw.h"
#include "ui/UiThread.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Gives an empty name once the process has gone or its link cannot be read, so comparing with a
// program name also serves as a test that the process lives and that its number has not passed to
// another program.
std::string ProgramOf(pid_t pid)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename().string();
}

// A file that does not exist yet reads as empty text, which happens when the output is polled
// before the child has opened it.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The packages dpkg holds as installed, read from its status file (stanzas of "Package:" and
// "Status:" lines, one per package and architecture).
std::set<std::string> InstalledPackages()
{
    std::set<std::string> installed;
    std::ifstream status("/var/lib/dpkg/status");
    std::string package;
    for (std::string line; std::getline(status, line);) {
        // An empty line ends a stanza. Forgetting the name there keeps a later status line from
        // being credited to the wrong package.
        if (line.empty())
            package.clear();
        else if (line.rfind("Package: ", 0) == 0)
            package = line.substr(9);
        else if (line == "Status: install ok installed" && !package.empty())
            installed.insert(package);
    }
    return installed;
}

// The packages of packages.txt that are not installed (the run command would install them).
std::vector<std::string> MissingPackages()
{
    const std::set<std::string> installed = InstalledPackages();
    std::vector<std::string> missing;
    std::ifstream list(std::string(BREVANTOR_SOURCE_DIR) + "/packages.txt");
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string name;
        // The first word of a line is the package name and the rest is ignored; blank lines and
        // those starting with # are passed over.
        if (!(words >> name) || name[0] == '#')
            continue;
        if (!installed.count(name))
            missing.push_back(name);
    }
    return missing;
}

// Drives the run command as a child process and learns of its progress from the output file alone.
// Launch starts it, WaitFor and WaitExit poll it, and both share m_child and m_status, so the
// child is reaped once whichever of them sees it end.
class RunCommandTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip inside the base class only returns from the base's SetUp, so this one has to look
        // for itself. The skips below come before the scratch folder is made, and TearDown
        // therefore allows for an empty name.
        if (IsSkipped())
            return;
        if (!ui::testing::ProgramOnPath("import") || wxDisplayDepth() < 24)
            GTEST_SKIP() << "screenshots need ImageMagick's import and a 24-bit display";
        if (std::string(BREVANTOR_BUILD_TYPE) != "RelWithDebInfo")
            GTEST_SKIP() << "the run command would configure this " << BREVANTOR_BUILD_TYPE
                         << " tree anew as RelWithDebInfo";
        if (std::vector<std::string> missing = MissingPackages(); !missing.empty())
            GTEST_SKIP() << "the run command would install packages first (" << missing.front() << ", ...)";
        char pattern[] = "/tmp/bv-startchain-XXXXXX";
        // mkdtemp replaces the X's in the array itself, so the array holds the real folder name
        // afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_scratch = pattern;
        fs::create_directories(m_scratch + "/runtime");
        std::ofstream(m_scratch + "/ftdi.script") << "";
    }
    void TearDown() override
    {
        // Reached with a live child only when a test stopped early. m_child is -1 once the child
        // has been reaped, so a process number the system has given out again is not killed.
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        // The engine is not this process's child, so its number may have been reused; the program
        // name is compared before the kill.
        if (m_engine > 0 && ProgramOf(m_engine) == "DrivexV")
            kill(m_engine, SIGKILL);
        if (!m_scratch.empty()) {
            std::error_code error;
            fs::remove_all(m_scratch, error);
        }
    }

    // Starts the command in the source tree with the run folder in the scratch folder; its output
    // goes to a file.
    void Launch(const std::vector<std::string>& command)
    {
        // The first word must be a path, as execv does not search PATH. Since the fork copies this
        // object, the child can build its environment from m_scratch.
        m_log = m_scratch + "/output.txt";
        m_child = fork();
        ASSERT_GE(m_child, 0);
        if (m_child == 0) {
            int out = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            chdir(BREVANTOR_SOURCE_DIR);
            setenv("BREVANTOR_BUILD", BREVANTOR_BUILD_DIR, 1);
            setenv("BREVANTOR_RUN_DIR", (m_scratch + "/run").c_str(), 1);
            setenv("BREVANTOR_RUNTIME_DIR", (m_scratch + "/runtime").c_str(), 1);
            // getpid runs in the child here, so each launch gets a namespace of its own, different
            // from the one the in-process tests use.
            setenv("BREVANTOR_OBJECT_NAMESPACE", ("startchain" + std::to_string(getpid())).c_str(), 1);
            setenv("BREVANTOR_FTDI_SIMULATION", (m_scratch + "/ftdi.script").c_str(), 1);
            // Removed so that settings files named in the environment of the test run do not reach
            // the command.
            unsetenv("BREVANTOR_MACHINE_REG");
            unsetenv("BREVANTOR_USER_REG");
            std::vector<char*> argv;
            for (const std::string& word : command)
                argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit leaves out the exit handlers and the buffered
            // output inherited from the test process; 127 is the shell's code for a command that
            // was not found.
            _exit(127);
        }
    }
    std::string Output() const { return ReadAll(m_log); }
    // The prefix and the line end are part of the search, so "splash 1" is not found in "splash
    // 12", nor in a line the command prints for itself.
    bool Said(const std::string& line) const
    {
        return Output().find("startchain: " + line + "\n") != std::string::npos;
    }
    // Waits for a line of the chain while the command runs.
    bool WaitFor(const std::string& line, int seconds)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (Said(line))
                return true;
            // Once the command has ended no more lines can come, so the wait stops early. The
            // output is read once more because the line may have been written between the check
            // above and the end.
            if (waitpid(m_child, &m_status, WNOHANG) == m_child) {
                m_child = -1;
                return Said(line);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The child may already have been reaped by WaitFor, in which case m_status is ready and the
    // answer comes at once. Nothing is returned both for a timeout and for an end by a signal.
    std::optional<int> WaitExit(int seconds)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (m_child < 0)
                return WIFEXITED(m_status) ? std::optional<int>(WEXITSTATUS(m_status)) : std::nullopt;
            if (waitpid(m_child, &m_status, WNOHANG) == m_child) {
                m_child = -1;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }
    // The chain's lines in order.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(Output());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("startchain: ", 0) == 0)
                lines.push_back(line.substr(12));
        return lines;
    }

    std::string m_scratch, m_log;
    pid_t m_child = -1;
    pid_t m_engine = -1;
    // Holds a wait status only after waitpid has returned the child, the moment at which m_child
    // becomes -1.
    int m_status = 0;
};

wxColour PixelAt(const wxImage& image, wxPoint p)
{
    return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
}

TEST_F(RunCommandTest, OnAFreshRunFolderReachesTheMainPageWithTheVirtualEngineAndQuitsInOrder)
{
    Launch({std::string(BREVANTOR_SOURCE_DIR) + "/scripts/run-startchain"});
    // The run command checks the packages and brings the build up to date first.
    ASSERT_TRUE(WaitFor("main dialog", 540)) << Output();

    // The virtual engine runs.
    const std::vector<std::string> lines = Lines();
    auto pidLine =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("engine pid ", 0) == 0; });
    ASSERT_NE(pidLine, lines.end()) << Output();
    // The number starts after the eleven characters of "engine pid ". It goes into the member at
    // once, so TearDown can end the engine if a later check stops the test.
    m_engine = std::stoi(pidLine->substr(11));
    EXPECT_EQ(ProgramOf(m_engine), "DrivexV");
    EXPECT_TRUE(Said("splash 1"));
    EXPECT_TRUE(Said("system init 0"));

    // The installation of the run folder: the user tree with its system files.
    const std::string applData = m_scratch + "/run/user/System/ApplData";
    EXPECT_EQ(fs::file_size(applData + "/DMXinit.bin"), 840u);
    EXPECT_TRUE(fs::exists(applData + "/ProgramSetup.bin"));
    EXPECT_TRUE(fs::exists(m_scratch + "/run/machine.reg"));

    // The screen: the size class of this display's height, the frame centred with the main page's
    // size, the page over the whole client area.
    const wxSize screen = wxGetDisplaySize();
    // The expected page size and ground colour are measured here from the same pack the chain must
    // have chosen, so the test holds on a display of any height.
    const PackCase pack = kPackCases[SizeClassForHeight(screen.y)];
    ui::ResourceModule module;
    std::vector<int32_t> dialogIds(kDialogIdTableSize, 0), bitmapIds(kBitmapIdTableSize, 0),
        iconIds(kIconIdTableSize, 0);
    ASSERT_EQ(LoadPackWithIds(module, pack.suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
    ASSERT_EQ(CreateColorBrushes(), 1);
    wxSize page;
    wxColour ground;
    ASSERT_TRUE(ui::testing::MeasureTemplatePage(module, dialogIds[facepack::IDD_MAIN_CONSOLE_ENTRY], page, &ground));
    ui::PumpEvents(20);
    module.Unload();
    EXPECT_TRUE(
        Said("screen " + std::string(pack.suffix) + " " + std::to_string(page.x) + "x" + std::to_string(page.y)))
        << Output();
    // On a 1280 x 1024 screen a page of 1000 x 800 would start at 140, 112.
    const wxPoint origin((screen.x - page.x) / 2, (screen.y - page.y) / 2);
    // Two opposite corners, the middle of the top edge and the centre. The points lie a little
    // inside the edges: the last column is page.x - 1 and the point is at page.x - 2.
    const wxPoint points[] = {origin + wxPoint(1, 1), origin + wxPoint(page.x / 2, 3),
                              origin + wxPoint(page.x - 2, page.y - 2), origin + wxPoint(page.x / 2, page.y / 2)};
    wxImage shot;
    // The log line can come before the page has been painted, so the screen is grabbed again up to
    // 50 times, 100 ms apart. The loop itself does not fail; the checks after it name the points
    // that still differ.
    for (int attempt = 0; attempt < 50; ++attempt) {
        shot = ui::testing::GrabScreen(m_scratch + "/shot.png");
        ASSERT_TRUE(shot.IsOk());
        if (std::all_of(std::begin(points), std::end(points), [&](wxPoint p) { return PixelAt(shot, p) == ground; }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (wxPoint p : points)
        EXPECT_EQ(PixelAt(shot, p), ground) << "at " << p.x << "," << p.y;
    // Beside the frame, the screen's own ground.
    for (wxPoint p : {origin + wxPoint(-2, page.y / 2), origin + wxPoint(page.x + 1, page.y / 2)})
        if (wxRect(wxPoint(0, 0), screen).Contains(p)) {
            // Checked only for points on the screen: when the page is as wide as the display they
            // fall at x = -2 and one past the last column but one, outside the picture.
            EXPECT_NE(PixelAt(shot, p), ground) << "at " << p.x << "," << p.y;
        }

    // A quit from outside (SIGTERM) takes the close box's way.
    const pid_t chain = m_child;
    // The signal goes to the launched process itself, so the run command must by now have been
    // replaced by the program under the same process number.
    ASSERT_EQ(ProgramOf(chain), "startchain");
    kill(chain, SIGTERM);
    std::optional<int> status = WaitExit(60);
    ASSERT_TRUE(status.has_value()) << Output();
    EXPECT_EQ(*status, 0) << Output();
    const std::vector<std::string> after = Lines();
    // A line that is missing gives the size of the list, which the first check in the loop catches
    // before positions are compared.
    auto at = [&](const std::string& line) { return std::find(after.begin(), after.end(), line) - after.begin(); };
    const std::vector<std::string> order = {"main dialog",      "quit",  "main dialog gone", "release 1", "frame gone",
                                            "engine stopped 1", "exit 0"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_LT(at(order[i]), static_cast<long>(after.size())) << order[i] << " missing:\n" << Output();
        if (i > 0) {
            EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i - 1] << " before " << order[i];
        }
    }
    // waitpid works for a process's own children only, so the engine is polled by name, for at
    // least five seconds before giving up.
    for (int i = 0; i < 100 && ProgramOf(m_engine) == "DrivexV"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(ProgramOf(m_engine), "DrivexV") << "the engine outlived the console";
}

// ---------------------------------------------------------------------------------------------
// The chain in this process, on a run folder laid out by the run command.

// The platform settles its runtime folder once per process: one for the whole program.
const std::string& ProcessRuntimeFolder()
{
    // The string is made on the heap and not deleted, so the reference is still good when the exit
    // handler runs, whatever order static objects are destroyed in. If mkdtemp fails the name is
    // empty, no handler is registered, and SetUp fails on it.
    static const std::string& folder = *[] {
        char pattern[] = "/tmp/bv-startchain-run-XXXXXX";
        auto* made = new std::string(mkdtemp(pattern) ? pattern : "");
        if (!made->empty())
            std::atexit([] {
                std::error_code error;
                fs::remove_all(ProcessRuntimeFolder(), error);
            });
        return made;
    }();
    return folder;
}

constexpr const char* MACHINE_KEY = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
constexpr const char* USER_KEY = "Software\\Kelmarin\\Brevantor\\CurrentVersion";

// Runs the chain inside the test process, so its methods and log can be checked directly. The run
// command only lays out the folder; each test gets a fresh one and may damage its files or
// settings freely.
class ChainTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(ProcessRuntimeFolder().empty());
        char pattern[] = "/tmp/bv-startchain-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_scratch = pattern;
        m_run = m_scratch + "/run";
        std::ofstream(m_scratch + "/ftdi.script") << "";
        // The environment has to be in place before a chain or the settings store is first used in
        // the test. The two settings files belong to the run folder that the preparation below
        // creates.
        setenv("BREVANTOR_RUNTIME_DIR", ProcessRuntimeFolder().c_str(), 1);
        setenv("BREVANTOR_OBJECT_NAMESPACE", ("chain" + std::to_string(getpid())).c_str(), 1);
        setenv("BREVANTOR_FTDI_SIMULATION", (m_scratch + "/ftdi.script").c_str(), 1);
        setenv("BREVANTOR_MACHINE_REG", (m_run + "/machine.reg").c_str(), 1);
        setenv("BREVANTOR_USER_REG", (m_run + "/user.reg").c_str(), 1);
        platform::ChildProcess prepare;
        // The child gets the run folder and the prepare-only switch as additions of its own, so
        // they do not stay in this process's environment.
        ASSERT_TRUE(prepare.Spawn({std::string(BREVANTOR_SOURCE_DIR) + "/scripts/run-startchain"},
                                  {"BREVANTOR_BUILD=" + std::string(BREVANTOR_BUILD_DIR), "BREVANTOR_RUN_DIR=" + m_run,
                                   "BREVANTOR_RUN_PREPARE_ONLY=1"}));
        ASSERT_TRUE(prepare.Wait(300000));
        ASSERT_EQ(prepare.ExitCode(), 0);
    }
    void TearDown() override
    {
        // The chain goes first, while the settings and the folder still exist. The engine is
        // killed next in case a test stopped before Finish; only then are the variables and files
        // removed.
        m_chain.reset();
        KillEngine();
        ui::PumpEvents(20);
        for (const char* name : {"BREVANTOR_MACHINE_REG", "BREVANTOR_USER_REG", "BREVANTOR_FTDI_SIMULATION"})
            unsetenv(name);
        if (!m_scratch.empty()) {
            std::error_code error;
            fs::remove_all(m_scratch, error);
        }
    }
    // Made on first use, so a test that builds its own chains does not get this one as well. Later
    // calls return the same chain, with the state the earlier steps left.
    StartChain& Chain()
    {
        if (!m_chain)
            m_chain = std::make_unique<StartChain>([this](const std::string& line) { m_lines.push_back(line); });
        return *m_chain;
    }
    bool Logged(const std::string& line) const
    {
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    // No value means that the entry is deleted, which gives the state of a setting never stored.
    // Deleting one that is not there is expected, so the result is not checked.
    static void SetUserDword(const char* name, std::optional<uint32_t> value)
    {
        using platform::RegistryStore;
        if (value)
            RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_KEY, name,
                                      platform::RegValue::FromDword(*value));
        else
            RegistryStore::DeleteValue(platform::RegHive::CurrentUser, USER_KEY, name);
    }

    std::string m_scratch, m_run;
    std::vector<std::string> m_lines;
    // Declared after m_lines and therefore destroyed before it, since the chain's log writes
    // there.
    std::unique_ptr<StartChain> m_chain;
};

TEST(StartChainSizeClass, TheDisplayHeightChoosesTheClass)
{
    const struct {
        // Each bound stands next to the height one above it, so a comparison off by one pixel
        // shows.
        int height, sizeClass;
    } rows[] = {{600, 0}, {768, 0}, {800, 0}, {801, 1}, {900, 1}, {901, 2}, {1024, 2}, {1025, 3}, {1440, 3}};
    for (const auto& row : rows)
        EXPECT_EQ(SizeClassForHeight(row.height), row.sizeClass) << row.height;
}

// The start-up values come from the user settings; either half of the position at 0xFFFF centres.
TEST_F(ChainTest, TheStartUpValuesComeFromTheSettingsStore)
{
    // The class expected wherever none is forced; taken from the real display, so the rows hold on
    // any screen.
    const int automatic = SizeClassForHeight(wxGetDisplaySize().GetHeight());
    const struct {
        const char* name;
        std::optional<uint32_t> startOptions, position, screenSize;
        uint32_t expectedOptions;
        int32_t expectedPosition;
        // The stored screen size counts from 1: 3 expects class 2 and 1 expects class 0, while 0
        // and 5 lie outside 1..4 and fall back to the display. Position 0 is a real place, the top
        // left corner, and is not taken for a missing one.
        int expectedClass;
    } rows[] = {
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, 0, MAIN_POSITION_CENTRED, automatic},
        {"full screen, a saved place, class MH", 1, (34u << 16) | 12u, 3, 1, PackMainPosition(12, 34), 2},
        {"a place whose top is 0xFFFF", 0, 0xFFFF0020u, 0, 0, MAIN_POSITION_CENTRED, automatic},
        {"a place whose left is 0xFFFF", 0, 0x0022FFFFu, 5, 0, MAIN_POSITION_CENTRED, automatic},
        {"class LO forced", 0x100, 0, 1, 0x100, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUserDword("StartOptions", row.startOptions);
        SetUserDword("MainIntrfPos", row.position);
        SetUserDword("GlobalScreenSize", row.screenSize);
        // A new chain for each row, so a value cannot pass by being left over from the row before.
        StartChain chain([](const std::string&) {});
        std::string error;
        ASSERT_TRUE(chain.ReadEnvironment({}, error)) << error;
        EXPECT_EQ(chain.Desktop().StartOptions, row.expectedOptions);
        EXPECT_EQ(chain.Desktop().MainIntrfPos, row.expectedPosition);
        EXPECT_EQ(chain.SizeClass(), row.expectedClass);
        EXPECT_EQ(std::string(chain.Desktop().HelpFolder), m_run + "/install/help");
    }
    // Without an install folder or a user main folder nothing starts.
    using platform::RegistryStore;
    // Needed for the second round, which deletes a value of the machine hive. The order of the
    // rounds matters: deletions add up, and ReadEnvironment looks for the install folder first.
    // With that one gone first, both rounds would report InstallDirectory and the user value would
    // go untested.
    RegistryStore::AllowMachineWrites(true);
    for (auto [hive, key, value] : {std::tuple{platform::RegHive::CurrentUser, USER_KEY, "UserMainFolder"},
                                    std::tuple{platform::RegHive::LocalMachine, MACHINE_KEY, "InstallDirectory"}}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(RegistryStore::DeleteValue(hive, key, value), platform::RegResult::Ok);
        StartChain chain([](const std::string&) {});
        std::string error;
        EXPECT_FALSE(chain.ReadEnvironment({}, error));
        EXPECT_NE(error.find(value), std::string::npos) << error;
    }
}

// A quit asked while the splash still searches (Ctrl+C at start-up) waits for the main page, then
// ends the console the usual way.
TEST_F(ChainTest, AQuitAskedBeforeTheMainPageEndsTheConsoleOnceItRuns)
{
    std::string error;
    ASSERT_TRUE(Chain().ReadEnvironment({}, error)) << error;
    ASSERT_TRUE(Chain().LoadScreen(error)) << error;
    // There is no frame yet, so this only sets the chain's note. Start goes through all its steps,
    // acts on the note last and still returns 0; the quit itself is carried out in
    // RunUntilFrameGone.
    Chain().RequestQuit();
    ASSERT_EQ(Chain().Start(), 0);
    Chain().RunUntilFrameGone();
    EXPECT_FALSE(Chain().FrameAlive());
    EXPECT_EQ(Chain().Finish(), 0);
    const std::vector<std::string> order = {"main dialog", "quit",       "main dialog gone",
                                            "release 1",   "frame gone", "engine stopped 1"};
    auto at = [&](const std::string& line) {
        return std::find(m_lines.begin(), m_lines.end(), line) - m_lines.begin();
    };
    // Starts at the second entry because each step compares with the one before. If "main dialog"
    // were missing, its position would be the list's size and the first comparison would fail.
    for (std::size_t i = 1; i < order.size(); ++i) {
        ASSERT_TRUE(Logged(order[i])) << order[i];
        EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i - 1] << " before " << order[i];
    }
    EXPECT_FALSE(EngineRunning());
}

// A DMXinit.bin one byte short stops the start at the splash: its loading error, then Quit (the
// operator's click, or a quit signal while the error shows), and the frame goes without a release
// and no engine ever ran; the settings files stay as they were.
TEST_F(ChainTest, ADamagedDmxInitEndsAtTheSplashsQuitWithoutARelease)
{
    std::string error;
    ASSERT_TRUE(Chain().ReadEnvironment({}, error)) << error;
    ASSERT_TRUE(Chain().LoadScreen(error)) << error;
    const std::string applData = m_run + "/user/System/ApplData";
    // One byte under the 840 of a complete file.
    fs::resize_file(applData + "/DMXinit.bin", 839);
    const auto setupBefore = fs::last_write_time(applData + "/ProgramSetup.bin");
    // Both rounds use the same chain, so Start must also work a second time after a failure: it
    // sets the error code back to 0 and does not wrap the phases again.
    for (bool click : {true, false}) {
        SCOPED_TRACE(click ? "Quit clicked" : "a quit signal");
        m_lines.clear();
        std::string shown;
        // Start does not return while the splash is open, so the operator's part is played by a
        // timer that fires inside the splash's own loop.
        ui::CallbackTimer quit([&] {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* splash = dynamic_cast<CSplashDialog*>(window);
                wxWindow* button = splash ? splash->Control(ui::IDCANCEL) : nullptr;
                // Waits until the error has brought up the Quit button. Once the text has been
                // taken, later ticks do nothing, so each round quits once.
                if (!button || !button->IsShown() || !shown.empty())
                    continue;
                // Copied before the quit, since the splash is gone by the time Start returns.
                shown = splash->Control(facepack::IDC_SPLASH_MESSAGES)->GetLabel().utf8_string();
                if (!click) {
                    Chain().RequestQuit();
                    continue;
                }
                // A real mouse click at the button's centre in screen coordinates, so the button
                // itself is tested and not just its command.
                const wxRect r = button->GetScreenRect();
                wxUIActionSimulator sim;
                sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
                sim.MouseClick();
            }
        });
        quit.StartEvery(50);
        EXPECT_EQ(Chain().Start(), EXIT_SPLASH_FAILED);
        quit.Stop();
        // The frame may already have gone by now, in which case this returns at once. Finish then
        // repeats the code that Start stored.
        Chain().RunUntilFrameGone();
        EXPECT_EQ(Chain().Finish(), EXIT_SPLASH_FAILED);
        EXPECT_EQ(shown, "\nErreur de chargement DMXEngine.\nLe programme va s'arrêter.");
        EXPECT_TRUE(Logged("splash 2"));
        EXPECT_TRUE(Logged("frame gone"));
        // The start ended before the system initialisation, so there is nothing to release and no
        // main page to report.
        EXPECT_FALSE(Logged("release 1"));
        EXPECT_FALSE(Logged("main dialog"));
        EXPECT_FALSE(EngineRunning());
        // The damaged file keeps its 839 bytes and the other its time stamp: the failed start
        // neither repaired nor rewrote them.
        EXPECT_EQ(fs::file_size(applData + "/DMXinit.bin"), 839u);
        EXPECT_EQ(fs::last_write_time(applData + "/ProgramSetup.bin"), setupBefore);
    }
}

}  // namespace
