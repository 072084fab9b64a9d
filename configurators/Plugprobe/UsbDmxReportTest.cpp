// The support report from the simulated FTDI layer: its lines for one good device and where a
// failing step ends the device block, and its write: CR LF and Windows-1252 on disk, a refused
// folder that leaves nothing, and a writer killed mid-way that leaves the old report whole.
#include "configurators/Plugprobe/UsbDmxReport.h"

#include "engines/ftdi/FtdiSimulation.h"
#include "platform/AtomicFile.h"
#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using plugprobe::BuildUsbDmxReport;
using plugprobe::UsbDmxReportSources;
using plugprobe::WriteUsbDmxReport;

// Spelled out again here, so a change to the report's own separator fails these tests.
const std::string kSeparator(40, '=');

// A script that does not parse fails the test with the parser's message, but the function still
// returns a driver. The caller owns it and must keep it alive while sources point to it.
std::unique_ptr<ftdi::FtdiDriver> Simulated(const std::string& text)
{
    ftdi::FtdiSimulationScript script;
    std::string error;
    EXPECT_TRUE(ftdi::ParseFtdiSimulationScript(text, script, error)) << error;
    return ftdi::MakeSimulatedFtdiDriver(script);
}

// Splits at CR LF and drops the line ends, keeping empty lines: "a\r\n\r\n" gives "a" and "".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        // Without this break the loop would never end: npos + 2 wraps round to 1, and the search
        // would start over.
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Sources with every step in order and a fixed date line, so the expected text does not hang on
// the clock or the machine. Tests change single fields from here.
UsbDmxReportSources Sources(ftdi::FtdiDriver* driver)
{
    UsbDmxReportSources sources;
    sources.dateLine = "samedi 19 décembre 2026  -  14:05:09";
    sources.haveOsName = true;
    sources.osName = "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64), 64-bit";
    sources.driver = driver;
    sources.kernelHasFtdiDriver = true;
    sources.kernelRelease = "6.1.0-18-amd64";
    return sources;
}

// The nine lines before the device block. This copies kSeparator while it is initialised, so it
// must stay below it in the file.
const std::vector<std::string> kHead = {kSeparator,
                                        "Brevantor  -  Portsniff",
                                        kSeparator,
                                        "USB-DMX Report",
                                        "samedi 19 décembre 2026  -  14:05:09",
                                        "",
                                        "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64), 64-bit",
                                        "",
                                        "libftdi1 [OK]"};

