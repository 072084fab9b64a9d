/*
 * Checks the info dialog's texts against the built Udpshim library and against files made from it
 * or from scratch. The altered files go to the test temp folder through WriteBytes, are read back
 * by the functions under test and are then unlinked. The tests therefore need the built library in
 * LibFolder, with the provider and version they expect.
 */
#include "engines/common/EngineInfoText.h"
#include "engines/common/TestFolders.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::string LibFolder()
{
    return BuiltLibraryFolder();
}

std::string TempFile(const std::string& tag)
{
    // The process id keeps test runs going on at the same time from overwriting each other's
    // files.
    return ::testing::TempDir() + "/engine-info-" + std::to_string(getpid()) + "-" + tag;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the reader opens the file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(EngineInfoText, InfoTextNamesTheEngineVersionAndTheDevice)
{
    EXPECT_EQ(BuildEngineInfoText("VIRTUAL  DMX  INTERFACE"),
              "Brevantor DMX Engine\nversion  4.3.5.1\n\nDMX Device :  VIRTUAL  DMX  INTERFACE");
}

TEST(EngineInfoText, UdpshimShowsItsProviderAndVersionThoughItHasOnlyAFrenchTranslation)
{
    const std::string udpshim = LibFolder() + "/libUdpshim.so";
    auto record = ReadDriverVersionRecord(udpshim);
    ASSERT_TRUE(record.has_value()) << udpshim;
    ASSERT_EQ(record->translationCount, 1u);
    EXPECT_EQ(record->translations[0].language, 0x100C);
    // No translation here is en-US, so the names must come from the fallback to the first one.
    EXPECT_EQ(BuildDriverText(udpshim), "Provider :  Kelmarin    UDP-DMX Network Driver\nDriver version : 4.3.5.1");
}

TEST(EngineInfoText, AnEnglishTranslationIsPreferredOverTheFirstOne)
{
    // A driver file of our own: the record copied into a tiny ELF is not needed; the reader only
    // needs a section, so write the record behind a copy of Udpshim with the section patched.
    const std::string udpshim = LibFolder() + "/libUdpshim.so";
    std::ifstream in(udpshim, std::ios::binary);
    ASSERT_TRUE(in);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto record = ReadDriverVersionRecord(udpshim);
    ASSERT_TRUE(record.has_value());
    const std::string original(reinterpret_cast<const char*>(&*record), sizeof *record);
    const std::size_t at = bytes.find(original);
    ASSERT_NE(at, std::string::npos);

    DriverVersionRecord twoLanguages = *record;
    twoLanguages.translationCount = 2;
    twoLanguages.translations[1] = twoLanguages.translations[0];
    twoLanguages.translations[1].language = LANGUAGE_EN_US;
    std::strcpy(twoLanguages.translations[1].strings.productName, "English name");
    // The replacement has exactly the size of the record it overwrites, so the ELF offsets after
    // it stay valid and the reader finds the section where it was. Only the product name differs
    // between the two translations, which shows which one was chosen.
    bytes.replace(at, sizeof twoLanguages, reinterpret_cast<const char*>(&twoLanguages), sizeof twoLanguages);
    const std::string path = TempFile("english");
    WriteBytes(path, bytes);

    std::string company, product;
    EXPECT_TRUE(ReadDriverVersionStrings(path, &company, &product));
    EXPECT_EQ(company, "Kelmarin");
    EXPECT_EQ(product, "English name");
    unlink(path.c_str());
}

TEST(EngineInfoText, AMissingOrDamagedDriverFileShowsThePlaceholders)
{
    const std::string placeholders = "Provider :  ----\nDriver version : -.-.-.-";
    struct Row {
        const char* name;
        std::string bytes;
    };
    // Each row stops at a different check: the empty file at the size, the run of x at the magic.
    // The last has 7 + 57 = 64 bytes, a full ELF header with the right class and byte order, and
    // fails because its section entry size is 0.
    const Row rows[] = {
        {"empty file", ""},
        {"not an ELF file", std::string(4096, 'x')},
        {"ELF magic only", std::string("\x7f"
                                       "ELF\x02\x01\x01",
                                       7) +
                               std::string(57, '\0')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = TempFile("damaged");
        WriteBytes(path, row.bytes);
        EXPECT_EQ(BuildDriverText(path), placeholders);
        unlink(path.c_str());
    }
    EXPECT_EQ(BuildDriverText(TempFile("missing")), placeholders);
}

TEST(EngineInfoText, ATruncatedDriverFileShowsThePlaceholders)
{
    const std::string udpshim = LibFolder() + "/libUdpshim.so";
    std::ifstream in(udpshim, std::ios::binary);
    ASSERT_TRUE(in);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = TempFile("truncated");
    // The ELF header survives the cut, but the section table, which linkers normally place at the
    // end, now lies beyond the file size.
    WriteBytes(path, bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(BuildDriverText(path), "Provider :  ----\nDriver version : -.-.-.-");
    unlink(path.c_str());
}
