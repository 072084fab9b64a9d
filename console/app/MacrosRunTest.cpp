// The installed console run to its main dialog on DrivexV, with its macro panel opened by the main
// dialog's "Macro" command (sent as the menu will send it) and used with the mouse: a ready macro
// started by its button, the editor opened by a right click, a macro deleted, another editor
// closed without a change, SAVE. The saved show is read back. The show: a one-to-one patch, cue 1,
// macro 5 ("Five", "#GO", F10) and macro 6 ("Six") ready.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"

#include "engines/common/TestFolders.h"
#include "platform/ThreadMessage.h"
#include "screenpack/FacepackIds.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <wx/image.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using consoletest::ConsoleSession;
using consoletest::ReadSaved;
using consoletest::SaveByButton;
using consoletest::WaitFor;
using consoletest::Xdotool;

constexpr uint64_t MACRO_COMMAND = 32904;  // the main dialog's "Macro"
constexpr const char* SHOW_NAME = "Macros";

void SetMacro(MacroRecord& macro, const char* name, const char* text, int32_t key)
{
    std::memset(&macro, 0, sizeof macro);
    macro.state = MACRO_READY;
    macro.shortcutKey = key;
    std::strncpy(macro.name, name, sizeof macro.name - 1);
    std::strncpy(macro.text, text, sizeof macro.text - 1);
}

bool BuildFixture(device_show::DeviceShowBuilder& builder)
{
    if (!builder.Ready() || !builder.Patch(12, "PAR RGB", 300) || builder.show.macros == nullptr)
        return false;
    builder.AddCue(1.0f, 0);
    builder.show.cues.load()[builder.show.cueCount.load() - 1].levels[0] = 255;
    SetMacro(builder.show.macros[4], "Five", "#GO", 121);
    SetMacro(builder.show.macros[5], "Six", "#GO", 0);
    SetMacro(builder.show.macros[0], "Wait", "#WAIT 3000", 0);
    SetMacro(builder.show.macros[1], "Long", "#WAIT 5000", 0);
    return true;
}

class MacrosRunTest : public consoletest::ShowAtStartConsoleTest<MacrosRunTest> {
public:
    static constexpr const char* MARK = "p20r";
    static constexpr const char* FOLDER = "bv macros";
    static constexpr const char* SHOW = SHOW_NAME;
    static bool BuildShow(device_show::DeviceShowBuilder& builder) { return BuildFixture(builder); }
};

std::string PanelButton(int id)
{
    return "macros:place:" + std::to_string(id) + ":";
}
std::string EditorControl(int id)
{
    return "macro-editor:place:" + std::to_string(id) + ":";
}

