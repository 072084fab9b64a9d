// Streamward on a network of its own: the dialog's UI thread inside a console namespace whose one
// adapter swc0 (10.202.0.1/24) leads to a peer namespace (swp0, 10.202.0.2/24) where olad takes
// E1.31 on universe 7 and tshark captures swp0. The dialog is driven by real input: the adapter
// line clicked, the target and the universe typed, the buttons clicked, Escape pressed.
#include "configurators/Streamward/StreamwardDlg.h"
#include "configurators/Streamward/StreamwardIds.h"
#include "configurators/Streamward/StreamwardTestSupport.h"

#include "console/screen/ColorBrushTable.h"
#include "engines/common/contract/DetectProcInitBlock.h"
#include "engines/common/contract/DetectResult.h"
#include "engines/common/contract/EngineSharedBlock.h"
#include "engines/testsupport/EngineTestSite.h"
#include "engines/testsupport/NetPeers.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PumpedWait.h"
#include "platform/SharedMemory.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiThread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace streamward;
using namespace streamward::testing;

// Shared by olad's configuration, the dialog's entry and every expected packet, so the three can't
// drift apart.
constexpr int kUniverse = 7;
constexpr const char* kLocal = "10.202.0.1";
constexpr const char* kPeer = "10.202.0.2";
constexpr const char* kBroadcast = "10.202.0.255";
// Fixed, so that the saved record can be foretold byte for byte; the 02 in front marks a locally
// administered address. The hardware array in the unicast test repeats it.
constexpr const char* kHardwareAddress = "02:00:00:5a:00:01";

using netsvc::testing::NamespaceEntry;

// Needs 16 readable bytes and gives 32 lowercase digits. Each step writes two digits and a null
// that the next step overwrites; the last null lands in text[32], the final place of the buffer.
std::string CidHex(const uint8_t* cid)
{
    char text[33] = {};
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", cid[i]);
    return text;
}

