/*
 * Feeds hand-built datagrams to a manager whose network is closed and checks what they leave in
 * its device list and in a recording host. The helpers lay out poll, firmware and recovery replies
 * byte by byte, so the tests also pin down field offsets and byte orders. The firmware tests first
 * set the selected index and current block in the host's state, because replies are judged against
 * those. The last tests check the send tables, the interface message and destruction without any
 * datagram.
 */
#include "nodemanager/NodeNetworkManager.h"

#include <gtest/gtest.h>

#include <string>

namespace nodemanager {
namespace {

// The two MACs differ in the last byte alone, so a comparison that stopped early would take them
// for one node.
const MacAddress NODE_A = {0x00, 0x50, 0xC2, 0x00, 0x00, 0x0A};
const MacAddress NODE_B = {0x00, 0x50, 0xC2, 0x00, 0x00, 0x0B};
// Written as a little-endian machine holds a network-order address: 0x0500000A lies in memory as
// 0A 00 00 05.
const NodeAddress FROM_5 = MakeNodeAddress(0x0500000A, 3333);  // 10.0.0.5
const NodeAddress FROM_6 = MakeNodeAddress(0x0600000A, 3333);  // 10.0.0.6

// The type goes high byte first into bytes 10 and 11, so 259 becomes 01 03. The name is copied
// without a length check and must fit between nameAt and the end.
Datagram Reply(const MacAddress& mac, uint16_t type, std::size_t length, const std::string& name = "Node",
               std::size_t nameAt = 14)
{
    Datagram r(length, 0);
    r[0] = 'E', r[1] = 'S', r[2] = 'P', r[3] = 'R';
    std::copy(mac.begin(), mac.end(), r.begin() + 4);
    r[10] = static_cast<uint8_t>(type >> 8);
    r[11] = static_cast<uint8_t>(type);
    std::copy(name.begin(), name.end(), r.begin() + static_cast<long>(nameAt));
    return r;
}

// The block number goes low byte first, the reverse of the type in a poll reply: block 8 is 08 00.
// The datagram is 12 bytes long.
Datagram FirmwareReply(char kind, const MacAddress& mac, uint16_t block)
{
    return {'E',
            'S',
            'F',
            static_cast<uint8_t>(kind),
            mac[0],
            mac[1],
            mac[2],
            mac[3],
            mac[4],
            mac[5],
            static_cast<uint8_t>(block),
            static_cast<uint8_t>(block >> 8)};
}

// The type sits in byte 11 and the state in byte 13, each in one byte.
Datagram Recovery(const MacAddress& mac, uint8_t type, uint8_t state)
{
    return {'E', 'S', 'F', 'R', mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], 0, type, 0, state};
}

// A manager that parses only: no instance lock, no sockets.
class HandleDatagramTest : public ::testing::Test {
protected:
    // Declared before the manager, which keeps a reference to it and calls it on destruction;
    // members are destroyed in reverse order, so the host is still alive then.
    RecordingNodeManagerHost host;
    NodeNetworkManager manager{{}, host, NodeManagerOptions{false}};

