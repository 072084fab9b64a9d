/*
 * Checks the grid's rules on a live output state and plain cell tables, without a window. Tests on
 * the live state share a fixture that starts with the stage as edit target; they write flags and
 * layer levels directly and then call the rule. Many tests run a table of rows through one rule,
 * and rows that share a state write again whatever fields they depend on. Edit targets appear as
 * numbers: 3 is submaster 3, held in subMasterLayers[2], and 20 is the first independent, held in
 * independentLayers[0].
 */
#include "console/screen/ChannelGridRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Googletest builds a new fixture for each test, so nothing left in the state reaches the next
// test; rows within one test do share it.
struct GridRulesFixture : ::testing::Test {
    std::unique_ptr<LiveOutputState> state = std::make_unique<LiveOutputState>();

    void SetUp() override
    {
        InitLiveOutputState(*state);
        ResetLiveOutputState(*state);
        // Comes after the reset, so a test that never calls Edit works at the stage.
        SelectLiveEditTarget(*state, EDIT_TARGET_STAGE, 0);
    }
    void Edit(int target) { SelectLiveEditTarget(*state, target, 0); }
    // Stores the whole word, so flags not named are cleared: passing CHF_DEVICE alone also
    // deselects the channel, without a new search for the extremes.
    void Flags(int channel, int32_t flags) { state->channelFlags[channel].store(flags); }
    // Source and output alike, so the level holds whether the layer is scaled or not.
    static void Level(LevelLayer& layer, int channel, uint8_t level)
    {
        layer.source[channel] = level;
        layer.output[channel] = level;
    }
};

TEST(ChannelGridTexts, LevelsReadAsTheOperatorExpects)
{
    // The rows sit where rounding matters: 1 is 0.39 % and blank, 2 is 0.78 % and "01", 253 is
    // 99.2 % and "99", 254 is 99.6 % and "FF".
    const struct {
        uint8_t level;
        const char* text;
    } rows[] = {{0, ""}, {1, ""}, {2, "01"}, {128, "50"}, {253, "99"}, {254, "FF"}, {255, "FF"}};
    for (const auto& row : rows) {
        // Filled beforehand, so a blank level passes only if the formatter writes the terminating
        // NUL itself.
        char text[4] = "xxx";
        FormatLevelText(row.level, text);
        EXPECT_STREQ(text, row.text) << "level " << int(row.level);
    }
}