// Brings a captured CID into the form CidHex gives, whatever separators or capitals it has:
// "AB-12" becomes "ab12". The casts matter because isxdigit and tolower are undefined for negative
// char values.
std::string HexOnly(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Polls olad's universe while the ramp runs: the highest level all 512 channels held at once.
class LevelWatch {
public:
    // The receiver is held by reference, so it must outlive the watch or at least its Stop.
    LevelWatch(enginetest::OlaReceiver& olad, int universe)
        : m_thread([this, &olad, universe] {
              while (!m_stop) {
                  std::vector<uint8_t> levels;
                  std::string error;
                  // Only a full frame with 512 equal levels counts as uniform. Any other frame
                  // with levels in it counts as uneven, and a fetch that brings none counts as
                  // neither.
                  if (olad.FetchLevels(universe, levels, &error) && levels.size() == 512 &&
                      std::all_of(levels.begin(), levels.end(), [&](uint8_t l) { return l == levels[0]; })) {
                      // Load, compare and store aren't one atomic step, which is fine because this
                      // thread is the only writer.
                      m_top = std::max(m_top.load(), int(levels[0]));
                      ++m_uniform;
                  } else if (!levels.empty()) {
                      ++m_uneven;
                  }
              }
          })
    {
    }
    ~LevelWatch() { Stop(); }
    // Can be called more than once: the test calls it to freeze the results and the destructor
    // calls it again. Without the join, destroying a running std::thread would end the process.
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int Top() const { return m_top; }
    int Uniform() const { return m_uniform; }
    int Uneven() const { return m_uneven; }

private:
    std::atomic<bool> m_stop{false};
    // The top starts at -1, so "no uniform frame seen" differs from a uniform frame at level 0.
    std::atomic<int> m_top{-1}, m_uniform{0}, m_uneven{0};
    // Must stay the last member: the thread starts as soon as it is constructed and uses the
    // atomics above at once.
    std::thread m_thread;
};

// SetUp builds the two namespaces and the site but doesn't enter the console's. Each test does
// that itself, after starting the peers if it needs them.
class StreamwardNetworkTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        std::string error;
        if (geteuid() != 0 || !peer.Create("swp", &error))
            GTEST_SKIP() << "no network namespace can be made here: " << error;
        ASSERT_TRUE(console.Create("swc", &error)) << error;
        ASSERT_EQ(
            netsvc::testing::RunProgram({"ip", "-n", console.Name(), "link", "add", "swc0", "address", kHardwareAddress,
                                         "type", "veth", "peer", "name", "swp0", "netns", peer.Name()},
                                        &error),
            0)
            << error;
        ASSERT_TRUE(console.Ip({"addr", "add", std::string(kLocal) + "/24", "dev", "swc0"}, &error)) << error;
        ASSERT_TRUE(console.Ip({"link", "set", "swc0", "up"}, &error)) << error;
        ASSERT_EQ(
            netsvc::testing::RunProgram(peer.Inside({"ip", "addr", "add", std::string(kPeer) + "/24", "dev", "swp0"})),
            0);
        ASSERT_EQ(netsvc::testing::RunProgram(peer.Inside({"ip", "link", "set", "swp0", "up"})), 0);
        // Comes after both ends are up, since the link has no carrier before that. A packet sent
        // earlier could be lost, and the tests count every packet.
        ASSERT_TRUE(console.WaitForCarrier("swc0", &error)) << error;
        // The site's user store and folders are the ones Streamward saves into and DrivexS reads.
        ASSERT_TRUE(site.Prepare("streamward", &error)) << error;
        ASSERT_EQ(CreateColorBrushes(), 1);
    }
    // Called before the dialog exists, so the capture already runs when the first ramp packet
    // leaves. The test with the held address needs no peers and doesn't call it.
    void StartPeers()
    {
        std::string error;
        ASSERT_TRUE(olad.Start(peer, site.Folder(), {"11-1-I-0 = " + std::to_string(kUniverse)}, &error)) << error;
        ASSERT_TRUE(capture.Start(peer, "swp0", site.Folder(), kBroadcast, &error)) << error;
    }
    void TearDown() override { ui::PumpEvents(10); }
    std::string SettingsFile() const { return site.SettingsFolder() + "/" + SACN_INIT_FILE_NAME; }
    // The adapter, the mode, the target (unicast) and the universe, entered by hand.
    void EnterSettings(CStreamwardDlg& dialog, int mode)
    {
        ASSERT_EQ(dialog.Adapters().size(), 1u);
        ASSERT_TRUE(ClickAdapterLine(dialog, 0));
        ChooseMode(dialog, mode);
        // In broadcast mode the target entry is hidden and can't be typed into.
        if (mode == MODE_ENTRY_UNICAST) {
            ASSERT_TRUE(TypeTarget(dialog.TargetEntry(), {"10", "202", "0", "2"}));
        }
        ASSERT_TRUE(TypeInto(dialog.Control<wxTextCtrl>(IDC_STREAMWARD_UNIVERSE), std::to_string(kUniverse)));
    }
    // Returns when the ramp has started or the check has already ended. The second condition is
    // needed for a check that fails at once and may never be seen running.
    void ClickCheck(CStreamwardDlg& dialog)
    {
        const int before = dialog.ChecksEnded();
        ASSERT_TRUE(ClickUntil(dialog.Control(IDC_STREAMWARD_CHECK),
                               [&] { return dialog.Checking() || dialog.ChecksEnded() > before; }));
    }
    // Waits for a count of exactly 1, so it fits only the first check of a dialog.
    void RunCheckToEnd(CStreamwardDlg& dialog)
    {
        ASSERT_NO_FATAL_FAILURE(ClickCheck(dialog));
        // 258 packets 100 ms apart: about 26 s, bounded generously for a loaded machine.
        ASSERT_TRUE(platform::WaitPumping(120000, [&] { return dialog.ChecksEnded() == 1; }));
    }
    void EnableAndSave(CStreamwardDlg& dialog, bool enable)
    {
        auto* box = dialog.Control<wxCheckBox>(IDC_STREAMWARD_ENABLE);
        if (box->GetValue() != enable) {
            ASSERT_TRUE(ClickUntil(box, [&] { return box->GetValue() == enable; }));
        }
        const int before = dialog.SavesEnded();
        ASSERT_TRUE(ClickUntil(dialog.Control(IDC_STREAMWARD_SAVE), [&] { return dialog.SavesEnded() > before; }));
    }

    // Members are destroyed in reverse order: the capture and olad go before the site, and the
    // namespaces go last.
    enginetest::PrivateNetwork peer;
    netsvc::testing::TestNetworkNamespace console;
    enginetest::EngineTestSite site;
    enginetest::OlaReceiver olad;
    enginetest::PacketCapture capture;
};

