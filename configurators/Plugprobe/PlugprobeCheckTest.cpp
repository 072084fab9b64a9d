// The device-node check on a umockdev test bed: the USB devices the kernel would list, their
// interfaces' drivers and their nodes. CTest runs the program under umockdev-wrapper (see
// CMakeLists.txt); started otherwise, it skips.
#include "configurators/Plugprobe/FtdiDeviceNode.h"
#include "configurators/Plugprobe/PlugprobeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace {

using plugprobe::testing::FtdiTestBed;

// The running kernel's release as uname gives it; the expected lines below end with it.
std::string Release()
{
    struct utsname system {};
    uname(&system);
    return system.release;
}

// One bed and the answer expected from it: attach fills a fresh bed, and driver is compared only
// when found is true, so the cases that fail leave it empty.
struct NodeCase {
    const char* name;
    std::function<void(FtdiTestBed&)> attach;
    bool found;
    const char* driver;
};

// The case by its name, in test names and failure messages.
void PrintTo(const NodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class FtdiDeviceNodeCheck : public ::testing::TestWithParam<NodeCase> {};

// Every case runs on a bed of its own and is checked twice, once per root, so a path that the
// check does not take under root shows up as a difference between the two.
TEST_P(FtdiDeviceNodeCheck, FindsExactlyOneConverterItsDriverAndItsNode)
{
    FtdiTestBed bed;
    if (!bed.Usable())
        GTEST_SKIP() << "umockdev's preload is missing: run the program under umockdev-wrapper, as CTest does";
    GetParam().attach(bed);
    // Through the bed's own folder, and through "/" as the preload redirects it: the same answer.
    for (const std::string& root : {bed.Root(), std::string()}) {
        SCOPED_TRACE(root.empty() ? "the machine's paths" : "the bed's folder");
        // The string starts out filled, so the comparisons below also prove that the check clears
        // it, on failure as well as on success.
        std::string text = "left over";
        EXPECT_EQ(plugprobe::CheckFtdiDeviceNode(root, text), GetParam().found);
        // With ftdi_sio on kernel 6.1.0-18-amd64 the whole text is "    ftdi_sio    /
        // 6.1.0-18-amd64" and a line feed.
        if (GetParam().found)
            EXPECT_EQ(text, std::string("    ") + GetParam().driver + "    /    " + Release() + "\n");
        else
            EXPECT_EQ(text, "");
    }
}

// An empty driver name leaves the interface unbound, which the check tells as libftdi1. The last
// argument, where it is given, is the mode of the device's node, and 0 stands for no node at all.
INSTANTIATE_TEST_SUITE_P(
    Beds, FtdiDeviceNodeCheck,
    ::testing::Values(
        NodeCase{"OneHeldByTheKernelDriver",
                 [](FtdiTestBed& b) { b.AddDevice("1-1", "0403", "6001", 1, 5, "ftdi_sio"); }, true, "ftdi_sio"},
        NodeCase{"OneHeldByNoDriver", [](FtdiTestBed& b) { b.AddDevice("1-1", "0403", "6001", 1, 5, ""); }, true,
                 "libftdi1"},
        NodeCase{"OneBesideOtherDevices",
                 [](FtdiTestBed& b) {
                     // This one shares the vendor id 0403 but not the product id, and the next
                     // shares neither, so only the device at 2-1 counts and the answer is still
                     // exactly one.
                     b.AddDevice("1-1", "0403", "6010", 1, 4, "ftdi_sio");
                     b.AddDevice("1-2", "046d", "c52b", 1, 6, "usbhid");
                     b.AddDevice("2-1", "0403", "6001", 2, 3, "ftdi_sio");
                 },
                 true, "ftdi_sio"},
        NodeCase{"None", [](FtdiTestBed&) {}, false, ""},
        NodeCase{"OnlyAnotherFtdiChip", [](FtdiTestBed& b) { b.AddDevice("1-1", "0403", "6010", 1, 5, "ftdi_sio"); },
                 false, ""},
        NodeCase{"Two",
                 [](FtdiTestBed& b) {
                     // Each of these two would pass alone; together they make the count 2, and the
                     // check fails.
                     b.AddDevice("1-1", "0403", "6001", 1, 5, "ftdi_sio");
                     b.AddDevice("1-2", "0403", "6001", 1, 6, "ftdi_sio");
                 },
                 false, ""},
        NodeCase{"HeldByAnotherDriver",
                 [](FtdiTestBed& b) { b.AddDevice("1-1", "0403", "6001", 1, 5, "usbserial_generic"); }, false, ""},
        NodeCase{"WithoutItsNode", [](FtdiTestBed& b) { b.AddDevice("1-1", "0403", "6001", 1, 5, "ftdi_sio", 0); },
                 false, ""}),
    [](const ::testing::TestParamInfo<NodeCase>& info) { return info.param.name; });

// One bed changes under repeated checks: no device, one unbound, the same one bound, then two. An
// answer kept from an earlier call would fail here, which matters because the program checks again
// on each round of its loop.
TEST(FtdiDeviceNodeCheckAgain, SeesADevicePluggedInOrBoundSinceTheLastCheck)
{
    FtdiTestBed bed;
    if (!bed.Usable())
        GTEST_SKIP() << "umockdev's preload is missing";
    std::string text;
    EXPECT_FALSE(plugprobe::CheckFtdiDeviceNode("", text));
    bed.AddDevice("1-1", "0403", "6001", 1, 5, "");
    ASSERT_TRUE(plugprobe::CheckFtdiDeviceNode("", text));
    EXPECT_EQ(text, "    libftdi1    /    " + Release() + "\n");
    // The kernel driver takes the interface between two checks: the next one tells it.
    const std::string drivers = bed.Root() + "/sys/bus/usb/drivers/ftdi_sio";
    std::filesystem::create_directories(drivers);
    // In sysfs an interface's driver is a link named driver in the interface's folder; 1-1:1.0 is
    // interface 0 of configuration 1 on device 1-1.
    std::filesystem::create_directory_symlink(drivers, bed.Root() + "/sys/bus/usb/devices/1-1/1-1:1.0/driver");
    ASSERT_TRUE(plugprobe::CheckFtdiDeviceNode("", text));
    EXPECT_EQ(text, "    ftdi_sio    /    " + Release() + "\n");
    // The first converter has not changed, yet a second one turns the answer to false.
    bed.AddDevice("1-2", "0403", "6001", 1, 6, "ftdi_sio");
    EXPECT_FALSE(plugprobe::CheckFtdiDeviceNode("", text));
}

TEST(FtdiKernelDriver, LoadedWhenItsModuleFolderIsThere)
{
    FtdiTestBed bed;
    if (!bed.Usable())
        GTEST_SKIP() << "umockdev's preload is missing";
    // Debian builds ftdi_sio as a module, so the bed's missing module folder means not loaded.
    EXPECT_FALSE(plugprobe::KernelHasFtdiDriver(bed.Root()));
    // Only the module's folder changes between the two checks, so it alone turns the answer from
    // false to true.
    bed.LoadKernelDriver();
    EXPECT_TRUE(plugprobe::KernelHasFtdiDriver(bed.Root()));
    EXPECT_TRUE(plugprobe::KernelHasFtdiDriver(""));
}

// Dots and dashes both part the numbers, and text after them is dropped: "5.10.0-28-cloud-amd64"
// gives 5, 10, 0 and 28, while "4.19" is filled up with two zeros.
TEST(FtdiKernelDriver, TheReleasesFirstFourNumbers)
{
    const struct {
        const char* release;
        const char* version;
    } cases[] = {
        {"6.1.0-18-amd64", "6.1.0.18"},
        {"6.8.12", "6.8.12.0"},
        {"5.10.0-28-cloud-amd64", "5.10.0.28"},
        {"6.6.15-2-rt", "6.6.15.2"},
        {"4.19", "4.19.0.0"},
        {"generic", ""},
        {"", ""},
    };
    // The release is added to the message because the rows share one line of code and a failure
    // would not tell which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(plugprobe::FourPartVersion(c.release), c.version) << c.release;
}

}  // namespace
