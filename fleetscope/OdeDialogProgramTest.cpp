// The ODE dialog as the user runs it: Fleetscope in the manager's network namespace, scripted ODEs
// in the other that take the settings (or leave some, or fall silent, or move to a new address at
// their reset), entries typed and choices scrolled by xdotool, the boxes answered by keys, the wire
// read back from the node's log and a capture on the manager's link, and the screen at the places
// the dialog gives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engines/testsupport/ScratchFolder.h"
#include "fleetscope/testsupport/ProgramTestKit.h"
#include "nodemanager/testkit/NodeTestNetwork.h"

namespace fleetscope {
namespace {

using netsvc::testing::BackgroundProgram;
using nodemanager::testing::CapturedDatagram;
using nodemanager::testing::LoggedDatagram;
using nodemanager::testing::NodeCapture;
using nodemanager::testing::NodeTestNetwork;
using nodemanager::testing::ScriptedNode;
using testing::ParseRect;
using testing::Quoted;
using testing::Rect;
using testing::Shell;
using testing::TakenWith;

constexpr int WAIT_MS = 20000;
// A save ends with a 7 s rediscovery wait, an address change adds 10,000 steps of 1 ms before it.
constexpr int SAVE_MS = 60000;
constexpr int RESTART_MS = 240000;
constexpr const char* DIALOG = " ODE Configuration ";
constexpr const char* SUCCESS = "box:information: Parameters Set : SUCCESS \\n Device Configuration Set Succesfully";
constexpr const char* FAILED =
    "box:exclamation:Config Error: ERROR \\n Could not verify Set Configuration \\n\\n\\n  Reason: ";
constexpr const char* INVALID = "box:error:ERROR: INVALID IP Value. Please Reset ";

// An Art-Net ODE of this firmware: "Stage", subnet 1 universe 2, output DMX, refresh code 100.
std::string Ode(int firmware, const std::string& more = "")
{
    return "{\"mac\": \"00:50:C2:00:00:0A\", \"type\": 4, \"name\": \"Stage\", \"firmware\": " +
           std::to_string(firmware) +
           ", \"aux\": 255, \"protocol\": 1, \"universe\": 18, \"port_direction\": 1, \"refresh\": 100" + more + "}";
}

std::vector<LoggedDatagram> Settings(const std::vector<LoggedDatagram>& log)
{
    return TakenWith(log, "ESCP");
}

std::string Magic(const CapturedDatagram& d)
{
    return d.payload.size() < 4 ? "" : std::string(d.payload.begin(), d.payload.begin() + 4);
}

class OdeDialogProgramTest : public testing::ProgramFixture {
protected:
    OdeDialogProgramTest() : ProgramFixture("fleetscope-ode", "od") {}

