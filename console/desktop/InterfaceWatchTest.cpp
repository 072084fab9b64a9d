/*
 * Tests the watchers and their helpers through the posts they make. The fixture installs a
 * recorder as the poster, and the tests compare the recorded list, order included, with the
 * expected one. Address reading, change filtering and product ids are tested by direct calls. The
 * link and sleep watchers also run for real, against a virtual link in a network namespace and a
 * private D-Bus daemon; those tests are skipped where the namespace or the daemon is not to be
 * had.
 */
#include "console/records/ConsoleMessages.h"
#include "console/desktop/InterfaceWatch.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "toolshared/InterfaceSettings.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Post = std::pair<uint32_t, int64_t>;
// Guards g_posts, which the watcher threads append to while the test thread reads it.
std::mutex g_postsMutex;
std::vector<Post> g_posts;

void RecordPost(uint32_t subCode, int64_t lParam)
{
    std::lock_guard lock(g_postsMutex);
    g_posts.emplace_back(subCode, lParam);
}

// Returns a copy, so the caller can compare it without holding the lock.
std::vector<Post> Posts()
{
    std::lock_guard lock(g_postsMutex);
    return g_posts;
}

// Waits until count posts arrived (or 5 s), then a little more for any that should not come.
std::vector<Post> WaitForPosts(std::size_t count, int settleMs = 300)
{
    for (int i = 0; i < 500 && Posts().size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    return Posts();
}

// Gives each test an empty record, the recorder as poster and a folder for its files.
class WatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // Emptied before the poster is installed, so no post of an earlier test is counted.
            std::lock_guard lock(g_postsMutex);
            g_posts.clear();
        }
        SetInterfaceWatchPoster(&RecordPost);
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("bv-watch-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        SetInterfaceWatchPoster(nullptr);
        std::filesystem::remove_all(folder);
    }
    // Writes a zero-filled settings file with the length at 816 and the address from 820, and
    // returns its path. fileSize is free so that files of the wrong size can be made.
    std::string WriteSettings(uint32_t length, const std::vector<uint8_t>& bytes, std::size_t fileSize = 1024)
    {
        std::vector<uint8_t> data(fileSize, 0);
        // The four length bytes end at 824, so a shorter file goes without them; the loop below
        // likewise stops at the end of the data.
        if (fileSize >= 824)
            std::memcpy(data.data() + 816, &length, 4);
        for (std::size_t i = 0; i < bytes.size() && 820 + i < data.size(); ++i)
            data[820 + i] = bytes[i];
        std::string path = (folder / "ArtNetInit.bin").string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return path;
    }
    std::filesystem::path folder;
};

// One settings file and whether it should be accepted: its size, the length it states and how many
// address bytes are written.
struct AddressCase {
    const char* name;
    std::size_t fileSize;
    uint32_t length;
    std::size_t byteCount;
    bool readable;
};

class AdapterAddressFile : public WatchTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AdapterAddressFile, IsReadOnlyFromAWholeRecordWithAUsableLength)
{
    const AddressCase& c = GetParam();
    std::vector<uint8_t> bytes(c.byteCount);
    // Gives each byte its own value, from 0xA0 up, so a copy from the wrong offset would not
    // match.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0xA0 + i);
    std::string path = WriteSettings(c.length, bytes, c.fileSize);
    AdapterAddress address;
    // A value no row uses, which shows that a refused file really clears the result.
    address.length = 99;
    std::string error;
    ASSERT_EQ(ReadArtNetAdapterAddress(path, address, error), c.readable) << error;
    if (!c.readable) {
        // A refusal must both clear the address and give a reason.
        EXPECT_EQ(address.length, 0u);
        EXPECT_FALSE(error.empty());
        return;
    }
    ASSERT_EQ(address.length, c.length);
    EXPECT_TRUE(address.Matches(bytes.data(), c.length));
    // A longer or shorter address, or one byte off, is another adapter.
    EXPECT_FALSE(address.Matches(bytes.data(), c.length - 1));
    // Flips the lowest bit of the last byte, so the lengths agree and only the content differs.
    bytes[c.length - 1] ^= 1;
    EXPECT_FALSE(address.Matches(bytes.data(), c.length));
}

