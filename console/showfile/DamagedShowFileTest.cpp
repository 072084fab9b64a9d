// A show file comes from disks, other consoles and archives. Every damaged file here must be
// refused with 0, without a crash and without changing the show in memory.
#include <gtest/gtest.h>

#include <functional>

#include "console/records/LiveOutputState.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/showfile/testsupport/SmallShow.h"

namespace {

using namespace showfile_test;
namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Where each section of a file lies.
struct SectionPlace {
    // Offset of the 64-byte section header from the start of the file.
    std::size_t header;
    // Offset of the payload, 64 bytes behind the header. In a counted table its first four bytes
    // are the record count.
    std::size_t payload;
    // Payload length as the header states it; nobody has compared it with the bytes that are
    // present.
    uint32_t length;
};

// Walks the file from header to header: a section at offset 0 with a payload of 100 bytes puts the
// next header at 164. It ends when fewer than 64 bytes are left or 26 sections are found, so bytes
// behind the last section are not taken for another one. The lengths are used as written, so after
// a damage to one of them the places behind it are wrong.
std::vector<SectionPlace> SectionsOf(const Bytes& bytes)
{
    std::vector<SectionPlace> places;
    std::size_t offset = 0;
    while (offset + 64 <= bytes.size() && places.size() < 26) {
        ShowSectionHeader header;
        std::memcpy(&header, bytes.data() + offset, sizeof header);
        places.push_back({offset, offset + 64, header.payloadLength});
        offset += 64 + header.payloadLength;
    }
    return places;
}

// Turns a section index into its position in the file, which follows ShowFileSectionOrder and not
// the value of the index. A section missing from the order gives -1, which makes the at() in Place
// throw.
int PositionOf(ShowSectionIndex index)
{
    for (std::size_t i = 0; i < ShowFileSectionOrder.size(); ++i)
        if (ShowFileSectionOrder[i] == index)
            return static_cast<int>(i);
    return -1;
}

// Overwrites four bytes without changing the file size. It copies bytes because offsets in a file
// need not be aligned for a uint32_t; the four bytes must already exist.
void PutU32(Bytes& bytes, std::size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// One way to spoil a good file: a name for the failure message and a function that changes the
// bytes in place.
struct Damage {
    std::string name;
    std::function<void(Bytes&)> apply;
};

// Places of one section in a file, by index.
const SectionPlace& Place(const Bytes& bytes, ShowSectionIndex index)
{
    // The result refers into this static list, which the next call of Place replaces. Use it at
    // once or copy it, as the functions that need several fields do.
    static std::vector<SectionPlace> places;
    places = SectionsOf(bytes);
    return places.at(static_cast<std::size_t>(PositionOf(index)));
}

// Gives a table another count and a header length that agrees with it, so that a reader comparing
// just the two finds nothing wrong. With padToLength the missing records are added as zero bytes;
// without it the file ends up shorter than its header claims when the count grows.
void SetCountAndLength(Bytes& bytes, ShowSectionIndex index, uint64_t count, uint32_t recordSize, bool padToLength)
{
    const SectionPlace place = Place(bytes, index);
    // Computed in 64 bits, so a large count does not wrap before the padding is worked out. The
    // layer channels keep their length whatever the count says, so only their count changes.
    const uint64_t length = index == SECTION_LAYER_CHANNELS ? place.length : 4 + count * recordSize;
    PutU32(bytes, place.payload, static_cast<uint32_t>(count));
    // The length field lies 32 bytes into the header, right behind the name.
    PutU32(bytes, place.header + 32, static_cast<uint32_t>(length));
    // The zeros go in at the end of the old payload, so the next section header lies exactly where
    // the new length puts it and the rest of the file still reads correctly.
    if (padToLength && length > place.length)
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(place.payload + place.length), length - place.length,
                     0);
}

// Builds the list of damages without touching a file. Each function is later run on its own copy
// of the good file, so the entries do not add up and their order is free.
std::vector<Damage> DamageCorpus()
{
    std::vector<Damage> corpus;
    auto add = [&](std::string name, std::function<void(Bytes&)> apply) {
        corpus.push_back({std::move(name), std::move(apply)});
    };

    add("EmptyFile", [](Bytes& b) { b.clear(); });
    add("FirstHeaderIsNotBegin", [](Bytes& b) { b[0] = 'X'; });
    add("WrongThirdSection", [](Bytes& b) { std::memcpy(b.data() + Place(b, SECTION_SETUP_SHOW).header, "Setup", 6); });
    // Adds a complete header with an empty payload, so the lengths still lead correctly from
    // section to section and just the order is wrong.
    add("ExtraSectionAfterIdentity", [](Bytes& b) {
        ShowSectionHeader extra = MakeSectionHeader(SECTION_NET_COMMANDS, 0);
        const auto at = b.begin() + static_cast<std::ptrdiff_t>(Place(b, SECTION_SETUP_SHOW).header);
        b.insert(at, reinterpret_cast<uint8_t*>(&extra), reinterpret_cast<uint8_t*>(&extra) + sizeof extra);
    });
    add("SectionNameWithTrailingBytes", [](Bytes& b) { b[Place(b, SECTION_CUES).header + 4] = 'X'; });
    // The name field is 32 bytes long, so no terminating zero is left. The length behind it is
    // untouched.
    add("SectionNameFillingTheWholeField",
        [](Bytes& b) { std::memset(b.data() + Place(b, SECTION_GROUPS).header, 'G', 32); });
    add("FixedBlockWithAShortLength", [](Bytes& b) { PutU32(b, Place(b, SECTION_SETUP_SHOW).header + 32, 1711); });
    add("FixedBlockWithAHugeLength", [](Bytes& b) { PutU32(b, Place(b, SECTION_MACROS).header + 32, 0xFFFFFFFF); });
    // Four bytes are really added, so the length is true and the fault is that the end section has
    // a payload at all. Appending them at the end of the file works because this section comes
    // last.
    add("EndWithAPayload", [](Bytes& b) {
        PutU32(b, Place(b, SECTION_END).header + 32, 4);
        b.insert(b.end(), 4, 0);
    });

    struct Table {
        const char* name;
        ShowSectionIndex index;
        uint32_t capacity;
        uint32_t recordSize;
    };
    const Table tables[] = {
        {"Cues", SECTION_CUES, MAX_CUES, sizeof(CueRecord)},
        {"Groups", SECTION_GROUPS, MAX_GROUPS, sizeof(GroupRecord)},
        {"Effects", SECTION_EFFECTS, MAX_EFFECTS, sizeof(EffectRecord)},
        {"SubMasters", SECTION_SUBMASTERS, MAX_SUBMASTER_PAGES, sizeof(SubMasterPage)},
        {"VirtualSeqs", SECTION_VIRTUAL_SEQS, MAX_VIRTUAL_SEQS, sizeof(VirtualSeqRecord)},
        {"LayerChannels", SECTION_LAYER_CHANNELS, MAX_LAYER_CELLS, sizeof(LayerCell)},
        {"OscMessages", SECTION_OSC_MESSAGES, MAX_OSC_MESSAGES, sizeof(OscMessageRecord)},
        {"DmxDevices", SECTION_DMX_DEVICES, MAX_SHOW_DEVICES, sizeof(ShowDeviceRecord)},
        {"DevicePalettes", SECTION_DEVICE_PALETTES, MAX_DEVICE_PALETTES, sizeof(DevicePaletteRecord)},
        {"DeviceMoveTable", SECTION_DEVICE_MOVE_TABLE, MAX_MOVE_TABLES, sizeof(MoveTableRecord)},
        {"DeviceCues", SECTION_DEVICE_CUES, MAX_DEVICE_CUES, sizeof(DeviceCueRecord)},
        {"DeviceSnapTable", SECTION_DEVICE_SNAP_TABLE, MAX_DEVICE_SNAPS, sizeof(DeviceSnapRecord)},
        {"DeviceSubMasters", SECTION_DEVICE_SUBMASTERS, MAX_DEVICE_SUBMASTERS, sizeof(DeviceSubMasterEntry)},
    };
    for (const Table& t : tables) {
        const std::string n = t.name;
        // The functions run after this one has returned, so they copy the table row instead of
        // referring to it.
        add(n + "OverCapacity", [=](Bytes& b) { SetCountAndLength(b, t.index, t.capacity + 1, t.recordSize, false); });
        // The whole payload present: only the capacity check stands between the file and the table.
        if (uint64_t{t.capacity + 1} * t.recordSize < 10'000'000)
            add(n + "OverCapacityWithTheRecordsPresent",
                [=](Bytes& b) { SetCountAndLength(b, t.index, t.capacity + 1, t.recordSize, true); });
        // All ones is the largest count when read as unsigned and -1 when read as signed; a check
        // against the capacity has to stop both.
        add(n + "CountOfAllOnes", [=](Bytes& b) { PutU32(b, Place(b, t.index).payload, 0xFFFFFFFF); });
        if (t.index != SECTION_LAYER_CHANNELS)
            add(n + "LengthDisagreeingWithTheCount", [=](Bytes& b) {
                // The count stays right and the header claims one record more. A reader that goes
                // by either number alone would not notice.
                const SectionPlace place = Place(b, t.index);
                PutU32(b, place.header + 32, place.length + t.recordSize);
            });
    }
    // A count whose 32-bit payload length wraps round to the real one.
    add("CuesCountWrappingTheLength", [](Bytes& b) {
        const SectionPlace place = Place(b, SECTION_CUES);
        uint32_t count = 0;
        std::memcpy(&count, b.data() + place.payload, sizeof count);
        // The record size is a multiple of 4, so 2^30 more records add a multiple of 2^32 bytes.
        // In 32-bit arithmetic 4 + count * size then still equals the stored length, and only a
        // check of the count itself, or a wider product, sees the difference.
        PutU32(b, place.payload, count + (1u << 30));
    });
    // Count 0 and length 4 agree with each other, but a show always needs its cue zero. The same
    // holds for the device cues below.
    add("NoCueZero", [](Bytes& b) { SetCountAndLength(b, SECTION_CUES, 0, sizeof(CueRecord), false); });
    add("NoDeviceCueZero",
        [](Bytes& b) { SetCountAndLength(b, SECTION_DEVICE_CUES, 0, sizeof(DeviceCueRecord), false); });

    // 0 and 513 lie just outside the channels 1 to 512. The other two turn negative when read as
    // signed and would pass a check of the upper bound alone.
    for (uint32_t channel : {0u, 513u, 0xFFFFFFFFu, 0x80000001u})
        add("DeviceOnChannel" + std::to_string(channel), [=](Bytes& b) {
            // Skips the count and the first record, so the channel of the second device is hit.
            // The channel is the first field of the record.
            PutU32(b, Place(b, SECTION_DMX_DEVICES).payload + 4 + sizeof(ShowDeviceRecord), channel);
        });

    // Fills the whole name field, leaving no terminating zero for a string function to stop at.
    add("UnterminatedShowName", [](Bytes& b) {
        std::memset(b.data() + Place(b, SECTION_SYS_IDENT).payload + offsetof(SysIdent, showName), 'A', 262);
    });
    // Names that would lead out of the show folder or cannot serve as a file name: path
    // separators, the parent folder, a leading blank, a reserved Windows device name and a control
    // character. The file on disk keeps its proper name; only the name stored inside changes.
    for (const char* name : {"../Shows/Hamlet", "a/b", "..", "", " Hamlet", "CON", "Ham\tlet"}) {
        add(std::string("ShowNamed_") + name, [=](Bytes& b) {
            char* field =
                reinterpret_cast<char*>(b.data() + Place(b, SECTION_SYS_IDENT).payload + offsetof(SysIdent, showName));
            // The copy below brings no terminating zero, so the old name is cleared first.
            // Otherwise ".." written over "Hamlet" would read "..mlet".
            std::memset(field, 0, 262);
            std::memcpy(field, name, std::strlen(name));
        });
    }

    // Tails cut at every section's header, inside it, and inside every payload.
    for (std::size_t i = 0; i < ShowFileSectionOrder.size(); ++i) {
        const std::string n = std::string(ShowSectionNames[ShowFileSectionOrder[i]]);
        add("CutAtHeaderOf_" + n, [=](Bytes& b) { b.resize(SectionsOf(b).at(i).header); });
        // 40 of the 64 header bytes remain. Name and length end at byte 36, so both can still be
        // read although the header is incomplete.
        add("CutInsideHeaderOf_" + n, [=](Bytes& b) { b.resize(SectionsOf(b).at(i).header + 40); });
        // Takes away the last byte of the payload. A section without payload loses the last byte
        // of its header instead, so that this case also cuts something.
        add("CutInsidePayloadOf_" + n, [=](Bytes& b) {
            const SectionPlace place = SectionsOf(b).at(i);
            if (place.length > 0)
                b.resize(place.payload + place.length - 1);
            else
                b.resize(place.payload - 1);
        });
    }
    return corpus;
}

// What the show in memory looked like: the object itself and the start of every table.
Bytes Snapshot(const ShowObject& show)
{
    // Compares by bytes, so a change in any copied field is seen without naming the field.
    Bytes snapshot;
    auto take = [&](const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        snapshot.insert(snapshot.end(), p, p + size);
    };
    // Takes the counts, the setup and the table pointers held in the object, so a table exchanged
    // for another one shows up as well as a changed record.
    take(&show, sizeof show);
    // One record more than the three cues in the file. Copying whole tables of this size for each
    // damaged file would be slow, so the large ones are taken at their start, where a read would
    // write first.
    take(show.cues.load(), 4 * sizeof(CueRecord));
    take(show.groups, 3 * sizeof(GroupRecord));
    take(show.effects, 2 * sizeof(EffectRecord));
    take(show.subMasterPages, 3 * sizeof(SubMasterPage));
    take(show.virtualSeqs, 2 * sizeof(VirtualSeqRecord));
    take(show.layerCells, MAX_LAYER_CELLS * sizeof(LayerCell));
    take(show.oscMessages, 2 * sizeof(OscMessageRecord));
    take(show.devices, 10 * sizeof(ShowDeviceRecord));
    take(show.palettes, 2 * sizeof(DevicePaletteRecord));
    take(show.moveTables, 2 * sizeof(MoveTableRecord));
    take(show.deviceCues.load(), 3 * sizeof(DeviceCueRecord));
    take(show.snaps, 2 * sizeof(DeviceSnapRecord));
    take(show.deviceSubMasters, MAX_DEVICE_SUBMASTERS * sizeof(DeviceSubMasterEntry));
    take(show.patch, PATCH_ENTRY_COUNT * sizeof(PatchEntry));
    take(show.curves, DIMMER_CURVE_COUNT * sizeof(DimmerCurveTable));
    take(show.macros, MAX_MACROS * sizeof(MacroRecord));
    take(show.independents, MAX_INDEPENDENTS * sizeof(IndependentRecord));
    return snapshot;
}

// Writes one good file and then gives the show in memory different content, so that an accepted
// read and a refused one leave visibly different shows.
class DamagedShowFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetShowClock(FixedClock);
        // The file is created first under its name; the show is filled and written a second time
        // to the same file, which is the one the tests damage.
        ASSERT_EQ(WriteNewShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
        FillSmallShow(*m_show);
        ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
        m_good = ReadBytes(m_path);
        // Place looks sections up by their position, so with any other number of sections each
        // damage could hit the wrong bytes.
        ASSERT_EQ(SectionsOf(m_good).size(), 26u);
        // The show in memory differs from the file everywhere a read could write.
        ResetToEmptyShow(*m_show);
        m_show->cues.load()[0].levels[0] = 77;
        m_show->groupCount = 1;
        // The touched mark is set besides the selection because a later test expects an accepted
        // read to drop the one and keep the other.
        m_show->channelStates[2] = CHF_SELECTED | CHF_TOUCHED;
        std::memset(m_show->curves, 0x33, DIMMER_CURVE_COUNT * sizeof(DimmerCurveTable));
        SetText(m_show->identity.showName, "Before");
    }
    // The clock is set for the whole program, so it has to be taken back for the tests that
    // follow.
    void TearDown() override { SetShowClock(nullptr); }

