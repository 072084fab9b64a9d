// Fleetscope as the user runs it: the program started inside the manager's network namespace on
// the test's own display, the scripted nodes in the other namespace, real clicks and keys through
// xdotool, the program's test-mode lines and the screen read back.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "fleetscope/testsupport/ProgramTestKit.h"
#include "engines/testsupport/ScratchFolder.h"
#include "nodemanager/NodeProtocol.h"
#include "nodemanager/testkit/NodeTestNetwork.h"
#include "ui/testkit/OwnScreen.h"

namespace fleetscope {
namespace {

using netsvc::testing::BackgroundProgram;
using nodemanager::testing::CapturedDatagram;
using nodemanager::testing::LoggedDatagram;
using nodemanager::testing::NodeCapture;
using nodemanager::testing::NodeTestNetwork;
using nodemanager::testing::ScriptedNode;
using Clock = std::chrono::steady_clock;
using testing::ParseRect;
using testing::Quoted;
using testing::Rect;
using testing::Shell;
using testing::TakenWith;

// Every wait here is for a state that comes: the limit only bounds a failure, and on a loaded
// machine the node's answers and the program's fills can take far longer than on a quiet one.
constexpr int WAIT_MS = 60000;

// A node of the script: {"mac": ..., "type": ..., more fields}.
std::string ScriptNode(const char* mac, int type, const std::string& more = "")
{
    // The extra fields are pasted in as they are, so they must begin with a comma: type 4 with ",
    // \"silent\": true" ends as "type": 4, "silent": true}. Nothing is escaped, which is why
    // quotes in the extra text are the caller's task.
    return std::string("{\"mac\": \"") + mac + "\", \"type\": " + std::to_string(type) + more + "}";
}

// Joins the nodes with commas into the one JSON object that the scripted node process reads. No
// comma follows the last node, and an empty list gives {"nodes": []}.
std::string Script(const std::vector<std::string>& nodes)
{
    std::string script = "{\"nodes\": [";
    for (std::size_t i = 0; i < nodes.size(); ++i)
        script += (i ? ", " : "") + nodes[i];
    return script + "]}";
}

// Drives the program and reads it back through its log. The usual order is StartNodes,
// LaunchShown, Discover, WaitForRows, then clicks on the rectangles the log names. The log is the
// shared state behind Lines, Rows and Place, and it grows for the whole run. A test therefore
// counts the lines of a kind before it acts and waits for one more, instead of waiting for a line
// that may already stand there.
class FleetscopeProgramTest : public testing::ProgramFixture {
protected:
    FleetscopeProgramTest() : ProgramFixture("fleetscope", "fs") {}
    std::string display;

