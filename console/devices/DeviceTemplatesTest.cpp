// The device template library: its file on disk (missing, sound, damaged, refused, killed while
// written), the door every template enters by, the sort and name rules and the parameter checks.
#include "console/devices/DeviceTemplates.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "console/devices/testsupport/TemplateLibraryFixture.h"
#include "console/records/ShowObject.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* VERSION = TEST_TEMPLATE_VERSION;
constexpr std::size_t TEMPLATE_BYTES = sizeof(DeviceTemplateRecord);

// The boxes as Panelkit reports them in test mode: "box:<kind>:<text>", line breaks as \n.
std::vector<std::string>& Boxes()
{
    // Tests compare the whole list, so an extra box fails them just as a missing one does.
    return TestTemplateBoxes::Lines();
}

// The caller passes a zeroed parameter: strncpy leaves the last byte of the name alone, and that
// zero is the terminator. The kind indexes the table and must be below 136.
void SetParameter(DeviceParameterRecord& p, uint8_t kind, uint32_t flags)
{
    p.kind = kind;
    std::strncpy(p.name, ParameterKindTable[kind].name, sizeof p.name - 1);
    // Given by the caller instead of taken from the table, whose row for Pan is 8-bit (0x106)
    // while the spot needs the coarse form 0x806.
    p.flags = flags;
    p.maxValue = 255;
    p.family = ParameterKindTable[kind].family;
}

// A spot: dimmer, 16-bit pan and tilt, a gobo wheel with three sub-functions (home: the second).
DeviceTemplateRecord Spot(const char* manufacturer, const char* model)
{
    // Zeroing terminates the names copied below and makes the unused parameter slots pass the text
    // checks too.
    DeviceTemplateRecord t{};
    std::strncpy(t.manufacturer, manufacturer, sizeof t.manufacturer - 1);
    std::strncpy(t.model, model, sizeof t.model - 1);
    t.parameterCount = 6;
    SetParameter(t.parameters[0], PARAM_KIND_DIMMER, 0x105);
    // Kinds 48/49 and 50/51 form two valid pairs: the kind rises by one, and 0x806 and 0x406 share
    // their low mode bits.
    SetParameter(t.parameters[1], PARAM_KIND_PAN, 0x806);
    SetParameter(t.parameters[2], PARAM_KIND_PAN_FINE, 0x406);
    SetParameter(t.parameters[3], PARAM_KIND_TILT, 0x806);
    SetParameter(t.parameters[4], PARAM_KIND_TILT_FINE, 0x406);
    SetParameter(t.parameters[5], 23, 0x10A);  // Gobos1 Select
    DeviceParameterRecord& gobo = t.parameters[5];
    gobo.subFunctionCount = 3;
    for (int k = 0; k < 3; ++k) {
        gobo.subFunctionValues[k] = static_cast<uint8_t>(k * 20);
        std::snprintf(gobo.subFunctionNames[k], sizeof gobo.subFunctionNames[k], "Gobo %d", k);
    }
    // Marks sub-function 1. Later cases OR 2 or 3 into the same bits, which gives 3 and so points
    // past the three sub-functions.
    gobo.flags |= 1u << DEVPARAM_HOME_SUBFUNCTION_SHIFT;
    return t;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    // A file that cannot be opened yields an empty vector, so a test sees a wrong size instead of
    // an exception.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncating matters for the shortened files: no old tail may remain behind the new bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class TemplateLibraryTest : public TemplateLibraryFixture {
protected:
    // The name is spelled out instead of taken from the header's constant, so a changed file name
    // is noticed here.
    std::string Path() const { return folder + "/DeviceTemplate.bin"; }

    // The library file of the given templates, as a write of this version makes it.
    std::vector<uint8_t> LibraryFile(int count)
    {
        // Setting the count back is enough to start over, because an add overwrites its whole
        // slot. The library stays filled with the new templates afterwards.
        library.templateCount = 0;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(AddDeviceTemplate(library, Spot("Maker", ("Model " + std::to_string(i)).c_str())), 1);
        EXPECT_EQ(WriteDeviceTemplateLibrary(library), 1);
        return FileBytes(Path());
    }
};

