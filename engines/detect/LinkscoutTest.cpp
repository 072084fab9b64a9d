// Linkscout as the console runs it: a process with its start block, its settings files and the
// user settings store, probing real peers. Every network here lives in namespaces the test makes:
// the ArtPoll broadcast never reaches a real network.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <sstream>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "engines/common/contract/DmxRecords.h"
#include "toolshared/InterfaceSettings.h"
#include "engines/common/TestFolders.h"
#include "engines/detect/ArtPollReply.h"
#include "engines/testsupport/ConsoleChain.h"
#include "engines/common/contract/DetectProcInitBlock.h"
#include "engines/common/contract/DetectResult.h"
#include "netsvc/NetworkAdapters.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/RegistryStore.h"
#include "platform/SharedMemory.h"
#include "platform/TextCodec.h"

namespace {

namespace fs = std::filesystem;
using netsvc::testing::BackgroundProgram;
using netsvc::testing::RunProgram;
using netsvc::testing::TestNetworkNamespace;

// mkdtemp replaces the X characters in place, so the pattern has to be a writable string. Each
// call gives a new folder, which keeps parallel runs apart.
std::string MakeScratch(const char* tag)
{
    std::string pattern = (fs::temp_directory_path() / (std::string("linkscout-") + tag + "-XXXXXX")).string();
    return mkdtemp(pattern.data());
}

// A text that does not parse marks the test as failed but does not stop it; the result is then 0
// unless ParseIpv4 changed it.
uint32_t Ip(const std::string& text)
{
    uint32_t value = 0;
    EXPECT_TRUE(netsvc::ParseIpv4(text, value)) << text;
    return value;
}

std::string LinkscoutPath()
{
    return BuiltProgramFolder() + "/Linkscout";
}

// One detection run's surroundings: user main folder, settings store, start block, FTDI script.
class LinkscoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The start block lives in the runtime folder: one of this program's own, so that
        // detection runs of parallel tests never meet.
        ASSERT_FALSE(OwnRuntimeFolders().empty());
        m_scratch = MakeScratch("run");
        m_applData = m_scratch + "/user/System/ApplData";
        fs::create_directories(m_applData);
        m_userReg = m_scratch + "/user.reg";
        setenv("BREVANTOR_USER_REG", m_userReg.c_str(), 1);
        // The key has to exist before the value below is written under it. Linkscout finds its
        // user main folder through this value, because RunLinkscout hands it the same store file.
        ASSERT_EQ(platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY),
                  platform::RegResult::Ok);
        ASSERT_EQ(platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY,
                                                      USER_MAIN_FOLDER_VALUE,
                                                      platform::RegValue::FromString(m_scratch + "/user")),
                  platform::RegResult::Ok);
        // Linkscout is a separate process and finds the block by its name, so the fixture has to
        // keep it open for as long as a run may need it.
        ASSERT_TRUE(m_startBlock.Create(DETECT_PROC_INIT_BLOCK_NAME, DETECT_PROC_INIT_BLOCK_SIZE));
        m_ftdiScript = m_scratch + "/ftdi.script";
        // An empty script simulates a USB bus without devices. Tests that want a device overwrite
        // it before they start Linkscout.
        WriteFtdiScript("");
    }

    void TearDown() override
    {
        m_startBlock.Close();
        fs::remove_all(m_scratch);
    }

    // Opening the file truncates it, so each call replaces the earlier script. The temporary
    // stream is flushed and closed at the end of the statement, before a process can be started to
    // read it.
    void WriteFtdiScript(const std::string& text) { std::ofstream(m_ftdiScript) << text; }

    void WriteArtNetInit(int32_t mode, const std::string& node = "0.0.0.0", const std::string& local = "0.0.0.0",
                         const std::string& mask = "0.0.0.0")
    {
        ArtNetInitRecord r = NewArtNetInitRecord();
        r.mode = mode;
        uint32_t n = Ip(node), l = Ip(local), m = Ip(mask);
        std::memcpy(r.nodeAddress, &n, 4);
        std::memcpy(r.localAddress, &l, 4);
        std::memcpy(r.localMask, &m, 4);
        std::string error;
        ASSERT_TRUE(WriteArtNetInitFile(m_applData + "/" + ARTNET_INIT_FILE_NAME, r, error)) << error;
    }

    // Universe, enabled and validated are the same in every call, so a test's outcome turns on the
    // mode, the address and the adapter name alone. Tests that do not call this run without an
    // sACN settings file.
    void WriteSacnInit(int32_t mode, const std::string& local, const std::string& adapter)
    {
        SacnInitRecord r = NewSacnInitRecord();
        r.universe = 1;
        r.enabled = 1;
        r.validated = 1;
        r.mode = mode;
        SetSettingsText(r.localAddressText, local);
        SetSettingsText(r.adapterName, adapter);
        std::string error;
        ASSERT_TRUE(WriteSacnInitFile(m_applData + "/" + SACN_INIT_FILE_NAME, r, error)) << error;
    }

    // The exit code starts at -1, so a Run that was not filled in is not taken for a detection
    // result.
    struct Run {
        int exitCode = -1;
        std::string output;
    };

    // Runs Linkscout, inside ns when given, with the simulated FTDI device unless realUsb.
    Run RunLinkscout(const TestNetworkNamespace* ns = nullptr, bool realUsb = false, bool display = false)
    {
        // The command is built from the outside in: the namespace prefix, then env, then
        // Linkscout. The -u options have to come before the NAME=value settings, because env stops
        // reading options at the first setting. A default run becomes "env -u DISPLAY
        // BREVANTOR_FTDI_SIMULATION=... BREVANTOR_USER_REG=... Linkscout". Without DISPLAY the
        // choice dialog counts as cancelled instead of waiting for an operator.
        std::vector<std::string> args;
        if (ns)
            args = ns->ExecPrefix();
        args.push_back("env");
        if (!display)
            args.insert(args.end(), {"-u", "DISPLAY"});
        if (realUsb)
            args.insert(args.end(), {"-u", "BREVANTOR_FTDI_SIMULATION"});
        else
            args.push_back("BREVANTOR_FTDI_SIMULATION=" + m_ftdiScript);
        args.push_back("BREVANTOR_USER_REG=" + m_userReg);
        args.push_back(LinkscoutPath());
        Run run;
        run.exitCode = RunProgram(args, &run.output);
        return run;
    }

    // True only for a file of exactly the record's size: a short file fails the gcount test, and a
    // longer one still has a byte to peek at.
    bool ReadRecord(DmxDevDetectRecord& record)
    {
        std::ifstream in(m_applData + "/DmxDevDetect.bin", std::ios::binary);
        in.read(reinterpret_cast<char*>(&record), sizeof record);
        return in.gcount() == sizeof record && in.peek() == EOF;
    }

    std::string m_scratch;
    std::string m_applData;
    std::string m_userReg;
    std::string m_ftdiScript;
    platform::SharedMemory m_startBlock;
};

