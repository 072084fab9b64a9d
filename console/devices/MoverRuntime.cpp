/*
 * Plays move tables into the pan and tilt override levels, one slot per mover. LoadMover copies a
 * link and a table into a slot, claims the outputs and writes the home position; StartMover sets
 * the pace, and StepMoversInTick then writes points until a pass ends and the play mode restarts,
 * reverses or stops it. With move in black, loading also arms an approach that travels to the
 * first point, stepped through PanTiltMoveTimerProc by a registered timer service. That service
 * may run on another thread, so an approach's timer is stopped before its record is rewritten.
 */
#include "console/devices/MoverRuntime.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/records/ConsoleMessages.h"

namespace {

// Null means that no clock serves approaches: arming still prepares one, but nothing steps it.
std::atomic<const MoverApproachTimerService*> g_approachTimers{nullptr};
// Starts false, so approach notices are dropped until SetMoverWindowsAlive(true).
std::atomic<bool> g_windowsAlive{false};

// A slot without a window (no panel or preview open) is told nothing: the tick steps every
// running slot, so that case costs no call.
void Notify(ConsoleWindow window, uint32_t subCode, int64_t argument)
{
    if (window)
        PostConsoleMessage(window, WM_CONSOLE_COMMAND, subCode, argument);
}

// Notices from the approach set-up and its timer reach no window once the main dialog closes.
void NotifyWhileAlive(ConsoleWindow window, uint32_t subCode, int64_t argument)
{
    if (g_windowsAlive.load(std::memory_order_acquire))
        Notify(window, subCode, argument);
}

bool Is16Bit(const MoveTableRecord& table)
{
    return (table.flags & MOVE_FLAG_16BIT) != 0;
}

// Output index of universe x 512 + address (+ offset for a fine byte). Link addresses come
// from show files and 0xFFFF means "none": anything outside the two universes is not written.
int OverrideIndex(uint16_t universe, uint16_t address, int offset = 0)
{
    // Universe 1, address 10 with offset 1 gives 512 + 10 + 1 = 523. The sum is made in int, so
    // 0xFFFF plus a fine offset stays out of range and does not wrap round to output 0.
    const int index = int{universe} * UNIVERSE_OUTPUTS + int{address} + offset;
    return index < DEVICE_OUTPUTS ? index : -1;
}

// Does nothing for null levels or an index outside the outputs, so callers pass link addresses
// unchecked.
void WriteOverride(uint8_t* levels, uint16_t universe, uint16_t address, int offset, uint8_t value)
{
    const int index = OverrideIndex(universe, address, offset);
    if (levels && index >= 0)
        levels[index] = value;
}

// The flags follow the levels in the same block: output i has its flag at i + DEVICE_OUTPUTS. A
// slot's block must therefore hold twice DEVICE_OUTPUTS bytes.
uint8_t* OverrideFlags(MoverSlot& slot)
{
    return slot.overrideLevels ? slot.overrideLevels + DEVICE_OUTPUTS : nullptr;
}

void SetPanTiltFlags(MoverSlot& slot, const MoveTableRecord& table, uint8_t value)
{
    uint8_t* flags = OverrideFlags(slot);
    WriteOverride(flags, slot.universe, slot.panAddress, 0, value);
    WriteOverride(flags, slot.universe, slot.tiltAddress, 0, value);
    // Fine outputs are touched only for a 16-bit table, so claiming and releasing must see the
    // same flag, or the fine flags would stay set.
    if (Is16Bit(table)) {
        WriteOverride(flags, slot.universe, slot.panAddress, 1, value);
        WriteOverride(flags, slot.universe, slot.tiltAddress, 1, value);
    }
}

// Takes over the link's fields one by one. The slot's windows, level block and timer are its own
// and stay as they are.
void CopyLinkIntoSlot(MoverSlot& slot, const DeviceCueMoverLink& link)
{
    slot.linkFlags = link.linkFlags;
    slot.channel = link.channel;
    slot.moveTime = link.moveTime;
    slot.universe = link.universe;
    slot.dimmerAddress = link.dimmerAddress;
    slot.dimmerIs16Bit = link.dimmerIs16Bit;
    slot.panAddress = link.panAddress;
    slot.tiltAddress = link.tiltAddress;
    slot.panHome = link.panHome;
    slot.panFineHome = link.panFineHome;
    slot.tiltHome = link.tiltHome;
    slot.tiltFineHome = link.tiltFineHome;
}

// Stops the record's timer and waits for a step of it that is in progress (a step that ends
// itself stops from inside and does not wait), so that the caller may then rewrite the record.
void StopApproachTimer(MoverTimerRecord& record)
{
    const MoverApproachTimerService* service = g_approachTimers.load(std::memory_order_acquire);
    if (service && service->stop)
        service->stop(&record);
    record.timer = nullptr;
}

void StartApproachTimer(MoverTimerRecord& record)
{
    // Frees an entry the record may still hold, so that one record is never stepped from two
    // entries.
    StopApproachTimer(record);
    const MoverApproachTimerService* service = g_approachTimers.load(std::memory_order_acquire);
    // The service sets the handle before the record can be stepped.
    if (service && service->start)
        service->start(&record);
}

void ArmApproach(MoverSlot& slot)
{
    // A re-armed approach first waits for a step of its old run that is still in progress.
    StopApproachTimer(slot.timer);
    // Channels count from 1 and the marked index from 0. The index is kept in the slot because the
    // end of the approach needs it to take the mark off again.
    if (slot.channel >= 1 && slot.channel <= CONSOLE_CHANNELS) {
        slot.markedChannelIndex = slot.channel - 1;
        NotifyWhileAlive(slot.panelWindow, CONSOLE_CMD_MOVER_MARK, slot.markedChannelIndex);
    }
    slot.timer.delayCountdown = slot.delayTicks;
    slot.timer.stepCountdown = slot.approachSteps;
    slot.timer.begun = 0;
    // The target is the table's first point. The start is read from the levels as they stand,
    // which after LoadMover is the home position just written.
    StartPanTiltMove(slot.approach, slot.table.pan[0], slot.table.tilt[0], slot.approachSteps, slot.universe,
                     slot.panAddress, slot.tiltAddress, slot.table.flags & MOVE_FLAG_16BIT);
    NotifyWhileAlive(slot.panelWindow, MOVER_NOTIFY_MIB_ARMED, 0);
    // Must come last: once the service has the record, another thread may step it at once, so
    // countdowns and approach have to be complete.
    StartApproachTimer(slot.timer);
}

// Writes the point at pointIndex, which the caller must have checked against the point count. An
// 8-bit table sends just the high byte of each word.
void WritePoint(MoverSlot& slot, uint8_t* levels)
{
    const uint16_t pan = slot.table.pan[slot.pointIndex];
    const uint16_t tilt = slot.table.tilt[slot.pointIndex];
    WriteOverride(levels, slot.universe, slot.panAddress, 0, static_cast<uint8_t>(pan >> 8));
    WriteOverride(levels, slot.universe, slot.tiltAddress, 0, static_cast<uint8_t>(tilt >> 8));
    if (Is16Bit(slot.table)) {
        WriteOverride(levels, slot.universe, slot.panAddress, 1, static_cast<uint8_t>(pan & 0xFF));
        WriteOverride(levels, slot.universe, slot.tiltAddress, 1, static_cast<uint8_t>(tilt & 0xFF));
    }
    // Both coarse values travel in one argument, tilt above bit 16 and pan below: tilt 100 and pan
    // 200 give 100 * 65536 + 200 = 6553800.
    Notify(slot.previewWindow, MOVER_NOTIFY_POSITION, int64_t{tilt >> 8} << 16 | (pan >> 8));
    Notify(slot.panelWindow, MOVER_NOTIFY_TIME, slot.remaining);
}

// The point after position, half away from zero. A move time of 0 gives an infinite (or, with
// no points, undefined) step: the pass then ends at once instead of reading past the table.
// Rounded here rather than by a call: the whole part and the fraction of a position (never
// below 0, below the point count) are both exact, so this is what lround gives.
int32_t PointAt(double position, int32_t pointCount)
{
    // Written as a negated "less than" so that a NaN position, for which any comparison is false,
    // also ends the pass.
    if (!(position < pointCount))
        return pointCount;
    // For example, 2.4 gives point 2 and 2.5 gives point 3. With 100 points, 99.5 already gives
    // 100, which is the end of the pass.
    const int32_t whole = static_cast<int32_t>(position);
    const double fraction = position - whole;
    return whole + int32_t{fraction >= 0.5} - int32_t{fraction <= -0.5};
}

// Goes back to the first point and returns 1, which tells StepMover's caller that the mover is
// still running. The step stays as StartMover computed it.
int RestartPass(MoverSlot& slot)
{
    slot.position = 0;
    slot.pointIndex = 0;
    slot.remaining = slot.moveTime;
    Notify(slot.panelWindow, slot.previewWindow ? MOVER_NOTIFY_PREVIEW_RESTART : MOVER_NOTIFY_RESTART, slot.remaining);
    return 1;
}

// The 0 makes StepMoversInTick clear the run bit and stop the slot.
int EndMove(MoverSlot& slot)
{
    Notify(slot.panelWindow, MOVER_NOTIFY_STOPPED, 0);
    return 0;
}

// The end of a pass, by the play mode bits of the slot's table.
int EndOfPass(MoverSlot& slot)
{
    uint32_t& flags = slot.table.flags;
    // A looping mode counts only when all bits of its mask are set. Both loops are tested before
    // the forward-and-reverse mode, so a looping table never enters the return pass.
    if ((flags & MOVE_MODE_SLOOP) == MOVE_MODE_SLOOP)
        return RestartPass(slot);
    if ((flags & MOVE_MODE_FRLOOP) == MOVE_MODE_FRLOOP) {
        ReverseMoverTable(slot);
        return RestartPass(slot);
    }
    // The second half of a forward-and-reverse move ends here. The marker bit, set when the first
    // pass ended, is what keeps it from reversing again and again.
    if (flags & MOVE_FLAG_RETURN_PASS) {
        flags &= ~MOVE_FLAG_RETURN_PASS;
        return EndMove(slot);
    }
    if (flags & MOVE_MODE_FORREV) {
        ReverseMoverTable(slot);
        flags |= MOVE_FLAG_RETURN_PASS;
        return RestartPass(slot);
    }
    return EndMove(slot);
}

void StepApproachAxis(uint8_t* levels, uint16_t universe, uint16_t address, bool is16Bit, double& value,
                      double increment, uint16_t target, bool up)
{
    // From 0 to 200 in 2 steps the value goes 100, 200. Once it reaches or passes the target, the
    // target itself is written, so summed rounding errors cannot leave the axis beside it.
    value += increment;
    // A comparison that cannot be made (no steps) counts as reached.
    const bool ahead = up ? value < target : value > target;
    const int written = ahead ? static_cast<int>(value + 0.5) : target;
    if (is16Bit) {
        WriteOverride(levels, universe, address, 0, static_cast<uint8_t>((written >> 8) & 0xFF));
        WriteOverride(levels, universe, address, 1, static_cast<uint8_t>(written & 0xFF));
    } else {
        WriteOverride(levels, universe, address, 0, static_cast<uint8_t>(written & 0xFF));
    }
}

// Reads where an axis stands now, as one byte or as coarse and fine combined. An output that
// cannot be read counts as 0, and so does a missing fine byte.
uint16_t ReadApproachStart(const uint8_t* levels, uint16_t universe, uint16_t address, bool is16Bit)
{
    const int index = OverrideIndex(universe, address);
    if (!levels || index < 0)
        return 0;
    if (!is16Bit)
        return levels[index];
    const int fine = OverrideIndex(universe, address, 1);
    return static_cast<uint16_t>(levels[index] << 8 | (fine >= 0 ? levels[fine] : 0));
}

}  // namespace

