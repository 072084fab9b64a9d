// The template files: the .dvt header and reader (sound, damaged, of another version, not a
// regular file), the export (its refusals, an old file kept whole, a writer killed at any moment),
// the import's checks and rename loop, and the .pac identification file and directory checks.
#include "console/devices/DeviceTemplateFiles.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "console/devices/testsupport/TemplateLibraryFixture.h"
#include "console/records/ShowObject.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr const char* VERSION = TEST_TEMPLATE_VERSION;

// A file that cannot be opened gives an empty vector, which then fails the comparison with the
// expected bytes.
Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes straight to the path without the exporter, so that damaged files can be put there as
// well.
void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A .dvt file's bytes as an independent builder lays them out: text at 0, version at 32, record at 48.
Bytes BuiltFile(const DeviceTemplateRecord& t, const char* text = DEVICE_TEMPLATE_FILE_TEXT,
                const char* version = VERSION)
{
    Bytes bytes(DEVICE_TEMPLATE_FILE_SIZE, 0);
    // The terminator is not copied; it comes from the zero fill. A text of 32 or more characters,
    // or a version of 16 or more, therefore fills its field and leaves it unterminated, which the
    // header cases rely on.
    std::memcpy(bytes.data(), text, std::min<std::size_t>(std::strlen(text), 32));
    std::memcpy(bytes.data() + 32, version, std::min<std::size_t>(std::strlen(version), 16));
    std::memcpy(bytes.data() + 48, &t, sizeof t);
    return bytes;
}

class TemplateFilesTest : public TemplateLibraryFixture {
protected:
    std::string File(const char* name = "t.dvt") const { return folder + "/" + name; }

    // The prompt as the operator answers it: each call takes the next answer (empty: Cancel).
    TemplateRenamePrompt Answers(std::vector<std::string> answers)
    {
        // The lambda keeps a pointer to the fixture, so the prompt must not outlive the test that
        // made it.
        return [this, answers = std::move(answers)](const char* caption, const char* message, char* name,
                                                    std::size_t size) {
            // Recorded before the answer overwrites name, so the entry shows the initial text that
            // the import offered.
            asked.push_back(std::string(caption) + "|" + message + "|" + name);
            // The number of questions so far picks the answer. Running out of answers counts as
            // Cancel, so an import that asks too often ends instead of looping forever.
            if (asked.size() > answers.size() || answers[asked.size() - 1].empty())
                return false;
            std::snprintf(name, size, "%s", answers[asked.size() - 1].c_str());
            return true;
        };
    }

    // One "caption|message|initial name" entry for each question. It is also the position in the
    // answers, so a test that imports more than once must clear it in between.
    std::vector<std::string> asked;
};

// The exported file is compared with separately built bytes before it is read back, because a
// writer and reader that shared the same wrong layout would still agree with each other.
TEST_F(TemplateFilesTest, ExportWritesTheBuildersBytesAndTheReaderTakesThemBack)
{
    ASSERT_EQ(AddDeviceTemplate(library, TestWash("Acme", "Spot")), 1);
    ASSERT_EQ(ExportDeviceTemplateFile(library, File(), 0), 1);
    EXPECT_EQ(FileBytes(File()), BuiltFile(library.templates[0]));
    DeviceTemplateRecord back{};
    ASSERT_TRUE(ReadDeviceTemplateFile(File(), VERSION, back));
    EXPECT_EQ(std::memcmp(&back, &library.templates[0], sizeof back), 0);
    EXPECT_TRUE(TestTemplateBoxes::Lines().empty());
}

// The text and version go into the file, while programVersion is what the reader compares them
// with.
struct HeaderCase {
    const char* what;
    const char* text;
    const char* version;
    const char* programVersion;
    bool accepted;
};

class TemplateFileHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(TemplateFileHeaderTest, ReaderTakesOnlyThisProgramsHeader)
{
    const HeaderCase& c = GetParam();
    const Bytes bytes = BuiltFile(TestWash("Acme", "Spot"), c.text, c.version);
    DeviceTemplateRecord out{};
    // A nonzero fill makes a write to the record visible, be it the clearing or the copy. A zeroed
    // record would hide an early clearing.
    std::memset(&out, 0x5A, sizeof out);
    EXPECT_EQ(ParseDeviceTemplateFile(bytes.data(), bytes.size(), c.programVersion, out), c.accepted) << c.what;
    if (!c.accepted) {
        EXPECT_EQ(out.manufacturer[0], 0x5A) << c.what << ": a refused file changes nothing";
    }
}

// In the long version case the file holds 15 characters and the program's 19 are cut to the same
// 15, so they match. In the unterminated version case 16 characters fill the field, and the header
// is refused although the program's text is the same 16.
INSTANTIATE_TEST_SUITE_P(
    Headers, TemplateFileHeaderTest,
    ::testing::Values(HeaderCase{"same", DEVICE_TEMPLATE_FILE_TEXT, VERSION, VERSION, true},
                      HeaderCase{"text in other case", "BREVANTOR_device_template", VERSION, VERSION, true},
                      HeaderCase{"version in other case", DEVICE_TEMPLATE_FILE_TEXT, "4.3.5.1A", "4.3.5.1a", true},
                      HeaderCase{"another version", DEVICE_TEMPLATE_FILE_TEXT, "4.3.5.0", VERSION, false},
                      HeaderCase{"another text", "Brevantor_Device_Palette", VERSION, VERSION, false},
                      HeaderCase{"long version, stored cut", DEVICE_TEMPLATE_FILE_TEXT, "123456789012345",
                                 "1234567890123456789", true},
                      HeaderCase{"version unterminated in its field", DEVICE_TEMPLATE_FILE_TEXT, "1234567890123456",
                                 "1234567890123456", false},
                      HeaderCase{"text unterminated in its field", "Brevantor_Device_Template_______X", VERSION,
                                 VERSION, false}),
    NameFromWhat());

TEST(TemplateFileHeader, BuiltHeaderCutsALongVersionTo15AndChecksItself)
{
    const DeviceTemplateFileHeader header = BuildDeviceTemplateFileHeader("1234567890123456789");
    // The string comparison also needs the zero in the sixteenth byte, so it covers the terminator
    // as well as the cut.
    EXPECT_STREQ(header.version, "123456789012345");
    EXPECT_STREQ(header.text, DEVICE_TEMPLATE_FILE_TEXT);
    EXPECT_TRUE(CheckDeviceTemplateFileHeader(header, "1234567890123456789"));
}

// The reader over what may stand at a .dvt's path.
struct ReadCase {
    const char* what;
    // Puts the thing under test at path, or leaves the path empty for the missing file.
    void (*make)(const std::string& path);
    bool accepted;
};

void MakeWhole(const std::string& path)
{
    WriteBytes(path, BuiltFile(TestWash("Acme", "Spot")));
}
// Gives 156277 bytes, one over the limit, with everything before the extra byte sound, so that the
// size alone is the reason to refuse.
void MakeOneByteLong(const std::string& path)
{
    Bytes bytes = BuiltFile(TestWash("Acme", "Spot"));
    bytes.push_back(0);
    WriteBytes(path, bytes);
}
// Record bytes that the short file keeps. The model name has to lie within them, because the test
// of the zero rest reads it back.
constexpr std::size_t SHORT_RECORD_BYTES = 68 + 3 * sizeof(DeviceParameterRecord) + 10;

