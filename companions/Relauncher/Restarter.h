#pragma once
// Relauncher, the restarter: the console, ending with its restart code, starts it with its own
// program path and process id; the restarter waits until that process is gone and starts the
// program again.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr std::size_t RESTARTER_PATH_MAX_CHARS = 260;
inline constexpr int RESTARTER_POLL_MS = 500;

// The two arguments: the console program's full path (at most 260 characters, counted as UTF-16
// units like the console's own paths) and its process id, read like atoi.
struct RestarterCommandLine {
    std::string programPath;
    pid_t processId = 0;
};

// false for anything but two arguments, or a path over 260 characters.
bool ParseRestarterCommandLine(const std::vector<std::string>& arguments, RestarterCommandLine& out);

enum class WatchedState { Running, Gone, Error };

// One look at the watched console. Running while a process of that id runs the program of that
// path: its executable, as /proc names it, is the path exactly (a program replaced on disk since
// it started still counts), and its start time is the one seen at the first look, so a process
// id reused by another process never holds the restart back. Error when /proc cannot be read.
class ConsoleWatch {
public:
    explicit ConsoleWatch(const RestarterCommandLine& commandLine) : m_commandLine(commandLine) {}
    WatchedState Look();

private:
    const RestarterCommandLine& m_commandLine;
    unsigned long long m_startTime = 0;
    bool m_startTimeKnown = false;
};

// The restarter's whole run: polls every 500 ms while the console runs; once it is gone, waits
// 500 ms more and starts the program detached, without arguments. Exit code 0 once the start was
// asked for (its failure is only logged), 1 for a wrong command line or an unreadable /proc.
int RestarterWinMain(const std::vector<std::string>& arguments);