// Keeps the pointer and does not copy the service, so the object must outlive its registration.
// Null ends the service.
void SetMoverApproachTimerService(const MoverApproachTimerService* service)
{
    g_approachTimers.store(service, std::memory_order_release);
}

// Affects approach notices alone. Those sent by loading, stepping or unloading a slot go out
// whenever the slot has a window.
void SetMoverWindowsAlive(bool alive)
{
    g_windowsAlive.store(alive, std::memory_order_release);
}

void ClaimPanTiltOutputs(MoverSlot& slot, const MoveTableRecord& table)
{
    SetPanTiltFlags(slot, table, 1);
}

// Must get a table with the same 16-bit flag as when the outputs were claimed, and run while the
// slot still has its addresses.
void ResetPanTiltOutputs(MoverSlot& slot, const MoveTableRecord& table)
{
    SetPanTiltFlags(slot, table, 0);
}

// Writes the link's home position, not a point of the move. Fine homes go out only while the
// slot's table is 16-bit, so it has to run before that table is cleared.
void WriteMoverPanTilt(MoverSlot& slot, uint8_t* levels)
{
    WriteOverride(levels, slot.universe, slot.panAddress, 0, slot.panHome);
    WriteOverride(levels, slot.universe, slot.tiltAddress, 0, slot.tiltHome);
    if (Is16Bit(slot.table)) {
        WriteOverride(levels, slot.universe, slot.panAddress, 1, slot.panFineHome);
        WriteOverride(levels, slot.universe, slot.tiltAddress, 1, slot.tiltFineHome);
    }
    Notify(slot.panelWindow, MOVER_NOTIFY_WRITTEN, 0);
}

