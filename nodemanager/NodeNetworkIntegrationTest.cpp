// The node manager against scripted nodes over a real network: the manager in one namespace, the
// nodes in another, tshark on the manager's link.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <net/if.h>
#include <sys/socket.h>
#include <thread>

#include "engines/testsupport/ScratchFolder.h"
#include "nodemanager/NodeNetworkManager.h"
#include "nodemanager/testkit/NodeTestNetwork.h"
#include "platform/InstanceLock.h"

namespace nodemanager {
namespace {

using testing::CapturedDatagram;
using testing::NodeCapture;
using testing::NodeTestNetwork;
using testing::ScriptedNode;

// The scripts spell these two addresses as text ("00:50:C2:00:00:0A" and "...0B"), so a change
// here must be made there too.
const MacAddress MAC_A = {0x00, 0x50, 0xC2, 0x00, 0x00, 0x0A};
const MacAddress MAC_B = {0x00, 0x50, 0xC2, 0x00, 0x00, 0x0B};

// The runtime folder, where the instance lock lives, is settled once per process by the first
// lock taken: it must outlive every test the process runs, not only the first one.
const ScratchFolder& ProcessRuntimeFolder()
{
    // Built on the first call and destroyed at process exit, after the last fixture is gone.
    static const ScratchFolder folder{"nodemanager-run"};
    return folder;
}

// Members are destroyed in reverse order: the manager goes before the host it was given, the node
// before its network, and the scratch folder last.
class NodeNetworkTest : public ::testing::Test {
protected:
    ScratchFolder scratch{"nodemanager"};
    NodeTestNetwork network;
    ScriptedNode node;
    RecordingNodeManagerHost host;
    std::unique_ptr<NodeNetworkManager> manager;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.Made());
        ASSERT_TRUE(ProcessRuntimeFolder().Made());
        ::setenv("BREVANTOR_RUNTIME_DIR", ProcessRuntimeFolder().Path().c_str(), 1);
        std::string error;
        // A skip in SetUp keeps the test body from running, but TearDown still runs; manager is
        // null then and its reset does nothing.
        if (!network.Create("nm", Links(), &error))
            GTEST_SKIP() << "no private network here: " << error;
    }
    void TearDown() override { manager.reset(); }
    // SetUp asks for this, not the constructor, so a derived fixture's override takes effect.
    virtual int Links() const { return 1; }

    void StartNodes(const std::string& script)
    {
        std::string error;
        // A failed ASSERT leaves this helper alone: the test goes on, marked as failed.
        ASSERT_TRUE(node.Start(network, scratch.Path(), script, &error)) << error;
    }
    // A Linux socket stays in the network namespace in which it was created. The constructor
    // therefore runs inside the manager's namespace, while later sends and receives can come from
    // the test's own thread. The result is null when the namespace could not be entered, which is
    // why the tests check the pointer first.
    std::unique_ptr<NodeNetworkManager> Open(const std::vector<std::string>& arguments)
    {
        std::unique_ptr<NodeNetworkManager> made;
        EXPECT_TRUE(network.InManager([&] { made = std::make_unique<NodeNetworkManager>(arguments, host); }));
        return made;
    }
    // Keeps receiving for the whole time, even after something has come, so that surplus datagrams
    // are taken in as well.
    void Receive(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
            manager->WaitAndReceive(20);
    }
    // Polls and takes the answers: every node that answers does so on both ports, and once the
    // scripted node has sent them all they wait in the manager's sockets.
    void Discover(std::size_t answeringNodes)
    {
        // The node's log is cumulative and also holds what it received. Its earlier sends are
        // counted before the poll leaves, or a quick answer would land in the baseline. With one
        // node that has already sent 2 datagrams, the wait below is for 4.
        std::size_t sentBefore = 0;
        for (const testing::LoggedDatagram& d : node.Log())
            sentBefore += !d.taken;
        manager->SendPoll();
        ASSERT_TRUE(node.WaitForSent(sentBefore + 2 * answeringNodes, 10000));
        Receive(200);
    }
    // Waits for the main dialog's flags to show the node's answer to the current block.
    bool WaitForAnswer(int ms)
    {
        // The caller must clear both flags before it sends; a flag left from the block before
        // would end the wait at once with the old answer.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && !host.state.blockAcked && !host.state.blockRejected)
            manager->WaitAndReceive(20);
        return host.state.blockAcked || host.state.blockRejected;
    }
};

