/*
 * Checks the settings records both as raw bytes at fixed offsets and as records read back through
 * the module. Three builders supply typical contents, and the SettingsFolder fixture gives each of
 * its tests a fresh folder, so that files can be counted. Raw writes go around the module to plant
 * damaged files. Two tests fork children whose saves fail or are killed, and the parent then looks
 * at what is on disk. The last test sets up the user store row by row and deletes its keys at the
 * end.
 */
#include "toolshared/InterfaceSettings.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformTestSupport.h"
#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"

namespace {

namespace fs = std::filesystem;
using platform::RegHive;
using platform::RegistryStore;
using platform::RegResult;
using platform::RegValue;

std::vector<uint8_t> FileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which the size checks and byte
    // comparisons then report.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteRaw(const std::string& path, const void* data, std::size_t size)
{
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the caller goes on.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The range leaves out its end: 7 and 20 check bytes 7 to 19. The vector must hold at least "to"
// bytes, which is why callers assert the file's size first.
bool AllZero(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // The order of a directory's entries is unspecified, so callers compare only a count,
    // emptiness or a single name.
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

// An Art-Net record as the configurator saves it after an automatic configuration whose node check
// passed.
ArtNetInitRecord AutomaticRecord()
{
    // Starting from the cleared record keeps every field not set below at zero.
    ArtNetInitRecord r = NewArtNetInitRecord();
    r.mode = ARTNET_MODE_AUTOMATIC | ARTNET_MODE_CHECKED;
    const uint8_t node[4] = {10, 0, 0, 20}, mask[4] = {255, 0, 0, 0}, local[4] = {10, 0, 0, 1};
    std::memcpy(r.nodeAddress, node, 4);
    std::memcpy(r.subnetMask, mask, 4);
    std::memcpy(r.localAddress, local, 4);
    std::memcpy(r.localMask, mask, 4);
    r.portAddress = PackPortAddress(1, 2, 3);
    SetSettingsText(r.nodeName, "Stage node");
    SetSettingsText(r.connectionName, "Brevantor ArtNet");
    SetSettingsText(r.adapterDescription, "Onboard Ethernet");
    SetSettingsText(r.adapterName, "eth0");
    r.adapterIfType = 6;
    r.hardwareAddressLength = 6;
    const uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    // Six of the eight bytes are set; the last two stay zero.
    std::memcpy(r.hardwareAddress, mac, 6);
    return r;
}

// The manual configuration sets only its nine fields.
ArtNetInitRecord ManualRecord()
{
    // The version text and the format tag set here count among the nine; the other seven follow.
    ArtNetInitRecord r = NewArtNetInitRecord();
    r.mode = ARTNET_MODE_MANUAL;
    const uint8_t node[4] = {192, 168, 1, 255}, mask[4] = {255, 255, 255, 0}, local[4] = {192, 168, 1, 10};
    std::memcpy(r.nodeAddress, node, 4);
    std::memcpy(r.subnetMask, mask, 4);
    r.portAddress = PackPortAddress(0, 0, 1);
    r.dhcpEnabled = 1;
    std::memcpy(r.localAddress, local, 4);
    std::memcpy(r.localMask, mask, 4);
    return r;
}

SacnInitRecord BroadcastRecord()
{
    // sourceCid and unicastTargetText are left zero: the first makes a save keep the stored CID,
    // the second is what broadcast mode calls for.
    SacnInitRecord r = NewSacnInitRecord();
    r.universe = 7;
    r.enabled = 1;
    r.validated = 1;
    r.mode = SACN_MODE_BROADCAST;
    SetSettingsText(r.localAddressText, "192.168.1.10");
    SetSettingsText(r.subnetMaskText, "255.255.255.0");
    SetSettingsText(r.broadcastAddressText, "192.168.1.255");
    r.adapterIfType = 6;
    SetSettingsText(r.adapterName, "eth0");
    return r;
}

class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("settings");
        // create_directories returns true only when it made a folder, so a name already in use
        // fails here and no test starts among old files.
        ASSERT_TRUE(fs::create_directories(m_folder));
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The overload with an error code reports a failed clean-up there and does not throw out
        // of TearDown.
        fs::remove_all(m_folder, ignored);
    }
    std::string File(const char* name) const { return m_folder + "/" + name; }

    std::string m_folder;
};

TEST_F(SettingsFolder, ModuleWrittenRecordsHaveTheirBytesWhereReadersLookForThem)
{
    // The checks use byte offsets and not the struct's fields, because a field moved in the struct
    // would still read back correctly through the same struct.
    std::string error;
    ASSERT_TRUE(WriteArtNetInitFile(File(ARTNET_INIT_FILE_NAME), AutomaticRecord(), error)) << error;
    std::vector<uint8_t> automatic = FileBytes(File(ARTNET_INIT_FILE_NAME));
    ASSERT_EQ(automatic.size(), 1024u);
    // Reading as a C string stops at the first NUL. The text takes bytes 0 to 6, so its field must
    // be zero from byte 7 to 19.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(automatic.data())), "2.0.4.3");
    EXPECT_TRUE(AllZero(automatic, 7, 20));
    // The tag 0xA045 lies low byte first.
    EXPECT_EQ(automatic[20], 0x45);
    EXPECT_EQ(automatic[21], 0xA0);
    // Mode 1 with the flag 0x100 is 0x101, which little-endian makes the bytes 1, 1, 0, 0.
    EXPECT_EQ(std::vector<uint8_t>(automatic.begin() + 64, automatic.begin() + 68), (std::vector<uint8_t>{1, 1, 0, 0}))
        << "automatic, checked";
    EXPECT_EQ(automatic[76], 0x23);
    EXPECT_EQ(automatic[77], 0x01);
    // Bytes 0x23 and 0x01 join to 0x0123, which splits into net 1, sub-net 2 and universe 3.
    const ArtNetPortAddress parts = UnpackPortAddress(static_cast<uint16_t>(automatic[76] | automatic[77] << 8));
    EXPECT_EQ(parts.net, 1);
    EXPECT_EQ(parts.subNet, 2);
    EXPECT_EQ(parts.universe, 3);
    EXPECT_EQ(automatic[816], 6);
    EXPECT_EQ(automatic[820], 0x02);
    EXPECT_TRUE(AllZero(automatic, 828, 1024));

    // This save goes over the automatic record at the same path, so the zero ranges below also
    // show that none of the earlier names or addresses survive.
    ASSERT_TRUE(WriteArtNetInitFile(File(ARTNET_INIT_FILE_NAME), ManualRecord(), error)) << error;
    std::vector<uint8_t> manual = FileBytes(File(ARTNET_INIT_FILE_NAME));
    ASSERT_EQ(manual.size(), 1024u);
    EXPECT_EQ(manual[64], ARTNET_MODE_MANUAL);
    EXPECT_TRUE(AllZero(manual, 78, 144)) << "nodeName";
    EXPECT_TRUE(AllZero(manual, 156, 164)) << "DHCP server and interface type";
    EXPECT_TRUE(AllZero(manual, 164, 424)) << "connectionName";
    EXPECT_TRUE(AllZero(manual, 424, 816)) << "adapter description and name";
    EXPECT_TRUE(AllZero(manual, 816, 1024)) << "hardwareAddressLength, hardwareAddress, reserve";

    ASSERT_TRUE(WriteSacnInitFile(File(SACN_INIT_FILE_NAME), BroadcastRecord(), error)) << error;
    std::vector<uint8_t> sacn = FileBytes(File(SACN_INIT_FILE_NAME));
    ASSERT_EQ(sacn.size(), 576u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sacn.data())), "3.0.5.1");
    EXPECT_EQ(sacn[20], 0x45);
    EXPECT_EQ(sacn[21], 0xA0);
    EXPECT_EQ(sacn[64], 7);
    EXPECT_EQ(sacn[76], SACN_MODE_BROADCAST);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sacn.data() + 144)), "192.168.1.255");
    EXPECT_TRUE(AllZero(sacn, 208, 240)) << "no unicast target in broadcast mode";
    // This is the first sACN save in the folder, so there is no stored CID to carry over.
    EXPECT_TRUE(AllZero(sacn, 528, 576)) << "no CID stored, no reserve set";
}