    // Must stay before m_path, whose initializer asks it for the folder; members are built in the
    // order they are declared.
    TempFolderTree m_tree;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
    fs::path m_path = m_tree.Shows() / "Hamlet.bvw";
    // The good bytes. Tests change copies and leave this alone.
    Bytes m_good;
};

// The counterpart of the refusals below: if this fails, a 0 from a damaged file proves nothing
// about the damage.
TEST_F(DamagedShowFile, TheUndamagedFileOpens)
{
    EXPECT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->cueCount.load(), 3);
    EXPECT_EQ(m_show->devices[8].channel, 9);
}

TEST_F(DamagedShowFile, EveryDamagedFileIsRefusedAndTheShowInMemoryStaysAsItWas)
{
    // Taken once for the whole list. The show is not restored between files, so after a read that
    // changed it the later files fail too; look at the first name reported.
    const Bytes before = Snapshot(*m_show);
    for (const Damage& damage : DamageCorpus()) {
        SCOPED_TRACE(damage.name);
        Bytes bytes = m_good;
        damage.apply(bytes);
        // Stops the test when a damage had no effect, as an unchanged file would rightly open.
        ASSERT_NE(bytes, m_good);
        WriteBytes(m_path, bytes);
        SetupFoldersNVX folders = m_tree.Folders();
        EXPECT_EQ(ReadShowFile(*m_show, folders, "Hamlet"), 0);
        // The second way to open a show has to refuse the same file too, with the show still
        // unchanged after both calls.
        EXPECT_EQ(ReadShowFileFromFolder(*m_show, "Hamlet", folders), 0);
        // Compared inside EXPECT_TRUE so that a failure does not print the bytes of both
        // snapshots.
        EXPECT_TRUE(Snapshot(*m_show) == before);
    }
}