void LoadMover(MoverSlot& slot, int32_t index, const DeviceCueMoverLink& link, const MoveTableRecord& move,
               uint16_t delayTicks, uint16_t approachSteps)
{
    // The slot's approach in progress, if any, is stopped and waited for before the slot changes.
    StopApproachTimer(slot.timer);
    slot.index = index;
    // The slot plays its own copy, so reversing it or setting its return-pass bit leaves the
    // show's move unchanged.
    std::memcpy(&slot.table, &move, sizeof slot.table);
    CopyLinkIntoSlot(slot, link);
    slot.delayTicks = delayTicks;
    slot.approachSteps = approachSteps;
    slot.timer.delay = delayTicks;
    slot.timer.steps = approachSteps;
    // Needs both the table and the link copied above: the link gives the addresses, the table
    // decides whether fine outputs are included.
    ClaimPanTiltOutputs(slot, slot.table);
    WriteMoverPanTilt(slot, slot.overrideLevels);
    Notify(slot.panelWindow, MOVER_NOTIFY_LOADED, slot.moveTime);
    // A negative index never gets an approach, even if the link asks for one.
    if (index >= 0 && (slot.linkFlags & MOVERLINK_MOVE_IN_BLACK))
        ArmApproach(slot);
}

void UnloadMover(MoverSlot& slot, uint8_t* levels)
{
    // Home and flags come first because both depend on the 16-bit bit of the table that is zeroed
    // further down. The levels are the caller's, while the flags are always those of the slot's
    // own block.
    WriteMoverPanTilt(slot, levels);
    ResetPanTiltOutputs(slot, slot.table);
    slot.step = 0;
    slot.position = 0;
    slot.pointIndex = 0;
    slot.pointCount = 0;
    slot.remaining = 0;
    std::memset(&slot.table, 0, sizeof slot.table);
    // StepMoversInTick reads these flags after StopMover, and zero there means the slot was not
    // kept.
    slot.linkFlags = 0;
    slot.channel = 0;
    slot.moveTime = 0;
    Notify(slot.panelWindow, MOVER_NOTIFY_UNLOADED, 0);
}

