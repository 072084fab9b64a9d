/*
 * Drives the console's MIDI link against a live engine process and a JACK server started for each
 * fixture test, and checks the bytes that JACK peers receive, the shared block's fields and the
 * names left behind. Commands go out through the link's Send and Post; incoming notes come back
 * through the process-wide ConsoleEndpoint(), whose handler stores them under a lock. Port texts
 * put in the pending lists must be there before the engine starts, because the start copies them
 * into the block, and ports open only on a later command. The endpoint tests instead post messages
 * straight to an endpoint's port, and the listed-name tests work on a local block with no engine.
 */
#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "companions/midiengine/MidiEngineShared.h"
#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "console/core/MidiPortLines.h"
#include "console/records/ShowRecords.h"
#include "console/setup/MidiConsoleEndpoint.h"
#include "console/setup/MidiEngineLink.h"
#include "engines/common/TestFolders.h"
#include "platform/InstanceLock.h"
#include "platform/MessagePort.h"
#include "platform/NamedEvent.h"
#include "platform/PumpedWait.h"
#include "platform/SharedMemory.h"

namespace {

// Uses lstat, so the directory entry itself counts: a socket file whose owner has died still
// exists here, which is the leftover these tests look for.
bool PortFileExists(const std::string& designName)
{
    struct stat st {};
    return lstat(platform::ObjectPath(designName, ".port").c_str(), &st) == 0;
}

// Nothing of the link stays behind: block, event, the engine's port, the console's port.
void ExpectNothingNamedLeft(uint64_t consoleHandle)
{
    EXPECT_FALSE(platform::SharedMemory::Exists(BREVANTOR_MIDI_ENGINE_MAP_BUFFER));
    EXPECT_FALSE(platform::NamedEvent::Exists(BREVANTOR_MIDI_ENGINE_EVENT_NAME));
    EXPECT_FALSE(PortFileExists(NOTEPUMP_WND_NAME));
    // A handle of 0 means the caller does not ask about a console port, so only the names shared
    // with the engine are checked.
    if (consoleHandle != 0) {
        EXPECT_FALSE(PortFileExists(MidiEndpointPortName(consoleHandle)));
    }
    EXPECT_FALSE(platform::InstanceLock::IsHeld(NOTEPUMP_INSTANCE_LOCK));
}

// The length passed includes the terminating zero. One line of the text is a device name, for
// outputs followed by \x0B and the channel; \r\n separates the lines and may be absent after the
// last.
void SetPorts(MidiPortList& list, const std::string& text)
{
    ParseMidiPortLines(text.c_str(), text.size() + 1, list);
}

// A JACK server and a peer per test, the link and the console's endpoint of this process.
class MidiLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown, which therefore
        // has to cope with a link that was not started.
        ASSERT_FALSE(OwnRuntimeFolders().empty());
        ASSERT_TRUE(m_server.Start());
        m_link.SetProgramPath(BuiltProgramFolder() + "/Notepump");
        m_link.SetBoxes({&RecordError, &RecordWarning, &StopWarning});
        // The list is a function static and outlives each fixture, so boxes recorded by an earlier
        // test in this process must be dropped.
        Boxes().clear();
        // The handler captures this fixture, while the endpoint lives as long as the process;
        // TearDown has to replace it before m_in and its lock are destroyed.
        ConsoleEndpoint().SetShortInHandler([this](uint64_t, uint64_t lParam) {
            std::lock_guard<std::mutex> hold(m_inLock);
            m_in.push_back(static_cast<uint32_t>(lParam));
        });
    }
    void TearDown() override
    {
        // Tests that stop the link themselves, or whose start failed, arrive here with no block,
        // and then there is nothing to stop.
        if (m_link.Running())
            m_link.StopMidiEngine();
        ConsoleEndpoint().SetShortInHandler({});
        m_peers.clear();
    }

    // Open a peer before sending the command that opens ports, since the engine matches the
    // configured names against the ports present. The returned reference stays valid when further
    // peers are added, because the vector moves only the pointers. EXPECT is used since the ASSERT
    // macros need a function returning void.
    miditest::JackMidiPeer& Peer(const std::string& name, const std::vector<std::string>& sinks,
                                 const std::vector<std::string>& sources = {})
    {
        m_peers.push_back(std::make_unique<miditest::JackMidiPeer>());
        EXPECT_TRUE(m_peers.back()->Open(name, sinks, sources));
        return *m_peers.back();
    }
    bool Start() { return m_link.StartMidiEngine(nullptr); }
    // Returns a copy taken under the lock, so a test can compare it while more messages arrive.
    std::vector<uint32_t> In()
    {
        std::lock_guard<std::mutex> hold(m_inLock);
        return m_in;
    }
    bool WaitIn(std::size_t count)
    {
        // Succeeds with count or more messages, so a test that needs an exact number must compare
        // In() afterwards.
        return platform::WaitPumping(5000, [&] { return In().size() >= count; });
    }
    // Static because MidiLinkBoxes takes plain function pointers, which carry no fixture to write
    // into.
    static std::vector<std::string>& Boxes()
    {
        static std::vector<std::string> boxes;
        return boxes;
    }
    static int RecordError(const char* text)
    {
        Boxes().push_back(std::string("error:") + text);
        return 1;
    }
    static int RecordWarning(const char* text)
    {
        Boxes().push_back(std::string("warn:") + text);
        return 1;
    }
    static int StopWarning() { return 1; }

    // Declared first so that it is destroyed last: the link and the peers go while the server
    // still runs.
    miditest::JackServer m_server;
    MidiEngineLink m_link;
    std::vector<std::unique_ptr<miditest::JackMidiPeer>> m_peers;
    std::mutex m_inLock;
    std::vector<uint32_t> m_in;
};

