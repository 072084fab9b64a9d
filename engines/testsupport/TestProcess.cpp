/*
 * Starts a child program with its output in a log file, follows it and collects its exit code.
 * m_pid is positive only while there is a child to collect; Reap is the one place that takes the
 * exit status and then clears the pid, and Running, WaitExit and Stop all go through it. The
 * functions at the end run a program to its end and make and remove temporary folders.
 */
#include "engines/testsupport/TestProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "netsvc/testkit/TestNetworkNamespace.h"

extern char** environ;

namespace enginetest {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings of texts, which must outlive the result and stay unchanged.
// The null at the end is what the spawn call needs to find the end of the list.
std::vector<char*> PointerArray(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool TestProcess::Start(const std::vector<std::string>& args, const std::string& logPath,
                        const std::vector<std::string>& extraEnv, std::string* error)
{
    Stop();
    m_logPath = logPath;
    m_exitCode = -1;
    std::vector<std::string> argTexts = args;
    std::vector<std::string> envTexts;
    // Engines under test run headless: with a display their info command opens a modal dialog
    // that nobody closes, where the tests read the info line from the log instead.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            envTexts.emplace_back(*e);
    envTexts.insert(envTexts.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv = PointerArray(argTexts);
    std::vector<char*> envp = PointerArray(envTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Appending keeps the output of an earlier run on the same path.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself and does not report through errno.
    if (rc != 0) {
        m_pid = -1;
        if (error)
            *error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

// True means that no child is left to collect, false that it still runs. A child ended by a signal
// gets 128 plus its number, so SIGKILL gives 137.
bool TestProcess::Reap(int options)
{
    if (m_pid <= 0)
        return true;
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, options);
    if (r == 0)
        return false;
    if (r == m_pid)
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_pid = -1;
    return true;
}

bool TestProcess::Running()
{
    return m_pid > 0 && !Reap(WNOHANG);
}

int TestProcess::WaitExit(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
        if (Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_exitCode;
}

int TestProcess::Stop(int signal, int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, signal);
    // A -1 can also be the stored code of a child that is gone, so the pid decides whether SIGKILL
    // is still needed. The Reap after it waits without a limit.
    if (WaitExit(timeoutMs) < 0 && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Reap(0);
    }
    return m_exitCode;
}

bool TestProcess::WaitForLog(const std::string& text, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Log().find(text) != std::string::npos)
            return true;
        // Looks once more, since the text may have been written between the first look and the end
        // of the program.
        if (Clock::now() >= deadline || !Running())
            return Log().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string TestProcess::Log() const
{
    std::ifstream in(m_logPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int RunToEnd(const std::vector<std::string>& args, std::string* output)
{
    return netsvc::testing::RunProgram(args, output);
}

std::string MakeTempFolder(const std::string& tag)
{
    std::string pattern = "/tmp/bvt-" + tag + "-" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp writes the final name over the X characters in place, so pattern then holds the real
    // path.
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

void RemoveTree(const std::string& folder)
{
    // MakeTempFolder returns an empty path on failure, and there is then nothing to remove.
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace enginetest