void StartMover(MoverSlot& slot)
{
    slot.pointCount = std::clamp<int32_t>(slot.table.pointCount, 0, MOVE_TABLE_MAX_POINTS);
    slot.remaining = slot.moveTime;
    // Points per tick: 100 points in 200 ticks give 0.5, in 50 ticks 2, so points are repeated or
    // skipped to fit the time. The division is in floating point, so a move time of 0 does not
    // trap and PointAt deals with the result.
    slot.step = static_cast<double>(slot.pointCount) / static_cast<double>(slot.moveTime);
    slot.position = 0;
    slot.pointIndex = 0;
    Notify(slot.panelWindow, MOVER_NOTIFY_STARTED, 0);
}

// A slot without the keep flag is unloaded, which also writes home and releases its outputs. The
// home flag therefore makes a difference only for a slot that is kept.
void StopMover(MoverSlot& slot, uint8_t* levels)
{
    Notify(slot.panelWindow, MOVER_NOTIFY_STOPPED, slot.moveTime);
    if (slot.linkFlags & MOVERLINK_HOME_ON_ENDING)
        WriteMoverPanTilt(slot, levels);
    if (!(slot.linkFlags & MOVERLINK_KEEP_ON_ENDING))
        UnloadMover(slot, levels);
}

// Returns 1 while the mover runs and 0 once it has ended. The tick that finds the index at the
// point count writes no point; it just restarts or ends the pass, as does the first tick of an
// empty table.
int StepMover(MoverSlot& slot, uint8_t* levels)
{
    // pointCount is taken at start, at most the table's capacity.
    const int32_t pointCount = std::clamp<int32_t>(slot.pointCount, 0, MOVE_TABLE_MAX_POINTS);
    if (slot.pointIndex >= 0 && slot.pointIndex < pointCount) {
        WritePoint(slot, levels);
        // The position moves on after the write, so the first tick of a pass sends point 0.
        slot.position += slot.step;
        slot.pointIndex = PointAt(slot.position, pointCount);
        if (slot.remaining > 0)
            --slot.remaining;
        return 1;
    }
    return EndOfPass(slot);
}

