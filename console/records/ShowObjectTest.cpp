/*
 * Tests the show object on real table areas: the state of an empty show, patching, change
 * messages, sequence replacement, device-cue order, cell layout and reuse of the areas. The
 * fixture allocates the areas, creates an empty show and then records posted messages, so each
 * test starts with a clear record and an unmodified show. The last two tests manage their own
 * memory: one zeroes a table outside the areas, the other measures the process's resident memory.
 */
#include "console/records/ShowObject.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "console/records/ConsoleMessagesTestSupport.h"
#include "console/records/DimmerCurves.h"

namespace {

using console_test::g_posted;

// Only the address is used, as a window handle that is not null; the value does not matter.
int g_statusLine;  // stands for the window a show tells of its changes
ConsoleWindow const STATUS_LINE = &g_statusLine;

struct ShowObjectTest : ::testing::Test {
    ShowTableAreas areas{};
    std::unique_ptr<ShowObject> show = std::make_unique<ShowObject>();

    void SetUp() override
    {
        ASSERT_TRUE(AllocateShowTableAreas(areas));
        InitShowObject(show.get());
        ASSERT_EQ(CreateEmptyShow(*show, areas, STATUS_LINE, "3.0.5"), 1);
        // Recording starts after the show is created, so a test sees only the posts of its own
        // calls.
        console_test::StartRecordingPosts();
    }
    void TearDown() override
    {
        console_test::StopRecordingPosts();
        FreeShowTableAreas(areas);
    }

    // The tag travels in inTime, so that cues with equal numbers can be told apart after sorting.
    DeviceCueRecord DeviceCue(float number, int16_t tag)
    {
        DeviceCueRecord cue{};
        cue.number = number;
        cue.inTime = tag;
        return cue;
    }
};

bool AllZero(const void* first, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(first);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i])
            return false;
    return true;
}

}  // namespace

TEST_F(ShowObjectTest, AnEmptyShowHasOnlyCueZeroAndNoNextCue)
{
    EXPECT_EQ(show->cueCount.load(), 1);
    EXPECT_EQ(show->cues.load()[0].number, 0.0f);
    EXPECT_EQ(show->currentCue.load(), 0);
    EXPECT_EQ(show->nextCue.load(), 1);
    EXPECT_EQ(GetActiveCue(*show), show->cues.load());
    // The next index 1 equals the count 1, so the getter finds no record there.
    EXPECT_EQ(GetNextCue(*show), nullptr);
    EXPECT_EQ(show->deviceCueCount.load(), 1);
    EXPECT_EQ(GetActiveDeviceCue(*show), show->deviceCues.load());
    EXPECT_EQ(GetNextDeviceCue(*show), nullptr);
    EXPECT_EQ(show->modified.load(), 0);
}

TEST_F(ShowObjectTest, AnEmptyShowHasEveryOtherTableEmpty)
{
    EXPECT_EQ(show->groupCount, 0);
    EXPECT_EQ(show->effectCount.load(), 0);
    EXPECT_EQ(show->virtualSeqCount.load(), 0);
    // The recording sequence must lie directly behind the last regular one, not in an area of its
    // own.
    EXPECT_EQ(show->recordingSeq, show->virtualSeqs + MAX_VIRTUAL_SEQS);
    EXPECT_EQ(show->layerCellCount, 0);
    EXPECT_EQ(show->oscMessageCount, 0);
    EXPECT_EQ(show->moveTableCount, 0);
    EXPECT_EQ(show->snapCount, 0);
    EXPECT_EQ(show->deviceCount, MAX_SHOW_DEVICES);
    EXPECT_EQ(show->paletteCount, 1);
    EXPECT_EQ(show->deviceSubMasterCount, MAX_DEVICE_SUBMASTERS);
    EXPECT_TRUE(AllZero(show->macros, sizeof(MacroRecord) * MAX_MACROS));
    EXPECT_TRUE(AllZero(show->independents, sizeof(IndependentRecord) * MAX_INDEPENDENTS));
    EXPECT_TRUE(AllZero(show->devices, sizeof(ShowDeviceRecord) * MAX_SHOW_DEVICES));
    EXPECT_EQ(show->recordedIndexes[2], -1);
    EXPECT_EQ(show->channelNumbers[511], 511);
    EXPECT_EQ(show->channelLinks[0], -1);
    EXPECT_EQ(show->sectionHeaderSize, 64);
    EXPECT_STREQ(show->versionText, "3.0.5");
    EXPECT_EQ(show->notifyWindow.load(), STATUS_LINE);
}

TEST_F(ShowObjectTest, AnEmptyShowStartsOnSubMPageMainBehindAnUnnamedPage)
{
    ASSERT_EQ(show->subMasterPageCount, 2);
    EXPECT_TRUE(AllZero(&show->subMasterPages[0], sizeof(SubMasterPage)));
    EXPECT_STREQ(show->subMasterPages[1].name, "SubMPage Main");
    EXPECT_EQ(show->setup.currentSubMasterPage, 1);
}

