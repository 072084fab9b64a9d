// The playback speed fader on the console core's own clock, with the virtual engine DrivexV taking
// the frames: held at its top the show plays ten times slower, let go anywhere it springs back to
// the normal speed, and the wheel moves it without touching the speed.
#include "console/core/EngineLink.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "console/masters/testsupport/ControlGallery.h"
#include "console/screen/ColorBrushTable.h"
#include "engines/common/TestFolders.h"
#include "platform/RuntimeFolder.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace gallery;

const char* const kClassNames[] = {"LO", "ML", "MH", "HI"};
constexpr int CH1 = 0;

class SpeedFader : public ui::testing::GuiTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        const std::string tag = "speed" + std::to_string(getpid());
        runtime = ::testing::TempDir() + "/" + tag;
        mkdir(runtime.c_str(), 0700);
        setenv("BREVANTOR_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("BREVANTOR_OBJECT_NAMESPACE", tag.c_str(), 1);
        SetEngineReplyTimeoutMs(3000);
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        CueRecord* cue = console->AddCue(1.0f, 30);  // a 3.0 s fade to full
        ASSERT_NE(cue, nullptr);
        cue->levels[CH1] = 255;
        console->Restart();
        // The engine is a background process: it takes no window of this test's display.
        const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        unsetenv("DISPLAY");
        const bool started = console->StartEngine(BuiltProgramFolder() + "/DrivexV");
        setenv("DISPLAY", display.c_str(), 1);
        ASSERT_TRUE(started);

        ASSERT_EQ(CreateColorBrushes(), 1);
        ASSERT_EQ(CreateGridPaintObjects(), 1);
        dialog = new ControlGallery(GalleryKind::Showcase, GetParam());
        ASSERT_TRUE(dialog->Make());
        const wxSize screen = wxGetDisplaySize();
        dialog->Move(10, screen.y - dialog->GetSize().y - 30);
        dialog->Show();
        speed = dialog->Control<CSpeedCtrl>(IDC_SPEED);
        speed->SetSpeedWriter([this](int position) { WriteTickSpeed(console->Clock().tickDivider, position); });
        Settle(200);
        ASSERT_TRUE(console->StartThreads());
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        ui::PumpEvents(20);
        if (console)
            console->StopThreads();
        console.reset();
        KillEngine();
        if (!runtime.empty() && platform::ClearFolderNoFollow(runtime))
            rmdir(runtime.c_str());
    }
    void Settle(int ms)
    {
        dialog->Raise();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            ui::PumpEvents(10);
            console->PumpMessages(0);
        } while (std::chrono::steady_clock::now() < end);
    }
    wxPoint ThumbCentre() const
    {
        const wxRect thumb = speed->GetThumbRect();
        return speed->ClientToScreen(wxPoint(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2));
    }
    uint8_t Reload() const { return console->Clock().tickDivider.reload.load(); }
    uint64_t Ticks() const { return console->Clock().ticksRun.load(); }

    std::string runtime;
    std::unique_ptr<HeadlessConsole> console;
    ControlGallery* dialog = nullptr;
    CSpeedCtrl* speed = nullptr;
    wxUIActionSimulator sim;
};

TEST_P(SpeedFader, HeldAtTheTopSlowsTheFadeAndLetGoItSpringsBack)
{
    // Held at its top: position 20, a tick every 100 clock events.
    for (int attempt = 0; attempt < 5 && !(speed->Tracking() && speed->GetPos() == 20); ++attempt) {
        sim.MouseUp();
        Settle(50);
        sim.MouseMove(ThumbCentre());
        Settle(50);
        sim.MouseDown();
        Settle(50);
        const wxRect r = speed->GetScreenRect();
        for (int x = ThumbCentre().x; x < r.GetRight() + 40; x += 12) {
            sim.MouseMove(x, ThumbCentre().y);
            Settle(20);
        }
    }
    ASSERT_TRUE(speed->Tracking());
    ASSERT_EQ(speed->GetPos(), 20);
    EXPECT_EQ(Reload(), 100);

    console->Transport().OnGo();
    const uint64_t atGo = Ticks();
    Settle(1500);
    // One tick a second: two at most in a second and a half (a normal speed would have run 15).
    EXPECT_LE(Ticks() - atGo, 2u);
    EXPECT_LT(console->EngineLevels()[CH1], 40) << "the fade crawls while the fader is held";

    // Let go far from the fader: it springs back to 10, and the reload with it.
    const size_t before = dialog->messages.size();
    sim.MouseMove(speed->GetScreenRect().GetRight() + 60, speed->GetScreenRect().y - 40);
    Settle(30);
    sim.MouseUp();
    Settle(100);
    EXPECT_EQ(speed->GetPos(), CSpeedCtrl::kNormalPosition);
    EXPECT_EQ(Reload(), 10);
    EXPECT_EQ(speed->LastPosition(), CSpeedCtrl::kNormalPosition);
    bool refreshed = false;
    for (size_t i = before; i < dialog->messages.size(); ++i)
        refreshed = refreshed || dialog->messages[i].wParam == CONSOLE_CMD_REFRESH_LEVEL_EDITOR;
    EXPECT_TRUE(refreshed) << "the main dialog is told to refresh its editor";
    // At the normal speed the rest of the fade runs out (a tick each 100 ms: about 3 s).
    for (int wait = 0; wait < 100 && console->EngineLevels()[CH1] != 255; ++wait)
        Settle(100);
    EXPECT_EQ(console->EngineLevels()[CH1], 255);
}

TEST_P(SpeedFader, TheWheelMovesTheFaderNotTheSpeedAndTheNextPressTakesItsEntry)
{
    // One notch down over the fader (xdotool's wheel button).
    size_t before = dialog->messages.size();
    for (int attempt = 0; attempt < 5 && speed->GetPos() == CSpeedCtrl::kNormalPosition; ++attempt) {
        const wxRect r = speed->GetScreenRect();
        sim.MouseMove(r.x + 4, r.y + r.height / 2);
        Settle(60);
        ASSERT_EQ(std::system("xdotool click 5"), 0);
        Settle(100);
    }
    EXPECT_EQ(speed->GetPos(), 11);
    EXPECT_EQ(Reload(), 10) << "the wheel leaves the speed alone";
    bool refreshed = false;
    for (size_t i = before; i < dialog->messages.size(); ++i)
        refreshed = refreshed || dialog->messages[i].wParam == CONSOLE_CMD_REFRESH_LEVEL_EDITOR;
    EXPECT_TRUE(refreshed);

    // The next press on the thumb takes the entry of the position it stands at.
    for (int attempt = 0; attempt < 5 && !speed->Tracking(); ++attempt) {
        sim.MouseMove(ThumbCentre());
        Settle(50);
        sim.MouseDown();
        Settle(80);
    }
    ASSERT_TRUE(speed->Tracking());
    EXPECT_EQ(Reload(), SPEED_FADER_RELOADS[11]);
    sim.MouseUp();
    Settle(80);
    EXPECT_EQ(Reload(), 10);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, SpeedFader, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return std::string(kClassNames[info.param]); });

}  // namespace