    void StartNodes(const std::vector<std::string>& nodes)
    {
        std::string script = "{\"nodes\": [";
        for (std::size_t i = 0; i < nodes.size(); ++i)
            script += (i ? ", " : "") + nodes[i];
        std::string error;
        ASSERT_TRUE(node.Start(network, scratch.Path(), script + "]}", &error)) << error;
    }
    std::vector<std::string> Lines(const std::string& prefix) const { return testing::LogLines(program.Log(), prefix); }
    bool WaitForLines(const std::string& prefix, std::size_t count, int ms = WAIT_MS) const
    {
        return testing::PollUntil([&] { return Lines(prefix).size() >= count; }, ms);
    }
    Rect Place(const std::string& name) const { return testing::PlaceOf(Lines("place:"), name); }
    void Click(const Rect& r, int button = 1) const
    {
        Shell("xdotool mousemove " + std::to_string(r.CentreX()) + " " + std::to_string(r.CentreY()) + " click " +
              std::to_string(button));
    }
    // A new box line beginning with line, answered with Return (again while the box still shows);
    // true once the box has gone.
    bool Answer(const std::string& line, const std::string& caption, std::size_t seen, int ms = WAIT_MS) const
    {
        return WaitForLines(line, seen + 1, ms) && Dismiss(caption);
    }
    static bool Dismiss(const std::string& caption)
    {
        // The box line comes before the box shows.
        if (!testing::PollUntil([&] { return testing::WindowShows(caption); }, WAIT_MS))
            return false;
        for (int attempt = 0; attempt < 4; ++attempt) {
            testing::KeysToWindow(caption, "Return");
            if (testing::PollUntil([&] { return !testing::WindowShows(caption); }, 3000))
                return true;
        }
        return false;
    }
    // Without a window manager a closed box leaves the input focus nowhere: the dialog takes it
    // back before each click.
    // Raised as well as focused: a click goes by screen place, and a window the dialog opened (the
    // test sender) may stand over the button.
    static void FocusDialog()
    {
        Shell("xdotool search --onlyvisible --name " + Quoted(std::string("^") + DIALOG + "$") +
              " windowraise windowfocus --sync 2>/dev/null");
    }
    // Launched, a discovery run, the first row selected and "Configure ..." until the dialog shows.
    void OpenDialog(std::size_t rows = 1)
    {
        std::vector<std::string> args = network.Manager().ExecPrefix();
        args.push_back(std::string(std::getenv("BREVANTOR_BIN")) + "/Fleetscope");
        ASSERT_TRUE(program.Start(args, scratch.Path() + "/fleetscope.log"));
        ASSERT_TRUE(program.WaitForLog("place:clear:", WAIT_MS)) << program.Log();
        Click(Place("discovery"));
        ASSERT_TRUE(WaitForLines("discovered:", 1)) << program.Log();
        ASSERT_TRUE(WaitForLines("row:", rows)) << program.Log();
        SelectFirstRow();
        ReopenDialog();
    }
    // After a discovery has ended: the row the lowest MAC takes.
    void SelectFirstRow()
    {
        const std::size_t before = Lines("selected:").size();
        bool selected = false;
        for (int attempt = 0; attempt < 4 && !selected; ++attempt) {
            const std::string row = Lines("row:0:").back();
            Click(ParseRect(row.substr(row.rfind(':') + 1)));
            selected = WaitForLines("selected:", before + 1, 3000);
        }
        ASSERT_TRUE(selected) << program.Log();
    }
    void ReopenDialog()
    {
        const std::size_t before = Lines("place:ode-dialog:").size();
        bool shown = false;
        // A click while the selection still holds the commands is not taken: clicked again.
        for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
            Click(Place("configure"));
            shown = WaitForLines("place:ode-dialog:", before + 1, 4000);
        }
        ASSERT_TRUE(shown) << program.Log();
    }
    // Replaces an entry's text by typing, until the dialog reports it.
    void Type(const std::string& entry, const std::string& text)
    {
        const std::string line = "text:ode:" + entry + ":" + text;
        bool landed = false;
        for (int attempt = 0; attempt < 4 && !landed; ++attempt) {
            const std::size_t before = Lines(line).size();
            FocusDialog();
            Click(Place(entry));
            std::string keys = "xdotool key --delay 40 ctrl+a BackSpace";
            if (!text.empty())
                keys += " && xdotool type --delay 40 " + Quoted(text);
            std::system(keys.c_str());
            landed = testing::PollUntil(
                [&] {
                    const auto lines = Lines("text:ode:" + entry + ":");
                    return Lines(line).size() > before && !lines.empty() && lines.back() == line;
                },
                3000);
        }
        ASSERT_TRUE(landed) << entry << " " << text << "\n" << program.Log();
    }
    void TypeAddress(const std::string& prefix, const std::array<std::string, 4>& octets)
    {
        for (std::size_t i = 0; i < octets.size(); ++i)
            Type(prefix + std::to_string(i), octets[i]);
    }
    // Scrolls over a choice (4 up, 5 down) until it reports the position.
    void Scroll(const std::string& choice, int button, int position)
    {
        const std::string line = "ode:choice:" + choice + ":" + std::to_string(position);
        bool landed = false;
        for (int attempt = 0; attempt < 4 && !landed; ++attempt) {
            FocusDialog();
            Click(Place(choice), button);
            landed = WaitForLines(line, 1, 3000);
        }
        ASSERT_TRUE(landed) << line << "\n" << program.Log();
    }
    // Clicks a dialog button until what it starts shows (a box, a busy window).
    void Press(const std::string& button, const std::string& shows)
    {
        const std::size_t before = Lines(shows).size();
        bool taken = false;
        for (int attempt = 0; attempt < 4 && !taken; ++attempt) {
            FocusDialog();
            Click(Place(button));
            taken = WaitForLines(shows, before + 1, 4000);
        }
        ASSERT_TRUE(taken) << button << "\n" << program.Log();
    }
    void ShowTab(int tab)
    {
        const std::string name = "ode-tab" + std::to_string(tab);
        const std::size_t before = Lines("place:ode-dialog:").size();
        bool shown = false;
        for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
            FocusDialog();
            Click(Place(name));
            shown = WaitForLines("place:ode-dialog:", before + 1, 3000);
        }
        ASSERT_TRUE(shown) << name << "\n" << program.Log();
    }
    // "Save Config" until what it starts shows, then to its verdict (past the tips of a discovery
    // that found nothing); the verdict's box line.
    // An empty verdict when none came: the test fails then, but goes on to its end and stops what
    // it started.
    std::string SaveToVerdict(const std::string& shows = "busy:", int ms = SAVE_MS)
    {
        std::size_t boxes = Lines("box:").size();
        Press("ode-save", shows);
        if (!WaitForLines("box:", boxes + 1, ms)) {
            ADD_FAILURE() << "no verdict\n" << program.Log();
            return "";
        }
        if (Lines("box:").back().find("box:exclamation:No Device Found:") == 0) {
            boxes = Lines("box:").size();
            EXPECT_TRUE(Dismiss("No Device Found"));
            if (!WaitForLines("box:", boxes + 1, WAIT_MS)) {
                ADD_FAILURE() << "no verdict after the tips\n" << program.Log();
                return "";
            }
        }
        const std::string verdict = Lines("box:").back();
        EXPECT_TRUE(Dismiss(verdict.find(SUCCESS) == 0 ? " Parameters Set " : "Config Error"));
        return verdict;
    }
};

