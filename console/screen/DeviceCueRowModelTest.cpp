// The six rows of the device-cue list as the model gives them to the view: after a reset, during
// a GO and its countdowns, paused, backwards and in the move in black; time and link cells; row
// indexes outside the list; and snapshots taken while a playback tick runs on another thread.
#include "console/devices/DeviceCueRowModel.h"

#include "console/devices/DeviceCrossfade.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/screen/testsupport/DeviceCueShow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using screentest::DeviceCueShow;

// The expected cells of one row, written out as the exact text. The blanks count: an unused time
// is five spaces, not an empty string. In times, entry 0 is the wait and entry 2 the in time.
struct Texts {
    const char* number;
    const char* name;
    const char* mib;
    const char* link;
    const char* times[DEVICE_CUE_TIME_COLUMNS];
};

// The ASSERT leaves only this helper, so the calling test goes on to its next row after a hidden
// one.
void ExpectRow(const DeviceCueRowText& row, const Texts& t)
{
    ASSERT_TRUE(row.shown);
    EXPECT_STREQ(row.number, t.number);
    EXPECT_STREQ(row.name, t.name);
    EXPECT_STREQ(row.moveInBlack, t.mib);
    EXPECT_STREQ(row.link, t.link);
    for (int c = 0; c < DEVICE_CUE_TIME_COLUMNS; ++c)
        EXPECT_STREQ(row.times[c], t.times[c]) << "time column " << c;
}

// Builds the model under the transport's guard and returns it by value, so the tests compare texts
// after the guard has been released. Callers end their own TransportAccess block before they call
// this.
DeviceCueRowModel Snapshot(DeviceCueShow& f)
{
    DeviceCueRowModel model;
    TransportAccess access(f.transport->Guard());
    BuildDeviceCueRowModel(*f.store, f.show.get(), f.Rows(), FormatCueLinkText, model);
    return model;
}

TEST(DeviceCueTime, CellsOfTheCueListsTimeRoutine)
{
    // Times are in tenths of a second and fill five characters. 599 is the last value with a
    // decimal, " 59.9"; from 600 on the cell shows minutes and seconds and drops the tenths, so
    // 605 still reads " 1:00". 35990 tenths are 3599 seconds, "59:59".
    const struct {
        uint32_t tenths;
        const char* text;
    } rows[] = {{0, "     "}, {1, "  0.1"}, {599, " 59.9"}, {600, " 1:00"}, {605, " 1:00"}, {35990, "59:59"}};
    for (const auto& row : rows) {
        char text[CUE_TIME_TEXT_SIZE];
        EXPECT_STREQ(FormatDeviceCueTime(row.tenths, text), row.text) << row.tenths;
    }
}

TEST(DeviceCueRowModel, AfterAResetTheNextRowShowsCueOneWithCueZerosOutTimes)
{
    DeviceCueShow f;
    const DeviceCueRowModel model = Snapshot(f);
    EXPECT_TRUE(model.showOpen);
    EXPECT_EQ(model.indexes[0], -1);
    EXPECT_FALSE(model.rows[0].shown) << "index -1";
    EXPECT_FALSE(model.rows[1].shown) << "device cue 0 stays empty";
    // Row r holds device cue r - 1 here, so row 2 shows device cue 1 and row 4 shows device cue 3,
    // the last of the four.
    ExpectRow(model.rows[2], {"   1.0", "Open", " ", "      ", {"  1.5", "  1.0", "  5.0", "  2.0", "  4.0"}});
    ExpectRow(model.rows[3], {"   2.0", "Sweep", "x", "M3", {"     ", "     ", " 59.9", "  0.5", "  3.0"}});
    ExpectRow(model.rows[4], {"   3.5", "Last", " ", "V", {" 1:00", "     ", "59:59", "     ", " 1:00"}});
    EXPECT_FALSE(model.rows[5].shown) << "index 4 of 4 device cues";
    // The style follows the row's position and the transport state, not its content: row 1 is not
    // shown, yet it still carries the active fill.
    EXPECT_EQ(model.rows[1].style.fill, DeviceCueRowFill::ActiveIdle);
    EXPECT_EQ(model.rows[2].style.fill, DeviceCueRowFill::NextIdle);
    EXPECT_EQ(model.rows[2].style.ink, DeviceCueRowInk::NextIdle);
    EXPECT_FALSE(model.rows[2].style.live);
}