    void Take(const Datagram& d, const NodeAddress& from = FROM_5) { manager.HandleDatagram(from, d.data(), d.size()); }
};

// The MAC alone identifies a node: the second reply shares the first one's address yet gets its
// own record, and the third changes neither name nor address of the first.
TEST_F(HandleDatagramTest, RecordsAreUniqueByMacInAnswerOrder)
{
    Take(Reply(NODE_A, 17, 37, "First"));
    Take(Reply(NODE_B, 17, 37, "Second"), FROM_5);   // another node, the same address
    Take(Reply(NODE_A, 17, 37, "Renamed"), FROM_6);  // the first reply of a node is the one kept
    ASSERT_EQ(manager.devices.size(), 2u);
    EXPECT_EQ(manager.devices[0]->name, "First");
    EXPECT_EQ(manager.devices[0]->peerAddress.text, "10.0.0.5");
    EXPECT_EQ(manager.devices[1]->name, "Second");
    EXPECT_EQ(manager.FindDeviceByMac(NODE_B), 1);
    EXPECT_EQ(manager.FindDeviceByMac({0, 0x50, 0xC2, 0, 0, 0x0C}), -1);
}

TEST_F(HandleDatagramTest, ForeignAndWrongLengthDatagramsChangeNothing)
{
    // Dropping one byte leaves 11, one short of a complete acknowledgement.
    Datagram shortAck = FirmwareReply('A', NODE_A, 0);
    shortAck.pop_back();
    // Each entry is wrong in its own way: no or too few bytes, a wrong first letter, type 17 one
    // byte under and one over its 37, type 10 at 37 bytes, and two cut-off firmware packets. None
    // may even raise the unsupported-device text.
    for (const Datagram& d :
         {Datagram{}, Datagram{'E', 'S'}, Datagram{'X', 'S', 'P', 'R', 0, 0, 0, 0, 0, 0, 0, 17}, Reply(NODE_A, 17, 36),
          Reply(NODE_A, 17, 38), Reply(NODE_A, 10, 37), shortAck, Datagram{'E', 'S', 'F', 'R', 1, 2, 3}})
        Take(d);
    EXPECT_TRUE(manager.devices.empty());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(host.state.infoText.empty());
    EXPECT_FALSE(host.state.blockAcked);
}

TEST_F(HandleDatagramTest, UnsupportedTypesShowTheirSenderTypeAndNameAndAreNotListed)
{
    // The full comparison below shows that the new text replaces this one rather than being added
    // to it, and that the line break in the name comes out as a question mark.
    host.state.infoText = "earlier text";
    Take(Reply(NODE_A, 16, 37, "Other\nbrand"), FROM_6);
    EXPECT_TRUE(manager.devices.empty());
    EXPECT_EQ(host.state.infoText, " FSU received a POLL reply from an unsupported (non-ZENODAR) Device \n"
                                   " IP: 10.0.0.6, Device Type - 16 , Device Name: Other?brand");
    Take(Reply(NODE_A, 26, 40, "Later"));
    EXPECT_NE(host.state.infoText.find("Device Type - 26 ,"), std::string::npos);
    // Needs both type bytes: 0x0103 is 259, while the low byte alone would read as 3.
    Take(Reply(NODE_A, 0x0103, 40, "Big"));
    EXPECT_NE(host.state.infoText.find("Device Type - 259 ,"), std::string::npos);
    EXPECT_TRUE(manager.devices.empty());
}

TEST_F(HandleDatagramTest, ListedDatagatesAndWingsHandTheirRepliesToTheirEditors)
{
    Datagram gate = Reply(NODE_A, 5, 317, "Gate");
    Take(gate);
    Datagram wing = Reply(NODE_B, 7, 60, "Wing");
    wing[27] = 3;
    wing[28] = 0x41;
    Take(wing);
    ASSERT_EQ(manager.devices.size(), 2u);
    // The first replies only create the records; the editors are called from the second reply on.
    EXPECT_TRUE(host.calls.empty());

    Take(gate, FROM_6);
    Take(wing);  // 60 bytes: the settings past the end read as 0
    ASSERT_EQ(manager.devices.size(), 2u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"profile:00:50:C2:00:00:0A:317", "wing:00:50:C2:00:00:0B:3"}));
    EXPECT_EQ(host.wingSettings[0], 0x41);
    // Setting 100 would be byte 28 + 100 = 128 of the datagram, far past its 60 bytes, so it has
    // to come from the zeroed part.
    EXPECT_EQ(host.wingSettings[100], 0);
    EXPECT_EQ(host.wingName, "Wing");

    // The name handed on is the new reply's, read within its field (bytes 14 to 24), not the
    // listed record's.
    Datagram renamed = Reply(NODE_B, 7, 60, "Renamed wing!");
    // The 13 characters of the name fill bytes 14 to 26, so setting byte 27 does not touch them.
    // Reading stops after byte 24, which leaves 11 characters, "Renamed win".
    renamed[27] = 1;
    Take(renamed);
    EXPECT_EQ(host.calls.back(), "wing:00:50:C2:00:00:0B:1");
    EXPECT_EQ(host.wingName, "Renamed win");
    EXPECT_EQ(manager.devices[1]->name, "Wing");
}