TEST_F(LinkscoutTest, WithoutStartBlockDetectionFails)
{
    // SetUp made the block, so it is closed here while the settings stay good. The lack of the
    // block alone then has to end the run, before any record is written.
    m_startBlock.Close();
    WriteArtNetInit(ARTNET_MODE_NOT_CONFIGURED);
    Run run = RunLinkscout();
    EXPECT_EQ(run.exitCode, DETECT_RESULT_FAILED) << run.output;
    EXPECT_FALSE(fs::exists(m_applData + "/DmxDevDetect.bin"));
}

TEST_F(LinkscoutTest, NothingConfiguredAndNoUsbDeviceIsTheVirtualInterface)
{
    WriteArtNetInit(ARTNET_MODE_NOT_CONFIGURED);
    Run run = RunLinkscout(nullptr, true);  // libftdi1 itself, on a machine without a USB bus
    ASSERT_EQ(run.exitCode, DETECT_RESULT_VIRTUAL) << run.output;
    DmxDevDetectRecord record{};
    ASSERT_TRUE(ReadRecord(record));
    EXPECT_EQ(record.detectResult, DETECT_RESULT_VIRTUAL);
    EXPECT_STREQ(record.versionText, "4.3.5.1");
    EXPECT_STREQ(record.deviceText, "VIRTUAL  DMX  INTERFACE");
    // The stored year is the full one; tm's own count from 1900 would give a number near 124 and
    // fail here.
    EXPECT_GE(record.detectedAt[0], 2024);
}

TEST_F(LinkscoutTest, MissingArtNetSettingsAreAnError)
{
    // No Art-Net settings are written here. Unlike settings that say "not configured", an absent
    // file is an error, yet the run gets far enough to write a record that carries the failure and
    // no device text.
    Run run = RunLinkscout();
    EXPECT_EQ(run.exitCode, DETECT_RESULT_FAILED) << run.output;
    DmxDevDetectRecord record{};
    ASSERT_TRUE(ReadRecord(record));
    EXPECT_EQ(record.detectResult, DETECT_RESULT_FAILED);
    EXPECT_EQ(record.deviceText[0], '\0');
}

TEST_F(LinkscoutTest, MissingUserMainFolderFailsWithoutWriting)
{
    WriteArtNetInit(ARTNET_MODE_NOT_CONFIGURED);
    // Undoes what SetUp stored. The ApplData folder itself still exists, so the check below shows
    // that Linkscout did not write there without being told the folder.
    ASSERT_EQ(platform::RegistryStore::DeleteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY,
                                                   USER_MAIN_FOLDER_VALUE),
              platform::RegResult::Ok);
    Run run = RunLinkscout();
    EXPECT_EQ(run.exitCode, DETECT_RESULT_FAILED) << run.output;
    EXPECT_FALSE(fs::exists(m_applData + "/DmxDevDetect.bin"));
}

