// The Streamward program on screens of the four usual sizes, each an Xvfb of the test's own, driven
// by xdotool at the places the program writes in test mode: its green frame, the enable picture
// going from off to on with a click, the target entry appearing only under "Unicast", and the
// error box (the tools' message dialog, kind 3) of a check without an adapter. Each look polls
// the screen until the pixels are there (bounded).
#include "configurators/Streamward/StreamwardConfig.h"
#include "configurators/Streamward/StreamwardResources.h"
#include "configurators/Streamward/StreamwardTestSupport.h"

#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PlatformTestSupport.h"
#include "toolshared/dialogs/ToolMessageDialog.h"
#include "ui/GuiTestMain.h"

#include <wx/image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace streamward;
using netsvc::testing::BackgroundProgram;
using netsvc::testing::RunProgram;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb FromColorRef(uint32_t c)
{
    return {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
}

Rgb At(const wxImage& shot, int x, int y)
{
    return {shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)};
}

struct Place {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

// One program on one screen of its own.
class ScreenRun {
public:
    bool Start(int width, int height, std::string& error)
    {
        m_folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("streamward-screen");
        fs::create_directories(m_folder);
        if (!m_xvfb.Start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                           std::to_string(width) + "x" + std::to_string(height) + "x24"},
                          m_folder + "/xvfb.log")) {
            error = "Xvfb did not start";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (m_display.empty() && std::chrono::steady_clock::now() < deadline) {
            std::istringstream lines(m_xvfb.Log());
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    m_display = ":" + line;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_display.empty()) {
            error = "Xvfb gave no display: " + m_xvfb.Log();
            return false;
        }
        const char* bin = std::getenv("BREVANTOR_BIN");
        if (!bin ||
            !m_program.Start({"env", "DISPLAY=" + m_display, "BREVANTOR_TEST_MODE=1", std::string(bin) + "/Streamward"},
                             m_folder + "/streamward.log")) {
            error = "Streamward did not start";
            return false;
        }
        if (!m_program.WaitForLog("place:dialog:", 20000)) {
            error = "no places written: " + m_program.Log();
            return false;
        }
        return true;
    }
    ~ScreenRun()
    {
        m_program.Stop();
        m_xvfb.Stop();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    Place PlaceOf(const std::string& name) const
    {
        Place p;
        std::istringstream lines(m_program.Log());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("place:" + name + ":", 0) == 0)
                std::sscanf(line.c_str() + name.size() + 7, "%d,%d,%d,%d", &p.x, &p.y, &p.w, &p.h);
        return p;
    }
    int Xdotool(const std::vector<std::string>& args, std::string* output = nullptr) const
    {
        std::vector<std::string> full = {"env", "DISPLAY=" + m_display, "xdotool"};
        full.insert(full.end(), args.begin(), args.end());
        return RunProgram(full, output);
    }
    void ClickAt(int x, int y) const { Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }
    // Repeats the input until the program writes the line (a click may land before the control
    // under it listens).
    bool InputUntil(const std::function<void()>& input, const std::string& line)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            input();
            if (m_program.WaitForLog(line, 2000))
                return true;
        }
        return false;
    }
    // Grabs the screen until look holds (at most 10 s); the last shot in shot.
    bool PollScreen(const std::function<bool(const wxImage&)>& look, wxImage& shot) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int n = 0;; ++n) {
            const std::string file = m_folder + "/shot" + std::to_string(n) + ".png";
            if (RunProgram({"env", "DISPLAY=" + m_display, "import", "-window", "root", file}) == 0) {
                shot = wxImage(file, wxBITMAP_TYPE_PNG);
                std::error_code ignored;
                fs::remove(file, ignored);
                if (shot.IsOk() && look(shot))
                    return true;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::string Log() const { return m_program.Log(); }
    int WaitForExit(int ms) { return m_program.Wait(ms); }

private:
    std::string m_folder, m_display;
    BackgroundProgram m_xvfb, m_program;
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
        int exitCode = -1;
        for (int attempt = 0; attempt < 5 && exitCode < 0; ++attempt) {
            run.ClickAt(universe.cx(), universe.cy());
            run.Xdotool({"key", "Escape"});
            exitCode = run.WaitForExit(2000);
        }
        EXPECT_EQ(exitCode, 0) << run.Log();
    }
}

}  // namespace
