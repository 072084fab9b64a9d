/*
 * Carries out the device-cue transport's commands: GO, BACK, pause, GOTO, stepping, and the edits
 * that affect its position. The position is a pair of indexes in the show, active and next, while
 * the transport state and the fade tables live in the store. A command that changes the position
 * sets the indexes first, because the loaders are given the cues found at them, and then refreshes
 * the list rows. A fade that starts at once also gets its steps readied before the state changes.
 * When a fade has ended, AdvanceDeviceCuesAfterGo or AdvanceDeviceCuesAfterBack idles the
 * transport and settles the indexes.
 */
#include "console/devices/DeviceCueTransport.h"

#include "console/devices/DeviceCrossfade.h"
#include "console/devices/MoverRuntime.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

int32_t LowByte(int32_t state)
{
    return state & 0xFF;
}

// The index after index in a list of count entries, -1 after the last; from none (-1) the
// list starts again at its first entry.
int32_t IndexAfter(int32_t index, int32_t count)
{
    // With 3 entries, 1 gives 2, 2 gives -1 and -1 gives 0; from -1 an empty list gives -1 again.
    return index + 1 <= count - 1 ? index + 1 : -1;
}

void SetState(ConsoleStore& store, int32_t previous, int32_t state)
{
    store.previousTransportState.store(previous, std::memory_order_relaxed);
    store.transportState.store(state, std::memory_order_relaxed);
}

int FindDeviceCue(const ShowObject& show, float number)
{
    const DeviceCueRecord* cues = show.deviceCues.load(std::memory_order_relaxed);
    const int32_t count = show.deviceCueCount.load(std::memory_order_relaxed);
    if (!cues)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (cues[i].number == number)
            return i;
    }
    return -1;
}

// Makes the device cue numbered number the next one and idles the transport. Returns the state
// the transport left, or nothing when no device cue has that number.
std::optional<int32_t> TakeNextDeviceCue(ConsoleStore& store, ShowObject& show, float number)
{
    const int found = FindDeviceCue(show, number);
    if (found < 0)
        return std::nullopt;
    const int32_t old = store.transportState.load(std::memory_order_relaxed);
    show.nextDeviceCue.store(found, std::memory_order_relaxed);
    SetState(store, old, DEVCUE_IDLE);
    return old;
}

// Starts every loaded, allowed mover that neither runs nor holds its last position.
void StartLoadedMovers(ConsoleStore& store)
{
    const int32_t allowed = store.moverAllowMask.load(std::memory_order_relaxed);
    const int32_t loaded = store.moverLoadedMask.load(std::memory_order_relaxed);
    const int32_t held = store.moverHeldMask.load(std::memory_order_relaxed);
    const int32_t running = store.moverRunMask.load(std::memory_order_relaxed);
    // The bits of newly started movers are gathered here and added with a single fetch_or, which
    // leaves the other bits of the run mask alone. With allowed 0111, loaded 0110, held 0100 and
    // nothing running, only the mover with bit 0010 starts.
    int32_t started = 0;
    for (int i = 0; i < MOVER_SLOTS; ++i) {
        const int32_t bit = store.moverBitTable[i];
        if ((allowed & bit) && (loaded & bit) && !(held & bit) && !(running & bit)) {
            StartMover(store.moverSlots[i]);
            started |= bit;
        }
    }
    store.moverRunMask.fetch_or(started, std::memory_order_relaxed);
}

using DeviceFadeLoader = void (*)(ConsoleStore&, const DeviceCueRecord*, const DeviceCueRecord*, const SetupShow&);

// Loads the fade between the active and the next device cue with load, sets the rows, readies
// the fade's steps and moves the transport from previous to state.
void StartDeviceFade(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, DeviceFadeLoader load,
                     int32_t previous, int32_t state)
{
    // The loader gets the cues at the show's active and next index, so callers set those first.
    // The state comes last, once levels, times, rows and steps are in place.
    load(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
    SetDeviceCueRows(rows, show);
    PrepareDeviceCrossfade(store);
    SetState(store, previous, state);
}

// GOTO and Reloc: the numbered device cue becomes the next one and the fade towards it starts,
// loaded (from idle) or retargeted (from a running or paused fade) by the given pair of loaders.
void FadeToNumberedDeviceCue(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, float number,
                             DeviceFadeLoader fromIdle, DeviceFadeLoader fromFade)
{
    const std::optional<int32_t> old = TakeNextDeviceCue(store, show, number);
    if (!old)
        return;
    // A paused fade keeps its direction bit and so counts as fading; its outputs go on from where
    // they stand instead of jumping back to the active cue's levels.
    const bool fading = *old & (DEVCUE_GO | DEVCUE_BACK);
    StartDeviceFade(store, show, rows, fading ? fromFade : fromIdle, DEVCUE_IDLE, DEVCUE_GO);
}

void MoveIndexesOn(ShowObject& show)
{
    // With 6 cues, active 3 and next 4 become 4 and 5, then 5 and -1, then -1 and 0.
    const int32_t next = show.nextDeviceCue.load(std::memory_order_relaxed);
    show.currentDeviceCue.store(next, std::memory_order_relaxed);
    show.nextDeviceCue.store(IndexAfter(next, show.deviceCueCount.load(std::memory_order_relaxed)),
                             std::memory_order_relaxed);
}

}  // namespace

