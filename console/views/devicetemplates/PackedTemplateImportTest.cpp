// The .pac import over real archives: one made by zip -r, and archives crafted entry by entry
// (a name leaving the folder, an absolute name, a link, too many or too large files, a long or
// wrong identification file, no template, one damaged header among sound ones). A refused archive
// adds nothing and leaves nothing in the temporary folder.
#include "console/views/devicetemplates/PackedTemplateImport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/devices/testsupport/TemplateLibraryFixture.h"
#include "console/records/ShowObject.h"

// Panelkit's unpacking, linked from its static part.
extern "C" int EXTT_UnzipDirectoryTree(const char* archivePath, const char* destinationPath);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr const char* VERSION = TEST_TEMPLATE_VERSION;
// The prefix of the entry names inside an archive, where the import looks for its files after the
// unpacking.
const std::string DIR = std::string(PACKED_TEMPLATE_FOLDER) + "/";

// A template file as the import expects it: the header, the record straight after it, and zeros up
// to the full file size.
Bytes DvtBytes(const DeviceTemplateRecord& t)
{
    Bytes bytes(DEVICE_TEMPLATE_FILE_SIZE, 0);
    const DeviceTemplateFileHeader header = BuildDeviceTemplateFileHeader(VERSION);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, &t, sizeof t);
    return bytes;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The identification file holds two lines, the fixed text and the version, each ended by CR LF.
Bytes IdFile()
{
    return Text(std::string(PACKED_TEMPLATE_ID_TEXT) + "\r\n" + VERSION + "\r\n");
}

// The damage is in the parameter list, not in the file header, so the file passes the check made
// before the first add and is turned down later, when it is imported itself.
DeviceTemplateRecord BadList(const char* model)
{
    DeviceTemplateRecord t = TestWash("Acme", model);
    t.parameters[1].flags = 0x106;  // a fine parameter without its coarse one
    return t;
}

// With link set, the entry is marked as a symbolic link and its bytes are the path it points to.
struct Entry {
    std::string name;
    Bytes bytes;
    bool link = false;
};

// An archive written entry by entry, names and attributes as given.
void WriteArchive(const std::string& path, const std::vector<Entry>& entries)
{
    // minizip writes the names as they are given, so an archive can hold paths that an ordinary
    // zip tool would change. A failed ASSERT leaves this function but not the calling test.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        // The upper 16 bits of the external attributes hold the Unix file mode: 0120777 is a
        // symbolic link, 0100644 a regular file.
        info.external_fa = e.link ? (0120777ul << 16) : (0100644ul << 16);
        // The 3 in the upper byte of the "version made by" value names Unix as the host, which is
        // what gives the mode above its meaning.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0,
                                          -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 0,
                                          e.bytes.size() > 0xFFFFFFFFu),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

class PackedTemplateImportTest : public TemplateLibraryFixture {
protected:
    void SetUp() override
    {
        // The base must be set up first, as folder and library come from it. The one template
        // added here makes 1 the count that an unchanged library shows in the tests below.
        TemplateLibraryFixture::SetUp();
        std::filesystem::create_directories(folder + "/tmp");
        ASSERT_EQ(AddDeviceTemplate(library, TestWash("Zeta", "A")), 1);
    }

    std::string Archive() const { return folder + "/t.pac"; }

    int Import()
    {
        DeviceTemplateRecord working{};
        // Returning false cancels the rename, so a template whose name clashes is not added.
        const auto keepName = [](const char*, const char*, char*, std::size_t) { return false; };
        // The unpacker reports success with 1; any other value becomes false, and the import then
        // returns -1.
        const auto unpack = [](const std::string& archive, const std::string& destination) {
            return EXTT_UnzipDirectoryTree(archive.c_str(), destination.c_str()) == 1;
        };
        return ImportPackedTemplates(library, Archive(), folder + "/tmp", working, keepName, unpack);
    }

    // The import makes its work folder below tmp, so a folder left behind by any outcome would
    // show here.
    bool TemporaryFolderEmpty() const { return fs::is_empty(folder + "/tmp"); }
};

