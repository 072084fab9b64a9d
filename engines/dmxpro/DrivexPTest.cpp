// DrivexP driven as the console drives it, on a simulated DMX USB Pro widget: the bytes it writes
// are decoded back into widget messages, and the widget's parameter replies are scripted.
#include <gtest/gtest.h>

#include <ostream>

#include "engines/dmxpro/ProWidgetProtocol.h"
#include "engines/dmxpro/UsbEngineTestFixture.h"

namespace {

using namespace usbtest;

// Data of a label-4 message: user configuration size (2 bytes), break, mark-after-break, rate.
std::vector<uint8_t> ParamsData(uint8_t breakUnits, uint8_t mabUnits, uint8_t rate)
{
    return {0, 0, breakUnits, mabUnits, rate};
}

// Tests act on the engine through Command and SendFrame, then judge it by the simulated driver's
// call log, decoded here into widget messages by label.
class DrivexPTest : public UsbEngineTest {
protected:
    void StartPro(const FtdiSimulationScript& script = ScriptWithDevices(1)) { StartEngine("DrivexP", script); }

    // Waits until the log holds at least count messages with this label, then decodes the calls
    // that the wait returned. More messages may have arrived by then, or too few before the limit,
    // so a caller has to check the size before indexing.
    std::vector<ftdi::ProWidgetMessage> WaitForMessages(uint8_t label, size_t count)
    {
        return MessagesWritten(
            m_rig.WaitForCalls(
                [&](const std::vector<FtdiLoggedCall>& calls) { return MessagesWritten(calls, label).size() >= count; },
                5000),
            label);
    }
};

TEST_F(DrivexPTest, OpenResetsTheWidgetAndSetsItsTimeoutsWithoutTouchingTheLine)
{
    StartPro();
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    // The calls are compared in exact order from Open onward, so an extra divisor, data format,
    // flow control or RTS call would fail the test: OpenWidget makes those only for
    // LineSetup::CableAt250k. Purge(3) is the receive and transmit flags combined, once before the
    // reset and once after the last setup step.
    EXPECT_EQ(CallTexts(ftdi::CallsFrom(m_rig.Calls(), "Open")),
              (std::vector<std::string>{"Open(0)", "Purge(3)", "ResetDevice()",
                                        "SetTimeouts(120,100)",  // read, write in milliseconds
                                        "Purge(3)"}));
}

TEST_F(DrivexPTest, EachFrameGoesOutAsOneDmxMessageWithTheConsoleLevels)
{
    StartPro();
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1);
    const std::vector<uint8_t> levels = enginetest::DistinctLevels(21);
    m_site.SendFrame(levels);
    // The output thread writes the frame, so the log can't be checked straight after SendFrame;
    // the test has to wait for the message.
    const auto messages = WaitForMessages(dmxpro::PRO_LABEL_SEND_DMX, 1);
    ASSERT_EQ(messages.size(), 1u) << m_site.EngineLog();
    EXPECT_EQ(messages[0].data, WithStartCode(levels));
    const std::vector<FtdiLoggedCall> writes = ftdi::CallsFrom(m_rig.Calls(), "Write");
    ASSERT_FALSE(writes.empty());
    // 518 bytes are the start byte, the label, two length bytes, the start code, 512 levels and
    // the end byte. Finding them in the first write shows that a frame isn't split over several
    // writes.
    EXPECT_EQ(writes[0].data.size(), 518u);
}

TEST_F(DrivexPTest, NoFrameIsSentBeforeOpen)
{
    StartPro();
    m_site.SendFrame(enginetest::DistinctLevels(22));
    // ProEngine::HandleCommand leaves this command to others, so it shows that the engine is
    // answering without opening the widget. The frame is dropped because m_frameReady is still
    // false.
    ASSERT_EQ(Command(ENGINE_CMD_CHANNEL_COUNT), 1);
    EXPECT_TRUE(ftdi::WrittenBytes(m_rig.Calls()).empty());
}