TEST_F(TemplateLibraryTest, NoFileLeavesAnEmptyLibraryWithoutABoxAndAWriteGivesAnEmptyLibraryFile)
{
    // A stale count, so the 0 below must come from the load.
    library.templateCount = 5;
    LoadDeviceTemplateLibrary(library);
    EXPECT_EQ(library.templateCount, 0);
    EXPECT_TRUE(Boxes().empty());
    fs::create_directory(Path());
    LoadDeviceTemplateLibrary(library);
    EXPECT_TRUE(Boxes().empty()) << "a folder in the file's place is no library either";
    // The folder has to go, or the write could not put its file under that name.
    fs::remove(Path());

    ASSERT_EQ(WriteDeviceTemplateLibrary(library), 1);
    const std::vector<uint8_t> bytes = FileBytes(Path());
    // Fatal, because the lines below index into these bytes.
    ASSERT_EQ(bytes.size(), 84u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[0]), "Brevantor_Devices_Library");
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[32]), VERSION);
    SystemTime written;
    // Copied out, as the byte buffer promises no alignment for a SystemTime.
    std::memcpy(&written, &bytes[64], sizeof written);
    EXPECT_EQ(std::memcmp(&written, &library.lastWriteTime, sizeof written), 0);
    EXPECT_GE(written.year, 2024);
    // Starts at a value the file must not hold, so the 0 is known to have been read.
    int32_t count = -1;
    std::memcpy(&count, &bytes[80], 4);
    EXPECT_EQ(count, 0);
    // A missing file is no refusal, so the first write finds nothing to keep.
    EXPECT_FALSE(fs::exists(Path() + ".refused"));
}

TEST_F(TemplateLibraryTest, AFullLibraryWritesAndLoadsBackByteIdenticalAndRefusesTheNextTemplate)
{
    // Fills all 768 slots, so the load that follows has no slot left to zero and its last chunk
    // ends exactly at the block's end.
    const std::vector<uint8_t> written = LibraryFile(MAX_DEVICE_TEMPLATES);
    ASSERT_EQ(written.size(), 84u + MAX_DEVICE_TEMPLATES * TEMPLATE_BYTES);
    // Taken before the load, which sets lastWriteTime anew from the file.
    const SystemTime time = library.lastWriteTime;

    EXPECT_EQ(AddDeviceTemplate(library, Spot("Late", "One")), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"box:error:Erreur.\\nAjout de Device Template."});
    EXPECT_EQ(library.templateCount, MAX_DEVICE_TEMPLATES);

    LoadDeviceTemplateLibrary(library);
    ASSERT_EQ(library.templateCount, MAX_DEVICE_TEMPLATES);
    EXPECT_EQ(std::memcmp(&library.lastWriteTime, &time, sizeof time), 0);
    // Skips the 84 header bytes and compares the slots with the records as they stood in the file.
    EXPECT_EQ(std::memcmp(library.templates, written.data() + 84, written.size() - 84), 0);
    ASSERT_EQ(WriteDeviceTemplateLibrary(library), 1);
    const std::vector<uint8_t> again = FileBytes(Path());
    ASSERT_EQ(again.size(), written.size());
    // Bytes 0 to 63 are the text and the version, and the count starts at 80; the 16 bytes between
    // hold the write time, which may differ.
    EXPECT_EQ(std::memcmp(again.data(), written.data(), 64), 0);
    EXPECT_EQ(std::memcmp(again.data() + 80, written.data() + 80, written.size() - 80), 0)
        << "all but the write time the same";
    // Still the one box from the refused add: the load and the second write showed none.
    EXPECT_EQ(Boxes().size(), 1u);
}

