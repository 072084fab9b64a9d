/*
 * Waits for the console's old process to leave /proc, then starts its program again detached.
 * RestarterWinMain parses the arguments and hands them to a ConsoleWatch, which keeps only a
 * reference, so they must outlive it. Each Look checks the start time and the executable path, and
 * a mismatch in either counts as gone.
 */
#include "companions/Relauncher/Restarter.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "platform/Timer.h"

namespace {

// The start time (field 22 of /proc/<pid>/stat, in clock ticks since boot); false when the
// process does not exist. The command name in field 2 may hold blanks and parentheses, so the
// fields are counted from its last ')'.
bool ReadStartTime(pid_t pid, unsigned long long& startTime)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return false;
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // The text after ')' begins at field 3, so the loop skips the 19 fields 3 to 21 and the next
    // read takes field 22.
    for (int number = 3; number < 22; ++number)
        if (!(fields >> field))
            return false;
    return static_cast<bool>(fields >> startTime);
}

// The program a process runs, as /proc names it, without the mark of a program deleted (or
// replaced by an update) since it started.
std::string ExecutableOf(pid_t pid)
{
    char target[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    if (n <= 0)
        return {};
    std::string exe(target, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    // "/opt/x (deleted)" becomes "/opt/x", so a console replaced on disk still matches the path it
    // was given.
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    return exe;
}

}  // namespace

bool ParseRestarterCommandLine(const std::vector<std::string>& arguments, RestarterCommandLine& out)
{
    if (arguments.size() != 2)
        return false;
    if (platform::Utf8ToUtf16(arguments[0]).size() > RESTARTER_PATH_MAX_CHARS)
        return false;
    out.programPath = arguments[0];
    // atoi's reading: blanks, a sign, digits up to the first other character.
    const std::string& text = arguments[1];
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    long long value = 0;
    bool negative = false;
    if (i != std::string::npos && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Digits stop adding once the value passes 0xFFFFFFFF, so a long run of them cannot overflow
    // the long long. Text without digits leaves 0, which is still accepted.
    for (; i != std::string::npos && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > 0xFFFFFFFFLL ? value : value * 10 + (text[i] - '0');
    out.processId = static_cast<pid_t>(negative ? -value : value);
    return true;
}

WatchedState ConsoleWatch::Look()
{
    // Asked first because a failed ReadStartTime means Gone: without this check an unreadable
    // /proc would start a second console beside a running one.
    if (access("/proc/self/stat", R_OK) != 0)
        return WatchedState::Error;
    const pid_t pid = m_commandLine.processId;
    unsigned long long startTime = 0;
    if (pid <= 0 || !ReadStartTime(pid, startTime))
        return WatchedState::Gone;
    // The first look has nothing to compare with; the time is stored only after the path has
    // matched too.
    if (m_startTimeKnown && startTime != m_startTime)
        return WatchedState::Gone;
    if (ExecutableOf(pid) != m_commandLine.programPath)
        return WatchedState::Gone;
    m_startTime = startTime;
    m_startTimeKnown = true;
    return WatchedState::Running;
}

int RestarterWinMain(const std::vector<std::string>& arguments)
{
    RestarterCommandLine commandLine;
    if (!ParseRestarterCommandLine(arguments, commandLine)) {
        std::fprintf(stderr,
                     "Relauncher: takes the console's program path (at most %zu characters) and its process id\n",
                     RESTARTER_PATH_MAX_CHARS);
        return 1;
    }
    ConsoleWatch watch(commandLine);
    for (;;) {
        const WatchedState state = watch.Look();
        // The sleep comes before the state is judged, so even a process already gone at the first
        // look costs this 500 ms and the 500 ms after the loop.
        platform::SleepMicros(RESTARTER_POLL_MS * 1000ULL);
        if (state == WatchedState::Error) {
            std::fprintf(stderr, "Relauncher: cannot read the process table in /proc\n");
            return 1;
        }
        if (state == WatchedState::Gone)
            break;
    }
    platform::SleepMicros(RESTARTER_POLL_MS * 1000ULL);
    if (platform::StartDetached({commandLine.programPath}, false) < 0)
        std::fprintf(stderr, "Relauncher: cannot start %s: %s\n", commandLine.programPath.c_str(),
                     platform::LastErrorText().c_str());
    return 0;
}