// Makes one node entry of the JSON script. The text in more is inserted as it is before the
// closing brace, so it must begin with its own comma, as in ", \"reject_blocks\": [1]". Names are
// not escaped.
std::string Ode(const char* mac, int firmware, const char* name, const char* more = "")
{
    return std::string("{\"mac\": \"") + mac + "\", \"type\": 4, \"firmware\": " + std::to_string(firmware) +
           ", \"aux\": 255, \"name\": \"" + name + "\"" + more + "}";
}

// A blocking pause only ever comes out longer on a busy machine, never shorter, and the capture
// stamps each datagram as it leaves: every gap on the wire is at least its pause (less the stamps'
// grain), and the middle one of several shows the pause itself within a scheduling delay that one
// stalled wake-up cannot exceed.
constexpr double STAMP_GRAIN_S = 0.005;
constexpr double SCHEDULING_DELAY_S = 0.1;

// Takes the gaps by value, since it sorts them. For a pause of 0.125 s every gap must be at least
// 0.120 s and the middle one below 0.225 s; of ten gaps the sixth smallest counts as the middle,
// of three the second.
void ExpectPausesOf(double pauseSeconds, std::vector<double> gaps)
{
    ASSERT_FALSE(gaps.empty());
    for (double gap : gaps)
        EXPECT_GE(gap, pauseSeconds - STAMP_GRAIN_S);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_LT(gaps[gaps.size() / 2], pauseSeconds + SCHEDULING_DELAY_S)
        << "gaps from " << gaps.front() << " s to " << gaps.back() << " s";
}

// The manager's own datagrams, in the order they left.
std::vector<CapturedDatagram> Sent(const std::vector<CapturedDatagram>& all)
{
    std::vector<CapturedDatagram> sent;
    for (const CapturedDatagram& d : all)
        if (d.source == NodeTestNetwork::MANAGER_ADDRESS)
            sent.push_back(d);
    return sent;
}

