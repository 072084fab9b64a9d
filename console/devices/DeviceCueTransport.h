#pragma once
// The device-cue transport that runs beside the cue transport: GO, BACK, GOTO, NEXT and the
// restart of the device-cue list, and the moves of its indexes when the playback tick ends a
// fade. The device crossfade's loaders and steps do the arithmetic; this file decides which pair
// is loaded and what state the device transport takes.
//
// The operations run where the cue transport runs them (the user-interface thread, or the
// playback tick at the end of a fade); the tick and the operations never overlap.
#include "console/core/records/ConsoleStore.h"
#include "console/core/records/ShowObject.h"

// GO by the low byte of the device transport state: start the loaded pair, cut a running fade
// short towards the cue after, resume a paused fade, or turn a BACK forward again.
void DeviceCueGo(ConsoleStore& store, ShowObject& show);
// BACK: fade back to the device cue before, reverse a GO, or resume a paused BACK.
void DeviceCueBack(ConsoleStore& store, ShowObject& show);
// PAUSE: a running GO or BACK (state 1 or 4) takes the paused bit.
void DeviceCuePause(ConsoleStore& store);
// The first device cue whose number equals number becomes the next one and fades in with the
// show's GoTo time (GOTO); nothing when no device cue has that number.
void GoToDeviceCue(ConsoleStore& store, ShowObject& show, float number);
// As GoToDeviceCue, but the pair is only loaded (NEXT).
void SetNextDeviceCue(ConsoleStore& store, ShowObject& show, float number);
// Device cue 0 active, 1 next, transport idle, the pair and cue 1's mover links loaded.
void ResetDeviceCuesToStart(ConsoleStore& store, ShowObject& show);

// The tick's end of a GO fade: previous state = state, idle, the indexes one on.
void AdvanceDeviceCuesAfterGo(ConsoleStore& store, ShowObject& show);
// The tick's end of a BACK fade: a BACK that reversed a GO only returns to idle; otherwise the
// indexes move on as after a GO.
void AdvanceDeviceCuesAfterBack(ConsoleStore& store, ShowObject& show);
// The sequence steps: the active device cue one back (Seq-) or one on (Seq+), no fade.
void StepDeviceCues(ConsoleStore& store, ShowObject& show, int direction);
// After the indexes moved: the pair with the cues' own times (which may start a move in black)
// and the mover links of the next device cue.
void LoadDeviceCuePair(ConsoleStore& store, ShowObject& show);