TEST(SettingsRecords, NewRecordsHoldOnlyTheVersionAndTheFormatTag)
{
    const ArtNetInitRecord artNet = NewArtNetInitRecord();
    const SacnInitRecord sacn = NewSacnInitRecord();
    // The address one past the record ends the range, so the vector holds every byte, reserves
    // included; the packed layout adds no padding of its own.
    std::vector<uint8_t> a(reinterpret_cast<const uint8_t*>(&artNet), reinterpret_cast<const uint8_t*>(&artNet + 1));
    std::vector<uint8_t> s(reinterpret_cast<const uint8_t*>(&sacn), reinterpret_cast<const uint8_t*>(&sacn + 1));
    EXPECT_EQ(std::string(artNet.versionText), "2.0.4.3");
    EXPECT_EQ(std::string(sacn.versionText), "3.0.5.1");
    EXPECT_EQ(artNet.formatTag, 0xA045);
    EXPECT_EQ(sacn.formatTag, 0xA045);
    EXPECT_TRUE(AllZero(a, 7, 20));
    // Bytes 20 and 21 hold the format tag, so the zero check starts again at 22.
    EXPECT_TRUE(AllZero(a, 22, a.size()));
    EXPECT_TRUE(AllZero(s, 7, 20));
    EXPECT_TRUE(AllZero(s, 22, s.size()));
}

