// The device-cue list on the screen, in each size class: a host window with the header and the
// rows over their placeholders, fed by a refresh after each tick of a playback thread, as the
// device control window will be. The screen's pixels at the computed row and column places after
// a reset, during a GO, paused, and in the move in black; a real double click that changes nothing.
#include "console/views/devicecues/DeviceCueViews.h"

#include "console/devices/DeviceCrossfade.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/testsupport/DeviceCueShow.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/PumpWait.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using screentest::DeviceCueShow;

// The device control window's placeholders of the list's header and rows.
constexpr unsigned kHeaderPlaceholder = 1038;
constexpr unsigned kListPlaceholder = 1039;

bool WaitFor(const std::function<bool()>& done, int seconds = 10)
{
    return ui::testing::PumpUntil(done, seconds * 1000);
}

// The playback thread of the host: runs the ticks asked for, each stepping the device crossfade
// (and moving the rows at a fade's end), then asks the user-interface thread for one refresh,
// never more than one waiting, as the display refresh does.
class TickThread {
public:
    TickThread(DeviceCueShow& show, std::function<void()> refresh) : m_show(show), m_refresh(std::move(refresh))
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~TickThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void Tick(int count)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_asked += count;
        }
        m_wake.notify_one();
    }
    int Done() const { return m_done.load(); }
    // The ticks come one clock period apart, as the playback clock's do (none: back to back).
    void SetPeriod(std::chrono::microseconds period) { m_period.store(period.count()); }
    bool Idle() const { return m_pending.load() == 0; }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_asked > 0; });
            if (m_stop)
                return;
            --m_asked;
            lock.unlock();
            OneTick();
            if (const long period = m_period.load())
                std::this_thread::sleep_for(std::chrono::microseconds(period));
            lock.lock();
        }
    }
    void OneTick()
    {
        PlaybackGuard& guard = m_show.transport->Guard();
        if (guard.EnterTick()) {
            ConsoleStore& store = *m_show.store;
            const int32_t low = store.transportState.load() & 0xFF;
            if ((low == DEVCUE_GO || low == DEVCUE_BACK) && StepDeviceCrossfade(store) == 0) {
                if (low == DEVCUE_GO)
                    AdvanceDeviceCuesAfterGo(store, *m_show.show);
                else
                    AdvanceDeviceCuesAfterBack(store, *m_show.show);
                LoadDeviceCuePair(store, *m_show.show, m_show.Rows());
            }
            guard.LeaveTick();
        }
        if (m_pending.exchange(1) == 0)
            ui::RunOnUiThread([this] {
                m_pending.store(0);
                m_refresh();
            });
        m_done.fetch_add(1);
    }

    DeviceCueShow& m_show;
    std::function<void()> m_refresh;
    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_asked = 0;
    bool m_stop = false;
    std::atomic<int> m_done{0};
    std::atomic<int> m_pending{0};
    std::atomic<long> m_period{0};
    std::thread m_thread;
};

