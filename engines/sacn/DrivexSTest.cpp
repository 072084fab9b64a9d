// DrivexS driven as the console drives it, against real peers: olad receives the frames and
// tshark's E1.31 dissector reads every packet, all inside a private network namespace.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "engines/common/EngineInfoText.h"
#include "engines/sacn/E131Packet.h"
#include "engines/testsupport/NetworkEngineTest.h"
#include "platform/RegistryStore.h"

namespace {

using namespace enginetest;

// The two spaces before INTERFACE belong to the text. The self-test test puts it into the block
// and hands the same text to its helper.
constexpr const char* SACN_DEVICE_TEXT = "Streaming ACN - DMX  INTERFACE";

// Builds the settings record of one test in memory; nothing reaches the disk until the caller
// writes it. The CID field stays as NewSacnInitRecord leaves it, which is what makes the engine
// draw a CID at OPEN. Any mode other than broadcast gets destination as its unicast target.
SacnInitRecord SacnSettings(int32_t mode, uint16_t universe, const char* local, const char* destination)
{
    SacnInitRecord r = NewSacnInitRecord();
    r.universe = universe;
    r.enabled = 1;
    r.validated = 1;
    r.mode = mode;
    // strcpy checks no length: the texts passed in must fit the record's fixed fields together
    // with their terminating zero.
    std::strcpy(r.localAddressText, local);
    if (mode == SACN_MODE_BROADCAST) {
        std::strcpy(r.broadcastAddressText, destination);
        // A stale unicast target must not draw the broadcast output away.
        std::strcpy(r.unicastTargetText, PrivateNetwork::RECEIVER_ADDRESS);
    } else {
        std::strcpy(r.unicastTargetText, destination);
    }
    return r;
}

// Writes the 16 bytes as lower-case hex in groups of 4, 2, 2, 2 and 6 bytes, the form in which the
// captured packets' CIDs are compared.
std::string CidText(const sacn::SourceCid& cid)
{
    // 32 digits, 4 dashes and the terminating zero take 37 of the 40 characters.
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", cid[0],
                  cid[1], cid[2], cid[3], cid[4], cid[5], cid[6], cid[7], cid[8], cid[9], cid[10], cid[11], cid[12],
                  cid[13], cid[14], cid[15]);
    return text;
}

bool EndsTheSacnStream(const std::vector<uint8_t>& payload)
{
    // The size is tested first, because a shorter payload may have no byte 112. That byte holds
    // the E1.31 option bits, of which only the stream-terminated one counts here.
    return payload.size() == sacn::E131_PACKET_SIZE && (payload[112] & sacn::E131_OPTION_STREAM_TERMINATED) != 0;
}

bool EndsTheStream(const CapturedPacket& p)
{
    return EndsTheSacnStream(p.payload);
}

// A frame's packet; the packets that end the stream are not frames.
bool IsSacnFrame(const CapturedPacket& p)
{
    return p.dstPort == sacn::SACN_PORT && !EndsTheStream(p);
}

// Carries the two predicates above as function pointers: IsSacnFrame judges a captured packet with
// its port, EndsTheSacnStream a bare payload.
constexpr NetworkEngineUnderTest DRIVEXS = {
    "DrivexS", "drivexs",   "sACN",           SACN_INIT_FILE_NAME, sacn::SACN_PORT, sacn::E131_PACKET_SIZE,
    126,       IsSacnFrame, EndsTheSacnStream};

// The CID the engine keeps in the settings file; all zero while none is stored.
sacn::SourceCid StoredCid(const EngineTestSite& site)
{
    SacnInitRecord r{};
    std::string error;
    // ASSERT needs a function that returns void. A failed read is therefore recorded here, and the
    // caller still gets whatever CID r holds then.
    EXPECT_TRUE(ReadSacnInitFile(site.SettingsFolder() + "/" + SACN_INIT_FILE_NAME, r, error)) << error;
    sacn::SourceCid cid{};
    std::memcpy(cid.data(), r.sourceCid, cid.size());
    return cid;
}

using DrivexSTest = EngineFixture<DRIVEXS, false>;
using DrivexSOnANetwork = EngineFixture<DRIVEXS, true>;

