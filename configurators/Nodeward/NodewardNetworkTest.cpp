// Nodeward against a node on its own network: olad, or a small Art-Net node of our own
// (testkit/artnet_node.py) where a node must answer what olad never does, at 2.0.0.10 in a namespace of its own, the
// dialog's UI thread inside the console's namespace (veth 2.0.0.1/8, hardware address 02:00:00:1c:22:33), driven by the
// pointer. The automatic configuration polls, finds the node, and names the interface and gives it 2.1.34.51/8 through
// brevantor-syshelper (run directly: the test runs as root); the node check finds the node at its address, the DMX test
// ramps its first 48 channels, and the save writes the record that Linkscout and DrivexE then take on.
#include "configurators/Nodeward/NodewardDlg.h"
#include "configurators/Nodeward/NodewardIds.h"
#include "configurators/Nodeward/NodewardTestSupport.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/OwnerDrawButtons.h"
#include "engines/testsupport/ConsoleChain.h"
#include "engines/testsupport/NetworkEngineTest.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PlatformTestSupport.h"
#include "platform/PumpedWait.h"
#include "platform/RegistryStore.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiThread.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <wx/dialog.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace nodeward;
using nodeward::testing::Click;
using nodeward::testing::FileBytes;

using netsvc::testing::NamespaceEntry;

// Art-Net on the node's end of the link as tshark reads it, one line a packet: source,
// destination, UDP length, opcode, payload in hex.
class ArtNetCapture {
public:
    // Returns only after tshark has said that it is capturing, so a caller that starts its traffic
    // afterwards has it recorded. The -l flag makes tshark write out each packet's line at once,
    // which is what lets Packets read the log while the capture goes on.
    bool Start(const netsvc::testing::TestNetworkNamespace& ns, const std::string& log)
    {
        std::vector<std::string> args = ns.ExecPrefix();
        for (const char* a : {"tshark", "-i",         "nwn0", "-l",           "-f", "udp port 6454",
                              "-T",     "fields",     "-E",   "separator=/s", "-e", "ip.src",
                              "-e",     "ip.dst",     "-e",   "udp.length",   "-e", "artnet.header.opcode",
                              "-e",     "udp.payload"})
            args.push_back(a);
        return m_tshark.Start(args, log) && m_tshark.WaitForLog("Capturing on", 20000);
    }
    struct Packet {
        std::string source, destination, opcode;
        // As the UDP header gives it, so it counts that header's 8 bytes too: a payload of 14
        // bytes has the length 22.
        int udpLength = 0;
        std::vector<uint8_t> payload;
    };
    // Parses the whole log anew on each call, so two calls may give different counts while tshark
    // is still running.
    std::vector<Packet> Packets() const
    {
        std::vector<Packet> packets;
        std::istringstream lines(m_tshark.Log());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            Packet p;
            std::string hex;
            // The log also holds tshark's own messages. A line counts as a packet when it has the
            // five words, a number in third place and an opcode that starts with 0x; anything else
            // is passed over.
            if (!(words >> p.source >> p.destination >> p.udpLength >> p.opcode >> hex) || p.opcode.rfind("0x", 0) != 0)
                continue;
            hex.erase(std::remove(hex.begin(), hex.end(), ':'), hex.end());  // tshark writes either form
            // Two hex digits make one byte: 1a:2b has become 1a2b and gives 0x1a and 0x2b.
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                p.payload.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            packets.push_back(std::move(p));
        }
        return packets;
    }
    // The opcode is compared as text, in the form in which tshark prints it, such as 0x5000.
    std::size_t Count(const std::string& opcode) const
    {
        std::size_t n = 0;
        for (const Packet& p : Packets())
            n += p.opcode == opcode;
        return n;
    }

private:
    netsvc::testing::BackgroundProgram m_tshark;
};

class NodewardNetworkTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        std::string error;
        // Without root the namespace is not even tried, so the skip message then ends with an
        // empty reason. Once one namespace could be made, a later failure counts as a failure and
        // no longer as a skip.
        if (geteuid() != 0 || !node.Create("nwn", &error))
            GTEST_SKIP() << "no network namespace can be made here: " << error;
        ASSERT_TRUE(console.Create("nwc", &error)) << error;
        // The console's end carries the hardware address the local address is made of.
        ASSERT_EQ(netsvc::testing::RunProgram({"ip", "-n", console.Name(), "link", "add", "nwc0", "address",
                                               "02:00:00:1c:22:33", "type", "veth", "peer", "name", "nwn0", "netns",
                                               node.Name()},
                                              &error),
                  0)
            << error;
        ASSERT_TRUE(console.Ip({"addr", "add", "2.0.0.1/8", "broadcast", "+", "dev", "nwc0"}, &error)) << error;
        ASSERT_TRUE(console.Ip({"link", "set", "nwc0", "up"}, &error)) << error;
        ASSERT_EQ(netsvc::testing::RunProgram(
                      {"ip", "-n", node.Name(), "addr", "add", "2.0.0.10/8", "broadcast", "+", "dev", "nwn0"}),
                  0);
        ASSERT_EQ(netsvc::testing::RunProgram({"ip", "-n", node.Name(), "link", "set", "nwn0", "up"}), 0);
        // A veth end has a carrier only while its peer is up as well, so this wait comes after
        // both ends were brought up. Packets sent earlier could be lost.
        ASSERT_TRUE(console.WaitForCarrier("nwc0", &error)) << error;
        m_main = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("nodeward-net");
        ASSERT_TRUE(fs::create_directories(m_main + "/System/ApplData"));
        m_nodeLog = m_main + "/node.log";
        platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY);
        // The dialog finds its settings folder through this value, so the save lands in the test's
        // own folder.
        ASSERT_EQ(platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY,
                                                      USER_MAIN_FOLDER_VALUE, platform::RegValue::FromString(m_main)),
                  platform::RegResult::Ok);
        ASSERT_EQ(CreateColorBrushes(), 1);
    }
    // One more node at 2.0.0.10 whose replies name reported as its address.
    void StartNode(const std::string& reported = "2.0.0.10")
    {
        const char* source = std::getenv("BREVANTOR_SOURCE");
        ASSERT_NE(source, nullptr);
        std::vector<std::string> args = node.ExecPrefix();
        for (const std::string& a :
             {std::string("/usr/bin/python3"), std::string(source) + "/configurators/Nodeward/testkit/artnet_node.py",
              std::string("2.0.0.10"), std::string("Stage Left Node"), m_nodeLog, reported})
            args.push_back(a);
        auto program = std::make_unique<netsvc::testing::BackgroundProgram>();
        // The nodes of a test append to one log, so a new node is known to be up when there is one
        // more ready line than before it was started, not when there is any.
        const std::size_t readyBefore = Count("ready");
        ASSERT_TRUE(program->Start(args, m_main + "/node" + std::to_string(nodes.size()) + ".out"));
        // Stored before the wait below, so that TearDown stops the program even when the wait
        // fails and the assertion returns from here.
        nodes.push_back(std::move(program));
        ASSERT_TRUE(platform::WaitPumping(10000, [&] { return Count("ready") > readyBefore; })) << ReadLog();
    }
    // The adapter changed as on a machine without NetworkManager: brevantor-syshelper, run
    // directly (the test runs as root), with short pauses between the commands.
    static NodewardSeams ThroughTheHelper()
    {
        NodewardSeams seams;
        // An empty answer stands for an adapter that NetworkManager does not manage, which sends
        // the change to the helper.
        seams.askNetworkManager = [](const std::string&) { return ManagedConnection{}; };
        const char* bin = std::getenv("BREVANTOR_BIN");
        seams.helperPath = std::string(bin ? bin : "build/bin") + "/brevantor-syshelper";
        seams.commandPauseMs = 50;
        return seams;
    }
    std::size_t Count(const std::string& word) const
    {
        std::istringstream lines(ReadLog());
        std::size_t n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line.rfind(word, 0) == 0;
        return n;
    }
    std::string ReadLog() const
    {
        // A log that does not exist yet reads as an empty string, so the count before the first
        // node is 0.
        std::ifstream in(m_nodeLog);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void TearDown() override
    {
        // The programs write their logs into the main folder, so they are stopped before it is
        // removed.
        for (auto& program : nodes)
            program->Stop();
        std::error_code ignored;
        fs::remove_all(m_main, ignored);
        ui::PumpEvents(10);
    }

    netsvc::testing::TestNetworkNamespace node;
    netsvc::testing::TestNetworkNamespace console;
    // Declared after the two namespaces, so that the programs are destroyed before the namespace
    // they run in. Being held by pointer, a running program keeps its address when the vector
    // grows.
    std::vector<std::unique_ptr<netsvc::testing::BackgroundProgram>> nodes;
    std::string m_main, m_nodeLog;
};

