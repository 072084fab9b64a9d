/*
 * Checks the codecs against byte sequences written out by hand, then by round trips over the byte
 * values 1 to 255. Together these catch an error that two opposite conversions share and a round
 * trip alone would hide. Refusal tests fill the output first, so that an emptied result proves the
 * function cleared it. The field and hex tests cover the limits: truncation, a missing terminator,
 * odd lengths and bad digits.
 */
#include "platform/TextCodec.h"

#include <cstring>
#include <gtest/gtest.h>

namespace platform {
namespace {

struct CodecCase {
    const char* name;
    std::string cp1252;
    std::string utf8;
};

// Some literals are split because a hex escape takes in every hex digit after it: "\x93" followed
// directly by an a would be read as one longer escape.
const CodecCase CODEC_CASES[] = {
    {"plain ASCII", "Cue 12.5", "Cue 12.5"},
    {"French accents", "R\xE9tablir la liaison ?", "R\xC3\xA9tablir la liaison ?"},
    {"euro sign at 0x80", "\x80", "\xE2\x82\xAC"},
    {"typographic quotes 0x93 0x94",
     "\x93"
     "a"
     "\x94",
     "\xE2\x80\x9C"
     "a"
     "\xE2\x80\x9D"},
    {"OE ligature and Y diaeresis", "\x8C\x9F", "\xC5\x92\xC5\xB8"},
    {"unassigned 0x81 kept as a C1 control", "\x81", "\xC2\x81"},
    {"non-breaking space and y diaeresis", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
};

TEST(TextCodec, ConvertsEachCaseBothWays)
{
    for (const CodecCase& c : CODEC_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    }
}

TEST(TextCodec, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(TextCodec, CharactersWithoutAWindows1252FormBecomeQuestionMarks)
{
    // One '?' per character and not per byte: the snowman has three bytes and the masks four.
    EXPECT_EQ(Utf8ToCp1252("\xE2\x98\x83 \xF0\x9F\x8E\xAD"), "? ?");  // snowman, theatre masks
    EXPECT_EQ(Utf8ToCp1252("a\xFF"
                           "b\xC3"),
              "a?b?");                          // broken and cut sequences
    // Two marks, because a refused sequence gives up just its first byte and the second is then
    // malformed by itself.
    EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");  // overlong slash
}

TEST(TextCodec, Utf16FormsMatchTheUtf8OnesAndRefuseWhatWindows1252CannotHold)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    std::string back;
    // The bytes include a real '?', which must pass although '?' is also what FromCodePoint gives
    // for a failure.
    ASSERT_TRUE(Utf16ToCp1252(Cp1252ToUtf16(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(Cp1252ToUtf16("\x80\xE9?"), u"\u20AC\u00E9?");
    // A character without a form after a good one, a surrogate pair, a lone surrogate, and the
    // first code point above the single-byte range.
    const std::u16string refused[] = {u"a\u2603", u"\U0001F3AD", std::u16string(1, char16_t(0xD800)), u"\u0100"};
    for (const std::u16string& text : refused) {
        back = "left over";
        EXPECT_FALSE(Utf16ToCp1252(text, back));
        EXPECT_TRUE(back.empty());
    }
}

TEST(TextCodec, Utf8AndUtf16MeetIncludingPairsAndBrokenInput)
{
    EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAD"), u"a\u00E9\u20AC\U0001F3AD");
    EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\u20AC\U0001F3AD"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAD");
    EXPECT_EQ(Utf8ToUtf16("x\xFFy"), u"x\uFFFDy");
    // The lone low surrogate becomes U+FFFD (EF BF BD) and the z after it is kept.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00)) + u"z"), "\xEF\xBF\xBDz");
}

TEST(CopyToField, TruncatesAndAlwaysTerminates)
{
    char field[8];
    // Filled with a non-zero byte, so the terminator found below can only come from CopyToField.
    std::memset(field, 'X', sizeof field);
    CopyToField(field, sizeof field, "Blackout scene");
    EXPECT_EQ(std::string(field), "Blackou");
    CopyToField(field, sizeof field, "Go");
    // Compares all 8 bytes, with the length given so that the NULs count: nothing of "Blackou" may
    // remain behind "Go".
    EXPECT_EQ(std::string(field, 8), std::string("Go\0\0\0\0\0\0", 8));
}

TEST(FieldText, StopsAtTheFirstNulOrAtTheEndOfAnUnterminatedField)
{
    // The x behind the NUL must not be read; the second array has no NUL, so only its size ends
    // the text.
    const char terminated[6] = {'F', 'a', 'd', 'e', 0, 'x'};
    const char unterminated[4] = {'W', 'a', 'i', 't'};
    EXPECT_EQ(FieldText(terminated, sizeof terminated), "Fade");
    EXPECT_EQ(FieldText(unterminated, sizeof unterminated), "Wait");
}

TEST(HexBytes, WritesLowerCasePairsAndReadsEitherCaseBack)
{
    const std::vector<uint8_t> bytes = {0x00, 0x7F, 0x80, 0xAB, 0xFF};
    // Starts with text in place to show that the pairs are appended and not written over it.
    std::string text = "data=";
    AppendHexBytes(text, bytes.data(), bytes.size());
    EXPECT_EQ(text, "data=007f80abff");
    std::vector<uint8_t> back;
    ASSERT_TRUE(ParseHexBytes("007F80aBfF", back));
    EXPECT_EQ(back, bytes);
    // Empty text is valid and means zero bytes; the five bytes from the call before must be gone.
    EXPECT_TRUE(ParseHexBytes("", back));
    EXPECT_TRUE(back.empty());
}

TEST(HexBytes, RefusesOddLengthsAndNonHexDigits)
{
    // "0g" and "g0" put the bad digit in either half of a pair. "12 3", "-1" and "0x12" have even
    // lengths, so they fail on the space, the sign and the x.
    for (const char* bad : {"0", "abc", "0g", "g0", "12 3", "-1", "0x12"}) {
        SCOPED_TRACE(bad);
        std::vector<uint8_t> out = {1, 2};
        EXPECT_FALSE(ParseHexBytes(bad, out));
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
}  // namespace platform
