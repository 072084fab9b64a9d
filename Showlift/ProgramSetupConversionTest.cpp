/*
 * Checks the conversion of the program settings through the exported functions, which the fixture
 * looks up by name in the loaded library. Each test writes its source files into a scratch folder,
 * calls the narrow or wide form, and compares the resulting record or file with offsets written
 * out as plain numbers. The file conversion is checked byte range by byte range first, and its
 * output then serves as the reference for the in-memory and wide forms. Other tests cover size
 * detection, unterminated fields, short sources and failures.
 */
#include "Showlift/ShowliftTestSupport.h"

namespace showlift_test {
namespace {

using platform::test::RunCapturing;

// An older settings file whose every byte says where it came from, with texts in its fields.
std::vector<uint8_t> PatternedOldSetup()
{
    std::vector<uint8_t> bytes(PROGRAM_SETUP_2029_SIZE);
    // The step of 7 is odd, so a value comes back only after 256 bytes and a copy from a nearby
    // wrong offset shows. Byte 2908, for example, holds 0x95.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0x11 + i * 7);
    auto* old = reinterpret_cast<ProgramSetup2029*>(bytes.data());
    std::memset(old->lastHelpTopic, 0, sizeof old->lastHelpTopic);
    std::strcpy(old->lastHelpTopic, "Cue list");
    for (int i = 0; i < PROGRAM_SETUP_FOLDER_COUNT; ++i) {
        // Bytes after each terminator keep the pattern: the conversion must not carry them.
        const std::string path = "/home/r\xE9gie/path" + std::to_string(i);
        // The extra byte is the terminator. The \xE9 is a single byte in Windows-1252, and the
        // conversion has to pass it through as it is.
        std::memcpy(old->folders[i], path.c_str(), path.size() + 1);
    }
    return bytes;
}

class ProgramSetupConversion : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no function is looked up in a
    // library that did not load.
    void SetUp() override { ASSERT_TRUE(lib.Loaded()); }
    template <class Fn> Fn Get(const char* name) { return lib.Get<Fn>(name); }
    ScratchDir scratch;
    LoadedShowlift lib;
};

TEST_F(ProgramSetupConversion, TheLayoutIsToldBySizeAloneInBothForms)
{
    auto versionA = Get<decltype(&SHLF_GetSetupProgramVersionA)>("SHLF_GetSetupProgramVersionA");
    auto versionW = Get<decltype(&SHLF_GetSetupProgramVersionW)>("SHLF_GetSetupProgramVersionW");
    struct Row {
        std::ptrdiff_t size;  // -1: no file, -2: a folder of that name
        int expected;
    };
    // The sizes one byte above 3964 and one below 3436 show that the match is exact, not a range.
    for (Row row : {Row{3436, 2029}, Row{3964, 2035}, Row{3965, 0}, Row{3435, 0}, Row{0, 0}, Row{-1, 0}, Row{-2, 0}}) {
        SCOPED_TRACE(row.size);
        const std::string path = scratch / ("ProgramSetup" + std::to_string(row.size) + ".bin");
        if (row.size >= 0) {
            // The files differ in nothing but their length, so the content cannot be what decides
            // the answer.
            const std::vector<uint8_t> bytes(static_cast<std::size_t>(row.size), 0x5A);
            WriteBytes(path, bytes.data(), bytes.size());
        } else if (row.size == -2) {
            std::filesystem::create_directories(path);
        }
        EXPECT_EQ(versionA(path.c_str()), row.expected);
        EXPECT_EQ(versionW(Wide(path).c_str()), row.expected);
    }
}

TEST_F(ProgramSetupConversion, AConvertedFileCarriesEveryFieldToItsNewPlaceAndNothingElse)
{
    const std::string source = scratch / "ProgramSetup.bin";
    const std::string converted = scratch / "Converted.bin";
    const std::vector<uint8_t> old = PatternedOldSetup();
    WriteBytes(source, old.data(), old.size());
    auto convertFile =
        Get<decltype(&SHLF_UpgradeSetupProgram2029to2035FileA)>("SHLF_UpgradeSetupProgram2029to2035FileA");
    ASSERT_EQ(convertFile(source.c_str(), converted.c_str()), 1);
    const std::vector<uint8_t> now = ReadBytes(converted);
    ASSERT_EQ(now.size(), PROGRAM_SETUP_2035_SIZE);

    const auto same = [&](std::size_t newAt, std::size_t oldAt, std::size_t size) {
        return std::equal(now.begin() + newAt, now.begin() + newAt + size, old.begin() + oldAt);
    };
    // The range is half open: the byte at to is not checked.
    const auto zero = [&](std::size_t from, std::size_t to) {
        return std::all_of(now.begin() + from, now.begin() + to, [](uint8_t b) { return b == 0; });
    };
    EXPECT_TRUE(same(0, 0, 12));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&now[12])), "Cue list");
    // "Cue list" takes 8 characters and a terminator, so the rest of the 264-byte field runs from
    // 21 to 276.
    EXPECT_TRUE(zero(12 + 9, 276));
    EXPECT_TRUE(same(276, 276, 16));
    EXPECT_TRUE(same(292, 2908, 4));
    // These bytes have no source in the older record, so they must be zero and not leftover
    // pattern.
    EXPECT_TRUE(zero(296, 822));
    for (int i = 0; i < PROGRAM_SETUP_FOLDER_COUNT; ++i) {
        SCOPED_TRACE(i);
        // The folders are 261 bytes wide and follow each other from 822, so folder 9 is at 822 + 9
        // * 261 = 3171 and the last one ends at 3432.
        const std::size_t at = 822 + 261 * static_cast<std::size_t>(i);
        const std::string path = "/home/r\xE9gie/path" + std::to_string(i);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&now[at])), path);
        // Starts at the terminator itself, which proves that the pattern behind it in the old
        // field was not carried along.
        EXPECT_TRUE(zero(at + path.size(), at + 261));
    }
    EXPECT_TRUE(zero(3432, 3964));

    // The same bytes as a dump shows them: path 0 at 822, path 9 at 3171, old 2908 at 292.
    const auto dump = [&](int offset, int length) {
        auto run =
            RunCapturing({"/usr/bin/xxd", "-s", std::to_string(offset), "-l", std::to_string(length), "-p", converted});
        return run.out.substr(0, run.out.find('\n'));
    };
    const auto hex = [](const void* data, std::size_t size) {
        std::string out;
        platform::AppendHexBytes(out, static_cast<const uint8_t*>(data), size);
        return out;
    };
    // The path is 17 bytes long; the 18th is its terminator, which the string literal supplies as
    // well.
    EXPECT_EQ(dump(822, 18), hex("/home/r\xE9gie/path0", 18));
    EXPECT_EQ(dump(3171, 18), hex("/home/r\xE9gie/path9", 18));
    EXPECT_EQ(dump(292, 4), hex(&old[2908], 4));

    // The record in memory is the file's content, in both forms.
    auto convertA = Get<decltype(&SHLF_UpgradeSetupProgram2029to2035A)>("SHLF_UpgradeSetupProgram2029to2035A");
    auto convertW = Get<decltype(&SHLF_UpgradeSetupProgram2029to2035W)>("SHLF_UpgradeSetupProgram2029to2035W");
    auto convertFileW =
        Get<decltype(&SHLF_UpgradeSetupProgram2029to2035FileW)>("SHLF_UpgradeSetupProgram2029to2035FileW");
    ProgramSetup2035 record;
    // Filled with a nonzero byte so that a part of the record the conversion fails to write shows
    // up in the comparison.
    std::memset(&record, 0xEE, sizeof record);
    ASSERT_EQ(convertA(source.c_str(), &record), 1);
    EXPECT_EQ(std::memcmp(&record, now.data(), sizeof record), 0);
    std::memset(&record, 0xEE, sizeof record);
    ASSERT_EQ(convertW(Wide(source).c_str(), &record), 1);
    EXPECT_EQ(std::memcmp(&record, now.data(), sizeof record), 0);
    const std::string convertedW = scratch / "ConvertedW.bin";
    ASSERT_EQ(convertFileW(Wide(source).c_str(), Wide(convertedW).c_str()), 1);
    EXPECT_EQ(ReadBytes(convertedW), now);
}