// Follows one configuration all the way: the ramp as olad and the capture see it, the saved file,
// the sACN engine sending from that file, and the interface detection choosing sACN.
TEST_F(StreamwardNetworkTest, AUnicastCheckRampsEveryChannelAndTheSaveWritesWhatWasChecked)
{
    ASSERT_NO_FATAL_FAILURE(StartPeers());
    NamespaceEntry inside;
    ASSERT_TRUE(inside.Enter(console.Name()));
    CStreamwardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    std::unique_ptr<LevelWatch> watch;
    RunWithScript(dialog, [&] {
        ASSERT_NO_FATAL_FAILURE(EnterSettings(dialog, MODE_ENTRY_UNICAST));
        // Starts before the click so that the whole ramp is watched.
        watch = std::make_unique<LevelWatch>(olad, kUniverse);
        ASSERT_NO_FATAL_FAILURE(RunCheckToEnd(dialog));
        ASSERT_NO_FATAL_FAILURE(EnableAndSave(dialog, true));
    });
    // Still null if an assertion in the script failed before the watch was made.
    ASSERT_TRUE(watch);
    watch->Stop();
    EXPECT_EQ(dialog.StatusLines(),
              (std::vector<std::string>{"Open sACN OK", "Sending DMX values OK", "Close sACN OK"}));
    EXPECT_FALSE(dialog.CheckFailed());
    EXPECT_EQ(dialog.EnablePicture(), IDB_STREAMWARD_ENABLE_ON);
    EXPECT_EQ(dialog.MessageText().rfind("Configuration enregistrée.", 0), 0u) << dialog.MessageText();

    std::vector<enginetest::CapturedPacket> packets;
    std::string error;
    // The capture is told how many packets to expect; the size test after it also catches surplus
    // ones.
    ASSERT_TRUE(capture.Stop(RAMP_PACKETS, packets, &error)) << error;
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(RAMP_PACKETS));
    // Taken from the dialog's record because it can't be known beforehand. It must differ from the
    // built-in CID, and the packets, the file and the engine are all held against it.
    const std::string cid = CidHex(dialog.Record().sourceCid);
    EXPECT_NE(cid, CidHex(sacn::BUILT_IN_SOURCE_CID.data()));
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const enginetest::CapturedPacket& p = packets[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(p.udpPayloadLength, 638);
        EXPECT_FALSE(p.malformed);
        EXPECT_EQ(p.source, kLocal);
        EXPECT_EQ(p.destination, kPeer);
        // The sequence number is one byte: packet 255 carries 255, packet 256 carries 0 and the
        // last one, 257, carries 1.
        EXPECT_EQ(p.sequence, static_cast<int>(i % 256));
        EXPECT_EQ(p.priority, 100);
        EXPECT_EQ(p.sourceName, "Kelmarin - Brevantor");
        EXPECT_EQ(p.universe, kUniverse);
        EXPECT_EQ(HexOnly(p.cid), cid);
        // Up to the top the level is the packet's index, then it falls back to zero: with 258
        // packets, number 256 has level 258 - 1 - 256 = 1 and number 257 has 0.
        const int level =
            static_cast<int>(i) <= RAMP_TOP ? static_cast<int>(i) : RAMP_PACKETS - 1 - static_cast<int>(i);
        ASSERT_EQ(p.payload.size(), 638u);
        // The first 126 bytes are headers and the start code; the remaining 638 - 126 = 512 are
        // the channels.
        EXPECT_TRUE(std::all_of(p.payload.begin() + 126, p.payload.end(), [&](uint8_t l) { return l == level; }));
    }
    // The two counts appear only in the failure text, where they tell a ramp that never arrived
    // from one that came with mixed levels.
    EXPECT_EQ(watch->Top(), RAMP_TOP) << "uniform " << watch->Uniform() << ", uneven " << watch->Uneven();
    std::vector<uint8_t> held;
    // The ramp's last packet is all zeros, so olad must come to rest there.
    EXPECT_TRUE(olad.WaitForLevels(kUniverse, std::vector<uint8_t>(512, 0), 10000, &held, &error)) << error;

    // The file is the record the settings module writes of what was checked.
    SacnInitRecord expected = NewSacnInitRecord();
    expected.universe = kUniverse;
    expected.enabled = 1;
    expected.validated = 1;
    expected.mode = SACN_MODE_UNICAST;
    SetSettingsText(expected.localAddressText, kLocal);
    SetSettingsText(expected.subnetMaskText, "255.255.255.0");
    SetSettingsText(expected.broadcastAddressText, kBroadcast);
    SetSettingsText(expected.unicastTargetText, kPeer);
    expected.adapterIfType = netsvc::IF_TYPE_ETHERNET;
    SetSettingsText(expected.adapterName, "swc0");
    expected.hardwareAddressLength = 6;
    const uint8_t hardware[6] = {0x02, 0x00, 0x00, 0x5a, 0x00, 0x01};
    std::memcpy(expected.hardwareAddress, hardware, 6);
    // Copied from the dialog, since the new record's own CID needn't be the same.
    std::memcpy(expected.sourceCid, dialog.Record().sourceCid, 16);
    const std::string expectedPath = site.Folder() + "/expected.bin";
    ASSERT_TRUE(WriteSacnInitFile(expectedPath, expected, error)) << error;
    EXPECT_EQ(FileBytes(SettingsFile()), FileBytes(expectedPath));

    // The sACN engine then sends there from the same adapter, with the same CID.
    ASSERT_TRUE(site.CreateLink(&error)) << error;
    // The prefix runs the engine inside the console's namespace, where swc0 and its address are.
    ASSERT_TRUE(site.StartEngine("DrivexS", console.ExecPrefix(), &error)) << error;
    ASSERT_TRUE(site.Initialise()) << site.EngineLog();
    enginetest::PacketCapture engineCapture;
    fs::create_directories(site.Folder() + "/engine");
    // Started before the engine opens, so its first packet is captured too; the separate folder
    // keeps the two captures' files apart.
    ASSERT_TRUE(engineCapture.Start(peer, "swp0", site.Folder() + "/engine", kBroadcast, &error)) << error;
    ASSERT_EQ(site.Command(ENGINE_CMD_OPEN), 1) << site.EngineLog();
    ASSERT_EQ(site.Command(ENGINE_CMD_START), 1) << site.EngineLog();
    // olad still holds the check's last sequence number for this CID: it takes the engine's
    // packets once their sequence has passed it or the check's stream has timed out.
    const std::vector<uint8_t> frame = enginetest::DistinctLevels(3);
    bool taken = false;
    // The check's stream ended at sequence 1, so early engine packets may be passed over. Forty
    // tries of up to 500 ms give olad about 20 s to accept the frame.
    for (int i = 0; i < 40 && !taken; ++i) {
        site.SendFrame(frame);
        taken = olad.WaitForLevels(kUniverse, frame, 500, &held, &error);
    }
    EXPECT_TRUE(taken) << error;
    std::vector<enginetest::CapturedPacket> enginePackets;
    // Only one packet is asked for, because the number sent depends on how soon olad accepted the
    // frame.
    ASSERT_TRUE(engineCapture.Stop(1, enginePackets, &error)) << error;
    // Every packet the engine sent, the first ones olad passed over included.
    ASSERT_FALSE(enginePackets.empty());
    for (const enginetest::CapturedPacket& p : enginePackets) {
        EXPECT_EQ(p.source, kLocal);
        EXPECT_EQ(p.destination, kPeer);
        EXPECT_EQ(p.universe, kUniverse);
        EXPECT_EQ(HexOnly(p.cid), cid) << "the CID Streamward saved";
    }
    EXPECT_EQ(site.Quit(), 0) << site.EngineLog();

    // And the interface detection takes sACN from it (no Art-Net node configured, no USB device).
    std::string artNetError;
    ASSERT_TRUE(
        WriteArtNetInitFile(site.SettingsFolder() + "/" + ARTNET_INIT_FILE_NAME, NewArtNetInitRecord(), artNetError))
        << artNetError;
    // Stays in scope until the detection has ended, so the block exists for as long as that
    // program runs.
    platform::SharedMemory startBlock;
    ASSERT_TRUE(startBlock.Create(DETECT_PROC_INIT_BLOCK_NAME, DETECT_PROC_INIT_BLOCK_SIZE));
    const std::string noDevices = site.Folder() + "/ftdi.script";
    // Creates an empty script, which gives the simulation no device to report.
    std::ofstream(noDevices).flush();
    // The order is fixed by how env reads its arguments: first the option that removes DISPLAY,
    // then the variables, then the program to run.
    std::vector<std::string> detect = console.ExecPrefix();
    detect.insert(detect.end(), {"env", "-u", "DISPLAY", "BREVANTOR_FTDI_SIMULATION=" + noDevices});
    for (const std::string& variable : site.Environment())
        detect.push_back(variable);
    detect.push_back(enginetest::ProgramFolder() + "/Linkscout");
    std::string output;
    // The program's exit code is the detection's result, so no other output has to be parsed.
    EXPECT_EQ(netsvc::testing::RunProgram(detect, &output), DETECT_RESULT_SACN) << output;
}

