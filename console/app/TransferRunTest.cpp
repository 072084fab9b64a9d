// The installed console's show transfer on its raw port, run inside a network namespace with a
// peer beside it: the test mode's seam opens the network show transfer dialog after the start-up,
// a peer's ping gets its 140-byte reply, and crafted offers start no receiver and write no file.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/setup/NetworkSetup.h"
#include "netsvc/RawPacket.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using consoletest::ConsoleSession;
using consoletest::WaitFor;

// Create, the crafted packets and the socat targets below repeat this address as literal text, so
// a change here has to be made there as well.
constexpr char CONSOLE_ADDRESS[] = "10.77.8.1";
constexpr char PEER_ADDRESS[] = "10.77.8.2";

struct TransferNetwork {
    netsvc::testing::TestNetworkNamespace console;
    netsvc::testing::TestNetworkNamespace peer;
    // The steps are chained with &&, so the first failure ends the set-up with its reason left for
    // the caller's skip message. The permanent neighbour entry fixes the peer's link address on
    // the console's side, so the kernel there needs no ARP answer before it sends to the peer.
    bool Create(std::string* error)
    {
        return console.Create("xfc", error) && peer.Create("xfp", error) &&
               console.AddVethPair("con0", "10.77.8.1/24", &peer, "peer0", "10.77.8.2/24", error) &&
               console.Ip(
                   {"neigh", "replace", PEER_ADDRESS, "lladdr", "02:00:00:00:00:09", "dev", "con0", "nud", "permanent"},
                   error);
    }
    int InPeer(const std::vector<std::string>& args, std::string* out = nullptr)
    {
        std::vector<std::string> all = peer.ExecPrefix();
        all.insert(all.end(), args.begin(), args.end());
        return netsvc::testing::RunProgram(all, out);
    }
    // ss can exit with 0 while listing nothing, so the output is searched too. -n keeps ports as
    // numbers and -H drops the header; the space after the port stops 949 from matching a socket
    // on 9494.
    bool ConsoleHasUdpPort(int port)
    {
        std::vector<std::string> args = console.ExecPrefix();
        args.insert(args.end(), {"ss", "-uanH", "sport = :" + std::to_string(port)});
        std::string sockets;
        return netsvc::testing::RunProgram(args, &sockets) == 0 &&
               sockets.find(":" + std::to_string(port) + " ") != std::string::npos;
    }
};

RawPacket Packet(uint16_t command, const char* destination, const char* sender, const char* name = "")
{
    // Zero-filled first, so every field not set below goes out as zeros.
    RawPacket packet{};
    packet.magic = RAW_PACKET_MAGIC;
    packet.command = command;
    std::strncpy(packet.destination, destination, sizeof packet.destination);
    std::strncpy(packet.sender, sender, sizeof packet.sender);
    std::strncpy(packet.text, name, sizeof packet.text);
    return packet;
}

std::string WritePacket(const RawPacket& packet, const std::string& name)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("brv-xfer-" + std::to_string(getpid()) + "-" + name)).string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // packet is on disk before socat opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&packet), sizeof packet);
    return path;
}

// Packetdock processes whose command line names the peer.
int ReceiversForPeer()
{
    int count = 0;
    // Network namespaces do not separate process lists, so a receiver started by the console
    // inside its namespace would still appear here. Entries that are not processes have no cmdline
    // to open; they read as an empty string and are not counted.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        // Arguments in cmdline are separated by zero bytes. Reading through iterators keeps them
        // all in the string, so the address is found wherever it stands among the arguments.
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find("Packetdock") != std::string::npos && line.find(PEER_ADDRESS) != std::string::npos)
            ++count;
    }
    return count;
}

class TransferRunTest : public consoletest::ShowAtStartConsoleTest<TransferRunTest> {
public:
    static constexpr const char* MARK = "s13x";
    static constexpr const char* FOLDER = "bv transfer";
    static constexpr const char* SHOW = "Demo";
    static bool BuildShow(device_show::DeviceShowBuilder& builder)
    {
        builder.AddCue(1.0f, 0);
        return true;
    }

protected:
    void SetUp() override
    {
        ShowAtStartConsoleTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be checked here before the site is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        NetworkSetup setup{};
        setup.networkMode = NETWORK_MODE_ENABLED;
        setup.oscSendPort = DEFAULT_OSC_SEND_PORT;
        setup.oscReceivePort = DEFAULT_OSC_RECEIVE_PORT;
        setup.oscFlags = DEFAULT_OSC_FLAGS;
        // Written before the test body starts the console, so the setup is in place for its
        // start-up.
        ASSERT_TRUE(WriteNetworkSetup(setup, site->UserMainFolder() + "/System/ApplData"));
    }
};

