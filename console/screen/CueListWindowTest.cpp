// The cue list and its header as the operator meets them, in the four size classes: GO, Hold and
// Back as the transport buttons run them, the rows and the XF cell on the screen at the cells'
// computed places, and real double clicks (xdotool) whose popups are answered from the keyboard,
// with the playback tick running on its own thread all along.
#include "console/screen/CueHeader.h"
#include "console/screen/CueView.h"

#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "console/screen/EditPopups.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/screen/UiImageTable.h"
#include "console/screen/testsupport/PackDialogTest.h"

#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"
#include "ui/DrawingObjects.h"
#include "ui/OwnerDraw.h"
#include "ui/TemplateContent.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace facepack;

// These are COLORREF values, with red in the low byte, so they go through FromColorRef before
// being compared with the screen. They all differ, so that a pixel's colour tells which icon was
// painted.
constexpr uint32_t kIconColours[6] = {0x404040, 0x00FF00, 0x00FFC0, 0xFF00FF, 0xFFFF00, 0x0080FF};

// Waiting pumps the event loop instead of sleeping, because paints, timers and clicks are handled
// on this same thread. The result is false when the time runs out.
bool WaitFor(const std::function<bool()>& done, int seconds = 10)
{
    return ui::testing::PumpUntil(done, seconds * 1000);
}

