/*
 * Plays short move tables through the mover code tick by tick and checks the levels, claim flags
 * and slot masks that remain. MoverFixture holds a fresh store, one move and one link; a test
 * adjusts the link and path first, because LoadAndStart hands them to slot 0, and after that each
 * call of StepMoversInTick is one playback tick. The approach tests call PanTiltMoveTimerProc by
 * hand instead, one call per 100 ms tick, so no timer service is attached. The table reversal is
 * checked last, on a bare slot without a store.
 */
#include "console/records/ConsoleMessagesTestSupport.h"
#include "console/devices/MoverRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Pan and tilt are neighbours, so a 16-bit move on these addresses would put the fine pan output
// (5 + 1) on the tilt output. Tests that look at fine outputs therefore move to 20 and 30.
constexpr uint16_t PAN = 5;
constexpr uint16_t TILT = 6;
// The home bytes lie outside the default path, whose pan runs 10 to 40 and tilt 90 to 60. A level
// of 99 or 98 can then only come from homing, not from a played point.
constexpr uint8_t PAN_HOME = 99;
constexpr uint8_t TILT_HOME = 98;

struct MoverFixture {
    // Each slot embeds a whole move table, 2,048 pan and 2,048 tilt words or 8 KB, and the store
    // has 17 slots. Held by pointer, the store stays off the test's stack.
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<MoveTableRecord> move = std::make_unique<MoveTableRecord>();
    DeviceCueMoverLink link{};

    MoverFixture()
    {
        InitConsoleStore(*store);
        SetPath({10, 20, 30, 40}, MOVE_MODE_SINGLE);
        // Channels count from 1, so channel 1 shows up as markedChannelIndex 0 in the approach
        // test.
        link.channel = 1;
        link.moveTime = 4;  // one point per tick
        link.universe = 0;
        link.panAddress = PAN;
        link.tiltAddress = TILT;
        link.panHome = PAN_HOME;
        link.tiltHome = TILT_HOME;
    }
    // Pan points are coarse values << 8; tilt points mirror them below 100.
    void SetPath(std::vector<int> coarse, uint32_t flags)
    {
        // Only the first coarse.size() points are overwritten; points of a longer earlier path
        // stay in the arrays behind the new count. A coarse value of 10 gives pan 0x0A11 and tilt
        // 0x5A22 (90), and the fixed low bytes 0x11 and 0x22 make the fine outputs recognisable.
        // Values must stay at or below 100 to keep the tilt from going negative.
        move->flags = flags;
        move->pointCount = static_cast<int32_t>(coarse.size());
        for (size_t i = 0; i < coarse.size(); ++i) {
            move->pan[i] = static_cast<uint16_t>(coarse[i] << 8 | 0x11);
            move->tilt[i] = static_cast<uint16_t>((100 - coarse[i]) << 8 | 0x22);
        }
    }
    MoverSlot& Slot(int i = 0) { return store->moverSlots[i]; }
    // Loads slot 0 from the link as a device cue does, and starts it as GO does.
    void LoadAndStart()
    {
        // The slot gets its own copy of the move, so a SetPath after this point does not reach it.
        // LoadMover is given no mask to set; the bits are set here by hand.
        LoadMover(Slot(), 0, link, *move, 0, 0);
        store->moverLoadedMask.fetch_or(1);
        store->moverAllowMask.fetch_or(1);
        StartMover(Slot());
        // The run bit comes last: the tick steps slots by this bit, so the slot has to be loaded
        // and back at its first point before it is set.
        store->moverRunMask.fetch_or(1);
    }
    // Looks at bit 0 only, so it answers for slot 0 and no other.
    bool Running() const { return store->moverRunMask.load() & 1; }
    // k is universe * 512 + address: address 511 in universe 1 is output 1023, the last one.
    uint8_t Level(int k) const { return store->moverLevels[k]; }
    uint8_t Claimed(int k) const { return store->moverMask[k]; }
};

// One play mode with the pan level expected after each tick. The tilt needs no column because
// SetPath makes it 100 minus the pan.
struct ModeRow {
    const char* name;
    uint32_t mode;
    std::vector<int> panPerTick;  // the pan level after each tick
    int endTick;                  // the tick whose step ends the move, 0 = never within the row
};

// gtest finds this overload by argument lookup and prints the row readably in a failure, where it
// would otherwise dump its bytes.
void PrintTo(const ModeRow& row, std::ostream* os)
{
    *os << row.name << " (mode " << row.mode << ", ends at tick " << row.endTick << ")";
}