    void SetUp() override
    {
        ProgramFixture::SetUp();
        // A skip or fatal failure in the base's SetUp returns only from that function, so it is
        // asked for here. Going on would build a string from DISPLAY, which may be unset then, and
        // a null pointer is not allowed there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Kept because a test on screens of its own overwrites DISPLAY in this process and has to
        // put it back.
        display = std::getenv("DISPLAY");
    }
    // A recording xdg-open first on PATH: each page the program opens is a line of this file.
    std::string RecordBrowser()
    {
        // The record does not exist until the first page is opened. Call this before the launch:
        // the program gets its PATH when it starts, and a later change in this process would not
        // reach it.
        const std::string bin = scratch.Path() + "/bin", record = scratch.Path() + "/browser.txt";
        ::mkdir(bin.c_str(), 0700);
        // The quoted "$@" writes all the arguments of one call on one line, and >> appends, so the
        // number of lines is the number of pages opened.
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$@\" >> " << record << "\n";
        ::chmod((bin + "/xdg-open").c_str(), 0700);
        ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
        return record;
    }
    static std::vector<std::string> FileLines(const std::string& path)
    {
        // A file that is not there gives no lines, which lets callers poll a record that has yet
        // to be created.
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string LogPath() const { return scratch.Path() + "/fleetscope.log"; }
    void StartNodes(const std::vector<std::string>& nodes)
    {
        std::string error;
        ASSERT_TRUE(node.Start(network, scratch.Path(), Script(nodes), &error)) << error;
    }
    bool Launch(BackgroundProgram& p, const std::vector<std::string>& arguments, const std::string& log)
    {
        // The command is the namespace's prefix, then the program's path, then its own arguments.
        // Without the prefix the program would run in the test's network namespace and would not
        // see the link to the nodes.
        std::vector<std::string> args = network.Manager().ExecPrefix();
        args.push_back(std::string(std::getenv("BREVANTOR_BIN")) + "/Fleetscope");
        args.insert(args.end(), arguments.begin(), arguments.end());
        return p.Start(args, log);
    }
    // Starts the program and waits until its windows are in place.
    void LaunchShown(const std::vector<std::string>& arguments = {})
    {
        // The wait is for a control of the main panel, so it suits a start that asks nothing. With
        // several links the interface choice comes first and holds the panel back; such tests call
        // Launch and answer the choice themselves.
        ASSERT_TRUE(Launch(program, arguments, LogPath()));
        ASSERT_TRUE(program.WaitForLog("place:clear:", WAIT_MS)) << program.Log();
    }
    // Reads the log anew at each call and returns the matching lines in the order written, from
    // the program's start on. Results are cumulative: back() is the newest line, and size() does
    // not shrink while the run lasts.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        std::istringstream in(program.Log());
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        return lines;
    }
    // Waits until at least count lines begin with prefix.
    bool WaitForLines(const std::string& prefix, std::size_t count, int ms = WAIT_MS) const
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        // At least count, as the program may write several lines between two looks. If one "busy:"
        // line stands before a click, the caller asks for two; asking for one would succeed at
        // once, whatever the click did.
        while (Lines(prefix).size() < count) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    Rect Place(const std::string& name) const
    {
        const std::vector<std::string> lines = Lines("place:" + name + ":");
        // "place:" and the colon after the name are seven characters, so for "clear" the first 12
        // are cut and the numbers remain. The last line counts because a control may be placed
        // again. A name never written gives an empty rectangle, hence the waits for place lines
        // before clicks.
        return lines.empty() ? Rect{} : ParseRect(lines.back().substr(7 + name.size()));
    }
    // The rows of the last refresh: text of the row and its rectangle.
    std::map<int, std::pair<std::string, Rect>> Rows() const
    {
        std::map<int, std::pair<std::string, Rect>> rows;
        for (const std::string& line : Lines("row:")) {
            // The text is taken between the first colon after the index and the last colon of the
            // line, so it may hold colons itself, as a node named like a web address does. In
            // "row:2:a|b:10,20,300,18" a is 5 and b is 9, which gives "a|b"; atoi stops at the
            // colon and reads 2. A later line for the same index replaces the earlier one.
            const std::size_t a = line.find(':', 4), b = line.rfind(':');
            rows[std::atoi(line.c_str() + 4)] = {line.substr(a + 1, b - a - 1), ParseRect(line.substr(b + 1))};
        }
        return rows;
    }
    void Click(int x, int y, int button = 1) const
    {
        Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
    }
    void Click(const Rect& r, int button = 1) const { Click(r.CentreX(), r.CentreY(), button); }
    // Keys to the window of this exact title, once it shows.
    bool KeysTo(const std::string& title, const std::string& keys) const { return testing::KeysToWindow(title, keys); }
    bool TypeTo(const std::string& title, const std::string& text) const
    {
        // Ctrl+A selects what the entry already holds, so the typing replaces it rather than
        // adding to it. It also waits for the window, as the typing that follows goes to whatever
        // has the focus.
        if (!KeysTo(title, "ctrl+a"))
            return false;
        // Return accepts the entry, and && sends it only after the text was typed without an
        // error.
        return std::system(("xdotool type --delay 40 " + Quoted(text) + " && xdotool key Return").c_str()) == 0;
    }
    // Opens File and takes its n-th entry (1: firmware recovery, 2: recovery).
    void FileMenuEntry(int n) const
    {
        const Rect list = Place("list");
        // The menu bar stands above the panel's list: "File" is its first title.
        Click(list.x + 15, list.y - 17);
        std::string keys;
        // An opened menu has no entry marked, so the first Down marks the first entry: n = 2 sends
        // "Down Down Return". The pause before the keys gives the menu time to open.
        for (int i = 0; i < n; ++i)
            keys += " Down";
        std::system(("sleep 0.3; xdotool key --delay 80" + keys + " Return").c_str());
    }
    // A recovery reply (ESFR) from the nodes' side: a Vevadezir Mini (type 18) of this MAC that
    // needs its firmware (state 2).
    bool SendUpdateNeeded(const std::string& macHex)
    {
        // The datagram has 14 bytes: four of magic, six of MAC, the type as two bytes with the
        // high one first (0012 is 18), a zero byte and the state. macHex is 12 digits without
        // colons. It goes to the manager's address at port 3330.
        const std::string esfr = "import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
                                 "s.sendto(bytes.fromhex('45534652' + '" +
                                 macHex + "' + '0012' + '00' + '02'), ('10.209.0.1', 3330))";
        // Sent from the nodes' namespace, so that it arrives over the link like a real reply and
        // the row lists the nodes' address, 10.209.0.2.
        std::vector<std::string> send = network.Nodes().ExecPrefix();
        send.insert(send.end(), {"/usr/bin/python3", "-c", esfr});
        return netsvc::testing::RunProgram(send) == 0;
    }
    // Help, "Troubleshooting Tips ...".
    void HelpMenuTips() const
    {
        // "Help" is the last title: from "File", across the others.
        const Rect list = Place("list");
        Click(list.x + 15, list.y - 17);
        // Three Rights lead from "File" to the fourth title, and Down marks the first entry of its
        // menu.
        std::system("sleep 0.3; xdotool key --delay 80 Right Right Right Down Return");
    }
    void Discover()
    {
        // Returns once the discovery has begun, not when it has ended. Callers that need the
        // result wait for rows, and those that need the commands back wait for the "discovered:"
        // line or try their click again.
        const std::size_t before = Lines("busy:").size();
        Click(Place("discovery"));
        ASSERT_TRUE(WaitForLines("busy:", before + 1)) << program.Log();
    }
    // Waits until a discovery has listed count rows (its refresh writes them).
    bool WaitForRows(std::size_t count) const
    {
        const auto end = Clock::now() + std::chrono::milliseconds(WAIT_MS);
        // Both the number and the highest index are asked for: three rows means that row 2 is
        // there too. Rows of an earlier discovery still count here, so a test that waits for a
        // second list counts "row:" lines instead.
        while (Rows().size() < count || !Rows().count(static_cast<int>(count) - 1)) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string Screenshot(const std::string& name) const
    {
        // Takes the whole screen that DISPLAY names at the moment. The same name overwrites the
        // earlier picture, which the loops that shoot until a repaint rely on.
        const std::string path = scratch.Path() + "/" + name + ".png";
        Shell("import -window root " + path);
        return path;
    }
};

// The colours of a rectangle of a screenshot, as ImageMagick writes them ("#RRGGBB").
std::string PixelsOf(const std::string& png, const Rect& r)
{
    // The geometry is width x height + x + y, so a 30 by 18 rectangle at 10,20 is cropped with
    // "30x18+10+20". The txt: output has a line for each pixel, with its colour in it.
    return Shell("convert " + png + " -crop " + std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                 std::to_string(r.x) + "+" + std::to_string(r.y) + " +repage txt:- 2>/dev/null");
}

TEST_F(FleetscopeProgramTest, OneLinkIsTakenWithoutAChoiceAndNamedInTheStatusBar)
{
    LaunchShown();
    EXPECT_TRUE(Lines("choice:").empty());
    EXPECT_EQ(Lines("status:1:"), std::vector<std::string>{"status:1: FSU Client IP: 10.209.0.1"});
    // The whole output is compared, spaces and line end included, so the test also fails when a
    // second visible window carries the name.
    EXPECT_EQ(Shell("xdotool search --onlyvisible --name Fleetscope getwindowname %@ 2>/dev/null"),
              " ZENODAR  Fleetscope [1.93] \n");
}

TEST_F(FleetscopeProgramTest, SafeModeAsksNothingAndShowsABlankAddress)
{
    // The link is up here as in the test before, yet the address stays blank: the line ends with
    // two spaces, the one after the colon and the blank itself.
    LaunchShown({"-single"});
    EXPECT_TRUE(Lines("choice:").empty());
    EXPECT_EQ(Lines("status:1:"), std::vector<std::string>{"status:1: FSU Client IP:  "});
}

TEST_F(FleetscopeProgramTest, ASecondInstanceIsToldOfTheConflictAndEnds)
{
    // The first instance has to be completely up before the second starts; otherwise either of
    // them could be the one that meets the conflict.
    LaunchShown();
    BackgroundProgram second;
    // A log of its own keeps the second program's lines apart from those that Lines and Place read
    // for the first.
    const std::string log = scratch.Path() + "/second.log";
    ASSERT_TRUE(Launch(second, {}, log));
    ASSERT_TRUE(second.WaitForLog("box:error:ERROR: FSU Can't Connect", WAIT_MS)) << second.Log();
    ASSERT_TRUE(KeysTo("ERROR", "Return"));
    EXPECT_GE(second.Wait(WAIT_MS), 0) << second.Log();
    // No place line at all: the second instance laid out no controls before it ended.
    EXPECT_EQ(second.Log().find("place:"), std::string::npos);
}

// Whether a rectangle of the screenshot holds a pixel of exactly this colour.
bool Holds(const std::string& pixels, const std::string& colour)
{
    // The colour is given without its # and in capitals, as ImageMagick writes it, because the
    // search is exact. One pixel of the pure colour is enough, so softened letter edges do not
    // matter, and a pixel written with an alpha part after the six digits matches too.
    return pixels.find("#" + colour) != std::string::npos;
}

TEST_F(FleetscopeProgramTest, DiscoveryPollsFourTimesAndListsTheNodesInMacOrder)
{
    // The script names the nodes in another order than their MAC addresses: 07:12:35, 07:12:34,
    // 00:FF:FF. A list in order of arrival or of the script would therefore not pass as sorted.
    StartNodes({ScriptNode("00:50:C2:07:12:35", 4, ", \"name\": \"Stage\", \"firmware\": 43"),
                ScriptNode("00:50:C2:07:12:34", 4, ", \"name\": \"Needs update\", \"protocol\": 4"),
                ScriptNode("00:50:C2:00:FF:FF", 4, ", \"name\": \"Foyer\", \"firmware\": 30")});
    LaunchShown();
    NodeCapture capture;
    std::string error;
    // The capture starts before the click, as the first poll goes out at the beginning of the
    // discovery and the times are measured from it.
    ASSERT_TRUE(capture.Start(network, NodeTestNetwork::MANAGER_LINK, scratch.Path(), &error)) << error;
    Discover();
    EXPECT_EQ(Lines("busy:").back(), "busy:Looking for connected ZENODAR Devices  \\nPlease wait ... ");
    ASSERT_TRUE(WaitForRows(3)) << program.Log();
    const auto rows = Rows();
    EXPECT_EQ(rows.at(0).first, "Zedu RUV Arurovuz|10.209.0.2|Foyer|0050C200FFFF|0000FF");
    EXPECT_EQ(rows.at(1).first, "Zedu RUV Arurovuz|10.209.0.2|Needs update|0050C2071234|FF0000");
    EXPECT_EQ(rows.at(2).first, "Zedu RUV Arurovuz|10.209.0.2|Stage|0050C2071235|0000FF");

    std::vector<CapturedDatagram> all;
    // Eight is four passes with two polls each, one to either port.
    ASSERT_TRUE(capture.Stop(8, all, &error)) << error;
    std::vector<CapturedDatagram> polls;
    for (const CapturedDatagram& d : all)
        if (d.source == NodeTestNetwork::MANAGER_ADDRESS && d.payload.size() >= 4 &&
            std::string(d.payload.begin(), d.payload.begin() + 4) == "ESPP")
            polls.push_back(d);
    ASSERT_EQ(polls.size(), 8u);
    // Steps over the polls in pairs: the even one goes to port 3333 and its partner to 3330, about
    // 125 ms later. The lower bound of 120 ms leaves a little for the clock, the upper one of 300
    // ms room for a busy machine.
    for (std::size_t i = 0; i < polls.size(); i += 2) {
        SCOPED_TRACE("pass " + std::to_string(i / 2));
        EXPECT_EQ(polls[i].payload.size(), 5u);
        EXPECT_EQ(polls[i].dstPort, 3333);
        EXPECT_EQ(polls[i + 1].dstPort, 3330);
        EXPECT_GE(polls[i + 1].time - polls[i].time, 0.120);
        EXPECT_LT(polls[i + 1].time - polls[i].time, 0.300);
    }
    // Three passes of 125 + 555 ms between the first poll and the last.
    EXPECT_GE(polls.back().time - polls.front().time, 3 * 0.680 + 0.125 - 0.02);
    EXPECT_LT(polls.back().time - polls.front().time, 3.5);

    // The row's text in its colour: red for the node that needs its firmware, blue otherwise.
    const std::string shot = Screenshot("discovery");
    for (const auto& [index, row] : rows) {
        SCOPED_TRACE("row " + std::to_string(index));
        const std::string pixels = PixelsOf(shot, row.second);
        // The row's text ends with its colour as six digits. Both colours are then looked for, so
        // a row drawn in neither, or in both, fails as well.
        const bool red = row.first.substr(row.first.size() - 6) == "FF0000";
        EXPECT_EQ(Holds(pixels, "FF0000"), red);
        EXPECT_EQ(Holds(pixels, "0000FF"), !red);
    }
}

TEST_F(FleetscopeProgramTest, WithoutAnswerTheTipsNameTheVendorsSite)
{
    // The site is written to the registry before the program starts, so the box must show a value
    // that came from there and not a built-in one. The assertion on the exit code keeps a failed
    // write from looking like a wrong text.
    ASSERT_EQ(std::system(("\"$BREVANTOR_BIN/bvreg\" write " +
                           Quoted("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion") +
                           " NodeVendorWebSite sz http://vendor.invalid >/dev/null")
                              .c_str()),
              0);
    // A node that is there but silent: the polls reach it and no reply comes, which is the case
    // the tips are for.
    StartNodes({ScriptNode("00:50:C2:00:00:01", 4, ", \"silent\": true")});
    LaunchShown();
    Discover();
    ASSERT_TRUE(program.WaitForLog("box:exclamation:No Device Found:\\n \t\t TROUBLESHOOTING TIPS:-", WAIT_MS))
        << program.Log();
    EXPECT_NE(Lines("box:").back().find("(check on http://vendor.invalid) and supports FSU"), std::string::npos);
    EXPECT_TRUE(KeysTo("No Device Found", "Return"));
    EXPECT_TRUE(Rows().empty());
}

TEST_F(FleetscopeProgramTest, WithTheLinkDownNothingIsPolledAndTheUserIsWarned)
{
    StartNodes({ScriptNode("00:50:C2:00:00:01", 4)});
    LaunchShown();
    // The link goes down only after the start, since the program needs the interface and its
    // address when it chooses them. What is tested is the check made at the discovery itself.
    ASSERT_TRUE(network.Manager().Ip({"link", "set", NodeTestNetwork::MANAGER_LINK, "down"}));
    Discover();
    ASSERT_TRUE(
        program.WaitForLog("box:exclamation:Warning: No Valid Ethernet Connection detected : FSU could not", WAIT_MS))
        << program.Log();
    EXPECT_TRUE(KeysTo("Warning: No Valid Ethernet Connection detected ", "Return"));
    // The node's log is read after the box has been answered, when a poll of this discovery would
    // have gone out already.
    EXPECT_TRUE(TakenWith(node.Log(), "ESPP").empty());
}

TEST_F(FleetscopeProgramTest, ALateNodeShowsWithTheNextRecoveryReply)
{
    StartNodes({ScriptNode("00:50:C2:00:00:01", 4, ", \"name\": \"On time\""),
                ScriptNode("00:50:C2:00:00:02", 4, ", \"name\": \"Late\", \"reply_delay_ms\": 2800")});
    LaunchShown();
    Discover();
    ASSERT_TRUE(WaitForRows(1)) << program.Log();
    ASSERT_TRUE(WaitForLines("row:", 1));
    // Exactly one row line: the late node must not be in the list yet, or the rest of the test
    // would show nothing.
    EXPECT_EQ(Lines("row:").size(), 1u);
    // The scripted node answers in turn: the late node's first answer comes 2.8 s after the first
    // poll, once the discovery is over. An ESFR of a node nobody listed then refreshes the table.
    ASSERT_TRUE(node.WaitForSent(2, WAIT_MS));
    ASSERT_TRUE(SendUpdateNeeded("0050C2000003"));
    // The status line with the time of the update marks the refresh, so the rows are read after
    // it.
    ASSERT_TRUE(WaitForLines("status:0:", 1)) << program.Log();
    const auto rows = Rows();
    // The refresh lists three nodes: the prompt one, the late one whose reply was taken without
    // being shown, and the one from the recovery reply just sent.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at(1).first, "Zedu RUV Arurovuz|10.209.0.2|Late|0050C2000002|0000FF");
    // Compared from the first bar on, which leaves out the type's name. The node gave no name of
    // its own, and the red colour says that it needs its firmware.
    EXPECT_EQ(rows.at(2).first.substr(rows.at(2).first.find('|')),
              "|10.209.0.2|Firmware Update Reqd.|0050C2000003|FF0000");
    // The time differs at each run, so just the length is compared: a date of this form has 24
    // characters whatever the day.
    EXPECT_EQ(Lines("status:0:").back().size(), std::string("status:0:Updated: Wed Dec 16 13:26:06 2026").size());
}

std::string Ode(const char* mac, const std::string& more = "")
{
    // The common ODE of these tests. Firmware 43 appears as "4.3" in the information and menu
    // lines that the tests expect, so changing it here breaks those texts. Extra fields begin with
    // a comma, as for ScriptNode.
    return ScriptNode(mac, 4, ", \"name\": \"Stage ODE\", \"firmware\": 43, \"aux\": 255" + more);
}

TEST_F(FleetscopeProgramTest, ClearingTheListEndsTheSelection)
{
    StartNodes({Ode("00:50:C2:00:00:01")});
    LaunchShown();
    Discover();
    ASSERT_TRUE(WaitForRows(1)) << program.Log();
    const Rect row = Rows().at(0).second;
    // The left click selects the node. The information line and then the "selected:" line are
    // awaited before the right click, whose menu belongs to the selected node.
    Click(row);
    ASSERT_TRUE(WaitForLines("info:0000FF:ZENODAR ODE Firmware Version: 4.3", 1)) << program.Log();
    ASSERT_TRUE(WaitForLines("selected:", 1));
    Click(row, 3);
    ASSERT_TRUE(WaitForLines("menu:", 1)) << program.Log();
    EXPECT_EQ(Lines("menu:").back(), "menu:ZENODAR ODE v4.3   :Reset Output");
    // Closes the popup menu; while it is open it would take the click on the clear button for
    // itself.
    std::system("xdotool key Escape");

    Click(Place("clear"));
    // "Recovery ..." now offers the type choice: no selected record is read.
    FileMenuEntry(2);
    ASSERT_TRUE(WaitForLines("choice:Recovery:", 1)) << program.Log();
    // An "ask:" line is the wizard's question about a selected node. That there is none shows that
    // the wizard no longer sees a selection.
    EXPECT_TRUE(Lines("ask:").empty());
    ASSERT_TRUE(KeysTo("Recovery", "Escape"));

    // A recovery reply lists a node again at the old row: nobody chose it, so the wizard still
    // asks which device to recover rather than offering to reset that one.
    ASSERT_TRUE(SendUpdateNeeded("0050C2000009"));
    ASSERT_TRUE(WaitForLines("status:0:", 1)) << program.Log();
    FileMenuEntry(2);
    // The second choice line of this run, since the first one from before still stands in the log.
    ASSERT_TRUE(WaitForLines("choice:Recovery:", 2)) << program.Log();
    ASSERT_TRUE(KeysTo("Recovery", "Escape"));
    EXPECT_TRUE(Lines("ask:").empty());
    // ESZZ is the packet that resets a node; none may have reached it through all of this.
    EXPECT_TRUE(TakenWith(node.Log(), "ESZZ").empty());
}

TEST_F(FleetscopeProgramTest, TheInformationTextOpensOnlyTheSelectedNodesOwnPage)
{
    const std::string browser = RecordBrowser();
    // The first node has an unsupported type and a name that looks like a web address. It is told
    // of in the information text but gets no row, so row 0 below is the second node.
    StartNodes({ScriptNode("00:50:C2:00:00:01", 16, ", \"name\": \"http://x.invalid\""),
                ScriptNode("00:50:C2:00:00:02", 21, ", \"name\": \"Rezovudi\"")});
    LaunchShown();
    Discover();
    ASSERT_TRUE(WaitForRows(1)) << program.Log();
    ASSERT_TRUE(WaitForLines("info:0000FF: FSU received a POLL reply from an unsupported", 1)) << program.Log();
    EXPECT_NE(Lines("info:").back().find("Device Type - 16 , Device Name: http://x.invalid"), std::string::npos);
    // The name stands at the end of the second line: click along it.
    const Rect info = Place("info");
    // Clicks every 20 pixels, because the exact place of the name depends on the font. At least
    // one click should hit it, and none may open a page.
    for (int x = info.x + 300; x < info.x + info.width - 10; x += 20)
        Click(x, info.y + 27);
    // The Rezovudi's own page, on the first line of its text.
    Click(Rows().at(0).second);
    ASSERT_TRUE(WaitForLines("info:0000FF:Please point your web browser to http://10.209.0.2", 1)) << program.Log();
    // Stops at the first page opened, so that a link wider than one step of 15 pixels is not
    // opened twice. The pause after each click gives the browser script time to write its line.
    for (int x = info.x + 230; x < info.x + 340 && FileLines(browser).empty(); x += 15) {
        Click(x, info.y + 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (FileLines(browser).empty() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // One line and no more: the node's own address was opened once, and the address in the other
    // node's name was not opened by the clicks before.
    EXPECT_EQ(FileLines(browser), std::vector<std::string>{"http://10.209.0.2"});
}

TEST_F(FleetscopeProgramTest, ADiscoveryTakesNoCommandUntilItEnds)
{
    StartNodes({Ode("00:50:C2:00:00:01")});
    LaunchShown();
    Discover();
    // Both clicks land while the discovery runs.
    Click(Place("clear"));
    Click(Place("discovery"));
    ASSERT_TRUE(WaitForRows(1)) << program.Log();
    // Selecting the row comes after the two early clicks in the order of input. Once its
    // information line is there, those clicks have been dealt with, and the counts below can be
    // trusted to be final.
    Click(Rows().at(0).second);
    ASSERT_TRUE(WaitForLines("info:0000FF:ZENODAR ODE", 1)) << program.Log();
    EXPECT_EQ(Lines("busy:").size(), 1u);
    EXPECT_EQ(Lines("row:").size(), 1u);
    // Eight polls are one discovery. A second one, set off by the click during the first, would
    // make them 16.
    EXPECT_EQ(TakenWith(node.Log(), "ESPP").size(), 8u);
}

TEST_F(FleetscopeProgramTest, ACloseAskedDuringADiscoveryActsWhenItEnds)
{
    if (std::system("command -v openbox >/dev/null 2>&1 && command -v wmctrl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openbox and wmctrl are needed for a close box";
    BackgroundProgram windowManager;
    ASSERT_TRUE(windowManager.Start({"openbox", "--sm-disable"}, scratch.Path() + "/openbox.log"));
    // The frame is placed by the window manager once it runs: wait for it to take the screen.
    ASSERT_EQ(std::system("for i in $(seq 100); do wmctrl -m >/dev/null 2>&1 && exit 0; sleep 0.1; done; exit 1"), 0);
    StartNodes({Ode("00:50:C2:00:00:01")});
    LaunchShown();
    // The title is matched as a regular expression from end to end, with the square brackets
    // escaped. Its outer spaces belong to it. With --sync xdotool waits for the window, and the
    // limit of 10 seconds ends a wait for one that does not come.
    const std::string frame = Shell("timeout 10 xdotool search --sync --onlyvisible --name " +
                                    Quoted("^ ZENODAR  Fleetscope \\[1.93\\] $") + " 2>/dev/null | tail -1");
    ASSERT_FALSE(frame.empty());
    Discover();
    // The close box, as the window manager asks for it.
    ASSERT_EQ(std::system(("wmctrl -i -c " + frame.substr(0, frame.find('\n'))).c_str()), 0);
    // The row shows that the discovery went on to its list although the close was asked for in its
    // midst. The program then ends by itself with code 0, and the eight polls below show that no
    // pass was cut off.
    ASSERT_TRUE(WaitForRows(1)) << program.Log();
    EXPECT_EQ(program.Wait(WAIT_MS), 0) << program.Log();
    EXPECT_EQ(Lines("busy:").size(), 1u);
    EXPECT_EQ(TakenWith(node.Log(), "ESPP").size(), 8u);
}

// One refused serial number: the keys that pick the device type, the entry that follows and the
// box expected. The entry's caption is used for the log line and as the window title. Box captions
// here end with a space, which sets "ODE Recovery " apart from the entry "ODE Recovery", as titles
// are matched exactly.
struct SerialRow {
    const char* name;
    const char* choiceKeys;  // in the type choice
    const char* entryCaption;
    const char* serial;
    const char* box;  // the line the program writes
    const char* boxCaption;
};

TEST_F(FleetscopeProgramTest, TheWizardRefusesASerialNumberThatIsNotTwelveHexadecimalDigits)
{
    StartNodes({ScriptNode("00:50:C2:00:00:01", 4, ", \"silent\": true")});
    LaunchShown();
    // Length and digits are tried apart: 11 and 13 characters that are all digits, then 12
    // characters with ZZ at the end and 12 with a space in the middle. The ODE and the wing take
    // different ways through the wizard, so each has a wrong length and a wrong digit.
    const SerialRow rows[] = {
        {"ODE, not hexadecimal", "Return", "ODE Recovery", "0050C20712ZZ",
         "box:error:ODE Recovery :Serial No. entered is not valid. \\n\\n Good Example", "ODE Recovery "},
        {"ODE, 11 characters", "Return", "ODE Recovery", "0050C207123",
         "box:error:ODE Recovery :Serial No. entered is not valid. \\n\\n Good Example", "ODE Recovery "},
        {"Wing revB, 13 characters", "Down Down Return", "Recovery", "0050C20712345",
         "box:error:Factory Reset :Serial No. entered is not valid.  \\n\\n Good Example", "Factory Reset "},
        {"Wing revB, not hexadecimal", "Down Down Return", "Recovery", "0050C2 71234",
         "box:error:Factory Reset :Serial No. entered is not valid.  \\n\\n Good Example", "Factory Reset "},
    };
    // Counts the boxes answered so far. Each round brings one type choice and one box, so the same
    // number serves for both waits.
    std::size_t boxes = 0;
    for (const SerialRow& row : rows) {
        SCOPED_TRACE(row.name);
        FileMenuEntry(2);
        ASSERT_TRUE(WaitForLines("choice:Recovery:", boxes + 1)) << program.Log();
        ASSERT_TRUE(KeysTo("Recovery", row.choiceKeys));
        // For a caption already used in an earlier round this holds at once; TypeTo then waits for
        // the window itself.
        ASSERT_TRUE(WaitForLines(std::string("entry:") + row.entryCaption + ":", 1));
        ASSERT_TRUE(TypeTo(row.entryCaption, row.serial));
        ASSERT_TRUE(WaitForLines("box:", ++boxes)) << program.Log();
        EXPECT_EQ(Lines("box:").back().substr(0, std::string(row.box).size()), row.box);
        ASSERT_TRUE(KeysTo(row.boxCaption, "Return"));
    }
    // Neither the factory defaults of an ODE (ESCP) nor the recovery request of a wing (ESFF) may
    // have left for a refused number.
    EXPECT_TRUE(TakenWith(node.Log(), "ESCP").empty());
    EXPECT_TRUE(TakenWith(node.Log(), "ESFF").empty());
}

TEST_F(FleetscopeProgramTest, TheWizardSendsAnOdesFactoryDefaultsAndDiscoversAfterItsPause)
{
    // No discovery is run before: the wizard works from the typed serial number alone, which is
    // what it is for when a node does not show in the list.
    StartNodes({Ode("00:50:C2:07:12:34")});
    LaunchShown();
    NodeCapture capture;
    std::string error;
    ASSERT_TRUE(capture.Start(network, NodeTestNetwork::MANAGER_LINK, scratch.Path(), &error)) << error;
    FileMenuEntry(2);
    ASSERT_TRUE(WaitForLines("choice:Recovery:", 1)) << program.Log();
    ASSERT_TRUE(KeysTo("Recovery", "Return"));
    ASSERT_TRUE(WaitForLines("entry:ODE Recovery:", 1));
    ASSERT_TRUE(TypeTo("ODE Recovery", "0050C2071234"));
    ASSERT_TRUE(WaitForLines("box:information:ODE Recovery :Recovery Configuration Sent to ODE.", 1)) << program.Log();
    ASSERT_TRUE(KeysTo("ODE Recovery ", "Return"));
    ASSERT_TRUE(WaitForLines("busy:  \\n... Please wait ...", 1)) << program.Log();
    ASSERT_TRUE(WaitForRows(1)) << program.Log();

    std::vector<CapturedDatagram> all;
    // Ten datagrams are the two settings packets and the eight polls of the discovery after the
    // pause.
    ASSERT_TRUE(capture.Stop(10, all, &error)) << error;
    std::vector<CapturedDatagram> sent;
    for (const CapturedDatagram& d : all)
        if (d.source == NodeTestNetwork::MANAGER_ADDRESS)
            sent.push_back(d);
    // Three are needed for the checks below: both copies of the defaults and the first poll. The
    // test ends here if there are fewer, as the indexes would run past the end.
    ASSERT_GE(sent.size(), 3u);
    const std::vector<uint8_t> expectedStart = {'E', 'S', 'C', 'P'};
    // The same packet goes out twice, first to port 3330 and then to 3333.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].payload.size(), 42u);
        EXPECT_EQ(std::vector<uint8_t>(sent[i].payload.begin(), sent[i].payload.begin() + 4), expectedStart);
        EXPECT_EQ(sent[i].dstPort, i == 0 ? 3330 : 3333);
    }
    const std::vector<uint8_t>& p = sent[0].payload;
    // Two bytes, the high one first: 0 x 256 + 11.
    EXPECT_EQ(p[4] * 256 + p[5], 11);                               // type code
    // The factory address is built from the serial number: 10, then the last three bytes of the
    // MAC, so 07 12 34 gives 10.7.18.52.
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 6, p.begin() + 10),  // address
              (std::vector<uint8_t>{10, 0x07, 0x12, 0x34}));
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 10, p.begin() + 16),  // MAC
              (std::vector<uint8_t>{0x00, 0x50, 0xC2, 0x07, 0x12, 0x34}));
    EXPECT_EQ(std::string(sent[2].payload.begin(), sent[2].payload.begin() + 4), "ESPP");
    // The poll waits at least five seconds after the second copy, as the node needs its pause
    // before it can answer a discovery.
    EXPECT_GE(sent[2].time - sent[1].time, 5.0);
}

TEST_F(FleetscopeProgramTest, TheWizardOnASelectedOdeSendsItsFactoryDefaults)
{
    StartNodes({Ode("00:50:C2:00:00:01")});
    LaunchShown();
    Discover();
    ASSERT_TRUE(WaitForRows(1)) << program.Log();
    const auto rows = Rows();
    struct Case {
        int row;
        const char* result;    // the result box's line start; null: none
        std::size_t defaults;  // factory-defaults packets the node has taken since
    } cases[] = {{0, "box:information:Recovery :Recovery request sent to selected ODE.", 2}};
    // A Datagate's selection leaves "Recovery ..." disabled: its form of the wizard is not reached
    // from the menu (the selected-type table's own test covers that it sends nothing).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Counts taken before the click, so that lines and packets of earlier rounds are not
        // mistaken for those of this one.
        const std::size_t asks = Lines("ask:").size(), busy = Lines("busy:").size();
        const std::size_t before = TakenWith(node.Log(), "ESCP").size();
        Click(rows.at(c.row).second);
        ASSERT_TRUE(WaitForLines("selected:", static_cast<std::size_t>(c.row) + 1)) << program.Log();
        FileMenuEntry(2);
        ASSERT_TRUE(WaitForLines("ask:information:Recovery:Please confirm", asks + 1)) << program.Log();
        ASSERT_TRUE(KeysTo("Recovery", "Return"));  // Yes
        // busy counts the busy lines of all kinds, here the one of the discovery, so this asks for
        // the first line about a recovery.
        ASSERT_TRUE(WaitForLines("busy:Recovery in progress... \\n... Please wait ...", busy)) << program.Log();
        if (c.result) {
            ASSERT_TRUE(WaitForLines(c.result, 1)) << program.Log();
            ASSERT_TRUE(KeysTo("Recovery ", "Return"));
        }
        // What went out, once the tips show that the wizard has returned.
        const std::size_t tips = Lines("box:exclamation:No Device Found:").size();
        // The tips box serves as a marker: the menu works again only when the wizard is done, so
        // once the box is up no further packet of it is to come.
        HelpMenuTips();
        ASSERT_TRUE(WaitForLines("box:exclamation:No Device Found:", tips + 1)) << program.Log();
        ASSERT_TRUE(KeysTo("No Device Found", "Return"));
        const auto taken = TakenWith(node.Log(), "ESCP");
        ASSERT_EQ(taken.size(), before + c.defaults);
        for (std::size_t i = before; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].bytes.size(), 42u);
            // The first new packet goes to port 3330, the second to 3333; i starts at the old
            // count, which makes it the first.
            EXPECT_EQ(taken[i].port, i == before ? 3330 : 3333);
        }
    }
}

