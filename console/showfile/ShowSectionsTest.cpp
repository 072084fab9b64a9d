/*
 * Tests that check the show file both as raw bytes and through its readers: the order and lengths
 * of the sections in a new empty show, seeking to one section, and which data survives a write and
 * a read. The ShowSections fixture gives each test its own folders and empty show under a fixed
 * clock. Several tests write a new show, change it in memory, save it with WriteShowFile, reset
 * the memory and read the file back, so what they find then must come from the file. Others hand
 * the section writers a sink that counts bytes or fails.
 */
#include "console/showfile/ShowSections.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "console/records/DimmerCurves.h"
#include "console/records/LiveOutputState.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"

namespace {

using namespace showfile_test;

// One row of the expected layout. payloadLength leaves out the 64-byte header but includes the
// four count bytes of a counted table: "Cues" with one record of 9,636 bytes has 4 + 9636 = 9640,
// and an empty table still has 4.
struct ExpectedSection {
    const char* name;
    uint32_t payloadLength;
    // Wider than the uint32_t in the file, so -1 can never be mistaken for a stored count.
    int64_t count;  // -1: the section has no count
};

// A new empty show: cue 0, pages 0 and "SubMPage Main", palette 0, device cue 0, 16 device
// submasters; every other table empty.
constexpr ExpectedSection NEW_SHOW_SECTIONS[] = {
    {"BEGIN BrevantorShowFile", 0, -1},
    {"SysIdent", 372, -1},
    {"SetupShow", 1712, -1},
    {"ChannelState", 2048, -1},
    {"ConnectBuffer", 384, -1},
    {"Patch", 8192, -1},
    {"Cues", 4 + 9636, 1},
    {"Groups", 4, 0},
    {"Effects", 4, 0},
    {"SubMasters", 4 + 2 * 8596, 2},
    {"ParkLevels", 512, -1},
    {"Independents", 4256, -1},
    {"DimmersUserCurve", 256, -1},
    {"Macros", 35072, -1},
    {"VirtualSeqs", 4, 0},
    {"LayerChannels", 8196, 0},
    {"OSCMessages", 4, 0},
    {"DmxDevices", 4, 0},
    {"DevicePalettes", 4 + 300, 1},
    {"DeviceMoveTable", 4, 0},
    {"DeviceCues", 4 + 10232, 1},
    {"DeviceParkLevels", 1024, -1},
    {"DevicesState", 4096, -1},
    {"DeviceSnapTable", 4, 0},
    {"DeviceSubMasters", 4 + 16 * 136, 16},
    {"END BrevantorShowFile", 0, -1},
};

// GoogleTest builds a new fixture object for each test, so no folder, file or show passes from one
// test to the next.
class ShowSections : public ::testing::Test {
protected:
    // The clock is set through a free function and would outlive the fixture, so TearDown has to
    // take it out again.
    void SetUp() override { SetShowClock(FixedClock); }
    void TearDown() override { SetShowClock(nullptr); }

    // Writes a new show and returns its path; m_show is changed as well as the file. The check is
    // an EXPECT because an ASSERT cannot be used in a function that returns a value, so a failed
    // write still yields a path and shows up again in the caller's own checks.
    std::filesystem::path WriteNewShow(const char* name = "Hamlet")
    {
        EXPECT_EQ(WriteNewShowFile(*m_show, m_tree.Folders(), name), 1);
        return m_tree.Shows() / (std::string(name) + ".bvw");
    }

    bool OpenSource(ShowFileSource& source, const std::filesystem::path& path) { return source.Open(path.string()); }