TEST(DeviceCueRowModel, DuringAGoTheNextRowCountsTheWaitThenTheDelaysAndTimesDown)
{
    DeviceCueShow f;
    {
        // GO changes the state that the tick and the snapshot share, so it runs under the guard.
        // The block releases it before Snapshot takes it again.
        TransportAccess access(f.transport->Guard());
        DeviceCueGo(*f.store, *f.show, f.Rows());
    }
    // The countdown below means nothing unless the GO has started, hence ASSERT rather than
    // EXPECT.
    ASSERT_EQ(f.store->transportState.load(), DEVCUE_GO);
    DeviceCueRowModel model = Snapshot(f);
    EXPECT_TRUE(model.rows[2].style.live);
    EXPECT_EQ(model.rows[1].style.fill, DeviceCueRowFill::Go);
    EXPECT_EQ(model.rows[2].style.fill, DeviceCueRowFill::Go);
    EXPECT_EQ(model.rows[1].style.ink, DeviceCueRowInk::Running);
    EXPECT_STREQ(model.rows[2].times[0], "  1.5");
    EXPECT_STREQ(model.rows[2].times[2], "  5.0");
    // Each tick one tenth: the wait first, the delays and times only once it is over.
    std::vector<std::string> waits, inTimes;
    // Entry n of both lists is the text after n + 1 steps. The wait starts at 15 tenths: after 5
    // steps 10 are left, "  1.0" in entry 4, and after 15 steps none, blanks in entry 14. The
    // other 15 steps leave room for the in time to start moving.
    for (int tick = 0; tick < 30; ++tick) {
        StepDeviceCrossfade(*f.store);
        model = Snapshot(f);
        waits.push_back(model.rows[2].times[0]);
        inTimes.push_back(model.rows[2].times[2]);
    }
    EXPECT_EQ(waits[4], "  1.0");
    EXPECT_EQ(inTimes[4], "  5.0") << "the in-time waits for the wait";
    EXPECT_EQ(waits[14], "     ") << "the wait is over after 15 ticks";
    EXPECT_EQ(inTimes[14], "  5.0");
    EXPECT_NE(inTimes[29], "  5.0") << "then the in-time counts down";
    // The row's own times are not what it shows while live: they stay in the record.
    EXPECT_EQ(f.show->deviceCues.load()[1].inTime, 50);
}

