// Every byte of every converted record, checked against a patterned input as copied, zero,
// constant or converted, from field tables written out here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Showlift/ShowUpgrade.h"
#include "Showlift/ShowUpgradeTestSupport.h"
#include "console/records/DeviceRecords.h"

namespace {

using namespace showlift;

// How a range of output bytes comes about. Bytes that no field covers are expected to be zero, so
// that case needs no rule of its own.
enum class Rule { Copy, Text, Const };

// One expected range of the output. Offsets are plain numbers and not offsetof, so a struct whose
// members shift cannot shift the expectation with it.
struct Field {
    Rule rule;
    std::size_t out;
    std::size_t width;  // Copy: bytes; Text: the target field; Const: bytes
    std::size_t in = 0;
    std::size_t inField = 0;  // Text: the source field
    std::vector<uint8_t> constant = {};
};

// Takes the output offset first and the input offset last, unlike the converters' own Copy.
Field Copy(std::size_t out, std::size_t width, std::size_t in)
{
    return {Rule::Copy, out, width, in};
}
Field Same(std::size_t at, std::size_t width)
{
    return {Rule::Copy, at, width, at};
}
Field Text(std::size_t out, std::size_t width, std::size_t in, std::size_t inField)
{
    return {Rule::Text, out, width, in, inField};
}
// Keeps the value's bytes as they lie in memory, so a widened number is checked over its full
// width.
template <class T> Field Const(std::size_t out, T value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return {Rule::Const, out, sizeof value, 0, 0, bytes};
}

// The expected record: zero where no field says otherwise.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& in, std::size_t outSize, const std::vector<Field>& fields)
{
    std::vector<uint8_t> out(outSize, 0);
    // Fields are applied in order and a later one overwrites an earlier one. The layer channel
    // rows rely on this: they copy the whole record first and then set single bytes.
    for (const Field& f : fields) {
        switch (f.rule) {
        case Rule::Copy:
            std::memcpy(out.data() + f.out, in.data() + f.in, f.width);
            break;
        case Rule::Text:
            // Stops one short of the narrower field, so two 26-byte fields pass at most 25
            // characters and the last byte stays zero.
            for (std::size_t i = 0; i + 1 < std::min(f.width, f.inField) && in[f.in + i] != 0; ++i)
                out[f.out + i] = in[f.in + i];
            break;
        case Rule::Const:
            std::memcpy(out.data() + f.out, f.constant.data(), f.width);
            break;
        }
    }
    return out;
}

void ExpectSameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    // A fatal check, because the loop below indexes both vectors by the length of the first.
    ASSERT_EQ(actual.size(), expected.size());
    // Stops after eight differing bytes, so a shifted record does not flood the log with thousands
    // of failures.
    int shown = 0;
    for (std::size_t i = 0; i < actual.size() && shown < 8; ++i)
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "byte " << i << ": " << int(actual[i]) << " instead of " << int(expected[i]);
            ++shown;
        }
}

// One conversion to check. The sizes are written as numbers and set the lengths of the buffers,
// and fields receives the input after prepare has changed it, so an expectation can depend on
// input values.
struct ConverterRow {
    const char* name;
    void (*convert)(const uint8_t*, uint8_t*);
    std::size_t inSize;
    std::size_t outSize;
    std::function<void(std::vector<uint8_t>&)> prepare;  // input changes beyond the pattern
    std::function<std::vector<Field>(const std::vector<uint8_t>&)> fields;
};

void SetU32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// Expects the entry count in the four bytes ahead of the entries, limited to 4, and that many
// entries copied. With a count of 2, eight bytes are copied and the other eight must be zero.
std::vector<Field> Entries(std::size_t out, std::size_t in, uint32_t count)
{
    return {Const<uint32_t>(out - 4, std::min<uint32_t>(count, 4)), Copy(out, std::min<uint32_t>(count, 4) * 4, in)};
}

