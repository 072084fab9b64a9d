// The console's keys in the installed console, typed with xdotool into its window: a held Space
// gives one GO on its release, Shift+F3 plays strip 11's button, Ctrl+F3 independent 3, Page Up on
// the first page shows the last one, F10 starts macro 12 (one GO), L opens one crossfade popup a
// stroke, S saves once, no key acts while "Record ..." is open, and Ctrl+Q ends the console
// with 0 and no box. The show: cues 1-3, macro 12 "#GO" on F10.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"

#include "engines/common/TestFolders.h"
#include "screenpack/FacepackIds.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using consoletest::ConsoleSession;
using consoletest::ShownWindow;
using consoletest::TransportLine;
using consoletest::WaitFor;
using consoletest::Xdotool;

bool BuildFixture(device_show::DeviceShowBuilder& builder)
{
    if (!builder.Ready() || builder.show.macros == nullptr)
        return false;
    for (int i = 1; i <= 3; ++i) {
        builder.AddCue(static_cast<float>(i), 1);
        builder.show.cues.load()[builder.show.cueCount.load() - 1].levels[0] = static_cast<uint8_t>(80 * i);
    }
    MacroRecord& macro = builder.show.macros[11];
    std::memset(&macro, 0, sizeof macro);
    macro.state = MACRO_READY;
    macro.shortcutKey = 121;
    std::strcpy(macro.name, "Twelve");
    std::strcpy(macro.text, "#GO");
    return true;
}

class KeysRunTest : public consoletest::ShowAtStartConsoleTest<KeysRunTest> {
public:
    static constexpr const char* MARK = "keyr";
    static constexpr const char* FOLDER = "bv keys";
    static constexpr const char* SHOW = "Keys";
    static bool BuildShow(device_show::DeviceShowBuilder& builder) { return BuildFixture(builder); }

protected:
    // The console's largest window (the desktop frame) takes the keyboard, the pointer over the
    // main dialog's status line.
    static bool FocusConsole(ConsoleSession& console)
    {
        std::optional<ShownWindow> frame;
        for (const ShownWindow& w : consoletest::ShownWindows("Brevantor.*"))
            if (!frame || w.width * w.height > frame->width * frame->height)
                frame = w;
        if (!frame)
            return false;
        Xdotool("windowfocus " + frame->id);
        if (const auto cell = console.PlaceOf("cell-number:1:"))
            Xdotool("mousemove " + std::to_string(cell->x + cell->width / 2) + " " +
                    std::to_string(cell->y + cell->height / 2));
        return true;
    }
    // The keys typed (xdotool's key arguments) until a line starting with `line` is added.
    static bool KeysFor(ConsoleSession& console, const std::string& keys, const std::string& line)
    {
        const size_t seen = console.Lines(line).size();
        return FocusConsole(console) && Xdotool(keys) &&
               WaitFor([&] { return console.Lines(line).size() > seen; }, 10000);
    }
    static size_t Count(ConsoleSession& console, const std::string& line) { return console.Lines(line).size(); }
};

