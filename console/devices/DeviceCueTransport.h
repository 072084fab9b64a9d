#pragma once
// The device-cue transport that runs beside the cue transport: GO, BACK, GOTO, NEXT and the
// restart of the device-cue list, and the moves of its indexes when the playback tick ends a
// fade. The device crossfade's loaders and steps do the arithmetic; this file decides which pair
// is loaded and what state the device transport takes.
//
// The operations run where the cue transport runs them (the user-interface thread, or the
// playback tick at the end of a fade); the tick and the operations never overlap.
#include <atomic>
#include <cstdint>

#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"

// The six rows of the device-cue list: active - 1, active, next, next + 1 to + 3. Kept as data
// beside the cue rows until the device-cue list view takes them; written wherever the indexes
// move (user-interface thread or the playback tick), read when the view redraws.
inline constexpr int DEVICE_CUE_ROWS = 6;
struct DeviceCueRows {
    std::atomic<int32_t> rows[DEVICE_CUE_ROWS];
    DeviceCueRows()
    {
        for (auto& row : rows)
            row.store(-1, std::memory_order_relaxed);
    }
};
// Sets the six rows from the show's device-cue indexes.
void SetDeviceCueRows(DeviceCueRows& rows, const ShowObject& show);

// GO by the low byte of the device transport state: start the loaded pair, cut a running fade
// short towards the cue after, resume a paused fade, or turn a BACK forward again.
void DeviceCueGo(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows);
// BACK: fade back to the device cue before, reverse a GO, or resume a paused BACK.
void DeviceCueBack(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows);
// PAUSE: a running GO or BACK (state 1 or 4) takes the paused bit.
void DeviceCuePause(ConsoleStore& store);
// The first device cue whose number equals number becomes the next one and fades in with the
// show's GoTo time (GOTO); nothing when no device cue has that number.
void GoToDeviceCue(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, float number);
// As GoToDeviceCue, but the pair is only loaded (NEXT); a paused fade stays paused and resumes
// towards the new next cue.
void SetNextDeviceCue(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, float number);
// As GoToDeviceCue, with the cues' own times (Reloc).
void AlignDeviceCues(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, float number);
// Device cue 0 active, 1 next, transport idle, the pair and cue 1's mover links loaded.
void ResetDeviceCuesToStart(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows);
// After the cue and the device cue at index deleted were removed: the indexes follow the list
// and the pair is reloaded where it changed; the transport state stays.
void AdjustDeviceCuePositionAfterDelete(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, int deleted);
// "Rec Cue #0": levels (the devices' home frame, BuildDeviceHomeFrame) become device cue 0's.
// Marks the show modified.
void RecordDeviceCueZero(ShowObject& show, const uint8_t levels[DEVICE_OUTPUTS]);
// Byte channelIndex (0..511) of device cue index's move-in-black marks, and its "any mark" word.
// Device cue 0 never moves in black; other indexes or channels outside the list change nothing.
// Marks the show modified when it changed something. Returns index.
int SetDeviceCueMoveInBlack(ShowObject& show, int index, int channelIndex, uint8_t value);

// The tick's end of a GO fade: previous state = state, idle, the indexes one on.
void AdvanceDeviceCuesAfterGo(ConsoleStore& store, ShowObject& show);
// The tick's end of a BACK fade: a BACK that reversed a GO only returns to idle; any other BACK
// (from idle, however often paused and resumed) moves the indexes on as after a GO.
void AdvanceDeviceCuesAfterBack(ConsoleStore& store, ShowObject& show);
// The sequence steps: the active device cue one back (Seq-) or one on (Seq+), no fade.
void StepDeviceCues(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, int direction);
// After the indexes moved: the pair with the cues' own times (which may start a move in black),
// the mover links of the next device cue, and the rows.
void LoadDeviceCuePair(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows);
