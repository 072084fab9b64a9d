// The device-cue editor's and the mover link dialog's rules over the fixture show: column widths,
// the cells, the name and link rules, the cue list copied in, and Set's refusals and link fill.
#include "console/views/devicecues/DeviceCueEditOps.h"

#include "console/screen/StockEditCallbacks.h"
#include "console/views/devicecues/testsupport/DeviceCueShowFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using devcueedittest::DeviceCueWorld;

// Both expected tables scale the same base widths: 225 to 275, 72 to 88 and 54 to 66 are all
// exactly 9 to 11. 68 to 83 shows the rounding, since 68 * 11 / 9 is 83.1. Class 0 must return the
// base table unchanged.
TEST(DeviceCuesEditorColumns, WidthsScaleWithTheSizeClassToTheNearestPixel)
{
    const int classOne[DCE_COLUMN_COUNT] = {5, 72, 225, 54, 72, 68, 68, 68, 68, 68};
    const int classThree[DCE_COLUMN_COUNT] = {6, 88, 275, 66, 88, 83, 83, 83, 83, 83};
    for (int c = 0; c < DCE_COLUMN_COUNT; ++c) {
        EXPECT_EQ(DeviceCuesEditorColumnWidth(c, 0), DEVICE_CUES_EDITOR_COLUMN_WIDTHS[c]) << c;
        EXPECT_EQ(DeviceCuesEditorColumnWidth(c, 1), classOne[c]) << c;
        EXPECT_EQ(DeviceCuesEditorColumnWidth(c, 3), classThree[c]) << c;
    }
    // An index one past the last column gives width 0 instead of a read beyond the table.
    EXPECT_EQ(DeviceCuesEditorColumnWidth(DCE_COLUMN_COUNT, 1), 0);
}

// Times are held in tenths of a second and shown in five characters, right-aligned: 25 reads "
// 2.5", 650 is 65 seconds and reads " 1:05", and 0 is five blanks. The out time set on cue 1 is
// expected in row 2, because a row pairs its own in side with the out side of the cue before. Row
// 0 has no number, and row 4, past the last device cue, gives an empty name.
TEST(DeviceCuesEditorCells, ShowNumberNameMarkLinkAndTimesWithTheOutSideOfTheCueBefore)
{
    DeviceCueWorld w;
    DeviceCueRecord* cues = w.Show().deviceCues.load();
    cues[2].inTime = 25;
    cues[2].waitTime = 0;
    cues[1].outTime = 650;  // 1:05
    cues[2].moveInBlackUsed = 1;
    cues[1].link = 3.0F;
    struct Case {
        int row, column;
        std::string text;
    } cases[] = {
        {0, DCE_COL_CUE, ""},           {1, DCE_COL_CUE, "1.0"},       {1, DCE_COL_NAME, "Old one"},
        {1, DCE_COL_MIB, " "},          {2, DCE_COL_MIB, "x"},         {1, DCE_COL_LINK, "3.0"},
        {2, DCE_COL_LINK, ""},          {2, DCE_COL_IN_TIME, "  2.5"}, {2, DCE_COL_WAIT, "     "},
        {2, DCE_COL_OUT_TIME, " 1:05"}, {4, DCE_COL_NAME, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceCueCellText(w.Show(), c.row, c.column), c.text) << c.row << ":" << c.column;
}

// Cue 2 has no mover links, so a link of 2.0 is stored as 0, while cue 1 keeps it. Acceptance is a
// separate check on the number typed: an existing cue, 0 and CUE_LINK_V pass, 7.0 and 20000.0 do
// not.
TEST(DeviceCuesEditorLinks, ACueWithoutMoverLinksStoresZeroAndOnlyKnownNumbersAreTaken)
{
    DeviceCueWorld w;
    const DeviceCueRecord* cues = w.Show().deviceCues.load();
    EXPECT_EQ(DeviceCueLinkToStore(cues[2], 2.0F), 0.0F);
    EXPECT_EQ(DeviceCueLinkToStore(cues[1], 2.0F), 2.0F);
    EXPECT_TRUE(DeviceCueLinkEntryAccepted(w.Show(), 2.0F));
    EXPECT_TRUE(DeviceCueLinkEntryAccepted(w.Show(), 0.0F));
    EXPECT_TRUE(DeviceCueLinkEntryAccepted(w.Show(), CUE_LINK_V));
    EXPECT_FALSE(DeviceCueLinkEntryAccepted(w.Show(), 7.0F));
    EXPECT_FALSE(DeviceCueLinkEntryAccepted(w.Show(), 20000.0F));
    EXPECT_FALSE(StoreDeviceCueLink(w.Show(), 0, 1.0F));  // device cue 0 keeps its link
    EXPECT_FALSE(StoreDeviceCueName(w.Show(), 4, "X"));
    // A name that is too long is cut, not refused: 40 letters go in, the call succeeds and 25
    // remain.
    EXPECT_TRUE(StoreDeviceCueName(w.Show(), 3, std::string(40, 'n')));
    EXPECT_EQ(DeviceCueCellText(w.Show(), 3, DCE_COL_NAME), std::string(25, 'n'));
}

// The return value counts the device cues written, leaving out device cue 0. In times go to the
// record of the same index, 1 to 3, but each copied cue's out side goes to the record before it,
// so the out loop runs from 0 to 2.
TEST(DeviceCuesEditorAllCues, SetPrimaryFieldsCopiesNamesAndTimesAndClearEmptiesNamesOnly)
{
    DeviceCueWorld w;
    ShowObject& show = w.Show();
    EXPECT_EQ(SetPrimaryFieldsToAllCues(show), 3);
    const DeviceCueRecord* d = show.deviceCues.load();
    const CueRecord* c = show.cues.load();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(std::string(d[i].name), std::string(1, char('A' + i - 1)));
        EXPECT_EQ(d[i].waitTime, c[i].wait);
        EXPECT_EQ(d[i].inDelay, c[i].defaultInDelay);
        EXPECT_EQ(d[i].inTime, c[i].defaultInTime);
    }
    for (int i = 0; i <= 2; ++i) {
        EXPECT_EQ(d[i].outDelay, c[i].defaultOutDelay);
        EXPECT_EQ(d[i].outTime, c[i].defaultOutTime);
    }
    // The last device cue's own out side belongs to a cue after it, which is not copied.
    EXPECT_EQ(d[3].outTime, 0);

    // More cues than device cues: the copy stops at the last device cue.
    show.cueCount.store(4);
    // A count of 3 covers records 0 to 2, so two are cleared. Record 3 still exists in memory, and
    // its name must stay "C": an empty name or "Z" there would mean the loop ran past the count.
    show.deviceCueCount.store(3);
    std::snprintf(show.cues.load()[3].text, 26, "Z");
    EXPECT_EQ(ClearFieldsToAllCues(show), 2);
    EXPECT_EQ(std::string(d[1].name), "");
    EXPECT_EQ(std::string(d[2].name), "");
    EXPECT_EQ(std::string(d[3].name), "C");
    EXPECT_EQ(d[1].inTime, c[1].defaultInTime);
}