class PlayMode : public testing::TestWithParam<ModeRow> {};

TEST_P(PlayMode, MoverFollowsItsTable)
{
    const ModeRow& row = GetParam();
    MoverFixture f;
    f.SetPath({10, 20, 30, 40}, row.mode);
    f.link.linkFlags = MOVERLINK_KEEP_ON_ENDING;  // stays on its last point, so every tick shows
    f.LoadAndStart();
    for (size_t tick = 1; tick <= row.panPerTick.size(); ++tick) {
        SCOPED_TRACE(testing::Message() << "tick " << tick);
        StepMoversInTick(*f.store, MOVER_PAD_IDLE);
        EXPECT_EQ(f.Level(PAN), row.panPerTick[tick - 1]);
        EXPECT_EQ(f.Level(TILT), 100 - row.panPerTick[tick - 1]);
        // The tick that ends the move also clears the run bit, so the slot must already read as
        // stopped at endTick itself, not one tick later.
        const bool ended = row.endTick != 0 && static_cast<int>(tick) >= row.endTick;
        EXPECT_EQ(f.Running(), !ended);
    }
}

// Four points take ticks 1 to 4, and the end of a pass takes a tick of its own that writes no new
// point. That is why 40 repeats: in ForRev tick 5 turns the table round, tick 6 plays 40 again as
// the first point of the way back, tick 9 reaches 10 and tick 10 ends the move. Single ends at
// tick 5 for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlayMode,
    testing::Values(
        ModeRow{"SingleRunsOnceAndEnds", MOVE_MODE_SINGLE, {10, 20, 30, 40, 40, 40}, 5},
        ModeRow{"ForRevRunsForthThenBackThenEnds", MOVE_MODE_FORREV, {10, 20, 30, 40, 40, 40, 30, 20, 10, 10, 10}, 10},
        ModeRow{"SloopRestartsForward", MOVE_MODE_SLOOP, {10, 20, 30, 40, 40, 10, 20, 30, 40, 40, 10, 20}, 0},
        ModeRow{"FRloopGoesBackAndForth", MOVE_MODE_FRLOOP, {10, 20, 30, 40, 40, 40, 30, 20, 10, 10, 10, 20, 30}, 0}),
    [](const testing::TestParamInfo<ModeRow>& info) { return std::string(info.param.name); });

TEST(MoverRuntime, SlowerMoveSkipsNoPointAndFasterMoveSkipsSome)
{
    MoverFixture f;
    f.SetPath({10, 20, 30, 40}, MOVE_MODE_SINGLE);
    f.link.linkFlags = MOVERLINK_KEEP_ON_ENDING;
    f.link.moveTime = 2;  // two points per tick
    f.LoadAndStart();
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_EQ(f.Level(PAN), 10);
    // Four points over two ticks advance the position by 2: point 0, then point 2 (level 30). The
    // third tick finds position 4, past the last point, and ends the move.
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_EQ(f.Level(PAN), 30);
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_FALSE(f.Running());
}

// The next point is the position rounded half away from zero: 1.5 points per tick reaches point
// 2 (not 1) at the second tick, 4/3 per tick point 1 and then point 3.
TEST(MoverRuntime, ThePositionRoundsHalfAwayFromZeroToItsPoint)
{
    for (const auto& [moveTime, expected] :
         std::vector<std::pair<uint16_t, std::vector<int>>>{{2, {10, 30}}, {3, {10, 20, 40}}}) {
        SCOPED_TRACE(testing::Message() << "move time " << moveTime);
        MoverFixture f;
        f.SetPath(moveTime == 2 ? std::vector<int>{10, 20, 30} : std::vector<int>{10, 20, 30, 40}, MOVE_MODE_SINGLE);
        f.link.linkFlags = MOVERLINK_KEEP_ON_ENDING;
        f.link.moveTime = moveTime;
        f.LoadAndStart();
        for (const int level : expected) {
            StepMoversInTick(*f.store, MOVER_PAD_IDLE);
            EXPECT_EQ(f.Level(PAN), level);
        }
        // Both paths are used up here: 2 * 1.5 = 3 for the three points, and 3 * 4/3 = 4 for the
        // four points. A position equal to the point count ends the pass.
        StepMoversInTick(*f.store, MOVER_PAD_IDLE);
        EXPECT_FALSE(f.Running());
    }
}

