#pragma once
// The support report UDMXREP.txt on the user's desktop: what the system, the FTDI layer and the
// one attached device tell, between two date lines. Windows-1252 (characters without a form there
// become '?'), lines ended by CR LF.
#include <ctime>
#include <functional>
#include <string>

namespace ftdi {
class FtdiDriver;
}

namespace plugprobe {

inline constexpr const char* USB_DMX_REPORT_NAME = "UDMXREP.txt";

// What the report is built from; the tests hand their own.
struct UsbDmxReportSources {
    std::string dateLine;
    bool haveOsName = false;
    std::string osName;
    // The FTDI layer the loader found (null: none).
    ftdi::FtdiDriver* driver = nullptr;
    bool kernelHasFtdiDriver = false;
    std::string kernelRelease;
};

// "<long date>  -  <time>" in the user's LC_TIME, the time in 24-hour form.
std::string ReportDateLine(std::time_t when);

// The sources of this machine: the date now, the system's name, the loaded layer, the kernel under
// root.
UsbDmxReportSources MachineReportSources(ftdi::FtdiDriver* driver, const std::string& root);

// The report's lines before the closing ones, UTF-8, each ended by CR LF.
std::string BuildUsbDmxReport(const UsbDmxReportSources& sources);

// Appends the closing lines (an empty line, the date line, "End Of Report", the separator) and writes
// the report to UDMXREP.txt in folder, atomically: a failure leaves the old report or none. 0 on
// success, 1 on any failure (an empty folder too). afterLine, for tests, runs after each line has
// gone to the temporary file.
int WriteUsbDmxReport(const std::string& folder, const std::string& body, const std::string& dateLine,
                      const std::function<void()>& afterLine = {});

// The FTDI chip family name by type number ("FT_DEVICE_232R"; "NOT_FT_DEVICE" above 9).
const char* FtdiTypeName(uint32_t type);

}  // namespace plugprobe
