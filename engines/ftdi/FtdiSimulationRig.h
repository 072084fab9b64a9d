#pragma once
// A test's simulated FTDI bus: writes the script into the test's own folder, points
// BREVANTOR_FTDI_SIMULATION at it for this process and the engines it starts, and reads back the
// call log those engines leave.
#include "engines/ftdi/FtdiCallLog.h"
#include "engines/ftdi/FtdiSimulation.h"

#include <functional>
#include <string>
#include <vector>

namespace ftdi {

class FtdiSimulationRig {
public:
    ~FtdiSimulationRig();

    // The script's log goes to folder/ftdi-calls.log (any log line of script is replaced).
    bool Install(const std::string& folder, FtdiSimulationScript script, std::string* error = nullptr);
    // Every call logged so far.
    std::vector<FtdiLoggedCall> Calls() const;
    // Reads the log until done holds or timeoutMs passes; the calls last read either way.
    using CallsCheck = std::function<bool(const std::vector<FtdiLoggedCall>&)>;
    std::vector<FtdiLoggedCall> WaitForCalls(const CallsCheck& done, int timeoutMs) const;
    const std::string& LogPath() const { return m_logPath; }

private:
    std::string m_scriptPath;
    std::string m_logPath;
};

// The calls from the first one named from on (inclusive); empty when there is none.
std::vector<FtdiLoggedCall> CallsFrom(const std::vector<FtdiLoggedCall>& calls, const std::string& from);
// The names of calls, in order, for comparing a call sequence at a glance.
std::vector<std::string> CallNames(const std::vector<FtdiLoggedCall>& calls);

}  // namespace ftdi
