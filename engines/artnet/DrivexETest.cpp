// DrivexE driven as the console drives it, against real peers: olad receives the frames and
// tshark's Art-Net dissector reads every packet, all inside a private network namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engines/artnet/ArtDmxPacket.h"
#include "engines/testsupport/NetworkEngineTest.h"

namespace {

using namespace enginetest;

// SetDetectedNode stores this text in the record, and the self-test case passes the same constant
// to its helper, so the two cannot drift apart.
constexpr const char* NODE_TEXT = "Test node  OLA";

ArtNetInitRecord ArtNetSettings(int32_t mode)
{
    ArtNetInitRecord r = NewArtNetInitRecord();
    r.mode = mode;
    return r;
}

// Stands in for the detection process. inet_addr gives the addresses in network order, as
// CheckArtNetTarget expects them, while the port address stays a plain number.
void SetDetectedNode(DmxDevDetectRecord& detect, const char* node, uint16_t portAddress, const char* local)
{
    detect.detectResult = 13;
    detect.artNetNodeAddress = inet_addr(node);
    detect.artNetPortAddress = portAddress;
    detect.artNetOutputPort = 0;
    // strcpy does not look at the size of the field: a longer NODE_TEXT must still fit there with
    // its zero byte. The present text takes 15 bytes.
    std::strcpy(detect.networkDeviceText, NODE_TEXT);
    detect.localAddress = inet_addr(local);
}

// Picks the engine's frames out of a capture. The source port is compared as well because the
// engine binds its own socket to 6454, and the opcode leaves out other kinds of Art-Net packet,
// such as polls.
bool IsArtDmxFrame(const CapturedPacket& p)
{
    return p.dstPort == artnet::ARTNET_PORT && p.srcPort == artnet::ARTNET_PORT && p.opcode == artnet::OP_DMX;
}

// Has to be constexpr, since it is a template argument of the fixtures below.
constexpr NetworkEngineUnderTest DRIVEXE = {
    "DrivexE", "drivexe",    "Art-Net", ARTNET_INIT_FILE_NAME, artnet::ARTNET_PORT, artnet::ART_DMX_PACKET_SIZE,
    18,        IsArtDmxFrame};

using DrivexETest = EngineFixture<DRIVEXE, false>;

// For the cases that need packets to travel between the private network's sender and receiver
// addresses; DrivexETest makes do with 127.0.0.1.
class DrivexEOnANetwork : public EngineFixture<DRIVEXE, true> {
protected:
    // The engine opened in manual mode towards a node at the receiving address, port address
    // portAddress, with a plain receiver listening there and tshark capturing.
    void OpenManualOutputTo(uint16_t portAddress)
    {
        std::string error;
        // The receiver and the capture start before the engine, so that the first frame cannot
        // leave unobserved.
        ASSERT_TRUE(m_receiver.Open(m_network, PrivateNetwork::RECEIVER_ADDRESS, artnet::ARTNET_PORT, &error)) << error;
        ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
        WriteSettings(ArtNetSettings(ARTNET_MODE_MANUAL));
        StartEngineInside();
        // The engine reads the settings file and this record at OPEN, so both must be in place
        // before the command is given.
        SetDetectedNode(m_site.Block().dmxDetect, PrivateNetwork::RECEIVER_ADDRESS, portAddress,
                        PrivateNetwork::SENDER_ADDRESS);
        ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    }
};

TEST_F(DrivexEOnANetwork, OlaReceivesExactlyTheLevelsOfEachFrameAndTsharkReadsEveryPacket)
{
    std::string error;
    // Art-Net input port 0 of olad listens to port address 1 once patched to universe 1.
    ASSERT_TRUE(m_olad.Start(m_network, m_site.Folder(), {"2-1-I-0 = 1"}, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    WriteSettings(ArtNetSettings(ARTNET_MODE_AUTOMATIC | ARTNET_MODE_CHECKED));
    StartEngineInside();
    // Port address 1 has to match the olad port patched above, or olad would not take the frames
    // as input for universe 1.
    SetDetectedNode(m_site.Block().dmxDetect, PrivateNetwork::RECEIVER_ADDRESS, 0x0001, PrivateNetwork::SENDER_ADDRESS);
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    ASSERT_EQ(m_site.Command(ENGINE_CMD_START), 1);

    std::vector<CapturedPacket> packets;
    SendFramesThroughOla(1, 3, 5, packets);
    // A failed ASSERT in a helper returns from the helper alone, so the case has to stop itself
    // before it uses the packets.
    if (HasFatalFailure())
        return;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        const CapturedPacket& p = packets[i];
        EXPECT_FALSE(p.malformed);
        EXPECT_EQ(p.udpPayloadLength, 530);
        EXPECT_EQ(p.source, PrivateNetwork::SENDER_ADDRESS);
        EXPECT_EQ(p.destination, PrivateNetwork::RECEIVER_ADDRESS);
        EXPECT_EQ(p.portAddress, 1);
        EXPECT_EQ(p.artLength, 512);
        EXPECT_EQ(p.artSequence, 0) << "sequencing is not used";
        // The expected levels follow the packet's position: packet 0 must hold DistinctLevels(5),
        // packet 1 DistinctLevels(6). Order is checked along with content.
        EXPECT_EQ(Slots(p.payload), DistinctLevels(static_cast<int>(i) + 5));
    }
}

// The console's own link code, as the enginectl tool runs it, drives the engine here, with the
// detection record the detection process would have written for the node.
TEST_F(DrivexEOnANetwork, OlaHoldsTheLevelsEnginectlWrote)
{
    std::string error;
    // Art-Net input port 0 of olad listens to port address 1 once patched to universe 1.
    ASSERT_TRUE(m_olad.Start(m_network, m_site.Folder(), {"2-1-I-0 = 1"}, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    WriteSettings(ArtNetSettings(ARTNET_MODE_AUTOMATIC | ARTNET_MODE_CHECKED));
    // This record goes to enginectl as a file named on its command line, instead of being written
    // straight into the shared block as in the case above.
    DmxDevDetectRecord detect{};
    SetDetectedNode(detect, PrivateNetwork::RECEIVER_ADDRESS, 0x0001, PrivateNetwork::SENDER_ADDRESS);
    ASSERT_TRUE(m_site.WriteSettingsFile("DmxDevDetect.bin", &detect, sizeof detect));
    CapturedPacket packet;
    ExpectOlaToHoldTheLevelsEnginectlWrote(1, 173, {"--detect-record", m_site.SettingsFolder() + "/DmxDevDetect.bin"},
                                           packet);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(packet.source, PrivateNetwork::SENDER_ADDRESS);
    EXPECT_EQ(packet.destination, PrivateNetwork::RECEIVER_ADDRESS);
    EXPECT_EQ(packet.portAddress, 1);
}

TEST_F(DrivexEOnANetwork, ThePortAddressGoesIntoSubUniAndNetOfEveryPacket)
{
    // OpenManualOutputTo uses ASSERT, which would only end the helper; the wrapper ends this case
    // too.
    ASSERT_NO_FATAL_FAILURE(OpenManualOutputTo(0x0123));

    constexpr int FRAMES = 4;
    for (int i = 0; i < FRAMES; ++i) {
        // Waits for each packet before sending the next frame. The output thread copies whatever
        // levels the block holds when it wakes, so frames sent without waiting could overwrite one
        // another and be counted as skipped.
        m_site.SendFrame(DistinctLevels(i));
        std::vector<uint8_t> packet;
        ASSERT_TRUE(m_receiver.Receive(packet, 5000)) << "frame " << i << " never arrived\n" << m_site.EngineLog();
        ASSERT_EQ(packet.size(), 530u);
        // 0x0123 splits into the low byte 0x23 at offset 14 and the high byte 0x01 at offset 15.
        EXPECT_EQ(packet[14], 0x23) << "SubUni";
        EXPECT_EQ(packet[15], 0x01) << "Net";
        EXPECT_EQ(Slots(packet), DistinctLevels(i));
    }
    EXPECT_EQ(m_site.Quit(), 0);

    std::vector<CapturedPacket> captured;
    std::string error;
    ASSERT_TRUE(m_capture.Stop(FRAMES, captured, &error)) << error;
    const std::vector<CapturedPacket> packets = FramePackets(captured);
    // An exact count, so a packet too many fails just as a missing one does.
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(FRAMES));
    for (const CapturedPacket& p : packets) {
        EXPECT_FALSE(p.malformed);
        EXPECT_EQ(p.portAddress, 0x0123);
    }
}

TEST_F(DrivexEOnANetwork, AfterSelfTestNothingLeavesUntilTheNextOpen)
{
    // Port address 0 is valid: the check refuses values above 0x7FFF and has no lower limit.
    ASSERT_NO_FATAL_FAILURE(OpenManualOutputTo(0x0000));

    ExpectSelfTestStopsOutputUntilTheNextOpen(NODE_TEXT);
}

// The first OPEN succeeds and has output running. Removing the file makes the second one fail
// while reading the settings, and CLOSE must still reach the output left from the first.
TEST_F(DrivexEOnANetwork, CloseStillStopsTheOutputWhenTheSettingsFileWentBeforeASecondOpen)
{
    ASSERT_NO_FATAL_FAILURE(OpenManualOutputTo(0x0001));
    ExpectCloseToStopTheOutputAfterAFailedOpen(
        [](EngineTestSite& site) { site.RemoveSettingsFile(ARTNET_INIT_FILE_NAME); });
}

// Opening only reads and binds; nothing is sent, so these run on the machine's own loopback.
// The console's clock, link and this engine, for a minute of ticks at the default speed: every
// tick's frame on the wire once, idle and with every processor kept busy. The node comes from the
// detection record the console hands over at OPEN.
class DrivexEOnTheConsoleClock : public DrivexEOnANetwork, public ::testing::WithParamInterface<bool> {};

// The parameter selects the load: false leaves the machine idle, true keeps the processors busy.
// The record goes through a file here, because the console's own link code hands it over.
TEST_P(DrivexEOnTheConsoleClock, EveryTickOfAFadeLeavesAsExactlyOnePacketInOrder)
{
    WriteSettings(ArtNetSettings(ARTNET_MODE_MANUAL));
    DmxDevDetectRecord detect{};
    SetDetectedNode(detect, PrivateNetwork::RECEIVER_ADDRESS, 0x0001, PrivateNetwork::SENDER_ADDRESS);
    ASSERT_TRUE(m_site.WriteSettingsFile("DmxDevDetect.bin", &detect, sizeof detect));
    ExpectOnePacketPerTickOfAFade(600, {"--detect-record", m_site.SettingsFolder() + "/DmxDevDetect.bin"}, GetParam());
}

// The lambda's texts become the ends of the test names, so they must differ from each other and
// hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Load, DrivexEOnTheConsoleClock, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "AllCoresBusy" : "Idle";
                         });

TEST_F(DrivexETest, OpenAnswers0UnlessArtNetIsConfiguredAndTheDetectedNodeIsUsable)
{
    // Gives back a setup step that runs later, inside ExpectOpenAnswers. The inner lambda
    // therefore captures by value, and the address pointers stay good because the rows pass string
    // literals.
    const auto withSettings = [](int32_t mode, const char* node, uint16_t port, const char* local) {
        return [=](EngineTestSite& site) {
            const ArtNetInitRecord r = ArtNetSettings(mode);
            site.WriteSettingsFile(ARTNET_INIT_FILE_NAME, &r, sizeof r);
            SetDetectedNode(site.Block().dmxDetect, node, port, local);
        };
    };
    const std::vector<OpenCase> rows = {
        {"automatic mode", withSettings(1, "127.0.0.1", 0x0001, "127.0.0.1"), 1},
        {"manual mode, node checked", withSettings(0x102, "127.0.0.1", 0x7FFF, "127.0.0.1"), 1},
        {"mode 0 (not configured)", withSettings(0, "127.0.0.1", 0x0001, "127.0.0.1"), 0},
        {"node 0.0.0.0", withSettings(1, "0.0.0.0", 0x0001, "127.0.0.1"), 0},
        {"node the loopback subnet's broadcast", withSettings(1, "127.255.255.255", 0x0001, "127.0.0.1"), 0},
        {"port address beyond 15 bits", withSettings(1, "127.0.0.1", 0x8000, "127.0.0.1"), 0},
        {"local address 0.0.0.0", withSettings(1, "127.0.0.1", 0x0001, "0.0.0.0"), 0},
        {"local address not on this machine", withSettings(1, "127.0.0.1", 0x0001, "192.0.2.1"), 0},
        {"missing file", [](EngineTestSite& site) { site.RemoveSettingsFile(ARTNET_INIT_FILE_NAME); }, 0},
        {"a FIFO in the file's place", [](EngineTestSite& site) { site.PutFifoAsSettingsFile(ARTNET_INIT_FILE_NAME); },
         0, "not a regular file"},
        {"file one byte short",
         [](EngineTestSite& site) {
             // The contents are those of the accepted automatic mode row, so the missing last byte
             // is the one reason left for refusing the file.
             const ArtNetInitRecord r = ArtNetSettings(1);
             site.WriteSettingsFile(ARTNET_INIT_FILE_NAME, &r, sizeof r - 1);
         },
         0},
    };
    ExpectOpenAnswers(rows);
}

// Runs on loopback without a receiver, since it looks at the answers to CLOSE and not at packets.
TEST_F(DrivexETest, CloseTwiceAnswers0TheSecondTime)
{
    WriteSettings(ArtNetSettings(ARTNET_MODE_MANUAL));
    StartEngine();
    SetDetectedNode(m_site.Block().dmxDetect, "127.0.0.1", 0x0001, "127.0.0.1");
    ExpectTheSecondCloseToAnswer0();
}

}  // namespace