TEST_F(NodeNetworkTest, EverySentFormLeavesAsItsTableSays)
{
    StartNodes("{\"nodes\": [" + Ode("00:50:C2:00:00:0A", 23, "Old ODE") + ", " +
               Ode("00:50:C2:00:00:0B", 24, "New ODE") + "]}");
    manager = Open({});
    ASSERT_TRUE(manager && !manager->socketFailed);
    Discover(2);
    ASSERT_EQ(manager->devices.size(), 2u);
    // Looked up by MAC, because the order in which the two nodes' answers arrive is not fixed.
    const int oldOde = manager->FindDeviceByMac(MAC_A);
    const int newOde = manager->FindDeviceByMac(MAC_B);

    // Started after the discovery, so that its polls are not counted among the datagrams expected
    // below.
    NodeCapture capture;
    std::string error;
    ASSERT_TRUE(capture.Start(network, NodeTestNetwork::MANAGER_LINK, scratch.Path(), &error)) << error;
    struct Step {
        SendOperation operation;
        std::function<void()> send;
    };
    uint8_t image[3][NODE_FIRMWARE_BLOCK_DATA] = {};
    // One row for each call, in sending order. The checks below use a row's position as its index
    // in firstOfEach: 0 and 1 are the settings, 2 the plug-in, 3 to 5 the three-block image and 6
    // block 258. A new row belongs at the end or those indexes shift.
    const std::vector<Step> steps = {
        {SendOperation::NodeSettings, [&] { manager->SendNodeSettings(oldOde); }},
        {SendOperation::NodeSettings, [&] { manager->SendNodeSettings(newOde); }},
        {SendOperation::SelectPlugin, [&] { manager->SelectPlugin(PLUGIN_NONE, oldOde); }},
        {SendOperation::FirmwareBlock,
         [&] { manager->SendFirmwareBlock(0, image[0], FirmwareBlockKind(0, 3), false); }},
        {SendOperation::FirmwareBlock,
         [&] { manager->SendFirmwareBlock(1, image[1], FirmwareBlockKind(1, 3), false); }},
        {SendOperation::FirmwareBlock,
         [&] { manager->SendFirmwareBlock(2, image[2], FirmwareBlockKind(2, 3), false); }},
        {SendOperation::FirmwareBlock, [&] { manager->SendFirmwareBlock(258, image[0], BLOCK_KIND_NEXT, false); }},
        {SendOperation::RefreshRate, [&] { manager->SendRefreshRate(40, oldOde); }},
        {SendOperation::Reset, [&] { manager->SendReset(); }},
        {SendOperation::FactoryDefaults, [&] { manager->SendFactoryDefaults(MAC_B); }},
        {SendOperation::HostPoll, [&] { manager->SendHostPoll(NodeTestNetwork::NODE_ADDRESS); }},
        {SendOperation::Poll, [&] { manager->SendPoll(); }},
        {SendOperation::Poll, [&] { manager->SendPoll(); }},
        {SendOperation::Poll, [&] { manager->SendPoll(); }},
    };
    // The firmware and reset calls take no device index, so a listed node has to be selected
    // before the steps run.
    host.state.selectedIndex = oldOde;
    std::size_t expected = 0;
    for (const Step& step : steps) {
        step.send();
        // The plan holds one step for each datagram, so its length is what the call should put on
        // the wire.
        expected += PlanOf(step.operation).steps.size();
    }
    // These three calls add nothing to expected, so the exact count demanded below leaves no room
    // for a datagram of theirs.
    manager->SendNodeSettings(7);  // no such entry: nothing leaves
    host.state.selectedIndex = 7;
    manager->SendFirmwareBlock(5, image[0], BLOCK_KIND_NEXT, false);
    manager->SendReset();
    std::vector<CapturedDatagram> all;
    ASSERT_TRUE(capture.Stop(expected, all, &error)) << error;
    const std::vector<CapturedDatagram> sent = Sent(all);
    ASSERT_EQ(sent.size(), expected);

    // Walks the capture in step with the plans: each plan step uses up one datagram, so one out of
    // order shows up as a wrong port or destination.
    std::size_t at = 0;
    std::vector<std::vector<uint8_t>> firstOfEach;
    std::vector<double> pollTimes;
    for (const Step& step : steps) {
        const SendPlan& plan = PlanOf(step.operation);
        SCOPED_TRACE(std::string(plan.name) + " at datagram " + std::to_string(at));
        firstOfEach.push_back(sent[at].payload);
        // The loop variable must stay a reference, because the payload check takes its address to
        // find the step's position in the plan.
        for (const SendStep& s : plan.steps) {
            const CapturedDatagram& d = sent[at++];
            EXPECT_EQ(d.srcPort, s.from == NodeSocket::Socket3330 ? 3330 : 3333);
            const bool toHost = s.to == NodeDestination::Host3333 || s.to == NodeDestination::Host6454;
            EXPECT_EQ(d.destination, toHost ? NodeTestNetwork::NODE_ADDRESS : "255.255.255.255");
            EXPECT_EQ(d.dstPort, s.to == NodeDestination::Broadcast3330 ? 3330 : 3333);
            // Compares with the first datagram of the same call, as all copies must carry the same
            // bytes. For the second step at is already first + 2 and the position is 1, so the
            // index is first + 2 - 1 - 1 = first.
            EXPECT_EQ(d.payload, sent[at - 1 - (&s - plan.steps.data())].payload);
            if (step.operation == SendOperation::Poll)
                pollTimes.push_back(d.time);
        }
    }
    // Node settings: 42 bytes with 00 18 01 for firmware 23, 45 with 00 1B 05 for firmware 24.
    ASSERT_EQ(firstOfEach[0].size(), 42u);
    EXPECT_EQ(std::vector<uint8_t>(firstOfEach[0].begin() + 16, firstOfEach[0].begin() + 19),
              (std::vector<uint8_t>{0x00, 0x18, 0x01}));
    ASSERT_EQ(firstOfEach[1].size(), 45u);
    EXPECT_EQ(std::vector<uint8_t>(firstOfEach[1].begin() + 16, firstOfEach[1].begin() + 19),
              (std::vector<uint8_t>{0x00, 0x1B, 0x05}));
    // Plug-ins off: 19 bytes, the code in byte 18.
    ASSERT_EQ(firstOfEach[2].size(), 19u);
    EXPECT_EQ(firstOfEach[2][18], 0xFF);
    // A three-block image goes as kinds 0, 1, 2; block 258 as 02 01.
    for (int block = 0; block < 3; ++block) {
        ASSERT_EQ(firstOfEach[3 + block].size(), 271u);
        // Byte 12 is the kind and byte 13 the low byte of the block number; for three blocks both
        // run 0, 1, 2, so one loop variable checks both.
        EXPECT_EQ(firstOfEach[3 + block][12], block);
        EXPECT_EQ(firstOfEach[3 + block][13], block);
    }
    // 258 is 1 * 256 + 2, and the low byte goes first.
    EXPECT_EQ(firstOfEach[6][13], 0x02);
    EXPECT_EQ(firstOfEach[6][14], 0x01);
    // The poll goes to 3333, then 125 ms later to 3330 (three polls, for the middle gap).
    ASSERT_EQ(pollTimes.size(), 6u);
    // Takes the gap inside each poll; the time from one poll to the next (index 1 to 2, 3 to 4)
    // belongs to the caller and says nothing about the pause.
    ExpectPausesOf(0.125, {pollTimes[1] - pollTimes[0], pollTimes[3] - pollTimes[2], pollTimes[5] - pollTimes[4]});
}

