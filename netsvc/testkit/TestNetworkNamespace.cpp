/*
 * Runs programs and builds throwaway network namespaces for tests, mostly by calling the ip tool.
 * RunProgram waits for a program and collects its output, while BackgroundProgram leaves one
 * running with its output in a log file that can be polled. Pids of background programs sit in a
 * shared table from start until they are reaped, and a handler for fatal signals kills whatever is
 * still listed. A namespace has to be created before links are added or work is run in it, and its
 * destructor deletes it.
 */
#include "netsvc/testkit/TestNetworkNamespace.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace netsvc::testing {
namespace {

std::atomic<int> g_namespaceCount{0};

std::string Joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const auto& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

bool RunOrSay(const std::vector<std::string>& args, std::string* error)
{
    std::string output;
    int code = RunProgram(args, &output);
    if (code == 0)
        return true;
    if (error)
        *error = Joined(args) + " exited " + std::to_string(code) + ": " + output;
    return false;
}

// Starts args[0], looked up in PATH, with the given file actions, which it releases; -1 when the
// program cannot start.
pid_t SpawnAndRelease(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions)
{
    // The pointers lead into args, which outlives the call. The closing null is how posix_spawnp
    // finds the end of the list, and args must hold at least the program name.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// The background programs still running, so that a test that crashes takes them with it: a
// crash skips every destructor, and a peer left running (a capture, a scripted node) outlives the
// test run. The handler only reads this table and signals, which is safe in a signal handler.
constexpr int RUNNING_SLOTS = 64;
// 0 marks a free slot. The entries are atomic because the handler may read them while a thread is
// changing one.
std::atomic<pid_t> g_running[RUNNING_SLOTS];
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTERM};
// Holds the replaced actions under the same index as CRASH_SIGNALS, which is how the handler finds
// the one to restore.
struct sigaction g_previous[std::size(CRASH_SIGNALS)];

void StopRunningOnCrash(int signal)
{
    for (auto& slot : g_running) {
        const pid_t pid = slot.load();
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
    // The previous action (the default, or a sanitizer's report) then takes the signal.
    for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i)
        if (CRASH_SIGNALS[i] == signal)
            sigaction(signal, &g_previous[i], nullptr);
    // Raised again so that the process still ends by the original signal and its parent sees that.
    // SA_NODEFER leaves the signal unblocked inside the handler, so the restored action takes it
    // at once.
    raise(signal);
}

void InstallCrashStop()
{
    // The static's initialiser runs once, even with several threads. A second installation would
    // store this handler as its own previous action, and a crash would then never reach the real
    // one.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = StopRunningOnCrash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER;
        for (std::size_t i = 0; i < std::size(CRASH_SIGNALS); ++i)
            sigaction(CRASH_SIGNALS[i], &action, &g_previous[i]);
        return true;
    }();
    (void)installed;
}

void NoteRunning(pid_t pid)
{
    InstallCrashStop();
    for (auto& slot : g_running) {
        // Set anew for each slot, because a failed exchange overwrites it with the pid found
        // there. The exchange itself keeps two threads from claiming one slot.
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid))
            return;
    }
}