// One way of sending that the parameterised tests run with: the mode and addresses to write into
// the settings, and the interface to capture on.
struct OutputCase {
    const char* name;
    int32_t mode;
    const char* local;
    const char* destination;
    const char* captureInterface;  // where the packets leave the sender exactly once
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name in its
// messages instead of the struct's bytes.
void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

// olad listening on one universe, tshark capturing where the case's packets leave the sender.
class SacnToOla : public DrivexSOnANetwork, public ::testing::WithParamInterface<OutputCase> {
protected:
    // Gets everything ready except the engine. olad and the capture must be up before the caller
    // starts it, or the first packets could be missed and the sequence numbers would no longer
    // match the packets' places. A fatal failure only leaves this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void ListenAndCapture(uint16_t universe)
    {
        const OutputCase& c = GetParam();
        std::string error;
        // sACN input port 0 of olad listens to the universe once patched to it.
        const std::string patch = "11-1-I-0 = " + std::to_string(universe);
        ASSERT_TRUE(m_olad.Start(m_network, m_site.Folder(), {patch}, &error)) << error;
        ASSERT_TRUE(m_capture.Start(m_network, c.captureInterface, m_site.Folder(), &error)) << error;
        WriteSettings(SacnSettings(c.mode, universe, c.local, c.destination));
    }
};

class DrivexSToOla : public SacnToOla {};

// Sends three frames and then compares every field of the captured packets with the settings that
// were written. Packet i must carry sequence i and the levels of DistinctLevels(i), so a lost,
// doubled or swapped frame shows in either.
TEST_P(DrivexSToOla, OlaReceivesExactlyTheLevelsOfEachFrameAndTsharkReadsEveryPacket)
{
    const OutputCase& c = GetParam();
    constexpr uint16_t UNIVERSE = 7;
    ASSERT_NO_FATAL_FAILURE(ListenAndCapture(UNIVERSE));
    StartEngineInside();
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    ASSERT_EQ(m_site.Command(ENGINE_CMD_START), 1);

    std::vector<CapturedPacket> packets;
    SendFramesThroughOla(UNIVERSE, 3, 0, packets);
    // A fatal failure in the helper returns from the helper alone. Without this check the test
    // would go on with packets that may be incomplete.
    if (HasFatalFailure())
        return;

    // The settings held no CID: the engine drew one at OPEN and keeps it beside them.
    const sacn::SourceCid own = StoredCid(m_site);
    // All zero would mean that no CID was stored, and the built-in one that the engine fell back
    // on it instead of drawing its own.
    EXPECT_NE(own, sacn::SourceCid{});
    EXPECT_NE(own, sacn::BUILT_IN_SOURCE_CID);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        const CapturedPacket& p = packets[i];
        EXPECT_FALSE(p.malformed);
        // 638 bytes are a full E1.31 packet: 126 up to and including the start code, then 512
        // levels. The literal numbers here and for the port do not follow the engine's constants,
        // so a changed constant fails the test.
        EXPECT_EQ(p.udpPayloadLength, 638);
        EXPECT_EQ(p.source, c.local);
        EXPECT_EQ(p.destination, c.destination);
        EXPECT_EQ(p.srcPort, 5568);
        EXPECT_EQ(p.universe, UNIVERSE);
        EXPECT_EQ(p.priority, 100);
        // The count starts at 0 with the engine process, and this is the first OPEN of that
        // process.
        EXPECT_EQ(p.sequence, static_cast<int>(i));
        // The start code counts as a slot beside the 512 levels.
        EXPECT_EQ(p.slotCount, 513);
        EXPECT_EQ(p.sourceName, "Kelmarin - Brevantor");
        EXPECT_EQ(p.cid, CidText(own)) << "the installation's own CID";
        EXPECT_EQ(Slots(p.payload), DistinctLevels(static_cast<int>(i)));
    }
}

// The unicast case captures on the loopback interface, where Linux carries traffic between a
// machine's own addresses. Broadcast packets go out through the sender's veth, so that case
// captures there.
const OutputCase OUTPUT_CASES[] = {
    {"Unicast", SACN_MODE_UNICAST, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS, "lo"},
    {"Broadcast", SACN_MODE_BROADCAST, PrivateNetwork::BROADCAST_SENDER_ADDRESS, PrivateNetwork::BROADCAST_ADDRESS,
     PrivateNetwork::SENDER_VETH},
};

// Becomes the end of the test's name. GoogleTest accepts only letters, digits and underscores in
// it and wants it unique within the suite, so a new case needs a name of that kind.
std::string CaseName(const ::testing::TestParamInfo<OutputCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Modes, DrivexSToOla, ::testing::ValuesIn(OUTPUT_CASES), CaseName);

// The console's own link code, as the enginectl tool runs it, drives the engine here.
class EnginectlToOla : public SacnToOla {};

TEST_P(EnginectlToOla, OlaHoldsTheLevelsEnginectlWrote)
{
    const OutputCase& c = GetParam();
    constexpr uint16_t UNIVERSE = 9;
    ASSERT_NO_FATAL_FAILURE(ListenAndCapture(UNIVERSE));
    CapturedPacket packet;
    // The empty braces are the helper's third argument; the packet it captured comes back in the
    // last one and is checked below.
    ExpectOlaToHoldTheLevelsEnginectlWrote(UNIVERSE, 201, {}, packet);
    if (HasFatalFailure())
        return;
    // The settings were written without a CID, so the expected one can be read from the file only
    // after the engine has run.
    EXPECT_EQ(packet.cid, CidText(StoredCid(m_site)));
    EXPECT_EQ(packet.destination, c.destination);
    EXPECT_EQ(packet.universe, UNIVERSE);
}

