#pragma once
// Installing a show's devices into the console store: each device patched on a console channel
// becomes that channel's live device record, with the per-output flags, the channel's device
// mark, and the show's device park levels and parked states.
#include <cstdint>

#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"

// Fills one live device record from the show's record of the same channel.
void InstallDeviceTemplate(LiveDeviceRecord& live, const ShowDeviceRecord& show);

// Installs the show's 512 device records (show open, device patch restore): the live records,
// the output flags, CHF_DEVICE of every channel, the 1,024 park levels and parked states, and
// each device's parked mark.
void InstallShowDevices(ConsoleStore& store, LiveOutputState& state, const ShowDeviceRecord* devices,
                        const uint8_t* deviceParkLevels, const int32_t* devicesState);
