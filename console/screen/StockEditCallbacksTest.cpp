// The console's stock field callbacks against the texts an operator types and the values stored
// shows hold, and the stock field table's ranges.
#include "console/screen/StockEditFields.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/screen/testsupport/EditShowFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The widest range the time callbacks accept, so a refusal under it comes from the text or value
// and not from a narrower limit.
constexpr intptr_t TIME_RANGE = PackedRange::Pack(0, TIME_TEXT_MAX);
// The minimum of 1 matters: text without digits reads as 0 and is therefore refused.
constexpr intptr_t CHANNELS = PackedRange::Pack(1, 512);

// The expected value is compared only when ok is 1; for refused texts it is a filler.
struct IntCase {
    const char* text;
    int ok;
    int32_t value;
};

// The buffer starts with known text because a refusing formatter may write nothing; the returned
// string would otherwise be built from uninitialised memory. Callers should look at ok before the
// text.
std::string Formatted(EditCallbacks::IntFormatter format, int32_t value, intptr_t range, int* ok)
{
    char out[256] = "unchanged";
    *ok = format(out, value, range, 0);
    return out;
}

// The show the callbacks read while a test runs.
ShowObject* g_show = nullptr;

class ShowCallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source is a plain function pointer, so its lambda cannot capture the fixture; the
        // show has to reach it through this global.
        g_show = &fixture.Show();
        SetEditShowSource([]() -> const ShowObject* { return g_show; });
    }
    void TearDown() override
    {
        // The source is removed while the fixture is still alive, so later tests that use no show
        // get null instead of a pointer into a destroyed one.
        SetEditShowSource(nullptr);
        g_show = nullptr;
    }
    screentest::EditShowFixture fixture;
};