INSTANTIATE_TEST_SUITE_P(Modes, EnginectlToOla, ::testing::ValuesIn(OUTPUT_CASES), CaseName);

// Checks the sequence twice, in the packets a plain socket receives and in those tshark read. With
// 300 frames the one-byte count passes its end: frame 255 carries 255, frame 256 carries 0 and
// frame 299 carries 43.
TEST_F(DrivexSOnANetwork, SequenceCountsEveryPacketAndWrapsAfter255WithTheInstallationsOwnCid)
{
    std::string error;
    // The socket and the capture are both open before the engine starts, so neither can miss
    // packet 0.
    ASSERT_TRUE(m_receiver.Open(m_network, PrivateNetwork::RECEIVER_ADDRESS, sacn::SACN_PORT, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    SacnInitRecord settings =
        SacnSettings(SACN_MODE_UNICAST, 63999, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS);
    sacn::SourceCid own{};
    ASSERT_TRUE(sacn::NewInstallationCid(own));
    // The file already holds a CID when the engine opens it, so there is none to draw. The
    // comparison after Quit shows that the engine did not replace it.
    std::memcpy(settings.sourceCid, own.data(), own.size());
    WriteSettings(settings);
    StartEngineInside();
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();

    constexpr int FRAMES = 300;
    for (int i = 0; i < FRAMES; ++i) {
        const std::vector<uint8_t> levels = DistinctLevels(i);
        m_site.SendFrame(levels);
        std::vector<uint8_t> packet;
        // The next frame is sent only after this one has arrived, which keeps frame i and packet i
        // together through all 300.
        ASSERT_TRUE(m_receiver.Receive(packet, 5000)) << "frame " << i << " never arrived\n" << m_site.EngineLog();
        ASSERT_EQ(packet.size(), 638u);
        // Byte 111 is the sequence number of an E1.31 packet, just before the option byte tested
        // in EndsTheSacnStream.
        ASSERT_EQ(packet[111], i % 256) << "frame " << i;
        ASSERT_EQ(Slots(packet), levels) << "frame " << i;
    }
    EXPECT_EQ(m_site.Quit(), 0);
    EXPECT_EQ(StoredCid(m_site), own) << "a stored CID is only read";

    std::vector<CapturedPacket> captured;
    ASSERT_TRUE(m_capture.Stop(FRAMES, captured, &error)) << error;
    // The engine's end adds packets that end the stream, so captured can hold more than the
    // frames. The exact count is asked of the filtered packets.
    const std::vector<CapturedPacket> packets = FramePackets(captured);
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(FRAMES));
    for (int i = 0; i < FRAMES; ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        EXPECT_FALSE(packets[i].malformed);
        EXPECT_EQ(packets[i].sequence, i % 256);
        EXPECT_EQ(packets[i].universe, 63999);
        EXPECT_EQ(packets[i].cid, CidText(own));
    }
}

// Two runs of the engine, each opened and sending one frame; betweenRuns acts after the first. The
// CID the first run drew stays in the file through both, and both packets on the wire carry it.
class DrivexSRestarted : public DrivexSOnANetwork {
protected:
    // Fills packets with the two frame packets, the first run's first. One capture spans both
    // runs, so the packets of the two engine processes can be compared with each other.
    // betweenRuns is called when the first engine has quit and the second has not started, so it
    // may rewrite the settings file without an engine using it.
    void RunTwice(const std::function<void()>& betweenRuns, std::vector<CapturedPacket>& packets)
    {
        std::string error;
        ASSERT_TRUE(m_receiver.Open(m_network, PrivateNetwork::RECEIVER_ADDRESS, sacn::SACN_PORT, &error)) << error;
        ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
        WriteSettings(
            SacnSettings(SACN_MODE_UNICAST, 3, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS));
        sacn::SourceCid drawn{};
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            StartEngineInside();
            ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
            m_site.SendFrame(DistinctLevels(run));
            std::vector<uint8_t> packet;
            ASSERT_TRUE(m_receiver.Receive(packet, 5000)) << m_site.EngineLog();
            ASSERT_EQ(m_site.Quit(), 0);
            if (run == 0) {
                // Read before betweenRuns acts, so that drawn is the CID the first engine stored
                // and not one the callback left behind.
                drawn = StoredCid(m_site);
                betweenRuns();
            }
            // In run 0 this reads the file again after betweenRuns, so a save that lost the CID
            // shows before the second engine starts. In run 1 it shows whether the second engine
            // kept the CID.
            EXPECT_EQ(StoredCid(m_site), drawn);
        }
        // Without this check, two runs that never stored a CID would pass the comparisons above,
        // as all zero equals all zero.
        EXPECT_NE(drawn, sacn::SourceCid{});

        std::vector<CapturedPacket> captured;
        ASSERT_TRUE(m_capture.Stop(2, captured, &error)) << error;
        packets = FramePackets(captured);
        ASSERT_EQ(packets.size(), 2u);
        for (const CapturedPacket& p : packets)
            EXPECT_EQ(p.cid, CidText(drawn));
    }
};

