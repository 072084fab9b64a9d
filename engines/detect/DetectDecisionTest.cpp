/*
 * Checks how the three probe results become one detection result and what the record holds
 * afterwards, using a simulated FTDI library and a scripted answer in place of the dialog. A test
 * builds a Fixture from a script, calls DecideDetectResult or CountFtdiDevices on its session, and
 * looks at the return value and the record. For a single USB device the decision loads the library
 * again, so the script settles the device type while the count passed in only leads to that
 * branch.
 */
#include "engines/detect/DetectProcess.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engines/detect/DetectRecord.h"
#include "engines/common/contract/DetectResult.h"
#include "engines/ftdi/FtdiSimulation.h"

namespace detect {
namespace {

// A session whose FTDI library is the simulated device of this script, and whose choice dialog
// answers with choice (and records that it was asked).
struct Fixture {
    // Both callbacks capture this, so a Fixture must stay where it was built: in a copy they would
    // still refer to the original. A script that does not parse is reported with the parser's
    // message, but construction carries on.
    explicit Fixture(const std::string& scriptText, InterfaceChoice choice = {})
    {
        std::string error;
        EXPECT_TRUE(ftdi::ParseFtdiSimulationScript(scriptText, script, error)) << error;
        // Runs on each load request and builds a new driver from the same script, as counting and
        // classifying load the library separately. The driver is set only for a library that
        // loads.
        session.loadFtdi = [this] {
            ftdi::FtdiLoad load;
            load.result = script.library;
            if (script.library == ftdi::FtdiLoadResult::Loaded)
                load.driver = ftdi::MakeSimulatedFtdiDriver(script);
            return load;
        };
        session.choose = [this, choice](const std::string& text) {
            askedWith = text;
            ++asked;
            return choice;
        };
        // Gives the record the state in which RunDetection starts, since these tests enter at a
        // later step.
        ResetDetectRecord(session.record);
    }
    ftdi::FtdiSimulationScript script;
    DetectSession session;
    std::string askedWith;
    int asked = 0;
};

TEST(DetectDecisionTest, ProbeResultsChooseTheFamily)
{
    // Zero means nothing found, a positive number something found and a negative one a failed
    // probe. No row has a single USB device and nothing else but sACN, because that case asks the
    // library; the empty script is therefore enough here.
    const struct {
        const char* name;
        int sacn, artNet, ftdi;
        int expected;
    } cases[] = {
        {"nothing anywhere", 0, 0, 0, DETECT_RESULT_VIRTUAL},
        {"sACN alone", 1, 0, 0, DETECT_RESULT_SACN},
        {"one node", 0, 1, 0, DETECT_RESULT_ARTNET},
        {"sACN and a node: Art-Net wins", 1, 1, 0, DETECT_RESULT_ARTNET},
        {"a node and a device", 0, 1, 1, DETECT_RESULT_SEVERAL},
        {"sACN, a node and a device", 1, 1, 1, DETECT_RESULT_SEVERAL},
        {"two devices", 0, 0, 2, DETECT_RESULT_SEVERAL},
        {"sACN failed", -1, 0, 0, DETECT_RESULT_FAILED},
        {"Art-Net failed", 0, -1, 1, DETECT_RESULT_FAILED},
        {"FTDI unusable", 1, 0, -1, DETECT_RESULT_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f("");
        EXPECT_EQ(DecideDetectResult(f.session, c.sacn, c.artNet, c.ftdi), c.expected);
    }
}

TEST(DetectDecisionTest, VirtualResultNamesTheVirtualInterface)
{
    Fixture f("");
    ASSERT_EQ(DecideDetectResult(f.session, 0, 0, 0), DETECT_RESULT_VIRTUAL);
    EXPECT_STREQ(f.session.record.deviceText, "VIRTUAL  DMX  INTERFACE");
}

TEST(DetectDecisionTest, AmbiguousOrFailedResultsKeepOnlyVersionAndTime)
{
    Fixture f("");
    // These two values stand for what earlier probes may have stored. Without them the empty
    // fields checked below would prove nothing about the reset.
    StoreNetworkDeviceText(f.session.record, SACN_INTERFACE_TEXT);
    f.session.record.artNetNodeAddress = 0x01020304;
    ASSERT_EQ(DecideDetectResult(f.session, 1, 1, 1), DETECT_RESULT_SEVERAL);
    EXPECT_STREQ(f.session.record.versionText, "4.3.5.1");
    EXPECT_GE(f.session.record.detectedAt[0], 2024);
    EXPECT_EQ(f.session.record.networkDeviceText[0], '\0');
    EXPECT_EQ(f.session.record.artNetNodeAddress, 0u);
}

TEST(DetectDecisionTest, OneUsbDeviceIsClassifiedByTypeAndDescription)
{
    // The FT232BM is recognised by its type alone, the FT232R by its description as well. "DMX USB
    // PRO MK2" differs in case from the Mk2 text and so falls back to the plain Pro model.
    // Unsupported rows expect empty texts because the decision resets the record.
    const struct {
        const char* name;
        const char* device;
        int expected;
        const char* model;
        const char* typeName;
    } cases[] = {
        {"FT232BM is an Open DMX", "device type=0 description=\"FT232BM\"", DETECT_RESULT_OPEN_DMX,
         "ZENODAR OPEN DMX USB", "FT_DEVICE_232BM"},
        {"FT232R Pro widget", "device type=5 description=\"DMX USB PRO\"", DETECT_RESULT_DMX_USB_PRO,
         "ZENODAR DMX USB PRO", "FT_DEVICE_232R"},
        {"FT232R Pro Mk2 widget", "device type=5 description=\"DMX USB PRO Mk2\"", DETECT_RESULT_DMX_USB_PRO,
         "ZENODAR DMX USB PRO Mk2", "FT_DEVICE_232R"},
        {"descriptions compare with case", "device type=5 description=\"DMX USB PRO MK2\"", DETECT_RESULT_DMX_USB_PRO,
         "ZENODAR DMX USB PRO", "FT_DEVICE_232R"},
        {"FT2232H is not supported", "device type=6 description=\"Dual\"", DETECT_RESULT_UNSUPPORTED, "", ""},
        {"unknown type number", "device type=44 description=\"?\"", DETECT_RESULT_UNSUPPORTED, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(std::string(c.device) + "\n");
        EXPECT_EQ(DecideDetectResult(f.session, 0, 0, 1), c.expected);
        EXPECT_STREQ(f.session.record.modelText, c.model);
        EXPECT_STREQ(f.session.record.ftdiDeviceTypeName, c.typeName);
        // None of these descriptions is the ambiguous one, so the operator must not be asked.
        EXPECT_EQ(f.asked, 0);
    }
}

TEST(DetectDecisionTest, UsbDeviceTakesPrecedenceOverSacn)
{
    Fixture f("device type=0 description=\"FT232BM\"\n");
    StoreNetworkDeviceText(f.session.record, SACN_INTERFACE_TEXT);
    // With one USB device and no node, the sACN result does not make the outcome ambiguous: 0 + 1
    // is not above 1, and the device is classified.
    EXPECT_EQ(DecideDetectResult(f.session, 1, 0, 1), DETECT_RESULT_OPEN_DMX);
    EXPECT_STREQ(f.session.record.modelText, "ZENODAR OPEN DMX USB");
}

TEST(DetectDecisionTest, AmbiguousCableIsWhatTheOperatorChooses)
{
    // Rows 1 to 3 lead to Open DMX and rows 4 and 5 to the Pro cable; 0 and -1 select nothing. The
    // cancelled case carries a valid row, which shows that the row alone is not enough without
    // acceptance.
    const struct {
        const char* name;
        InterfaceChoice choice;
        int expected;
        const char* model;
    } cases[] = {
        {"row 1", {true, 1}, DETECT_RESULT_OPEN_DMX, "ZENODAR OPEN DMX USB"},
        {"row 2", {true, 2}, DETECT_RESULT_OPEN_DMX, "Electroconcept Open Dmx"},
        {"row 3", {true, 3}, DETECT_RESULT_OPEN_DMX, "Eurolite USB-DMX512 Update/Ad"},
        {"row 4", {true, 4}, DETECT_RESULT_PRO_CABLE, "Eurolite USB-DMX512 Pro Cable"},
        {"row 5", {true, 5}, DETECT_RESULT_PRO_CABLE, "Eurolite USB-DMX512 Pro MK2"},
        {"the empty row", {true, 0}, DETECT_RESULT_UNSUPPORTED, ""},
        {"no selection", {true, -1}, DETECT_RESULT_UNSUPPORTED, ""},
        {"cancelled on a row", {false, 4}, DETECT_RESULT_UNSUPPORTED, ""},
        {"no display", {}, DETECT_RESULT_UNSUPPORTED, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f("device type=5 description=\"FT232R USB UART\"\n", c.choice);
        EXPECT_EQ(DecideDetectResult(f.session, 0, 0, 1), c.expected);
        EXPECT_EQ(f.asked, 1);
        EXPECT_EQ(f.askedWith, "FT232R USB UART");
        EXPECT_STREQ(f.session.record.modelText, c.model);
        // An unsupported result clears the record, so the device type can be checked only for the
        // accepted rows.
        if (c.expected != DETECT_RESULT_UNSUPPORTED) {
            EXPECT_EQ(f.session.record.ftdiDeviceType, 5);
        }
    }
}

TEST(DetectDecisionTest, UsbDeviceListThatCannotBeReadFailsTheClassification)
{
    // The count passed in is 1 throughout, while the script fails or shows no device. This plays
    // out a change between counting and classifying, which has to end as a failure and not as a
    // guess.
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"list count fails", "device type=0 description=\"A\"\nfail call=CreateDeviceList status=4\n"},
        {"list read fails", "device type=0 description=\"A\"\nfail call=GetDeviceList status=4\n"},
        {"device gone since the count", ""},
        {"library unusable now", "library unusable\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.script);
        EXPECT_EQ(DecideDetectResult(f.session, 0, 0, 1), DETECT_RESULT_FAILED);
    }
}

TEST(CountFtdiDevicesTest, LibraryStateDecidesTheCount)
{
    // An absent library is a normal state and gives 0, an unusable one gives -1. A failing device
    // list also counts as 0 here, whereas the same failure during classification makes the result
    // FAILED.
    const struct {
        const char* name;
        const char* script;
        int expected;
    } cases[] = {
        {"library absent counts as no device", "library absent\n", 0},
        {"library unusable is a probe error", "library unusable\n", -1},
        {"failing list counts as no device", "device type=0\nfail call=CreateDeviceList status=4\n", 0},
        {"two devices", "device type=0\ndevice type=5\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.script);
        EXPECT_EQ(CountFtdiDevices(f.session), c.expected);
    }
}

TEST(DetectRecordTest, TypeNamesCoverTheKnownChips)
{
    // Type 3 is a known number with the name UNKNOWN, which is distinct from NOT_FT_DEVICE. The
    // values 9 and 10 sit on either side of the end of the known types, and the largest 32-bit
    // value checks that a number far beyond them is handled too.
    EXPECT_STREQ(FtdiDeviceTypeName(0), "FT_DEVICE_232BM");
    EXPECT_STREQ(FtdiDeviceTypeName(3), "FT_DEVICE_UNKNOWN");
    EXPECT_STREQ(FtdiDeviceTypeName(9), "FT_DEVICE_X_SERIES");
    EXPECT_STREQ(FtdiDeviceTypeName(10), "NOT_FT_DEVICE");
    EXPECT_STREQ(FtdiDeviceTypeName(0xFFFFFFFF), "NOT_FT_DEVICE");
}

}  // namespace
}  // namespace detect