TEST_F(FleetscopeProgramTest, TheWizardAsksAWingByItsSerialNumberForTenRecoveryPairs)
{
    StartNodes({ScriptNode("00:50:C2:00:00:01", 4, ", \"silent\": true")});
    LaunchShown();
    NodeCapture capture;
    std::string error;
    ASSERT_TRUE(capture.Start(network, NodeTestNetwork::MANAGER_LINK, scratch.Path(), &error)) << error;
    FileMenuEntry(2);
    ASSERT_TRUE(WaitForLines("choice:Recovery:", 1)) << program.Log();
    // The first Down moves from the entry marked at the start, so two of them reach the third
    // choice.
    ASSERT_TRUE(KeysTo("Recovery", "Down Down Return"));  // "Wing revB"
    ASSERT_TRUE(WaitForLines("entry:Recovery:Please Enter your Device's serial no  here:", 1)) << program.Log();
    ASSERT_TRUE(TypeTo("Recovery", "0050C2071234"));
    ASSERT_TRUE(WaitForLines("busy:Recovery in progress... \\n... Please wait ...", 1)) << program.Log();
    ASSERT_TRUE(
        WaitForLines("box:information:Recovery :Recovery Configuration Sent to Device with entered serial", 1, 30000))
        << program.Log();
    ASSERT_TRUE(KeysTo("Recovery ", "Return"));

    std::vector<CapturedDatagram> all;
    ASSERT_TRUE(capture.Stop(20, all, &error)) << error;
    std::vector<CapturedDatagram> requests;
    // The min keeps the text from reading past the end of a datagram with fewer than four bytes;
    // this capture holds whatever the manager sent.
    for (const CapturedDatagram& d : all)
        if (d.source == NodeTestNetwork::MANAGER_ADDRESS &&
            std::string(d.payload.begin(), d.payload.begin() + std::min<std::size_t>(4, d.payload.size())) == "ESFF")
            requests.push_back(d);
    // Ten pairs make 20 requests.
    ASSERT_EQ(requests.size(), 20u);
    // The MAC from the typed serial number follows the four bytes of magic.
    EXPECT_EQ(std::vector<uint8_t>(requests[0].payload.begin() + 4, requests[0].payload.begin() + 10),
              (std::vector<uint8_t>{0x00, 0x50, 0xC2, 0x07, 0x12, 0x34}));
    // Ten pairs, 200 ms then 700 ms apart: about 9 s from the first to the pause after the last.
    EXPECT_GE(requests.back().time - requests.front().time, 9 * 0.9 + 0.2 - 0.05);
    EXPECT_LT(requests.back().time - requests.front().time, 11.0);
}