TEST_F(HandleDatagramTest, MergeVerificationComparesTheNewOdeRecordOfItsNode)
{
    // For this type the name starts at byte 27 instead of 14, and the 24 merge settings fill bytes
    // 59 to 82.
    Datagram ode = Reply(NODE_A, 4, 90, "ODE", 27);
    ode[12] = 20;  // firmware
    ode[13] = 2;   // crossover merge
    for (std::size_t i = 0; i < 24; ++i)
        ode[59 + i] = static_cast<uint8_t>(i);
    host.mergePending = true;
    host.mergeMac = NODE_B;  // another node's answer leaves the check pending
    Take(ode);
    EXPECT_TRUE(host.mergePending);

    // A reply from a listed MAC returns before the merge check, so the list is emptied to make the
    // node count as new again.
    manager.devices.clear();
    host.mergeMac = NODE_A;
    for (std::size_t i = 0; i < 24; ++i)
        host.mergeSent[i] = static_cast<uint8_t>(i);
    Take(ode);
    EXPECT_FALSE(host.mergePending);
    EXPECT_EQ(host.Count("box: Parameters Set : SUCCESS \n Merge Configuration Set Succesfully"), 1u);

    manager.devices.clear();
    host.mergePending = true;
    host.mergeSent[23] = 99;  // not what the node reports: no box, the check ends all the same
    Take(ode);
    EXPECT_FALSE(host.mergePending);
    // Still the one box from the matching reply above: the mismatch added none.
    EXPECT_EQ(host.Count("box:"), 1u);
}

class FirmwareRepliesTest : public HandleDatagramTest {
protected:
    void SetUp() override
    {
        // Two listed nodes select the normal upload rules. Index 1 is the second node, NODE_B, so
        // the replies expected to count are those from it for block 8.
        Take(Reply(NODE_A, 17, 37));
        Take(Reply(NODE_B, 17, 37));
        host.state.selectedIndex = 1;
        host.state.currentBlock = 8;
    }
};

