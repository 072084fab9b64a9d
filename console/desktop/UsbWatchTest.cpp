// The USB watch under umockdev: its test bed's devices and events stand in for the machine's. The
// program runs under umockdev-wrapper (see CMakeLists.txt); started otherwise, it skips.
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

std::vector<Post> WaitForPosts(std::size_t count)
{
    for (int i = 0; i < 300; ++i) {
        {
            std::lock_guard lock(g_mutex);
            if (g_posts.size() >= count)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
            GTEST_SKIP() << "not under umockdev-wrapper";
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
    UMockdevTestbed* bed = nullptr;
};

TEST_P(UsbWatch, ArrivalAndRemovalOfAnInterfacePostBackThenLost)
{
    const UsbCase& c = GetParam();
    std::string product = std::string(c.vendor) + "/" + c.product + "/600";
    gchar* path = umockdev_testbed_add_device(bed, "usb", "1-1", nullptr, "idVendor", c.vendor, "idProduct", c.product,
                                              nullptr, "DEVTYPE", "usb_device", "PRODUCT", product.c_str(), nullptr);
    ASSERT_NE(path, nullptr);
    UsbWatcher watcher;
    ASSERT_TRUE(watcher.Start());
    umockdev_testbed_uevent(bed, path, "add");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    umockdev_testbed_uevent(bed, path, "remove");
    std::vector<Post> expected;
    if (c.posts)
        expected = {{CONSOLE_CMD_DMX_INTERFACE_BACK, INTERFACE_USB}, {CONSOLE_CMD_DMX_INTERFACE_LOST, INTERFACE_USB}};
    EXPECT_EQ(WaitForPosts(2), expected);
    watcher.Stop();
    umockdev_testbed_remove_device(bed, path);
    g_free(path);
}

INSTANTIATE_TEST_SUITE_P(Devices, UsbWatch,
                         ::testing::Values(UsbCase{"DmxUsbPro", "403", "6001", true},
                                           UsbCase{"FtdiHighSpeed", "403", "6014", true},
                                           UsbCase{"FtdiOtherProduct", "403", "1234", false},
                                           UsbCase{"OtherVendor", "46d", "c52b", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
