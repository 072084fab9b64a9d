// The firmware procedures and the Art-Net test sender as the user runs them: Fleetscope in the manager's network
// namespace, scripted ODEs that take blocks, acknowledge, reject or fall silent in the other, the image typed into the
// toolkit's file chooser, the boxes answered by keys, and the wire read back from the node's log and a capture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "engines/testsupport/NetPeers.h"
#include "engines/testsupport/ScratchFolder.h"
#include "fleetscope/ArtnetChase.h"
#include "fleetscope/FirmwareImage.h"
#include "fleetscope/testsupport/ProgramTestKit.h"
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

constexpr int WAIT_MS = 20000;
constexpr const char* ODE_MAC = "00:50:C2:00:00:0A";
constexpr const char* SECOND_MAC = "00:50:C2:00:00:0B";
constexpr const char* STATUS = " Firmware Update Status ";
constexpr const char* ABORTED =
    "box:error: Firmware Update Status :\\n ZENODAR ODE Firmware Update Aborted \\n\\n Reason: ";
constexpr const char* COMPLETE = "box:information: Firmware Update Status :\\n ZENODAR ODE Firmware Update Complete";
constexpr const char* NOT_RESPONDING = "ZENODAR ODE not responding. \\n\\n Please try again";

// CRC-16/XMODEM, bit by bit as the node computes it.
uint16_t NodeCrc(const uint8_t* bytes, std::size_t length)
{
    uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = ((crc >> 15) & 1) != ((bytes[i] >> bit) & 1);
            crc = static_cast<uint16_t>(crc << 1);
            if (top)
                crc ^= 0x1021;
        }
    return crc;
}

// size bytes of a pattern whose last two are the big-endian CRC of the rest.
std::vector<uint8_t> Image(std::size_t size, uint8_t seed = 0)
{
    std::vector<uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 13 + i / 256 + seed);
    if (size >= 2) {
        const uint16_t crc = NodeCrc(image.data(), size - 2);
        image[size - 2] = static_cast<uint8_t>(crc >> 8);
        image[size - 1] = static_cast<uint8_t>(crc);
    }
    return image;
}

// An ODE of this type that needs its firmware ("Configure ..." updates it); it answers the
// firmware request.
std::string Ode(const char* mac, int type, const std::string& more = "")
{
    return std::string("{\"mac\": \"") + mac + "\", \"type\": " + std::to_string(type) +
           ", \"name\": \"Stage\", \"firmware\": 43, \"protocol\": 4, \"recovery_state\": 2" + more + "}";
}

// The blocks the node took on 3333, in order (each is broadcast to both ports).
std::vector<LoggedDatagram> Blocks(const std::vector<LoggedDatagram>& log)
{
    std::vector<LoggedDatagram> blocks;
    for (const LoggedDatagram& d : TakenWith(log, "ESFP"))
        if (d.port == 3333)
            blocks.push_back(d);
    return blocks;
}

int BlockNumber(const std::vector<uint8_t>& packet)
{
    return packet[13] | packet[14] << 8;
}

// The block number an acknowledgement (ESFA) carries.
int AcknowledgedBlock(const std::vector<uint8_t>& reply)
{
    return reply.size() < 12 ? -1 : reply[10] | reply[11] << 8;
}

class FirmwareProgramTest : public testing::ProgramFixture {
protected:
    FirmwareProgramTest() : ProgramFixture("fleetscope-firmware", "fw") {}

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ::unsetenv(NODE_WAIT_LIMIT_VARIABLE);
    }
    void TearDown() override
    {
        program.Stop();
        ::unsetenv(NODE_WAIT_LIMIT_VARIABLE);
    }

    void StartNodes(const std::vector<std::string>& nodes)
    {
        std::string script = "{\"nodes\": [";
        for (std::size_t i = 0; i < nodes.size(); ++i)
            script += (i ? ", " : "") + nodes[i];
        std::string error;
        ASSERT_TRUE(node.Start(network, scratch.Path(), script + "]}", &error)) << error;
    }
    void LaunchShown()
    {
        std::vector<std::string> args = network.Manager().ExecPrefix();
        args.push_back(std::string(std::getenv("BREVANTOR_BIN")) + "/Fleetscope");
        ASSERT_TRUE(program.Start(args, scratch.Path() + "/fleetscope-" + std::to_string(++m_launches) + ".log"));
        ASSERT_TRUE(program.WaitForLog("place:clear:", WAIT_MS)) << program.Log();
    }
    std::vector<std::string> Lines(const std::string& prefix) const { return testing::LogLines(program.Log(), prefix); }
    bool WaitForLines(const std::string& prefix, std::size_t count, int ms = WAIT_MS) const
    {
        return testing::PollUntil([&] { return Lines(prefix).size() >= count; }, ms);
    }
    Rect Place(const std::string& name) const { return testing::PlaceOf(Lines("place:"), name); }
    void Click(const Rect& r) const
    {
        Shell("xdotool mousemove " + std::to_string(r.CentreX()) + " " + std::to_string(r.CentreY()) + " click 1");
    }
    bool KeysTo(const std::string& title, const std::string& keys) const { return testing::KeysToWindow(title, keys); }
    // A new box line beginning with line, answered with Return; true once the box has gone.
    bool Answer(const std::string& line, const std::string& caption, std::size_t seen, int ms = WAIT_MS) const
    {
        return WaitForLines(line, seen + 1, ms) && KeysTo(caption, "Return") &&
               testing::PollUntil([&] { return !testing::WindowShows(caption); }, WAIT_MS);
    }
    // A discovery run to its end, with count rows listed; the last refresh's row lines.
    std::map<int, std::string> Discover(std::size_t count)
    {
        const std::size_t ended = Lines("discovered:").size(), rows = Lines("row:").size();
        m_selected.clear();
        Click(Place("discovery"));
        EXPECT_TRUE(WaitForLines("discovered:", ended + 1)) << program.Log();
        EXPECT_TRUE(WaitForLines("row:", rows + count)) << program.Log();
        std::map<int, std::string> last;
        const std::vector<std::string> lines = Lines("row:");
        for (std::size_t i = lines.size() - count; i < lines.size(); ++i)
            last[std::atoi(lines[i].c_str() + 4)] = lines[i];
        return last;
    }
    // A click on the row, until its selection has ended; a row already selected stays so (a click
    // on it selects nothing anew).
    void SelectRow(const std::string& rowLine)
    {
        if (rowLine == m_selected)
            return;
        const std::size_t before = Lines("selected:").size();
        Click(ParseRect(rowLine.substr(rowLine.rfind(':') + 1)));
        ASSERT_TRUE(WaitForLines("selected:", before + 1)) << program.Log();
        m_selected = rowLine;
    }
    // Launched, the one node listed and selected.
    void ListAndSelect()
    {
        LaunchShown();
        const auto rows = Discover(1);
        ASSERT_EQ(rows.size(), 1u);
        SelectRow(rows.begin()->second);
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = scratch.Path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // "Configure ..." with the image at path typed into the chooser.
    void Update(const std::string& path)
    {
        // A click while the selection still holds the commands is not taken: clicked again.
        const std::size_t before = Lines("chooser:Load Firmware File ..").size();
        bool shown = false;
        for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
            Click(Place("configure"));
            shown = WaitForLines("chooser:Load Firmware File ..", before + 1, 4000);
        }
        ASSERT_TRUE(shown) << program.Log();
        ASSERT_TRUE(testing::ChooseFile("Load Firmware File ..", path, false, WAIT_MS)) << program.Log();
    }
    // "ODE Emergency Firmware Recovery ... " from the File menu, answered Yes, the image chosen.
    void Recover(const std::string& path)
    {
        const std::size_t asked = Lines("ask:").size();
        const Rect list = Place("list");
        Shell("xdotool mousemove " + std::to_string(list.x + 15) + " " + std::to_string(list.y - 17) + " click 1");
        std::system("sleep 0.3; xdotool key --delay 80 Down Return");
        ASSERT_TRUE(WaitForLines("ask:information: ODE Firmware Recovery: Step 1 :", asked + 1)) << program.Log();
        ASSERT_TRUE(KeysTo(" ODE Firmware Recovery: Step 1 ", "Return"));
        ASSERT_TRUE(WaitForLines("chooser:Load ODE Firmware File ..", 1)) << program.Log();
        ASSERT_TRUE(testing::ChooseFile("Load ODE Firmware File ..", path, false, WAIT_MS)) << program.Log();
    }
    // Waits until the node has taken count blocks on 3333.
    bool WaitForBlocks(std::size_t count, int ms = WAIT_MS) const
    {
        return testing::PollUntil([&] { return Blocks(node.Log()).size() >= count; }, ms);
    }
    std::vector<uint8_t> ImageTaken(const std::string& mac) const
    {
        for (const auto& [who, bytes] : node.Images())
            if (who == mac)
                return bytes;
        return {};
    }

    // The firmware requests (ESFF) the node took; each is broadcast to both of its ports.
    std::size_t Requests() const
    {
        std::size_t count = 0;
        for (const LoggedDatagram& d : TakenWith(node.Log(), "ESFF"))
            count += d.port == 3333;
        return count;
    }

