// The installed console's first and last windows on a screen of each size class, each on an X
// server of that size: the start dialog with its picture, the start options with their frame, the
// tools launcher with its selected entry, and the exit dialog in the console's colours, checked at
// pixels of screenshots.
#include "console/app/ConsoleStartTestSupport.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/DrawingObjects.h"
#include "ui/ResourceModule.h"
#include "ui/TemplateContent.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using consoletest::ScratchInstall;
using consoletest::ShownWindow;
using consoletest::WaitForWindow;

struct ScreenCase {
    int width, height;  // the X server's screen
    PackCase pack;      // the class the console chooses for it at 120 DPI
};

void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height;
}

const ScreenCase SCREEN_CASES[] = {
    {1280, 800, kPackCases[0]},
    {1440, 900, kPackCases[1]},
    {1280, 1024, kPackCases[2]},
    {1920, 1080, kPackCases[3]},
};

// The templates' sizes and the places looked at, in dialog units.
constexpr double START_W = 240, START_H = 234;
constexpr double PICTURE_X = 4, PICTURE_Y = 4, PICTURE_W = 232, PICTURE_H = 60;
constexpr double OPTIONS_BUTTON_X = 212, OPTIONS_BUTTON_Y = 90;
constexpr double TOOLS_BUTTON_X = 120, TOOLS_BUTTON_Y = 174;
constexpr double QUIT_BUTTON_X = 120, QUIT_BUTTON_Y = 196;
constexpr double OPTIONS_W = 234, OPTIONS_H = 92;
constexpr double OPTIONS_GROUND_X = 6, OPTIONS_GROUND_Y = 64;  // left of the buttons, under the combo
constexpr double TOOLS_W = 260, TOOLS_H = 136;
constexpr double TOOLS_LIST_X = 8, TOOLS_LIST_Y = 8, TOOLS_LIST_W = 120;
constexpr int OPTIONS_FRAME_THICKNESS = 3;
constexpr int OPTIONS_FRAME_PALETTE = 12;

constexpr const char* OPTIONS_TITLE = "Brevantor Start Options";
constexpr const char* TOOLS_TITLE = "Brevantor - Tools";