TEST_F(NodeNetworkTest, RecoveryRequestIsTenPairsOverNineSecondsAndItsReplyListsTheNode)
{
    StartNodes(R"({"nodes": [{"mac": "00:50:C2:00:00:0A", "type": 18, "recovery_state": 2, "silent": true}]})");
    manager = Open({});
    ASSERT_TRUE(manager && !manager->socketFailed);
    NodeCapture capture;
    std::string error;
    ASSERT_TRUE(capture.Start(network, NodeTestNetwork::MANAGER_LINK, scratch.Path(), &error)) << error;
    // Read after the capture is up, so that its start-up time does not count towards the call's
    // own.
    const auto began = std::chrono::steady_clock::now();
    manager->SendRecoveryRequest(MAC_A, 18);
    const std::chrono::duration<double> blocked = std::chrono::steady_clock::now() - began;
    std::vector<CapturedDatagram> all;
    ASSERT_TRUE(capture.Stop(20, all, &error)) << error;
    const std::vector<CapturedDatagram> sent = Sent(all);
    ASSERT_EQ(sent.size(), 20u);
    std::vector<double> inPairs, betweenPairs;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].srcPort, 3333);
        EXPECT_EQ(sent[i].dstPort, i % 2 ? 3330 : 3333);
        EXPECT_EQ(sent[i].payload, BuildFirmwareRequest(MAC_A, 18));
        // A datagram with an odd index is the second of its pair, so the gap before it lies within
        // the pair; an even one opens a new pair. Twenty datagrams give ten gaps of the first sort
        // and nine of the second.
        if (i > 0)
            (i % 2 ? inPairs : betweenPairs).push_back(sent[i].time - sent[i - 1].time);
    }
    // Ten pairs 0.2 s apart within a pair and 0.7 s between pairs: 8.3 s from the first to the
    // last, and the call holds its caller about 9 s, the last pause included.
    ExpectPausesOf(0.2, inPairs);
    ExpectPausesOf(0.7, betweenPairs);
    // Ten pauses of 0.2 s and nine of 0.7 s make 2.0 + 6.3 = 8.3 s.
    EXPECT_GE(sent.back().time - sent.front().time, 8.3 - STAMP_GRAIN_S);
    // The tenth 0.7 s pause comes after the last datagram, so the capture cannot show it and the
    // caller's clock has to. No capture stamps are involved, hence no allowance for their grain.
    EXPECT_GE(blocked.count(), 9.0);

    // The node answers each of the twenty requests: once it has sent them all, they wait in the
    // manager's socket, and one record comes of them.
    ASSERT_TRUE(node.WaitForSent(20, 10000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (manager->devices.empty() && std::chrono::steady_clock::now() < deadline)
        manager->WaitAndReceive(20);
    // The loop above stops at the first record; this takes in the remaining answers, so that a
    // duplicate record would show in the count.
    Receive(200);
    ASSERT_EQ(manager->devices.size(), 1u);
    EXPECT_EQ(manager->devices[0]->familyName, "Vevadezir Mini");
    EXPECT_EQ(manager->devices[0]->name, "Firmware Update Reqd.");
    EXPECT_TRUE(host.state.recoveryReplied);
    EXPECT_EQ(manager->listChanged, 1);
}

TEST_F(NodeNetworkTest, DiscoveryListsEachNodeOnceWithItsFamilysFields)
{
    StartNodes(R"({"nodes": [
        {"mac": "00:50:C2:00:00:0A", "type": 17, "name": "Truss Left"},
        {"mac": "00:50:C2:00:00:0B", "type": 17, "name": "Truss Right"},
        {"mac": "00:50:C2:00:00:0C", "type": 5, "firmware": 16, "aux": 4, "name": "Gate", "own_address": "192.168.1.20"},
        {"mac": "00:50:C2:00:00:0D", "type": 3, "length": 36, "name": "Too short"},
        {"mac": "00:50:C2:00:00:0E", "type": 16, "name": "Other brand"}
    ]})");
    manager = Open({});
    ASSERT_TRUE(manager && !manager->socketFailed);
    // Counts the nodes that answer, not those that get listed: the short reply and the type 16 one
    // are sent too, which makes ten datagrams.
    Discover(5);  // every node answers both polls: the same MAC twice
    // The 36-byte reply and the type 16 node leave no record.
    ASSERT_EQ(manager->devices.size(), 3u);
    EXPECT_EQ(manager->devices[0]->name, "Truss Left");
    EXPECT_EQ(manager->devices[1]->name, "Truss Right");
    // The scripted nodes share one network address and still get separate records, so the MAC
    // tells them apart and not the sender's address.
    EXPECT_EQ(manager->devices[0]->peerAddress.text, manager->devices[1]->peerAddress.text);
    const NodeDeviceRecord& gate = *manager->devices[2];
    EXPECT_EQ(gate.familyName, "Datagate V2");
    // The address the node states about itself and the one its datagrams come from are kept apart,
    // and here they differ.
    EXPECT_EQ(gate.nodeAddress.text, "192.168.1.20");
    EXPECT_EQ(gate.peerAddress.text, NodeTestNetwork::NODE_ADDRESS);
    EXPECT_EQ(gate.firmwareMinor, 4);
    EXPECT_EQ(host.state.infoText, std::string(" FSU received a POLL reply from an unsupported (non-ZENODAR) Device \n"
                                               " IP: ") +
                                       NodeTestNetwork::NODE_ADDRESS + ", Device Type - 16 , Device Name: Other brand");
    // The listed Datagate's next replies go to its editor.
    EXPECT_GE(host.Count("profile:00:50:C2:00:00:0C:320"), 1u);
    EXPECT_EQ(manager->devices.size(), 3u);
}

