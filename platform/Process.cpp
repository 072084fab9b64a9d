#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "platform/FdWait.h"
#include "platform/FileDescriptor.h"
#include "platform/LastError.h"
#include "platform/PumpedWait.h"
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

bool ChildProcess::Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int outputFd)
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);

    pid_t pid = -1;
    bool searchPath = args[0].find('/') == std::string::npos;
    int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data())
                        : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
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

namespace {

// Takes what the pipe holds now without blocking: the kept part into output up to its limit, the
// rest dropped. False once the pipe has ended (or failed), so it is no longer watched.
bool DrainOutput(int fd, std::string& output)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const std::size_t room = HIDDEN_OUTPUT_KEPT - std::min(output.size(), HIDDEN_OUTPUT_KEPT);
            output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

// The pumped wait of RunHiddenProcess, also reading the output pipe while it is open.
bool WaitHiddenChild(ChildProcess& child, const std::string& program, int timeoutMs, int& exitCode, int outputFd,
                     std::string* output)
{
    bool pipeOpen = outputFd >= 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        // Short slices: a nested wait inside the pump must not hold the end unseen.
        const int slice = static_cast<int>(std::min<long long>(left, 100));
        if (pipeOpen) {
            WaitFdPumping(outputFd, slice);
            pipeOpen = DrainOutput(outputFd, *output);
        } else if (child.Fd() >= 0) {
            WaitFdPumping(child.Fd(), slice);
        } else {
            WaitPumping(std::min(slice, 10));
        }
        // An ended program's output is all in the pipe by now; a descendant left holding the
        // pipe open does not hold the end.
        const bool running = child.IsRunning();
        if (pipeOpen && !running) {
            DrainOutput(outputFd, *output);
            pipeOpen = false;
        }
        if (!pipeOpen && !running) {
            child.Wait(-1);
            exitCode = child.ExitCode();
            return true;
        }
    }
    // Past the limit: the process is ours, stopped by its pid once it is still the program we
    // started, and by force when it does not end in a short while.
    StopProcessByPid(child.Pid(), program, SIGTERM);
    if (!child.Wait(2000)) {
        child.Kill(SIGKILL);
        child.Wait(-1);
    }
    exitCode = PROCESS_STOPPED_AT_LIMIT;
    return true;
}

}  // namespace

bool RunHiddenProcess(const std::vector<std::string>& args, int timeoutMs, int& exitCode)
{
    exitCode = PROCESS_STILL_ACTIVE;
    if (args.empty() || args[0].empty())
        return FailBecause("execve", "", "no program to run"), false;
    ChildProcess child;
    if (!child.Spawn(args))
        return false;
    return WaitHiddenChild(child, args[0], timeoutMs, exitCode, -1, nullptr);
}

bool RunHiddenProcessOutput(const std::vector<std::string>& args, int timeoutMs, int& exitCode, std::string& output)
{
    exitCode = PROCESS_STILL_ACTIVE;
    output.clear();
    if (args.empty() || args[0].empty())
        return FailBecause("execve", "", "no program to run"), false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return Fail("pipe2", args[0], errno);
    FileDescriptor readEnd(ends[0]);
    ChildProcess child;
    {
        // Our copy of the write end goes before the wait, or the pipe would never end.
        FileDescriptor writeEnd(ends[1]);
        // The child's copy is made by dup2, which clears close-on-exec; its reads block as usual.
        fcntl(writeEnd.Get(), F_SETFL, 0);
        if (!child.Spawn(args, {}, writeEnd.Get()))
            return false;
    }
    return WaitHiddenChild(child, args[0], timeoutMs, exitCode, readEnd.Get(), &output);
}

std::string FindProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos)
        return {};
    const std::string list = path;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start);
        start = end + 1;
        // A relative entry would make the working folder decide what runs.
        if (folder.empty() || folder.front() != '/')
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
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

pid_t StartDetached(const std::vector<std::string>& args, bool nullStreams)
{
    if (args.empty() || args[0].find('/') == std::string::npos)
        return FailBecause("execve", args.empty() ? "" : args[0], "a detached start needs a program path"), -1;
    // Everything the two forks use is made here: after fork only async-signal-safe calls run.
    std::vector<std::string> argTexts = args;
    std::vector<std::string> envTexts = MergedEnvironment(FolderEnvironment());
    std::vector<char*> argv = PointerArray(argTexts);
    std::vector<char*> envp = PointerArray(envTexts);
    int nullFd = -1;
    if (nullStreams && (nullFd = open("/dev/null", O_RDWR | O_CLOEXEC)) < 0)
        return FailErrno("open", "/dev/null"), -1;
    // The intermediate writes the program's pid; the program writes its errno when execve fails,
    // and a successful execve closes the pipe unwritten (O_CLOEXEC).
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        FailErrno("pipe2", args[0]);
        if (nullFd >= 0)
            close(nullFd);
        return -1;
    }
    pid_t intermediate = fork();
    const int forkError = errno;  // before the closes below, which may set it
    if (intermediate == 0) {
        close(report[0]);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s)
            sigaction(s, &dfl, nullptr);
        setsid();
        pid_t program = fork();
        if (program == 0) {
            if (nullFd >= 0)
                for (int stream = 0; stream < 3; ++stream)
                    dup2(nullFd, stream);
#ifdef SYS_close_range
            syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
            execve(argv[0], argv.data(), envp.data());
            const int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof error);
            (void)ignored;
            _exit(127);
        }
        ssize_t ignored = write(report[1], &program, sizeof program);
        (void)ignored;
        _exit(program > 0 ? 0 : 1);
    }
    close(report[1]);
    if (nullFd >= 0)
        close(nullFd);
    if (intermediate < 0) {
        close(report[0]);
        return Fail("fork", args[0], forkError), -1;
    }
    int status = 0;
    while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t program = -1;
    int execError = 0;
    const bool forked = ReadAll(report[0], &program, sizeof program) && program > 0;
    const bool execFailed = forked && ReadAll(report[0], &execError, sizeof execError);
    close(report[0]);
    if (!forked)
        return FailBecause("fork", args[0], "the intermediate process could not start the program"), -1;
    if (execFailed)
        return Fail("execve", args[0], execError), -1;
    return program;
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
