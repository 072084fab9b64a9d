// DrivexU driven as the console drives it, on a simulated FT232R USB-DMX cable.
#include <gtest/gtest.h>

#include "engines/dmxpro/ProWidgetProtocol.h"
#include "engines/dmxpro/UsbEngineTestFixture.h"

namespace {

using namespace usbtest;

// Runs DrivexU against the simulated cable. StartCable defaults to one device, so a test hands
// over a script just when the simulation has to differ, as for a failing call.
class DrivexUTest : public UsbEngineTest {
protected:
    void StartCable(const FtdiSimulationScript& script = ScriptWithDevices(1)) { StartEngine("DrivexU", script); }
};

TEST_F(DrivexUTest, OpenSetsTheCableLineTo250kbaudWithOneStopBit)
{
    StartCable();
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    // The list runs from Open to the end of the log and is compared whole, so a missing, extra or
    // reordered setup call fails the test.
    EXPECT_EQ(CallTexts(ftdi::CallsFrom(m_rig.Calls(), "Open")),
              (std::vector<std::string>{"Open(0)", "Purge(3)", "ResetDevice()", "SetTimeouts(120,100)",
                                        "SetDivisor(12)",                 // 3 MHz / 12 = 250 kbaud
                                        "SetDataCharacteristics(8,0,0)",  // 8 data bits, 1 stop bit, no parity
                                        "SetFlowControl(0)", "ClearRts()", "Purge(3)"}));
}

TEST_F(DrivexUTest, EachFrameGoesOutAsOneDmxMessageWithTheConsoleLevels)
{
    StartCable();
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1);
    const std::vector<uint8_t> levels = enginetest::DistinctLevels(31);
    m_site.SendFrame(levels);
    // Waits up to 5000 ms for a Write to appear in the call log; parsing right after SendFrame
    // could find no bytes yet.
    const auto calls = m_rig.WaitForCalls(
        [](const std::vector<FtdiLoggedCall>& c) { return !ftdi::CallsFrom(c, "Write").empty(); }, 5000);
    const auto parse = ftdi::ParseProWidgetMessages(ftdi::WrittenBytes(calls));
    ASSERT_EQ(parse.messages.size(), 1u) << m_site.EngineLog();
    EXPECT_EQ(parse.messages[0].label, dmxpro::PRO_LABEL_SEND_DMX);
    EXPECT_EQ(parse.messages[0].data, WithStartCode(levels));
}

TEST_F(DrivexUTest, TimingValuesAreOnlyStoredSinceTheCableHasNoParameters)
{
    StartCable();
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1);
    EXPECT_EQ(Command(ENGINE_CMD_START), 1);
    EXPECT_EQ(Command(ENGINE_CMD_SET_RATE, 30), 1);
    EXPECT_EQ(Command(ENGINE_CMD_SET_BREAK, 200), 1);
    EXPECT_EQ(Command(ENGINE_CMD_SET_MAB, 24), 1);
    ASSERT_EQ(Command(ENGINE_CMD_READ_PARAMS), 1);
    // The block is read after READ_PARAMS has answered, so these are the values the engine gave
    // back.
    EXPECT_EQ(m_site.Block().dmxInit.frameRate, 30);
    EXPECT_EQ(m_site.Block().dmxInit.breakTime, 200);
    EXPECT_EQ(m_site.Block().dmxInit.markAfterBreak, 24);
    // With nothing written and no Read call in the session, the values above can only have come
    // from the engine's own store.
    EXPECT_TRUE(ftdi::WrittenBytes(m_rig.Calls()).empty());
    EXPECT_TRUE(ftdi::CallsFrom(m_rig.Calls(), "Read").empty());
}

TEST_F(DrivexUTest, AFailedLineSetupGivesTheCableBack)
{
    FtdiSimulationScript script = ScriptWithDevices(1);
    script.failures.push_back(Failing("SetDataCharacteristics"));
    StartCable(script);
    EXPECT_EQ(Command(ENGINE_CMD_OPEN), 0);
    // The log from the failed call onward holds just the purge and the close: no later setup step
    // such as SetFlowControl is tried on a half-configured line.
    EXPECT_EQ(CallTexts(ftdi::CallsFrom(m_rig.Calls(), "SetDataCharacteristics")),
              (std::vector<std::string>{"SetDataCharacteristics(8,0,0) failed", "Purge(3)", "Close()"}));
    m_site.SendFrame(enginetest::DistinctLevels(32));
    // An answer here shows that the engine still serves commands after the failed OPEN and the
    // frame sent to it.
    EXPECT_EQ(Command(ENGINE_CMD_CHANNEL_COUNT), 1);
    EXPECT_TRUE(ftdi::WrittenBytes(m_rig.Calls()).empty());
}

using DrivexUWithEnginectl = EnginectlOnSimulatedBus;

TEST_F(DrivexUWithEnginectl, TheLevelsEnginectlWritesReachTheCableAsDmxMessages)
{
    const std::vector<FtdiLoggedCall> calls = RunEnginectl("DrivexU", ScriptWithDevices(1));
    const std::vector<std::vector<uint8_t>> frames = DmxMessageFrames(calls);
    ExpectTheWrittenLevels(frames);
    // The cable has no parameters: every message written is a frame.
    EXPECT_EQ(ftdi::ParseProWidgetMessages(ftdi::WrittenBytes(calls)).messages.size(), frames.size());
}

}  // namespace
