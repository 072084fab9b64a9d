// Nodeward against a node on its own network: a small Art-Net node (testkit/artnet_node.py) at
// 2.0.0.10 in a namespace of its own, the dialog's UI thread inside the console's namespace (veth 2.0.0.1/8, hardware
// address 02:00:00:1c:22:33), driven by the pointer. The automatic configuration polls, finds olad, and names the
// interface and gives it 2.1.34.51/8 through brevantor-syshelper (run directly: the test runs as root); the node check
// finds the node at its address, the DMX test ramps its first 48 channels, and the save writes the record.
#include "configurators/Nodeward/NodewardDlg.h"
#include "configurators/Nodeward/NodewardIds.h"
#include "configurators/Nodeward/NodewardTestSupport.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/OwnerDrawButtons.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PlatformTestSupport.h"
#include "platform/PumpedWait.h"
#include "platform/RegistryStore.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiThread.h"

#include <unistd.h>

#include <wx/dialog.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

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

class NodewardNetworkTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        std::string error;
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
        ASSERT_TRUE(console.Ip({"addr", "add", "2.0.0.1/8", "dev", "nwc0"}, &error)) << error;
        ASSERT_TRUE(console.Ip({"link", "set", "nwc0", "up"}, &error)) << error;
        ASSERT_EQ(netsvc::testing::RunProgram({"ip", "-n", node.Name(), "addr", "add", "2.0.0.10/8", "dev", "nwn0"}),
                  0);
        ASSERT_EQ(netsvc::testing::RunProgram({"ip", "-n", node.Name(), "link", "set", "nwn0", "up"}), 0);
        ASSERT_TRUE(console.WaitForCarrier("nwc0", &error)) << error;
        m_main = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("nodeward-net");
        ASSERT_TRUE(fs::create_directories(m_main + "/System/ApplData"));
        m_nodeLog = m_main + "/node.log";
        platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY);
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
        const std::size_t readyBefore = Count("ready");
        ASSERT_TRUE(program->Start(args, m_main + "/node" + std::to_string(nodes.size()) + ".out"));
        nodes.push_back(std::move(program));
        ASSERT_TRUE(platform::WaitPumping(10000, [&] { return Count("ready") > readyBefore; })) << ReadLog();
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
        std::ifstream in(m_nodeLog);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void TearDown() override
    {
        for (auto& program : nodes)
            program->Stop();
        std::error_code ignored;
        fs::remove_all(m_main, ignored);
        ui::PumpEvents(10);
    }

    netsvc::testing::TestNetworkNamespace node;
    netsvc::testing::TestNetworkNamespace console;
    std::vector<std::unique_ptr<netsvc::testing::BackgroundProgram>> nodes;
    std::string m_main, m_nodeLog;
};

TEST_F(NodewardNetworkTest, AutomaticConfigurationFindsTheNodeAndTheCheckAndSaveFollow)
{
    StartNode();
    NamespaceEntry inside;
    ASSERT_TRUE(inside.Enter(console.Name()));
    NodewardSeams seams;
    seams.askNetworkManager = [](const std::string&) { return ManagedConnection{}; };
    seams.helperPath =
        std::string(std::getenv("BREVANTOR_BIN") ? std::getenv("BREVANTOR_BIN") : "build/bin") + "/brevantor-syshelper";
    seams.commandPauseMs = 50;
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
    int stage = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    driver.SetCallback([&] {
        if (std::chrono::steady_clock::now() > deadline) {
            missed = true;
            driver.Stop();
            dialog.EndDialog(ui::IDCANCEL);
            return;
        }
        if (dialog.Busy() && stage == 3 && !seen.closeTried) {
            // The close box while the DMX test runs: refused, the test goes on.
            seen.closeTried = true;
            dialog.Close();
            seen.stayedOpen = !dialog.HasEnded();
        }
        if (dialog.Busy() || stage > 4)
            return;
        if (stage == 0) {
            ++stage;
            Click(dialog.Control(IDC_NODEWARD_AUTO));
        } else if (stage == 1 && dialog.OperationsEnded() == 1) {
            ++stage;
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
            platform::WaitPumping(3000, [&] { return dialog.ConfigState() == CONFIG_SAVED; });
            seen.saved = dialog.MessageText();
            seen.lampSaved = dialog.Lamp();
            driver.Stop();
            dialog.EndDialog(ui::IDCANCEL);
        }
    });
    driver.StartEvery(50);
    dialog.RunModal();
    ASSERT_FALSE(missed) << "stage " << stage << ": " << dialog.MessageText() << "\nnode:\n" << ReadLog();
    EXPECT_EQ(seen.replies, 1);
    for (const char* part : {"Name : Brevantor ArtNet", "IP : 2.1.34.51", "IP : 2.0.0.10  (static)"})
        EXPECT_NE(seen.configured.find(part), std::string::npos) << part << " in " << seen.configured;
    EXPECT_EQ(seen.lampConfigured, LAMP_RED);
    EXPECT_EQ(seen.checked, "\nRéseau et Interface Art-Net/DMX validés.");
    EXPECT_TRUE(seen.closeTried && seen.stayedOpen) << "the close box waits for the running operation";
    EXPECT_EQ(seen.dmx, "\nRéseau et Interface Art-Net/DMX : Sortie DMX terminée.");
    EXPECT_EQ(seen.saved, "\nSauvegarde de la configuration effectuée.");
    EXPECT_EQ(seen.lampSaved, LAMP_GREEN);

    std::string addresses, link;
    netsvc::testing::RunProgram({"ip", "-n", console.Name(), "addr", "show", "nwc0"}, &addresses);
    netsvc::testing::RunProgram({"ip", "-n", console.Name(), "link", "show", "nwc0"}, &link);
    EXPECT_NE(addresses.find("2.1.34.51/8"), std::string::npos) << addresses;
    EXPECT_NE(link.find("alias Brevantor ArtNet"), std::string::npos) << link;

    const std::vector<uint8_t> bytes = FileBytes(m_main + "/System/ApplData/" + ARTNET_INIT_FILE_NAME);
    ASSERT_EQ(bytes.size(), sizeof(ArtNetInitRecord));
    ArtNetInitRecord saved;
    std::memcpy(&saved, bytes.data(), sizeof saved);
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

    // What the node saw: polls from the console's addresses, then 81 ArtDmx of 530 bytes from
    // 2.1.34.51 to port address 1, channels 1 to 48 up to 120 and back to 0, channel 49 at 0.
    std::istringstream lines(ReadLog());
    std::string line;
    std::vector<int> first;
    int dmx = 0, polls = 0;
    bool othersZero = true, allFromLocal = true;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind, sender;
        int length = 0, port = 0, s1 = 0, s48 = 0, s49 = 0;
        words >> kind >> sender >> length;
        if (kind == "poll") {
            ++polls;
            EXPECT_EQ(length, 14);
        } else if (kind == "dmx") {
            words >> port >> s1 >> s48 >> s49;
            ++dmx;
            EXPECT_EQ(length, 530);
            EXPECT_EQ(port, 1);
            first.push_back(s1);
            othersZero = othersZero && s1 == s48 && s49 == 0;
            allFromLocal = allFromLocal && sender == "2.1.34.51";
        }
    }
    EXPECT_EQ(polls, 2) << "one discovery poll and one node check";
    EXPECT_EQ(dmx, 81);
    ASSERT_EQ(first.size(), 81u);
    EXPECT_EQ(first[39], 120);
    EXPECT_EQ(first[80], 0);
    EXPECT_TRUE(othersZero);
    EXPECT_TRUE(allFromLocal);
}