TEST_F(NodeNetworkTest, SettingsSentReachTheNodeAndShowInItsNextReply)
{
    StartNodes("{\"nodes\": [" + Ode("00:50:C2:00:00:0A", 30, "Before") + "]}");
    manager = Open({});
    ASSERT_TRUE(manager && !manager->socketFailed);
    Discover(1);
    ASSERT_EQ(manager->devices.size(), 1u);
    // The settings are sent from the record, so it is edited before the call that sends it.
    manager->devices[0]->name = "After";
    manager->devices[0]->universe = 9;
    manager->devices[0]->extendedSettings = {5, 1, 1};
    manager->SendNodeSettings(0);
    manager->SendRefreshRate(44, 0);
    std::array<uint8_t, DETOUR_SETTINGS_LENGTH> detour = {1, 0, 0, 0, 2, 0, 0, 0};
    manager->SendDetourSettings(detour, 0);
    // Must follow the sends above, which find their node by its index in this list.
    manager->devices.clear();  // a record is never updated: a new discovery shows the change
    Discover(1);
    ASSERT_EQ(manager->devices.size(), 1u);
    const NodeDeviceRecord& ode = *manager->devices[0];
    EXPECT_EQ(ode.name, "After");
    EXPECT_EQ(ode.universe, 9);
    EXPECT_EQ(ode.refreshRate, 44);
    // The detour settings went out last and theirs is the plug-in reported as active, while the
    // refresh rate sent before them is still reported as well.
    EXPECT_EQ(ode.activePlugin, PLUGIN_DMX_DETOUR);
    EXPECT_EQ(ode.detourSettings, detour);
    EXPECT_EQ(ode.extendedSettings, (std::array<uint8_t, 3>{5, 1, 1}));
}

