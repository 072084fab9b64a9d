#pragma once
// What the benchmarks of a program run in the node test network read from its test-mode lines:
// lines counted or found by their beginning, and the moment a line shows.
#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <thread>

#include "netsvc/testkit/TestNetworkNamespace.h"

namespace bench {

inline std::size_t CountLines(const std::string& log, const std::string& prefix)
{
    std::size_t n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// The first line beginning with prefix, empty when none.
inline std::string LineOf(const std::string& log, const std::string& prefix)
{
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line;
    return {};
}

// Waits (polling the log every millisecond, for at most 30 s) until count lines begin with
// prefix; the moment they were seen.
inline bool WaitForLines(const netsvc::testing::BackgroundProgram& program, const std::string& prefix,
                         std::size_t count, std::chrono::steady_clock::time_point& seen)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CountLines(program.Log(), prefix) < count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seen = std::chrono::steady_clock::now();
    return true;
}

inline double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace bench