void MakeShortRecord(const std::string& path)
{
    Bytes bytes = BuiltFile(TestWash("Acme", "Spot"));
    bytes.resize(48 + SHORT_RECORD_BYTES);
    WriteBytes(path, bytes);
}
// One byte less than a header, the nearest size below the lower bound.
void MakeShortHeader(const std::string& path)
{
    Bytes bytes = BuiltFile(TestWash("Acme", "Spot"));
    bytes.resize(47);
    WriteBytes(path, bytes);
}
// No writer is ever attached, so a plain blocking open for reading would hang the test here
// instead of failing it.
void MakeFifo(const std::string& path)
{
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}
void MakeFolder(const std::string& path)
{
    fs::create_directory(path);
}
void MakeNothing(const std::string&)
{
}

// The fixture already brings the gtest base class, so the parameter comes through
// WithParamInterface; TestWithParam would add that base a second time.
class TemplateFileReadTest : public TemplateFilesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TemplateFileReadTest, ImportReadsOnlyARegularWholeFileAndOtherwiseChangesNothing)
{
    const ReadCase& c = GetParam();
    c.make(File());
    // One template under other names is there beforehand, so a count of 1 shows an untouched
    // library and 2 an added template, and the accepted files meet no clash.
    ASSERT_EQ(AddDeviceTemplate(library, TestWash("Other", "Wash")), 1);
    DeviceTemplateRecord working = TestWash("Working", "Copy");
    const DeviceTemplateRecord before = working;
    const int result = ImportDeviceTemplateFile(library, File(), working, Answers({}));
    if (c.accepted) {
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(library.templateCount, 2) << c.what;
        return;
    }
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(library.templateCount, 1) << c.what;
    // The whole record is compared, since a refused file must leave the dialog's editing copy as
    // it was down to the last byte.
    EXPECT_EQ(std::memcmp(&working, &before, sizeof working), 0) << c.what;
    EXPECT_EQ(TestTemplateBoxes::Lines(), std::vector<std::string>{"box:error:Erreur.\\nLecture de fichier."})
        << c.what;
    EXPECT_TRUE(asked.empty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Files, TemplateFileReadTest,
                         ::testing::Values(ReadCase{"whole", &MakeWhole, true},
                                           ReadCase{"ends early, the rest zero", &MakeShortRecord, true},
                                           ReadCase{"one byte too long", &MakeOneByteLong, false},
                                           ReadCase{"header cut", &MakeShortHeader, false},
                                           ReadCase{"a FIFO", &MakeFifo, false},
                                           ReadCase{"a folder", &MakeFolder, false},
                                           ReadCase{"missing", &MakeNothing, false}),
                         NameFromWhat());

TEST_F(TemplateFilesTest, FileEndingEarlyLeavesTheRestOfTheRecordZero)
{
    MakeShortRecord(File());
    DeviceTemplateRecord out;
    // With this fill, zeros after the cut can come from the reader alone and not from how the
    // record began.
    std::memset(&out, 0x5A, sizeof out);
    ASSERT_TRUE(ReadDeviceTemplateFile(File(), VERSION, out));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&out);
    EXPECT_STREQ(out.model, "Spot");
    EXPECT_TRUE(std::all_of(bytes + SHORT_RECORD_BYTES, bytes + sizeof out, [](uint8_t b) { return b == 0; }));
}

// Templates the library's checks refuse: refused before any name is compared or asked.
struct RefusedCase {
    const char* what;
    // Breaks one thing in an otherwise sound template, so the message can be traced to that one
    // change.
    void (*damage)(DeviceTemplateRecord& t);
    const char* box;
};

class TemplateImportRefusalTest : public TemplateFilesTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TemplateImportRefusalTest, DamagedTemplateGivesTheChecksMessageAndNoPrompt)
{
    const RefusedCase& c = GetParam();
    // The same names as a library template: a refusal must come before the rename loop.
    ASSERT_EQ(AddDeviceTemplate(library, TestWash("Acme", "Spot")), 1);
    DeviceTemplateRecord t = TestWash("Acme", "Spot");
    c.damage(t);
    WriteBytes(File(), BuiltFile(t));
    DeviceTemplateRecord working{};
    // The answers would free the pair, so an import that asked first would leave its questions in
    // asked and fail the test below.
    EXPECT_EQ(ImportDeviceTemplateFile(library, File(), working, Answers({"New", "Name"})), 0) << c.what;
    EXPECT_EQ(library.templateCount, 1) << c.what;
    EXPECT_TRUE(asked.empty()) << c.what;
    EXPECT_EQ(TestTemplateBoxes::Lines(), std::vector<std::string>{c.box}) << c.what;
}