TEST_F(NodeNetworkTest, FirmwareUploadFollowsTheNodesAcknowledgementsAndRejections)
{
    StartNodes("{\"nodes\": [" + Ode("00:50:C2:00:00:0A", 30, "Target", ", \"reject_blocks\": [1]") + ", " +
               Ode("00:50:C2:00:00:0B", 30, "Bystander") + "]}");
    manager = Open({});
    ASSERT_TRUE(manager && !manager->socketFailed);
    Discover(2);
    ASSERT_EQ(manager->devices.size(), 2u);
    // Selects the node that rejects block 1; the bystander must not add answers of its own.
    host.state.selectedIndex = manager->FindDeviceByMac(MAC_A);
    manager->SendFirmwareStart();
    uint8_t data[NODE_FIRMWARE_BLOCK_DATA] = {};
    std::vector<std::string> answers;
    for (int block = 0; block < 3; ++block) {
        // A rejected block is sent again, at most three times in all, and an acknowledged one ends
        // the attempts.
        for (int attempt = 0; attempt < 3; ++attempt) {
            host.state.currentBlock = block;
            // Cleared before the send, so that the wait below sees the answer to this attempt and
            // not the one before.
            host.state.blockAcked = host.state.blockRejected = false;
            manager->SendFirmwareBlock(static_cast<uint16_t>(block), data, FirmwareBlockKind(block, 3), false);
            ASSERT_TRUE(WaitForAnswer(10000)) << "block " << block;
            answers.push_back(std::to_string(block) + (host.state.blockAcked ? " acked" : " rejected"));
            if (host.state.blockAcked)
                break;
        }
    }
    // Four answers for three blocks: block 1 is refused once and accepted when it is sent again. A
    // node that kept refusing would leave three "1 rejected" entries.
    EXPECT_EQ(answers, (std::vector<std::string>{"0 acked", "1 rejected", "1 acked", "2 acked"}));
}

TEST_F(NodeNetworkTest, DuringARecoveryTheSecondNodesAcknowledgementsAreIgnored)
{
    // The first node acknowledges block 0 at once and stays silent on block 1; the second answers
    // both, 300 ms late. The first acknowledgement of block 0 is thus the first node's, and for
    // block 1 there is only the other's.
    StartNodes(R"({"nodes": [
        {"mac": "00:50:C2:00:00:0A", "type": 4, "silent": true, "in_recovery": true, "silent_blocks": [1]},
        {"mac": "00:50:C2:00:00:0B", "type": 4, "silent": true, "in_recovery": true, "reply_delay_ms": 300}
    ]})");
    manager = Open({});
    ASSERT_TRUE(manager && !manager->socketFailed);
    uint8_t data[NODE_FIRMWARE_BLOCK_DATA] = {};
    host.state.currentBlock = 0;
    manager->SendFirmwareBlock(0, data, BLOCK_KIND_FIRST, true);
    ASSERT_TRUE(WaitForAnswer(10000));
    EXPECT_TRUE(host.state.blockAcked);
    ASSERT_TRUE(node.WaitForSent(2, 10000));  // the second node's late acknowledgement of block 0
    // Takes in the late acknowledgement while block 0 is still current. Left waiting in the
    // socket, it would be read during block 1 and blur what the last check shows.
    Receive(100);

    host.state.currentBlock = 1;
    host.state.blockAcked = false;
    manager->SendFirmwareBlock(1, data, BLOCK_KIND_LAST, true);
    // The count runs from the node's start: two answers to block 0 and one to block 1. Without
    // this wait the flag could stay false merely because nothing had arrived yet.
    ASSERT_TRUE(node.WaitForSent(3, 10000));  // the second node did acknowledge block 1
    Receive(300);
    EXPECT_FALSE(host.state.blockAcked);
    EXPECT_TRUE(manager->devices.empty());
}