TEST_F(TransferRunTest, TheSeamOpensTheDialogAndCraftedOffersStartNothing)
{
    // Declared before the console session, so the namespaces outlive it when the test ends.
    TransferNetwork net;
    std::string error;
    if (!net.Create(&error))
        GTEST_SKIP() << "no network namespace can be made here: " << error;
    ConsoleSession console(*site, {"--transfer-dialog"}, {"/usr/bin/env", "ip", "netns", "exec", net.console.Name()});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.Err().find("transfer:dialog:open") != std::string::npos; }, 120000))
        << console.Err();
    std::vector<consoletest::ShownWindow> shown;
    ASSERT_TRUE(WaitFor(
        [&] {
            shown = consoletest::ShownWindows("Network Show Transfert");
            return !shown.empty();
        },
        30000));
    ASSERT_TRUE(consoletest::KeysToWindow(shown[0], "Escape"));
    ASSERT_TRUE(WaitFor([&] { return console.Err().find("transfer:dialog:closed") != std::string::npos; }, 30000))
        << console.Err();
    console.EndAnswering();
    // A datagram sent to a port nobody has bound is lost, so nothing is sent until the console's
    // namespace shows the socket.
    ASSERT_TRUE(WaitFor([&] { return net.ConsoleHasUdpPort(9494); }, 30000)) << console.Err();

    const std::string shows = site->UserMainFolder() + "/Shows";
    const auto filesBefore = std::distance(std::filesystem::directory_iterator(shows), {});
    // The text is overwritten to its last byte after the packet is built, leaving a name with no
    // terminating zero.
    RawPacket unterminated = Packet(RAWCMD_SHOW_OFFER, CONSOLE_ADDRESS, PEER_ADDRESS);
    std::memset(unterminated.text, 'D', sizeof unterminated.text);
    // Each entry departs from a plain offer in one respect: a destination that is not the console,
    // a sender field that differs from the address it is really sent from, a name with a parent
    // step, a name with a folder in it, an unterminated name, and a request in place of an offer.
    const struct {
        const char* what;
        RawPacket packet;
    } crafted[] = {
        {"other", Packet(RAWCMD_SHOW_OFFER, "10.77.8.3", PEER_ADDRESS, "Evil")},
        {"sender", Packet(RAWCMD_SHOW_OFFER, CONSOLE_ADDRESS, "10.77.8.9", "Evil")},
        {"parent", Packet(RAWCMD_SHOW_OFFER, CONSOLE_ADDRESS, PEER_ADDRESS, "../x")},
        {"folder", Packet(RAWCMD_SHOW_OFFER, CONSOLE_ADDRESS, PEER_ADDRESS, "a/b")},
        {"long", unterminated},
        {"request", Packet(RAWCMD_SHOW_REQUEST, CONSOLE_ADDRESS, PEER_ADDRESS, "Demo")},
    };
    std::vector<std::string> files;
    for (const auto& c : crafted) {
        files.push_back(WritePacket(c.packet, c.what));
        ASSERT_EQ(net.InPeer({"socat", "-u", "OPEN:" + files.back(), "UDP-DATAGRAM:10.77.8.1:9494"}), 0) << c.what;
    }
    // A ping after them, answered once they were all taken.
    files.push_back(WritePacket(Packet(RAWCMD_PING_REQUEST, CONSOLE_ADDRESS, PEER_ADDRESS), "ping"));
    std::string reply;
    // The listener goes to the background first and gets a second to bind before the ping leaves.
    // head passes on at most 140 bytes for od to print as hex, and timeout ends the listening
    // after ten seconds. A plain wait returns 0 even if no reply came, so a missing reply shows up
    // in the search of the dump below, not in this status.
    ASSERT_EQ(net.InPeer({"sh", "-c",
                          "timeout 10 socat -u UDP-RECV:9494,reuseaddr,so-broadcast - | head -c 140 | od -An -tx1 & "
                          "sleep 1; socat -u OPEN:" +
                              files.back() + " UDP-DATAGRAM:10.77.8.1:9494; wait"},
                         &reply),
              0);
    for (const std::string& file : files)
        std::filesystem::remove(file);
    EXPECT_NE(reply.find("5a 51 0c 00"), std::string::npos) << reply << console.Err();
    EXPECT_EQ(ReceiversForPeer(), 0);
    // A directory iterator is used up by counting, so a new one is made to compare with the count
    // taken before the packets were sent.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shows), {}), filesBefore);
    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

}  // namespace
