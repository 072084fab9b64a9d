#pragma once
// The device crossfade: the 1,024 device outputs (two universes) move from an outgoing device
// cue to an incoming one, each output with its own delay and time, a 16-bit parameter as one
// value over its coarse and fine outputs, a snap parameter in one jump, a parked output at its
// park level. The loaders fill the store's working tables from a pair of device cues, the
// preparation turns them into per-tick steps, and the playback tick steps them. Also the
// move-in-black fade that moves the marked devices while they are dark.
//
// Loaders and the preparation run on the user-interface thread, the steps on the playback
// clock thread, without a lock: a loader may run between two steps, which retargets a fade.
#include "console/records/ConsoleStore.h"
#include "console/records/ShowRecords.h"

// The pair with the cues' own times (times of 0 take the cue defaults, then the show's default
// crossfade time), outputs restarting from the outgoing levels; when the incoming cue moves
// devices in black, the move-in-black fade is prepared and the device transport enters it.
void LoadDeviceCueCrossfade(ConsoleStore& store, const DeviceCueRecord* outgoing, const DeviceCueRecord* incoming,
                            const SetupShow& setup);
// Only the incoming half of LoadDeviceCueCrossfade, without the move in black (a recorded cue).
void LoadIncomingDeviceCue(ConsoleStore& store, const DeviceCueRecord* incoming, const SetupShow& setup);

// The device-cue transport's loaders.
void LoadDeviceCrossfadeOwnTimes(ConsoleStore& store, const DeviceCueRecord* outgoing, const DeviceCueRecord* incoming,
                                 const SetupShow& setup);
void RetargetDeviceCrossfadeOwnTimes(ConsoleStore& store, const DeviceCueRecord* outgoing,
                                     const DeviceCueRecord* incoming, const SetupShow& setup);
void LoadDeviceCrossfadeGotoTime(ConsoleStore& store, const DeviceCueRecord* outgoing, const DeviceCueRecord* incoming,
                                 const SetupShow& setup);
void RetargetDeviceCrossfadeGotoTime(ConsoleStore& store, const DeviceCueRecord* outgoing,
                                     const DeviceCueRecord* incoming, const SetupShow& setup);
void LoadDeviceCrossfadeBack(ConsoleStore& store, const DeviceCueRecord* active, const DeviceCueRecord* previous,
                             const SetupShow& setup);
// Turns a forward fade back towards the active cue from where the outputs stand.
void ReverseDeviceCrossfade(ConsoleStore& store, const DeviceCueRecord* active, const DeviceCueRecord* next,
                            const SetupShow& setup);

// Current value, step per tick and length of the loaded pair.
void PrepareDeviceCrossfade(ConsoleStore& store);
// One tick of the device crossfade: 1 while it runs, 0 once it has ended.
int StepDeviceCrossfade(ConsoleStore& store);

// Prepares the move-in-black fade from its start, target and mask: delay ticks, then steps.
void SetupMoveInBlackFade(ConsoleStore& store, uint16_t delay, uint16_t steps);
// One tick of the move-in-black fade: 1 while it runs, 0 once it has ended.
int StepMoveInBlackFade(ConsoleStore& store);
// The tick's move-in-black step while the device transport is in it: at its end the main
// dialog is told (CONSOLE_CMD_MIB_UNMARKS) and the transport returns to idle. Returns 1 on the
// tick at which the move in black ended (the device-cue rows then need redrawing).
int RunMoveInBlackTick(ConsoleStore& store);
