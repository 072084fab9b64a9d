// The interface settings files as the splash reads them: whole, at their exact sizes, texts inside
// their fields; and the records an installation starts with.
#include "console/core/DmxInitFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <algorithm>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder, removed with its contents afterwards, so files of one
// test cannot be seen by another.
class DmxInitFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in the buffer it is given, so the path must sit in a
        // writable string; m_folder takes the result afterwards.
        std::string pattern = (fs::temp_directory_path() / "brv-dmxinit-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string Write(const std::string& name, const void* bytes, std::size_t size)
    {
        const std::string path = m_folder + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned. Opening also truncates, so a name reused in a loop
        // holds only the latest bytes, and size 0 leaves an empty file.
        std::ofstream(path, std::ios::binary)
            .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        return path;
    }

    std::string m_folder;
};

TEST_F(DmxInitFileTest, TheShippedRecordsNameEachFamilysEngineWithItsRangesAndSettings)
{
    const auto records = DefaultDmxInitRecords();
    const char* engines[] = {"DrivexV.exe", "DrivexO.exe", "DrivexP.exe", "DrivexE.exe", "DrivexU.exe", "DrivexS.exe"};
    // The bits of the three settings: 7 has all of them, 6 has BREAK and MARK AFTER BREAK without
    // the frame rate bit 1, 0 has none.
    const int32_t adjustable[] = {7, 6, 7, 0, 0, 0};
    for (int n = 0; n < DMX_INTERFACE_TYPE_COUNT; ++n) {
        SCOPED_TRACE(n);
        const DmxInitRecord& r = records[n];
        EXPECT_STREQ(r.engineProgram, engines[n]);
        EXPECT_NE(r.settingsName[0], '\0');
        EXPECT_EQ((std::array{r.frameRateMin, r.frameRateMax, r.frameRateDefault, r.frameRate}),
                  (std::array{1, 40, 40, 40}));
        EXPECT_EQ((std::array{r.breakMin, r.breakMax, r.breakDefault, r.breakTime}), (std::array{90, 1000, 180, 180}));
        EXPECT_EQ((std::array{r.markAfterBreakMin, r.markAfterBreakMax, r.markAfterBreakDefault, r.markAfterBreak}),
                  (std::array{10, 500, 20, 20}));
        EXPECT_EQ(r.adjustable, adjustable[n]);
        EXPECT_EQ(r.reserved, 0);
    }
}