TEST(ChannelGridRules, SelectableByEditTarget)
{
    // The same flag is paired with several targets because the answer needs both: an independent
    // channel is refused at the stage and allowed at 20, a parked one the other way round.
    const struct {
        int32_t flags;
        int target;
        bool selectable;
    } rows[] = {
        {0, EDIT_TARGET_STAGE, true},
        {CHF_INDEPENDENT, EDIT_TARGET_STAGE, false},
        {CHF_INDEPENDENT, 3, false},
        {CHF_INDEPENDENT, 20, true},
        {CHF_PARKED, 20, false},
        {CHF_PARKED, EDIT_TARGET_STAGE, true},
        {CHF_DEVICE, EDIT_TARGET_STAGE, true},
        {CHF_DEVICE, EDIT_TARGET_BLIND, true},
        {CHF_DEVICE, 5, false},
        {CHF_DEVICE, EDIT_TARGET_CAPTURE, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsChannelSelectable(row.flags, row.target), row.selectable)
            << "flags " << row.flags << " target " << row.target;
}

TEST_F(GridRulesFixture, ColourRowIsTheFirstMatch)
{
    // Rows with several flags pin the priority, since the flag that should lose is set as well.
    // For target 20, independentSource 0 or 9 decides between the unused and the normal
    // independent row.
    const struct {
        int32_t flags;
        int target;
        uint8_t independentSource;
        GridColourRow row;
    } rows[] = {
        {CHF_SELECTED | CHF_INDEPENDENT | CHF_DEVICE, EDIT_TARGET_STAGE, 0, GRID_ROW_SELECTED},
        {CHF_INDEPENDENT, 20, 0, GRID_ROW_INDEPENDENT_UNUSED},
        {CHF_INDEPENDENT, 20, 9, GRID_ROW_INDEPENDENT},
        {CHF_INDEPENDENT | CHF_PARKED, EDIT_TARGET_STAGE, 0, GRID_ROW_INDEPENDENT},
        {CHF_PARKED | CHF_DEVICE, EDIT_TARGET_STAGE, 0, GRID_ROW_PARKED},
        {CHF_SNAP_MARK | CHF_SUBMASTER_OWNED, EDIT_TARGET_STAGE, 0, GRID_ROW_SNAP_MARK},
        {CHF_SUBMASTER_OWNED | CHF_EFFECT_CHANNEL, EDIT_TARGET_STAGE, 0, GRID_ROW_SUBMASTER_OWNED},
        {CHF_EFFECT_CHANNEL, EDIT_TARGET_STAGE, 0, GRID_ROW_EFFECT},
        {CHF_COLOUR_MARK | CHF_DEVICE, EDIT_TARGET_STAGE, 0, GRID_ROW_COLOUR_MARK},
        {CHF_MOVE_IN_BLACK | CHF_DEVICE, EDIT_TARGET_STAGE, 0, GRID_ROW_MOVE_IN_BLACK},
        {CHF_DEVICE | CHF_OWN_DELAY, EDIT_TARGET_STAGE, 0, GRID_ROW_DEVICE},
        {CHF_OWN_DELAY | CHF_OWN_TIME, EDIT_TARGET_STAGE, 0, GRID_ROW_OWN_DELAY},
        {CHF_OWN_TIME, EDIT_TARGET_STAGE, 0, GRID_ROW_OWN_TIME},
        {CHF_OWN_TIME, 3, 0, GRID_ROW_PLAIN},
        {CHF_TOUCHED, EDIT_TARGET_STAGE, 0, GRID_ROW_PLAIN},
    };
    for (const auto& row : rows) {
        Edit(row.target);
        Flags(4, row.flags);
        // This is the layer target 20 edits. It is written for each row, so the 9 of one row does
        // not carry into the next.
        state->independentLayers[0].source[4] = row.independentSource;
        EXPECT_EQ(ChannelColourRow(*state, 4), row.row) << "flags " << row.flags << " target " << row.target;
    }
}

TEST_F(GridRulesFixture, OutputRegisterNamesTheDrivingLayer)
{
    // The four levels belong to submasters 2 and 3, the stage and independent 5. Register 24 is 20
    // plus layer index 4. That row expects it at level 7 although submaster 3 stands at 200,
    // because an independent channel is looked up among the independents alone.
    const struct {
        const char* name;
        int target;
        int32_t flags;
        uint8_t sub2, sub3, stage, independent5;
        uint8_t expected;
    } rows[] = {
        {"submaster 3 highest", EDIT_TARGET_STAGE, 0, 100, 200, 50, 0, 3},
        {"an earlier submaster keeps a tie", EDIT_TARGET_STAGE, 0, 200, 200, 50, 0, 2},
        {"the stage wins a tie", EDIT_TARGET_STAGE, 0, 100, 200, 200, 0, 18},
        {"nothing drives it", EDIT_TARGET_STAGE, 0, 0, 0, 0, 0, 255},
        {"only at the stage", 3, 0, 100, 200, 50, 0, 255},
        {"an independent channel", EDIT_TARGET_STAGE, CHF_INDEPENDENT, 100, 200, 50, 7, 24},
        {"an independent at zero", EDIT_TARGET_STAGE, CHF_INDEPENDENT, 100, 200, 50, 0, 255},
    };
    for (const auto& row : rows) {
        Edit(row.target);
        Flags(11, row.flags);
        Level(state->subMasterLayers[1], 11, row.sub2);
        Level(state->subMasterLayers[2], 11, row.sub3);
        Level(state->currentCueLayer, 11, row.stage);
        Level(state->independentLayers[4], 11, row.independent5);
        EXPECT_EQ(FindOutputRegister(*state, 11), row.expected) << row.name;
    }
}

TEST_F(GridRulesFixture, ShownLevelAndTrendFollowTheEditTarget)
{
    // Source and output differ, so the result tells which of the two was read.
    state->grandMasterLayer.source[0] = 255;
    state->grandMasterLayer.output[0] = 128;
    state->channelLevels[1] = 254;
    Flags(1, CHF_INDEPENDENT);
    // Plays no part at the stage; once target 3 is edited, channel 0 reads this 2 instead of 128.
    state->subMasterLayers[2].source[0] = 2;
    state->currentCueLayer.source[2] = 10;
    state->nextCueLayer.source[2] = 20;
    state->currentCueLayer.source[3] = 20;
    state->nextCueLayer.source[3] = 10;
    EXPECT_EQ(ShownChannelLevel(*state, 0), 128);  // the grand-master layer is scaled
    EXPECT_EQ(ShownChannelLevel(*state, 1), 254);
    EXPECT_EQ(ChannelTrend(*state, 2), 1);
    EXPECT_EQ(ChannelTrend(*state, 3), -1);
    // The cue levels still fall from 20 to 10, so the 0 comes from the parked flag alone.
    Flags(3, CHF_PARKED);
    EXPECT_EQ(ChannelTrend(*state, 3), 0);
    Edit(3);
    EXPECT_EQ(ShownChannelLevel(*state, 0), 2);
    EXPECT_EQ(ChannelTrend(*state, 2), 0);
}

TEST(ChannelGridRules, HitTestsTakeTheFirstFrameAndOnlyConsoleChannels)
{
    static CellRect frames[CONSOLE_CHANNELS] = {};
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        // All four pages use the same places, 16 columns by 8 rows of 10 by 10, so only the page
        // start tells channels 1 and 257 apart.
        const int cell = ch % GRID_CELLS;
        frames[ch] = CellRect{(cell % 16) * 10, (cell / 16) * 10, (cell % 16) * 10 + 10, (cell / 16) * 10 + 10};
    }
    EXPECT_EQ(HitTestPage(frames, 0, 5, 5), 0);
    EXPECT_EQ(HitTestPage(frames, 256, 15, 5), 257);
    // Point 159, 79 is in column 15 of row 7, cell 127, and 384 + 127 is 511.
    EXPECT_EQ(HitTestPage(frames, 384, 159, 79), 511);
    // The last column covers 150 to 159, as the right edge is exclusive.
    EXPECT_EQ(HitTestPage(frames, 0, 160, 5), -1);
    EXPECT_EQ(HitTestPage(frames, 512, 5, 5), -1);

    std::vector<LayerCell> cells(300);
    // Every cell starts with the same frame and a channel from 600 up, so finding channel 7 in
    // cell 2 shows that the two before it were passed over.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i].frameRect = CellRect{0, 0, 10, 10};
        cells[i].channel = uint16_t(600 + i);
    }
    cells[2].channel = 7;
    // This cell has a valid channel and a frame of its own, so only the limit of 128 cells can
    // make it a miss.
    cells[200].frameRect = CellRect{20, 20, 30, 30};
    cells[200].channel = 9;
    EXPECT_EQ(HitTestLayer(cells.data(), 300, 5, 5), 7) << "cells of channel 600 and 601 are never hit";
    EXPECT_EQ(HitTestLayer(cells.data(), 300, 25, 25), -1) << "a cell past the 128th is not shown";
}