// A choice holds row, channel, move index, time and flags, in that order. Each case works on its
// own copy of the block, and the count of used links afterwards shows that a refused Set leaves
// the block empty.
TEST(MoverLinkRules, SetRefusesEachBadChannelWithItsBoxText)
{
    DeviceCueWorld w;
    MoverLinkBlock block;
    ASSERT_TRUE(ReadMoverLinks(w.Show(), 2, block));
    struct Case {
        int channel;
        MoverLinkRefusal refusal;
        const char* text;
    } cases[] = {
        {5, MoverLinkRefusal::NotADevice, "Erreur.\nCe circuit n'est pas un Device."},
        {1, MoverLinkRefusal::NoPanTilt, "\nPan - Tilt introuvables sur ce Device."},
        {3, MoverLinkRefusal::NoPanTiltDimmer, "Pan - Tilt - Dimmer - Intensity\nintrouvables sur ce Device."},
        {0, MoverLinkRefusal::NotADevice, "Erreur.\nCe circuit n'est pas un Device."},
    };
    for (const Case& c : cases) {
        MoverLinkChoice choice{0, c.channel, 0, 0, 0};
        MoverLinkBlock trial = block;
        EXPECT_EQ(SetMoverLink(w.Show(), w.Store(), trial, choice), c.refusal) << c.channel;
        EXPECT_STREQ(MoverLinkRefusalText(c.refusal), c.text);
        EXPECT_EQ(CountUsedLinks(trial), 0) << c.channel;
    }
    MoverLinkChoice spot{0, 2, 0, 0, MOVERLINK_MOVE_IN_BLACK | MOVERLINK_HOME_ON_ENDING};
    ASSERT_EQ(SetMoverLink(w.Show(), w.Store(), block, spot), MoverLinkRefusal::None);
    // The same channel on another row is refused: a device may be linked once in the whole block,
    // not once per row.
    spot.row = 5;
    EXPECT_EQ(SetMoverLink(w.Show(), w.Store(), block, spot), MoverLinkRefusal::AlreadyLinked);
    EXPECT_STREQ(MoverLinkRefusalText(MoverLinkRefusal::AlreadyLinked), "\nDevice d\xe9j\xe0 utilis\xe9 dans ce Cue.");
    // Channel 2 is still linked here, so getting NoMove rather than AlreadyLinked shows that the
    // move is checked before the duplicate.
    spot.moveIndex = 1;  // outside the move table
    EXPECT_EQ(SetMoverLink(w.Show(), w.Store(), block, spot), MoverLinkRefusal::NoMove);
}

