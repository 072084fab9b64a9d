#pragma once
// A program's launch to its window on screen, as the launch benchmarks time it: started as a
// process, watched with xdotool until a visible window of that exact title exists, then ended.
#include "bench/common/Figures.h"
#include "console/app/ConsoleStartTestSupport.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace benchlaunch {

inline bool WindowShown(const std::string& title)
{
    const std::string command = "xdotool search --onlyvisible --name '^" + title + "$' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Milliseconds from the start of args to its window titled title; -1 when it never shows within
// limitSeconds.
inline double TimeToWindow(const std::vector<std::string>& args, const std::string& title, int limitSeconds = 60)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const pid_t pid = consoletest::SpawnWithOutput(args, "/dev/null");
    if (pid <= 0)
        return -1;
    double ms = -1;
    while (Clock::now() - start < std::chrono::seconds(limitSeconds)) {
        if (WindowShown(title)) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGTERM);
    if (consoletest::WaitStatus(pid, 5000) == -1)
        kill(pid, SIGKILL);
    return ms;
}

using bench::Median;

}  // namespace benchlaunch