// What a finished move leaves behind for one combination of link flags. The held state is separate
// from staysLoaded: a kept move without homing stays loaded and claimed but is not held.
struct EndingRow {
    const char* name;
    uint32_t linkFlags;
    bool staysLoaded;
    bool claimed;
    uint8_t panAfter;
    bool held;
};

// The unary plus turns the byte into an int; without it the stream would print a character instead
// of a number.
void PrintTo(const EndingRow& row, std::ostream* os)
{
    *os << row.name << " (link flags " << row.linkFlags << ", pan after " << +row.panAfter << ")";
}

class MoveEnding : public testing::TestWithParam<EndingRow> {};

TEST_P(MoveEnding, LinkFlagsDecideWhatRemains)
{
    const EndingRow& row = GetParam();
    MoverFixture f;
    f.link.linkFlags = row.linkFlags;
    f.LoadAndStart();
    // Four ticks play the four points and the fifth ends the move, which is when the link flags
    // take effect.
    for (int tick = 0; tick < 5; ++tick)
        StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_FALSE(f.Running());
    EXPECT_EQ((f.store->moverLoadedMask.load() & 1) != 0, row.staysLoaded);
    // The loaded bit and the slot's own table must agree: an emptied slot has its point count back
    // at 0.
    EXPECT_EQ(f.Slot().table.pointCount != 0, row.staysLoaded);
    EXPECT_EQ(f.Claimed(PAN) != 0, row.claimed);
    EXPECT_EQ(f.Claimed(TILT) != 0, row.claimed);
    EXPECT_EQ(f.Level(PAN), row.panAfter);
    EXPECT_EQ((f.store->moverHeldMask.load() & 1) != 0, row.held);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MoveEnding,
    testing::Values(EndingRow{"NeitherEmptiesAndReleases", 0, false, false, PAN_HOME, false},
                    EndingRow{"HomeOnlyReleasesAfterHoming", MOVERLINK_HOME_ON_ENDING, false, false, PAN_HOME, false},
                    EndingRow{"KeepStaysOnItsLastPoint", MOVERLINK_KEEP_ON_ENDING, true, true, 40, false},
                    EndingRow{"KeepAndHomeIsHeldAtHome", MOVERLINK_KEEP_ON_ENDING | MOVERLINK_HOME_ON_ENDING, true,
                              true, PAN_HOME, true}),
    [](const testing::TestParamInfo<EndingRow>& info) { return std::string(info.param.name); });

TEST(MoverRuntime, SixteenBitMoveClaimsWritesAndReleasesFourOutputs)
{
    MoverFixture f;
    // Here both bytes of each word go out: pan 0x0A11 becomes 10 on output 20 and 0x11 on 21, tilt
    // 0x5A22 becomes 90 on 30 and 0x22 on 31.
    f.SetPath({10, 20}, MOVE_MODE_SINGLE | MOVE_FLAG_16BIT);
    f.link.moveTime = 2;
    f.link.panAddress = 20;
    f.link.tiltAddress = 30;
    f.LoadAndStart();
    for (int k : {20, 21, 30, 31})
        EXPECT_EQ(f.Claimed(k), 1) << k;
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_EQ(f.Level(20), 10);
    EXPECT_EQ(f.Level(21), 0x11);
    EXPECT_EQ(f.Level(30), 90);
    EXPECT_EQ(f.Level(31), 0x22);
    UnloadMoverSlot(*f.store, 0);
    for (int k : {20, 21, 30, 31})
        EXPECT_EQ(f.Claimed(k), 0) << k;
    // The three masks are ORed so that one comparison proves slot 0 left no bit in any of them.
    EXPECT_EQ(f.store->moverRunMask.load() | f.store->moverLoadedMask.load() | f.store->moverAllowMask.load(), 0);
}

TEST(MoverRuntime, EightBitMoveClaimsTwoOutputsAndSendsOnlyHighBytes)
{
    MoverFixture f;
    f.link.panAddress = 20;
    f.link.tiltAddress = 30;
    f.LoadAndStart();
    EXPECT_EQ(f.Claimed(20) + f.Claimed(21) + f.Claimed(30) + f.Claimed(31), 2);
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_EQ(f.Level(20), 10);
    EXPECT_EQ(f.Level(21), 0);
    EXPECT_EQ(f.Level(30), 90);
    EXPECT_EQ(f.Level(31), 0);
}

