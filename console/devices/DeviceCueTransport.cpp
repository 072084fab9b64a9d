#include "console/devices/DeviceCueTransport.h"

#include "console/devices/DeviceCrossfade.h"
#include "console/devices/MoverRuntime.h"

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

// Loads the fade between the active and the next device cue with load, readies its steps and
// moves the transport from previous to state.
void StartDeviceFade(ConsoleStore& store, ShowObject& show, DeviceFadeLoader load, int32_t previous, int32_t state)
{
    load(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
    PrepareDeviceCrossfade(store);
    SetState(store, previous, state);
}

void MoveIndexesOn(ShowObject& show)
{
    const int32_t next = show.nextDeviceCue.load(std::memory_order_relaxed);
    show.currentDeviceCue.store(next, std::memory_order_relaxed);
    show.nextDeviceCue.store(IndexAfter(next, show.deviceCueCount.load(std::memory_order_relaxed)),
                             std::memory_order_relaxed);
}

}  // namespace

void DeviceCueGo(ConsoleStore& store, ShowObject& show)
{
    const int32_t state = store.transportState.load(std::memory_order_relaxed);
    switch (LowByte(state)) {
    case DEVCUE_IDLE:
        PrepareDeviceCrossfade(store);
        StartLoadedMovers(store);
        SetState(store, state, DEVCUE_GO);
        return;
    case DEVCUE_GO | DEVCUE_PAUSED:
        SetState(store, state, DEVCUE_GO);
        return;
    case DEVCUE_GO:
        MoveIndexesOn(show);
        [[fallthrough]];
    case DEVCUE_BACK:
    case DEVCUE_BACK | DEVCUE_PAUSED:
        StartDeviceFade(store, show, RetargetDeviceCrossfadeOwnTimes, DEVCUE_IDLE, DEVCUE_GO);
        return;
    default:
        return;
    }
}

void DeviceCueBack(ConsoleStore& store, ShowObject& show)
{
    const int32_t state = store.transportState.load(std::memory_order_relaxed);
    switch (LowByte(state)) {
    case DEVCUE_IDLE: {
        const int32_t previous = show.currentDeviceCue.load(std::memory_order_relaxed) - 1;
        if (previous < 0)
            return;
        show.nextDeviceCue.store(previous, std::memory_order_relaxed);
        StartDeviceFade(store, show, LoadDeviceCrossfadeBack, DEVCUE_IDLE, DEVCUE_BACK);
        return;
    }
    case DEVCUE_GO:
    case DEVCUE_GO | DEVCUE_PAUSED:
        StartDeviceFade(store, show, ReverseDeviceCrossfade, state, DEVCUE_BACK);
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

void GoToDeviceCue(ConsoleStore& store, ShowObject& show, float number)
{
    const std::optional<int32_t> old = TakeNextDeviceCue(store, show, number);
    if (!old)
        return;
    const bool fading = *old & (DEVCUE_GO | DEVCUE_BACK);
    StartDeviceFade(store, show, fading ? RetargetDeviceCrossfadeGotoTime : LoadDeviceCrossfadeGotoTime, DEVCUE_IDLE,
                    DEVCUE_GO);
}

void SetNextDeviceCue(ConsoleStore& store, ShowObject& show, float number)
{
    const std::optional<int32_t> found = TakeNextDeviceCue(store, show, number);
    if (!found)
        return;
    const int32_t old = *found;
    if (!(old & (DEVCUE_GO | DEVCUE_BACK))) {
        LoadDeviceCrossfadeGotoTime(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
        return;
    }
    RetargetDeviceCrossfadeGotoTime(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
    if (old & DEVCUE_PAUSED) {
        // A later GO resumes towards the new next cue.
        store.transportState.store(old, std::memory_order_relaxed);
        PrepareDeviceCrossfade(store);
    }
}

void ResetDeviceCuesToStart(ConsoleStore& store, ShowObject& show)
{
    if (!show.deviceCues.load(std::memory_order_relaxed))
        return;
    SetState(store, store.transportState.load(std::memory_order_relaxed), DEVCUE_IDLE);
    show.currentDeviceCue.store(0, std::memory_order_relaxed);
    show.nextDeviceCue.store(1, std::memory_order_relaxed);
    LoadDeviceCuePair(store, show);
}

void AdvanceDeviceCuesAfterGo(ConsoleStore& store, ShowObject& show)
{
    SetState(store, store.transportState.load(std::memory_order_relaxed), DEVCUE_IDLE);
    MoveIndexesOn(show);
}

void AdvanceDeviceCuesAfterBack(ConsoleStore& store, ShowObject& show)
{
    const int32_t state = store.transportState.load(std::memory_order_relaxed);
    const int32_t previous = store.previousTransportState.load(std::memory_order_relaxed);
    SetState(store, state, DEVCUE_IDLE);
    if (previous == DEVCUE_IDLE || (state & DEVCUE_PAUSED))
        MoveIndexesOn(show);
}

void StepDeviceCues(ConsoleStore& store, ShowObject& show, int direction)
{
    SetState(store, store.transportState.load(std::memory_order_relaxed), DEVCUE_IDLE);
    const int32_t count = show.deviceCueCount.load(std::memory_order_relaxed);
    const int32_t current = show.currentDeviceCue.load(std::memory_order_relaxed);
    int32_t moved;
    if (direction < 0)
        moved = current <= 0 ? count : current - 1;
    else
        moved = current < count - 1 ? current + 1 : -1;
    show.currentDeviceCue.store(moved, std::memory_order_relaxed);
    show.nextDeviceCue.store(moved + 1, std::memory_order_relaxed);
    LoadDeviceCueCrossfade(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
}

void LoadDeviceCuePair(ConsoleStore& store, ShowObject& show)
{
    LoadDeviceCueCrossfade(store, GetActiveDeviceCue(show), GetNextDeviceCue(show), show.setup);
    LoadDeviceCueMovers(store, show.moveTables, show.moveTableCount, GetNextDeviceCue(show), show.setup);
}