struct SaveCase {
    int firmware;
    std::size_t length;
    uint8_t payloadLow, section;
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << "firmware " << c.firmware;
}

class SaveFormTest : public OdeDialogProgramTest, public ::testing::WithParamInterface<SaveCase> {};

// Unchanged settings go out three times in the form the firmware takes, with the node's own
// refresh code (100 opens as position 4, whose own code would be 111), then 7 s before the polls
// and the verdict.
TEST_P(SaveFormTest, SavingUnchangedSendsTheFirmwaresFormAndVerifies)
{
    const SaveCase c = GetParam();
    StartNodes({Ode(c.firmware)});
    OpenDialog();
    EXPECT_NE(Lines("ode:state:").back().find(c.firmware > 23 ? ":extended=1:" : ":extended=0:"), std::string::npos);
    NodeCapture capture;
    std::string error;
    ASSERT_TRUE(capture.Start(network, NodeTestNetwork::MANAGER_LINK, scratch.Path(), &error)) << error;
    EXPECT_EQ(SaveToVerdict(), SUCCESS);
    EXPECT_EQ(Lines("busy:Saving Parameters and refreshing Device List \\n... Please wait ...").size(), 1u);
    const auto sent = Settings(node.Log());
    ASSERT_EQ(sent.size(), 3u);
    for (const LoggedDatagram& d : sent) {
        ASSERT_EQ(d.bytes.size(), c.length);
        EXPECT_EQ(d.bytes[16], 0);
        EXPECT_EQ(d.bytes[17], c.payloadLow);
        EXPECT_EQ(d.bytes[18], c.section);
        EXPECT_EQ(std::string(d.bytes.begin() + 19, d.bytes.begin() + 24), "Stage");
        EXPECT_EQ(d.bytes[41], 18);
        if (c.length == 45) {
            EXPECT_EQ(d.bytes[42], 100);
        }
    }
    EXPECT_TRUE(TakenWith(node.Log(), "ESZZ").empty());
    EXPECT_TRUE(Lines("progress:").empty());
    std::vector<CapturedDatagram> all;
    ASSERT_TRUE(capture.Stop(3, all, &error)) << error;
    double settingsAt = -1, pollAt = -1;
    for (const CapturedDatagram& d : all) {
        if (d.source != NodeTestNetwork::MANAGER_ADDRESS)
            continue;
        if (Magic(d) == "ESCP" && settingsAt < 0)
            settingsAt = d.time;
        if (Magic(d) == "ESPP" && settingsAt >= 0 && pollAt < 0)
            pollAt = d.time;
    }
    ASSERT_GE(settingsAt, 0);
    ASSERT_GE(pollAt, 0);
    EXPECT_GE(pollAt - settingsAt, 7.0);
    EXPECT_LT(pollAt - settingsAt, 9.0);
}

