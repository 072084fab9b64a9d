// The record counters and the identity reader and writer read shows that come from disks, other
// consoles and archives: a damaged file gives 0 and leaves the output as it was, and the writer
// never changes a byte outside the identity.
#include "console/showfile/ShowFileCounters.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/showfile/testsupport/SmallShow.h"

namespace {

using namespace showfile_test;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Start value of each count output, so that a reader which writes before it refuses is caught.
constexpr uint32_t UNTOUCHED = 0xDEADBEEF;

// Where a section's header and payload start in a file.
struct SectionPlace {
    std::size_t header = 0;
    std::size_t payload = 0;
    // The payload length as the header states it, which is also the step to the next header.
    uint32_t length = 0;
};

// Walks the sections in file order, adding header size and payload length, until it meets the
// wanted one. It checks no bounds, so it needs bytes whose sections are still whole: the damage
// functions call it before they change a length or cut the file.
SectionPlace PlaceOf(const Bytes& bytes, ShowSectionIndex index)
{
    std::size_t offset = 0;
    for (ShowSectionIndex current : ShowFileSectionOrder) {
        ShowSectionHeader header;
        std::memcpy(&header, bytes.data() + offset, sizeof header);
        if (current == index)
            return {offset, offset + sizeof header, header.payloadLength};
        offset += sizeof header + header.payloadLength;
    }
    // Marks the test as failed but does not stop it; the caller goes on with a place of zeros.
    ADD_FAILURE() << "no section " << index;
    return {};
}

void PutU32(Bytes& bytes, std::size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// What the five readers give for one file: a count, or -1 for a refusal.
struct Readings {
    int64_t cues;
    int64_t groups;
    int64_t subPages;
    int64_t effects;
    bool identity;
    // Compares field by field, so that one EXPECT_EQ checks all five readers.
    bool operator==(const Readings&) const = default;
};

// GoogleTest prints through this operator when two Readings differ.
std::ostream& operator<<(std::ostream& out, const Readings& r)
{
    return out << "cues " << r.cues << ", groups " << r.groups << ", sub pages " << r.subPages << ", effects "
               << r.effects << ", identity " << r.identity;
}

// Every reader starts from an output it must leave alone on a refusal.
Readings ReadAll(const ShowObject& show, const std::string& path)
{
    // Takes the reader as a function pointer, so that all four count readers pass the same check
    // of an untouched output.
    auto count = [&](int (*reader)(const ShowObject&, const char*, uint32_t*)) -> int64_t {
        uint32_t value = UNTOUCHED;
        const int result = reader(show, path.c_str(), &value);
        EXPECT_TRUE(result == 1 || value == UNTOUCHED) << "a refusal changed its output";
        // int64_t holds every uint32_t value, so no count can be mistaken for the -1 of a refusal.
        return result == 1 ? int64_t{value} : -1;
    };
    SysIdent identity;
    // The pattern covers every byte of the record, padding included, so a partial copy by a
    // refused read shows in the byte check below.
    std::memset(&identity, 0x5A, sizeof identity);
    const int identityResult = ReadShowFileSysIdent(show, path.c_str(), &identity);
    if (identityResult != 1) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&identity);
        EXPECT_TRUE(std::all_of(bytes, bytes + sizeof identity, [](uint8_t b) { return b == 0x5A; }))
            << "a refused identity read changed its output";
    }
    return {count(ReadShowFileCueCount), count(ReadShowFileGroupCount), count(ReadShowFileSubPageCount),
            count(ReadShowFileEffectCount), identityResult == 1};
}

// Each test starts from a show saved into its own temporary folder tree. Tests damage copies of
// m_good and write them over m_path, so m_good stays the reference.
class ShowFileCounters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the first write and taken back in TearDown, because the clock is not part of
        // the fixture and would stay in force for later tests.
        SetShowClock(FixedClock);
        ASSERT_EQ(WriteNewShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
        FillSmallShow(*m_show);
        // Four different counts, so that a reader of the wrong section shows.
        m_show->cueCount.store(5);
        // A count of 5 covers indexes 0 to 4; the last two get their numbers here.
        for (int i = 3; i < 5; ++i)
            m_show->cues.load()[i].number = static_cast<float>(i);
        ASSERT_EQ(AddMainSubMasterPage(*m_show), 1);
        SetText(m_show->identity.comment, "Premiere");
        ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
        // Read after the last save, so that it holds the comment and the final counts.
        m_good = ReadBytes(m_path);
    }
    void TearDown() override { SetShowClock(nullptr); }

    std::string Path() const { return m_path.string(); }

    TempFolderTree m_tree;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
    // Initialised from m_tree, which therefore has to be declared above it.
    fs::path m_path = m_tree.Shows() / "Hamlet.bvw";
    Bytes m_good;
};