class DeviceCueListWindow : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        if (!ui::testing::ProgramOnPath("xdotool") || !ui::testing::ProgramOnPath("import"))
            GTEST_SKIP() << "xdotool or ImageMagick's import is not installed";
        if (wxDisplayDepth() < 24)
            GTEST_SKIP() << "exact colours need 24 bits per pixel";
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        SetListFontForClass(GetParam().sizeClass);
        wxSize zero;
        {
            wxBitmap scratch(8, 8, 24);
            wxMemoryDC dc(scratch);
            dc.SetFont(MakeListFont());
            zero = dc.GetTextExtent("0");
        }
        const int width = 84 * zero.x + 4;
        const int rowsHeight = 6 * (zero.y + 8) + zero.y + 4;
        frame = new wxFrame(nullptr, wxID_ANY, "Device Cues", wxPoint(0, 0), wxSize(width + 20, rowsHeight + 80));
        new wxWindow(frame, kHeaderPlaceholder, wxPoint(4, 4), wxSize(width, zero.y + 8));
        new wxWindow(frame, kListPlaceholder, wxPoint(4, zero.y + 16), wxSize(width, rowsHeight));
        frame->Show();
        ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        header = new CQZNXDEVCueHeader();
        ASSERT_TRUE(header->CreateOverPlaceholder(frame, kHeaderPlaceholder));
        list = new CQZNXDEVCueView();
        ASSERT_TRUE(list->CreateOverPlaceholder(frame, kListPlaceholder, *core.transport));
        list->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { ++doubleClicks, e.Skip(); });
        frame->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { ++frameDoubleClicks, e.Skip(); });
        frame->Raise();
        ASSERT_TRUE(WaitFor([&] { return list->IsShownOnScreen() && header->IsShownOnScreen(); }));
        ticks = std::make_unique<TickThread>(core, [this] { list->DrawRows(); });
        ui::PumpEvents(50);
    }
    void TearDown() override
    {
        ticks.reset();
        ui::PumpEvents(20);
        if (frame)
            frame->Destroy();
        ui::PumpEvents(20);
        UnregisterViewWindowClasses();
        SetListFontForClass(-1);
    }

    // count ticks on the playback thread, and their refreshes painted.
    void RunTicks(int count)
    {
        const int before = ticks->Done();
        const uint64_t refreshes = list->RefreshCount();
        ticks->Tick(count);
        ASSERT_TRUE(WaitFor([&] { return ticks->Done() >= before + count && ticks->Idle(); }));
        ASSERT_TRUE(WaitFor([&] { return list->RefreshCount() > refreshes; }));
    }
    // A transport operation of the user-interface thread, between two ticks.
    void Operate(const std::function<void()>& operation)
    {
        TransportAccess access(core.transport->Guard());
        operation();
    }

    wxPoint ListPoint(int x, int y) const { return list->ClientToScreen(wxPoint(x, y)); }
    wxRect CellOnScreen(int row, int column) const
    {
        const DeviceCueColumnEdges& c = list->Columns();
        const int top = list->TextTop(row);
        return wxRect(ListPoint(c.left[column], top), wxSize(c.right[column] - c.left[column], list->CharHeight()));
    }
    wxRect HeaderCellOnScreen(int column) const
    {
        const DeviceCueColumnEdges& c = header->Columns();
        return wxRect(header->ClientToScreen(wxPoint(c.left[column], 0)),
                      wxSize(c.right[column] - c.left[column], header->GetClientSize().y));
    }

    static uint32_t PixelOf(const wxImage& shot, const wxPoint& at)
    {
        if (at.x < 0 || at.y < 0 || at.x >= shot.GetWidth() || at.y >= shot.GetHeight())
            return 0xFFFFFFFF;
        return (uint32_t(shot.GetRed(at.x, at.y)) << 16) | (uint32_t(shot.GetGreen(at.x, at.y)) << 8) |
               shot.GetBlue(at.x, at.y);
    }
    // The rightmost column of pixels of exactly rgb in the rectangle, -1 when there is none.
    static int RightmostOf(const wxImage& shot, const wxRect& r, uint32_t rgb)
    {
        int right = -1;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                if (PixelOf(shot, wxPoint(x, y)) == rgb)
                    right = std::max(right, x);
        return right;
    }

    using Check = std::function<std::string(const wxImage&)>;
    Check PixelIs(const wxPoint& at, uint32_t rgb, const std::string& what)
    {
        return [=](const wxImage& shot) -> std::string {
            const uint32_t got = PixelOf(shot, at);
            if (got == rgb)
                return "";
            char text[160];
            std::snprintf(text, sizeof text, "%s at %d,%d: %06X, expected %06X", what.c_str(), at.x, at.y, got, rgb);
            return text;
        };
    }
    Check InkIn(const wxRect& r, uint32_t rgb, const std::string& what)
    {
        return [=](const wxImage& shot) -> std::string {
            if (RightmostOf(shot, r, rgb) >= 0)
                return "";
            char text[160];
            std::snprintf(text, sizeof text, "%s: no pixel of %06X in %d,%d %dx%d", what.c_str(), rgb, r.x, r.y,
                          r.width, r.height);
            return text;
        };
    }
    // The header's caption and row's text of a column both reach into its outer "0": the last
    // one of a right-aligned column, the first of the left-aligned name.
    Check LinesUp(int column, int row, uint32_t ink)
    {
        return [=, this](const wxImage& shot) -> std::string {
            const bool left = kDeviceCueColumns[column].align == ColumnAlign::Left;
            const int cw = list->CharWidth();
            const int edge =
                list->ClientToScreen(wxPoint(left ? list->Columns().left[column] : list->Columns().right[column], 0)).x;
            const wxRect outer(left ? edge : edge - cw, 0, cw, 1);
            const auto reaches = [&](const wxRect& cell, uint32_t rgb) {
                for (int y = cell.y; y < cell.y + cell.height; ++y)
                    for (int x = outer.x; x < outer.x + outer.width; ++x)
                        if (PixelOf(shot, wxPoint(x, y)) == rgb)
                            return true;
                return false;
            };
            const int beyond =
                left ? -1 : RightmostOf(shot, wxRect(edge, CellOnScreen(row, column).y, cw, list->CharHeight()), ink);
            if (!reaches(HeaderCellOnScreen(column), DEVICE_CUE_HEADER_TEXT) ||
                !reaches(CellOnScreen(row, column), ink) || beyond >= 0)
                return std::string("column ") + kDeviceCueColumns[column].caption + ": caption and row " +
                       std::to_string(row) + " do not share the \"0\" at " + std::to_string(outer.x);
            return "";
        };
    }
    // Polls the screen until every check holds (the paint may land a moment after the refresh).
    void ExpectPixels(const std::vector<Check>& checks)
    {
        std::vector<std::string> failures;
        const auto until = Clock::now() + std::chrono::seconds(5);
        do {
            failures.clear();
            ui::PumpEvents(30);
            const wxImage shot = ui::testing::GrabScreen("/tmp/brv-devcue-" + std::to_string(getpid()) + ".png");
            if (!shot.IsOk()) {
                failures.push_back("no screenshot");
                continue;
            }
            for (const Check& check : checks)
                if (std::string failure = check(shot); !failure.empty())
                    failures.push_back(failure);
            if (const char* save = std::getenv("BRV_SAVE_SHOT"))
                shot.SaveFile(std::string(save) + "-" + GetParam().suffix + ".png", wxBITMAP_TYPE_PNG);
        } while (!failures.empty() && Clock::now() < until);
        for (const std::string& failure : failures)
            ADD_FAILURE() << GetParam().suffix << ": " << failure;
    }
    // A point of row r's fill that no text covers: above the texts, in the gap before the name.
    wxPoint FillPoint(int row, int dx = 0) const
    {
        return ListPoint(list->Columns().right[0] + list->CharWidth() / 2 + dx, list->Rows().top[row] + 1);
    }

    DeviceCueShow core;
    wxFrame* frame = nullptr;
    CQZNXDEVCueHeader* header = nullptr;
    CQZNXDEVCueView* list = nullptr;
    std::unique_ptr<TickThread> ticks;
    std::atomic<int> doubleClicks{0};
    std::atomic<int> frameDoubleClicks{0};
};

