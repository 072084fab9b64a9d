#pragma once
// A program a network test starts beside the engine (olad, tshark, the engine itself), with its
// output in a log file the test can read and show when something goes wrong. The process is
// stopped by its own pid when the object goes, also when the test fails.
#include <sys/types.h>

#include <string>
#include <vector>

namespace enginetest {

class TestProcess {
public:
    TestProcess() = default;
    ~TestProcess() { Stop(); }
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // Starts args (PATH searched for args[0]) with stdout and stderr appended to logPath and
    // extraEnv ("NAME=value") added to the environment.
    bool Start(const std::vector<std::string>& args, const std::string& logPath,
               const std::vector<std::string>& extraEnv = {}, std::string* error = nullptr);
    pid_t Pid() const { return m_pid; }
    bool Running();
    // Sends signal, waits up to timeoutMs, then kills; returns the exit code (128 + signal when
    // signalled), -1 when nothing was running.
    int Stop(int signal = 15, int timeoutMs = 3000);
    // Waits up to timeoutMs for the process to end by itself; its exit code, or -1 when it runs on.
    int WaitExit(int timeoutMs);
    // Waits until the log holds text (true) or timeoutMs passed or the process ended (false).
    bool WaitForLog(const std::string& text, int timeoutMs);
    std::string Log() const;

private:
    bool Reap(int options);
    pid_t m_pid = -1;
    int m_exitCode = -1;
    std::string m_logPath;
};

// Runs a program to its end (no shell); its exit code, -1 when it could not run. output receives
// stdout and stderr.
int RunToEnd(const std::vector<std::string>& args, std::string* output = nullptr);

// Creates a fresh folder under /tmp named after tag and the pid; removed by RemoveTree.
std::string MakeTempFolder(const std::string& tag);
void RemoveTree(const std::string& folder);

}  // namespace enginetest