// Cues 5, groups 2, sub pages 3, effects 1, and an identity that can be read.
constexpr Readings SAVED = {5, 2, 3, 1, true};

TEST_F(ShowFileCounters, TheCountsAndIdentityOfASavedShowAreRead)
{
    EXPECT_EQ(ReadAll(*m_show, Path()), SAVED);
    SysIdent identity{};
    ASSERT_EQ(ReadShowFileSysIdent(*m_show, Path().c_str(), &identity), 1);
    // Compares with the raw payload bytes, so a shifted or converted record would fail even if its
    // texts looked right.
    EXPECT_EQ(std::memcmp(&identity, m_good.data() + PlaceOf(m_good, SECTION_SYS_IDENT).payload, sizeof identity), 0);
    EXPECT_STREQ(identity.showName, "Hamlet");
    EXPECT_STREQ(identity.comment, "Premiere");
}

TEST_F(ShowFileCounters, ADamagedFileGivesZeroForWhatItLacksAndTheOtherReadersReadOn)
{
    struct Row {
        const char* name;
        // Changes a copy of the good file in place.
        std::function<void(Bytes&)> damage;
        Readings expected;
    };
    // A header's name takes its first 32 bytes, so header + 32 is its payload length. The BEGIN
    // name has 23 characters, so byte 23 is its terminator. A damaged name costs only that
    // section's reader, but a wrong length or a cut also costs the sections behind it: with the
    // cue length at 0x7FFFFFFF the cue count is still read as 5, while groups, sub pages and
    // effects give -1. The identity lies before the cues and survives.
    const Row rows[] = {
        {"EmptyFile", [](Bytes& b) { b.clear(); }, {-1, -1, -1, -1, false}},
        {"OlderLayoutFirstHeader",
         [](Bytes& b) { std::memcpy(b.data(), "BEGIN LightShowFile\0\0\0\0", 24); },
         {-1, -1, -1, -1, false}},
        {"BeginNameRunningOn", [](Bytes& b) { b[23] = 'X'; }, {-1, -1, -1, -1, false}},
        {"SubMastersHeaderDamaged",
         [](Bytes& b) { b[PlaceOf(b, SECTION_SUBMASTERS).header] = 's'; },
         {5, 2, -1, 1, true}},
        {"CuesHeaderNameFillingItsField",
         [](Bytes& b) { std::memset(b.data() + PlaceOf(b, SECTION_CUES).header, 'C', 32); },
         {-1, 2, 3, 1, true}},
        {"SysIdentMissing", [](Bytes& b) { b[PlaceOf(b, SECTION_SYS_IDENT).header + 3] = 'i'; }, {5, 2, 3, 1, false}},
        {"CueCountOverCapacity",
         [](Bytes& b) { PutU32(b, PlaceOf(b, SECTION_CUES).payload, MAX_CUES + 1); },
         {-1, 2, 3, 1, true}},
        {"GroupCountOfAllOnes",
         [](Bytes& b) { PutU32(b, PlaceOf(b, SECTION_GROUPS).payload, 0xFFFFFFFF); },
         {5, -1, 3, 1, true}},
        {"CuesLengthRunningPastTheEnd",
         [](Bytes& b) { PutU32(b, PlaceOf(b, SECTION_CUES).header + 32, 0x7FFFFFFF); },
         {5, -1, -1, -1, true}},
        {"CutInsideTheEffectCount",
         [](Bytes& b) { b.resize(PlaceOf(b, SECTION_EFFECTS).payload + 3); },
         {5, 2, -1, -1, true}},
        {"CutInsideTheIdentity",
         [](Bytes& b) { b.resize(PlaceOf(b, SECTION_SYS_IDENT).payload + 371); },
         {-1, -1, -1, -1, false}},
        {"NoEndHeader", [](Bytes& b) { b.resize(PlaceOf(b, SECTION_END).header); }, SAVED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the good bytes again, so damages never add up.
        Bytes bytes = m_good;
        row.damage(bytes);
        WriteBytes(m_path, bytes);
        EXPECT_EQ(ReadAll(*m_show, Path()), row.expected);
    }
}

TEST_F(ShowFileCounters, WhatIsNotAShowFileIsRefused)
{
    const fs::path fifo = m_tree.Shows() / "Pipe.bvw";
    // A plain blocking open of a pipe without a writer would wait for one, so a reader or writer
    // that waits would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = m_tree.Shows() / "Folder.bvw";
    fs::create_directory(folder);
    const std::string paths[] = {(m_tree.Shows() / "Missing.bvw").string(), fifo.string(), folder.string(), ""};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadAll(*m_show, path), (Readings{-1, -1, -1, -1, false}));
        SysIdent identity{};
        EXPECT_EQ(WriteShowFileSysIdent(*m_show, path.c_str(), &identity), 0);
    }
    // The refused write must not have created the missing file.
    EXPECT_FALSE(fs::exists(paths[0]));
    // The count pointer is tested before the path is used, so a null output gives 0 with or
    // without a path.
    EXPECT_EQ(ReadShowFileCueCount(*m_show, nullptr, nullptr), 0);
    EXPECT_EQ(ReadShowFileCueCount(*m_show, Path().c_str(), nullptr), 0);
}