std::vector<std::string> Head(std::vector<std::string> more)
{
    std::vector<std::string> lines = kHead;
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST(UsbDmxReport, OneGoodDeviceLineForLine)
{
    // The script sets neither an open nor a high-speed state, hence "Device Closed" and "Device
    // Full Speed". It gives the id and location in hexadecimal and the report shows them in
    // decimal: 0x04036001 becomes 67330049, 0x12 becomes 18.
    auto driver =
        Simulated("library present version=1.5.0\n"
                  "device type=5 description=\"FT232R USB UART\" serial=A10KZP45 id=0x04036001 location=0x12\n");
    EXPECT_EQ(Lines(BuildUsbDmxReport(Sources(driver.get()))),
              Head({"FT_GetLibraryVersion [OK]  0", "Lib Version : 1.5.0", "Driver Version [OK] : 6.1.0.18",
                    "FT_CreateDeviceInfoList [OK]  0", "NumDev [OK]  1", "FT_GetDeviceInfoList [OK]  0",
                    "Device Closed", "Device Full Speed", "Type : 5 : FT_DEVICE_232R", "ID : 67330049", "LocId : 18",
                    "Serial Number : A10KZP45", "Description : FT232R USB UART"}));
}

TEST(UsbDmxReport, AFailingStepEndsTheDeviceBlock)
{
    const std::string device = "device type=5 description=\"FT232R USB UART\" serial=A1\n";
    const std::vector<std::string> libraryOk = {"FT_GetLibraryVersion [OK]  0", "Lib Version : 1.5.0"};
    // Puts the head and the two good library lines before a case's own lines. The last case calls
    // Head directly because its library lines differ.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> lines = libraryOk;
        lines.insert(lines.end(), more.begin(), more.end());
        return Head(lines);
    };
    // Each case lists the whole report, so a line printed after the failing step shows up as a
    // mismatch. The last one fails twice: the block carries on past the library version and ends
    // at the absent kernel driver.
    const struct {
        const char* name;
        std::string script;
        bool kernelDriver;
        std::vector<std::string> lines;
    } cases[] = {
        {"two devices", device + device, true,
         with({"Driver Version [OK] : 6.1.0.18", "FT_CreateDeviceInfoList [OK]  0", "NumDev [ERROR]  2"})},
        {"no device", "", true,
         with({"Driver Version [OK] : 6.1.0.18", "FT_CreateDeviceInfoList [OK]  0", "NumDev [ERROR]  0"})},
        {"no kernel driver", device, false, with({"Driver Version [ERROR]"})},
        {"the list fails", device + "fail call=CreateDeviceList status=4\n", true,
         with({"Driver Version [OK] : 6.1.0.18", "FT_CreateDeviceInfoList [ERROR]  4"})},
        {"the node fails", device + "fail call=GetDeviceList status=2\n", true,
         with({"Driver Version [OK] : 6.1.0.18", "FT_CreateDeviceInfoList [OK]  0", "NumDev [OK]  1",
               "FT_GetDeviceInfoList [ERROR]  2"})},
        {"the version fails", "fail call=LibraryVersion status=17\n", false,
         Head({"FT_GetLibraryVersion [ERROR]  17", "Lib Version : -.-.-", "Driver Version [ERROR]"})},
    };
    for (const auto& c : cases) {
        // Adds the case's name to a failure message, as all cases share one assertion.
        SCOPED_TRACE(c.name);
        auto driver = Simulated(c.script);
        UsbDmxReportSources sources = Sources(driver.get());
        sources.kernelHasFtdiDriver = c.kernelDriver;
        EXPECT_EQ(Lines(BuildUsbDmxReport(sources)), c.lines);
    }
}

TEST(UsbDmxReport, WithoutTheSystemsNameOrTheLibrary)
{
    UsbDmxReportSources sources = Sources(nullptr);
    // The name itself stays filled in: the flag alone decides which line is printed.
    sources.haveOsName = false;
    const std::vector<std::string> lines = Lines(BuildUsbDmxReport(sources));
    // Stops the test before the indexing below if lines are missing. With no driver the report
    // ends at its ninth line, index 8.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[6], "GetOSName [ERROR]");
    EXPECT_EQ(lines[8], "libftdi1 [ERROR]");
}

TEST(UsbDmxReport, TheTypeNames)
{
    // Covers the first entry, one in the middle, the last at 9, and 10 as the first number past
    // the table.
    EXPECT_STREQ(plugprobe::FtdiTypeName(0), "FT_DEVICE_232BM");
    EXPECT_STREQ(plugprobe::FtdiTypeName(3), "FT_DEVICE_UNKNOWN");
    EXPECT_STREQ(plugprobe::FtdiTypeName(9), "FT_DEVICE_X_SERIES");
    EXPECT_STREQ(plugprobe::FtdiTypeName(10), "NOT_FT_DEVICE");
}

TEST(UsbDmxReport, TheDateLineIsTheLongDateAndTheTime)
{
    const std::string line = plugprobe::ReportDateLine(std::time(nullptr));
    // Only the shape is checked, because weekday and month names follow the user's locale: some
    // text, a four-digit year, two spaces on each side of the dash, then the time.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\S.* \d{4}  -  \d{2}:\d{2}:\d{2})"))) << line;
}