// A damaged or foreign file: the load error, an empty library, the file untouched; the first write
// after keeps it beside the new library.
struct DamageCase {
    const char* name;
    // A plain function pointer; the lambdas below convert to it because they capture nothing.
    void (*damage)(std::vector<uint8_t>& file);
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

void SetCount(std::vector<uint8_t>& file, int32_t count)
{
    // Offset 80 is the header's count, stored in the machine's own byte order because the header
    // is written raw.
    std::memcpy(&file[80], &count, 4);
}

DeviceTemplateRecord& Record(std::vector<uint8_t>& file, int i)
{
    // Points into the vector, so the reference ends with the next resize. The index is not
    // checked: a file of three records allows 0 to 2.
    return *reinterpret_cast<DeviceTemplateRecord*>(&file[84 + i * TEMPLATE_BYTES]);
}

class DamagedLibrary : public TemplateLibraryTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedLibrary, IsRefusedWithTheLoadErrorAndKeptBesideTheNextWrite)
{
    std::vector<uint8_t> file = LibraryFile(3);
    GetParam().damage(file);
    WriteBytes(Path(), file);
    // Not 0, so the empty library below must be the work of the refusal.
    library.templateCount = 2;

    LoadDeviceTemplateLibrary(library);
    EXPECT_EQ(library.templateCount, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"box:error:Erreur.\\nChargement Dmx Device Template Library."});
    // The load itself keeps nothing aside and changes nothing on disk; that waits for the next
    // write.
    EXPECT_EQ(FileBytes(Path()), file) << "the refused file stays untouched";

    ASSERT_EQ(AddDeviceTemplate(library, Spot("After", "Refusal")), 1);
    ASSERT_EQ(WriteDeviceTemplateLibrary(library), 1);
    // The kept file must hold the damaged bytes exactly, while the library file has the new
    // template alone.
    EXPECT_EQ(FileBytes(Path() + ".refused"), file);
    EXPECT_EQ(FileBytes(Path()).size(), 84u + TEMPLATE_BYTES);
    // Only the first write keeps it: a later write replaces the library alone.
    fs::remove(Path() + ".refused");
    ASSERT_EQ(WriteDeviceTemplateLibrary(library), 1);
    EXPECT_FALSE(fs::exists(Path() + ".refused"));
}

// Each case changes one thing in a sound file of three templates: first the header, then the
// length, then single records. A count of 2 is refused although three records follow, because the
// size must match exactly. Cut to 40 bytes, the file cannot even fill the header. In
// HomeNamesNoSubFunction the marked 1 becomes 3, one past the last of three. FineWithoutCoarse
// makes pan 8-bit, which leaves the fine parameter behind it without a partner.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedLibrary,
    ::testing::Values(
        DamageCase{"AnotherVersion", [](std::vector<uint8_t>& f) { std::memcpy(&f[32], "4.3.5.2", 7); }},
        DamageCase{"LongerVersion", [](std::vector<uint8_t>& f) { std::memcpy(&f[32], "4.3.5.10", 8); }},
        DamageCase{"AnotherText", [](std::vector<uint8_t>& f) { f[0] = 'b'; }},
        DamageCase{"CountMinusOne", [](std::vector<uint8_t>& f) { SetCount(f, -1); }},
        DamageCase{"Count769", [](std::vector<uint8_t>& f) { SetCount(f, 769); }},
        DamageCase{"CountAboveTheRecords", [](std::vector<uint8_t>& f) { SetCount(f, 4); }},
        DamageCase{"CountBelowTheRecords", [](std::vector<uint8_t>& f) { SetCount(f, 2); }},
        DamageCase{"CutTail", [](std::vector<uint8_t>& f) { f.resize(f.size() - 100); }},
        DamageCase{"HeaderOnlyHalf", [](std::vector<uint8_t>& f) { f.resize(40); }},
        DamageCase{"ParameterCount65", [](std::vector<uint8_t>& f) { Record(f, 1).parameterCount = 65; }},
        DamageCase{"ParameterCount0", [](std::vector<uint8_t>& f) { Record(f, 1).parameterCount = 0; }},
        DamageCase{"Kind136", [](std::vector<uint8_t>& f) { Record(f, 2).parameters[0].kind = 136; }},
        DamageCase{"SubFunctions97", [](std::vector<uint8_t>& f) { Record(f, 0).parameters[5].subFunctionCount = 97; }},
        DamageCase{"HomeNamesNoSubFunction",
                   [](std::vector<uint8_t>& f) { Record(f, 0).parameters[5].flags |= 3u << 24; }},
        DamageCase{"UnterminatedManufacturer",
                   [](std::vector<uint8_t>& f) { std::memset(Record(f, 1).manufacturer, 'M', 32); }},
        DamageCase{"UnterminatedModel", [](std::vector<uint8_t>& f) { std::memset(Record(f, 2).model, 'x', 32); }},
        DamageCase{"UnterminatedParameterName",
                   [](std::vector<uint8_t>& f) { std::memset(Record(f, 0).parameters[1].name, 'p', 27); }},
        DamageCase{
            "UnterminatedSubFunctionName",
            [](std::vector<uint8_t>& f) { std::memset(Record(f, 0).parameters[5].subFunctionNames[2], 's', 24); }},
        DamageCase{"FineWithoutCoarse", [](std::vector<uint8_t>& f) { Record(f, 0).parameters[1].flags = 0x106; }}));