TEST(MoverRuntime, EmptyPathEndsAtItsFirstTickWithoutWriting)
{
    MoverFixture f;
    f.SetPath({}, MOVE_MODE_SINGLE);
    f.link.linkFlags = MOVERLINK_KEEP_ON_ENDING;
    f.LoadAndStart();
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_FALSE(f.Running());
    // Loading wrote the home byte, and with keep on ending but no homing nothing replaces it. A
    // point taken from the empty path would show 10, since the old points are still in the arrays.
    EXPECT_EQ(f.Level(PAN), PAN_HOME);
}

TEST(MoverRuntime, ZeroMoveTimeEndsThePassWithoutReadingPastThePath)
{
    MoverFixture f;
    f.link.moveTime = 0;
    f.link.linkFlags = MOVERLINK_KEEP_ON_ENDING;
    f.LoadAndStart();
    // With no ticks to spread the pass over, the first tick still plays point 0 and the second
    // ends the move; points 1 to 3 are not played.
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_EQ(f.Level(PAN), 10);
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_FALSE(f.Running());
}

TEST(MoverRuntime, AddressNoneIsNeverWritten)
{
    MoverFixture f;
    // 0xFFFF stands for no output. Tilt goes to the last output of universe 1, 512 + 511 = 1023,
    // right at the end of the levels.
    f.link.panAddress = 0xFFFF;
    f.link.universe = 1;
    f.link.tiltAddress = 511;
    f.LoadAndStart();
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_EQ(f.Level(1023), 90);
    EXPECT_EQ(f.Claimed(1023), 1);
    // Counting every non-zero level also catches a pan or home byte that landed on some wrong
    // output, which a look at 1023 alone would miss.
    int written = 0;
    for (int k = 0; k < DEVICE_OUTPUTS; ++k)
        written += f.Level(k) != 0;
    EXPECT_EQ(written, 1);
}

TEST(MoverRuntime, ForRevLeavesItsCopyReversedAndTheShowsMoveUntouched)
{
    MoverFixture f;
    f.SetPath({10, 20, 30}, MOVE_MODE_FORREV);
    f.link.moveTime = 3;
    f.link.linkFlags = MOVERLINK_KEEP_ON_ENDING;
    f.LoadAndStart();
    // Ends because ForRev stops after its way back: three points, the turn, three points, then the
    // end at tick 8. A looping mode would keep this loop going forever.
    while (f.Running())
        StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_EQ(f.Slot().table.pan[0] >> 8, 30);
    EXPECT_EQ(f.move->pan[0] >> 8, 10);
    StartMover(f.Slot());
    // The end of the move cleared the run bit, and StartMover alone does not bring it back.
    // Without a new LoadMover the slot still holds the reversed copy.
    f.store->moverRunMask.fetch_or(1);
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_EQ(f.Level(PAN), 30) << "plays from the reversed copy";
}

TEST(MoverRuntime, PausedMoverAndIdlePadAreNotStepped)
{
    MoverFixture f;
    f.LoadAndStart();
    f.store->moverPauseMask.store(1);
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_EQ(f.Level(PAN), PAN_HOME);

    MoverSlot& preview = f.store->previewMoverSlot;
    DeviceCueMoverLink previewLink = f.link;
    previewLink.panAddress = 200;
    previewLink.linkFlags = MOVERLINK_MOVE_IN_BLACK;  // never an approach on the preview slot
    // Index -1 is what marks the preview slot for LoadMover: only indexes 0 to 15 can arm an
    // approach, so the delay stays 0 and no channel is marked.
    LoadMover(preview, -1, previewLink, *f.move, 0, 0);
    EXPECT_EQ(preview.timer.delayCountdown, 0);
    EXPECT_EQ(preview.markedChannelIndex, -1);
    // No mask bit is set for the preview slot; the pad state passed to the tick alone decides
    // whether it is stepped.
    StartMover(preview);
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    EXPECT_EQ(f.Level(200), PAN_HOME);
    StepMoversInTick(*f.store, MOVER_PAD_PREVIEW);
    EXPECT_EQ(f.Level(200), 10);
}