// A row of the selection table: the node, the information line its selection writes, and what
// "Configure ..." then does (a box to answer, a slot reached, a page opened, or the label only).
struct SelectionCase {
    const char* name;
    std::string node;
    std::string info;                  // the "info:" line's start
    std::string label;                 // the "configure:" line the selection ends with
    std::string configureLine;         // what "Configure ..." writes first; empty: opens the page
    const char* boxCaption;            // the box to answer or the chooser to close, or null
    const char* closePlace = nullptr;  // the dialog's button that closes it and discovers again
    const char* closeTitle = nullptr;  // or the dialog that Escape closes, discovering again
};

TEST_F(FleetscopeProgramTest, EachFamilyShowsItsLineAndConfiguresItsOwnWay)
{
    const std::string browser = RecordBrowser();
    // The order matters: the MAC addresses end in 01 to 07, and since the list is sorted by them,
    // case i stands in row i. A new case needs a MAC that keeps this order.
    const std::vector<SelectionCase> cases = {
        {"ODE with DMX Detour",
         ScriptNode("00:50:C2:00:00:01", 4, ", \"firmware\": 43, \"aux\": 3, \"detour\": \"00000000ff010000\""),
         "info:0000FF:ZENODAR ODE Firmware Version: 4.3   \\n-- Active Plugin: DMX Detour \"Listening to 1 and Sending "
         "to 512\" ",
         "configure: Configure ...", "ode:state:pages=3:extended=1", nullptr, nullptr, " ODE Configuration "},
        {"Rev. B ODE",
         ScriptNode("00:50:C2:00:00:02", 11, ", \"firmware\": 43, \"aux\": 3, \"detour\": \"00000000ff010000\""),
         "info:0000FF:ZENODAR ODE Firmware Version: 4.3    (Rev. B) \\n-- Active Plugin: DMX Detour",
         "configure: Configure ...", "ode:state:pages=3:extended=1", nullptr, nullptr, " ODE Configuration "},
        {"Datagate without a profile",
         ScriptNode("00:50:C2:00:00:03", 5, ", \"port_direction\": 11, \"ignore\": [\"profile_polls\"]"),
         "info:0000FF:Firmware Version: ", "configure: Configure ...",
         "box:exclamation: Configuration Warning : Sorry can't Configure Device", " Configuration Warning "},
        {"Darudeza Zudi", ScriptNode("00:50:C2:00:00:04", 7, ", \"firmware\": 42"),
         "info:0000FF:Wing Firmware Version: 2.A    \\nWing Mode: ZENODAR Mode", "configure: Configure ...",
         "wing:fill:0:", nullptr, "wing:cancel"},
        {"Duzur 8 needing firmware", ScriptNode("00:50:C2:00:00:05", 19),
         "info:FF0000:Duzur 8 requires Firmware Update \\nPlease point your web browser to http://10.209.0.2 to "
         "restore",
         "configure:Update ...", "", nullptr},
        {"Wing in factory mode", ScriptNode("00:50:C2:00:00:06", 6),
         "info:0000FF:Wing detected in Factory mode: http://10.209.0.2", "configure: Configure ...",
         "box:exclamation:Wing Reset Information:Wing detected in Factory mode \\nPlease follow",
         "Wing Reset Information"},
        {"ODE needing firmware", ScriptNode("00:50:C2:00:00:07", 4, ", \"protocol\": 4"),
         "info:FF0000:ZENODAR ODE requires Firmware Update", "configure: Update Firmware ...",
         "chooser:Load Firmware File ..", "Load Firmware File .."},
    };
    std::vector<std::string> nodes;
    for (const SelectionCase& c : cases)
        nodes.push_back(c.node);
    StartNodes(nodes);
    LaunchShown();
    Discover();
    ASSERT_TRUE(WaitForRows(cases.size())) << program.Log();
    const auto rows = Rows();
    // Pages opened so far, as the browser's record holds those of all the cases.
    std::size_t pages = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SelectionCase& c = cases[i];
        SCOPED_TRACE(c.name);
        // The counts are taken before the row is clicked. The polls matter for the Datagate, whose
        // selection alone sends datagrams that have to be told from those of the discoveries.
        const std::size_t polls = TakenWith(node.Log(), "ESPP").size();
        const std::size_t infos = Lines(c.info).size(), labels = Lines("configure:").size();
        // A click while the discovery after a dialog still holds the commands is not taken: clicked again.
        bool selected = false;
        for (int attempt = 0; attempt < 4 && !selected; ++attempt) {
            Click(rows.at(static_cast<int>(i)).second);
            // Each case adds one "selected:" line, so case i waits for i + 1 of them. The short
            // limit of four seconds is what makes the next attempt possible.
            selected = WaitForLines("selected:", i + 1, 4000);
        }
        ASSERT_TRUE(selected) << program.Log();
        ASSERT_TRUE(WaitForLines(c.info, infos + 1)) << program.Log();
        ASSERT_TRUE(WaitForLines("configure:", labels + 1));
        EXPECT_EQ(Lines("configure:").back(), c.label);
        // Type 5 is the Datagate. Selecting it asks for its ten profiles, one poll each, and the
        // script has it ignore them, so no profile can be shown as active.
        if (c.node.find("\"type\": 5") != std::string::npos) {
            // Ten node polls of 13 bytes, profiles 0 to 9, to the node's MAC.
            const auto end = Clock::now() + std::chrono::seconds(5);
            while (TakenWith(node.Log(), "ESPP").size() < polls + 10 && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto taken = TakenWith(node.Log(), "ESPP");
            ASSERT_EQ(taken.size(), polls + 10);
            for (int profile = 0; profile < 10; ++profile) {
                const LoggedDatagram& d = taken[polls + profile];
                ASSERT_EQ(d.bytes.size(), 13u);
                EXPECT_EQ(d.port, 3333);
                // In these 13 bytes the profile's number is byte 6 and the MAC fills bytes 7 to
                // 12.
                EXPECT_EQ(d.bytes[6], profile);  // ProfileIndex
                EXPECT_EQ(d.bytes[12], 0x03);    // the Datagate's MAC, last byte
            }
            EXPECT_NE(Lines(c.info).back().find("Active Profile:  None"), std::string::npos);
        }
        // The two ODE cases write the same line, so the second has to wait for its second
        // occurrence. The other lines come once in the run, and zero is right for them.
        const std::size_t configured = c.closeTitle ? Lines(c.configureLine).size() : 0;
        Click(Place("configure"));
        // The node that needs its firmware from its own page opens the browser and no dialog, so
        // there is nothing to close and the round ends here.
        if (c.configureLine.empty()) {
            ++pages;
            const auto end = Clock::now() + std::chrono::seconds(10);
            while (FileLines(browser).size() < pages && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_EQ(FileLines(browser).size(), pages);
            EXPECT_EQ(FileLines(browser).back(), "http://10.209.0.2");
            continue;
        }
        ASSERT_TRUE(WaitForLines(c.configureLine, configured + 1)) << program.Log();
        // A file chooser is closed unused; a box is answered.
        if (c.boxCaption) {
            // Escape leaves the file chooser without a file; Return presses the box's one button.
            ASSERT_TRUE(KeysTo(c.boxCaption, c.configureLine.rfind("chooser:", 0) == 0 ? "Escape" : "Return"));
        }
        if (c.closePlace) {
            // The dialog closes and discovers again: the next row is clicked once the list is back.
            const std::size_t busy = Lines("busy:").size(), listed = Lines("row:").size();
            ASSERT_TRUE(WaitForLines(std::string("place:") + c.closePlace + ":", 1)) << program.Log();
            Click(Place(c.closePlace));
            ASSERT_TRUE(WaitForLines("busy:", busy + 1)) << program.Log();
            // A new discovery writes a line for each of the seven rows, so the list is complete
            // again when seven more have come than before the close.
            ASSERT_TRUE(WaitForLines("row:", listed + cases.size())) << program.Log();
        }
        if (c.closeTitle) {
            const std::size_t busy = Lines("busy:").size(), listed = Lines("row:").size();
            // The dialog is laid out before Escape is sent. The count is the same as for its state
            // line, as both come once for each opening.
            ASSERT_TRUE(WaitForLines("place:ode-dialog:", configured + 1)) << program.Log();
            ASSERT_TRUE(KeysTo(c.closeTitle, "Escape"));
            ASSERT_TRUE(WaitForLines("busy:", busy + 1)) << program.Log();
            ASSERT_TRUE(WaitForLines("row:", listed + cases.size())) << program.Log();
        }
    }
}

TEST_F(FleetscopeProgramTest, ARightClickResetsTheSelectedNode)
{
    StartNodes({Ode("00:50:C2:00:00:01"),
                ScriptNode("00:50:C2:00:00:02", 13, ", \"name\": \"Stage E3\", \"firmware\": 12, \"aux\": 1")});
    LaunchShown();
    Discover();
    ASSERT_TRUE(WaitForRows(2)) << program.Log();
    const auto rows = Rows();
    struct Case {
        int row;
        const char* menu;
        const char* mac;
    } cases[] = {{0, "menu:ZENODAR ODE v4.3   :Reset Output", "0050c2000001"},
                 {1, "menu:Stage E3 v1.2   :FACTORY RESET", "0050c2000002"}};
    // Resets sent so far by both cases. Each adds two, one to either port, and the node's log
    // keeps them all.
    std::size_t resets = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        const std::size_t infos = Lines("info:").size(), menus = Lines("menu:").size();
        Click(rows.at(c.row).second);
        ASSERT_TRUE(WaitForLines("info:", infos + 1)) << program.Log();
        // Both rounds add one such line, so row 0 waits for one and row 1 for two. Without the
        // wait the right click could come before the node is selected.
        ASSERT_TRUE(WaitForLines("selected:", static_cast<std::size_t>(c.row) + 1));
        Click(rows.at(c.row).second, 3);
        ASSERT_TRUE(WaitForLines("menu:", menus + 1)) << program.Log();
        EXPECT_EQ(Lines("menu:").back(), c.menu);
        // The menu opens at the click: its title, then the one entry below it.
        std::system("sleep 0.5");
        const Rect clicked = rows.at(c.row).second;
        // Measured from the click that opened the menu: 80 pixels to the right is inside its
        // width, 41 down is past the title and on the entry.
        Click(clicked.CentreX() + 80, clicked.CentreY() + 41);
        resets += 2;
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (TakenWith(node.Log(), "ESZZ").size() < resets && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto taken = TakenWith(node.Log(), "ESZZ");
        ASSERT_EQ(taken.size(), resets);
        for (std::size_t i = resets - 2; i < resets; ++i) {
            std::string mac;
            // Bytes 4 to 9 are the MAC after the magic. They are written in lower case, as the
            // expected values above are.
            for (std::size_t b = 4; b < 10; ++b) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", taken[i].bytes[b]);
                mac += hex;
            }
            EXPECT_EQ(mac, c.mac);
        }
        EXPECT_EQ(taken[resets - 2].port, 3330);
        EXPECT_EQ(taken[resets - 1].port, 3333);
    }
    // Each reset follows a host poll to the node itself.
    std::size_t hostPolls = 0;
    for (const LoggedDatagram& d : TakenWith(node.Log(), "ESPP"))
        hostPolls += d.bytes.size() == 5 && d.bytes[4] == 4;
    EXPECT_EQ(hostPolls, 2u);
}