    TempFolderTree m_tree;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
};

// Walks the file from header to header using the lengths it stores, so one wrong length also puts
// the following headers out of place. The total is 26 headers of 64 bytes (1,664) plus 105,704
// payload bytes, which makes 107,368.
TEST_F(ShowSections, NewEmptyShowFileHoldsEverySectionInOrderWithItsLengthAndCount)
{
    const std::vector<uint8_t> bytes = ReadBytes(WriteNewShow());
    ASSERT_EQ(bytes.size(), 107368u);
    std::size_t offset = 0;
    for (const ExpectedSection& expected : NEW_SHOW_SECTIONS) {
        SCOPED_TRACE(expected.name);
        // Without this bound the copy below could read past the buffer once a wrong length has
        // sent offset too far.
        ASSERT_LE(offset + 64, bytes.size());
        ShowSectionHeader header;
        // Copied out rather than read through a cast pointer, since a section can start at an
        // offset that does not suit the header's alignment.
        std::memcpy(&header, bytes.data() + offset, sizeof header);
        EXPECT_TRUE(HeaderNameIs(header, expected.name));
        EXPECT_EQ(header.payloadLength, expected.payloadLength);
        EXPECT_TRUE(
            std::all_of(std::begin(header.reserved), std::end(header.reserved), [](uint8_t b) { return b == 0; }));
        if (expected.count >= 0) {
            uint32_t count = 0;
            // A table's count is the first four bytes of its payload, directly behind the header.
            std::memcpy(&count, bytes.data() + offset + 64, sizeof count);
            EXPECT_EQ(count, expected.count);
        }
        // payloadLength already covers the count. From the start, SysIdent's header is at 64 and
        // SetupShow's at 64 + 64 + 372 = 500.
        offset += 64 + header.payloadLength;
    }
    // Nothing may follow the END header, whose payload is empty.
    EXPECT_EQ(offset, bytes.size());
}

TEST_F(ShowSections, NewShowIdentityCarriesIdentVersionNameAndOneClockReading)
{
    const std::vector<uint8_t> bytes = ReadBytes(WriteNewShow());
    SysIdent identity;
    // SysIdent's payload starts at 128, behind the BEGIN header, which has no payload, and its own
    // header.
    std::memcpy(&identity, bytes.data() + 64 + 64, sizeof identity);
    EXPECT_STREQ(identity.ident, "BrevantorShow");
    EXPECT_STREQ(identity.versionText, PROGRAM_VERSION);
    EXPECT_STREQ(identity.showName, "Hamlet");
    EXPECT_STREQ(identity.comment, "");
    EXPECT_EQ(identity.reserved, 0);
    EXPECT_EQ(std::memcmp(&identity.created, &identity.lastUsed, sizeof(SystemTime)), 0);
    // The year comes from FixedClock, so the check holds whenever the test is run.
    EXPECT_EQ(identity.created.year, 2026);
}

TEST_F(ShowSections, NewShowTakesDefaultSettingsAndMakesTheMainPageCurrent)
{
    // The returned path is not needed: the checks below look at the show in memory, which creating
    // the file must also have filled in. The two pages are 0 and "SubMPage Main", so the current
    // one is index 1.
    WriteNewShow();
    EXPECT_EQ(m_show->setup.defaultCrossfadeTime, 30);
    EXPECT_EQ(m_show->subMasterPageCount, 2);
    EXPECT_STREQ(m_show->subMasterPages[1].name, "SubMPage Main");
    EXPECT_EQ(m_show->setup.currentSubMasterPage, 1);
}

// A FIFO (or folder, or device) in a show file's place is refused at once, never waited on.
TEST_F(ShowSections, OnlyARegularFileOpensAsAShow)
{
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here:
    // an Open that waited would hang the test instead of failing it.
    const std::filesystem::path fifo = m_tree.Shows() / "Fifo.bvw";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path folder = m_tree.Shows() / "Folder.bvw";
    std::filesystem::create_directory(folder);
    for (const std::filesystem::path& path : {fifo, folder, std::filesystem::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        ShowFileSource file;
        EXPECT_FALSE(OpenSource(file, path));
    }
    // The counter-check: a regular file opens through the same helper, so the refusals above are
    // due to the kind of file.
    ShowFileSource file;
    EXPECT_TRUE(OpenSource(file, WriteNewShow()));
}

TEST_F(ShowSections, SeekFindsMacrosBehindTheTwelveSectionsBeforeIt)
{
    const auto path = WriteNewShow();
    ShowFileSource file;
    ASSERT_TRUE(OpenSource(file, path));
    file.SeekTo(64);  // behind the BEGIN header
    ASSERT_EQ(SeekShowSection(*m_show, file, SECTION_MACROS), 1);
    ShowSectionHeader header;
    ASSERT_TRUE(file.Read(&header, sizeof header));
    EXPECT_TRUE(HeaderNameIs(header, "Macros"));
    // The sum takes in the BEGIN header, the twelve sections with their headers, and the Macros
    // header just read: 14 * 64 + 44576 = 45472. It shows that the seek stops in front of the
    // header it finds, leaving the caller to read it.
    const uint64_t expected = 64 + 64 + 372 + 64 + 1712 + 64 + 2048 + 64 + 384 + 64 + 8192 + 64 + 9640 + 64 + 4 + 64 +
                              4 + 64 + 17196 + 64 + 512 + 64 + 4256 + 64 + 256 + 64;
    EXPECT_EQ(file.Position(), expected);
}

TEST_F(ShowSections, SeekForAnOlderLayoutNameEndsAtTheEndHeader)
{
    const auto path = WriteNewShow();
    ShowFileSource file;
    ASSERT_TRUE(OpenSource(file, path));
    file.SeekTo(64);
    // A name that is not in the file gives 0, and the search has then run past the END header, so
    // the caller must seek back before looking for anything else.
    EXPECT_EQ(SeekShowSection(*m_show, file, SECTION_RGB_DATA), 0);
    EXPECT_EQ(file.Position(), file.Size());
    file.SeekTo(64);
    EXPECT_EQ(SeekShowSection(*m_show, file, SECTION_END), 1);
    // END is found like any other section: the position is the start of its 64-byte header, the
    // last one in the file.
    EXPECT_EQ(file.Position(), file.Size() - 64);
}

TEST_F(ShowSections, RunningAutorunIsNeverStored)
{
    m_show->setup.autorunWord = AUTORUN_ENABLED | AUTORUN_RUNNING;
    const auto path = WriteNewShow();
    ResetToEmptyShow(*m_show);
    // Set again so that the second write starts with both bits, whatever the first write and the
    // reset left in the word.
    m_show->setup.autorunWord = AUTORUN_ENABLED | AUTORUN_RUNNING;
    ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
    // The show saved during its autorun goes on running it: its stop time still stops it.
    EXPECT_EQ(m_show->setup.autorunWord, AUTORUN_ENABLED | AUTORUN_RUNNING);
    SetupShow stored;
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // SetupShow's payload is at 64 + 64 + 372 + 64 = 564: the BEGIN header, SysIdent with its
    // header, then SetupShow's own header.
    std::memcpy(&stored, bytes.data() + 64 + 64 + 372 + 64, sizeof stored);
    EXPECT_EQ(stored.autorunWord, AUTORUN_ENABLED);
}

TEST_F(ShowSections, TouchedMarksAreDroppedOnReadingAndTheRestOfTheStatesKept)
{
    WriteNewShow();
    // Each entry pairs the mark with another flag, so a reader that cleared whole entries would
    // fail as well. The test looks at the states after the read, not at the bytes in the file.
    m_show->channelStates[0] = CHF_SELECTED | CHF_TOUCHED;
    m_show->channelStates[511] = CHF_PARKED | CHF_TOUCHED;
    ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
    ResetToEmptyShow(*m_show);
    ASSERT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->channelStates[0], CHF_SELECTED);
    EXPECT_EQ(m_show->channelStates[511], CHF_PARKED);
}

TEST_F(ShowSections, OnlyChannelsWithADeviceAreStoredInChannelOrderAndComeBackToTheirChannel)
{
    WriteNewShow();
    // Given out of order, so the sorted result below cannot come from the order of assignment.
    // Channel n has its device at index n - 1.
    for (int channel : {300, 7, 512}) {
        m_show->devices[channel - 1].channel = channel;
        SetText(m_show->devices[channel - 1].deviceTemplate.model, "Spot " + std::to_string(channel));
    }
    ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
    ShowFileSource file;
    ASSERT_TRUE(OpenSource(file, m_tree.Shows() / "Hamlet.bvw"));
    file.SeekTo(64);
    ASSERT_EQ(SeekShowSection(*m_show, file, SECTION_DMX_DEVICES), 1);
    ShowSectionHeader header;
    uint32_t count = 0;
    ASSERT_TRUE(file.Read(&header, sizeof header) && file.Read(&count, sizeof count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(header.payloadLength, 4u + 3u * sizeof(ShowDeviceRecord));
    std::vector<int32_t> channels;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t channel = 0;
        // Position stands at the first record, behind header and count, and ReadAt does not move
        // it, so record i lies i record sizes further on. The channel is the first field of a
        // record.
        ASSERT_TRUE(file.ReadAt(file.Position() + uint64_t{i} * sizeof(ShowDeviceRecord), &channel, sizeof channel));
        channels.push_back(channel);
    }
    EXPECT_EQ(channels, (std::vector<int32_t>{7, 300, 512}));

    ResetToEmptyShow(*m_show);
    ASSERT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->devices[299].channel, 300);
    EXPECT_STREQ(m_show->devices[299].deviceTemplate.model, "Spot 300");
    // Channel 1 had no device, so its entry must come back empty rather than take the first stored
    // record.
    EXPECT_EQ(m_show->devices[0].channel, 0);
}

// Opening a show over another, whole or by its device part, leaves none of the other's devices.
TEST_F(ShowSections, ReadingDevicesLeavesNoDeviceOfTheShowBefore)
{
    const auto path = WriteNewShow();
    m_show->devices[6].channel = 7;
    SetText(m_show->devices[6].deviceTemplate.model, "Spot 7");
    ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
    const struct {
        const char* read;
        bool whole;
    } rows[] = {{"whole show", true}, {"device part", false}};
    // Both ways of reading start from the same leftovers, which are planted again for each row
    // because the read before has cleared them.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.read);
        for (int channel : {7, 12, 512}) {  // the show before: devices on the file's channel and two others
            m_show->devices[channel - 1].channel = channel;
            SetText(m_show->devices[channel - 1].deviceTemplate.model, "Old");
        }
        ShowFileSource file;
        ASSERT_TRUE(OpenSource(file, path));
        // The device part is read as two chosen sections; 12 and 512 must be emptied here too,
        // although the file holds no record for them.
        const ShowSectionIndex part[] = {SECTION_PATCH, SECTION_DMX_DEVICES};
        ASSERT_EQ(row.whole ? ReadShowFileSections(*m_show, file) : ReadChosenShowSections(*m_show, file, part), 1);
        EXPECT_EQ(m_show->devices[6].channel, 7);
        EXPECT_STREQ(m_show->devices[6].deviceTemplate.model, "Spot 7");
        for (int channel : {12, 512}) {
            EXPECT_EQ(m_show->devices[channel - 1].channel, 0) << channel;
            EXPECT_STREQ(m_show->devices[channel - 1].deviceTemplate.model, "") << channel;
        }
    }
}