TEST(MoverRuntime, DeviceCueLoadsUsedLinksAndStopsAtAMissingMove)
{
    MoverFixture f;
    auto cue = std::make_unique<DeviceCueRecord>();
    std::vector<MoveTableRecord> moves(2);
    // The usable path sits at move 1 while link 0 points to it, so the 4 points found in slot 0
    // show that moveIndex picks the move, not the link's position.
    moves[1] = *f.move;
    cue->moverLinks[0] = f.link;
    cue->moverLinks[0].moveIndex = 1;
    cue->moverLinks[2] = f.link;  // link 1 is empty and skipped
    cue->moverLinks[2].moveIndex = 0;
    cue->moverLinks[3] = f.link;
    cue->moverLinks[3].moveIndex = 7;  // no such move: loading stops here
    cue->moverLinks[4] = f.link;
    cue->moverLinks[4].moveIndex = 0;
    SetupShow setup{};
    LoadDeviceCueMovers(*f.store, moves.data(), 2, cue.get(), setup);
    EXPECT_EQ(f.store->moverLoadedMask.load(), 0b101);
    EXPECT_EQ(f.store->moverAllowMask.load(), 0b101);
    EXPECT_EQ(f.Slot(0).index, 0);
    EXPECT_EQ(f.Slot(0).table.pointCount, 4);
    // Link 4 names an existing move, but loading already stopped at link 3, so its slot keeps the
    // index -1 of an empty slot.
    EXPECT_EQ(f.Slot(4).index, -1);
}

TEST(MoverRuntime, ALinkToNoConsoleChannelStaysInert)
{
    // Channels outside 1..512 come only from a damaged show: such a link is neither loaded nor
    // marked, and the links after it still load.
    for (const int32_t channel : {-1, 513, 70000}) {
        SCOPED_TRACE(channel);
        MoverFixture f;
        auto cue = std::make_unique<DeviceCueRecord>();
        cue->moverLinks[0] = f.link;
        cue->moverLinks[0].channel = channel;
        cue->moverLinks[0].linkFlags = MOVERLINK_MOVE_IN_BLACK;
        cue->moverLinks[1] = f.link;
        console_test::StartRecordingPosts();
        // Notices are posted only while the windows count as alive. Without this the check for a
        // mark command would pass even if one had been due.
        SetMoverWindowsAlive(true);
        SetupShow setup{};
        LoadDeviceCueMovers(*f.store, f.move.get(), 1, cue.get(), setup);
        // The switch is global to the mover code, so it is turned off again before the assertions;
        // a fatal one would leave the test early and pass it on to the next.
        SetMoverWindowsAlive(false);
        console_test::StopRecordingPosts();
        EXPECT_EQ(f.store->moverLoadedMask.load(), 0b10);
        EXPECT_EQ(f.Slot(0).index, -1);
        EXPECT_EQ(f.Slot(0).markedChannelIndex, -1);
        for (const auto& posted : console_test::g_posted)
            EXPECT_NE(posted.wParam, CONSOLE_CMD_MOVER_MARK);
        for (int k = 0; k < DEVICE_OUTPUTS; ++k)
            ASSERT_EQ(f.store->moverMask[k] != 0, k == PAN || k == TILT) << k;
    }
}

TEST(MoverRuntime, ResetPanTiltOutputsClearsOnlyTheOverrideFlags)
{
    MoverFixture f;
    std::memset(f.store->moverLevels, 200, DEVICE_OUTPUTS);
    std::memset(f.store->moverMask, 1, DEVICE_OUTPUTS);
    // Keeps the bytes of the field behind the flags, to detect a write past the last flag.
    uint8_t* const behindMask = reinterpret_cast<uint8_t*>(&f.store->moverLevelsPointer);
    uint8_t before[sizeof f.store->moverLevelsPointer];
    std::memcpy(before, behindMask, sizeof before);
    MoverSlot& slot = f.Slot();
    auto table = std::make_unique<MoveTableRecord>();

    table->flags = MOVE_FLAG_16BIT;
    slot.universe = 1, slot.panAddress = 10, slot.tiltAddress = 20;
    ResetPanTiltOutputs(slot, *table);
    for (int k : {512 + 10, 512 + 11, 512 + 20, 512 + 21})
        EXPECT_EQ(f.Claimed(k), 0) << k;
    EXPECT_EQ(f.Claimed(512 + 12), 1);
    EXPECT_EQ(f.Claimed(10), 1) << "the other universe";

    table->flags = 0;
    slot.universe = 0, slot.panAddress = 30, slot.tiltAddress = 40;
    ResetPanTiltOutputs(slot, *table);
    EXPECT_EQ(f.Claimed(30), 0);
    EXPECT_EQ(f.Claimed(31), 1) << "an 8-bit move has no fine output";

    // A fine output past the second universe is never written.
    table->flags = MOVE_FLAG_16BIT;
    // Pan is 512 + 511 = 1023, the last flag, so its fine output would be index 1024, the first
    // one past the array. Tilt 0 keeps the second pair well inside.
    slot.universe = 1, slot.panAddress = 511, slot.tiltAddress = 0;
    ResetPanTiltOutputs(slot, *table);
    EXPECT_EQ(f.Claimed(1023), 0);
    EXPECT_EQ(std::memcmp(before, behindMask, sizeof before), 0);

    for (int k = 0; k < DEVICE_OUTPUTS; ++k)
        ASSERT_EQ(f.Level(k), 200) << "no level changes by itself, output " << k;
}