TEST_F(ShowFileCounters, APathInWindows1252ReachesItsFile)
{
    const std::string name = "Fête";
    fs::copy_file(m_path, m_tree.Shows() / (name + ".bvw"));
    const std::string path = platform::Utf8ToCp1252((m_tree.Shows() / (name + ".bvw")).string());
    // Shows that the conversion took place: ê is the single byte 0xEA in Windows-1252 but the two
    // bytes 0xC3 0xAA in UTF-8.
    ASSERT_NE(path.find('\xEA'), std::string::npos);
    EXPECT_EQ(ReadAll(*m_show, path), SAVED);
}

TEST_F(ShowFileCounters, TheIdentityWriterChangesOnlyTheIdentityPayload)
{
    SysIdent identity{};
    ASSERT_EQ(ReadShowFileSysIdent(*m_show, Path().c_str(), &identity), 1);
    // Cleared first, so that nothing of the old name remains behind the new one.
    std::memset(identity.showName, 0, sizeof identity.showName);
    SetText(identity.showName, "Ophelia");
    SetText(identity.comment, "Tournee");
    identity.lastUsed.year = 2027;
    ASSERT_EQ(WriteShowFileSysIdent(*m_show, Path().c_str(), &identity), 1);

    const Bytes after = ReadBytes(m_path);
    // Equal sizes are required before the loop below indexes both files with one counter.
    ASSERT_EQ(after.size(), m_good.size());
    const std::size_t payload = PlaceOf(m_good, SECTION_SYS_IDENT).payload;
    // The set is ordered, so its first and last entries are the lowest and highest changed
    // offsets; when both lie in the payload, so does every change between them.
    std::set<std::size_t> changed;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != m_good[i])
            changed.insert(i);
    ASSERT_FALSE(changed.empty());
    EXPECT_GE(*changed.begin(), payload);
    EXPECT_LT(*changed.rbegin(), payload + sizeof(SysIdent));
    EXPECT_EQ(std::memcmp(after.data() + payload, &identity, sizeof identity), 0);
    EXPECT_EQ(ReadAll(*m_show, Path()), SAVED);
}

TEST_F(ShowFileCounters, TheIdentityWriterLeavesAFileItCannotPlaceTheIdentityInUntouched)
{
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // A stated length of 371 is refused although all 372 bytes are there, because the writer wants
    // the exact length. The two cuts leave 100 and 0 bytes behind the header.
    const Row rows[] = {
        {"OlderLayoutFirstHeader", [](Bytes& b) { b[0] = 'b'; }},
        {"SysIdentMissing", [](Bytes& b) { b[PlaceOf(b, SECTION_SYS_IDENT).header] = 's'; }},
        {"SysIdentLengthShort", [](Bytes& b) { PutU32(b, PlaceOf(b, SECTION_SYS_IDENT).header + 32, 371); }},
        {"CutInsideTheIdentity", [](Bytes& b) { b.resize(PlaceOf(b, SECTION_SYS_IDENT).payload + 100); }},
        {"CutBeforeTheIdentity", [](Bytes& b) { b.resize(PlaceOf(b, SECTION_SYS_IDENT).payload); }},
    };
    SysIdent identity;
    // A fill unlike the saved identity, so that a single byte written by mistake shows in the
    // comparison.
    std::memset(&identity, 'W', sizeof identity);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = m_good;
        row.damage(bytes);
        WriteBytes(m_path, bytes);
        EXPECT_EQ(WriteShowFileSysIdent(*m_show, Path().c_str(), &identity), 0);
        // Compares the size as well as the content, so a file grown by the write fails too.
        EXPECT_EQ(ReadBytes(m_path), bytes);
    }
}