// Eight points at a time from both ends, swapped and each block turned round, the few left in
// the middle one by one. A looping mover turns its table round at the end of every pass.
void ReversePoints(uint16_t* points, int32_t count)
{
    int32_t low = 0;
    int32_t high = count;
#if defined(__SSE2__)
    // Reverses eight words in two stages: 0 1 2 3 4 5 6 7 becomes 6 7 4 5 2 3 0 1 by whole pairs,
    // then 7 6 5 4 3 2 1 0 by swapping within each pair.
    const auto turned = [](__m128i block) {
        block = _mm_shuffle_epi32(block, _MM_SHUFFLE(0, 1, 2, 3));
        block = _mm_shufflelo_epi16(block, _MM_SHUFFLE(2, 3, 0, 1));
        return _mm_shufflehi_epi16(block, _MM_SHUFFLE(2, 3, 0, 1));
    };
    // At least 16 points must remain, or the front and back blocks would overlap. Both are loaded
    // before either is stored, since each store overwrites the other's source.
    while (high - low >= 16) {
        auto* front = reinterpret_cast<__m128i*>(points + low);
        auto* back = reinterpret_cast<__m128i*>(points + high - 8);
        const __m128i first = _mm_loadu_si128(front);
        const __m128i last = _mm_loadu_si128(back);
        _mm_storeu_si128(front, turned(last));
        _mm_storeu_si128(back, turned(first));
        low += 8;
        high -= 8;
    }
#endif
    // With 37 points two rounds leave 16 to 21, so five are reversed here. Without SSE2 this line
    // does the whole range.
    std::reverse(points + low, points + high);
}

void ReverseMoverTable(MoverSlot& slot)
{
    // Both arrays are reversed over the same bounded count, so each pan stays paired with its tilt
    // and a damaged count cannot reach past the table.
    const int32_t count = std::clamp<int32_t>(slot.table.pointCount, 0, MOVE_TABLE_MAX_POINTS);
    ReversePoints(slot.table.pan, count);
    ReversePoints(slot.table.tilt, count);
}

void UnloadMoverSlot(ConsoleStore& store, int i)
{
    if (i < 0 || i >= MOVER_SLOTS)
        return;
    UnloadMover(store.moverSlots[i], store.moverLevels);
    const int32_t bit = store.moverBitTable[i];
    // Atomic updates, so a change to another slot's bit made at the same time is not lost.
    store.moverRunMask.fetch_and(~bit, std::memory_order_relaxed);
    store.moverLoadedMask.fetch_and(~bit, std::memory_order_relaxed);
    store.moverHeldMask.fetch_and(~bit, std::memory_order_relaxed);
    store.moverAllowMask.fetch_and(~bit, std::memory_order_relaxed);
}