wxIcon SolidIcon(uint32_t colorRef, int size)
{
    wxBitmap bitmap(size, size, 24);
    {
        // The inner scope ends the memory DC before the icon is made: a bitmap must not be
        // selected into a DC while it is copied from.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(ui::FromColorRef(colorRef)));
        dc.Clear();
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

// Packs red into the high byte, the reverse of a COLORREF. The active fill 0x800000 therefore
// reads back from the screen as 0x000080, and the colours in the screen checks below are written
// that way round.
uint32_t Rgb(const wxColour& c)
{
    return (uint32_t(c.Red()) << 16) | (uint32_t(c.Green()) << 8) | c.Blue();
}

// The owner: a headless console core with cues and device cues 0 to 3, and the posts it was asked.
struct CueListHost : CueListOwner {
    HeadlessConsole console;
    const ui::ResourceSource* pack = nullptr;
    std::atomic<int> autorun{0};
    // Posted commands are only recorded here, so a test can look at the last one without an editor
    // opening.
    std::vector<std::pair<uint32_t, int64_t>> posts;

    CueListHost()
    {
        for (int n = 1; n <= 3; ++n)
            console.AddCue(float(n), uint16_t(10 * n));
        ShowObject& show = console.Show();
        DeviceCueRecord* devices = show.deviceCues.load();
        for (int i = 0; i < 4; ++i) {
            devices[i] = DeviceCueRecord{};
            devices[i].number = float(i);
            devices[i].link = 0.0f;
        }
        // The count is raised once the four records are filled, so that a reader going by the
        // count meets no unset record.
        show.deviceCueCount.store(4);
        // Macro 3 exists, so that a link to it is taken.
        if (show.macros)
            StoreMacroState(show.macros[2], MACRO_READY);
        // The restart comes after the cues are in place. The double click test relies on the rows
        // it leaves, with cue 0 in row 1 and cue 1 in row 2.
        console.Restart();
    }
    CueTransport& Transport() override { return console.Transport(); }
    ShowObject* OpenShow() override { return &console.Show(); }
    const ui::ResourceSource* PopupPack() override { return pack; }
    int AutorunIndicator() override { return autorun.load(); }
    void PostConsoleCommand(uint32_t subCode, int64_t lParam) override { posts.emplace_back(subCode, lParam); }
    CueRecord& Cue(int i) { return console.Show().cues.load()[i]; }
    DeviceCueRecord& DeviceCue(int i) { return console.Show().deviceCues.load()[i]; }
};

class CueListWindow : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or a fatal failure in the base only returns from the base's SetUp, so it has to
        // be asked for here before anything is built on it.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        auto& icons = TheUiImageTable().viewIcons;
        // Place 5 is the placeholder picture; its COLORREF 0x00FFFF is yellow and is looked for as
        // 0xFFFF00 in the last test. Places 6 to 11 take kIconColours in order.
        icons[5].Reset(SolidIcon(0x00FFFF, 16));
        for (int i = 0; i < 6; ++i)
            icons[6 + i].Reset(SolidIcon(kIconColours[i], 16));
        host = std::make_unique<CueListHost>();
        host->pack = &pack;
        // The callback below has no captures and reaches the host through this static. The
        // initialiser runs once per process, so the assignment on its own line is what gives each
        // test its own host.
        static CueListHost* current = nullptr;
        current = host.get();
        SetEditShowSource([]() -> const ShowObject* { return current ? &current->console.Show() : nullptr; });
        // The main dialog's placeholders in dialog units, made pixels as the template makes them.
        frame = new wxFrame(nullptr, wxID_ANY, "cues", wxPoint(0, 0), wxSize(1200, 700));
        const ui::DialogUnits units = ui::MeasureDialogUnits(frame->GetFont());
        // Both slots share the left edge 3 and the width 384, which the column alignment between
        // header and list depends on. The header ends at unit 18 and the list starts at 19.
        const wxRect headerRect = ui::TemplateRectToPixels(units, 3, 4, 384, 14);
        const wxRect listRect = ui::TemplateRectToPixels(units, 3, 19, 384, 96);
        wxWindow* headerSlot = new wxWindow(frame, IDC_MAIN_CUE_HEADER, headerRect.GetPosition(), headerRect.GetSize());
        wxWindow* listSlot = new wxWindow(frame, IDC_MAIN_CUE_LIST, listRect.GetPosition(), listRect.GetSize());
        frame->Show();
        ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        header = new CQZNXCueHeader();
        ASSERT_TRUE(header->CreateOverPlaceholder(frame, IDC_MAIN_CUE_HEADER, *host));
        list = new CQZNXCueView();
        ASSERT_TRUE(list->CreateOverPlaceholder(frame, IDC_MAIN_CUE_LIST, *host));
        // The views take their slots' places, as the main dialog's slots adopt them.
        headerSlot->Destroy();
        listSlot->Destroy();
        // Skip passes the event on, so the view still handles the click that is counted here.
        list->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { ++doubleClicks, e.Skip(); });
        list->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { ++presses, e.Skip(); });
        frame->Raise();
        ASSERT_TRUE(WaitFor([&] { return list->IsShownOnScreen() && header->IsShownOnScreen(); }));
        // The flag is set before the thread starts; otherwise its loop could find it false and end
        // at once.
        ticking.store(true);
        tick = std::thread([this] {
            while (ticking.load()) {
                host->console.Clock().RunPlaybackTick();
                // Pacing only: every tick of a fade runs, a few hundred a second.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        Refresh();
    }
    // Works backwards through SetUp: the tick thread uses the host, so it is joined before the
    // host goes, and the windows are destroyed before the icons and the window classes. After a
    // skipped SetUp the frame is null and the thread was never started, hence the two checks.
    void TearDown() override
    {
        ticking.store(false);
        if (tick.joinable())
            tick.join();
        if (frame)
            frame->Destroy();
        // Destroying a top-level window is deferred to the event loop, so events are pumped to let
        // it happen while the host still exists.
        ui::PumpEvents(20);
        auto& icons = TheUiImageTable().viewIcons;
        for (int i = 5; i < 12; ++i)
            icons[i].Reset();
        UnregisterViewWindowClasses();
        SetEditShowSource(nullptr);
        host.reset();
        PackDialogTest::TearDown();
    }

    // The main dialog's refresh step: the rows, then the header when it was asked for.
    void Refresh()
    {
        // The guard is held to the end of the function, so the rows and the header are drawn from
        // the same moment of the transport and no tick falls between them.
        TransportAccess betweenTicks(host->Transport().Guard());
        list->DrawRows();
        list->RenderFrame();
        // Refresh only marks the area, without erasing it; the Update calls below paint at once
        // instead of at the next idle moment.
        list->Refresh(false);
        header->RedrawIfAsked();
        header->Update();
        list->Update();
    }
    int32_t State() { return host->console.Live().transportState.load(); }
    // The tick counts the loaded crossfade down: written and read between two ticks.
    void SetInTimeLeft(uint16_t value)
    {
        TransportAccess betweenTicks(host->Transport().Guard());
        host->console.Live().inTimeLeft = value;
    }
    int InTimeLeft()
    {
        TransportAccess betweenTicks(host->Transport().Guard());
        return host->console.Live().inTimeLeft;
    }
    void Press(void (CueTransport::*button)())
    {
        (host->Transport().*button)();
        // Drawing straight after the button makes the screen follow the new state without a
        // refresh timer.
        Refresh();
    }
    wxPoint CentreOf(wxWindow* window, const CellRect& r) const
    {
        return window->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    wxImage Shot()
    {
        // Pending paints get a moment to reach the screen before it is grabbed. The process id in
        // the file name keeps test processes running side by side from overwriting each other's
        // picture.
        ui::PumpEvents(30);
        wxImage shot = ui::testing::GrabScreen("/tmp/brv-cues-" + std::to_string(getpid()) + ".png");
        // With BRV_SAVE_SHOT set, each shot replaces the previous one of the same size class, so
        // the last one taken is what remains.
        if (const char* keep = std::getenv("BRV_SAVE_SHOT"); keep && shot.IsOk())
            shot.SaveFile(std::string(keep) + "-" + GetParam().suffix + ".png", wxBITMAP_TYPE_PNG);
        return shot;
    }
    uint32_t Pixel(const wxImage& shot, wxWindow* window, int x, int y) const
    {
        // The shot covers the whole screen, so client coordinates are moved to screen ones first.
        // The point is not checked against the image, so the window must lie fully on the screen.
        const wxPoint at = window->ClientToScreen(wxPoint(x, y));
        return Rgb(wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y)));
    }
    // Pixels of the colour inside the rectangle (client coordinates).
    int CountIn(const wxImage& shot, wxWindow* window, const CellRect& r, uint32_t rgb, int tolerance = 0) const
    {
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t got = Pixel(shot, window, x, y);
                // The difference is that of the worst channel. For 0xD0D0D0 with a tolerance of
                // 60, each channel may be anything from 148 up, which lets the softened edges of
                // text count.
                const int d = std::max({std::abs(int(got >> 16) - int(rgb >> 16)),
                                        std::abs(int((got >> 8) & 0xFF) - int((rgb >> 8) & 0xFF)),
                                        std::abs(int(got & 0xFF) - int(rgb & 0xFF))});
                count += d <= tolerance;
            }
        return count;
    }
    // Polls the screen until check holds for a shot.
    void ExpectOnScreen(const std::function<std::string(const wxImage&)>& check)
    {
        // The text starts as a failure, so a run in which no grab succeeds cannot pass. An empty
        // string from check means success.
        std::string failure = "no screenshot";
        const auto until = Clock::now() + std::chrono::seconds(5);
        do {
            const wxImage shot = Shot();
            if (shot.IsOk())
                failure = check(shot);
        } while (!failure.empty() && Clock::now() < until);
        // Reported once after polling, so only the last failure is seen and passing states on the
        // way cause none.
        EXPECT_EQ(failure, "");
    }
    // A row's place where no text is drawn: the A cell of a cue without actions.
    CellRect Blank(int row) const { return list->Cell(row, CUE_COL_ACTIONS); }

    // A double click on a cell (Ctrl held with ctrl); a popup that opens is answered with text and
    // key from a timer, as its modal loop runs inside the click's handler. True once the click has
    // been handled.
    bool DoubleClick(int row, int column, const std::string& text, int key, bool ctrl = false,
                     bool* popupSeen = nullptr)
    {
        bool acted = false;
        bool seen = false;
        Clock::time_point actedAt;
        // The timer keeps firing inside the popup's modal loop, where the code after the click
        // cannot run yet. It refers to locals of this function, so it is stopped before they go.
        ui::CallbackTimer script([&] {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* popup = dynamic_cast<CXPOPUPTextCtrlModal*>(window);
                if (!popup || !popup->IsShownOnScreen() || !popup->IsModal() || !popup->Edit())
                    continue;
                if (acted) {
                    // A popup that refused its answer is ended, so that the test goes on.
                    if (Clock::now() - actedAt > std::chrono::seconds(4)) {
                        ADD_FAILURE() << "the popup kept \"" << popup->Edit()->GetValue().utf8_string() << "\"";
                        popup->EndDialog(ui::IDCANCEL);
                    }
                    return;
                }
                seen = true;
                // Set before any typing, because the pumping below lets this timer fire again
                // while the first call is still busy; a second call must not type the answer
                // twice.
                acted = true;
                actedAt = Clock::now();
                CXPOPUPEditTextCtrl& edit = *popup->Edit();
                // Simulated keys go to whichever window has the focus, so the popup is given it
                // explicitly first.
                std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(popup)) + " 2>/dev/null")
                                .c_str());
                edit.SetFocus();
                // With everything selected, the typed text replaces the value shown instead of
                // being added to it.
                edit.SelectAll();
                wxUIActionSimulator sim;
                if (!text.empty()) {
                    sim.Text(text.c_str());
                    // The key that closes the popup must not overtake the text, so the edit is
                    // watched until it holds all of it, for five seconds at most.
                    const auto typed = Clock::now() + std::chrono::seconds(5);
                    while (Clock::now() < typed && edit.GetValue().utf8_string() != text)
                        ui::PumpEvents(20);
                }
                sim.Char(key);
                return;
            }
        });
        script.StartEvery(40);
        const int before = doubleClicks;
        const wxPoint at = CentreOf(list, list->Cell(row, column));
        // Ctrl is pressed and released in the same command as the clicks, so it cannot stay down
        // for later steps.
        std::string command = "timeout 10 xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                              (ctrl ? " keydown ctrl" : "") + " click --repeat 2 --delay 80 1" +
                              (ctrl ? " keyup ctrl" : "");
        bool handled = false;
        // Real clicks can get lost on the way, so the command is repeated, but only while no
        // double click has been counted. A click that arrived is not sent again, as that would
        // edit the cue twice.
        for (int attempt = 0; attempt < 3 && !handled; ++attempt) {
            const int rc = std::system((command + " 2>/dev/null").c_str());
            handled = WaitFor([&] { return doubleClicks > before; }, 4);
            (void)rc;
        }
        // The number of presses tells clicks that never reached the list from clicks that arrived
        // but were not taken as a double click.
        if (!handled)
            ADD_FAILURE() << "presses " << presses << " at " << at.x << "," << at.y << " list at "
                          << list->GetScreenPosition().x << "," << list->GetScreenPosition().y;
        script.Stop();
        if (popupSeen)
            *popupSeen = seen;
        return handled;
    }

    std::unique_ptr<CueListHost> host;
    wxFrame* frame = nullptr;
    CQZNXCueHeader* header = nullptr;
    CQZNXCueView* list = nullptr;
    int doubleClicks = 0;
    int presses = 0;
    std::atomic<bool> ticking{false};
    // Must be joined before it is destroyed, since destroying a thread that is still joinable ends
    // the program.
    std::thread tick;
};

