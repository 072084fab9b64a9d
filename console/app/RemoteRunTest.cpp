// The installed console run to its main dialog on DrivexV inside a network namespace of its own,
// with a peer beside it: oscsend and echoed text from the peer run GO, a text without its root
// word does nothing, and a quit while a network wait is pending ends the program with 0.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"

#include "console/setup/NetworkSetup.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using consoletest::ConsoleSession;
using consoletest::TransportLine;
using consoletest::WaitFor;

constexpr const char* SHOW_NAME = "Remote";

// The console 10.77.5.1, the peer 10.77.5.2 in its neighbour table, a router never there.
struct RemoteNetwork {
    netsvc::testing::TestNetworkNamespace console;
    netsvc::testing::TestNetworkNamespace peer;
    bool Create(std::string* error)
    {
        return console.Create("rmc", error) && peer.Create("rmp", error) &&
               console.AddVethPair("con0", "10.77.5.1/24", &peer, "peer0", "10.77.5.2/24", error) &&
               console.Ip({"route", "add", "default", "via", "10.77.5.254", "dev", "con0"}, error) &&
               console.Ip(
                   {"neigh", "replace", "10.77.5.2", "lladdr", "02:00:00:00:00:09", "dev", "con0", "nud", "permanent"},
                   error);
    }
    int InPeer(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = peer.ExecPrefix();
        all.insert(all.end(), args.begin(), args.end());
        return netsvc::testing::RunProgram(all, nullptr);
    }
    bool ConsoleHasUdpPort(int port)
    {
        std::vector<std::string> args = console.ExecPrefix();
        args.insert(args.end(), {"ss", "-uanH", "sport = :" + std::to_string(port)});
        std::string sockets;
        return netsvc::testing::RunProgram(args, &sockets) == 0 &&
               sockets.find(":" + std::to_string(port) + " ") != std::string::npos;
    }
    int Echo(const std::string& text)
    {
        return InPeer({"sh", "-c", "echo '" + text + "' | socat - UDP:10.77.5.1:9491"});
    }
};

class RemoteRunTest : public consoletest::ShowAtStartConsoleTest<RemoteRunTest> {
public:
    static constexpr const char* MARK = "p21r";
    static constexpr const char* FOLDER = "bv remote";
    static constexpr const char* SHOW = SHOW_NAME;
    static bool BuildShow(device_show::DeviceShowBuilder& builder)
    {
        for (float number : {1.0f, 2.0f, 3.0f}) {
            builder.AddCue(number, 0);
            builder.show.cues.load()[builder.show.cueCount.load() - 1].levels[0] = 255;
        }
        return true;
    }

protected:
    void SetUp() override
    {
        ShowAtStartConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        NetworkSetup setup{};
        setup.networkMode = NETWORK_MODE_ENABLED;
        setup.oscSendPort = DEFAULT_OSC_SEND_PORT;
        setup.oscReceivePort = DEFAULT_OSC_RECEIVE_PORT;
        setup.oscFlags = DEFAULT_OSC_FLAGS;
        ASSERT_TRUE(WriteNetworkSetup(setup, site->UserMainFolder() + "/System/ApplData"));
    }
};

TEST_F(RemoteRunTest, APeersGoRunsAndAQuitDuringAWaitEndsWithZero)
{
    RemoteNetwork net;
    std::string error;
    if (!net.Create(&error))
        GTEST_SKIP() << "no network namespace can be made here: " << error;
    ConsoleSession console(*site, {}, {"/usr/bin/env", "ip", "netns", "exec", net.console.Name()});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    console.EndAnswering();
    ASSERT_TRUE(WaitFor([&] { return net.ConsoleHasUdpPort(DEFAULT_OSC_RECEIVE_PORT); }, 30000)) << console.Err();

    const auto goes = [&](size_t after) {
        return console.WaitTransport(
            after, [](const TransportLine& t) { return t.state == 1; }, 15000);
    };
    size_t seen = console.Transport().size();
    ASSERT_EQ(net.InPeer({"oscsend", "10.77.5.1", "9491", "/brevantor/playback/go"}), 0);
    EXPECT_TRUE(goes(seen)) << console.Err();

    seen = console.Transport().size();
    ASSERT_EQ(net.Echo("/BREVANTOR/Playback/Go"), 0);
    EXPECT_TRUE(goes(seen)) << console.Err();

    // A wait of almost an hour, then a text without the root word and a GO: the GO still runs
    // (datagrams are taken in order and the loop is never held).
    ASSERT_EQ(net.Echo("/brevantor/wait/5959"), 0);
    ASSERT_EQ(net.Echo("/playback/go"), 0);
    const size_t before = console.Transport().size();
    ASSERT_EQ(net.Echo("/brevantor/playback/go"), 0);
    EXPECT_TRUE(goes(before)) << console.Err();

    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

}  // namespace