// A timer drives the dialog through configuration, node check, DMX test and save, and keeps what
// the dialog showed after each. The results are compared only after RunModal has returned, first
// on the dialog, then on the interface, the file, the captured packets and the node's levels, and
// at last through the programs that read the saved record.
TEST_F(NodewardNetworkTest, AutomaticConfigurationFindsTheNodeAndTheCheckAndSaveFollow)
{
    enginetest::OlaNode olad;
    std::string error;
    if (getpwnam("olad") == nullptr)
        GTEST_SKIP() << "ola is not installed (no olad account; packages.txt lists ola)";
    ASSERT_TRUE(olad.Start(node, "2.0.0.10", "Stage Left Node", "OlaNode", 0, 0, &error)) << error;
    ArtNetCapture capture;
    // Started before the dialog exists, so that the first discovery poll is among the captured
    // packets.
    ASSERT_TRUE(capture.Start(node, m_main + "/tshark.log"));
    NamespaceEntry inside;
    // Entered before the dialog is created: a socket belongs to the network namespace its thread
    // is in when it is opened, so the dialog's polls leave through nwc0.
    ASSERT_TRUE(inside.Enter(console.Name()));
    NodewardSeams seams = ThroughTheHelper();
    CNodewardDlg dialog(seams);
    ASSERT_TRUE(dialog.Create(nullptr));
    struct Seen {
        std::string configured, checked, dmx, saved;
        int lampConfigured = -1, lampSaved = -1;
        int replies = -1;
        bool closeTried = false, stayedOpen = false;
    } seen;
    bool missed = false;
    ui::CallbackTimer driver;
    // The number of buttons clicked so far. It is raised before each click, so that a tick which
    // comes while the click is being handled does not click the same button again.
    int stage = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    driver.SetCallback([&] {
        // Ending the dialog makes RunModal return, so a run that is stuck is reported with its
        // stage and message and does not hang.
        if (std::chrono::steady_clock::now() > deadline) {
            missed = true;
            driver.Stop();
            dialog.EndDialog(ui::IDCANCEL);
            return;
        }
        // Only the DMX test can be running at stage 3, and closeTried keeps this to a single
        // attempt.
        if (dialog.Busy() && stage == 3 && !seen.closeTried) {
            // The close box while the DMX test runs: refused, the test goes on.
            seen.closeTried = true;
            dialog.Close();
            seen.stayedOpen = !dialog.HasEnded();
        }
        // No button is clicked while an operation runs. Busy alone cannot tell that an operation
        // has finished, since it may also be false just before the operation starts, so the
        // branches below look at OperationsEnded too.
        if (dialog.Busy() || stage > 4)
            return;
        if (stage == 0) {
            ++stage;
            Click(dialog.Control(IDC_NODEWARD_AUTO));
        } else if (stage == 1 && dialog.OperationsEnded() == 1) {
            ++stage;
            // Read before the next click, whose operation puts its own message in place of this
            // one.
            seen.configured = dialog.MessageText();
            seen.lampConfigured = dialog.Lamp();
            seen.replies = dialog.ReplyCount();
            Click(dialog.Control(IDC_NODEWARD_CHECK_NODE));
        } else if (stage == 2 && dialog.OperationsEnded() == 2) {
            ++stage;
            seen.checked = dialog.MessageText();
            Click(dialog.Control(IDC_NODEWARD_CHECK_DMX));
        } else if (stage == 3 && dialog.OperationsEnded() == 3) {
            ++stage;
            seen.dmx = dialog.MessageText();
            Click(dialog.Control(IDC_NODEWARD_SAVE));
            // Pumping lets the timer tick again here. The stage is 4 by now and matches none of
            // the branches, so those ticks do nothing.
            platform::WaitPumping(3000, [&] { return dialog.ConfigState() == CONFIG_SAVED; });
            seen.saved = dialog.MessageText();
            seen.lampSaved = dialog.Lamp();
            driver.Stop();
            dialog.EndDialog(ui::IDCANCEL);
        }
    });
    driver.StartEvery(50);
    dialog.RunModal();
    ASSERT_FALSE(missed) << "stage " << stage << ": " << dialog.MessageText() << "\nolad:\n" << olad.Log();
    EXPECT_EQ(seen.replies, 1);
    for (const char* part :
         {"Name : Brevantor ArtNet", "IP : 2.1.34.51", "Name : Stage Left Node", "IP : 2.0.0.10  (static)"})
        EXPECT_NE(seen.configured.find(part), std::string::npos) << part << " in " << seen.configured;
    // Red stands for a configuration that is prepared but not saved yet; the same lamp is expected
    // to be green after the save.
    EXPECT_EQ(seen.lampConfigured, LAMP_RED);
    EXPECT_EQ(seen.checked, "\nRéseau et Interface Art-Net/DMX validés.");
    EXPECT_TRUE(seen.closeTried && seen.stayedOpen) << "the close box waits for the running operation";
    EXPECT_EQ(seen.dmx, "\nRéseau et Interface Art-Net/DMX : Sortie DMX terminée.");
    EXPECT_EQ(seen.saved, "\nSauvegarde de la configuration effectuée.");
    EXPECT_EQ(seen.lampSaved, LAMP_GREEN);

    std::string addresses, link;
    // The exit codes are left unchecked, because a command that failed would not print the address
    // and the alias looked for below.
    netsvc::testing::RunProgram({"ip", "-n", console.Name(), "addr", "show", "nwc0"}, &addresses);
    netsvc::testing::RunProgram({"ip", "-n", console.Name(), "link", "show", "nwc0"}, &link);
    EXPECT_NE(addresses.find("2.1.34.51/8"), std::string::npos) << addresses;
    EXPECT_NE(link.find("alias Brevantor ArtNet"), std::string::npos) << link;

    const std::vector<uint8_t> bytes = FileBytes(m_main + "/System/ApplData/" + ARTNET_INIT_FILE_NAME);
    ASSERT_EQ(bytes.size(), sizeof(ArtNetInitRecord));
    ArtNetInitRecord saved;
    std::memcpy(&saved, bytes.data(), sizeof saved);
    // The automatic mode comes from the configuration and the checked flag is expected on top of
    // it, as the node check succeeded before the save.
    EXPECT_EQ(saved.mode, ARTNET_MODE_AUTOMATIC | ARTNET_MODE_CHECKED);
    const uint8_t mask[4] = {255, 0, 0, 0}, local[4] = {2, 1, 34, 51}, nodeAddress[4] = {2, 0, 0, 10};
    EXPECT_EQ(std::memcmp(saved.subnetMask, mask, 4), 0);
    EXPECT_EQ(std::memcmp(saved.localAddress, local, 4), 0);
    EXPECT_EQ(std::memcmp(saved.nodeAddress, nodeAddress, 4), 0);
    EXPECT_STREQ(saved.connectionName, "Brevantor ArtNet");
    EXPECT_STREQ(saved.adapterName, "nwc0");
    EXPECT_EQ(saved.hardwareAddressLength, 6u);
    EXPECT_STREQ(saved.nodeName, "Stage Left Node");
    EXPECT_EQ(saved.portAddress, 1) << "the node's first output port";

    // What crossed the link: one discovery poll to the directed broadcast and one node check to the
    // node, each 14 bytes, olad's replies, then 81 ArtDmx of 530 bytes from 2.1.34.51 to port
    // address 1, channels 1 to 48 up to 120 and back to 0, channel 49 at 0; olad holds the last.
    ASSERT_TRUE(platform::WaitPumping(10000, [&] { return capture.Count("0x5000") >= 81; })) << capture.Count("0x5000");
    std::vector<std::string> pollsTo;
    // The level of channel 1 in each whole ArtDmx, in the order captured.
    std::vector<int> first;
    int replies = 0, dmx = 0;
    bool othersZero = true, allFromLocal = true, allWhole = true;
    for (const ArtNetCapture::Packet& p : capture.Packets()) {
        if (p.opcode == "0x2000") {
            pollsTo.push_back(p.destination);
            EXPECT_EQ(p.udpLength, 8 + 14);
        } else if (p.opcode == "0x2100") {
            replies += p.source == "2.0.0.10";
        } else if (p.opcode == "0x5000") {
            ++dmx;
            // An ArtDmx is an 18 byte header and 512 channels, 530 bytes in all, or 538 by the UDP
            // length. Byte 14 is the low byte of the port address.
            allWhole = allWhole && p.udpLength == 8 + 530 && p.payload.size() == 530 && p.payload[14] == 1;
            if (p.payload.size() == 530) {
                first.push_back(p.payload[18]);
                // Channel 1 is at byte 18, so channel 48 is at 18 + 47 and channel 49 at 18 + 48.
                // The last channel of the ramp must follow the first, and the one after it must
                // stay dark.
                othersZero = othersZero && p.payload[18 + 47] == p.payload[18] && p.payload[18 + 48] == 0;
            }
            allFromLocal = allFromLocal && p.source == "2.1.34.51";
        }
    }
    EXPECT_EQ(pollsTo, (std::vector<std::string>{"2.255.255.255", "2.0.0.10"})) << "discovery, then the node check";
    EXPECT_GE(replies, 2) << "olad answered both";
    EXPECT_EQ(dmx, 81);
    EXPECT_TRUE(allWhole) << "530 bytes to port address 1";
    ASSERT_EQ(first.size(), 81u);
    // Of the 81 packets the 40th carries the peak of 120, and the last one is back at 0.
    EXPECT_EQ(first[39], 120);
    EXPECT_EQ(first[80], 0);
    EXPECT_TRUE(othersZero);
    EXPECT_TRUE(allFromLocal);
    std::vector<uint8_t> held;
    EXPECT_TRUE(olad.FetchLevels(held, &error)) << error;
    // The node keeps the last levels it received, so a test that left its channels lit would show
    // here. The comparison also requires that there are 512 of them.
    EXPECT_EQ(held, std::vector<uint8_t>(512, 0));

    // The console's start takes the saved configuration on: Linkscout polls from it and names the
    // node, and DrivexE, started through enginectl as the console starts it, reaches the node.
    const enginetest::DetectionOutcome detected =
        enginetest::RunDetection(console.ExecPrefix(), m_main + "/System/ApplData");
    ASSERT_EQ(detected.exitCode, 13) << "one Art-Net node answered\n" << detected.output;
    EXPECT_EQ(detected.nodeAddress, "2.0.0.10");
    EXPECT_EQ(detected.localAddress, "2.1.34.51");
    EXPECT_EQ(detected.portAddress, 1);
    EXPECT_NE(detected.deviceText.find("Stage Left Node"), std::string::npos) << detected.deviceText;
    enginetest::EnginectlRun enginectl;
    // The engine reads the record that the detection has just written. Its sleep of 20 seconds is
    // longer than the 15 seconds waited below, so it is still sending while the node's levels are
    // looked at. The node holds zeros at this point, so a level of 173 can only come from the
    // engine.
    ASSERT_TRUE(enginectl.Start(
        console.ExecPrefix(), {}, m_main + "/enginectl.log", "DrivexE",
        {"--detect-record", detected.recordPath, "start", "open", "cmd:start", "levels:173", "sleep:20000", "stop"},
        &error))
        << error;
    const bool reached =
        platform::WaitPumping(15000, [&] { return olad.FetchLevels(held) && held == std::vector<uint8_t>(512, 173); });
    // Stopped before the expectations, because this is also what gives the log that their messages
    // print.
    const std::string engineLog = enginectl.Stop();
    EXPECT_TRUE(reached) << "enginectl:\n" << engineLog << "\nolad:\n" << olad.Log();
    EXPECT_NE(engineLog.find("open result=1"), std::string::npos) << engineLog;
}