TEST_F(TemplateLibraryTest, AWriteKilledMidwayLeavesTheOldFileByteIdentical)
{
    const std::vector<uint8_t> old = LibraryFile(2);
    // Fills the library to the top, so a write takes long enough to be caught midway and its size
    // differs clearly from the old file's.
    for (int i = 2; i < MAX_DEVICE_TEMPLATES; ++i)
        ASSERT_EQ(AddDeviceTemplate(library, Spot("Big", ("Model " + std::to_string(i)).c_str())), 1);
    // The child works on its own copy of the library; the two processes share just the folder.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes without end, so a temporary file keeps appearing, and the child never returns
        // into the test runner.
        for (;;)
            WriteDeviceTemplateLibrary(library);
    }
    // Killed once a temporary file of its write has appeared beside the library.
    bool seen = false;
    // Up to 20000 rounds of at least 500 microseconds, so the wait gives up after ten seconds or
    // somewhat more.
    for (int wait = 0; wait < 20000 && !seen; ++wait) {
        for (const auto& entry : fs::directory_iterator(folder))
            seen |= entry.path().filename().string().find(".tmp-") != std::string::npos;
        if (!seen)
            usleep(500);
    }
    // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up its write.
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is gone; before that, the file could still change under the
    // comparison.
    waitpid(child, &status, 0);
    EXPECT_TRUE(seen);
    const std::vector<uint8_t> now = FileBytes(Path());
    // Which of the two it is depends on timing, so both are accepted; a file of any other size
    // would be a partial write.
    EXPECT_TRUE(now == old || now.size() == 84u + MAX_DEVICE_TEMPLATES * TEMPLATE_BYTES)
        << "the library is either the old file or a whole new one";
    if (now.size() != old.size()) {
        // The child finished a whole write before the kill: the old file was replaced whole.
        LoadDeviceTemplateLibrary(library);
        // The right size alone does not prove a whole file, so the load checks its records as
        // well.
        EXPECT_EQ(library.templateCount, MAX_DEVICE_TEMPLATES);
    } else {
        EXPECT_EQ(now, old);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(TemplateLibraryTest, AFailedWriteReturnsZeroAfterSettingTheTimeAndTheCallersShowTheSaveError)
{
    // The folder does not exist, so the new file cannot be created and the write has to fail.
    library.path = folder + "/missing/DeviceTemplate.bin";
    EXPECT_EQ(WriteDeviceTemplateLibrary(library), 0);
    EXPECT_GE(library.lastWriteTime.year, 2024);
    // The bare write reports by its return value alone; the box below comes from the save that
    // wraps it.
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(SaveDeviceTemplateLibrary(library), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"box:error:Erreur.\\nSauvegarde Dmx Device Template Library."});
}

// --- the door: AddDeviceTemplate ---

struct AddCase {
    const char* name;
    // Applied to a sound spot, so the outcome hangs on this one change.
    void (*change)(DeviceTemplateRecord& t);
    const char* box;  // null: added
    // -1 where the refusal has no parameter to name, or where the template is added.
    int invalidIndex;
};

