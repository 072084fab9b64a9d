/*
 * Checks the rules behind the ODE settings with tables of inputs and expected results, one group
 * of helpers per test. The early tests cover what is read from entries and choices: address
 * octets, refresh positions and the universe byte. The middle ones pin the exact bytes of the two
 * plugin records, the plugin list and the merge modes. The last two share a fixture that stores
 * settings in a device record and then asks VerificationReason whether the record still agrees
 * with them.
 */
#include "fleetscope/records/OdeConfig.h"

#include <gtest/gtest.h>

namespace fleetscope {
namespace {

struct OctetCase {
    AddressFields fields;
    bool valid;
};

TEST(OdeConfigTest, OctetCheckReadsEntriesAsStrtolAndRefusesWhatNoNodeCanTake)
{
    const OctetCase cases[] = {
        {{"12abc", "0", "0", "1"}, true},
        {{"", "1", "1", "1"}, false},
        {{"10", "", "", "5"}, true},
        {{"127", "1", "1", "2"}, true},
        {{"127", "0", "1", "2"}, false},
        {{"127", "1", "0", "2"}, false},
        {{"127", "1", "1", "0"}, false},
        {{"127", "1", "1", "1"}, false},
        {{"224", "0", "0", "1"}, false},
        {{"10", "0", "0", "255"}, false},
        {{"223", "254", "254", "254"}, true},
        {{" 10", "2", "3", "4"}, true},
        {{"-1", "2", "3", "4"}, false},
        {{"10", "-1", "3", "4"}, false},
        {{"10", "99999999999", "0", "1"}, false},
    };
    for (const OctetCase& c : cases)
        EXPECT_EQ(CheckIpOctets(c.fields), c.valid)
            << c.fields[0] << "." << c.fields[1] << "." << c.fields[2] << "." << c.fields[3];
}

TEST(OdeConfigTest, RefreshCodesOfThePositions)
{
    // Codes grow as the position falls: 41 gives 0, 40 gives 1 and 10 gives 38. Positions 2, 1 and
    // 0 share 232, so a code does not always lead back to one position.
    const std::pair<int, int> cases[] = {{41, 0}, {40, 1}, {25, 8}, {10, 38}, {2, 232}, {1, 232}, {0, 232}, {26, 7}};
    for (const auto& [index, code] : cases)
        EXPECT_EQ(RefreshRateToCode(index), code) << index;
}

// An untouched choice sends the node's own code: code 100 opens at position 4, whose own code is
// 111, and 255 at position 2 (232).
TEST(OdeConfigTest, AnUntouchedRefreshChoiceSendsTheNodesCode)
{
    struct Case {
        int chosen, filled;
        uint8_t nodeCode, sent;
    };
    // In the last two rows the choice differs from the one filled in, so the position's own code
    // is sent and the node's is dropped: 10 gives 38, 41 gives 0.
    const Case cases[] = {{4, 4, 100, 100}, {2, 2, 255, 255}, {10, 4, 100, 38}, {41, 2, 255, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RefreshCodeToSend(c.chosen, c.filled, c.nodeCode), c.sent) << c.chosen << " " << c.filled;
}

TEST(OdeConfigTest, UniverseReadBackFollowsTheProtocolShown)
{
    // Art-Net joins both choices as nibbles, 3 and 5 making 0x35, while ESP takes the second
    // alone, so the 3 has no effect beside 200. With -1 in both, ESP gives 255 but Art-Net gives
    // 0.
    EXPECT_EQ(UniverseFromChoices(ODE_PROTOCOL_ARTNET, 3, 5), 0x35);
    EXPECT_EQ(UniverseFromChoices(ODE_PROTOCOL_ESP, 3, 200), 200);
    EXPECT_EQ(UniverseFromChoices(ODE_PROTOCOL_ESP, -1, -1), 255);
    EXPECT_EQ(UniverseFromChoices(ODE_PROTOCOL_ARTNET, -1, -1), 0);
}

TEST(OdeConfigTest, MergeRecordBytesBothWays)
{
    CrossoverMergeRecord record;
    record.mode = 1;
    record.sourceA = static_cast<int32_t>(MergeAddressValue({"10", "209", "0", "7"}));
    record.sourceB = static_cast<int32_t>(MergeAddressValue({"192", "168", "1", "2"}));
    record.universeA = 3;
    record.universeB = 255;
    record.threshold = 512;
    // The numbers are four-byte little-endian words, so the threshold 512 (0x200) ends the record
    // as 0, 2, 0, 0. The addresses keep their dotted order instead, with 10 and 192 first.
    const std::array<uint8_t, 24> expected{1, 0, 0, 0, 10,  209, 0, 7, 192, 168, 1, 2,
                                           3, 0, 0, 0, 255, 0,   0, 0, 0,   2,   0, 0};
    EXPECT_EQ(record.Bytes(), expected);
    const CrossoverMergeRecord back = CrossoverMergeRecord::FromBytes(expected);
    EXPECT_EQ(back.Bytes(), expected);
    // The record holds addresses as signed words, so the value is cast back to unsigned before it
    // is split into entries.
    EXPECT_EQ(MergeAddressEntries(static_cast<uint32_t>(back.sourceA)), (AddressFields{"10", "209", "0", "7"}));
    EXPECT_EQ(back.threshold, 512);
}

TEST(OdeConfigTest, DetourRecordBytesBothWays)
{
    const DmxDetourRecord record{99, 199};
    // listenStart comes first: 99 is 0x63 and 199 is 0xc7, both little-endian in four bytes.
    const std::array<uint8_t, 8> expected{0x63, 0, 0, 0, 0xc7, 0, 0, 0};
    EXPECT_EQ(record.Bytes(), expected);
    const DmxDetourRecord back = DmxDetourRecord::FromBytes(expected);
    EXPECT_EQ(back.listenStart, 99);
    EXPECT_EQ(back.sendStart, 199);
}

TEST(OdeConfigTest, PluginListPositionsAndLabels)
{
    struct Case {
        uint8_t active;
        int position;
        const char* label;
    };
    // A number without a place in the list falls back to position 0, but the label still tells the
    // cases apart: 255 and 0 give " None ", 1 gives a single blank, 5 and 200 give an empty text.
    const Case cases[] = {{255, 0, " None "},
                          {2, 2, " Crossover Merge "},
                          {3, 3, " DMX Detour "},
                          {4, 4, " RDM Plugin "},
                          {5, 0, ""},
                          {1, 0, " "},
                          {0, 0, " None "},
                          {200, 0, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(PluginPosition(c.active), c.position) << int(c.active);
        EXPECT_EQ(ActivePluginLabel(c.active), c.label) << int(c.active);
    }
    // The way back is not symmetric: position 0 yields 255, even though the numbers 0, 1, 5 and
    // 200 also land there.
    EXPECT_EQ(PluginNumberAt(0), 255);
    EXPECT_EQ(PluginNumberAt(3), 3);
}

TEST(OdeConfigTest, MergeModesEnableTheirControls)
{
    struct Case {
        int mode;
        bool addresses, universes, threshold;
    };
    // Modes 1 and 2 share the threshold but differ in what else they enable. An unknown mode such
    // as 7 enables nothing, just like 0.
    const Case cases[] = {
        {0, false, false, false}, {1, true, false, true}, {2, false, true, true}, {7, false, false, false}};
    for (const Case& c : cases) {
        const MergeControls m = MergeControlsOf(c.mode);
        EXPECT_EQ(m.addresses, c.addresses) << c.mode;
        EXPECT_EQ(m.universes, c.universes) << c.mode;
        EXPECT_EQ(m.threshold, c.threshold) << c.mode;
    }
}

// Starts both tests from settings and a record that agree, so a later mismatch can come only from
// what the test itself changes.
class VerificationTest : public ::testing::Test {
protected:
    OdeSettings sent;
    nodemanager::NodeDeviceRecord found;
    void SetUp() override
    {
        sent.name = "Stage Left";
        sent.addressText = "10.209.0.2";
        sent.protocol = 1;
        sent.portDirection = 1;
        sent.universe = 0x12;
        // Must follow the assignments above, because the record is filled from them. The refresh
        // code 38 is passed separately.
        StoreSettingsInRecord(sent, 38, found);
    }
};

TEST_F(VerificationTest, StoredRecordCarriesTheSettingsAndPassesVerification)
{
    EXPECT_EQ(found.peerAddress.text, "10.209.0.2");
    // Looks at the address as it lies in memory: 10 in the first byte means network order,
    // whatever the host's own byte order is.
    const uint8_t first = reinterpret_cast<const uint8_t*>(&found.peerAddress.address)[0];
    EXPECT_EQ(first, 10);
    EXPECT_EQ(found.refreshRate, 38);
    EXPECT_EQ(found.extendedSettings[0], 38);
    // A null pointer is the passing result; a failure returns a reason text.
    EXPECT_EQ(VerificationReason(sent, &found), nullptr);
}

TEST_F(VerificationTest, FirstDifferingFieldIsTheReason)
{
    EXPECT_STREQ(VerificationReason(sent, nullptr), REASON_NO_REPLY);
    struct Case {
        // A plain function pointer is enough here because the lambdas in the table capture
        // nothing.
        void (*change)(nodemanager::NodeDeviceRecord&);
        const char* reason;
    };
    // The single changes show which reason belongs to which field. The last row changes name and
    // universe together and expects the name, which fixes their order of checking.
    const Case cases[] = {
        {[](nodemanager::NodeDeviceRecord& r) { r.name = "Stage Lef"; }, REASON_NAME},
        {[](nodemanager::NodeDeviceRecord& r) { r.peerAddress.text = "10.209.0.9"; }, REASON_ADDRESS},
        {[](nodemanager::NodeDeviceRecord& r) { r.protocol = 0; }, REASON_PROTOCOL},
        {[](nodemanager::NodeDeviceRecord& r) { r.portDirection = 2; }, REASON_PORT_DIRECTION},
        {[](nodemanager::NodeDeviceRecord& r) { r.universe = 0; }, REASON_UNIVERSE},
        {[](nodemanager::NodeDeviceRecord& r) {
             r.name = "x";
             r.universe = 0;
         },
         REASON_NAME},
    };
    for (const Case& c : cases) {
        // A fresh copy per row keeps one row's change from reaching the next.
        nodemanager::NodeDeviceRecord changed = found;
        c.change(changed);
        EXPECT_STREQ(VerificationReason(sent, &changed), c.reason);
    }
}

}  // namespace
}  // namespace fleetscope