TEST_F(DmxInitFileTest, ARecordIsReadOnlyFromAWholeFileWithItsTextsInTheirFields)
{
    const auto shipped = DefaultDmxInitRecords();
    // Family 3 is read in each row, so damage to record 3 must refuse the read while damage to
    // record 4 must not.
    const struct {
        const char* name;
        std::size_t size;
        std::function<void(std::array<DmxInitRecord, 6>&)> change;
        bool readable;
    } rows[] = {
        {"whole", 840, {}, true},
        {"one byte short", 839, {}, false},
        {"one byte more", 841, {}, false},
        {"empty", 0, {}, false},
        {"engine name without its end", 840,
         [](auto& r) { std::memset(r[3].engineProgram, 'A', sizeof r[3].engineProgram); }, false},
        {"settings name without its end", 840,
         [](auto& r) { std::memset(r[3].settingsName, 'A', sizeof r[3].settingsName); }, false},
        {"another record's damage", 840,
         [](auto& r) { std::memset(r[4].engineProgram, 'A', sizeof r[4].engineProgram); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // One byte more than the file, so that the 841-byte row writes the 840 record bytes and
        // one trailing zero.
        std::array<uint8_t, 841> bytes{};
        auto records = shipped;
        if (row.change)
            row.change(records);
        std::memcpy(bytes.data(), records.data(), 840);
        const std::string path = Write("DMXinit.bin", bytes.data(), row.size);
        DmxInitRecord out{};
        // A known fill shows whether a refusal wrote to out; the first byte is then compared with
        // 0x5A.
        std::memset(&out, 0x5A, sizeof out);
        std::string error;
        EXPECT_EQ(ReadDmxInitRecord(path, DMX_INTERFACE_ARTNET, out, error), row.readable) << error;
        if (row.readable)
            EXPECT_EQ(std::memcmp(&out, &records[3], sizeof out), 0);
        else
            EXPECT_EQ(reinterpret_cast<uint8_t*>(&out)[0], 0x5A) << "a refused record leaves the caller's untouched";
    }
    std::string error;
    DmxInitRecord out{};
    EXPECT_FALSE(ReadDmxInitRecord(m_folder + "/none.bin", 0, out, error));
    const std::string good = Write("good.bin", shipped.data(), 840);
    // The file is good here, so the refusal can only come from the family number: 6 is the first
    // past the end, -1 the first below 0.
    EXPECT_FALSE(ReadDmxInitRecord(good, 6, out, error));
    EXPECT_FALSE(ReadDmxInitRecord(good, -1, out, error));
}

TEST_F(DmxInitFileTest, TheDetectionRecordIsReadOnlyWholeAndItsDeviceNameFollowsTheFamily)
{
    DmxDevDetectRecord detect{};
    std::strcpy(detect.deviceText, "VIRTUAL  DMX  INTERFACE");
    std::strcpy(detect.modelText, "ZENODAR OPEN DMX USB");
    std::strcpy(detect.networkDeviceText, "Streaming ACN - DMX  INTERFACE");
    // 284 record bytes and one spare zero, which lets the same buffer supply a file one byte short
    // (283) and one byte long (285).
    std::array<uint8_t, 285> bytes{};
    std::memcpy(bytes.data(), &detect, sizeof detect);
    DmxDevDetectRecord out{};
    std::string error;
    EXPECT_FALSE(ReadDmxDetectRecord(Write("a.bin", bytes.data(), 283), out, error));
    EXPECT_FALSE(ReadDmxDetectRecord(Write("b.bin", bytes.data(), 285), out, error));
    DmxDevDetectRecord damaged = detect;
    std::memset(damaged.modelText, 'M', sizeof damaged.modelText);
    EXPECT_FALSE(ReadDmxDetectRecord(Write("c.bin", &damaged, sizeof damaged), out, error));
    ASSERT_TRUE(ReadDmxDetectRecord(Write("d.bin", &detect, sizeof detect), out, error)) << error;

    // The three texts differ, so a family that took the wrong one would fail; 6 and 0xFFFF reach
    // the default case.
    const struct {
        int type;
        const char* name;
    } rows[] = {
        {0, "VIRTUAL  DMX  INTERFACE"}, {1, "ZENODAR OPEN DMX USB"},
        {2, "ZENODAR OPEN DMX USB"},    {3, "Streaming ACN - DMX  INTERFACE"},
        {4, "ZENODAR OPEN DMX USB"},    {5, "Streaming ACN - DMX  INTERFACE"},
        {6, "Unknown Device"},          {0xFFFF, "Unknown Device"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DmxDeviceName(row.type, out), row.name) << row.type;
}

// One record replaced, every other byte kept; a file that is not a whole DMXinit.bin, a family
// out of range or a text past its field changes nothing and is never created.
TEST_F(DmxInitFileTest, WritingOneRecordKeepsEveryOtherByteAndRefusesWhatIsNotAWholeFile)
{
    std::vector<char> original(DMX_INIT_FILE_SIZE);
    // A pattern that differs between records at the same offset: byte 0 is 3, while byte 140 is
    // 983, whose low byte is 215. A record written to the wrong place therefore shows up in the
    // comparison.
    for (std::size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<char>(i * 7 + 3);
    // Texts inside their fields in every record, so that the file itself reads.
    for (int r = 0; r < DMX_INTERFACE_TYPE_COUNT; ++r) {
        original[r * sizeof(DmxInitRecord) + offsetof(DmxInitRecord, engineProgram) - 1] = 0;
        original[r * sizeof(DmxInitRecord) + offsetof(DmxInitRecord, frameRateMin) - 1] = 0;
    }
    DmxInitRecord record = DefaultDmxInitRecords()[2];
    record.breakTime = 170;
    DmxInitRecord longText = record;
    std::memset(longText.settingsName, 'x', sizeof longText.settingsName);

    const struct {
        const char* name;
        std::size_t fileSize;  // 0: no file
        int type;
        const DmxInitRecord* record;
        bool written;
    } rows[] = {
        {"record 2 of a whole file", DMX_INIT_FILE_SIZE, 2, &record, true},
        {"the last record", DMX_INIT_FILE_SIZE, 5, &record, true},
        {"no file", 0, 2, &record, false},
        {"839 bytes", DMX_INIT_FILE_SIZE - 1, 2, &record, false},
        {"841 bytes", DMX_INIT_FILE_SIZE + 1, 2, &record, false},
        {"family 6", DMX_INIT_FILE_SIZE, 6, &record, false},
        {"family -1", DMX_INIT_FILE_SIZE, -1, &record, false},
        {"a name past its field", DMX_INIT_FILE_SIZE, 2, &longText, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = m_folder + "/DMXinit.bin";
        // Each row starts without the previous row's file, which the "no file" row depends on.
        fs::remove(path);
        // min keeps the copy inside original: the 841-byte row copies 840 bytes and resize appends
        // one 'z', the 839-byte row drops the last byte, and the "no file" row gets an empty
        // vector.
        std::vector<char> before(original.begin(), original.begin() + std::min(row.fileSize, original.size()));
        before.resize(row.fileSize, 'z');
        if (row.fileSize)
            Write("DMXinit.bin", before.data(), before.size());
        std::string error;
        EXPECT_EQ(WriteDmxInitRecord(path, row.type, *row.record, error), row.written) << error;
        if (!row.written) {
            EXPECT_FALSE(error.empty());
            if (!row.fileSize) {
                EXPECT_FALSE(fs::exists(path)) << "the file was created";
                // With no file there are no bytes to compare and no folder entry to look at below.
                continue;
            }
        }
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        std::vector<char> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A refused write must leave the bytes of before; a successful one changes only 140 bytes,
        // for record 2 those from 280 to 419.
        std::vector<char> expected = before;
        if (row.written)
            std::memcpy(expected.data() + row.type * sizeof(DmxInitRecord), row.record, sizeof(DmxInitRecord));
        EXPECT_EQ(after, expected);
        EXPECT_EQ(fs::directory_iterator(m_folder)->path().filename(), "DMXinit.bin") << "a temporary file was left";
    }
}

}  // namespace
