#pragma once
// Emptying the console store's per-channel device records and its mover slots.
#include <cstdint>

#include "console/records/DeviceRecords.h"

// Empties one live device record: no device, no parameters, every address and choice "none".
void ClearDeviceSlot(LiveDeviceRecord& record);

// Puts a mover slot in the state of a new store: index -1, no move, no windows, no approach,
// the timer record owned by the slot, the slot and its approach writing into overrideLevels.
// The caller stops a running approach timer first.
void ResetMoverSlot(MoverSlot& slot, uint8_t* overrideLevels);

// Empties a slot's move and run state but keeps its index and windows.
void EmptyMoverSlot(MoverSlot& slot);
