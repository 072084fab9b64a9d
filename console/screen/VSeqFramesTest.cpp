// The editor's frame operations on small synthetic sequences: steps, deletion, the two trims, the
// page steps and the cell and time texts, and a damaged record that never reaches past its table.
#include "console/screen/VSeqFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A sequence of count frames whose frame i holds mark[i] on channel 1 (0: empty frame).
std::unique_ptr<VirtualSeqRecord> Sequence(const std::vector<uint8_t>& marks, int index = 0)
{
    auto record = std::make_unique<VirtualSeqRecord>();
    std::memset(record.get(), 0, sizeof(VirtualSeqRecord));
    // The marks are written straight into the table, so there may be at most VSEQ_MAX_FRAMES of
    // them.
    for (std::size_t i = 0; i < marks.size(); ++i)
        record->frames[i][0] = marks[i];
    record->frameCount = int32_t(marks.size());
    record->frameIndex = index;
    return record;
}

// Reads back one mark for each counted frame, so a single comparison checks the count, the order
// and which frames were kept.
std::vector<uint8_t> Marks(const VirtualSeqRecord& record)
{
    std::vector<uint8_t> marks;
    for (int i = 0; i < ClampedFrameCount(record); ++i)
        marks.push_back(record.frames[i][0]);
    return marks;
}

// Every frame from the count on is zero.
bool TailIsZero(const VirtualSeqRecord& record)
{
    // Catches leftovers of moved or removed frames, which Marks can't see because it stops at the
    // count.
    for (int i = ClampedFrameCount(record); i < VSEQ_MAX_FRAMES; ++i)
        if (!IsEmptyFrame(record.frames[i]))
            return false;
    return true;
}

// Each row is one step from a given index. Index 3 of 3 frames is the state left by deleting the
// last frame, and Next keeps it there; -3 counts as 0 before the step is taken.
TEST(VSeqFrames, StepsStayInsideTheCount)
{
    const struct {
        std::vector<uint8_t> marks;
        int index;
        FrameStep step;
        int expected;
    } rows[] = {
        {{}, 0, FrameStep::Next, 0},
        {{}, 0, FrameStep::Last, 0},
        {{}, 0, FrameStep::Previous, 0},
        {{1, 2, 3}, 0, FrameStep::Next, 1},
        {{1, 2, 3}, 2, FrameStep::Next, 2},
        {{1, 2, 3}, 0, FrameStep::Last, 2},
        {{1, 2, 3}, 2, FrameStep::First, 0},
        {{1, 2, 3}, 0, FrameStep::Previous, 0},
        {{1, 2, 3}, 2, FrameStep::Previous, 1},
        {{1, 2, 3}, 3, FrameStep::Next, 3},
        {{1, 2, 3}, -3, FrameStep::Previous, 0},
    };
    for (const auto& row : rows) {
        auto record = Sequence(row.marks, row.index);
        StepFrame(*record, row.step);
        EXPECT_EQ(record->frameIndex, row.expected) << row.marks.size() << " frames from " << row.index;
    }
}

