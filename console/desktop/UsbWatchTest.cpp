// The USB watch under umockdev: its test bed's devices and events stand in for the machine's. CTest
// runs the program under umockdev-wrapper (see CMakeLists.txt); started otherwise, it skips.
#include "console/records/ConsoleMessages.h"
#include "console/desktop/InterfaceWatch.h"

#include <umockdev.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Post = std::pair<uint32_t, int64_t>;
std::mutex g_mutex;
std::vector<Post> g_posts;

void RecordPost(uint32_t subCode, int64_t lParam)
{
    std::lock_guard lock(g_mutex);
    g_posts.emplace_back(subCode, lParam);
}

// The posts once there are count of them, or those that came within a few seconds.
std::vector<Post> WaitForPosts(std::size_t count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard lock(g_mutex);
            if (g_posts.size() >= count)
                return g_posts;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lock(g_mutex);
    return g_posts;
}

struct UsbCase {
    const char* name;
    const char* vendor;
    const char* product;
    bool posts;
};

class UsbWatch : public ::testing::TestWithParam<UsbCase> {
protected:
    void SetUp() override
    {
        const char* preload = std::getenv("LD_PRELOAD");
        if (preload == nullptr || std::strstr(preload, "umockdev") == nullptr)
            GTEST_SKIP() << "umockdev's preload is missing: run the program under umockdev-wrapper, as CTest does";
        {
            std::lock_guard lock(g_mutex);
            g_posts.clear();
        }
        SetInterfaceWatchPoster(&RecordPost);
        bed = umockdev_testbed_new();
    }
    void TearDown() override
    {
        SetInterfaceWatchPoster(nullptr);
        if (bed != nullptr)
            g_object_unref(bed);
    }
    // A USB device of the test bed (its sysfs path, to free), announced by no event yet.
    gchar* AddDevice(const char* name, const char* vendor, const char* product)
    {
        const std::string id = std::string(vendor) + "/" + product + "/600";
        return umockdev_testbed_add_device(bed, "usb", name, nullptr, "idVendor", vendor, "idProduct", product, nullptr,
                                           "DEVTYPE", "usb_device", "PRODUCT", id.c_str(), nullptr);
    }

    UMockdevTestbed* bed = nullptr;
};

TEST_P(UsbWatch, ArrivalAndRemovalOfAnInterfacePostBackThenLost)
{
    const UsbCase& c = GetParam();
    gchar* path = AddDevice("1-1", c.vendor, c.product);
    ASSERT_NE(path, nullptr);
    // A DMX USB Pro that comes and goes after the device of the case: its two posts tell that the
    // watch has taken every event before them.
    gchar* marker = AddDevice("1-2", "403", "6001");
    ASSERT_NE(marker, nullptr);
    UsbWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    const std::vector<Post> pair = {{CONSOLE_CMD_DMX_INTERFACE_BACK, INTERFACE_USB},
                                    {CONSOLE_CMD_DMX_INTERFACE_LOST, INTERFACE_USB}};
    std::vector<Post> expected;
    umockdev_testbed_uevent(bed, path, "add");
    if (c.posts) {
        expected = pair;
        EXPECT_EQ(WaitForPosts(1).size(), 1u) << "the arrival is posted before the removal comes";
    }
    umockdev_testbed_uevent(bed, path, "remove");
    umockdev_testbed_uevent(bed, marker, "add");
    umockdev_testbed_uevent(bed, marker, "remove");
    expected.insert(expected.end(), pair.begin(), pair.end());
    EXPECT_EQ(WaitForPosts(expected.size()), expected);
    watcher.Stop();
    umockdev_testbed_remove_device(bed, marker);
    umockdev_testbed_remove_device(bed, path);
    g_free(marker);
    g_free(path);
}

INSTANTIATE_TEST_SUITE_P(Devices, UsbWatch,
                         ::testing::Values(UsbCase{"DmxUsbPro", "403", "6001", true},
                                           UsbCase{"FtdiHighSpeed", "403", "6014", true},
                                           UsbCase{"FtdiOtherProduct", "403", "1234", false},
                                           UsbCase{"OtherVendor", "46d", "c52b", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