private:
    int m_launches = 0;
    std::string m_selected;
};

// The data of an upload as the node keeps it: whole blocks, the last one padded with zeros.
std::vector<uint8_t> Padded(std::vector<uint8_t> image)
{
    image.resize((image.size() + 255) / 256 * 256, 0);
    return image;
}

TEST_F(FirmwareProgramTest, ARevBImageGoesToARevBNodeInFullBlocksAfterTheHandshake)
{
    // The waits for an answer (never the pause after the handshake) are shortened to 6 s.
    ::setenv(NODE_WAIT_LIMIT_VARIABLE, "400", 1);
    StartNodes({Ode(ODE_MAC, 11)});
    ListAndSelect();
    const std::vector<uint8_t> image = Image(131072);
    const std::string path = WriteFile("revb.bin", image);
    NodeCapture capture;
    std::string error;
    ASSERT_TRUE(capture.Start(network, NodeTestNetwork::MANAGER_LINK, scratch.Path(), &error)) << error;
    const std::size_t cleared = Lines("cleared:").size();
    Update(path);
    ASSERT_TRUE(Answer(COMPLETE, STATUS, 0, 120000)) << program.Log();
    EXPECT_EQ(Lines(COMPLETE).back(), std::string(COMPLETE) +
                                          " \\n\\n Firmware was successfully updated to ZENODAR ODE \\n\\n  Click 'OK' "
                                          "to Refresh List ");
    ASSERT_TRUE(WaitForLines("cleared:", cleared + 1)) << program.Log();
    std::vector<CapturedDatagram> all;
    ASSERT_TRUE(capture.Stop(1024, all, &error)) << error;

    std::vector<CapturedDatagram> blocks;
    double firstAck = -1;
    for (const CapturedDatagram& d : all) {
        const std::string magic(d.payload.begin(), d.payload.begin() + std::min<std::size_t>(4, d.payload.size()));
        EXPECT_NE(magic, "ESFF") << "the Rev. B board takes block 0 as its handshake";
        if (magic == "ESFP" && d.source == NodeTestNetwork::MANAGER_ADDRESS)
            blocks.push_back(d);
        if (magic == "ESFA" && AcknowledgedBlock(d.payload) == 0 && firstAck < 0)
            firstAck = d.time;
    }
    ASSERT_EQ(blocks.size(), 1024u);
    std::map<int, int> toPort;
    double firstBlock1 = -1;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const CapturedDatagram& d = blocks[i];
        ASSERT_EQ(d.payload.size(), 271u);
        const int number = BlockNumber(d.payload);
        ASSERT_EQ(number, static_cast<int>(i / 2)) << "each block once to each port, in order";
        ++toPort[d.dstPort];
        EXPECT_EQ(d.payload[12], number == 0 ? 0 : number == 511 ? 2 : 1) << number;
        if (number == 1 && firstBlock1 < 0)
            firstBlock1 = d.time;
    }
    EXPECT_EQ(toPort[3333], 512);
    EXPECT_EQ(toPort[3330], 512);
    ASSERT_GE(firstAck, 0);
    EXPECT_GE(firstBlock1 - firstAck, 2.5 - 0.01) << "the fixed pause after the handshake";
    EXPECT_EQ(ImageTaken(ODE_MAC), image);

    // The list is emptied, not discovered again.
    const std::size_t polls = TakenWith(node.Log(), "ESPP").size();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(TakenWith(node.Log(), "ESPP").size(), polls);
    EXPECT_TRUE(Lines("busy:").size() == 1) << "only the first discovery";
}

struct RefusalCase {
    const char* name;
    int type;  // 4: the ODE update, 11: the Rev. B update, 0: the recovery
    std::string path;
    const char* reason;
};