TEST_F(LinkscoutTest, OneSimulatedUsbDeviceIsClassified)
{
    // The type, its name and the model are stored only when the device is recognised; the other
    // rows expect 0 and empty texts. Type 0 is also the real type of an FT232BM, so the type name
    // is what tells a stored 0 from an untouched one. The ambiguous cable ends as unsupported
    // because the dialog has no display and counts as cancelled, and an absent library counts as
    // no device while an unusable one is an error.
    const struct {
        const char* name;
        const char* script;
        int expected;
        int32_t type;
        const char* typeName;
        const char* model;
    } cases[] = {
        {"FT232BM", "device type=0 description=\"FT232BM\"\n", DETECT_RESULT_OPEN_DMX, 0, "FT_DEVICE_232BM",
         "ZENODAR OPEN DMX USB"},
        {"Pro Mk2 widget", "device type=5 description=\"DMX USB PRO Mk2\"\n", DETECT_RESULT_DMX_USB_PRO, 5,
         "FT_DEVICE_232R", "ZENODAR DMX USB PRO Mk2"},
        {"FT4232H", "device type=7 description=\"Quad RS232-HS\"\n", DETECT_RESULT_UNSUPPORTED, 0, "", ""},
        {"ambiguous cable without a display", "device type=5 description=\"FT232R USB UART\"\n",
         DETECT_RESULT_UNSUPPORTED, 0, "", ""},
        {"two devices", "device type=0 description=\"A\"\ndevice type=5 description=\"DMX USB PRO\"\n",
         DETECT_RESULT_SEVERAL, 0, "", ""},
        {"library present but unusable", "library unusable\n", DETECT_RESULT_FAILED, 0, "", ""},
        {"library absent", "library absent\n", DETECT_RESULT_VIRTUAL, 0, "", ""},
    };
    // Art-Net is not configured and there is no sACN file, so the USB probe alone decides each
    // result. The settings stay the same for all rows; only the script changes.
    WriteArtNetInit(ARTNET_MODE_NOT_CONFIGURED);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFtdiScript(c.script);
        Run run = RunLinkscout();
        EXPECT_EQ(run.exitCode, c.expected) << run.output;
        DmxDevDetectRecord record{};
        // Every row has to write a record, failures included. The file is the same one for all
        // rows, so comparing detectResult with this row's value also catches a record left over
        // from the row before.
        ASSERT_TRUE(ReadRecord(record));
        EXPECT_EQ(record.detectResult, c.expected);
        EXPECT_EQ(record.ftdiDeviceType, c.type);
        EXPECT_STREQ(record.ftdiDeviceTypeName, c.typeName);
        EXPECT_STREQ(record.modelText, c.model);
    }
}

// The console's computer and, for Art-Net, a node's, joined by one veth pair.
class LinkscoutNetworkTest : public LinkscoutTest {
protected:
    // Making namespaces needs rights that a build machine may not give, so a failure there skips
    // the test. Once both exist, a failing veth pair is a real failure.
    void SetUp() override
    {
        LinkscoutTest::SetUp();
        std::string error;
        if (!m_console.Create("console", &error) || !m_node.Create("node", &error))
            GTEST_SKIP() << "no network namespace can be made here: " << error;
        ASSERT_TRUE(m_console.AddVethPair("con0", "10.77.1.1/24", &m_node, "node0", "10.77.1.2/24", &error)) << error;
    }

    TestNetworkNamespace m_console;
    TestNetworkNamespace m_node;
};

TEST_F(LinkscoutNetworkTest, SacnOnAnAdapterThatIsUpIsUsable)
{
    WriteArtNetInit(ARTNET_MODE_NOT_CONFIGURED);
    // Address and adapter belong together here and con0 is up. The failing cases in the next test
    // each depart from this setting.
    WriteSacnInit(SACN_MODE_UNICAST, "10.77.1.1", "con0");
    Run run = RunLinkscout(&m_console);
    ASSERT_EQ(run.exitCode, DETECT_RESULT_SACN) << run.output;
    DmxDevDetectRecord record{};
    ASSERT_TRUE(ReadRecord(record));
    EXPECT_STREQ(record.networkDeviceText, "Streaming ACN - DMX  INTERFACE");
}

