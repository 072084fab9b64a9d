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

constexpr const char* NODE_TEXT = "Test node  OLA";

ArtNetInitRecord ArtNetSettings(int32_t mode) {
    ArtNetInitRecord r{};
    std::strcpy(r.versionText, "2.0.4.3");
    r.formatTag = NETWORK_INIT_FORMAT_TAG;
    r.mode = mode;
    return r;
}

void SetDetectedNode(DmxDevDetectRecord& detect, const char* node, uint16_t portAddress, const char* local) {
    detect.detectResult = 13;
    detect.artNetNodeAddress = inet_addr(node);
    detect.artNetPortAddress = portAddress;
    detect.artNetOutputPort = 0;
    std::strcpy(detect.networkDeviceText, NODE_TEXT);
    detect.localAddress = inet_addr(local);
}

bool IsArtDmxFrame(const CapturedPacket& p) {
    return p.dstPort == artnet::ARTNET_PORT && p.srcPort == artnet::ARTNET_PORT && p.opcode == artnet::OP_DMX;
}

constexpr NetworkEngineUnderTest DRIVEXE = {"DrivexE", "drivexe", "Art-Net", ARTNET_INIT_FILE_NAME,
                                            artnet::ARTNET_PORT, artnet::ART_DMX_PACKET_SIZE, 18, IsArtDmxFrame};

using DrivexETest = EngineFixture<DRIVEXE, false>;
using DrivexEOnANetwork = EngineFixture<DRIVEXE, true>;

TEST_F(DrivexEOnANetwork, OlaReceivesExactlyTheLevelsOfEachFrameAndTsharkReadsEveryPacket) {
    std::string error;
    // Art-Net input port 0 of olad listens to port address 1 once patched to universe 1.
    ASSERT_TRUE(m_olad.Start(m_network, m_site.Folder(), {"2-1-I-0 = 1"}, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    WriteSettings(ArtNetSettings(ARTNET_MODE_AUTOMATIC | ARTNET_MODE_CHECKED));
    StartEngineInside();
    SetDetectedNode(m_site.Block().dmxDetect, PrivateNetwork::RECEIVER_ADDRESS, 0x0001, PrivateNetwork::SENDER_ADDRESS);
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    ASSERT_EQ(m_site.Command(ENGINE_CMD_START), 1);

    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 3; ++i) {
        frames.push_back(DistinctLevels(i + 5));
        m_site.SendFrame(frames.back());
        std::vector<uint8_t> held;
        ASSERT_TRUE(m_olad.WaitForLevels(1, frames.back(), 10000, &held, &error))
            << "frame " << i << ": " << (error.empty() ? DescribeDifference(frames.back(), held) : error)
            << "\nengine:\n" << m_site.EngineLog() << "\nolad:\n" << m_olad.Log();
    }
    EXPECT_EQ(m_site.Quit(), 0);

    std::vector<CapturedPacket> captured;
    ASSERT_TRUE(m_capture.Stop(frames.size(), captured, &error)) << error;
    const std::vector<CapturedPacket> packets = FramePackets(captured);
    ASSERT_EQ(packets.size(), frames.size()) << "one packet per frame";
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
        EXPECT_EQ(Slots(p.payload), frames[i]);
    }
}