class UsbDmxReportWrite : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration, so folder must come before path.
    // GoogleTest makes a new fixture for each test, which gives each its own folder name.
    std::string folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("desktop");
    std::string path = folder + "/UDMXREP.txt";

    void SetUp() override { ASSERT_TRUE(fs::create_directories(folder)); }
    void TearDown() override
    {
        std::error_code error;
        // The read-only test may leave the folder at mode 0500, in which an ordinary user could
        // not delete files. The error_code forms keep a failed clean-up from throwing.
        fs::permissions(folder, fs::perms::owner_all, error);
        fs::remove_all(folder, error);
    }
    std::string Read() const
    {
        std::string text;
        platform::ReadWholeFile(path, text);
        return text;
    }
    // Runs work in a child process and gives how it ended (its wait status).
    static int InChild(const std::function<int()>& work)
    {
        // The work runs in a process of its own because it may change its mounts or kill itself.
        // The child leaves through _exit, which skips exit handlers and the flushing of stdio
        // buffers copied from the parent, so no test output appears twice.
        const pid_t pid = fork();
        if (pid == 0)
            _exit(work());
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

TEST_F(UsbDmxReportWrite, ClosingLinesCrLfAndWindows1252)
{
    // One character of each sort: \xc3\xa9 (é) becomes \xe9, \xe2\x82\xac (the euro sign) becomes
    // \x80, and \xe2\x98\x83 (a snowman) has no place in Windows-1252 and becomes '?'.
    ASSERT_EQ(WriteUsbDmxReport(folder, "Description : \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xe2\x98\x83\r\n",
                                "lundi  -  10:00:00"),
              0);
    EXPECT_EQ(Read(),
              "Description : \xe9t\xe9 \x80 ?\r\n\r\nlundi  -  10:00:00\r\nEnd Of Report\r\n" + kSeparator + "\r\n");
}

// The desktop refuses the write: the caller hears it, and nothing is left there.
TEST_F(UsbDmxReportWrite, AReadOnlyDesktopLeavesNothing)
{
    // For root the order of the mounts matters. The child first gets its own mount namespace and
    // makes it private, so nothing spreads to the host. The folder is then bound onto itself,
    // since only a mount point can be remounted read-only. The mount goes away with the child.
    const int status = InChild([&] {
        // Root writes past a folder's mode; a read-only mount stops it too.
        if (geteuid() == 0 &&
            (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
             mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0))
            return 99;
        // Mode 0500 still lets the owner list the folder but not create files in it. Unlike the
        // mount, it outlasts the child.
        if (geteuid() != 0)
            ::chmod(folder.c_str(), 0500);
        return WriteUsbDmxReport(folder, "body\r\n", "date");
    });
    ASSERT_TRUE(WIFEXITED(status));
    // 99 lies outside the writer's results, 0 and 1, so a failed mount is not mistaken for a
    // refused write.
    ASSERT_NE(WEXITSTATUS(status), 99) << "no private mount here";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(WriteUsbDmxReport("", "body\r\n", "date"), 1) << "no desktop folder";
}

// A report half written when its writer dies: the old report stays whole, and the next write
// replaces it.
TEST_F(UsbDmxReportWrite, AWriterKilledMidWayLeavesTheOldReportWhole)
{
    ASSERT_EQ(WriteUsbDmxReport(folder, "old one\r\nold two\r\n", "date"), 0);
    const std::string old = Read();
    // The counter lives in the child, which dies after the second of seven lines: three of the
    // body and four closing ones. SIGKILL cannot be caught, so no clean-up code runs in the
    // writer.
    const int status = InChild([&] {
        int lines = 0;
        return WriteUsbDmxReport(folder, "new one\r\nnew two\r\nnew three\r\n", "date", [&] {
            if (++lines == 2)
                raise(SIGKILL);
        });
    });
    // Proves that the child died by a signal. Had it finished its write, the comparison with the
    // old text would tell nothing about an interrupted one.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(Read(), old);
    ASSERT_EQ(WriteUsbDmxReport(folder, "new one\r\n", "date"), 0);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(Read().rfind("new one\r\n", 0), 0u);
    // Counts every entry in the folder: the report alone makes 1, and a leftover temporary file
    // would make it 2.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "the killed write's temporary file is gone";
}

}  // namespace
