#pragma once
// What the tests of the three USB-DMX engines share: an engine program started in a private test
// site, on a simulated FTDI bus whose call log shows what the engine did to the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engines/dmxpro/ProWidgetProtocol.h"
#include "engines/ftdi/FtdiSimulationRig.h"
#include "engines/ftdi/FtdiStreamDecoders.h"
#include "engines/testsupport/EngineTestSite.h"

namespace usbtest {

using ftdi::FtdiLoggedCall;
using ftdi::FtdiSimulationScript;

// The timing the console hands over at OPEN unless a test says otherwise.
inline constexpr int32_t DEFAULT_RATE = 40;
inline constexpr int32_t DEFAULT_BREAK_US = 176;
inline constexpr int32_t DEFAULT_MAB_US = 12;

inline FtdiSimulationScript ScriptWithDevices(int count, ftdi::FtdiChipType type = ftdi::FtdiChipType::Ft232R)
{
    FtdiSimulationScript script;
    for (int i = 0; i < count; ++i) {
        ftdi::SimulatedFtdiDevice device;
        device.type = static_cast<uint32_t>(type);
        device.description = "USB DMX " + std::to_string(i);
        device.serialNumber = "BV" + std::to_string(1000 + i);
        script.devices.push_back(device);
    }
    return script;
}

inline ftdi::SimulatedFailure Failing(const char* call, int after = 0, int times = -1,
                                      ftdi::FtdiStatus status = ftdi::FtdiStatus::IoError)
{
    return {call, status, after, times};
}

// The slots of a DMX frame: start code 0, then the levels.
inline std::vector<uint8_t> WithStartCode(const std::vector<uint8_t>& levels)
{
    std::vector<uint8_t> slots(levels.size() + 1, 0);
    std::copy(levels.begin(), levels.end(), slots.begin() + 1);
    return slots;
}

// Calls as "Name(arg,arg)" texts, with " failed" after a call that did not succeed.
inline std::vector<std::string> CallTexts(const std::vector<FtdiLoggedCall>& calls)
{
    std::vector<std::string> texts;
    for (const FtdiLoggedCall& c : calls) {
        std::string text = c.call + "(";
        // Calls on an open device log the device index first; what follows are the arguments.
        const bool onDevice = c.call != "Open" && c.call != "CreateDeviceList";
        for (size_t i = onDevice ? 1 : 0; i < c.args.size(); ++i) {
            if (c.call == "Write" && i > 1)
                break;  // the size is enough; the bytes are checked by decoding them
            text += (text.back() == '(' ? "" : ",") + std::to_string(c.args[i]);
        }
        texts.push_back(text + ")" + (c.status == ftdi::FtdiStatus::Ok ? "" : " failed"));
    }
    return texts;
}

// The widget messages of one label among the bytes written to the device.
inline std::vector<ftdi::ProWidgetMessage> MessagesWritten(const std::vector<FtdiLoggedCall>& calls, uint8_t label)
{
    std::vector<ftdi::ProWidgetMessage> found;
    for (const ftdi::ProWidgetMessage& m : ftdi::ParseProWidgetMessages(ftdi::WrittenBytes(calls)).messages)
        if (m.label == label)
            found.push_back(m);
    return found;
}

// The running test's suite name as a test site's tag.
inline std::string SuiteTag()
{
    std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    for (char& c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '-';  // parameterised suites carry a '/'
    return tag;
}

class UsbEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_site.Prepare(SuiteTag(), &error)) << error;
        ASSERT_TRUE(m_site.CreateLink(&error)) << error;
    }

    // Starts program on the simulated bus of script, sends INIT twice and hands it the records
    // OPEN will take.
    void StartEngine(const std::string& program, const FtdiSimulationScript& script,
                     const std::vector<std::string>& wrapper = {})
    {
        std::string error;
        ASSERT_TRUE(m_rig.Install(m_site.Folder(), script, &error)) << error;
        ASSERT_TRUE(m_site.StartEngine(program, wrapper, &error)) << error;
        ASSERT_TRUE(m_site.Initialise()) << m_site.EngineLog();
        SetRecords(program, DEFAULT_RATE, DEFAULT_BREAK_US, DEFAULT_MAB_US);
    }

    void SetRecords(const std::string& program, int32_t rate, int32_t breakUs, int32_t mabUs)
    {
        DmxInitRecord& init = m_site.Block().dmxInit;
        init = {};
        std::strncpy(init.settingsName, "USB DMX", sizeof init.settingsName - 1);
        std::strncpy(init.engineProgram, program.c_str(), sizeof init.engineProgram - 1);
        init.frameRate = rate;
        init.breakTime = breakUs;
        init.markAfterBreak = mabUs;
        DmxDevDetectRecord& detect = m_site.Block().dmxDetect;
        detect = {};
        std::strncpy(detect.deviceText, "USB DMX INTERFACE", sizeof detect.deviceText - 1);
    }

    std::optional<int32_t> Command(int32_t command) { return m_site.Command(command); }
    std::optional<int32_t> Command(int32_t command, int32_t parameter)
    {
        m_site.Block().parameter = parameter;
        return m_site.Command(command);
    }

    enginetest::EngineTestSite m_site;
    ftdi::FtdiSimulationRig m_rig;
};

