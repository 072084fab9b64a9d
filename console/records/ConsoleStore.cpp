/*
 * Brings the shared device block through its life: construction, start-up, show changes and exit.
 * Small helpers each clear one group of fields, and the public functions combine them. The
 * constructor leaves the pointers null, and InitConsoleStore then aims them at arrays inside the
 * block. ResetStoreForShow builds on ClearConsoleStore and selects the stage for editing again,
 * while FreeConsoleStore drops pointers before it clears the data.
 */
#include "console/records/ConsoleStore.h"

#include <cstring>

#include "console/records/LiveOutputState.h"
#include "console/records/RecordZero.h"

namespace {

constexpr double WIDE_LAYER_START_PERCENT = 100.0;

void EmptyAllDevices(ConsoleStore& store)
{
    for (auto& device : store.devices)
        ClearDeviceSlot(device);
}

void ClearLevelBlocks(ConsoleStore& store)
{
    ZeroRecord(store.currentLevels);
    ZeroRecord(store.incomingLevels);
    ZeroRecord(store.captureLevels);
}

// Leaves percent and savedPercent alone, unlike zeroing the whole layer, so the 100.0 set by
// InitConsoleStore survives a show being closed.
void ClearWideLayerLevels(ConsoleStore& store)
{
    ZeroRecord(store.wideLayer.levels);
    ZeroRecord(store.wideLayer.source);
    ZeroRecord(store.wideLayer.savedLevels);
    ZeroRecord(store.wideLayer.savedSource);
}

void ClearOverrides(ConsoleStore& store)
{
    ZeroRecord(store.spareBlock);
    ZeroRecord(store.moverLevels);
    ZeroRecord(store.moverMask);
    ZeroRecord(store.secondOverrideLevels);
    ZeroRecord(store.secondOverrideMask);
}

void ClearMoverMasks(ConsoleStore& store)
{
    store.moverRunMask.store(0);
    store.moverLoadedMask.store(0);
    store.moverPauseMask.store(0);
    store.moverHeldMask.store(0);
    store.moverAllowMask.store(0);
}

void ClearSnaps(ConsoleStore& store)
{
    // The flag tells a frame that was never copied from one copied with all levels at 0, so it has
    // to fall together with the bytes.
    store.deviceFrameCopyValid = 0;
    ZeroRecord(store.deviceFrameCopy);
    ZeroRecord(store.deviceClipboard);
}

void ClearDeviceOutputs(ConsoleStore& store)
{
    ZeroRecord(store.deviceOutputFlags);
    ZeroRecord(store.deviceOutputKinds);
    // These entries are atomics, so they are stored one by one rather than zeroed as a plain
    // record.
    StoreAll(store.devicesState, 0);
    ZeroRecord(store.deviceParkLevels);
}

// Resets only the running countdowns; the times and delays held per output stay as they are.
void ClearLeftCounters(ConsoleStore& store)
{
    store.inTimeLeft = 0;
    store.outTimeLeft = 0;
    store.inDelayLeft = 0;
    store.outDelayLeft = 0;
    store.waitLeft = 0;
}

// The per-output fade tables keep their old values. Idle states with tick and length at 0 are what
// mark the fade as over.
void ClearDeviceTransport(ConsoleStore& store)
{
    store.transportState.store(DEVCUE_IDLE);
    store.previousTransportState.store(DEVCUE_IDLE);
    store.deviceFadeTick.store(0);
    store.deviceFadeLength.store(0);
}

void ClearMoveInBlack(ConsoleStore& store)
{
    ZeroRecord(store.incomingMoveInBlack);
    ZeroRecord(store.outgoingMoveInBlack);
    ZeroRecord(store.moveInBlackFade);
}

void ResetAllMoverSlots(ConsoleStore& store)
{
    // Each slot gets the start of moverLevels and reaches moverMask right behind it, which is why
    // those two arrays must stay adjacent.
    for (auto& slot : store.moverSlots)
        ResetMoverSlot(slot, store.moverLevels);
    ResetMoverSlot(store.previewMoverSlot, store.moverLevels);
}

// Stopped movers keep their slot numbers and windows; only the move and its run go.
void EmptyAllMoverSlots(ConsoleStore& store)
{
    for (auto& slot : store.moverSlots)
        EmptyMoverSlot(slot);
    EmptyMoverSlot(store.previewMoverSlot);
}

// These pointers lead back into the same store. A copied store would still point into the first
// one, so the class forbids copying.
void SetOverridePointers(ConsoleStore& store)
{
    store.moverLevelsPointer = store.moverLevels;
    store.overrideBlock[0] = store.moverLevels;
    store.overrideBlock[1] = store.moverMask;
    store.overrideBlock[2] = store.secondOverrideLevels;
    store.overrideBlock[3] = store.secondOverrideMask;
    store.overrideBlockPointer = store.overrideBlock;
}

}  // namespace