// The styles by transport state: fills, inks and the live flag of the active and next rows.
TEST(DeviceCueRowModel, StylesOfTheActiveAndNextRowsFollowTheTransportState)
{
    using F = DeviceCueRowFill;
    using I = DeviceCueRowInk;
    // The paused bit changes the fills but keeps the running ink and the live flag. On its own,
    // without GO or BACK, it gives the idle style. The move in black changes just the ink of the
    // next row.
    const struct {
        const char* name;
        int32_t state;
        F activeFill, nextFill;
        I activeInk, nextInk;
        bool live;
    } rows[] = {
        {"idle", DEVCUE_IDLE, F::ActiveIdle, F::NextIdle, I::ActiveIdle, I::NextIdle, false},
        {"GO", DEVCUE_GO, F::Go, F::Go, I::Running, I::Running, true},
        {"paused GO", DEVCUE_GO | DEVCUE_PAUSED, F::GoPaused, F::GoPaused, I::Running, I::Running, true},
        {"BACK", DEVCUE_BACK, F::Back, F::Back, I::Running, I::Running, true},
        {"paused BACK", DEVCUE_BACK | DEVCUE_PAUSED, F::BackPaused, F::BackPaused, I::Running, I::Running, true},
        {"move in black", DEVCUE_MIB_FADE, F::ActiveIdle, F::NextIdle, I::ActiveIdle, I::MoveInBlack, false},
        {"unknown state 2", DEVCUE_PAUSED, F::ActiveIdle, F::NextIdle, I::ActiveIdle, I::NextIdle, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DeviceCueRowStyle active = DeviceCueRowStyleOf(1, row.state);
        const DeviceCueRowStyle next = DeviceCueRowStyleOf(2, row.state);
        EXPECT_EQ(active.fill, row.activeFill);
        EXPECT_EQ(next.fill, row.nextFill);
        EXPECT_EQ(active.ink, row.activeInk);
        EXPECT_EQ(next.ink, row.nextInk);
        // Even during a GO or BACK the countdown belongs to the next row; the active row is not
        // live in any of these states.
        EXPECT_FALSE(active.live);
        EXPECT_EQ(next.live, row.live);
        // The rows around the active and next ones keep the plain style whatever the transport
        // does.
        for (int other : {0, 3, 4, 5}) {
            EXPECT_EQ(DeviceCueRowStyleOf(other, row.state).fill, F::None);
            EXPECT_EQ(DeviceCueRowStyleOf(other, row.state).ink, I::Ordinary);
        }
    }
}

TEST(DeviceCueRowModel, LinksAreTheConsolesLinkTextsAndZeroIsSixBlanks)
{
    // The value's range picks the kind of link: 10001 reads "M1", 100001.5 reads "D1.5" and 400000
    // reads "V". Zero gives six blanks, whereas a value without a text, such as -3, gives an empty
    // string.
    const struct {
        float link;
        const char* text;
    } rows[] = {{0.0f, "      "},    {2.5f, "2.5"},    {10001.0f, "M1"}, {10064.5f, ""},
                {100001.5f, "D1.5"}, {400000.0f, "V"}, {-3.0f, ""},      {9999.9f, "9999.9"}};
    for (const auto& row : rows) {
        // A new show for each value, so that no link carries over. Row 2 shows device cue 1, whose
        // link is replaced.
        DeviceCueShow f;
        f.show->deviceCues.load()[1].link = row.link;
        EXPECT_STREQ(Snapshot(f).rows[2].link, row.text) << row.link;
    }
}

// Damaged or stale indexes and counts: a row outside the list read in the same snapshot is empty.
TEST(DeviceCueRowModel, RowIndexesOutsideTheListShowEmptyRows)
{
    // With a count of 4, index 3 is shown and 4 is not; index 0 stays hidden even when the count
    // covers it. With a count of 1 << 30, indexes 4095, 4096 and 5000 still give empty rows, so a
    // huge count alone does not make an index valid.
    const struct {
        const char* name;
        int32_t rows[DEVICE_CUE_ROWS];
        int32_t count;
        bool shown[DEVICE_CUE_ROWS];
    } cases[] = {
        {"past the end", {3, 4, 5, 99, -7, INT32_MIN}, 4, {true, false, false, false, false, false}},
        {"count below the rows", {0, 1, 2, 3, 4, 5}, 2, {false, true, false, false, false, false}},
        {"count of a damaged show", {1, 2, 4095, 4096, 5000, 3}, 1 << 30, {true, true, false, false, false, true}},
        {"negative count", {1, 2, 3, 0, 0, 0}, -4, {false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceCueShow f;
        for (int r = 0; r < DEVICE_CUE_ROWS; ++r)
            f.Rows().rows[r].store(c.rows[r]);
        f.show->deviceCueCount.store(c.count);
        const DeviceCueRowModel model = Snapshot(f);
        for (int r = 0; r < DEVICE_CUE_ROWS; ++r)
            EXPECT_EQ(model.rows[r].shown, c.shown[r]) << "row " << r;
    }
}

TEST(DeviceCueRowModel, WithoutAShowNothingIsShown)
{
    DeviceCueShow f;
    DeviceCueRowModel model;
    // Called directly because Snapshot always passes the fixture's show.
    BuildDeviceCueRowModel(*f.store, nullptr, f.Rows(), FormatCueLinkText, model);
    EXPECT_FALSE(model.showOpen);
    for (const DeviceCueRowText& row : model.rows)
        EXPECT_FALSE(row.shown);
}

// The tick steps the device crossfade and moves the rows at its end on its own thread, as the
// playback clock does, while this thread presses GO, PAUSE and BACK and takes snapshots as the
// display refresh does. Under ThreadSanitizer nothing may be reported.
TEST(DeviceCueRowModel, SnapshotsBetweenTicksWhileTheTickRuns)
{
    DeviceCueShow f;
    PlaybackGuard& guard = f.transport->Guard();
    // Both threads use these two, so they are atomic: stop ends the tick loop, and ticks tells
    // this thread how far the loop has come.
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    std::thread tick([&] {
        while (!stop.load()) {
            // A refused tick touches nothing, is not counted and must not call LeaveTick; the loop
            // just looks at stop again and retries.
            if (!guard.EnterTick())
                continue;
            // Read once inside the tick, so both branches judge the same state and at most one of
            // them steps the crossfade. A step that returns 0 has ended it: the cues advance
            // first, then the pair is loaded from the new position.
            const int32_t state = f.store->transportState.load();
            if ((state & 0xFF) == DEVCUE_GO && StepDeviceCrossfade(*f.store) == 0) {
                AdvanceDeviceCuesAfterGo(*f.store, *f.show);
                LoadDeviceCuePair(*f.store, *f.show, f.Rows());
            } else if ((state & 0xFF) == DEVCUE_BACK && StepDeviceCrossfade(*f.store) == 0) {
                AdvanceDeviceCuesAfterBack(*f.store, *f.show);
                LoadDeviceCuePair(*f.store, *f.show, f.Rows());
            }
            guard.LeaveTick();
            ticks.fetch_add(1);
        }
    });
    int shownRows = 0;
    // Runs until both 3000 rounds and 2000 ticks are reached, so a slow tick thread still gets its
    // share. No ASSERT belongs in this loop: returning early would destroy a thread that has not
    // been joined, which terminates the program.
    for (int i = 0; i < 3000 || ticks.load() < 2000; ++i) {
        {
            TransportAccess access(guard);
            // In every seven rounds GO comes first, PAUSE three rounds later and BACK two after
            // that, so snapshots also fall between the presses.
            switch (i % 7) {
            case 0:
                DeviceCueGo(*f.store, *f.show, f.Rows());
                break;
            case 3:
                DeviceCuePause(*f.store);
                break;
            case 5:
                DeviceCueBack(*f.store, *f.show, f.Rows());
                break;
            default:
                break;
            }
        }
        // Takes the guard anew, so a tick may run between the key press and this snapshot.
        const DeviceCueRowModel model = Snapshot(f);
        for (const DeviceCueRowText& row : model.rows)
            shownRows += row.shown;
        if (i % 500 == 0)
            f.Reset();
    }
    // The thread uses the fixture and the guard by reference, so it must be stopped and joined
    // before they go out of scope.
    stop.store(true);
    tick.join();
    // Guards against a run that passes with nothing but empty rows.
    EXPECT_GT(shownRows, 0);
    EXPECT_GE(ticks.load(), 2000);
}

}  // namespace
