/*
 * Checks the record layouts, the default settings, the macro state changes and the date
 * conversion. The layout tests set a few fields in a zeroed record, copy it to bytes with BytesOf
 * and compare single bytes or, through WordAt, 32-bit words at literal file offsets. The literals
 * are deliberately independent of offsetof, so a moved field shows up as a wrong byte. The date
 * test runs one table of valid and refused stamps through SystemTimeToTm.
 */
#include "console/records/ShowRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/records/DeviceRecords.h"

namespace {

// Copies the raw object, padding included, so T must be trivially copyable.
template <class T> std::vector<uint8_t> BytesOf(const T& record)
{
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// Puts the lowest address in the lowest byte whatever the host's byte order. The top byte is
// widened to uint32_t before the shift because a plain uint8_t promotes to int, where a value of
// 0x80 or more would reach the sign bit. The caller keeps offset + 3 inside the vector, as
// operator[] does not check it.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | uint32_t(bytes[offset + 3]) << 24;
}

}  // namespace

// What a show file holds is the memory image of these records: fields land at their file
// offsets, little-endian.
TEST(ShowRecordsTest, ACueLiesInMemoryAsTheShowFileHoldsIt)
{
    CueRecord cue{};
    cue.number = 1.5f;  // 0x3FC00000
    // Entry 1 of the 16-bit times starts at 516 + 2 = 518, so the low byte 0x02 is expected there
    // and 0x01 at 519.
    cue.inTimes[1] = 0x0102;
    cue.link = 10001.0f;  // 0x461C4400
    cue.wait = 0xBEEF;
    // The last message starts at 9620 + 3 * 4 = 9632 and its index 2 bytes later, which makes 9634
    // and 9635 the record's final bytes.
    cue.netMessages[3].oscIndex = 0x1234;
    const auto bytes = BytesOf(cue);
    EXPECT_EQ(WordAt(bytes, 0), 0x3FC00000u);
    EXPECT_EQ(bytes[518], 0x02);
    EXPECT_EQ(bytes[519], 0x01);
    EXPECT_EQ(WordAt(bytes, 9516), 0x461C4400u);
    EXPECT_EQ(bytes[9512], 0xEF);
    EXPECT_EQ(bytes[9634], 0x34);
    EXPECT_EQ(bytes[9635], 0x12);
}

TEST(ShowRecordsTest, MacroTextStartsRightAfterTheName)
{
    MacroRecord macro{};
    std::memcpy(macro.text, "#GO", 4);
    const auto bytes = BytesOf(macro);
    EXPECT_EQ(bytes[33], '#');
}

TEST(ShowRecordsTest, SubMasterFadeTimesFollowTheStateWord)
{
    SubMasterPage page{};
    page.slots[1].state = SUBSTATE_TOGGLE;
    page.slots[1].fadeInTicks = 25;
    page.slots[1].contentNumber = 3;
    const auto bytes = BytesOf(page);
    // Slot 1 follows the 20-byte page name and one whole 536-byte slot, so its state word is at
    // 556 + 524 = 1080.
    const size_t slot = 20 + 536;
    EXPECT_EQ(WordAt(bytes, slot + 524), SUBSTATE_TOGGLE);
    EXPECT_EQ(bytes[slot + 530], 25);
    EXPECT_EQ(bytes[slot + 534], 3);
}

TEST(ShowRecordsTest, ADeviceCueCarriesItsMoverLinksAtTheirPlace)
{
    DeviceCueRecord cue{};
    cue.moverLinks[1].channel = 42;
    cue.moveInBlackUsed = 1;
    const auto bytes = BytesOf(cue);
    // Entry 1 of an array at 9776 with 28-byte entries, 8 bytes in: 9812.
    EXPECT_EQ(WordAt(bytes, 9776 + 28 + 8), 42u);
    EXPECT_EQ(WordAt(bytes, 10224), 1u);
}

TEST(ShowRecordsTest, TheDefaultSettingsHoldTheirDesignedBytes)
{
    const SetupShow setup = DefaultSetupShow();
    const auto bytes = BytesOf(setup);
    const struct {
        const char* name;
        size_t offset;
        uint8_t value;
    } rows[] = {
        {"default level", 0, 179}, {"level step", 1, 13},  {"crossfade", 4, 30},  {"back time", 8, 20},
        {"goto type", 588, 0},     {"goto time", 590, 50}, {"mib delay", 644, 5}, {"mib time", 648, 70},
    };
    // Counting the non-zero bytes covers what the rows don't list, such as the reserved ranges and
    // the high bytes of the 16-bit times.
    size_t nonZero = 0;
    for (uint8_t b : bytes)
        nonZero += b != 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bytes[row.offset], row.value);
    }
    // Eight rows, but the goto type is 0, which leaves seven.
    EXPECT_EQ(nonZero, 7u);
}