// The frame in each screen size: centred (no window manager), "Configure ..." greyed.
TEST_F(FleetscopeProgramTest, TheFrameStandsCentredInEverySizeWithConfigureGreyed)
{
    for (const auto& [width, height] : testing::FOUR_SCREENS) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // A new X server for each size, which ends with the round. DISPLAY is set before the
        // launch, as the program and the xdotool calls read it from their environment.
        ui::testing::OwnXServer server(width, height);
        ASSERT_FALSE(server.Display().empty());
        ::setenv("DISPLAY", server.Display().c_str(), 1);
        // The program of the previous round is stopped and its log removed, or the place lines of
        // the other screen size would be read for this one.
        program.Stop();
        ::unlink(LogPath().c_str());
        LaunchShown({"-single"});
        const std::string geometry =
            Shell("xdotool search --onlyvisible --name Fleetscope getwindowgeometry --shell %@ 2>/dev/null");
        // The frame is 545 by 400. On a screen of 1024 by 768 that gives X = 479 / 2 = 239,
        // rounded down, and Y = 368 / 2 = 184.
        EXPECT_NE(geometry.find("X=" + std::to_string((width - 545) / 2) + "\n"), std::string::npos) << geometry;
        EXPECT_NE(geometry.find("Y=" + std::to_string((height - 400) / 2) + "\n"), std::string::npos) << geometry;
        // Moves the pointer to the corner, so that no button is drawn as pointed at when the
        // picture is taken.
        Shell("xdotool mousemove 0 0");
        const std::string shot = Screenshot("frame-" + std::to_string(width) + "x" + std::to_string(height));
        // The enabled label is drawn near black, the disabled one only in grey.
        auto darkest = [&](const Rect& r) {
            int darkest = 255 * 3;
            std::istringstream in(PixelsOf(shot, r));
            for (std::string line; std::getline(in, line);) {
                // The colour stands after two spaces, which tells it from the # in the heading
                // line. Lines without one, or with fewer than six digits after it, are passed
                // over.
                const std::size_t at = line.find("  #") == std::string::npos ? std::string::npos : line.find("  #") + 2;
                if (at == std::string::npos || line.size() < at + 7)
                    continue;
                const int rgb = std::stoi(line.substr(at + 1, 6), nullptr, 16);
                darkest = std::min(darkest, (rgb >> 16) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF));
            }
            return darkest;
        };
        const Rect configure = Place("configure"), discovery = Place("discovery");
        // Ten pixels at each side and eight above and below are left out, so that the button's
        // dark border does not count as its label.
        const Rect inner = {configure.x + 10, configure.y + 8, configure.width - 20, configure.height - 16};
        const Rect innerDiscovery = {discovery.x + 10, discovery.y + 8, discovery.width - 20, discovery.height - 16};
        // The two bounds, 330 and 240, lie apart on purpose: a label between them passes as
        // neither greyed nor enabled.
        EXPECT_GT(darkest(inner), 3 * 110);
        EXPECT_LT(darkest(innerDiscovery), 3 * 80);
        // Stopped while its screen is still there; the server goes at the end of the round.
        program.Stop();
    }
    ::setenv("DISPLAY", display.c_str(), 1);
}

class FleetscopeTwoLinksTest : public FleetscopeProgramTest {
protected:
    // With two links the program cannot settle on one by itself, so its start brings the choice of
    // interface.
    int Links() const override { return 2; }
};

TEST_F(FleetscopeTwoLinksTest, TheSecondInterfaceChosenIsUsed)
{
    // Launch and not LaunchShown, because the panel is not made until the choice has been
    // answered.
    ASSERT_TRUE(Launch(program, {}, LogPath()));
    ASSERT_TRUE(program.WaitForLog("choice:FSU: Active Network Selection:", WAIT_MS)) << program.Log();
    ASSERT_TRUE(KeysTo("FSU: Active Network Selection", "Down Return"));
    ASSERT_TRUE(program.WaitForLog("place:clear:", WAIT_MS)) << program.Log();
    EXPECT_EQ(Lines("status:1:"), std::vector<std::string>{"status:1: FSU Client IP: 10.209.1.1"});
}

TEST_F(FleetscopeTwoLinksTest, ClosingTheChoiceEndsTheProgram)
{
    ASSERT_TRUE(Launch(program, {}, LogPath()));
    ASSERT_TRUE(program.WaitForLog("choice:FSU: Active Network Selection:", WAIT_MS)) << program.Log();
    ASSERT_TRUE(KeysTo("FSU: Active Network Selection", "Escape"));
    // Closing the choice is an ordinary end with code 0, not a failure, and the status bar was not
    // filled before it.
    EXPECT_EQ(program.Wait(WAIT_MS), 0) << program.Log();
    EXPECT_TRUE(Lines("status:").empty());
}

// ---- The wing dialogs ---------------------------------------------------------------------------

constexpr const char* WING_A = "00:50:C2:00:00:07";
constexpr const char* SHORTCUT = "00:50:C2:00:00:08";
constexpr const char* WING_B = "00:50:C2:00:00:09";
// The same addresses as in the strings above, as bytes for comparing with payloads. Change both
// together.
const nodemanager::MacAddress WING_A_MAC{0x00, 0x50, 0xC2, 0x00, 0x00, 0x07};
const nodemanager::MacAddress SHORTCUT_MAC{0x00, 0x50, 0xC2, 0x00, 0x00, 0x08};

// A map's 101 bytes as hex: the universe byte, then the 40 button and 10 fader words little-endian.
std::string MapHex(uint8_t universe, const std::vector<uint16_t>& entries)
{
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", universe);
    std::string hex = byte;
    // Fifty words after the universe byte make 1 + 50 x 2 = 101 bytes, or 202 digits. Entries that
    // are not given are zero. Universe 0x23 with 0x8005 begins "230580": the low byte comes first,
    // so the toggle bit stands in the second byte of the word.
    for (std::size_t i = 0; i < 50; ++i) {
        const uint16_t v = i < entries.size() ? entries[i] : 0;
        std::snprintf(byte, sizeof byte, "%02x", v & 0xFF);
        hex += byte;
        std::snprintf(byte, sizeof byte, "%02x", v >> 8);
        hex += byte;
    }
    return hex;
}

// Auto Fill's map as it travels: buttons on channels 11-50, faders on 1-10, all flash.
std::vector<uint8_t> AutoFillBytes(uint8_t universe)
{
    std::vector<uint8_t> bytes{universe};
    for (int i = 0; i < 50; ++i) {
        // Channels travel counted from zero: button 1 is 10 for channel 11, button 40 is 49 for
        // channel 50, and the faders at i = 40 to 49 are 0 to 9. The high byte stays zero, as
        // neither a toggle nor a channel above 256 occurs.
        const int value = i < 40 ? i + 10 : i - 40;
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(0);
    }
    return bytes;
}

bool FromMac(const CapturedDatagram& d, std::size_t at, const nodemanager::MacAddress& mac)
{
    // Tells whether the payload holds this MAC at the offset at, whoever sent it. That is 10 in
    // the settings packets and 7 in the 13-byte polls. The length is tested first, so a short
    // datagram is refused without being read past its end.
    return d.payload.size() >= at + 6 && std::equal(mac.begin(), mac.end(), d.payload.begin() + at);
}

std::vector<CapturedDatagram> SentWith(const std::vector<CapturedDatagram>& all, const std::string& magic,
                                       std::size_t size)
{
    // The exact size picks out one kind of packet, such as the polls for a single node (13 bytes)
    // from those of a discovery (5). It also has to be at least four, as the magic is read right
    // after the size has matched.
    std::vector<CapturedDatagram> sent;
    for (const CapturedDatagram& d : all)
        if (d.source == NodeTestNetwork::MANAGER_ADDRESS && d.payload.size() == size &&
            std::string(d.payload.begin(), d.payload.begin() + 4) == magic)
            sent.push_back(d);
    return sent;
}

// Adds the steps that the wing dialogs need: list, select, open, type, click, answer. Each step
// that clicks or types waits for the line its effect writes, because input can reach a window
// before it is ready. A test usually starts the capture after the dialog is open, so that it holds
// just what the dialog sends.
class WingDialogTest : public FleetscopeProgramTest {
protected:
    NodeCapture capture;

    void SetUp() override
    {
        // The base comes first, and the setting is made before any launch, so the program inherits
        // it.
        FleetscopeProgramTest::SetUp();
        // The file chooser keeps its settings in memory, not in the user's settings database.
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
    }