// The show's layerCells points into the table beside it, so the show may be used only while this
// object lives.
struct LayerShow {
    std::unique_ptr<ShowObject> show = std::make_unique<ShowObject>();
    std::vector<LayerCell> table;
    // At least GRID_CELLS entries even for a count of 1, because CopyLayerCells always reads that
    // many once it copies.
    explicit LayerShow(int count) : table(std::max(count, GRID_CELLS))
    {
        std::memset(static_cast<void*>(show.get()), 0, sizeof(ShowObject));
        for (int i = 0; i < count; ++i) {
            table[i].channel = uint16_t(i);
            table[i].placed = 1;
            std::memcpy(table[i].label, "ABCD", 4);  // no terminating NUL
        }
        show->layerCells = table.data();
        show->layerCellCount = count;
    }
};

TEST(ChannelGridRules, LayerTableStaysInTheGridsBuffer)
{
    const struct {
        int count;
        int shown;
    } rows[] = {{0, 0}, {1, 1}, {128, 128}, {300, 128}, {-5, 0}};
    for (const auto& row : rows) {
        LayerShow fixture(std::max(row.count, 0));
        // Puts back the row's own count, which the constructor received raised to at least 0; this
        // is how -5 reaches the copy.
        fixture.show->layerCellCount = row.count;
        LayerCell cells[GRID_CELLS] = {};
        EXPECT_EQ(CopyLayerCells(*fixture.show, cells), row.shown) << row.count << " cells";
        if (row.shown) {
            EXPECT_STREQ(cells[0].label, "ABC");
        }
    }
}