TEST_F(LinkscoutNetworkTest, SacnThatCannotBeUsedIsAnError)
{
    std::string error;
    // A new link starts switched off and off0 is left that way. It still gets its address, so the
    // first case fails for the adapter's state and not for an unknown address.
    ASSERT_TRUE(m_console.Ip({"link", "add", "off0", "type", "veth", "peer", "name", "off1"}, &error)) << error;
    ASSERT_TRUE(m_console.Ip({"addr", "add", "10.88.0.1/16", "dev", "off0"}, &error)) << error;
    const struct {
        const char* name;
        int32_t mode;
        const char* local;
        const char* adapter;
    } cases[] = {
        {"adapter switched off", SACN_MODE_UNICAST, "10.88.0.1", "off0"},
        {"adapter missing", SACN_MODE_UNICAST, "10.77.1.1", "eth9"},
        {"address of another adapter", SACN_MODE_BROADCAST, "10.88.0.1", "con0"},
        {"multicast mode", SACN_MODE_MULTICAST, "10.77.1.1", "con0"},
    };
    WriteArtNetInit(ARTNET_MODE_NOT_CONFIGURED);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSacnInit(c.mode, c.local, c.adapter);
        Run run = RunLinkscout(&m_console);
        EXPECT_EQ(run.exitCode, DETECT_RESULT_FAILED) << run.output;
    }
}

// A live capture of Art-Net traffic in one namespace, decoded by tshark. Marker datagrams to the
// namespace's own loopback tell when the capture is running and when it has seen everything sent
// before the end marker, so no packet is missed by starting or stopping too early.
class ArtNetCapture {
public:
    bool Start(TestNetworkNamespace& ns, const std::string& folder)
    {
        m_ns = &ns;
        std::vector<std::string> args = ns.ExecPrefix();
        // Each packet becomes one line with the UDP length, a space and the Art-Net opcode; -l
        // flushes after each packet, without which the markers would sit in a buffer while Mark
        // waits for them. Capturing on "any" includes loopback, where the markers travel.
        args.insert(args.end(), {"tshark", "-i", "any", "-l", "-f", "udp port 6454", "-T", "fields", "-E",
                                 "separator=/s", "-e", "udp.length", "-e", "artnet.header.opcode"});
        return m_tshark.Start(args, folder + "/tshark.log") && Mark(START_MARK);
    }

    // Every Art-Net packet seen between the markers: "<udp length> <opcode>".
    std::vector<std::string> Packets()
    {
        // The end marker has to go out while tshark still runs; once it shows up in the log, the
        // packets captured before it are there too. If it does not appear, the one line returned
        // below makes a test that expects no packets fail rather than take a broken capture for
        // silence.
        bool ended = Mark(END_MARK);
        m_tshark.Stop(2);
        std::vector<std::string> lines;
        if (!ended)
            return {"capture did not see its end marker"};
        std::istringstream in(m_tshark.Log());
        bool started = false;
        // A marker may have been sent several times, so further start markers only set the flag
        // again, and the first end marker ends the list. Lines that do not begin with a digit are
        // tshark's own messages.
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(LengthOf(START_MARK), 0) == 0)
                started = true;
            else if (line.rfind(LengthOf(END_MARK), 0) == 0)
                break;
            else if (started && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                lines.push_back(line);
        }
        return lines;
    }

private:
    static constexpr const char* START_MARK = "BVT-MARK";
    static constexpr const char* END_MARK = "BVT-MARK-END";

    // Markers are recognised by length, since they are not Art-Net packets with an opcode. The UDP
    // header adds 8 bytes, so the 8-byte start marker gives "16 " and the 12-byte end marker "20
    // ". The space keeps "16" from matching the start of a longer number. Neither equals the 22 of
    // an ArtPoll.
    static std::string LengthOf(const char* mark) { return std::to_string(8 + strlen(mark)) + " "; }

    // Sends the marker until the capture shows it.
    bool Mark(const char* mark)
    {
        // tshark takes a moment before it captures, and a marker sent earlier is lost, so it is
        // sent again on each round. After 150 rounds the capture counts as failed.
        for (int i = 0; i < 150; ++i) {
            // A socket belongs to the namespace it is created in, so it has to be made inside
            // RunInside for its loopback to be the one captured.
            m_ns->RunInside([mark] {
                int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(artnet::ARTNET_PORT);
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                sendto(fd, mark, strlen(mark), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                close(fd);
            });
            // The newline form finds the marker at the start of any line but the first; the second
            // test covers a log whose very first line is the marker.
            if (m_tshark.WaitForLog("\n" + LengthOf(mark), 100) || m_tshark.Log().rfind(LengthOf(mark), 0) == 0)
                return true;
        }
        return false;
    }

    TestNetworkNamespace* m_ns = nullptr;
    BackgroundProgram m_tshark;
};

