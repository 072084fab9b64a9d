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

class UsbEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_site.Prepare(Tag(), &error)) << error;
        ASSERT_TRUE(m_site.CreateLink(&error)) << error;
    }

    static std::string Tag()
    {
        std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        for (char& c : tag)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '-';  // parameterised suites carry a '/'
        return tag;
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

}  // namespace usbtest
