#include "console/records/LiveDeviceSlots.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t NO_ADDRESS = -1;

// The run, link and approach fields of a slot: everything from the move table on, up to but
// not including the windows, and from the step on (windows and pointer set by the caller).
void ClearRunState(MoverSlot& slot)
{
    std::memset(&slot.table, 0, sizeof slot.table);
    slot.linkFlags = 0;
    slot.channel = 0;
    slot.moveTime = 0;
    slot.universe = 0;
    slot.dimmerAddress = 0;
    slot.dimmerIs16Bit = 0;
    slot.panAddress = 0;
    slot.tiltAddress = 0;
    slot.panHome = slot.panFineHome = slot.tiltHome = slot.tiltFineHome = 0;
    slot.step = 0.0;
    slot.position = 0.0;
    slot.pointIndex = 0;
    slot.pointCount = 0;
    slot.remaining = 0;
    slot.delayTicks = 0;
    slot.approachSteps = 0;
    uint8_t* const approachTarget = slot.approach.overrideLevels;
    std::memset(&slot.approach, 0, sizeof slot.approach);
    slot.approach.overrideLevels = approachTarget;
    std::memset(slot.reserved, 0, sizeof slot.reserved);
}

}  // namespace

void ClearDeviceSlot(LiveDeviceRecord& record)
{
    std::memset(&record, 0, sizeof record);
    record.dimmerAddress = NO_ADDRESS;
    record.panAddress = NO_ADDRESS;
    record.tiltAddress = NO_ADDRESS;
    std::fill(std::begin(record.subFunctionChoice), std::end(record.subFunctionChoice), -1);
    std::fill(std::begin(record.shownParameters), std::end(record.shownParameters), -1);
}

void ResetMoverSlot(MoverSlot& slot, uint8_t* overrideLevels)
{
    slot.index = -1;
    slot.approach.overrideLevels = overrideLevels;
    ClearRunState(slot);
    slot.previewWindow = nullptr;
    slot.panelWindow = nullptr;
    slot.overrideLevels = overrideLevels;
    std::memset(&slot.timer, 0, sizeof slot.timer);
    slot.timer.owner = &slot;
    slot.markedChannelIndex = -1;
}

void EmptyMoverSlot(MoverSlot& slot)
{
    ClearRunState(slot);
}