TEST_P(DeviceCueListWindow, RowsAfterAResetDuringAGoPausedAndInTheMoveInBlack)
{
    // After a reset: the active row (device cue 0) and the row before it are empty, the next row
    // shows device cue 1 on the idle fills; the header's captions line up with the rows' columns.
    RunTicks(1);
    ASSERT_TRUE(list->Model().rows[2].shown);
    EXPECT_FALSE(list->Model().rows[1].shown);
    const uint32_t black = 0x000000, activeIdle = 0x304050, nextIdle = 0x182028;
    const int cw = list->CharWidth();
    ExpectPixels({
        PixelIs(FillPoint(0), black, "row 0 has no fill"),
        PixelIs(FillPoint(1), activeIdle, "active row's idle fill"),
        PixelIs(FillPoint(2), nextIdle, "next row's idle fill"),
        InkIn(CellOnScreen(2, 0), 0xB0B0D0, "next row's number"),
        InkIn(CellOnScreen(3, 1), 0x8888A8, "row 3's name"),
        InkIn(HeaderCellOnScreen(8), DEVICE_CUE_HEADER_TEXT, "the header's Tout_"),
        // Captions and row texts end (or, for the name, start) in the same "0" of their column:
        // the header and the rows share the edges computed from the "0".
        LinesUp(0, 2, 0xB0B0D0),
        LinesUp(1, 2, 0xB0B0D0),
        LinesUp(3, 3, 0x8888A8),
        LinesUp(4, 2, 0xB0B0D0),
        LinesUp(5, 2, 0xB0B0D0),
        LinesUp(6, 2, 0xB0B0D0),
        LinesUp(7, 2, 0xB0B0D0),
        LinesUp(8, 2, 0xB0B0D0),
    });

    // GO: both rows take the GO fill and the running ink; the next row counts the wait down.
    Operate([&] { DeviceCueGo(*core.store, *core.show, core.Rows()); });
    RunTicks(5);
    EXPECT_STREQ(list->Model().rows[2].times[0], "  1.0");
    ExpectPixels({
        PixelIs(FillPoint(1), 0x803018, "active row's GO fill"),
        PixelIs(FillPoint(2), 0x803018, "next row's GO fill"),
        InkIn(CellOnScreen(2, 4), 0xE0E0E0, "the counted wait"),
    });

    // PAUSE: hatched GO fills, lines every eight pixels rising to the right, black between.
    Operate([&] { DeviceCuePause(*core.store); });
    RunTicks(1);
    const auto hatchLine = [&](int row) {
        const int x = list->Columns().right[0] + cw / 2, y = list->Rows().top[row] + 1;
        return wxPoint(x + 7 - (x + y) % 8, y);  // (x + y) % 8 == 7 there
    };
    ExpectPixels({
        PixelIs(ListPoint(hatchLine(1).x, hatchLine(1).y), 0x803018, "paused GO hatch of the active row"),
        PixelIs(ListPoint(hatchLine(1).x + 1, hatchLine(1).y), black, "between the hatch lines"),
        PixelIs(ListPoint(hatchLine(2).x, hatchLine(2).y), 0x803018, "paused GO hatch of the next row"),
        PixelIs(ListPoint(hatchLine(2).x + 1, hatchLine(2).y), black, "between the next row's lines"),
    });

    // The move in black of the next device cue: amber texts on the next row, idle fills.
    Operate([&] {
        core.Reset();
        core.store->transportState.store(DEVCUE_MIB_FADE);
    });
    RunTicks(1);
    ExpectPixels({
        PixelIs(FillPoint(1), activeIdle, "active row's idle fill"),
        PixelIs(FillPoint(2), nextIdle, "next row's idle fill"),
        InkIn(CellOnScreen(2, 0), 0xFFC000, "next row's number in amber"),
        InkIn(CellOnScreen(2, 1), 0xFFC000, "next row's name in amber"),
    });
}