// The first four cases share one message and the last has its own, so the table also pins down
// which complaint the library's check makes.
INSTANTIATE_TEST_SUITE_P(
    Damaged, TemplateImportRefusalTest,
    ::testing::Values(
        RefusedCase{"unterminated model", [](DeviceTemplateRecord& t) { std::memset(t.model, 'M', sizeof t.model); },
                    "box:warn:\\nPersonality invalide."},
        RefusedCase{"unterminated sub-function name",
                    [](DeviceTemplateRecord& t) {
                        // Fills the name to its last byte, leaving no zero to end it.
                        std::memset(t.parameters[3].subFunctionNames[0], 'S',
                                    sizeof t.parameters[3].subFunctionNames[0]);
                    },
                    "box:warn:\\nPersonality invalide."},
        RefusedCase{"kind 136", [](DeviceTemplateRecord& t) { t.parameters[0].kind = 136; },
                    "box:warn:\\nPersonality invalide."},
        RefusedCase{"home past the sub-functions",
                    [](DeviceTemplateRecord& t) { t.parameters[3].flags |= 5u << DEVPARAM_HOME_SUBFUNCTION_SHIFT; },
                    "box:warn:\\nPersonality invalide."},
        RefusedCase{"fine without its coarse", [](DeviceTemplateRecord& t) { t.parameters[1].flags = 0x106; },
                    "box:warn:\\nListe des param\xE8tres invalide."}),
    NameFromWhat());

TEST_F(TemplateFilesTest, ClashingNamesAskManufacturerThenModelUntilThePairIsFree)
{
    ASSERT_EQ(AddDeviceTemplate(library, TestWash("Acme", "Spot")), 1);
    // This second template is what makes a second round necessary: renaming Acme to Acme2 runs
    // into it.
    ASSERT_EQ(AddDeviceTemplate(library, TestWash("Acme2", "Spot")), 1);
    WriteBytes(File(), BuiltFile(TestWash("Acme", "Spot")));
    DeviceTemplateRecord working{};
    // The first answer keeps the pair taken ("Acme2 < Spot"); the second round frees it.
    EXPECT_EQ(ImportDeviceTemplateFile(library, File(), working, Answers({"Acme2", "Spot", "Acme2", "Spot 2"})), 1);
    // The third question shows Acme2, so each round starts from the names given in the round
    // before, not from those in the file. The model is asked again in the first round even though
    // its answer keeps it as Spot.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Rename Device Manufacturer|Acme\nCe nom existe d\xE9j\xE0.|Acme",
                         "Rename Device Model|Spot\nCe nom existe d\xE9j\xE0.|Spot",
                         "Rename Device Manufacturer|Acme2\nCe nom existe d\xE9j\xE0.|Acme2",
                         "Rename Device Model|Spot\nCe nom existe d\xE9j\xE0.|Spot",
                     }));
    // The import is added behind the two existing templates, so it is found at index 2.
    ASSERT_EQ(library.templateCount, 3);
    EXPECT_STREQ(library.templates[2].manufacturer, "Acme2");
    EXPECT_STREQ(library.templates[2].model, "Spot 2");
}

