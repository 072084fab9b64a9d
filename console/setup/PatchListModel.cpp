/*
 * Renders a channel's row in the patch list from the output table and writes a typed output list
 * back into that table. The text functions scan the whole table, because the channel is stored per
 * output. An edit is parsed, then tested against device outputs and a device channel, and only
 * then written, so a refusal leaves the table untouched. Table channels are 1-based with 0 for
 * unpatched, while callers pass a 0-based index.
 */
#include "console/setup/PatchListModel.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int OUTPUTS = 512;
constexpr const char* SEPARATORS = " ,;.";

// A piece of digits only, at most 512; -1 for anything else (without ever overflowing).
int OutputNumber(const std::string& piece)
{
    int64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9')
            return -1;
        // The limit is tested after each digit, so value never passes 5129 however long the piece
        // is; leading zeros are harmless, and 0007 gives 7.
        value = value * 10 + (c - '0');
        if (value > OUTPUTS)
            return -1;
    }
    return value >= 1 ? static_cast<int>(value) : -1;
}

}  // namespace

bool PatchListChannelHoldsDevice(const PatchEntry* patch, int channelIndex)
{
    for (int i = 0; i < OUTPUTS; ++i) {
        if (patch[i].channel == channelIndex + 1 && patch[i].flags == PATCH_FLAG_DEVICE)
            return true;
    }
    return false;
}

std::string PatchListChannelText(const PatchEntry* patch, int channelIndex)
{
    std::string text = std::to_string(channelIndex + 1);
    if (PatchListChannelHoldsDevice(patch, channelIndex))
        text += "  DV";
    return text;
}

std::string PatchListOutputsText(const PatchEntry* patch, int channelIndex)
{
    std::string text;
    for (int i = 0; i < OUTPUTS; ++i) {
        if (patch[i].channel == channelIndex + 1)
            text += std::to_string(i + 1) + ",";
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

std::vector<int> ReadOutputList(const std::string& text)
{
    std::vector<int> outputs;
    std::string::size_type at = 0;
    while (at <= text.size()) {
        // Without a further separator the end is clamped to the text's size, so at becomes size +
        // 1 and the loop ends.
        const std::string::size_type end = std::min(text.find_first_of(SEPARATORS, at), text.size());
        if (const int n = OutputNumber(text.substr(at, end - at)); n > 0)
            outputs.push_back(n);
        at = end + 1;
    }
    return outputs;
}

PatchListOutcome ApplyPatchListText(const PatchTargets& targets, int channelIndex, const std::string& text)
{
    PatchListOutcome outcome;
    if (channelIndex < 0 || channelIndex >= OUTPUTS)
        return outcome;
    PatchEntry* patch = targets.show->patch;
    const std::vector<int> outputs = ReadOutputList(text);
    for (int n : outputs) {
        if (patch[n - 1].flags == PATCH_FLAG_DEVICE) {
            outcome.deviceAddress = n;
            return outcome;
        }
    }
    // Unpatching a device channel's outputs would leave its device record without its addresses.
    if (PatchListChannelHoldsDevice(patch, channelIndex))
        return outcome;
    {
        PatchChangeAccess access(targets.guard);
        // Clearing must come first: an output named again in the text would otherwise lose the
        // channel just written to it.
        for (int i = 0; i < OUTPUTS; ++i) {
            if (patch[i].channel == channelIndex + 1)
                patch[i].channel = 0;
        }
        for (int n : outputs)
            patch[n - 1].channel = static_cast<int16_t>(channelIndex + 1);
    }
    MarkShowModified(*targets.show);
    outcome.changed = true;
    return outcome;
}
