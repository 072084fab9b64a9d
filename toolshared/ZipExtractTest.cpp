/*
 * Checks the extraction layer end to end on real archives, built in a scratch folder by python3's
 * zipfile or by the zip tool and then read back as bytes. Most tests go through ExtractAll, which
 * calls the layer in the tools' order and stops at the first error; the tests of times and
 * arguments hold a handle themselves. The byte vector has to outlive the handle, since the layer
 * reads from it until the close. The crafted archives are a table run through one parameterized
 * test, which compares the folder tree before and after.
 */
#include "toolshared/ZipExtract.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/PlatformTestSupport.h"
#include "platform/RuntimeFolder.h"
#include "platform/TextCodec.h"

namespace {

namespace fs = std::filesystem;
using platform::test::RunCapturing;

// Owns one uniquely named folder for the length of a test and removes it with its contents at the
// end.
class ScratchDir {
public:
    ScratchDir()
    {
        // mkdtemp overwrites the six X characters in place, so the string has to be modifiable.
        std::string templ = platform::test::ScratchFolder() + "/zip-XXXXXX";
        // On failure m_path stays empty, and the destructor then deletes nothing.
        if (mkdtemp(templ.data()))
            m_path = templ;
    }
    ~ScratchDir()
    {
        // rmdir removes only an empty folder, so the contents are cleared first.
        if (!m_path.empty() && platform::ClearFolderNoFollow(m_path))
            rmdir(m_path.c_str());
    }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// An archive written by python3's zipfile: body runs with z open for writing.
std::vector<uint8_t> PythonZip(const std::string& path, const std::string& body,
                               const std::string& compression = "zipfile.ZIP_DEFLATED")
{
    // body is placed at the script's top level, so its lines must start without indentation. The
    // path goes in as an argument and needs no quoting.
    const std::string script = "import zipfile, sys, struct, time\n"
                               "z = zipfile.ZipFile(sys.argv[1], 'w', " +
                               compression + ")\n" + body + "\nz.close()\n";
    const auto run = RunCapturing({"/usr/bin/env", "python3", "-c", script, path});
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadFile(path);
}

std::u16string U16(const std::string& utf8)
{
    return platform::Utf8ToUtf16(utf8);
}

std::string U8(const char16_t* text)
{
    return platform::Utf16ToUtf8(text);
}

// The tools' calling order: count, base folder, then info and extraction of each item.
struct Extraction {
    // The first code that was not 0, or the result of the close when everything before it
    // succeeded.
    uint32_t result = 0;
    // Names in archive order, including that of an item whose extraction then failed.
    std::vector<std::string> names;
};

// A writeLimit of 0 keeps the layer's default limit.
Extraction ExtractAll(const std::vector<uint8_t>& archive, const std::string& base, uint64_t writeLimit = 0)
{
    Extraction out;
    ZipExtractHandle* handle = OpenZipFromMemory(archive.data(), archive.size());
    if (!handle) {
        out.result = ZipLastResult;
        return out;
    }
    if (writeLimit)
        SetZipExtractWriteLimit(handle, writeLimit);
    ZipItemInfo info{};
    out.result = ReadZipItemInfo(handle, -1, &info);
    // For index -1 the index field carries the number of items.
    const int count = info.index;
    if (out.result == 0)
        out.result = SetZipExtractFolder(handle, U16(base).c_str());
    for (int i = 0; i < count && out.result == 0; ++i) {
        out.result = ReadZipItemInfo(handle, i, &info);
        if (out.result == 0) {
            out.names.push_back(U8(info.name));
            // The name just reported is also the target, so the checks cover the path a tool would
            // really use.
            out.result = ExtractZipItemToFile(handle, i, info.name);
        }
    }
    // Closed after a failure too, but its code then does not replace the earlier one.
    const uint32_t closed = CloseZipArchive(handle);
    if (out.result == 0)
        out.result = closed;
    return out;
}

// Every path below root, relative to it, links included and never followed.
std::vector<std::string> TreeOf(const std::string& root)
{
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        paths.push_back(fs::relative(it->path(), root).string());
    // Directory order is unspecified; sorting makes front() and comparisons predictable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct NameCase {
    // Pasted into a Python string literal, so it is unescaped twice: four backslashes here are two
    // in the script and one in the stored name.
    const char* stored;
    // Serves both as the expected path below the base and as the item's content, so a file landing
    // under another case's name is noticed.
    const char* landsAs;
};

TEST(ZipExtract, StoredNamesAreMadeSafeAndLandBelowTheBase)
{
    const NameCase cases[] = {
        {"../x1.txt", "x1.txt"},
        {"a\\\\..\\\\x2.txt", "x2.txt"},
        {"C:\\\\x3.txt", "x3.txt"},
        {"/dir/x4.txt", "dir/x4.txt"},
        {"..\\\\..\\\\x5.txt", "x5.txt"},
        {"a/b/../../x6.txt", "x6.txt"},
        {"deep/er/still/x7.txt", "deep/er/still/x7.txt"},
        {"C:/../D:x8.txt", "x8.txt"},
        {"r\\u00e9gie/\\u00e9t\\u00e9.txt", "r\xC3\xA9gie/\xC3\xA9t\xC3\xA9.txt"},
        {"..\\\\x9.txt", "x9.txt"},
    };
    ScratchDir scratch;
    std::string body;
    for (const NameCase& c : cases)
        body += std::string("z.writestr('") + c.stored + "', '" + c.landsAs + "')\n";
    const auto archive = PythonZip(scratch / "names.zip", body);
    const std::string base = scratch / "base";
    const Extraction done = ExtractAll(archive, base);
    ASSERT_EQ(done.result, 0u);
    // Has to stop the test on a mismatch, because the loop below indexes names by case.
    ASSERT_EQ(done.names.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].stored);
        std::string expected = cases[i].landsAs;
        EXPECT_EQ(done.names[i], expected);
        EXPECT_EQ(ReadText(base + "/" + expected), expected);
    }
    // Nothing beside the base.
    EXPECT_EQ(TreeOf(scratch.Path()).front(), "base");
    for (const std::string& p : TreeOf(scratch.Path()))
        EXPECT_TRUE(p == "names.zip" || p.rfind("base", 0) == 0) << p;
}

