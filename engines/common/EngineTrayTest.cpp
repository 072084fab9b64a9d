// DrivexV on a display of its own with a real system tray (trayer), started through enginectl over
// the real link: the tray icon is found inside the tray with xdotool, its menu is opened with the
// mouse and its items chosen with the keyboard, as an operator would, and the engine's answers
// are read from its log and its exit code. Every test starts its own X server, so no other test's
// window takes the keys, and ends every process it started.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engines/common/TestFolders.h"
#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "platform/Timer.h"

extern char** environ;

namespace {

constexpr const char* XVFB = "/usr/bin/Xvfb";
constexpr const char* XDOTOOL = "/usr/bin/xdotool";
constexpr const char* XWININFO = "/usr/bin/xwininfo";
constexpr const char* TRAYER = "/usr/bin/trayer";

// The whole file as text; "" when it cannot be read.
std::string ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    return platform::ReadWholeFile(path, bytes) ? std::string(bytes.begin(), bytes.end()) : std::string();
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// A background process whose standard output and error go to files; killed when the test ends.
struct Background {
    pid_t pid = -1;
    std::string out;
    std::string err;
};

class EngineTrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {XVFB, XDOTOOL, XWININFO, TRAYER})
            if (access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed (packages.txt lists it)";
        m_tag = "tray" + std::to_string(getpid()) + "_" + std::to_string(platform::MonotonicMicros() % 1000000);
        m_folder = ::testing::TempDir() + "/" + m_tag;
        ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0) << m_folder;
        setenv("BREVANTOR_RUNTIME_DIR", (m_folder + "/run").c_str(), 1);
        setenv("BREVANTOR_OBJECT_NAMESPACE", m_tag.c_str(), 1);
        setenv("BREVANTOR_TEST_MODE", "1", 1);
        ASSERT_TRUE(StartDisplay());
    }

    void TearDown() override
    {
        // The engine is enginectl's child: it goes first (if that pid is still a DrivexV of ours),
        // so that nothing outlives the test.
        if (m_enginePid > 0)
            platform::StopProcessByPid(m_enginePid, "DrivexV", SIGKILL);
        for (auto it = m_background.rbegin(); it != m_background.rend(); ++it) {
            kill(it->pid, SIGKILL);
            waitpid(it->pid, nullptr, 0);
        }
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    std::optional<Background> Spawn(const std::vector<std::string>& args)
    {
        Background b;
        b.out = m_folder + "/p" + std::to_string(++m_spawned) + ".out";
        b.err = b.out + ".err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, b.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, b.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&b.pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return std::nullopt;
        m_background.push_back(b);
        return b;
    }

    // Runs a short tool to its end (killed after timeoutMs) and returns its standard output.
    std::string Capture(const std::vector<std::string>& args, int timeoutMs = 5000)
    {
        auto b = Spawn(args);
        if (!b)
            return {};
        const uint64_t deadline = platform::MonotonicMicros() + static_cast<uint64_t>(timeoutMs) * 1000;
        int status = 0;
        while (waitpid(b->pid, &status, WNOHANG) == 0) {
            if (platform::MonotonicMicros() > deadline) {
                kill(b->pid, SIGKILL);
                waitpid(b->pid, &status, 0);
                break;
            }
            platform::SleepMicros(10000);
        }
        std::erase_if(m_background, [&](const Background& x) { return x.pid == b->pid; });
        return ReadFile(b->out);
    }

    // Polls check every 50 ms for up to timeoutMs.
    template <class F> bool WaitFor(F check, int timeoutMs)
    {
        const uint64_t deadline = platform::MonotonicMicros() + static_cast<uint64_t>(timeoutMs) * 1000;
        while (!check()) {
            if (platform::MonotonicMicros() > deadline)
                return false;
            platform::SleepMicros(50000);
        }
        return true;
    }

    // An X server of this test's own; it writes its display number once it takes connections.
    // Without -noreset the server starts over each time its last client leaves, and a client
    // that connects meanwhile is refused: the first xdotool that looks for the tray before
    // trayer has connected would leave trayer, started a moment earlier, without a display
    // whenever the machine is slow enough to let the two cross.
    bool StartDisplay()
    {
        auto xvfb = Spawn({XVFB, "-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!xvfb)
            return false;
        std::string number;
        const bool up = WaitFor(
            [&] {
                const std::string out = ReadFile(xvfb->out);
                if (out.empty() || out.back() != '\n')
                    return false;
                number = Words(out).front();
                return true;
            },
            10000);
        if (!up) {
            ADD_FAILURE() << "Xvfb did not start: " << ReadFile(xvfb->err);
            return false;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    // trayer, a system tray, at the top left; ready once its panel is on screen.
    bool StartTray()
    {
        auto tray = Spawn({TRAYER, "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "200",
                           "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false"});
        if (!tray)
            return false;
        if (WaitFor([&] { return !TrayPanel().empty(); }, 10000))
            return true;
        int status = 0;
        const bool ended = waitpid(tray->pid, &status, WNOHANG) == tray->pid;
        ADD_FAILURE() << "trayer " << (ended ? "ended with status " + std::to_string(status) : "still runs") << ": "
                      << ReadFile(tray->err);
        return false;
    }
    std::string TrayPanel()
    {
        const auto ids = Words(Capture({XDOTOOL, "search", "--onlyvisible", "--class", "trayer"}));
        return ids.empty() ? std::string() : ids.front();
    }

    // enginectl with the engine's dialogs on this display, running steps in the background.
    Background StartEngineCtl(const std::vector<std::string>& steps, bool dialogs = true)
    {
        std::vector<std::string> args = {BuiltProgramFolder() + "/enginectl", "--reply-timeout-ms", "20000"};
        if (dialogs)
            args.push_back("--engine-dialogs");
        args.insert(args.end(), steps.begin(), steps.end());
        auto ctl = Spawn(args);
        EXPECT_TRUE(ctl.has_value());
        if (!ctl)
            return {};
        const bool started =
            WaitFor([&] { return ReadFile(ctl->out).find("start result=") != std::string::npos; }, 10000);
        EXPECT_TRUE(started) << ReadFile(ctl->err);
        const std::string out = ReadFile(ctl->out);
        const std::size_t at = out.find(" pid=");
        if (at != std::string::npos)
            m_enginePid = std::stoi(out.substr(at + 5));
        EXPECT_GT(m_enginePid, 0) << out;
        return *ctl;
    }

    // Waits for enginectl to end (it ends with its steps) and returns its output.
    std::string FinishEngineCtl(const Background& ctl, int timeoutMs = 30000)
    {
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(ctl.pid, &status, WNOHANG) == ctl.pid; }, timeoutMs);
        EXPECT_TRUE(ended) << "enginectl did not finish its steps: " << ReadFile(ctl.out) << ReadFile(ctl.err);
        if (ended)
            std::erase_if(m_background, [&](const Background& x) { return x.pid == ctl.pid; });
        return ReadFile(ctl.out);
    }

    // The engine's visible windows whose title matches the pattern.
    std::vector<std::string> EngineWindows(const std::string& titlePattern = ".*")
    {
        return Words(Capture({XDOTOOL, "search", "--all", "--onlyvisible", "--pid", std::to_string(m_enginePid),
                              "--name", titlePattern}));
    }

    // The window's parent, by xwininfo; "" at the root or on failure.
    std::string ParentOf(const std::string& window)
    {
        std::istringstream in(Capture({XWININFO, "-children", "-id", window}));
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find("Parent window id: ");
            if (at != std::string::npos) {
                const auto words = Words(line.substr(at + 18));
                return words.empty() || (words.size() > 1 && words[1] == "(the") ? std::string() : words.front();
            }
        }
        return {};
    }
    static long WindowNumber(const std::string& id) { return std::strtol(id.c_str(), nullptr, 0); }

    // The engine's icon embedded in the tray: a visible window of the engine whose ancestors
    // include the tray's panel.
    std::string FindTrayIcon(const std::string& panel)
    {
        std::string icon;
        WaitFor(
            [&] {
                for (const std::string& w : EngineWindows()) {
                    std::string up = ParentOf(w);
                    for (int depth = 0; depth < 8 && !up.empty(); ++depth, up = ParentOf(up)) {
                        if (WindowNumber(up) == WindowNumber(panel)) {
                            icon = w;
                            return true;
                        }
                    }
                }
                return false;
            },
            10000);
        return icon;
    }

    // Opens the icon's menu with the right button and picks an item with the keyboard; the menu
    // holds the keyboard while it is open.
    void ChooseFromTrayMenu(const std::string& icon, const std::vector<std::string>& keys)
    {
        const std::size_t before = EngineWindows().size();
        ASSERT_EQ(platform::RunAndWait({XDOTOOL, "mousemove", "--window", icon, "10", "10", "click", "3"}, 5000), 0);
        ASSERT_TRUE(WaitFor([&] { return EngineWindows().size() > before; }, 5000)) << "the tray menu did not open";
        std::vector<std::string> args = {XDOTOOL, "key", "--delay", "100"};
        args.insert(args.end(), keys.begin(), keys.end());
        ASSERT_EQ(platform::RunAndWait(args, 5000), 0);
    }

    // Waits for the engine's window titled by the pattern, focuses it and presses the key; true
    // when the window then went away.
    bool AnswerWindow(const std::string& titlePattern, const std::string& key)
    {
        std::string window;
        if (!WaitFor(
                [&] {
                    const auto found = EngineWindows(titlePattern);
                    window = found.empty() ? std::string() : found.front();
                    return !window.empty();
                },
                10000)) {
            ADD_FAILURE() << "no window titled '" << titlePattern << "' from the engine";
            return false;
        }
        // The key is typed (XTEST) into the focused dialog, which may be gone before its release.
        if (platform::RunAndWait({XDOTOOL, "windowfocus", "--sync", window}, 5000) == 0)
            platform::RunAndWait({XDOTOOL, "key", "--clearmodifiers", key}, 5000);
        return WaitFor([&] { return EngineWindows(titlePattern).empty(); }, 5000);
    }

    // A tray, then the engine with its dialogs on screen, running until it ends; its icon in the
    // tray, or "" (the failure said) when none shows.
    std::string StartEngineInTray(Background& ctl)
    {
        if (!StartTray()) {
            ADD_FAILURE() << "trayer did not come up";
            return {};
        }
        const std::string panel = TrayPanel();
        ctl = StartEngineCtl({"start", "open", "wait-exit:60000"});
        const std::string icon = FindTrayIcon(panel);
        EXPECT_FALSE(icon.empty()) << "no window of the engine inside the tray; log: " << EngineLog(ctl);
        return icon;
    }

    bool EngineRunning() const { return m_enginePid > 0 && kill(m_enginePid, 0) == 0; }
    // Its log is enginectl's standard error (the engine inherits it).
    std::string EngineLog(const Background& ctl) const { return ReadFile(ctl.err); }

    std::string m_tag;
    std::string m_folder;
    std::vector<Background> m_background;
    int m_spawned = 0;
    pid_t m_enginePid = -1;
};

TEST_F(EngineTrayTest, TheIconSitsInTheTrayAndItsInfoAndQuitReachTheEngine)
{
    Background ctl;
    const std::string icon = StartEngineInTray(ctl);
    ASSERT_FALSE(icon.empty());
    EXPECT_NE(EngineLog(ctl).find("DrivexV: tray icon shown"), std::string::npos) << EngineLog(ctl);

    // Info: the first item.
    ChooseFromTrayMenu(icon, {"Down", "Return"});
    EXPECT_TRUE(AnswerWindow("^DMX Engine Info$", "Return"));
    EXPECT_NE(EngineLog(ctl).find("dialog:info:DMX Engine Info:Brevantor DMX Engine\\nversion  4.3.5.1\\n\\nDMX Device "
                                  ":  VIRTUAL  DMX  INTERFACE"),
              std::string::npos)
        << EngineLog(ctl);

    // Quit, the last item, answered Cancel: the engine goes on.
    ChooseFromTrayMenu(icon, {"Up", "Return"});
    EXPECT_TRUE(AnswerWindow("^Brevantor DMX Engine    -    Quit$", "Escape"));
    platform::SleepMicros(300000);
    EXPECT_TRUE(EngineRunning()) << "Cancel in the quit warning ended the engine";

    // Quit answered OK: an orderly end, exit code 0.
    ChooseFromTrayMenu(icon, {"Up", "Return"});
    EXPECT_TRUE(AnswerWindow("^Brevantor DMX Engine    -    Quit$", "Return"));
    const std::string out = FinishEngineCtl(ctl);
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out << EngineLog(ctl);
}

TEST_F(EngineTrayTest, CriticalQuitFromTheTrayEndsTheEngineWithCodeOne)
{
    Background ctl;
    const std::string icon = StartEngineInTray(ctl);
    ASSERT_FALSE(icon.empty());

    // Critical Quit is the second item; its warning says so in its title.
    ChooseFromTrayMenu(icon, {"Down", "Down", "Return"});
    EXPECT_TRUE(AnswerWindow("^Brevantor DMX Engine    -    Critical Quit$", "Return"));
    const std::string out = FinishEngineCtl(ctl);
    EXPECT_NE(out.find("exit 1"), std::string::npos) << out << EngineLog(ctl);
    EXPECT_NE(EngineLog(ctl).find("critical quit"), std::string::npos) << EngineLog(ctl);
}

TEST_F(EngineTrayTest, AStopSignalEndsAnEngineWithItsIconInOrderAndTakesTheToolkitDown)
{
    Background ctl;
    const std::string icon = StartEngineInTray(ctl);
    ASSERT_FALSE(icon.empty());
    // What a console's stale-engine stop sends; the toolkit thread must end with the engine.
    ASSERT_TRUE(platform::StopProcessByPid(m_enginePid, "DrivexV", SIGTERM));
    const std::string out = FinishEngineCtl(ctl, 10000);
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out << EngineLog(ctl);
    EXPECT_NE(EngineLog(ctl).find("stop signal: shutting down"), std::string::npos) << EngineLog(ctl);
}

TEST_F(EngineTrayTest, ShowInfoPutsTheInfoDialogOnTheDisplayAndTheEngineGoesOnOnceItIsClosed)
{
    // No tray here: the engine runs as before, its menu only by message.
    Background ctl = StartEngineCtl({"start", "open", "post:show-info", "sleep:1000", "cmd:channel-count", "stop"});
    EXPECT_TRUE(AnswerWindow("^DMX Engine Info$", "Return"));
    const std::string out = FinishEngineCtl(ctl);
    const std::string log = EngineLog(ctl);
    EXPECT_NE(log.find("no tray icon"), std::string::npos) << log;
    EXPECT_NE(log.find("dialog:info:DMX Engine Info:Brevantor DMX Engine\\nversion  4.3.5.1\\n\\nDMX Device :  "
                       "VIRTUAL  DMX  INTERFACE:Provider :  "),
              std::string::npos)
        << log;
    // The command after the dialog is answered only once the dialog is closed, and then at once.
    EXPECT_NE(out.find("channel-count answered=1 result=1 parameter=512"), std::string::npos) << out << log;
    EXPECT_NE(out.find("stop result=1 exit=0"), std::string::npos) << out << log;
}

TEST_F(EngineTrayTest, AnEngineNotAllowedOnScreenShowsNoIconEvenWhereATrayExists)
{
    ASSERT_TRUE(StartTray()) << "trayer did not come up";
    Background ctl = StartEngineCtl({"start", "open", "menu:info", "cmd:channel-count", "sleep:300"}, false);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(ctl.out).find("channel-count") != std::string::npos; }, 10000));
    EXPECT_TRUE(EngineWindows().empty()) << "the engine put a window on the display";
    EXPECT_TRUE(EngineRunning());
    const std::string out = FinishEngineCtl(ctl);
    const std::string log = EngineLog(ctl);
    EXPECT_NE(log.find("no tray icon"), std::string::npos) << log;
    EXPECT_NE(log.find("DMX Engine Info dialog 145 skipped"), std::string::npos) << log;
    EXPECT_NE(out.find("channel-count answered=1 result=1"), std::string::npos) << out;
}

}  // namespace