void PrintTo(const AddCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddTemplate : public TemplateLibraryTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddTemplate, RefusesWhatCannotBeAPersonality)
{
    DeviceTemplateRecord t = Spot("Acme", "Spot 575");
    GetParam().change(t);
    // Stays -1 unless the parameter list is what failed; a refusal for the template's shape leaves
    // the caller's index alone.
    int invalid = -1;
    const int added = AddDeviceTemplate(library, t, &invalid);
    if (!GetParam().box) {
        EXPECT_EQ(added, 1);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(library.templateCount, 1);
        // Stricter than the add itself, which accepts unterminated texts and terminates its copy;
        // the stored copy has to pass the load's check.
        EXPECT_TRUE(IsSoundDeviceTemplate(library.templates[0])) << "every text terminated";
        return;
    }
    EXPECT_EQ(added, 0);
    EXPECT_EQ(library.templateCount, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{GetParam().box});
    EXPECT_EQ(invalid, GetParam().invalidIndex);
}

// The doubled backslash is meant: the recorded lines spell a line break as a backslash and an n.
constexpr char INVALID[] = "box:warn:\\nPersonality invalide.";
// \xE8 is the Windows-1252 byte of the accented letter; the escape ends there because t is no
// hexadecimal digit.
constexpr char BAD_LIST[] = "box:warn:\\nListe des param\xE8tres invalide.";

// The cases split by which check refuses. HomeWithoutSubFunctions marks a home on the dimmer,
// which has no sub-functions. EmptyKind gets past the shape check, since 0 is below 136, and falls
// at the list check with index 5. EmptyParameterName falls there too, at the tilt parameter with
// index 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddTemplate,
    ::testing::Values(
        AddCase{"Sound", [](DeviceTemplateRecord&) {}, nullptr, -1},
        AddCase{"UnterminatedNamesAreTerminated",
                [](DeviceTemplateRecord& t) {
                    std::memset(t.model, 'm', sizeof t.model);
                    std::memset(t.parameters[5].subFunctionNames[1], 'g', 24);
                    // Parameter 40 lies beyond the six in use, yet its name must be terminated as
                    // well, because the load's check looks at all slots.
                    std::memset(t.parameters[40].name, 'u', 27);
                },
                nullptr, -1},
        AddCase{"EmptyManufacturer", [](DeviceTemplateRecord& t) { t.manufacturer[0] = 0; }, INVALID, -1},
        AddCase{"EmptyModel", [](DeviceTemplateRecord& t) { t.model[0] = 0; }, INVALID, -1},
        AddCase{"NoParameters", [](DeviceTemplateRecord& t) { t.parameterCount = 0; }, INVALID, -1},
        AddCase{"SixtyFiveParameters", [](DeviceTemplateRecord& t) { t.parameterCount = 65; }, INVALID, -1},
        AddCase{"Kind136", [](DeviceTemplateRecord& t) { t.parameters[5].kind = 136; }, INVALID, -1},
        AddCase{"NinetySevenSubFunctions", [](DeviceTemplateRecord& t) { t.parameters[5].subFunctionCount = 97; },
                INVALID, -1},
        AddCase{"HomeNamesNoSubFunction", [](DeviceTemplateRecord& t) { t.parameters[5].flags |= 2u << 24; }, INVALID,
                -1},
        AddCase{"HomeWithoutSubFunctions", [](DeviceTemplateRecord& t) { t.parameters[0].flags |= 1u << 24; }, INVALID,
                -1},
        AddCase{"EmptyParameterName", [](DeviceTemplateRecord& t) { t.parameters[3].name[0] = 0; }, BAD_LIST, 3},
        AddCase{"EmptyKind", [](DeviceTemplateRecord& t) { t.parameters[5].kind = 0; }, BAD_LIST, 5}));

// --- the parameter list ---

struct ParameterListCase {
    const char* name;
    std::vector<std::pair<uint8_t, uint32_t>> parameters;  // kind, flags
    int invalidIndex;                                      // -1: valid
};

void PrintTo(const ParameterListCase& c, std::ostream* os)
{
    *os << c.name;
}

// Needs no library or folder: the list check reads the record alone.
class ParameterList : public ::testing::TestWithParam<ParameterListCase> {};