TEST_F(ProgramSetupConversion, FullFieldsAreCutToTheirWidthAndAShortSourceReadsAsZero)
{
    // No field holds a terminator here, so the cut has to come from the field widths alone.
    std::vector<uint8_t> old(PROGRAM_SETUP_2029_SIZE, 'x');
    const std::string source = scratch / "Full.bin";
    WriteBytes(source, old.data(), old.size());
    auto convertA = Get<decltype(&SHLF_UpgradeSetupProgram2029to2035A)>("SHLF_UpgradeSetupProgram2029to2035A");
    ProgramSetup2035 record{};
    ASSERT_EQ(convertA(source.c_str(), &record), 1);
    // One byte of the field goes to the terminator: 264 gives 263 here, and 261 gives 260 for the
    // folders.
    EXPECT_EQ(std::string(record.lastHelpTopic), std::string(263, 'x'));
    for (int i = 0; i < PROGRAM_SETUP_FOLDER_COUNT; ++i)
        EXPECT_EQ(std::string(record.folders[i]), std::string(260, 'x')) << i;
    // This field begins right behind the last folder, so a folder text written past its end would
    // show here.
    EXPECT_EQ(record.reserved3432, 0);

    const std::string shortSource = scratch / "Short.bin";
    // The old folders start at 292, so a 300-byte file holds 8 characters of the first folder and
    // nothing of the second. The value at 2908 lies past the end and reads as zero. The record
    // still holds the result of the full source, so this also shows that old contents are cleared.
    WriteBytes(shortSource, old.data(), 300);
    ASSERT_EQ(convertA(shortSource.c_str(), &record), 1);
    EXPECT_EQ(std::string(record.folders[0]), std::string(8, 'x'));
    EXPECT_EQ(record.folders[1][0], '\0');
    EXPECT_EQ(record.reserved292, 0);
}

