/*
 * Checks the level operations, the clipboard, the device-frame writers and the text readers
 * against GoogleTest expectations. A level test builds a fresh state whose edit layer follows the
 * chosen edit target, selects channels with starting levels, calls one or more operations and
 * reads back the edit layer, the flags and the extremes. The table-driven tests name each row in a
 * trace, so a failure tells which row broke. No playback tick runs here, so the operations are
 * called without the transport guard.
 */
#include "console/core/ChannelLevelOps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Holds the state one test works on. Its helpers take channel numbers from 1 while the arrays, and
// the extremes the tests read directly, count from 0, so channel 7 is index 6.
struct Levels {
    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();

    explicit Levels(int target = EDIT_TARGET_STAGE)
    {
        live->editTarget.store(static_cast<uint8_t>(target));
        live->editLayer.store(EditTargetLayer(*live, target));
        // -1 means nothing is selected. Tests that skip Select rely on it, since no reload has run
        // for them.
        live->highestSelected = -1;
        live->lowestSelected = -1;
    }
    LevelLayer& Layer() { return *live->editLayer.load(); }
    // Channels (1-based) selected with their edit levels, the copy reloaded as the grid does.
    void Select(std::vector<std::pair<int, int>> channels)
    {
        for (auto [channel, level] : channels) {
            SetChannelFlagBits(*live, channel - 1, CHF_SELECTED | CHF_TOUCHED);
            // Goes straight into the source levels, so the output of a scaled layer stays
            // untouched until the operation under test writes it.
            Layer().source[channel - 1] = static_cast<uint8_t>(level);
        }
        // The relative shift works on the selection copy and its extremes, not on the edit levels;
        // without this reload it would start from stale values.
        ReloadSelectionLevelExtremes(*live);
    }
    int Level(int channel) { return Layer().source[channel - 1]; }
    bool IsSelected(int channel) { return (LoadChannelFlags(*live, channel - 1) & CHF_SELECTED) != 0; }
};

TEST(ChannelLevelOps, ClipboardHasItsRecordLayout)
{
    // 512 flags of 4 bytes make 2048, 512 level bytes bring it to 2560, and the filled mark to
    // 2564.
    EXPECT_EQ(sizeof(ChannelClipboard), 2564u);
    // Holds only while nothing in the test process has filled the shared clipboard, which is why
    // the cut and copy tests use local ones.
    EXPECT_EQ(TheChannelClipboard().filled, 0);
}

TEST(ChannelLevelOps, SetLevelsWritesTheSelectionAndFindsItsExtremes)
{
    Levels l;
    l.Select({{3, 10}, {7, 200}});
    SetSelectedChannelLevels(*l.live, 128);
    EXPECT_EQ(l.Level(3), 128);
    EXPECT_EQ(l.Level(7), 128);
    EXPECT_EQ(l.Level(4), 0);
    // A tie goes to the later channel.
    EXPECT_EQ(l.live->highestSelected, 6);
    EXPECT_EQ(l.live->lowestSelected, 6);
}

TEST(ChannelLevelOps, SetLevelsOnAScaledLayerWritesItsOutputToo)
{
    Levels l(1);
    l.Layer().scaled = 1;
    l.Layer().percent = 50;
    l.Select({{1, 0}});
    SetSelectedChannelLevels(*l.live, 200);
    EXPECT_EQ(l.Layer().source[0], 200);
    // 200 at 50 percent gives 100. Select wrote only the source, so this value has to come from
    // the set call.
    EXPECT_EQ(l.Layer().output[0], 100);
}

TEST(ChannelLevelOps, ShiftKeepsTheSelectionsShape)
{
    struct Row {
        const char* name;
        std::vector<int> deltas;
        int first, second;
    };
    // The copies start at 10 and 200. Three steps of -25 bring them to -65 and 125, shown as 0 and
    // 125, and three steps up restore both. With +60 they are 70 and 260, shown as 70 and 255, and
    // -60 returns to 10 and 200. The first +300 takes the lowest copy to 310, so the second
    // changes nothing.
    const Row rows[] = {
        {"three steps down meet 0", {-25, -25, -25}, 0, 125},
        {"down and up again", {-25, -25, -25, 25, 25, 25}, 10, 200},
        {"down by 50 and back", {-50, 50}, 10, 200},
        {"up: the highest is clipped at 255, its copy is not", {60, -60}, 10, 200},
        {"up stops once the lowest is 255", {300, 300}, 255, 255},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Levels l;
        l.Select({{10, 10}, {11, 200}});
        for (int delta : row.deltas)
            ShiftSelectedChannelLevels(*l.live, static_cast<int16_t>(delta));
        EXPECT_EQ(l.Level(10), row.first);
        EXPECT_EQ(l.Level(11), row.second);
    }
}

