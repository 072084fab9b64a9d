// The effect editor's step list edits, its time cells, mode byte and column widths, without a window.
#include "console/views/effects/EffectEditDialog.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Steps 0..count-1 with level 10 * (row + 1) on channel 0 and time row + 1.
EffectRecord Steps(int count)
{
    // Zero-filling matters: rows from count on hold level 0 and time 0, which the delete cases
    // below expect to find.
    EffectRecord effect{};
    effect.channelCount = 1;
    effect.stepCount = static_cast<uint8_t>(count);
    for (int r = 0; r < count; ++r) {
        // The level is one byte, so it wraps from row 25 on: 10 * 26 = 260 is stored as 4.
        effect.stepLevels[r][0] = static_cast<uint8_t>(10 * (r + 1));
        effect.stepTimes[r] = static_cast<uint32_t>(r + 1);
    }
    return effect;
}

// An edit returns the row to select next, or -1 when it refuses the row and leaves the step count
// alone. Checking level and time of the selected row shows that both move together.
TEST(EffectStepEditing, InsertDeleteAndMovesKeepTheRecordedRowsTogether)
{
    struct Case {
        const char* what;
        int (*edit)(EffectRecord&, int);
        int count, row;
        int selected, countAfter;
        uint8_t levelAtRow;  // channel 0 of the row then selected
        uint32_t timeAtRow;
    };
    // Every case starts from levels 10, 20, 30 and times 1, 2, 3. "up" on row 2 returns 1 and
    // finds 30 and 3 there. An inserted row starts at level 0 and time 1. Deleting row 2 keeps 2
    // selected, now just past the two remaining steps, so the vacated row must read as zeros.
    const Case cases[] = {
        {"insert inside", InsertEffectStep, 3, 1, 1, 4, 0, 1},
        {"insert past the steps", InsertEffectStep, 3, 3, -1, 3, 0, 0},
        {"delete inside", DeleteEffectStep, 3, 0, 0, 2, 20, 2},
        {"delete the last recorded row", DeleteEffectStep, 3, 2, 2, 2, 0, 0},
        {"delete past the steps", DeleteEffectStep, 3, 5, -1, 3, 0, 0},
        {"up", MoveEffectStepUp, 3, 2, 1, 3, 30, 3},
        {"up the first row", MoveEffectStepUp, 3, 0, -1, 3, 0, 0},
        {"down", MoveEffectStepDown, 3, 0, 1, 3, 10, 1},
        {"down the last recorded row", MoveEffectStepDown, 3, 2, -1, 3, 0, 0},
    };
    for (const Case& c : cases) {
        EffectRecord effect = Steps(c.count);
        const int selected = c.edit(effect, c.row);
        EXPECT_EQ(selected, c.selected) << c.what;
        EXPECT_EQ(effect.stepCount, c.countAfter) << c.what;
        // A refused edit has no row to look at, and -1 would index before the arrays.
        if (selected >= 0) {
            EXPECT_EQ(effect.stepLevels[selected][0], c.levelAtRow) << c.what;
            EXPECT_EQ(effect.stepTimes[selected], c.timeAtRow) << c.what;
        }
    }
}

TEST(EffectStepEditing, InsertIntoAFullEffectDropsTheLastStep)
{
    EffectRecord effect = Steps(EFFECT_MAX_STEPS);
    // Inserting at row 0 moves every old row down by one, so the shift reaches the end of the
    // array.
    ASSERT_EQ(InsertEffectStep(effect, 0), 0);
    EXPECT_EQ(effect.stepCount, EFFECT_MAX_STEPS);
    EXPECT_EQ(effect.stepLevels[0][0], 0);
    EXPECT_EQ(effect.stepTimes[0], 1u);
    // The cast repeats the wrap of the fixture: 310 is stored as 54.
    EXPECT_EQ(effect.stepLevels[31][0], static_cast<uint8_t>(10 * 31));  // the old step 31 (30 before)
}

TEST(EffectStepEditing, ClearAllKeepsTheTimes)
{
    EffectRecord effect = Steps(4);
    ClearEffectSteps(effect);
    // The count and the levels go to zero, but row 2 keeps its time of 3.
    EXPECT_EQ(effect.stepCount, 0);
    EXPECT_EQ(effect.stepLevels[2][0], 0);
    EXPECT_EQ(effect.stepTimes[2], 3u);
}

TEST(EffectStepEditing, TimeCellsModeByteAndColumns)
{
    // Times count tenths of a second. Zero gives an empty cell, and 600 tenths, one minute,
    // switches from seconds with a decimal to minutes and seconds.
    EXPECT_EQ(EffectStepTimeText(0), "");
    EXPECT_EQ(EffectStepTimeText(1), "0.1");
    EXPECT_EQ(EffectStepTimeText(10), "1.0");
    EXPECT_EQ(EffectStepTimeText(599), "59.9");
    EXPECT_EQ(EffectStepTimeText(600), "1:00");
    // The arguments are order, soft switch and trigger. Trigger 1 sets the tap tempo bit and
    // trigger 2 the audio bit.
    EXPECT_EQ(EffectModeByte(2, 1, 1), EFFECT_ORDER_UP_DOWN | EFFECT_MODE_SOFT | EFFECT_MODE_TAP_TEMPO);
    EXPECT_EQ(EffectModeByte(3, 0, 2), EFFECT_ORDER_RANDOM | EFFECT_MODE_AUDIO);
    EXPECT_EQ(EffectTriggerOfMode(EFFECT_MODE_AUDIO | EFFECT_MODE_SOFT), 2);
    // None of the low three bits is a trigger bit, so the trigger reads back as 0.
    EXPECT_EQ(EffectTriggerOfMode(0x07), 0);
    const int widths[] = {60, 68, 75, 83};
    for (int sizeClass = 0; sizeClass < 4; ++sizeClass)
        EXPECT_EQ(ScreenSizeColumnWidth(EFFECT_LIST_COLUMN_PIXELS, sizeClass), widths[sizeClass]);
}

}  // namespace
