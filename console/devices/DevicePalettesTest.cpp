// The palette table's operations, the rule of applying a palette to a device, and the .dvp file:
// its bytes, the reader's refusals, the import's renaming and the export's atomic write.
#include "console/devices/DevicePalettes.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Both the builder of test files and the reader get this text, so headers match unless a case
// alters them. Its 7 characters lie below the 15 that a header keeps.
constexpr const char* VERSION = "4.3.5.1";

Bytes FileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which then differs from any expected
    // file content.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds a record with zeros in the fields not given here, so whole records can be compared with
// memcmp. The name is cut to its field, but the entry list is not bounded and must hold at most 64
// pairs.
DevicePaletteRecord Palette(const char* name, int32_t family, std::vector<std::pair<uint8_t, uint8_t>> entries)
{
    DevicePaletteRecord p{};
    std::snprintf(p.paletteName, sizeof p.paletteName, "%s", name);
    p.family = family;
    p.entryCount = static_cast<int32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        p.entryKind[i] = entries[i].first;
        p.entryValue[i] = entries[i].second;
    }
    return p;
}

// A .dvp file's bytes as an independent builder lays them out: text at 0, version at 32, record at 48.
Bytes BuiltFile(const DevicePaletteRecord& p, const char* text = DEVICE_PALETTE_FILE_TEXT,
                const char* version = VERSION)
{
    // The size and offsets are plain numbers and not taken from the structs, so a change in the
    // struct layout shows up as a difference: 32 + 16 bytes of header, then 300 of record.
    Bytes bytes(348, 0);
    std::memcpy(bytes.data(), text, std::min<size_t>(std::strlen(text), 32));
    std::memcpy(bytes.data() + 32, version, std::min<size_t>(std::strlen(version), 16));
    std::memcpy(bytes.data() + 48, &p, sizeof p);
    return bytes;
}

// Pair j becomes parameter j with its kind and address. Universe and addresses are stored
// unchecked, which lets the tests pass values past the frame; the number of pairs must fit the
// record's arrays.
LiveDeviceRecord Device(uint16_t universe, std::vector<std::pair<uint8_t, uint16_t>> kindsAtAddresses)
{
    LiveDeviceRecord d{};
    d.channel = 1;
    d.universe = universe;
    d.parameterCount = static_cast<uint8_t>(kindsAtAddresses.size());
    for (size_t j = 0; j < kindsAtAddresses.size(); ++j) {
        d.parameters[j].kind = kindsAtAddresses[j].first;
        d.addresses[j] = kindsAtAddresses[j].second;
    }
    return d;
}

// Gives each test a show with a full-size table of zeroed records, of which only record 0 is in
// use, and a temporary folder of its own. The callbacks it hands out log into boxes and asked, so
// a test can check which messages and prompts appeared and in what order.
class DevicePalettesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitShowObject(&show);
        // The table has its full size from the start, because the show holds a bare pointer into
        // the vector and an append writes straight to the slot. Resizing block later would leave
        // that pointer dangling.
        block.assign(MAX_DEVICE_PALETTES, DevicePaletteRecord{});
        show.palettes = block.data();
        show.paletteCount = 1;
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/palettes-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string File(const char* name = "p.dvp") const { return folder + "/" + name; }
    void AddNamed(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The name follows the index the record will get: with only record 0 in use the first
            // is P1 at index 1.
            const std::string name = "P" + std::to_string(show.paletteCount);
            // A failed ASSERT leaves only this helper, not the test that called it.
            ASSERT_GE(AppendDevicePalette(show, Palette(name.c_str(), 1, {{2, 10}})), 1);
        }
    }
    PaletteErrorBox Boxes()
    {
        return [this](const char* text) { boxes.push_back(text); };
    }
    // The prompt as the operator answers it: each call takes the next answer (empty: Cancel).
    PaletteRenamePrompt Answers(std::vector<std::string> answers)
    {
        // The next answer is picked by the length of asked, which covers the whole test and not
        // one import. A test that imports a second time with new answers has to clear asked first.
        return [this, answers = std::move(answers)](const char* caption, const char* message, char* name, size_t size) {
            asked.push_back(std::string(caption) + "|" + message + "|" + name);
            // Running out of answers counts as Cancel too, so Answers({}) cancels at the first
            // prompt and a rename loop cannot run on forever.
            if (asked.size() > answers.size() || answers[asked.size() - 1].empty())
                return false;
            std::snprintf(name, size, "%s", answers[asked.size() - 1].c_str());
            return true;
        };
    }

    ShowObject show;
    std::vector<DevicePaletteRecord> block;
    std::string folder;
    std::vector<std::string> boxes;
    std::vector<std::string> asked;
};