TEST_F(MidiLinkTest, StartsReadyAndQuitLeavesNothingNamed)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_link.EngineAlive());
    EXPECT_EQ(m_link.Block()->engineReady, 1);
    EXPECT_EQ(m_link.Block()->consoleWindow, ConsoleEndpoint().Handle());
    // The engine puts its process id in engineWindow, so this ties the block to the very child the
    // link started.
    EXPECT_EQ(m_link.Block()->engineWindow, static_cast<uint64_t>(m_link.EnginePid()));
    EXPECT_EQ(platform::InstanceLock::HolderPid(NOTEPUMP_INSTANCE_LOCK), m_link.EnginePid())
        << "the engine's lock keeps its pid";
    EXPECT_TRUE(m_link.midiAvailable.load());
    ASSERT_TRUE(m_link.StopMidiEngine());
    EXPECT_EQ(m_link.EngineExitCode(), -1) << "the process object is released with the link";
    ConsoleEndpoint().Close();
    ExpectNothingNamedLeft(0);
}

TEST_F(MidiLinkTest, SendShortLeavesOnTheSlotsChannelOnly)
{
    miditest::JackMidiPeer& peer = Peer("peer", {"USB MIDI 1"});
    // The literal is split after \x0B because a hex escape takes every hex digit that follows:
    // written in one piece, \x0B3 would be a single escape and the channel would be lost.
    SetPorts(m_link.pendingOutputs, "USB MIDI 1\x0B"
                                    "3\r\n");
    ASSERT_TRUE(Start());
    const MidiCommandReply open = m_link.Send(MIDICMD_OPEN_OUTPUTS);
    ASSERT_TRUE(open.answered);
    EXPECT_EQ(open.result, 1);
    EXPECT_EQ(m_link.Block()->outputPorts.slots[0].opened, 1);
    EXPECT_EQ(m_link.Block()->outputsIncomplete, 0);
    // Channels 0 and 17 send nothing; then channel 3 turns 0x90 into 0x92. A command with a
    // reply after each post makes sure the engine has taken the post before the channel changes.
    for (int32_t channel : {0, 17}) {
        m_link.Block()->outputPorts.slots[0].midiChannel = channel;
        ASSERT_TRUE(m_link.Post(MIDICMD_SEND_SHORT, 0x7F3C90));
        ASSERT_TRUE(m_link.Send(MIDICMD_OUTPUTS_COMPLETE).answered);
    }
    m_link.Block()->outputPorts.slots[0].midiChannel = 3;
    // The packed value holds the status in its lowest byte: 0x7F3C90 is 90 3C 7F on the wire. The
    // slot's channel is 1-based, so channel 3 adds 2 to the status.
    ASSERT_TRUE(m_link.Post(MIDICMD_SEND_SHORT, 0x7F3C90));
    ASSERT_TRUE(peer.WaitForBytes(0, {0x92, 0x3C, 0x7F}, 5000)) << miditest::HexBytes(peer.Received(0));
    // Compares everything received, so a byte sent for channel 0 or 17 would show up in front of
    // the expected three.
    EXPECT_EQ(miditest::HexBytes(peer.Received(0)), "92 3C 7F") << "the channels outside 1..16 sent nothing";
}