INSTANTIATE_TEST_SUITE_P(Firmware, SaveFormTest,
                         ::testing::Values(SaveCase{24, 45, 0x1B, 5}, SaveCase{23, 42, 0x18, 1}),
                         [](const auto& info) { return "Firmware" + std::to_string(info.param.firmware); });

struct ReasonCase {
    const char* name;
    std::string more;    // the node's script fields
    const char* entry;   // a name typed, or null
    const char* choice;  // a choice scrolled down one, or null
    int button, position;
    const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReasonTest : public OdeDialogProgramTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ReasonTest, TheFirstFieldTheNodeDidNotTakeIsTheReason)
{
    const ReasonCase c = GetParam();
    StartNodes({Ode(24, c.more)});
    OpenDialog();
    if (c.entry)
        Type("ode-name", c.entry);
    if (c.choice)
        Scroll(c.choice, c.button, c.position);
    EXPECT_EQ(SaveToVerdict(), std::string(FAILED) + c.reason);
    if (c.entry) {
        const auto sent = Settings(node.Log());
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(std::string(sent[0].bytes.begin() + 19, sent[0].bytes.begin() + 39),
                  std::string(c.entry).substr(0, 19) + std::string(1, '\0'));
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, ReasonTest,
                         ::testing::Values(ReasonCase{"LongName", "", "ABCDEFGHIJKLMNOPQRST", nullptr, 0, 0,
                                                      " Node Name Incorrect. "},
                                           ReasonCase{"Universe", ", \"ignore\": [\"universe\"]", nullptr,
                                                      "ode-universe", 5, 3, " Node Universe Incorrect. "},
                                           ReasonCase{"Protocol", ", \"ignore\": [\"protocol\"]", nullptr,
                                                      "ode-protocol", 4, 0, " Node Protocol Incorrect. "},
                                           ReasonCase{"PortDirection", ", \"ignore\": [\"port_direction\"]", nullptr,
                                                      "ode-port", 5, 2, " Node Port Direction Incorrect. "},
                                           ReasonCase{"Silent", ", \"silent_after_config\": true", nullptr, nullptr, 0,
                                                      0, " Node did not Reply. "}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
    const char* name;
    std::array<std::string, 4> octets;
    std::array<uint8_t, 4> wire;
    const char* verdict;  // null: success
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddressChangeTest : public OdeDialogProgramTest, public ::testing::WithParamInterface<AddressCase> {};

// What the check read is what goes out: " 10" and "12abc" leave as 10 and 12, and the node, reset
// 444 ms later, answers from there.
TEST_P(AddressChangeTest, ANewAddressRestartsTheNodeAndIsVerified)
{
    const AddressCase c = GetParam();
    StartNodes({Ode(24)});
    OpenDialog();
    TypeAddress("ode-ip", c.octets);
    NodeCapture capture;
    std::string error;
    ASSERT_TRUE(capture.Start(network, NodeTestNetwork::MANAGER_LINK, scratch.Path(), &error)) << error;
    // The restart's progress counts 10,000 steps of a millisecond, each shown: on a loaded machine
    // it alone takes a minute or more.
    const std::string verdict = SaveToVerdict("progress:Restarting ODE:", RESTART_MS);
    EXPECT_EQ(verdict, c.verdict ? std::string(FAILED) + c.verdict : std::string(SUCCESS));
    EXPECT_FALSE(Lines("progress:Restarting ODE:").empty());
    const auto sent = Settings(node.Log());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin() + 6, sent[0].bytes.begin() + 10),
              std::vector<uint8_t>(c.wire.begin(), c.wire.end()));
    std::vector<CapturedDatagram> all;
    ASSERT_TRUE(capture.Stop(4, all, &error)) << error;
    double settingsAt = -1, resetAt = -1;
    for (const CapturedDatagram& d : all) {
        if (d.source != NodeTestNetwork::MANAGER_ADDRESS)
            continue;
        if (Magic(d) == "ESCP" && settingsAt < 0)
            settingsAt = d.time;
        if (Magic(d) == "ESZZ" && resetAt < 0)
            resetAt = d.time;
    }
    ASSERT_GE(settingsAt, 0);
    ASSERT_GE(resetAt, 0);
    EXPECT_GE(resetAt - settingsAt, 0.4);
    EXPECT_LE(resetAt - settingsAt, 0.6);
    if (!c.verdict) {
        char address[32];
        std::snprintf(address, sizeof address, "|%d.%d.%d.%d|", c.wire[0], c.wire[1], c.wire[2], c.wire[3]);
        EXPECT_NE(Lines("row:").back().find(address), std::string::npos) << Lines("row:").back();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressChangeTest,
    ::testing::Values(AddressCase{"SameNetwork", {"10", "209", "0", "9"}, {10, 209, 0, 9}, nullptr},
                      AddressCase{"ReadAsChecked", {" 10", "209", "0", "12abc"}, {10, 209, 0, 12}, nullptr},
                      AddressCase{"OtherNetwork", {"192", "168", "5", "9"}, {192, 168, 5, 9}, " Node did not Reply. "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OdeDialogProgramTest, AnAddressNoNodeCanTakeIsRefusedAndNothingIsSent)
{
    StartNodes({Ode(24)});
    OpenDialog();
    const std::array<std::string, 4> refused[] = {
        {"127", "0", "1", "2"}, {"127", "1", "0", "2"},  {"127", "1", "1", "0"}, {"127", "1", "1", "1"},
        {"224", "0", "0", "1"}, {"10", "0", "0", "255"}, {"", "209", "0", "2"}};
    for (const auto& octets : refused) {
        SCOPED_TRACE(octets[0] + "." + octets[1] + "." + octets[2] + "." + octets[3]);
        TypeAddress("ode-ip", octets);
        const std::size_t boxes = Lines(INVALID).size();
        Press("ode-save", INVALID);
        ASSERT_TRUE(Answer(INVALID, "ERROR", boxes));
    }
    EXPECT_TRUE(Settings(node.Log()).empty());
    EXPECT_TRUE(Lines("busy:").size() == 1u);  // the opening discovery's only
}

// The refresh change at firmware 23 sends the 20-byte form with the node's own code while the
// choice is untouched, and the chosen position's code once moved; then a 4 s rediscovery.
TEST_F(OdeDialogProgramTest, TheRefreshChangeSendsTheNodesCodeUntilTheChoiceMoves)
{
    StartNodes({Ode(23)});
    OpenDialog();
    EXPECT_NE(Lines("ode:state:").back().find(":refresh=4/1:"), std::string::npos) << Lines("ode:state:").back();
    Press("ode-refresh-button", "busy:");
    ASSERT_TRUE(WaitForLines("discovered:", 2, WAIT_MS)) << program.Log();
    SelectFirstRow();
    ReopenDialog();
    // Position 4 to 10 by scrolling down six times.
    for (int position = 5; position <= 10; ++position)
        Scroll("ode-refresh", 5, position);
    Press("ode-refresh-button", "busy:");
    ASSERT_TRUE(WaitForLines("discovered:", 3, WAIT_MS)) << program.Log();
    std::vector<uint8_t> codes;
    for (const LoggedDatagram& d : Settings(node.Log())) {
        ASSERT_EQ(d.bytes.size(), 20u);
        EXPECT_EQ(d.bytes[18], 4);
        if (d.port == 3330)
            codes.push_back(d.bytes[19]);
    }
    EXPECT_EQ(codes, (std::vector<uint8_t>{100, 38}));
}

TEST_F(OdeDialogProgramTest, DisablingAllPluginsSendsTheNoneCode)
{
    StartNodes({Ode(20, ", \"aux\": 4")});
    OpenDialog();
    EXPECT_NE(Lines("ode:state:").back().find(":pages=2:extended=0:"), std::string::npos);
    EXPECT_NE(Lines("ode:state:").back().find(":plugin=4:active=Active Plugin: HTP Extend,  RDM Plugin :"),
              std::string::npos);
    ShowTab(1);
    Press("ode-disable", "busy:Disabling Plugin and refreshing Device List");
    ASSERT_TRUE(WaitForLines("discovered:", 2, WAIT_MS)) << program.Log();
    const auto sent = Settings(node.Log());
    ASSERT_EQ(sent.size(), 2u);  // 3330 to 3330 and 3333 to 3330
    for (const LoggedDatagram& d : sent) {
        ASSERT_EQ(d.bytes.size(), 19u);
        EXPECT_EQ(d.bytes[18], 0xFF);
        EXPECT_EQ(d.port, 3330);
    }
}

TEST_F(OdeDialogProgramTest, AnInvalidMergeSourceIsRefusedAndTheDetourGoesOutLessOne)
{
    StartNodes({Ode(20, ", \"aux\": 2, \"merge\": \"01000000"
                        "0ad10007"
                        "0ad10008"
                        "00000000"
                        "00000000"
                        "00010000\"")});
    OpenDialog();
    EXPECT_NE(Lines("ode:state:").back().find(":pages=3:"), std::string::npos);
    ShowTab(2);
    Type("ode-a0", "300");
    const std::size_t boxes = Lines("box:error:Input Error:[Source A]").size();
    Press("ode-merge-save", "box:error:Input Error:[Source A] \\nInvalid IP Address entered \\n\\nPlease Reset ... ");
    ASSERT_TRUE(Answer("box:error:Input Error:[Source A]", "Input Error", boxes));
    EXPECT_TRUE(Settings(node.Log()).empty());
}

TEST_F(OdeDialogProgramTest, TheDetourStartsGoOutCountedFromZero)
{
    StartNodes({Ode(20, ", \"aux\": 3")});
    OpenDialog();
    ShowTab(2);
    Type("ode-listen", "100");
    Type("ode-send", "200");
    Press("ode-detour-save", "busy:Updating Values and refreshing Device List");
    ASSERT_TRUE(WaitForLines("discovered:", 2, WAIT_MS)) << program.Log();
    const auto sent = Settings(node.Log());
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent[0].bytes.size(), 27u);
    EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin() + 19, sent[0].bytes.end()),
              (std::vector<uint8_t>{0x63, 0, 0, 0, 0xc7, 0, 0, 0}));
}

// The merge verification takes only the configured node's reply: another ODE answering first with
// another record shows nothing and leaves the mark for the configured node's, which shows the box.
TEST_F(OdeDialogProgramTest, TheMergeCheckWaitsForTheConfiguredNodesReply)
{
    const std::string merge = ", \"aux\": 2, \"merge\": \"010000000ad100070ad10008000000000000000000010000\"";
    const std::string other = "{\"mac\": \"00:50:C2:00:00:0B\", \"type\": 4, \"name\": \"Other\", \"firmware\": 20, "
                              "\"protocol\": 1, \"aux\": 2, \"merge\": \"02000000" +
                              std::string(40, '0') + "\"}";
    // The other node first in the script: it answers each poll first.
    StartNodes({other, Ode(20, merge)});
    OpenDialog(2);
    ASSERT_NE(Lines("row:0:").back().find("|Stage|"), std::string::npos) << Lines("row:0:").back();
    ShowTab(2);
    Press("ode-merge-save", "busy:Saving Merge Values and refreshing Device List");
    const std::string box = "box:information: Parameters Set : SUCCESS \\n Merge Configuration Set Succesfully";
    ASSERT_TRUE(Answer(box, " Parameters Set ", 0)) << program.Log();
    ASSERT_TRUE(WaitForLines("discovered:", 2)) << program.Log();
    EXPECT_EQ(Lines(box).size(), 1u);
    const auto sent = Settings(node.Log());
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent[0].bytes.size(), 43u);
    EXPECT_EQ(sent[0].bytes[15], 0x0A);
    EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin() + 19, sent[0].bytes.begin() + 27),
              (std::vector<uint8_t>{1, 0, 0, 0, 10, 209, 0, 7}));
}