TEST_F(ShowSections, LayerChannelsAlwaysCarryTheWholeTable)
{
    WriteNewShow();
    m_show->layerCellCount = 3;
    // The section's length does not follow the count: it is 8,196 bytes even for the empty show,
    // four for the count and the rest for the cells. A writer that stopped after three cells would
    // lose this one.
    m_show->layerCells[100].placed = 1;  // beyond the count, stored all the same
    ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
    ResetToEmptyShow(*m_show);
    ASSERT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->layerCellCount, 3);
    EXPECT_EQ(m_show->layerCells[100].placed, 1);
}

TEST_F(ShowSections, ReadingRebuildsTheFixedCurvesAndTakesTheUserCurveFromTheFile)
{
    WriteNewShow();
    // An inverted curve, so level 0 holds 255 and cannot be confused with a zeroed entry.
    for (int level = 0; level < 256; ++level)
        m_show->curves[USER_DIMMER_CURVE].levels[level] = static_cast<uint8_t>(255 - level);
    ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
    ResetToEmptyShow(*m_show);
    // Spoils the fixed curves, which sit in front of the user curve in the table. They match again
    // below only if the read rebuilds them, since the file has a section for the user curve alone.
    std::memset(m_show->curves, 0x55, sizeof(DimmerCurveTable) * FIXED_DIMMER_CURVES);
    ASSERT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    for (int curve = 0; curve < FIXED_DIMMER_CURVES; ++curve)
        EXPECT_EQ(std::memcmp(&m_show->curves[curve], &FixedDimmerCurve(curve), sizeof(DimmerCurveTable)), 0) << curve;
    EXPECT_EQ(m_show->curves[USER_DIMMER_CURVE].levels[0], 255);
}

