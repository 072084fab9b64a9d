// DrivexO driven as the console drives it, on a simulated Open DMX interface: what it does to the
// device is read back from the simulated device's call log and decoded into DMX frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "engines/dmxpro/UsbEngineTestFixture.h"
#include "engines/opendmx/OpenDmxTiming.h"

namespace {

using namespace usbtest;
using ftdi::OpenDmxStream;
using ftdi::RebuildOpenDmxStream;

// In milliseconds: room for 100 frames at one every 50 ms, so a slow machine does not fail a wait.
constexpr int FRAME_WAIT_MS = 5000;

// The device count selects the case: one for normal running, two to make PROBE fail, none to make
// OPEN fail.
FtdiSimulationScript OpenDmxBus(int devices = 1)
{
    return ScriptWithDevices(devices, ftdi::FtdiChipType::Ft232BM);
}

class DrivexOTest : public UsbEngineTest {
protected:
    // wrapper holds the words of a command the engine is run under; empty starts it directly.
    void StartOpenDmx(const FtdiSimulationScript& script = OpenDmxBus(), const std::vector<std::string>& wrapper = {})
    {
        StartEngine("DrivexO", script, wrapper);
    }

    // The engine started, its interface opened and the frame thread sending.
    void StartSendingFrames(const FtdiSimulationScript& script = OpenDmxBus())
    {
        // A failed ASSERT ends only this helper, not the test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        StartOpenDmx(script);
        ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
        ASSERT_EQ(Command(ENGINE_CMD_START), 1) << m_site.EngineLog();
    }