TEST_F(StreamwardNetworkTest, ABroadcastCheckSendsToTheDirectedBroadcastAndSavesNoTarget)
{
    ASSERT_NO_FATAL_FAILURE(StartPeers());
    NamespaceEntry inside;
    ASSERT_TRUE(inside.Enter(console.Name()));
    CStreamwardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    RunWithScript(dialog, [&] {
        ASSERT_NO_FATAL_FAILURE(EnterSettings(dialog, MODE_ENTRY_BROADCAST));
        // Looked at after the entries are made, when the chosen mode has already been applied.
        EXPECT_FALSE(dialog.TargetEntry()->IsShown()) << "the target entry is for unicast only";
        ASSERT_NO_FATAL_FAILURE(RunCheckToEnd(dialog));
        ASSERT_NO_FATAL_FAILURE(EnableAndSave(dialog, true));
    });
    EXPECT_FALSE(dialog.CheckFailed());
    std::vector<enginetest::CapturedPacket> packets;
    std::string error;
    ASSERT_TRUE(capture.Stop(RAMP_PACKETS, packets, &error)) << error;
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(RAMP_PACKETS));
    for (const enginetest::CapturedPacket& p : packets) {
        EXPECT_EQ(p.destination, kBroadcast);
        EXPECT_EQ(p.universe, kUniverse);
    }
    std::vector<uint8_t> held;
    EXPECT_TRUE(olad.WaitForLevels(kUniverse, std::vector<uint8_t>(512, 0), 10000, &held, &error)) << error;
    const std::vector<uint8_t> bytes = FileBytes(SettingsFile());
    // Must hold before the fixed offsets below are used.
    ASSERT_EQ(bytes.size(), sizeof(SacnInitRecord));
    // Raw offsets are used rather than the struct, so a moved field would show. Byte 76 holds the
    // mode; the 32 bytes from 208 to 239 are the target's place and must be zero in broadcast
    // mode.
    EXPECT_EQ(bytes[76], SACN_MODE_BROADCAST);
    EXPECT_TRUE(std::all_of(bytes.begin() + 208, bytes.begin() + 240, [](uint8_t b) { return b == 0; }));
}