TEST_F(DevicePalettesTest, TheTableTakes1023PalettesAndRefusesTheNextUnchanged)
{
    // i serves as both the count before the append and the index expected from it. The repeated
    // name shows that the append itself does not look for duplicates.
    for (int i = 1; i < MAX_DEVICE_PALETTES; ++i)
        ASSERT_EQ(AppendDevicePalette(show, Palette("x", 1, {{2, 1}})), i);
    // The appends above have set the flag; clearing it lets the check below show that a refused
    // append does not mark the show.
    show.modified = 0;
    EXPECT_EQ(AppendDevicePalette(show, Palette("y", 1, {})), -1);
    EXPECT_EQ(show.paletteCount, MAX_DEVICE_PALETTES);
    EXPECT_EQ(show.modified.load(), 0);
    EXPECT_STREQ(show.palettes[MAX_DEVICE_PALETTES - 1].paletteName, "x");
}

TEST_F(DevicePalettesTest, RemovingMovesTheLaterRecordsDownAndZeroesTheLastSlot)
{
    AddNamed(7);  // indexes 1..7, count 8
    ASSERT_EQ(show.paletteCount, 8);
    // Records 6 and 7 move to 5 and 6, which frees slot 7. The names tell the moved records apart.
    ASSERT_EQ(RemoveDevicePalette(show, 5), 1);
    EXPECT_EQ(show.paletteCount, 7);
    EXPECT_STREQ(show.palettes[5].paletteName, "P6");
    EXPECT_STREQ(show.palettes[6].paletteName, "P7");
    const DevicePaletteRecord zero{};
    EXPECT_EQ(std::memcmp(&show.palettes[7], &zero, sizeof zero), 0);
    // The last one: nothing moves, its slot is zeroed.
    ASSERT_EQ(RemoveDevicePalette(show, 6), 1);
    EXPECT_EQ(std::memcmp(&show.palettes[6], &zero, sizeof zero), 0);
    EXPECT_EQ(show.paletteCount, 6);
}

TEST_F(DevicePalettesTest, RecordZeroAndIndexesPastTheCountAreNeverChanged)
{
    // The count is now 3, so 1 and 2 can be edited, 3 is the first index past the end and 4096
    // lies beyond the table itself.
    AddNamed(2);
    show.modified = 0;
    const DevicePaletteRecord other = Palette("other", 2, {});
    // Holds a recognisable name, so a failed get that wrote to its output would be noticed.
    DevicePaletteRecord out = Palette("untouched", 0, {});
    for (int index : {0, -1, 3, 4096}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ReplaceDevicePalette(show, index, other), 0);
        EXPECT_EQ(RemoveDevicePalette(show, index), 0);
    }
    EXPECT_EQ(GetDevicePalette(show, 3, out), 0);
    EXPECT_STREQ(out.paletteName, "untouched");
    EXPECT_EQ(GetDevicePalette(show, 0, out), 1);
    EXPECT_STREQ(out.paletteName, "");
    EXPECT_EQ(show.paletteCount, 3);
    EXPECT_EQ(show.modified.load(), 0);
    // The same record is accepted at a valid index, which shows that the refusals above came from
    // the index and not from the record.
    ASSERT_EQ(ReplaceDevicePalette(show, 2, other), 1);
    EXPECT_EQ(show.modified.load(), 1);
    EXPECT_STREQ(show.palettes[2].paletteName, "other");
}

TEST_F(DevicePalettesTest, ACountOutsideItsBoundsIsReadAsTheNearestBound)
{
    // The stored values 0 and -5 read as 1, and 5000 reads as MAX_DEVICE_PALETTES.
    for (int32_t stored : {0, -5, 5000}) {
        SCOPED_TRACE(stored);
        show.paletteCount = stored;
        const int bounded = BoundedPaletteCount(show);
        EXPECT_GE(bounded, 1);
        EXPECT_LE(bounded, MAX_DEVICE_PALETTES);
        DevicePaletteRecord out;
        // With 5000 stored, an unbounded count would let this index through and the copy would
        // read past the block.
        EXPECT_EQ(GetDevicePalette(show, MAX_DEVICE_PALETTES, out), 0);
    }
    show.paletteCount = 0;
    // Index 1 and not 0: a stored count of 0 must not let the append overwrite record 0.
    EXPECT_EQ(AppendDevicePalette(show, Palette("first", 1, {})), 1);
}

TEST(ApplyPalette, WritesEachEntryIntoEveryParameterOfItsKindAndNothingElse)
{
    struct Row {
        const char* what;
        DevicePaletteRecord palette;
        LiveDeviceRecord device;
        std::vector<std::pair<int, uint8_t>> changed;  // frame index, value
    };
    DevicePaletteRecord bounded = Palette("b", 2, {{4, 200}});
    // Only entry 0 has a kind; entries 1 to 63 have kind 0 and write nothing, so a single output
    // may change.
    bounded.entryCount = 200;  // as a damaged show may hold it
    bounded.entryAux[63] = 0;
    // Expected indexes are universe * 512 + address, as in 512 + 10 = 522 and 512 + 30 = 542. In
    // KindPastTheTable the device itself carries kinds 200 and 0, so a match exists and only the
    // check of the kind keeps the frame as it was.
    const Row rows[] = {
        {"RedAndGreen",
         Palette("p", 2, {{4, 255}, {6, 128}}),
         Device(0, {{2, 0}, {4, 1}, {6, 2}, {8, 3}}),
         {{1, 255}, {2, 128}}},
        {"TwoDimmers", Palette("p", 1, {{2, 77}}), Device(1, {{2, 10}, {4, 11}, {2, 30}}), {{522, 77}, {542, 77}}},
        {"LaterEntryWins", Palette("p", 2, {{4, 1}, {4, 9}}), Device(0, {{4, 5}}), {{5, 9}}},
        {"KindsTheDeviceLacks", Palette("p", 3, {{23, 9}}), Device(0, {{2, 0}, {4, 1}}), {}},
        {"BoundedToSixtyFourEntries", bounded, Device(0, {{4, 7}}), {{7, 200}}},
        {"KindPastTheTable", Palette("p", 2, {{200, 9}, {0, 5}}), Device(0, {{200, 3}, {0, 4}}), {}},
        {"AddressPastTheUniverse", Palette("p", 2, {{4, 9}}), Device(0, {{4, 512}, {4, 511}}), {{511, 9}}},
        {"UniversePastTheFrame", Palette("p", 2, {{4, 9}}), Device(2, {{4, 1}}), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The fill of 33 is a value that no row writes, so a stray write shows up even if it
        // stores 0. Comparing whole frames checks the outputs that must stay as well as those that
        // change.
        std::vector<uint8_t> frame(DEVICE_OUTPUTS, 33);
        ApplyPaletteToDevice(row.palette, row.device, frame.data());
        std::vector<uint8_t> expected(DEVICE_OUTPUTS, 33);
        for (const auto& [index, value] : row.changed)
            expected[index] = value;
        EXPECT_EQ(frame, expected);
    }
}

TEST_F(DevicePalettesTest, ExportWritesTheBuildersBytesAndImportTakesThemBackRenamed)
{
    DevicePaletteRecord sunset = Palette("Sunset", 2, {{4, 255}, {6, 100}, {8, 0}, {12, 200}});
    // The colour options and the entryAux bytes are set to nonzero values so that the round trip
    // covers them along with kinds and values.
    sunset.colorOptions = 0x481 | (3 << 16);
    for (int i = 0; i < 4; ++i)
        sunset.entryAux[i] = 17;
    ASSERT_EQ(AppendDevicePalette(show, sunset), 1);
    ASSERT_EQ(ExportDevicePalette(show, 1, File(), VERSION, Boxes()), 1);
    EXPECT_EQ(fs::file_size(File()), 348u);
    // Compared with independently built bytes, so an error shared by this program's writer and
    // reader cannot cancel itself out.
    EXPECT_EQ(FileBytes(File()), BuiltFile(sunset));

    // The same name asks again, Cancel adds nothing.
    EXPECT_EQ(ImportDevicePalette(show, File(), VERSION, Answers({"Sunset", ""}), Boxes()), 0);
    // The first answer repeats the clashing name, so the loop asks again with the same text; the
    // empty second answer is the Cancel.
    EXPECT_EQ(asked, (std::vector<std::string>{"Rename Palette|Sunset\nCe nom existe d\xE9j\xE0.|Sunset",
                                               "Rename Palette|Sunset\nCe nom existe d\xE9j\xE0.|Sunset"}));
    EXPECT_EQ(show.paletteCount, 2);
    // Without this the first prompt of the next import would be the third entry in asked, past its
    // two answers, and would count as Cancel.
    asked.clear();
    EXPECT_EQ(ImportDevicePalette(show, File(), VERSION, Answers({"Sunset", "Sunset 2"}), Boxes()), 2);
    EXPECT_EQ(asked.size(), 2u);
    DevicePaletteRecord renamed = sunset;
    // The whole field is zeroed before the new name is set, so the memcmp below also covers the
    // bytes behind the name's terminator.
    std::memset(renamed.paletteName, 0, sizeof renamed.paletteName);
    std::strcpy(renamed.paletteName, "Sunset 2");
    EXPECT_EQ(std::memcmp(&show.palettes[2], &renamed, sizeof renamed), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DevicePalettesTest, ExportRefusesRecordZeroAndIndexesPastTheCount)
{
    AddNamed(1);
    // With one palette added the count is 2, so index 2 is the first past the end.
    for (int index : {0, 2, -1})
        EXPECT_EQ(ExportDevicePalette(show, index, File(), VERSION, Boxes()), 0);
    // The index is valid here and the folder does not exist, so the failure comes from the write.
    // That is why the write error follows the three selection errors in boxes.
    EXPECT_EQ(ExportDevicePalette(show, 1, folder + "/missing/p.dvp", VERSION, Boxes()), 0);
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(boxes, (std::vector<std::string>{PALETTE_SELECTION_ERROR, PALETTE_SELECTION_ERROR,
                                               PALETTE_SELECTION_ERROR, PALETTE_WRITE_ERROR}));
}

TEST_F(DevicePalettesTest, ImportIntoAFullTableReportsTheCreateErrorAfterTheRenaming)
{
    // The file's name equals that of the first record AddNamed creates, so the prompt has to run
    // before the append finds the table full.
    WriteBytes(File(), BuiltFile(Palette("P1", 1, {{2, 5}})));
    AddNamed(MAX_DEVICE_PALETTES - 1);
    EXPECT_EQ(ImportDevicePalette(show, File(), VERSION, Answers({"Fresh"}), Boxes()), 0);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(boxes, (std::vector<std::string>{PALETTE_CREATE_ERROR}));
    EXPECT_EQ(show.paletteCount, MAX_DEVICE_PALETTES);
}

// One way to alter the bytes of a sound file, and whether the result must still be imported. The
// name in what becomes part of the test's name.
struct RefusalCase {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool accepted;
};

class DevicePaletteRefusalTest : public DevicePalettesTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DevicePaletteRefusalTest, AFileIsReadOnlyWhenWholeAndSoundAndOtherwiseChangesNothing)
{
    // Warm differs from the P1 in the table, so no prompt is due and Answers({}) does not decide
    // the result.
    Bytes bytes = BuiltFile(Palette("Warm", 2, {{4, 255}, {6, 120}}));
    GetParam().damage(bytes);
    WriteBytes(File(), bytes);
    AddNamed(1);
    // Three records: 0, the added palette, and the free slot 2 where an accepted import would go.
    // A refused file must leave that slot untouched too.
    const std::vector<DevicePaletteRecord> before(block.begin(), block.begin() + 3);
    const int result = ImportDevicePalette(show, File(), VERSION, Answers({}), Boxes());
    if (GetParam().accepted) {
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(boxes.empty());
        return;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Erreur.\nLecture de fichier."}));
    EXPECT_EQ(show.paletteCount, 2);
    EXPECT_EQ(std::memcmp(before.data(), block.data(), before.size() * sizeof(DevicePaletteRecord)), 0);
}

// Overwrites bytes in place from offset on without growing the vector, so offset plus the number
// of values must stay within it.
Bytes& At(Bytes& b, size_t offset, std::initializer_list<uint8_t> values)
{
    std::copy(values.begin(), values.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    return b;
}

// Offsets are counted from the record's start at 48: the name at 0, the family at 32, the entry
// count at 40 and the entry kinds from 44. ShortRestZero keeps 94 bytes, the header and the record
// up to its two used kinds, and so reads its values as 0. The last lambda turns what into the test
// name, so each must be unique and made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Files, DevicePaletteRefusalTest,
                         ::testing::Values(RefusalCase{"Whole", [](Bytes&) {}, true},
                                           RefusalCase{"HeaderInOtherCase", [](Bytes& b) { b[0] = 'b'; }, true},
                                           RefusalCase{"ShortRestZero", [](Bytes& b) { b.resize(48 + 44 + 2); }, true},
                                           RefusalCase{"EntryCount65",
                                                       [](Bytes& b) {
                                                           // Low byte first, this is the 32-bit count 65, one
                                                           // more than a record holds.
                                                           At(b, 48 + 40, {65, 0, 0, 0});
                                                       },
                                                       false},
                                           RefusalCase{"NegativeEntryCount",
                                                       [](Bytes& b) {
                                                           // Four bytes of 0xFF are -1 as a signed count.
                                                           At(b, 48 + 40, {0xFF, 0xFF, 0xFF, 0xFF});
                                                       },
                                                       false},
                                           RefusalCase{"Kind136", [](Bytes& b) { b[48 + 44] = 136; }, false},
                                           RefusalCase{"SixteenBitKind49", [](Bytes& b) { b[48 + 45] = 49; }, false},
                                           RefusalCase{"Family10",
                                                       [](Bytes& b) {
                                                           // One past the highest single family; 255 is the
                                                           // only larger value accepted.
                                                           At(b, 48 + 32, {10, 0, 0, 0});
                                                       },
                                                       false},
                                           RefusalCase{"FamilyNone",
                                                       [](Bytes& b) {
                                                           At(b, 48 + 32, {0, 0, 0, 0});
                                                       },
                                                       false},
                                           RefusalCase{"UnterminatedName",
                                                       [](Bytes& b) { std::memset(&b[48], 'x', 32); }, false},
                                           RefusalCase{"OneBytePast", [](Bytes& b) { b.push_back(0); }, false},
                                           RefusalCase{"HeaderOnlyHalf", [](Bytes& b) { b.resize(40); }, false},
                                           RefusalCase{"OtherVersion", [](Bytes& b) { b[32] = '5'; }, false},
                                           RefusalCase{"OtherText", [](Bytes& b) { b[10] = 'X'; }, false}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.what; });

TEST_F(DevicePalettesTest, AFifoADirectoryAndAMissingFileAreRefusedWithoutBlocking)
{
    const std::string fifo = File("fifo.dvp");
    // With no writer on the FIFO, a plain blocking open for reading would wait forever, and the
    // test would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(File("dir.dvp"));
    for (const std::string& path : {fifo, File("dir.dvp"), File("none.dvp")})
        EXPECT_EQ(ImportDevicePalette(show, path, VERSION, Answers({}), Boxes()), -1) << path;
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(show.paletteCount, 1);
}

TEST_F(DevicePalettesTest, EntriesPastTheCountOfAFileAreZeroed)
{
    DevicePaletteRecord p = Palette("Lit", 1, {{2, 9}});
    // The count is 1, so indexes 5 and 7 lie past it; together with the reserved byte they are
    // leftovers the reader has to clear.
    p.entryKind[5] = 4;
    p.entryValue[5] = 200;
    p.entryAux[7] = 1;
    p.reserved[3] = 8;
    WriteBytes(File(), BuiltFile(p));
    DevicePaletteRecord out;
    ASSERT_TRUE(ReadDevicePaletteFile(File(), VERSION, out));
    // Built without the leftovers, so the memcmp over the whole record finds any byte that
    // survived the reading.
    const DevicePaletteRecord expected = Palette("Lit", 1, {{2, 9}});
    EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
}

// A writer killed at any moment of an export leaves either the old file or the new one, whole.
TEST_F(DevicePalettesTest, ExportKilledAtAnyMomentLeavesAWholeFile)
{
    ASSERT_EQ(AppendDevicePalette(show, Palette("One", 1, {{2, 1}})), 1);
    ASSERT_EQ(AppendDevicePalette(show, Palette("Two", 2, {{4, 2}})), 2);
    // Puts a whole file in place before the first round, so a kill during an export has an old
    // file to leave behind. The empty braces pass an empty error box.
    ASSERT_EQ(ExportDevicePalette(show, 1, File(), VERSION, {}), 1);
    const Bytes first = FileBytes(File());
    const Bytes second = BuiltFile(show.palettes[2]);
    for (int round = 0; round < 20; ++round) {
        // The child reports through this pipe after its first export, so the parent kills it while
        // it is in its export loop and not before it has started.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            for (int i = 0;; ++i) {
                // Alternates between palettes 1 and 2, so successive exports replace the file with
                // different content. The loop has no end of its own; the child runs until the
                // parent kills it.
                ExportDevicePalette(show, 1 + i % 2, File(), VERSION, {});
                if (i == 0 && write(ready[1], "r", 1) != 1)
                    _exit(1);
            }
        }
        // The parent drops its own writing end, so if the child dies before reporting, read
        // returns 0 and the ASSERT fails instead of waiting forever.
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // Waits 997 more turns in each round, from 0 up to 18943, so that the kill falls at
        // different points of an export. The empty asm keeps the compiler from removing the loop.
        for (int spin = 0; spin < round * 997; ++spin)
            asm volatile("");
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so nothing can replace the file while it is read below.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const Bytes now = FileBytes(File());
        // A torn or partly written file would equal neither of the two contents.
        EXPECT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
    }
}

}  // namespace