TEST_F(LinkscoutNetworkTest, OladAsTheNodeIsFoundWithOnePoll)
{
    enginetest::OlaNode olad;
    std::string error;
    // The test depends on an installed olad, and its account is the sign of that; without it the
    // test is skipped rather than failed.
    if (getpwnam("olad") == nullptr)
        GTEST_SKIP() << "ola is not installed (no olad account; packages.txt lists ola)";
    ASSERT_TRUE(olad.Start(m_node, "10.77.1.2", "Brevantor Test Node", "BvtShort", 2, 3, &error)) << error;
    ArtNetCapture capture;
    // The capture has to be running before Linkscout starts, or the single poll could go by
    // unseen.
    ASSERT_TRUE(capture.Start(m_console, m_scratch));
    WriteArtNetInit(ARTNET_MODE_MANUAL, "10.77.1.2", "10.77.1.1", "255.255.255.0");

    Run run = RunLinkscout(&m_console);
    auto packets = capture.Packets();

    ASSERT_EQ(run.exitCode, DETECT_RESULT_ARTNET) << run.output;
    DmxDevDetectRecord record{};
    ASSERT_TRUE(ReadRecord(record));
    EXPECT_EQ(netsvc::Ipv4Text(record.artNetNodeAddress), "10.77.1.2");
    EXPECT_EQ(record.artNetOutputPort, 0);
    // olad's port 0 is patched to universe 1 under net 2, sub-net 3.
    EXPECT_EQ(record.artNetPortAddress, 0x0231);
    // The text is the node's long name, two spaces, then its short name.
    EXPECT_STREQ(record.networkDeviceText, "Brevantor Test Node  BvtShort");
    EXPECT_EQ(netsvc::Ipv4Text(record.localAddress), "10.77.1.1");
    EXPECT_EQ(netsvc::Ipv4Text(record.localClassMask), "255.0.0.0");
    EXPECT_EQ(netsvc::Ipv4Text(record.localBroadcast), "10.255.255.255");

    // Opcode 0x2000 is the poll; the node's replies carry another one and are not counted. A count
    // of 1 shows that Linkscout does not poll again while it waits for the answer.
    int polls = 0;
    for (const std::string& packet : packets)
        if (packet.find("0x2000") != std::string::npos) {
            ++polls;
            EXPECT_EQ(packet, "22 0x2000") << "an 8-byte UDP header and the 14-byte ArtPoll";
        }
    EXPECT_EQ(polls, 1);
}

TEST_F(LinkscoutNetworkTest, NodeAndUsbDeviceTogetherAreAmbiguous)
{
    enginetest::OlaNode olad;
    std::string error;
    if (getpwnam("olad") == nullptr)
        GTEST_SKIP() << "ola is not installed (no olad account; packages.txt lists ola)";
    ASSERT_TRUE(olad.Start(m_node, "10.77.1.2", "Brevantor Test Node", "BvtShort", 2, 3, &error)) << error;
    WriteArtNetInit(ARTNET_MODE_MANUAL, "10.77.1.2", "10.77.1.1", "255.255.255.0");
    // Either one alone would be a clear result: the node gives Art-Net, as in the test above, and
    // an FT232BM gives Open DMX. Only the two together have to give DETECT_RESULT_SEVERAL.
    WriteFtdiScript("device type=0 description=\"FT232BM\"\n");
    Run run = RunLinkscout(&m_console);
    ASSERT_EQ(run.exitCode, DETECT_RESULT_SEVERAL) << run.output;
    DmxDevDetectRecord record{};
    ASSERT_TRUE(ReadRecord(record));
    // The node did answer, but a record that settles on no interface must not carry its details.
    EXPECT_EQ(record.artNetNodeAddress, 0u);
    EXPECT_EQ(record.networkDeviceText[0], '\0');
}

TEST_F(LinkscoutNetworkTest, NodeOutsideTheLocalSubnetIsNotPolled)
{
    ArtNetCapture capture;
    ASSERT_TRUE(capture.Start(m_console, m_scratch));
    WriteArtNetInit(ARTNET_MODE_MANUAL, "10.78.1.2", "10.77.1.1", "255.255.255.0");
    Run run = RunLinkscout(&m_console);
    EXPECT_EQ(run.exitCode, DETECT_RESULT_VIRTUAL) << run.output;
    EXPECT_TRUE(capture.Packets().empty());
}

// A node of the test's own that answers each ArtPoll with a list of datagrams, some from an
// impostor address on the same wire, all straight back to the poll's source.
class ScriptedNode {
public:
    // The answers go out in list order for each poll, so a test decides what Linkscout sees first.
    struct Answer {
        bool fromImpostor;
        std::vector<uint8_t> bytes;
    };