ConsoleStore::ConsoleStore()
{
    EmptyAllDevices(*this);
    ClearMoveInBlack(*this);
    ClearLevelBlocks(*this);
    ZeroRecord(wideLayer);
    editFrame.store(nullptr);
    ClearOverrides(*this);
    moverLevelsPointer = nullptr;
    // Entry 4 becomes 16 and the last, entry 16, becomes 65536. The later clears leave this table
    // alone, so filling it once is enough.
    for (int i = 0; i < MOVER_MASK_BITS; ++i)
        moverBitTable[i] = 1 << i;
    ClearMoverMasks(*this);
    ResetAllMoverSlots(*this);
    ZeroRecord(moverPadTarget);
    ZeroRecord(deviceOutputFlags);
    ZeroRecord(deviceOutputKinds);
    ZeroRecord(reserved1);
    ZeroRecord(inTimes);
    ZeroRecord(outTimes);
    ZeroRecord(inDelays);
    ZeroRecord(outDelays);
    ClearDeviceTransport(*this);
    ZeroRecord(deviceFadeCurrent);
    ZeroRecord(deviceFadeTarget);
    ZeroRecord(deviceFadeStep);
    ZeroRecord(deviceFadeDirection);
    StoreAll(devicesState, 0);
    ZeroRecord(deviceParkLevels);
    ClearSnaps(*this);
    outputSource.store(nullptr);
    ZeroRecord(blackoutSnapshot);
    blackoutOn.store(0);
    editTarget.store(EDIT_TARGET_NONE);
    outgoingDeviceCue.store(nullptr);
    backReversesGo.store(0);
    ZeroRecord(reserved2);
    notifyWindow.store(nullptr);
    ClearLeftCounters(*this);
    ZeroRecord(overrideBlock);
    overrideBlockPointer = nullptr;
}

void SelectStoreEditTarget(ConsoleStore& store, int code, int copy)
{
    // The code is kept in one byte, so it has to lie within 0..255.
    store.editTarget.store(static_cast<uint8_t>(code));
    if (code == EDIT_TARGET_CAPTURE) {
        // The old frame is fetched before it is replaced, because it is the source of the copy.
        // With no old frame, or copy other than 1, the capture levels stay as they were. The
        // pointer comparison avoids a memcpy of the block onto itself, which the language leaves
        // undefined.
        const uint8_t* present = store.editFrame.load();
        if (copy == 1 && present && present != store.captureLevels.levels)
            std::memcpy(store.captureLevels.levels, present, DEVICE_OUTPUTS);
        store.editFrame.store(store.captureLevels.levels);
    } else if (code >= EDIT_TARGET_SUBMASTER_FIRST && code <= EDIT_TARGET_INDEPENDENT_LAST) {
        // These targets edit the same array that InitConsoleStore gives to outputSource, so an
        // edit changes the output frame directly.
        store.editFrame.store(store.currentLevels.levels);
    } else {
        // Other codes have no device levels to edit, so users of editFrame must expect null.
        store.editFrame.store(nullptr);
    }
}

int InitConsoleStore(ConsoleStore& store)
{
    EmptyAllDevices(store);
    ClearLevelBlocks(store);
    ZeroRecord(store.wideLayer);
    // Has to follow the zeroing of the layer, which would wipe it.
    store.wideLayer.percent = WIDE_LAYER_START_PERCENT;
    store.editFrame.store(store.currentLevels.levels);
    store.outputSource.store(store.currentLevels.levels);
    store.outgoingDeviceCue.store(nullptr);
    ClearOverrides(store);
    SetOverridePointers(store);
    ZeroRecord(store.blackoutSnapshot);
    store.blackoutOn.store(0);
    // Sets editFrame anew from the stage code, replacing the pointer stored above.
    SelectStoreEditTarget(store, EDIT_TARGET_STAGE, 0);
    ClearDeviceOutputs(store);
    ClearSnaps(store);
    ClearLeftCounters(store);
    ClearMoverMasks(store);
    ClearDeviceTransport(store);
    ResetAllMoverSlots(store);
    ClearMoveInBlack(store);
    return 1;
}

void ClearConsoleStore(ConsoleStore& store, bool withMovers)
{
    // Without the flag the slots keep their moves, yet the masks below still fall to 0, so no
    // mover stays marked as running or loaded. The transport state and the countdowns are not
    // touched here.
    if (withMovers) {
        EmptyAllMoverSlots(store);
        ZeroRecord(store.moveInBlackFade);
    }
    ClearMoverMasks(store);
    ClearSnaps(store);
    ClearLevelBlocks(store);
    ClearWideLayerLevels(store);
    ClearOverrides(store);
    EmptyAllDevices(store);
    ClearDeviceOutputs(store);
    store.outgoingDeviceCue.store(nullptr);
    SelectStoreEditTarget(store, EDIT_TARGET_NONE, 0);
}

void ResetStoreForShow(ConsoleStore& store)
{
    ClearConsoleStore(store, false);
    // Must come after the clear, which leaves the edit target at none and the edit frame null.
    SelectStoreEditTarget(store, EDIT_TARGET_STAGE, 0);
    ClearLeftCounters(store);
    store.outgoingDeviceCue.store(nullptr);
    ClearDeviceTransport(store);
    ClearMoverMasks(store);
}

void FreeConsoleStore(ConsoleStore& store)
{
    store.notifyWindow.store(nullptr);
    store.editTarget.store(EDIT_TARGET_NONE);
    store.editFrame.store(nullptr);
    store.outgoingDeviceCue.store(nullptr);
    // The slot reset below still works after this, as it takes the moverLevels array itself and
    // not this pointer.
    store.moverLevelsPointer = nullptr;
    store.overrideBlockPointer = nullptr;
    ZeroRecord(store.moverPadTarget);
    ResetAllMoverSlots(store);
    ClearLevelBlocks(store);
    ClearOverrides(store);
    ClearDeviceOutputs(store);
    ClearMoveInBlack(store);
    EmptyAllDevices(store);
}
