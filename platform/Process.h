#pragma once
// Child processes: spawned with an argument array (never a shell), waited for through a pidfd
// so that the wait fits in a pumped wait.
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // does not kill; reaps when already ended
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    // args[0] is the program path; env entries "NAME=value" are added to the current environment.
    bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

    pid_t Pid() const { return m_pid; }
    // Readable when the child has ended; -1 when none.
    int Fd() const { return m_pidfd; }
    // waitpid(WNOHANG) still sees it running.
    bool IsRunning();
    // Waits up to timeoutMs (-1 forever); true when the child ended (ExitCode then valid).
    bool Wait(int timeoutMs);
    // 0..255, or 128 + signal for a signalled child; -1 while running or unknown.
    int ExitCode() const { return m_exitCode; }
    void Kill(int signal = 9);

private:
    bool Reap(bool block);
    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_exitCode = -1;
};

// Runs a program and returns its exit code, or -1 when it could not run or timed out (then killed).
int RunAndWait(const std::vector<std::string>& args, int timeoutMs = -1);

// Stops a stale process whose pid came from a lock file: only when it belongs to our uid and its
// /proc/<pid>/exe has the expected program name (basename). Never a kill by name.
bool StopProcessByPid(pid_t pid, const std::string& expectedProgramName, int signal = 15);

// Directory of the running executable (readlink /proc/self/exe).
std::string ExecutableFolder();

}  // namespace platform