    // Waits until frames carrying levels are on the line, then returns the stream from the first
    // of them on.
    OpenDmxStream WaitForFramesWith(const std::vector<uint8_t>& levels, size_t count)
    {
        // Decoded frames include the start code, so 512 levels are compared as 513 slots.
        const std::vector<uint8_t> wanted = WithStartCode(levels);
        OpenDmxStream found;
        // The condition decodes the whole log afresh at each look and replaces found. After a
        // timeout found holds what the last look gave, perhaps nothing, so callers check the frame
        // count themselves.
        m_rig.WaitForCalls(
            [&](const std::vector<FtdiLoggedCall>& calls) {
                const OpenDmxStream stream = RebuildOpenDmxStream(calls);
                auto first = std::find_if(stream.frames.begin(), stream.frames.end(),
                                          [&](const ftdi::OpenDmxFrame& f) { return f.slots == wanted; });
                // Runs to the end of the log without looking at later slots: a frame after the
                // first match may carry other levels, and a test that cares has to compare them.
                found.frames.assign(first, stream.frames.end());
                return found.frames.size() >= count;
            },
            FRAME_WAIT_MS);
        return found;
    }
};

TEST_F(DrivexOTest, OpenSetsTheLineUpFor250kbaudWithTwoStopBitsInTheDesignedOrder)
{
    StartOpenDmx();
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    const std::vector<std::string> expected = {
        "Open(0)",   // the first device
        "Purge(3)",  // receive and transmit buffers
        "ResetDevice()",
        "SetDivisor(12)",                 // 3 MHz / 12 = 250 kbaud
        "SetDataCharacteristics(8,2,0)",  // 8 data bits, 2 stop bits, no parity
        "SetFlowControl(0)",
        "ClearRts()",
        "Purge(3)",
    };
    // The list is compared whole. OPEN also starts the frame thread, which must leave the device
    // alone until START.
    EXPECT_EQ(CallTexts(ftdi::CallsFrom(m_rig.Calls(), "Open")), expected);
}

TEST_F(DrivexOTest, FramesCarryTheConsoleLevelsAfterABreakAndMarkOfAtLeastTheSetTimes)
{
    ASSERT_NO_FATAL_FAILURE(StartSendingFrames());
    const std::vector<uint8_t> levels = enginetest::DistinctLevels(3);
    m_site.SendFrame(levels);

    const OpenDmxStream stream = WaitForFramesWith(levels, 4);
    ASSERT_GE(stream.frames.size(), 4u) << m_site.EngineLog();
    // Zero means no frame has been seen yet, so the first one is not checked against a
    // predecessor.
    uint64_t previousWriteEnd = 0;
    for (const ftdi::OpenDmxFrame& frame : stream.frames) {
        ASSERT_EQ(frame.slots.size(), 513u);
        EXPECT_EQ(frame.slots, WithStartCode(levels));
        EXPECT_GE(frame.breakNs, DEFAULT_BREAK_US * 1000u);
        EXPECT_GE(frame.markAfterBreakNs, DEFAULT_MAB_US * 1000u);
        // A frame leaves the chip whole before the next break.
        if (previousWriteEnd != 0) {
            // The slots start leaving when the mark ends. 513 slots of 11 bits at 250 kbaud take
            // 513 * 11 * 4 us = 22.572 ms, and a break begun sooner would cut the frame off.
            EXPECT_GE(frame.breakStartNs, previousWriteEnd + opendmx::OPEN_DMX_FRAME_WIRE_NS);
        }
        // Break start plus break plus mark is the moment the slots of this frame are handed to the
        // chip.
        previousWriteEnd = frame.breakStartNs + frame.breakNs + frame.markAfterBreakNs;
    }
}

TEST_F(DrivexOTest, BreakAndMarkAfterBreakChangesTakeEffectAtTheNextFrames)
{
    ASSERT_NO_FATAL_FAILURE(StartSendingFrames());
    // Both times are set before the levels are sent, so each frame from the first one with these
    // levels on must already show them. The commands take microseconds and the stream counts
    // nanoseconds: 1500 becomes 1'500'000.
    ASSERT_EQ(Command(ENGINE_CMD_SET_BREAK, 1500), 1);
    ASSERT_EQ(Command(ENGINE_CMD_SET_MAB, 700), 1);
    const std::vector<uint8_t> levels = enginetest::DistinctLevels(4);
    m_site.SendFrame(levels);
    const OpenDmxStream stream = WaitForFramesWith(levels, 2);
    ASSERT_GE(stream.frames.size(), 2u) << m_site.EngineLog();
    for (const ftdi::OpenDmxFrame& frame : stream.frames) {
        EXPECT_GE(frame.breakNs, 1'500'000u);
        EXPECT_GE(frame.markAfterBreakNs, 700'000u);
    }
    // The new times are the ones the console reads back.
    ASSERT_EQ(Command(ENGINE_CMD_READ_PARAMS), 1);
    EXPECT_EQ(m_site.Block().dmxInit.breakTime, 1500);
    EXPECT_EQ(m_site.Block().dmxInit.markAfterBreak, 700);
}

TEST_F(DrivexOTest, TheFrameRateCommandLeavesTheLineAtOneFrameEvery50Milliseconds)
{
    ASSERT_NO_FATAL_FAILURE(StartSendingFrames());
    // Both rates are accepted with 1 yet change nothing. If 44 were obeyed, the period would be
    // about 22.7 ms and the check below would fail.
    ASSERT_EQ(Command(ENGINE_CMD_SET_RATE, 10), 1);
    ASSERT_EQ(Command(ENGINE_CMD_SET_RATE, 44), 1);
    const std::vector<uint8_t> levels = enginetest::DistinctLevels(5);
    m_site.SendFrame(levels);
    const OpenDmxStream stream = WaitForFramesWith(levels, 6);
    ASSERT_GE(stream.frames.size(), 6u);
    // The timer never fires early; only the first frame may have been late.
    const auto& f = stream.frames;
    // Six frames span five periods. At 50 ms that is 250 ms; a first frame 40 ms late leaves 210
    // ms, a mean of 42 ms, which still passes the limit of 40.
    const double meanPeriodMs = (f.back().breakStartNs - f.front().breakStartNs) / 1e6 / (f.size() - 1);
    EXPECT_GT(meanPeriodMs, 40.0);
}

TEST_F(DrivexOTest, LevelsSentWhileTheEngineReportsAFailureDoNotReachTheLine)
{
    // Two interfaces: PROBE fails and leaves the engine's status at "probe failed".
    ASSERT_NO_FATAL_FAILURE(StartSendingFrames(OpenDmxBus(2)));
    const std::vector<uint8_t> before = enginetest::DistinctLevels(6);
    m_site.SendFrame(before);
    // Seeing these levels on the line first proves that output works before the failure is
    // provoked.
    ASSERT_FALSE(WaitForFramesWith(before, 1).frames.empty());

    // The failed PROBE leaves the device and its frame thread running; only the engine's status
    // changes, and SendLevels refuses new levels because of it.
    ASSERT_EQ(Command(ENGINE_CMD_PROBE), 0);
    const std::vector<uint8_t> refused = enginetest::DistinctLevels(7);
    m_site.SendFrame(refused);
    // READ_PARAMS clears the status again; levels after it go out.
    ASSERT_EQ(Command(ENGINE_CMD_READ_PARAMS), 1);
    const std::vector<uint8_t> after = enginetest::DistinctLevels(8);
    m_site.SendFrame(after);
    ASSERT_FALSE(WaitForFramesWith(after, 1).frames.empty()) << m_site.EngineLog();

    // Decoded from the whole log, so a refused frame is found wherever it stands between the other
    // two.
    const OpenDmxStream stream = RebuildOpenDmxStream(m_rig.Calls());
    EXPECT_TRUE(std::none_of(stream.frames.begin(), stream.frames.end(),
                             [&](const ftdi::OpenDmxFrame& f) { return f.slots == WithStartCode(refused); }));
}

TEST_F(DrivexOTest, CloseStopsTheFramesAndReleasesTheDevice)
{
    ASSERT_NO_FATAL_FAILURE(StartSendingFrames());
    m_site.SendFrame(enginetest::DistinctLevels(9));
    ASSERT_FALSE(WaitForFramesWith(enginetest::DistinctLevels(9), 1).frames.empty());
    ASSERT_EQ(Command(ENGINE_CMD_CLOSE), 1);
    // Starting at a Write skips the two Purge calls that OPEN makes, so the Purge found here
    // belongs to the time after frames began.
    const std::vector<FtdiLoggedCall> atClose = ftdi::CallsFrom(CallsFrom(m_rig.Calls(), "Write"), "Purge");
    ASSERT_GE(atClose.size(), 2u);
    EXPECT_EQ(CallTexts({atClose.begin(), atClose.begin() + 2}), (std::vector<std::string>{"Purge(3)", "Close()"}));
    // A second CLOSE finds nothing to close.
    EXPECT_EQ(Command(ENGINE_CMD_CLOSE), 0);
    // Counted after both CLOSE commands, so that any later call to the device shows as a larger
    // number.
    const size_t callsAfterClose = m_rig.Calls().size();
    m_site.SendFrame(enginetest::DistinctLevels(10));
    // Its answer shows that the engine still serves commands after CLOSE, so the unchanged call
    // count is not that of a dead process.
    EXPECT_EQ(Command(ENGINE_CMD_CHANNEL_COUNT), 1);
    EXPECT_EQ(m_rig.Calls().size(), callsAfterClose) << "nothing touches the device after CLOSE";
}

TEST_F(DrivexOTest, ASecondOpenWhileFramesRunRestartsThemOnAFreshEmptyFrame)
{
    ASSERT_NO_FATAL_FAILURE(StartSendingFrames());
    m_site.SendFrame(enginetest::DistinctLevels(11));
    ASSERT_FALSE(WaitForFramesWith(enginetest::DistinctLevels(11), 1).frames.empty());
    // This OPEN ends the running frame thread and closes the device before opening it again, so
    // START has to follow before frames flow.
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1);
    ASSERT_EQ(Command(ENGINE_CMD_START), 1);
    const OpenDmxStream zeros = WaitForFramesWith(std::vector<uint8_t>(512, 0), 2);
    EXPECT_GE(zeros.frames.size(), 2u);
    // Exactly one frame thread writes: no two breaks overlap.
    const OpenDmxStream stream = RebuildOpenDmxStream(m_rig.Calls());
    EXPECT_EQ(stream.writesWithoutBreak, 0u);
}

TEST_F(DrivexOTest, StartWithoutAnOpenInterfaceFails)
{
    StartOpenDmx(OpenDmxBus(0));
    // With no device on the bus the driver's Open fails and no frame thread is started.
    // StartFrames does not test the device itself: its 0 comes from the sender refusing to start
    // the timer.
    EXPECT_EQ(Command(ENGINE_CMD_OPEN), 0);
    EXPECT_EQ(Command(ENGINE_CMD_START), 0);
}

TEST_F(DrivexOTest, AFailedStepOfOpenGivesTheDeviceBack)
{
    FtdiSimulationScript script = OpenDmxBus();
    script.failures.push_back(Failing("SetDivisor"));
    StartOpenDmx(script);
    EXPECT_EQ(Command(ENGINE_CMD_OPEN), 0);
    const std::vector<std::string> tail = CallTexts(ftdi::CallsFrom(m_rig.Calls(), "SetDivisor"));
    // The chain of set-up steps stops at the first failure, so SetDataCharacteristics and the
    // steps after it are absent, and the clean-up follows at once.
    EXPECT_EQ(tail, (std::vector<std::string>{"SetDivisor(12) failed", "Purge(3)", "Close()"}));
}

TEST_F(DrivexOTest, TheInfoTextSaysWhenFrameTimingIsOnlyBestEffort)
{
    // Without the right to real-time scheduling, the frame thread runs as an ordinary thread.
    const std::vector<std::string> withoutRealTime = {"setpriv",    "--bounding-set", "-sys_nice",
                                                      "--inh-caps", "-sys_nice",      "--"};
    // Tries the same options on the harmless program true. The list ends in "--", so the next word
    // is taken as the program to run.
    std::vector<std::string> probe = withoutRealTime;
    probe.push_back("true");
    if (enginetest::RunToEnd(probe) != 0)
        GTEST_SKIP() << "setpriv cannot drop CAP_SYS_NICE here";
    StartOpenDmx(OpenDmxBus(), withoutRealTime);
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1);
    // Asked for after OPEN, because the note is added only while the frame thread runs.
    const std::string info = m_site.ShowInfo();
    EXPECT_NE(info.find("best effort"), std::string::npos) << info;
    EXPECT_NE(m_site.EngineLog().find("no real-time scheduling"), std::string::npos);
}

using DrivexOWithEnginectl = EnginectlOnSimulatedBus;

TEST_F(DrivexOWithEnginectl, TheLevelsEnginectlWritesReachTheLine)
{
    // RunEnginectl hands back the call log of the run, so the frames are decoded once, without
    // waiting.
    const OpenDmxStream stream = RebuildOpenDmxStream(RunEnginectl("DrivexO", OpenDmxBus()));
    std::vector<std::vector<uint8_t>> frames;
    for (const ftdi::OpenDmxFrame& frame : stream.frames) {
        frames.push_back(frame.slots);
        // Checked on each decoded frame, whatever its levels; the factor 1000 turns microseconds
        // into nanoseconds.
        EXPECT_GE(frame.breakNs, BREAK_US * 1000u);
        EXPECT_GE(frame.markAfterBreakNs, MAB_US * 1000u);
    }
    ExpectTheWrittenLevels(frames);
}

}  // namespace
