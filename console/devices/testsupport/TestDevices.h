#pragma once
// Devices laid out for the playback tests and the tick benchmark: a moving light whose first
// five parameters are a 16-bit pan and tilt (coarse, fine, coarse, fine) and a snap parameter,
// every other one of the given flags, on consecutive addresses of one universe. Test-only.
#include <cstdint>

#include "console/records/ConsoleStore.h"

inline void LayOutMovingLight(LiveDeviceRecord& device, int channel, uint16_t universe, int firstAddress,
                              int parameterCount, uint32_t otherFlags, int firstKind)
{
    device.channel = channel;
    device.universe = universe;
    device.parameterCount = parameterCount;
    for (int p = 0; p < parameterCount; ++p) {
        device.addresses[p] = static_cast<uint16_t>(firstAddress + p);
        uint32_t flags = otherFlags;
        if (p == 0 || p == 2)
            flags = DEVPARAM_16BIT_COARSE;
        if (p == 1 || p == 3)
            flags = DEVPARAM_16BIT_FINE;
        if (p == 4)
            flags = DEVPARAM_SNAP;
        device.parameters[p].flags = flags;
        device.parameters[p].kind = static_cast<uint8_t>(firstKind + p);
    }
}