// 5990 is the longest time accepted and 5991 is refused with nothing stored. A time of 0 is not
// stored as 0 but replaced by the move's own 40.
TEST(MoverLinkRules, SetFillsTheLinkFromTheDeviceAndTheTimeRules)
{
    DeviceCueWorld w;
    MoverLinkBlock block;
    ReadMoverLinks(w.Show(), 2, block);
    struct Case {
        int time;
        MoverLinkRefusal refusal;
        uint16_t stored;
    } cases[] = {
        {5991, MoverLinkRefusal::MoveTimeTooLong, 0},
        {5990, MoverLinkRefusal::None, 5990},
        {0, MoverLinkRefusal::None, 40},  // the move's own time
    };
    for (const Case& c : cases) {
        MoverLinkBlock trial = block;
        MoverLinkChoice choice{15, 4, 0, c.time, MOVERLINK_KEEP_ON_ENDING};
        EXPECT_EQ(SetMoverLink(w.Show(), w.Store(), trial, choice), c.refusal) << c.time;
        EXPECT_EQ(trial.links[15].moveTime, c.stored) << c.time;
    }
    MoverLinkChoice spot{15, 4, 0, 0, MOVERLINK_KEEP_ON_ENDING};
    ASSERT_EQ(SetMoverLink(w.Show(), w.Store(), block, spot), MoverLinkRefusal::None);
    // The choice gave only channel, move, time and flags; the addresses and home positions below
    // were filled in from the device on channel 4.
    const DeviceCueMoverLink& link = block.links[15];
    EXPECT_EQ(link.channel, 4);
    EXPECT_EQ(link.linkFlags, MOVERLINK_KEEP_ON_ENDING);
    EXPECT_EQ(link.dimmerAddress, 40);
    EXPECT_EQ(link.dimmerIs16Bit, 0);
    EXPECT_EQ(link.panAddress, 41);
    EXPECT_EQ(link.tiltAddress, 43);
    EXPECT_EQ(link.panHome, 128);
    EXPECT_EQ(link.tiltHome, 100);
    // Rows 1 and 16 used: the count is the number of used rows.
    MoverLinkChoice other{0, 2, 0, 0, 0};
    ASSERT_EQ(SetMoverLink(w.Show(), w.Store(), block, other), MoverLinkRefusal::None);
    EXPECT_EQ(block.count, 2);
    // Links keep their rows when written back: row 16 stays at index 15 although the count is 2.
    // The count therefore cannot serve as the upper bound of a loop over moverLinks.
    ASSERT_TRUE(WriteMoverLinks(w.Show(), 2, block));
    EXPECT_EQ(w.Show().deviceCues.load()[2].moverLinkCount, 2);
    EXPECT_EQ(w.Show().deviceCues.load()[2].moverLinks[15].channel, 4);
    EXPECT_EQ(MoverLinkRowText(w.Show(), block, 0), "01.  [2] Circle");
    EXPECT_EQ(MoverLinkRowText(w.Show(), block, 1), "02.");
    EXPECT_EQ(MoverLinkRowText(w.Show(), block, 15), "16.  [4] Circle");
}

// The channel set beforehand proves that a failed read empties the block instead of leaving old
// links in it. A row counts as used when its channel is not 0.
TEST(MoverLinkRules, AnIndexOutsideTheTableReadsEmptyAndStoresNothing)
{
    DeviceCueWorld w;
    MoverLinkBlock block;
    block.links[0].channel = 2;
    EXPECT_FALSE(ReadMoverLinks(w.Show(), -1, block));
    EXPECT_EQ(CountUsedLinks(block), 0);
    EXPECT_FALSE(WriteMoverLinks(w.Show(), 4, block));
    EXPECT_FLOAT_EQ(MoverLinkCueNumber(w.Show(), -1), -1.0F);
    // A damaged link (move index past the table) shows no name and the time falls back.
    block.links[0].channel = 600;
    block.links[0].moveIndex = 5000;
    EXPECT_EQ(MoverLinkRowText(w.Show(), block, 0), "01.  [600] ");
    // 50 is the time shown when the index names no move; index 0 gives that move's own 40, the
    // value Set stores for a time of 0.
    EXPECT_EQ(MoveTimeShown(w.Show(), 5000), 50);
    EXPECT_EQ(MoveTimeShown(w.Show(), 0), 40);
}

}  // namespace
