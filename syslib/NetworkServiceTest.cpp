// The network service in private namespaces: the adapter list as the system reports it, ping and
// ARP to a peer, the console's four sockets with real peers (oscsend, oscdump, socat, tshark), the
// remote-control receiver and the port checks.
#include "syslib/testsupport/NetworkTestSupport.h"

#include "platform/MessageNumbers.h"
#include "platform/PumpedWait.h"
#include "ui/GuiTestMain.h"
#include "ui/SocketWatch.h"
#include "ui/UiThread.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace panelkit::testing;
using netsvc::testing::BackgroundProgram;

// Reads up to the first zero byte, so the field must be terminated. The std::string result makes
// == compare characters, where two char arrays would compare addresses.
std::string Text(const char* field)
{
    return std::string(field);
}

// Each test gets a console and a peer in network namespaces of their own, and a window that
// collects the socket notices. The usual path is Open (scan, then open on con0), traffic to or
// from the peer, a wait for the FD_READ notice, a receive call that takes one datagram into the
// service's buffer, and Fetched, which copies that buffer out.
class NetworkServiceTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base class returns from the base SetUp alone, so it has to be looked at
        // here before anything is loaded.
        if (IsSkipped())
            return;
        std::string error;
        ASSERT_TRUE(kit.Load(&error)) << error;
        // A machine that cannot make namespaces skips the test instead of failing it.
        if (!net.Create("nsv", &error))
            GTEST_SKIP() << "no network namespace can be made here: " << error;
        ASSERT_EQ(kit.QZNSNV_Initialize(), 1);
        // The tests wait for their notices on this window, so it is handed over before the network
        // is opened.
        ASSERT_EQ(kit.QZNSNV_SetMainParams(window.Handle()), 1);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed or skipped. When the exports were not
        // loaded this pointer is null, and none of the three calls may be made.
        if (kit.QZNSNV_CloseNetwork) {
            kit.QZNSNV_CloseNetwork();
            kit.QZRMTCTRL_CloseRemoteControl();
            kit.QZNSNV_CleanUp();
        }
        // The peer's sockets that Peer collected belong to the fixture, so tests leave them open
        // and they are closed here, after the service.
        for (int fd : sockets)
            close(fd);
        ui::PumpEvents(10);
    }

    // Runs in the console's namespace: sockets and scans made there stay there.
    void InConsole(const std::function<void()>& work) { ASSERT_TRUE(net.console.RunInside(work)); }
    // Scans from inside the console's namespace and gives the export's own result. The start value
    // -1 stays if the call did not run, which keeps that case apart from 0, no adapter found.
    int Detect()
    {
        int result = -1;
        InConsole([&] { result = kit.QZNSNV_DetectNetwork(); });
        return result;
    }
    // Scans, then opens on con0 with these OSC settings.
    bool Open(uint32_t flags, const char* target = "")
    {
        // The scan comes first because OpenNetwork takes an index into the list that the scan
        // fills.
        if (Detect() != 1)
            return false;
        const int index = AdapterIndex("con0");
        const std::vector<uint8_t> setup = NetworkSetupBytes(flags, target);
        int opened = 0;
        InConsole([&] { opened = kit.QZNSNV_OpenNetwork(index, setup.data()); });
        return opened == 1;
    }
    // Finds an adapter's index by name, since tests add adapters and the order of the list is not
    // fixed. Gives -1 when the name is absent or there is no list; an index holds for the last
    // scan only.
    int AdapterIndex(const std::string& name)
    {
        const NetworkAdapterRecord* list = kit.QZNSNV_GetNetworkAdapterList();
        for (int i = 0; list && i < kit.QZNSNV_GetNetworkAdapterCount(); ++i)
            if (Text(list[i].adapterName) == name)
                return i;
        return -1;
    }
    // Opens a socket in the peer's namespace and leaves it to TearDown to close. A failure comes
    // back as a negative number and is not kept, so callers check for it.
    int Peer(const std::string& address, uint16_t port)
    {
        const int fd = net.PeerSocket(address, port);
        if (fd >= 0)
            sockets.push_back(fd);
        return fd;
    }
    // Copies out the service's buffer through one of the Get exports and expects the result 1,
    // which an open service gives even when the buffer is empty. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value. A length of zero or less gives an empty
    // vector.
    std::vector<uint8_t> Fetched(int (*get)(uint8_t*, unsigned, int*))
    {
        uint8_t buffer[256];
        int length = -1;
        EXPECT_EQ(get(buffer, sizeof buffer, &length), 1);
        return std::vector<uint8_t>(buffer, buffer + (length > 0 ? length : 0));
    }
    // The process number in the name keeps test runs at the same time from sharing a log.
    std::string LogPath(const std::string& name)
    {
        return "/tmp/bv-netsvc-" + std::to_string(getpid()) + "-" + name + ".log";
    }

    NetworkExports kit;
    ConsoleAndPeer net;
    NoticeWindow window;
    std::vector<int> sockets;
};