class InterfaceChoiceTest : public NodeNetworkTest {
protected:
    int Links() const override { return 2; }
};

// Gives the interface a socket is tied to, or an empty string when it is tied to none, since the
// buffer starts as zeros. The bounded length also covers a name that fills the buffer without a
// terminator.
std::string BoundDevice(int fd)
{
    char name[IFNAMSIZ] = {};
    socklen_t length = sizeof name;
    ::getsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, &length);
    return std::string(name, strnlen(name, sizeof name));
}

std::string BoundAddress(int fd)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return MakeNodeAddress(local.sin_addr.s_addr, ntohs(local.sin_port)).text + ":" +
           std::to_string(ntohs(local.sin_port));
}

TEST_F(InterfaceChoiceTest, TwoInterfacesAreOfferedUnlessSafeModeAlone)
{
    // Each row gives the program's arguments, the index the dialog would return, whether it should
    // be asked at all, and the client address and interface expected. Where asked is false the
    // answer goes unused.
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int answer;
        bool asked;
        const char* client;
        const char* device;
    } rows[] = {
        {"no argument, the second chosen", {}, 1, true, "10.209.1.1", "fm1"},
        {"-single alone", {"-single"}, 0, false, " ", ""},
        {"-single with another argument", {"-single", "x"}, 0, true, "10.209.0.1", "fm0"},
        {"case counts", {"-SINGLE"}, 0, true, "10.209.0.1", "fm0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.calls.clear();
        // Set before Open, because the choice is made while the manager is being constructed.
        host.interfaceAnswer = row.answer;
        manager = Open(row.arguments);
        ASSERT_TRUE(manager);
        EXPECT_EQ(host.Count("choice:FSU: Active Network Selection:2"), row.asked ? 1u : 0u);
        if (row.asked) {
            EXPECT_EQ(host.lastChoices, (std::vector<std::string>{"10.209.0.1", "10.209.1.1"}));
            EXPECT_EQ(host.lastChoiceMessage, InterfaceChoiceMessage(2));
        }
        EXPECT_EQ(manager->clientAddressText, row.client);
        ASSERT_FALSE(manager->socketFailed);
        // Both sockets are bound to the wildcard address whichever interface is chosen, so the
        // choice shows in the device they are tied to; with "-single" alone they are tied to none.
        EXPECT_EQ(BoundAddress(manager->socket3330), "0.0.0.0:3330");
        EXPECT_EQ(BoundAddress(manager->socket3333), "0.0.0.0:3333");
        EXPECT_EQ(BoundDevice(manager->socket3330), row.device);
        EXPECT_EQ(BoundDevice(manager->socket3333), row.device);
        // The next Open runs before its result replaces the old pointer, so a manager still alive
        // here would hold the instance lock and the new one would be refused.
        manager.reset();
    }
}

TEST_F(InterfaceChoiceTest, ClosingTheChoiceOpensNoSocket)
{
    host.interfaceAnswer = -1;
    manager = Open({});
    ASSERT_TRUE(manager);
    // A closed dialog still yields a manager object, one without sockets, and it is no error: no
    // message box appears.
    EXPECT_TRUE(manager->ClosedWithoutChoice());
    EXPECT_EQ(manager->socket3330, -1);
    EXPECT_EQ(manager->socket3333, -1);
    EXPECT_EQ(host.Count("box:"), 0u);
}