// A partial open takes only the sections of one part, but it must take all or none of them: with
// the park levels spoiled, the intact cues in front of the check may not reach the show either.
TEST_F(DamagedShowFile, APartialOpenOfADamagedPartTakesNoneOfItsSections)
{
    const Bytes before = Snapshot(*m_show);
    struct Row {
        const char* name;
        int kind;
        std::function<void(Bytes&)> apply;
    };
    // In the last row the groups that are asked for are intact and the cue section carries the bad
    // length. A length that leads past the end of the file spoils the open even though that
    // section is not wanted.
    const Row rows[] = {
        {"CuesOverCapacity", SHOW_PART_CUES,
         [](Bytes& b) { SetCountAndLength(b, SECTION_CUES, MAX_CUES + 1, sizeof(CueRecord), false); }},
        {"ParkLevelsCut", SHOW_PART_CUES, [](Bytes& b) { PutU32(b, Place(b, SECTION_PARK_LEVELS).header + 32, 511); }},
        {"OscOverCapacity", SHOW_PART_OSC_MESSAGES,
         [](Bytes& b) {
             // The added records are present here, so the file is long enough and the refusal has
             // to come from the capacity.
             SetCountAndLength(b, SECTION_OSC_MESSAGES, MAX_OSC_MESSAGES + 1, sizeof(OscMessageRecord), true);
         }},
        {"PatchMissing", SHOW_PART_PATCH, [](Bytes& b) { b[Place(b, SECTION_PATCH).header] = 'p'; }},
        {"LengthRunningPastTheEnd", SHOW_PART_GROUPS,
         [](Bytes& b) { PutU32(b, Place(b, SECTION_CUES).header + 32, 0x7FFFFFFF); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = m_good;
        row.apply(bytes);
        WriteBytes(m_path, bytes);
        EXPECT_EQ(ReadShowSections(*m_show, m_tree.Folders(), row.kind), 0);
        EXPECT_TRUE(Snapshot(*m_show) == before);
    }
}

// Unlike the show name, which is refused without a terminating zero, these texts are accepted and
// shortened: the last byte of the field becomes the end, so 25 bytes give 24 characters and 32
// give 31.
TEST_F(DamagedShowFile, UnterminatedTextsAreCutAtTheEndOfTheirField)
{
    Bytes bytes = m_good;
    // Skips the count; the name is the first field of the first group.
    const std::size_t group = Place(bytes, SECTION_GROUPS).payload + 4;
    std::memset(bytes.data() + group, 'G', 25);
    const std::size_t comment = Place(bytes, SECTION_SYS_IDENT).payload + offsetof(SysIdent, comment);
    std::memset(bytes.data() + comment, 'C', 32);
    // The first 4 skips the count, the second the channel in front of the device template.
    const std::size_t device =
        Place(bytes, SECTION_DMX_DEVICES).payload + 4 + 4 + offsetof(DeviceTemplateRecord, model);
    std::memset(bytes.data() + device, 'M', 32);
    WriteBytes(m_path, bytes);
    ASSERT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    EXPECT_EQ(std::string(m_show->groups[0].name), std::string(24, 'G'));
    EXPECT_EQ(std::string(m_show->identity.comment), std::string(31, 'C'));
    // The first device in the file is found at index 4, because devices are stored in memory by
    // channel and not by their order in the file.
    EXPECT_EQ(std::string(m_show->devices[4].deviceTemplate.model), std::string(31, 'M'));
}

TEST_F(DamagedShowFile, AChannelStateHeaderOfAnotherNameIsPassedOverAndTheStatesKept)
{
    // An older writer's placeholder: a header of another name with no payload where the channel
    // states belong. The show keeps its own states, without their touched marks.
    Bytes bytes = m_good;
    const SectionPlace place = Place(bytes, SECTION_CHANNEL_STATE);
    // The payload goes away together with the length set to 0 below, so the next header is still
    // found right behind this one. Doing just one of the two would shift all sections that follow.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(place.payload),
                bytes.begin() + static_cast<std::ptrdiff_t>(place.payload + place.length));
    // Eleven letters and the zero behind them, which ends the new name whatever is left of the old
    // one.
    std::memcpy(bytes.data() + place.header, "Placeholder\0", 12);
    PutU32(bytes, place.header + 32, 0);
    WriteBytes(m_path, bytes);
    ASSERT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->channelStates[2], CHF_SELECTED);
    EXPECT_EQ(m_show->cueCount.load(), 3);
}

TEST_F(DamagedShowFile, BytesAfterTheEndHeaderAreLeftUnread)
{
    Bytes bytes = m_good;
    // More than the 64 bytes of a header, so a reader that went on after the end section would
    // find enough to take for another one.
    bytes.insert(bytes.end(), 100, 0xEE);
    WriteBytes(m_path, bytes);
    EXPECT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
}

}  // namespace