TEST_P(CueListWindow, HeaderAndListColumnsLineUpAtTheComputedEdges)
{
    const int cx = list->CharWidth();
    ASSERT_EQ(header->CharWidth(), cx);
    const wxSize client = list->GetClientSize();
    CellRect expected[CUE_LIST_COLUMNS];
    // Half a character is left free on both sides. Only the left and right edges are compared, so
    // a band one pixel high is enough.
    LayOutCueColumns(cx / 2, 0, client.x - cx / 2, 1, cx, expected);
    for (int c = 0; c < CUE_LIST_COLUMNS; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(list->Column(c).left, expected[c].left);
        EXPECT_EQ(list->Column(c).right, expected[c].right);
        // Compared on the screen, since equal client coordinates would not line up if the two
        // windows started at different places.
        EXPECT_EQ(header->ClientToScreen(wxPoint(header->Column(c).left, 0)).x,
                  list->ClientToScreen(wxPoint(list->Column(c).left, 0)).x);
    }
    // The three indicators stay in their column, left of "Seq_".
    host->Transport().Views().manualIndicator.store(1);
    host->autorun.store(2);
    host->Transport().Views().macroLamp.store(1);
    // Refresh redraws the header only when it was asked for, and raising this counter is the
    // request.
    host->Transport().Views().headerRedraws.fetch_add(1);
    Refresh();
    const CellRect label = header->Column(CUE_COL_LABEL);
    EXPECT_LE(header->IndicatorSlot(2).right, label.right);
    const CellRect seq = header->Column(CUE_COL_SEQ);
    // Runs from the label's edge to the end of Seq, so it covers the gap as well as the
    // neighbouring title.
    const CellRect beyond{label.right, 0, seq.right, header->GetClientSize().y};
    ExpectOnScreen([&](const wxImage& shot) -> std::string {
        const int manual = CountIn(shot, header, label, Rgb(ui::FromColorRef(kIconColours[4])), 8);
        const int autorun = CountIn(shot, header, label, Rgb(ui::FromColorRef(kIconColours[2])), 8);
        const int macro = CountIn(shot, header, label, Rgb(ui::FromColorRef(kIconColours[3])), 8);
        int spilled = 0;
        for (int i : {2, 3, 4})
            spilled += CountIn(shot, header, beyond, Rgb(ui::FromColorRef(kIconColours[i])), 8);
        if (manual == 0 || autorun == 0 || macro == 0)
            return "an indicator is missing: " + std::to_string(manual) + " " + std::to_string(autorun) + " " +
                   std::to_string(macro);
        if (spilled != 0)
            return std::to_string(spilled) + " indicator pixels over Seq_";
        return "";
    });
}

