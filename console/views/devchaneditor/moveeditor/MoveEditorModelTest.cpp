// The move editor's work on the show's move table, the preview and the Free stroke, with the
// playback tick stepped by hand (and on its own thread for the race check).
#include "console/views/devchaneditor/moveeditor/MoveEditorModel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "console/core/PlaybackGuard.h"
#include "console/devices/MoverRuntime.h"
#include "console/devices/testsupport/SnapFixtures.h"

namespace {

// Supplies the model with a fixture world and keeps each box's text in order, prefixed by kind, so
// tests can compare the whole list.
struct Host : MoveEditorHost {
    snaptest::SnapWorld world;
    PlaybackGuard guard;
    std::atomic<int32_t> padState{0};
    std::vector<std::string> boxes;
    ConsoleStore& Store() override { return *world.store; }
    ShowObject* Show() override { return world.show.get(); }
    PlaybackGuard& Guard() override { return guard; }
    std::atomic<int32_t>& PadState() override { return padState; }
    void ErrorBox(const char* text) override { boxes.push_back(std::string("error:") + text); }
    void WarnBox(const char* text) override { boxes.push_back(std::string("warn:") + text); }
    // One playback tick as the clock runs it.
    void Tick()
    {
        // LeaveTick is paired only with a successful EnterTick; a refused tick steps nothing.
        if (guard.EnterTick()) {
            StepMoversInTick(*world.store, padState.load());
            guard.LeaveTick();
        }
    }
};

// The spot on channel 2: pan at 12, tilt at 14, both with fine bytes, homes 128 and 100.
MoveDeviceBlock SpotBlock()
{
    MoveDeviceBlock b;
    b.channel = 2;
    b.flags = MOVE_MODE_SINGLE | MOVE_FLAG_16BIT;
    b.panHome = 128;
    b.panFineHome = 7;
    b.tiltHome = 100;
    b.tiltFineHome = 9;
    b.panAddress = 12;
    b.tiltAddress = 14;
    return b;
}

// The fixture's show already holds one move, so the first Add lands at index 1.
TEST(MoveEditorModel, AddModifyAndDeleteKeepTheTableInOrder)
{
    Host h;
    MoveEditorModel m(h, SpotBlock());
    MovePadRaster raster;
    GenerateLine(m.Working(), raster, 0, 0, 255, 255);
    m.Working().time = 254;
    ASSERT_EQ(m.Add("Sweep"), 1);
    // A reference into the show's table, so the checks read the stored record itself.
    const MoveTableRecord& r = h.world.show->moveTables[1];
    EXPECT_EQ(h.world.show->moveTableCount, 2);
    EXPECT_STREQ(r.name, "Sweep");
    EXPECT_EQ(r.channel, 2);
    // Single mode 0x1 plus the 16-bit flag 0x100, both taken from the device block.
    EXPECT_EQ(r.flags, 0x101u);
    EXPECT_EQ(r.pointCount, 255);
    EXPECT_EQ(r.time, 254);
    EXPECT_EQ(h.world.show->modified.load(), 1);

    m.Working().time = 10;
    EXPECT_TRUE(m.Modify(1, "Sweep2"));
    EXPECT_STREQ(h.world.show->moveTables[1].name, "Sweep2");
    EXPECT_EQ(h.world.show->moveTables[1].time, 10);
    // Index 2 equals the count, one past the last move, and yields the first expected box.
    EXPECT_FALSE(m.Modify(2, "x"));

    // Sweep2 moves down to index 0, and its old slot must read as cleared.
    EXPECT_EQ(m.Delete(0), 0);
    EXPECT_STREQ(h.world.show->moveTables[0].name, "Sweep2");
    EXPECT_EQ(h.world.show->moveTables[1].pointCount, 0);
    // Emptying the list returns -1, while the next delete finds nothing and is refused with -2.
    EXPECT_EQ(m.Delete(0), -1);
    EXPECT_EQ(h.world.show->moveTableCount, 0);
    EXPECT_EQ(m.Delete(0), -2);
    EXPECT_FALSE(m.Load(0));
    // Just the three refused calls leave a box, in call order.
    EXPECT_EQ(h.boxes, (std::vector<std::string>{"error:Erreur\nModification de DeviceMoveTable.",
                                                 "error:Erreur\nSuppression de DeviceMoveTable.",
                                                 "error:Erreur.\nChargement Device Moves Table."}));
}

TEST(MoveEditorModel, AFullTableRefusesTheAddWithItsBox)
{
    Host h;
    // Raising the count is enough, since Add compares it with the limit before it writes a record.
    h.world.show->moveTableCount = MAX_MOVE_TABLES;
    MoveEditorModel m(h, SpotBlock());
    EXPECT_EQ(m.Add("One more"), -1);
    EXPECT_EQ(h.world.show->moveTableCount, MAX_MOVE_TABLES);
    ASSERT_EQ(h.boxes.size(), 1u);
    // The literal is split after \xe9 because the following "a" would otherwise be read as another
    // hex digit.
    EXPECT_EQ(h.boxes[0], "error:Erreur\nCr\xe9"
                          "ation de DeviceMoveTable.");
}

TEST(MoveEditorModel, DamagedCountsReadBounded)
{
    // One count above the limit and one below zero: the copy reads 2048 and 0 points.
    for (int32_t damaged : {5000, -1}) {
        Host h;
        h.world.show->moveTables[0].pointCount = damaged;
        MoveEditorModel m(h, SpotBlock());
        ASSERT_TRUE(m.Load(0));
        EXPECT_EQ(m.Working().pointCount, damaged < 0 ? 0 : 2048);
        // Even the move with no points must play and survive the ticks.
        ASSERT_TRUE(m.Play());
        for (int i = 0; i < 50; ++i) {
            h.Tick();
        }
        m.ReleaseOutputs();
    }
    Host h;
    h.world.show->moveTableCount = -3;
    MoveEditorModel m(h, SpotBlock());
    EXPECT_EQ(m.MoveCount(), 0);
    // Changed behind the model's back: MoveCount reads the show afresh at each call.
    h.world.show->moveTableCount = 99999;
    EXPECT_EQ(m.MoveCount(), MAX_MOVE_TABLES);
}

TEST(MoveEditorModel, AStrokeHoldsPanAndTiltUntilItEndsAndTheLimitEndsItOnce)
{
    Host h;
    ConsoleStore& s = *h.world.store;
    {
        // The inner scope destroys the model before the last check, so that check covers the
        // destructor's release.
        MoveEditorModel m(h, SpotBlock());
        MovePadRaster raster;
        m.BeginStroke();
        EXPECT_EQ(h.padState.load(), MOVER_PAD_RECORDING);
        // Four mask bytes of 1 each: coarse and fine for pan at 12 and tilt at 14.
        EXPECT_EQ(s.moverMask[12] + s.moverMask[13] + s.moverMask[14] + s.moverMask[15], 4);
        ASSERT_TRUE(m.StrokePoint(150, 60, raster));
        // A pad coordinate fills the coarse byte, and the fine byte is 0.
        EXPECT_EQ(s.moverLevels[12], 150);
        EXPECT_EQ(s.moverLevels[13], 0);
        EXPECT_EQ(s.moverLevels[14], 60);
        EXPECT_EQ(s.moverLevels[15], 0);
        EXPECT_FALSE(m.Play());  // busy while recording
        // One point is already stored, so 2,047 more reach exactly 2,048; the modulo keeps x
        // within 0 to 255.
        for (int i = 1; i < 2048; ++i) {
            ASSERT_TRUE(m.StrokePoint(i % 256, 5, raster));
        }
        // The first refusal ends the stroke and warns; the second returns early because recording
        // is over, hence a single box.
        EXPECT_FALSE(m.StrokePoint(1, 1, raster));
        EXPECT_FALSE(m.StrokePoint(1, 1, raster));
        EXPECT_FALSE(m.Recording());
        EXPECT_EQ(h.padState.load(), MOVER_PAD_IDLE);
        EXPECT_EQ(h.boxes, (std::vector<std::string>{"warn:\nLimit reached (2048 steps)."}));
        EXPECT_EQ(m.Working().flags, 0x101u);
    }
    // Closing released the stroke's outputs.
    EXPECT_EQ(s.moverMask[12] + s.moverMask[13] + s.moverMask[14] + s.moverMask[15], 0);
}

TEST(MoveEditorModel, PreviewPlaysOnThePreviewSlotAndCloseReleasesIt)
{
    Host h;
    ConsoleStore& s = *h.world.store;
    {
        MoveEditorModel m(h, SpotBlock());
        MovePadRaster raster;
        GenerateLine(m.Working(), raster, 0, 0, 255, 255);
        m.Working().time = 254;
        m.Working().flags = WithMode(m.Working().flags, 2);
        EXPECT_EQ(m.Working().flags, 0x105u);
        ASSERT_TRUE(m.Play());
        EXPECT_EQ(h.padState.load(), MOVER_PAD_PREVIEW);
        // The pan output is taken by Play itself, before a tick has run.
        EXPECT_EQ(s.moverMask[12], 1);
        int last = -1;
        bool climbed = true;
        // The move loops, but 254 ticks must not reach the jump back to the start.
        for (int i = 0; i < 254; ++i) {
            h.Tick();
            // Once false it stays false, so a single drop in level fails the test.
            climbed = climbed && s.moverLevels[12] >= last;
            last = s.moverLevels[12];
        }
        EXPECT_TRUE(climbed);
        EXPECT_GE(last, 250);
        // Tick passes the pad state by value and cannot reset it, so the preview is still busy
        // until Stop.
        EXPECT_FALSE(m.Play());
        m.Stop();
        EXPECT_EQ(h.padState.load(), MOVER_PAD_IDLE);
        // Stop holds the last point until the editor closes.
        const uint8_t held = s.moverLevels[12];
        // A tick in the idle state must leave both the level and the mask alone.
        h.Tick();
        EXPECT_EQ(s.moverLevels[12], held);
        EXPECT_EQ(s.moverMask[12], 1);
    }
    EXPECT_EQ(s.moverMask[12] + s.moverMask[13] + s.moverMask[14] + s.moverMask[15], 0);
}

TEST(MoveEditorModel, ModeEntriesMapBothWays)
{
    struct Case {
        int entry;
        uint32_t mode;
    } cases[] = {{0, 1}, {1, 2}, {2, 5}, {3, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(ModeOfListEntry(c.entry), c.mode);
        // The added 16-bit flag must not affect which entry is found.
        EXPECT_EQ(ListEntryOfFlags(c.mode | MOVE_FLAG_16BIT), c.entry);
    }
}

// Play and Stop from the user-interface thread while the tick runs on its own.
TEST(MoveEditorModel, PlayAndStopRaceNothingWithTheTick)
{
    Host h;
    // Only this thread touches the working move; what the tick reads is the slot that Play loads
    // under the guard.
    MoveEditorModel m(h, SpotBlock());
    MovePadRaster raster;
    GenerateLine(m.Working(), raster, 0, 0, 255, 255);
    m.Working().time = 50;
    std::atomic<bool> done{false};
    std::thread tick([&] {
        while (!done.load()) {
            h.Tick();
        }
    });
    for (int i = 0; i < 500; ++i) {
        // Each Play needs an idle pad, which the Stop of the previous round provides.
        ASSERT_TRUE(m.Play());
        m.Stop();
    }
    // Runs before the tick thread is told to finish, so the release too is exercised against live
    // ticks.
    m.ReleaseOutputs();
    // Must precede the join, as the thread's loop ends only on this flag.
    done.store(true);
    tick.join();
}

}  // namespace