TEST_F(DrivexSRestarted, TheCidDrawnAtTheFirstOpenIsTheOneOnTheWireAfterARestart)
{
    std::vector<CapturedPacket> packets;
    RunTwice([] {}, packets);
}

// The configurator saves its own record, CID field cleared, between two runs: the installation's
// CID stays in the file and on the wire.
TEST_F(DrivexSRestarted, ACidKeptThroughAConfiguratorSaveIsTheOneOnTheWireAfterARestart)
{
    std::vector<CapturedPacket> packets;
    RunTwice(
        [this] {
            std::string error;
            const SacnInitRecord saved =
                SacnSettings(SACN_MODE_UNICAST, 5, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS);
            // The ASSERT leaves only this lambda, and RunTwice goes on with its second run.
            ASSERT_TRUE(WriteSacnInitFile(m_site.SettingsFolder() + "/" + SACN_INIT_FILE_NAME, saved, error)) << error;
        },
        packets);
    // RunTwice returns early on a fatal failure and may leave packets empty, so the size is
    // checked before the elements are used.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].universe, 3);
    EXPECT_EQ(packets[1].universe, 5) << "the second run read the configurator's save";
}

// The engine runs where it can read its settings but not replace them: the network tests run as
// root, who writes through a folder's mode bits, so the settings folder is mounted read-only in a
// mount namespace of the engine's own, which ends with the engine.
std::vector<std::string> WithReadOnlyFolder(const std::string& folder)
{
    // sh takes the first word after its script as $0 and the rest as $@, so folder becomes $0 and
    // the command appended by the caller becomes $@. Private propagation keeps the read-only mount
    // from reaching other mount namespaces. The exec puts the engine in the shell's place, so no
    // shell stays between the test and the engine.
    return {"unshare",
            "--mount",
            "--propagation",
            "private",
            "--",
            "sh",
            "-c",
            "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"",
            folder};
}

TEST_F(DrivexSOnANetwork, SettingsThatCannotBeReplacedLeaveTheBuiltInCidForThisRunAndOpenStillWorks)
{
    std::string error;
    std::string probe;
    // A trial run without a command: exec has nothing to start, and the shell's exit status tells
    // whether the mount worked. Where namespaces or mounts are not permitted, the test is skipped,
    // not failed.
    if (RunToEnd(m_network.Inside(WithReadOnlyFolder(m_site.SettingsFolder())), &probe) != 0)
        GTEST_SKIP() << "no read-only mount of the settings folder can be made here: " << probe;
    ASSERT_TRUE(m_receiver.Open(m_network, PrivateNetwork::RECEIVER_ADDRESS, sacn::SACN_PORT, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    const SacnInitRecord settings =
        SacnSettings(SACN_MODE_UNICAST, 4, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS);
    // The test process is outside the engine's mount namespace, so it can still write to the
    // folder that the engine sees as read-only.
    WriteSettings(settings);
    StartEngine(m_network.Inside(WithReadOnlyFolder(m_site.SettingsFolder())));
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    m_site.SendFrame(DistinctLevels(4));
    std::vector<uint8_t> packet;
    ASSERT_TRUE(m_receiver.Receive(packet, 5000)) << m_site.EngineLog();
    EXPECT_EQ(m_site.Quit(), 0);

    // The log line is looked for as well as the CID on the wire, so the fallback must be reported
    // and not just happen.
    EXPECT_NE(m_site.EngineLog().find("the built-in CID stands in for this run"), std::string::npos)
        << m_site.EngineLog();
    SacnInitRecord after{};
    ASSERT_TRUE(ReadSacnInitFile(m_site.SettingsFolder() + "/" + SACN_INIT_FILE_NAME, after, error)) << error;
    // settings has no CID, so equal bytes also prove that none was stored. The next run would have
    // to draw one again.
    EXPECT_EQ(std::memcmp(&after, &settings, sizeof after), 0) << "the settings file is untouched";
    std::vector<CapturedPacket> captured;
    ASSERT_TRUE(m_capture.Stop(1, captured, &error)) << error;
    const std::vector<CapturedPacket> packets = FramePackets(captured);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].cid, CidText(sacn::BUILT_IN_SOURCE_CID));
}