TEST(ZipExtract, TimesComeFromTheTimestampBlockAndElseFromTheDosTime)
{
    ScratchDir scratch;
    // Info-ZIP: the local extended-timestamp block holds the modification and access times.
    fs::create_directories(scratch / "in");
    std::ofstream(scratch / "in/show.txt") << "cue 1";
    // Two different times are set so that mixing up modification and access time would make the
    // check below fail.
    ASSERT_EQ(RunCapturing({"/usr/bin/touch", "-m", "-d", "@1600000000", scratch / "in/show.txt"}).exitCode, 0);
    ASSERT_EQ(RunCapturing({"/usr/bin/touch", "-a", "-d", "@1500000000", scratch / "in/show.txt"}).exitCode, 0);
    const auto zipped =
        RunCapturing({"/bin/sh", "-c", "cd '" + scratch / "in" + "' && /usr/bin/zip -q -X0 ../t.zip show.txt"});
    ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
    const std::string base = scratch / "base";
    ASSERT_EQ(ExtractAll(ReadFile(scratch / "t.zip"), base).result, 0u);
    // Reads the time back from the extracted file, which also covers the conversion to a timespec
    // and futimens.
    const auto statY = RunCapturing({"/usr/bin/stat", "-c", "%Y", base + "/show.txt"});
    EXPECT_EQ(statY.out, "1600000000\n");

    // python3: a block of 300 data bytes, then a timestamp block with the modification time only.
    const std::string body = "i = zipfile.ZipInfo('m.txt', date_time=(2021, 6, 5, 4, 3, 2))\n"
                             "i.extra = b'\\x99\\x99' + struct.pack('<H', 300) + bytes(300) + b'UT' + "
                             "struct.pack('<HBi', 5, 1, 1234567890)\n"
                             "z.writestr(i, 'x')\n";
    // 300 needs both size bytes (0x2C and 0x01, 44 + 256), so the reader finds the second block at
    // offset 304 only if it combines them correctly. That block's five data bytes are the flag
    // byte 1 and one 32-bit time.
    const auto archive = PythonZip(scratch / "u.zip", body);
    ZipExtractHandle* handle = OpenZipFromMemory(archive.data(), archive.size());
    ASSERT_NE(handle, nullptr);
    ZipItemInfo info{};
    ASSERT_EQ(ReadZipItemInfo(handle, 0, &info), 0u);
    EXPECT_EQ(info.modificationTime, (1234567890ULL + 11644473600ULL) * 10000000ULL);
    std::tm dos{};
    // tm counts years from 1900 and months from 0, so this is 5 June 2021, 04:03:02 local time,
    // matching date_time in the script. The seconds are even because DOS times cannot hold odd
    // ones.
    dos.tm_year = 121, dos.tm_mon = 5, dos.tm_mday = 5, dos.tm_hour = 4, dos.tm_min = 3, dos.tm_sec = 2,
    dos.tm_isdst = -1;
    const uint64_t dosTime = (static_cast<uint64_t>(mktime(&dos)) + 11644473600ULL) * 10000000ULL;
    // Only flag bit 0 was set, so access and creation time keep the DOS value.
    EXPECT_EQ(info.accessTime, dosTime);
    EXPECT_EQ(info.creationTime, dosTime);
    EXPECT_EQ(info.attributes & ZIP_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(CloseZipArchive(handle), 0u);
}

TEST(ZipExtract, ArgumentsHandlesAndTheItemCountAnswerWithTheirCodes)
{
    ScratchDir scratch;
    const auto archive = PythonZip(scratch / "a.zip", "z.writestr('one.txt', '1')\nz.writestr('two.txt', '22')\n");
    ZipExtractHandle* handle = OpenZipFromMemory(archive.data(), archive.size());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ZipLastResult, 0u);
    ZipItemInfo info{};
    EXPECT_EQ(ReadZipItemInfo(handle, -1, &info), 0u);
    EXPECT_EQ(info.index, 2);
    // The count query clears the record, so the name must be empty.
    EXPECT_EQ(info.name[0], u'\0');
    // With two items the valid indexes are 0 and 1, which makes 2 the first one out of range.
    EXPECT_EQ(ReadZipItemInfo(handle, 2, &info), ZIP_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(ZipLastResult, ZIP_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(ReadZipItemInfo(handle, -2, &info), ZIP_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(ExtractZipItemToFile(handle, 2, u"x"), ZIP_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(ReadZipItemInfo(nullptr, 0, &info), ZIP_RESULT_BAD_ARGUMENT);

    // The same index twice gives the same record; going back to an earlier item rewinds.
    ZipItemInfo first{}, again{}, second{};
    // Item 1 is read first so that item 0 forces a rewind. The second read of item 0 is then
    // answered from the cache.
    ASSERT_EQ(ReadZipItemInfo(handle, 1, &second), 0u);
    ASSERT_EQ(ReadZipItemInfo(handle, 0, &first), 0u);
    ASSERT_EQ(ReadZipItemInfo(handle, 0, &again), 0u);
    // Comparing raw memory works because the record has no padding: its fields add up to exactly
    // 560 bytes.
    EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0);
    EXPECT_EQ(U8(first.name), "one.txt");
    EXPECT_EQ(U8(second.name), "two.txt");
    EXPECT_EQ(second.uncompressedSize, 2);

    // Any mode other than ZIP_EXTRACTION_MODE is refused by every call that takes a handle.
    handle->mode = 2;
    EXPECT_EQ(ReadZipItemInfo(handle, 0, &info), ZIP_RESULT_NOT_EXTRACTION);
    EXPECT_EQ(SetZipExtractFolder(handle, u"/tmp"), ZIP_RESULT_NOT_EXTRACTION);
    EXPECT_EQ(ExtractZipItemToFile(handle, 0, u"x"), ZIP_RESULT_NOT_EXTRACTION);
    EXPECT_EQ(CloseZipArchive(handle), ZIP_RESULT_NOT_EXTRACTION);
    // The refused close freed nothing, so the handle is still valid and can be closed once its
    // mode is restored.
    handle->mode = ZIP_EXTRACTION_MODE;
    EXPECT_EQ(CloseZipArchive(handle), 0u);

    // Starts with the letters a ZIP has but holds no directory, so minizip finds no archive.
    const uint8_t notAnArchive[64] = {'P', 'K'};
    EXPECT_EQ(OpenZipFromMemory(notAnArchive, sizeof notAnArchive), nullptr);
    EXPECT_EQ(ZipLastResult, ZIP_RESULT_CREATE_FAILED);
}

TEST(ZipExtract, FoldersAttributesAndReplacedTargets)
{
    ScratchDir scratch;
    // The folder entry carries a Unix directory mode, and locked.txt has mode 0444 without an
    // owner-write bit, which becomes the read-only attribute.
    const std::string body = "d = zipfile.ZipInfo('empty/')\n"
                             "d.external_attr = (0o40755 << 16) | 0x10\n"
                             "z.writestr(d, '')\n"
                             "r = zipfile.ZipInfo('locked.txt')\n"
                             "r.external_attr = 0o100444 << 16\n"
                             "z.writestr(r, 'read only')\n"
                             "z.writestr('plain.txt', 'new')\n";
    const auto archive = PythonZip(scratch / "f.zip", body);
    const std::string base = scratch / "base";
    fs::create_directories(base);
    // Longer than the new content, so a file that was overwritten without being replaced would
    // keep a tail of the old text.
    std::ofstream(base + "/plain.txt") << "old content that is longer";
    // A link standing where a file lands is replaced, never written through.
    std::ofstream(scratch / "outside.txt") << "keep";
    fs::create_symlink(scratch / "outside.txt", base + "/locked.txt");
    ASSERT_EQ(ExtractAll(archive, base).result, 0u);
    EXPECT_TRUE(fs::is_directory(base + "/empty"));
    EXPECT_TRUE(fs::is_empty(base + "/empty"));
    EXPECT_EQ(ReadText(base + "/plain.txt"), "new");
    EXPECT_FALSE(fs::is_symlink(base + "/locked.txt"));
    EXPECT_EQ(ReadText(base + "/locked.txt"), "read only");
    EXPECT_EQ(ReadText(scratch / "outside.txt"), "keep");
    struct stat st {};
    ASSERT_EQ(stat((base + "/locked.txt").c_str(), &st), 0);
    // The exact bits are expected whatever the process's umask, because the layer sets them with
    // fchmod.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    ASSERT_EQ(stat((base + "/plain.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

struct CraftedCase {
    const char* description;
    // Normally the script for PythonZip. The words "password", "crc" and "link-level" are not
    // scripts but select a branch of the test that builds its archive another way.
    std::string pythonBody;  // empty: the archive comes from make
    uint32_t expected;
    // Passed on to ExtractAll, where 0 keeps the default limit.
    uint64_t writeLimit = 0;
};

class CraftedArchives : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedArchives, FailWithTheirCodeAndWriteNothingOutsideTheBase)
{
    const CraftedCase& c = GetParam();
    ScratchDir scratch;
    const std::string base = scratch / "base";
    fs::create_directories(base);
    std::vector<uint8_t> archive;
    // Python's zipfile cannot write encrypted items, so the zip tool makes this archive. The plain
    // file is deleted afterwards so that it cannot be mistaken for an extracted one.
    if (c.pythonBody == "password") {
        std::ofstream(scratch / "secret.txt") << "hidden";
        const auto zipped =
            RunCapturing({"/bin/sh", "-c",
                          "cd '" + scratch.Path() + "' && /usr/bin/zip -q -P pw enc.zip secret.txt && rm secret.txt"});
        ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
        archive = ReadFile(scratch / "enc.zip");
    } else if (c.pythonBody == "crc") {
        // Stored without compression, so the text can be found in the archive bytes. Changing one
        // letter leaves the recorded checksum as it was, and the mismatch surfaces when the item
        // is closed.
        archive = PythonZip(scratch / "crc.zip", "z.writestr('crc.txt', 'ABCDEFGHIJKLMNOP')\n", "zipfile.ZIP_STORED");
        const std::string data = "ABCDEFGHIJKLMNOP";
        auto at = std::search(archive.begin(), archive.end(), data.begin(), data.end());
        ASSERT_NE(at, archive.end());
        *at = 'Z';
    } else if (c.pythonBody == "link-level") {
        // A folder level that is a link to somewhere else: the walk refuses to follow it.
        fs::create_directories(scratch / "elsewhere");
        // The link sits below the base, where links are refused; only the base itself may lie
        // behind one.
        fs::create_directory_symlink(scratch / "elsewhere", base + "/dir");
        archive = PythonZip(scratch / "l.zip", "z.writestr('dir/x.txt', 'x')\n");
    } else {
        archive = PythonZip(scratch / "c.zip", c.pythonBody);
    }
    // Taken after the archive and any links are in place, so that only what the extraction adds
    // counts as new.
    const std::vector<std::string> before = TreeOf(scratch.Path());
    const Extraction done = ExtractAll(archive, base, c.writeLimit);
    EXPECT_EQ(done.result, c.expected);
    for (const std::string& p : TreeOf(scratch.Path())) {
        const bool existed = std::find(before.begin(), before.end(), p) != before.end();
        // A new path is allowed only inside the base; everything else must have been there before.
        EXPECT_TRUE(existed || p.rfind("base/", 0) == 0) << p;
    }
    EXPECT_FALSE(fs::exists(scratch / "x.txt"));
    // A failed item leaves no partial file behind.
    EXPECT_FALSE(fs::exists(base + "/crc.txt"));
    EXPECT_FALSE(fs::exists(base + "/bomb.bin"));
    EXPECT_FALSE(fs::exists(base + "/secret.txt"));
    // Only the link-level case creates this folder; had the walk followed the link, x.txt would be
    // in it.
    if (fs::exists(scratch / "elsewhere")) {
        EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
    }
}

// Several cases sit just beyond a rule: a name of 260 units where 259 fit, 100,000 entries where
// 65,536 are allowed, and 64 MiB of zeros against a limit of 16 MiB. The symlink entry has the
// Unix mode of a link and would point at x.txt beside the base.
const CraftedCase CRAFTED_CASES[] = {
    {"symlink_entry",
     "l = zipfile.ZipInfo('link')\nl.create_system = 3\nl.external_attr = 0o120777 << 16\nz.writestr(l, '../x.txt')\n",
     ZIP_RESULT_CREATE_FAILED},
    {"bare_parent_name", "z.writestr('a/..', 'x')\n", ZIP_RESULT_CREATE_FAILED},
    {"name_over_259_units", "z.writestr('n' * 260, 'x')\n", ZIP_RESULT_CREATE_FAILED},
    {"hundred_thousand_entries", "for k in range(100000):\n    z.writestr(str(k), '')\n", ZIP_RESULT_CREATE_FAILED},
    {"zip_bomb_past_the_write_limit", "z.writestr('bomb.bin', bytes(64 << 20))\n", ZIP_RESULT_WRITE_FAILED,
     uint64_t(16) << 20},
    {"encrypted_item", "password", ZIP_RESULT_ENCRYPTED},
    {"crc_mismatch", "crc", ZIP_RESULT_INFLATE_FAILED},
    {"folder_level_that_is_a_link", "link-level", ZIP_RESULT_CREATE_FAILED},
};

// Each description becomes part of a test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CraftedArchives, ::testing::ValuesIn(CRAFTED_CASES),
                         [](const ::testing::TestParamInfo<CraftedCase>& info) { return info.param.description; });

TEST(ZipExtract, ABaseFolderOver258CharactersFailsItsItems)
{
    ScratchDir scratch;
    const auto archive = PythonZip(scratch / "a.zip", "z.writestr('x.txt', 'x')\n");
    // Pads the path to 259 characters: the scratch path, one separator and 258 minus the scratch
    // path's length of filler.
    const std::string longBase = scratch.Path() + "/" + std::string(258 - scratch.Path().size(), 'b');
    ASSERT_EQ(longBase.size(), 259u);
    EXPECT_EQ(ExtractAll(archive, longBase).result, ZIP_RESULT_CREATE_FAILED);
    // One character fewer is the longest folder still accepted, which pins the limit from both
    // sides.
    const std::string fits = longBase.substr(0, 258);
    EXPECT_EQ(ExtractAll(archive, fits).result, 0u);
    EXPECT_EQ(ReadText(fits + "/x.txt"), "x");
}

TEST(ZipExtract, EnsureFolderPathMakesEveryLevelFromTheTopDown)
{
    ScratchDir scratch;
    const std::string base = scratch / "new/base";
    // Neither "new" nor "base" exists yet, so this covers the base's missing parents as well as
    // the levels below it, with both separators mixed.
    EnsureFolderPath(U16(base).c_str(), u"one\\two/three");
    EXPECT_TRUE(fs::is_directory(base + "/one/two/three"));
    // The path is refused as a whole although "one/.." would stay inside the base, so no folder
    // named escape may appear at either place.
    EnsureFolderPath(U16(base).c_str(), u"one/../escape");
    EXPECT_FALSE(fs::exists(base + "/escape"));
    EXPECT_FALSE(fs::exists(scratch / "new/escape"));
}

}  // namespace