TEST_F(KeysRunTest, TheKeyTablePlaysTheConsoleFromTheKeyboard)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(console.WaitTransport(
        0, [](const TransportLine& t) { return t.current == 0 && t.next == 1; }, 120000))
        << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 60000)) << console.Err();
    console.EndAnswering();
    // A click on the grid's first cell: the console's window has the keyboard from here on.
    ASSERT_TRUE(console.ClickFor("cell-number:1:", "click 1", "grid:click:")) << console.Err();

    // Space held: the keyboard's repeats post nothing, the one GO comes on the release.
    ASSERT_TRUE(KeysFor(console, "keydown space", "key:go:press")) << console.Err();
    ASSERT_TRUE(Xdotool("keydown space keydown space keyup space"));
    ASSERT_TRUE(console.WaitTransport(0, [](const TransportLine& t) { return t.current == 1; })) << console.Err();
    EXPECT_EQ(Count(console, "key:go:press"), 1u);
    EXPECT_EQ(Count(console, "key:go:release"), 1u);

    // Shift+F3 is strip 11's button, Ctrl+F3 independent 3, each pressed and released once.
    ASSERT_TRUE(KeysFor(console, "key shift+F3", "key:strip:11:release")) << console.Err();
    EXPECT_EQ(Count(console, "key:strip:11:press"), 1u);
    ASSERT_TRUE(KeysFor(console, "key ctrl+F3", "key:independent:3:release")) << console.Err();
    EXPECT_EQ(Count(console, "key:independent:3:press"), 1u);

    // Page Up on the first page shows the last (channels 385 on).
    ASSERT_TRUE(KeysFor(console, "key Prior", "grid:page=")) << console.Err();
    EXPECT_EQ(console.Lines("grid:page=").back(), "384");

    // F10: macro 12, whose GO moves the sequence on once.
    ASSERT_TRUE(KeysFor(console, "key F10", "key:macro:press")) << console.Err();
    ASSERT_TRUE(console.WaitTransport(0, [](const TransportLine& t) { return t.current == 2; })) << console.Err();

    // L: one crossfade popup for the stroke, closed with Escape; Page Down after it is the mark
    // that the stroke's release has been handled.
    ASSERT_TRUE(KeysFor(console, "key l", "key:crossfade:press")) << console.Err();
    std::optional<ShownWindow> popup;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const ShownWindow& w : consoletest::ShownWindows(".*"))
                if (w.width < 400 && w.height < 200 && w.width > 10)
                    popup = w;
            return popup.has_value();
        },
        10000));
    Xdotool("windowfocus --sync " + popup->id + " key --clearmodifiers Escape");
    ASSERT_TRUE(KeysFor(console, "key Next", "grid:page=")) << console.Err();
    EXPECT_EQ(Count(console, "key:crossfade:"), 1u);

    // "Record ..." open: the keys reach no row of the table.
    const size_t keyLines = Count(console, "key:");
    ASSERT_TRUE(console.Click(facepack::IDC_MAIN_RECORD)) << console.Err();
    std::vector<ShownWindow> record;
    ASSERT_TRUE(WaitFor([&] { return !(record = consoletest::ShownWindows(".* Cue    .*")).empty(); }, 20000))
        << consoletest::ShellOutput("xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null");
    Xdotool("windowfocus --sync " + record.front().id);
    Xdotool("key space Prior F10 s");
    Xdotool("key --clearmodifiers Escape");
    ASSERT_TRUE(WaitFor([&] { return consoletest::ShownWindows(".* Cue    .*").empty(); }, 20000));
    ASSERT_TRUE(KeysFor(console, "key Next", "grid:page=")) << console.Err();
    EXPECT_EQ(Count(console, "key:"), keyLines + 1) << console.Err();  // Page Down's press alone

    // S: the save's question once, on the release; answered Yes, the show file is written.
    const auto written = std::filesystem::last_write_time(showFile);
    ASSERT_TRUE(KeysFor(console, "key s", "box:quest:")) << console.Err();
    std::optional<ShownWindow> box;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const ShownWindow& w : consoletest::ShownWindows(PRODUCT_NAME))
                if (!box || w.width * w.height < box->width * box->height)
                    box = w;
            return box.has_value();
        },
        20000));
    Xdotool("windowfocus --sync " + box->id);
    Xdotool("key --clearmodifiers Return");
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::last_write_time(showFile) > written; }, 20000));
    ASSERT_TRUE(KeysFor(console, "key Prior", "grid:page=")) << console.Err();
    EXPECT_EQ(Count(console, "key:save:"), 1u);
    EXPECT_EQ(Count(console, "box:quest:"), 1u);

    // Ctrl+Q: no quit dialog. The program settings still ask to save the show (the save's own
    // question, answered Yes), then the console ends with 0.
    const size_t boxes = Count(console, "box:");
    const size_t questions = Count(console, "box:quest:");
    ASSERT_TRUE(FocusConsole(console));
    ASSERT_TRUE(Xdotool("key ctrl+q"));
    EXPECT_TRUE(consoletest::CloseBox()) << console.Err();
    EXPECT_EQ(console.Wait(60000), 0) << console.Err();
    EXPECT_EQ(Count(console, "key:quit-at-once:release"), 1u);
    EXPECT_EQ(Count(console, "box:"), boxes + 1);
    EXPECT_EQ(Count(console, "box:quest:"), questions + 1);
}

}  // namespace