void SetDeviceCueRows(DeviceCueRows& rows, const ShowObject& show)
{
    const int32_t active = show.currentDeviceCue.load(std::memory_order_relaxed);
    const int32_t next = show.nextDeviceCue.load(std::memory_order_relaxed);
    // Values outside the list are stored as they are; BuildDeviceCueRowModel leaves such rows
    // empty. At the start, active 0 and next 1 give -1, 0, 1, 2, 3, 4, so the first row is empty.
    const int32_t values[DEVICE_CUE_ROWS] = {active - 1, active, next, next + 1, next + 2, next + 3};
    for (int i = 0; i < DEVICE_CUE_ROWS; ++i)
        rows.rows[i].store(values[i], std::memory_order_relaxed);
}

void DeviceCueGo(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows)
{
    const int32_t state = store.transportState.load(std::memory_order_relaxed);
    switch (LowByte(state)) {
    case DEVCUE_IDLE:
        // No cue is loaded here: the fade runs from the tables an earlier load left, and only the
        // steps are worked out.
        PrepareDeviceCrossfade(store);
        StartLoadedMovers(store);
        SetState(store, state, DEVCUE_GO);
        return;
    case DEVCUE_GO | DEVCUE_PAUSED:
        SetState(store, state, DEVCUE_GO);
        return;
    // GO during GO skips ahead: the fade's target counts as reached, and the outputs head from
    // their present levels for the cue after it. During BACK the indexes stay, and the outputs
    // turn towards the present next cue.
    case DEVCUE_GO:
        MoveIndexesOn(show);
        [[fallthrough]];
    case DEVCUE_BACK:
    case DEVCUE_BACK | DEVCUE_PAUSED:
        StartDeviceFade(store, show, rows, RetargetDeviceCrossfadeOwnTimes, DEVCUE_IDLE, DEVCUE_GO);
        return;
    default:
        return;
    }
}

void DeviceCueBack(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows)
{
    const int32_t state = store.transportState.load(std::memory_order_relaxed);
    switch (LowByte(state)) {
    case DEVCUE_IDLE: {
        const int32_t previous = show.currentDeviceCue.load(std::memory_order_relaxed) - 1;
        if (previous < 0)
            return;
        show.nextDeviceCue.store(previous, std::memory_order_relaxed);
        // 0 tells AdvanceDeviceCuesAfterBack that this fade travels to another cue and the indexes
        // must follow. From active 4, next becomes 3, and the end of the fade leaves 3 active and
        // 4 next.
        store.backReversesGo.store(0, std::memory_order_relaxed);
        StartDeviceFade(store, show, rows, LoadDeviceCrossfadeBack, DEVCUE_IDLE, DEVCUE_BACK);
        return;
    }
    case DEVCUE_GO:
    case DEVCUE_GO | DEVCUE_PAUSED:
        // 1 marks a return to the cue that is still active, so the indexes must stay when the fade
        // ends.
        store.backReversesGo.store(1, std::memory_order_relaxed);
        StartDeviceFade(store, show, rows, ReverseDeviceCrossfade, state, DEVCUE_BACK);
        return;
    case DEVCUE_BACK | DEVCUE_PAUSED:
        SetState(store, state, DEVCUE_BACK);
        return;
    default:
        return;
    }
}

void DeviceCuePause(ConsoleStore& store)
{
    const int32_t state = store.transportState.load(std::memory_order_relaxed);
    if (state == DEVCUE_GO || state == DEVCUE_BACK)
        SetState(store, state, state | DEVCUE_PAUSED);
}

void GoToDeviceCue(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, float number)
{
    FadeToNumberedDeviceCue(store, show, rows, number, LoadDeviceCrossfadeGotoTime, RetargetDeviceCrossfadeGotoTime);
}

void AlignDeviceCues(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, float number)
{
    FadeToNumberedDeviceCue(store, show, rows, number, LoadDeviceCrossfadeOwnTimes, RetargetDeviceCrossfadeOwnTimes);
}

