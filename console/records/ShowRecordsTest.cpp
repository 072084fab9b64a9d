#include "console/records/ShowRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/records/DeviceRecords.h"

namespace {

template <class T> std::vector<uint8_t> BytesOf(const T& record)
{
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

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
    cue.inTimes[1] = 0x0102;
    cue.link = 10001.0f;  // 0x461C4400
    cue.wait = 0xBEEF;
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
    size_t nonZero = 0;
    for (uint8_t b : bytes)
        nonZero += b != 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bytes[row.offset], row.value);
    }
    EXPECT_EQ(nonZero, 7u);
}

TEST(ShowRecordsTest, AMacroStartsOnlyFromReady)
{
    MacroRecord macro{};
    StoreMacroState(macro, MACRO_READY);
    EXPECT_TRUE(ChangeMacroState(macro, MACRO_READY, MACRO_RUNNING));
    EXPECT_FALSE(ChangeMacroState(macro, MACRO_READY, MACRO_RUNNING));
    EXPECT_EQ(LoadMacroState(macro), MACRO_RUNNING);
}