TEST_F(MidiLinkTest, ANoteIntoAnOpenInputIsOnePost)
{
    miditest::JackMidiPeer& peer = Peer("keys", {}, {"Keys"});
    SetPorts(m_link.pendingInputs, "keys\r\n");  // names match without regard to case
    ASSERT_TRUE(Start());
    ASSERT_EQ(m_link.Send(MIDICMD_OPEN_INPUTS).result, 1);
    EXPECT_EQ(m_link.Send(MIDICMD_INPUTS_COMPLETE).result, 1);
    // A JACK port passes nothing on until it is connected, so the note has to wait until the
    // engine's connection shows at the peer.
    ASSERT_TRUE(platform::WaitPumping(5000, [&] { return peer.SourceConnections(0) > 0; }));
    peer.Send(0, {0x90, 0x40, 0x7F});
    ASSERT_TRUE(WaitIn(1));
    peer.Send(0, {0x80, 0x40, 0x00});  // the marker: whatever came before it came once
    ASSERT_TRUE(WaitIn(2));
    // The bytes 90 40 7F arrive packed as 0x7F4090. A doubled note would stand between the two
    // entries and break the comparison.
    EXPECT_EQ(In(), (std::vector<uint32_t>{0x7F4090, 0x004080}));
}

TEST_F(MidiLinkTest, TwoSlotsOnOneDeviceLeaveTheOutputsIncomplete)
{
    Peer("peer", {"USB MIDI 1"});
    SetPorts(m_link.pendingOutputs, "USB MIDI 1\x0B"
                                    "1\r\nUSB MIDI 1\x0B"
                                    "2");
    ASSERT_TRUE(Start());
    // The first slot takes the device, so opening still answers 1; the second finds it in use and
    // stays closed, which only outputsIncomplete and MIDICMD_OUTPUTS_COMPLETE report.
    EXPECT_EQ(m_link.Send(MIDICMD_OPEN_OUTPUTS).result, 1);
    EXPECT_EQ(m_link.Block()->outputsIncomplete, 1);
    EXPECT_EQ(m_link.Block()->outputPorts.slots[0].opened, 1);
    EXPECT_EQ(m_link.Block()->outputPorts.slots[1].opened, 0);
    const MidiCommandReply complete = m_link.Send(MIDICMD_OUTPUTS_COMPLETE);
    EXPECT_TRUE(complete.answered);
    EXPECT_EQ(complete.result, 0);
}

TEST_F(MidiLinkTest, NoOutputConfiguredOpensNothingAndIsComplete)
{
    Peer("peer", {"USB MIDI 1"});
    ASSERT_TRUE(Start());
    const MidiCommandReply open = m_link.Send(MIDICMD_OPEN_OUTPUTS);
    // The result 0 is also what a timeout gives, so answered is what tells "nothing opened" from
    // "no reply".
    EXPECT_TRUE(open.answered);
    EXPECT_EQ(open.result, 0);
    EXPECT_EQ(m_link.Send(MIDICMD_OUTPUTS_COMPLETE).result, 1);
}

