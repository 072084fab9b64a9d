// The stopwatch over a frame of the test's own, in each screen pack: its place, its caption forms,
// its count, and its caption buttons as the window manager (openbox, on the test's own X server)
// gives them.
#include "console/views/chrono/ChronoDialog.h"
#include "platform/testsupport/ShellOutput.h"

#include "console/records/ConsoleMessages.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/PumpWait.h"
#include "ui/testkit/Openbox.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/frame.h>
#include <wx/settings.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace facepack;

// Pumps until ready() or the limit (a failure bound, not a pause).
using ui::testing::PumpUntil;

using platform::testing::ShellOutput;

using ui::testing::Openbox;

// The window the stopwatch posts to: every console command it is sent.
class Receiver : public wxFrame {
public:
    Receiver() : wxFrame(nullptr, wxID_ANY, "receiver", wxPoint(0, 0), wxSize(10, 10))
    {
        Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            if (event.Id() == WM_CONSOLE_COMMAND)
                commands.push_back({event.WParam(), event.LParam()});
        });
    }
    std::vector<std::pair<uint64_t, int64_t>> commands;
    bool Got(uint64_t subCode, int64_t lParam) const
    {
        for (const auto& c : commands)
            if (c.first == subCode && c.second == lParam)
                return true;
        return false;
    }
};

class ChronoInEachSize : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(pack.Load(PackPath(GetParam().suffix))) << pack.Error();
        frame = new wxFrame(nullptr, wxID_ANY, "Brevantor frame", wxPoint(40, 30), wxSize(900, 600));
        frame->Show();
        receiver = new Receiver();
    }
    void TearDown() override
    {
        if (chrono != ui::kNoWindow)
            if (wxWindow* window = ui::WindowFromHandle(chrono))
                window->Destroy();
        if (frame)
            frame->Destroy();
        if (receiver)
            receiver->Destroy();
        ui::PumpEvents(20);
        pack.Unload();
    }
    CChronoDialog* Open()
    {
        auto* dialog = new CChronoDialog(ui::HandleOf(receiver));
        EXPECT_TRUE(dialog->Create(frame, pack));
        chrono = ui::HandleOf(dialog);
        return dialog;
    }
    CChronoDialog* Chrono() const { return dynamic_cast<CChronoDialog*>(ui::WindowFromHandle(chrono)); }
    std::string Title() const { return Chrono() ? Chrono()->GetTitle().utf8_string() : std::string(); }

    ui::ResourceModule pack;
    wxFrame* frame = nullptr;
    Receiver* receiver = nullptr;
    ui::WindowHandle chrono = ui::kNoWindow;
};

bool RunQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_P(ChronoInEachSize, OpensPausedAtZeroAtTheFramesRightEdgeLessTwiceItsWidth)
{
    CChronoDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const wxRect owner = frame->GetScreenRect();
    const int caption = std::max(0, wxSystemSettings::GetMetric(wxSYS_CAPTION_Y, dialog));
    EXPECT_EQ(dialog->GetPosition(),
              wxPoint(owner.GetRight() + 1 - 2 * dialog->GetSize().x, owner.GetTop() + caption / 8));
    EXPECT_EQ(Title(), "Chrono    ||   [ 00 : 00 : 00 ]");
    EXPECT_FALSE(dialog->Running());
}

// Each row: the time before one running tick, and the caption after it.
struct TickRow {
    int32_t h, m, s;
    const char* caption;
};

TEST_P(ChronoInEachSize, ARunningTickCarriesSecondsIntoMinutesAndHoursStopAtNinetyNine)
{
    CChronoDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    dialog->StartOrPause();
    for (const TickRow& row :
         {TickRow{0, 0, 59, "Chrono  >>  [ 00 : 01 : 00 ]"}, TickRow{0, 59, 59, "Chrono  >>  [ 01 : 00 : 00 ]"},
          TickRow{99, 59, 59, "Chrono  >>  [ 99 : 00 : 00 ]"}, TickRow{12, 3, 4, "Chrono  >>  [ 12 : 03 : 05 ]"}}) {
        dialog->SetTime(row.h, row.m, row.s);
        dialog->Tick();
        EXPECT_EQ(Title(), row.caption);
    }
    dialog->StartOrPause();
    dialog->Tick();
    EXPECT_EQ(Title(), "Chrono    ||   [ 12 : 03 : 05 ]") << "a paused stopwatch keeps its time";
}

