#include "platform/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "platform/FdWait.h"
#include "platform/LastError.h"
#include "platform/RuntimeFolder.h"
#include "platform/Timer.h"

extern char** environ;

namespace platform {
namespace {

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

// The current environment with each "NAME=value" of extra replacing or adding NAME; of two
// entries of extra for one NAME, the later wins.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra)
{
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    auto put = [&](const std::string& entry) {
        const std::string name = nameOf(entry);
        for (std::string& e : env)
            if (nameOf(e) == name) {
                e = entry;
                return;
            }
        env.push_back(entry);
    };
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    for (const std::string& x : extra)
        put(x);
    return env;
}

std::vector<char*> PointerArray(std::vector<std::string>& texts)
{
    std::vector<char*> ptrs;
    for (std::string& t : texts)
        ptrs.push_back(t.data());
    ptrs.push_back(nullptr);
    return ptrs;
}

int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && m_exitCode < 0)
        Reap(false);
    if (m_pidfd >= 0)
        close(m_pidfd);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_pidfd(std::exchange(other.m_pidfd, -1)),
      m_exitCode(std::exchange(other.m_exitCode, -1))
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        if (m_pid > 0 && m_exitCode < 0)
            Reap(false);
        if (m_pidfd >= 0)
            close(m_pidfd);
        m_pid = std::exchange(other.m_pid, -1);
        m_pidfd = std::exchange(other.m_pidfd, -1);
        m_exitCode = std::exchange(other.m_exitCode, -1);
    }
    return *this;
}

bool ChildProcess::Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
{
    if (args.empty())
        return FailBecause("posix_spawn", "", "no program named");
    if (m_pid > 0 && m_exitCode < 0)
        return FailBecause("posix_spawn", args[0], "this child is still running");
    if (m_pidfd >= 0)
        close(m_pidfd);
    m_pid = -1;
    m_pidfd = -1;
    m_exitCode = -1;

    std::vector<std::string> argTexts = args;
    // A private runtime folder of ours goes to the child, unless the caller names one itself.
    std::vector<std::string> env = FolderEnvironment();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> envTexts = MergedEnvironment(env);
    std::vector<char*> argv = PointerArray(argTexts);
    std::vector<char*> envp = PointerArray(envTexts);

    // The child starts with default signal handling and nothing blocked, whatever the console
    // did to its own threads (the playback clock blocks signals).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    bool searchPath = args[0].find('/') == std::string::npos;
    int rc = searchPath ? posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), envp.data())
                        : posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return Fail(searchPath ? "posix_spawnp" : "posix_spawn", args[0], rc);
    m_pid = pid;
    m_pidfd = OpenPidFd(pid);
    if (m_pidfd >= 0)
        fcntl(m_pidfd, F_SETFD, FD_CLOEXEC);
    return true;
}

bool ChildProcess::Reap(bool block)
{
    if (m_pid <= 0)
        return false;
    if (m_exitCode >= 0)
        return true;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(m_pid, &status, block ? 0 : WNOHANG);
        if (r == m_pid) {
            m_exitCode = ExitCodeOf(status);
            return true;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno == ECHILD) {  // reaped elsewhere (a SIGCHLD handler): it has ended
            m_exitCode = 255;
            return true;
        }
        return false;
    }
}

bool ChildProcess::IsRunning()
{
    return m_pid > 0 && !Reap(false);
}

bool ChildProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return false;
    const unsigned long long start = MonotonicMicros();
    for (;;) {
        if (Reap(false))
            return true;
        int left = RemainingMs(timeoutMs, start);
        if (left == 0)
            return false;
        if (m_pidfd >= 0)
            WaitReadable(m_pidfd, left);
        else
            SleepMicros(static_cast<uint64_t>(left < 0 || left > 5 ? 5 : left) * 1000);
    }
}

void ChildProcess::Kill(int signal)
{
    if (m_pid > 0 && m_exitCode < 0)
        kill(m_pid, signal);
}

int RunAndWait(const std::vector<std::string>& args, int timeoutMs)
{
    ChildProcess child;
    if (!child.Spawn(args))
        return -1;
    if (child.Wait(timeoutMs))
        return child.ExitCode();
    child.Kill(SIGKILL);
    child.Wait(-1);
    return -1;
}

bool StopProcessByPid(pid_t pid, const std::string& expectedProgramName, int signal)
{
    if (pid <= 1 || pid == getpid() || expectedProgramName.empty())
        return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (stat(proc.c_str(), &st) != 0 || st.st_uid != getuid())
        return false;
    char target[4096];
    ssize_t n = readlink((proc + "/exe").c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    std::string exe(target, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";  // the program was replaced by an update meanwhile
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    std::string base = exe.substr(exe.rfind('/') + 1);
    std::string expected = expectedProgramName.substr(expectedProgramName.rfind('/') + 1);
    // Old settings files name programs with their Windows suffix.
    if (expected.size() > 4 && strcasecmp(expected.c_str() + expected.size() - 4, ".exe") == 0)
        expected.resize(expected.size() - 4);
    if (base != expected)
        return false;
    return kill(pid, signal) == 0;
}

std::string ExecutableFolder()
{
    char target[4096];
    ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
    if (n <= 0)
        return {};
    std::string exe(target, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform
