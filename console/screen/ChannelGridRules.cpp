/*
 * Turns the live output state into what the channel grid shows and does: a channel's colour row,
 * level text, trend and driving register, the channel under a point, and the selection. A
 * channel's flags and the edit target pick which layer a level is read from, and the cell picture
 * and menu texts are put together from those answers. Selecting and deselecting change the flag
 * bits first and then rescan them, which refreshes the extremes and level copies kept in the
 * state. No data is held here between calls.
 */
#include "console/screen/ChannelGridRules.h"

#include "console/core/ChannelLevelOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool EditsIndependent(int target)
{
    return target >= EDIT_TARGET_INDEPENDENT_FIRST && target <= EDIT_TARGET_INDEPENDENT_LAST;
}

// Adding 0.5 before the cast rounds to the nearest whole percent, for levels that are not
// negative: 128 of 255 is 50.2 and gives 50, 254 is 99.6 and gives 100.
int PercentOf(double level, double full)
{
    return static_cast<int>(level * 100.0 / full + 0.5);
}

// Highest effective level of layers in order, a later layer winning only when strictly higher:
// the index of the winner, or -1 when every level is 0.
int HighestLayer(const LevelLayer* layers, int count, int channel, uint8_t& best)
{
    int winner = -1;
    best = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t level = EffectiveLevel(layers[i], channel);
        // The first layer is taken even at level 0, so callers test best, not the index, to learn
        // that nothing is up. Levels 0, 200, 200 give index 1.
        if (winner < 0 || level > best) {
            winner = i;
            best = level;
        }
    }
    return winner;
}

uint8_t DeviceIntensityPercent(const ConsoleStore& store, const LiveDeviceRecord& device)
{
    const int index = int(device.universe) * UNIVERSE_OUTPUTS + device.dimmerAddress;
    if (index < 0 || index >= DEVICE_OUTPUTS)
        return 0;
    const uint8_t b = store.currentLevels.levels[index];
    // Only the coarse byte is read, weighed as the high half of a 16-bit value: 255 becomes 65280
    // of 65535, or 99.6 %, which still rounds to 100.
    if (device.hasDimmerFine)
        return static_cast<uint8_t>(PercentOf(double(b) * 256.0, 65535.0));
    return static_cast<uint8_t>(PercentOf(b, 255.0));
}

bool AnyDeviceOutputOn(const ConsoleStore& store, const LiveDeviceRecord& device)
{
    const int count = std::min<int>(device.parameterCount, DEVICE_MAX_PARAMETERS);
    for (int p = 0; p < count; ++p) {
        const int index = int(device.universe) * UNIVERSE_OUTPUTS + device.addresses[p];
        // An address outside the output table counts as off and the search goes on.
        if (index >= 0 && index < DEVICE_OUTPUTS && store.currentLevels.levels[index] != 0)
            return true;
    }
    return false;
}

void StoreSelectionLevel(LiveOutputState& state, int channel, int16_t level)
{
    std::memcpy(state.selectionLevels + 2 * channel, &level, sizeof level);
}

}  // namespace

bool IsChannelSelectable(int32_t flags, int editTarget)
{
    return ChannelSelectableFor(flags, editTarget);
}

bool IsChannelSelectable(const LiveOutputState& state, int channel)
{
    return IsChannelSelectable(LoadChannelFlags(state, channel), state.editTarget.load());
}

GridColourRow ChannelColourRow(const LiveOutputState& state, int channel)
{
    // Flags and target are read once each, so the tests below agree with each other even if
    // another thread stores new values meanwhile.
    const int32_t f = LoadChannelFlags(state, channel);
    const int target = state.editTarget.load();
    if (f & CHF_SELECTED)
        return GRID_ROW_SELECTED;
    if (f & CHF_INDEPENDENT) {
        // The range test must come first, as it keeps the subtraction a valid index: target 20
        // reads independent layer 0.
        if (EditsIndependent(target) &&
            state.independentLayers[target - EDIT_TARGET_INDEPENDENT_FIRST].source[channel] == 0)
            return GRID_ROW_INDEPENDENT_UNUSED;
        return GRID_ROW_INDEPENDENT;
    }
    // The order is the priority: a channel that is both parked and a device takes the parked row.
    constexpr struct {
        int32_t bit;
        GridColourRow row;
    } byFlag[] = {{CHF_PARKED, GRID_ROW_PARKED},
                  {CHF_SNAP_MARK, GRID_ROW_SNAP_MARK},
                  {CHF_SUBMASTER_OWNED, GRID_ROW_SUBMASTER_OWNED},
                  {CHF_EFFECT_CHANNEL, GRID_ROW_EFFECT},
                  {CHF_COLOUR_MARK, GRID_ROW_COLOUR_MARK},
                  {CHF_MOVE_IN_BLACK, GRID_ROW_MOVE_IN_BLACK},
                  {CHF_DEVICE, GRID_ROW_DEVICE}};
    for (const auto& entry : byFlag)
        if (f & entry.bit)
            return entry.row;
    if (target == EDIT_TARGET_STAGE && (f & CHF_OWN_DELAY))
        return GRID_ROW_OWN_DELAY;
    if (target == EDIT_TARGET_STAGE && (f & CHF_OWN_TIME))
        return GRID_ROW_OWN_TIME;
    return GRID_ROW_PLAIN;
}

