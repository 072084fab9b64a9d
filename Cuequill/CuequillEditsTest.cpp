// The view's keyword search and level conversions on texts.
#include "Cuequill/CuequillEdits.h"

#include <gtest/gtest.h>

using namespace cuequill;

TEST(CuequillEdits, LevelConversions)
{
    struct Case {
        const char* selected;
        const char* hexToDec;
        const char* decToHex;
    } const cases[] = {
        {"FF", "255", "H00"}, {"5", "05", "H05"},     {"H80", "00", "H00"},
        {"10", "16", "H0A"},  {" 0x1f", "31", "H00"}, {"255", "597", "HFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexToDecimalText(c.selected), c.hexToDec) << c.selected;
        EXPECT_EQ(DecimalToHexText(c.selected), c.decToHex) << c.selected;
    }
}

TEST(CuequillEdits, KeywordSearchGoesForwardOnly)
{
    const wxString text = "CUE 1\nSUBMASTERS\nsub 1\n";
    struct Case {
        TextRange selection;
        long from;  // -1: none
    } const cases[] = {
        {{0, 0}, 6},     // inside SUBMASTERS
        {{6, 9}, 17},    // the selection already is the keyword: the next one, lower case
        {{17, 20}, -1},  // none after: no wrap-around
        {{7, 7}, 17},
    };
    for (const Case& c : cases) {
        const auto found = FindKeyword(text, c.selection, "SUB");
        if (c.from < 0) {
            EXPECT_FALSE(found) << c.selection.from;
        } else {
            ASSERT_TRUE(found) << c.selection.from;
            EXPECT_EQ(found->from, c.from);
            EXPECT_EQ(found->to, c.from + 3);
        }
    }
}