TEST_F(FirmwareProgramTest, ARefusedImageSendsNothing)
{
    StartNodes({Ode(ODE_MAC, 4, ", \"name\": \"ODE\""), Ode(SECOND_MAC, 11, ", \"name\": \"Rev B\"")});
    std::vector<uint8_t> changed = Image(4096);
    changed.back() ^= 0x01;
    std::vector<uint8_t> cut = Image(4096);
    cut.resize(cut.size() - 100);
    const std::string huge = WriteFile("huge.bin", {});
    std::filesystem::resize_file(huge, FIRMWARE_MAX_BYTES + 1);
    const std::string fifo = scratch.Path() + "/fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string invalid = "Invalid Firmware File. \\n\\n Please try again";
    const std::vector<RefusalCase> cases = {
        {"a Rev. B image to an ODE", 4, WriteFile("revb.bin", Image(131072)),
         "revB firmware only supported by revB ODE"},
        {"above 128 KB to a Rev. B", 11, WriteFile("large.bin", Image(131073)),
         "Please use revB firmware only (128 KB)"},
        {"last byte changed", 4, WriteFile("changed.bin", changed), invalid.c_str()},
        {"100 bytes cut off", 11, WriteFile("cut.bin", cut), invalid.c_str()},
        {"past the block numbers", 4, huge, invalid.c_str()},
        {"a FIFO", 11, fifo, invalid.c_str()},
        {"empty to an ODE", 4, WriteFile("empty.bin", {}), invalid.c_str()},
        {"200 bytes to an ODE", 4, WriteFile("short.bin", Image(200)), invalid.c_str()},
        {"empty to the recovery", 0, WriteFile("empty.bin", {}), invalid.c_str()},
        {"200 bytes to the recovery", 0, WriteFile("short.bin", Image(200)), invalid.c_str()},
    };
    LaunchShown();
    const auto rows = Discover(2);
    ASSERT_EQ(rows.size(), 2u);
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t seen = Lines(ABORTED).size();
        if (c.type == 0) {
            Recover(c.path);
        } else {
            SelectRow(rows.at(c.type == 4 ? 0 : 1));
            Update(c.path);
        }
        ASSERT_TRUE(Answer(ABORTED, STATUS, seen)) << program.Log();
        EXPECT_EQ(Lines(ABORTED).back(), std::string(ABORTED) + c.reason);
    }
    // An empty image passes the Rev. B update's check and sends no block: its count box.
    SelectRow(rows.at(1));
    Update(WriteFile("empty.bin", {}));
    const std::string counted =
        "box:error: Firmware Update Status :\\n ZENODAR ODEFirmware Update Aborted \\n\\n Reason: ";
    ASSERT_TRUE(Answer(counted, STATUS, 0)) << program.Log();
    EXPECT_EQ(Lines(counted).back(), counted + "Acks RX: 0, wanted: 0 ");
    EXPECT_TRUE(TakenWith(node.Log(), "ESFP").empty());
    EXPECT_TRUE(TakenWith(node.Log(), "ESFF").empty());
    EXPECT_TRUE(Lines("progress:").empty());
}

struct OdeCase {
    std::size_t size;
    std::vector<uint8_t> kinds;
};

TEST_F(FirmwareProgramTest, AnOdeImageEndsWithItsShortBlock)
{
    // One node for each image: a node updated whole needs no update any more.
    StartNodes({Ode(ODE_MAC, 4), Ode(SECOND_MAC, 4)});
    LaunchShown();
    const OdeCase cases[] = {{1000, {0, 1, 1, 2}}, {768, {0, 1, 2}}};
    std::size_t taken = 0, completed = 0;
    for (const OdeCase& c : cases) {
        SCOPED_TRACE(c.size);
        const auto rows = Discover(2);
        SelectRow(rows.at(static_cast<int>(completed)));
        const std::vector<uint8_t> image = Image(c.size, static_cast<uint8_t>(c.size));
        const std::size_t requests = Requests(), cleared = Lines("cleared:").size();
        Update(WriteFile("ode-" + std::to_string(c.size) + ".bin", image));
        ASSERT_TRUE(Answer(COMPLETE, STATUS, completed++)) << program.Log();
        EXPECT_EQ(Requests(), requests + 1);
        const std::vector<LoggedDatagram> blocks = Blocks(node.Log());
        ASSERT_EQ(blocks.size(), taken + c.kinds.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            const std::vector<uint8_t>& p = blocks[taken + i].bytes;
            EXPECT_EQ(BlockNumber(p), static_cast<int>(i));
            EXPECT_EQ(p[12], c.kinds[i]) << "block " << i;
        }
        const std::vector<uint8_t>& last = blocks.back().bytes;
        const std::vector<uint8_t> expected =
            Padded(std::vector<uint8_t>(image.begin() + (c.kinds.size() - 1) * 256, image.end()));
        EXPECT_EQ(std::vector<uint8_t>(last.begin() + 15, last.end()), expected);
        taken = blocks.size();
        EXPECT_EQ(node.Images().back().second, Padded(image));
        ASSERT_TRUE(WaitForLines("cleared:", cleared + 1)) << program.Log();
    }
}

TEST_F(FirmwareProgramTest, TheRevBUpdateSendsARejectedBlockAgainForEachRejection)
{
    ::setenv(NODE_WAIT_LIMIT_VARIABLE, "400", 1);
    StartNodes({Ode(ODE_MAC, 11, ", \"reject_blocks\": {\"7\": 2}")});
    ListAndSelect();
    const std::vector<uint8_t> image = Image(16 * 256);
    Update(WriteFile("revb-small.bin", image));
    ASSERT_TRUE(Answer(COMPLETE, STATUS, 0)) << program.Log();
    std::size_t seventh = 0;
    for (const LoggedDatagram& d : Blocks(node.Log()))
        seventh += BlockNumber(d.bytes) == 7;
    EXPECT_EQ(seventh, 3u);
    EXPECT_EQ(ImageTaken(ODE_MAC), image);
}

TEST_F(FirmwareProgramTest, TheOdeUpdateGivesARejectedBlockItsWholeWait)
{
    StartNodes({Ode(ODE_MAC, 4, ", \"reject_blocks\": {\"7\": 1}")});
    ListAndSelect();
    Update(WriteFile("ode-small.bin", Image(16 * 256 + 10)));
    ASSERT_TRUE(WaitForBlocks(8)) << program.Log();
    const auto sent = Clock::now();
    ASSERT_TRUE(Answer(ABORTED, STATUS, 0)) << program.Log();
    const double waited = std::chrono::duration<double>(Clock::now() - sent).count();
    EXPECT_EQ(Lines(ABORTED).back(), std::string(ABORTED) + NOT_RESPONDING);
    EXPECT_GE(waited, 2.0) << "the block's wait of 2,500 steps of 1 ms";
    const std::vector<LoggedDatagram> blocks = Blocks(node.Log());
    EXPECT_EQ(blocks.size(), 8u) << "a rejection is not acted on";
    EXPECT_EQ(BlockNumber(blocks.back().bytes), 7);
}

// An upload cut short leaves the node needing its firmware: it is listed red, and a new update
// starts again at block 0 and brings the image whole.
class InterruptedUpdateTest : public FirmwareProgramTest {
protected:
    void UpdateAgainWhole(const std::vector<uint8_t>& image, const std::string& path, std::size_t completed)
    {
        const auto rows = Discover(1);
        EXPECT_NE(rows.begin()->second.find("|FF0000:"), std::string::npos) << rows.begin()->second;
        SelectRow(rows.begin()->second);
        EXPECT_EQ(Lines("configure:").back(), "configure: Update Firmware ...");
        const std::size_t before = Blocks(node.Log()).size();
        Update(path);
        ASSERT_TRUE(Answer(COMPLETE, STATUS, completed)) << program.Log();
        const std::vector<LoggedDatagram> blocks = Blocks(node.Log());
        ASSERT_GT(blocks.size(), before);
        EXPECT_EQ(BlockNumber(blocks[before].bytes), 0);
        ASSERT_EQ(node.Images().size(), 1u);
        EXPECT_EQ(ImageTaken(ODE_MAC), Padded(image));
    }
};

TEST_F(InterruptedUpdateTest, ANodeSilentMidTransferIsUpdatedAgainFromBlockZero)
{
    StartNodes({Ode(ODE_MAC, 4, ", \"silent_from\": 40")});
    ListAndSelect();
    const std::vector<uint8_t> image = Image(64 * 256 + 100);
    const std::string path = WriteFile("ode.bin", image);
    const std::size_t cleared = Lines("cleared:").size();
    Update(path);
    ASSERT_TRUE(Answer(ABORTED, STATUS, 0)) << program.Log();
    EXPECT_EQ(Lines(ABORTED).back(), std::string(ABORTED) + NOT_RESPONDING);
    EXPECT_EQ(Lines("cleared:").size(), cleared) << "the list stays";
    EXPECT_EQ(BlockNumber(Blocks(node.Log()).back().bytes), 40);
    UpdateAgainWhole(image, path, 0);
}

TEST_F(InterruptedUpdateTest, AProgramEndedMidTransferFindsTheNodeNeedingItsFirmware)
{
    // Slow enough to be stopped mid-transfer.
    StartNodes({Ode(ODE_MAC, 4, ", \"reply_delay_ms\": 25")});
    ListAndSelect();
    const std::vector<uint8_t> image = Image(200 * 256);
    const std::string path = WriteFile("ode.bin", image);
    Update(path);
    ASSERT_TRUE(WaitForBlocks(41)) << program.Log();
    program.Stop(9);
    EXPECT_TRUE(node.Images().empty());
    LaunchShown();
    UpdateAgainWhole(image, path, 0);
}

// The recovery: nodes in recovery take the recovery form's blocks (type 4, zero MAC).
class RecoveryTest : public FirmwareProgramTest {
protected:
    std::vector<int> PowerOnBar() const
    {
        std::vector<int> values;
        for (const std::string& line : Lines("progress:Firmware Update In Progress...:"))
            values.push_back(std::atoi(line.c_str() + line.rfind(':') + 1));
        return values;
    }
};

TEST_F(RecoveryTest, ANodeSwitchedOnLateTakesTheWholeImageAndIsDiscovered)
{
    StartNodes({Ode(ODE_MAC, 4, ", \"in_recovery\": true, \"power_on_after_ms\": 6000"),
                Ode(SECOND_MAC, 4, ", \"in_recovery\": true, \"power_on_after_ms\": 6000, \"reply_delay_ms\": 20")});
    LaunchShown();
    const std::vector<uint8_t> image = Image(40 * 256 + 77);
    Recover(WriteFile("recovery.bin", image));
    const std::string done = "box:information: Update Status :\\n Firmware Update Complete";
    ASSERT_TRUE(Answer(done, " Update Status ", 0, 60000)) << program.Log();
    EXPECT_EQ(Lines(done).back(), std::string(done) +
                                      " \\n\\n Firmware was successfully updated to ZENODAR ODE \\n\\n Click 'OK' to "
                                      "Refresh List ");
    ASSERT_TRUE(WaitForLines("discovered:", 1)) << program.Log();

    // The bar: 1 at the opening, then 1 to 25 while block 0 goes unanswered; the count starts
    // again at 1 unshown, and the bar goes on from 2.
    const std::vector<int> bar = PowerOnBar();
    ASSERT_GE(bar.size(), 28u);
    for (int i = 1; i <= 25; ++i)
        EXPECT_EQ(bar[i], i);
    EXPECT_EQ(bar[26], 2);
    for (const LoggedDatagram& d : Blocks(node.Log())) {
        EXPECT_EQ(d.bytes[4], 0);
        EXPECT_EQ(d.bytes[5], 4);
        EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin() + 6, d.bytes.begin() + 12), std::vector<uint8_t>(6, 0));
    }
    // Both nodes acknowledged; the first one's counted, and it has the image whole.
    EXPECT_EQ(ImageTaken(ODE_MAC), Padded(image));
}

TEST_F(RecoveryTest, CancelDuringThePowerOnWaitEndsIt)
{
    StartNodes({Ode(ODE_MAC, 4, ", \"in_recovery\": true, \"power_on_after_ms\": 600000")});
    LaunchShown();
    Recover(WriteFile("recovery.bin", Image(40 * 256)));
    ASSERT_TRUE(WaitForLines("progress:Firmware Update In Progress...:3/", 1)) << program.Log();
    const std::string cancelled = "box:error: Update Status :\\n ZENODAR ODE Firmware Update Aborted \\n\\n Reason: "
                                  "Cancelled by User. \\n\\n Please try again";
    bool taken = false;
    for (int attempt = 0; attempt < 5 && !taken; ++attempt) {
        KeysTo("Firmware Update In Progress...", "Escape");
        taken = WaitForLines(cancelled, 1, 3000);
    }
    ASSERT_TRUE(taken) << program.Log();
    const std::size_t sent = TakenWith(node.Log(), "ESFP").size();
    ASSERT_TRUE(Answer(cancelled, " Update Status ", 0));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(TakenWith(node.Log(), "ESFP").size(), sent) << "nothing sent after the Cancel";
}

TEST_F(RecoveryTest, ABlockUnansweredWithinTheLoweredWaitEndsIt)
{
    ::setenv(NODE_WAIT_LIMIT_VARIABLE, "40", 1);
    StartNodes({Ode(ODE_MAC, 4, ", \"in_recovery\": true, \"silent_blocks\": [5]")});
    LaunchShown();
    Recover(WriteFile("recovery.bin", Image(40 * 256)));
    ASSERT_TRUE(Answer(ABORTED, STATUS, 0)) << program.Log();
    EXPECT_EQ(Lines(ABORTED).back(), std::string(ABORTED) + NOT_RESPONDING);
    EXPECT_EQ(BlockNumber(Blocks(node.Log()).back().bytes), 5);
}

}  // namespace
}  // namespace fleetscope

namespace fleetscope {
namespace {

// The Art-Net test sender: its frames read by a listener on the node's side, port 6454.
constexpr const char* FADER_TITLE = "Artnet: Send DMX 512 ";

class ArtnetTestSenderTest : public FirmwareProgramTest {
protected:
    BackgroundProgram listener;
    std::string frames;

