// The installed console run to its main dialog on DrivexV, its grand master driven as an operator
// drives it: the state cell clicked opens the panel, its thumb dragged, its BlackOut switched on
// and off, Escape closing it. The outputs are read from `enginectl watch`'s frames.
// Ctrl+F1 flashes independent 1.
// The show: a one-to-one patch, cue 1 with channel 1 at 200, a default crossfade of 3.0 s;
// independent 1 holding channel 5 at full, its fader at 0.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"

#include "engines/common/TestFolders.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using consoletest::ConsoleSession;
using consoletest::EngineWatch;
using consoletest::GoTo;
using consoletest::WaitFor;
using consoletest::Xdotool;

constexpr const char* SHOW_NAME = "Masters";
// The outputs looked at in the frames: every one the show's channels reach and some beyond.
constexpr int WATCHED_SLOTS = 64;

class MastersRunTest : public consoletest::ShowAtStartConsoleTest<MastersRunTest> {
public:
    static constexpr const char* MARK = "p19r";
    static constexpr const char* FOLDER = "bv masters";
    static constexpr const char* SHOW = SHOW_NAME;
    static bool BuildShow(device_show::DeviceShowBuilder& builder)
    {
        builder.show.setup.defaultCrossfadeTime = 30;
        builder.AddCue(1.0f, 30);
        builder.show.cues.load()[builder.show.cueCount.load() - 1].levels[0] = 200;
        // Independent 1 ("Intro1", flash mode, its fader at 0) captures channel 5 at full.
        IndependentRecord& intro = builder.show.independents[0];
        std::memset(&intro, 0, sizeof intro);
        std::snprintf(intro.name, sizeof intro.name, "%s", "Intro1");
        intro.levels[4] = 255;
        intro.flags = INDEPENDENT_STORED;
        builder.show.channelStates[4] = CHF_INDEPENDENT;
        return true;
    }
};

// The outputs of the last frame the watch printed (empty before the first).
std::vector<int> LastFrame(const EngineWatch& watch)
{
    const std::vector<std::vector<int>> frames = watch.Frames(WATCHED_SLOTS);
    return frames.empty() ? std::vector<int>() : frames.back();
}

bool LastFrameHas(const EngineWatch& watch, int slot, int level)
{
    const std::vector<int> frame = LastFrame(watch);
    return !frame.empty() && frame[static_cast<size_t>(slot - 1)] == level;
}

bool LastFrameDark(const EngineWatch& watch)
{
    const std::vector<int> frame = LastFrame(watch);
    if (frame.empty())
        return false;
    for (int level : frame)
        if (level != 0)
            return false;
    return true;
}

std::string Centre(const consoletest::ScreenRect& place)
{
    return place.Centre();
}

// Clicks the centre of the place until ready holds; a click may come before the window takes it.
bool ClickUntil(ConsoleSession& console, const std::string& placePrefix, const std::function<bool()>& ready)
{
    const std::optional<consoletest::ScreenRect> place = console.PlaceOf(placePrefix);
    if (!place)
        return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        Xdotool("mousemove " + Centre(*place) + " click 1");
        if (WaitFor(ready, 5000))
            return true;
    }
    return false;
}

// Drags the grand master's thumb from percent `from` to percent `to` by real input, in steps,
// until ready holds; again when a drag was lost.
bool DragThumb(ConsoleSession& console, int from, int to, const std::function<bool()>& ready)
{
    const std::optional<consoletest::ScreenRect> start = console.PlaceOf("gm-thumb:" + std::to_string(from) + ":");
    const std::optional<consoletest::ScreenRect> end = console.PlaceOf("gm-thumb:" + std::to_string(to) + ":");
    if (!start || !end)
        return false;
    const int x = start->x + start->width / 2;
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string moves = "mousemove " + std::to_string(x) + " " + std::to_string(start->y) + " mousedown 1";
        for (int i = 1; i <= 6; ++i)
            moves += " sleep 0.03 mousemove " + std::to_string(x) + " " +
                     std::to_string(start->y + (end->y - start->y) * i / 6);
        moves += " sleep 0.03 mouseup 1";
        Xdotool(moves);
        if (WaitFor(ready, 5000))
            return true;
    }
    return false;
}

// Holds Ctrl+F1 down in the frame (its title names the show) until ready holds, then lets it go;
// again when the press was lost.
bool HoldCtrlF1(const std::function<bool()>& held)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        Xdotool("search --onlyvisible --name '^" + std::string(PRODUCT_NAME) + "    -    " + SHOW_NAME +
                "    \\[ ' windowfocus --sync keydown ctrl keydown F1");
        const bool down = WaitFor(held, 5000);
        Xdotool("keyup F1 keyup ctrl");
        if (down)
            return true;
    }
    return false;
}

// GO to cue 1: channel 1 at 200; Ctrl+F1 held: independent 1 flashes channel 5 to full, released:
// dark again, channel 1 as it was. The state cell opens the panel at 100 %; the thumb at 50 %:
// channel 1 at 100; BlackOut: every output 0; BlackOut again: channel 1 back at 100; Escape closes
// the panel; Quit ends the console with 0.
TEST_F(MastersRunTest, TheGrandMasterPanelDrivenByTheMouseReachesTheOutputs)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    console.EndAnswering();
    ASSERT_TRUE(console.MapEngine());
    EngineWatch watch(BuiltProgramFolder() + "/enginectl", site->Root() + "/masters-watch.out");
    ASSERT_TRUE(watch.Started());

    ASSERT_TRUE(GoTo(console, 1)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return LastFrameHas(watch, 1, 200); }, 30000)) << watch.Out();

    ASSERT_TRUE(LastFrameHas(watch, 5, 0)) << "independent 1's fader at 0 leaves channel 5 dark";
    EXPECT_TRUE(HoldCtrlF1([&] { return LastFrameHas(watch, 5, 255); })) << watch.Out();
    EXPECT_TRUE(WaitFor([&] { return LastFrameHas(watch, 5, 0) && LastFrameHas(watch, 1, 200); }, 10000))
        << watch.Out();

    ASSERT_TRUE(console.PlaceOf("header-state:75:").has_value()) << console.Err();
    ASSERT_TRUE(console.ClickFor("header-state:75:", "click 1", "gm:open:")) << console.Err();
    EXPECT_EQ(console.Lines("gm:open:"), std::vector<std::string>{"100"}) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("gm-blackout:").has_value(); }, 10000)) << console.Err();

    EXPECT_TRUE(DragThumb(console, 100, 50, [&] { return LastFrameHas(watch, 1, 100); }))
        << console.Level(1) << "\n"
        << watch.Out().substr(0, 4000) << "\n"
        << console.Err();

    EXPECT_TRUE(ClickUntil(console, "gm-blackout:", [&] { return LastFrameDark(watch); })) << watch.Out();
    EXPECT_TRUE(ClickUntil(console, "gm-blackout:", [&] { return LastFrameHas(watch, 1, 100); })) << watch.Out();

    const std::optional<consoletest::ScreenRect> check = console.PlaceOf("gm-blackout:");
    ASSERT_TRUE(check.has_value());
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        Xdotool("mousemove " + Centre(*check) + " key --clearmodifiers Escape");
        closed = WaitFor([&] { return console.Has("gm:closed"); }, 5000);
    }
    EXPECT_TRUE(closed) << console.Err();
    EXPECT_TRUE(LastFrameHas(watch, 1, 100)) << "the grand master stays where the panel left it";

    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

}  // namespace