    void StartCapture()
    {
        std::string error;
        ASSERT_TRUE(capture.Start(network, NodeTestNetwork::MANAGER_LINK, scratch.Path(), &error)) << error;
    }
    std::vector<CapturedDatagram> StopCapture(std::size_t expected)
    {
        std::vector<CapturedDatagram> all;
        std::string error;
        EXPECT_TRUE(capture.Stop(expected, all, &error)) << error;
        return all;
    }
    void ListNodes(std::size_t rows)
    {
        LaunchShown();
        // Rows appear while the discovery still runs, and until its end the program takes no
        // command. So the end is awaited too, or the next click on a row would be lost.
        const std::size_t ended = Lines("discovered:").size();
        Discover();
        ASSERT_TRUE(WaitForRows(rows)) << program.Log();
        ASSERT_TRUE(WaitForLines("discovered:", ended + 1)) << program.Log();
    }
    // One wing listed, selected and its dialog open.
    void OpenForOne(const std::vector<std::string>& nodes, const std::string& prefix)
    {
        // The order is fixed: the nodes must answer before the list can fill, and "Configure ..."
        // needs a selected row.
        StartNodes(nodes);
        ListNodes(1);
        SelectRow(0);
        OpenDialog(prefix);
    }
    void SelectRow(int row)
    {
        // The "configure:" line is the one a selection ends with, so when it comes the button
        // already carries the label and the state of the new row.
        const std::size_t before = Lines("configure:").size();
        Click(Rows().at(row).second);
        ASSERT_TRUE(WaitForLines("configure:", before + 1)) << program.Log();
    }
    // "Configure ..." and the dialog's controls in place (prefix "wing" or "swing").
    void OpenDialog(const std::string& prefix)
    {
        const std::string line = "place:" + prefix + ":dialog:";
        // Counted first, as a dialog opened before has left its own line in the log.
        const std::size_t before = Lines(line).size();
        Click(Place("configure"));
        ASSERT_TRUE(WaitForLines(line, before + 1)) << program.Log();
    }
    // Replaces the text of an entry ("wing:button2") by typing, until the entry is seen to hold
    // it: on a loaded machine a click can reach the dialog before its entry takes the focus.
    bool TypeInto(const std::string& entry, const std::string& text) const
    {
        const std::string line = "text:" + entry + ":";
        for (int attempt = 0; attempt < 5; ++attempt) {
            // A new line is asked for as well as the right text. Otherwise an entry that held the
            // text already would count as typed into, although the keys went elsewhere.
            const std::size_t seen = Seen(line);
            Click(Place(entry));
            // The old text is selected and deleted, so each attempt starts from an empty entry.
            // The -- keeps a text that begins with a hyphen from being read as an option.
            std::system(("xdotool key ctrl+a BackSpace && xdotool type --delay 30 -- " + Quoted(text)).c_str());
            // Each key writes a line of its own: "12" passes through "1" first. The last line has
            // to be the whole text, which shows that the final key has landed.
            if (Until([&] { return Seen(line) > seen && Last(line) == line + text; }))
                return true;
        }
        return false;
    }
    // Clicks a control until its handler has written a new line beginning with line (once more
    // only when none came within seconds: a click may reach the dialog before it takes input).
    bool ClickUntil(const std::string& control, const std::string& line) const
    {
        // Taken once before the attempts, so a late effect of an earlier click ends the loop too.
        // This matters for toggles, where a needless second click would undo the first.
        const std::size_t seen = Seen(line);
        for (int attempt = 0; attempt < 3; ++attempt) {
            Click(Place(control));
            if (Until([&] { return Seen(line) > seen; }, 5000))
                return true;
        }
        return false;
    }
    // Auto Fill, until its last entry has been refilled.
    bool AutoFillClicked() const { return ClickUntil("wing:autoFill", "text:wing:button40:50"); }
    // The last line beginning with prefix, empty when none.
    std::string Last(const std::string& prefix) const
    {
        const std::vector<std::string> lines = Lines(prefix);
        return lines.empty() ? "" : lines.back();
    }
    // Whether done() holds within a few seconds.
    template <typename Done> static bool Until(Done done, int ms = 3000)
    {
        // The time is checked before each look and done() is asked once more at the end, so a
        // condition that comes true during the last pause still counts.
        for (const auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }
    // Waits for a box line beginning with line (a new one), answers it with Return and waits
    // until the box has gone, so that the next click reaches the dialog under it.
    bool Answer(const std::string& line, const std::string& caption, std::size_t seen) const
    {
        // seen is the number of such lines before the click that brings the box. The keys are sent
        // by the exact title, after the line has shown that this box is the new one.
        if (!WaitForLines(line, seen + 1) || !KeysTo(caption, "Return"))
            return false;
        const auto end = Clock::now() + std::chrono::milliseconds(WAIT_MS);
        // The caption goes into a regular expression between ^ and $, so it has to be free of
        // special characters. The anchors matter for "ERROR" and " Config Set ", which could
        // otherwise match part of another title.
        while (!Shell("xdotool search --onlyvisible --name " + Quoted("^" + caption + "$") + " 2>/dev/null").empty()) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Without a window manager the closed box's parent, the frame, may come up over the
        // dialog: the dialog is raised again, as a window manager keeps a modal dialog on top.
        Shell("xdotool search --onlyvisible --name " + Quoted("^(" + std::string(DIALOG_TITLES) + ")$") +
              " windowraise %@ 2>/dev/null");
        return true;
    }
    static constexpr const char* DIALOG_TITLES = "Darudeza Zudi Configuration| Wing Configuration ";
    std::size_t Seen(const std::string& line) const { return Lines(line).size(); }
};

TEST_F(WingDialogTest, TheDefaultMapGoesOnlyToTheSelectedDarudezaZudiAndOnlyOnce)
{
    StartNodes({ScriptNode(WING_A, 7, ", \"name\": \"Wing A\""), ScriptNode(SHORTCUT, 8, ", \"name\": \"Shortcut\""),
                ScriptNode(WING_B, 7, ", \"name\": \"Wing B\", \"wing\": \"" + MapHex(0, {0xFFFF, 0, 0xFFFF}) + "\"")});
    ListNodes(3);
    // Started after the first listing, so that its polls are not among what is counted.
    StartCapture();
    // An empty Shortcut Wing selected, then every wing answering a discovery: no map goes out.
    SelectRow(1);
    // Rows are listed as replies come during a discovery, in their order: the rows are clicked
    // once it is over and its sorted list is shown.
    const std::size_t ended = Lines("discovered:").size();
    Discover();
    ASSERT_TRUE(WaitForLines("discovered:", ended + 1)) << program.Log();
    // The empty Darudeza Zudi selected: its map, then a node poll; a second empty wing selected:
    // nothing more.
    SelectRow(0);
    ASSERT_TRUE(node.WaitForSent(13, WAIT_MS));
    SelectRow(2);
    const std::vector<CapturedDatagram> all = StopCapture(8 + 8 + 2 + 2 + 2 + 2);
    // Settings packets have 131 bytes. Two are expected in all, the pair for the one wing that
    // gets the map, although three wings were listed and each was selected.
    const auto settings = SentWith(all, "ESCP", 131);
    ASSERT_EQ(settings.size(), 2u) << program.Log();
    for (const CapturedDatagram& d : settings) {
        EXPECT_EQ(d.srcPort, d.dstPort);
        EXPECT_TRUE(FromMac(d, 10, WING_A_MAC));
        // Byte 19 is the wing's mode, here 0 for ZENODAR mode.
        EXPECT_EQ(d.payload[19], 0);
        // The map fills the packet from byte 30 to its end: 131 - 30 = 101 bytes.
        EXPECT_EQ(std::vector<uint8_t>(d.payload.begin() + 30, d.payload.end()), AutoFillBytes(0));
    }
    std::vector<CapturedDatagram> polls;
    // Selecting the wing may poll it before the map goes out as well, so just the polls after the
    // first settings packet are taken.
    for (const CapturedDatagram& d : SentWith(all, "ESPP", 13))
        if (FromMac(d, 7, WING_A_MAC) && d.time > settings.front().time)
            polls.push_back(d);
    ASSERT_FALSE(polls.empty());
    // The designed pause before the poll (how much later it comes on a loaded machine is a
    // speed figure, not this test's).
    EXPECT_GE(polls.front().time - settings.back().time, 0.095);
}

TEST_F(WingDialogTest, TheDarudezaZudiShowsItsMapAndSavesAutoFillInArtNetMode)
{
    OpenForOne({ScriptNode(WING_A, 7,
                           ", \"name\": \"Wing A\", \"port_direction\": 1, \"wing\": \"" +
                               MapHex(0x23, {0x8005, 0xFFFF, 0}) + "\"")},
               "wing");
    // The dialog fills itself first with the empty wing, then with the node's map once it is read.
    ASSERT_TRUE(WaitForLines("wing:fill:1:6 512 1 1 1", 1)) << program.Log();
    const std::vector<std::string> fills = Lines("wing:fill:");
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.back().substr(0, 23), "wing:fill:1:6 512 1 1 1");
    // One letter for each of the 40 buttons: the first two toggle, the other 38 flash.
    EXPECT_EQ(fills.back().substr(fills.back().rfind(':') + 1), "TT" + std::string(38, 'F'));
    // The entries stand where the picture has them.
    EXPECT_EQ(Lines("place:wing:button1:").back().substr(Lines("place:wing:button1:").back().rfind(':') + 1),
              "77,142,30,22");
    EXPECT_EQ(Lines("place:wing:fader10:").back().substr(Lines("place:wing:fader10:").back().rfind(':') + 1),
              "572,535,30,22");

    StartCapture();
    ASSERT_TRUE(AutoFillClicked()) << program.Log();
    ASSERT_TRUE(TypeInto("wing:name", "Twelve chars")) << program.Log();
    // Counted before the save, because a successful save is followed by a discovery, and its line
    // shows that the dialog has closed.
    const std::size_t busy = Seen("busy:");
    Click(Place("wing:saveToWing"));
    ASSERT_TRUE(Answer("box:information: Config Set : SUCCESS \\n Values Set successfuly", " Config Set ", 0))
        << program.Log();
    ASSERT_TRUE(WaitForLines("busy:", busy + 1)) << program.Log();
    const auto settings = SentWith(StopCapture(4), "ESCP", 131);
    ASSERT_EQ(settings.size(), 2u);
    std::set<int> ports;
    for (const CapturedDatagram& d : settings) {
        EXPECT_EQ(d.srcPort, d.dstPort);
        ports.insert(d.dstPort);
        EXPECT_EQ(d.payload[19], 1);
        // The name has ten bytes in the packet, 20 to 29, so the twelve characters typed are cut
        // to "Twelve cha".
        EXPECT_EQ(std::string(d.payload.begin() + 20, d.payload.begin() + 30), "Twelve cha");
        // Auto Fill replaces the 50 entries but leaves the universe byte: it is still the 0x23
        // that the node reported.
        EXPECT_EQ(std::vector<uint8_t>(d.payload.begin() + 30, d.payload.end()), AutoFillBytes(0x23));
    }
    EXPECT_EQ(ports, (std::set<int>{3330, 3333}));
}

TEST_F(WingDialogTest, AWingThatKeepsItsMapGivesTheWarningAndTheSentMapStays)
{
    // The script has the node ignore the new map. It goes on reporting the old one, and the
    // program notices the difference when it reads the wing back.
    OpenForOne({ScriptNode(WING_A, 7,
                           ", \"name\": \"Wing A\", \"port_direction\": 1, \"ignore\": [\"wing\"], \"wing\": \"" +
                               MapHex(0, {0x8005}) + "\"")},
               "wing");
    ASSERT_TRUE(AutoFillClicked()) << program.Log();
    Click(Place("wing:saveToWing"));
    ASSERT_TRUE(Answer("box:exclamation:Configuration Warning: Set configuration Failed", "Configuration Warning", 0))
        << program.Log();
    ASSERT_TRUE(WaitForLines("busy:", 2)) << program.Log();
    // The last fill shows the channels 11, 12 and 13 of Auto Fill. The wing's own first channel,
    // 6, would mean that its reply had replaced the map that was sent.
    EXPECT_EQ(Lines("wing:fill:").back().substr(0, 21), "wing:fill:1:11 12 13 ");
}

// One session of refused saves: each box, answered, leaves the dialog open and sends nothing.
TEST_F(WingDialogTest, OutOfRangeEntriesAndDuplicatesAreRefusedBeforeAnythingIsSent)
{
    OpenForOne({ScriptNode(WING_A, 7,
                           ", \"name\": \"Wing A\", \"port_direction\": 1, \"wing\": \"" + MapHex(0, {0x8005}) + "\"")},
               "wing");
    ASSERT_TRUE(AutoFillClicked()) << program.Log();
    const std::string range = "box:error:ERROR:Invalid Values detected in Channels.";
    const std::string address = "box:error:ERROR: IP address entered is not valid.";
    const std::string duplicate = "box:error:ERROR:Please Adjust channels so that no duplicates exist";
    struct Case {
        const char* entry;
        const char* typed;
        const char* restored;
        std::string box;
    };
    // Channels run from 1 to 512, so 0 and 513 are the nearest wrong ones. Auto Fill gives button
    // 1 channel 11 and button 40 channel 50, so 11 in button 2 and 50 in fader 1 are duplicates,
    // the latter across buttons and faders.
    const Case cases[] = {
        {"button1", "0", "11", range},    {"button1", "513", "11", range}, {"button1", "abc", "11", range},
        {"ip1", "255", "10", address},    {"ip4", "255", "2", address},    {"button2", "11", "12", duplicate},
        {"fader1", "50", "1", duplicate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.typed);
        ASSERT_TRUE(TypeInto(std::string("wing:") + c.entry, c.typed)) << program.Log();
        const std::size_t seen = Seen(c.box);
        Click(Place("wing:saveToWing"));
        ASSERT_TRUE(Answer(c.box, "ERROR", seen)) << program.Log();
        // The good value is put back before the next case, so that each save is refused for one
        // reason and brings the box of that reason.
        ASSERT_TRUE(TypeInto(std::string("wing:") + c.entry, c.restored)) << program.Log();
    }
    if (!Lines(duplicate).empty()) {
        // The box lists the channels in question. The first duplicate case is button 2 on the
        // channel of button 1, hence 11 twice.
        EXPECT_NE(Lines(duplicate).front().find("[11] [11] "), std::string::npos);
    }
    EXPECT_TRUE(TakenWith(node.Log(), "ESCP").empty());
}