TEST_F(TemplateFilesTest, CancelAtEitherQuestionAddsNothing)
{
    ASSERT_EQ(AddDeviceTemplate(library, TestWash("Acme", "Spot")), 1);
    WriteBytes(File(), BuiltFile(TestWash("Acme", "Spot")));
    // The first list cancels at the manufacturer, the second accepts a manufacturer and cancels at
    // the model.
    for (const std::vector<std::string>& answers :
         {std::vector<std::string>{""}, std::vector<std::string>{"Acme2", ""}}) {
        // Without this the second import would start at a later answer, since the prompt picks
        // answers by the size of asked.
        asked.clear();
        DeviceTemplateRecord working{};
        EXPECT_EQ(ImportDeviceTemplateFile(library, File(), working, Answers(answers)), 0);
        // As many questions as answers means that nothing more was asked after the Cancel.
        EXPECT_EQ(asked.size(), answers.size());
        EXPECT_EQ(library.templateCount, 1);
    }
    // A Cancel is the operator's choice and not an error, so no box appears.
    EXPECT_TRUE(TestTemplateBoxes::Lines().empty());
}

TEST_F(TemplateFilesTest, ExportRefusesABadIndexAndKeepsAnOldFileWholeWhenTheWriteFails)
{
    ASSERT_EQ(AddDeviceTemplate(library, TestWash("Acme", "Spot")), 1);
    // With one template in the library, 1 is the first index past the end.
    EXPECT_EQ(ExportDeviceTemplateFile(library, File(), 1), 0);
    EXPECT_EQ(ExportDeviceTemplateFile(library, File(), -1), 0);
    // A refused index must stop the export before it creates anything at the path.
    EXPECT_FALSE(fs::exists(File()));
    // The folder does not exist, so the index passes and the write itself fails, giving the third
    // message.
    EXPECT_EQ(ExportDeviceTemplateFile(library, folder + "/missing/t.dvt", 0), 0);
    EXPECT_EQ(TestTemplateBoxes::Lines(), (std::vector<std::string>{"box:error:Erreur.\\nS\xE9lection de Template.",
                                                                    "box:error:Erreur.\\nS\xE9lection de Template.",
                                                                    "box:error:Erreur.\\nEcriture de fichier."}));
}

// A writer killed at any moment of an export leaves either the old file or the new one, whole.
TEST_F(TemplateFilesTest, ExportKilledAtAnyMomentLeavesAWholeFile)
{
    ASSERT_EQ(AddDeviceTemplate(library, TestWash("Acme", "Spot")), 1);
    ASSERT_EQ(AddDeviceTemplate(library, TestWash("Beam", "Wash")), 1);
    ASSERT_EQ(ExportDeviceTemplateFile(library, File(), 0), 1);
    const Bytes first = FileBytes(File());
    const Bytes second = BuiltFile(library.templates[1]);
    // Round n spins n * 997 times before the kill, from 0 up to 18943, so the kills land at
    // different points of the child's writing. Each round starts from whatever file the one before
    // left.
    for (int round = 0; round < 20; ++round) {
        // The child reports through this pipe after its first export, so the kill falls among
        // running exports and not before the loop has begun.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            for (int i = 0;; ++i) {
                // Alternates between the two templates, so each export replaces the file with
                // different contents. The loop has no end of its own; the parent's signal stops
                // it.
                ExportDeviceTemplateFile(library, File(), i % 2);
                if (i == 0 && write(ready[1], "r", 1) != 1)
                    _exit(1);
            }
        }
        // With the parent's write end closed, read returns 0 if the child dies early, and the
        // assertion fails instead of waiting forever.
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // A spread of moments inside the writes that follow.
        for (int spin = 0; spin < round * 997; ++spin)
            asm volatile("");
        // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up a write.
        kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child to be gone ensures that the file no longer changes while it is
        // read below.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const Bytes now = FileBytes(File());
        EXPECT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
    }
}

struct IdFileCase {
    const char* what;
    std::string bytes;
    bool accepted;
};

class PackedIdFileTest : public ::testing::TestWithParam<IdFileCase> {};