TEST_F(DrivexSOnANetwork, AfterSelfTestNothingLeavesUntilTheNextOpen)
{
    std::string error;
    ASSERT_TRUE(m_receiver.Open(m_network, PrivateNetwork::RECEIVER_ADDRESS, sacn::SACN_PORT, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    WriteSettings(SacnSettings(SACN_MODE_UNICAST, 1, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS));
    StartEngineInside();
    // The device text is put into the shared block before OPEN, and the helper below gets the same
    // text to check the self-test with.
    std::strcpy(m_site.Block().dmxDetect.networkDeviceText, SACN_DEVICE_TEXT);
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    ExpectSelfTestStopsOutputUntilTheNextOpen(SACN_DEVICE_TEXT);
}

// The console's clock, link and this engine, for a minute of ticks at the default speed: every
// tick's frame on the wire once, idle and with every processor kept busy.
class DrivexSOnTheConsoleClock : public DrivexSOnANetwork, public ::testing::WithParamInterface<bool> {};

// The parameter says whether the processors are kept busy meanwhile: false runs as Idle, true as
// AllCoresBusy. 600 is the number of ticks in the fade.
TEST_P(DrivexSOnTheConsoleClock, EveryTickOfAFadeLeavesAsExactlyOnePacketInOrder)
{
    WriteSettings(SacnSettings(SACN_MODE_UNICAST, 1, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS));
    ExpectOnePacketPerTickOfAFade(600, {}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Load, DrivexSOnTheConsoleClock, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "AllCoresBusy" : "Idle";
                         });

// The output thread asks for real-time priority as the console's clock thread does; without the
// right to it, the info says that output timing is only best effort (the frame is every engine's).
TEST_F(DrivexSTest, TheInfoSaysWhenTheOutputThreadRunsWithoutRealTimePriority)
{
    // A process of root gets a capability back at exec if it is in the bounding set or the
    // inheritable set, so sys_nice is taken out of both. The closing -- ends setpriv's options,
    // and the engine's command follows it.
    const std::vector<std::string> withoutRealTime = {"setpriv",    "--bounding-set", "-sys_nice",
                                                      "--inh-caps", "-sys_nice",      "--"};
    std::vector<std::string> probe = withoutRealTime;
    probe.push_back("true");
    // Both probes must pass for the rows to differ: setpriv has to be able to withhold the right,
    // and chrt has to get SCHED_FIFO while the right is there.
    if (RunToEnd(probe) != 0 || RunToEnd({"chrt", "-f", "1", "true"}) != 0)
        GTEST_SKIP() << "real-time scheduling cannot be both granted and withheld here";
    struct Row {
        const char* name;
        std::vector<std::string> wrapper;
        bool bestEffort;
    };
    for (const Row& row : {Row{"with the right", {}, false}, Row{"without it", withoutRealTime, true}}) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(StartEngine(row.wrapper));
        const std::string info = m_site.ShowInfo();
        // Whether the note is there is compared with bestEffort, so the test fails both when it is
        // missing and when it appears without need. The engine's log must agree with the info.
        EXPECT_EQ(info.find(BEST_EFFORT_OUTPUT_TIMING_NOTE) != std::string::npos, row.bestEffort) << info;
        EXPECT_EQ(m_site.EngineLog().find("no real-time scheduling for the output thread") != std::string::npos,
                  row.bestEffort);
        // The engine of this row has to end before the next row starts another on the same site.
        EXPECT_EQ(m_site.Quit(), 0);
    }
}

// E1.31 receivers drop a packet whose sequence number is not newer than the last one of the
// same source; the CID stays the same across OPENs, so the sequence must run on across them.
TEST_F(DrivexSOnANetwork, OlaKeepsEveryFrameAfterASelfTestAndAReopen)
{
    constexpr uint16_t UNIVERSE = 6;
    std::string error;
    ASSERT_TRUE(m_olad.Start(m_network, m_site.Folder(), {"11-1-I-0 = " + std::to_string(UNIVERSE)}, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    WriteSettings(
        SacnSettings(SACN_MODE_UNICAST, UNIVERSE, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS));
    StartEngineInside();
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    ASSERT_EQ(m_site.Command(ENGINE_CMD_START), 1);
    // The first batch uses seeds 0 to 4 and the second starts at 5, so levels left in olad from
    // before the self-test cannot pass for new ones.
    constexpr int BEFORE = 5, AFTER = 8;
    ASSERT_NO_FATAL_FAILURE(SendFramesOlaMustHold(UNIVERSE, BEFORE, 0));

    ASSERT_EQ(m_site.Command(ENGINE_CMD_SELF_TEST), 1) << m_site.EngineLog();
    // The self-test stops the output, so a second OPEN has to come before the next frames.
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    ASSERT_NO_FATAL_FAILURE(SendFramesOlaMustHold(UNIVERSE, AFTER, BEFORE));
    EXPECT_EQ(m_site.Quit(), 0);

    std::vector<CapturedPacket> captured;
    ASSERT_TRUE(m_capture.Stop(BEFORE + AFTER, captured, &error)) << error;
    const std::vector<CapturedPacket> packets = FramePackets(captured);
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(BEFORE + AFTER));
    for (std::size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        // Packet 5 is the first one after the reopen and must carry 5. Had the count begun again
        // at 0, it would be behind the 4 that olad saw last, and olad would drop it.
        EXPECT_EQ(packets[i].sequence, static_cast<int>(i));
        EXPECT_EQ(packets[i].cid, packets[0].cid);
    }
}

// A receiver keeps a source's last sequence while its stream lasts, and a new engine process (the
// installation's CID) starts at 0 again: each way the engine stops (CLOSE, or its end without one)
// ends the stream with three packets marked so, and olad holds every frame of the next process.
TEST_F(DrivexSOnANetwork, OlaKeepsEveryFrameAfterAStopAndARestart)
{
    constexpr uint16_t UNIVERSE = 7;
    std::string error;
    ASSERT_TRUE(m_olad.Start(m_network, m_site.Folder(), {"11-1-I-0 = " + std::to_string(UNIVERSE)}, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    WriteSettings(
        SacnSettings(SACN_MODE_UNICAST, UNIVERSE, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS));
    // One life of the engine process: how many frames it sends, and whether CLOSE comes before its
    // end. stop is only the text shown when a check fails.
    struct Run {
        const char* stop;
        int frames;
        bool close;
    };
    const Run runs[] = {{"CLOSE, then the end", 20, true}, {"the end alone", 13, false}, {"last run", 13, true}};
    int seed = 0;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.stop);
        StartEngineInside();
        ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
        ASSERT_EQ(m_site.Command(ENGINE_CMD_START), 1);
        ASSERT_NO_FATAL_FAILURE(SendFramesOlaMustHold(UNIVERSE, run.frames, seed));
        // The seeds run on over the restarts, starting at 0, 20 and 33, so that olad cannot meet
        // the expected levels with a frame of an earlier run.
        seed += run.frames;
        if (run.close) {
            ASSERT_EQ(m_site.Command(ENGINE_CMD_CLOSE), 1) << m_site.EngineLog();
        }
        ASSERT_EQ(m_site.Quit(), 0);
    }

    // Each run: its frames from sequence 0, then three packets that end the stream, numbered on.
    std::vector<CapturedPacket> captured;
    // 20, 13 and 13 frames make 46, and three stream-end packets for each of the three runs make
    // 9, so 55 packets are due. They are used unfiltered here, because the end packets are what is
    // tested.
    ASSERT_TRUE(m_capture.Stop(46 + 9, captured, &error)) << error;
    std::size_t at = 0;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.stop);
        // i starts at 0 with each run, while at counts through the whole capture. The first run
        // fills places 0 to 22, with its end packets at 20 to 22. The second begins at place 23
        // with sequence 0, and the third at place 39.
        for (int i = 0; i < run.frames + sacn::E131_STREAM_END_PACKETS; ++i, ++at) {
            // Stops the test before it reads past the capture when packets are missing.
            ASSERT_LT(at, captured.size());
            EXPECT_EQ(captured[at].sequence, i) << "packet " << at;
            EXPECT_EQ(EndsTheStream(captured[at]), i >= run.frames) << "packet " << at;
        }
    }
    // A packet beyond the expected ones, such as a fourth end packet after the last run, would
    // show here.
    EXPECT_EQ(at, captured.size());
}

