// What the three USB-DMX engines answer alike: PROBE and SELF_TEST, and OPEN with nothing there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "engines/dmxpro/UsbEngineTestFixture.h"

namespace {

using namespace usbtest;

// The parameter is the program name handed to StartEngine, so each test below runs once per engine
// listed at the end.
class UsbEnginesAlike : public UsbEngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UsbEnginesAlike, ProbeFindsExactlyOneInterface)
{
    // The probe succeeds on exactly one device: none and two both answer 0, since with two the
    // engine could not tell which to take.
    const struct {
        int devices;
        int32_t result;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.devices) + " devices");
        StartEngine(GetParam(), ScriptWithDevices(c.devices));
        EXPECT_EQ(Command(ENGINE_CMD_PROBE), c.result);
        const auto calls = CallTexts(m_rig.Calls());
        // The device is opened, and closed again, just in the case of one; with 0 or 2 the device
        // list is the single call.
        if (c.devices == 1)
            EXPECT_EQ(calls, (std::vector<std::string>{"CreateDeviceList(1)", "Open(0)", "Close()"}));
        else
            EXPECT_EQ(calls, (std::vector<std::string>{"CreateDeviceList(" + std::to_string(c.devices) + ")"}));
        // Each round starts its own engine, so the one before is ended first and its exit code
        // checked.
        EXPECT_EQ(m_site.Quit(), 0);
    }
}

TEST_P(UsbEnginesAlike, SelfTestCyclesThePortAndClosesTheDeviceEvenWhenTheCycleFails)
{
    StartEngine(GetParam(), ScriptWithDevices(1));
    EXPECT_EQ(Command(ENGINE_CMD_SELF_TEST), 1);
    EXPECT_EQ(CallTexts(m_rig.Calls()), (std::vector<std::string>{"Open(0)", "CyclePort()", "Close()"}));
    EXPECT_EQ(m_site.Quit(), 0);

    // A second engine run with CyclePort failing: the answer turns to 0, yet Close still follows.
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
    // DrivexU answers START with 1 without touching a device; the other two need an open one. The
    // std::string makes this a comparison of text, not of pointers.
    EXPECT_EQ(Command(ENGINE_CMD_START), GetParam() == std::string("DrivexU") ? 1 : 0);
    EXPECT_EQ(Command(ENGINE_CMD_CHANNEL_COUNT), 1);
    EXPECT_TRUE(ftdi::WrittenBytes(m_rig.Calls()).empty());
}

TEST_P(UsbEnginesAlike, TheDeviceIsClosedEvenWhenItsPurgeFails)
{
    // After an OPEN that worked (its two purges), the next purge fails once: the one before the
    // device is let go. Whatever the answer, Close follows it and the device can be opened again.
    struct Case {
        const char* name;
        int32_t command;  // ENGINE_CMD_QUIT: the answer is the engine's exit code
        int32_t answer;
        std::vector<std::string> fromFailedPurge;
    } cases[] = {
        {"CLOSE answers the failure", ENGINE_CMD_CLOSE, 0, {"Purge(3) failed", "Close()"}},
        {"a second OPEN opens afresh", ENGINE_CMD_OPEN, 1, {"Purge(3) failed", "Close()", "Open(0)"}},
        {"QUIT ends as usual", ENGINE_CMD_QUIT, 0, {"Purge(3) failed", "Close()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtdiSimulationScript script = ScriptWithDevices(1);
        // Two purges pass and one fails: OPEN uses the first and second, the third fails, and a
        // fourth would work again.
        script.failures.push_back(Failing("Purge", 2, 1));
        StartEngine(GetParam(), script);
        ASSERT_EQ(Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
        // A command without an answer becomes -1, which differs from both expected answers, 0 and
        // 1.
        const int32_t answer = c.command == ENGINE_CMD_QUIT ? m_site.Quit() : Command(c.command).value_or(-1);
        EXPECT_EQ(answer, c.answer) << m_site.EngineLog();
        const std::vector<std::string> calls = CallTexts(m_rig.Calls());
        const auto failed = std::find(calls.begin(), calls.end(), "Purge(3) failed");
        // If the failed purge is not in the log, failed equals end and the distance is 0, so the
        // test stops here before the next line builds a range past the end.
        ASSERT_GE(calls.end() - failed, static_cast<std::ptrdiff_t>(c.fromFailedPurge.size()));
        // Just the calls from the failure on are compared, and as a prefix, because a second OPEN
        // goes on with its setup calls.
        EXPECT_EQ(std::vector<std::string>(failed, failed + c.fromFailedPurge.size()), c.fromFailedPurge);
        // QUIT has already ended this engine, so there is none left to quit below.
        if (c.command == ENGINE_CMD_QUIT)
            continue;
        if (c.command == ENGINE_CMD_CLOSE) {
            // Still held, the device would refuse this OPEN.
            EXPECT_EQ(Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
        }
        EXPECT_EQ(m_site.Quit(), 0);
    }
}

// The generator names each case after its engine, so a failure shows "DrivexU" instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Engines, UsbEnginesAlike, ::testing::Values("DrivexO", "DrivexP", "DrivexU"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