TEST_F(NodeNetworkTest, OneInterfaceIsTakenWithoutAskingAndASecondInstanceIsRefused)
{
    manager = Open({});
    ASSERT_TRUE(manager && !manager->socketFailed);
    EXPECT_EQ(host.Count("choice:"), 0u);
    EXPECT_EQ(manager->clientAddressText, NodeTestNetwork::MANAGER_ADDRESS);
    ASSERT_TRUE(platform::InstanceLock::IsHeld(NodeManagerOptions{}.instanceName));

    // Opened while the first manager is alive and holds the lock. The constructor still returns an
    // object, and the refusal shows in its socketFailed, its missing socket and the message box.
    std::unique_ptr<NodeNetworkManager> second = Open({});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->socketFailed, 1);
    EXPECT_EQ(second->socket3330, -1);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.back(), std::string("box:ERROR:") + SOCKET_CONFLICT_TEXT);
}

// The Art-Net test thread sends through the 3330 socket while the user-interface thread sends node
// packets through it: each send carries its own destination, nothing shared is written.
TEST_F(NodeNetworkTest, ArtNetTestThreadAndUserInterfaceSendSideBySide)
{
    StartNodes("{\"nodes\": [" + Ode("00:50:C2:00:00:0A", 30, "Stage ODE") + "]}");
    manager = Open({});
    ASSERT_TRUE(manager && !manager->socketFailed);
    Discover(1);
    ASSERT_EQ(manager->devices.size(), 1u);
    // Entries up to here belong to the discovery and are skipped when counting.
    const std::size_t before = node.Log().size();
    uint8_t levels[512] = {};
    // The thread uses levels and the manager by reference, so it has to be joined before either
    // goes; levels is written by this thread alone.
    std::thread artNet([&] {
        for (int i = 0; i < 200; ++i) {
            levels[0] = static_cast<uint8_t>(i);
            manager->SendArtDmx(BuildArtDmx(1, levels), NodeTestNetwork::NODE_ADDRESS);
        }
    });
    for (int i = 0; i < 50; ++i)
        manager->SendRefreshRate(static_cast<uint8_t>(i), 0);
    artNet.join();
    // Each refresh rate goes to 3330 and 3333: the node takes all hundred.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::size_t taken = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // The log is counted afresh from the same start each round, so the sum begins at zero
        // again. If time runs out, taken keeps the last count and the failure tells how many
        // arrived.
        taken = 0;
        const std::vector<testing::LoggedDatagram> log = node.Log();
        // A length of 20 bytes picks out the refresh-rate packets; one that carries 512 levels is
        // far longer.
        for (std::size_t i = before; i < log.size(); ++i)
            taken += log[i].taken && log[i].bytes.size() == 20;
        if (taken >= 100)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(taken, 100u);
}

TEST_F(NodeNetworkTest, NodectlListsTheNodesItFinds)
{
    StartNodes("{\"nodes\": [" + Ode("00:50:C2:00:00:0A", 30, "Stage ODE") + "]}");
    std::string output;
    // The tool runs as a process of its own inside the manager's namespace. The test opens no
    // manager here, since that would hold the instance lock the tool needs.
    std::vector<std::string> args = network.Manager().ExecPrefix();
    args.insert(args.end(), {std::string(std::getenv("BREVANTOR_BIN")) + "/nodectl", "poll", "wait:800", "list"});
    ASSERT_EQ(netsvc::testing::RunProgram(args, &output), 0) << output;
    EXPECT_NE(output.find("interface\t10.209.0.1\tfm0"), std::string::npos) << output;
    // The fields are separated by tabs and end with type 4, firmware 30 and aux 255 from the
    // script. The same address appears twice because this node, unlike the Datagate above, is
    // given no own_address.
    EXPECT_NE(
        output.find("node\t0\t00:50:C2:00:00:0A\tZedu RUV Arurovuz\tStage ODE\t10.209.0.2\t10.209.0.2\t4\t30\t255"),
        std::string::npos)
        << output;
}

}  // namespace
}  // namespace nodemanager