// One way to make the settings unusable after a good OPEN. spoil is a plain function pointer, so
// the lambdas in the table below cannot capture anything.
struct SpoiltSettings {
    const char* name;
    void (*spoil)(EngineTestSite& site);
};

void PrintTo(const SpoiltSettings& c, std::ostream* os)
{
    *os << c.name;
}

class DrivexSAfterAFailedOpen : public DrivexSOnANetwork, public ::testing::WithParamInterface<SpoiltSettings> {};

// The good OPEN comes first and the settings are spoilt only afterwards, inside the helper. The
// OPEN that then fails must not make the engine lose track of the output it already has, or CLOSE
// could no longer stop it.
TEST_P(DrivexSAfterAFailedOpen, CloseStillStopsTheOutputOfTheGoodOpen)
{
    std::string error;
    ASSERT_TRUE(m_receiver.Open(m_network, PrivateNetwork::RECEIVER_ADDRESS, sacn::SACN_PORT, &error)) << error;
    ASSERT_TRUE(m_capture.Start(m_network, "lo", m_site.Folder(), &error)) << error;
    WriteSettings(SacnSettings(SACN_MODE_UNICAST, 2, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS));
    StartEngineInside();
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    ExpectCloseToStopTheOutputAfterAFailedOpen(GetParam().spoil);
}

const SpoiltSettings SPOILT_SACN_SETTINGS[] = {
    {"FileRemoved", [](EngineTestSite& site) { site.RemoveSettingsFile(SACN_INIT_FILE_NAME); }},
    {"FileCutTo100Bytes",
     [](EngineTestSite& site) {
         const SacnInitRecord r =
             SacnSettings(SACN_MODE_UNICAST, 2, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS);
         // The first 100 bytes of a record that would be valid in full, so the length alone is
         // wrong.
         site.WriteSettingsFile(SACN_INIT_FILE_NAME, &r, 100);
     }},
    {"MulticastMode",
     [](EngineTestSite& site) {
         SacnInitRecord r =
             SacnSettings(SACN_MODE_UNICAST, 2, PrivateNetwork::SENDER_ADDRESS, PrivateNetwork::RECEIVER_ADDRESS);
         // Same record as in the good OPEN apart from the mode, so a refusal can come only from
         // the mode.
         r.mode = 3;
         site.WriteSettingsFile(SACN_INIT_FILE_NAME, &r, sizeof r);
     }},
};