TEST_F(MidiLinkTest, AMissingFirstDeviceLeavesTheOthersSending)
{
    miditest::JackMidiPeer& a = Peer("pa", {"A"});
    miditest::JackMidiPeer& b = Peer("pb", {"B"});
    SetPorts(m_link.pendingOutputs, "Gone\x0B"
                                    "1\r\nA\x0B"
                                    "2\r\nB\x0B"
                                    "16");
    ASSERT_TRUE(Start());
    // The result is not a count: two of the three slots open here and it is still 1.
    EXPECT_EQ(m_link.Send(MIDICMD_OPEN_OUTPUTS).result, 1);
    EXPECT_EQ(m_link.Block()->outputsIncomplete, 1);
    // 0x6465B0 is B0 65 64. One post goes to each open slot on that slot's own channel: channel 2
    // makes B1 for A, channel 16 makes BF for B.
    ASSERT_TRUE(m_link.Post(MIDICMD_SEND_SHORT, 0x6465B0));
    EXPECT_TRUE(a.WaitForBytes(0, {0xB1, 0x65, 0x64}, 5000)) << miditest::HexBytes(a.Received(0));
    EXPECT_TRUE(b.WaitForBytes(0, {0xBF, 0x65, 0x64}, 5000)) << miditest::HexBytes(b.Received(0));
    EXPECT_EQ(m_link.Send(MIDICMD_RESET_OUTPUTS).result, 1);
}

TEST_F(MidiLinkTest, ListsAndCountsLeaveTheEnginesOwnPortsOut)
{
    Peer("peer", {"Out A", "Microsoft GS Wavetable Synth"}, {"In A"});
    SetPorts(m_link.pendingOutputs, "Out A\x0B"
                                    "1");
    SetPorts(m_link.pendingInputs, "In A");
    ASSERT_TRUE(Start());
    // The ports are opened before listing so that the engine's own JACK ports exist and would
    // appear in the lists if they were not left out.
    ASSERT_EQ(m_link.Send(MIDICMD_OPEN_OUTPUTS).result, 1);
    ASSERT_EQ(m_link.Send(MIDICMD_OPEN_INPUTS).result, 1);
    EXPECT_EQ(m_link.Send(MIDICMD_LIST_OUTPUTS).result, 1);
    EXPECT_EQ(m_link.Send(MIDICMD_LIST_INPUTS).result, 1);
    MidiEngineSharedBlock* block = m_link.Block();
    ASSERT_EQ(block->outputNameCount, 2) << "the list keeps the excluded name";
    EXPECT_STREQ(block->outputNames[0], "Out A");
    EXPECT_STREQ(block->outputNames[1], "Microsoft GS Wavetable Synth");
    ASSERT_EQ(block->inputNameCount, 1);
    EXPECT_STREQ(block->inputNames[0], "In A");
    // The synth's name is listed but not counted, so two listed outputs count as 1; with the one
    // input the device count is 2.
    EXPECT_EQ(m_link.Send(MIDICMD_COUNT_OUTPUTS).result, 1);
    EXPECT_EQ(m_link.Send(MIDICMD_COUNT_INPUTS).result, 1);
    EXPECT_EQ(m_link.Send(MIDICMD_COUNT_DEVICES).result, 2);
    const MidiCommandReply closed = m_link.Send(MIDICMD_CLOSE_OUTPUTS);
    EXPECT_EQ(closed.result, 1);
    EXPECT_EQ(block->outputPorts.slots[0].opened, 0);
    EXPECT_EQ(m_link.Send(MIDICMD_OUTPUTS_COMPLETE).result, 1) << "closed: counts 0 and 0";
}