TEST_P(CueListWindow, RowsAndTheXfCellFollowGoHoldAndBack)
{
    // The first GO, run to its end.
    Press(&CueTransport::OnGo);
    // The fade ends by the ticks of the other thread. Cue 1 is then the active row and cue 2 the
    // next.
    ASSERT_TRUE(WaitFor([&] { return State() == TRANSPORT_IDLE; }));
    Refresh();
    const CueListPicture& shown = list->ShownPicture();
    EXPECT_STREQ(shown.rows[1].number, "1.0");
    EXPECT_STREQ(shown.rows[2].number, "2.0");
    ExpectOnScreen([&](const wxImage& shot) -> std::string {
        // CentreOf gives screen coordinates while Pixel takes client ones, so the list's origin is
        // taken off again.
        const wxPoint active = CentreOf(list, Blank(1)) - list->ClientToScreen(wxPoint(0, 0));
        const wxPoint next = CentreOf(list, Blank(2)) - list->ClientToScreen(wxPoint(0, 0));
        if (Pixel(shot, list, active.x, active.y) != 0x000080)
            return "active row not 000080";
        if (Pixel(shot, list, next.x, next.y) != 0x000040)
            return "next row not 000040";
        if (CountIn(shot, list, list->Cell(1, CUE_COL_LABEL), 0xD0D0D0, 60) == 0)
            return "no Xo ink";
        const CellRect xf = header->Column(CUE_COL_XF);
        if (Pixel(shot, header, xf.left + 1, xf.top + 1) != 0x000080)
            return "header XF not 000080";
        return "";
    });

    // GO again and Hold: the hatch over both rows and the XF cell.
    {
        TransportAccess betweenTicks(host->Transport().Guard());
        // 35990 tenths are almost an hour, so the fade cannot end while the screen is polled. The
        // incoming cue 2 gives the in time and the outgoing cue 1 the out time.
        host->Cue(2).defaultInTime = 35990;
        host->Cue(1).defaultOutTime = 35990;
        // The pair was loaded before these edits; without a reload the GO would still run with the
        // old, short times.
        host->Transport().ReloadCuePair();
    }
    Press(&CueTransport::OnGo);
    ASSERT_EQ(State(), TRANSPORT_GO);
    ExpectOnScreen([&](const wxImage& shot) -> std::string {
        const CellRect xf = header->Column(CUE_COL_XF);
        // The header's GO fill is darker than the list's: COLORREF 0x0000A0 against 0x0000C0.
        if (Pixel(shot, header, xf.left + 1, xf.top + 1) != 0xA00000)
            return "header XF not A00000 during GO";
        if (CountIn(shot, list, list->Cell(2, CUE_COL_LABEL), 0xFFFF00, 60) == 0)
            return "no FFFF00 text during GO";
        return "";
    });
    Press(&CueTransport::OnPause);
    ASSERT_EQ(State(), TRANSPORT_GO | TRANSPORT_PAUSED);
    ExpectOnScreen([&](const wxImage& shot) -> std::string {
        // A hatch does not cover every pixel, so its colour is counted over the cell instead of
        // being read at one point.
        for (int row : {1, 2})
            if (CountIn(shot, list, Blank(row), 0xD00000) == 0)
                return "no D00000 hatch in row " + std::to_string(row);
        if (CountIn(shot, header, header->Column(CUE_COL_XF), 0xD00000) == 0)
            return "no D00000 hatch in the header's XF";
        return "";
    });
    // BACK, then Hold: the purple hatch.
    Press(&CueTransport::OnBack);
    Press(&CueTransport::OnPause);
    ASSERT_EQ(State(), TRANSPORT_BACK | TRANSPORT_PAUSED);
    ExpectOnScreen([&](const wxImage& shot) -> std::string {
        for (int row : {1, 2})
            if (CountIn(shot, list, Blank(row), 0x9000A0) == 0)
                return "no 9000A0 hatch in row " + std::to_string(row);
        if (CountIn(shot, header, header->Column(CUE_COL_XF), 0x9000A0) == 0)
            return "no 9000A0 hatch in the header's XF";
        return "";
    });
}