void LoadDeviceCueMovers(ConsoleStore& store, const MoveTableRecord* moveTables, int32_t moveTableCount,
                         const DeviceCueRecord* cue, const SetupShow& setup)
{
    if (!cue || !moveTables)
        return;
    const int32_t moves = std::clamp<int32_t>(moveTableCount, 0, MAX_MOVE_TABLES);
    for (int i = 0; i < DEVICE_CUE_MOVER_LINKS; ++i) {
        const DeviceCueMoverLink& link = cue->moverLinks[i];
        if (link.channel == 0)
            continue;
        // A move index past the tables ends the loading altogether, so later links are not looked
        // at, unlike the empty or invalid channels that are merely skipped.
        if (link.moveIndex >= moves)
            break;
        // A link to no console channel (damaged show) stays inert: not loaded, nothing marked.
        if (link.channel < 1 || link.channel > CONSOLE_CHANNELS)
            continue;
        LoadMover(store.moverSlots[i], i, link, moveTables[link.moveIndex],
                  static_cast<uint16_t>(setup.moveInBlackDelay), static_cast<uint16_t>(setup.moveInBlackTime));
        const int32_t bit = store.moverBitTable[i];
        // Loading sets the loaded and allow bits but not the run bit, so the mover does not play
        // until that is set elsewhere.
        store.moverLoadedMask.fetch_or(bit, std::memory_order_relaxed);
        store.moverAllowMask.fetch_or(bit, std::memory_order_relaxed);
    }
}

void StepMoversInTick(ConsoleStore& store, int32_t moverPadState)
{
    uint8_t* levels = store.moverLevels;
    // Read once for the whole tick: a mover whose run bit is set during the loop gets its first
    // step in the next tick.
    const int32_t running = store.moverRunMask.load(std::memory_order_relaxed);
    if (running != 0) {
        const int32_t paused = store.moverPauseMask.load(std::memory_order_relaxed);
        for (int i = 0; i < MOVER_SLOTS; ++i) {
            const int32_t bit = store.moverBitTable[i];
            // A paused mover keeps its position and remaining time, and goes on from the same
            // point.
            if (!(running & bit) || (paused & bit))
                continue;
            MoverSlot& slot = store.moverSlots[i];
            if (StepMover(slot, levels))
                continue;
            store.moverRunMask.fetch_and(~bit, std::memory_order_relaxed);
            StopMover(slot, levels);
            // StopMover has emptied a slot that is not kept, link flags included.
            if (slot.linkFlags & MOVERLINK_HOME_ON_ENDING) {
                WriteMoverPanTilt(slot, levels);
                store.moverHeldMask.fetch_or(bit, std::memory_order_relaxed);
            }
            // For a slot StopMover has just emptied the flags are 0, so this branch runs and
            // clears the slot's mask bits, which StopMover itself does not touch.
            if (!(slot.linkFlags & MOVERLINK_KEEP_ON_ENDING))
                UnloadMoverSlot(store, i);
        }
    }
    // The preview has no run bit, so it is stepped even when no slot runs, and the result of its
    // step is not used.
    if (moverPadState == MOVER_PAD_PREVIEW)
        StepMover(store.previewMoverSlot, levels);
}

void StartPanTiltMove(PanTiltMove& approach, uint16_t targetPan, uint16_t targetTilt, uint16_t steps, uint16_t universe,
                      uint16_t panAddress, uint16_t tiltAddress, uint32_t is16Bit)
{
    approach.universe = universe;
    approach.panAddress = panAddress;
    approach.tiltAddress = tiltAddress;
    approach.steps = steps;
    approach.is16Bit = is16Bit;
    const bool wide = is16Bit != 0;
    uint8_t* levels = approach.overrideLevels;
    approach.startPan = ReadApproachStart(levels, universe, panAddress, wide);
    approach.startTilt = ReadApproachStart(levels, universe, tiltAddress, wide);
    // An 8-bit approach works in single bytes, so the table word 200 * 256 is reduced to 200 to
    // match the start value read from one output.
    approach.targetPan = wide ? targetPan : static_cast<uint16_t>(targetPan >> 8);
    approach.targetTilt = wide ? targetTilt : static_cast<uint16_t>(targetTilt >> 8);
    approach.panUp = approach.targetPan > approach.startPan;
    approach.tiltUp = approach.targetTilt > approach.startTilt;
    approach.panValue = approach.startPan;
    approach.tiltValue = approach.startTilt;
    // Increments are signed: from 50 to 200 in 3 steps is +50, the way back -50. With 0 steps the
    // result is infinite or NaN, which StepApproachAxis treats as arrived, so the first step jumps
    // to the target.
    approach.panIncrement = (static_cast<double>(approach.targetPan) - approach.startPan) / steps;
    approach.tiltIncrement = (static_cast<double>(approach.targetTilt) - approach.startTilt) / steps;
    // Writes back the start just read, so the outputs stand still until the first step.
    if (wide) {
        WriteOverride(levels, universe, panAddress, 0, static_cast<uint8_t>(approach.startPan >> 8));
        WriteOverride(levels, universe, panAddress, 1, static_cast<uint8_t>(approach.startPan & 0xFF));
        WriteOverride(levels, universe, tiltAddress, 0, static_cast<uint8_t>(approach.startTilt >> 8));
        WriteOverride(levels, universe, tiltAddress, 1, static_cast<uint8_t>(approach.startTilt & 0xFF));
    } else {
        WriteOverride(levels, universe, panAddress, 0, static_cast<uint8_t>(approach.startPan));
        WriteOverride(levels, universe, tiltAddress, 0, static_cast<uint8_t>(approach.startTilt));
    }
}