TEST_F(ShowFileCounters, TheIdentityWriterWaitsForNoOtherWriterAndLeavesItsFileAlone)
{
    // A flock lock belongs to the open file description, so this second open conflicts with the
    // writer's own even inside one process.
    const int holder = open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    SysIdent identity;
    std::memset(&identity, 'W', sizeof identity);
    // The lock is released only at the end of the test, so a writer that waited for it would never
    // return.
    EXPECT_EQ(WriteShowFileSysIdent(*m_show, Path().c_str(), &identity), 0);
    EXPECT_EQ(ReadBytes(m_path), m_good);
    // Reading needs no lock: the counts of a show being written elsewhere are still shown.
    EXPECT_EQ(ReadAll(*m_show, Path()), SAVED);
    close(holder);
}

TEST_F(ShowFileCounters, AFileCutAnywhereGivesZeroOrOneAndIsNeverGrown)
{
    // Every length up to the set-up block, and around every section's header, count and end; the
    // file is cut shorter step by step, in place.
    std::set<std::size_t> lengths;
    for (std::size_t n = 0; n <= 2200; ++n)
        lengths.insert(n);
    for (ShowSectionIndex index : ShowFileSectionOrder) {
        const SectionPlace place = PlaceOf(m_good, index);
        // payload + 4 is the end of a table's count. The first header lies at 0, where edge - 8
        // would wrap around as an unsigned value, so its range starts at 0 and covers 0 to 8.
        for (std::size_t edge : {place.header, place.payload, place.payload + 4, place.payload + place.length})
            for (std::size_t n = edge > 8 ? edge - 8 : 0; n <= edge + 8; ++n)
                lengths.insert(n);
    }
    // Samples the long stretches between the section edges.
    for (std::size_t n = 0; n < m_good.size(); n += 4099)
        lengths.insert(n);
    SysIdent identity{};
    ASSERT_EQ(ReadShowFileSysIdent(*m_show, Path().c_str(), &identity), 1);
    // The first length that holds the whole identity: reader and writer both change from 0 to 1
    // here, and one byte less is a refusal.
    const std::size_t identityEnd = PlaceOf(m_good, SECTION_SYS_IDENT).payload + sizeof identity;
    // Goes from long to short, because truncate to a greater length would fill the file with zeros
    // instead of bringing the cut bytes back.
    for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) {
        // Edges near the end of the file give lengths up to 8 beyond it; these become the full
        // length.
        const std::size_t length = std::min(*it, m_good.size());
        SCOPED_TRACE(length);
        ASSERT_EQ(truncate(m_path.c_str(), static_cast<off_t>(length)), 0);
        const Readings got = ReadAll(*m_show, Path());
        EXPECT_EQ(got.identity, length >= identityEnd);
        // A successful write waits for the disk: the writer goes round the identity's end and at
        // a sample of the longer lengths.
        if (length < identityEnd + 16 || length % 7 == 0) {
            // The identity goes back exactly as it was read, so a successful write leaves the same
            // bytes for the next cut.
            EXPECT_EQ(WriteShowFileSysIdent(*m_show, Path().c_str(), &identity), length >= identityEnd ? 1 : 0);
            EXPECT_EQ(fs::file_size(m_path), length);
        }
        // Shorter files may still give some of the counts, so the whole result is compared only at
        // full length.
        if (length == m_good.size()) {
            EXPECT_EQ(got, SAVED);
        }
    }
}

TEST(SysIdentTexts, TextsRunningToTheEndOfTheirFieldsEndInsideThem)
{
    SysIdent identity;
    // Leaves no terminator anywhere in the record, the worst case for its texts.
    std::memset(&identity, 'X', sizeof identity);
    TerminateSysIdentTexts(identity);
    EXPECT_EQ(std::strlen(identity.ident), sizeof identity.ident - 1);
    EXPECT_EQ(std::strlen(identity.versionText), sizeof identity.versionText - 1);
    EXPECT_EQ(std::strlen(identity.showName), sizeof identity.showName - 1);
    EXPECT_EQ(std::strlen(identity.comment), sizeof identity.comment - 1);
    // 0x58 is 'X': the field still holds the fill, so the terminators did not land on it.
    EXPECT_EQ(identity.reserved, 0x58585858);
}

}  // namespace