struct PointCountRow {
    const char* name;
    int32_t stored;  // the table's point count as a show file may hold it
    int32_t played;
};

void PrintTo(const PointCountRow& row, std::ostream* os)
{
    *os << row.name << " (" << row.stored << " stored, " << row.played << " played)";
}

class StoredPointCount : public testing::TestWithParam<PointCountRow> {};

// A move table holds 2,048 points; a larger count from a damaged show plays those 2,048 and
// reverses only them, a negative count plays none.
TEST_P(StoredPointCount, PlaysAtMostTheTablesPoints)
{
    const PointCountRow& row = GetParam();
    MoverFixture f;
    f.move->flags = MOVE_MODE_FRLOOP;
    // The pan levels run 1 to 200 and start again, so they are never 0 and never 254, and
    // neighbouring points always differ.
    for (int i = 0; i < MOVE_TABLE_MAX_POINTS; ++i) {
        f.move->pan[i] = static_cast<uint16_t>((1 + i % 200) << 8);
        f.move->tilt[i] = 0xFE00;  // a tilt word read as a pan point would show 254
    }
    f.move->pointCount = row.stored;
    f.move->panUniverse = 0x5A5A;  // the field after the points
    f.link.moveTime = MOVE_TABLE_MAX_POINTS;
    f.link.linkFlags = MOVERLINK_KEEP_ON_ENDING;
    f.LoadAndStart();
    // The slot's own count is the limited one: 2,049 or INT32_MAX becomes 2,048, and -7 becomes 0.
    EXPECT_EQ(f.Slot().pointCount, row.played);
    if (row.played == 0) {
        StepMoversInTick(*f.store, MOVER_PAD_IDLE);
        EXPECT_EQ(f.Level(PAN), PAN_HOME) << "no point written";
        EXPECT_TRUE(f.Running()) << "a loop restarts its empty pass";
        return;
    }
    for (int i = 0; i < row.played; ++i) {
        StepMoversInTick(*f.store, MOVER_PAD_IDLE);
        ASSERT_EQ(f.Level(PAN), 1 + i % 200) << "point " << i;
    }
    // This extra tick reverses the copy. If that used a stored count of 2,049, words from beyond
    // the pan and tilt points would be swapped in, so the marker field and the first tilt word
    // must be unchanged.
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);  // end of the pass: reversed, restarted
    EXPECT_EQ(f.Slot().table.panUniverse, 0x5A5A);
    EXPECT_EQ(f.Slot().table.tilt[0], 0xFE00);
    StepMoversInTick(*f.store, MOVER_PAD_IDLE);
    // For 2,048 points the last has index 2047, and 2047 % 200 = 47 gives level 48.
    EXPECT_EQ(f.Level(PAN), 1 + (row.played - 1) % 200) << "the last point first";
}