    void StartListener()
    {
        frames = scratch.Path() + "/artnet.txt";
        const std::string code =
            "import socket, time, sys\n"
            "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
            "s.bind(('0.0.0.0', 6454))\n"
            // Each datagram's destination address, as its header gives it (in_pktinfo's ipi_addr).
            "PKTINFO = getattr(socket, 'IP_PKTINFO', 8)\n"
            "s.setsockopt(socket.IPPROTO_IP, PKTINFO, 1)\n"
            "out = open(sys.argv[1], 'a')\n"
            "while True:\n"
            "    data, ancillary, flags, sender = s.recvmsg(2048, socket.CMSG_SPACE(12))\n"
            "    to = '-'\n"
            "    for level, kind, info in ancillary:\n"
            "        if level == socket.IPPROTO_IP and kind == PKTINFO:\n"
            "            to = socket.inet_ntoa(info[8:12])\n"
            "    out.write('%.6f %s:%d %s %s\\n' % (time.monotonic(), sender[0], sender[1], to, data.hex()))\n"
            "    out.flush()\n";
        std::vector<std::string> args = network.Nodes().ExecPrefix();
        args.insert(args.end(), {"/usr/bin/python3", "-c", code, frames});
        ASSERT_TRUE(listener.Start(args, scratch.Path() + "/listener.log"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    struct Frame {
        double time;
        std::string sender;
        std::string destination;
        std::vector<uint8_t> bytes;
    };
    std::vector<Frame> Frames() const
    {
        std::vector<Frame> all;
        std::ifstream in(frames);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            Frame f;
            std::string hex;
            fields >> f.time >> f.sender >> f.destination >> hex;
            f.bytes = nodemanager::testing::HexBytes(hex);
            all.push_back(f);
        }
        return all;
    }
    // The frames of one sub-universe.
    std::vector<Frame> FramesOf(uint8_t universe) const
    {
        std::vector<Frame> of;
        for (const Frame& f : Frames())
            if (f.bytes.size() > 14 && f.bytes[14] == universe)
                of.push_back(f);
        return of;
    }
    void OpenSender(int number)
    {
        const Rect list = Place("list");
        Shell("xdotool mousemove " + std::to_string(list.x + 15) + " " + std::to_string(list.y - 17) + " click 1");
        std::system("sleep 0.3; xdotool key --delay 80 Right Down Return");
        ASSERT_TRUE(WaitForLines("place:fader" + std::to_string(number) + ":dialog:", 1)) << program.Log();
    }
    // The test senders' windows (X ids, one a line).
    static std::string SenderWindows()
    {
        return Shell("xdotool search --onlyvisible --name " + Quoted(std::string("^") + FADER_TITLE + "$") +
                     " 2>/dev/null | sort");
    }
    // The first sender moved off the main frame's menu, its places written anew.
    void MoveAside(int number, const std::string& window, int x = 760, int y = 380)
    {
        const std::string line = "place:fader" + std::to_string(number) + ":dialog:";
        const std::size_t before = Lines(line).size();
        Shell("xdotool windowmove " + window + " " + std::to_string(x) + " " + std::to_string(y));
        ASSERT_TRUE(WaitForLines(line, before + 1)) << program.Log();
        // A window manager may move it again as it takes the move: the last place once it rests.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The one sender window that is not among before.
    static std::string NewWindow(const std::string& before)
    {
        std::set<std::string> known;
        std::istringstream earlier(before);
        for (std::string id; std::getline(earlier, id);)
            known.insert(id);
        std::string found;
        std::istringstream ids(SenderWindows());
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && !known.count(id))
                found = id;
        return found;
    }
    // Polls screenshots until the status label's rectangle holds a pixel of this colour.
    bool StatusPainted(int number, const std::string& colour) const
    {
        const Rect r = Control(number, "status");
        const std::string png = scratch.Path() + "/status.png";
        return testing::PollUntil(
            [&] {
                Shell("import -window root " + png);
                const std::string pixels =
                    Shell("convert " + png + " -crop " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                          "+" + std::to_string(r.x) + "+" + std::to_string(r.y) + " +repage txt:- 2>/dev/null");
                return pixels.find("#" + colour) != std::string::npos;
            },
            WAIT_MS);
    }
    std::string Prefix(int number) const { return "fader" + std::to_string(number) + ":"; }
    Rect Control(int number, const std::string& name) const
    {
        return Place("fader" + std::to_string(number) + ":" + name);
    }
    // Clicks the control and presses keys until the line shows, a few times.
    bool Until(int number, const std::string& control, const std::string& keys, const std::string& line)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            Click(Control(number, control));
            if (!keys.empty())
                std::system(("sleep 0.3; xdotool key --delay 80 " + keys).c_str());
            if (WaitForLines(Prefix(number) + line, 1, 3000))
                return true;
        }
        return false;
    }
    bool TypeAddress(int number, const std::string& address)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            Click(Control(number, "ip0"));
            std::system(testing::AddressKeysCommand(address).c_str());
            if (WaitForLines(Prefix(number) + "target:" + address, 1, 3000))
                return true;
        }
        return false;
    }
};

TEST_F(ArtnetTestSenderTest, TwoSendersEachSendTheirUniverseUntilDisabledOrClosed)
{
    StartListener();
    LaunchShown();
    OpenSender(1);
    EXPECT_TRUE(StatusPainted(1, "FF0000")) << "\"Status: DISABLED\" in red";
    ASSERT_TRUE(TypeAddress(1, NodeTestNetwork::NODE_ADDRESS)) << program.Log();
    ASSERT_TRUE(Until(1, "subnet", "End Return", "universe:240")) << program.Log();
    ASSERT_TRUE(Until(1, "uni", "End Return", "universe:255")) << program.Log();
    ASSERT_TRUE(Until(1, "enable", "", "status: Status: Artnet ACTIVE :008700")) << program.Log();
    EXPECT_TRUE(StatusPainted(1, "008700")) << "\" Status: Artnet ACTIVE \" in green";
    ASSERT_TRUE(testing::PollUntil([&] { return FramesOf(0xFF).size() >= 5; }, WAIT_MS));
    ASSERT_TRUE(Until(1, "mode", "Down Return", "mode:1")) << program.Log();
    ASSERT_TRUE(Until(1, "level", "End", "level:255")) << program.Log();
    ASSERT_TRUE(testing::PollUntil(
        [&] {
            const auto f = FramesOf(0xFF);
            return !f.empty() &&
                   std::all_of(f.back().bytes.begin() + 18, f.back().bytes.end(), [](uint8_t b) { return b == 255; });
        },
        WAIT_MS));

    // A second sender on sub-universe 0.
    const std::string firstWindow = SenderWindows();
    ASSERT_FALSE(firstWindow.empty());
    MoveAside(1, firstWindow.substr(0, firstWindow.find('\n')));
    OpenSender(2);
    std::string secondWindow;
    {
        std::istringstream ids(SenderWindows());
        for (std::string id; std::getline(ids, id);)
            if (firstWindow.find(id) == std::string::npos)
                secondWindow = id;
    }
    ASSERT_FALSE(secondWindow.empty());
    ASSERT_TRUE(TypeAddress(2, NodeTestNetwork::NODE_ADDRESS)) << program.Log();
    ASSERT_TRUE(Until(2, "enable", "", "status: Status: Artnet ACTIVE :008700")) << program.Log();
    ASSERT_TRUE(testing::PollUntil([&] { return FramesOf(0x00).size() >= 5; }, WAIT_MS));

    const std::vector<Frame> first = FramesOf(0xFF);
    for (const Frame& f : first) {
        ASSERT_EQ(f.bytes.size(), 530u);
        EXPECT_EQ(std::string(f.bytes.begin(), f.bytes.begin() + 8), std::string("Art-Net\0", 8));
        EXPECT_EQ(f.bytes[15], 0) << "the net byte";
        EXPECT_EQ(f.sender, std::string(NodeTestNetwork::MANAGER_ADDRESS) + ":3330");
    }
    // More than 40 ms apart as sent; the receiving side's clock adds its own jitter to each one.
    ASSERT_GE(first.size(), 10u);
    EXPECT_GT((first.back().time - first.front().time) / static_cast<double>(first.size() - 1), 0.040);

    // Disabled: the first stops, the second goes on.
    ASSERT_TRUE(Until(1, "disable", "", "status: Status: DISABLED :FF0000")) << program.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t stopped = FramesOf(0xFF).size(), going = FramesOf(0x00).size();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(FramesOf(0xFF).size(), stopped);
    EXPECT_GT(FramesOf(0x00).size(), going + 5);

    // The second closed by its close box, as a window manager asks for it: its frames stop too.
    if (std::system("command -v openbox >/dev/null 2>&1 && command -v wmctrl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openbox and wmctrl are needed for a close box";
    BackgroundProgram windowManager;
    ASSERT_TRUE(windowManager.Start({"openbox", "--sm-disable"}, scratch.Path() + "/openbox.log"));
    ASSERT_EQ(std::system("for i in $(seq 100); do wmctrl -m >/dev/null 2>&1 && exit 0; sleep 0.1; done; exit 1"), 0);
    ASSERT_EQ(std::system(("wmctrl -i -c " + secondWindow).c_str()), 0);
    ASSERT_TRUE(WaitForLines("fader2:status: Status: DISABLED :FF0000", 1)) << program.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t closed = FramesOf(0x00).size();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(FramesOf(0x00).size(), closed);
}

}  // namespace
}  // namespace fleetscope

