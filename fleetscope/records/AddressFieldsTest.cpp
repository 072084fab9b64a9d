/*
 * Checks how address entries are read, range-tested, composed and split, calling the functions
 * directly without a dialog. Many cases use text that is not a plain number, because a range test
 * is only as good as the number it is given. The composing and splitting cases show what would go
 * wrong if entries were joined as typed.
 */
#include "fleetscope/records/AddressFields.h"

#include <gtest/gtest.h>

namespace fleetscope {
namespace {

TEST(AddressFields, EntriesReadAsStrtolReadsThem)
{
    // Reading stops at the first character that is not a digit, so "1.2" gives 1 and "abc" gives 0
    // rather than an error.
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"10", 10},
        {" 10", 10},
        {"+10", 10},
        {"10abc", 10},
        {"1.2", 1},
        {"", 0},
        {"abc", 0},
        {"-1", -1},
        {" -0", 0},
        {"- 5", 0},
        {"0012", 12},
        // Far past 32 bits: saturates instead of wrapping into range.
        {"4294967306", int64_t{1} << 32},
        {"99999999999999999999999", int64_t{1} << 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadEntryNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(AddressFields, TheDatagateChecksOfBothGroups)
{
    // The two flags are the results expected for the device and for the enabled backup server.
    // They differ in one row, where the last entry is 255: the device stops at 254, the backup
    // server at 255.
    const struct {
        AddressFields fields;
        bool device;
        bool backupEnabled;
    } cases[] = {
        {{"10", "0", "0", "1"}, true, true},
        {{"10", "0", "0", "255"}, false, true},
        {{"10", "0", "0", "254"}, true, true},
        {{"254", "254", "254", "254"}, true, true},
        {{"255", "0", "0", "1"}, false, false},
        {{"0", "1", "1", "1"}, false, false},
        {{"", "1", "1", "1"}, false, false},
        {{"10", "-1", "0", "1"}, false, false},
        {{"-1", "0", "0", "1"}, false, false},
        {{"10", "256", "0", "1"}, false, false},
        {{"10", "0", "0", "4294967306"}, false, false},  // 2^32 + 10 must not pass as 10
        {{"10abc", " 10", "+10", "1"}, true, true},
    };
    for (const auto& c : cases) {
        const std::string what = c.fields[0] + "|" + c.fields[1] + "|" + c.fields[2] + "|" + c.fields[3];
        EXPECT_EQ(CheckAddress(AddressGroup::Device, c.fields), c.device) << what;
        EXPECT_EQ(CheckAddress(AddressGroup::BackupServer, c.fields), c.backupEnabled) << what;
        // Rows that fail both other checks must pass here too, since a disabled backup server
        // leaves its entries out of the decision.
        EXPECT_TRUE(CheckAddress(AddressGroup::BackupServer, c.fields, true)) << "\"Disable\" reads nothing: " << what;
    }
}

TEST(AddressFields, TheTextSentIsComposedFromTheNumbersRead)
{
    EXPECT_EQ(AddressTextFromEntries({"10abc", " 10", "+10", "1"}), "10.10.10.1");
    // Joined as typed, these entries would make "1.2.0.0.7", which splits into 1, 2, 0 and 0, a
    // different address from the one checked.
    EXPECT_EQ(AddressTextFromEntries({"1.2", "0", "0", "7"}), "1.0.0.7");
    EXPECT_EQ(AddressTextFromEntries({"127", "", "0", "1"}), "127.0.0.1");
}

TEST(AddressFields, ADottedTextFillsAtMostFourEntries)
{
    EXPECT_EQ(EntriesFromAddressText("10.209.0.2"), (AddressFields{"10", "209", "0", "2"}));
    EXPECT_EQ(EntriesFromAddressText("1.2.0.0.7"), (AddressFields{"1", "2", "0", "0"}));
    EXPECT_EQ(EntriesFromAddressText("1.2"), (AddressFields{"1", "2", "", ""}));
    EXPECT_EQ(EntriesFromAddressText(""), (AddressFields{"", "", "", ""}));
    // The split keeps the blank as it is; ReadEntryNumber skips it later and reads 0.
    EXPECT_EQ(EntriesFromAddressText(" "), (AddressFields{" ", "", "", ""}));
}

TEST(AddressFields, TheWingRangeTakesLoopbackAndRefusesTwoHundredFiftyFive)
{
    EXPECT_TRUE(CheckWingAddress({"127", "0", "0", "1"}));
    EXPECT_TRUE(CheckWingAddress({"10", "0", "0", "254"}));
    // Empty entries read as 0, which is in range for the last three entries but not for the first.
    EXPECT_TRUE(CheckWingAddress({"1.2", "", "", ""})) << "passes as 1.0.0.0";
    EXPECT_FALSE(CheckWingAddress({"255", "1", "1", "1"}));
    EXPECT_FALSE(CheckWingAddress({"1", "1", "1", "255"}));
    EXPECT_FALSE(CheckWingAddress({"0", "1", "1", "1"}));
    EXPECT_FALSE(CheckWingAddress({"10", "-1", "0", "1"}));
}

}  // namespace
}  // namespace fleetscope