INSTANTIATE_TEST_SUITE_P(Rows, StoredPointCount,
                         testing::Values(PointCountRow{"Full", MOVE_TABLE_MAX_POINTS, MOVE_TABLE_MAX_POINTS},
                                         PointCountRow{"OneTooMany", MOVE_TABLE_MAX_POINTS + 1, MOVE_TABLE_MAX_POINTS},
                                         PointCountRow{"Largest", INT32_MAX, MOVE_TABLE_MAX_POINTS},
                                         PointCountRow{"Negative", -7, 0}),
                         [](const testing::TestParamInfo<PointCountRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(MoverApproach, WaitsDelayPlusOneTicksThenReachesTheFirstPointExactly)
{
    MoverFixture f;
    f.link.linkFlags = MOVERLINK_MOVE_IN_BLACK;
    // Zeroed beforehand so that 99 after loading can only have been written by LoadMover.
    f.store->moverLevels[PAN] = 0;
    LoadMover(f.Slot(), 0, f.link, *f.move, /*delayTicks*/ 0, /*approachSteps*/ 3);
    EXPECT_EQ(f.Slot().markedChannelIndex, 0);
    EXPECT_EQ(f.Level(PAN), PAN_HOME) << "starts from the home bytes just written";
    MoverTimerRecord& timer = f.Slot().timer;
    PanTiltMoveTimerProc(timer);  // a delay of 0 still waits one tick
    EXPECT_EQ(f.Level(PAN), PAN_HOME);
    std::vector<int> pan;
    for (int tick = 0; tick < 4; ++tick) {
        PanTiltMoveTimerProc(timer);
        pan.push_back(f.Level(PAN));
    }
    // The straight line from 99 to 10 passes 69.33 and 39.67, so 40 shows that levels are rounded
    // to the nearest and not cut off.
    EXPECT_EQ(pan, (std::vector<int>{69, 40, 10, 10}));  // 99 -> 10 in 3 steps, then the target again
    EXPECT_EQ(timer.begun, 1);
    // Six calls in all: one of delay, three steps, one that writes the target again, and this one,
    // which finishes. begun stays 1 until then.
    PanTiltMoveTimerProc(timer);
    EXPECT_EQ(timer.begun, 0) << "finished";
}

TEST(MoverApproach, NoStepsWritesTheTargetAtTheFirstStep)
{
    MoverFixture f;
    f.link.linkFlags = MOVERLINK_MOVE_IN_BLACK;
    LoadMover(f.Slot(), 0, f.link, *f.move, 0, 0);
    // The first call uses up the delay tick, the second must reach the target at once although
    // there are 0 steps to divide the distance by.
    PanTiltMoveTimerProc(f.Slot().timer);
    PanTiltMoveTimerProc(f.Slot().timer);
    EXPECT_EQ(f.Level(PAN), 10);
    EXPECT_EQ(f.Level(TILT), 90);
}

}  // namespace

namespace {

// Turning a table round touches only its points: every count, the blocks of eight and the odd
// points left in the middle, and what lies past the last point stays as it was.
class MoverTableReverse : public ::testing::TestWithParam<int32_t> {};

TEST_P(MoverTableReverse, TurnsThePointsRoundAndLeavesTheRest)
{
    const int32_t count = GetParam();
    auto slot = std::make_unique<MoverSlot>();
    std::memset(slot.get(), 0, sizeof *slot);
    slot->table.pointCount = count;
    // Neither formula wraps within 2,048 points (pan ends at 63,464, tilt at 30,736), so each word
    // is unique in its array and a misplaced point cannot go unnoticed.
    for (int i = 0; i < MOVE_TABLE_MAX_POINTS; ++i) {
        slot->table.pan[i] = static_cast<uint16_t>(i * 31 + 7);
        slot->table.tilt[i] = static_cast<uint16_t>(65535 - i * 17);
    }
    ReverseMoverTable(*slot);
    const int32_t points = std::clamp<int32_t>(count, 0, MOVE_TABLE_MAX_POINTS);
    for (int i = 0; i < MOVE_TABLE_MAX_POINTS; ++i) {
        // With 7 points, index 0 must hold old point 6, index 3 keeps its own, and index 7 onward
        // is untouched.
        const int from = i < points ? points - 1 - i : i;
        ASSERT_EQ(slot->table.pan[i], static_cast<uint16_t>(from * 31 + 7)) << "pan point " << i;
        ASSERT_EQ(slot->table.tilt[i], static_cast<uint16_t>(65535 - from * 17)) << "tilt point " << i;
    }
    // Two turns must give the original order; the back-and-forth loop relies on this, as it turns
    // the same copy again at the end of each pass.
    ReverseMoverTable(*slot);
    for (int i = 0; i < MOVE_TABLE_MAX_POINTS; ++i)
        ASSERT_EQ(slot->table.pan[i], static_cast<uint16_t>(i * 31 + 7)) << "pan point " << i << " after two turns";
}

// The counts sit around multiples of eight, where whole blocks and leftover middle points change
// over; -3 must act as 0 and 5000 as 2,048.
INSTANTIATE_TEST_SUITE_P(Counts, MoverTableReverse,
                         ::testing::Values(-3, 0, 1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 31, 33, 1000, 2047, 2048, 5000));

}  // namespace