// The playback thread ticks on while the list refreshes after its ticks and the operator presses
// GO, PAUSE and BACK: the refresh reads what the tick writes only between two ticks
// (ThreadSanitizer checks it), and the last refresh shows the last state.
TEST_P(DeviceCueListWindow, RefreshesKeepUpWithATickThatRunsOn)
{
    constexpr int kTicks = 2000;
    const int before = ticks->Done();
    const uint64_t refreshes = list->RefreshCount();
    ticks->SetPeriod(std::chrono::microseconds(250));
    ticks->Tick(kTicks);
    for (int press = 0; ticks->Done() < before + kTicks; ++press) {
        Operate([&] {
            switch (press % 3) {
            case 0:
                DeviceCueGo(*core.store, *core.show, core.Rows());
                break;
            case 1:
                DeviceCuePause(*core.store);
                break;
            default:
                DeviceCueBack(*core.store, *core.show, core.Rows());
                break;
            }
        });
        // Also straight from here: a report whose user-interface side runs under the toolkit's
        // event dispatch is hidden by the toolkit's suppressions.
        list->DrawRows();
        ui::PumpEvents(1);
    }
    ASSERT_TRUE(WaitFor([&] { return ticks->Idle(); }));
    ui::PumpEvents(20);
    EXPECT_GT(list->RefreshCount(), refreshes);
    list->DrawRows();
    EXPECT_EQ(list->Model().state, core.store->transportState.load());
    for (int r = 0; r < DEVICE_CUE_ROWS; ++r)
        EXPECT_EQ(list->Model().indexes[r], core.Rows().rows[r].load()) << "row " << r;
}

// A double click on the rows reaches the list, which does nothing with it: no row, index or state
// moves, and the window behind never sees it.
TEST_P(DeviceCueListWindow, ADoubleClickOnTheRowsChangesNothing)
{
    RunTicks(1);
    const DeviceCueRowModel before = list->Model();
    const int32_t state = core.store->transportState.load();
    const wxRect cell = CellOnScreen(2, 1);
    const wxPoint at(cell.x + cell.width / 2, cell.y + cell.height / 2);
    for (int attempt = 0; attempt < 3 && doubleClicks.load() == 0; ++attempt) {
        const std::string command = "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                                    " click --repeat 2 --delay 40 1 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        WaitFor([&] { return doubleClicks.load() > 0; }, 3);
    }
    ASSERT_GT(doubleClicks.load(), 0) << "the double click never reached the list";
    RunTicks(1);
    EXPECT_EQ(frameDoubleClicks.load(), 0);
    EXPECT_EQ(core.store->transportState.load(), state);
    for (int r = 0; r < DEVICE_CUE_ROWS; ++r) {
        EXPECT_EQ(list->Model().indexes[r], before.indexes[r]) << "row " << r;
        EXPECT_EQ(list->Model().rows[r].shown, before.rows[r].shown) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Packs, DeviceCueListWindow, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace
