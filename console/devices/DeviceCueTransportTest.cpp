// The device-cue transport's state machine: every command from every state, with the indexes it
// leaves and the six rows of the device-cue list; the end of a BACK fade; the deletion of a cue
// around the active one; the move-in-black marks and device cue 0.
#include "console/devices/DeviceCueTransport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "console/records/ConsoleMessagesTestSupport.h"
#include "console/devices/DeviceCrossfade.h"

namespace {

// In the fixture a cue's index equals its number, so GOTO 4.0 lands on index 4, and index 5 is the
// last cue. The expected indexes in the tests rest on this; only the deletion test breaks it, by
// moving records down.
constexpr int DEVICE_CUES = 6;  // numbers 0.0, 1.0 .. 5.0

// One set of table areas serves every fixture in the program: the static keeps it, and a call that
// finds deviceCues set does not allocate again. Whatever a test writes into the device cues
// therefore stays there until a later fixture overwrites it.
ShowTableAreas& Areas()
{
    static ShowTableAreas areas{};
    // A failed allocation ends the whole test program, so callers use the reference without a
    // check.
    if (!areas.deviceCues && !AllocateShowTableAreas(areas))
        std::abort();
    return areas;
}

// Only the address counts. CreateEmptyShow takes it as the show's notify target, and the
// move-in-black test compares it with the window of the recorded posts.
char g_notifyTag = 0;

// A store and a show with six device cues, standing at cue 0 with cue 1 next. It calls the
// transport operations directly and plays the part of the playback tick itself, so no thread or
// timer is involved and the state after each call is exact.
class DeviceTransportFixture {
public:
    // The order matters: the show needs its table areas before deviceCues can be loaded, and the
    // records and their count must be in place before the reset, which loads the pair from them.
    DeviceTransportFixture()
    {
        InitConsoleStore(*store);
        InitShowObject(show.get());
        CreateEmptyShow(*show, Areas(), &g_notifyTag, "test");
        DeviceCueRecord* cues = show->deviceCues.load();
        // Starts at 1 because cue 0 belongs to the empty show created above.
        for (int i = 1; i < DEVICE_CUES; ++i) {
            // The areas are shared, so this also wipes marks and levels that an earlier test left
            // behind, such as the move-in-black mark the transition test puts on cue 3.
            std::memset(&cues[i], 0, sizeof cues[i]);
            cues[i].number = static_cast<float>(i);
            // Output 10 identifies the cue: 40, 80, 120, 160 and 200 for cues 1 to 5. The deletion
            // test reads it to see which cue was loaded. A seventh cue or more would need a
            // smaller step, as 40 * 7 no longer fits in a byte.
            cues[i].levels[10] = static_cast<uint8_t>(40 * i);
        }
        show->deviceCueCount.store(DEVICE_CUES);
        show->setup.moveInBlackTime = 5;
        ResetDeviceCuesToStart(*store, *show, rows);
    }

    int32_t State() const { return store->transportState.load(); }
    int32_t Previous() const { return store->previousTransportState.load(); }
    int32_t Active() const { return show->currentDeviceCue.load(); }
    int32_t Next() const { return show->nextDeviceCue.load(); }

    // Active 2, next 3, idle, as the tick leaves the transport after a GO from cue 1 to cue 2.
    void StandAtCueTwo() { StandAt(2); }
    // Active index, the one after it next, idle, as the tick leaves the transport after a GO.
    void StandAt(int index)
    {
        // GOTO makes the cue the next one with a GO running, the advance then makes it active, and
        // the load brings in the new pair and the rows. For index 2 the indexes go from 0/1 to 0/2
        // to 2/3. The previous state is left at 1, which is why the table expects 1 after PAUSE in
        // idle. The load can also start a move in black.
        GoToDeviceCue(*store, *show, rows, static_cast<float>(index));
        AdvanceDeviceCuesAfterGo(*store, *show);
        LoadDeviceCuePair(*store, *show, rows);
    }