TEST(TimeText, ParsesBothSyntaxes)
{
    // The refusals cover separate rules: "60" and "3599" have too many seconds, "6000" has 60
    // minutes, "12345678" is longer than seven digits and "1:30" has a character that is neither
    // digit nor point. "3600" means 36 minutes, 2160 seconds, hence 21600.
    const IntCase cases[] = {
        {"", 1, 0},         {"5", 1, 50},     {".5", 1, 5},       {"12.5", 1, 125}, {"1.25", 1, 12}, {"123", 1, 830},
        {"5959", 1, 35990}, {" 12 ", 1, 120}, {"3600", 1, 21600}, {"60", 0, 0},     {"160", 0, 0},   {"60.5", 0, 0},
        {"1:30", 0, 0},     {"3599", 0, 0},   {"12345678", 0, 0}, {"6000", 0, 0},   {"5..5", 1, 55},
    };
    for (const IntCase& c : cases) {
        // A start value outside any expected result shows up a parser that accepts without
        // storing.
        int32_t value = -7;
        EXPECT_EQ(ParseTimeText(c.text, &value, TIME_RANGE, 0) != 0, c.ok != 0) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(TimeText, FormatsTheShortestText)
{
    // 605 and 35985 show that tenths are dropped from a minute upward, not rounded: 35985 is 3598
    // whole seconds, 59 minutes 58, hence "5958".
    const struct {
        int32_t value;
        int ok;
        const char* text;
    } cases[] = {{0, 1, ""},      {5, 1, "0.5"},      {125, 1, "12.5"}, {590, 1, "59"},  {600, 1, "100"},
                 {830, 1, "123"}, {35990, 1, "5959"}, {36000, 0, ""},   {605, 1, "100"}, {35985, 1, "5958"}};
    for (const auto& c : cases) {
        int ok = 0;
        const std::string text = Formatted(FormatTimeText, c.value, TIME_RANGE, &ok);
        EXPECT_EQ(ok != 0, c.ok != 0) << c.value;
        if (c.ok) {
            EXPECT_EQ(text, c.text) << c.value;
        }
    }
}

TEST(TimeText, EveryTextTheParserCanGiveComesBackToItsValue)
{
    // Goes through every tenth up to the maximum, including 0, whose text is empty and must still
    // parse to 0.
    for (int32_t value = 0; value <= TIME_TEXT_MAX; ++value) {
        if (value >= 600 && value % 10 != 0)
            continue;  // no text of its own: the field that shows it keeps the value
        int ok = 0;
        const std::string text = Formatted(FormatTimeText, value, TIME_RANGE, &ok);
        int32_t back = -1;
        // Fatal assertions end the loop at the first mismatch instead of reporting thousands of
        // values.
        ASSERT_TRUE(ok && ParseTimeText(text.c_str(), &back, TIME_RANGE, 0)) << value << " '" << text << "'";
        ASSERT_EQ(back, value) << "'" << text << "'";
    }
}

TEST(RangeCallbacks, RefuseEverythingUnderAnUnsoundRange)
{
    // Equal limits, reversed limits and an all-zero context word. The first would contain 5 if its
    // ends were merely compared inclusively, so it shows that soundness is tested separately.
    for (intptr_t range : {PackedRange::Pack(5, 5), PackedRange::Pack(9, 2), PackedRange::Pack(0, 0)}) {
        int32_t value = 0;
        char out[256];
        EXPECT_EQ(ParseIntInRange("5", &value, range, 0), 0);
        EXPECT_EQ(ParseFreeNumberInRange("5", &value, range, 0), 0);
        EXPECT_EQ(FormatIntInRange(out, 5, range, 0), 0);
        EXPECT_EQ(FormatIntInRangeBlankAtMin(out, 5, range, 0), 0);
        EXPECT_EQ(ParseTimeText("5", &value, range, 0), 0);
        EXPECT_EQ(FormatTimeText(out, 5, range, 0), 0);
    }
    int32_t value = 0;
    char out[256];
    // The limits are in order here, but 36000 is ten tenths above TIME_TEXT_MAX, so the time
    // callbacks refuse even a small value.
    EXPECT_EQ(ParseTimeText("5", &value, PackedRange::Pack(0, 36000), 0), 0);
    EXPECT_EQ(FormatTimeText(out, 5, PackedRange::Pack(0, 36000), 0), 0);
}

TEST(RangeCallbacks, ReadAndWriteWithinTheRange)
{
    // "  +12abc" covers skipped blanks, the sign and ignored trailing text in one case.
    const IntCase parsed[] = {{"  +12abc", 1, 12}, {"", 0, 0}, {"513", 0, 0}, {"-1", 0, 0}, {"512", 1, 512}};
    for (const IntCase& c : parsed) {
        int32_t value = 0;
        EXPECT_EQ(ParseIntInRange(c.text, &value, CHANNELS, 0) != 0, c.ok != 0) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    int ok = 0;
    EXPECT_EQ(Formatted(FormatIntInRangeBlankAtMin, 1, CHANNELS, &ok), "");
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Formatted(FormatIntInRangeBlankAtMin, 2, CHANNELS, &ok), "2");
    // ok still holds 1 from the calls above and Formatted overwrites it each time, so every
    // refusal is seen on its own.
    for (int32_t refused : {0, 513, -1}) {
        Formatted(FormatIntInRangeBlankAtMin, refused, CHANNELS, &ok);
        EXPECT_EQ(ok, 0) << refused;
    }
    // The largest 16-bit limit would turn negative if the packed halves were read as signed.
    EXPECT_EQ(Formatted(FormatIntInRange, 65535, PackedRange::Pack(0, 65535), &ok), "65535");
}

TEST_F(ShowCallbacks, FreeNumbersSkipTheLinkedChannels)
{
    int32_t value = 0;
    EXPECT_EQ(ParseFreeNumberInRange("7", &value, CHANNELS, 0), 1);
    // Link 6 stands for number 7. The place in the array is arbitrary, since the whole array is
    // searched, and the check before this line shows that 7 was free until now.
    fixture.Show().channelLinks[40] = 6;
    EXPECT_EQ(ParseFreeNumberInRange("7", &value, CHANNELS, 0), 0);
    EXPECT_EQ(ParseFreeNumberInRange("8", &value, CHANNELS, 0), 1);
    EXPECT_EQ(value, 8);
}

TEST(CueNumberText, AcceptsOnlyNumbersOfTheCueList)
{
    // Exact float comparison works because the parser narrows atof's double to float, giving the
    // same value as the literal. "0" is refused although the empty text gives 0.
    const struct {
        const char* text;
        int ok;
        float value;
    } cases[] = {{"", 1, 0.0f},        {"0", 0, 0},   {"10000", 0, 0}, {"9999.9", 1, 9999.9f},
                 {"12.34", 1, 12.34f}, {"abc", 0, 0}, {"-3", 0, 0}};
    for (const auto& c : cases) {
        float value = -5;
        EXPECT_EQ(ParseCueNumberText(c.text, &value, 0, 0) != 0, c.ok != 0) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    char out[256];
    ASSERT_EQ(FormatCueNumberText(out, 0.0f, 0, 0), 1);
    EXPECT_STREQ(out, "0.0");
    // The text carries one decimal only, so 12.34 does not come back from it unchanged.
    ASSERT_EQ(FormatCueNumberText(out, 12.34f, 0, 0), 1);
    EXPECT_STREQ(out, "12.3");
    EXPECT_EQ(FormatCueNumberText(out, 10000.0f, 0, 0), 0);
    EXPECT_EQ(FormatCueNumberText(out, -1.0f, 0, 0), 0);
}

TEST(CueLinkText, ReadsEachKind)
{
    // Lower-case letters check the upper-casing, and the last two rows check the reading limits:
    // six characters for a plain number, two after M.
    const struct {
        const char* text;
        int kind;
        float value;
    } cases[] = {{"m5", CUE_LINK_KIND_MACRO, 10005.0f},     {"D12", CUE_LINK_KIND_DEVICE, 100012.0f},
                 {"v", CUE_LINK_KIND_V, 400000.0f},         {"12.5", CUE_LINK_KIND_CUE, 12.5f},
                 {"1234567", CUE_LINK_KIND_CUE, 123456.0f}, {"M123", CUE_LINK_KIND_MACRO, 10012.0f}};
    for (const auto& c : cases) {
        int kind = 0;
        EXPECT_EQ(ParseCueLinkText(c.text, &kind), c.value) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
    }
}

TEST(CueLinkText, FormatsEachKind)
{
    // The rows sit on and around the band edges: 10000 and 110000 belong to no band, 10064 is the
    // last macro, and 10064.5 lies just past it.
    const struct {
        float link;
        const char* text;
    } cases[] = {{0.0f, ""},     {7.5f, "7.5"},       {10000.0f, ""},   {10001.0f, "M1"}, {10064.0f, "M64"},
                 {10064.5f, ""}, {100001.5f, "D1.5"}, {400000.0f, "V"}, {110000.0f, ""},  {-2.0f, ""}};
    for (const auto& c : cases) {
        // The filler makes an expected empty text prove that the formatter cleared the buffer.
        char out[256] = "x";
        EXPECT_STREQ(FormatCueLinkText(c.link, out), c.text) << c.link;
    }
    char out[256];
    // Zero and 10000 both format to an empty text; only zero is accepted, because it means no
    // link.
    EXPECT_EQ(FormatCueLinkField(out, 0.0f, 0, 0), 1);
    EXPECT_EQ(FormatCueLinkField(out, 10000.0f, 0, 0), 0);
    EXPECT_EQ(FormatCueLinkField(out, 5.0f, 0, 0), 1);
}

TEST_F(ShowCallbacks, CueLinksNameWhatTheShowHas)
{
    fixture.AddCue(3.0f);
    fixture.AddDeviceCue(2.5f);
    float value = 0;
    EXPECT_EQ(ParseCueLinkField("", &value, 0, 0), 1);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(ParseCueLinkField("3", &value, 0, 0), 1);
    EXPECT_EQ(ParseCueLinkField("4", &value, 0, 0), 0);
    // The same text is refused here and accepted after the next line, so only the macro's state
    // decides. Number 5 is index 4.
    EXPECT_EQ(ParseCueLinkField("M5", &value, 0, 0), 0);
    StoreMacroState(fixture.Macro(4), MACRO_READY);
    EXPECT_EQ(ParseCueLinkField("M5", &value, 0, 0), 1);
    EXPECT_EQ(value, 10005.0f);
    // The last macro is switched on before the edges are tried, so that M64 can pass; M65 is one
    // index past the table.
    StoreMacroState(fixture.Macro(63), MACRO_READY);
    EXPECT_EQ(ParseCueLinkField("M0", &value, 0, 0), 0);
    EXPECT_EQ(ParseCueLinkField("M65", &value, 0, 0), 0);
    EXPECT_EQ(ParseCueLinkField("M64", &value, 0, 0), 1);
    EXPECT_EQ(ParseCueLinkField("d2.5", &value, 0, 0), 1);
    EXPECT_EQ(ParseCueLinkField("D3", &value, 0, 0), 0);
    EXPECT_EQ(ParseCueLinkField("V", &value, 0, 0), 1);
    EXPECT_EQ(ParseCueLinkField("-1", &value, 0, 0), 0);

    // The cue found above as "d2.5" is named here without its letter; the D form is refused by
    // this field even though the cue exists.
    EXPECT_EQ(ParseDeviceCueLinkField("2.5", &value, 0, 0), 1);
    EXPECT_EQ(ParseDeviceCueLinkField("3", &value, 0, 0), 0);
    // Macro 5 is on by now, so the refusal comes from the kind of link and not from the macro's
    // state.
    EXPECT_EQ(ParseDeviceCueLinkField("M5", &value, 0, 0), 0);
    EXPECT_EQ(ParseDeviceCueLinkField("D2.5", &value, 0, 0), 0);
    EXPECT_EQ(ParseDeviceCueLinkField("v", &value, 0, 0), 1);
}

TEST(NameValidators, FollowTheirRules)
{
    // The tab stands at index 21, past the 20 characters that ValidateOptionalName examines, so
    // this name is accepted while "ab\tc" is not.
    const std::string tab22 = std::string(21, 'a') + "\t" + "bbb";
    const struct {
        // One function type serves all validators, but the context differs by row: a maximum
        // length for ValidateNameText, a required flag for ValidateOptionalName, and unused for
        // the number list.
        EditCallbacks::Validator validate;
        intptr_t context;
        std::string text;
        int ok;
    } cases[] = {
        {ValidateNameText, 30, "", 0},
        {ValidateNameText, 30, " abc", 0},
        {ValidateNameText, 30, "abc ", 0},
        {ValidateNameText, 30, std::string(31, 'x'), 0},
        {ValidateNameText, 30, std::string(30, 'x'), 1},
        {ValidateNameText, 30, "a\tb", 0},
        {ValidateNameText, 30, "Front wash", 1},
        {ValidateOptionalName, 0, "", 1},
        {ValidateOptionalName, 1, "", 0},
        {ValidateOptionalName, 0, tab22, 1},
        {ValidateOptionalName, 0, "ab\tc", 0},
        {ValidateNumberListText, 0, "1, 2;3.512", 1},
        {ValidateNumberListText, 0, "513", 0},
        {ValidateNumberListText, 0, "-1", 0},
        {ValidateNumberListText, 0, "a b", 1},
        {ValidateNumberListText, 0, "", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.validate(c.text.c_str(), c.context, 0) != 0, c.ok != 0) << '"' << c.text << '"';
}

TEST_F(ShowCallbacks, NewGroupNamesDifferFromTheShowsGroups)
{
    fixture.AddGroup("Front");
    EXPECT_EQ(ValidateNewGroupName("Front", 1, 0), 0);
    // Names are compared byte by byte, so a difference in case makes a new name.
    EXPECT_EQ(ValidateNewGroupName("front", 1, 0), 1);
    EXPECT_EQ(ValidateNewGroupName("", 1, 0), 0);
    EXPECT_EQ(ValidateNewGroupName("", 0, 0), 1);
    // A name of exactly 24 characters reaches the comparison limit, so the 25-character name below
    // is cut to the same text and refused.
    fixture.AddGroup(std::string(24, 'g').c_str());
    EXPECT_EQ(ValidateNewGroupName((std::string(24, 'g') + "h").c_str(), 1, 0), 0);
}

TEST(StockFieldSpecs, CarryTheirRanges)
{
    const struct {
        int spec;
        int32_t mode;
        int32_t limit;
        int32_t min, max;
    } cases[] = {{EDITSPEC_PATCH_NUMBER, 2, 3, 1, 512}, {EDITSPEC_WORD, 2, 5, 0, 65535},
                 {EDITSPEC_DMX_ADDRESS, 2, 3, 1, 512},  {EDITSPEC_RANGE64, 2, 2, 1, 64},
                 {EDITSPEC_TIME, 2, 4, 0, 35990},       {EDITSPEC_LEVEL255, 2, 3, 0, 255},
                 {EDITSPEC_PERCENT, 2, 3, 0, 100},      {EDITSPEC_MIDI_VALUE, 2, 3, 0, 127}};
    for (const auto& c : cases) {
        // The spec constant is used directly as the table index, so the constants and the table
        // rows must keep the same order.
        const EditFieldSpec& spec = StockEditFieldSpecs[c.spec];
        EXPECT_EQ(spec.mode, c.mode) << c.spec;
        EXPECT_EQ(spec.textLimit, c.limit) << c.spec;
        // The minimum is read from the parser's context and the maximum from the formatter's, so
        // each row touches both words.
        EXPECT_EQ(PackedRange::Min(spec.callbacks.intParserC1), c.min) << c.spec;
        EXPECT_EQ(PackedRange::Max(spec.callbacks.intFormatterC1), c.max) << c.spec;
    }
    EXPECT_EQ(StockEditFieldSpecs[EDITSPEC_CUE_NUMBER].styleAdd, uint32_t(ES_CENTER | ES_UPPERCASE));
    EXPECT_EQ(StockEditFieldSpecs[EDITSPEC_CUE_NUMBER].callbacks.floatParser, &ParseCueNumberText);
    // The two contexts differ in meaning: 1 here can serve as a required flag, while the 30 below
    // is a length.
    EXPECT_EQ(StockEditFieldSpecs[EDITSPEC_GROUP_NAME].callbacks.validatorC1, 1);
    EXPECT_EQ(StockEditFieldSpecs[EDITSPEC_NAME30].callbacks.validatorC1, 30);
}

}  // namespace
