#pragma once
// Movers: the 16 mover slots (one per device master panel) and the preview slot of the move
// editor each play a move table on one device's pan and tilt. A loaded slot claims its pan and
// tilt outputs in the mover override (levels and flags, 1,024 bytes each, flags right behind
// the levels); the output stage takes a claimed output from the mover levels. The playback tick
// writes one point per tick; the approach (move in black) runs on its own 100 ms timer.
//
// The user-interface thread loads, starts, stops and empties slots; the playback clock thread
// steps them; the approach timer moves the device to the first point. No locks: slots, masks
// and the override buffers are plain memory shared by the three.
#include <cstdint>

#include "console/records/ConsoleStore.h"
#include "console/records/ShowRecords.h"

// WM_CONSOLE_COMMAND sub-codes that a mover sends to its panel and preview windows.
enum MoverNotify : uint32_t {
    MOVER_NOTIFY_STARTED = 8771,
    MOVER_NOTIFY_STOPPED = 8772,
    MOVER_NOTIFY_TIME = 8773,
    MOVER_NOTIFY_RESTART = 8774,
    MOVER_NOTIFY_UNLOADED = 8775,
    MOVER_NOTIFY_LOADED = 8777,
    MOVER_NOTIFY_WRITTEN = 8779,
    MOVER_NOTIFY_MIB_ARMED = 8780,
    MOVER_NOTIFY_MIB_MOVING = 8781,
    MOVER_NOTIFY_POSITION = 8791,
    MOVER_NOTIFY_PREVIEW_RESTART = 8792,
};

// Values of the main dialog's mover pad state.
enum MoverPadState : int32_t {
    MOVER_PAD_IDLE = 0,
    MOVER_PAD_PREVIEW = 1,  // the tick steps the preview slot
    MOVER_PAD_RECORDING = 2,
};

// Fills a slot from a link and a copy of its move, claims and homes its outputs; with Move in
// Black on a numbered slot (index 0..15) the approach to the first point is armed.
void LoadMover(MoverSlot& slot, int32_t index, const DeviceCueMoverLink& link, const MoveTableRecord& move,
               uint16_t delayTicks, uint16_t approachSteps);
// Writes the home bytes, releases the outputs and empties the slot's move.
void UnloadMover(MoverSlot& slot, uint8_t* overrideLevels);
// Plays from the first point: a pass of pointCount points over moveTime ticks.
void StartMover(MoverSlot& slot);
// Ends a move as its link says: home on ending writes the home bytes, and without keep on
// ending the slot is emptied.
void StopMover(MoverSlot& slot, uint8_t* overrideLevels);
// Writes the slot's home bytes into the override levels.
void WriteMoverPanTilt(MoverSlot& slot, uint8_t* overrideLevels);
// Sets (claims) or clears (resets) the override flags of the slot's pan and tilt outputs, and
// of their fine outputs when the table passed is 16-bit.
void ClaimPanTiltOutputs(MoverSlot& slot, const MoveTableRecord& table);
void ResetPanTiltOutputs(MoverSlot& slot, const MoveTableRecord& table);

// One tick of a running slot: 1 while the move goes on, 0 when it has ended.
int StepMover(MoverSlot& slot, uint8_t* overrideLevels);
// Puts the slot's copy of the path in reverse order (the show's move is not touched).
void ReverseMoverTable(MoverSlot& slot);
// UnloadMover on slot i, then its run, loaded, held and allowed bits are cleared.
void UnloadMoverSlot(ConsoleStore& store, int i);
// Loads the used mover links of a device cue into slots 0..15 (link i into slot i); stops at
// the first link whose move does not exist.
void LoadDeviceCueMovers(ConsoleStore& store, const MoveTableRecord* moveTables, int32_t moveTableCount,
                         const DeviceCueRecord* cue, const SetupShow& setup);
// The playback tick's mover step: every running, unpaused slot advances; a move that ends is
// stopped, held or emptied by its link flags. The preview slot is stepped while the pad plays.
void StepMoversInTick(ConsoleStore& store, int32_t moverPadState);

// The approach (move in black): a straight move from where the device stands to the first
// point of its move, in steps ticks.
void StartPanTiltMove(PanTiltMove& approach, uint16_t targetPan, uint16_t targetTilt, uint16_t steps, uint16_t universe,
                      uint16_t panAddress, uint16_t tiltAddress, uint32_t is16Bit);
void StepPanTiltMove(PanTiltMove& approach);
// One 100 ms tick of an approach: the delay, then the steps, then FinishPanTiltMove.
void PanTiltMoveTimerProc(MoverTimerRecord& record);
void FinishPanTiltMove(MoverTimerRecord& record, int32_t channelIndex);
// Stops an approach timer and empties its record (store destruction).
void StopMoverTimer(MoverTimerRecord& record);

// The 100 ms timers of the approaches, supplied by whoever runs them (the console's timer
// thread). start sets record->timer to a handle and then starts stepping the record (the handle
// null when no timer could be made); stop ends every timer of the record and returns once no step
// of it is in progress (at once when called from inside one), so that a record is never re-armed
// or cleared while a step reads it. With no service attached an armed approach never moves.
struct MoverApproachTimerService {
    void* (*start)(MoverTimerRecord* record);
    void (*stop)(const MoverTimerRecord* record);
};
void SetMoverApproachTimerService(const MoverApproachTimerService* service);
// Approach notices go to windows only while the main dialog is alive (set at the end of its
// initialisation, cleared when it starts to close).
void SetMoverWindowsAlive(bool alive);