// "SEND Art-Net ..." opens the test sender at the node's address; "Update Firmware ..." ends the
// dialog for the firmware update's chooser, and closing that rediscovers.
TEST_F(OdeDialogProgramTest, TheSenderOpensAtTheNodeAndTheUpdateChoosesAnImage)
{
    StartNodes({Ode(24)});
    OpenDialog();
    Press("ode-artnet", "fader");
    EXPECT_EQ(Lines("fader1:opened:"), std::vector<std::string>{"fader1:opened:Artnet: Send DMX 512 :10.209.0.2"});
    ASSERT_TRUE(testing::PollUntil([] { return testing::WindowShows("Artnet: Send DMX 512 "); }, WAIT_MS));
    Press("ode-firmware", "chooser:Load Firmware File ..");
    ASSERT_TRUE(testing::PollUntil([] { return testing::WindowShows("Load Firmware File .."); }, WAIT_MS));
    EXPECT_FALSE(testing::WindowShows(DIALOG));
    ASSERT_TRUE(testing::KeysToWindow("Load Firmware File ..", "Escape"));
    ASSERT_TRUE(WaitForLines("discovered:", 2)) << program.Log();
}

// An ESP node at universe 255 opens with none chosen (the fill offers 0 to 254) and saving it
// unchanged sends 255 again; a protocol switch puts subnet and universe on their first entries,
// and back on ESP all 256 universes are offered.
TEST_F(OdeDialogProgramTest, AnEspUniverseBeyondTheFilledListIsKeptAndOfferedAfterASwitch)
{
    StartNodes({Ode(24, ", \"protocol\": 0, \"universe\": 255")});
    OpenDialog();
    EXPECT_NE(Lines("ode:state:").back().find(":protocol=0:subnet=-1/0:universe=-1/255:"), std::string::npos)
        << Lines("ode:state:").back();
    EXPECT_EQ(SaveToVerdict(), SUCCESS);
    const auto sent = Settings(node.Log());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].bytes[40], 0);
    EXPECT_EQ(sent[0].bytes[41], 255);
    SelectFirstRow();
    ReopenDialog();
    Scroll("ode-protocol", 5, 1);
    EXPECT_NE(Lines("ode:state:").back().find(":protocol=1:subnet=0/1:universe=0/16:"), std::string::npos)
        << Lines("ode:state:").back();
    const std::size_t esp = Lines("ode:choice:ode-protocol:0").size();
    bool back = false;
    for (int attempt = 0; attempt < 4 && !back; ++attempt) {
        FocusDialog();
        Click(Place("ode-protocol"), 4);
        back = WaitForLines("ode:choice:ode-protocol:0", esp + 1, 3000);
    }
    ASSERT_TRUE(back) << program.Log();
    EXPECT_NE(Lines("ode:state:").back().find(":protocol=0:subnet=0/0:universe=0/256:"), std::string::npos)
        << Lines("ode:state:").back();
}

