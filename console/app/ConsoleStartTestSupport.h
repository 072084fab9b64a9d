#pragma once
// A scratch install of the console for the program's tests: scripts/install into a folder whose
// name holds a blank, its own settings store, home and runtime folders (this process's environment
// points at them, so the programs it starts and the objects it makes meet the console's), and runs
// of the installed program whose boxes are answered with typed keys.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testsupport/ShellOutput.h"
#include "ui/testkit/OwnScreen.h"

extern char** environ;

namespace consoletest {

namespace fs = std::filesystem;

// The start dialog's caption.
inline constexpr const char* START_DIALOG_TITLE = "Brevantor    -    v 4.3.5.1";
// "Run  Brevantor" in the start dialog: the middle of its button (8, 82, 180 x 16 of 240 x 234
// dialog units), as a fraction of the dialog.
inline constexpr const char* RUN_CLICK = "click 0.408 0.385";
inline constexpr const char* BOX_TITLE = "Brevantor  4.3.5.1";

inline bool ToolsPresent()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// A window to wait for (exact title) and what is done to it once it shows: keys typed into it
// ("Return", "alt+n"), or "click FX FY", a click at that fraction of its width and height.
struct Answer {
    std::string title;
    std::string keys;
    std::function<void()> before = nullptr;  // runs once the window shows, before the keys
    int maxWidth = 100000;                   // only a window narrower than this (a box, not the frame)
};
// A box of the system library, titled with the product's name like the frame behind it.
inline Answer BoxAnswer(const std::string& keys)
{
    return Answer{"Brevantor", keys, nullptr, 600};
}

struct ConsoleRun {
    int status = -1;  // exit status; 128 + signal for a signalled program; -1 not run
    std::string err;  // its standard error
};

// Runs args with stdout and stderr to errFile (empty: inherited); returns the pid, -1 on failure.
inline pid_t SpawnWithOutput(const std::vector<std::string>& args, const std::string& errFile)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for pid up to timeoutMs; its exit status, or -1 after a kill at the limit.
inline int WaitStatus(pid_t pid, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline int RunQuiet(const std::vector<std::string>& args, int timeoutMs = 120000)
{
    const pid_t pid = SpawnWithOutput(args, "/dev/null");
    return pid > 0 ? WaitStatus(pid, timeoutMs) : -1;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Answers windows in order while running says so: each waits for its window, focuses it and types
// its keys.
inline void AnswerWindows(const std::vector<Answer>& answers, const std::atomic<bool>& running)
{
    bool first = true;
    for (const Answer& a : answers) {
        // The window answered before may take a moment to go: the next one is looked for after it.
        if (!first)
            for (int i = 0; i < 10 && running.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        first = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool typed = false;
        bool prepared = false;
        while (running.load() && !typed && std::chrono::steady_clock::now() < end) {
            // The smallest window of that title: a box before the frame behind it.
            const std::string find = "for w in $(xdotool search --onlyvisible --name '^" + a.title +
                                     "$' 2>/dev/null); do eval $(xdotool getwindowgeometry --shell $w); "
                                     "[ $WIDTH -lt " +
                                     std::to_string(a.maxWidth) +
                                     " ] && echo $((WIDTH * HEIGHT)) $w; done | sort -n | head -n1 | cut -d' ' -f2";
            if (!prepared && a.before) {
                if (std::system((find + " | grep -q .").c_str()) != 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    continue;
                }
                a.before();
                prepared = true;
            }
            std::string act = "xdotool key --clearmodifiers " + a.keys;
            double fx = 0, fy = 0;
            if (std::sscanf(a.keys.c_str(), "click %lf %lf", &fx, &fy) == 2)
                act = "eval $(xdotool getwindowgeometry --shell \"$id\") && xdotool mousemove $((X + WIDTH * " +
                      std::to_string(int(fx * 1000)) + " / 1000)) $((Y + HEIGHT * " + std::to_string(int(fy * 1000)) +
                      " / 1000)) click 1";
            const std::string command =
                "id=$(" + find + "); [ -n \"$id\" ] && xdotool windowfocus --sync \"$id\" " + "&& sleep 0.3 && " + act;
            typed = std::system(command.c_str()) == 0;
            if (!typed)
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    }
}

class ScratchInstall {
public:
    explicit ScratchInstall(const std::string& folderName)
    {
        char pattern[] = "/tmp/bv-console-XXXXXX";
        if (!mkdtemp(pattern)) {
            m_why = "no scratch folder";
            return;
        }
        m_root = pattern;
        m_prefix = m_root + "/" + folderName;
        const std::string home = m_root + "/home";
        const std::string run = m_root + "/run";
        const std::string tmp = m_root + "/tmp";
        fs::create_directories(home);
        fs::create_directories(run);
        fs::create_directories(tmp);
        fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
        // This process and every program it starts use the scratch store, home and runtime folder.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("BREVANTOR_USER_REG", (m_root + "/user.reg").c_str(), 1);
        setenv("BREVANTOR_MACHINE_REG", (m_root + "/machine.reg").c_str(), 1);
        setenv("BREVANTOR_RUNTIME_DIR", run.c_str(), 1);
        // The console's temporary folders too, so that a test sees what a run leaves there.
        setenv("TMPDIR", tmp.c_str(), 1);
        const char* bin = std::getenv("BREVANTOR_BIN");
        const char* source = std::getenv("BREVANTOR_SOURCE");
        if (!bin || !source) {
            m_why = "BREVANTOR_BIN and BREVANTOR_SOURCE are not set";
            return;
        }
        setenv("BREVANTOR_BUILD", fs::path(bin).parent_path().c_str(), 1);
        const std::string log = m_root + "/install.log";
        const pid_t pid = SpawnWithOutput({std::string(source) + "/scripts/install", m_prefix}, log);
        if (pid <= 0 || WaitStatus(pid, 300000) != 0) {
            m_why = "scripts/install failed: " + ReadAll(log);
            return;
        }
        std::error_code error;
        fs::copy_file(m_root + "/user.reg", m_root + "/user.reg.installed", error);
        if (error) {
            m_why = "no user store after the install";
            return;
        }
        m_ready = true;
    }
    ~ScratchInstall()
    {
        if (!m_root.empty()) {
            std::error_code error;
            fs::remove_all(m_root, error);
        }
    }
    bool Ready() const { return m_ready; }
    const std::string& Why() const { return m_why; }
    const std::string& Prefix() const { return m_prefix; }
    const std::string& Root() const { return m_root; }
    std::string UserMainFolder() const { return m_root + "/home/Brevantor"; }
    std::string TempFolder() const { return m_root + "/tmp"; }

    // The user's values as the install left them.
    void ResetUserValues()
    {
        std::error_code error;
        fs::copy_file(m_root + "/user.reg.installed", m_root + "/user.reg", fs::copy_options::overwrite_existing,
                      error);
    }
    int Bvreg(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{m_prefix + "/bvreg"};
        all.insert(all.end(), args.begin(), args.end());
        return RunQuiet(all);
    }
    void HideInstallFile(const std::string& name)
    {
        fs::rename(m_prefix + "/" + name, m_prefix + "/" + name + ".hidden");
    }
    void RestoreInstallFile(const std::string& name)
    {
        fs::rename(m_prefix + "/" + name + ".hidden", m_prefix + "/" + name);
    }

    // Runs the installed console, answering its windows; ends it by force after timeoutMs.
    ConsoleRun Run(const std::vector<Answer>& answers, int timeoutMs = 90000,
                   const std::vector<std::string>& extraArgs = {})
    {
        ConsoleRun result;
        const std::string err = ErrFile();
        std::vector<std::string> args{m_prefix + "/Brevantor"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        const pid_t pid = SpawnWithOutput(args, err);
        if (pid <= 0)
            return result;
        std::atomic<bool> running{true};
        std::thread answering([&] { AnswerWindows(answers, running); });
        result.status = WaitStatus(pid, timeoutMs);
        running.store(false);
        answering.join();
        result.err = ReadAll(err);
        return result;
    }

    // Starts the installed console without waiting; its standard error goes to ErrFile(). A launcher
    // that ends by executing its arguments ("ip netns exec NAME") goes before the program.
    pid_t Start(const std::vector<std::string>& extraArgs = {}, const std::vector<std::string>& launcher = {})
    {
        std::vector<std::string> args = launcher;
        args.push_back(m_prefix + "/Brevantor");
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return SpawnWithOutput(args, ErrFile());
    }
    std::string ErrFile() const { return m_root + "/console.err"; }

private:
    std::string m_root;
    std::string m_prefix;
    std::string m_why;
    bool m_ready = false;
};

}  // namespace consoletest

namespace consoletest {

// An X server of the test's own, one 24-bit screen of the size given; DISPLAY points at it while
// it lives.
class PrivateDisplay {
public:
    PrivateDisplay(int width, int height) : m_server(width, height)
    {
        if (const char* d = std::getenv("DISPLAY"))
            m_saved = d;
        if (Ready())
            setenv("DISPLAY", m_server.Display().c_str(), 1);
    }
    ~PrivateDisplay()
    {
        if (!m_saved.empty())
            setenv("DISPLAY", m_saved.c_str(), 1);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    bool Ready() const { return !m_server.Display().empty(); }

private:
    ui::testing::OwnXServer m_server;
    std::string m_saved;
};

// The first child of parent whose program is named name (its /proc exe), or -1.
inline pid_t ChildNamed(pid_t parent, const std::string& name)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadAll(entry.path().string() + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        std::error_code linkError;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        if (ppid == parent && !linkError && exe.filename().string() == name && state != 'Z')
            return static_cast<pid_t>(std::stol(pid));
    }
    return -1;
}

}  // namespace consoletest

namespace consoletest {

using platform::testing::ShellOutput;

// A visible top-level window of the display: its X id and its place.
struct ShownWindow {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// The visible windows of that exact title.
inline std::vector<ShownWindow> ShownWindows(const std::string& title)
{
    std::vector<ShownWindow> found;
    std::istringstream ids(ShellOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
        ShownWindow w;
        w.id = id;
        const std::string shell = ShellOutput("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
        if (std::sscanf(shell.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &w.x, &w.y, &w.width,
                        &w.height) == 4)
            found.push_back(w);
    }
    return found;
}

// Clicks at a fraction of the window's width and height.
inline bool ClickInWindow(const ShownWindow& w, double fx, double fy)
{
    const std::string command = "xdotool mousemove " + std::to_string(w.x + int(w.width * fx)) + " " +
                                std::to_string(w.y + int(w.height * fy)) + " click 1";
    return std::system(command.c_str()) == 0;
}

// Focuses the window and types keys into it ("Return", "Down Down").
inline bool KeysToWindow(const ShownWindow& w, const std::string& keys)
{
    return std::system(("xdotool windowfocus --sync " + w.id + " && xdotool key --clearmodifiers " + keys).c_str()) ==
           0;
}

// The processes that run the program at exactly that path (their /proc exe), zombies left out.
inline std::vector<pid_t> ProcessesOf(const std::string& program)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        const std::string stat = ReadAll(entry.path().string() + "/stat");
        const std::size_t close = stat.rfind(')');
        const bool zombie = close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
        if (!linkError && exe == program && !zombie)
            found.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return found;
}

// Whether ready() holds within the time given, asked again every pollMs.
inline bool WaitUntil(const std::function<bool()>& ready, int timeoutMs, int pollMs = 100)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return ready();
}

// The fixture of a suite run against one scratch install made for the whole suite: Suite names its
// mark (MARK, carried with this process's id by the console's and the engine's named objects) and
// the install's folder (FOLDER). Each test is skipped without xdotool and a display, and starts
// from the install's first user values.
template <class Suite, class Base = ::testing::Test> class InstalledConsoleTest : public Base {
protected:
    static void SetUpTestSuite()
    {
        setenv("BREVANTOR_OBJECT_NAMESPACE", (std::string(Suite::MARK) + std::to_string(getpid())).c_str(), 1);
        site = new ScratchInstall(Suite::FOLDER);
    }
    static void TearDownTestSuite()
    {
        delete site;
        site = nullptr;
    }
    void SetUp() override
    {
        if (!ToolsPresent())
            GTEST_SKIP() << "xdotool and a display are needed";
        ASSERT_TRUE(site->Ready()) << site->Why();
        site->ResetUserValues();
    }
    // Ends every console of the scratch install still running (a failed test's).
    static void EndConsolesLeft()
    {
        if (site)
            for (pid_t pid : ProcessesOf(site->Prefix() + "/Brevantor"))
                kill(pid, SIGKILL);
    }
    static inline ScratchInstall* site = nullptr;
};

// Openbox on the display DISPLAY names, from its start until the object goes.
class WindowManager {
public:
    WindowManager()
    {
        m_pid = SpawnWithOutput({"/usr/bin/openbox", "--sm-disable"}, "/dev/null");
        m_ready = m_pid > 0 &&
                  WaitUntil(
                      [] {
                          return ShellOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
                                 std::string::npos;
                      },
                      20000);
    }
    ~WindowManager()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            WaitStatus(m_pid, 5000);
        }
    }
    bool Ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

// The first visible window of that title that fits, within the time given.
inline std::optional<ShownWindow> WaitForWindow(const std::string& title, int timeoutMs,
                                                const std::function<bool(const ShownWindow&)>& fits = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        for (const ShownWindow& w : ShownWindows(title))
            if (!fits || fits(w))
                return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// The names in the runtime folder.
inline std::set<std::string> RuntimeEntries()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(std::getenv("BREVANTOR_RUNTIME_DIR")))
        names.insert(entry.path().filename().string());
    return names;
}

// Nothing left by a run: no shared memory of this run's mark, nothing in the runtime folder that
// was not there before, and nothing in the temporary folder.
inline void ExpectNothingNamedLeft(const std::set<std::string>& before)
{
    const std::string mark = std::getenv("BREVANTOR_OBJECT_NAMESPACE");
    for (const auto& entry : fs::directory_iterator("/dev/shm"))
        EXPECT_EQ(entry.path().filename().string().find(mark), std::string::npos) << entry.path();
    for (const auto& entry : fs::directory_iterator(std::getenv("BREVANTOR_RUNTIME_DIR")))
        EXPECT_TRUE(before.count(entry.path().filename().string())) << "left: " << entry.path();
    // Without a session runtime folder the sound library makes its own per-user one here
    // (pulse-<machine>), shared by every sound client of the user: it is not the console's.
    for (const auto& entry : fs::directory_iterator(std::getenv("TMPDIR")))
        EXPECT_EQ(entry.path().filename().string().rfind("pulse-", 0), 0u) << "left: " << entry.path();
}

}  // namespace consoletest