bool WindowGone(const std::string& title)
{
    for (int i = 0; i < 100; ++i) {
        if (consoletest::ShownWindows(title).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A screenshot of the window; an invalid image once it has gone (import waits on a window that is not
// there, hence its time limit).
wxImage Shoot(const ShownWindow& w, const std::string& file)
{
    if (std::system(("timeout 10 import -window " + w.id + " '" + file + "' 2>/dev/null").c_str()) != 0)
        return wxImage();
    wxImage image(file, wxBITMAP_TYPE_PNG);
    fs::remove(file);
    return image;
}

wxColour PixelAt(const wxImage& image, int x, int y)
{
    if (!image.IsOk() || x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return wxColour();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

std::string Text(const wxColour& c)
{
    return c.IsOk() ? c.GetAsString(wxC2S_CSS_SYNTAX).utf8_string() : "none";
}

// Screenshots of the window until the check holds (the window may still be painting), within 10 s;
// the last screenshot taken before the window went.
wxImage ShootUntil(const ShownWindow& w, const std::string& file, const std::function<bool(const wxImage&)>& holds)
{
    wxImage last;
    for (int i = 0; i < 50; ++i) {
        const wxImage shot = Shoot(w, file);
        if (!shot.IsOk())
            break;
        last = shot;
        if (holds(last))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return last;
}

class ConsoleWindowsInEachSize
    : public consoletest::InstalledConsoleTest<ConsoleWindowsInEachSize, ::testing::TestWithParam<ScreenCase>> {
public:
    static constexpr const char* MARK = "p8s";
    static constexpr const char* FOLDER = "bv sizes";

protected:
    void SetUp() override
    {
        if (std::system("command -v import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool, ImageMagick's import and a display are needed";
        InstalledConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The console's dialog colours, as the console answers them.
        ASSERT_EQ(CreateColorBrushes(), 1);
        ui::CtlColors colors;
        ASSERT_TRUE(DefaultDialogCtlColor(colors, ui::CTLCOLOR_DLG));
        dialogGround = colors.back;
        optionsFrame = ui::FromColorRef(FramePalette[OPTIONS_FRAME_PALETTE]);
        ASSERT_TRUE(pack.Load(PackPath(GetParam().pack.suffix))) << pack.Error();
        banner = ui::LoadBitmapResource(pack, facepack::IDB_ENTRY5).ConvertToImage();
        ASSERT_TRUE(banner.IsOk());
    }
    void TearDown() override { EndConsolesLeft(); }
    std::string ShotFile() const { return site->Root() + "/shot.png"; }

    ui::ResourceModule pack;
    wxImage banner;
    wxColour dialogGround;
    wxColour optionsFrame;
};

// The picture control shows the middle of the banner: the banner's pixel under a point of the control.
wxColour BannerPixel(const wxImage& banner, int controlWidth, int controlHeight, int x, int y)
{
    return PixelAt(banner, (banner.GetWidth() - controlWidth) / 2 + x, (banner.GetHeight() - controlHeight) / 2 + y);
}

TEST_P(ConsoleWindowsInEachSize, StartOptionsToolsAndExitDialogsAtTheirPixels)
{
    consoletest::PrivateDisplay display(GetParam().width, GetParam().height);
    ASSERT_TRUE(display.Ready());
    const pid_t console = site->Start();
    ASSERT_GT(console, 0);
    const auto start = WaitForWindow(consoletest::START_DIALOG_TITLE, 90000);
    ASSERT_TRUE(start.has_value()) << consoletest::ReadAll(site->ErrFile());
    const double sx = start->width / START_W, sy = start->height / START_H;

    // The start dialog's picture: the banner of this class's pack, its beam in the middle and its
    // plain ground to the left of it.
    const int pictureX = int(PICTURE_X * sx + 0.5), pictureY = int(PICTURE_Y * sy + 0.5);
    const int pictureW = int(PICTURE_W * sx + 0.5), pictureH = int(PICTURE_H * sy + 0.5);
    const wxColour beam = BannerPixel(banner, pictureW, pictureH, pictureW / 2, pictureH / 2);
    const wxColour ground = BannerPixel(banner, pictureW, pictureH, pictureW / 8, pictureH / 2);
    ASSERT_NE(beam, ground);
    const wxImage startShot = ShootUntil(*start, ShotFile(), [&](const wxImage& shot) {
        return PixelAt(shot, pictureX + pictureW / 2, pictureY + pictureH / 2) == beam;
    });
    EXPECT_EQ(Text(PixelAt(startShot, pictureX + pictureW / 2, pictureY + pictureH / 2)), Text(beam));
    EXPECT_EQ(Text(PixelAt(startShot, pictureX + pictureW / 8, pictureY + pictureH / 2)), Text(ground));

    // The start options: their frame, three pixels of colour 12, on the console's dialog ground.
    ASSERT_TRUE(consoletest::ClickInWindow(*start, OPTIONS_BUTTON_X / START_W, OPTIONS_BUTTON_Y / START_H));
    const auto options = WaitForWindow(OPTIONS_TITLE, 30000);
    ASSERT_TRUE(options.has_value()) << consoletest::ReadAll(site->ErrFile());
    const int middle = options->height / 2;
    const wxPoint groundAt(int(OPTIONS_GROUND_X * options->width / OPTIONS_W),
                           int(OPTIONS_GROUND_Y * options->height / OPTIONS_H));
    const wxImage optionsShot = ShootUntil(*options, ShotFile(), [&](const wxImage& shot) {
        return PixelAt(shot, 0, middle) == optionsFrame && PixelAt(shot, groundAt.x, groundAt.y) == dialogGround;
    });
    for (int x = 0; x < OPTIONS_FRAME_THICKNESS; ++x)
        EXPECT_EQ(Text(PixelAt(optionsShot, x, middle)), Text(optionsFrame)) << "column " << x;
    EXPECT_NE(Text(PixelAt(optionsShot, OPTIONS_FRAME_THICKNESS, middle)), Text(optionsFrame));
    EXPECT_EQ(Text(PixelAt(optionsShot, groundAt.x, groundAt.y)), Text(dialogGround));
    ASSERT_TRUE(consoletest::KeysToWindow(*options, "Escape"));
    ASSERT_TRUE(WindowGone(OPTIONS_TITLE));

    // The tools launcher: its first entry selected, in the toolkit's selection colour.
    ASSERT_TRUE(consoletest::ClickInWindow(*start, TOOLS_BUTTON_X / START_W, TOOLS_BUTTON_Y / START_H));
    const auto tools = WaitForWindow(TOOLS_TITLE, 30000);
    ASSERT_TRUE(tools.has_value()) << consoletest::ReadAll(site->ErrFile());
    // Near the right end of the first row, clear of its text.
    const wxPoint firstRow(int((TOOLS_LIST_X + TOOLS_LIST_W) * tools->width / TOOLS_W) - 12,
                           int(TOOLS_LIST_Y * tools->height / TOOLS_H) + 8);
    // A click on the selected entry gives the launcher the focus, as the operator's would.
    ASSERT_TRUE(
        consoletest::ClickInWindow(*tools, double(firstRow.x) / tools->width, double(firstRow.y) / tools->height));
    const wxColour selection = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxImage toolsShot = ShootUntil(
        *tools, ShotFile(), [&](const wxImage& shot) { return PixelAt(shot, firstRow.x, firstRow.y) == selection; });
    EXPECT_EQ(Text(PixelAt(toolsShot, firstRow.x, firstRow.y)), Text(selection));
    ASSERT_TRUE(consoletest::KeysToWindow(*tools, "Escape"));
    ASSERT_TRUE(WindowGone(TOOLS_TITLE));

    // Quit: the exit dialog (260 x 160 units, wider than the start dialog) on the dialog ground.
    ASSERT_TRUE(consoletest::ClickInWindow(*start, QUIT_BUTTON_X / START_W, QUIT_BUTTON_Y / START_H));
    const auto exitDialog = WaitForWindow(consoletest::START_DIALOG_TITLE, 30000,
                                          [](const ShownWindow& w) { return w.width * 10 > w.height * 13; });
    ASSERT_TRUE(exitDialog.has_value()) << consoletest::ReadAll(site->ErrFile());
    const wxImage exitShot = ShootUntil(*exitDialog, ShotFile(), [&](const wxImage& shot) {
        return PixelAt(shot, shot.GetWidth() / 2, shot.GetHeight() / 2) == dialogGround;
    });
    EXPECT_EQ(Text(PixelAt(exitShot, exitShot.GetWidth() / 2, exitShot.GetHeight() / 2)), Text(dialogGround));
    const int status = consoletest::WaitStatus(console, 60000);
    EXPECT_EQ(status, 22) << consoletest::ReadAll(site->ErrFile());
}

INSTANTIATE_TEST_SUITE_P(Screens, ConsoleWindowsInEachSize, ::testing::ValuesIn(SCREEN_CASES),
                         [](const auto& info) { return std::string(info.param.pack.suffix); });

}  // namespace
