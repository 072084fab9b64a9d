/*
 * Builds the support report as UTF-8 text and writes it out as Windows-1252. MachineReportSources
 * gathers the facts, BuildUsbDmxReport turns them into lines, and WriteUsbDmxReport adds the
 * closing lines and converts the whole. Building depends on the sources and the driver's answers
 * alone, so a simulated driver gives a repeatable text. A step that fails leaves its error line as
 * the last one of the device block, except the library version, after which the block goes on.
 */
#include "configurators/Plugprobe/UsbDmxReport.h"

#include "configurators/Plugprobe/FtdiDeviceNode.h"
#include "engines/ftdi/FtdiDriver.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"
#include "toolshared/OsVersionText.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace plugprobe {

namespace {

const std::string kSeparator(40, '=');
constexpr const char* kLineEnd = "\r\n";

std::string Line(const std::string& text)
{
    return text + kLineEnd;
}

// Zero counts as success, and the number is printed either way: status 17 gives
// "FT_GetLibraryVersion [ERROR]  17".
std::string Status(const char* call, ftdi::FtdiStatus status)
{
    const int number = static_cast<int>(status);
    return Line(std::string(call) + (number == 0 ? " [OK]  " : " [ERROR]  ") + std::to_string(number));
}

std::string DeviceLines(ftdi::FtdiDriver& driver, const UsbDmxReportSources& sources)
{
    using ftdi::FtdiStatus;
    std::string text;
    uint32_t version = 0;
    const FtdiStatus versionStatus = driver.LibraryVersion(version);
    text += Status("FT_GetLibraryVersion", versionStatus);
    // One byte for each part, printed in decimal: 0x010500 gives "1.5.0".
    if (versionStatus == FtdiStatus::Ok)
        text += Line("Lib Version : " + std::to_string(version >> 16 & 0xFF) + "." +
                     std::to_string(version >> 8 & 0xFF) + "." + std::to_string(version & 0xFF));
    else
        text += Line("Lib Version : -.-.-");
    const std::string fourParts = FourPartVersion(sources.kernelRelease);
    // Both are needed: the kernel's driver present and a release that yields four parts, as
    // "6.1.0-18-amd64" yields 6.1.0.18. Otherwise the devices are not listed at all.
    if (!sources.kernelHasFtdiDriver || fourParts.empty())
        return text + Line("Driver Version [ERROR]");
    text += Line("Driver Version [OK] : " + fourParts);
    uint32_t count = 0;
    const FtdiStatus listStatus = driver.CreateDeviceList(count);
    text += Status("FT_CreateDeviceInfoList", listStatus);
    if (listStatus != FtdiStatus::Ok)
        return text;
    text += Line(std::string(count == 1 ? "NumDev [OK]  " : "NumDev [ERROR]  ") + std::to_string(count));
    // The report describes exactly one device. This return also protects the call below, which has
    // room for a single node.
    if (count != 1)
        return text;
    ftdi::FtdiDeviceNode node{};
    const FtdiStatus nodeStatus = driver.GetDeviceList(&node, count);
    text += Status("FT_GetDeviceInfoList", nodeStatus);
    if (nodeStatus != FtdiStatus::Ok)
        return text;
    text += Line(node.flags & 0x1 ? "Device Opened" : "Device Closed");
    text += Line(node.flags & 0x2 ? "Device High Speed" : "Device Full Speed");
    text += Line("Type : " + std::to_string(node.type) + " : " + FtdiTypeName(node.type));
    // Printed as signed 32-bit numbers: 0x04036001 gives 67330049, while a value with its top bit
    // set comes out negative.
    text += Line("ID : " + std::to_string(static_cast<int32_t>(node.id)));
    text += Line("LocId : " + std::to_string(static_cast<int32_t>(node.locationId)));
    text += Line("Serial Number : " + platform::FieldText(node.serialNumber, sizeof node.serialNumber));
    text += Line("Description : " + platform::FieldText(node.description, sizeof node.description));
    return text;
}

// The locale's text as UTF-8, whatever the locale's own character set.
std::string AsUtf8(const std::string& text, locale_t locale)
{
    const char* codeset = nl_langinfo_l(CODESET, locale);
    if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0))
        return text;
    return platform::Cp1252ToUtf8(text);
}

}  // namespace