TEST(ChannelLevelOps, ShiftChangesNothingAtTheEnds)
{
    struct Row {
        const char* name;
        int a, b, delta;
    };
    const Row rows[] = {{"raise with the lowest at 255", 255, 255, 25}, {"lower with the highest at 0", 0, 0, -25}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Levels l;
        l.Select({{1, row.a}, {2, row.b}});
        ShiftSelectedChannelLevels(*l.live, static_cast<int16_t>(row.delta));
        EXPECT_EQ(l.Level(1), row.a);
        EXPECT_EQ(l.Level(2), row.b);
        // The copy is checked too, because clipping would hide a drift: a copy raised to 280 would
        // still show 255 in the edit layer.
        EXPECT_EQ(SelectionCopy(*l.live, 0), row.a);
    }
    // With no selection a shift must leave an unselected channel's level alone.
    Levels none;
    none.Layer().source[0] = 40;
    ShiftSelectedChannelLevels(*none.live, 10);
    EXPECT_EQ(none.Level(1), 40);
}

TEST(ChannelLevelOps, CutThenPasteGivesTheSelectionAndItsLevelsBack)
{
    Levels l;
    l.Select({{5, 90}, {6, 180}});
    ChannelClipboard clipboard{};
    EXPECT_EQ(CutSelectedChannels(*l.live, clipboard), 1);
    EXPECT_EQ(l.Level(5), 0);
    EXPECT_FALSE(l.IsSelected(5));
    EXPECT_TRUE(LoadChannelFlags(*l.live, 4) & CHF_TOUCHED);
    // Channel 6 plays an independent meanwhile: its level comes back, its selection does not.
    SetChannelFlagBits(*l.live, 5, CHF_INDEPENDENT);
    PasteClipboardLevels(*l.live, clipboard);
    EXPECT_EQ(l.Level(5), 90);
    EXPECT_EQ(l.Level(6), 180);
    EXPECT_TRUE(l.IsSelected(5));
    EXPECT_FALSE(l.IsSelected(6));
    // Index 4 is channel 5 at 90. Channel 6 is higher at 180 but is not selected, so it does not
    // count.
    EXPECT_EQ(l.live->highestSelected, 4);
}

TEST(ChannelLevelOps, CopyWithNothingSelectedLeavesTheClipboardEmpty)
{
    Levels l;
    ChannelClipboard clipboard{};
    EXPECT_EQ(CopySelectedChannels(*l.live, clipboard), 0);
    // Written after the copy, so a paste that ignored the filled mark would overwrite 77 with the
    // clipboard's zero.
    l.Layer().source[0] = 77;
    PasteClipboardLevels(*l.live, clipboard);
    EXPECT_EQ(l.Level(1), 77);
}

TEST(ChannelLevelOps, CueLevelsGoOntoTheSelectionOrSelectTheLitChannels)
{
    uint8_t cue[CONSOLE_CHANNELS] = {};
    cue[0] = 50;
    cue[2] = 120;
    cue[3] = 99;
    {
        SCOPED_TRACE("a selection takes the cue's levels, lit or not");
        Levels l;
        l.Select({{2, 30}, {3, 30}});
        LoadCueLevelsIntoSelection(*l.live, cue);
        // Channel 2 drops from 30 to 0 because the cue leaves it dark, while channel 1, lit at 50
        // in the cue, stays at 0 because it is not selected.
        EXPECT_EQ(l.Level(2), 0);
        EXPECT_EQ(l.Level(3), 120);
        EXPECT_EQ(l.Level(1), 0);
    }
    {
        SCOPED_TRACE("no selection: the lit channels, selected where they may be");
        Levels l;
        SetChannelFlagBits(*l.live, 3, CHF_INDEPENDENT);
        LoadCueLevelsIntoSelection(*l.live, cue);
        EXPECT_EQ(l.Level(1), 50);
        EXPECT_EQ(l.Level(4), 99);
        EXPECT_TRUE(l.IsSelected(1));
        EXPECT_TRUE(l.IsSelected(3));
        EXPECT_FALSE(l.IsSelected(4));
        EXPECT_FALSE(l.IsSelected(2));
        // Only selected channels compete: channel 3 at 120 is highest and channel 1 at 50 is
        // lowest.
        EXPECT_EQ(l.live->highestSelected, 2);
        EXPECT_EQ(l.live->lowestSelected, 0);
    }
}

TEST(ChannelLevelOps, SelectableRuleReadsParkedAndIndependentByTarget)
{
    struct Row {
        const char* name;
        int32_t flags;
        int target;
        bool selectable;
    };
    // The two flags swap roles with the target: an independent channel is refused at a submaster
    // and accepted at an independent, a parked one the other way round.
    const Row rows[] = {
        {"plain at a submaster", 0, 1, true},
        {"independent at a submaster", CHF_INDEPENDENT, 1, false},
        {"parked at a submaster", CHF_PARKED, 1, true},
        {"parked at an independent", CHF_PARKED, 20, false},
        {"independent at an independent", CHF_INDEPENDENT, 20, true},
        {"device at the stage", CHF_DEVICE, 17, true},
        {"device blind", CHF_DEVICE, 18, true},
        {"device at a submaster", CHF_DEVICE, 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ChannelSelectableFor(row.flags, row.target), row.selectable);
    }
}