TEST_F(MidiLinkTest, AnUnansweredCommandFailsAndStopEndsTheEngineByItsPid)
{
    ASSERT_TRUE(Start());
    // Shortened only after the start, so the test does not sit through the default 2000 ms for a
    // reply that cannot come.
    m_link.SetCommandTimeoutMs(300);
    // SIGSTOP leaves the process alive but unable to read its port, so both the command and the
    // later QUIT stay unhandled and the stop has to fall back on the pid.
    ASSERT_EQ(kill(m_link.EnginePid(), SIGSTOP), 0);
    const MidiCommandReply reply = m_link.Send(MIDICMD_COUNT_DEVICES);
    EXPECT_FALSE(reply.answered);
    EXPECT_EQ(reply.result, 0);
    // Saved now because stopping releases the process object and with it the pid.
    const pid_t pid = m_link.EnginePid();
    ASSERT_TRUE(m_link.StopMidiEngine());
    // Signal 0 only probes. A child that has ended but was not waited for would still answer 0, so
    // this also shows that the engine was reaped.
    EXPECT_NE(kill(pid, 0), 0) << "the engine that ignored QUIT is gone";
    ConsoleEndpoint().Close();
    ExpectNothingNamedLeft(0);
}

TEST_F(MidiLinkTest, AKilledEngineLeavesNothingNamedAfterStop)
{
    ASSERT_TRUE(Start());
    // SIGKILL gives the engine no chance to remove its port or clear anything up, so whatever is
    // gone afterwards was removed by the link.
    ASSERT_EQ(kill(m_link.EnginePid(), SIGKILL), 0);
    EXPECT_TRUE(m_link.StopMidiEngine());
    ConsoleEndpoint().Close();
    ExpectNothingNamedLeft(0);
}

TEST_F(MidiLinkTest, AnEngineThatNeverSignalsFailsTheStart)
{
    const std::string script = OwnRuntimeFolders() + "/silent-engine";
    {
        // The inner scope closes the stream before the start: the text must be flushed, and Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream out(script);
        // The sleep outlasts the 3000 ms ready wait, so the start fails by timeout and not by the
        // engine's end. With exec the sleep keeps the pid the link started, so stopping that pid
        // leaves no orphan.
        out << "#!/bin/sh\nexec sleep 30\n";
    }
    chmod(script.c_str(), 0700);
    m_link.SetProgramPath(script);
    EXPECT_FALSE(Start());
    EXPECT_FALSE(m_link.Running());
    EXPECT_FALSE(m_link.midiAvailable.load());
    EXPECT_FALSE(platform::SharedMemory::Exists(BREVANTOR_MIDI_ENGINE_MAP_BUFFER));
}

// An engine that dies during its start (here killed once its port is bound, before it signals)
// fails the start, and the port it left goes with the failed start.
TEST_F(MidiLinkTest, AnEngineKilledDuringItsStartLeavesNoPortBehind)
{
    const std::string port = platform::ObjectPath(NOTEPUMP_WND_NAME, ".port");
    const std::string bound = OwnRuntimeFolders() + "/dying-engine.bound";
    const std::string script = OwnRuntimeFolders() + "/dying-engine";
    {
        std::ofstream out(script);
        // The exec keeps Python on the pid the link watches. The script binds the engine's port,
        // then creates the marker file, then kills itself; a bound socket file stays on disk after
        // its process dies.
        out << "#!/bin/sh\nexec /usr/bin/python3 -c '\n"
               "import os, signal, socket, sys\n"
               "port = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)\n"
               "port.bind(sys.argv[1])\n"
               "open(sys.argv[2], \"w\").close()\n"
               "os.kill(os.getpid(), signal.SIGKILL)\n"
               "' '"
            << port << "' '" << bound << "'\n";
    }
    chmod(script.c_str(), 0700);
    m_link.SetProgramPath(script);
    EXPECT_FALSE(Start());
    struct stat st {};
    // The marker proves that the port was bound. Without this check the test could pass with a
    // script that failed early and left no port to remove.
    EXPECT_EQ(lstat(bound.c_str(), &st), 0) << "the engine never bound its port";
    EXPECT_FALSE(m_link.Running());
    EXPECT_FALSE(m_link.midiAvailable.load());
    ConsoleEndpoint().Close();
    ExpectNothingNamedLeft(0);
}