uint8_t EditLevel(const LiveOutputState& state, int channel)
{
    // Loaded once, so the null test and the read use the same layer.
    const LevelLayer* layer = state.editLayer.load();
    return layer ? layer->source[channel] : 0;
}

uint8_t ShownChannelLevel(const LiveOutputState& state, int channel)
{
    if (state.editTarget.load() != EDIT_TARGET_STAGE)
        return EditLevel(state, channel);
    if (LoadChannelFlags(state, channel) & CHF_INDEPENDENT)
        return state.channelLevels[channel];
    return EffectiveLevel(state.grandMasterLayer, channel);
}

void FormatPercentText(int percent, char (&text)[4])
{
    if (percent <= 0)
        text[0] = '\0';
    else if (percent >= 100)
        std::memcpy(text, "FF", 3);
    else
        std::snprintf(text, sizeof text, "%02d", percent);
}

void FormatLevelText(uint8_t level, char (&text)[4])
{
    // Rounding comes before the text, so levels next to the ends merge with them: 1 is 0.4 % and
    // stays blank, 254 is 99.6 % and reads "FF".
    FormatPercentText(PercentOf(level, 255.0), text);
}

void FormatDeviceLevelText(const ConsoleStore& store, int channel, char (&text)[4])
{
    // Emptied first, so a channel out of range and a device with nothing on both leave an empty
    // string.
    text[0] = '\0';
    if (channel < 0 || channel >= CONSOLE_CHANNELS)
        return;
    const LiveDeviceRecord& device = store.devices[channel];
    if (device.dimmerAddress >= 0)
        FormatPercentText(DeviceIntensityPercent(store, device), text);
    else if (AnyDeviceOutputOn(store, device))
        std::memcpy(text, "#", 2);
}

int ChannelTrend(const LiveOutputState& state, int channel)
{
    if (state.editTarget.load() != EDIT_TARGET_STAGE)
        return 0;
    if (LoadChannelFlags(state, channel) & (CHF_INDEPENDENT | CHF_PARKED))
        return 0;
    // Sources are compared, so the percent at which either layer is scaled does not affect the
    // trend.
    const uint8_t s = state.currentCueLayer.source[channel];
    const uint8_t n = state.nextCueLayer.source[channel];
    return n > s ? 1 : (n < s ? -1 : 0);
}

uint8_t FindIndependentRegister(const LiveOutputState& state, int channel)
{
    uint8_t best = 0;
    const int winner = HighestLayer(state.independentLayers, INDEPENDENT_LAYERS, channel, best);
    // Index 4 gives register 24. The test on best is needed because winner is 0, not -1, when all
    // independents are at 0.
    return best == 0 ? 255 : static_cast<uint8_t>(EDIT_TARGET_INDEPENDENT_FIRST + winner);
}

uint8_t FindOutputRegister(const LiveOutputState& state, int channel)
{
    if (state.editTarget.load() != EDIT_TARGET_STAGE)
        return 255;
    if (LoadChannelFlags(state, channel) & CHF_INDEPENDENT)
        return FindIndependentRegister(state, channel);
    uint8_t best = 0;
    // Adding 1 turns the layer index into the submaster number: index 2 is submaster 3.
    int winner = HighestLayer(state.subMasterLayers, SUBMASTER_STRIPS, channel, best) + 1;
    const uint8_t stage = EffectiveLevel(state.currentCueLayer, channel);
    // The stage wins a tie with the highest submaster. With everything at 0 this branch is taken
    // too, but best stays 0 and the result is 255.
    if (stage >= best) {
        winner = EDIT_TARGET_STAGE + 1;  // the menu names the stage "Xout"
        best = stage;
    }
    return best == 0 ? 255 : static_cast<uint8_t>(winner);
}

