/*
 * Sets up a simulation for a test by writing the script and an empty call log into a folder and
 * pointing the environment variable at the script. The test then reads the log back, or polls it
 * until a condition holds.
 */
#include "engines/ftdi/FtdiSimulationRig.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace ftdi {

FtdiSimulationRig::~FtdiSimulationRig()
{
    // Leaves the variable alone if Install() was never called. The files stay in the folder.
    if (!m_scriptPath.empty())
        unsetenv(FTDI_SIMULATION_ENV);
}

bool FtdiSimulationRig::Install(const std::string& folder, FtdiSimulationScript script, std::string* error)
{
    m_scriptPath = folder + "/ftdi-sim.txt";
    m_logPath = folder + "/ftdi-calls.log";
    // Replaces any log path in the script, which is a copy, so Calls() reads the right file.
    script.logPath = m_logPath;
    std::ofstream(m_logPath, std::ios::trunc).close();
    std::ofstream out(m_scriptPath, std::ios::trunc);
    out << FormatFtdiSimulationScript(script);
    // Closing flushes the text, so the test below also sees late write errors.
    out.close();
    if (!out) {
        if (error)
            *error = "cannot write " + m_scriptPath;
        return false;
    }
    setenv(FTDI_SIMULATION_ENV, m_scriptPath.c_str(), 1);
    return true;
}

std::vector<FtdiLoggedCall> FtdiSimulationRig::Calls() const
{
    std::vector<FtdiLoggedCall> calls;
    ReadFtdiCallLog(m_logPath, calls);
    return calls;
}

std::vector<FtdiLoggedCall> FtdiSimulationRig::WaitForCalls(const CallsCheck& done, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::vector<FtdiLoggedCall> calls = Calls();
        // Checked at least once, even with a zero timeout. After a timeout the last calls are
        // returned, so the caller must test them again.
        if (done(calls) || std::chrono::steady_clock::now() >= deadline)
            return calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Keeps the first matching call and all after it, or nothing without a match.
std::vector<FtdiLoggedCall> CallsFrom(const std::vector<FtdiLoggedCall>& calls, const std::string& from)
{
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].call == from)
            return {calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end()};
    return {};
}

std::vector<std::string> CallNames(const std::vector<FtdiLoggedCall>& calls)
{
    std::vector<std::string> names;
    for (const FtdiLoggedCall& c : calls)
        names.push_back(c.call);
    return names;
}

}  // namespace ftdi
