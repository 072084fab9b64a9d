// The Streamward program on screens of the four usual sizes, each an Xvfb of the test's own, driven
// by xdotool at the places the program writes in test mode: its green frame, the enable picture
// going from off to on with a click, the target entry appearing only under "Unicast", and the
// error box (the tools' message dialog, kind 3) of a check without an adapter. Each look polls
// the screen until the pixels are there (bounded).
#include "configurators/Streamward/StreamwardConfig.h"
#include "configurators/Streamward/StreamwardResources.h"
#include "configurators/Streamward/StreamwardTestSupport.h"

#include "toolshared/dialogs/ToolMessageDialog.h"
#include "ui/GuiTestMain.h"
#include "ui/testkit/OwnScreen.h"

#include <wx/image.h>

#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

using namespace streamward;
using ui::testing::At;
using ui::testing::FromColorRef;
using ui::testing::OwnScreenRun;
using ui::testing::Place;
using ui::testing::Rgb;

// One program on one screen of its own, its places written.
class ScreenRun : public OwnScreenRun {
public:
    ScreenRun() : OwnScreenRun("streamward-screen") {}
    bool Start(int width, int height, std::string& error)
    {
        if (!StartScreen(width, height, error))
            return false;
        if (!StartProgram("Streamward", {})) {
            error = "Streamward did not start";
            return false;
        }
        if (!WaitForLog("place:dialog:", 20000)) {
            error = "no places written: " + Log();
            return false;
        }
        return true;
    }
};

// xdotool's "getwindowgeometry --shell" lines (X=, Y=, WIDTH=, HEIGHT=).
Place GeometryOf(const std::string& shell)
{
    Place p;
    std::istringstream lines(shell);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        for (auto [field, target] : {std::pair{"X", &p.x}, {"Y", &p.y}, {"WIDTH", &p.w}, {"HEIGHT", &p.h}})
            if (name == field)
                *target = value;
    }
    return p;
}

// The length of the run of frame-green pixels from x on row y, stepping by dx.
int GreenRun(const wxImage& shot, int x, int y, int dx)
{
    int n = 0;
    for (; x >= 0 && x < shot.GetWidth() && At(shot, x, y) == Rgb{0, 160, 0}; x += dx)
        ++n;
    return n;
}

// Pixels of the rectangle that differ from colour.
int Differing(const wxImage& shot, const Place& p, Rgb colour)
{
    int n = 0;
    for (int y = p.y + 2; y < p.y + p.h - 2; ++y)
        for (int x = p.x + 2; x < p.x + p.w - 2; ++x)
            n += !(At(shot, x, y) == colour);
    return n;
}

int Matching(const wxImage& shot, const Place& p, Rgb colour)
{
    int n = 0;
    for (int y = p.y; y < p.y + p.h; ++y)
        for (int x = p.x; x < p.x + p.w; ++x)
            n += At(shot, x, y) == colour;
    return n;
}

class StreamwardScreensTest : public ui::testing::GuiTest {};

TEST_F(StreamwardScreensTest, FrameEnablePictureTargetEntryAndErrorBoxOnEveryScreenSize)
{
    for (const char* program : {"Xvfb", "xdotool", "import"})
        if (!ui::testing::ProgramOnPath(program))
            GTEST_SKIP() << program << " is needed";
    streamward::testing::UserFolder folder("streamward-screens");
    for (const auto& [width, height] : {std::pair{1280, 800}, {1440, 900}, {1280, 1024}, {1920, 1080}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ScreenRun run;
        std::string error;
        ASSERT_TRUE(run.Start(width, height, error)) << error;
        const Place dialog = run.PlaceOf("dialog"), picture = run.PlaceOf("enablepicture"),
                    target = run.PlaceOf("target");
        const Place universe = run.PlaceOf("universe");
        // Inside the frame, beside the universe label: the dialog's own background.
        wxImage shot;
        Rgb background{};
        ASSERT_TRUE(run.PollScreen(
            [&](const wxImage& s) {
                background = At(s, dialog.x + 6, universe.cy());
                return GreenRun(s, dialog.x, dialog.cy(), 1) == 4 &&
                       GreenRun(s, dialog.x + dialog.w - 1, dialog.cy(), -1) == 4 &&
                       At(s, picture.cx(), picture.cy()) == FromColorRef(ENABLE_OFF_COLOUR);
            },
            shot))
            << "frame or enable picture off; " << run.Log();
        EXPECT_EQ(Differing(shot, target, background), 0) << "no target entry without a mode";

        const Place enable = run.PlaceOf("enable");
        ASSERT_TRUE(run.InputUntil([&] { run.ClickAt(enable.x + 6, enable.cy()); }, "enable:183")) << run.Log();
        EXPECT_TRUE(run.PollScreen(
            [&](const wxImage& s) { return At(s, picture.cx(), picture.cy()) == FromColorRef(ENABLE_ON_COLOUR); },
            shot))
            << "the enable picture on";

        // The mode's field, then one step down the list: "Unicast".
        const Place mode = run.PlaceOf("mode");
        ASSERT_TRUE(run.InputUntil(
            [&] {
                run.ClickAt(mode.x + mode.w / 4, mode.cy());
                run.Xdotool({"key", "Down"});
            },
            "mode:1"))
            << run.Log();
        EXPECT_TRUE(run.PollScreen([&](const wxImage& s) { return Differing(s, target, background) > 0; }, shot))
            << "the target entry under Unicast";

        // A check with no adapter chosen: the error box over the dialog, its text in the kind's red.
        const Place check = run.PlaceOf("check");
        ASSERT_TRUE(
            run.InputUntil([&] { run.ClickAt(check.cx(), check.cy()); }, std::string("box:3:") + SELECTION_ERROR_TEXT))
            << run.Log();
        std::string geometry;
        ASSERT_EQ(run.Xdotool({"search", "--sync", "--onlyvisible", "--name",
                               std::string("^") + STREAMWARD_CAPTION + "$", "getwindowgeometry", "--shell"},
                              &geometry),
                  0);
        const Place box = GeometryOf(geometry);
        ASSERT_GT(box.w, 0) << geometry;
        const Rgb red = FromColorRef(tooldialogs::ToolMessageTextColour(tooldialogs::TOOLMSG_ERROR));
        EXPECT_TRUE(run.PollScreen(
            [&](const wxImage& s) {
                return Matching(s, box, red) > 20 && At(s, box.x + 2, box.cy()) == Rgb{0, 0, 0};
            },
            shot))
            << "the box's red text on black";
        // Its OK button, at its template place (220, 6, 28 x 24 of 254 x 35 dialog units); the box
        // gone, the check's failure is written.
        ASSERT_TRUE(
            run.InputUntil([&] { run.ClickAt(box.x + box.w * 234 / 254, box.y + box.h * 18 / 35); }, "area:error:"))
            << run.Log();
        // Escape from an edit ends the program.
        EXPECT_EQ(run.InputUntilExit([&] {
            run.ClickAt(universe.cx(), universe.cy());
            run.Xdotool({"key", "Escape"});
        }),
                  0)
            << run.Log();
    }
}

}  // namespace
