/*
 * Runs the parser over a table of texts, then over a field that has no terminator. Each row is
 * parsed into a list filled with a non-zero pattern, so anything the parser fails to clear shows
 * up when the count, the first two slots and the unused slots are compared.
 */
#include "console/core/MidiPortLines.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// One text and what it must give. Only the first two slots are spelled out; a row with fewer lines
// expects an empty name and channel 0 there.
struct PortTextRow {
    const char* label;
    std::string text;
    int count;
    std::string name0;
    int32_t channel0;
    std::string name1;
    int32_t channel1;
};

class PortTextTest : public ::testing::TestWithParam<PortTextRow> {};

TEST_P(PortTextTest, FillsTheListFromTheShowsText)
{
    const PortTextRow& row = GetParam();
    MidiPortList list;
    std::memset(&list, 0x5A, sizeof list);  // a list from an earlier show is cleared
    // The extra byte takes in the NUL that c_str() puts behind the text, as in a field that holds
    // its terminator.
    ParseMidiPortLines(row.text.c_str(), row.text.size() + 1, list);
    EXPECT_EQ(list.count, row.count);
    EXPECT_EQ(std::string(list.slots[0].deviceName), row.name0);
    EXPECT_EQ(list.slots[0].midiChannel, row.channel0);
    EXPECT_EQ(std::string(list.slots[1].deviceName), row.name1);
    EXPECT_EQ(list.slots[1].midiChannel, row.channel1);
    // Slots past the count must be blank: a row with one line checks from slot 1 on, and the row
    // that fills all four checks none here.
    for (int k = row.count; k < MIDI_PORT_SLOTS; ++k) {
        EXPECT_EQ(list.slots[k].deviceName[0], 0) << "slot " << k;
        EXPECT_EQ(list.slots[k].opened, 0) << "slot " << k;
    }
}

// The literals are split after \x0B because a hex escape swallows every hex digit that follows:
// written together, \x0B and 3 would become one escape. The 60-byte name must come out as 39 bytes
// with its channel still 5, since the cut applies to the name alone, and the fifth line, E, must
// be left out of the count.
INSTANTIATE_TEST_SUITE_P(Rows, PortTextTest,
                         ::testing::Values(PortTextRow{"OneLine",
                                                       "USB MIDI 1\x0B"
                                                       "3\r\n",
                                                       1, "USB MIDI 1", 3, "", 0},
                                           PortTextRow{"SecondWithoutChannel",
                                                       "Keys\x0B"
                                                       "3\r\nPads",
                                                       2, "Keys", 3, "Pads", 0},
                                           PortTextRow{"EmptyLinesSkipped",
                                                       "\r\n\r\nA\x0B"
                                                       "16\n\rB\x0B"
                                                       "2",
                                                       2, "A", 16, "B", 2},
                                           PortTextRow{"Empty", "", 0, "", 0, "", 0},
                                           PortTextRow{"ChannelReadLikeAtoi", "A\x0B  12x\r\nB\x0Bz", 2, "A", 12, "B",
                                                       0},
                                           PortTextRow{"LongNameCutWithTerminator", std::string(60, 'N') + "\x0B" + "5",
                                                       1, std::string(39, 'N'), 5, "", 0},
                                           PortTextRow{"FourLinesAtMost",
                                                       "A\x0B"
                                                       "1\r\nB\x0B"
                                                       "2\r\nC\x0B"
                                                       "3\r\nD\x0B"
                                                       "4\r\nE\x0B"
                                                       "5",
                                                       4, "A", 1, "B", 2}),
                         [](const auto& info) { return std::string(info.param.label); });

// The byte limit alone has to end the text here.
TEST(PortText, ReadsNoFurtherThanItsField)
{
    char field[8];
    std::memset(field, 'X', sizeof field);  // no terminator inside the field
    MidiPortList list;
    // The eight bytes hold no line break and no 0x0B, so they make one line that is all name; a
    // longer name would mean bytes behind the array were read.
    ParseMidiPortLines(field, sizeof field, list);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(std::string(list.slots[0].deviceName), "XXXXXXXX");
}

}  // namespace