    // The thread enters the namespace and opens its sockets there, while the constructor waits up
    // to 200 times 10 ms, about two seconds. If a socket cannot be bound, the wait runs out and
    // Ready stays false, so callers must check it. The namespace is captured by reference and has
    // to outlive this object.
    ScriptedNode(TestNetworkNamespace& ns, std::vector<Answer> answers) : m_answers(std::move(answers))
    {
        m_thread = std::thread([this, &ns] { ns.RunInside([this] { Serve(); }); });
        for (int i = 0; i < 200 && !m_ready; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~ScriptedNode()
    {
        // Serve looks at the flag after each poll timeout of 50 ms, so the join returns soon. It
        // cannot be left out: destroying a thread that is still joinable ends the program.
        m_stop = true;
        m_thread.join();
    }
    bool Ready() const { return m_ready; }

private:
    // Returns a UDP socket bound to the address, or -1 when binding fails, for instance because no
    // adapter in the namespace has that address. Port 0 lets the kernel choose a free one.
    static int Bound(const char* address, uint16_t port, bool reuse)
    {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        if (reuse)
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    void Serve()
    {
        int listener = Bound("0.0.0.0", artnet::ARTNET_PORT, true);
        int node = Bound("10.77.1.2", 0, false);
        int impostor = Bound("10.77.1.3", 0, false);
        // When one socket fails, the loop is not entered and the sockets that did open are closed
        // below.
        m_ready = listener >= 0 && node >= 0 && impostor >= 0;
        while (m_ready && !m_stop) {
            pollfd watch{listener, POLLIN, 0};
            // The timeout is there for m_stop; waiting without one would keep the destructor's
            // join from returning when no poll arrives.
            if (poll(&watch, 1, 50) <= 0)
                continue;
            uint8_t datagram[1024];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            ssize_t got = recvfrom(listener, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &size);
            // Only a datagram of exactly the poll's size is answered, so other traffic on the port
            // does not set off the list.
            if (got != static_cast<ssize_t>(detect::ARTPOLL_SIZE))
                continue;
            for (const Answer& answer : m_answers)
                sendto(answer.fromImpostor ? impostor : node, answer.bytes.data(), answer.bytes.size(), 0,
                       reinterpret_cast<sockaddr*>(&from), size);
        }
        for (int fd : {listener, node, impostor})
            if (fd >= 0)
                close(fd);
    }

    std::vector<Answer> m_answers;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Builds a whole, well-formed reply that the tests then damage or send as it is. The bytes not set
// here stay 0. The address inside it is deliberately not the sender's, so a test can see which of
// the two ends up in the record.
std::vector<uint8_t> PollReply(const char* shortName, const char* longName, uint8_t swOut)
{
    std::vector<uint8_t> r(239, 0);
    std::memcpy(r.data(), "Art-Net", 8);  // ID
    r[8] = 0x00;                          // OpCode 0x2100
    r[9] = 0x21;
    r[10] = 10;
    r[11] = 77;
    r[12] = 1;
    r[13] = 99;    // claims to be 10.77.1.99
    r[18] = 0x01;  // NetSwitch
    r[19] = 0x04;  // SubSwitch
    // A name that fills its field, 18 bytes here and 64 below, is copied without a terminating
    // zero, so a reader may not rely on one.
    std::memcpy(&r[26], shortName, std::min<size_t>(strlen(shortName), 18));
    std::memcpy(&r[44], longName, std::min<size_t>(strlen(longName), 64));
    std::memcpy(&r[108], "#0001 [0000] report", 19);  // NodeReport
    r[173] = 1;                                       // NumPorts
    r[174] = 0x80;                                    // PortTypes[0]: DMX output
    r[190] = swOut;                                   // SwOut[0]
    return r;
}

std::vector<ScriptedNode::Answer> MalformedAnswers()
{
    auto truncated = PollReply("Cut", "Cut", 1);
    // One byte under the smallest accepted size, to test the limit itself.
    truncated.resize(detect::POLL_REPLY_MIN_SIZE - 1);
    auto wrongOpcode = PollReply("Op", "Op", 1);
    // This is the high byte of the opcode, so the reply now carries 0x2000, the number of a poll.
    wrongOpcode[9] = 0x20;
    auto wrongId = PollReply("Id", "Id", 1);
    // Changes the last letter of the ID, so a check of only its first letters would let it
    // through.
    wrongId[6] = 'x';
    std::vector<uint8_t> oversized(1400, 0xA5);
    std::memcpy(oversized.data(), "Art-Net", 8);
    oversized[9] = 0x21;
    oversized[174] = 0x40;
    // The first entry is well formed and only its sender is wrong. Were it accepted, the record
    // would show "Impostor Node" instead of the real node's name.
    return {
        {true, PollReply("Impostor", "Impostor Node", 9)},  // a whole reply, from the wrong address
        {false, truncated},
        {false, wrongOpcode},
        {false, wrongId},
        {false, oversized},  // longer than a datagram is read, ports all inputs
        {false, {0x41}},
    };
}

TEST_F(LinkscoutNetworkTest, MalformedRepliesAreIgnoredUntilAWholeOneArrives)
{
    std::string error;
    // The impostor socket of ScriptedNode binds to this second address; without it Ready stays
    // false.
    ASSERT_TRUE(m_node.Ip({"addr", "add", "10.77.1.3/24", "dev", "node0"}, &error)) << error;
    auto answers = MalformedAnswers();
    // Both names fill their fields completely, to test the reading of unterminated text.
    std::string longName(64, 'L');
    std::string shortName(18, 'S');
    // The good reply is last, so it is reached only if Linkscout goes on reading after each bad
    // datagram.
    answers.push_back({false, PollReply(shortName.c_str(), longName.c_str(), 0x1E)});
    ScriptedNode node(m_node, answers);
    // Linkscout polls only once, so the node has to be listening before it starts.
    ASSERT_TRUE(node.Ready());
    WriteArtNetInit(ARTNET_MODE_MANUAL, "10.77.1.2", "10.77.1.1", "255.255.255.0");

    Run run = RunLinkscout(&m_console);
    ASSERT_EQ(run.exitCode, DETECT_RESULT_ARTNET) << run.output;
    DmxDevDetectRecord record{};
    ASSERT_TRUE(ReadRecord(record));
    EXPECT_EQ(netsvc::Ipv4Text(record.artNetNodeAddress), "10.77.1.2") << "the sender, not the address it claims";
    // Net 1 is the high byte, sub-net 4 the next four bits, and the low four bits of 0x1E give E:
    // 0x0100 + 0x40 + 0x0E = 0x014E. The upper bits of 0x1E must not spill into the sub-net.
    EXPECT_EQ(record.artNetPortAddress, 0x014E);
    // The 64-letter long name uses up the text field: 63 letters and the terminating zero remain,
    // and the short name has no room.
    EXPECT_EQ(std::string(record.networkDeviceText), std::string(63, 'L'));
}

TEST_F(LinkscoutNetworkTest, OnlyMalformedRepliesLeaveNoNode)
{
    std::string error;
    ASSERT_TRUE(m_node.Ip({"addr", "add", "10.77.1.3/24", "dev", "node0"}, &error)) << error;
    // The same bad answers without a good one after them. The run has to end as if no node were
    // there, not as an error, and the impostor's whole reply must not count either.
    ScriptedNode node(m_node, MalformedAnswers());
    ASSERT_TRUE(node.Ready());
    WriteArtNetInit(ARTNET_MODE_MANUAL, "10.77.1.2", "10.77.1.1", "255.255.255.0");
    Run run = RunLinkscout(&m_console);
    EXPECT_EQ(run.exitCode, DETECT_RESULT_VIRTUAL) << run.output;
}

}  // namespace

namespace {

// An X server of the test's own, so that no other window test can take the keyboard focus from
// the dialog while keys are typed into it.
class PrivateDisplay {
public:
    bool Start(const std::string& folder)
    {
        // Display numbers come from the process id, so parallel tests tend to start at different
        // ones. Process 1000 tries 300 + 7000 % 5000 = 2300 first, then 300 + 7131 % 5000 = 2431.
        // All lie between 300 and 5299.
        for (int attempt = 0; attempt < 20; ++attempt) {
            int number = 300 + static_cast<int>((getpid() * 7 + attempt * 131) % 5000);
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            // A socket file means that a server has the number, or left it behind; either way the
            // next number is tried.
            if (fs::exists(socket))
                continue;
            m_name = ":" + std::to_string(number);
            // -noreset: a server that starts over when its last client leaves refuses the
            // clients that connect meanwhile (the dialog, or xdotool looking for it).
            if (!m_server.Start({"Xvfb", m_name, "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                                folder + "/xvfb.log"))
                return false;
            // A loaded machine can take seconds to start a server.
            for (int i = 0; i < 1000 && m_server.Running(); ++i) {
                // The server makes this file when it begins to accept clients, so a display
                // reported as started can be connected to.
                if (fs::exists(socket))
                    return true;
                m_server.Wait(10);
            }
            // Reached when the server ended, as it does if another one took the number after the
            // check above, or when it did not come up in time. It is stopped before the next
            // number is tried.
            m_server.Stop();
        }
        return false;
    }
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    BackgroundProgram m_server;
};

class LinkscoutChoiceDialogTest : public LinkscoutTest {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no display: DISPLAY is unset, window tests need Xvfb";
        LinkscoutTest::SetUp();
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed (packages.txt lists xvfb)";
        ASSERT_TRUE(m_display.Start(m_scratch)) << "no private X server could be started";
        WriteArtNetInit(ARTNET_MODE_NOT_CONFIGURED);
        WriteFtdiScript("device type=5 description=\"FT232R USB UART\"\n");
        // Linkscout reads the block when it starts, so the values have to be in place before
        // ChooseWithKeys launches it. They reach the dialog as its owner and its font size; class
        // 2 gives 10 points.
        auto* block = m_startBlock.As<DetectProcInitBlock>();
        block->ownerWindow = OWNER_WINDOW;
        block->screenSizeClass = 2;
    }

    // The console's splash window as the start block names it.
    static constexpr uint64_t OWNER_WINDOW = 0x00C0FFEE;

    // Runs Linkscout on the private display and types keys into its choice dialog.
    int ChooseWithKeys(const std::vector<std::string>& keys, std::string& log)
    {
        // Linkscout runs in the background because the dialog holds it until a key ends it, and
        // those keys come from here.
        BackgroundProgram linkscout;
        EXPECT_TRUE(
            linkscout.Start({"env", "DISPLAY=" + m_display.Name(), "BREVANTOR_FTDI_SIMULATION=" + m_ftdiScript,
                             "BREVANTOR_USER_REG=" + m_userReg,
                             std::string("LSAN_OPTIONS=suppressions=") + TOOLKIT_LEAK_SUPPRESSIONS, LinkscoutPath()},
                            m_scratch + "/linkscout.log"));
        std::string window;
        // The search waits until the dialog's window appears. The timeout of 20 seconds keeps the
        // test from hanging when no dialog comes up.
        RunProgram({"env", "DISPLAY=" + m_display.Name(), "timeout", "20", "xdotool", "search", "--sync", "--name",
                    "DMX Interface Detection"},
                   &window);
        // The search prints one window id per line; only the first is used.
        window = window.substr(0, window.find('\n'));
        // The owner has to be read now, since the keys typed below close the dialog and its
        // properties go with it.
        RunProgram({"env", "DISPLAY=" + m_display.Name(), "xprop", "-id", window, "WM_TRANSIENT_FOR"},
                   &m_ownerProperty);
        // No window manager runs on the private display to hand out the keyboard focus, so the
        // dialog's window is focused explicitly before the keys are sent.
        std::vector<std::string> typing = {
            "env", "DISPLAY=" + m_display.Name(), "xdotool", "windowfocus", "--sync", window, "key", "--delay", "50"};
        typing.insert(typing.end(), keys.begin(), keys.end());
        std::string output;
        EXPECT_EQ(RunProgram(typing, &output), 0) << output;
        int exitCode = linkscout.Wait(20000);
        // A negative code means that Linkscout did not end in time, for example because the keys
        // did not close the dialog. It is stopped so that the test can go on and report its log.
        if (exitCode < 0)
            exitCode = linkscout.Stop(9);
        log = linkscout.Log();
        return exitCode;
    }

    PrivateDisplay m_display;
    // Filled by each ChooseWithKeys call and read by the test afterwards.
    std::string m_ownerProperty;
};

TEST_F(LinkscoutChoiceDialogTest, ChosenRowGivesItsFamilyAndModel)
{
    // The dialog opens on the empty row 0 with the list focused, so two Downs reach row 2. One Tab
    // then leads to OK and a second to Cancel, and space presses the button. In the last row the
    // list stands on row 4 when Cancel is pressed, which shows that a selection counts only
    // together with OK.
    const struct {
        const char* name;
        std::vector<std::string> keys;
        int expected;
        const char* model;
    } cases[] = {
        {"row 2, OK", {"Down", "Down", "Tab", "space"}, DETECT_RESULT_OPEN_DMX, "Electroconcept Open Dmx"},
        {"row 5, OK",
         {"Down", "Down", "Down", "Down", "Down", "Tab", "space"},
         DETECT_RESULT_PRO_CABLE,
         "Eurolite USB-DMX512 Pro MK2"},
        {"the empty row, OK", {"Tab", "space"}, DETECT_RESULT_UNSUPPORTED, ""},
        {"row 4, Cancel", {"Down", "Down", "Down", "Down", "Tab", "Tab", "space"}, DETECT_RESULT_UNSUPPORTED, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        EXPECT_EQ(ChooseWithKeys(c.keys, log), c.expected) << log;
        DmxDevDetectRecord record{};
        ASSERT_TRUE(ReadRecord(record));
        EXPECT_EQ(record.detectResult, c.expected);
        EXPECT_STREQ(record.modelText, c.model);
        // xprop prints the id in lower case without leading zeros, so 0x00C0FFEE appears as
        // 0xc0ffee.
        EXPECT_NE(m_ownerProperty.find("window id # 0xc0ffee"), std::string::npos)
            << "the dialog is owned by the console's window: " << m_ownerProperty;
    }
}

}  // namespace