TEST_P(ParameterList, ReportsTheFirstInvalidParameter)
{
    // Has no manufacturer or model, which this check does not look at.
    DeviceTemplateRecord t{};
    t.parameterCount = static_cast<uint8_t>(GetParam().parameters.size());
    for (std::size_t i = 0; i < GetParam().parameters.size(); ++i)
        SetParameter(t.parameters[i], GetParam().parameters[i].first, GetParam().parameters[i].second);
    // -1 stands for "not written", which is also how the cases mark a valid list, so one
    // comparison covers both outcomes.
    int invalid = -1;
    EXPECT_EQ(CheckParameterList(t, &invalid), GetParam().invalidIndex < 0 ? 1 : 0);
    EXPECT_EQ(invalid, GetParam().invalidIndex);
}

// The index shows which side of a pair is blamed. A coarse 48 followed by kind 51 fails at 0,
// because 49 was due; a fine 49 behind an 8-bit 48 fails at 1, because the first parameter is
// valid by itself. 0x805 against 0x406 differ in their low bits, 5 and 6, and fail at the coarse
// one. EmptyKindInTheMiddle has an empty name as well, since row 0 of the table has none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterList,
    ::testing::Values(ParameterListCase{"DimmerAndSixteenBitPan", {{2, 0x105}, {48, 0x806}, {49, 0x406}}, -1},
                      ParameterListCase{"CoarseLast", {{2, 0x105}, {48, 0x806}}, 1},
                      ParameterListCase{"FineFirst", {{49, 0x406}, {2, 0x105}}, 0},
                      ParameterListCase{"FineKindNotCoarsePlusOne", {{48, 0x806}, {51, 0x406}}, 0},
                      ParameterListCase{"CoarseFollowedByEightBit", {{48, 0x806}, {49, 0x106}}, 0},
                      ParameterListCase{"FineAfterEightBit", {{48, 0x106}, {49, 0x406}}, 1},
                      ParameterListCase{"HtpAgainstLtp", {{35, 0x805}, {36, 0x406}}, 0},
                      ParameterListCase{"FadeAgainstSnap", {{104, 0x80A}, {105, 0x406}}, 0},
                      ParameterListCase{"SnapBitsAlike", {{104, 0x80A}, {105, 0x40A}}, -1},
                      ParameterListCase{"EmptyKindInTheMiddle", {{2, 0x105}, {0, 0x105}, {22, 0x10A}}, 1}));

TEST(ParameterModeText, NamesTheFlagsInTheirOrder)
{
    // 0xF0F sets all the bits that have a text, which shows the fixed order and that the width
    // texts follow one another without a space. Its bit 0x200 adds nothing.
    const std::pair<uint32_t, const char*> rows[] = {
        {0x105, "H F 8b"}, {0x806, "L F 16bC"},           {0x40A, "L S 16bF"}, {0x109, "H S 8b"},
        {0, ""},           {0xF0F, "H L F S 8b16bC16bF"},
    };
    for (const auto& [flags, text] : rows)
        EXPECT_EQ(FormatParameterModeText(flags), text) << std::hex << flags;
}

// --- names and order ---

