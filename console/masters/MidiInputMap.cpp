/*
 * Unpacks MIDI messages from one integer, status in the lowest byte, and converts their values to
 * percent, encoder steps and DMX steps.
 */
#include "console/masters/MidiInputMap.h"

#include <algorithm>

bool UnpackMidiInput(int64_t packed, MidiInputMessage& out)
{
    if (packed < 0 || (packed >> 24) != 0)
        return false;
    const auto status = static_cast<uint8_t>(packed & 0xFF);
    const auto data1 = static_cast<uint8_t>((packed >> 8) & 0xFF);
    const auto data2 = static_cast<uint8_t>((packed >> 16) & 0xFF);
    if ((status & 0x80) == 0 || data1 > 127 || data2 > 127)
        return false;
    out.kind = static_cast<uint8_t>(status & 0xF0);
    out.channel = static_cast<uint8_t>(status & 0x0F);
    out.data1 = data1;
    out.data2 = data2;
    return true;
}

int MidiValuePercent(int value)
{
    const int v = std::clamp(value, 0, 127);
    // Adding 0.5 before the cut rounds to the nearest: 64 gives 50, 127 gives 100.
    return static_cast<int>(v * 100.0 / 127.0 + 0.5);
}

int DecodeEndlessEncoder(int32_t mode, int value)
{
    switch (mode) {
    case 0:
        return value;
    case 1:
    case 2:
        return value - 64;
    case 3:
        // Seven-bit two's complement: 127 is -1, 65 is -63, but 64 stays +64.
        return value >= 65 ? value - 128 : value;
    default:
        return 0;
    }
}

int LevelWheelDmxStep(int step, bool dmxUnit)
{
    // Division drops the fraction towards zero: 1 gives 2, -1 gives -2.
    return dmxUnit ? step : step * 255 / 100;
}