void SetNextDeviceCue(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, float number)
{
    const std::optional<int32_t> found = TakeNextDeviceCue(store, show, number);
    if (!found)
        return;
    const int32_t old = *found;
    // No fade starts here. TakeNextDeviceCue has already idled the transport, so a running fade
    // stops at its present levels and the next GO carries on from there.
    if (!(old & (DEVCUE_GO | DEVCUE_BACK))) {
        LoadDeviceCrossfadeGotoTime(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
    } else {
        RetargetDeviceCrossfadeGotoTime(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
        if (old & DEVCUE_PAUSED) {
            // A later GO resumes towards the new next cue.
            store.transportState.store(old, std::memory_order_relaxed);
            // GO on a paused fade only lifts the pause, so the steps towards the new target have
            // to be readied here.
            PrepareDeviceCrossfade(store);
        }
    }
    SetDeviceCueRows(rows, show);
}

void ResetDeviceCuesToStart(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows)
{
    if (!show.deviceCues.load(std::memory_order_relaxed))
        return;
    SetState(store, store.transportState.load(std::memory_order_relaxed), DEVCUE_IDLE);
    show.currentDeviceCue.store(0, std::memory_order_relaxed);
    show.nextDeviceCue.store(1, std::memory_order_relaxed);
    LoadDeviceCuePair(store, show, rows);
}

void AdjustDeviceCuePositionAfterDelete(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, int deleted)
{
    const int32_t active = show.currentDeviceCue.load(std::memory_order_relaxed);
    const int32_t next = show.nextDeviceCue.load(std::memory_order_relaxed);
    if (deleted == active || deleted == next)
        LoadDeviceCueCrossfade(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
    // Records after the deleted one have moved down by one. With active 4 and cue 2 deleted, the
    // same cue is now 3, and next becomes 4, the cue right after it.
    if (deleted < active) {
        show.currentDeviceCue.store(active - 1, std::memory_order_relaxed);
        show.nextDeviceCue.store(active, std::memory_order_relaxed);
        LoadDeviceCueCrossfade(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
    }
    SetDeviceCueRows(rows, show);
}

void RecordDeviceCueZero(ShowObject& show, const uint8_t levels[DEVICE_OUTPUTS])
{
    DeviceCueRecord* cues = show.deviceCues.load(std::memory_order_relaxed);
    if (!cues || show.deviceCueCount.load(std::memory_order_relaxed) < 1 || !levels)
        return;
    std::memcpy(cues[0].levels, levels, DEVICE_OUTPUTS);
    MarkShowModified(show);
}

int SetDeviceCueMoveInBlack(ShowObject& show, int index, int channelIndex, uint8_t value)
{
    DeviceCueRecord* cues = show.deviceCues.load(std::memory_order_relaxed);
    const int32_t count = show.deviceCueCount.load(std::memory_order_relaxed);
    // Index 0 takes no marks. The index is returned whether or not the mark was set, so the result
    // doesn't tell a refusal from a success.
    if (!cues || index < 1 || index >= count || channelIndex < 0 || channelIndex >= CONSOLE_CHANNELS)
        return index;
    DeviceCueRecord& cue = cues[index];
    cue.moveInBlack[channelIndex] = value;
    const uint8_t* marks = cue.moveInBlack;
    // Worked out from all the marks, since clearing one channel may leave others set.
    cue.moveInBlackUsed = std::any_of(marks, marks + CONSOLE_CHANNELS, [](uint8_t b) { return b != 0; }) ? 1 : 0;
    MarkShowModified(show);
    return index;
}

void AdvanceDeviceCuesAfterGo(ConsoleStore& store, ShowObject& show)
{
    SetState(store, store.transportState.load(std::memory_order_relaxed), DEVCUE_IDLE);
    MoveIndexesOn(show);
}

void AdvanceDeviceCuesAfterBack(ConsoleStore& store, ShowObject& show)
{
    const int32_t state = store.transportState.load(std::memory_order_relaxed);
    SetState(store, state, DEVCUE_IDLE);
    if (!store.backReversesGo.load(std::memory_order_relaxed))
        MoveIndexesOn(show);
}

void StepDeviceCues(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows, int direction)
{
    SetState(store, store.transportState.load(std::memory_order_relaxed), DEVCUE_IDLE);
    const int32_t count = show.deviceCueCount.load(std::memory_order_relaxed);
    const int32_t current = show.currentDeviceCue.load(std::memory_order_relaxed);
    int32_t moved;
    // Both directions wrap through a position without an active cue. With 5 cues, going back from
    // 0 gives 5 and then 4, and going on from 4 gives -1 with next 0.
    if (direction < 0)
        moved = current <= 0 ? count : current - 1;
    else
        moved = current < count - 1 ? current + 1 : -1;
    show.currentDeviceCue.store(moved, std::memory_order_relaxed);
    show.nextDeviceCue.store(moved + 1, std::memory_order_relaxed);
    LoadDeviceCueCrossfade(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
    SetDeviceCueRows(rows, show);
}

void LoadDeviceCuePair(ConsoleStore& store, ShowObject& show, DeviceCueRows& rows)
{
    LoadDeviceCueCrossfade(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
    // Loads the next cue's movers as well, which GO from idle can then start through
    // StartLoadedMovers.
    LoadDeviceCueMovers(store, show.moveTables, show.moveTableCount, GetNextDeviceCue(show), show.setup);
    SetDeviceCueRows(rows, show);
}