TEST_F(ProgramSetupConversion, AMissingSourceLeavesTheRecordAndCreatesNoDestination)
{
    auto convertA = Get<decltype(&SHLF_UpgradeSetupProgram2029to2035A)>("SHLF_UpgradeSetupProgram2029to2035A");
    auto convertFileA =
        Get<decltype(&SHLF_UpgradeSetupProgram2029to2035FileA)>("SHLF_UpgradeSetupProgram2029to2035FileA");
    const std::string missing = scratch / "Missing.bin";
    const std::string destination = scratch / "Out.bin";
    ProgramSetup2035 record;
    std::memset(&record, 0x5A, sizeof record);
    ProgramSetup2035 before = record;
    EXPECT_EQ(convertA(missing.c_str(), &record), 0);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(convertFileA(missing.c_str(), destination.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(destination));
    // Opening a folder for reading can succeed, so this reaches the check for a regular file.
    EXPECT_EQ(convertA(scratch.Path().c_str(), &record), 0);  // a folder is no source

    // A destination that cannot be written fails and leaves the old file as it was.
    const std::vector<uint8_t> old = PatternedOldSetup();
    const std::string source = scratch / "ProgramSetup.bin";
    WriteBytes(source, old.data(), old.size());
    // The source is good, so the 0 can come only from the write into a folder that does not exist.
    EXPECT_EQ(convertFileA(source.c_str(), (scratch / "no/such/folder/Out.bin").c_str()), 0);
}

}  // namespace
}  // namespace showlift_test
