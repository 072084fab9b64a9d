#pragma once
// The patch list without its window: each channel's row texts and a channel's outputs typed as a
// list of numbers, applied to the patch.
#include <string>
#include <vector>

#include "console/setup/DeviceAddressing.h"

// Whether channel index c holds a device: some output has the channel and the device flag.
bool PatchListChannelHoldsDevice(const PatchEntry* patch, int channelIndex);
// "Channel": "%d", or "%d  DV" for a device channel.
std::string PatchListChannelText(const PatchEntry* patch, int channelIndex);
// "Outputs/Dimmers": the outputs patched to the channel, ascending, "5,7,9" (empty when none).
std::string PatchListOutputsText(const PatchEntry* patch, int channelIndex);

// The outputs a typed list names: the pieces between blanks, commas, semicolons and full stops
// that are whole numbers 1..512, in the typed order. Any other piece (a letter, 600, a number
// past 32 bits) names nothing.
std::vector<int> ReadOutputList(const std::string& text);

struct PatchListOutcome {
    bool changed = false;
    int deviceAddress = 0;  // refused: this typed output (1-based) is a device address
};
// Channel index c gets exactly the outputs the text names; an output another channel had moves.
// Nothing changes when a named output is a device address or the channel holds a device.
PatchListOutcome ApplyPatchListText(const PatchTargets& targets, int channelIndex, const std::string& text);