TEST_F(MidiLinkTest, AStaleEngineIsStoppedByThePidOfItsLock)
{
    ASSERT_TRUE(Start());
    const pid_t pid = m_link.EnginePid();
    // A second link in the same place, as after a console that died: the first engine is stale.
    MidiEngineLink second;
    // The second link has no child of its own and finds the engine only through the instance lock.
    EXPECT_TRUE(second.KillStaleMidiEngine());
    EXPECT_FALSE(platform::InstanceLock::IsHeld(NOTEPUMP_INSTANCE_LOCK));
    // The engine is a child of this process, so its pid may still answer signal 0 until m_link has
    // waited for it. Only both conditions together would mean that it still runs.
    EXPECT_NE(kill(pid, 0) == 0 && m_link.EngineAlive(), true);
    // Still true with the engine gone, because the first link has its block and event to release.
    EXPECT_TRUE(m_link.StopMidiEngine());
    EXPECT_TRUE(second.KillStaleMidiEngine()) << "nothing left to stop";
}

TEST(MidiEndpoint, ALateReplyNeverAnswersALaterCommand)
{
    ASSERT_FALSE(OwnRuntimeFolders().empty());
    MidiConsoleEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(777001));
    const std::string port = MidiEndpointPortName(777001);
    // Arms sequence 5 before anything is posted; the reply that follows carries sequence 4 and
    // must not satisfy it.
    endpoint.ArmReply(5);
    ASSERT_TRUE(platform::MessagePort::Post(port, {WM_MIDI_ENGINE, MidiEngineWParam(MIDIMSG_COMMAND_REPLY, 4), 1}));
    // Starts at a value no reply here carries, so the final 0 can only have come from the second
    // reply.
    int32_t result = -1;
    EXPECT_FALSE(endpoint.WaitReply(5, 300, &result));
    EXPECT_EQ(endpoint.repliesDropped.load(), 1u);
    ASSERT_TRUE(platform::MessagePort::Post(port, {WM_MIDI_ENGINE, MidiEngineWParam(MIDIMSG_COMMAND_REPLY, 5), 0}));
    // Waits for the same sequence without arming it again: neither the dropped reply nor the
    // expired wait has used up the arming.
    EXPECT_TRUE(endpoint.WaitReply(5, 5000, &result));
    EXPECT_EQ(result, 0);
    endpoint.Close();
    EXPECT_FALSE(PortFileExists(port));
}

TEST(MidiEndpoint, HandsEachMessageToItsReceiver)
{
    ASSERT_FALSE(OwnRuntimeFolders().empty());
    MidiConsoleEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(777002));
    std::atomic<uint64_t> shortIn{0}, transfer{0}, transferParam{0};
    endpoint.SetShortInHandler([&](uint64_t, uint64_t lParam) { shortIn = lParam; });
    endpoint.SetShowTransferResultHandler([&](uint64_t wParam, uint64_t lParam) {
        // Stored before transfer, because the wait below watches transfer: once that is nonzero,
        // the parameter is already in place.
        transferParam = lParam;
        transfer = wParam;
    });
    const std::string port = MidiEndpointPortName(777002);
    ASSERT_TRUE(platform::MessagePort::Post(port, {WM_MIDI_ENGINE, MIDIMSG_SHORT_IN, 0x7F3C92}));
    ASSERT_TRUE(platform::MessagePort::Post(port, {WM_SHOW_TRANSFER_RESULT, 0x2083, 8331}));
    ASSERT_TRUE(platform::WaitPumping(5000, [&] { return shortIn != 0 && transfer != 0; }));
    EXPECT_EQ(shortIn.load(), 0x7F3C92u);
    EXPECT_EQ(transfer.load(), 0x2083u);
    EXPECT_EQ(transferParam.load(), 8331u);
}