// The rows sit on both sides of each limit: 16 bytes is the longest address taken and 17 is
// refused; 1,023 and 1,025 bytes miss the record size by one.
INSTANTIATE_TEST_SUITE_P(
    Rows, AdapterAddressFile,
    ::testing::Values(AddressCase{"Ethernet", 1024, 6, 6, true}, AddressCase{"SixteenBytes", 1024, 16, 16, true},
                      AddressCase{"SeventeenBytes", 1024, 17, 17, false}, AddressCase{"NoAddress", 1024, 0, 0, false},
                      AddressCase{"ShortFile", 1023, 6, 6, false}, AddressCase{"LongFile", 1025, 6, 6, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls OnIpInterfaceChange directly, without Start, so no socket or thread takes part.
TEST_F(WatchTest, LinkChangesPostOnlyWhenTheAdapterChangesState)
{
    const uint8_t adapter[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    // Differs from the adapter only in its last byte, so a comparison of just the first bytes
    // would fail the test.
    const uint8_t other[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x56};
    LinkWatcher watch;
    watch.ArtNetAdapterAddress.length = 6;
    std::memcpy(watch.ArtNetAdapterAddress.bytes, adapter, 6);
    // Starts as connected; from 0 the first row's disconnect would not be a change and would post
    // nothing.
    watch.ArtNetAdapterLinkUp.store(1);
    struct Row {
        const uint8_t* address;
        bool connected;
        uint32_t posted;
    } rows[] = {
        {adapter, false, CONSOLE_CMD_DMX_INTERFACE_LOST},  // cable pulled
        {adapter, false, 0},                               // pulled again: nothing more
        {other, true, 0},                                  // another adapter
        {adapter, true, CONSOLE_CMD_DMX_INTERFACE_BACK},   // back
        {adapter, true, 0},
    };
    // The rows build on each other: each one meets the flag as the row before left it.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.posted) + (row.connected ? " up" : " down"));
        EXPECT_EQ(watch.OnIpInterfaceChange(row.address, 6, row.connected), row.posted);
    }
    // Five reports leave two posts, the same two the return values announced.
    EXPECT_EQ(Posts(), (std::vector<Post>{{CONSOLE_CMD_DMX_INTERFACE_LOST, INTERFACE_ARTNET_ADAPTER},
                                          {CONSOLE_CMD_DMX_INTERFACE_BACK, INTERFACE_ARTNET_ADAPTER}}));
}

// Covers the first and last listed products, an unlisted product of the same vendor, and a listed
// product number under another vendor.
TEST_F(WatchTest, FtdiProductsAreTheInterfacesOnly)
{
    EXPECT_TRUE(IsFtdiInterfaceProduct(0x0403, 0x6001));
    EXPECT_TRUE(IsFtdiInterfaceProduct(0x0403, 0x6015));
    EXPECT_FALSE(IsFtdiInterfaceProduct(0x0403, 0x1234));
    EXPECT_FALSE(IsFtdiInterfaceProduct(0x046D, 0x6001));
}

// The adapter's veth in a namespace of the test's own: down twice posts LOST once, up posts BACK.
TEST_F(WatchTest, VethDownAndUpPostsEachChangeOnce)
{
    netsvc::testing::TestNetworkNamespace ns;
    std::string error;
    if (!ns.Create("watch", &error))
        GTEST_SKIP() << "no network namespace: " << error;
    ASSERT_TRUE(ns.AddVethPair("bvw0", "10.77.9.1/24", nullptr, "bvw1", "10.77.9.2/24", &error)) << error;
    // Sets a known hardware address, the same six bytes the watcher is given below.
    ASSERT_TRUE(ns.Ip({"link", "set", "bvw0", "address", "02:42:be:0a:00:01"}, &error)) << error;
    // Without a carrier Start would still succeed but store 0, and the check for 1 after it would
    // fail.
    ASSERT_TRUE(ns.WaitForCarrier("bvw0", &error)) << error;
    LinkWatcher watcher;
    watcher.ArtNetAdapterAddress.length = 6;
    const uint8_t address[6] = {0x02, 0x42, 0xbe, 0x0a, 0x00, 0x01};
    std::memcpy(watcher.ArtNetAdapterAddress.bytes, address, 6);
    ASSERT_TRUE(watcher.Start("/run/netns/" + ns.Name()));
    EXPECT_EQ(watcher.ArtNetAdapterLinkUp.load(), 1);
    ASSERT_TRUE(ns.Ip({"link", "set", "bvw0", "down"}, &error)) << error;
    // The link is already down here, so this must add no post, and neither must taking the peer
    // down next.
    ASSERT_TRUE(ns.Ip({"link", "set", "bvw0", "down"}, &error)) << error;
    ASSERT_TRUE(ns.Ip({"link", "set", "bvw1", "down"}, &error)) << error;
    // Waits on after the first post, so a second loss would show up in the comparison.
    EXPECT_EQ(WaitForPosts(1), (std::vector<Post>{{CONSOLE_CMD_DMX_INTERFACE_LOST, INTERFACE_ARTNET_ADAPTER}}));
    // The peer comes up first; bvw0 itself is still down, so the return is posted only once it is
    // up as well.
    ASSERT_TRUE(ns.Ip({"link", "set", "bvw1", "up"}, &error)) << error;
    ASSERT_TRUE(ns.Ip({"link", "set", "bvw0", "up"}, &error)) << error;
    // The record is not cleared in between, so the earlier loss is still its first entry.
    EXPECT_EQ(WaitForPosts(2), (std::vector<Post>{{CONSOLE_CMD_DMX_INTERFACE_LOST, INTERFACE_ARTNET_ADAPTER},
                                                  {CONSOLE_CMD_DMX_INTERFACE_BACK, INTERFACE_ARTNET_ADAPTER}}));
    watcher.Stop();
    // Stop ends the thread but leaves the flag at the last known state.
    EXPECT_EQ(watcher.ArtNetAdapterLinkUp.load(), 1);

    // An address no link has: no watch.
    watcher.ArtNetAdapterAddress.bytes[5] = 0x77;
    EXPECT_FALSE(watcher.Start("/run/netns/" + ns.Name()));
    EXPECT_FALSE(watcher.Running());
}

// logind's PrepareForSleep on a test bus: heard from the name's owner only.
TEST_F(WatchTest, PrepareForSleepPostsSuspendThenResume)
{
    if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dbus-daemon is not installed";
    netsvc::testing::BackgroundProgram daemon;
    std::string log = (folder / "dbus.log").string();
    ASSERT_TRUE(daemon.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, log));
    ASSERT_TRUE(daemon.WaitForLog("unix:", 5000)) << daemon.Log();
    // The daemon prints its address into the log; the text from "unix:" to the end of that line is
    // taken.
    std::string address = daemon.Log();
    address = address.substr(address.find("unix:"));
    address = address.substr(0, address.find('\n'));
    const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Copied because setenv below may invalidate the pointer getenv returned.
    std::string saved = previous ? previous : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);

    SleepWatcher watcher;
    // Start looks the bus address up through the variable, so it has to be set by now. The old
    // value is put back before the result is checked, because a failed assertion leaves the test
    // at once.
    bool started = watcher.Start();
    if (previous)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_TRUE(started);

    GError* error = nullptr;
    // A second connection to the same daemon, which plays logind's part.
    GDBusConnection* peer = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(peer, nullptr) << (error ? error->message : "");
    auto emit = [&](bool starting) {
        // No destination is named, so the signal is broadcast and only the watcher's subscription
        // decides whether it is heard.
        g_dbus_connection_emit_signal(peer, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                      "PrepareForSleep", g_variant_new("(b)", starting), nullptr);
        // Sends the signal out before going on; otherwise it could still be queued here when the
        // test starts waiting.
        g_dbus_connection_flush_sync(peer, nullptr, nullptr);
    };
    // Not yet the owner of logind's name: not heard.
    emit(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Posts().empty());
    // Takes logind's name for the peer. The watcher subscribed before the name had an owner, so
    // this also shows that it follows a later one.
    GVariant* reply = g_dbus_connection_call_sync(
        peer, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.login1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_NE(reply, nullptr) << (error ? error->message : "");
    g_variant_unref(reply);
    emit(true);
    emit(false);
    // Exactly two posts: the signal sent before the name was owned must not turn up late either.
    EXPECT_EQ(WaitForPosts(2), (std::vector<Post>{{CONSOLE_CMD_POWER_STATUS, POWER_EVENT_SUSPEND},
                                                  {CONSOLE_CMD_POWER_STATUS, POWER_EVENT_RESUME_AUTOMATIC}}));
    watcher.Stop();
    g_dbus_connection_close_sync(peer, nullptr, nullptr);
    g_object_unref(peer);
    g_clear_error(&error);
}

}  // namespace