TEST_F(PackedTemplateImportTest, ZipOfThreeTemplatesAddsTheSoundOnesAndWarnsOfTheOther)
{
    // The tree is packed by the real zip program, which also stores an entry for the folder
    // itself; the directory check must accept that too.
    const std::string tree = folder + "/src/" + PACKED_TEMPLATE_FOLDER;
    fs::create_directories(tree);
    const auto put = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(tree + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    put(PACKED_TEMPLATE_ID_FILE, IdFile());
    put("a.dvt", DvtBytes(TestWash("Acme", "Spot")));
    // The upper-case ending shows that the case of .dvt does not matter: the warning expected
    // below can come only from this file.
    put("b.DVT", DvtBytes(BadList("Broken")));
    put("c.dvt", DvtBytes(TestWash("Beam", "Wash")));
    ASSERT_EQ(std::system(("cd '" + folder + "/src' && zip -qr ../t.pac " + PACKED_TEMPLATE_FOLDER).c_str()), 0);
    EXPECT_EQ(Import(), 2);
    EXPECT_EQ(TestTemplateBoxes::Lines(), std::vector<std::string>{"box:warn:\\nListe des param\xE8tres invalide."});
    // The template from SetUp keeps place 0, and the two sound ones follow in the order of their
    // file names, a.dvt before c.dvt.
    ASSERT_EQ(library.templateCount, 3);
    EXPECT_STREQ(library.templates[1].model, "Spot");
    EXPECT_STREQ(library.templates[2].model, "Wash");
    EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(PackedTemplateImportTest, ClashRenameCancelledCountsNothingAndGoesOn)
{
    // a.dvt has the manufacturer and model of the template added in SetUp. Its cancelled rename
    // counts 0 and b.dvt counts 1, so the result is 1 and the library holds 2.
    WriteArchive(Archive(), {{DIR + PACKED_TEMPLATE_ID_FILE, IdFile()},
                             {DIR + "a.dvt", DvtBytes(TestWash("Zeta", "A"))},
                             {DIR + "b.dvt", DvtBytes(TestWash("Acme", "Spot"))}});
    EXPECT_EQ(Import(), 1);
    EXPECT_EQ(library.templateCount, 2);
    EXPECT_TRUE(TemporaryFolderEmpty());
}

// The entries come from a function, so each archive's content is built when its test runs and not
// while the table is set up.
struct CraftedCase {
    const char* what;
    std::vector<Entry> (*entries)();
};

// A good archive with more entries after it. The identification file stays at index 0, which the
// cases that alter entries[0] rely on.
std::vector<Entry> Sound(std::vector<Entry> more)
{
    std::vector<Entry> entries{{DIR + PACKED_TEMPLATE_ID_FILE, IdFile()},
                               {DIR + "a.dvt", DvtBytes(TestWash("Acme", "Spot"))}};
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

const CraftedCase CRAFTED[] = {
    {"a name leaving the folder",
     [] {
         return Sound({{DIR + "../../evil.dvt", DvtBytes(TestWash("E", "V"))}});
     }},
    {"an absolute name",
     [] {
         return Sound({{"/tmp/evil-pac.dvt", DvtBytes(TestWash("E", "V"))}});
     }},
    {"a link",
     [] {
         return Sound({{DIR + "l.dvt", Text("/etc/passwd"), true}});
     }},
    {"769 templates",
     [] {
         // These 768 files and the a.dvt that Sound puts in make 769.
         std::vector<Entry> more;
         for (int i = 0; i < 768; ++i)
             more.push_back({DIR + "m" + std::to_string(i) + ".dvt", Text("x")});
         return Sound(more);
     }},
    {"a 200 KB template",
     [] {
         // 204800 zero bytes pack down to very little, so it is the unpacked size that is too
         // large here, not the archive.
         return Sound({{DIR + "big.dvt", Bytes(200 * 1024, 0)}});
     }},
    {"a 128-byte identification file",
     [] {
         std::vector<Entry> entries = Sound({});
         // Padding with spaces leaves both lines as they were and changes the length alone.
         entries[0].bytes.resize(128, ' ');
         return entries;
     }},
    {"a wrong first line",
     [] {
         std::vector<Entry> entries = Sound({});
         // The version line stays right, so the refusal must come from the first line.
         entries[0].bytes = Text(std::string("Brevantor_Packed_Device_Palettes\r\n") + VERSION + "\r\n");
         return entries;
     }},
    {"no identification file",
     [] {
         return std::vector<Entry>{{DIR + "a.dvt", DvtBytes(TestWash("Acme", "Spot"))}};
     }},
    {"no template",
     [] {
         return std::vector<Entry>{{DIR + PACKED_TEMPLATE_ID_FILE, IdFile()}};
     }},
    {"one short header among sound ones",
     [] {
         // a.dvt sorts before the cut b.dvt. An import that added files while still checking them
         // would have taken a.dvt already, and the count would be 2 instead of 1.
         Bytes cut = DvtBytes(TestWash("Cut", "Short"));
         cut.resize(40);
         return Sound({{DIR + "b.dvt", cut}, {DIR + "c.dvt", DvtBytes(TestWash("Beam", "Wash"))}});
     }},
};

class PackedTemplateCraftedTest : public PackedTemplateImportTest, public ::testing::WithParamInterface<CraftedCase> {};

TEST_P(PackedTemplateCraftedTest, RefusedWholeAddingNothingAndLeavingNothing)
{
    WriteArchive(Archive(), GetParam().entries());
    EXPECT_EQ(Import(), -1) << GetParam().what;
    EXPECT_EQ(library.templateCount, 1) << GetParam().what;
    EXPECT_TRUE(TemporaryFolderEmpty()) << GetParam().what;
    // The places outside the work folder are looked at too, since an empty temporary folder would
    // not show a file written elsewhere.
    EXPECT_FALSE(fs::exists("/tmp/evil-pac.dvt"));
    EXPECT_FALSE(fs::exists(folder + "/evil.dvt"));
}

INSTANTIATE_TEST_SUITE_P(Archives, PackedTemplateCraftedTest, ::testing::ValuesIn(CRAFTED), NameFromWhat());

TEST_F(PackedTemplateImportTest, NoArchiveOrNotAZipIsRefused)
{
    // No file exists at the archive's path yet. Both this and the plain text written next fail at
    // the opening of the archive, before a work folder is made.
    EXPECT_EQ(Import(), -1);
    std::ofstream(Archive()) << "not a zip";
    EXPECT_EQ(Import(), -1);
    EXPECT_TRUE(TemporaryFolderEmpty());
}

}  // namespace