// 32904 opens the panel on macros 1-8; macro 5's button starts it; a right click on macro 6's
// button opens its editor, whose Delete leaves 548 zero bytes in the show saved after; macro 5's
// editor closed changes nothing of it.
TEST_F(MacrosRunTest, ThePanelStartsAMacroAndItsEditorDeletesOneForTheSavedShow)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("header-bal:72:").has_value(); }, 30000)) << console.Err();
    console.EndAnswering();

    ASSERT_TRUE(
        platform::PostThreadMessage(static_cast<uint32_t>(console.Pid()), WM_CONSOLE_COMMAND, MACRO_COMMAND, 0));
    ASSERT_TRUE(WaitFor([&] { return console.Has("macros:open:0"); }, 30000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf(PanelButton(facepack::IDC_MACRO_NEXT)).has_value(); }, 10000))
        << console.Err();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Macros$' windowraise"));

    // Macro 5 started by its button.
    ASSERT_TRUE(console.ClickFor(PanelButton(facepack::IDC_MACRO_BUTTON5), "click 1", "macros:start:5:"))
        << console.Err();
    EXPECT_EQ(console.Lines("macros:start:5:").back(), "1");

    // Macro 6's editor: Delete. (The GO may have raised the main window over the panel.)
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Macros$' windowraise"));
    ASSERT_TRUE(console.ClickFor(PanelButton(facepack::IDC_MACRO_BUTTON6), "click 3", "macro-editor:open:6"))
        << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf(EditorControl(facepack::IDC_MACRO_DELETE)).has_value(); }, 10000));
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Macro Editor$' windowraise"));
    ASSERT_TRUE(console.ClickFor(EditorControl(facepack::IDC_MACRO_DELETE), "click 1", "macro-editor:end:"))
        << console.Err();
    EXPECT_EQ(console.Lines("macro-editor:end:").back(), "1");

    // Macro 5's editor: Close. (Its places are said again for the new window.)
    const size_t opened = console.Lines("macro-editor:place:").size();
    // Without a window manager the modal end leaves the stacking to the X server: the panel is
    // raised again, as a manager keeps an owned window above its owner.
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Macros$' windowraise"));
    ASSERT_TRUE(console.ClickFor(PanelButton(facepack::IDC_MACRO_BUTTON5), "click 3", "macro-editor:open:5"))
        << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.Lines("macro-editor:place:").size() >= opened * 2; }, 10000));
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Macro Editor$' windowraise"));
    const std::string close = "macro-editor:place:2:";  // Close (IDCANCEL)
    std::optional<consoletest::ScreenRect> closeAt;
    for (const std::string& line : console.Lines(close)) {
        consoletest::ScreenRect r;
        if (std::sscanf(line.c_str(), "%d:%d:%d:%d", &r.x, &r.y, &r.width, &r.height) == 4)
            closeAt = r;
    }
    ASSERT_TRUE(closeAt.has_value());
    const size_t ended = console.Lines("macro-editor:end:").size();
    ASSERT_TRUE(Xdotool("mousemove " + closeAt->Centre() + " click 1"));
    ASSERT_TRUE(WaitFor([&] { return console.Lines("macro-editor:end:").size() > ended; }, 10000)) << console.Err();
    EXPECT_EQ(console.Lines("macro-editor:end:").back(), "2");

    // Saved: macro 6 is 548 zero bytes, macro 5 as it was written.
    ASSERT_TRUE(SaveByButton(console, showFile, fs::last_write_time(showFile))) << console.Err();
    std::unique_ptr<device_show::DeviceShowBuilder> saved;
    ASSERT_TRUE(WaitFor([&] { return (saved = ReadSaved(showFile)) != nullptr; }, 10000));
    const MacroRecord zero{};
    EXPECT_EQ(std::memcmp(&saved->show.macros[5], &zero, sizeof zero), 0);
    EXPECT_STREQ(saved->show.macros[4].name, "Five");
    EXPECT_STREQ(saved->show.macros[4].text, "#GO");
    EXPECT_EQ(saved->show.macros[4].shortcutKey, 121);
    EXPECT_NE(saved->show.macros[4].state, MACRO_OFF);
    // Escape closes the panel (it stands over the main dialog's lower buttons), then Quit.
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Macros$' windowraise windowfocus --sync"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Escape"));
    ASSERT_TRUE(WaitFor([&] { return console.Has("macros:closed"); }, 10000)) << console.Err();
    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

// The colour (0xRRGGBB) of the screen at p, or 0xFFFFFFFF when no picture was taken.
uint32_t ScreenColourAt(const std::string& file, int x, int y)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (std::system(("timeout 10 import -window root '" + file + "' 2>/dev/null").c_str()) != 0)
        return 0xFFFFFFFFu;
    wxImage image(file, wxBITMAP_TYPE_PNG);
    fs::remove(file);
    if (!image.IsOk() || x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return 0xFFFFFFFFu;
    return uint32_t(image.GetRed(x, y)) << 16 | uint32_t(image.GetGreen(x, y)) << 8 | image.GetBlue(x, y);
}