TEST(SettingsRecords, PortAddressPartsPackAndUnpack)
{
    struct Row {
        uint8_t net, subNet, universe;
        uint16_t packed;
    };
    // The third row is the highest address: 127 << 8 is 0x7F00, 15 << 4 is 0xF0 and 15 is 0x0F,
    // together 0x7FFF with bit 15 clear.
    const Row rows[] = {{0, 0, 0, 0x0000}, {1, 2, 3, 0x0123}, {127, 15, 15, 0x7FFF}, {0, 0, 15, 0x000F}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.packed);
        EXPECT_EQ(PackPortAddress(row.net, row.subNet, row.universe), row.packed);
        const ArtNetPortAddress parts = UnpackPortAddress(row.packed);
        EXPECT_EQ(parts.net, row.net);
        EXPECT_EQ(parts.subNet, row.subNet);
        EXPECT_EQ(parts.universe, row.universe);
    }
    // Parts beyond their bits never reach a neighbour's bits or bit 15.
    EXPECT_EQ(PackPortAddress(0xFF, 0x1F, 0x1F), 0x7FFF);
    // 0x8000 >> 8 is 0x80, and the mask 0x7F removes that bit.
    EXPECT_EQ(UnpackPortAddress(0x8000).net, 0);
}

TEST(SettingsRecords, ATextCountsOnlyWhenItEndsInsideItsField)
{
    SacnInitRecord r = NewSacnInitRecord();
    // An empty text still ends inside its field, so it is a text and not none.
    EXPECT_EQ(SettingsText(r.adapterName), std::optional<std::string>(""));
    // All 32 bytes are filled, which leaves no NUL in the field.
    std::memset(r.localAddressText, '1', sizeof r.localAddressText);
    EXPECT_EQ(SettingsText(r.localAddressText), std::nullopt) << "would run on into the mask";
    SetSettingsText(r.localAddressText, "10.0.0.1");
    EXPECT_EQ(SettingsText(r.localAddressText), std::optional<std::string>("10.0.0.1"));

    // A writer's text is cut to its field, terminated, the rest zero; the next field is untouched.
    std::memset(r.subnetMaskText, 'M', sizeof r.subnetMaskText);
    // Of the 100 characters 31 fit in the 32-byte field, the last byte being kept for the NUL.
    SetSettingsText(r.localAddressText, std::string(100, '9'));
    EXPECT_EQ(SettingsText(r.localAddressText), std::optional<std::string>(std::string(31, '9')));
    EXPECT_EQ(r.subnetMaskText[0], 'M');
    SetSettingsText(r.localAddressText, "1.2.3.4");
    for (std::size_t i = 7; i < sizeof r.localAddressText; ++i)
        EXPECT_EQ(r.localAddressText[i], 0) << i;
}