// The console's own link code, as the enginectl tool runs it, drives the engine here, with the
// detection record the detection process would have written for the node.
TEST_F(DrivexEOnANetwork, OlaHoldsTheLevelsEnginectlWrote) {
    const std::vector<uint8_t> levels(512, 173);
    std::string error;
    ASSERT_TRUE(m_olad.Start(m_network, m_site.Folder(), {"2-1-I-0 = 1"}, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    WriteSettings(ArtNetSettings(ARTNET_MODE_AUTOMATIC | ARTNET_MODE_CHECKED));
    DmxDevDetectRecord detect{};
    SetDetectedNode(detect, PrivateNetwork::RECEIVER_ADDRESS, 0x0001, PrivateNetwork::SENDER_ADDRESS);
    ASSERT_TRUE(m_site.WriteSettingsFile("DmxDevDetect.bin", &detect, sizeof detect));
    EnginectlRun enginectl;
    ASSERT_TRUE(enginectl.Start(m_network, m_site, "DrivexE",
                                {"--detect-record", m_site.SettingsFolder() + "/DmxDevDetect.bin", "start", "open",
                                 "cmd:start", "levels:173", "sleep:20000", "stop"},
                                &error))
        << error;
    std::vector<uint8_t> held;
    EXPECT_TRUE(m_olad.WaitForLevels(1, levels, 15000, &held, &error))
        << (error.empty() ? DescribeDifference(levels, held) : error) << "\nenginectl:\n" << enginectl.Log();
    std::vector<CapturedPacket> captured;
    ASSERT_TRUE(m_capture.Stop(1, captured, &error)) << error;
    const std::string log = enginectl.Stop();

    EXPECT_NE(log.find("start result=1"), std::string::npos) << log;
    EXPECT_NE(log.find("open result=1"), std::string::npos) << log;
    const std::vector<CapturedPacket> packets = FramePackets(captured);
    ASSERT_EQ(packets.size(), 1u) << "one packet for the one frame";
    EXPECT_FALSE(packets[0].malformed);
    EXPECT_EQ(packets[0].source, PrivateNetwork::SENDER_ADDRESS);
    EXPECT_EQ(packets[0].destination, PrivateNetwork::RECEIVER_ADDRESS);
    EXPECT_EQ(packets[0].portAddress, 1);
    EXPECT_EQ(Slots(packets[0].payload), levels);
}

TEST_F(DrivexEOnANetwork, ThePortAddressGoesIntoSubUniAndNetOfEveryPacket) {
    std::string error;
    ASSERT_TRUE(m_receiver.Open(m_network, PrivateNetwork::RECEIVER_ADDRESS, artnet::ARTNET_PORT, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    WriteSettings(ArtNetSettings(ARTNET_MODE_MANUAL));
    StartEngineInside();
    SetDetectedNode(m_site.Block().dmxDetect, PrivateNetwork::RECEIVER_ADDRESS, 0x0123, PrivateNetwork::SENDER_ADDRESS);
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();

    constexpr int FRAMES = 4;
    for (int i = 0; i < FRAMES; ++i) {
        m_site.SendFrame(DistinctLevels(i));
        std::vector<uint8_t> packet;
        ASSERT_TRUE(m_receiver.Receive(packet, 5000)) << "frame " << i << " never arrived\n" << m_site.EngineLog();
        ASSERT_EQ(packet.size(), 530u);
        EXPECT_EQ(packet[14], 0x23) << "SubUni";
        EXPECT_EQ(packet[15], 0x01) << "Net";
        EXPECT_EQ(Slots(packet), DistinctLevels(i));
    }
    EXPECT_EQ(m_site.Quit(), 0);

    std::vector<CapturedPacket> captured;
    ASSERT_TRUE(m_capture.Stop(FRAMES, captured, &error)) << error;
    const std::vector<CapturedPacket> packets = FramePackets(captured);
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(FRAMES));
    for (const CapturedPacket& p : packets) {
        EXPECT_FALSE(p.malformed);
        EXPECT_EQ(p.portAddress, 0x0123);
    }
}

TEST_F(DrivexEOnANetwork, AfterSelfTestNothingLeavesUntilTheNextOpen) {
    std::string error;
    ASSERT_TRUE(m_receiver.Open(m_network, PrivateNetwork::RECEIVER_ADDRESS, artnet::ARTNET_PORT, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    WriteSettings(ArtNetSettings(ARTNET_MODE_MANUAL));
    StartEngineInside();
    SetDetectedNode(m_site.Block().dmxDetect, PrivateNetwork::RECEIVER_ADDRESS, 0x0000, PrivateNetwork::SENDER_ADDRESS);
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();

    ExpectSelfTestStopsOutputUntilTheNextOpen(NODE_TEXT);
}

// Opening only reads and binds; nothing is sent, so these run on the machine's own loopback.
TEST_F(DrivexETest, OpenAnswers0UnlessArtNetIsConfiguredAndTheDetectedNodeIsUsable) {
    struct Row {
        const char* name;
        std::function<void(EngineTestSite&)> prepare;
        int32_t expected;
    };
    const auto withSettings = [](int32_t mode, const char* node, uint16_t port, const char* local) {
        return [=](EngineTestSite& site) {
            const ArtNetInitRecord r = ArtNetSettings(mode);
            site.WriteSettingsFile(ARTNET_INIT_FILE_NAME, &r, sizeof r);
            SetDetectedNode(site.Block().dmxDetect, node, port, local);
        };
    };
    const Row rows[] = {
        {"automatic mode", withSettings(1, "127.0.0.1", 0x0001, "127.0.0.1"), 1},
        {"manual mode, node checked", withSettings(0x102, "127.0.0.1", 0x7FFF, "127.0.0.1"), 1},
        {"mode 0 (not configured)", withSettings(0, "127.0.0.1", 0x0001, "127.0.0.1"), 0},
        {"node 0.0.0.0", withSettings(1, "0.0.0.0", 0x0001, "127.0.0.1"), 0},
        {"port address beyond 15 bits", withSettings(1, "127.0.0.1", 0x8000, "127.0.0.1"), 0},
        {"local address 0.0.0.0", withSettings(1, "127.0.0.1", 0x0001, "0.0.0.0"), 0},
        {"local address not on this machine", withSettings(1, "127.0.0.1", 0x0001, "192.0.2.1"), 0},
        {"missing file", [](EngineTestSite& site) { site.RemoveSettingsFile(ARTNET_INIT_FILE_NAME); }, 0},
        {"file one byte short",
         [](EngineTestSite& site) {
             const ArtNetInitRecord r = ArtNetSettings(1);
             site.WriteSettingsFile(ARTNET_INIT_FILE_NAME, &r, sizeof r - 1);
         },
         0},
    };
    StartEngine();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare(m_site);
        EXPECT_EQ(m_site.Command(ENGINE_CMD_OPEN), row.expected) << m_site.EngineLog();
    }
    EXPECT_EQ(m_site.Quit(), 0);
}

TEST_F(DrivexETest, CloseTwiceAnswers0TheSecondTime) {
    WriteSettings(ArtNetSettings(ARTNET_MODE_MANUAL));
    StartEngine();
    SetDetectedNode(m_site.Block().dmxDetect, "127.0.0.1", 0x0001, "127.0.0.1");
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    EXPECT_EQ(m_site.Command(ENGINE_CMD_CLOSE), 1);
    EXPECT_EQ(m_site.Command(ENGINE_CMD_CLOSE), 0);
    EXPECT_EQ(m_site.Quit(), 0);
}

}  // namespace
