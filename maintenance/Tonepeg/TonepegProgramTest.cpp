// Tonepeg as the operator runs it, on the test's own display and a dummy JACK server: the start
// dialog's buttons clicked where the program's test-mode lines place them, the error boxes read
// from their lines and answered, the chart ended by Escape.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "maintenance/Tonepeg/TonepegResources.h"
#include "platform/PlatformTestSupport.h"
#include "platform/testsupport/ShellOutput.h"

namespace {

using Clock = std::chrono::steady_clock;

class TonepegProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool and a display are needed";
        ::setenv("BREVANTOR_TEST_MODE", "1", 1);
        ASSERT_TRUE(m_server.Start(2048, PortMax()));
        // The system's through port is there, as ALSA lists it: it is never counted.
        ASSERT_TRUE(m_through.Open("through", {}, {"Midi Through Port-0"}));
    }
    void TearDown() override { m_program.Stop(9, 2000); }
    // The ports the server holds at most (0: no limit).
    virtual int PortMax() const { return 0; }

    void Start()
    {
        const std::string log = ::testing::TempDir() + platform::test::UniqueName("tonepeg") + ".log";
        ASSERT_TRUE(m_program.Start({std::string(std::getenv("BREVANTOR_BIN")) + "/Tonepeg"}, log));
    }
    bool Ended() { return m_program.Wait(0) != -1; }
    int Count(const std::string& line) const
    {
        const std::string log = m_program.Log();
        int n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    }
    // Waits (bounded) until the log holds line at least count times.
    bool WaitForLine(const std::string& line, int count = 1)
    {
        const auto giveUp = Clock::now() + std::chrono::seconds(20);
        while (Count(line) < count && Clock::now() < giveUp && !Ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Count(line) >= count;
    }
    // The centre of a control from its latest "place:" line.
    bool Centre(const std::string& name, int& x, int& y) const
    {
        const std::string log = m_program.Log();
        const std::size_t at = log.rfind("place:" + name + ":");
        int left = 0, top = 0, width = 0, height = 0;
        if (at == std::string::npos ||
            std::sscanf(log.c_str() + at + name.size() + 7, "%d,%d,%d,%d", &left, &top, &width, &height) != 4)
            return false;
        x = left + width / 2;
        y = top + height / 2;
        return width > 0 && height > 0;
    }
    // Clicks the start dialog's button until its choice shows: the line after it, or the end.
    ::testing::AssertionResult ClickStartButton(const std::string& name, const std::string& shows)
    {
        if (!WaitForLine("place:dialog:"))
            return ::testing::AssertionFailure() << "no start dialog:\n" << m_program.Log();
        int x = 0, y = 0;
        if (!Centre(name, x, y))
            return ::testing::AssertionFailure() << "no place of " << name << ":\n" << m_program.Log();
        const int before = Count(shows);
        for (int attempt = 0; attempt < 10; ++attempt) {
            const std::string click =
                "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.05 click 1 2>/dev/null";
            std::system(click.c_str());
            const auto settle = Clock::now() + std::chrono::seconds(2);
            while (Count(shows) == before && Clock::now() < settle && !Ended())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (Count(shows) > before)
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << name << " showed no " << shows << ":\n" << m_program.Log();
    }
    // Presses key in the program's topmost window until the program ends (bounded); its exit code.
    int PressUntilEnded(const char* key)
    {
        const auto giveUp = Clock::now() + std::chrono::seconds(20);
        while (!Ended() && Clock::now() < giveUp) {
            const std::string command = "w=$(xdotool search --onlyvisible --name '^Tonepeg$' 2>/dev/null | tail -1); "
                                        "[ -n \"$w\" ] && xdotool windowfocus --sync $w key " +
                                        std::string(key) + " 2>/dev/null";
            std::system(command.c_str());
            const auto settle = Clock::now() + std::chrono::seconds(1);
            while (!Ended() && Clock::now() < settle)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_program.Wait(5000);
    }
    std::vector<std::unique_ptr<miditest::JackMidiPeer>> OpenPeers(int count)
    {
        std::vector<std::unique_ptr<miditest::JackMidiPeer>> peers;
        for (int i = 0; i < count; ++i) {
            peers.push_back(std::make_unique<miditest::JackMidiPeer>());
            EXPECT_TRUE(peers.back()->Open("keys" + std::to_string(i), {}, {"out"}));
        }
        return peers;
    }

    miditest::JackServer m_server;
    miditest::JackMidiPeer m_through;
    netsvc::testing::BackgroundProgram m_program;
};

struct ReceiverBox {
    const char* name;
    int peers;
    const char* line;
};

void PrintTo(const ReceiverBox& box, std::ostream* out)
{
    *out << box.name;
}

class TonepegReceiverBoxes : public TonepegProgram, public ::testing::WithParamInterface<ReceiverBox> {};

// The receiver without its one device: the box, answered by Enter, and the program ends.
TEST_P(TonepegReceiverBoxes, TheBoxShowsAndTheProgramEnds)
{
    const auto peers = OpenPeers(GetParam().peers);
    Start();
    ASSERT_TRUE(ClickStartButton("receiver", "box:"));
    EXPECT_EQ(Count(GetParam().line), 1) << m_program.Log();
    EXPECT_EQ(PressUntilEnded("Return"), 0) << m_program.Log();
    EXPECT_EQ(Count("place:notes:"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, TonepegReceiverBoxes,
    ::testing::Values(ReceiverBox{"NoDevice", 0, "box:3:Aucun dispositif MIDI trouv\u00e9.\n"},
                      ReceiverBox{"TwoDevices", 2, "box:3:Ne branchez qu'un seul dispositif MIDI.\n"}),
    [](const ::testing::TestParamInfo<ReceiverBox>& info) { return std::string(info.param.name); });

// The smallest limit that still holds the server's four audio ports, the through port and the one
// device: the chart's own input port finds no room, so the device is counted and its opening fails.
class TonepegProgramOnAFullServer : public TonepegProgram {
protected:
    int PortMax() const override { return 7; }
};

TEST_F(TonepegProgramOnAFullServer, AFailedOpenShowsTheMidiErrorAndTheProgramEnds)
{
    const auto peers = OpenPeers(1);
    Start();
    ASSERT_TRUE(ClickStartButton("receiver", "box:"));
    EXPECT_EQ(Count("box:3:Erreur MIDI.\n"), 1) << m_program.Log();
    EXPECT_EQ(PressUntilEnded("Return"), 0) << m_program.Log();
    EXPECT_EQ(Count("place:notes:"), 0);
}

TEST_F(TonepegProgram, TheReceiverFollowsTheOneDeviceAndEscapeEndsIt)
{
    auto peers = OpenPeers(1);
    Start();
    ASSERT_TRUE(ClickStartButton("receiver", "place:notes:"));
    EXPECT_EQ(Count("box:"), 0);
    // The input may be connected a little after the window shows: play until the chart answers.
    const auto giveUp = Clock::now() + std::chrono::seconds(20);
    while (Count("list:entry:1 rows 128") == 0 && Clock::now() < giveUp && !Ended()) {
        ASSERT_TRUE(peers[0]->Send(0, {0x90, 72, 100}));
        WaitForLine("list:entry:");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(Count("list:entry:1 rows 128"), 1) << m_program.Log();
    EXPECT_EQ(PressUntilEnded("Escape"), 0) << m_program.Log();
}

TEST_F(TonepegProgram, ListOnlyShowsTheChartAndEscapeEndsIt)
{
    Start();
    ASSERT_TRUE(ClickStartButton("listonly", "place:notes:"));
    EXPECT_EQ(Count("box:"), 0);
    EXPECT_EQ(PressUntilEnded("Escape"), 0) << m_program.Log();
}

TEST_F(TonepegProgram, EscapeAtTheStartDialogEndsTheProgram)
{
    Start();
    ASSERT_TRUE(WaitForLine("place:dialog:"));
    EXPECT_EQ(PressUntilEnded("Escape"), 0) << m_program.Log();
    EXPECT_EQ(Count("place:notes:"), 0);
}

// Minimised, the chart is shown by the window manager from the icon the window hands it: the
// window's _NET_WM_ICON holds the chart's icon, pixel for pixel.
TEST_F(TonepegProgram, TheWindowHandsTheWindowManagerItsIcon)
{
    ui::ImageInfo info{};
    ASSERT_TRUE(tonepeg::Resources().GetImageInfo(ui::ImageKind::Icon, tonepeg::IDI_TONEPEG, info));
    std::vector<uint8_t> rgba(std::size_t(info.width) * info.height * 4);
    ASSERT_TRUE(tonepeg::Resources().RenderImage(ui::ImageKind::Icon, tonepeg::IDI_TONEPEG, rgba.data(), rgba.size()));
    Start();
    ASSERT_TRUE(ClickStartButton("listonly", "place:notes:"));
    std::string window =
        platform::testing::ShellOutput("xdotool search --onlyvisible --name '^Tonepeg$' 2>/dev/null | tail -1");
    while (!window.empty() && window.back() == '\n')
        window.pop_back();
    ASSERT_FALSE(window.empty());
    // "_NET_WM_ICON = width, height, ARGB, ARGB, ..." (one icon: the window's only size).
    std::string text = platform::testing::ShellOutput("xprop -notype -id " + window + " 32c _NET_WM_ICON");
    ASSERT_NE(text.find('='), std::string::npos) << text;
    std::istringstream in(text.substr(text.find('=') + 1));
    std::vector<uint32_t> values;
    for (std::string item; std::getline(in, item, ',');)
        values.push_back(static_cast<uint32_t>(std::stoul(item)));
    ASSERT_GE(values.size(), 2u);
    ASSERT_EQ(values[0], uint32_t(info.width));
    ASSERT_EQ(values[1], uint32_t(info.height));
    ASSERT_EQ(values.size(), 2 + rgba.size() / 4);
    int different = 0;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        const uint32_t argb = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4]) << 16 |
                              uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
        different += values[2 + i] != argb;
    }
    EXPECT_EQ(different, 0);
    EXPECT_EQ(PressUntilEnded("Escape"), 0) << m_program.Log();
}

}  // namespace