const char* FtdiTypeName(uint32_t type)
{
    static const char* const kNames[] = {"FT_DEVICE_232BM", "FT_DEVICE_232AM",   "FT_DEVICE_100AX", "FT_DEVICE_UNKNOWN",
                                         "FT_DEVICE_2232C", "FT_DEVICE_232R",    "FT_DEVICE_2232H", "FT_DEVICE_4232H",
                                         "FT_DEVICE_232H",  "FT_DEVICE_X_SERIES"};
    // The type number is the index into the table, so the order of the names matters. The bound
    // check keeps 10 and above from reading past the end.
    return type < std::size(kNames) ? kNames[type] : "NOT_FT_DEVICE";
}

std::string ReportDateLine(std::time_t when)
{
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    // newlocale fails when the environment names a locale that is not installed. "C" then takes
    // its place, so the calls below have a valid locale to work with and to free.
    if (locale == static_cast<locale_t>(0))
        locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    struct tm local {};
    localtime_r(&when, &local);
    char date[128] = {}, time[64] = {};
    strftime_l(date, sizeof date, "%A %-d %B %Y", &local, locale);
    strftime_l(time, sizeof time, "%H:%M:%S", &local, locale);
    const std::string line = AsUtf8(date, locale) + "  -  " + AsUtf8(time, locale);
    freelocale(locale);
    return line;
}

// The driver is only borrowed: it must outlive the returned sources, since building the report
// calls it.
UsbDmxReportSources MachineReportSources(ftdi::FtdiDriver* driver, const std::string& root)
{
    UsbDmxReportSources sources;
    sources.dateLine = ReportDateLine(std::time(nullptr));
    char name[toolshared::OS_VERSION_TEXT_MIN_BUFFER];
    sources.haveOsName = toolshared::BuildWindowsVersionText(name, sizeof name) == 1;
    // The buffer starts uninitialised, so it is read only after success.
    if (sources.haveOsName)
        sources.osName = name;
    sources.driver = driver;
    sources.kernelHasFtdiDriver = KernelHasFtdiDriver(root);
    sources.kernelRelease = KernelRelease(root);
    return sources;
}

std::string BuildUsbDmxReport(const UsbDmxReportSources& sources)
{
    std::string text = Line(kSeparator) + Line("Brevantor  -  Portsniff") + Line(kSeparator) + Line("USB-DMX Report") +
                       Line(sources.dateLine) + Line("");
    text += Line(sources.haveOsName ? sources.osName : "GetOSName [ERROR]") + Line("");
    // DeviceLines takes a reference, so a missing driver has to end the report here.
    if (sources.driver == nullptr)
        return text + Line("libftdi1 [ERROR]");
    return text + Line("libftdi1 [OK]") + DeviceLines(*sources.driver, sources);
}

int WriteUsbDmxReport(const std::string& folder, const std::string& body, const std::string& dateLine,
                      const std::function<void()>& afterLine)
{
    // An empty folder would turn the path into "/UDMXREP.txt", at the root of the file system.
    if (folder.empty())
        return 1;
    // The closing lines are converted together with the body, so the date's accented letters get
    // the same encoding. The body must already end its last line, or the empty line added here
    // would merely finish it.
    const std::string text =
        platform::Utf8ToCp1252(body + Line("") + Line(dateLine) + Line("End Of Report") + Line(kSeparator));
    const bool written =
        platform::WriteFileAtomically(folder + "/" + USB_DMX_REPORT_NAME, [&](const platform::ChunkWriter& write) {
            std::size_t start = 0;
            while (start < text.size()) {
                // Each chunk runs through its '\n', so afterLine is called between whole lines.
                // The text's end serves as the limit should no '\n' follow.
                std::size_t end = text.find('\n', start);
                end = end == std::string::npos ? text.size() : end + 1;
                if (!write(text.data() + start, end - start))
                    return false;
                if (afterLine)
                    afterLine();
                start = end;
            }
            return true;
        });
    return written ? 0 : 1;
}

}  // namespace plugprobe