struct FormCase {
    int firmware;
    std::string more;
    const char* state;  // what the fill's state line holds
    bool extended;
};

void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << "firmware " << c.firmware;
}

class FormTest : public OdeDialogProgramTest, public ::testing::WithParamInterface<FormCase> {};

// The pages and rows by firmware, the dialog centred on the screen, the blue sources label where
// it shows.
TEST_P(FormTest, TheFirmwareDecidesThePagesAndRows)
{
    const FormCase c = GetParam();
    StartNodes({Ode(c.firmware, c.more)});
    OpenDialog();
    EXPECT_NE(Lines("ode:state:").back().find(c.state), std::string::npos) << Lines("ode:state:").back();
    // Only firmware 23 changes its refresh rate alone.
    EXPECT_NE(Lines("ode:state:").back().find(":refresh=4/0:"), std::string::npos) << Lines("ode:state:").back();
    const Rect dialog = Place("ode-dialog");
    int width = 0, height = 0;
    std::sscanf(Shell("xdotool getdisplaygeometry").c_str(), "%d %d", &width, &height);
    EXPECT_NEAR(dialog.x + dialog.width / 2.0, width / 2.0, 2.0);
    EXPECT_NEAR(dialog.y + dialog.height / 2.0, height / 2.0, 2.0);
    EXPECT_EQ(Place("ode-htp").width > 0, c.extended);
    if (!c.extended)
        return;
    const Rect label = Place("ode-sources");
    const std::string png = scratch.Path() + "/form.png";
    const bool blue = testing::PollUntil(
        [&] {
            Shell("import -window root " + png);
            return Shell("convert " + png + " -crop " + std::to_string(label.width) + "x" +
                         std::to_string(label.height) + "+" + std::to_string(label.x) + "+" + std::to_string(label.y) +
                         " +repage txt:- 2>/dev/null")
                       .find("#0000C8") != std::string::npos;
        },
        WAIT_MS);
    EXPECT_TRUE(blue);
}

INSTANTIATE_TEST_SUITE_P(Firmware, FormTest,
                         ::testing::Values(FormCase{14, "", ":pages=1:extended=0:", false},
                                           FormCase{20, ", \"aux\": 2", ":pages=3:extended=0:", false},
                                           FormCase{24, "", ":pages=2:extended=1:", true}),
                         [](const auto& info) { return "Firmware" + std::to_string(info.param.firmware); });

}  // namespace
}  // namespace fleetscope