TEST_F(NetworkServiceTest, OnlyLoopbackGivesNoAdapter)
{
    // The scan sees the namespace of the thread it runs in, so the same loaded service finds no
    // adapter here although SetUp's console has con0.
    netsvc::testing::TestNetworkNamespace bare;
    ASSERT_TRUE(bare.Create("nsvbare"));
    int detected = -1;
    ASSERT_TRUE(bare.RunInside([&] { detected = kit.QZNSNV_DetectNetwork(); }));
    EXPECT_EQ(detected, 0);
    EXPECT_EQ(kit.QZNSNV_GetNetworkAdapterCount(), 0);
    // With no adapter the list is a null pointer, not an empty array; AdapterIndex relies on this
    // being checked before it reads.
    EXPECT_EQ(kit.QZNSNV_GetNetworkAdapterList(), nullptr);
}

TEST_F(NetworkServiceTest, TheListShowsEachAdapterAsTheSystemReportsIt)
{
    std::string error;
    // A second pair, switched off and without address (down0), and a leased address on its peer.
    ASSERT_TRUE(net.console.Ip({"link", "add", "down0", "type", "veth", "peer", "name", "down1"}, &error)) << error;
    // The limited lifetime is what marks this address as leased: no DHCP server takes part, and
    // the DHCP flag is expected further down from the 300 seconds alone.
    ASSERT_TRUE(net.console.Ip(
        {"addr", "add", "10.9.9.9/24", "dev", "down1", "valid_lft", "300", "preferred_lft", "300"}, &error))
        << error;
    // The alias must come back as the friendly name, while the description stays the interface
    // name con0.
    ASSERT_TRUE(net.console.Ip({"link", "set", "con0", "alias", "Stage left"}, &error)) << error;
    // A permanent entry needs no ARP exchange and does not expire before the scan reads it.
    ASSERT_TRUE(net.console.Ip(
        {"neigh", "add", "10.77.5.2", "lladdr", "02:00:00:00:00:02", "dev", "con0", "nud", "permanent"}, &error))
        << error;
    ASSERT_EQ(Detect(), 1);
    // Three are con0, down0 and down1. The loopback interface is not counted, and an adapter that
    // is switched off is.
    ASSERT_EQ(kit.QZNSNV_GetNetworkAdapterCount(), 3);
    const NetworkAdapterRecord* list = kit.QZNSNV_GetNetworkAdapterList();
    const int con = AdapterIndex("con0");
    const int down = AdapterIndex("down0");
    const int leased = AdapterIndex("down1");
    ASSERT_GE(con, 0);
    ASSERT_GE(down, 0);
    ASSERT_GE(leased, 0);

    std::string link;
    // The hardware address is read from the ip program rather than written down here, so the test
    // holds for whatever address con0 was given. With -o the link is printed on one line.
    net.RunIn(net.console, {"ip", "-o", "link", "show", "con0"}, &link);
    std::smatch mac;
    ASSERT_TRUE(std::regex_search(link, mac, std::regex("link/ether ([0-9a-f:]{17})"))) << link;
    char macText[18] = {};
    const NetworkAdapterRecord& c = list[con];
    // Six pairs of digits and five colons make 17 characters, and the 18th byte is the terminator.
    std::snprintf(macText, sizeof macText, "%02x:%02x:%02x:%02x:%02x:%02x", c.hardwareAddress[0], c.hardwareAddress[1],
                  c.hardwareAddress[2], c.hardwareAddress[3], c.hardwareAddress[4], c.hardwareAddress[5]);
    EXPECT_EQ(macText, mac[1].str());
    EXPECT_EQ(c.hardwareAddressLength, 6u);
    EXPECT_EQ(Text(c.description), "con0");
    EXPECT_EQ(Text(c.friendlyName), "Stage left");
    EXPECT_EQ(Text(c.address.IpAddress), "10.77.5.1");
    EXPECT_EQ(Text(c.address.IpMask), "255.255.255.0");
    EXPECT_EQ(Text(c.gateway.IpAddress), "10.77.5.254");
    EXPECT_EQ(c.interfaceType, 6u);
    EXPECT_EQ(c.operationalStatus, ADAPTER_STATUS_UP);
    EXPECT_EQ(c.flags & ADAPTER_FLAG_DHCP, 0u);

    const NetworkAdapterRecord& d = list[down];
    EXPECT_NE(d.operationalStatus, ADAPTER_STATUS_UP);
    // An adapter without address shows empty texts, not 0.0.0.0.
    EXPECT_EQ(Text(d.address.IpAddress), "");
    EXPECT_EQ(Text(d.address.IpMask), "");
    EXPECT_EQ(Text(d.gateway.IpAddress), "");
    EXPECT_EQ(list[leased].flags & ADAPTER_FLAG_DHCP, ADAPTER_FLAG_DHCP);
    EXPECT_EQ(Text(list[leased].address.IpAddress), "10.9.9.9");

    struct Row {
        int index;
        int result;
        const char* address;
    };
    // An adapter without address and a wrong index are different answers: down0 gives 1 and an
    // empty text, while -1 and 3 (the list ends at 2) give 0 and 0.0.0.0. The "junk" start value
    // shows that the output is written in each case.
    for (const Row& row : {Row{con, 1, "10.77.5.1"}, Row{down, 1, ""}, Row{-1, 0, "0.0.0.0"}, Row{3, 0, "0.0.0.0"}}) {
        SCOPED_TRACE(row.index);
        char out[16] = "junk";
        EXPECT_EQ(kit.QZNSNV_GetLocalIPAddressSTR(row.index, out), row.result);
        EXPECT_STREQ(out, row.address);
    }
    // The nonzero start values show that the call with index 7 clears the bytes instead of leaving
    // the old ones.
    uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(kit.QZNSNV_GetLocalIPAddressBYTE(con, bytes), 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{10, 77, 5, 1}));
    EXPECT_EQ(kit.QZNSNV_GetLocalIPAddressBYTE(7, bytes), 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

    // The seeded neighbour belongs to con0 only.
    ASSERT_GE(kit.QZNSNV_GetIPNetTableCount(), 1);
    bool seen = false;
    // Rows count over the whole neighbour table, and the adapter index acts as a filter: a row of
    // another adapter gives an empty text, so the same row can have an address for con0 and none
    // for down0.
    for (int row = 0; row < kit.QZNSNV_GetIPNetTableCount(); ++row) {
        char out[16] = "junk";
        if (Text(kit.QZNSNV_GetIPNetTableAddress(con, row, out)) == "10.77.5.2")
            seen = true;
        EXPECT_STREQ(kit.QZNSNV_GetIPNetTableAddress(down, row, out), "");
    }
    EXPECT_TRUE(seen);
}

