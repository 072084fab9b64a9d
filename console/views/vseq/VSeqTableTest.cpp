// The show's virtual-sequence table: names compared ignoring case, the 65th refused, a delete that
// renumbers the stored strips, a damaged count or frame count held inside the table, the time text.
#include "console/views/vseq/VSeqTable.h"

#include "console/showfile/EffectPrimitives.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test gets its own empty show, so counts, pages and the modified flag never carry over from
// one test to the next.
class VSeqTable : public ::testing::Test {
protected:
    // Builds every record in the show's scratch record and appends it. The append copies the
    // bytes, so the same scratch can be wiped and reused for the next name. A failed ASSERT here
    // leaves only Fill; the test body goes on.
    void Fill(const std::vector<const char*>& names)
    {
        show->virtualSeqCount.store(0);
        for (const char* name : names) {
            VirtualSeqRecord& record = *show->recordingSeq;
            std::memset(&record, 0, sizeof record);
            SetVSeqName(record, name);
            record.frameCount = 1;
            // The first letter of the name goes into the frame data too, so a test can tell
            // whether frames moved along with their name.
            record.frames[0][0] = static_cast<uint8_t>(name[0]);
            ASSERT_EQ(AppendVirtualSeq(*show, record), 1);
        }
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < VirtualSeqCountOf(*show); ++i) {
            char text[26];
            names.emplace_back(VSeqNameOf(show->virtualSeqs[i], text));
        }
        return names;
    }
    std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
};

TEST_F(VSeqTable, NamesCompareIgnoringCaseAndTheSixtyFifthIsRefused)
{
    Fill({"Seq1", "\xE9t\xE9"});
    EXPECT_EQ(FindVirtualSeqByName(*show, "seq1"), 0);
    EXPECT_EQ(FindVirtualSeqByName(*show, "SEQ1"), 0);
    EXPECT_EQ(FindVirtualSeqByName(*show, "\xC9T\xC9"), 1) << "Windows-1252 letters fold too";
    EXPECT_EQ(FindVirtualSeqByName(*show, "Seq"), -1);
    EXPECT_EQ(FindVirtualSeqByName(*show, "Seq12"), -1);

    std::vector<std::string> many;
    for (int i = 0; i < MAX_VIRTUAL_SEQS; ++i)
        many.push_back("S" + std::to_string(i));
    std::vector<const char*> names;
    for (const std::string& n : many)
        names.push_back(n.c_str());
    // Starting again from count 0 overwrites the two earlier records and fills the table exactly
    // to its limit.
    Fill(names);
    // The successful appends in Fill marked the show modified; without this reset the check for an
    // unchanged show could not hold.
    show->modified.store(0);
    EXPECT_EQ(AppendVirtualSeq(*show, *show->recordingSeq), 0);
    EXPECT_EQ(show->virtualSeqCount.load(), MAX_VIRTUAL_SEQS);
    EXPECT_EQ(show->modified.load(), 0) << "nothing changed";
}

TEST_F(VSeqTable, DeletingTheThirdOfFiveRenumbersTheStoredStripsThatNameSequences)
{
    Fill({"A", "B", "C", "D", "E"});
    SubMasterPage& page = show->subMasterPages[0];
    show->subMasterPageCount = 1;
    // The content numbers are zero-based sequence indexes. With index 2 deleted, 3 becomes 2, 1
    // stays, and a strip on 2 itself loses both its state and its number.
    struct Strip {
        uint32_t state;
        uint16_t content;
        uint32_t stateAfter;
        uint16_t contentAfter;
    } strips[] = {
        {SUBSTATE_VSEQ, 3, SUBSTATE_VSEQ, 2},      // the fourth now the third
        {SUBSTATE_VSEQ, 2, 0, 0},                  // the deleted one: a new strip
        {SUBSTATE_VSEQ, 1, SUBSTATE_VSEQ, 1},      // before it: kept
        {SUBSTATE_EFFECT, 3, SUBSTATE_EFFECT, 3},  // an effect: not a sequence
        {SUBSTATE_EFFECT | SUBSTATE_VSEQ, 4, SUBSTATE_EFFECT | SUBSTATE_VSEQ, 4},
    };
    for (int k = 0; k < 5; ++k) {
        page.slots[k].state = strips[k].state;
        page.slots[k].contentNumber = strips[k].content;
    }
    show->modified.store(0);
    ASSERT_EQ(DeleteVirtualSeq(*show, 2), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "D", "E"}));
    EXPECT_EQ(show->virtualSeqs[2].frames[0][0], 'D') << "the records moved whole";
    EXPECT_EQ(show->virtualSeqs[4].frameCount, 0) << "the freed last record is zeroed";
    EXPECT_EQ(show->modified.load(), 1);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // Only the two kind bits are compared, so other state bits that the renumbering may leave
        // or set do not matter here.
        EXPECT_EQ(page.slots[k].state & (SUBSTATE_VSEQ | SUBSTATE_EFFECT), strips[k].stateAfter);
        EXPECT_EQ(page.slots[k].contentNumber, strips[k].contentAfter);
    }
    // Four sequences remain, so 4 is the first index past the end although it was valid before the
    // delete.
    for (int index : {-1, 4, 64, 1000})
        EXPECT_EQ(DeleteVirtualSeq(*show, index), 0) << index;
    EXPECT_EQ(Names().size(), 4u);
}

TEST_F(VSeqTable, ADamagedShowStaysInsideItsTables)
{
    Fill({"A"});
    show->virtualSeqCount.store(5000);
    EXPECT_EQ(VirtualSeqCountOf(*show), MAX_VIRTUAL_SEQS);
    // A negative count reads as an empty table: the record "A" is still in memory, yet neither the
    // search nor the delete reaches it.
    show->virtualSeqCount.store(-3);
    EXPECT_EQ(VirtualSeqCountOf(*show), 0);
    EXPECT_EQ(FindVirtualSeqByName(*show, "A"), -1);
    EXPECT_EQ(DeleteVirtualSeq(*show, 0), 0);
    for (auto [frames, clamped] : std::vector<std::pair<int32_t, int>>{{-3, 0}, {0, 0}, {2400, 2400}, {5000, 2400}})
        EXPECT_EQ(ClampVSeqFrames(frames), clamped) << frames;
    // A name without its terminator is cut at 24 characters.
    VirtualSeqRecord& record = show->virtualSeqs[0];
    std::memset(record.name, 'x', sizeof record.name);
    char text[26];
    EXPECT_EQ(std::string(VSeqNameOf(record, text)), std::string(24, 'x'));
}

TEST(VSeqTime, MinutesSecondsAndTenths)
{
    // 599 and 600 straddle the minute: 599 is 59 seconds and 9 tenths, 600 rolls over to 1:00.0. A
    // negative count prints as zero.
    struct Row {
        int tenths;
        const char* text;
    } rows[] = {{0, "0:00.0"},   {9, "0:00.9"},    {10, "0:01.0"}, {599, "0:59.9"},
                {600, "1:00.0"}, {2400, "4:00.0"}, {-1, "0:00.0"}};
    for (const Row& row : rows) {
        char text[VSEQ_TIME_TEXT_SIZE];
        FormatVSeqTime(row.tenths, text);
        EXPECT_STREQ(text, row.text) << row.tenths;
    }
}

}  // namespace