TEST_F(StreamwardNetworkTest, EscapeDuringTheCheckEndsTheDialogAndTheRampAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartPeers());
    NamespaceEntry inside;
    ASSERT_TRUE(inside.Enter(console.Name()));
    CStreamwardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    double closedAt = 0;
    RunWithScript(dialog, [&] {
        ASSERT_NO_FATAL_FAILURE(EnterSettings(dialog, MODE_ENTRY_UNICAST));
        ASSERT_NO_FATAL_FAILURE(ClickCheck(dialog));
        // Twenty packets are about two seconds of the ramp, so Escape comes well inside it.
        ASSERT_TRUE(platform::WaitPumping(30000, [&] { return dialog.PacketsSent() >= 20; }));
        // The check button that had the focus is disabled now: a click gives the keyboard an edit.
        auto* universe = dialog.Control<wxTextCtrl>(IDC_STREAMWARD_UNIVERSE);
        // Simulated keys go to whatever has the focus, so each attempt clicks the edit and waits
        // for focus first. The loop stops once the dialog has ended, so no further key is sent
        // after that.
        for (int attempt = 0; attempt < 5 && !dialog.HasEnded(); ++attempt) {
            Click(universe);
            platform::WaitPumping(1000, [&] { return universe->HasFocus(); });
            wxUIActionSimulator input;
            input.Char(WXK_ESCAPE);
            platform::WaitPumping(1000, [&] { return dialog.HasEnded(); });
        }
        // Wall-clock seconds since the epoch, to be comparable with the times of the captured
        // packets.
        closedAt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    });
    ASSERT_TRUE(dialog.HasEnded());
    EXPECT_FALSE(dialog.Checking());
    const int sent = dialog.PacketsSent();
    EXPECT_LT(sent, RAMP_PACKETS);
    // Anything still to come would be on the wire well within this.
    platform::WaitPumping(600);
    std::vector<enginetest::CapturedPacket> packets;
    std::string error;
    ASSERT_TRUE(capture.Stop(static_cast<std::size_t>(sent), packets, &error)) << error;
    // What the dialog counted must be exactly what was on the wire, so a late packet shows as a
    // surplus one.
    EXPECT_EQ(packets.size(), static_cast<std::size_t>(sent));
    // The 0.2 s allow for the gap between a packet's capture and the moment the script noted the
    // close.
    for (const enginetest::CapturedPacket& p : packets)
        EXPECT_LT(p.time, closedAt + 0.2) << "a packet after the window went";
}

