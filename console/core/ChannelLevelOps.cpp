/*
 * Edits the selected channels' levels in the current edit layer, carries them through a clipboard
 * or in from a cue, writes parameter bytes of selected devices, and reads what is typed in a level
 * field. The layer holds levels clipped to 0..255, while the live state keeps an unclipped 16-bit
 * copy for the selection, so channels shifted past an end keep their distance from each other. A
 * shift starts from those copies and from the recorded highest and lowest selected channels, so
 * ReloadSelectionLevelExtremes or SetSelectedChannelLevels must have set them for the present
 * selection.
 */
#include "console/core/ChannelLevelOps.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "console/devices/DeviceOperations.h"

namespace {

bool Selected(const LiveOutputState& live, int channel)
{
    return (LoadChannelFlags(live, channel) & CHF_SELECTED) != 0;
}

void StoreSelectionCopy(LiveOutputState& live, int channel, int16_t value)
{
    // The copies lie as two-byte values in a byte array; memcpy reads and writes them without
    // relying on alignment.
    std::memcpy(live.selectionLevels + 2 * channel, &value, sizeof value);
}

bool AnySelected(const LiveOutputState& live)
{
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        if (Selected(live, ch))
            return true;
    return false;
}

bool ValidChannel(int channel)
{
    return channel >= 0 && channel < CONSOLE_CHANNELS;
}

// The number of digits, bounded: -1 for a non-digit, an empty text or a value past limit.
int BoundedNumber(std::string_view digits, int limit)
{
    if (digits.empty())
        return -1;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value near limit, so a long run of digits cannot
        // overflow the int.
        if (value > limit)
            return -1;
    }
    return value;
}

}  // namespace

ChannelClipboard& TheChannelClipboard()
{
    // One clipboard serves the whole program; it starts zeroed, so a paste before any copy finds
    // filled 0 and does nothing.
    static ChannelClipboard clipboard{};
    return clipboard;
}

void ClearChannelClipboard(ChannelClipboard& clipboard)
{
    std::memset(&clipboard, 0, sizeof clipboard);
}

bool ChannelSelectableFor(int32_t flags, int editTarget)
{
    // Targets below the first independent one refuse independent channels; from there on, parked
    // channels are refused instead.
    const int32_t blocking = editTarget < EDIT_TARGET_INDEPENDENT_FIRST ? CHF_INDEPENDENT : CHF_PARKED;
    if (flags & blocking)
        return false;
    // A device's channel can be selected only while the stage or the blind target is edited.
    return !(flags & CHF_DEVICE) || editTarget == EDIT_TARGET_STAGE || editTarget == EDIT_TARGET_BLIND;
}

// Takes the selection's copies afresh from the layer's clipped sources, so any overshoot kept by
// earlier shifts is dropped. Without a selection both extremes become -1.
void ReloadSelectionLevelExtremes(LiveOutputState& live)
{
    const LevelLayer* layer = live.editLayer.load();
    int highest = -1;
    int lowest = -1;
    int highLevel = 0;
    int lowLevel = 0;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        if (!Selected(live, ch))
            continue;
        const int level = layer != nullptr ? layer->source[ch] : 0;
        StoreSelectionCopy(live, ch, static_cast<int16_t>(level));
        // On equal levels the later channel wins, here and for the lowest, which matches the tie
        // that SetSelectedChannelLevels produces.
        if (highest < 0 || level >= highLevel)
            highest = ch, highLevel = level;
        if (lowest < 0 || level <= lowLevel)
            lowest = ch, lowLevel = level;
    }
    live.highestSelected = highest;
    live.lowestSelected = lowest;
}

int16_t SelectionCopy(const LiveOutputState& live, int channel)
{
    int16_t value = 0;
    std::memcpy(&value, live.selectionLevels + 2 * channel, sizeof value);
    return value;
}

void WriteEditLevel(LevelLayer& layer, int channel, int v)
{
    layer.source[channel] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    // The output is derived from the source, so a scaled layer needs both written together;
    // otherwise output would still show the old level.
    if (layer.scaled)
        layer.output[channel] = ScaleLevel(layer.source[channel], layer.percent);
}

void SetSelectedChannelLevels(LiveOutputState& live, int16_t level)
{
    LevelLayer* layer = live.editLayer.load();
    // One level for every channel: its clipped and scaled forms once, and the extremes after the
    // loop (every selected copy is equal, so a tie makes the last selected channel both).
    const uint8_t source = static_cast<uint8_t>(std::clamp<int>(level, 0, 255));
    const bool scaled = layer != nullptr && layer->scaled;
    const uint8_t output = scaled ? ScaleLevel(source, layer->percent) : 0;
    uint8_t* sources = layer != nullptr ? layer->source : nullptr;
    uint8_t* outputs = scaled ? layer->output : nullptr;
    int last = -1;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        if (!Selected(live, ch))
            continue;
        StoreSelectionCopy(live, ch, level);
        if (sources != nullptr)
            sources[ch] = source;
        if (outputs != nullptr)
            outputs[ch] = output;
        last = ch;
    }
    // The copies keep level unclipped, and an out-of-range level leaves one extreme at -1. With
    // 300 there is no lowest channel, so a later upward shift stops at once; with -5 there is no
    // highest, which stops a downward one.
    live.highestSelected = level >= 0 ? last : -1;
    live.lowestSelected = level <= 255 ? last : -1;
}