TEST_F(NodewardNetworkTest, AnAdapterNetworkManagerManagesIsChangedThroughItsConnection)
{
    StartNode();
    // A recording nmcli first on PATH: it answers the device question as a managed, connected
    // adapter and writes every other command it is given, one line each.
    const std::string bin = m_main + "/bin", record = m_main + "/nmcli.record";
    ASSERT_TRUE(fs::create_directories(bin));
    {
        std::ofstream script(bin + "/nmcli");
        script << "#!/bin/sh\nif [ \"$1\" = \"-g\" ]; then printf '100 (connected)\\nWired connection "
                  "1\\nc0ffee-uuid\\n'; "
                  "exit 0; fi\nprintf '%s\\n' \"$*\" >> '"
               << record << "'\n";
    }
    fs::permissions(bin + "/nmcli", fs::perms::owner_all);
    struct PathFirst {
        std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
        explicit PathFirst(const std::string& folder) { setenv("PATH", (folder + ":" + old).c_str(), 1); }
        ~PathFirst() { setenv("PATH", old.c_str(), 1); }
    } pathFirst(bin);
    NamespaceEntry inside;
    ASSERT_TRUE(inside.Enter(console.Name()));
    NodewardSeams seams;
    seams.commandPauseMs = 50;
    CNodewardDlg dialog(seams);
    ASSERT_TRUE(dialog.Create(nullptr));
    ui::CallbackTimer driver;
    int stage = 0;
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    driver.SetCallback([&] {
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
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("connection modify c0ffee-uuid connection.id [0-9]{14}")))
        << lines[0];
    EXPECT_EQ(lines[1], "connection modify c0ffee-uuid connection.id Brevantor ArtNet");
    EXPECT_EQ(lines[2], "connection modify c0ffee-uuid ipv4.method auto");
    EXPECT_EQ(lines[3], "connection modify c0ffee-uuid +ipv4.addresses 2.1.34.51/8");
    EXPECT_EQ(lines[4], "connection up c0ffee-uuid");
    EXPECT_STREQ(dialog.Adapters().at(0).friendlyName, "Wired connection 1");
}

struct OutcomeCase {
    const char* name;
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
        for (auto& program : nodes)
            program->Stop();
        nodes.clear();
        for (const std::string& reported : c.nodes)
            StartNode(reported);
        NodewardSeams seams;
        int commands = 0;
        seams.runCommand = [&commands](const std::vector<std::string>&) { return ++commands, 1; };
        seams.askNetworkManager = [](const std::string&) { return ManagedConnection{}; };
        CNodewardDlg dialog(seams);
        ASSERT_TRUE(dialog.Create(nullptr));
        ui::CallbackTimer driver;
        int stage = 0;
        WorkingConfig before;
        std::string shown;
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
        EXPECT_EQ(dialog.Working().nodeText, "");
        EXPECT_EQ(dialog.Working().localText, "");
        EXPECT_EQ(dialog.ConfigState(), CONFIG_NONE);
    }
}

}  // namespace
