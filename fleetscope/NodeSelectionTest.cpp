// What a selected node shows by its family, and the conversions of the list and the wizard.
#include <gtest/gtest.h>

#include "fleetscope/NodeSelection.h"

namespace fleetscope {
namespace {

using nodemanager::MacAddress;
using nodemanager::NodeDeviceRecord;

// Checks the selection texts and conversions without a window, mostly by running tables of inputs
// and expected results through the functions. Node builds the record the selection tests start
// from: a type code and a fixed address, with the rest at the record's own defaults. SelectionRows
// changes only the fields a family reads, so several rows depend on those defaults. The other
// tests call the conversions directly, with values chosen at their limits.
NodeDeviceRecord Node(uint8_t type)
{
    NodeDeviceRecord record;
    record.typeCode = type;
    record.peerAddress.text = "10.209.0.2";
    return record;
}

// One case: a name for the failure message, the input record, then the expected view. Rows are
// filled by position, so reordering the members means reordering the values in each row.
struct SelectionRow {
    const char* name;
    NodeDeviceRecord record;
    std::string text;
    bool red;
    std::string label;
    FamilyDialog dialog;
};

std::vector<SelectionRow> SelectionRows()
{
    std::vector<SelectionRow> rows;
    NodeDeviceRecord ode = Node(4);
    // 43 is split into 4 and 3. The starts 0 and 511 below are each shown one higher, as 1 and
    // 512.
    ode.firmware = 43;
    ode.activePlugin = 3;
    ode.detourSettings = {0,    0,    0, 0,   // listening start 0
                          0xFF, 0x01, 0, 0};  // sending start 511
    rows.push_back(
        {"ODE with DMX Detour", ode,
         "ZENODAR ODE Firmware Version: 4.3   \n-- Active Plugin: DMX Detour \"Listening to 1 and Sending to "
         "512\" ",
         false, " Configure ...", FamilyDialog::Ode});
    // The copy keeps the firmware and the detour bytes, but plug-in 2 must not print the starts.
    NodeDeviceRecord revB = ode;
    revB.typeCode = 11;
    revB.activePlugin = 2;
    rows.push_back({"Rev. B ODE with Crossover Merge", revB,
                    "ZENODAR ODE Firmware Version: 4.3    (Rev. B) \n-- Active Plugin: Crossover Merge", false,
                    " Configure ...", FamilyDialog::Ode});
    NodeDeviceRecord needsUpdate = Node(4);
    // Protocol 4 alone switches the ODE to the update text, turns it red, changes the label and
    // withholds the dialog.
    needsUpdate.protocol = 4;
    rows.push_back(
        {"ODE needing firmware", needsUpdate,
         "ZENODAR ODE requires Firmware Update \nClick on [Update Firmware] to upload firmware to ZENODAR ODE", true,
         " Update Firmware ...", FamilyDialog::None});
    NodeDeviceRecord datagate = Node(5);
    datagate.firmwareMajor = 2;
    datagate.firmwareMinor = 3;
    // 11 is the first value past the last profile. " None" brings its own blank, hence the two
    // blanks in the expected text.
    datagate.portDirection = 11;
    rows.push_back({"Datagate without profile", datagate, "Firmware Version: 2.3     \nActive Profile:  None", false,
                    " Configure ...", FamilyDialog::Datagate});
    NodeDeviceRecord named = datagate;
    named.portDirection = 0;
    const char profileName[] = "Sixteen chars!!!";  // fills its field: unterminated
    // Copies the 16 characters without the literal's terminator. The X placed right after them
    // would show up in the text if the name were read past its limit.
    std::copy(profileName, profileName + 16, named.datagateProfile.begin());
    named.datagateProfile[16] = 'X';
    rows.push_back({"Datagate with its first profile", named,
                    "Firmware Version: 2.3     \nActive Profile: [1] Sixteen chars!!!", false, " Configure ...",
                    FamilyDialog::Datagate});
    rows.push_back({"Wing in factory mode", Node(6), "Wing detected in Factory mode: http://10.209.0.2", false,
                    " Configure ...", FamilyDialog::None});
    NodeDeviceRecord wing = Node(7);
    // The plug-in byte is left at its default, so the version comes from the two halves of 0x2A: 2
    // and A. The default port direction selects the ZENODAR mode.
    wing.firmware = 0x2A;
    rows.push_back({"Darudeza Zudi, first wing board", wing, "Wing Firmware Version: 2.A    \nWing Mode: ZENODAR Mode",
                    false, " Configure ...", FamilyDialog::DarudezaZudi});
    NodeDeviceRecord revBWing = Node(8);
    // A non-zero plug-in byte selects the revB text, with 3 as the major and 4 as the minor
    // version.
    revBWing.activePlugin = 3;
    revBWing.firmware = 4;
    revBWing.portDirection = 1;
    rows.push_back({"Shortcut Wing rev. B in Art-Net mode", revBWing,
                    "Wing (revB) Firmware Version: 3.4    \nWing Mode: ARTNET Mode", false, " Configure ...",
                    FamilyDialog::Wing});
    // No field is set: the default plug-in byte of 0 is what asks for the update.
    NodeDeviceRecord duzur = Node(19);
    rows.push_back({"Duzur 8 needing firmware", duzur,
                    "Duzur 8 requires Firmware Update \nPlease point your web browser to http://10.209.0.2 to restore",
                    true, "Update ...", FamilyDialog::None});
    NodeDeviceRecord e3 = Node(13);
    e3.activePlugin = 1;
    // Shown whole as the minor version, "1.12"; the ODE's split would have made it 1.2.
    e3.firmware = 12;
    rows.push_back({"E3 with firmware", e3,
                    "Firmware Version 1.12 \nPlease point your web browser to http://10.209.0.2 to configure E3  ",
                    false, " Configure ...", FamilyDialog::None});
    NodeDeviceRecord odeMk2 = Node(17);
    // A zero major version would mean an update for the other versioned families; type 17 looks at
    // the protocol instead and shows "0.5".
    odeMk2.activePlugin = 0;
    odeMk2.firmware = 5;
    rows.push_back({"ODE Mk2 decides by its protocol", odeMk2,
                    "Firmware Version 0.5 \nPlease point your web browser to http://10.209.0.2 to configure ODE  ",
                    false, " Configure ...", FamilyDialog::None});
    rows.push_back({"Rezovudi", Node(21), "Please point your web browser to http://10.209.0.2 to configure Rezovudi  ",
                    false, " Configure ...", FamilyDialog::None});
    // Type 2 has no table entry and no case, so only the usual label remains.
    rows.push_back({"unknown family", Node(2), "", false, " Configure ...", FamilyDialog::None});
    return rows;
}

TEST(NodeSelectionTest, EachFamilyShowsItsTextColourLabelAndDialog)
{
    for (const SelectionRow& row : SelectionRows()) {
        // Names the row in each failure; EXPECT then lets the remaining rows run.
        SCOPED_TRACE(row.name);
        const SelectionView view = DescribeSelection(row.record, "ZENODAR ODE", WebAddressOf(row.record));
        EXPECT_EQ(view.text, row.text);
        EXPECT_EQ(view.red, row.red);
        EXPECT_EQ(view.configureLabel, row.label);
        EXPECT_EQ(view.dialog, row.dialog);
    }
}

TEST(NodeSelectionTest, TheFileMenuFollowsTheFamily)
{
    // The rows take types from both tables and from the switch. Only the ODE types 4 and 11 enable
    // the firmware entry, while the page-only types 3 and 21 enable neither.
    struct Row {
        uint8_t type;
        bool firmwareRecovery, recovery;
    } rows[] = {{4, true, true},  {11, true, true},  {5, false, false}, {6, false, true},   {7, false, true},
                {9, false, true}, {13, false, true}, {19, false, true}, {21, false, false}, {3, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.type));
        const SelectionView view = DescribeSelection(Node(row.type), "ZENODAR ODE", "http://10.209.0.2");
        EXPECT_EQ(view.odeFirmwareRecoveryMenu, row.firmwareRecovery);
        EXPECT_EQ(view.recoveryMenu, row.recovery);
    }
}

TEST(NodeSelectionTest, RefreshCodesBecomeChoiceIndexesInSinglePrecision)
{
    // Code 0 gives 1000 / 23 = 43.5 and is capped to 41. Code 1 gives 1000 / 25.05 = 39.9, which
    // rounds to 40, the highest index below the cap. Code 255 gives 1.8 and rounds to 2.
    const std::pair<uint8_t, uint8_t> rows[] = {{0, 41}, {1, 40}, {8, 25}, {38, 10}, {255, 2}};
    for (const auto& [code, index] : rows)
        EXPECT_EQ(RefreshCodeToIndex(code), index) << "code " << int(code);
}

TEST(NodeSelectionTest, ASerialNumberIsTwelveHexadecimalDigitsOrNothing)
{
    // The text with a blank inside is 12 characters long, so it is the digit check that refuses
    // it; the ones with 11 and 13 digits fail on length. Lower-case digits are accepted.
    struct Row {
        const char* text;
        std::optional<MacAddress> mac;
    } rows[] = {
        {"0050C2071234", MacAddress{0x00, 0x50, 0xC2, 0x07, 0x12, 0x34}},
        {"0050c20712ab", MacAddress{0x00, 0x50, 0xC2, 0x07, 0x12, 0xAB}},
        {"0050C20712ZZ", std::nullopt},  // once read as 00: another node's MAC
        {"0050C2 71234", std::nullopt},
        {"0050C207123", std::nullopt},
        {"0050C20712345", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SerialNumberMac(row.text), row.mac) << row.text;
}

TEST(NodeSelectionTest, TheSelectedFormOfTheWizardSendsByType)
{
    EXPECT_EQ(SelectedRecoveryOf(4).send, RecoverySend::FactoryDefaults);
    EXPECT_EQ(SelectedRecoveryOf(8).send, RecoverySend::RecoveryRequest);
    // A type 8 wing is recovered with code 6, while type 25 below sends its own code.
    EXPECT_EQ(SelectedRecoveryOf(8).typeCode, 6);
    EXPECT_EQ(SelectedRecoveryOf(25).typeCode, 25);
    EXPECT_EQ(SelectedRecoveryOf(5).send, RecoverySend::None);
    EXPECT_EQ(SelectedRecoveryOf(5).resultText, nullptr);
}

TEST(NodeSelectionTest, DiscoveryTextsAndTheUpdatedLine)
{
    EXPECT_EQ(DiscoveryMessage(""), "Looking for connected ZENODAR Devices  \nPlease wait ... ");
    // A single blank is not an empty message, so it is kept in front of the suffix.
    EXPECT_EQ(DiscoveryMessage(" "), "  \n... Please wait ...");
    EXPECT_NE(TroubleshootingText("http://vendor.invalid").find("(check on http://vendor.invalid) and supports FSU"),
              std::string::npos);
    EXPECT_EQ(MacColumnText({0x00, 0x50, 0xC2, 0x00, 0xFF, 0xFF}), "0050C200FFFF");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The expected text holds only in UTC, so the zone is set just before; it stays set for
    // whatever runs later in this process. The second time is 604800 seconds, or seven days,
    // earlier and shows the padded one-digit day.
    EXPECT_EQ(UpdatedStatusText(1797427566), "Updated: Wed Dec 16 13:26:06 2026");
    EXPECT_EQ(UpdatedStatusText(1796822766), "Updated: Wed Dec  9 13:26:06 2026");
}

TEST(NodeSelectionTest, RecordsSortByTheirMacBytesUnsigned)
{
    NodeDeviceRecord a, b;
    // The fourth byte decides, 0x00 before 0x07, although the bytes after it are larger in b.
    a.mac = {0x00, 0x50, 0xC2, 0x07, 0x12, 0x35};
    b.mac = {0x00, 0x50, 0xC2, 0x00, 0xFF, 0xFF};
    EXPECT_TRUE(CompareByMac(b, a));
    EXPECT_FALSE(CompareByMac(a, b));
    // A record must not sort before itself, or the comparison could not be used for sorting.
    EXPECT_FALSE(CompareByMac(a, a));
}

}  // namespace
}  // namespace fleetscope