// Macro 1 ("#WAIT 3000") started by its button: its face is green while it waits, red once it has
// ended. Macro 2's editor: Execute Now, then Close while the copy waits its 5 s: the show's records
// stay as they were, and the console quits cleanly with the copy still waiting.
TEST_F(MacrosRunTest, TheButtonShowsTheRunAndExecuteNowOutlivesItsEditor)
{
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed";
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("header-bal:72:").has_value(); }, 30000)) << console.Err();
    console.EndAnswering();
    ASSERT_TRUE(
        platform::PostThreadMessage(static_cast<uint32_t>(console.Pid()), WM_CONSOLE_COMMAND, MACRO_COMMAND, 0));
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf(PanelButton(facepack::IDC_MACRO_NEXT)).has_value(); }, 30000))
        << console.Err();
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Macros$' windowraise"));

    const std::optional<consoletest::ScreenRect> first = console.PlaceOf(PanelButton(facepack::IDC_MACRO_BUTTON1));
    ASSERT_TRUE(first.has_value());
    const int faceX = first->x + 3;
    const int faceY = first->y + first->height / 2;
    const std::string shot = site->Root() + "/macro-face.png";
    EXPECT_TRUE(WaitFor([&] { return ScreenColourAt(shot, faceX, faceY) == 0xFF0000u; }, 10000));
    ASSERT_TRUE(console.ClickFor(PanelButton(facepack::IDC_MACRO_BUTTON1), "click 1", "macros:start:1:"))
        << console.Err();
    ASSERT_EQ(console.Lines("macros:start:1:").back(), "1");
    EXPECT_TRUE(WaitFor([&] { return ScreenColourAt(shot, faceX, faceY) == 0x00FF00u; }, 10000));
    EXPECT_TRUE(WaitFor([&] { return ScreenColourAt(shot, faceX, faceY) == 0xFF0000u; }, 30000));

    // Execute Now, then Close during its WAIT.
    ASSERT_TRUE(console.ClickFor(PanelButton(facepack::IDC_MACRO_BUTTON2), "click 3", "macro-editor:open:2"))
        << console.Err();
    ASSERT_TRUE(
        WaitFor([&] { return console.PlaceOf(EditorControl(facepack::IDC_MACRO_EXECUTE)).has_value(); }, 10000));
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Macro Editor$' windowraise"));
    const std::optional<consoletest::ScreenRect> execute = console.PlaceOf(EditorControl(facepack::IDC_MACRO_EXECUTE));
    const std::optional<consoletest::ScreenRect> close = console.PlaceOf(EditorControl(2));  // Close (IDCANCEL)
    ASSERT_TRUE(execute && close);
    ASSERT_TRUE(Xdotool("mousemove " + execute->Centre() + " click 1"));
    ASSERT_TRUE(Xdotool("mousemove " + close->Centre() + " click 1"));
    ASSERT_TRUE(WaitFor([&] { return !console.Lines("macro-editor:end:").empty(); }, 10000)) << console.Err();
    EXPECT_EQ(console.Lines("macro-editor:end:").back(), "2");

    // Close keeps the records: nothing to save, so the show file is read as it stands after a save.
    ASSERT_TRUE(SaveByButton(console, showFile, fs::last_write_time(showFile))) << console.Err();
    std::unique_ptr<device_show::DeviceShowBuilder> saved;
    ASSERT_TRUE(WaitFor([&] { return (saved = ReadSaved(showFile)) != nullptr; }, 10000));
    EXPECT_STREQ(saved->show.macros[1].name, "Long");
    EXPECT_STREQ(saved->show.macros[1].text, "#WAIT 5000");
    EXPECT_EQ(saved->show.macros[1].state, MACRO_READY);

    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Macros$' windowraise windowfocus --sync"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers Escape"));
    ASSERT_TRUE(WaitFor([&] { return console.Has("macros:closed"); }, 10000)) << console.Err();
    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

}  // namespace