TEST(ShowRecordsTest, AMacroStartsOnlyFromReady)
{
    MacroRecord macro{};
    StoreMacroState(macro, MACRO_READY);
    EXPECT_TRUE(ChangeMacroState(macro, MACRO_READY, MACRO_RUNNING));
    // The state is already running, so the exchange finds no match and stores nothing.
    EXPECT_FALSE(ChangeMacroState(macro, MACRO_READY, MACRO_RUNNING));
    EXPECT_EQ(LoadMacroState(macro), MACRO_RUNNING);
}

// A stored date reaches the listings and the show dialogs as tm only when it is a real date: a
// damaged or never-stamped identity gives no date, never a neighbouring one.
TEST(ShowRecordsTest, AStoredDateBecomesTmOnlyWhenItIsARealDate)
{
    // The weekday stored is always wrong (6): the real one comes from the calendar.
    const auto At = [](uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
                       uint16_t milliseconds) {
        // The weekday sits between month and day in SystemTime. No valid row below falls on a
        // Saturday, so a copied 6 would fail its weekday check.
        return SystemTime{year, month, 6, day, hour, minute, second, milliseconds};
    };
    struct Case {
        const char* what;
        SystemTime time;
        bool date;
        int weekday;
        int dayOfYear;
    };
    // Limits are tried from both sides, such as years 1600 and 1601. The weekday and day of the
    // year in refused rows are never compared.
    const Case cases[] = {
        {"a plain date", At(2026, 12, 6, 9, 5, 7, 250), true, 0, 339},
        {"zero", SystemTime{}, false, 0, 0},
        {"the first year", At(1601, 1, 1, 0, 0, 0, 0), true, 1, 0},
        {"the last year", At(30827, 12, 31, 23, 59, 59, 999), true, 5, 364},
        {"the second before the epoch", At(1969, 12, 31, 23, 59, 59, 0), true, 3, 364},
        {"a year before 1601", At(1600, 12, 31, 0, 0, 0, 0), false, 0, 0},
        {"a year after 30827", At(30828, 1, 1, 0, 0, 0, 0), false, 0, 0},
        {"month 0", At(2026, 0, 5, 0, 0, 0, 0), false, 0, 0},
        {"month 13", At(2026, 13, 5, 0, 0, 0, 0), false, 0, 0},
        {"day 0", At(2026, 5, 0, 0, 0, 0, 0), false, 0, 0},
        {"day 32", At(2026, 1, 32, 0, 0, 0, 0), false, 0, 0},
        {"31 April", At(2026, 4, 31, 0, 0, 0, 0), false, 0, 0},
        {"hour 24", At(2026, 5, 5, 24, 0, 0, 0), false, 0, 0},
        {"minute 60", At(2026, 5, 5, 0, 60, 0, 0), false, 0, 0},
        {"second 60", At(2026, 5, 5, 0, 0, 60, 0), false, 0, 0},
        {"milliseconds 1000", At(2026, 5, 5, 0, 0, 0, 1000), false, 0, 0},
        {"every field at its largest", At(65535, 65535, 65535, 65535, 65535, 65535, 65535), false, 0, 0},
        {"29 February of a leap year", At(2024, 2, 29, 12, 0, 0, 0), true, 4, 59},
        {"29 February of 2000", At(2000, 2, 29, 12, 0, 0, 0), true, 2, 59},
        {"29 February of 2023", At(2023, 2, 29, 12, 0, 0, 0), false, 0, 0},
        {"29 February of 1900", At(1900, 2, 29, 12, 0, 0, 0), false, 0, 0},
        {"30 February of a leap year", At(2024, 2, 30, 12, 0, 0, 0), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SystemTime& time = c.time;
        std::tm tm{};
        // 77 is no day of a month, so finding it afterwards shows that a refused stamp wrote
        // nothing here.
        tm.tm_mday = 77;
        // A fatal check, because the comparisons below depend on which result came back.
        ASSERT_EQ(SystemTimeToTm(time, tm), c.date);
        if (!c.date) {
            EXPECT_EQ(tm.tm_mday, 77);  // untouched
            continue;
        }
        EXPECT_EQ(tm.tm_year, time.year - 1900);
        EXPECT_EQ(tm.tm_mon, time.month - 1);
        EXPECT_EQ(tm.tm_mday, time.day);
        EXPECT_EQ(tm.tm_hour, time.hour);
        EXPECT_EQ(tm.tm_min, time.minute);
        EXPECT_EQ(tm.tm_sec, time.second);
        EXPECT_EQ(tm.tm_wday, c.weekday);
        // Counted from 0: 6 December 2026 follows 334 days of January to November, giving 334 + 5
        // = 339.
        EXPECT_EQ(tm.tm_yday, c.dayOfYear);
        EXPECT_EQ(tm.tm_isdst, -1);
    }
}