// Both axes share one step count and so arrive together. Further calls just write the target
// again.
void StepPanTiltMove(PanTiltMove& approach)
{
    const bool wide = approach.is16Bit != 0;
    StepApproachAxis(approach.overrideLevels, approach.universe, approach.panAddress, wide, approach.panValue,
                     approach.panIncrement, approach.targetPan, approach.panUp != 0);
    StepApproachAxis(approach.overrideLevels, approach.universe, approach.tiltAddress, wide, approach.tiltValue,
                     approach.tiltIncrement, approach.targetTilt, approach.tiltUp != 0);
}

// One tick of an approach, in one of three phases: delay, travel, finish. A delay of 1 with 2
// steps takes 2 + 3 + 1 = 6 calls, because both countdowns include 0.
void PanTiltMoveTimerProc(MoverTimerRecord& record)
{
    MoverSlot* slot = record.owner;
    if (!slot)
        return;
    if (record.delayCountdown >= 0) {
        NotifyWhileAlive(slot->panelWindow, MOVER_NOTIFY_TIME, record.delayCountdown);
        --record.delayCountdown;
        return;
    }
    // Announces the start of the travel once, on the first tick after the delay.
    if (!record.begun) {
        record.begun = 1;
        NotifyWhileAlive(slot->panelWindow, MOVER_NOTIFY_MIB_MOVING, 0);
    }
    if (record.stepCountdown >= 0) {
        StepPanTiltMove(slot->approach);
        NotifyWhileAlive(slot->panelWindow, MOVER_NOTIFY_TIME, record.stepCountdown);
        --record.stepCountdown;
        return;
    }
    FinishPanTiltMove(record, slot->markedChannelIndex);
}

void FinishPanTiltMove(MoverTimerRecord& record, int32_t channelIndex)
{
    // Frees the timer entry from inside the step that calls it, so the record gets no further
    // tick.
    StopApproachTimer(record);
    record.begun = 0;
    MoverSlot* slot = record.owner;
    if (!slot)
        return;
    NotifyWhileAlive(slot->panelWindow, MOVER_NOTIFY_STOPPED, slot->moveTime);
    // A negative index means no channel was marked, so there is no mark to take off.
    if (channelIndex >= 0)
        NotifyWhileAlive(slot->panelWindow, CONSOLE_CMD_MOVER_UNMARK, channelIndex);
}

// Ends an approach before it arrives. No level is written, so the outputs stay where the last step
// left them.
void StopMoverTimer(MoverTimerRecord& record)
{
    StopApproachTimer(record);
    record.begun = 0;
    MoverSlot* slot = record.owner;
    if (slot)
        NotifyWhileAlive(slot->panelWindow, MOVER_NOTIFY_STOPPED, slot->moveTime);
    // Allowed only after the stop above, which waits for a step in progress; otherwise the
    // stepping thread could be reading the record while it is cleared.
    std::memset(&record, 0, sizeof record);
    // The record stays its slot's, so that a later approach can run on it.
    record.owner = slot;
    if (slot)
        slot->markedChannelIndex = -1;
}
