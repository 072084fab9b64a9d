#pragma once
// Child processes: spawned with an argument array (never a shell), waited for through a pidfd
// so that the wait fits in a pumped wait.
#include <cstddef>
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
    // outputFd, when set, becomes the child's standard output (the caller keeps its own copy).
    bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}, int outputFd = -1);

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

// The exit code a process reports while it still runs.
inline constexpr int PROCESS_STILL_ACTIVE = 259;
// The exit code counted for a process that RunHiddenProcess had to stop at its time limit.
inline constexpr int PROCESS_STOPPED_AT_LIMIT = 1;

// Runs a program with no window of its own to show and waits for its end while the user interface
// stays alive (a pumped wait). exitCode is PROCESS_STILL_ACTIVE from the start until the end is
// known. args[0] is the program's path (never searched, never a shell); the arguments go as they
// stand. Past timeoutMs the process is stopped (by its pid, checked to be that program, then by
// force when it does not end) and counted as PROCESS_STOPPED_AT_LIMIT. False when the program could
// not be started (LastError says why); exitCode then stays PROCESS_STILL_ACTIVE.
bool RunHiddenProcess(const std::vector<std::string>& args, int timeoutMs, int& exitCode);

// The most of a program's output RunHiddenProcessOutput keeps: what a fixed 1,024-byte buffer
// with its closing zero held.
inline constexpr std::size_t HIDDEN_OUTPUT_KEPT = 1023;

// RunHiddenProcess, with the program's standard output read through a pipe while it runs: the
// first HIDDEN_OUTPUT_KEPT bytes go to output, the rest is read and dropped so that a talkative
// program never stalls on a full pipe.
bool RunHiddenProcessOutput(const std::vector<std::string>& args, int timeoutMs, int& exitCode, std::string& output);

// The name's first hit in the PATH's absolute folders that is an executable file; empty when none
// (a name holding '/' is never searched).
std::string FindProgramOnPath(const std::string& name);

// Stops a stale process whose pid came from a lock file: only when it belongs to our uid and its
// /proc/<pid>/exe has the expected program name (basename). Never a kill by name.
bool StopProcessByPid(pid_t pid, const std::string& expectedProgramName, int signal = 15);

// Starts a program that lives on by itself: in a session of its own (setsid), not a child of the
// caller (started through a short-lived intermediate, so the caller has nothing to reap), its
// standard streams on /dev/null when nullStreams, else inherited, and no other descriptor of
// the caller open. args[0] is the program's path (never searched, never a shell). Returns the
// program's pid once it has begun to run, -1 (LastError says why) when it could not start.
pid_t StartDetached(const std::vector<std::string>& args, bool nullStreams);

// Directory of the running executable (readlink /proc/self/exe).
std::string ExecutableFolder();

}  // namespace platform
