// The chart's content without a window: note names per convention, the function tables, the rows
// of each entry and the note-ons the MIDI callback passes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maintenance/Tonepeg/TonepegChart.h"
#include "maintenance/Tonepeg/TonepegNotes.h"

namespace tonepeg {
namespace {

struct NameRow {
    int playedNote;  // the note a device plays as its C4
    // Doubles as the MIDI note number, since a convention's rows run from note 0 to 127 in order.
    int row;
    const char* name;
};

class PlayedNoteNames : public ::testing::TestWithParam<NameRow> {};

// The entry a played note selects, and that entry's row, as the chart shows them.
TEST_P(PlayedNoteNames, RowReadsTheName)
{
    // Goes from the played note to the entry and from the entry to its rows, the way the dialog
    // does for a received note.
    const int entry = EntryOfPlayedNote(GetParam().playedNote);
    const std::vector<ChartRow> rows = RowsOfEntry(entry, 0);
    // Has to stop the test on a wrong size, because the indexing below is unchecked.
    ASSERT_EQ(rows.size(), 128u);
    EXPECT_EQ(rows[GetParam().row].note, GetParam().name);
    EXPECT_EQ(rows[GetParam().row].code, std::to_string(GetParam().row));
}

// The played note is the device's C4, and each octave away from it is 12 rows. With 84 as C4, row
// 60 lies two octaves lower, "C   2", and row 0 seven lower, "C  -3". With 48 as C4, row 127 is 79
// semitones up, six octaves and seven semitones, so "G   10".
INSTANTIATE_TEST_SUITE_P(Rows, PlayedNoteNames,
                         ::testing::Values(NameRow{72, 60, "C   3"}, NameRow{60, 60, "C   4"}, NameRow{84, 60, "C   2"},
                                           NameRow{84, 0, "C  -3"}, NameRow{48, 60, "C   5"},
                                           NameRow{48, 127, "G   10"}, NameRow{60, 0, "C  -1"},
                                           NameRow{60, 13, "C#  0"}, NameRow{60, 116, "G#  8"},
                                           NameRow{60, 127, "G   9"}, NameRow{48, 104, "G#  8"},
                                           NameRow{72, 71, "B   3"}));

// Under C4 rows 116-127 run from "G#  8" to "G   9"; under C5 rows 104-127 from "G#  8" to "G   10".
TEST(NoteNames, TopRowsRunUpByOneSemitone)
{
    // A sharp or a minus sign takes the place of one space, so "C   9" and "C#  9" are equally
    // long; a two-digit octave makes the name one character longer.
    const char* c4[] = {"G#  8", "A   8", "A#  8", "B   8", "C   9", "C#  9",
                        "D   9", "D#  9", "E   9", "F   9", "F#  9", "G   9"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(NoteName(116 + i, 60), c4[i]) << 116 + i;
    // 104 - 48 is 56 semitones, four octaves and eight semitones above C4, hence G# in octave 8.
    EXPECT_EQ(NoteName(104, 48), "G#  8");
    EXPECT_EQ(NoteName(116, 48), "G#  9");
    EXPECT_EQ(NoteName(127, 48), "G   10");
}

TEST(PlayedNotes, OnlyTheFourReferenceNotesPickAConvention)
{
    EXPECT_EQ(EntryOfPlayedNote(72), ENTRY_MIDDLE_C3);
    EXPECT_EQ(EntryOfPlayedNote(60), ENTRY_MIDDLE_C4);
    EXPECT_EQ(EntryOfPlayedNote(84), ENTRY_MIDDLE_C2);
    EXPECT_EQ(EntryOfPlayedNote(48), ENTRY_MIDDLE_C5);
    // Both neighbours of 60 and the two ends of the range: a note has to match a reference
    // exactly, and another octave's C such as 0 does not count.
    for (int note : {0, 61, 59, 127})
        EXPECT_EQ(EntryOfPlayedNote(note), ENTRY_UNDEFINED) << note;
    EXPECT_TRUE(RowsOfEntry(ENTRY_UNDEFINED, 0).empty());
    EXPECT_TRUE(RowsOfEntry(ENTRY_NONE, 1).empty());
    // -1 tells the dialog that there is no row to select.
    EXPECT_EQ(SelectedRowOfEntry(ENTRY_UNDEFINED), -1);
    EXPECT_EQ(SelectedRowOfEntry(ENTRY_MIDDLE_C5), 60);
    EXPECT_EQ(SelectedRowOfEntry(ENTRY_CONTROL_CHANGE), 0);
}

struct FunctionRow {
    // The table below gives plain numbers: 1 is ENTRY_MIDDLE_C3, 2 is ENTRY_MIDDLE_C4 and 6 is
    // ENTRY_CONTROL_CHANGE.
    int entry;
    int set;
    int row;
    // An empty string stands for a number without a function; its row is still there.
    const char* function;
};

class Functions : public ::testing::TestWithParam<FunctionRow> {};

TEST_P(Functions, RowShowsTheFunctionOfItsSet)
{
    // Rows with entries 1 and 2 read the note table of the set, rows with entry 6 its controller
    // table.
    const std::vector<ChartRow> rows = RowsOfEntry(GetParam().entry, GetParam().set);
    ASSERT_EQ(rows.size(), 128u);
    EXPECT_EQ(rows[GetParam().row].function, GetParam().function);
}

// Range ends, a number inside a range, singles and gaps of each of the four tables.
INSTANTIATE_TEST_SUITE_P(
    Rows, Functions,
    ::testing::Values(FunctionRow{2, 0, 21, "Macro 1"}, FunctionRow{2, 0, 28, "Macro 8"}, FunctionRow{2, 0, 29, ""},
                      FunctionRow{2, 0, 85, "SubMaster 5"}, FunctionRow{2, 0, 96, "SubMaster 16"},
                      FunctionRow{2, 0, 102, "Hold / Pause"}, FunctionRow{2, 0, 118, "Xout BlackOut"},
                      FunctionRow{2, 0, 119, ""}, FunctionRow{1, 1, 1, "Button Encoder1"},
                      FunctionRow{1, 1, 16, "Button Encoder16"}, FunctionRow{1, 1, 24, "Button Encoder X4"},
                      FunctionRow{1, 1, 25, "Button Encoder Y1"}, FunctionRow{1, 1, 76, "Device Mover 16"},
                      FunctionRow{1, 1, 98, "Pad Ctrl Down 4"}, FunctionRow{1, 1, 0, ""},
                      FunctionRow{6, 0, 61, "Subm Effect 1"}, FunctionRow{6, 0, 110, "Encoder ChannelControl"},
                      FunctionRow{6, 0, 115, "Grand Master"}, FunctionRow{6, 0, 122, "Manual XF in"},
                      FunctionRow{6, 0, 21, ""}, FunctionRow{6, 1, 1, "Encoder 1"}, FunctionRow{6, 1, 28, "Encoder Y4"},
                      FunctionRow{6, 1, 35, "Pad XY"}, FunctionRow{6, 1, 84, "Select Ctrl Button 4"},
                      FunctionRow{6, 1, 101, ""}));

TEST(ControlChanges, RowsHaveNoNoteName)
{
    const std::vector<ChartRow> rows = RowsOfEntry(ENTRY_CONTROL_CHANGE, 0);
    ASSERT_EQ(rows.size(), 128u);
    // Controllers leave the name column empty but keep the number in the code column.
    EXPECT_EQ(rows[0].note, "");
    EXPECT_EQ(rows[127].code, "127");
    // The titles are plain character pointers, so their characters are compared, not their
    // addresses.
    EXPECT_STREQ(FunctionSetOf(0).title, "Brevantor Function - Traditional");
    EXPECT_STREQ(FunctionSetOf(1).title, "Brevantor Function - Devices");
}

struct MessageRow {
    // The raw bytes of one MIDI message, status byte first.
    std::vector<unsigned char> message;
    // -1 where the message is not a complete note-on.
    int note;
};

class NoteOns : public ::testing::TestWithParam<MessageRow> {};

TEST_P(NoteOns, OnlyANoteOnGivesItsNumber)
{
    EXPECT_EQ(NoteOnNumber(GetParam().message), GetParam().note);
}

// The low half of the status byte is the channel, so 0x90, 0x93 and 0x9F all count. Velocity 0
// counts too, although MIDI lets it stand for a note-off. Note-off, controller and program change
// give -1, as do a note-on cut short after two bytes and an empty message.
INSTANTIATE_TEST_SUITE_P(Rows, NoteOns,
                         ::testing::Values(MessageRow{{0x90, 72, 100}, 72}, MessageRow{{0x9F, 60, 1}, 60},
                                           MessageRow{{0x93, 48, 0}, 48}, MessageRow{{0x80, 72, 64}, -1},
                                           MessageRow{{0xB0, 72, 64}, -1}, MessageRow{{0xC0, 5}, -1},
                                           MessageRow{{0x90, 72}, -1}, MessageRow{{}, -1}));

}  // namespace
}  // namespace tonepeg