void ShiftSelectedChannelLevels(LiveOutputState& live, int16_t delta)
{
    if (delta == 0 || !AnySelected(live))
        return;
    int step = delta;
    if (delta > 0) {
        const int low = live.lowestSelected;
        if (!ValidChannel(low))
            return;
        const int lowLevel = SelectionCopy(live, low);
        if (lowLevel > 254)
            return;
        // The rise ends where the lowest channel reaches 255. With copies 200 and 240 and a delta
        // of 100 the step is 55: the copies become 255 and 295, and both sources 255. A following
        // shift of -55 brings back 200 and 240.
        step = std::min<int>(delta, 255 - lowLevel);
    } else {
        const int high = live.highestSelected;
        // Once the highest copy is at 0 or below, every selected channel is already dark and
        // lowering further would change nothing visible.
        if (!ValidChannel(high) || SelectionCopy(live, high) <= 0)
            return;
    }
    LevelLayer* layer = live.editLayer.load();
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        if (!Selected(live, ch))
            continue;
        const int copy = SelectionCopy(live, ch) + step;
        // The same step goes to each selected channel, so their order holds and the recorded
        // extremes need no new search; the clamp only keeps the sum within 16 bits.
        StoreSelectionCopy(live, ch, static_cast<int16_t>(std::clamp(copy, -32768, 32767)));
        if (layer != nullptr)
            WriteEditLevel(*layer, ch, copy);
    }
}

int CopySelectedChannels(const LiveOutputState& live, ChannelClipboard& clipboard)
{
    const LevelLayer* layer = live.editLayer.load();
    int filled = 0;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        // Flags and levels of unselected channels are stored too; the selected bit in the stored
        // flags is what later tells cut and paste which channels count.
        clipboard.flags[ch] = LoadChannelFlags(live, ch);
        clipboard.levels[ch] = layer != nullptr ? layer->source[ch] : 0;
        if (clipboard.flags[ch] & CHF_SELECTED)
            filled = 1;
    }
    clipboard.filled = filled;
    return filled;
}

int CutSelectedChannels(LiveOutputState& live, ChannelClipboard& clipboard)
{
    const int filled = CopySelectedChannels(live, clipboard);
    LevelLayer* layer = live.editLayer.load();
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        // The test uses the flags just copied, not the live ones, so exactly the channels held in
        // the clipboard are zeroed and unselected.
        if (!(clipboard.flags[ch] & CHF_SELECTED))
            continue;
        if (layer != nullptr)
            WriteEditLevel(*layer, ch, 0);
        ClearChannelFlagBits(live, ch, CHF_SELECTED);
    }
    return filled;
}

void PasteClipboardLevels(LiveOutputState& live, const ChannelClipboard& clipboard)
{
    if (clipboard.filled != 1)
        return;
    LevelLayer* layer = live.editLayer.load();
    const int target = live.editTarget.load();
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        if (!(clipboard.flags[ch] & CHF_SELECTED))
            continue;
        // The level below is written even when the present target does not let the channel be
        // selected. Channels already selected stay so, and the reload at the end covers the joined
        // selection.
        if (ChannelSelectableFor(LoadChannelFlags(live, ch), target))
            SetChannelFlagBits(live, ch, CHF_SELECTED | CHF_TOUCHED);
        if (layer != nullptr)
            WriteEditLevel(*layer, ch, clipboard.levels[ch]);
    }
    ReloadSelectionLevelExtremes(live);
}

// With a selection, only its channels take the cue's levels, zeros included. With none, the cue's
// non-zero channels are loaded and, where the target allows it, become the selection.
void LoadCueLevelsIntoSelection(LiveOutputState& live, const uint8_t* cueLevels)
{
    LevelLayer* layer = live.editLayer.load();
    if (cueLevels == nullptr || layer == nullptr)
        return;
    if (AnySelected(live)) {
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            if (Selected(live, ch))
                WriteEditLevel(*layer, ch, cueLevels[ch]);
        return;
    }
    const int target = live.editTarget.load();
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        // Channels the cue leaves at zero keep the level they have in the layer.
        if (cueLevels[ch] == 0)
            continue;
        WriteEditLevel(*layer, ch, cueLevels[ch]);
        if (ChannelSelectableFor(LoadChannelFlags(live, ch), target))
            SetChannelFlagBits(live, ch, CHF_SELECTED | CHF_TOUCHED);
    }
    ReloadSelectionLevelExtremes(live);
}