// OpenMidiPorts over the show's MIDI mode and port texts.
struct OpenRow {
    const char* label;
    int32_t mode;
    const char* outputs;
    const char* inputs;
    // The two lowest bits repeat the show's mode, for example 0x15 for mode 1 and 0x0A for mode 2.
    // When one of two inputs stays closed, 0x20 is added and 0x0A becomes 0x2A.
    int32_t flags;
    // Only the link's own bits; the test adds the foreign bit 0x8000 itself.
    uint64_t statusWord;
    // The exact sequence of boxes, with the output warning ahead of the input warning when both
    // appear.
    std::vector<std::string> boxes;
};

class OpenPortsTest : public MidiLinkTest, public ::testing::WithParamInterface<OpenRow> {};

TEST_P(OpenPortsTest, SetsTheStatusAndWarnsAsTheShowAsks)
{
    const OpenRow& row = GetParam();
    Peer("peer", {"USB MIDI 1"}, {"Keys"});
    ASSERT_TRUE(Start());
    SetupShow setup{};
    std::snprintf(setup.midiOutputPorts, sizeof setup.midiOutputPorts, "%s", row.outputs);
    std::snprintf(setup.midiInputPorts, sizeof setup.midiInputPorts, "%s", row.inputs);
    setup.endlessEncoderMode = 2;
    m_link.LoadMidiPortListsFromShow(setup);
    EXPECT_EQ(m_link.endlessEncoderMode, 2);
    // Values other than the reset ones, so that the 1 and 0 expected below show that opening
    // really reset the encoder state.
    m_link.encoder.stepMultiplier[3] = 64;
    m_link.encoder.customStep[3] = 1;
    // STATUS_MIDI_OUT plays a bit left from an earlier failure, which opening has to clear; 0x8000
    // stands for a bit that the link does not own.
    m_link.statusWord = STATUS_MIDI_OUT | 0x8000;
    // True in every row, even when nothing opens or the mode is 0, so the outcome has to be read
    // from the flags, the status word and the boxes.
    EXPECT_TRUE(m_link.OpenMidiPorts(row.mode));
    EXPECT_EQ(m_link.StatusFlags(), row.flags);
    EXPECT_EQ(m_link.statusWord.load(), row.statusWord | 0x8000) << "other bits of the word stay";
    EXPECT_EQ(Boxes(), row.boxes);
    EXPECT_EQ(m_link.encoder.stepMultiplier[3], 1);
    EXPECT_EQ(m_link.encoder.customStep[3], 0);
    EXPECT_TRUE(m_link.CloseMidiPorts());
    EXPECT_EQ(m_link.StatusFlags(), 0);
    EXPECT_EQ(m_link.statusWord.load(), 0x8000u);
    EXPECT_EQ(m_link.Block()->outputPorts.slots[0].opened, 0);
}