// The readers: only a regular file of exactly one record is read; anything else leaves the
// caller's record as it was.
TEST_F(SettingsFolder, ReadersTakeOneWholeRecordAndLeaveTheCallersRecordOtherwise)
{
    struct Row {
        const char* name;
        // Values from 0 up pick a case and are not lengths: 0 writes the whole record, 1 nothing,
        // 2 one byte less and 3 one byte more.
        int size;  // -1: no file; -2: a folder; -3: a FIFO
        bool readable;
    };
    const Row rows[] = {{"whole record", 0, true},    {"missing", -1, false},      {"empty", 1, false},
                        {"one byte short", 2, false}, {"one byte over", 3, false}, {"a folder", -2, false},
                        {"a FIFO", -3, false}};
    const ArtNetInitRecord artNet = AutomaticRecord();
    const SacnInitRecord sacn = BroadcastRecord();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string artNetPath = File(ARTNET_INIT_FILE_NAME), sacnPath = File(SACN_INIT_FILE_NAME);
        // remove_all clears whatever the previous row put here, be it a file, a folder or a FIFO.
        fs::remove_all(artNetPath);
        fs::remove_all(sacnPath);
        const auto place = [&](const std::string& path, const void* record, std::size_t size) {
            // The extra byte 0x33 behind the record is what the "one byte over" row writes.
            std::vector<uint8_t> bytes(size + 1, 0x33);
            std::memcpy(bytes.data(), record, size);
            switch (row.size) {
            case 0:
                WriteRaw(path, bytes.data(), size);
                break;
            case 1:
                WriteRaw(path, bytes.data(), 0);
                break;
            case 2:
                WriteRaw(path, bytes.data(), size - 1);
                break;
            case 3:
                WriteRaw(path, bytes.data(), size + 1);
                break;
            case -2:
                fs::create_directory(path);
                break;
            case -3:
                // Nothing writes to this FIFO, so a reader that opened it in blocking mode would
                // hang the test. A failed ASSERT leaves only the lambda.
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                break;
            // The "missing" row ends here and leaves the path without a file.
            default:
                break;
            }
        };
        place(artNetPath, &artNet, sizeof artNet);
        place(sacnPath, &sacn, sizeof sacn);

        ArtNetInitRecord readArtNet{};
        // Neither source record holds 77 in these fields, so a reader that touched the caller's
        // record on failure would show.
        readArtNet.mode = 77;
        SacnInitRecord readSacn{};
        readSacn.universe = 77;
        std::string error;
        // Both reads share error, and the check below looks for the sACN file name, so it speaks
        // for the second read only.
        EXPECT_EQ(ReadArtNetInitFile(artNetPath, readArtNet, error), row.readable) << error;
        EXPECT_EQ(ReadSacnInitFile(sacnPath, readSacn, error), row.readable) << error;
        if (row.readable) {
            // Comparing whole records byte by byte works because the packed structs have no
            // padding with undefined contents.
            EXPECT_EQ(std::memcmp(&readArtNet, &artNet, sizeof artNet), 0);
            EXPECT_EQ(std::memcmp(&readSacn, &sacn, sizeof sacn), 0);
        } else {
            EXPECT_EQ(readArtNet.mode, 77);
            EXPECT_EQ(readSacn.universe, 77);
            EXPECT_NE(error.find(SACN_INIT_FILE_NAME), std::string::npos) << error;
        }
    }
}

TEST_F(SettingsFolder, ASaveWithAZeroCidKeepsTheStoredCid)
{
    const std::string path = File(SACN_INIT_FILE_NAME);
    std::string error;
    // Nothing stored yet: the record goes as it is.
    ASSERT_TRUE(WriteSacnInitFile(path, BroadcastRecord(), error)) << error;
    SacnInitRecord stored{};
    ASSERT_TRUE(ReadSacnInitFile(path, stored, error)) << error;
    EXPECT_EQ(std::vector<uint8_t>(stored.sourceCid, stored.sourceCid + 16), std::vector<uint8_t>(16, 0));

    SacnInitRecord withCid = BroadcastRecord();
    // The bytes run from 0xC0 to 0xCF, all different and none zero, so a shifted or shortened copy
    // would be noticed.
    for (int i = 0; i < 16; ++i)
        withCid.sourceCid[i] = static_cast<uint8_t>(0xC0 + i);
    ASSERT_TRUE(WriteSacnInitFile(path, withCid, error)) << error;

    // A configurator's cleared record, saved with other settings: the CID stays.
    SacnInitRecord cleared = BroadcastRecord();
    // Universe 9 in place of 7 proves that the new settings were written and that only the CID
    // came from the old file.
    cleared.universe = 9;
    ASSERT_TRUE(WriteSacnInitFile(path, cleared, error)) << error;
    ASSERT_TRUE(ReadSacnInitFile(path, stored, error)) << error;
    EXPECT_EQ(stored.universe, 9);
    EXPECT_EQ(std::memcmp(stored.sourceCid, withCid.sourceCid, 16), 0);
    // With the kept CID cleared again, the comparison covers the other 560 of the 576 bytes.
    std::memset(stored.sourceCid, 0, 16);
    EXPECT_EQ(std::memcmp(&stored, &cleared, sizeof stored), 0) << "every other byte as saved";

    // A CID of its own replaces the stored one.
    SacnInitRecord other = BroadcastRecord();
    // A single nonzero byte in the last place makes the CID count as set, so a zero check that
    // stopped early would fail here.
    other.sourceCid[15] = 0x01;
    ASSERT_TRUE(WriteSacnInitFile(path, other, error)) << error;
    ASSERT_TRUE(ReadSacnInitFile(path, stored, error)) << error;
    EXPECT_EQ(std::memcmp(stored.sourceCid, other.sourceCid, 16), 0);

    // A damaged stored file has no CID to keep.
    std::vector<uint8_t> cut(100, 0xEE);
    // 100 bytes are not a whole record, so the read inside the save fails and none of the 0xEE
    // bytes may turn up as a CID.
    WriteRaw(path, cut.data(), cut.size());
    ASSERT_TRUE(WriteSacnInitFile(path, BroadcastRecord(), error)) << error;
    ASSERT_TRUE(ReadSacnInitFile(path, stored, error)) << error;
    EXPECT_EQ(std::vector<uint8_t>(stored.sourceCid, stored.sourceCid + 16), std::vector<uint8_t>(16, 0));
}

