// What the three USB-DMX engines answer alike: PROBE and SELF_TEST, and OPEN with nothing there.
#include <gtest/gtest.h>

#include "engines/dmxpro/UsbEngineTestFixture.h"

namespace {

using namespace usbtest;

class UsbEnginesAlike : public UsbEngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UsbEnginesAlike, ProbeFindsExactlyOneInterface)
{
    const struct {
        int devices;
        int32_t result;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.devices) + " devices");
        StartEngine(GetParam(), ScriptWithDevices(c.devices));
        EXPECT_EQ(Command(ENGINE_CMD_PROBE), c.result);
        const auto calls = CallTexts(m_rig.Calls());
        if (c.devices == 1)
            EXPECT_EQ(calls, (std::vector<std::string>{"CreateDeviceList(1)", "Open(0)", "Close()"}));
        else
            EXPECT_EQ(calls, (std::vector<std::string>{"CreateDeviceList(" + std::to_string(c.devices) + ")"}));
        EXPECT_EQ(m_site.Quit(), 0);
    }
}

TEST_P(UsbEnginesAlike, SelfTestCyclesThePortAndClosesTheDeviceEvenWhenTheCycleFails)
{
    StartEngine(GetParam(), ScriptWithDevices(1));
    EXPECT_EQ(Command(ENGINE_CMD_SELF_TEST), 1);
    EXPECT_EQ(CallTexts(m_rig.Calls()), (std::vector<std::string>{"Open(0)", "CyclePort()", "Close()"}));
    EXPECT_EQ(m_site.Quit(), 0);

    FtdiSimulationScript failing = ScriptWithDevices(1);
    failing.failures.push_back(Failing("CyclePort"));
    StartEngine(GetParam(), failing);
    EXPECT_EQ(Command(ENGINE_CMD_SELF_TEST), 0);
    EXPECT_EQ(CallTexts(m_rig.Calls()), (std::vector<std::string>{"Open(0)", "CyclePort() failed", "Close()"}));
}

TEST_P(UsbEnginesAlike, OpenWithNoInterfaceFailsAndSendsNothing)
{
    StartEngine(GetParam(), ScriptWithDevices(0));
    EXPECT_EQ(Command(ENGINE_CMD_OPEN), 0);
    m_site.SendFrame(enginetest::DistinctLevels(41));
    EXPECT_EQ(Command(ENGINE_CMD_START), GetParam() == std::string("DrivexU") ? 1 : 0);
    EXPECT_EQ(Command(ENGINE_CMD_CHANNEL_COUNT), 1);
    EXPECT_TRUE(ftdi::WrittenBytes(m_rig.Calls()).empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, UsbEnginesAlike, ::testing::Values("DrivexO", "DrivexP", "DrivexU"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