TEST_F(NodewardNetworkTest, AnAdapterNetworkManagerManagesIsChangedThroughItsConnection)
{
    StartNode();
    // A recording nmcli first on PATH: it answers the device question as a managed, connected
    // adapter and writes every other command it is given, one line each.
    const std::string bin = m_main + "/bin", record = m_main + "/nmcli.record";
    ASSERT_TRUE(fs::create_directories(bin));
    {
        // The braces close the file before the dialog runs it: Linux refuses to execute a file
        // that is still open for writing. A call that starts with -g gets three lines (state,
        // connection name, identifier), and any other call is appended to the record.
        std::ofstream script(bin + "/nmcli");
        script << "#!/bin/sh\nif [ \"$1\" = \"-g\" ]; then printf '100 (connected)\\nWired connection "
                  "1\\nc0ffee-uuid\\n'; "
                  "exit 0; fi\nprintf '%s\\n' \"$*\" >> '"
               << record << "'\n";
    }
    fs::permissions(bin + "/nmcli", fs::perms::owner_all);
    // The old PATH is put back by the destructor, also when an assertion leaves the test early.
    // The member old is set before the constructor's body runs, so it holds the value from before
    // the change.
    struct PathFirst {
        std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
        explicit PathFirst(const std::string& folder) { setenv("PATH", (folder + ":" + old).c_str(), 1); }
        ~PathFirst() { setenv("PATH", old.c_str(), 1); }
    } pathFirst(bin);
    NamespaceEntry inside;
    ASSERT_TRUE(inside.Enter(console.Name()));
    // Nothing is put in place of the NetworkManager question or of the command runner here, so the
    // dialog goes through nmcli itself and finds the recording one.
    NodewardSeams seams;
    seams.commandPauseMs = 50;
    CNodewardDlg dialog(seams);
    ASSERT_TRUE(dialog.Create(nullptr));
    ui::CallbackTimer driver;
    int stage = 0;
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    driver.SetCallback([&] {
        // The deadline and the normal end share this branch. After a timeout the message shown is
        // not the expected one, and the expectations below fail with its text.
        if (std::chrono::steady_clock::now() > deadline ||
            (stage == 1 && !dialog.Busy() && dialog.OperationsEnded() == 1)) {
            shown = dialog.MessageText();
            driver.Stop();
            dialog.EndDialog(ui::IDCANCEL);
        } else if (stage == 0 && !dialog.Busy()) {
            ++stage;
            Click(dialog.Control(IDC_NODEWARD_AUTO));
        }
    });
    driver.StartEvery(50);
    dialog.RunModal();
    EXPECT_NE(shown.find("Name : Brevantor ArtNet"), std::string::npos) << shown;
    EXPECT_NE(shown.find("IP : 2.1.34.51"), std::string::npos) << shown;
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    // The connection first gets a name of 14 digits and then its final one in a command of its
    // own. The order of the five lines is part of what is tested.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("connection modify c0ffee-uuid connection.id [0-9]{14}")))
        << lines[0];
    EXPECT_EQ(lines[1], "connection modify c0ffee-uuid connection.id Brevantor ArtNet");
    EXPECT_EQ(lines[2], "connection modify c0ffee-uuid ipv4.method auto");
    // The plus sign adds the address to those of the connection instead of replacing them, and the
    // method stays auto, so an address given by DHCP can exist beside it. Modifying changes the
    // stored connection only; the last command, connection up, puts it into effect.
    EXPECT_EQ(lines[3], "connection modify c0ffee-uuid +ipv4.addresses 2.1.34.51/8");
    EXPECT_EQ(lines[4], "connection up c0ffee-uuid");
    // The adapter in the dialog's list still has the name nmcli gave in its second line, from
    // before the renaming.
    EXPECT_STREQ(dialog.Adapters().at(0).friendlyName, "Wired connection 1");
}