TEST_F(StreamwardNetworkTest, AnAddressAnEngineHoldsFailsTheCheckAndLeavesTheButtonsUsable)
{
    NamespaceEntry inside;
    ASSERT_TRUE(inside.Enter(console.Name()));
    // The sACN engine's own socket on the adapter's address, as it holds it while it sends.
    const int engine = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(engine, 0);
    const int on = 1;
    // Linux lets two UDP sockets share an address and port only when both set this option. Setting
    // it here leaves the outcome to the dialog's own socket.
    setsockopt(engine, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(sacn::SACN_PORT);
    inet_pton(AF_INET, kLocal, &local.sin_addr);
    ASSERT_EQ(bind(engine, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    CStreamwardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    RunWithScript(dialog, [&] {
        ASSERT_NO_FATAL_FAILURE(EnterSettings(dialog, MODE_ENTRY_UNICAST));
        ASSERT_NO_FATAL_FAILURE(ClickCheck(dialog));
        // Five seconds are far less than the 26 s of a full ramp, so only a check that fails early
        // passes.
        ASSERT_TRUE(platform::WaitPumping(5000, [&] { return dialog.ChecksEnded() == 1; }));
    });
    // Held until the script is over, so the address is taken during the whole check.
    close(engine);
    // A single line: after a failed open there is neither a sending line nor a closing one.
    EXPECT_EQ(dialog.StatusLines(), std::vector<std::string>{"Open sACN ERROR"});
    EXPECT_TRUE(dialog.CheckFailed());
    EXPECT_EQ(dialog.MessageText(), "Erreur [Check sACN].\nConfiguration non valide.");
    EXPECT_EQ(dialog.CurrentStatus(), Status::Error);
    // A check that disabled the buttons has to enable them again on this path too, or the user
    // could neither retry nor save.
    for (int id : {IDC_STREAMWARD_CHECK, IDC_STREAMWARD_RETRY, IDC_STREAMWARD_SAVE})
        EXPECT_TRUE(dialog.Control(id)->IsEnabled()) << id;
}

}  // namespace