std::vector<Field> Join(std::vector<Field> a, const std::vector<Field>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<ConverterRow> Rows()
{
    std::vector<ConverterRow> rows;
    rows.push_back({"cue 4688 to 4764", ConvertCue4688To4764, 4688, 4764, nullptr, [](const auto& in) {
                        // The byte at 4652 is read as unsigned, so the expected int16 has a zero
                        // upper byte. Nothing is listed from 4686 on, so the rest must be zero.
                        return std::vector<Field>{Same(0, 4612), Text(4612, 26, 4612, 26),       Same(4638, 10),
                                                  Same(4648, 4), Const<int16_t>(4652, in[4652]), Same(4654, 32)};
                    }});
    // One count within the four entries and one beyond. Nine must be stored as 4, with 16 bytes of
    // entries copied.
    for (uint32_t count : {2u, 9u}) {
        rows.push_back({count == 2 ? "cue cleaning, two entries" : "cue cleaning, nine entries", CleanCue4764, 4764,
                        4764, [count](auto& in) { SetU32(in, 4744, count); },
                        [count](const auto&) {
                            // The pair at 4718 is missing from the list on purpose: cleaning has
                            // to zero it whatever the input holds.
                            return Join({Same(0, 4612), Text(4612, 26, 4612, 26), Same(4638, 10), Same(4648, 4),
                                         Same(4652, 2), Same(4654, 64), Same(4720, 4), Same(4724, 16), Same(4740, 4)},
                                        Entries(4748, 4748, count));
                        }});
    }
    rows.push_back({"cue 4764 to 9632", ConvertCue4764To9632, 4764, 9632, [](auto& in) { SetU32(in, 4744, 3); },
                    [](const auto&) {
                        // The four blocks are listed one by one although the converter moves them
                        // in a single run, so an error in the length or start of that run shows.
                        return Join({Same(0, 4612), Text(9478, 26, 4612, 26), Copy(9504, 10, 4638), Copy(9516, 4, 4648),
                                     Copy(9520, 2, 4652), Copy(9522, 16, 4654), Copy(9538, 16, 4670),
                                     Copy(9554, 16, 4686), Copy(9570, 16, 4702), Copy(9588, 4, 4720),
                                     Copy(9592, 16, 4724), Copy(9608, 4, 4740)},
                                    Entries(9616, 4748, 3));
                    }});
    rows.push_back({"cue 9632 to 9636", ConvertCue9632To9636, 9632, 9636, nullptr, [](const auto&) {
                        // The entry count and entries are plain copies here: this step does not
                        // limit the count, so the row needs no prepared input.
                        return std::vector<Field>{Same(0, 9514),        Same(9516, 4),       Copy(9524, 2, 9520),
                                                  Copy(9526, 64, 9522), Copy(9592, 4, 9588), Copy(9596, 16, 9592),
                                                  Copy(9612, 4, 9608),  Copy(9616, 4, 9612), Copy(9620, 16, 9616)};
                    }});
    // A value of 200 in the first slot is above 127, so widening it as a signed byte would give
    // -56 and fail.
    rows.push_back({"submaster page 4258 to 8596", ConvertSubMasterPage4258To8596, 4258, 8596,
                    [](auto& in) { in[18 + 521] = 200; },
                    [](const auto& in) {
                        std::vector<Field> f{Text(0, 20, 0, 18)};
                        for (std::size_t slot = 0; slot < 8; ++slot) {
                            const std::size_t from = 18 + slot * 530;
                            // The eight slots end at 20 + 8 * 536 = 4308. From there to 8596 the
                            // page must be zero.
                            const std::size_t to = 20 + slot * 536;
                            f.push_back(Text(to, 9, from, 9));
                            f.push_back(Copy(to + 9, 512, from + 9));
                            // The bytes at 521 to 523 and at 529 of the new slot are listed
                            // nowhere and so must be zero.
                            f.push_back(Const<int32_t>(to + 524, in[from + 521]));
                            f.push_back(Copy(to + 528, 1, from + 522));
                            f.push_back(Copy(to + 530, 6, from + 524));
                        }
                        return f;
                    }});
    rows.push_back({"independents 2128 to 4256", ConvertIndependents2128To4256, 2128, 4256, nullptr,
                    [](const auto&) { return std::vector<Field>{Same(0, 2128)}; }});
    rows.push_back({"setup 1700 to 1712", ConvertSetupShow1700To1712, 1700, 1712, nullptr, [](const auto&) {
                        // The gaps at 2 and 26 must come out zero. The two last copies meet at
                        // 1684 in the input, and together they cover the tail up to 1700, moved up
                        // by 12.
                        return std::vector<Field>{Same(0, 2),
                                                  Same(4, 20),
                                                  Same(24, 2),
                                                  Same(28, 16),
                                                  Same(44, 264),
                                                  Same(308, 4),
                                                  Same(312, 264),
                                                  Same(576, 32),
                                                  Same(608, 32),
                                                  Const<int32_t>(640, 20),
                                                  Const<int32_t>(644, 5),
                                                  Const<int32_t>(648, 10),
                                                  Copy(652, 1044, 640),
                                                  Copy(1696, 16, 1684)};
                    }});
    rows.push_back({"auto-only cue 152 to 168", ConvertAutoOnlyCue152To168, 152, 168, nullptr, [](const auto&) {
                        // The input bytes from 132 on appear in no field, so they must not reach
                        // the output, where that part is zero.
                        return std::vector<Field>{Same(0, 4),    Text(4, 26, 4, 26), Same(30, 2),  Same(32, 2),
                                                  Same(36, 4),   Same(40, 2),        Same(42, 64), Same(108, 4),
                                                  Same(112, 16), Same(128, 4)};
                    }});
    // One entry lies within the limit; seven must be stored as 4 with four entries copied.
    for (uint32_t count : {1u, 7u}) {
        rows.push_back({count == 1 ? "auto-only cleaning, one entry" : "auto-only cleaning, seven entries",
                        CleanAutoOnlyCue168, 168, 168, [count](auto& in) { SetU32(in, 132, count); },
                        [count](const auto&) {
                            return Join({Same(0, 4), Text(4, 26, 4, 26), Same(30, 2), Same(32, 2), Same(36, 4),
                                         Same(40, 2), Same(42, 64), Same(108, 4), Same(112, 16), Same(128, 4),
                                         Same(152, 16)},
                                        Entries(136, 136, count));
                        }});
    }
    // A count in range, one above the 128 cells and a negative one. The first four bytes are
    // expected unchanged in each case, since only the numbering is limited.
    for (int32_t count : {3, 200, -5}) {
        rows.push_back({count == 3     ? "layer channels, three"
                        : count == 200 ? "layer channels, 200"
                                       : "layer channels, -5",
                        NumberLayerChannels, 8196, 8196, [count](auto& in) { SetU32(in, 0, uint32_t(count)); },
                        [count](const auto&) {
                            std::vector<Field> f{Same(0, 8196)};
                            for (int i = 0; i < std::clamp(count, 0, 128); ++i) {
                                // Cells are 64 bytes wide and start at 4. The two bytes at 54 and
                                // 55 of a cell are its placed mark and its index, so cell 2 has
                                // them at 186 and 187.
                                f.push_back(Const<uint8_t>(4 + i * 64 + 54, 1));
                                f.push_back(Const<uint8_t>(4 + i * 64 + 55, uint8_t(i)));
                            }
                            return f;
                        }});
    }
    rows.push_back({"patch 512 x 4 to 1024 x 8", ConvertPatch512x4To1024x8, 2048, 8192, nullptr, [](const auto&) {
                        std::vector<Field> f;
                        // The upper half of each 8-byte entry, and the entries from 512 to 1023,
                        // are left to the zero default.
                        for (std::size_t i = 0; i < 512; ++i)
                            f.push_back(Copy(i * 8, 4, i * 4));
                        return f;
                    }});
    rows.push_back({"channel states to int32", ConvertChannelStatesToInt32, 512, 2048, nullptr, [](const auto& in) {
                        std::vector<Field> f;
                        for (std::size_t i = 0; i < 512; ++i)
                            f.push_back(Const<int32_t>(i * 4, in[i]));
                        return f;
                    }});
    rows.push_back({"device cue from a cue", MakeDeviceCueFromCue, 9636, 10232, nullptr, [](const auto&) {
                        // Ten bytes follow the name directly, at 9732 + 26 = 9758, and the
                        // constant fills the last four bytes of the record.
                        return std::vector<Field>{Same(0, 4), Text(9732, 26, 9478, 26), Copy(9758, 10, 9504),
                                                  Const<int32_t>(10228, 3)};
                    }});
    // Five steps are set so that the table ends at 1108 + 5 * 4 = 1128, and the unused part up to
    // 1236 must be zero.
    rows.push_back({"effect 1106 to 1236", ConvertEffect1106To1236, 1106, 1236, [](auto& in) { in[1037] = 5; },
                    [](const auto& in) {
                        // Read as signed and widened by Const, so a negative step time has to keep
                        // its sign in the int32.
                        int16_t time;
                        std::memcpy(&time, in.data() + 1104, 2);
                        std::vector<Field> f{Same(0, 1104), Const<int16_t>(1104, 100)};
                        for (std::size_t i = 0; i < 5; ++i)
                            f.push_back(Const<int32_t>(1108 + 4 * i, time));
                        return f;
                    }});
    return rows;
}

// GoogleTest finds this by its name and argument type and uses it to print the row by name in its
// messages.
void PrintTo(const ConverterRow& row, std::ostream* os)
{
    *os << row.name;
}

class RecordConversion : public ::testing::TestWithParam<ConverterRow> {};

TEST_P(RecordConversion, EveryByteIsCopiedZeroConstantOrConverted)
{
    const ConverterRow& row = GetParam();
    // Two different inputs make it unlikely that a wrongly copied byte matches the expected one by
    // chance in both.
    for (uint8_t seed : {uint8_t(1), uint8_t(77)}) {
        SCOPED_TRACE(seed);
        std::vector<uint8_t> in = upgrade_test::Pattern(row.inSize, seed, 5);
        if (row.prepare)
            row.prepare(in);
        // The output starts as 0xEE, so a byte the converter fails to write is reported as 238
        // where zero was expected.
        std::vector<uint8_t> out(row.outSize, 0xEE);
        row.convert(in.data(), out.data());
        ExpectSameBytes(out, Expected(in, row.outSize, row.fields(in)));
    }
}

// Test names may hold only letters, digits and underscores, so other characters are replaced: "cue
// 4688 to 4764" becomes cue_4688_to_4764. The names must stay distinct after that, or the suite is
// rejected.
INSTANTIATE_TEST_SUITE_P(Records, RecordConversion, ::testing::ValuesIn(Rows()), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(SetupTexts, AreRewrittenWithTheNextNumberAndCutKeepingTheirEnd)
{
    struct Row {
        std::string text;
        int32_t number;
        std::string expected;
    };
    // The rows cover a plain text, an empty text with -1 becoming 0, a number whose successor no
    // longer fits an int32, a text of 263 that leaves no room for a number, and one of 259 where
    // the four characters "\v42\r" just fit and the line feed is lost.
    const Row rows[] = {
        {"abc", 7, "abc\v8\r\n"},
        {"", -1, "\v0\r\n"},
        {"", 2147483647, "\v2147483648\r\n"},
        {std::string(263, 'x'), 1, std::string(263, 'x')},
        {std::string(259, 'y'), 41, std::string(259, 'y') + "\v42\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected.size());
        std::vector<uint8_t> in = upgrade_test::Pattern(1700, 9, 1);
        // Both texts get the same content, so one expected field serves for both and a mix-up of
        // their offsets with other data shows.
        for (std::size_t at : {SETUP_TEXT1, SETUP_TEXT2}) {
            std::memset(in.data() + at, 0, SETUP_TEXT_SIZE);
            std::memcpy(in.data() + at, row.text.data(), row.text.size());
        }
        SetU32(in, SETUP_TEXT1_NUMBER, uint32_t(row.number));
        SetU32(in, SETUP_TEXT2_NUMBER, uint32_t(row.number));
        std::vector<uint8_t> out(1700);
        RewriteSetupShowTexts(in.data(), out.data());
        // Together with the two texts at 44 and 312 these fields cover the record without a gap;
        // both numbers must be 0, as they have moved into the texts.
        std::vector<Field> fields{Same(0, 44), Const<int32_t>(308, 0), Const<int32_t>(576, 0), Same(580, 1120)};
        std::vector<uint8_t> text(SETUP_TEXT_SIZE, 0);
        std::memcpy(text.data(), row.expected.data(), row.expected.size());
        fields.push_back({Rule::Const, 44, SETUP_TEXT_SIZE, 0, 0, text});
        fields.push_back({Rule::Const, 312, SETUP_TEXT_SIZE, 0, 0, text});
        ExpectSameBytes(out, Expected(in, 1700, fields));
    }
}

TEST(ChannelTimes, FoldIntoTheCueTheyLeadToWithALaterGroupWinningOnAChannel)
{
    // Records: 1 -> 2 on channels 5, 6; 1 -> 2 on channel 6 again; 2 -> 3; 0 -> 2 (no pair).
    struct Rec {
        float from, to;
        std::vector<int> members;
        std::string text;
    };
    const Rec recs[] = {{1, 2, {5, 6}, "first group"},
                        {1, 2, {6}, "a text much longer than twenty-five"},
                        {2, 3, {7}, "other"},
                        {0, 2, {8}, "none"}};
    std::vector<uint8_t> records(std::size(recs) * sizeof(ChannelTimeRecord), 0);
    for (std::size_t r = 0; r < std::size(recs); ++r) {
        auto* rec = reinterpret_cast<ChannelTimeRecord*>(records.data() + r * sizeof(ChannelTimeRecord));
        std::memset(rec->text, 'Q', sizeof rec->text);  // no terminator: the copy stops at 25
        // At most 28 bytes are copied. The second text has 35 characters, so it fills the field
        // and leaves no terminator.
        std::memcpy(rec->text, recs[r].text.c_str(), std::min<std::size_t>(recs[r].text.size() + 1, 28));
        rec->fromCue = recs[r].from;
        rec->toCue = recs[r].to;
        for (int m : recs[r].members)
            rec->members[m] = 1;
        // Record 0 gets 10 to 13 and record 1 gets 20 to 23, so a time tells both its record and
        // its place.
        for (int t = 0; t < 4; ++t)
            rec->times[t] = int16_t(10 * (r + 1) + t);
    }
    // Starts from a zeroed cue, as ApplyChannelTimes needs, because channels outside a group are
    // not written.
    auto cueOf = [&](float number, int index, float previous) {
        CueRecord9632 cue{};
        cue.number = number;
        ApplyChannelTimes(reinterpret_cast<uint8_t*>(&cue), index, previous, records.data(), std::size(recs));
        return cue;
    };
    // Index 0 means there is no cue before it, so no record is considered.
    const CueRecord9632 first = cueOf(1, 0, 0);
    EXPECT_EQ(first.timeGroupCount, 0);
    // Records 0 and 1 lead from 1 to 2 and become two groups. Record 2 leads to another cue, and
    // record 3 starts from 0 and not from 1.
    const CueRecord9632 second = cueOf(2, 1, 1);
    ASSERT_EQ(second.timeGroupCount, 2);
    EXPECT_STREQ(second.timeGroups[0].name, "first group");
    // The text has no terminator in its field, so this shows the cut at 25 characters.
    EXPECT_EQ(std::string(second.timeGroups[1].name), std::string("a text much longer than twenty-five").substr(0, 25));
    EXPECT_EQ(second.timeGroups[0].inTime, 10);
    EXPECT_EQ(second.timeGroups[0].outDelay, 13);
    EXPECT_EQ(second.timeGroupOf[5], 1);
    // Channel 6 is in both groups and keeps the number of the later one; channel 5 is in the first
    // alone and stays at 1.
    EXPECT_EQ(second.timeGroupOf[6], 2);
    EXPECT_EQ(second.timeGroupOf[7], 0);
    EXPECT_EQ(cueOf(3, 2, 2).timeGroupCount, 1);
    EXPECT_EQ(cueOf(0, 0, 0).timeGroupCount, 0);

    // At most 128 groups, whatever the records.
    std::vector<uint8_t> many(200 * sizeof(ChannelTimeRecord), 0);
    for (int r = 0; r < 200; ++r) {
        auto* rec = reinterpret_cast<ChannelTimeRecord*>(many.data() + r * sizeof(ChannelTimeRecord));
        rec->fromCue = 1;
        rec->toCue = 2;
        // Each record has one channel of its own, so the map shows exactly which records were
        // taken.
        rec->members[r % 512] = 1;
    }
    CueRecord9632 cue{};
    cue.number = 2;
    ApplyChannelTimes(reinterpret_cast<uint8_t*>(&cue), 1, 1, many.data(), 200);
    EXPECT_EQ(cue.timeGroupCount, 128);
    // Channel 127 belongs to the 128th record, the last to become a group. The record for channel
    // 128 comes after the limit, so its channel keeps 0.
    EXPECT_EQ(cue.timeGroupOf[127], 128);
    EXPECT_EQ(cue.timeGroupOf[128], 0);
}

TEST(PercentLevels, BecomeDmxRoundedToNearest)
{
    // 50 percent is 127.5 and goes up to 128, 1 is 2.55 and gives 3, and 99 is 252.45 and gives
    // 252. The values 150 and 255 are above full and must stop at 255.
    const std::pair<int, int> rows[] = {{50, 128}, {100, 255}, {1, 3}, {0, 0}, {99, 252}, {150, 255}, {255, 255}};
    for (const auto& [percent, dmx] : rows)
        EXPECT_EQ(PercentToDmx(uint8_t(percent)), dmx) << percent;
}

}  // namespace