void WriteSelectedDevicesParamPair(ConsoleStore& store, const int32_t* flags, uint8_t k, uint8_t first, uint8_t second)
{
    // The frame pointer is loaded once, so all writes of this call land in the same frame even if
    // the store switches frames meanwhile.
    uint8_t* frame = store.editFrame.load();
    if (flags == nullptr || frame == nullptr)
        return;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        const LiveDeviceRecord& device = store.devices[ch];
        if (!(flags[ch] & 0x1) || device.channel == 0)
            continue;
        const int count = DeviceParameterCount(device);
        const uint8_t values[2] = {first, second};
        for (int j = 0; j < 2; ++j) {
            // The sum is an int and does not wrap at 255. When k is the device's last parameter,
            // only first is written.
            if (k + j >= count)
                break;
            const int output = DeviceParameterOutput(device, k + j);
            // A negative output means there is no place in the frame for this parameter, so it is
            // passed over.
            if (output >= 0)
                frame[output] = values[j];
        }
    }
}

void WriteSelectedDevicesHome(ConsoleStore& store, const int32_t* flags)
{
    uint8_t* frame = store.editFrame.load();
    if (flags == nullptr || frame == nullptr)
        return;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        const LiveDeviceRecord& device = store.devices[ch];
        // A device record whose channel is 0 holds no device, even if the channel itself is
        // selected.
        if (!(flags[ch] & 0x1) || device.channel == 0)
            continue;
        const int count = DeviceParameterCount(device);
        for (int j = 0; j < count; ++j) {
            const int output = DeviceParameterOutput(device, j);
            if (output >= 0)
                frame[output] = device.parameters[j].homeValue;
        }
    }
}

void WriteSelectedDevicesParamByte(ConsoleStore& store, const int32_t* flags, uint8_t k, uint8_t value)
{
    uint8_t* frame = store.editFrame.load();
    if (flags == nullptr || frame == nullptr)
        return;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        const LiveDeviceRecord& device = store.devices[ch];
        // Devices with too few parameters are skipped singly, so a mixed selection still changes
        // the devices that have parameter k.
        if (!(flags[ch] & 0x1) || device.channel == 0 || k >= DeviceParameterCount(device))
            continue;
        const int output = DeviceParameterOutput(device, k);
        if (output >= 0)
            frame[output] = value;
    }
}

int PercentOfLevel(int level)
{
    // Adding 0.5 before the cut rounds to the nearest percent. The way there and back is not
    // exact: 127 gives 50, and LevelOfPercent turns 50 into 128.
    return static_cast<int>(level * 100 / 255.0 + 0.5) & 0xFF;
}

int LevelOfPercent(int percent)
{
    return static_cast<int>(percent * 255 / 100.0 + 0.5) & 0xFF;
}

int ReadLevelField(std::string_view text, bool dmxUnit)
{
    // The limit follows the unit, so "200" is read as 200 in DMX but gives -1 in percent, where
    // "50" becomes level 128.
    const int number = BoundedNumber(text, dmxUnit ? 255 : 100);
    if (number < 0)
        return -1;
    return dmxUnit ? number : LevelOfPercent(number);
}

LevelFieldCommand ReadLevelFieldCommand(std::string_view text)
{
    if (text.size() > 127)
        text = text.substr(0, 127);
    if (text.empty())
        return {};
    // The cast comes first because toupper is undefined for negative char values, which
    // Windows-1252 letters can have.
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    // A text ending in a digit carries no command letter, so the default command is returned, as
    // for an empty text.
    if (last >= '0' && last <= '9')
        return {};
    const int n = BoundedNumber(text.substr(0, text.size() - 1), CONSOLE_CHANNELS);
    // Typed channels count from 1 and indexes from 0: "12+" adds index 11. A bare "+", "0+" or a
    // number above CONSOLE_CHANNELS gives -1, which withChannel turns into Refused.
    const int channel = n >= 1 ? n - 1 : -1;
    auto withChannel = [channel](LevelFieldCommandKind kind) {
        if (channel < 0)
            return LevelFieldCommand{LevelFieldCommandKind::Refused, -1};
        return LevelFieldCommand{kind, channel};
    };
    switch (last) {
    case '+':
        return withChannel(LevelFieldCommandKind::Add);
    case '-':
        return withChannel(LevelFieldCommandKind::Remove);
    case '.':
    case 'C':
        return withChannel(LevelFieldCommandKind::SelectOnly);
    case '/':
    case 'T':
        return withChannel(LevelFieldCommandKind::Range);
    // A and U need no channel, so whatever stands before the letter is ignored.
    case 'A':
        return {LevelFieldCommandKind::WithLevel, -1};
    case 'U':
        return {LevelFieldCommandKind::Unselect, -1};
    default:
        return {LevelFieldCommandKind::Refused, -1};
    }
}