TEST(ChannelLevelOps, LevelFieldReadsBoundedInItsUnit)
{
    struct Row {
        const char* text;
        bool dmx;
        int level;
    };
    // 50 percent is 127.5, plus 0.5 gives 128. 4294967297 is 2^32 + 1 and would read as 1 if it
    // wrapped at 32 bits. Leading zeros are accepted, since the value counts and not the length.
    const Row rows[] = {
        {"50", false, 128}, {"100", false, 255}, {"101", false, -1},       {"0", false, 0},
        {"255", true, 255}, {"256", true, -1},   {"300", true, -1},        {"", true, -1},
        {"1a", true, -1},   {"-5", true, -1},    {"4294967297", true, -1}, {"00000000000012", true, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ReadLevelField(row.text, row.dmx), row.level);
    }
    EXPECT_EQ(PercentOfLevel(255), 100);
    EXPECT_EQ(PercentOfLevel(128), 50);
    // 39 x 255 / 100 is 99.45; adding 0.5 gives 99.95, which truncates to 99.
    EXPECT_EQ(LevelOfPercent(39), 99);
}

TEST(ChannelLevelOps, TypedCommandsReadTheirChannelBounded)
{
    using K = LevelFieldCommandKind;
    struct Row {
        const char* text;
        K kind;
        int channel;
    };
    // Typed numbers run from 1 to 512 and come back as 0 to 511, so "512." gives 511. Commands
    // without a number, unfinished typing and refusals keep -1.
    const Row rows[] = {
        {"12", K::Typing, -1},
        {"5+", K::Add, 4},
        {"5-", K::Remove, 4},
        {"12.", K::SelectOnly, 11},
        {"12c", K::SelectOnly, 11},
        {"10/", K::Range, 9},
        {"10T", K::Range, 9},
        {"A", K::WithLevel, -1},
        {"u", K::Unselect, -1},
        {"513+", K::Refused, -1},
        {"0+", K::Refused, -1},
        {"+", K::Refused, -1},
        {"4294967297+", K::Refused, -1},
        {"12x", K::Refused, -1},
        {"512.", K::SelectOnly, 511},
        {"1 2+", K::Refused, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const LevelFieldCommand command = ReadLevelFieldCommand(row.text);
        EXPECT_EQ(command.kind, row.kind);
        EXPECT_EQ(command.channel, row.channel);
    }
}

TEST(ChannelLevelOps, DeviceWritersStayInsideTheDeviceAndTheFrame)
{
    auto store = std::make_unique<ConsoleStore>();
    uint8_t frame[DEVICE_OUTPUTS] = {};
    store->editFrame.store(frame);
    // Home values are 10 plus the parameter's index, so a value found in the frame tells which
    // parameter wrote it.
    auto device = [&](int index, int universe, std::vector<int> addresses) {
        LiveDeviceRecord& d = store->devices[index];
        d.channel = index + 1;
        d.universe = static_cast<uint16_t>(universe);
        d.parameterCount = static_cast<uint8_t>(addresses.size());
        for (std::size_t j = 0; j < addresses.size(); ++j) {
            d.addresses[j] = static_cast<uint16_t>(addresses[j]);
            d.parameters[j].homeValue = static_cast<uint8_t>(10 + j);
        }
    };
    device(0, 0, {0, 1, 2});
    device(1, 1, {100, 101});
    device(2, 2, {5, 6});      // a third universe, damaged
    device(3, 0, {600, 511});  // an address past the universe, damaged
    std::vector<int32_t> flags(CONSOLE_CHANNELS, 0);
    for (int i : {0, 1, 2, 3})
        flags[i] = 1;

    // With k at 1, the first byte goes to parameter 1 and the second to parameter 2. Device 0
    // takes both at outputs 1 and 2; device 1 has two parameters and takes only the first, at 512
    // + 101.
    WriteSelectedDevicesParamPair(*store, flags.data(), 1, 0xAA, 0xBB);
    EXPECT_EQ(frame[1], 0xAA);
    EXPECT_EQ(frame[2], 0xBB);
    EXPECT_EQ(frame[512 + 101], 0xAA);
    EXPECT_EQ(frame[512 + 102], 0);  // no sub-channel 2 on that device
    EXPECT_EQ(frame[511], 0xAA);
    EXPECT_EQ(frame[5], 0);
    EXPECT_EQ(frame[6], 0);

    WriteSelectedDevicesHome(*store, flags.data());
    EXPECT_EQ(frame[0], 10);
    EXPECT_EQ(frame[2], 12);
    EXPECT_EQ(frame[512 + 100], 10);
    // Parameter 1 of the damaged device 3 still has a valid address, so its home value 11 replaces
    // the 0xAA written before; only its address 600 is skipped.
    EXPECT_EQ(frame[511], 11);
    EXPECT_EQ(frame[6], 0);

    // Without an edit frame the writer has to return before writing; the check is simply that the
    // call comes back.
    store->editFrame.store(nullptr);
    WriteSelectedDevicesHome(*store, flags.data());  // nothing to write into
}

}  // namespace