TEST_P(ChronoInEachSize, EscapeDestroysItAndItsEndIsPosted)
{
    CChronoDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    dialog->Raise();
    dialog->SetFocus();

    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(escape);
    ASSERT_TRUE(PumpUntil([&] { return Chrono() == nullptr; }));
    EXPECT_TRUE(PumpUntil([&] { return receiver->Got(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0); }));
    EXPECT_FALSE(receiver->Got(CONSOLE_CMD_CHRONO, 2));
}

// The caption buttons as openbox gives them: minimise starts it, maximise resets it, close asks
// the main dialog; the window is neither minimised nor maximised.
TEST_P(ChronoInEachSize, UnderAWindowManagerTheCaptionButtonsStartResetAndClose)
{
    if (!RunQuietly("command -v wmctrl") || !RunQuietly("command -v xdotool"))
        GTEST_SKIP() << "wmctrl and xdotool are needed";
    Openbox openbox;
    ASSERT_TRUE(openbox.Started());
    ASSERT_TRUE(PumpUntil(&Openbox::Running, 20000));
    CChronoDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const std::string id = std::to_string(ui::NativeWindowId(dialog));
    ASSERT_TRUE(PumpUntil([&] {
        return ShellOutput("xprop -id " + id + " _NET_WM_ALLOWED_ACTIONS").find("_NET_WM_ACTION_MAXIMIZE_HORZ") !=
               std::string::npos;
    })) << ShellOutput("xprop -id " + id + " _NET_WM_ALLOWED_ACTIONS");
    // Asked of the manager once it shows the window (a request before that is not a button's).
    ASSERT_TRUE(PumpUntil([&] {
        return ShellOutput("xwininfo -id " + id).find("IsViewable") != std::string::npos &&
               ShellOutput("xprop -id " + id + " WM_STATE").find("Normal") != std::string::npos;
    }));
    // A loaded machine's manager may drop a request it gets while it still settles the window:
    // the button is pressed again then (never once the first press started the stopwatch).
    auto started = [&] { return Title().rfind("Chrono  >>", 0) == 0; };
    for (int press = 0; press < 3 && !started(); ++press) {
        ASSERT_TRUE(RunQuietly("xdotool windowminimize " + id));
        PumpUntil(started, 3000);
    }
    ASSERT_TRUE(PumpUntil([&] { return Title() == "Chrono  >>  [ 00 : 00 : 03 ]"; }, 8000))
        << Title() << "\n"
        << ShellOutput("xprop -id " + id + " WM_STATE _NET_WM_STATE");
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsIconized());
    EXPECT_EQ(ShellOutput("xprop -id " + id + " _NET_WM_STATE").find("HIDDEN"), std::string::npos);
    ASSERT_TRUE(RunQuietly("wmctrl -i -r " + id + " -b add,maximized_vert,maximized_horz"));
    ASSERT_TRUE(PumpUntil([&] { return Title() == "Chrono  >>  [ 00 : 00 : 00 ]"; })) << Title();
    EXPECT_TRUE(PumpUntil([&] { return !dialog->IsMaximized(); }, 5000));
    ASSERT_TRUE(RunQuietly("wmctrl -i -c " + id));
    ASSERT_TRUE(PumpUntil([&] { return receiver->Got(CONSOLE_CMD_CHRONO, 2); }));
    EXPECT_NE(Chrono(), nullptr) << "the main dialog destroys it";
}

INSTANTIATE_TEST_SUITE_P(Packs, ChronoInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