TEST(VSeqFrames, DeleteRemovesTheShownFrameAndNothingPastTheCount)
{
    // Index 1 shows the frame marked 2. After the deletion the same index shows the one marked 3,
    // which has moved down.
    auto record = Sequence({1, 2, 3, 4}, 1);
    EXPECT_TRUE(DeleteShownFrame(*record));
    EXPECT_EQ(Marks(*record), (std::vector<uint8_t>{1, 3, 4}));
    EXPECT_EQ(record->frameIndex, 1);
    EXPECT_TRUE(TailIsZero(*record));

    // The last frame deleted while shown: the index stays one past the new last frame, where a
    // second Delete finds nothing of the sequence to remove.
    StepFrame(*record, FrameStep::Last);
    EXPECT_TRUE(DeleteShownFrame(*record));
    EXPECT_EQ(Marks(*record), (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(record->frameIndex, 2);
    EXPECT_FALSE(DeleteShownFrame(*record));
    EXPECT_EQ(Marks(*record), (std::vector<uint8_t>{1, 3}));

    // With a count of 0 even index 0 is past the end, so nothing is removed and the count doesn't
    // go below 0.
    auto empty = Sequence({});
    EXPECT_FALSE(DeleteShownFrame(*empty));
    EXPECT_EQ(empty->frameCount, 0);
}

// In the first row the empty frame between 5 and 6 has to survive both trims. The leading trim
// ends at index 0, the trailing one at the last kept frame, 4; where no frame is kept the index is
// 0.
TEST(VSeqFrames, TrimsDropTheEmptyFramesAtEitherEnd)
{
    const struct {
        std::vector<uint8_t> marks;
        int index;
        std::vector<uint8_t> leading;
        std::vector<uint8_t> trailing;
        int trailingIndex;
    } rows[] = {
        {{0, 0, 5, 0, 6, 0, 0}, 3, {5, 0, 6, 0, 0}, {0, 0, 5, 0, 6}, 4},
        {{5, 6}, 1, {5, 6}, {5, 6}, 1},
        {{0, 0, 0}, 2, {}, {}, 0},
        {{}, 0, {}, {}, 0},
    };
    for (const auto& row : rows) {
        // The trims change the record in place, so each gets a fresh one built from the same row.
        auto leading = Sequence(row.marks, row.index);
        TrimLeadingEmptyFrames(*leading);
        EXPECT_EQ(Marks(*leading), row.leading);
        EXPECT_EQ(leading->frameIndex, 0);
        EXPECT_TRUE(TailIsZero(*leading));
        auto trailing = Sequence(row.marks, row.index);
        TrimTrailingEmptyFrames(*trailing);
        EXPECT_EQ(Marks(*trailing), row.trailing);
        EXPECT_EQ(trailing->frameIndex, row.trailingIndex);
        EXPECT_TRUE(TailIsZero(*trailing));
    }
}

// A damaged show's record: whatever its count and index say, every operation stays in the table.
TEST(VSeqFrames, ADamagedCountOrIndexIsClampedNeverUsed)
{
    const struct {
        int32_t count;
        int32_t index;
        int clampedCount;
        int clampedIndex;
    } rows[] = {{5000, -3, 2400, 0}, {-7, 9000, 0, 2399}, {2400, 2400, 2400, 2399}, {INT32_MIN, INT32_MAX, 0, 2399}};
    // In the first row the count is held to 2400 and the steps go from index 0 to 1, 2399 and
    // 2398. The deletion leaves 2399 frames, the leading trim removes none because frame 0 is
    // marked, and the trailing trim stops at frame 2394, leaving 2395 frames.
    for (const auto& row : rows) {
        auto record = Sequence({});
        // Marks frames 0, 7, 14 and so on up to 2394, so the trims meet non-empty frames within a
        // full table.
        for (int i = 0; i < VSEQ_MAX_FRAMES; i += 7)
            record->frames[i][3] = 9;
        record->frameCount = row.count;
        record->frameIndex = row.index;
        EXPECT_EQ(ClampedFrameCount(*record), row.clampedCount);
        EXPECT_EQ(ClampedFrameIndex(*record), row.clampedIndex);
        for (FrameStep step : {FrameStep::Next, FrameStep::Last, FrameStep::Previous})
            StepFrame(*record, step);
        DeleteShownFrame(*record);
        TrimLeadingEmptyFrames(*record);
        TrimTrailingEmptyFrames(*record);
        // Needed before the range checks: with a count of -7 the deletion and the trims return
        // early and leave the stored count as it was.
        ClampFrameFields(*record);
        EXPECT_GE(record->frameCount, 0);
        EXPECT_LE(record->frameCount, VSEQ_MAX_FRAMES);
        EXPECT_GE(record->frameIndex, 0);
        EXPECT_LT(record->frameIndex, VSEQ_MAX_FRAMES);
    }
}

// The middle steps are checked along with the wraps: 384 leads on to 0, and 0 leads back to 384.
TEST(VSeqFrames, PagesWrapRoundAtEitherEnd)
{
    EXPECT_EQ(NextGridPage(0), 128);
    EXPECT_EQ(NextGridPage(256), 384);
    EXPECT_EQ(NextGridPage(384), 0);
    EXPECT_EQ(PreviousGridPage(0), 384);
    EXPECT_EQ(PreviousGridPage(128), 0);
}

TEST(VSeqFrames, LevelAndTimeTexts)
{
    // Level 1 separates the two modes: it rounds to 0 percent and shows nothing, but is "001" as a
    // DMX value. 252 is 98.8 percent and rounds to "99", just below "FF".
    const struct {
        uint8_t level;
        const char* percent;
        const char* dmx;
    } levels[] = {{0, "", ""},        {1, "", "001"},     {2, "01", "002"},
                  {128, "50", "128"}, {252, "99", "252"}, {255, "FF", "255"}};
    for (const auto& row : levels) {
        // Left uninitialised, so the rows with an empty text depend on the function writing the
        // terminator itself.
        char text[8];
        FormatVSeqLevel(row.level, false, text);
        EXPECT_STREQ(text, row.percent) << int(row.level);
        FormatVSeqLevel(row.level, true, text);
        EXPECT_STREQ(text, row.dmx) << int(row.level);
    }
    const struct {
        int frames;
        const char* text;
    } times[] = {{0, "0:00.0"}, {9, "0:00.9"}, {612, "1:01.2"}, {2400, "4:00.0"}, {5000, "4:00.0"}, {-3, "0:00.0"}};
    // 2400 frames are 240 seconds, "4:00.0". A count of 5000 is held to the same value and -3 to
    // zero.
    for (const auto& row : times) {
        char text[24];
        FormatVSeqTime(row.frames, text);
        EXPECT_STREQ(text, row.text) << row.frames;
    }
}

}  // namespace