TEST_P(CueListWindow, DoubleClicksEditTheCueAndItsDeviceCue)
{
    // After the restart: rows -1, 0, 1, 2, 3, 4; cue 2 is in row 3, cue 1 in row 2, cue 0 in row 1.
    constexpr int kCue2Row = 3;
    // Checked first because every click below aims at a row, and a different row would edit
    // another cue.
    ASSERT_EQ(host->Transport().Views().cueRows[kCue2Row].load(), 2);

    ASSERT_TRUE(DoubleClick(kCue2Row, CUE_COL_IN, "12.5", WXK_RETURN));
    // The popup takes seconds and the records hold tenths, so 12.5 becomes 125. The device cue
    // with the same index receives the same value.
    EXPECT_EQ(host->Cue(2).defaultInTime, 125);
    EXPECT_EQ(host->DeviceCue(2).inTime, 125);
    EXPECT_EQ(host->console.Show().modified.load(), 1);
    EXPECT_EQ(host->Transport().Views().clickedCueIndex.load(), 2);

    // Ctrl on Tout: the out delay of the cue above.
    ASSERT_TRUE(DoubleClick(kCue2Row, CUE_COL_OUT, "3", WXK_RETURN, true));
    // A row's Tout cell shows the cue before it, so the edit in cue 2's row lands in cue 1, with 3
    // seconds stored as 30. The out time must stay at the 10 the host gave it.
    EXPECT_EQ(host->Cue(1).defaultOutDelay, 30);
    EXPECT_EQ(host->DeviceCue(1).outDelay, 30);
    EXPECT_EQ(host->Cue(1).defaultOutTime, 10);

    // A macro link stays the cue's own.
    ASSERT_TRUE(DoubleClick(kCue2Row, CUE_COL_LINK, "M3", WXK_RETURN));
    EXPECT_EQ(host->Cue(2).link, 10003.0f);
    EXPECT_EQ(host->DeviceCue(2).link, 0.0f);

    // Esc changes nothing but still reloads.
    SetInTimeLeft(999);
    const uint64_t reloads = list->Reloads();
    ASSERT_TRUE(DoubleClick(kCue2Row, CUE_COL_WAIT, "", WXK_ESCAPE));
    EXPECT_EQ(host->Cue(2).wait, 0);
    EXPECT_EQ(list->Reloads(), reloads + 1);
    // 999 serves as a marker: a reload of the cue pair overwrites it, and its disappearance shows
    // that the reload happened.
    EXPECT_NE(InTimeLeft(), 999);

    // Cue 0's row and an empty row: no popup, no reload.
    SetInTimeLeft(999);
    for (int row : {0, 1}) {
        // Starts as true, so the expectation below holds only if DoubleClick really reports that
        // no popup was seen.
        bool popup = true;
        ASSERT_TRUE(DoubleClick(row, CUE_COL_IN, "", WXK_ESCAPE, false, &popup));
        EXPECT_FALSE(popup) << row;
    }
    EXPECT_EQ(list->Reloads(), reloads + 1);
    EXPECT_EQ(InTimeLeft(), 999);

    // Seq asks for the cue step editor with the anchor under its cell; A for its actions.
    ASSERT_TRUE(DoubleClick(kCue2Row, CUE_COL_SEQ, "", WXK_ESCAPE));
    ASSERT_FALSE(host->posts.empty());
    EXPECT_EQ(host->posts.back(), (std::pair<uint32_t, int64_t>{CONSOLE_CMD_CUE_SHEET, 0}));
    const CellRect seq = list->Cell(kCue2Row, CUE_COL_SEQ);
    // The anchor is the cell's lower left corner in screen coordinates. Bottom is exclusive, so it
    // lies just below the cell.
    EXPECT_EQ(list->AnchorRect().GetTopLeft(), list->ClientToScreen(wxPoint(seq.left, seq.bottom)));
    ASSERT_TRUE(DoubleClick(kCue2Row, CUE_COL_ACTIONS, "", WXK_ESCAPE));
    EXPECT_EQ(host->posts.back(), (std::pair<uint32_t, int64_t>{CONSOLE_CMD_CUE_SHEET_ACTIONS, 0}));

    // The L key's edit: the crossfade of the cue after the active one (cue 1), both cues' sides.
    bool acted = false;
    // This edit is started by a direct call instead of a click, so it needs its own timer to
    // answer the popup.
    ui::CallbackTimer script([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* popup = dynamic_cast<CXPOPUPTextCtrlModal*>(window);
                !acted && popup && popup->IsShownOnScreen() && popup->IsModal() && popup->Edit()) {
                acted = true;
                popup->Edit()->SetFocus();
                popup->Edit()->SelectAll();
                wxUIActionSimulator().Text("3");
                WaitFor([&] { return popup->Edit()->GetValue() == "3"; }, 5);
                wxUIActionSimulator().Char(WXK_RETURN);
            }
    });
    script.StartEvery(40);
    // Returns only when the popup has closed, so the timer has to be running before this call.
    list->EditNextCueCrossfade();
    script.Stop();
    EXPECT_TRUE(acted);
    // Cue 0 is active after the restart, so the crossfade into cue 1 is edited: 30 tenths go to
    // cue 1's in time and to cue 0's out time, and likewise to their device cues.
    EXPECT_EQ(host->Cue(1).defaultInTime, 30);
    EXPECT_EQ(host->Cue(0).defaultOutTime, 30);
    EXPECT_EQ(host->DeviceCue(1).inTime, 30);
    EXPECT_EQ(host->DeviceCue(0).outTime, 30);

    // Disabled, a double click does nothing.
    list->Enable(false);
    const int clicks = doubleClicks;
    const wxPoint at = CentreOf(list, list->Cell(kCue2Row, CUE_COL_IN));
    // No double click is expected, so the command is sent once without DoubleClick, whose wait
    // would report a failure.
    std::system(("timeout 10 xdotool mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) +
                 " click --repeat 2 --delay 80 1 2>/dev/null")
                    .c_str());
    // A disabled window gets no mouse events, so the handler is also called directly to test the
    // view's own refusal.
    list->DoubleClickAt(wxPoint((list->Cell(kCue2Row, CUE_COL_IN).left + list->Cell(kCue2Row, CUE_COL_IN).right) / 2,
                                list->Cell(kCue2Row, CUE_COL_IN).top + 2),
                        false);
    // Gives a stray click time to arrive before the count is compared.
    ui::PumpEvents(200);
    EXPECT_EQ(doubleClicks, clicks);
    EXPECT_EQ(host->Cue(2).defaultInTime, 125);
}

TEST_P(CueListWindow, ThePlaceholderShowsWhileAShowChanges)
{
    // The steps follow Refresh with the idle picture in place of the rows; calling Refresh here
    // would draw the rows again.
    list->DrawIdlePicture();
    list->RenderFrame();
    list->Refresh(false);
    list->Update();
    const wxSize client = list->GetClientSize();
    ExpectOnScreen([&](const wxImage& shot) -> std::string {
        return Pixel(shot, list, client.x / 2, client.y / 2) == 0xFFFF00 ? "" : "no placeholder icon";
    });
}

// Every test above runs once for each pack case, with the case's name in the test name.
INSTANTIATE_TEST_SUITE_P(SizeClasses, CueListWindow, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
