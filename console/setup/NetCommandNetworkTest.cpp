// Network text commands from a peer, in private namespaces with Panelkit's real service: what
// oscsend and `echo | socat` put on the wire reaches the command reader as GO, a bare text loses
// its last character, a datagram from anyone but the unicast target is not heard, and the
// console sends nothing back.
#include "console/setup/NetCommand.h"
#include "console/setup/NetworkServiceLink.h"
#include "console/setup/NetworkSetup.h"
#include "console/setup/testsupport/ConsoleNetworkFixture.h"

#include "platform/MessageNumbers.h"
#include "syslib/testsupport/NetworkTestSupport.h"
#include "ui/GuiTestMain.h"
#include "ui/SocketWatch.h"
#include "ui/UiThread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

using namespace panelkit::testing;
using netsvc::testing::BackgroundProgram;

class NetCommandFromPeerTest : public consolenet::testing::ConsoleNetworkFixture {
protected:
    void SetUp() override
    {
        SetUpNetwork("ncmd");
        if (IsSkipped() || HasFatalFailure())
            return;
        SeedNeighbour("10.77.5.2");
    }
    void TearDown() override { TearDownNetwork(); }
    // The start-up opening inside the console's namespace.
    bool Open()
    {
        uint64_t status = 0;
        return ApplyInsideConsole(&status);
    }
    // The peer's program run, then the next datagram the console takes read as a command: its
    // code, 0 when it was refused, -1 when nothing came within the time.
    int64_t CommandFrom(const std::vector<std::string>& program, int timeoutMs = 5000)
    {
        EXPECT_EQ(net.RunIn(net.peer, program), 0);
        if (!window.WaitFor(WM_OSC_UDP_EVENT, ui::FD_READ, timeoutMs))
            return -1;
        uint8_t packet[NET_COMMAND_BUFFER_BYTES];
        const int length = ReceiveNetCommandDatagram(calls, packet);
        if (length == 0)
            return -1;
        char text[NET_COMMAND_BUFFER_BYTES];
        NetCmdArgs args;
        return ParseNetCommand(packet, static_cast<size_t>(length), text, args) ? args.code : 0;
    }
    static std::vector<std::string> Echo(const std::string& text)
    {
        return {"sh", "-c", "echo '" + text + "' | socat - UDP:10.77.5.1:9491"};
    }
};

TEST_F(NetCommandFromPeerTest, OscsendAndEchoedTextRunGoAndNothingGoesBack)
{
    ASSERT_TRUE(Open());
    BackgroundProgram capture;
    std::vector<std::string> captureCommand = net.peer.ExecPrefix();
    captureCommand.insert(captureCommand.end(), {"tshark", "-l", "-n", "-i", "peer0", "-f",
                                                 "udp and dst host 10.77.5.2", "-T", "fields", "-e", "udp.dstport"});
    const std::string log = "/tmp/bv-netcmd-" + std::to_string(getpid()) + "-capture.log";
    ASSERT_TRUE(capture.Start(captureCommand, log));
    ASSERT_TRUE(capture.WaitForLog("Capture started", 20000)) << capture.Log();

    EXPECT_EQ(CommandFrom({"oscsend", "10.77.5.1", "9491", "/brevantor/playback/go"}), NETCODE_GO);
    EXPECT_EQ(CommandFrom(Echo("/BREVANTOR/Playback/Go")), NETCODE_GO);
    EXPECT_EQ(CommandFrom(Echo("/playback/go")), 0);
    EXPECT_EQ(CommandFrom({"oscsend", "10.77.5.1", "9491", "/brevantor/submaster/17/on"}), 0);
    EXPECT_EQ(CommandFrom(Echo("/brevantor/channel/12/level/%50")), NETCODE_CHANNEL_LEVEL);
    // Without the newline the text loses its last character, as a bare datagram does: "g" is no
    // word, and playback alone runs nothing.
    EXPECT_EQ(CommandFrom({"sh", "-c", "printf /brevantor/playback/go | socat - UDP:10.77.5.1:9491"}), NETCMD_PLAYBACK);
    // An empty datagram reaches the console and is nothing.
    EXPECT_EQ(CommandFrom({"sh", "-c", "printf '' | socat - UDP:10.77.5.1:9491"}, 1500), -1);
    ui::PumpEvents(500);
    EXPECT_EQ(capture.Log().find("9491"), std::string::npos) << capture.Log();
    EXPECT_EQ(capture.Log().find("\n9"), std::string::npos) << capture.Log();
}

TEST_F(NetCommandFromPeerTest, InUnicastModeOnlyTheTargetIsHeard)
{
    setup.oscFlags = NETSETUP_FEEDBACK | NETOPEN_OSC_UNICAST;
    std::strcpy(setup.oscTargetAddress, "10.77.5.3");
    ASSERT_TRUE(Open());
    EXPECT_EQ(CommandFrom({"oscsend", "10.77.5.1", "9491", "/brevantor/playback/go"}, 2000), -1);
}

}  // namespace