namespace fleetscope {
namespace {

TEST_F(ArtnetTestSenderTest, ScrolledToTheEndTheLastFaderSetsChannel512)
{
    StartListener();
    LaunchShown();
    OpenSender(1);
    ASSERT_TRUE(TypeAddress(1, NodeTestNetwork::NODE_ADDRESS)) << program.Log();
    const Rect scroll = Control(1, "scroll");
    bool scrolled = false;
    for (int attempt = 0; attempt < 4 && !scrolled; ++attempt) {
        Shell("xdotool mousemove " + std::to_string(scroll.x + 22) + " " + std::to_string(scroll.CentreY()) +
              " mousedown 1 sleep 0.2 mousemove " + std::to_string(scroll.x + scroll.width - 2) + " " +
              std::to_string(scroll.CentreY()) + " sleep 0.2 mouseup 1");
        scrolled = WaitForLines("fader1:first:503", 1, 3000);
    }
    ASSERT_TRUE(scrolled) << program.Log();
    ASSERT_TRUE(Until(1, "fader9", "Home End", "channel:512:255")) << program.Log();
    ASSERT_TRUE(Until(1, "enable", "", "status: Status: Artnet ACTIVE :008700")) << program.Log();
    ASSERT_TRUE(testing::PollUntil([&] { return FramesOf(0x00).size() >= 3; }, WAIT_MS));
    const std::vector<uint8_t> last = FramesOf(0x00).back().bytes;
    ASSERT_EQ(last.size(), 530u);
    for (int channel = 1; channel <= 512; ++channel)
        ASSERT_EQ(last[17 + channel], channel == 512 ? 255 : 0) << "channel " << channel;
}

// Two senders sending while a third opens and closes and the first's mode and level change two
// hundred times: every window's thread reads only its snapshot (the thread sanitizer's run of
// this test tells any race).
TEST_F(ArtnetTestSenderTest, SendersKeepSendingThroughManyChangesAndAThirdWindowsComingAndGoing)
{
    if (std::system("command -v openbox >/dev/null 2>&1 && command -v wmctrl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openbox and wmctrl are needed for a close box";
    BackgroundProgram windowManager;
    ASSERT_TRUE(windowManager.Start({"openbox", "--sm-disable"}, scratch.Path() + "/openbox.log"));
    ASSERT_EQ(std::system("for i in $(seq 100); do wmctrl -m >/dev/null 2>&1 && exit 0; sleep 0.1; done; exit 1"), 0);
    StartListener();
    LaunchShown();
    OpenSender(1);
    MoveAside(1, NewWindow(""), 760, 380);
    ASSERT_TRUE(TypeAddress(1, NodeTestNetwork::NODE_ADDRESS)) << program.Log();
    ASSERT_TRUE(Until(1, "uni", "Down Return", "universe:1")) << program.Log();
    ASSERT_TRUE(Until(1, "enable", "", "status: Status: Artnet ACTIVE :008700")) << program.Log();
    const std::string first = SenderWindows();
    OpenSender(2);
    const std::string second = NewWindow(first);
    MoveAside(2, second, 0, 400);
    ASSERT_TRUE(TypeAddress(2, NodeTestNetwork::NODE_ADDRESS)) << program.Log();
    ASSERT_TRUE(Until(2, "enable", "", "status: Status: Artnet ACTIVE :008700")) << program.Log();

    const Rect mode = Control(1, "mode"), level = Control(1, "level");
    // The pointer is shared: a window opens from the frame's menu while no wheel turns elsewhere
    // (a press outside an open menu closes it before its keys arrive).
    std::mutex pointer;
    std::jthread changes([&] {
        // The wheel over the mode list steps its choice; over the level slider, its value.
        for (int i = 0; i < 100; ++i) {
            std::lock_guard<std::mutex> hold(pointer);
            Shell("xdotool mousemove " + std::to_string(mode.CentreX()) + " " + std::to_string(mode.CentreY()) +
                  " click " + (i % 10 < 5 ? "5" : "4"));
            Shell("xdotool mousemove " + std::to_string(level.CentreX()) + " " + std::to_string(level.CentreY()) +
                  " click " + (i % 2 ? "4" : "5"));
        }
    });
    // A third window opened and closed by its close box meanwhile. The windows known so far are
    // kept rather than listed again: a listing taken while a window goes may leave one out, and
    // a closed window may still be listed for a while.
    std::string known = first + "\n" + second + "\n";
    for (int number = 3; number <= 5; ++number) {
        {
            std::lock_guard<std::mutex> hold(pointer);
            OpenSender(number);
        }
        std::string third;
        ASSERT_TRUE(testing::PollUntil([&] { return !(third = NewWindow(known)).empty(); }, WAIT_MS));
        known += third + "\n";
        ASSERT_EQ(std::system(("wmctrl -i -c " + third).c_str()), 0);
        ASSERT_TRUE(WaitForLines(Prefix(number) + "status: Status: DISABLED :FF0000", 1)) << program.Log();
    }
    changes.join();
    const std::size_t ones = FramesOf(0x01).size(), zeros = FramesOf(0x00).size();
    EXPECT_TRUE(testing::PollUntil([&] { return FramesOf(0x01).size() > ones + 5; }, WAIT_MS))
        << "the first still sends";
    EXPECT_TRUE(testing::PollUntil([&] { return FramesOf(0x00).size() > zeros + 5; }, WAIT_MS))
        << "the second still sends";
    EXPECT_GE(Lines("fader1:mode:").size(), 20u) << program.Log();
}

}  // namespace
}  // namespace fleetscope

namespace fleetscope {
namespace {

// A chase mode of the list as the node reads it: the level of each channel in the k-th frame of a
// window that starts sending in that mode (k from 0), over the first frames of the case.
struct ChaseCase {
    const char* name;
    int mode;
    std::size_t frames;
    int (*level)(std::size_t k, int channel);
};
void PrintTo(const ChaseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChaseModeTest : public ArtnetTestSenderTest, public ::testing::WithParamInterface<ChaseCase> {
public:
    // Chooses the list's entry by steps from the one shown, until the window has written it.
    bool Choose(int mode)
    {
        for (int attempt = 0; attempt < 6; ++attempt) {
            const std::vector<std::string> shown = Lines("fader1:mode:");
            const int current = shown.empty() ? CHASE_USER_DEFINED : std::atoi(shown.back().c_str() + 12);
            if (current == mode)
                return true;
            std::string keys;
            for (int i = 0; i < std::abs(mode - current); ++i)
                keys += mode > current ? " Down" : " Up";
            Click(Control(1, "mode"));
            std::system(("sleep 0.3; xdotool key --delay 80" + keys + " Return").c_str());
            WaitForLines("fader1:mode:", shown.size() + 1, 3000);
        }
        return false;
    }
};

TEST_P(ChaseModeTest, EachFrameHoldsTheModesLevelsInTurn)
{
    const ChaseCase& c = GetParam();
    StartListener();
    LaunchShown();
    OpenSender(1);
    ASSERT_TRUE(TypeAddress(1, NodeTestNetwork::NODE_ADDRESS)) << program.Log();
    ASSERT_TRUE(Choose(c.mode)) << program.Log();
    if (c.mode == CHASE_RUN) {
        ASSERT_TRUE(Until(1, "level", "End", "level:255")) << program.Log();
    }
    ASSERT_TRUE(Until(1, "enable", "", "status: Status: Artnet ACTIVE :008700")) << program.Log();
    // A frame every 40 ms: the longest case's frames well inside the bound.
    ASSERT_TRUE(testing::PollUntil([&] { return FramesOf(0x00).size() >= c.frames; }, 40 * WAIT_MS / 10))
        << FramesOf(0x00).size() << " frames";
    const std::vector<Frame> frames = FramesOf(0x00);
    for (std::size_t k = 0; k < c.frames; ++k) {
        ASSERT_EQ(frames[k].bytes.size(), 530u) << "frame " << k;
        for (int channel = 1; channel <= DMX_CHANNELS; ++channel)
            ASSERT_EQ(frames[k].bytes[17 + channel], c.level(k, channel)) << "frame " << k << ", channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ChaseModeTest,
    ::testing::Values(
        // One channel at the slider's level, the next in each frame; the 513th frame starts again.
        ChaseCase{"Run", CHASE_RUN, 514,
                  [](std::size_t k, int channel) { return channel == static_cast<int>(k % 512) + 1 ? 255 : 0; }},
        // Every third channel rising from 0 to 255, from channel 1, then 2, then 3.
        ChaseCase{"Rgb", CHASE_RGB, 514,
                  [](std::size_t k, int channel) {
                      const int phase = static_cast<int>(k / 256 % 3) + 1;
                      return channel >= phase && (channel - phase) % 3 == 0 ? static_cast<int>(k % 256) : 0;
                  }},
        // Odd channels falling from 255, even ones rising from 0.
        ChaseCase{
            "OddEven", CHASE_ODD_EVEN, 20,
            [](std::size_t k, int channel) { return channel % 2 ? 255 - static_cast<int>(k) : static_cast<int>(k); }},
        // All channels rising together from 0.
        ChaseCase{"Dynamic", CHASE_DYNAMIC, 20, [](std::size_t k, int) { return static_cast<int>(k); }}),
    [](const ::testing::TestParamInfo<ChaseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fleetscope

namespace fleetscope {
namespace {

// The rectangle of a place line's client part (after its screen part).
Rect ClientPlace(const std::string& line)
{
    return ParseRect(line.substr(line.rfind(':') + 1));
}

// The colours of a rectangle of a screenshot, one "RRGGBB" a pixel.
std::vector<std::string> Colours(const std::string& png, const Rect& r)
{
    const std::string text =
        Shell("convert " + png + " -crop " + std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
              std::to_string(r.x) + "+" + std::to_string(r.y) + " +repage -depth 8 txt:- 2>/dev/null");
    std::vector<std::string> colours;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (const std::size_t at = line.find("  #"); at != std::string::npos && line.size() >= at + 9)
            colours.push_back(line.substr(at + 3, 6));
    return colours;
}

int Brightness(const std::string& rgb)
{
    const int value = std::stoi(rgb, nullptr, 16);
    return (value >> 16) + ((value >> 8) & 0xFF) + (value & 0xFF);
}

TEST_F(ArtnetTestSenderTest, FieldsLeftAt255SendToTheLimitedBroadcastAndTypedOnesToTheirAddress)
{
    StartListener();
    LaunchShown();
    OpenSender(1);
    ASSERT_TRUE(Until(1, "enable", "", "status: Status: Artnet ACTIVE :008700")) << program.Log();
    ASSERT_TRUE(testing::PollUntil([&] { return FramesOf(0x00).size() >= 3; }, WAIT_MS)) << "no frame to 255s";
    for (const Frame& f : FramesOf(0x00)) {
        EXPECT_EQ(f.destination, "255.255.255.255");
        EXPECT_EQ(f.sender, std::string(NodeTestNetwork::MANAGER_ADDRESS) + ":3330");
        EXPECT_EQ(f.bytes.size(), 530u);
    }

    // Typed, the node's own address takes the frames; typed back to 255s, the broadcast again.
    const auto lastGoesTo = [&](const std::string& address) {
        return testing::PollUntil(
            [&] {
                const auto f = FramesOf(0x00);
                return !f.empty() && f.back().destination == address;
            },
            WAIT_MS);
    };
    ASSERT_TRUE(TypeAddress(1, NodeTestNetwork::NODE_ADDRESS)) << program.Log();
    EXPECT_TRUE(lastGoesTo(NodeTestNetwork::NODE_ADDRESS));
    ASSERT_TRUE(TypeAddress(1, "255.255.255.255")) << program.Log();
    EXPECT_TRUE(lastGoesTo("255.255.255.255"));
}

// Where the window's layout puts each control in its client area (-1: the toolkit's own size).
struct DesignedPlace {
    const char* name;
    Rect place;
};
const DesignedPlace DESIGNED_PLACES[] = {
    {"fader0", {12, 5, 35, 175}},     {"fader9", {453, 5, 35, 175}},  {"channel0", {5, 181, 49, 13}},
    {"channel9", {446, 181, 49, 13}}, {"scroll", {5, 210, 490, 20}},  {"ip0", {124, 254, 30, -1}},
    {"ip3", {220, 254, 30, -1}},      {"subnet", {312, 250, -1, -1}}, {"uni", {407, 250, -1, -1}},
    {"control", {18, 286, -1, -1}},   {"status", {296, 298, -1, -1}}, {"mode", {10, 330, 480, -1}},
    {"level", {25, 366, 450, 55}},
};

TEST_F(ArtnetTestSenderTest, TheControlsStandWhereTheLayoutPutsThemAndShowThere)
{
    LaunchShown();
    OpenSender(1);
    const Rect client = ClientPlace(Lines("place:fader1:dialog:").back());
    EXPECT_EQ(client.width, 500);
    for (const DesignedPlace& designed : DESIGNED_PLACES) {
        SCOPED_TRACE(designed.name);
        const std::vector<std::string> lines = Lines("place:fader1:" + std::string(designed.name) + ":");
        ASSERT_FALSE(lines.empty()) << program.Log();
        const Rect place = ClientPlace(lines.back());
        EXPECT_EQ(std::make_pair(place.x, place.y), std::make_pair(designed.place.x, designed.place.y));
        if (designed.place.width > 0) {
            EXPECT_EQ(place.width, designed.place.width);
        }
        if (designed.place.height > 0) {
            EXPECT_EQ(place.height, designed.place.height);
        }
        EXPECT_LE(place.x + place.width, client.width) << "inside the window";
        EXPECT_LE(place.y + place.height, client.height) << "inside the window";
    }

    // On the screen: each fader drawn over the window's background, nothing between two faders,
    // the first channel's number, all three digits of an address field's "255" and the red status.
    const Rect dialog = Control(1, "dialog"), fader0 = Control(1, "fader0"), fader1 = Control(1, "fader1");
    const Rect ip0 = Control(1, "ip0");
    const Rect gap{fader0.x + fader0.width + 1, fader0.y, fader1.x - fader0.x - fader0.width - 2, fader0.height};
    const std::string png = scratch.Path() + "/layout.png";
    std::string failed;
    EXPECT_TRUE(testing::PollUntil(
        [&] {
            Shell("import -window root " + png);
            const std::vector<std::string> corner = Colours(png, Rect{dialog.x + 1, dialog.y + 1, 2, 2});
            if (corner.empty())
                return false;
            const std::string background = corner.front();
            const auto differs = [&](const Rect& r) {
                const auto c = Colours(png, r);
                return std::any_of(c.begin(), c.end(), [&](const std::string& p) { return p != background; });
            };
            const auto dark = [&](const Rect& r) {
                const auto c = Colours(png, r);
                return std::any_of(c.begin(), c.end(), [](const std::string& p) { return Brightness(p) < 3 * 100; });
            };
            const auto status = Colours(png, Control(1, "status"));
            failed = !differs(fader0)                                        ? "the first fader"
                     : !differs(Control(1, "fader9"))                        ? "the last fader"
                     : differs(gap)                                          ? "the gap between faders"
                     : !dark(Control(1, "channel0"))                         ? "the first channel's number"
                     : !differs(Control(1, "scroll"))                        ? "the scroll bar"
                     : !dark(Rect{ip0.x + 22, ip0.y + 4, 6, ip0.height - 8}) ? "the address field's third digit"
                     : std::find(status.begin(), status.end(), "FF0000") == status.end() ? "the red status"
                                                                                         : "";
            return failed.empty();
        },
        WAIT_MS))
        << failed;
}

// The sender's status on screens of four sizes: red, then green once enabled, at the place the
// window's origin and its layout give.
class SenderScreenTest : public ArtnetTestSenderTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(SenderScreenTest, TheStatusShowsRedThenGreenAtItsPlace)
{
    const auto [width, height] = GetParam();
    struct DisplayKept {
        std::string name = std::getenv("DISPLAY");
        ~DisplayKept() { ::setenv("DISPLAY", name.c_str(), 1); }
    } kept;
    ui::testing::OwnXServer screen(width, height);
    ASSERT_FALSE(screen.Display().empty());
    ::setenv("DISPLAY", screen.Display().c_str(), 1);
    LaunchShown();
    OpenSender(1);
    const Rect dialog = Control(1, "dialog"), status = Control(1, "status");
    EXPECT_EQ(std::make_pair(status.x, status.y), std::make_pair(dialog.x + 296, dialog.y + 298));
    EXPECT_LE(status.x + status.width, width);
    EXPECT_LE(status.y + status.height, height);
    EXPECT_TRUE(StatusPainted(1, "FF0000")) << "\"Status: DISABLED\" in red";
    ASSERT_TRUE(Until(1, "enable", "", "status: Status: Artnet ACTIVE :008700")) << program.Log();
    EXPECT_TRUE(StatusPainted(1, "008700")) << "\" Status: Artnet ACTIVE \" in green";
    program.Stop();
}

INSTANTIATE_TEST_SUITE_P(Screens, SenderScreenTest, ::testing::ValuesIn(testing::FOUR_SCREENS), testing::ScreenName);

}  // namespace
}  // namespace fleetscope

namespace fleetscope {
namespace {

// olad as the node: its Art-Net input on the node's address, subnet 15, port 15 patched to OLA
// universe 15 (a port listens to the universe number's low four bits).
TEST_F(ArtnetTestSenderTest, OladReadsTheStaticLevelOnAllChannelsOfSubnet15Uni15)
{
    enginetest::OlaReceiver olad;
    std::string error;
    if (!olad.StartArtNet(network.Nodes().ExecPrefix(), scratch.Path(), NodeTestNetwork::NODE_ADDRESS, 15,
                          {"2-1-I-0 = 15"}, &error))
        GTEST_SKIP() << "olad cannot run here: " << error;
    LaunchShown();
    OpenSender(1);
    ASSERT_TRUE(TypeAddress(1, NodeTestNetwork::NODE_ADDRESS)) << program.Log();
    ASSERT_TRUE(Until(1, "subnet", "End Return", "universe:240")) << program.Log();
    ASSERT_TRUE(Until(1, "uni", "End Return", "universe:255")) << program.Log();
    ASSERT_TRUE(Until(1, "mode", "Down Return", "mode:1")) << program.Log();
    ASSERT_TRUE(Until(1, "level", "End", "level:255")) << program.Log();
    ASSERT_TRUE(Until(1, "enable", "", "status: Status: Artnet ACTIVE :008700")) << program.Log();
    std::vector<uint8_t> last;
    EXPECT_TRUE(olad.WaitForLevels(15, std::vector<uint8_t>(512, 255), WAIT_MS, &last, &error))
        << error << " (" << last.size() << " levels)\n"
        << olad.Log();
}

}  // namespace
}  // namespace fleetscope