TEST_F(WingDialogTest, AShortcutWingTakesANewNameWithItsOwnModeAndBlock)
{
    // A block that differs from an empty map and from Auto Fill in its first bytes. If the dialog
    // sent anything but what the wing reported, the comparison below would show it.
    const std::string block = MapHex(0x11, {0x1234, 0x0042, 0xFFFF});
    StartNodes(
        {ScriptNode(SHORTCUT, 8, ", \"name\": \"Shortcut\", \"port_direction\": 1, \"wing\": \"" + block + "\"")});
    ListNodes(1);
    SelectRow(0);
    OpenDialog("swing");
    StartCapture();
    ASSERT_TRUE(TypeInto("swing:wingName", "Front of house")) << program.Log();
    Click(Place("swing:saveConfig"));
    ASSERT_TRUE(Answer("box:information: Config Set : SUCCESS \\n Values Set successfuly", " Config Set ", 0))
        << program.Log();
    ASSERT_TRUE(WaitForLines("busy:", 2)) << program.Log();
    const std::vector<CapturedDatagram> all = StopCapture(4);
    const auto settings = SentWith(all, "ESCP", 131);
    ASSERT_EQ(settings.size(), 2u);
    for (const CapturedDatagram& d : settings) {
        EXPECT_TRUE(FromMac(d, 10, SHORTCUT_MAC));
        EXPECT_EQ(d.payload[19], 1);
        // Cut to the ten bytes of the name field: "Front of house" arrives as "Front of h".
        EXPECT_EQ(std::string(d.payload.begin() + 20, d.payload.begin() + 30), "Front of h");
        EXPECT_EQ(std::vector<uint8_t>(d.payload.begin() + 30, d.payload.end()), nodemanager::testing::HexBytes(block));
    }
    bool polled = false;
    // After the settings the program asks the wing again, by its MAC. Its answer is what decides
    // between the success and the warning.
    for (const CapturedDatagram& d : SentWith(all, "ESPP", 13))
        polled = polled || (FromMac(d, 7, SHORTCUT_MAC) && d.time > settings.back().time);
    EXPECT_TRUE(polled);
}

TEST_F(WingDialogTest, AShortcutWingThatKeepsItsNameGivesTheWarning)
{
    // The node takes the packet but keeps its old name, so the name read back is not the one
    // typed.
    OpenForOne({ScriptNode(SHORTCUT, 8, ", \"name\": \"Shortcut\", \"ignore\": [\"name\"]")}, "swing");
    ASSERT_TRUE(TypeInto("swing:wingName", "Renamed")) << program.Log();
    Click(Place("swing:saveConfig"));
    ASSERT_TRUE(Answer("box:exclamation:Configuration Warning: Set configuration Failed", "Configuration Warning", 0))
        << program.Log();
}

TEST_F(WingDialogTest, AShortcutWingAddressIsCheckedAndComposedFromTheNumbersRead)
{
    OpenForOne({ScriptNode(SHORTCUT, 8, ", \"name\": \"Shortcut\"")}, "swing");
    const std::string invalid = "box:error:ERROR: INVALID IP Value. Please Reset ";
    for (const char* entry : {"ip1", "ip2", "ip4"}) {
        SCOPED_TRACE(entry);
        // The wrong value for each entry: 0 for the first, 255 for the others. Each is typed
        // alone, while the rest of the address stays good.
        const std::string kept = entry == std::string("ip1") ? "0" : "255";
        ASSERT_TRUE(TypeInto(std::string("swing:") + entry, kept)) << program.Log();
        const std::size_t seen = Seen(invalid);
        Click(Place("swing:saveConfig"));
        ASSERT_TRUE(Answer(invalid, "ERROR", seen)) << program.Log();
        ASSERT_TRUE(TypeInto(std::string("swing:") + entry, entry == std::string("ip1")   ? "10"
                                                            : entry == std::string("ip2") ? "209"
                                                                                          : "2"))
            << program.Log();
    }
    EXPECT_TRUE(TakenWith(node.Log(), "ESCP").empty());
    // "1.2" in the first entry reads as 1, and 254 is taken: a new address, sent as 1.0.0.254, then
    // the reboot box.
    ASSERT_TRUE(TypeInto("swing:ip1", "1.2")) << program.Log();
    ASSERT_TRUE(TypeInto("swing:ip2", "0")) << program.Log();
    ASSERT_TRUE(TypeInto("swing:ip4", "254")) << program.Log();
    Click(Place("swing:saveConfig"));
    ASSERT_TRUE(Answer("box:exclamation:Please reboot : IP Change Detected", "Please reboot ", 0)) << program.Log();
    ASSERT_TRUE(WaitForLines("progress:Updating Device List:5000", 1)) << program.Log();
    ASSERT_TRUE(WaitForLines("busy:", 2, 60000)) << program.Log();
    const auto taken = TakenWith(node.Log(), "ESCP");
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.front().bytes.size(), 131u);
    // Bytes 6 to 9 are the address. The third number was not touched and is still the 0 of
    // 10.209.0.2.
    EXPECT_EQ(std::vector<uint8_t>(taken.front().bytes.begin() + 6, taken.front().bytes.begin() + 10),
              (std::vector<uint8_t>{1, 0, 0, 254}));
}

TEST_F(WingDialogTest, CancelSendsNothingAndDiscoversAgain)
{
    OpenForOne({ScriptNode(SHORTCUT, 8, ", \"name\": \"Shortcut\"")}, "swing");
    Click(Place("swing:cancel"));
    // The second busy line is the discovery after the dialog has closed; the first was the one
    // that listed the wing.
    ASSERT_TRUE(WaitForLines("busy:", 2)) << program.Log();
    EXPECT_TRUE(TakenWith(node.Log(), "ESCP").empty());
}

// A Shortcut Wing listed from its first reply alone, so that no reply of it is held when its
// dialog opens: the opening asks the wing, and the save sends only once it has answered.
struct UnheldWingCase {
    const char* name;
    const char* more;  // script fields
    bool answers;      // whether it answers the poll for its MAC
};

// GoogleTest finds this function by its name and prints the parameter with it; without it a
// failure would show the raw bytes of the structure.
void PrintTo(const UnheldWingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShortcutWithoutReplyTest : public WingDialogTest, public ::testing::WithParamInterface<UnheldWingCase> {};

TEST_P(ShortcutWithoutReplyTest, TheOpeningAsksTheWingAndTheSaveSendsOnlyWhatItAnswered)
{
    const UnheldWingCase& c = GetParam();
    const std::string block = MapHex(0x11, {0x1234, 0x0042});
    OpenForOne({ScriptNode(SHORTCUT, 8,
                           ", \"name\": \"Shortcut\", \"port_direction\": 1, \"broadcast_answers\": 1, \"wing\": \"" +
                               block + "\"" + c.more)},
               "swing");
    // Looks for a 13-byte poll with the wing's MAC at byte 7. A discovery's polls are shorter and
    // do not count as asking this wing.
    const auto askedForIt = [this] {
        for (const LoggedDatagram& d : TakenWith(node.Log(), "ESPP"))
            if (d.bytes.size() == 13 && std::equal(SHORTCUT_MAC.begin(), SHORTCUT_MAC.end(), d.bytes.begin() + 7))
                return true;
        return false;
    };
    ASSERT_TRUE(Until(askedForIt, WAIT_MS)) << program.Log();
    ASSERT_TRUE(TypeInto("swing:wingName", "Renamed")) << program.Log();
    Click(Place("swing:saveConfig"));
    const auto taken = [this] { return TakenWith(node.Log(), "ESCP"); };
    // The wing's mode and block are part of the packet that carries the name. As long as the wing
    // has not told them there is nothing right to send, so the save ends in the warning with no
    // packet at all.
    if (!c.answers) {
        ASSERT_TRUE(
            Answer("box:exclamation:Configuration Warning: Set configuration Failed", "Configuration Warning", 0))
            << program.Log();
        EXPECT_TRUE(taken().empty());
        return;
    }
    ASSERT_TRUE(Answer("box:information: Config Set : SUCCESS \\n Values Set successfuly", " Config Set ", 0))
        << program.Log();
    const auto sends = taken();
    ASSERT_FALSE(sends.empty());
    const std::vector<uint8_t>& sent = sends.front().bytes;
    ASSERT_EQ(sent.size(), 131u);
    // Mode and block are those of the script, although the one answer that carried them came after
    // the dialog had opened.
    EXPECT_EQ(sent[19], 1);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 30, sent.end()), nodemanager::testing::HexBytes(block));
}