// Widget units are microseconds / 10.67 + 0.5, cut to a whole number: 176 gives 16.99 and so 16,
// 12 gives 1.62 and so 1, and 100 gives 9.87 and so 9.
TEST_F(DrivexPTest, StartAndEachTimingCommandSendTheWidgetItsParameters)
{
    StartPro();
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1);
    struct Step {
        const char* name;
        int32_t command;
        int32_t parameter;
        // The engine resends its whole parameter message for each command, so values from earlier
        // steps carry over and the order of the steps matters. The break stays at 16 units through
        // "rate 30" and becomes 9 only with the next step.
        std::vector<uint8_t> data;
    } steps[] = {
        {"START sends the stored 176 us, 12 us and 40 fps", ENGINE_CMD_START, 0, ParamsData(16, 1, 40)},
        {"rate 30", ENGINE_CMD_SET_RATE, 30, ParamsData(16, 1, 30)},
        {"break 100 us is 9 units", ENGINE_CMD_SET_BREAK, 100, ParamsData(9, 1, 30)},
        {"mark-after-break 10 us is 1 unit", ENGINE_CMD_SET_MAB, 10, ParamsData(9, 1, 30)},
        {"mark-after-break 96 us is 9 units", ENGINE_CMD_SET_MAB, 96, ParamsData(9, 9, 30)},
        {"rate 40 is 0x28", ENGINE_CMD_SET_RATE, 40, ParamsData(9, 9, 0x28)},
    };
    size_t sent = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(Command(step.command, step.parameter), 1);
        // The log is read without waiting because the engine writes the message before it answers
        // the command.
        const auto messages = MessagesWritten(m_rig.Calls(), dmxpro::PRO_LABEL_SET_PARAMS);
        ASSERT_EQ(messages.size(), ++sent) << "one message at once for each command";
        EXPECT_EQ(messages.back().data, step.data);
    }
}

TEST_F(DrivexPTest, ATimingValueTheWidgetDidNotTakeIsRefused)
{
    FtdiSimulationScript script = ScriptWithDevices(1);
    // OPEN makes no Write call, so it still succeeds under this script. The two later commands
    // answer 0 because WriteMessage reports the failed write.
    script.failures.push_back(Failing("Write"));
    StartPro(script);
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1);
    EXPECT_EQ(Command(ENGINE_CMD_START), 0);
    EXPECT_EQ(Command(ENGINE_CMD_SET_BREAK, 100), 0);
}

// One scripted widget behaviour and the answer READ_PARAMS must give. The result also selects the
// checks: 1 expects the widget's values in the block, 0 expects the block untouched.
struct ReadParamsCase {
    const char* name;
    ftdi::SimulatedWidgetParams params;
    std::vector<ftdi::SimulatedFailure> failures;
    int32_t result;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadParamsCase. It makes a failure show the case's name instead of raw bytes.
void PrintTo(const ReadParamsCase& c, std::ostream* os)
{
    *os << c.name;
}

// The defaults describe a whole valid reply of 10 bytes. A smaller replyBytes cuts it short, and 0
// makes the widget silent.
ftdi::SimulatedWidgetParams Params(uint8_t endByte = 0xE7, uint8_t replyBytes = 10)
{
    ftdi::SimulatedWidgetParams p;
    p.breakUnits = 9;
    p.markAfterBreakUnits = 1;
    p.rate = 40;
    p.endByte = endByte;
    p.replyBytes = replyBytes;
    return p;
}

class DrivexPReadParams : public DrivexPTest, public ::testing::WithParamInterface<ReadParamsCase> {};

TEST_P(DrivexPReadParams, TheWidgetsReplyIsTakenOnlyWhenWholeAndValid)
{
    const ReadParamsCase& c = GetParam();
    FtdiSimulationScript script = ScriptWithDevices(1);
    script.params = c.params;
    script.failures = c.failures;
    StartPro(script);
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1);
    // What the console left in the block stays there unless the widget answered properly.
    m_site.Block().dmxInit.frameRate = -1;
    // -1 can't come from a reply, since the widget's bytes are unsigned and convert to values of 0
    // or more. It is written after OPEN because OPEN copies the block into the stored record; set
    // earlier, it would be in both places and could hide a wrong copy back.
    m_site.Block().dmxInit.breakTime = -1;
    m_site.Block().dmxInit.markAfterBreak = -1;
    ASSERT_EQ(Command(ENGINE_CMD_READ_PARAMS), c.result) << m_site.EngineLog();
    const DmxInitRecord& read = m_site.Block().dmxInit;
    if (c.result == 1) {
        EXPECT_EQ(read.frameRate, 40);
        EXPECT_EQ(read.breakTime, 96);       // 9 x 10.67 + 0.5
        EXPECT_EQ(read.markAfterBreak, 11);  // 1 x 10.67 + 0.5
        EXPECT_STREQ(read.engineProgram, "DrivexP");
    } else {
        EXPECT_EQ(read.frameRate, -1);
        EXPECT_EQ(read.breakTime, -1);
        EXPECT_EQ(read.markAfterBreak, -1);
    }
    // One request, whatever the reply; none reaches the widget when the write fails.
    const bool writeFails = !c.failures.empty() && c.failures[0].call == "Write";
    const auto requests = MessagesWritten(m_rig.Calls(), dmxpro::PRO_LABEL_GET_PARAMS);
    ASSERT_EQ(requests.size(), writeFails ? 0u : 1u);
    if (!requests.empty()) {
        EXPECT_EQ(requests[0].data, (std::vector<uint8_t>{0, 0}));
    }
}