int HitTestPage(const CellRect (&frames)[CONSOLE_CHANNELS], int pageStart, int x, int y)
{
    // Keeps the loop inside frames: the last allowed start, 384, ends at channel 511.
    if (pageStart < 0 || pageStart > GRID_PAGE_LAST)
        return -1;
    for (int ch = pageStart; ch < pageStart + GRID_CELLS; ++ch)
        if (CellContains(frames[ch], x, y))
            return ch;
    return -1;
}

int HitTestLayer(const LayerCell* cells, int count, int x, int y)
{
    // A null table is simply a miss, and cells past the first 128 are not tested because they are
    // not shown.
    for (int i = 0; cells && i < std::min(count, GRID_CELLS); ++i)
        if (cells[i].channel < CONSOLE_CHANNELS && CellContains(cells[i].frameRect, x, y))
            return cells[i].channel;
    return -1;
}

int CopyLayerCells(const ShowObject& show, LayerCell (&cells)[GRID_CELLS])
{
    if (!show.layerCells || show.layerCellCount <= 0)
        return 0;
    // Copies all 128 entries whatever layerCellCount says, so the show's table must hold at least
    // that many.
    std::memcpy(cells, show.layerCells, sizeof cells);
    // A label that fills its four bytes loses the last one: "ABCD" becomes "ABC".
    for (LayerCell& cell : cells)
        cell.label[sizeof cell.label - 1] = '\0';
    return std::min(show.layerCellCount, GRID_CELLS);
}

void SelectChannel(LiveOutputState& state, int channel)
{
    // CHF_TOUCHED stays set when the channel is deselected. The search below goes by CHF_SELECTED,
    // so the bits must be set before it runs.
    SetChannelFlagBits(state, channel, CHF_SELECTED | CHF_TOUCHED);
    FindSelectionLevelExtremes(state);
}

void DeselectChannel(LiveOutputState& state, int channel)
{
    ClearChannelFlagBits(state, channel, CHF_SELECTED);
    FindSelectionLevelExtremes(state);
}

void DeselectAllChannels(LiveOutputState& state)
{
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        ClearChannelFlagBits(state, ch, CHF_SELECTED);
    // One search after the loop is enough; it finds no selected channel and sets both extremes to
    // -1.
    FindSelectionLevelExtremes(state);
}

int16_t SelectionLevel(const LiveOutputState& state, int channel)
{
    int16_t level = 0;
    // Entries are two bytes wide, hence the offset 2 * channel; copying the bytes makes no demand
    // on alignment.
    std::memcpy(&level, state.selectionLevels + 2 * channel, sizeof level);
    return level;
}

void FindSelectionLevelExtremes(LiveOutputState& state)
{
    int highest = -1;
    int lowest = -1;
    int highLevel = 0;
    int lowLevel = 0;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        if (!(LoadChannelFlags(state, ch) & CHF_SELECTED))
            continue;
        const int level = EditLevel(state, ch);
        // Only selected channels get a new copy; a deselected one keeps the value of its last
        // search.
        StoreSelectionLevel(state, ch, static_cast<int16_t>(level));
        // The comparisons include equality, so a later channel wins a tie: 4 and 6 both at 90 make
        // 6 the highest.
        if (highest < 0 || level >= highLevel)
            highest = ch, highLevel = level;
        if (lowest < 0 || level <= lowLevel)
            lowest = ch, lowLevel = level;
    }
    state.highestSelected = highest;
    state.lowestSelected = lowest;
}

void ZeroLevelLayer(LevelLayer& layer)
{
    // layer.scaled is not reset, so the layer keeps its mode, and its effective level is 0 either
    // way because output and source are both cleared.
    std::memset(layer.output, 0, sizeof layer.output);
    std::memset(layer.source, 0, sizeof layer.source);
    std::memset(layer.savedOutput, 0, sizeof layer.savedOutput);
    std::memset(layer.savedSource, 0, sizeof layer.savedSource);
    layer.percent = 0.0;
    layer.rescalePosition = 0;
    layer.sparePosition = 0;
}