// The console's side played by enginectl, as an operator's check would, with the engine program
// on a simulated bus: enginectl starts it, opens the interface at RATE, BREAK_US and MAB_US,
// starts output, writes a frame with every level at FIRST_LEVEL, then one at SECOND_LEVEL, and
// stops the engine. enginectl makes the link itself; the test only lays out the site.
class EnginectlOnSimulatedBus : public ::testing::Test {
protected:
    static constexpr int32_t RATE = 40;
    static constexpr int32_t BREAK_US = 200;
    static constexpr int32_t MAB_US = 20;
    static constexpr uint8_t FIRST_LEVEL = 77;
    static constexpr uint8_t SECOND_LEVEL = 201;

    // Runs it all to its end, checking that every step went through; the calls the engine made.
    std::vector<FtdiLoggedCall> RunEnginectl(const std::string& program, const FtdiSimulationScript& script)
    {
        std::string error;
        EXPECT_TRUE(m_site.Prepare(SuiteTag(), &error)) << error;
        EXPECT_TRUE(m_rig.Install(m_site.Folder(), script, &error)) << error;
        if (::testing::Test::HasFailure())
            return {};
        const std::string timing = std::to_string(RATE) + "," + std::to_string(BREAK_US) + "," + std::to_string(MAB_US);
        const int exitCode = enginetest::RunToEnd(
            {enginetest::ProgramFolder() + "/enginectl", "--engine", enginetest::ProgramFolder() + "/" + program,
             "start", "open:" + timing, "cmd:start", "levels:" + std::to_string(FIRST_LEVEL), "sleep:400",
             "levels:" + std::to_string(SECOND_LEVEL), "sleep:400", "stop"},
            &m_output);
        EXPECT_EQ(exitCode, 0) << m_output;
        for (const char* line :
             {"start result=1", "open result=1", "start answered=1 result=1", "stop result=1 exit=0"})
            EXPECT_NE(m_output.find(line), std::string::npos) << "no '" << line << "' in:\n" << m_output;
        return m_rig.Calls();
    }

    // Frames decoded from the line (start code and 512 levels each) carry what enginectl wrote:
    // every level of a frame alike, the written values in the order written (an engine may send
    // empty frames before the first), and both of them seen.
    void ExpectTheWrittenLevels(const std::vector<std::vector<uint8_t>>& frames) const
    {
        const std::vector<uint8_t> stages[] = {WithStartCode(std::vector<uint8_t>(512, 0)),
                                               WithStartCode(std::vector<uint8_t>(512, FIRST_LEVEL)),
                                               WithStartCode(std::vector<uint8_t>(512, SECOND_LEVEL))};
        size_t stage = 0;
        bool seenFirst = false;
        for (size_t i = 0; i < frames.size(); ++i) {
            const auto at = std::find(std::begin(stages) + stage, std::end(stages), frames[i]);
            ASSERT_NE(at, std::end(stages))
                << "frame " << i << " of " << frames.size() << " is not the next of the written ones\n"
                << m_output;
            stage = static_cast<size_t>(at - std::begin(stages));
            seenFirst = seenFirst || stage == 1;
        }
        EXPECT_TRUE(seenFirst) << m_output;
        EXPECT_EQ(stage, 2u) << "the last frame carries the last levels written\n" << m_output;
    }

    // The levels of the DMX messages among the bytes written, which hold nothing but whole messages.
    static std::vector<std::vector<uint8_t>> DmxMessageFrames(const std::vector<FtdiLoggedCall>& calls)
    {
        const ftdi::ProWidgetParse parse = ftdi::ParseProWidgetMessages(ftdi::WrittenBytes(calls));
        EXPECT_EQ(parse.skippedBytes, 0u);
        EXPECT_FALSE(parse.truncatedTail);
        std::vector<std::vector<uint8_t>> frames;
        for (const ftdi::ProWidgetMessage& m : parse.messages)
            if (m.label == dmxpro::PRO_LABEL_SEND_DMX)
                frames.push_back(m.data);
        return frames;
    }

    enginetest::EngineTestSite m_site;
    ftdi::FtdiSimulationRig m_rig;
    std::string m_output;
};

}  // namespace usbtest