TEST_F(FirmwareRepliesTest, OnlyTheSelectedNodesReplyToTheCurrentBlockCounts)
{
    // The starting flags are chosen so that a change would show: a stale acknowledgement must turn
    // true into false, while a stale rejection must leave both true and false as they were.
    struct Row {
        const char* name;
        Datagram reply;
        bool ackedBefore, rejectedBefore;
        bool acked, rejected;
    } rows[] = {
        {"ack of the current block", FirmwareReply('A', NODE_B, 8), false, false, true, false},
        {"ack of an earlier block clears", FirmwareReply('A', NODE_B, 7), true, false, false, false},
        {"ack from another node clears", FirmwareReply('A', NODE_A, 8), true, false, false, false},
        {"rejection of the current block", FirmwareReply('N', NODE_B, 8), false, false, false, true},
        {"rejection of an earlier block changes nothing", FirmwareReply('N', NODE_B, 7), false, false, false, false},
        {"rejection of an earlier block keeps a rejection", FirmwareReply('N', NODE_B, 7), false, true, false, true},
        {"rejection from another node changes nothing", FirmwareReply('N', NODE_A, 8), false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both flags are set for each row, because the host's state carries over from the row
        // before.
        host.state.blockAcked = row.ackedBefore;
        host.state.blockRejected = row.rejectedBefore;
        Take(row.reply);
        EXPECT_EQ(host.state.blockAcked, row.acked);
        EXPECT_EQ(host.state.blockRejected, row.rejected);
    }
}

TEST_F(HandleDatagramTest, DuringARecoveryOnlyTheNodeThatAcknowledgedBlockZeroCounts)
{
    // The device list stays empty through the whole test, which is what puts the manager under the
    // recovery rules.
    host.state.currentBlock = 3;
    Take(FirmwareReply('A', NODE_A, 3));  // no upload has begun: not ours
    EXPECT_FALSE(host.state.blockAcked);

    host.state.currentBlock = 0;
    // This acknowledgement makes NODE_A the recovering node, and the steps that follow depend on
    // it.
    Take(FirmwareReply('A', NODE_A, 0));
    EXPECT_TRUE(host.state.blockAcked);

    host.state.blockAcked = false;
    host.state.currentBlock = 1;
    Take(FirmwareReply('A', NODE_B, 1));  // a second node in recovery answers too
    EXPECT_FALSE(host.state.blockAcked);
    Take(FirmwareReply('N', NODE_B, 1));
    EXPECT_FALSE(host.state.blockRejected);
    // With a node already named, this goes through the ordinary match, where block 0 differs from
    // the current block 1.
    Take(FirmwareReply('A', NODE_A, 0));  // a late repeat of block 0
    EXPECT_FALSE(host.state.blockAcked);
    Take(FirmwareReply('A', NODE_A, 1));
    EXPECT_TRUE(host.state.blockAcked);
    Take(FirmwareReply('N', NODE_A, 1));
    EXPECT_TRUE(host.state.blockRejected);

    // Sending block 0 again starts a new upload: the next node to acknowledge it is the one.
    uint8_t data[256] = {};
    // No socket is open, so nothing is sent; the call matters because block 0 makes the manager
    // forget NODE_A.
    manager.SendFirmwareBlock(0, data, BLOCK_KIND_FIRST, true);
    host.state.currentBlock = 0;
    host.state.blockAcked = false;
    Take(FirmwareReply('A', NODE_B, 0));
    EXPECT_TRUE(host.state.blockAcked);
    host.state.currentBlock = 1;
    host.state.blockAcked = false;
    // The roles are now swapped: the right block from the former node no longer counts.
    Take(FirmwareReply('A', NODE_A, 1));
    EXPECT_FALSE(host.state.blockAcked);
}

TEST_F(HandleDatagramTest, RecoveryRepliesAddEntriesAndMarkTheList)
{
    // The rows build on one another: the third repeats the second to show that a listed node is
    // not added again, and the device counts are running totals.
    struct Row {
        const char* name;
        Datagram reply;
        std::size_t devices;
        bool replied, changed;
        const char* family;
        const char* entryName;
    } rows[] = {
        {"state 1: only the mark", Recovery(NODE_A, 18, 1), 0, true, true, nullptr, nullptr},
        {"type 18 needing an update", Recovery(NODE_A, 18, 2), 1, true, true, "Vevadezir Mini",
         "Firmware Update Reqd."},
        {"listed node: nothing more", Recovery(NODE_A, 18, 2), 1, true, false, nullptr, nullptr},
        {"unknown type is an ODE", Recovery(NODE_B, 30, 2), 2, true, true, "Zedu RUV Arurovuz",
         "Firmware Update Reqd."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both marks are cleared before each row, so a true afterwards comes from that row's
        // reply.
        host.state.recoveryReplied = false;
        manager.listChanged = 0;
        Take(row.reply);
        EXPECT_EQ(manager.devices.size(), row.devices);
        EXPECT_EQ(host.state.recoveryReplied, row.replied);
        EXPECT_EQ(manager.listChanged != 0, row.changed);
        if (row.family) {
            const NodeDeviceRecord& added = *manager.devices.back();
            EXPECT_EQ(added.familyName, row.family);
            EXPECT_EQ(added.name, row.entryName);
            EXPECT_EQ(added.portDirection, 2);
            EXPECT_EQ(added.protocol, 4);
            EXPECT_EQ(added.peerAddress.text, "10.0.0.5");
        }
    }
}

TEST_F(HandleDatagramTest, RecoveryRepliesOfE3AndWingAddTheirOwnEntries)
{
    const MacAddress e3 = {1, 2, 3, 4, 5, 6};
    Take(Recovery(e3, 13, 0));
    Take(Recovery(NODE_B, 6, 0));
    // The same reply again, which must not give a third entry.
    Take(Recovery(NODE_B, 6, 0));
    ASSERT_EQ(manager.devices.size(), 2u);
    EXPECT_EQ(manager.devices[0]->familyName, "Dazaziviv Ir3");
    EXPECT_EQ(manager.devices[0]->name, "ZENODAR E3");
    EXPECT_EQ(manager.devices[1]->familyName, "Wing");
    EXPECT_EQ(manager.devices[1]->name, "Wing(b) Mode");
    EXPECT_EQ(manager.devices[1]->typeCode, 6);
    // These two types add their entries without reporting a recovery reply or marking the list as
    // changed.
    EXPECT_FALSE(host.state.recoveryReplied);
    EXPECT_EQ(manager.listChanged, 0);
}

TEST_F(HandleDatagramTest, NodesPastTwoHundredFiftySixAreNotListed)
{
    for (int i = 0; i < 300; ++i) {
        // The counter is spread over two bytes so that the MACs stay distinct past 255: 256 ends
        // in 01 00, while 0 ends in 00 00. Otherwise the duplicates would hide the limit.
        const MacAddress mac = {0, 0x50, 0xC2, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
        Take(Reply(mac, 17, 37));
    }
    EXPECT_EQ(manager.devices.size(), MAX_LISTED_NODES);
}

TEST(NodeNetworkManager, SendPlansKeepTheirSocketsDestinationsAndPauses)
{
    EXPECT_EQ(SendPlans().size(), 17u);
    const SendPlan& poll = PlanOf(SendOperation::Poll);
    EXPECT_EQ(poll.name, "SendPoll");
    ASSERT_EQ(poll.steps.size(), 2u);
    EXPECT_EQ(poll.steps[0].to, NodeDestination::Broadcast3333);
    EXPECT_EQ(poll.steps[0].pauseAfterMs, 125);
    EXPECT_EQ(poll.steps[1].from, NodeSocket::Socket3330);
    const SendPlan& recovery = PlanOf(SendOperation::RecoveryRequest);
    int total = 0;
    for (const SendStep& step : recovery.steps)
        total += step.pauseAfterMs;
    // One round pauses 200 + 700 = 900 ms, and ten rounds give 9000.
    EXPECT_EQ(total * recovery.repeat, 9000);
    EXPECT_EQ(PlanOf(SendOperation::NodeSettings).steps.size(), 3u);
    EXPECT_EQ(PlanOf(SendOperation::MergeSettings).steps.size(), 1u);
}

TEST(NodeNetworkManager, InterfaceChoiceMessageNamesTheCount)
{
    EXPECT_EQ(InterfaceChoiceMessage(3),
              "Welcome to ZENODAR Fleetscope. \n\nMultiple Active Networks detected. \nFound: 3 Network Interfaces on "
              "this system \n\nPlease select the one you would like to use for FSU Lookup ");
}

TEST(NodeNetworkManager, DestructionEmptiesTheListView)
{
    RecordingNodeManagerHost host;
    {
        // The inner block ends the manager's life before the check. The exact comparison also
        // shows that construction with a closed network calls nothing on the host.
        NodeNetworkManager manager({}, host, NodeManagerOptions{false});
    }
    EXPECT_EQ(host.calls, std::vector<std::string>{"list-view-cleared"});
}

}  // namespace
}  // namespace nodemanager
