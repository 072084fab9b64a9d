// The status line of the installed console with the network feedback on, a peer listening with
// oscdump in a network namespace of its own: a GO is heard on the peer, and the status line's
// network icon shows "out" for one refresh, then "on" again.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/app/FeedbackNetworkTestSupport.h"
#include "console/setup/NetworkSetup.h"
#include "screenpack/FacepackIds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using consoletest::ConsoleSession;
using consoletest::TransportLine;
using consoletest::WaitFor;

// The network icon's numbers as the status line tells them.
constexpr const char* NETWORK_ON = "1";
constexpr const char* NETWORK_OUT = "2";

class StatusLineRunTest : public consoletest::TestModeConsoleTest<StatusLineRunTest> {
public:
    static constexpr const char* MARK = "stl";
    static constexpr const char* FOLDER = "bv status";

protected:
    // Writes the show file once for the whole suite; the outcome is kept in showWritten and
    // asserted in each test's SetUp, where a failure is reported against the test.
    static void SetUpTestSuite()
    {
        TestModeConsoleTest::SetUpTestSuite();
        if (!site->Ready())
            return;
        showFile = site->UserMainFolder() + "/Shows/Status.bvw";
        showWritten = consoletest::WriteShowByCorerun(*site, showFile, "cue 1 30 1=255\ncue 2 20 2=128\n");
    }
    void SetUp() override
    {
        TestModeConsoleTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(showWritten) << "corerun did not write " << showFile;
        ASSERT_TRUE(consoletest::OpenShowAtStart(*site, "Status"));
    }
    static std::string showFile;
    static bool showWritten;
};
std::string StatusLineRunTest::showFile;
bool StatusLineRunTest::showWritten = false;

TEST_F(StatusLineRunTest, AGoWithTheFeedbackOnShowsTheOutIconForOneRefreshThenOn)
{
    consoletest::FeedbackNetwork net;
    std::string error;
    // A machine that does not allow network namespaces skips the test and does not fail it.
    if (!net.Create(&error))
        GTEST_SKIP() << "no network namespace can be made here: " << error;
    const std::string applData = site->UserMainFolder() + "/System/ApplData";
    NetworkSetup setup{};
    setup.networkMode = NETWORK_MODE_ENABLED;
    setup.oscSendPort = DEFAULT_OSC_SEND_PORT;
    setup.oscReceivePort = DEFAULT_OSC_RECEIVE_PORT;
    setup.oscFlags = DEFAULT_OSC_FLAGS;
    ASSERT_TRUE(WriteNetworkSetup(setup, applData));
    // Deletes the setup file however the test ends, including an ASSERT that returns early, so
    // later consoles on this site do not start with this network setup. It is declared before the
    // console session and therefore destroyed after it.
    struct RemoveSetup {
        std::string path;
        ~RemoveSetup() { std::remove(path.c_str()); }
    } removeSetup{NetworkSetupPath(applData)};

    netsvc::testing::BackgroundProgram dump;
    ASSERT_TRUE(net.StartInPeer(dump, {"oscdump", "-L", std::to_string(DEFAULT_OSC_SEND_PORT)},
                                site->Root() + "/status-oscdump.log"));
    // UDP sent to a port nobody has bound is lost, so the console starts only once oscdump is
    // listening.
    ASSERT_TRUE(WaitFor([&] { return net.PeerHasUdpPort(DEFAULT_OSC_SEND_PORT); }, 20000)) << dump.Log();

    ConsoleSession console(*site, {}, net.ConsolePrefix());
    ASSERT_GT(console.Pid(), 0);
    // Cue 0 current with cue 1 next is the state before any GO.
    ASSERT_TRUE(console.WaitTransport(
        0, [](const TransportLine& t) { return t.current == 0 && t.next == 1; }, 120000))
        << console.Err();
    console.EndAnswering();
    // The network on, and nothing sent yet.
    ASSERT_TRUE(WaitFor([&] {
        // Only the latest icon counts here, as earlier lines may show other states; the empty
        // check has to come before back().
        const std::vector<std::string> icons = console.Lines("status:network:");
        return !icons.empty() && icons.back() == NETWORK_ON;
    }, 30000)) << console.Err();
    EXPECT_EQ(dump.Log().find("/Brevantor/"), std::string::npos) << "nothing before the GO\n" << dump.Log();
    // Counted before the click, so that the lines from this index on are those the GO brought
    // about.
    const size_t before = console.Lines("status:network:").size();

    // Makes the wait below ignore transport lines written before the click.
    const size_t seen = console.Transport().size();
    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_GO));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) { return t.state == 1; })) << console.Err();
    EXPECT_TRUE(dump.WaitForLog("/Brevantor/Playback/Go", 10000)) << dump.Log() << console.Err();
    // "out" drawn, then "on" at the next change: nothing between them.
    ASSERT_TRUE(WaitFor([&] {
        // With one icon line before the GO, this waits for at least three, the last of them "on".
        // Checking the last line alone would pass at once on the old "on".
        const std::vector<std::string> icons = console.Lines("status:network:");
        return icons.size() >= before + 2 && icons.back() == NETWORK_ON;
    }, 30000)) << console.Err();
    const std::vector<std::string> icons = console.Lines("status:network:");
    const std::vector<std::string> after(icons.begin() + static_cast<std::ptrdiff_t>(before), icons.end());
    // Fatal, because the next checks index the first two entries.
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], NETWORK_OUT) << console.Err();
    EXPECT_EQ(after[1], NETWORK_ON) << console.Err();
    // Later feedback may add more pairs, so the whole run must alternate: 2, 1, 2, 1 passes, while
    // 2, 2, 1 fails at index 1.
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(after[i] == (i % 2 == 0 ? NETWORK_OUT : NETWORK_ON)) << i << ": " << after[i];

    EXPECT_EQ(console.Quit(), 0) << console.Err();
    dump.Stop();
}

}  // namespace
