#pragma once
// How often a thread of this process, found by its name, has waited: the voluntary context
// switches of the first thread of that name (0 when there is none), one for each time it blocked.
// The idle tests read it before and after a span to show a thread slept through it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform::test {

inline uint64_t WaitsOfThread(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name)
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::stoull(line.substr(line.find(':') + 1));
    }
    return 0;
}

// How often the first thread of that name was switched in on a processor (the third figure of
// its schedstat): one for each wake, and one more for each time it was switched out running (a
// yield, a preemption). 0 when there is none.
inline uint64_t SwitchInsOfThread(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name)
            continue;
        std::ifstream stat(task.path() / "schedstat");
        uint64_t runNs = 0, waitNs = 0, switchIns = 0;
        stat >> runNs >> waitNs >> switchIns;
        return switchIns;
    }
    return 0;
}

}  // namespace platform::test