TEST_F(SettingsFolder, ASaveThatCannotBeMadeSaysWhereAndLeavesNothing)
{
    std::string error;
    // The missing folder cannot be opened for the lock, so the save ends before anything is
    // written, and the message carries the full path.
    const std::string unreachable = m_folder + "/no-such-folder/" + ARTNET_INIT_FILE_NAME;
    EXPECT_FALSE(WriteArtNetInitFile(unreachable, ManualRecord(), error));
    EXPECT_NE(error.find(unreachable), std::string::npos) << error;
    // An empty path is refused before any folder is opened.
    EXPECT_FALSE(WriteSacnInitFile("", BroadcastRecord(), error));
    // The failed saves must not have created the missing folder either.
    EXPECT_TRUE(FilesIn(m_folder).empty());
}

// A save that fails half-way through its write (the file size limit stops it after 100 bytes)
// leaves the old file byte for byte, and no temporary file.
TEST_F(SettingsFolder, ASaveFailingMidWayKeepsTheOldFile)
{
    const std::string artNetPath = File(ARTNET_INIT_FILE_NAME), sacnPath = File(SACN_INIT_FILE_NAME);
    std::string error;
    ASSERT_TRUE(WriteArtNetInitFile(artNetPath, ManualRecord(), error)) << error;
    ASSERT_TRUE(WriteSacnInitFile(sacnPath, BroadcastRecord(), error)) << error;
    // Taken while saves still work, these bytes are what both files must equal after the failed
    // ones.
    const std::vector<uint8_t> oldArtNet = FileBytes(artNetPath), oldSacn = FileBytes(sacnPath);

    // The lowered hard limit cannot be raised again without privilege, so it is set in a child and
    // the test process keeps its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which by default ends the process. Once it is
        // ignored, the write fails with an error that the save can report.
        signal(SIGXFSZ, SIG_IGN);
        // Both records, 1024 and 576 bytes, are longer than the 100 allowed, so neither can be
        // written in full.
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        SacnInitRecord other = BroadcastRecord();
        // The new contents differ from the stored ones, so a save that got through would change
        // the file.
        other.universe = 1234;
        const bool artNetSaved = WriteArtNetInitFile(artNetPath, AutomaticRecord(), why);
        const bool sacnSaved = WriteSacnInitFile(sacnPath, other, why);
        // A failed EXPECT in the child would not reach the parent, so the exit code carries the
        // result. _exit also skips the exit handlers and the output buffers copied from the
        // parent.
        _exit(!artNetSaved && !sacnSaved && !why.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // This is false when a signal ended the child, in which case there is no exit code to look at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "both saves failed and said why";
    EXPECT_EQ(FileBytes(artNetPath), oldArtNet);
    EXPECT_EQ(FileBytes(sacnPath), oldSacn);
    // Only the two settings files remain, so neither failed save left a temporary file.
    EXPECT_EQ(FilesIn(m_folder).size(), 2u);
}

// A configurator killed at any moment of its save leaves the old or the new record whole, never
// another length; the next save clears what the killed ones left.
TEST_F(SettingsFolder, ASaverKilledAtAnyMomentLeavesAWholeRecord)
{
    const std::string path = File(ARTNET_INIT_FILE_NAME);
    // Both records have the same length but different contents, so a file mixed from the two would
    // match neither.
    const ArtNetInitRecord first = ManualRecord(), second = AutomaticRecord();
    std::string error;
    ASSERT_TRUE(WriteArtNetInitFile(path, first, error)) << error;
    const std::vector<uint8_t> firstBytes(reinterpret_cast<const uint8_t*>(&first),
                                          reinterpret_cast<const uint8_t*>(&first + 1));
    const std::vector<uint8_t> secondBytes(reinterpret_cast<const uint8_t*>(&second),
                                           reinterpret_cast<const uint8_t*>(&second + 1));
    // The fixed seed repeats the same delays in every run, though where a kill lands in a save
    // still depends on scheduling.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string why;
            // The loop has no end of its own: the child alternates the two records, starting with
            // the second, until it is killed.
            for (int i = 0;; ++i)
                WriteArtNetInitFile(path, i % 2 ? first : second, why);
        }
        // The delay is 0 to 2999 microseconds, so a kill may come before the child's first save or
        // after several.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        // SIGKILL cannot be caught, so the child cleans nothing up. The kernel closes its
        // descriptors and so frees the folder lock; without that, the next save would wait
        // forever.
        kill(child, SIGKILL);
        int status = 0;
        // The child must be gone before the file is read, or it could still replace it.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::vector<uint8_t> bytes = FileBytes(path);
        EXPECT_TRUE(bytes == firstBytes || bytes == secondBytes) << bytes.size() << " bytes";
    }
    // This save removes what the last killed child left, since SaveRecord clears temporary files
    // before it writes.
    ASSERT_TRUE(WriteArtNetInitFile(path, first, error)) << error;
    EXPECT_EQ(FilesIn(m_folder), std::vector<std::string>{ARTNET_INIT_FILE_NAME}) << "no temporary file left";
    EXPECT_EQ(FileBytes(path), firstBytes);
}