// The labels become part of the test names, so each must be unique and made of letters and digits
// only. In OneOfTwoInputsOpens both lines name the same device, which only one slot can hold.
INSTANTIATE_TEST_SUITE_P(
    Rows, OpenPortsTest,
    ::testing::Values(
        OpenRow{"OutputOpens",
                1,
                "USB MIDI 1\x0B"
                "3\r\n",
                "",
                0x15,
                STATUS_MIDI_ON,
                {}},
        OpenRow{"NoOutputMatches",
                1,
                "Other\x0B"
                "3\r\n",
                "",
                0x01,
                0,
                {"warn:    NO MIDI OUT !"}},
        OpenRow{"InputOpens", 2, "", "Keys\r\n", 0x0A, STATUS_MIDI_ON, {}},
        OpenRow{"OneOfTwoInputsOpens", 2, "", "Keys\r\nKeys", 0x2A, STATUS_MIDI_ON, {}},
        OpenRow{"NoInputMatches", 2, "", "Pads", 0x02, 0, {"warn:    NO MIDI IN !"}},
        OpenRow{"BothWithoutDevices", 3, "X", "Y", 0x03, 0, {"warn:    NO MIDI OUT !", "warn:    NO MIDI IN !"}},
        // Only the two enabling bits of the show's mode are taken: the others are the link's own.
        OpenRow{"ModeMaskedToItsTwoBits",
                0xFF,
                "USB MIDI 1\x0B"
                "3\r\n",
                "Keys\r\n",
                0x1F,
                STATUS_MIDI_ON,
                {}},
        OpenRow{"ModeOff",
                0,
                "USB MIDI 1\x0B"
                "3",
                "Keys",
                0x00,
                0,
                {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MidiLinkTest, NothingOpensWhileMidiIsNotAvailable)
{
    Peer("peer", {"USB MIDI 1"});
    ASSERT_TRUE(Start());
    // Written straight into the block, since the pending lists are copied only when the engine
    // starts.
    SetPorts(m_link.Block()->outputPorts, "USB MIDI 1\x0B"
                                          "3");
    // Cleared after the start, which sets it. The engine runs and the device matches, so this flag
    // alone keeps the port closed.
    m_link.midiAvailable = false;
    EXPECT_TRUE(m_link.OpenMidiPorts(1));
    EXPECT_EQ(m_link.StatusFlags(), 0);
    EXPECT_EQ(m_link.Block()->outputPorts.slots[0].opened, 0);
}

// What the console reads of the engine's lists stays inside the block's fields.
struct ListedRow {
    const char* label;
    int32_t portCount;
    int32_t listedCount;
    int matchAt;  // the listed index that holds the slot's name, -1 none
    bool expected;
};

class ListedNamesTest : public ::testing::TestWithParam<ListedRow> {};

TEST_P(ListedNamesTest, TheBlocksCountsAreClamped)
{
    const ListedRow& row = GetParam();
    MidiEngineSharedBlock block{};
    // Gives the slots names that are not in the list, so a match can come only from slot 3,
    // renamed below.
    for (int k = 0; k < MIDI_PORT_SLOTS; ++k)
        std::snprintf(block.outputPorts.slots[k].deviceName, MIDI_PORT_NAME_BYTES, "slot %d", k);
    // The last slot's name is the one listed: a count that reads past four slots would find it.
    std::snprintf(block.outputPorts.slots[3].deviceName, MIDI_PORT_NAME_BYTES, "USB MIDI 1");
    block.outputPorts.count = row.portCount;
    // Every listed name fills its whole field without a terminator, but the matching one.
    std::memset(block.outputNames, 'Z', sizeof block.outputNames);
    // Written in lower case against the slot's "USB MIDI 1", so each matching row also depends on
    // ignoring case.
    if (row.matchAt >= 0)
        std::snprintf(block.outputNames[row.matchAt], MIDI_LISTED_NAME_BYTES, "usb midi 1");
    block.outputNameCount = row.listedCount;
    EXPECT_EQ(MidiListedNameMatches(block.outputPorts, block.outputNameCount, block.outputNames), row.expected);
}

// Index 31 is the last listed name: a count of 32 reaches it, 1000 is cut to 32 and reaches it
// too, 31 stops one short, and -3 becomes 0 and reads none. A port count of 9 is cut to 4 and
// still covers slot 3, while 3 leaves that slot out.
INSTANTIATE_TEST_SUITE_P(
    Rows, ListedNamesTest,
    ::testing::Values(ListedRow{"Listed", 4, 32, 31, true}, ListedRow{"CountAbove32", 4, 1000, 31, true},
                      ListedRow{"NotYetListed", 4, 31, 31, false}, ListedRow{"NegativeCount", 4, -3, 0, false},
                      ListedRow{"PortCountAbove4", 9, 32, 0, true}, ListedRow{"PortCountShort", 3, 32, 0, false},
                      ListedRow{"Unterminated", 4, 32, -1, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