TEST_F(GridRulesFixture, CaptureRefusesADeviceAndParksAtTheShownLevel)
{
    // At the stage a scaled grand-master layer shows its output, so 77 is the level expected in
    // parkLevels below.
    state->grandMasterLayer.output[5] = 77;
    SelectChannel(*state, 5);
    SelectChannel(*state, 9);
    // Flags replaces the word, so CHF_SELECTED is named again to keep channel 9 selected as it
    // becomes a device.
    Flags(9, CHF_SELECTED | CHF_DEVICE);
    EXPECT_EQ(SetSelectedChannelsCapture(*state, 1), 0);
    // Channel 5 comes before the device in channel order, so it would already be parked if devices
    // were looked for in the same pass.
    EXPECT_FALSE(LoadChannelFlags(*state, 5) & CHF_PARKED);
    EXPECT_TRUE(LoadChannelFlags(*state, 5) & CHF_SELECTED);

    Flags(9, CHF_DEVICE);
    EXPECT_EQ(SetSelectedChannelsCapture(*state, 1), 1);
    EXPECT_EQ(LoadChannelFlags(*state, 5) & (CHF_PARKED | CHF_SELECTED), CHF_PARKED);
    EXPECT_EQ(state->parkLevels[5], 77);
    // Parking deselected the channel, so it is selected again before the release.
    SelectChannel(*state, 5);
    EXPECT_EQ(SetSelectedChannelsCapture(*state, 0), 1);
    EXPECT_EQ(LoadChannelFlags(*state, 5) & (CHF_PARKED | CHF_SELECTED), 0);
    EXPECT_EQ(state->parkLevels[5], 0);
    SelectChannel(*state, 5);
    EXPECT_EQ(SetSelectedChannelsCapture(*state, 2), 1);
    EXPECT_TRUE(LoadChannelFlags(*state, 5) & CHF_SELECTED) << "another mode changes nothing";
}

TEST_F(GridRulesFixture, SelectionExtremesLetALaterChannelWinTies)
{
    Edit(3);
    // The search reads the source of the edited layer, here submaster 3. Channels 4 and 6 tie at
    // 90 and 8 and 9 at 10, so the later of each pair, 6 and 9, is expected.
    uint8_t* levels = state->subMasterLayers[2].source;
    levels[1] = 50, levels[4] = 90, levels[6] = 90, levels[8] = 10, levels[9] = 10;
    for (int ch : {1, 4, 6, 8, 9})
        SelectChannel(*state, ch);
    EXPECT_EQ(state->highestSelected, 6);
    EXPECT_EQ(state->lowestSelected, 9);
    EXPECT_EQ(SelectionLevel(*state, 4), 90);
    DeselectAllChannels(*state);
    EXPECT_EQ(state->highestSelected, -1);
    EXPECT_EQ(state->lowestSelected, -1);
}

TEST_F(GridRulesFixture, ClearEditLevelsEmptiesTheEditedLayer)
{
    Edit(3);
    LevelLayer& layer = state->subMasterLayers[2];
    // Source, output and percent all start above 0, so each 0 checked below proves its own reset.
    layer.source[3] = 200;
    layer.output[3] = 100;
    layer.percent = 50;
    ClearEditLevels(*state);
    EXPECT_EQ(layer.source[3], 0);
    EXPECT_EQ(layer.output[3], 0);
    EXPECT_EQ(layer.percent, 0.0);
}

}  // namespace