TEST_F(ShowObjectTest, AnEmptyShowCarriesTheFiveCurvesAndTheDefaultSettings)
{
    for (int curve = 0; curve < 4; ++curve)
        EXPECT_EQ(std::memcmp(&show->curves[curve], &FixedDimmerCurve(curve), sizeof(DimmerCurveTable)), 0);
    // The user curve is not among the fixed ones, so it stays as the clearing left it.
    EXPECT_TRUE(AllZero(&show->curves[USER_DIMMER_CURVE], sizeof(DimmerCurveTable)));
    EXPECT_EQ(show->setup.defaultCrossfadeTime, 30);
    EXPECT_EQ(show->setup.gotoTime, 50);
}

TEST_F(ShowObjectTest, PatchOneToOneReachesBeyondTheFrame)
{
    ASSERT_EQ(PatchOneToOne(*show), 1);
    EXPECT_EQ(show->patch[0].channel, 1);
    // 599 + 1 gives 600, past the 512 numbers in channelNumbers: the patch does not stop at the
    // console's channels.
    EXPECT_EQ(show->patch[599].channel, 600);
    EXPECT_EQ(show->patch[1023].maxLevel, 255);
    EXPECT_EQ(show->patch[1023].curve, 0);
    EXPECT_EQ(show->modified.load(), 1);
}

TEST_F(ShowObjectTest, ClearPatchUnpatchesEveryOutputAtFullLimit)
{
    // Patching first makes the 0 below the result of ClearPatch; on a new show the entry would
    // hold channel 0 anyway.
    PatchOneToOne(*show);
    ASSERT_EQ(ClearPatch(*show), 1);
    EXPECT_EQ(show->patch[0].channel, 0);
    // A new show's zeroed patch has a limit of 0, so 255 shows that ClearPatch writes the entries
    // instead of only zeroing them.
    EXPECT_EQ(show->patch[0].maxLevel, 255);
}

TEST_F(ShowObjectTest, EveryChangeMarksTheShowAndTellsItsWindow)
{
    PatchOneToOne(*show);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].window, STATUS_LINE);
    EXPECT_EQ(g_posted[0].message, WM_CONSOLE_COMMAND);
    EXPECT_EQ(g_posted[0].wParam, CONSOLE_CMD_DATA_CHANGED);
    EXPECT_EQ(g_posted[0].lParam, 1);
}

TEST_F(ShowObjectTest, AShowWithoutAWindowChangesQuietly)
{
    show->notifyWindow.store(nullptr);
    PatchOneToOne(*show);
    EXPECT_TRUE(g_posted.empty());
    // The flag does not depend on a window being there to tell.
    EXPECT_EQ(show->modified.load(), 1);
}

TEST_F(ShowObjectTest, ReplacingTheSequenceAtTheCountIsRefused)
{
    // The count is raised by hand, which makes index 0 valid and index 1 the first one refused.
    show->virtualSeqCount.store(1);
    auto sequence = std::make_unique<VirtualSeqRecord>();
    std::memset(sequence.get(), 0, sizeof *sequence);
    sequence->frameCount = 7;
    EXPECT_EQ(ReplaceVirtualSeq(*show, 1, *sequence), 0);
    EXPECT_EQ(ReplaceVirtualSeq(*show, -1, *sequence), 0);
    // The areas hold a record at index 1, so a write past the count would show up here.
    EXPECT_EQ(show->virtualSeqs[1].frameCount, 0);
    EXPECT_EQ(show->modified.load(), 0);
    EXPECT_EQ(ReplaceVirtualSeq(*show, 0, *sequence), 1);
    EXPECT_EQ(show->virtualSeqs[0].frameCount, 7);
}

TEST_F(ShowObjectTest, InsertedDeviceCuesStaySortedAndEqualNumbersGoBehind)
{
    // The numbers grow from 0 to 0 2, then 0 1 2, then 0 1 2 2. The last call returns 2, the first
    // cue numbered 2.0, although the new cue itself stands at index 3.
    EXPECT_EQ(InsertDeviceCue(*show, DeviceCue(2.0f, 1)), 1);
    EXPECT_EQ(InsertDeviceCue(*show, DeviceCue(1.0f, 2)), 1);
    EXPECT_EQ(InsertDeviceCue(*show, DeviceCue(2.0f, 3)), 2);  // behind the first 2.0
    ASSERT_EQ(show->deviceCueCount.load(), 4);
    const DeviceCueRecord* cues = show->deviceCues.load();
    EXPECT_EQ(cues[1].number, 1.0f);
    EXPECT_EQ(cues[2].inTime, 1);
    EXPECT_EQ(cues[3].inTime, 3);
}

