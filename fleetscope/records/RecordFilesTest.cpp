/*
 * Exercises the profile and wing playback files on a real file system, inside a temporary folder
 * that the fixture creates before a test runs. Files with a known byte pattern show which lengths
 * load and that the leading record is the one taken. Further tests try paths that are no regular
 * file, save and reload both kinds of record, and make saves fail. Where a read or save is
 * refused, the tests look at what was left behind or at the error text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "fleetscope/records/DatagateProfile.h"
#include "fleetscope/records/WingPlaybackData.h"
#include "platform/LastError.h"
#include "platform/TemporaryFile.h"

namespace fleetscope {
namespace {

class RecordFilesTest : public ::testing::Test {
protected:
    platform::TemporaryFolder folder;

    void SetUp() override { ASSERT_TRUE(folder.Create(::testing::TempDir(), "fleetscope-records-")); }

    std::string PathOf(const std::string& name) const { return folder.Path() + "/" + name; }

    std::string WriteBytes(const std::string& name, std::size_t length)
    {
        // The pattern runs from 1 to 251 and repeats, so it has no zero byte and two records in
        // one file begin differently: in a wing file byte 0 is 1, while byte 101, where the second
        // record starts, is 102.
        std::vector<char> bytes(length);
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>(i % 251 + 1);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test opens the path.
        std::ofstream(PathOf(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(length));
        return PathOf(name);
    }

    static std::vector<uint8_t> Content(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(RecordFilesTest, OnlyWholeRecordsLoadAndTheFirstIsTaken)
{
    const struct {
        std::size_t length;
        bool loads;
    } profileFiles[] = {{289, true}, {578, true}, {0, false}, {288, false}, {290, false}, {577, false}},
      wingFiles[] = {{101, true}, {202, true}, {0, false}, {100, false}, {102, false}};
    for (const auto& f : profileFiles) {
        DatagateProfile slot;
        // A name makes the slot differ from a fresh one, so a refused read that cleared it would
        // be noticed.
        SetProfileName(slot, "Untouched");
        const DatagateProfile before = slot;
        const std::string path = WriteBytes("profile" + std::to_string(f.length) + ".bin", f.length);
        EXPECT_EQ(ReadDatagateProfileFile(path, slot), f.loads ? RecordFileRead::Loaded : RecordFileRead::Corrupt)
            << f.length;
        if (f.loads) {
            // Byte 288 is the last of the 289 and holds 38. In the 578-byte file the second record
            // ends in 76 instead, so this also proves which record was loaded.
            EXPECT_EQ(BytesOfDatagateProfile(slot)[288], 288 % 251 + 1) << f.length;
        } else {
            EXPECT_TRUE(SameBytes(slot, before)) << f.length;
        }
    }
    for (const auto& f : wingFiles) {
        WingPlaybackData map = DefaultWingMap();
        const std::string path = WriteBytes("wing" + std::to_string(f.length) + ".bin", f.length);
        EXPECT_EQ(ReadWingPlaybackFile(path, map), f.loads ? RecordFileRead::Loaded : RecordFileRead::Corrupt)
            << f.length;
        // The pattern's first byte lands in universe, giving 1 after a load; a refused read leaves
        // the default 0.
        EXPECT_EQ(map.universe, f.loads ? 1 : 0) << f.length;
        EXPECT_EQ(SameBytes(map, DefaultWingMap()), !f.loads) << f.length;
    }
}

TEST_F(RecordFilesTest, AFifoOrAMissingFileIsRefusedWithoutWaiting)
{
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test.
    const std::string fifo = PathOf("pipe.bin");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    DatagateProfile slot;
    WingPlaybackData map;
    EXPECT_EQ(ReadDatagateProfileFile(fifo, slot), RecordFileRead::Corrupt);
    EXPECT_EQ(ReadWingPlaybackFile(fifo, map), RecordFileRead::Corrupt);
    EXPECT_NE(platform::LastErrorText().find("pipe.bin"), std::string::npos);
    EXPECT_EQ(ReadDatagateProfileFile(PathOf("missing.bin"), slot), RecordFileRead::Corrupt);
    EXPECT_EQ(ReadWingPlaybackFile(folder.Path(), map), RecordFileRead::Corrupt) << "a folder";
}

TEST_F(RecordFilesTest, ASavedProfileIsItsBytesAndLoadsBackTheSame)
{
    DatagateProfile p;
    // Exactly sixteen characters, filling bytes 0 to 15 with no room for a terminator.
    SetProfileName(p, "Sixteen chars!!!");
    p.flags = 0xFE;
    p.ports[2].refreshCode = 200;
    p.streams[7].reserved = 0x77;
    const std::string path = PathOf(ProposedProfileFileName(p));
    ASSERT_TRUE(WriteDatagateProfileFile(path, p));
    const std::vector<uint8_t> content = Content(path);
    ASSERT_EQ(content.size(), 289u);
    EXPECT_EQ(content[15], '!');
    EXPECT_EQ(content[16], 0) << "no terminator past a full name, route 0 follows";

    DatagateProfile back;
    ASSERT_EQ(ReadDatagateProfileFile(path, back), RecordFileRead::Loaded);
    EXPECT_TRUE(SameBytes(back, p));
}

TEST_F(RecordFilesTest, AnExportIsOneHundredAndOneBytesAndImportsBack)
{
    WingPlaybackData map = DefaultWingMap();
    // Uses just the toggle bit and the nine channel bits (channel 292). Any of bits 9 to 14 would
    // be cleared on writing, and the comparison at the end would fail.
    map.buttons[4].Set(0x8123);
    const std::string path = PathOf(WING_PLAYBACK_FILE_NAME);
    ASSERT_TRUE(WriteWingPlaybackFile(path, map));
    const std::vector<uint8_t> content = Content(path);
    ASSERT_EQ(content.size(), 101u);
    WingPlaybackData back;
    ASSERT_EQ(ReadWingPlaybackFile(path, back), RecordFileRead::Loaded);
    EXPECT_TRUE(SameBytes(back, map));
}

TEST_F(RecordFilesTest, AFailedSaveReplacesNothingAndSaysWhy)
{
    EXPECT_FALSE(WriteDatagateProfileFile(PathOf("no-such-folder/new.bin"), DatagateProfile{}));
    EXPECT_NE(platform::LastErrorText().find("no-such-folder"), std::string::npos) << platform::LastErrorText();
    // A folder in the file's place is not replaced.
    ASSERT_EQ(mkdir(PathOf("taken.bin").c_str(), 0700), 0);
    EXPECT_FALSE(WriteWingPlaybackFile(PathOf("taken.bin"), DefaultWingMap()));
    struct stat st {};
    // The save must not have removed or renamed the folder either, so its type is read again.
    ASSERT_EQ(stat(PathOf("taken.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace fleetscope
