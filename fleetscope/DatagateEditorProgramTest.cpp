// The Datagate editor as the user runs it: Fleetscope inside the manager's network namespace, a
// scripted Datagate (format 16, 320-byte replies, firmware 2.3, ten profiles) in the other, real
// clicks and keys through xdotool, the program's test-mode lines and the node's log read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "fleetscope/testsupport/ProgramTestKit.h"
#include "engines/testsupport/ScratchFolder.h"
#include "nodemanager/testkit/NodeTestNetwork.h"
#include "ui/testkit/OwnScreen.h"

namespace fleetscope {
namespace {

using netsvc::testing::BackgroundProgram;
using nodemanager::testing::LoggedDatagram;
using nodemanager::testing::NodeTestNetwork;
using nodemanager::testing::ScriptedNode;
using Clock = std::chrono::steady_clock;
using testing::ParseRect;
using testing::Quoted;
using testing::Rect;
using testing::Shell;
using testing::TakenWith;

constexpr int WAIT_MS = 15000;
constexpr const char* GATE_MAC = "00:50:C2:00:00:0C";

// Profile n of the scripted Datagate: its name, routes, ports and streams all told apart by n.
std::vector<uint8_t> GateProfile(int n, const std::string& name)
{
    std::vector<uint8_t> p(289, 0);
    std::copy(name.begin(), name.end(), p.begin());
    for (int r = 0; r < 8; ++r) {
        uint8_t* route = p.data() + 16 + 10 * r;
        route[0] = static_cast<uint8_t>(r);
        route[1] = 0xFF;
        route[2] = static_cast<uint8_t>(0x80 | r);
        route[3] = static_cast<uint8_t>(r % 4);
        route[4] = static_cast<uint8_t>(n);
        route[8] = static_cast<uint8_t>(r + 1);
    }
    for (int port = 0; port < 8; ++port) {
        uint8_t* q = p.data() + 96 + 13 * port;
        std::fill(q, q + 8, ' ');
        q[8] = 1;
        q[9] = 16;
        q[10] = 6;
        q[11] = static_cast<uint8_t>(n);
        q[12] = 2;
    }
    for (int s = 0; s < 8; ++s) {
        uint8_t* q = p.data() + 200 + 11 * s;
        std::fill(q, q + 8, ' ');
        q[8] = 2;
        q[9] = static_cast<uint8_t>(n * 10 + s);
    }
    return p;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

std::string ProfileName(int n)
{
    return "Show " + std::to_string(n);
}

// The Datagate's node of the script, with more fields after its profiles (ten unless told; a
// field given again in them takes the place of the first, as the script's reader takes it).
std::string GateScript(const std::string& more = "", int profileCount = 10)
{
    std::string profiles;
    for (int n = 0; n < profileCount; ++n)
        profiles += (n ? ", \"" : "\"") + Hex(GateProfile(n, ProfileName(n + 1))) + "\"";
    return std::string("{\"nodes\": [{\"mac\": \"") + GATE_MAC +
           "\", \"type\": 5, \"firmware\": 16, \"aux\": 3, \"firmware_major\": 2, \"name\": \"Gate\", "
           "\"active_profile\": 2, \"profiles\": [" +
           profiles + "]" + more + "}]}";
}

// A table case's name as its test's.
template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

class DatagateEditorTest : public testing::ProgramFixture {
protected:
    DatagateEditorTest() : ProgramFixture("datagate-editor", "dg") {}

    void Start(const std::string& script)
    {
        std::string error;
        ASSERT_TRUE(node.Start(network, scratch.Path(), script, &error)) << error;
        std::vector<std::string> args = network.Manager().ExecPrefix();
        args.push_back(std::string(std::getenv("BREVANTOR_BIN")) + "/Fleetscope");
        ASSERT_TRUE(program.Start(args, scratch.Path() + "/fleetscope.log"));
        ASSERT_TRUE(program.WaitForLog("place:clear:", WAIT_MS)) << program.Log();
    }
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::istringstream in(program.Log());
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        return lines;
    }
    std::string Last(const std::string& prefix) const
    {
        const std::vector<std::string> lines = Lines(prefix);
        return lines.empty() ? std::string() : lines.back().substr(prefix.size());
    }
    bool WaitFor(const std::string& prefix, std::size_t count, int ms = WAIT_MS) const
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Lines(prefix).size() < count) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    Rect Place(const std::string& name) const { return ParseRect(Last("place:" + name + ":")); }
    void Click(int x, int y) const
    {
        Shell("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    void Click(const Rect& r) const { Click(r.CentreX(), r.CentreY()); }
    bool KeysTo(const std::string& title, const std::string& keys) const
    {
        const std::string id = Shell("timeout 10 xdotool search --sync --onlyvisible --name " +
                                     Quoted("^" + title + "$") + " 2>/dev/null | tail -1");
        if (id.empty())
            return false;
        const std::string window = id.substr(0, id.find('\n'));
        return std::system(("xdotool windowfocus --sync " + window + " && xdotool key --delay 60 " + keys).c_str()) ==
               0;
    }
    // Answers the box of this caption with Return once its line is written.
    bool Answer(const std::string& boxLine, const std::string& caption)
    {
        return program.WaitForLog(boxLine, WAIT_MS) && KeysTo(caption, "Return");
    }
    // Types a path into the file chooser of this title and takes it.
    bool ChooseFile(const std::string& title, const std::string& path) const
    {
        if (!KeysTo(title, "ctrl+a"))
            return false;
        return std::system(
                   ("xdotool type --delay 30 " + Quoted(path) + " && sleep 0.3 && xdotool key Return").c_str()) == 0;
    }
    // Scrolls the editor's panel down until the control is inside the dialog, and gives its place.
    Rect ScrolledTo(const std::string& name)
    {
        const Rect dialog = Place("dg-dialog");
        for (int turn = 0; turn < 60; ++turn) {
            const Rect r = Place("dg-" + name);
            if (r.width > 0 && r.y + r.height < dialog.y + dialog.height - 5 && r.y > dialog.y)
                return r;
            const std::size_t before = Lines("datagate:scroll:").size();
            // Without --sync: the pointer does not move after the first turn, and --sync waits for a move.
            Shell("xdotool mousemove " + std::to_string(dialog.x + 660) + " " +
                  std::to_string(dialog.y + dialog.height / 2) + " click 5");
            WaitFor("datagate:scroll:", before + 1, 2000);
        }
        return Place("dg-" + name);
    }
    void OpenFrameMenu(const std::string& keys) const
    {
        const Rect list = Place("list");
        Click(list.x + 15, list.y - 17);
        std::system(("sleep 0.3; xdotool key --delay 80 " + keys).c_str());
    }
    void OpenOffline()
    {
        OpenFrameMenu("Right Right Down Return");
        ASSERT_TRUE(program.WaitForLog("datagate:open:offline:", WAIT_MS)) << program.Log();
        ASSERT_TRUE(BatchEndedAfter("place:dg-save:")) << program.Log();
    }
    std::size_t ProfilePolls() const
    {
        std::size_t polls = 0;
        for (const LoggedDatagram& d : TakenWith(node.Log(), "ESPP"))
            polls += d.bytes.size() == 13;
        return polls;
    }
    // Discovers, selects the Datagate (its ten profile polls fill the editor) and opens the editor.
    void OpenOnline()
    {
        Click(Place("discovery"));
        ASSERT_TRUE(WaitFor("row:", 1)) << program.Log();
        const std::string row = Last("row:0:");
        const Rect r = ParseRect(row.substr(row.rfind(':') + 1));
        // The frame takes no click until the discovery is over: clicked until the polls go out.
        const auto end = Clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (ProfilePolls() == 0 && Clock::now() < end) {
            Click(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_TRUE(WaitFor("datagate:lists:", 10)) << program.Log();
        Click(Place("configure"));
        // The general page's batch of places: every control's place is known once it has ended.
        ASSERT_TRUE(BatchEndedAfter("place:dg-activeLabel:")) << program.Log();
    }
    // Replaces the text of an entry by typing, until the entry is seen to hold it: on a loaded
    // machine a click can reach the dialog before its entry takes the focus.
    bool TypeInto(const std::string& place, const std::string& text)
    {
        const std::string held = "text:" + place + ":";
        for (int attempt = 0; attempt < 5; ++attempt) {
            Click(Place(place));
            std::system(("xdotool key --delay 60 ctrl+a && xdotool type --delay 40 -- " + Quoted(text)).c_str());
            const auto end = Clock::now() + std::chrono::milliseconds(3000);
            while (Clock::now() < end) {
                if (Last(held) == text)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return false;
    }
    // From the general page to the profile page, by the keyboard on the notebook's tabs.
    void ToProfilePage()
    {
        const Rect pages = Place("dg-pages");
        const std::size_t before = Lines("place:dg-save:").size();
        Click(pages.x + 40, pages.y + 18);
        std::system("xdotool key --delay 80 Right");
        ASSERT_TRUE(WaitFor("place:dg-save:", before + 1)) << program.Log();
        ASSERT_TRUE(BatchEndedAfter("place:dg-save:")) << program.Log();
    }
    // Waits until the place batch holding the last line of this prefix has been written whole.
    bool BatchEndedAfter(const std::string& prefix) const
    {
        const std::string end = "datagate:scroll:";
        for (const auto until = Clock::now() + std::chrono::milliseconds(WAIT_MS); Clock::now() < until;) {
            std::istringstream in(program.Log());
            bool seen = false, ended = false;
            for (std::string line; std::getline(in, line);) {
                if (line.compare(0, prefix.size(), prefix) == 0)
                    seen = true, ended = false;
                else if (seen && line.compare(0, end.size(), end) == 0)
                    ended = true;
            }
            if (ended)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Answers the count-th box of this line.
    bool AnswerNth(const std::string& boxLine, std::size_t count, const std::string& caption)
    {
        return WaitFor(boxLine, count) && KeysTo(caption, "Return");
    }
    // The rectangle as ImageMagick's crop geometry.
    static std::string CropOf(const Rect& r)
    {
        return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
               std::to_string(r.y);
    }
    // Looks at the screen until the colour shows inside the rectangle: a loaded machine paints
    // some time after the place line.
    bool Shows(const Rect& r, const std::string& colour, const std::string& shotName) const
    {
        const std::string shot = scratch.Path() + "/" + shotName + ".png";
        const std::string crop = CropOf(r);
        for (const auto end = Clock::now() + std::chrono::milliseconds(WAIT_MS); Clock::now() < end;) {
            Shell("import -window root " + shot);
            if (Shell("convert " + shot + " -crop " + crop + " +repage txt:- 2>/dev/null").find("#" + colour) !=
                std::string::npos)
                return true;
        }
        return false;
    }
    // Looks at the screen until each rectangle holds a dark pixel (text or a glyph on a light
    // control), bounded.
    bool DarkIn(const std::vector<Rect>& places, const std::string& shotName) const
    {
        const std::string shot = scratch.Path() + "/" + shotName + ".png";
        auto dark = [&](const Rect& r) {
            const std::string crop = CropOf(r);
            std::istringstream in(Shell("convert " + shot + " -crop " + crop + " +repage txt:- 2>/dev/null"));
            for (std::string line; std::getline(in, line);) {
                const std::size_t at = line.find("  #");
                if (at == std::string::npos || line.size() < at + 9)
                    continue;
                const int rgb = std::stoi(line.substr(at + 3, 6), nullptr, 16);
                if ((rgb >> 16) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 0x80)
                    return true;
            }
            return false;
        };
        for (const auto end = Clock::now() + std::chrono::milliseconds(WAIT_MS); Clock::now() < end;) {
            Shell("import -window root " + shot);
            if (std::all_of(places.begin(), places.end(), dark))
                return true;
        }
        return false;
    }
    std::string Read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(DatagateEditorTest, OfflineTheMenuOpensOnlyTheProfilePageAndSavesSlotZero)
{
    Start(GateScript(", \"silent\": true"));
    OpenOffline();
    EXPECT_EQ(Shell("xdotool search --onlyvisible --name OFFLINE getwindowname %@ 2>/dev/null"),
              "Datagate Configuration: OFFLINE MODE \n");
    EXPECT_EQ(Last("datagate:open:"), "offline:Profile Settings");
    EXPECT_TRUE(Lines("place:dg-store:").empty());
    EXPECT_TRUE(Lines("place:dg-profiles:").empty());
    const Rect dialog = Place("dg-dialog");
    EXPECT_EQ(dialog.width, 685);
    EXPECT_EQ(dialog.height, 705);

    Click(ScrolledTo("save"));
    ASSERT_TRUE(program.WaitForLog("file:Save Log File as ... :Offline.bin", WAIT_MS)) << program.Log();
    const std::string path = scratch.Path() + "/offline.bin";
    ASSERT_TRUE(ChooseFile("Save Log File as ... ", path));
    ASSERT_TRUE(
        Answer("box:information: Profile Saved : SUCCESS \\n Profile has been saved Succesfully", " Profile Saved "))
        << program.Log();
    const std::string saved = Read(path);
    ASSERT_EQ(saved.size(), 289u);
    EXPECT_EQ(saved.substr(0, 8), std::string("Offline\0", 8));

    // Closing rebuilds the main list: a discovery of four passes, two polls each.
    Click(ScrolledTo("close"));
    ASSERT_TRUE(program.WaitForLog("busy:", WAIT_MS)) << program.Log();
    ASSERT_TRUE(Answer("box:exclamation:No Device Found:", "No Device Found")) << program.Log();
    EXPECT_EQ(TakenWith(node.Log(), "ESPP").size(), 8u);
}

// A record with bytes no control shows: labels, reserved bytes, flag bits other than Force Update,
// an unlisted route source, refresh codes 0 and 200, break codes 5 and 250.
std::vector<uint8_t> UnusualProfile()
{
    std::vector<uint8_t> p = GateProfile(4, "Odd");
    p[16] = 0x10;
    p[96 + 10] = 0;
    p[96 + 13 + 10] = 200;
    p[96 + 9] = 5;
    p[96 + 13 + 9] = 250;
    std::copy_n("LABEL-01", 8, p.begin() + 96);
    p[200 + 10] = 0x5A;
    p[288] = 0xFE;
    return p;
}

TEST_F(DatagateEditorTest, OfflineALoadedFileIsSavedBackByteForByteAndAShortOneRefused)
{
    Start(GateScript(", \"silent\": true"));
    OpenOffline();
    const std::vector<uint8_t> odd = UnusualProfile();
    const std::string shortFile = scratch.Path() + "/short.bin";
    const std::string twoFile = scratch.Path() + "/two.bin";
    {
        std::ofstream(shortFile, std::ios::binary).write(reinterpret_cast<const char*>(odd.data()), 288);
        std::ofstream two(twoFile, std::ios::binary);
        two.write(reinterpret_cast<const char*>(odd.data()), 289);
        two.write(reinterpret_cast<const char*>(GateProfile(1, "Other").data()), 289);
    }
    Click(ScrolledTo("load"));
    ASSERT_TRUE(ChooseFile("Load Profile from .... ", shortFile));
    ASSERT_TRUE(Answer("box:exclamation:Error Loading Data :Corrupt Data / Incorrect File Loaded.\\n Try Again",
                       "Error Loading Data "))
        << program.Log();
    Click(Place("dg-load"));
    ASSERT_TRUE(ChooseFile("Load Profile from .... ", twoFile));
    ASSERT_TRUE(
        Answer("box:information: Profile Loaded : SUCCESS \\n Profile has been Loaded Succesfully", " Profile Loaded "))
        << program.Log();
    Click(Place("dg-save"));
    ASSERT_TRUE(program.WaitForLog("file:Save Log File as ... :Odd.bin", WAIT_MS)) << program.Log();
    const std::string saved = scratch.Path() + "/saved.bin";
    ASSERT_TRUE(ChooseFile("Save Log File as ... ", saved));
    ASSERT_TRUE(Answer("box:information: Profile Saved :", " Profile Saved ")) << program.Log();
    EXPECT_EQ(Read(saved), std::string(odd.begin(), odd.end()));
}

TEST_F(DatagateEditorTest, TheTenProfilePollsFillBothListsAndAStoreIsVerified)
{
    Start(GateScript(", \"own_address\": \"10.209.0.50\""));
    OpenOnline();
    std::string lists;
    for (int n = 1; n <= 10; ++n)
        lists += (n > 1 ? "|" : "") + std::to_string(n) + ": " + ProfileName(n);
    EXPECT_EQ(Last("datagate:lists:"), lists);
    EXPECT_EQ(Last("datagate:open:"), "online:General Settings|Profile Settings");
    EXPECT_EQ(Last("datagate:label:"), "Current Active Profile: [3] Show 3");
    // The node reported a backup server: its group is shown.
    EXPECT_TRUE(program.WaitForLog("place:dg-change:", WAIT_MS)) << program.Log();

    ToProfilePage();
    Click(ScrolledTo("store"));
    ASSERT_TRUE(Answer("box:information: Parameters Set : SUCCESS \\n Device Configuration Set Succesfully",
                       " Parameters Set "))
        << program.Log();
    const std::vector<LoggedDatagram> stores = TakenWith(node.Log(), "ESCP");
    ASSERT_EQ(stores.size(), 1u);
    const std::vector<uint8_t>& packet = stores[0].bytes;
    ASSERT_EQ(packet.size(), 319u);
    EXPECT_EQ(stores[0].port, 3333);
    EXPECT_EQ(packet[18], 1);
    EXPECT_EQ(packet[29], 2);
    EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 30, packet.end()), GateProfile(2, ProfileName(3)));
    // The store ends in a rediscovery.
    ASSERT_TRUE(program.WaitForLog("busy:", WAIT_MS)) << program.Log();
}

TEST_F(DatagateEditorTest, AStoreAnsweredWithAnotherProfileIsReportedAndTheSlotRestored)
{
    Start(GateScript(", \"reply_profile\": 5"));
    OpenOnline();
    // Every profile poll is answered with profile 6: it alone has a name, and it was counted ten times.
    EXPECT_NE(Last("datagate:lists:").find("|5: |6: Show 6|7: |8: |9: |10: "), std::string::npos);
    ToProfilePage();
    Click(ScrolledTo("store"));
    ASSERT_TRUE(Answer("box:exclamation:Configuration Warning: Set configuration Failed  \\n Could not verify Set "
                       "Configuration .. \\n Profile Not Saved",
                       "Configuration Warning"))
        << program.Log();
}

struct ActivationCase {
    const char* name;
    const char* more;  // the node's script fields
    const char* box;   // the box line after the wait
    const char* caption;
    const char* label;  // the active profile's label after it
};

class DatagateActivationTest : public DatagateEditorTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(DatagateActivationTest, OnlyAReplyCarryingTheProfileConfirmsIt)
{
    const ActivationCase& c = GetParam();
    Start(GateScript(c.more));
    OpenOnline();
    Click(Place("dg-generalProfiles"));
    std::system("sleep 0.3; xdotool key --delay 80 End Return");
    Click(Place("dg-activate"));
    ASSERT_TRUE(Answer(c.box, c.caption)) << program.Log();
    EXPECT_EQ(Last("datagate:label:"), c.label);
    const std::vector<LoggedDatagram> sent = TakenWith(node.Log(), "ESCP");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes[18], 0);
    EXPECT_EQ(sent[0].bytes[29], 9);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DatagateActivationTest,
    ::testing::Values(
        ActivationCase{"CarryingTheProfile", "",
                       "box:information:Configuration Saved: Activate Profile Changed  \\n Profile Saved successfully ",
                       "Configuration Saved", "Current Active Profile: [10] Show 10"},
        // The node keeps profile 3 and goes on answering with it.
        ActivationCase{"CarryingAnotherNumber", ", \"ignore\": [\"activate\"]",
                       "box:exclamation:Configuration Warning: Activate Profile Failed  \\n Could not verify "
                       "Configuration .. \\n Profile Not Saved",
                       "Configuration Warning", "Current Active Profile: [3] Show 3"}),
    CaseName<ActivationCase>);

struct AddressCase {
    const char* name;
    const char* field;  // the device address field typed into
    const char* typed;
    const char* box;
    const char* caption;
    std::vector<uint8_t> sent;  // bytes 6 to 9 of the packet; empty: nothing sent
};

class DatagateAddressTest : public DatagateEditorTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(DatagateAddressTest, TheStoreSendsTheNumbersReadOrNothing)
{
    const AddressCase& c = GetParam();
    Start(GateScript());
    OpenOnline();
    ASSERT_TRUE(TypeInto(c.field, c.typed)) << program.Log();
    ToProfilePage();
    Click(ScrolledTo("store"));
    ASSERT_TRUE(Answer(c.box, c.caption)) << program.Log();
    const std::vector<LoggedDatagram> sent = TakenWith(node.Log(), "ESCP");
    if (c.sent.empty()) {
        EXPECT_TRUE(sent.empty());
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin() + 6, sent[0].bytes.begin() + 10), c.sent);
}

const char* const INVALID_ADDRESS = "box:error:ERROR: INVALID IP Value. Please Reset ";

INSTANTIATE_TEST_SUITE_P(
    Fields, DatagateAddressTest,
    ::testing::Values(AddressCase{"BroadcastRefused", "dg-address3", "255", INVALID_ADDRESS, "ERROR", {}},
                      AddressCase{"AboveAByteRefused", "dg-address3", "256", INVALID_ADDRESS, "ERROR", {}},
                      // Read as 10, the node's own first number: no reboot, and the store is verified.
                      AddressCase{"SpaceBeforeSentAsItsNumber",
                                  "dg-address0",
                                  " 10",
                                  "box:information: Parameters Set : SUCCESS \\n Device Configuration Set Succesfully",
                                  " Parameters Set ",
                                  {10, 209, 0, 2}}),
    CaseName<AddressCase>);

TEST_F(DatagateEditorTest, ANewAddressAsksForARebootAndRediscoversWithoutVerifying)
{
    Start(GateScript());
    OpenOnline();
    ASSERT_TRUE(TypeInto("dg-address3", "7")) << program.Log();
    ToProfilePage();
    // Counted before the store: the discovery after the wait may have begun by the time the
    // wait's line is read.
    const std::size_t busy = Lines("busy:").size();
    Click(ScrolledTo("store"));
    ASSERT_TRUE(Answer("box:exclamation:Please reboot : IP Change Detected", "Please reboot ")) << program.Log();
    ASSERT_TRUE(program.WaitForLog("progress:Updating Device List: Resynchronizing", WAIT_MS)) << program.Log();
    EXPECT_EQ(Last("progress:").substr(Last("progress:").rfind(':') + 1), "5000");
    // 5,000 steps of a sleep and a dispatch each come before the discovery: minutes on a loaded
    // machine, seconds on a quiet one; the bound only ends a failure.
    ASSERT_TRUE(WaitFor("busy:", busy + 1, 180000)) << program.Log();
    const std::vector<LoggedDatagram> sent = TakenWith(node.Log(), "ESCP");
    ASSERT_EQ(sent.size(), 1u);
    // No verification: the profile is not asked back.
    EXPECT_EQ(ProfilePolls(), 10u);
}

std::string ListOf(int count, const std::function<std::string(int)>& name)
{
    std::string lists;
    for (int n = 1; n <= count; ++n)
        lists += (n > 1 ? "|" : "") + std::to_string(n) + ": " + name(n);
    return lists;
}

struct OpeningCase {
    const char* name;
    const char* more;  // the node's script fields
    int profileCount;  // profiles the node holds
    const char* label;
    bool named;  // the lists show the ten names; else ten empty entries
    const char* firmware;
};

class DatagateOpeningTest : public DatagateEditorTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(DatagateOpeningTest, TheEditorShowsWhatTheNodeReported)
{
    const OpeningCase& c = GetParam();
    Start(GateScript(c.more, c.profileCount));
    OpenOnline();
    EXPECT_EQ(Last("datagate:label:"), c.label);
    EXPECT_EQ(Last("datagate:lists:"), ListOf(10, [&](int n) { return c.named ? ProfileName(n) : std::string(); }));
    EXPECT_EQ(Last("datagate:firmware:"), c.firmware);
    if (Last("datagate:firmware:").find(":disabled:") == std::string::npos)
        return;
    // A click on the disabled button is taken before the typing after it: once the typing has
    // landed, nothing has been sent and no wait begun.
    Click(Place("dg-activate"));
    ASSERT_TRUE(TypeInto("dg-deviceName", "Gate")) << program.Log();
    EXPECT_TRUE(Lines("progress:").empty());
    EXPECT_TRUE(TakenWith(node.Log(), "ESCP").empty());
}

constexpr const char* FIRMWARE_23 = "Firmware Version: 2.3:enabled: ";

INSTANTIATE_TEST_SUITE_P(
    Nodes, DatagateOpeningTest,
    ::testing::Values(
        OpeningCase{"ActiveProfileOutOfRange", ", \"active_profile\": 255", 10, "Current Active Profile: [0]  None",
                    true, FIRMWARE_23},
        // Every poll answered with profile 10: the eleventh slot takes it, both lists stay empty
        // and the count rises with each reply; the label, of active profile 10, reads the slot.
        OpeningCase{"ProfileTenFillsTheEleventhSlot", ", \"reply_profile\": 10, \"active_profile\": 10", 11,
                    "Current Active Profile: [11] Show 11", false, FIRMWARE_23},
        OpeningCase{"FirmwareBeforeActivation", ", \"aux\": 1", 10, "Current Active Profile: [3] Show 3", true,
                    "Firmware Version: 2.1:disabled:Note: To change active profiles using FSU, you must upgrade to "
                    "v2.2 or later Firmware "}),
    CaseName<OpeningCase>);

struct RefusedFileCase {
    const char* name;
    int length;  // bytes of two whole records written; negative: a FIFO
};

class DatagateRefusedFileTest : public DatagateEditorTest, public ::testing::WithParamInterface<RefusedFileCase> {};

TEST_P(DatagateRefusedFileTest, TheCorruptFileBoxAndTheSlotAsItWas)
{
    const RefusedFileCase& c = GetParam();
    Start(GateScript(", \"silent\": true"));
    OpenOffline();
    const std::string file = scratch.Path() + "/refused.bin";
    if (c.length < 0) {
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else {
        std::vector<uint8_t> two = GateProfile(7, "Seven");
        const std::vector<uint8_t> second = GateProfile(8, "Eight");
        two.insert(two.end(), second.begin(), second.end());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(two.data()), c.length);
    }
    const std::string saveLine = "file:Save Log File as ... :Offline.bin";
    const std::string savedBox = "box:information: Profile Saved :";
    const std::string before = scratch.Path() + "/before.bin", after = scratch.Path() + "/after.bin";
    Click(ScrolledTo("save"));
    ASSERT_TRUE(WaitFor(saveLine, 1)) << program.Log();
    ASSERT_TRUE(ChooseFile("Save Log File as ... ", before));
    ASSERT_TRUE(AnswerNth(savedBox, 1, " Profile Saved ")) << program.Log();

    Click(Place("dg-load"));
    ASSERT_TRUE(program.WaitForLog("file:Load Profile from .... :", WAIT_MS)) << program.Log();
    ASSERT_TRUE(ChooseFile("Load Profile from .... ", file));
    ASSERT_TRUE(Answer("box:exclamation:Error Loading Data :Corrupt Data / Incorrect File Loaded.\\n Try Again",
                       "Error Loading Data "))
        << program.Log();
    EXPECT_TRUE(Lines("box:information: Profile Loaded :").empty());

    Click(Place("dg-save"));
    ASSERT_TRUE(WaitFor(saveLine, 2)) << program.Log();
    ASSERT_TRUE(ChooseFile("Save Log File as ... ", after));
    ASSERT_TRUE(AnswerNth(savedBox, 2, " Profile Saved ")) << program.Log();
    EXPECT_EQ(Read(after).size(), 289u);
    EXPECT_EQ(Read(after), Read(before));
}

INSTANTIATE_TEST_SUITE_P(Files, DatagateRefusedFileTest,
                         ::testing::Values(RefusedFileCase{"Empty", 0}, RefusedFileCase{"OneByteOver", 290},
                                           RefusedFileCase{"Fifo", -1}),
                         CaseName<RefusedFileCase>);

struct ScreenCase {
    int width;
    int height;
    int dialogHeight;  // the scrolled panel's height (the screen's less 35, at most 700) and 5
};

// Each on an X server of that size, started by the test.
class DatagateScreenTest : public DatagateEditorTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    std::unique_ptr<ui::testing::OwnXServer> screen;
    std::string shownBefore;

    void TearDown() override
    {
        program.Stop();
        ::setenv("DISPLAY", shownBefore.c_str(), 1);
        screen.reset();
    }
};

TEST_P(DatagateScreenTest, TheEditorIsCentredItsLabelGreenAndItsPanelScrollsInSteps)
{
    const ScreenCase& c = GetParam();
    shownBefore = std::getenv("DISPLAY");
    screen = std::make_unique<ui::testing::OwnXServer>(c.width, c.height);
    ASSERT_FALSE(screen->Display().empty());
    ::setenv("DISPLAY", screen->Display().c_str(), 1);
    Start(GateScript());
    OpenOnline();
    const Rect dialog = Place("dg-dialog");
    EXPECT_EQ(dialog.width, 685);
    EXPECT_EQ(dialog.height, c.dialogHeight);
    EXPECT_EQ(dialog.x, (c.width - 685) / 2);
    EXPECT_EQ(dialog.y, (c.height - c.dialogHeight) / 2);
    const Rect label = Place("dg-activeLabel");
    ASSERT_GT(label.width, 0);
    EXPECT_TRUE(Shows(label, "25BD0F", "label"));

    // The profile page fits the dialog's width with its spin controls at the toolkit's smallest
    // size or wider: no sideways scrolling, the last column inside the page.
    ToProfilePage();
    const Rect pages = Place("dg-pages");
    EXPECT_LE(pages.x + pages.width, dialog.x + dialog.width);
    const Rect last = Place("dg-route1outputStart");
    EXPECT_GE(last.width, 58);
    EXPECT_LE(last.x + last.width, pages.x + pages.width);
    // A spin control shows its digits and both its buttons inside its place: the break length
    // (100, between its limits) with its minus and plus drawn enabled.
    const Rect spin = Place("dg-port1breakLength");
    ASSERT_GE(spin.width, 58);
    const int button = 16, middle = spin.y + spin.height / 2 - 3;
    EXPECT_TRUE(DarkIn({Rect{spin.x + 2, middle, 20, 6}, Rect{spin.x + spin.width - 2 * button, middle, button, 6},
                        Rect{spin.x + spin.width - button, middle, button - 2, 6}},
                       "spin"));
    const Rect close = ScrolledTo("close");
    EXPECT_GT(close.y, dialog.y);
    EXPECT_LT(close.y + close.height, dialog.y + dialog.height);
    for (const std::string& line : Lines("datagate:scroll:")) {
        const std::string at = line.substr(line.find(':', std::string("datagate:").size()) + 1);
        EXPECT_EQ(std::stoi(at.substr(0, at.find(','))), 0) << line;
        EXPECT_EQ(std::stoi(at.substr(at.find(',') + 1)) % 5, 0) << line;
    }
    // A control given less room than the toolkit's smallest size (a spin control narrower than
    // its theme, a group's frame before its page is sized) makes it complain at each layout.
    const std::string log = program.Log();
    EXPECT_EQ(log.find("Gtk-CRITICAL"), std::string::npos) << log;
    EXPECT_EQ(log.find("Gtk-WARNING"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Screens, DatagateScreenTest,
                         ::testing::Values(ScreenCase{1280, 800, 705}, ScreenCase{1440, 900, 705},
                                           ScreenCase{1280, 1024, 705}, ScreenCase{1920, 1080, 705},
                                           ScreenCase{1024, 600, 570}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

struct BackupCase {
    const char* name;
    const char* reported;  // the node's backup server
    const char* field;     // the backup field typed into; null: nothing typed
    const char* typed;
    const char* box;
    std::vector<uint8_t> sent;  // bytes 19 to 22 of the packet; empty: nothing sent
};

class DatagateBackupTest : public DatagateEditorTest, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(DatagateBackupTest, ChangeSendsTheCheckedServer)
{
    const BackupCase& c = GetParam();
    Start(GateScript(std::string(", \"own_address\": \"") + c.reported + "\""));
    OpenOnline();
    ASSERT_TRUE(program.WaitForLog("place:dg-change:", WAIT_MS)) << program.Log();
    if (c.field) {
        ASSERT_TRUE(TypeInto(c.field, c.typed)) << program.Log();
    }
    Click(Place("dg-change"));
    const std::string caption = c.sent.empty() ? "ERROR" : " Updated Config ";
    ASSERT_TRUE(Answer(c.box, caption)) << program.Log();
    const std::vector<LoggedDatagram> sent = TakenWith(node.Log(), "ESCP");
    if (c.sent.empty()) {
        EXPECT_TRUE(sent.empty());
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes[18], 2);
    EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin() + 19, sent[0].bytes.begin() + 23), c.sent);
}

const char* const BACKUP_CHANGED = "box:information: Updated Config : SUCCESS \\n Backup IP Changed Succesfully";

INSTANTIATE_TEST_SUITE_P(
    Servers, DatagateBackupTest,
    ::testing::Values(
        BackupCase{"BroadcastAddressAccepted", "10.209.0.50", "dg-backup3", "255", BACKUP_CHANGED, {10, 209, 0, 255}},
        BackupCase{"DisabledSendsZero", "0.0.0.0", nullptr, nullptr, BACKUP_CHANGED, {0, 0, 0, 0}},
        BackupCase{"NegativeRefused",
                   "10.209.0.50",
                   "dg-backup0",
                   "-1",
                   "box:error:ERROR: Invalid Backup IP Value. Please Reset ",
                   {}}),
    CaseName<BackupCase>);

}  // namespace
}  // namespace fleetscope