// A reply that reaches the poll's own socket before the dialog is done with it: the dialog is held
// right after each poll until a datagram is on that socket. Before, the socket was emptied at once
// and closed, and what came in between went with it: under load the reply of a discovery was lost
// ("Aucune interface ..." beside a running node), as was a node check's.
TEST_F(NodewardNetworkTest, AReplyThatComesWhileThePollsSocketIsOpenIsCounted)
{
    StartNode();
    NamespaceEntry inside;
    ASSERT_TRUE(inside.Enter(console.Name()));
    NodewardSeams seams = ThroughTheHelper();
    int held = 0;
    seams.afterPoll = [&held](int fd) {
        // Waits up to ten seconds for the socket to have something to read and leaves the datagram
        // there for the dialog. A timeout returns 0 and is not counted, so held also tells how
        // many polls were answered in time.
        pollfd reply{fd, POLLIN, 0};
        held += poll(&reply, 1, 10000) == 1;
    };
    CNodewardDlg dialog(seams);
    ASSERT_TRUE(dialog.Create(nullptr));
    std::string configured, checked;
    int replies = -1, stage = 0;
    ui::CallbackTimer driver;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    driver.SetCallback([&] {
        // The deadline comes before the check for a running operation, so that an operation that
        // never ends cannot keep the test from ending.
        if (std::chrono::steady_clock::now() > deadline || (stage == 2 && dialog.OperationsEnded() == 2)) {
            checked = dialog.MessageText();
            driver.Stop();
            dialog.EndDialog(ui::IDCANCEL);
        } else if (dialog.Busy()) {
            return;
        } else if (stage == 0) {
            ++stage;
            Click(dialog.Control(IDC_NODEWARD_AUTO));
        } else if (stage == 1 && dialog.OperationsEnded() == 1) {
            // Kept before the node check runs, which replaces the message.
            configured = dialog.MessageText();
            replies = dialog.ReplyCount();
            // Without a configuration the check has no addresses to use: the test ends here.
            if (dialog.ConfigState() != CONFIG_PREPARED) {
                driver.Stop();
                dialog.EndDialog(ui::IDCANCEL);
                return;
            }
            ++stage;
            Click(dialog.Control(IDC_NODEWARD_CHECK_NODE));
        }
    });
    driver.StartEvery(50);
    dialog.RunModal();
    // One for the discovery and one for the node check.
    EXPECT_EQ(held, 2) << "both polls were held until the node's reply was there";
    EXPECT_EQ(replies, 1);
    EXPECT_NE(configured.find("IP : 2.0.0.10  (static)"), std::string::npos) << configured;
    EXPECT_EQ(checked, "\nRéseau et Interface Art-Net/DMX validés.");
}