INSTANTIATE_TEST_SUITE_P(Settings, DrivexSAfterAFailedOpen, ::testing::ValuesIn(SPOILT_SACN_SETTINGS),
                         [](const ::testing::TestParamInfo<SpoiltSettings>& info) { return info.param.name; });

// A broadcast address typed as the unicast target: a unicast socket may not send to it, so OPEN
// refuses it and says why instead of answering 1 and then sending nothing.
TEST_F(DrivexSOnANetwork, OpenRefusesABroadcastAddressAsTheUnicastTargetAndSaysWhy)
{
    StartEngineInside();
    // One engine serves both targets: a refused OPEN must leave it able to answer the next one,
    // and the OPEN in broadcast mode at the end must succeed.
    for (const char* target : {"255.255.255.255", PrivateNetwork::BROADCAST_ADDRESS}) {
        SCOPED_TRACE(target);
        WriteSettings(SacnSettings(SACN_MODE_UNICAST, 1, PrivateNetwork::BROADCAST_SENDER_ADDRESS, target));
        EXPECT_EQ(m_site.Command(ENGINE_CMD_OPEN), 0) << m_site.EngineLog();
        const std::string log = m_site.EngineLog();
        // The log also holds the refusal of the target before, so the search runs from the end to
        // find the one that belongs to this OPEN.
        const std::size_t at = log.rfind("open failed: ");
        ASSERT_NE(at, std::string::npos) << log;
        // Cuts the reason at the end of its line, so the address and the word looked for cannot
        // come from a later line. Without a newline, substr takes the rest of the log.
        const std::string reason = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(reason.find(target), std::string::npos) << reason;
        EXPECT_NE(reason.find("broadcast"), std::string::npos) << reason;
    }
    // The same address in broadcast mode is what that mode is for.
    WriteSettings(SacnSettings(SACN_MODE_BROADCAST, 1, PrivateNetwork::BROADCAST_SENDER_ADDRESS,
                               PrivateNetwork::BROADCAST_ADDRESS));
    EXPECT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    EXPECT_EQ(m_site.Quit(), 0);
}

// Two settings files without a CID are opened in turn by one engine process. Both must get a
// random CID, and the rest of the record must come back byte for byte.
TEST_F(DrivexSTest, EachFreshSettingsFileGetsARandomCidOfItsOwnAndKeepsEveryOtherByte)
{
    SacnInitRecord fresh = SacnSettings(SACN_MODE_UNICAST, 1, "127.0.0.1", "127.0.0.1");
    std::strcpy(fresh.adapterName, "eth-stage-left");
    // These marked bytes and the adapter name make the comparison below fail if the engine writes
    // the file anew from the fields it knows, not from the whole record it read.
    std::memset(fresh.reserved544, 0xA5, sizeof fresh.reserved544);
    StartEngine();
    std::vector<sacn::SourceCid> drawn;
    for (int file = 0; file < 2; ++file) {
        SCOPED_TRACE("settings file " + std::to_string(file));
        // Puts the record without a CID back in place. The engine keeps running, so a CID
        // remembered from the first file would show up as drawn[0] equal to drawn[1].
        WriteSettings(fresh);
        ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
        SacnInitRecord stored{};
        std::string error;
        ASSERT_TRUE(ReadSacnInitFile(m_site.SettingsFolder() + "/" + SACN_INIT_FILE_NAME, stored, error)) << error;
        sacn::SourceCid cid{};
        std::memcpy(cid.data(), stored.sourceCid, cid.size());
        // The version is the high half of byte 6: 0x4A, for example, gives 4.
        EXPECT_EQ(cid[6] >> 4, 4) << "version 4: random";
        // The top two bits of byte 8 must be 1 and 0, so values from 0x80 to 0xBF pass.
        EXPECT_EQ(cid[8] & 0xC0, 0x80) << "RFC 4122 variant";
        // Clearing the drawn CID lets one memcmp cover the rest of the record, since fresh has no
        // CID either.
        std::memset(stored.sourceCid, 0, sizeof stored.sourceCid);
        EXPECT_EQ(std::memcmp(&stored, &fresh, sizeof stored), 0) << "only the CID field changed";
        drawn.push_back(cid);
    }
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_EQ(m_site.Quit(), 0);
}