// Only a read that the driver reports as failed is tried again. Two failures therefore still leave
// the last of the three attempts to succeed, while a silent or cut-off reply is a successful read
// with too few bytes and is refused at once. Tests are named by index because GoogleTest doesn't
// accept the spaces in the case names.
INSTANTIATE_TEST_SUITE_P(
    Replies, DrivexPReadParams,
    ::testing::Values(ReadParamsCase{"a valid reply", Params(), {}, 1},
                      ReadParamsCase{"an end byte that is not 0xE7", Params(0x00), {}, 0},
                      ReadParamsCase{"a silent widget: the read times out", Params(0xE7, 0), {}, 0},
                      ReadParamsCase{"a reply cut off after four bytes", Params(0xE7, 4), {}, 0},
                      ReadParamsCase{"two failed reads, then the reply", Params(), {Failing("Read", 0, 2)}, 1},
                      ReadParamsCase{"every read fails", Params(), {Failing("Read")}, 0},
                      ReadParamsCase{"the request cannot be written", Params(), {Failing("Write")}, 0}),
    [](const ::testing::TestParamInfo<ReadParamsCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(DrivexPTest, AReadThatTimesOutNeverPassesOffTheEarlierReply)
{
    FtdiSimulationScript script = ScriptWithDevices(1);
    script.params = Params();
    script.params.answers = 1;  // the widget answers once, then falls silent
    StartPro(script);
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1);
    ASSERT_EQ(Command(ENGINE_CMD_READ_PARAMS), 1);
    EXPECT_EQ(m_site.Block().dmxInit.breakTime, 96);
    // The request is written again, but no bytes come back, so the size check in
    // ParseProParamsReply refuses the reply.
    EXPECT_EQ(Command(ENGINE_CMD_READ_PARAMS), 0);
}

TEST_F(DrivexPTest, CloseReleasesTheWidgetAndFramesStop)
{
    StartPro();
    ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1);
    ASSERT_EQ(Command(ENGINE_CMD_CLOSE), 1);
    // Close() has to be the last call in the log at this point, with nothing sent to the device
    // after it.
    EXPECT_EQ(CallTexts(ftdi::CallsFrom(ftdi::CallsFrom(m_rig.Calls(), "SetTimeouts"), "Close")),
              (std::vector<std::string>{"Close()"}));
    m_site.SendFrame(enginetest::DistinctLevels(23));
    EXPECT_EQ(Command(ENGINE_CMD_CLOSE), 0) << "nothing left to close";
    // No START or timing command was given, so the only possible write was the frame sent after
    // CLOSE, and that has to be dropped.
    EXPECT_TRUE(ftdi::WrittenBytes(m_rig.Calls()).empty());
}

using DrivexPWithEnginectl = EnginectlOnSimulatedBus;

TEST_F(DrivexPWithEnginectl, TheLevelsEnginectlWritesReachTheWidgetAsDmxMessages)
{
    const std::vector<FtdiLoggedCall> calls = RunEnginectl("DrivexP", ScriptWithDevices(1));
    ExpectTheWrittenLevels(DmxMessageFrames(calls));
    // START handed the widget the timing enginectl opened with: 200 us and 20 us in 10.67 us units.
    const auto params = MessagesWritten(calls, dmxpro::PRO_LABEL_SET_PARAMS);
    // Exactly one message is expected, the one from START. 200 us gives 18.74 + 0.5, cut to 19
    // units, and 20 us gives 1.87 + 0.5, cut to 2.
    ASSERT_EQ(params.size(), 1u) << m_output;
    EXPECT_EQ(params[0].data, ParamsData(19, 2, RATE));
}

}  // namespace