TEST_F(ShowSections, AWriterRefusesATableCountBeyondItsCapacity)
{
    // One more than the table can hold: writing that many records would read past its end.
    m_show->groupCount = MAX_GROUPS + 1;
    std::size_t written = 0;
    const ShowByteSink sink = [&](const void*, std::size_t size) {
        written += size;
        return true;
    };
    EXPECT_EQ(WriteShowSection(*m_show, SECTION_GROUPS, sink), 0);
    // The refusal comes before the first byte, so not even a header is left without its payload.
    EXPECT_EQ(written, 0u);
}

TEST_F(ShowSections, AFailingSinkStopsTheWriteAtThatSection)
{
    int calls = 0;
    // Accepts two calls and fails the third. A count of exactly 3 shows that the sink is not
    // called again after its failure.
    const ShowByteSink sink = [&](const void*, std::size_t) { return ++calls < 3; };
    EXPECT_EQ(WriteShowFileSections(*m_show, sink), 0);
    EXPECT_EQ(calls, 3);
}

}  // namespace

TEST_F(ShowSections, APaletteTableWithoutRecordZeroIsReadWithItZero)
{
    WriteNewShow();
    m_show->paletteCount = 0;
    ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
    ResetToEmptyShow(*m_show);
    // Junk in record 0 and a stale count of 3 stand for a show opened before. The file has no
    // palette at all, so the read itself must zero the record and set the count to 1.
    std::memset(&m_show->palettes[0], 'x', sizeof(DevicePaletteRecord));
    m_show->paletteCount = 3;
    ASSERT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->paletteCount, 1);
    const DevicePaletteRecord zero{};
    EXPECT_EQ(std::memcmp(&m_show->palettes[0], &zero, sizeof zero), 0);
}