INSTANTIATE_TEST_SUITE_P(Wings, ShortcutWithoutReplyTest,
                         ::testing::Values(UnheldWingCase{"Answering", "", true},
                                           UnheldWingCase{"Silent", ", \"ignore\": [\"profile_polls\"]", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A path typed into the chooser that a click opened: the open box's location field, or the save
// box's name field (which has the focus when it opens).
bool ChooseFile(const std::string& title, const std::string& path, bool save)
{
    return testing::ChooseFile(title, path, save, WAIT_MS);
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    // Read as binary, so every byte comes through as it is. A file that cannot be opened gives an
    // empty vector, which equals no map of 101 bytes.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(WingDialogTest, AnAddressChangeAfterARefusalOrAnExportStillBringsTheRebootBox)
{
    OpenForOne({ScriptNode(WING_A, 7,
                           ", \"name\": \"Wing A\", \"port_direction\": 1, \"wing\": \"" + MapHex(0, {0x8005}) + "\"")},
               "wing");
    ASSERT_TRUE(AutoFillClicked()) << program.Log();
    // The new address is typed first and stays in its entry through the refusal and the export, so
    // the save at the end is the first to send it.
    ASSERT_TRUE(TypeInto("wing:ip4", "3")) << program.Log();
    // Refused for a duplicate: the new address is not taken as the wing's.
    ASSERT_TRUE(TypeInto("wing:button2", "11")) << program.Log();
    Click(Place("wing:saveToWing"));
    ASSERT_TRUE(Answer("box:error:ERROR:Please Adjust channels so that no duplicates exist", "ERROR", 0))
        << program.Log();
    // Channel 12 is what Auto Fill had put there, which makes the map free of duplicates again and
    // equal to the bytes expected in the file.
    ASSERT_TRUE(TypeInto("wing:button2", "12")) << program.Log();
    // Exported: neither.
    const std::string file = scratch.Path() + "/exported.bin";
    Click(Place("wing:export"));
    ASSERT_TRUE(ChooseFile("Save Log File as ... ", file, true));
    ASSERT_TRUE(Answer("box:information: Data Saved : SUCCESS \\n Data has been saved Succesfully", " Data Saved ", 0))
        << program.Log();
    // The file is the map as it travels, 101 bytes without any heading.
    EXPECT_EQ(FileBytes(file), AutoFillBytes(0));

    Click(Place("wing:saveToWing"));
    ASSERT_TRUE(Answer("box:exclamation:Please reboot : IP Change Detected \\n Please reboot Darudeza Zudi",
                       "Please reboot ", 0))
        << program.Log();
    ASSERT_TRUE(WaitForLines("progress:Updating Device List:7600", 1)) << program.Log();
    ASSERT_TRUE(WaitForLines("busy:", 2, 60000)) << program.Log();
    const auto taken = TakenWith(node.Log(), "ESCP");
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(std::vector<uint8_t>(taken.front().bytes.begin() + 6, taken.front().bytes.begin() + 10),
              (std::vector<uint8_t>{10, 209, 0, 3}));
}

// An export into a folder the program cannot write even as root: a read-only mount of it, in a
// mount namespace of this test's own that the program inherits.
class WingReadOnlyFolderTest : public WingDialogTest {
protected:
    std::string folder;

    void SetUp() override
    {
        WingDialogTest::SetUp();
        if (IsSkipped())
            return;
        // The private flag keeps the mounts made here from spreading to the system's own mount
        // namespace. Where no namespace may be made, as without the rights for it, the test is
        // skipped.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace can be made here";
        folder = scratch.Path() + "/kept";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        // Unmounted before the base cleans up, since the folder cannot be removed while something
        // is mounted on it. The lazy form succeeds even if a program still has a file open there.
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
        WingDialogTest::TearDown();
    }
    // The folder, from now on read-only.
    void MakeReadOnly()
    {
        // Read-only takes two steps. The folder is first mounted on itself, as the kernel ignores
        // the read-only flag on a new bind mount, and that mount is then changed.
        ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        // Set between the two calls, so that TearDown also undoes the first when the second fails.
        mounted = true;
        ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    }

private:
    bool mounted = false;
};

TEST_F(WingReadOnlyFolderTest, AFailedExportTellsTheErrorShowsNoSuccessAndKeepsTheOldFile)
{
    const std::string file = folder + "/playback.bin";
    const std::vector<uint8_t> old(101, 0x5A);
    // The old file has to be written while the folder still allows it. Its 101 bytes of 0x5A
    // differ from any map this test makes, so a file that was replaced would be noticed.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 101);
    MakeReadOnly();
    OpenForOne({ScriptNode(WING_A, 7,
                           ", \"name\": \"Wing A\", \"port_direction\": 1, \"wing\": \"" + MapHex(0, {0x8005}) + "\"")},
               "wing");
    ASSERT_TRUE(AutoFillClicked()) << program.Log();
    Click(Place("wing:export"));
    // The chooser asks before it replaces the file: Return takes its default, the replacement.
    ASSERT_TRUE(ChooseFile("Save Log File as ... ", file, true));
    ASSERT_TRUE(Answer("box:error:Error:can't write file '" + file + "'", "Error", 0)) << program.Log();
    EXPECT_TRUE(Lines("box:information: Data Saved ").empty()) << program.Log();
    EXPECT_EQ(FileBytes(file), old);
}

TEST_F(WingDialogTest, AnImportTakesTheFirstOfWholeRecordsAndRefusesEverythingElse)
{
    OpenForOne({ScriptNode(WING_A, 7, ", \"name\": \"Wing A\", \"wing\": \"" + MapHex(0, {0x8005}) + "\"")}, "wing");
    std::vector<uint8_t> record = nodemanager::testing::HexBytes(MapHex(0x45, {0x8007, 0x0002}));
    std::vector<uint8_t> two = record;
    // Two records of 101 bytes, the second filled with 0x11, so that a reading of the wrong one
    // would show other channels.
    two.insert(two.end(), 101, 0x11);
    const auto write = [this](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = scratch.Path() + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const std::string fifo = scratch.Path() + "/fifo.bin";
    // A pipe that nobody writes to: opening it for reading in the plain way would wait for ever,
    // and the program has to refuse it like a damaged file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string corrupt = "box:exclamation:Error Loading Data :Corrupt Data / Incorrect File Loaded.";
    const std::string fills = Lines("wing:fill:").back();
    for (const std::string& path :
         {write("short.bin", std::vector<uint8_t>(record.begin(), record.end() - 1)),
          write("long.bin", std::vector<uint8_t>(two.begin(), two.begin() + 102)), write("empty.bin", {}), fifo}) {
        SCOPED_TRACE(path);
        const std::size_t seen = Seen(corrupt);
        Click(Place("wing:import"));
        ASSERT_TRUE(ChooseFile("Load Playback Data from .... ", path, false));
        ASSERT_TRUE(Answer(corrupt, "Error Loading Data ", seen)) << program.Log();
        // The last fill is still the one from before the imports: a refused file leaves the
        // dialog's map as it was.
        EXPECT_EQ(Lines("wing:fill:").back(), fills);
    }
    Click(Place("wing:import"));
    ASSERT_TRUE(ChooseFile("Load Playback Data from .... ", write("two.bin", two), false));
    ASSERT_TRUE(
        Answer("box:information: Data Loaded : SUCCESS \\n Data has been Loaded Succesfully", " Data Loaded ", 0))
        << program.Log();
    const std::string loaded = Lines("wing:fill:").back();
    // From the first record: 7 shows as channel 8 and 2 as channel 3, and the zeros as 1. Just the
    // first word has the toggle bit, hence one T and 39 F.
    EXPECT_EQ(loaded.substr(0, 19), "wing:fill:1:8 3 1 1");
    EXPECT_EQ(loaded.substr(loaded.rfind(':') + 1), "T" + std::string(39, 'F'));
}

TEST_F(WingDialogTest, UncheckingArtNetKeepsTheModeAndZenodarModeSavesWithoutTheDuplicateTest)
{
    OpenForOne({ScriptNode(WING_A, 7,
                           ", \"name\": \"Wing A\", \"port_direction\": 1, \"wing\": \"" + MapHex(0, {0x8005}) + "\"")},
               "wing");
    ASSERT_TRUE(AutoFillClicked()) << program.Log();
    // Buttons 1 and 2 on one channel, one toggling and one flashing.
    ASSERT_TRUE(TypeInto("wing:button2", "11")) << program.Log();
    // The toggle makes the two buttons differ in their kind but not in their channel. They still
    // count as duplicates, as the refused save shows.
    ASSERT_TRUE(ClickUntil("wing:toggle2", "wing:toggle:toggle2:")) << program.Log();
    ASSERT_EQ(Last("wing:toggle:toggle2:"), "wing:toggle:toggle2:Toggle");
    Click(Place("wing:saveToWing"));
    ASSERT_TRUE(Answer("box:error:ERROR:Please Adjust channels so that no duplicates exist", "ERROR", 0))
        << program.Log();
    // Unchecked, "ArtNet Mode" leaves the mode and the Art-Net appearance: the entries still show.
    ASSERT_TRUE(ClickUntil("wing:artnetMode", "wing:mode:")) << program.Log();
    EXPECT_EQ(Last("wing:mode:"), "wing:mode:1:1");
    EXPECT_TRUE(Holds(PixelsOf(Screenshot("unchecked"), Place("wing:button1")), "FFFFFF"));
    // An address entry out of range: the export writes nothing.
    ASSERT_TRUE(TypeInto("wing:ip1", "0")) << program.Log();
    const std::string file = scratch.Path() + "/refused.bin";
    Click(Place("wing:export"));
    ASSERT_TRUE(ChooseFile("Save Log File as ... ", file, true));
    ASSERT_TRUE(Answer("box:error:ERROR: IP address entered is not valid.", "ERROR", 0)) << program.Log();
    // The address is checked before the file is made, so not even an empty one is left behind.
    EXPECT_FALSE(std::ifstream(file).good());
    ASSERT_TRUE(TypeInto("wing:ip1", "10")) << program.Log();

    // Started after the refused save and export, so the first settings packet in it comes from the
    // save in ZENODAR mode.
    StartCapture();
    ASSERT_TRUE(ClickUntil("wing:zenodarMode", "wing:mode:")) << program.Log();
    ASSERT_EQ(Last("wing:mode:"), "wing:mode:0:0");
    Click(Place("wing:saveToWing"));
    ASSERT_TRUE(Answer("box:information: Config Set : SUCCESS \\n Values Set successfuly", " Config Set ", 0))
        << program.Log();
    const auto settings = SentWith(StopCapture(4), "ESCP", 131);
    ASSERT_FALSE(settings.empty());
    // The save goes out in mode 0 with the duplicate still in the map, which Art-Net mode refused
    // above.
    EXPECT_EQ(settings.front().payload[19], 0);
    // Button 2: channel 11 as a toggle.
    EXPECT_EQ(settings.front().payload[33], 10);
    EXPECT_EQ(settings.front().payload[34], 0x80);
}

// The Darudeza Zudi dialog and the Shortcut Wing dialog on screens of four sizes.
class WingScreenTest : public WingDialogTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

bool WithinScreen(const Rect& r, int width, int height)
{
    return r.x >= 0 && r.y >= 0 && r.x + r.width <= width && r.y + r.height <= height;
}

// The rectangle given by the client part of a "place:wing:" line (after the screen part).
Rect ClientPlace(const std::string& line)
{
    // Taken after the last colon, where these lines have the rectangle inside the dialog. Place
    // gives the part for clicks on the screen.
    return ParseRect(line.substr(line.rfind(':') + 1));
}

TEST_P(WingScreenTest, TheEntriesStandWhereThePictureHasThemAndTheButtonsOnScreen)
{
    const auto [width, height] = GetParam();
    ui::testing::OwnXServer screen(width, height);
    ASSERT_FALSE(screen.Display().empty());
    ::setenv("DISPLAY", screen.Display().c_str(), 1);
    StartNodes(
        {ScriptNode(WING_A, 7,
                    ", \"name\": \"Wing A\", \"port_direction\": 1, \"wing\": \"" + MapHex(0, {0x8005, 0x0001}) + "\""),
         ScriptNode(SHORTCUT, 8, ", \"name\": \"Shortcut\"")});
    ListNodes(2);
    SelectRow(0);
    OpenDialog("wing");
    // The same numbers are expected for every screen size: the entries belong to spots of the
    // picture and must not move with the dialog's size.
    const Rect button1 = ClientPlace(Lines("place:wing:button1:").back());
    const Rect fader10 = ClientPlace(Lines("place:wing:fader10:").back());
    EXPECT_EQ(std::make_pair(button1.x, button1.y), std::make_pair(77, 142));
    EXPECT_EQ(std::make_pair(fader10.x, fader10.y), std::make_pair(572, 535));
    EXPECT_TRUE(WithinScreen(Place("wing:saveToWing"), width, height));
    EXPECT_TRUE(WithinScreen(Place("wing:cancel"), width, height));

    // Button 1 toggles, buttons 2 and 3 flash: their toggles look alike, the first apart.
    const std::string shot = Screenshot("wing");
    // Kept as the picture of a shown toggle, both for comparing with its neighbours and for
    // telling below that it has gone.
    const std::string toggle1 = PixelsOf(shot, Place("wing:toggle1"));
    EXPECT_NE(toggle1, PixelsOf(shot, Place("wing:toggle2")));
    EXPECT_EQ(PixelsOf(shot, Place("wing:toggle2")), PixelsOf(shot, Place("wing:toggle3")));
    EXPECT_TRUE(Holds(PixelsOf(shot, Place("wing:button1")), "FFFFFF"));

    // In ZENODAR mode neither entries nor toggles show.
    ASSERT_TRUE(ClickUntil("wing:zenodarMode", "wing:mode:")) << program.Log();
    ASSERT_EQ(Last("wing:mode:"), "wing:mode:0:0");
    // Shot again until the entries have gone from the screen (the repaint may lag under load).
    std::string zenodar = Screenshot("zenodar");
    for (const auto end = Clock::now() + std::chrono::milliseconds(WAIT_MS);
         Holds(PixelsOf(zenodar, Place("wing:button1")), "FFFFFF") && Clock::now() < end;)
        zenodar = Screenshot("zenodar");
    EXPECT_FALSE(Holds(PixelsOf(zenodar, Place("wing:button1")), "FFFFFF"));
    EXPECT_NE(PixelsOf(zenodar, Place("wing:toggle1")), toggle1);

    Click(Place("wing:cancel"));
    ASSERT_TRUE(WaitForLines("busy:", 2)) << program.Log();
    // Two rows from each of two discoveries. With fewer the list is not back yet, and the click on
    // row 1 would miss.
    ASSERT_TRUE(WaitForLines("row:", 4)) << program.Log();
    SelectRow(1);
    OpenDialog("swing");
    EXPECT_TRUE(Holds(PixelsOf(Screenshot("shortcut"), Place("swing:title")), "0000FF"));
}

// Runs the test once for each screen size, with a name made from the size, so that a failure tells
// which screen it was.
INSTANTIATE_TEST_SUITE_P(Screens, WingScreenTest, ::testing::ValuesIn(testing::FOUR_SCREENS), testing::ScreenName);

}  // namespace
}  // namespace fleetscope