    void ExpectRowsFollowTheIndexes() const
    {
        // The next index is read, not derived from the active one, because the two are not always
        // neighbours upwards. During a BACK from 2 to 1 the rows are 1, 2, 1, 2, 3, 4.
        const int32_t a = Active();
        const int32_t n = Next();
        const int32_t expected[DEVICE_CUE_ROWS] = {a - 1, a, n, n + 1, n + 2, n + 3};
        for (int i = 0; i < DEVICE_CUE_ROWS; ++i)
            EXPECT_EQ(rows.rows[i].load(), expected[i]) << "row " << i;
    }

    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<ShowObject> show = std::make_unique<ShowObject>();
    DeviceCueRows rows;
};

// GoToNextToLast and GoToLast: a GO running from cue 3 to 4 and from 4 to 5, the last.
enum class From { Idle, Go, GoPaused, Back, BackPaused, MoveInBlack, GoToNextToLast, GoToLast };
// The values index the table in OpName, so a new operation needs its name at the same position
// there, and a case in the test's switch.
enum class Op { Go, Back, Goto, Reloc, Next, Pause, FadeEnd };

// A start and one operation, then what the transport must show afterwards. The field previous is
// the previous transport state after the operation, not the state the row started from; the two
// differ, for example, when a GO is cut short by another GO (1, with previous 0).
struct TransitionRow {
    From from;
    Op op;
    int32_t state;
    int32_t previous;
    int32_t active;
    int32_t next;
};

const char* FromName(From from)
{
    // Indexed by From, so the order must match the enumeration. The names are the transport
    // states: 3 and 6 are 1 and 4 with the paused bit, 2, added.
    static const char* const names[] = {"0", "1", "3", "4", "6", "3072", "1 to the next-to-last", "1 to the last"};
    return names[static_cast<int>(from)];
}

const char* OpName(Op op)
{
    static const char* const names[] = {"GO", "BACK", "GOTO", "Reloc", "NEXT", "PAUSE", "FadeEnd"};
    return names[static_cast<int>(op)];
}

// GoogleTest finds this by argument-dependent lookup and prints the text for a row instead of its
// raw bytes, so it must stay in the namespace of TransitionRow.
void PrintTo(const TransitionRow& row, std::ostream* os)
{
    *os << "from " << FromName(row.from) << " by " << OpName(row.op);
}

class DeviceTransportTransitions : public ::testing::TestWithParam<TransitionRow> {};

// Each row runs in three stages: reach the start state through the real operations, apply one
// operation, compare state, indexes and rows. Because the start is not written into the store by
// hand, the previous state and the loaded pair are those the operations really leave.
TEST_P(DeviceTransportTransitions, LeaveTheStatePreviousStateIndexesAndRows)
{
    DeviceTransportFixture f;
    ConsoleStore& store = *f.store;
    ShowObject& show = *f.show;
    const TransitionRow& row = GetParam();
    // The mark must be there before StandAt, whose final load of the pair 2/3 is what starts the
    // move in black. Writing the record directly bypasses SetDeviceCueMoveInBlack, so the "any
    // mark" word is set by hand as well.
    if (row.from == From::MoveInBlack) {
        DeviceCueRecord& third = show.deviceCues.load()[3];
        third.moveInBlack[0] = 1;
        third.moveInBlackUsed = 1;
    }
    f.StandAt(row.from == From::GoToNextToLast ? 3 : row.from == From::GoToLast ? 4 : 2);
    switch (row.from) {
    case From::Idle:
    case From::MoveInBlack:
        break;
    case From::Go:
    case From::GoToNextToLast:
    case From::GoToLast:
        DeviceCueGo(store, show, f.rows);
        break;
    case From::GoPaused:
        DeviceCueGo(store, show, f.rows);
        DeviceCuePause(store);
        break;
    case From::Back:
        DeviceCueBack(store, show, f.rows);
        break;
    case From::BackPaused:
        DeviceCueBack(store, show, f.rows);
        DeviceCuePause(store);
        break;
    }
    // Indexed by From, like the names. The assertion ends the test when the start was not reached,
    // so a broken start is not reported as a wrong result of the operation.
    const int32_t expectedFrom[] = {0, 1, 3, 4, 6, 3072, 1, 1};
    ASSERT_EQ(f.State(), expectedFrom[static_cast<int>(row.from)]);

    switch (row.op) {
    case Op::Go:
        DeviceCueGo(store, show, f.rows);
        break;
    case Op::Back:
        DeviceCueBack(store, show, f.rows);
        break;
    // Cue 4 is not the next cue in any start the table combines with GOTO, Reloc or NEXT (there it
    // is 3 or 1), so a next index of 4 shows that the operation took effect.
    case Op::Goto:
        GoToDeviceCue(store, show, f.rows, 4.0f);
        break;
    case Op::Reloc:
        AlignDeviceCues(store, show, f.rows, 4.0f);
        break;
    // NEXT starts no fade. The table expects a running GO to drop to idle (0, previous 1), while a
    // paused one stays at 3 with the new next cue.
    case Op::Next:
        SetNextDeviceCue(store, show, f.rows, 4.0f);
        break;
    case Op::Pause:
        DeviceCuePause(store);
        break;
    case Op::FadeEnd:
        // A move in black ends without moving the indexes: the row expects 2/3 before and after,
        // with 3072 as the previous state.
        if (row.from == From::MoveInBlack) {
            int ticks = 0;
            // At most 100 ticks, so a move that never finishes shows up as a failed state check
            // below and does not hang the test.
            while (!RunMoveInBlackTick(store) && ++ticks < 100) {
            }
            // The tick's redraw of the rows after the move in black.
            SetDeviceCueRows(f.rows, show);
        } else if (row.from == From::Back) {
            // The advance only moves the indexes and has no access to the rows; the load after it
            // brings the pair and the rows into line. In the other order both would still show the
            // old indexes.
            AdvanceDeviceCuesAfterBack(store, show);
            LoadDeviceCuePair(store, show, f.rows);
        } else {
            // Also taken from idle, where the table expects the indexes to move on from 2/3 to 3/4
            // with previous state 0.
            AdvanceDeviceCuesAfterGo(store, show);
            LoadDeviceCuePair(store, show, f.rows);
        }
        break;
    }
    EXPECT_EQ(f.State(), row.state);
    EXPECT_EQ(f.Previous(), row.previous);
    EXPECT_EQ(f.Active(), row.active);
    EXPECT_EQ(f.Next(), row.next);
    f.ExpectRowsFollowTheIndexes();
}

// Every start stands at device cue 2 with 3 next (4 after BACK's step back to 1), but the GOs towards the
// end of the list, which stand at 3 and at 4.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceTransportTransitions,
    ::testing::Values(
        TransitionRow{From::Idle, Op::Go, 1, 0, 2, 3}, TransitionRow{From::Idle, Op::Back, 4, 0, 2, 1},
        TransitionRow{From::Idle, Op::Goto, 1, 0, 2, 4}, TransitionRow{From::Idle, Op::Reloc, 1, 0, 2, 4},
        TransitionRow{From::Idle, Op::Next, 0, 0, 2, 4}, TransitionRow{From::Idle, Op::Pause, 0, 1, 2, 3},
        TransitionRow{From::Idle, Op::FadeEnd, 0, 0, 3, 4},

        TransitionRow{From::Go, Op::Go, 1, 0, 3, 4}, TransitionRow{From::Go, Op::Back, 4, 1, 2, 3},
        TransitionRow{From::Go, Op::Goto, 1, 0, 2, 4}, TransitionRow{From::Go, Op::Reloc, 1, 0, 2, 4},
        TransitionRow{From::Go, Op::Next, 0, 1, 2, 4}, TransitionRow{From::Go, Op::Pause, 3, 1, 2, 3},
        TransitionRow{From::Go, Op::FadeEnd, 0, 1, 3, 4},

        TransitionRow{From::GoPaused, Op::Go, 1, 3, 2, 3}, TransitionRow{From::GoPaused, Op::Back, 4, 3, 2, 3},
        TransitionRow{From::GoPaused, Op::Goto, 1, 0, 2, 4}, TransitionRow{From::GoPaused, Op::Reloc, 1, 0, 2, 4},
        TransitionRow{From::GoPaused, Op::Next, 3, 3, 2, 4}, TransitionRow{From::GoPaused, Op::Pause, 3, 1, 2, 3},

        TransitionRow{From::Back, Op::Go, 1, 0, 2, 1}, TransitionRow{From::Back, Op::Back, 4, 0, 2, 1},
        TransitionRow{From::Back, Op::Goto, 1, 0, 2, 4}, TransitionRow{From::Back, Op::Reloc, 1, 0, 2, 4},
        TransitionRow{From::Back, Op::Next, 0, 4, 2, 4}, TransitionRow{From::Back, Op::Pause, 6, 4, 2, 1},
        TransitionRow{From::Back, Op::FadeEnd, 0, 4, 1, 2},

        TransitionRow{From::BackPaused, Op::Go, 1, 0, 2, 1}, TransitionRow{From::BackPaused, Op::Back, 4, 6, 2, 1},
        TransitionRow{From::BackPaused, Op::Goto, 1, 0, 2, 4}, TransitionRow{From::BackPaused, Op::Reloc, 1, 0, 2, 4},
        TransitionRow{From::BackPaused, Op::Next, 6, 6, 2, 4}, TransitionRow{From::BackPaused, Op::Pause, 6, 4, 2, 1},

        TransitionRow{From::MoveInBlack, Op::Go, 1, 3072, 2, 3}, TransitionRow{From::MoveInBlack, Op::Back, 4, 0, 2, 1},
        TransitionRow{From::MoveInBlack, Op::Goto, 1, 0, 2, 4}, TransitionRow{From::MoveInBlack, Op::Reloc, 1, 0, 2, 4},
        TransitionRow{From::MoveInBlack, Op::Next, 0, 3072, 2, 4},
        TransitionRow{From::MoveInBlack, Op::Pause, 3072, 1, 2, 3},
        TransitionRow{From::MoveInBlack, Op::FadeEnd, 0, 3072, 2, 3},

        // At the end of the list: the next-to-last cue still has a next one, the last has none.
        TransitionRow{From::GoToNextToLast, Op::Go, 1, 0, 4, 5},
        TransitionRow{From::GoToNextToLast, Op::FadeEnd, 0, 1, 4, 5},
        TransitionRow{From::GoToLast, Op::Go, 1, 0, 5, -1}, TransitionRow{From::GoToLast, Op::FadeEnd, 0, 1, 5, -1}));

// Both kinds of BACK end in state 4, and a pause and resume overwrites the previous state (the
// table expects 6 after resuming a BACK), so neither value alone tells them apart at the end of
// the fade. A BACK from idle at 2/1 must end at 1/2; one that reversed the GO from 2 to 3 must
// stay at 2/3.
TEST(DeviceTransport, ABackFadeMovesOnAtItsEndExactlyWhenItDidNotReverseAGo)
{
    struct Case {
        const char* name;
        bool fromGo;
        int pauses;  // each paused and resumed with BACK
        int32_t active;
        int32_t next;
    };
    const Case cases[] = {
        {"BACK from idle", false, 0, 1, 2},
        {"BACK from idle, paused and resumed once", false, 1, 1, 2},
        {"BACK from idle, paused and resumed twice", false, 2, 1, 2},
        {"BACK that reversed a GO", true, 0, 2, 3},
        {"reversed GO, paused and resumed twice", true, 2, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceTransportFixture f;
        f.StandAtCueTwo();
        if (c.fromGo)
            DeviceCueGo(*f.store, *f.show, f.rows);
        DeviceCueBack(*f.store, *f.show, f.rows);
        // Each round takes the state from 4 to 6 and back to 4.
        for (int i = 0; i < c.pauses; ++i) {
            DeviceCuePause(*f.store);
            DeviceCueBack(*f.store, *f.show, f.rows);
        }
        // A failure here leaves the whole test, so the cases after it do not run.
        ASSERT_EQ(f.State(), DEVCUE_BACK);
        AdvanceDeviceCuesAfterBack(*f.store, *f.show);
        EXPECT_EQ(f.State(), DEVCUE_IDLE);
        EXPECT_EQ(f.Active(), c.active);
        EXPECT_EQ(f.Next(), c.next);
    }
}

// Cue 0 has no cue before it to fade to, so BACK must leave even the state untouched.
TEST(DeviceTransport, BackAtDeviceCueZeroChangesNothing)
{
    DeviceTransportFixture f;
    DeviceCueBack(*f.store, *f.show, f.rows);
    EXPECT_EQ(f.State(), DEVCUE_IDLE);
    EXPECT_EQ(f.Active(), 0);
    EXPECT_EQ(f.Next(), 1);
}

TEST(DeviceTransport, ANumberOnlyTheCueListHoldsLeavesTheDevicesAlone)
{
    DeviceTransportFixture f;
    f.StandAtCueTwo();
    DeviceCueGo(*f.store, *f.show, f.rows);
    // The three operations run one after another on the same transport without a reset. Each must
    // leave the running GO from 2 to 3 as it is, so a change by one also fails the checks of those
    // after it.
    for (void (*op)(ConsoleStore&, ShowObject&, DeviceCueRows&, float) :
         {&GoToDeviceCue, &SetNextDeviceCue, &AlignDeviceCues}) {
        op(*f.store, *f.show, f.rows, 7.5f);
        EXPECT_EQ(f.State(), DEVCUE_GO);
        EXPECT_EQ(f.Active(), 2);
        EXPECT_EQ(f.Next(), 3);
    }
}

// Where the deleted cue is the active or the next one, the indexes stay at 2/3 although cue 3 is
// now another record. Only the incoming level, 160 where it was 120, shows that the pair was
// reloaded.
TEST(DeviceTransport, DeletionBelowAtAndAboveTheActiveCue)
{
    struct Case {
        const char* name;
        int deleted;
        int32_t active;
        int32_t next;
        int incomingLevel;  // output 10 of the loaded incoming cue afterwards
    };
    // Standing at 2 with 3 next; the list has already lost the deleted cue.
    const Case cases[] = {
        {"below", 1, 1, 2, 120},  // old cue 3 (level 120) moved to index 2
        {"at the active cue", 2, 2, 3, 160},
        {"at the next cue", 3, 2, 3, 160},
        {"above", 4, 2, 3, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceTransportFixture f;
        f.StandAtCueTwo();
        DeviceCueGo(*f.store, *f.show, f.rows);
        DeviceCueRecord* cues = f.show->deviceCues.load();
        const int32_t count = f.show->deviceCueCount.load();
        // Closes the gap as a deletion does, before the transport is told, because the adjustment
        // expects a list that has already shrunk. The last slot keeps its old record, which the
        // lowered count puts outside the list.
        for (int i = c.deleted; i < count - 1; ++i)
            std::memcpy(&cues[i], &cues[i + 1], sizeof cues[i]);
        f.show->deviceCueCount.store(count - 1);
        AdjustDeviceCuePositionAfterDelete(*f.store, *f.show, f.rows, c.deleted);
        EXPECT_EQ(f.State(), DEVCUE_GO) << "the transport state stays";
        EXPECT_EQ(f.Active(), c.active);
        EXPECT_EQ(f.Next(), c.next);
        f.ExpectRowsFollowTheIndexes();
        EXPECT_EQ(f.store->incomingLevels.levels[10], c.incomingLevel);
    }
}

// Covers both sides of each limit: channels -1 and 512 are refused where 0 and 511 are accepted,
// and index 6 is one past the last cue. A refused call still returns the index it was given.
TEST(DeviceTransport, MoveInBlackMarksIgnoreDeviceCueZeroAndChannelsOutsideTheConsole)
{
    DeviceTransportFixture f;
    DeviceCueRecord* cues = f.show->deviceCues.load();
    // Cleared, and the recording started, only after the fixture is built, so the flag and the
    // posts checked below come from the calls under test alone.
    f.show->modified.store(0);
    console_test::StartRecordingPosts();
    EXPECT_EQ(SetDeviceCueMoveInBlack(*f.show, 0, 5, 1), 0);
    EXPECT_EQ(SetDeviceCueMoveInBlack(*f.show, 2, -1, 1), 2);
    EXPECT_EQ(SetDeviceCueMoveInBlack(*f.show, 2, 512, 1), 2);
    EXPECT_EQ(SetDeviceCueMoveInBlack(*f.show, DEVICE_CUES, 5, 1), DEVICE_CUES);
    EXPECT_EQ(cues[0].moveInBlack[5], 0);
    EXPECT_EQ(cues[0].moveInBlackUsed, 0);
    EXPECT_EQ(f.show->modified.load(), 0);
    EXPECT_TRUE(console_test::g_posted.empty());

    EXPECT_EQ(SetDeviceCueMoveInBlack(*f.show, 2, 511, 1), 2);
    EXPECT_EQ(SetDeviceCueMoveInBlack(*f.show, 2, 0, 1), 2);
    EXPECT_EQ(cues[2].moveInBlackUsed, 1);
    EXPECT_EQ(SetDeviceCueMoveInBlack(*f.show, 2, 511, 0), 2);
    // The mark on channel 0 remains, so clearing channel 511 must not clear the word.
    EXPECT_EQ(cues[2].moveInBlackUsed, 1);
    EXPECT_EQ(SetDeviceCueMoveInBlack(*f.show, 2, 0, 0), 2);
    EXPECT_EQ(cues[2].moveInBlackUsed, 0) << "clearing the last mark clears the word";
    EXPECT_EQ(f.show->modified.load(), 1);
    console_test::StopRecordingPosts();
    // One post for each of the four accepted calls, the clearing ones included, even though the
    // show was already marked modified after the first.
    ASSERT_EQ(console_test::g_posted.size(), 4u);
    for (const auto& posted : console_test::g_posted) {
        EXPECT_EQ(posted.window, &g_notifyTag);
        EXPECT_EQ(posted.wParam, CONSOLE_CMD_DATA_CHANGED);
        EXPECT_EQ(posted.lParam, 1);
    }
}

TEST(DeviceTransport, RecordingCueZeroStoresTheFrameAndMarksTheShow)
{
    DeviceTransportFixture f;
    uint8_t frame[DEVICE_OUTPUTS] = {};
    frame[0] = 128;
    // The last output is set as well as the first, so a copy that stops short fails the
    // comparison.
    frame[DEVICE_OUTPUTS - 1] = 7;
    f.show->modified.store(0);
    console_test::StartRecordingPosts();
    RecordDeviceCueZero(*f.show, frame);
    console_test::StopRecordingPosts();
    EXPECT_EQ(std::memcmp(f.show->deviceCues.load()[0].levels, frame, DEVICE_OUTPUTS), 0);
    EXPECT_EQ(f.show->modified.load(), 1);
    ASSERT_EQ(console_test::g_posted.size(), 1u);
    EXPECT_EQ(console_test::g_posted[0].wParam, CONSOLE_CMD_DATA_CHANGED);
}

// The active cue goes 0, 1, 2, 1, and next follows one above it each time. After the reset the
// rows are checked against fixed numbers, not the indexes: 0 - 1 is -1 in the first row and 1 + 3
// is 4 in the last.
TEST(DeviceTransport, SequenceStepsAndTheResetSetTheRows)
{
    DeviceTransportFixture f;
    StepDeviceCues(*f.store, *f.show, f.rows, +1);
    EXPECT_EQ(f.Active(), 1);
    f.ExpectRowsFollowTheIndexes();
    StepDeviceCues(*f.store, *f.show, f.rows, +1);
    StepDeviceCues(*f.store, *f.show, f.rows, -1);
    EXPECT_EQ(f.Active(), 1);
    EXPECT_EQ(f.Next(), 2);
    f.ExpectRowsFollowTheIndexes();
    ResetDeviceCuesToStart(*f.store, *f.show, f.rows);
    EXPECT_EQ(f.rows.rows[0].load(), -1);
    EXPECT_EQ(f.rows.rows[1].load(), 0);
    EXPECT_EQ(f.rows.rows[5].load(), 4);
}

}  // namespace