TEST_F(TemplateLibraryTest, NamesDifferingInCaseAreTwoTemplatesThatSortSideBySide)
{
    // Chosen for the hard spots: names equal but for case, a name that is the start of another, a
    // manufacturer that holds the separator itself, and accented letters in both cases.
    const char* const names[][2] = {
        {"Zeta", "Wash"}, {"acme", "Spot"}, {"Beam", "X"},    {"Acme", "Spot"}, {"ACME", "Spotlight"},
        {"A < B", "C"},   {"A", "Z"},       {"\xE9lan", "1"}, {"\xC9LAN", "2"},
    };
    for (const auto& n : names)
        ASSERT_EQ(AddDeviceTemplate(library, Spot(n[0], n[1])), 1);
    EXPECT_EQ(FindDeviceTemplateByNames(library, "acme", "Spot"), 1);
    EXPECT_EQ(FindDeviceTemplateByNames(library, "Acme", "Spot"), 1);
    // "ACME" is there with the model "Spotlight", so manufacturer and model must match in the same
    // record.
    EXPECT_EQ(FindDeviceTemplateByNames(library, "ACME", "Spot"), 0);
    EXPECT_EQ(FindDeviceTemplateByNames(library, "Acme", "Spo"), 0);

    SortDeviceTemplateLibrary(library);
    std::vector<std::string> order;
    for (int i = 0; i < library.templateCount; ++i)
        order.push_back(TemplateListText(library.templates[i]));
    // "A < B < C" before "A < Z": the whole key decides, not the manufacturer alone ("A" < "A < B").
    ASSERT_EQ(order.size(), 9u);
    EXPECT_EQ(order[0], "A < B < C");
    EXPECT_EQ(order[1], "A < Z");
    // Both orders are accepted because the two keys compare as equal. The sort is stable and
    // leaves them as added, but this test does not insist on it.
    EXPECT_TRUE((order[2] == "acme < Spot" && order[3] == "Acme < Spot") ||
                (order[2] == "Acme < Spot" && order[3] == "acme < Spot"));
    EXPECT_EQ(order[4], "ACME < Spotlight");
    EXPECT_EQ(order[5], "Beam < X");
    EXPECT_EQ(order[6], "Zeta < Wash");
    // The capital's code is 0xC9, above that of Z, so these names come after "Zeta".
    EXPECT_EQ(order[7], "\xE9lan < 1") << "accented letters fold to their capitals";
    EXPECT_EQ(order[8], "\xC9LAN < 2");
    for (int i = 0; i < library.templateCount; ++i)
        EXPECT_TRUE(IsSoundDeviceTemplate(library.templates[i])) << "records moved whole";
}

TEST_F(TemplateLibraryTest, SortingAReversedLibraryPutsEveryRecordInItsPlace)
{
    // Added from last to first: record i has to change places with record 299 - i, which makes 150
    // cycles of two slots.
    for (int i = 299; i >= 0; --i) {
        char model[16];
        std::snprintf(model, sizeof model, "M%03d", i);
        DeviceTemplateRecord t = Spot("Maker", model);
        // A mark away from the names, to show that the rest of a record travels with them. It
        // wraps at 256, so 299 is stored as 43.
        t.parameters[0].homeValue = static_cast<uint8_t>(i);
        ASSERT_EQ(AddDeviceTemplate(library, t), 1);
    }
    SortDeviceTemplateLibrary(library);
    for (int i = 0; i < 300; ++i) {
        char model[16];
        std::snprintf(model, sizeof model, "M%03d", i);
        ASSERT_STREQ(library.templates[i].model, model);
        ASSERT_EQ(library.templates[i].parameters[0].homeValue, static_cast<uint8_t>(i));
    }
}

TEST(ParameterKinds, FineKindsFollowTheirCoarseKindInTheirFamily)
{
    EXPECT_STREQ(ParameterKindTable[PARAM_KIND_DIMMER].name, "Dimmer");
    EXPECT_STREQ(ParameterKindTable[PARAM_KIND_PAN].name, "Pan");
    EXPECT_STREQ(ParameterKindTable[PARAM_KIND_TILT].name, "Tilt");
    EXPECT_STREQ(ParameterKindTable[135].name, "Indigo Fine");
    // Starts at 1, as row 0 is the empty kind and belongs to no family.
    for (int k = 1; k < PARAMETER_KINDS; ++k) {
        const ParameterKindEntry& row = ParameterKindTable[k];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.defaultMin, 0);
        EXPECT_EQ(row.defaultMax, 255);
        EXPECT_GE(row.family, FAMILY_INTENSITY);
        EXPECT_LE(row.family, FAMILY_EXTRA);
        // The pair check wants the fine kind to be the coarse kind plus one with the same mode
        // bits, so each fine row must stand right behind its partner: row 48 has 0x106, row 49 has
        // 0x406, and both keep 6 under the mask 0xF.
        if (row.defaultFlags & DEVPARAM_16BIT_FINE) {
            EXPECT_EQ(ParameterKindTable[k - 1].family, row.family);
            EXPECT_EQ(ParameterKindTable[k - 1].defaultFlags & 0xF, row.defaultFlags & 0xF);
        }
    }
}

}  // namespace