TEST_P(PackedIdFileTest, OnlyThisProgramsIdFileIsTaken)
{
    const IdFileCase& c = GetParam();
    EXPECT_EQ(CheckPackedTemplateIdFile(c.bytes.data(), c.bytes.size(), VERSION), c.accepted) << c.what;
}

// The sound file is 48 bytes long, so 80 spaces make 128 and are refused, while 79 make 127 and
// pass. Spaces after the second line do not matter, because the check looks no further than two
// lines. The one line case fails on its empty second line.
INSTANTIATE_TEST_SUITE_P(
    IdFiles, PackedIdFileTest,
    ::testing::Values(
        IdFileCase{"sound", "Brevantor_Packed_Device_Personalities\r\n4.3.5.1\r\n", true},
        IdFileCase{"no last CR LF", "Brevantor_Packed_Device_Personalities\r\n4.3.5.1", true},
        IdFileCase{"first line in other case", "brevantor_packed_device_personalities\r\n4.3.5.1\r\n", false},
        IdFileCase{"another version", "Brevantor_Packed_Device_Personalities\r\n4.3.5.0\r\n", false},
        IdFileCase{"LF only", "Brevantor_Packed_Device_Personalities\n4.3.5.1\n", false},
        IdFileCase{"one line", "Brevantor_Packed_Device_Personalities\r\n", false}, IdFileCase{"empty", "", false},
        IdFileCase{"128 bytes", "Brevantor_Packed_Device_Personalities\r\n4.3.5.1\r\n" + std::string(80, ' '), false},
        IdFileCase{"127 bytes", "Brevantor_Packed_Device_Personalities\r\n4.3.5.1\r\n" + std::string(79, ' '), true}),
    NameFromWhat());

// The identification file stands at index 1, where a test below changes its size. The extensions
// alternate in letter case, so a check that minded the case would count about half of the files
// and let 769 pass.
std::vector<PackedTemplateEntry> Archive(int dvtCount, uint64_t dvtSize = DEVICE_TEMPLATE_FILE_SIZE)
{
    std::vector<PackedTemplateEntry> entries{{"BrevantorPacDevTemplDir/", 0},
                                             {"BrevantorPacDevTemplDir/BrevantorPDTDirID.bin", 48}};
    for (int i = 0; i < dvtCount; ++i)
        entries.push_back({"BrevantorPacDevTemplDir/t" + std::to_string(i) + (i % 2 ? ".DVT" : ".dvt"), dvtSize});
    return entries;
}

TEST(PackedTemplateDirectory, LimitsRefuseTheArchiveWhole)
{
    EXPECT_TRUE(CheckPackedTemplateDirectory(Archive(768)));
    // 769 whole files come to about 120.2 million bytes, still under the 134217728 of the total
    // limit, so it is the count that refuses them.
    EXPECT_FALSE(CheckPackedTemplateDirectory(Archive(769)));
    // 204800 bytes is over a whole file's 156276, while three of them stay far below the total
    // limit.
    EXPECT_FALSE(CheckPackedTemplateDirectory(Archive(3, 200 * 1024)));
    std::vector<PackedTemplateEntry> longId = Archive(1);
    longId[1].size = 128;
    EXPECT_FALSE(CheckPackedTemplateDirectory(longId));
    std::vector<PackedTemplateEntry> huge = Archive(1);
    // This entry alone would just fit the limit, but the 156324 bytes declared before it leave too
    // little room. It lies outside the archive's folder and still counts.
    huge.push_back({"other/big.bin", (uint64_t(128) << 20)});
    EXPECT_FALSE(CheckPackedTemplateDirectory(huge));
    std::vector<PackedTemplateEntry> wrapping = Archive(1);
    // Added to the 156324 bytes before it, this size would wrap round to 156323 and look small, so
    // the check has to compare it with the room left.
    wrapping.push_back({"other/a", UINT64_MAX});
    EXPECT_FALSE(CheckPackedTemplateDirectory(wrapping));
}

}  // namespace