// UserMainFolder in the user store decides the folder; anything but a usable text is none.
TEST(ResolveSettingsFolder, TakesOnlyAUsableTextValue)
{
    std::string key;
    const std::optional<RegHive> hive = platform::SplitRegistryPath(USER_MAIN_FOLDER_PATH, key);
    ASSERT_EQ(hive, RegHive::CurrentUser);
    ASSERT_EQ(key, "Software\\Kelmarin\\Brevantor\\CurrentVersion");
    // This folder is never created: resolving only builds a path and does not look at the disk.
    const std::string main = platform::test::ScratchFolder() + "/main";
    struct Row {
        const char* name;
        bool key;
        // None here means that the value is not written; none in folder means that resolving must
        // fail.
        std::optional<RegValue> value;
        std::optional<std::string> folder;
    };
    // The terminator decides the limit: 4,095 bytes and a NUL fill the 4,096-byte capacity
    // exactly, and one byte more is refused.
    const std::vector<Row> rows = {
        {"no key", false, std::nullopt, std::nullopt},
        {"no value", true, std::nullopt, std::nullopt},
        {"a number", true, RegValue::FromDword(7), std::nullopt},
        {"an expandable text", true, RegValue::FromString(main, platform::RegType::ExpandString), std::nullopt},
        {"empty", true, RegValue::FromString(""), std::nullopt},
        {"4,096 bytes", true, RegValue::FromString("/" + std::string(4095, 'f')), std::nullopt},
        {"4,095 bytes", true, RegValue::FromString("/" + std::string(4094, 'f')),
         "/" + std::string(4094, 'f') + "/System/ApplData"},
        {"good", true, RegValue::FromString(main), main + "/System/ApplData"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this a row would still see the key and value of the row before. The result is
        // not checked, as there may be nothing to delete.
        RegistryStore::DeleteKey(RegHive::CurrentUser, "Software\\Kelmarin");
        if (row.key) {
            ASSERT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, key), RegResult::Ok);
        }
        if (row.value) {
            ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, key, USER_MAIN_FOLDER_VALUE, *row.value),
                      RegResult::Ok);
        }
        std::string error;
        // Two optionals are equal when both are empty or both hold the same text, so one
        // comparison covers good and bad rows.
        EXPECT_EQ(ResolveSettingsFolder(error), row.folder);
        if (!row.folder) {
            EXPECT_FALSE(error.empty());
            // ResolveSettingsFile must pass the missing folder on and not build a path from the
            // file name alone.
            EXPECT_EQ(ResolveSettingsFile(SACN_INIT_FILE_NAME, error), std::nullopt);
        } else {
            EXPECT_EQ(ResolveSettingsFile(ARTNET_INIT_FILE_NAME, error), *row.folder + "/ArtNetInit.bin");
        }
    }
    // Removes the last row's value, so that later tests do not find it in the user store.
    RegistryStore::DeleteKey(RegHive::CurrentUser, "Software\\Kelmarin");
}

}  // namespace