TEST_F(NetworkServiceTest, PingAndArpReachThePeerAndNothingElse)
{
    // Linux lets a process open an ICMP datagram socket only if its group lies in this range, and
    // the probe below uses such a socket.
    ASSERT_EQ(net.RunIn(net.console, {"sysctl", "-q", "-w", "net.ipv4.ping_group_range=0 2147483647"}), 0);
    BackgroundProgram capture;
    // The capture filter passes echo requests only, so replies cannot be taken for a ping of the
    // console. Each packet becomes one line with the payload length, a tab and the payload in hex;
    // -l writes it out at once, so that WaitForLog can see it.
    const std::vector<std::string> tshark = {
        "tshark", "-l",     "-n", "-i",       "peer0", "-f",       "icmp[icmptype] == icmp-echo",
        "-T",     "fields", "-e", "data.len", "-e",    "data.data"};
    std::vector<std::string> command = net.peer.ExecPrefix();
    command.insert(command.end(), tshark.begin(), tshark.end());
    ASSERT_TRUE(capture.Start(command, LogPath("ping")));
    ASSERT_TRUE(capture.WaitForLog("Capture started", 20000)) << capture.Log();
    // tshark says so a moment before packets really reach it: echo requests of the test's own,
    // with "probe" as their payload, go to the peer until one shows.
    int probe = -1;
    InConsole([&] { probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); });
    ASSERT_GE(probe, 0) << std::strerror(errno);
    // The header takes eight bytes and the payload starts at the ninth. Checksum and identifier
    // can stay zero because the kernel fills them in on a socket of this kind.
    const uint8_t probeRequest[] = {8, 0, 0, 0, 0, 0, 0, 0, 'p', 'r', 'o', 'b', 'e'};  // type 8: echo request
    bool captured = false;
    // At most 100 rounds of 200 ms each, so the wait ends after about 20 seconds if no packet
    // shows.
    for (int round = 0; round < 100 && !captured; ++round) {
        ASSERT_TRUE(SendTo(probe, "10.77.5.2", 0, probeRequest, sizeof probeRequest)) << std::strerror(errno);
        // These digits are "probe" in hex, and the tab before them is the separator after the
        // length column.
        captured = capture.WaitForLog("\t70726f6265", 200);
    }
    close(probe);
    ASSERT_TRUE(captured) << capture.Log();

    int pinged = -1, absent = -1, arp = -1, arpAbsent = -1;
    char replier[16] = "junk";
    InConsole([&] {
        pinged = kit.QZNSNV_PingIPAddress("10.77.5.2", replier);
        absent = kit.QZNSNV_PingIPAddress("10.77.5.99", nullptr);
        arp = kit.QZNSNV_ArpIPAddress("10.77.5.2", "10.77.5.1");
        arpAbsent = kit.QZNSNV_ArpIPAddress("10.77.5.98", "10.77.5.1");
    });
    EXPECT_EQ(pinged, 1);
    EXPECT_STREQ(replier, "10.77.5.2");
    EXPECT_EQ(absent, 0);
    EXPECT_EQ(arp, 1);
    EXPECT_EQ(arpAbsent, 0);
    // "KELMNET_2029_SPING_DATA_BUFFER" and two zero bytes: 32 bytes of payload.
    EXPECT_TRUE(capture.WaitForLog("32\t4b454c4d4e45545f323032395f5350494e475f444154415f4255464645520000", 10000))
        << capture.Log();
    // The program is stopped before its log is removed, as it still writes to it until then.
    capture.Stop();
    std::remove(LogPath("ping").c_str());

    // While the console network is open, no ping goes out.
    ASSERT_TRUE(Open(NETOPEN_OSC_BROADCAST));
    InConsole([&] { pinged = kit.QZNSNV_PingIPAddress("10.77.5.2", replier); });
    EXPECT_EQ(pinged, 0);
    EXPECT_STREQ(replier, "");
}