// Opening only reads and binds; nothing is sent, so these run on the machine's own loopback.
TEST_F(DrivexSTest, OpenAnswers0ForEveryUnusableSettingsFileAnd1ForTheUniverseLimits)
{
    // Makes a row's action from one change to a good record. The record is built anew on each
    // call, so no change carries over into the next row. change is a plain function pointer and is
    // copied into the returned lambda.
    const auto withRecord = [](void (*change)(SacnInitRecord&)) {
        return [change](EngineTestSite& site) {
            SacnInitRecord r = SacnSettings(SACN_MODE_UNICAST, 1, "127.0.0.1", "127.0.0.1");
            change(r);
            site.WriteSettingsFile(SACN_INIT_FILE_NAME, &r, sizeof r);
        };
    };
    const std::vector<OpenCase> rows = {
        {"universe 1", withRecord([](SacnInitRecord&) {}), 1},
        {"universe 63999", withRecord([](SacnInitRecord& r) { r.universe = 63999; }), 1},
        {"universe 0", withRecord([](SacnInitRecord& r) { r.universe = 0; }), 0},
        {"universe 64000", withRecord([](SacnInitRecord& r) { r.universe = 64000; }), 0},
        {"mode 3 (multicast)", withRecord([](SacnInitRecord& r) { r.mode = 3; }), 0},
        {"unicast target the limited broadcast",
         withRecord([](SacnInitRecord& r) { std::strcpy(r.unicastTargetText, "255.255.255.255"); }), 0},
        {"unicast target the loopback subnet's broadcast",
         withRecord([](SacnInitRecord& r) { std::strcpy(r.unicastTargetText, "127.255.255.255"); }), 0},
        {"unicast target a host beside the broadcast",
         withRecord([](SacnInitRecord& r) { std::strcpy(r.unicastTargetText, "127.255.255.254"); }), 1},
        {"mode 0", withRecord([](SacnInitRecord& r) { r.mode = 0; }), 0},
        {"sACN disabled", withRecord([](SacnInitRecord& r) { r.enabled = 0; }), 0},
        {"unterminated local address", withRecord([](SacnInitRecord& r) { std::memset(r.localAddressText, '1', 32); }),
         0},
        {"local address not on this machine",
         withRecord([](SacnInitRecord& r) { std::strcpy(r.localAddressText, "192.0.2.1"); }), 0},
        {"missing file", [](EngineTestSite& site) { site.RemoveSettingsFile(SACN_INIT_FILE_NAME); }, 0},
        {"a FIFO in the file's place", [](EngineTestSite& site) { site.PutFifoAsSettingsFile(SACN_INIT_FILE_NAME); }, 0,
         "not a regular file"},
        {"file one byte short",
         [](EngineTestSite& site) {
             const SacnInitRecord r = SacnSettings(SACN_MODE_UNICAST, 1, "127.0.0.1", "127.0.0.1");
             // All of a good record but its last byte: even one missing byte makes the file
             // unusable.
             site.WriteSettingsFile(SACN_INIT_FILE_NAME, &r, sizeof r - 1);
         },
         0},
        // Last: these take the settings folder away for good.
        {"no user main folder in the store",
         [&](EngineTestSite& site) {
             // Writes a good file first, because the row before left a short one. The refusal is
             // then due to the missing store value.
             withRecord([](SacnInitRecord&) {})(site);
             platform::RegistryStore::DeleteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY,
                                                  USER_MAIN_FOLDER_VALUE);
         },
         0},
        {"user main folder stored as a number",
         [&](EngineTestSite& site) {
             // Puts back the value that the row before deleted, but as a number, where the
             // folder's path is expected as text.
             platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY,
                                                 USER_MAIN_FOLDER_VALUE, platform::RegValue::FromDword(1));
         },
         0},
    };
    ExpectOpenAnswers(rows);
}

TEST_F(DrivexSTest, CloseTwiceAnswers0TheSecondTime)
{
    WriteSettings(SacnSettings(SACN_MODE_UNICAST, 1, "127.0.0.1", "127.0.0.1"));
    StartEngine();
    // CLOSE answers 1 only when there is an output to close, so it gives 0 before any OPEN just as
    // it does the second time.
    EXPECT_EQ(m_site.Command(ENGINE_CMD_CLOSE), 0) << "nothing is open yet";
    ExpectTheSecondCloseToAnswer0();
}

TEST_F(DrivexSTest, AcknowledgesStartProbeAndStoresTheTimings)
{
    // No settings are written and no OPEN is sent: the commands below must be answered without
    // either.
    StartEngine();
    EXPECT_EQ(m_site.Command(ENGINE_CMD_START), 1);
    EXPECT_EQ(m_site.Command(ENGINE_CMD_PROBE), 1);
    // The parameter goes into the block before the command that uses it.
    m_site.Block().parameter = 30;
    EXPECT_EQ(m_site.Command(ENGINE_CMD_SET_RATE), 1);
    m_site.Block().parameter = 176;
    EXPECT_EQ(m_site.Command(ENGINE_CMD_SET_BREAK), 1);
    // The values are read back from dmxInit, not from parameter, which still holds 176. A frame
    // rate of 30 shows that setting the break left the rate alone.
    EXPECT_EQ(m_site.Command(ENGINE_CMD_READ_PARAMS), 1);
    EXPECT_EQ(m_site.Block().dmxInit.frameRate, 30);
    EXPECT_EQ(m_site.Block().dmxInit.breakTime, 176);
    EXPECT_EQ(m_site.Quit(), 0);
}

}  // namespace