TEST_F(ShowObjectTest, AFullDeviceCueListRefusesAnotherCue)
{
    // Only the count is raised, not the cues filled in: the refusal comes before the records are
    // read.
    show->deviceCueCount.store(MAX_DEVICE_CUES);
    g_posted.clear();
    EXPECT_EQ(InsertDeviceCue(*show, DeviceCue(1.0f, 0)), -1);
    EXPECT_EQ(show->deviceCueCount.load(), MAX_DEVICE_CUES);
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(ShowObjectTest, RelayoutMovesPlacedCellsToTheirGridRectangles)
{
    // make_unique zeroes the tables, so frame 5 is the only rectangle with content, and a bottom
    // edge of 40 can come from nowhere else.
    auto rects = std::make_unique<LayerCellRectTables>();
    rects->frame[5] = {10, 20, 30, 40};
    show->layerCellCount = 3;
    show->layerCells[0].placed = 1;
    show->layerCells[0].cellIndex = 5;
    show->layerCells[1].placed = 0;
    show->layerCells[1].cellIndex = 5;
    show->layerCells[2].placed = 1;
    show->layerCells[2].cellIndex = 200;  // damaged: beyond the layout
    RelayoutLayerChannels(*show, *rects);
    EXPECT_EQ(show->layerCells[0].frameRect.bottom, 40);
    EXPECT_EQ(show->layerCells[1].frameRect.bottom, 0);
    EXPECT_EQ(show->layerCells[2].frameRect.bottom, 0);
}

TEST_F(ShowObjectTest, ANewShowOnUsedAreasStartsEmptyAgain)
{
    PatchOneToOne(*show);
    show->cues.load()[0].levels[3] = 200;
    // Cue 100 is marked as well as cue 0, to show that clearing reaches far beyond the single cue
    // of the new show.
    show->cues.load()[100].levels[3] = 200;
    show->cueCount.store(101);
    show->groups[0].levels[0] = 1;
    show->groupCount = 1;
    show->devices[511].channel = 512;
    // This detaches the tables first, so the old content must be wiped when CreateEmptyShow
    // attaches the areas again.
    InitShowObject(show.get());
    CreateEmptyShow(*show, areas, nullptr, "3.0.5");
    EXPECT_EQ(show->cueCount.load(), 1);
    EXPECT_EQ(show->cues.load()[0].levels[3], 0);
    EXPECT_EQ(show->cues.load()[100].levels[3], 0);
    EXPECT_EQ(show->groups[0].levels[0], 0);
    EXPECT_EQ(show->devices[511].channel, 0);
    EXPECT_EQ(show->patch[0].channel, 0);
}

TEST(ShowTableMemoryTest, ZeroingATableOutsideTheAreasWritesZeros)
{
    // The table has 12305 bytes and all but the first and last are zeroed. Those two keep 0x5A as
    // guards against writing too far, and the odd start address keeps the range off page
    // boundaries while it still spans whole pages.
    std::vector<uint8_t> table(3 * 4096 + 17, 0x5A);
    ZeroShowTable(table.data() + 1, table.size() - 2);
    EXPECT_EQ(table.front(), 0x5A);
    EXPECT_EQ(table.back(), 0x5A);
    EXPECT_TRUE(AllZero(table.data() + 1, table.size() - 2));
}

namespace {

// Reads the second field of statm, the resident size in pages, and converts it: with pages of 4096
// bytes, each page counts as 4 KiB. Any failure gives -1, which the caller's check on the first
// reading catches.
long ResidentKiB()
{
    long size = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

}  // namespace

TEST(ShowTableMemoryTest, CreatingAndClearingShowsCostsOnlyTheTouchedPages)
{
    auto show = std::make_unique<ShowObject>();
    ShowTableAreas areas{};
    // Taken before the areas are mapped, so mapping them counts towards the later figures.
    const long before = ResidentKiB();
    ASSERT_GT(before, 0);
    ASSERT_TRUE(AllocateShowTableAreas(areas));
    InitShowObject(show.get());
    CreateEmptyShow(*show, areas, nullptr, "3.0.5");
    PatchOneToOne(*show);
    const long afterCreate = ResidentKiB();

    // A show that used 1,000 cues (about 9.6 MB), then closed and replaced by a new one.
    for (int i = 0; i < 1000; ++i)
        std::memset(&show->cues.load()[i], 1, sizeof(CueRecord));
    // Writing to the cues forces real memory behind their pages, which this reading must show.
    const long afterUse = ResidentKiB();
    // The tables are still attached here, so this measures ClearShowTables itself. cueCount was
    // not raised for the 1,000 cues; clearing goes by capacity and reaches them all the same.
    ClearShowTables(*show);
    const long afterClear = ResidentKiB();
    InitShowObject(show.get());
    CreateEmptyShow(*show, areas, nullptr, "3.0.5");
    const long afterSecondShow = ResidentKiB();
    std::printf("resident KiB: before %ld, created %ld, used %ld, cleared %ld, second show %ld (areas %zu KiB)\n",
                before, afterCreate, afterUse, afterClear, afterSecondShow, SHOW_TABLE_AREAS_BYTES / 1024);

    // The areas span 366751 KiB, so staying under 2048 is possible only if capacity that was not
    // used takes no memory.
    EXPECT_LT(afterCreate - before, 2048);
    // Guards the checks below: had the cues taken no memory, a low figure after clearing would
    // prove nothing.
    EXPECT_GT(afterUse - afterCreate, 9000);
    EXPECT_LT(afterClear - before, 2048);
    EXPECT_LT(afterSecondShow - before, 2048);
    FreeShowTableAreas(areas);
}