TEST_F(NetworkServiceTest, OpeningAnnouncesTheSocketsAndAnOscMessageReachesTheGetExportByteForByte)
{
    ASSERT_TRUE(Open(NETOPEN_OSC_BROADCAST));
    EXPECT_EQ(kit.QZNSNV_IsNetworkOpen(), 1);
    // Both kinds of socket report that they can send right after the open, before any traffic.
    EXPECT_TRUE(window.WaitFor(WM_OSC_UDP_EVENT, ui::FD_WRITE));
    EXPECT_TRUE(window.WaitFor(WM_RAW_UDP_EVENT, ui::FD_WRITE));
    char local[16] = {};
    kit.QZNSNV_GetCurrentLocalIPAddressSTR(local);
    EXPECT_STREQ(local, "10.77.5.1");

    // The types "if" announce an integer and a float, here 5 and 0.5.
    ASSERT_EQ(net.RunIn(net.peer, {"oscsend", "10.77.5.1", "9491", "/cue/go", "if", "5", "0.5"}), 0);
    ASSERT_TRUE(window.WaitFor(WM_OSC_UDP_EVENT, ui::FD_READ));
    // The notice says that something is waiting; this call reads the datagram into the shared
    // buffer, and the Get exports merely copy from there.
    ASSERT_EQ(kit.QZNSNV_OSC_ReceivePacket(), 1);
    // OSC pads texts with zeros to a multiple of four: "/cue/go" takes 8 bytes and ",if" takes 4.
    // Then come 5 and 0.5 (0x3F000000), both with the high byte first, 20 bytes in all.
    const uint8_t expected[] = {'/', 'c', 'u', 'e', '/', 'g', 'o', 0, ',', 'i', 'f', 0, 0, 0, 0, 5, 0x3F, 0, 0, 0};
    EXPECT_EQ(Fetched(kit.QZNSNV_OSC_GetPacket), std::vector<uint8_t>(expected, expected + sizeof expected));
    // The other name reads the same buffer.
    EXPECT_EQ(Fetched(kit.QZNSNV_RAW_GetPacket), std::vector<uint8_t>(expected, expected + sizeof expected));

    // A size above the buffer touches nothing.
    uint8_t big[300];
    std::memset(big, 0x77, sizeof big);
    int length = 99;
    EXPECT_EQ(kit.QZNSNV_OSC_GetPacket(big, sizeof big, &length), 0);
    EXPECT_EQ(length, 99);
    EXPECT_EQ(big[0], 0x77);

    EXPECT_EQ(kit.QZNSNV_CloseNetwork(), 1);
    EXPECT_EQ(kit.QZNSNV_IsNetworkOpen(), 0);
    // A size that fits is answered differently on a closed network: the result is 0 as well, but
    // the length and the caller's buffer are cleared.
    EXPECT_EQ(kit.QZNSNV_OSC_GetPacket(big, 256, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(big[0], 0);
    kit.QZNSNV_GetCurrentLocalIPAddressSTR(local);
    EXPECT_STREQ(local, "10.77.5.1") << "the last adapter's address stays after the close";
}

TEST_F(NetworkServiceTest, OscSendsReachTheirDestinationInEachMode)
{
    struct Row {
        const char* name;
        uint32_t flags;
        const char* target;
        bool peerHears;
        bool consoleLoopbackHears;
    };
    // In loopback mode the peer must stay silent, which is checked as well as the arrival on the
    // console.
    const Row rows[] = {
        {"broadcast", NETOPEN_OSC_BROADCAST, "", true, false},
        {"unicast", NETOPEN_OSC_UNICAST, "10.77.5.2", true, false},
        {"loopback", NETOPEN_OSC_LOOPBACK, "", false, true},
    };
    // "/Brevantor/Playback/Go" with no argument: 24 + 4 bytes.
    uint8_t packet[28] = "/Brevantor/Playback/Go";
    // The address has 22 characters and is followed by zeros up to byte 24. The comma with three
    // zeros is the empty type list, which makes 28 bytes.
    packet[24] = ',';
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BackgroundProgram peerDump, consoleDump;
        std::vector<std::string> peerCommand = net.peer.ExecPrefix();
        peerCommand.insert(peerCommand.end(), {"oscdump", "-L", "9490"});
        std::vector<std::string> consoleCommand = net.console.ExecPrefix();
        consoleCommand.insert(consoleCommand.end(), {"oscdump", "-L", "9490"});
        ASSERT_TRUE(peerDump.Start(peerCommand, LogPath("peerdump")));
        if (row.consoleLoopbackHears) {
            ASSERT_TRUE(consoleDump.Start(consoleCommand, LogPath("condump")));
        }
        // UDP keeps nothing for a port that no one holds yet, so the send waits until the listener
        // is bound.
        ASSERT_TRUE(net.WaitForUdpPort(net.peer, 9490, 20000)) << peerDump.Log();
        if (row.consoleLoopbackHears) {
            ASSERT_TRUE(net.WaitForUdpPort(net.console, 9490, 20000)) << consoleDump.Log();
        }
        ASSERT_TRUE(Open(row.flags, row.target));
        std::atomic<int> sent{0};
        // The OSC send thread's call, from a thread of its own.
        std::thread sender([&] { sent = kit.QZNSNV_OSC_SendPacket(packet, sizeof packet); });
        sender.join();
        EXPECT_EQ(sent.load(), 1);
        if (row.peerHears) {
            EXPECT_TRUE(peerDump.WaitForLog("/Brevantor/Playback/Go", 5000)) << peerDump.Log();
        }
        if (row.consoleLoopbackHears) {
            EXPECT_TRUE(consoleDump.WaitForLog("/Brevantor/Playback/Go", 5000)) << consoleDump.Log();
            // Checked after the console's own listener has heard the message, so a stray copy had
            // that time too, and 300 ms more are enough.
            EXPECT_FALSE(peerDump.WaitForLog("/Brevantor/Playback/Go", 300)) << "loopback reaches 127.0.0.1 only";
        }
        peerDump.Stop();
        consoleDump.Stop();
        std::remove(LogPath("peerdump").c_str());
        std::remove(LogPath("condump").c_str());
        // The next row opens with other flags, so this row's sockets are closed first.
        kit.QZNSNV_CloseNetwork();
    }
}

TEST_F(NetworkServiceTest, PingRequestsAreBroadcastWithTheDesignedBytesAndTheConsoleDropsItsOwn)
{
    ASSERT_TRUE(Open(NETOPEN_OSC_UNICAST, "10.77.5.2"));
    // The listener takes the subnet's broadcast address, not the peer's own, to show that the
    // request goes out as a broadcast although OSC is set to unicast.
    const int listener = Peer("10.77.5.255", 9494);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(kit.QZNSNV_SendPingReqst("10.77.5.2"), 1);
    std::string sender;
    const std::vector<uint8_t> got = ReceiveFrom(listener, 3000, &sender);
    ASSERT_EQ(got.size(), 140u);
    EXPECT_EQ(sender, "10.77.5.1");
    RawPacket packet{};
    std::memcpy(&packet, got.data(), sizeof packet);
    // The first bytes are checked as they lie on the wire, since reading them through the struct
    // would not show a change of byte order.
    EXPECT_EQ(got[0], 0x5A);
    EXPECT_EQ(got[1], 0x51);
    EXPECT_EQ(packet.command, RAWCMD_PING_REQUEST);
    EXPECT_STREQ(packet.destination, "10.77.5.2");
    EXPECT_STREQ(packet.sender, "10.77.5.1");
    // Spot checks for bytes that must go out as zero: 60 is where the text begins, which a ping
    // request leaves empty, and 139 is the last byte of the packet.
    for (size_t i : {4u, 11u, 60u, 139u})
        EXPECT_EQ(got[i], 0) << "byte " << i;

    // A broadcast also comes back to the machine that sent it. The notice arrives as for any
    // datagram, and the receive call then turns the packet down, so FD_READ is no promise of a
    // packet.
    ASSERT_TRUE(window.WaitFor(WM_RAW_UDP_EVENT, ui::FD_READ));
    EXPECT_EQ(kit.QZNSNV_RAW_ReceivePacket(), 0) << "the console's own broadcast";

    // A show offer leaves from the raw socket, whatever the OSC mode.
    RawPacket offer{};
    offer.magic = RAW_PACKET_MAGIC;
    offer.command = RAWCMD_SHOW_OFFER;
    std::strcpy(offer.text, "Hamlet");
    ASSERT_EQ(kit.QZNSNV_RAW_SendPacketToAddr(&offer, "10.77.5.2"), 1);
    const std::vector<uint8_t> offered = ReceiveFrom(listener, 3000);
    ASSERT_EQ(offered.size(), 140u);
    EXPECT_STREQ(reinterpret_cast<const char*>(offered.data() + 60), "Hamlet");
    // The offer was handed over with an empty sender field; the service filled in the console's
    // address before sending.
    EXPECT_STREQ(reinterpret_cast<const char*>(offered.data() + 36), "10.77.5.1");
}

TEST_F(NetworkServiceTest, UnicastAndBroadcastToTheConsolePortBothArrive)
{
    ASSERT_TRUE(Open(NETOPEN_OSC_BROADCAST));
    const int peer = Peer("10.77.5.2", 0);
    ASSERT_GE(peer, 0);
    // The two destinations are tried separately because a socket bound to the adapter's own
    // address would not receive broadcasts, and one bound to the broadcast address would not
    // receive unicasts.
    for (const char* to : {"10.77.5.1", "10.77.5.255"}) {
        SCOPED_TRACE(to);
        RawPacket reply{};
        reply.magic = RAW_PACKET_MAGIC;
        reply.command = RAWCMD_PING_REPLY;
        std::strcpy(reply.destination, "10.77.5.1");
        std::strcpy(reply.sender, "10.77.5.2");
        ASSERT_TRUE(SendTo(peer, to, 9494, &reply, sizeof reply));
        ASSERT_TRUE(window.WaitFor(WM_RAW_UDP_EVENT, ui::FD_READ));
        ASSERT_EQ(kit.QZNSNV_RAW_ReceivePacket(), 1);
        const std::vector<uint8_t> got = Fetched(kit.QZNSNV_RAW_GetPacket);
        ASSERT_EQ(got.size(), 140u);
        // The whole packet is compared, so the service must hand it on unchanged.
        EXPECT_EQ(std::memcmp(got.data(), &reply, sizeof reply), 0);
    }
}

TEST_F(NetworkServiceTest, InUnicastModeOnlyTheTargetIsHeard)
{
    std::string error;
    // With a second address on the same adapter, the two senders differ in nothing but their
    // source address, which is what the console must decide by.
    ASSERT_TRUE(net.peer.Ip({"addr", "add", "10.77.5.3/24", "dev", "peer0"}, &error)) << error;
    ASSERT_TRUE(Open(NETOPEN_OSC_UNICAST, "10.77.5.2"));
    const int target = Peer("10.77.5.2", 0);
    const int other = Peer("10.77.5.3", 0);
    ASSERT_GE(target, 0);
    ASSERT_GE(other, 0);
    // The length is given by hand because the message contains zero bytes. It is a complete OSC
    // message of 8 bytes, so its form is no reason to refuse it.
    ASSERT_TRUE(SendTo(other, "10.77.5.1", 9491, "/x\0\0,\0\0\0", 8));
    ASSERT_TRUE(window.WaitFor(WM_OSC_UDP_EVENT, ui::FD_READ));
    // The refused sender still causes a notice, but the receive call gives 0.
    EXPECT_EQ(kit.QZNSNV_OSC_ReceivePacket(), 0);
    ASSERT_TRUE(SendTo(target, "10.77.5.1", 9491, "/y\0\0,\0\0\0", 8));
    ASSERT_TRUE(window.WaitFor(WM_OSC_UDP_EVENT, ui::FD_READ));
    EXPECT_EQ(kit.QZNSNV_OSC_ReceivePacket(), 1);
    EXPECT_EQ(Fetched(kit.QZNSNV_OSC_GetPacket)[1], 'y');
}

TEST_F(NetworkServiceTest, ADatagramOverTheBufferIsRefusedWholeOnEverySocket)
{
    ASSERT_TRUE(Open(NETOPEN_OSC_BROADCAST));
    // An ASSERT that fails in here leaves the lambda only; the test itself goes on.
    InConsole([&] { ASSERT_EQ(kit.QZRMTCTRL_OpenRemoteControl(window.Handle()), 1); });
    const int peer = Peer("10.77.5.2", 0);
    ASSERT_GE(peer, 0);
    const std::vector<uint8_t> big(300, 'A');
    ASSERT_TRUE(SendTo(peer, "10.77.5.1", 9491, big.data(), big.size()));
    ASSERT_TRUE(window.WaitFor(WM_OSC_UDP_EVENT, ui::FD_READ));
    EXPECT_EQ(kit.QZNSNV_OSC_ReceivePacket(), 0);
    // 10040 is the historical number for a message too long for the buffer.
    EXPECT_EQ(kit.QZNSNV_GetError(), 10040);
    // Not even the first 256 of the 300 bytes are kept: the Get export succeeds with length 0.
    EXPECT_TRUE(Fetched(kit.QZNSNV_OSC_GetPacket).empty());

    ASSERT_TRUE(SendTo(peer, "10.77.5.1", 9495, big.data(), big.size()));
    ASSERT_TRUE(window.WaitFor(WM_REMOTE_UDP_EVENT, ui::FD_READ));
    EXPECT_EQ(kit.QZRMTCTRL_ReceiveRmtCtrlCommand(), 0);
    EXPECT_TRUE(Fetched(kit.QZRMTCTRL_GetRmtCtrlCommand).empty());
    // An empty datagram is no command either.
    ASSERT_TRUE(SendTo(peer, "10.77.5.1", 9495, "", 0));
    ASSERT_TRUE(window.WaitFor(WM_REMOTE_UDP_EVENT, ui::FD_READ));
    EXPECT_EQ(kit.QZRMTCTRL_ReceiveRmtCtrlCommand(), 0);
}

TEST_F(NetworkServiceTest, TheRemoteControlHandsOnWhatSocatSends)
{
    InConsole([&] {
        ASSERT_EQ(kit.QZRMTCTRL_OpenRemoteControl(window.Handle()), 1);
        // Opening a receiver that is already open counts as success.
        ASSERT_EQ(kit.QZRMTCTRL_OpenRemoteControl(window.Handle()), 1);
    });
    EXPECT_EQ(kit.QZRMTCTRL_IsRmtCtrlOpen(), 1);
    // The call without a window is refused and leaves the open receiver alone, as the command that
    // arrives below shows.
    EXPECT_EQ(kit.QZRMTCTRL_OpenRemoteControl(ui::kNoWindow), 0);
    // printf adds no line end, so exactly three bytes are sent.
    ASSERT_EQ(net.RunIn(net.peer, {"bash", "-c", "printf '.12' | socat - UDP:10.77.5.1:9495"}), 0);
    ASSERT_TRUE(window.WaitFor(WM_REMOTE_UDP_EVENT, ui::FD_READ));
    ASSERT_EQ(kit.QZRMTCTRL_ReceiveRmtCtrlCommand(), 1);
    const std::vector<uint8_t> got = Fetched(kit.QZRMTCTRL_GetRmtCtrlCommand);
    EXPECT_EQ(std::string(got.begin(), got.end()), ".12");

    EXPECT_EQ(kit.QZRMTCTRL_CloseRemoteControl(), 1);
    // Closing twice is allowed as well, which lets TearDown close without asking whether the
    // receiver is open.
    EXPECT_EQ(kit.QZRMTCTRL_CloseRemoteControl(), 1);
    uint8_t buffer[256];
    std::memset(buffer, 0x55, sizeof buffer);
    int length = 9;
    EXPECT_EQ(kit.QZRMTCTRL_GetRmtCtrlCommand(buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(NetworkServiceTest, PortsHeldElsewhereAreBusyAndReservedPortsAreRefused)
{
    struct Row {
        uint16_t port;
        bool networkPorts;
        bool consolePort;
        bool remote;
    };
    // Each port matters to different checks: 6454 to the network ports alone, 9494 to both port
    // checks, and 9495 to the remote control alone. A row holds one port and expects 0 just where
    // it matters.
    const Row rows[] = {{6454, false, true, true}, {9494, false, false, true}, {9495, true, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.port);
        InConsole([&] {
            // Another program's socket, without address reuse.
            const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            // The address stays zero, which means all local addresses, so the holder is in the way
            // whichever address the service binds.
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_port = htons(row.port);
            ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
            EXPECT_EQ(kit.QZNSNV_CheckNetworkPorts(), row.networkPorts ? 1 : 0);
            EXPECT_EQ(kit.QZNSNV_CheckQZNetworkPort(), row.consolePort ? 1 : 0);
            EXPECT_EQ(kit.QZRMTCTRL_OpenRemoteControl(window.Handle()), row.remote ? 1 : 0);
            // Called even when the open was refused. In the other rows it frees 9495, which the
            // last row's holder needs for itself.
            kit.QZRMTCTRL_CloseRemoteControl();
            close(holder);
            // With the holder gone the ports are free again, so the checks themselves have left no
            // socket behind.
            EXPECT_EQ(kit.QZNSNV_CheckNetworkPorts(), 1);
        });
    }
    // 65536 + 80 is 65616, above the 16-bit range; cut to 16 bits it would become 80. The highest
    // port accepted below is 65535.
    for (int port : {0, 1, 80, 6454, 9493, 9494, 9495, 33434, 65536 + 80})
        EXPECT_EQ(kit.QZNSNV_OSC_IsValidPort(port), 0) << port;
    for (int port : {8000, 9490, 53000, 65535})
        EXPECT_EQ(kit.QZNSNV_OSC_IsValidPort(port), 1) << port;
}

TEST_F(NetworkServiceTest, OpeningFailsWholeOnAnAdapterWithoutAddress)
{
    std::string error;
    ASSERT_TRUE(net.console.Ip({"link", "add", "bare0", "type", "veth", "peer", "name", "bare1"}, &error)) << error;
    ASSERT_EQ(Detect(), 1);
    const std::vector<uint8_t> setup = NetworkSetupBytes(NETOPEN_OSC_BROADCAST);
    int opened = -1;
    InConsole([&] { opened = kit.QZNSNV_OpenNetwork(AdapterIndex("bare0"), setup.data()); });
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(kit.QZNSNV_IsNetworkOpen(), 0);
    // After a failed open there is no destination to send to, so the send gives 0.
    EXPECT_EQ(kit.QZNSNV_OSC_SendPacket(reinterpret_cast<const uint8_t*>("/a\0\0,\0\0\0"), 8), 0);
    // The foreign address of the unicast target is no reason to fail; a port held elsewhere is.
    InConsole([&] {
        const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(9491);
        ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
        opened = kit.QZNSNV_OpenNetwork(AdapterIndex("con0"), setup.data());
        close(holder);
    });
    EXPECT_EQ(opened, 0);
    // 10048 is the historical number for an address already in use.
    EXPECT_EQ(kit.QZNSNV_GetError(), 10048);
}

TEST_F(NetworkServiceTest, RandomDatagramsToEverySocketNeitherCrashNorStopTheReceive)
{
    ASSERT_TRUE(Open(NETOPEN_OSC_BROADCAST));
    InConsole([&] { ASSERT_EQ(kit.QZRMTCTRL_OpenRemoteControl(window.Handle()), 1); });
    const int peer = Peer("10.77.5.2", 0);
    ASSERT_GE(peer, 0);
    // The fixed seed gives the same sizes and bytes on each run, so a failure can be repeated.
    std::mt19937 random(20);
    std::vector<uint8_t> bytes(2000);
    const uint16_t ports[] = {9491, 9494, 9495};
    int handled = 0;
    for (int i = 0; i < 3000; ++i) {
        // Sizes run from 0 to 2000, so both empty datagrams and ones far over the 256-byte buffer
        // occur.
        const size_t size = random() % 2001;
        for (size_t b = 0; b < size; ++b)
            bytes[b] = static_cast<uint8_t>(random());
        // The three ports take turns and each seventh datagram goes to the broadcast address:
        // number 21 is a broadcast to 9491. The result is ignored, since a lost datagram does not
        // matter here.
        SendTo(peer, i % 7 == 0 ? "10.77.5.255" : "10.77.5.1", ports[i % 3], bytes.data(), size);
        // Pumping once in 50 sends lets several datagrams queue up before the notices are handled.
        if (i % 50 == 0)
            ui::PumpEvents(1);
        for (const SocketNotice& notice : window.Notices()) {
            if (notice.event != ui::FD_READ)
                continue;
            uint8_t buffer[256];
            int length = 0;
            // The Get call is made only if the receive call accepted a datagram, so `handled`
            // counts accepted datagrams.
            if (notice.message == WM_REMOTE_UDP_EVENT && kit.QZRMTCTRL_ReceiveRmtCtrlCommand())
                handled += kit.QZRMTCTRL_GetRmtCtrlCommand(buffer, sizeof buffer, &length);
            if (notice.message == WM_OSC_UDP_EVENT && kit.QZNSNV_OSC_ReceivePacket())
                handled += kit.QZNSNV_OSC_GetPacket(buffer, sizeof buffer, &length);
            if (notice.message == WM_RAW_UDP_EVENT && kit.QZNSNV_RAW_ReceivePacket())
                handled += kit.QZNSNV_RAW_GetPacket(buffer, sizeof buffer, &length);
        }
        // Cleared after each pass, or the same notices would be handled again for the next
        // datagram.
        window.Notices().clear();
    }
    EXPECT_GT(handled, 0);
    // Whatever came before, a plain command still arrives.
    platform::WaitPumping(200);
    // What is still queued goes first (a refused datagram also gives 0, so read past those too).
    for (int drain = 0; drain < 5000; ++drain)
        kit.QZRMTCTRL_ReceiveRmtCtrlCommand();
    // Old notices are dropped so that the wait below reacts to the new command.
    window.Notices().clear();
    ASSERT_TRUE(SendTo(peer, "10.77.5.1", 9495, "GO", 2));
    bool arrived = false;
    platform::WaitPumping(3000, [&] {
        for (const SocketNotice& notice : window.Notices())
            if (notice.message == WM_REMOTE_UDP_EVENT && notice.event == ui::FD_READ)
                while (kit.QZRMTCTRL_ReceiveRmtCtrlCommand()) {
                    // The loop around this reads until the receive call gives 0, because one
                    // notice may stand for several datagrams.
                    uint8_t buffer[256];
                    int length = 0;
                    kit.QZRMTCTRL_GetRmtCtrlCommand(buffer, sizeof buffer, &length);
                    arrived |= length == 2 && buffer[0] == 'G';
                }
        window.Notices().clear();
        return arrived;
    });
    EXPECT_TRUE(arrived);
}

TEST_F(NetworkServiceTest, TheOscSendThreadNeverMeetsASocketTheCloseReleases)
{
    ASSERT_EQ(Detect(), 1);
    const int index = AdapterIndex("con0");
    const std::vector<uint8_t> setup = NetworkSetupBytes(NETOPEN_OSC_LOOPBACK);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    uint8_t packet[28] = "/Brevantor/Playback/Go";
    packet[24] = ',';
    // Runs across all the opens and closes below. A send while the network is closed gives 0, so
    // the sum counts just the sends that went out.
    std::thread sender([&] {
        while (!stop.load())
            sent += kit.QZNSNV_OSC_SendPacket(packet, sizeof packet);
    });
    int opens = 0, rounds = 0;
    // Two hundred rounds at least, and on until the thread has sent once: on a loaded machine it
    // may not have run while the network was open in the first two hundred.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The whole loop is one piece of work inside the namespace, so that each open makes its
    // sockets there.
    InConsole([&] {
        for (; rounds < 200 || (sent.load() == 0 && std::chrono::steady_clock::now() < bound); ++rounds) {
            opens += kit.QZNSNV_OpenNetwork(index, setup.data());
            // Other sockets take the numbers the close frees, as they would in a running console.
            const int other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            kit.QZNSNV_CloseNetwork();
            close(other);
        }
    });
    // The thread loops until this is set, so it must come before the join. Nothing between the
    // thread's start and the join may return from the test, as destroying a running std::thread
    // ends the program.
    stop = true;
    sender.join();
    // Each open must succeed, even with the other thread sending at that moment.
    EXPECT_EQ(opens, rounds);
    EXPECT_GT(sent.load(), 0);
}

TEST_F(NetworkServiceTest, NamesOfThisComputerAndOfOthers)
{
    char name[32];
    // Filled with a nonzero character, so that the length checks depend on the terminator the call
    // writes.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(kit.QZNSNV_GetLocalName(name), 1);
    EXPECT_LE(std::strlen(name), 15u) << "cut to 15 characters";
    EXPECT_GT(std::strlen(name), 0u);
    char loopback[16] = "junk";
    EXPECT_EQ(kit.QZNSNV_GetLoopBackIPAddressSTR(loopback), 1);
    EXPECT_STREQ(loopback, "127.0.0.1");
    struct Row {
        const char* address;
        const char* name;
    };
    // Names from the hosts file only: a test asks no name server.
    for (const Row& row : {Row{"127.0.0.1", "localhost"}, Row{"not an address", ""}, Row{"", ""}}) {
        SCOPED_TRACE(row.address);
        std::vector<char> out(1025, 'x');
        // The caller's own buffer comes back even when no name is found; the failure shows as an
        // empty text, not as a null pointer.
        EXPECT_EQ(kit.QZNSNV_GetRemoteName(row.address, out.data()), out.data());
        EXPECT_STREQ(out.data(), row.name);
    }
}

TEST_F(NetworkServiceTest, TheErrorTextNamesTheLastError)
{
    EXPECT_STREQ(kit.QZNSNV_GetErrorText(), "Network operation succeeded");
    ASSERT_EQ(Detect(), 1);
    // A socket bound to an address the console does not have.
    NetworkAdapterRecord* list = const_cast<NetworkAdapterRecord*>(kit.QZNSNV_GetNetworkAdapterList());
    const int index = AdapterIndex("con0");
    std::strcpy(list[index].address.IpAddress, "10.99.0.1");
    const std::vector<uint8_t> setup = NetworkSetupBytes(NETOPEN_OSC_BROADCAST);
    int opened = -1;
    // Called directly and not through the fixture's Open, which would scan again and replace the
    // changed entry.
    InConsole([&] { opened = kit.QZNSNV_OpenNetwork(index, setup.data()); });
    EXPECT_EQ(opened, 0);
    // 10049 is the historical number for an address that this machine does not have.
    EXPECT_EQ(kit.QZNSNV_GetError(), 10049);
    EXPECT_STREQ(kit.QZNSNV_GetErrorText(), "Cannot assign requested address");
}

}  // namespace