void ClearEditLevels(LiveOutputState& state)
{
    if (LevelLayer* layer = state.editLayer.load())
        ZeroLevelLayer(*layer);
    // Runs even when no layer is being edited.
    ScaleLevelLayer(state.grandMasterLayer, state.grandMasterPercent.load());
}

int SetSelectedChannelsCapture(LiveOutputState& state, int mode)
{
    // An unknown mode leaves even the selection alone, yet returns 1; 0 is kept for the refusal
    // over a device.
    if (mode != 0 && mode != 1)
        return 1;
    // A full pass before the first change makes this all or nothing: a selected device at channel
    // 9 also keeps channel 5 from being parked.
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        const int32_t f = LoadChannelFlags(state, ch);
        if ((f & CHF_SELECTED) && (f & CHF_DEVICE))
            return 0;
    }
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        if (!(LoadChannelFlags(state, ch) & CHF_SELECTED))
            continue;
        if (mode == 1) {
            // Away from the stage this is the edited layer's unscaled source, as the cell shows
            // it.
            state.parkLevels[ch] = ShownChannelLevel(state, ch);
            SetChannelFlagBits(state, ch, CHF_PARKED);
        } else {
            state.parkLevels[ch] = 0;
            ClearChannelFlagBits(state, ch, CHF_PARKED);
        }
    }
    // Must come last, because the loop above finds its channels by CHF_SELECTED.
    DeselectAllChannels(state);
    return 1;
}

void FillCellPicture(const LiveOutputState& state, const ConsoleStore& store, int channel, GridCellPicture& cell)
{
    const int32_t flags = LoadChannelFlags(state, channel);
    cell.channel = static_cast<uint16_t>(channel);
    cell.row = ChannelColourRow(state, channel);
    cell.touched = (flags & CHF_TOUCHED) ? 1 : 0;
    cell.trend = 0;
    // Devices show no trend: the early return keeps the 0 set above.
    if (flags & CHF_DEVICE) {
        FormatDeviceLevelText(store, channel, cell.text);
        return;
    }
    FormatLevelText(ShownChannelLevel(state, channel), cell.text);
    cell.trend = static_cast<int8_t>(ChannelTrend(state, channel));
}

void MakeChannelMenuTexts(const LiveOutputState& state, const PatchEntry* patch, int channel, ChannelMenuTexts& texts)
{
    std::snprintf(texts.channel, sizeof texts.channel, "Channel  : %03d", channel + 1);
    // Follows the stage rule whichever target is edited, so it can differ from the level in the
    // cell.
    const uint8_t level = (LoadChannelFlags(state, channel) & CHF_INDEPENDENT)
                              ? state.channelLevels[channel]
                              : EffectiveLevel(state.grandMasterLayer, channel);
    std::snprintf(texts.dmxLevel, sizeof texts.dmxLevel, "Dmx Level  : %03d", level);
    texts.reg = FindOutputRegister(state, channel);
    const int reg = texts.reg;
    // Independents start at register 20, so 19 is taken off to print 1 to 8. Register 255 leaves
    // the name empty.
    if (reg >= 1 && reg <= SUBMASTER_STRIPS)
        std::snprintf(texts.outputRegister, sizeof texts.outputRegister, "Output Reg : SubM %d", reg);
    else if (reg >= EDIT_TARGET_INDEPENDENT_FIRST && reg <= EDIT_TARGET_INDEPENDENT_LAST)
        std::snprintf(texts.outputRegister, sizeof texts.outputRegister, "Output Reg : Indp %d", reg - 19);
    else
        std::snprintf(texts.outputRegister, sizeof texts.outputRegister, "Output Reg : %s",
                      reg == EDIT_TARGET_STAGE + 1 ? "Xout" : "");
    int output = 0;
    // Patch entries hold 1-based channel numbers, so channel 11 is looked up as 12. The loop does
    // not stop at a match, so the highest of several outputs is shown; a null patch leaves output
    // at 0.
    for (int i = 0; patch && i < UNIVERSE_OUTPUTS; ++i)
        if (patch[i].channel == channel + 1)
            output = i + 1;
    if (output)
        std::snprintf(texts.patchedTo, sizeof texts.patchedTo, "Patched To : %d", output);
    else
        std::snprintf(texts.patchedTo, sizeof texts.patchedTo, "Patched To :");
}