struct OutcomeCase {
    const char* name;
    // One node is started for each entry. With an empty list none is started and the discovery
    // gets no answer.
    std::vector<std::string> nodes;  // the addresses the nodes report
    const char* message;
    Status status;
};

TEST_F(NodewardNetworkTest, AFailedAutomaticConfigurationShowsWhyAndChangesNothing)
{
    const OutcomeCase cases[] = {
        {"no node",
         {},
         "Aucune interface Art-Net/DMX détectée.\n\nAssurez-vous que l'interface soit bien branchée au réseau et "
         "alimentée.\nVérifiez que le pare-feu réseau laisse passer les données de Nodeward.",
         Status::Warning},
        {"two nodes",
         {"2.0.0.10", "2.0.0.10"},
         "Plusieurs interfaces Art-Net/DMX détectées.\nBranchez une seule interface, puis recommencez.",
         Status::Warning},
        {"a node at a broadcast address",
         {"2.0.0.255"},
         "Adresse de l'interface Art-Net/DMX non prise en charge.\nUtilisez [Start Manual Config].",
         Status::Warning},
    };
    NamespaceEntry inside;
    ASSERT_TRUE(inside.Enter(console.Name()));
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The nodes of the case before are stopped first, as one left running would answer this
        // case's poll as well.
        for (auto& program : nodes)
            program->Stop();
        nodes.clear();
        for (const std::string& reported : c.nodes)
            StartNode(reported);
        NodewardSeams seams;
        int commands = 0;
        // Stands in for the commands that change an adapter: it counts the call and returns 1
        // without running anything. With NetworkManager answering that it manages nothing, a
        // change would have to come through here.
        seams.runCommand = [&commands](const std::vector<std::string>&) { return ++commands, 1; };
        seams.askNetworkManager = [](const std::string&) { return ManagedConnection{}; };
        CNodewardDlg dialog(seams);
        ASSERT_TRUE(dialog.Create(nullptr));
        ui::CallbackTimer driver;
        int stage = 0;
        WorkingConfig before;
        std::string shown;
        // No case expects Info, so a status that was never read cannot pass for the right one.
        Status status = Status::Info;
        bool missed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        driver.SetCallback([&] {
            if (std::chrono::steady_clock::now() > deadline) {
                missed = true;
                driver.Stop();
                dialog.EndDialog(ui::IDCANCEL);
                return;
            }
            if (dialog.Busy())
                return;
            if (stage == 0) {
                ++stage;
                Click(dialog.Control(IDC_NODEWARD_AUTO));
            } else if (stage == 1 && dialog.OperationsEnded() == 1) {
                ++stage;
                shown = dialog.MessageText();
                // Read in the same tick as the message, before the dialog is ended, so that the
                // two belong to the same outcome.
                status = dialog.CurrentStatus();
                driver.Stop();
                dialog.EndDialog(ui::IDCANCEL);
            }
        });
        driver.StartEvery(50);
        dialog.RunModal();
        ASSERT_FALSE(missed) << dialog.MessageText();
        EXPECT_EQ(shown, c.message);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(commands, 0) << "no adapter is changed";
        // Before: the mode stayed 0 and the texts were the failed run's, so a later check wrote
        // mode 0x100 and a save a record the texts did not describe.
        EXPECT_EQ(dialog.Mode(), ARTNET_MODE_NOT_CONFIGURED);
        // The working texts must be empty again as well, even where a node was found and its
        // address was then refused.
        EXPECT_EQ(dialog.Working().nodeText, "");
        EXPECT_EQ(dialog.Working().localText, "");
        EXPECT_EQ(dialog.ConfigState(), CONFIG_NONE);
    }
}

}  // namespace
