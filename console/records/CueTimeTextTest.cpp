/*
 * Checks the cue time text on both sides of each change of form.
 */
#include "CueTimeText.h"

#include <gtest/gtest.h>

#include <string>

TEST(CueTimeText, CellsAtTheEdgesOfEachForm)
{
    struct Case {
        uint16_t tenths;
        const char* text;
    };
    // 599 and 600 straddle the minute, 605 loses its half second, and 65535 widens the cell to six
    // characters.
    const Case cases[] = {{0, "     "},   {1, "  0.1"},     {599, " 59.9"},    {600, " 1:00"},
                          {605, " 1:00"}, {35990, "59:59"}, {65535, "109:13"}, {6000, "10:00"}};
    for (const Case& c : cases) {
        char text[CUE_TIME_TEXT_SIZE];
        EXPECT_EQ(std::string(FormatCueTimeCell(c.tenths, text)), c.text) << c.tenths;
    }
}