// Called once a pid has been reaped. The system may then give the number to another process, which
// a later crash must not kill.
void NoteEnded(pid_t pid)
{
    for (auto& slot : g_running) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

// A program's exit code, or 128 and the signal that ended it, as a shell reports it.
int ExitCodeOf(int status)
{
    // A program killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, std::string* output)
{
    int pipeFds[2] = {-1, -1};
    if (output && pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    }
    const pid_t pid = SpawnAndRelease(args, actions);
    if (output) {
        // The read below ends only when no write end is left open, so the parent has to give up
        // its own copy first.
        close(pipeFds[1]);
        char chunk[4096];
        ssize_t got = 0;
        // The pipe is emptied before waitpid: a program that fills it blocks until someone reads,
        // and waiting for its exit first would hang both.
        while (pid > 0 && (got = read(pipeFds[0], chunk, sizeof chunk)) > 0)
            output->append(chunk, static_cast<size_t>(got));
        close(pipeFds[0]);
    }
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ExitCodeOf(status);
}

bool BackgroundProgram::Start(const std::vector<std::string>& args, const std::string& logPath)
{
    m_logPath = logPath;
    m_exitCode = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Duplicated from stdout instead of opened again, so both streams share one file position and
    // do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing else of the test's: a pipe the program held open would keep its reader waiting.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    m_pid = SpawnAndRelease(args, actions);
    if (m_pid > 0)
        NoteRunning(m_pid);
    return m_pid > 0;
}

std::string BackgroundProgram::Log() const
{
    std::ifstream in(m_logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls the log until the text appears, the program ends or the time runs out. An early end
// returns at once, without using up the timeout.
bool BackgroundProgram::WaitForLog(const std::string& text, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Log().find(text) != std::string::npos)
            return true;
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            NoteEnded(m_pid);
            m_pid = -1;
            // A process can be reaped only once, so the code is kept here for a later Wait or
            // Stop.
            m_exitCode = ExitCodeOf(status);
            // Read once more, since the program may have written the text between the check above
            // and its exit.
            return Log().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int BackgroundProgram::Wait(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            NoteEnded(m_pid);
            m_pid = -1;
            m_exitCode = ExitCodeOf(status);
            break;
        }
        // Checked after the poll, so a timeout of 0 still notices a program that has already
        // ended. On timeout the program stays running and can be waited for again.
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_exitCode;
}

int BackgroundProgram::Stop(int signal, int timeoutMs)
{
    if (m_pid <= 0)
        return m_exitCode;
    kill(m_pid, signal);
    // A program that ignores the signal is killed after the timeout, so a stop can take up to
    // about twice timeoutMs.
    if (Wait(timeoutMs) < 0 && m_pid > 0) {
        kill(m_pid, SIGKILL);
        Wait(timeoutMs);
    }
    return m_exitCode;
}

TestNetworkNamespace::~TestNetworkNamespace()
{
    // Deleting the namespace takes its veth ends, and so the pairs, with it.
    if (!m_name.empty())
        RunProgram({"ip", "netns", "del", m_name}, nullptr);
}

bool TestNetworkNamespace::Create(const std::string& tag, std::string* error)
{
    // The pid keeps test processes running side by side apart, the counter the namespaces of one
    // process: tag "scan" in process 4711 gives "bvt-scan-4711-0" if it is the first.
    std::string name = "bvt-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(g_namespaceCount++);
    std::string output;
    if (RunProgram({"ip", "netns", "add", name}, &output) != 0) {
        if (error)
            *error = "cannot make network namespace " + name + ": " + output;
        return false;
    }
    // Set only once the namespace exists, so the destructor deletes nothing it did not make, and
    // before the next step, which needs the name and may fail.
    m_name = name;
    return Ip({"link", "set", "lo", "up"}, error);
}

bool TestNetworkNamespace::Ip(const std::vector<std::string>& args, std::string* error)
{
    std::vector<std::string> full = {"ip", "-n", m_name};
    full.insert(full.end(), args.begin(), args.end());
    return RunOrSay(full, error);
}

bool TestNetworkNamespace::AddVethPair(const std::string& localEnd, const std::string& localCidr,
                                       TestNetworkNamespace* peer, const std::string& peerEnd,
                                       const std::string& peerCidr, std::string* error)
{
    TestNetworkNamespace& other = peer ? *peer : *this;
    if (!Ip({"link", "add", localEnd, "type", "veth", "peer", "name", peerEnd, "netns", other.m_name}, error))
        return false;
    // "brd +" gives the address its directed broadcast; without it the kernel keeps 0.0.0.0, and a
    // peer that broadcasts its replies (olad) would send them to itself.
    if (!localCidr.empty() && !Ip({"addr", "add", localCidr, "brd", "+", "dev", localEnd}, error))
        return false;
    if (!peerCidr.empty() && !other.Ip({"addr", "add", peerCidr, "brd", "+", "dev", peerEnd}, error))
        return false;
    // A veth end has a carrier only while its peer is switched on too, so both are set up before
    // either is waited for.
    if (!Ip({"link", "set", localEnd, "up"}, error) || !other.Ip({"link", "set", peerEnd, "up"}, error))
        return false;
    // The carrier of a new veth pair comes up a moment after the links are switched on.
    return WaitForCarrier(localEnd, error) && other.WaitForCarrier(peerEnd, error);
}

bool TestNetworkNamespace::WaitForCarrier(const std::string& link, std::string* error)
{
    // 500 tries with 10 ms pauses give at least 5 seconds. A failing ip command counts as a link
    // that is not up yet.
    for (int i = 0; i < 500; ++i) {
        std::string output;
        RunProgram({"ip", "-n", m_name, "-o", "link", "show", "dev", link}, &output);
        if (output.find("state UP") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (error)
        *error = link + " in " + m_name + " did not come up";
    return false;
}

std::vector<std::string> TestNetworkNamespace::ExecPrefix() const
{
    return {"ip", "netns", "exec", m_name};
}

// Returns after work has finished, so work may capture the caller's locals by reference. The
// result tells whether the namespace was entered, not how work went. An exception must not leave
// work, as that would end the process.
bool TestNetworkNamespace::RunInside(const std::function<void()>& work, std::string* error)
{
    bool entered = false;
    std::string problem;
    std::thread worker([&] {
        // setns changes only this thread's network namespace; it ends with the thread.
        int fd = open(("/var/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
            problem = "cannot enter " + m_name + ": " + std::strerror(errno);
            if (fd >= 0)
                close(fd);
            return;
        }
        close(fd);
        entered = true;
        work();
    });
    worker.join();
    if (!entered && error)
        *error = problem;
    return entered;
}

// setns acts on the calling thread alone, so the object must be destroyed on the thread that
// called Enter.
NamespaceEntry::~NamespaceEntry()
{
    if (m_home >= 0) {
        setns(m_home, CLONE_NEWNET);
        close(m_home);
    }
}

bool NamespaceEntry::Enter(const std::string& name)
{
    m_home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = m_home >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    // The descriptor is needed only for the switch. m_home stays open, also after a failure, until
    // the destructor closes it.
    if (target >= 0)
        close(target);
    return entered;
}

}  // namespace netsvc::testing
