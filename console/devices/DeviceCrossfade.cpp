#include "console/devices/DeviceCrossfade.h"

#include <algorithm>
#include <cstring>

#include "console/records/ConsoleMessages.h"
#include "console/records/TickPasses.h"
#include "console/devices/DeviceOperations.h"

namespace {

// What a loader uses for an output time of 0, and which tables it touches.
enum class DefaultTimes { OwnTimes, GotoTime, BackTime };

struct DeviceLoadRule {
    bool restartFromOutgoing;  // the device frame is cleared and takes the outgoing levels
    DefaultTimes defaults;
    bool copyMoveInBlack;
    bool targetsFromOutgoing;  // a reversal heads back to the outgoing (active) cue
};

bool OutputParked(const ConsoleStore& store, int k)
{
    return (store.devicesState[k].load(std::memory_order_relaxed) & DEVSTATE_PARKED) != 0;
}

// A parked output never takes a cue level.
void CopyCueLevels(const ConsoleStore& store, const DeviceCueRecord& cue, uint8_t* levels)
{
    for (int k = 0; k < DEVICE_OUTPUTS; ++k)
        levels[k] = OutputParked(store, k) ? store.deviceParkLevels[k] : cue.levels[k];
}

uint16_t OrDefault(uint16_t value, uint16_t fallback)
{
    return value != 0 ? value : fallback;
}

struct SummaryTimes {
    uint16_t outTime, outDelay, inTime, inDelay, wait;
};

SummaryTimes DefaultSummary(const DeviceLoadRule& rule, const DeviceCueRecord* outgoing,
                            const DeviceCueRecord* incoming, const SetupShow& setup)
{
    switch (rule.defaults) {
    case DefaultTimes::GotoTime:
        return {setup.gotoTime, 0, setup.gotoTime, 0, 0};
    case DefaultTimes::BackTime:
        return {setup.defaultBackTime, 0, setup.defaultBackTime, 0, 0};
    case DefaultTimes::OwnTimes:
        break;
    }
    SummaryTimes summary{};
    if (outgoing) {
        summary.outTime = OrDefault(outgoing->outTime, setup.defaultCrossfadeTime);
        summary.outDelay = outgoing->outDelay;
    }
    if (incoming) {
        summary.inTime = OrDefault(incoming->inTime, setup.defaultCrossfadeTime);
        summary.inDelay = incoming->inDelay;
        const bool waitDisabled = (setup.options & SETUP_OPTION_DISABLE_TIMEWAIT_AUTO) != 0;
        summary.wait = waitDisabled ? 0 : incoming->waitTime;
    }
    return summary;
}

void LoadOutgoingSide(ConsoleStore& store, const DeviceCueRecord& outgoing, const DeviceLoadRule& rule,
                      const SummaryTimes& summary)
{
    if (rule.restartFromOutgoing)
        CopyCueLevels(store, outgoing, store.currentLevels.levels);
    if (rule.copyMoveInBlack)
        std::memcpy(store.outgoingMoveInBlack, outgoing.moveInBlack, CONSOLE_CHANNELS);
    store.outDelayLeft = summary.outDelay;
    store.outTimeLeft = summary.outTime;
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        store.outTimes[k] = OrDefault(outgoing.outTimes[k], summary.outTime);
        store.outDelays[k] = OrDefault(outgoing.outDelays[k], summary.outDelay);
    }
}

void LoadIncomingSide(ConsoleStore& store, const DeviceCueRecord& incoming, const DeviceCueRecord* outgoing,
                      const DeviceLoadRule& rule, const SummaryTimes& summary)
{
    const DeviceCueRecord* targets = rule.targetsFromOutgoing ? outgoing : &incoming;
    if (targets)
        CopyCueLevels(store, *targets, store.incomingLevels.levels);
    if (rule.copyMoveInBlack)
        std::memcpy(store.incomingMoveInBlack, incoming.moveInBlack, CONSOLE_CHANNELS);
    store.waitLeft = summary.wait;
    store.inDelayLeft = summary.inDelay;
    store.inTimeLeft = summary.inTime;
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        store.inTimes[k] = OrDefault(incoming.inTimes[k], summary.inTime);
        store.inDelays[k] = OrDefault(incoming.inDelays[k], summary.inDelay);
    }
}

// A missing side is skipped: its tables keep their former values, except the cleared blocks.
void LoadDevicePair(ConsoleStore& store, const DeviceCueRecord* outgoing, const DeviceCueRecord* incoming,
                    const SetupShow& setup, const DeviceLoadRule& rule)
{
    store.outgoingDeviceCue.store(outgoing, std::memory_order_relaxed);
    const SummaryTimes summary = DefaultSummary(rule, outgoing, incoming, setup);
    if (rule.restartFromOutgoing)
        std::memset(&store.currentLevels, 0, sizeof store.currentLevels);
    if (outgoing)
        LoadOutgoingSide(store, *outgoing, rule, summary);
    std::memset(&store.incomingLevels, 0, sizeof store.incomingLevels);
    if (incoming)
        LoadIncomingSide(store, *incoming, outgoing, rule, summary);
}

constexpr DeviceLoadRule OWN_TIMES_LOAD{true, DefaultTimes::OwnTimes, true, false};
constexpr DeviceLoadRule OWN_TIMES_RETARGET{false, DefaultTimes::OwnTimes, true, false};
constexpr DeviceLoadRule GOTO_LOAD{true, DefaultTimes::GotoTime, true, false};
constexpr DeviceLoadRule GOTO_RETARGET{false, DefaultTimes::GotoTime, true, false};
constexpr DeviceLoadRule BACK_LOAD{true, DefaultTimes::BackTime, false, false};
constexpr DeviceLoadRule REVERSE{false, DefaultTimes::BackTime, false, true};

bool AnyMoveInBlack(const DeviceCueRecord& cue)
{
    return std::any_of(std::begin(cue.moveInBlack), std::end(cue.moveInBlack), [](uint8_t mark) { return mark != 0; });
}

// Every output of every marked device moves, except its dimmer: it stays dark while it moves.
void BuildMoveInBlackMask(ConsoleStore& store)
{
    MoveInBlackFade& fade = store.moveInBlackFade;
    std::memset(fade.outputMask, 0, sizeof fade.outputMask);
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const LiveDeviceRecord& device = store.devices[c];
        if (store.incomingMoveInBlack[c] == 0 || device.channel == 0)
            continue;
        const int count = DeviceParameterCount(device);
        for (int i = 0; i < count; ++i) {
            const uint8_t kind = device.parameters[i].kind;
            if (kind == PARAM_KIND_DIMMER || kind == PARAM_KIND_DIMMER_FINE)
                continue;
            const int output = DeviceParameterOutput(device, i);
            if (output >= 0)
                fade.outputMask[output] = 1;
        }
    }
}

void StartMoveInBlack(ConsoleStore& store, const SetupShow& setup)
{
    MoveInBlackFade& fade = store.moveInBlackFade;
    std::memcpy(fade.startLevels, store.currentLevels.levels, DEVICE_OUTPUTS);
    std::memcpy(fade.targetLevels, store.incomingLevels.levels, DEVICE_OUTPUTS);
    BuildMoveInBlackMask(store);
    SetupMoveInBlackFade(store, static_cast<uint16_t>(setup.moveInBlackDelay),
                         static_cast<uint16_t>(setup.moveInBlackTime));
    PostConsoleMessage(store.notifyWindow.load(std::memory_order_relaxed), WM_CONSOLE_COMMAND, CONSOLE_CMD_MIB_MARKS,
                       0);
    store.transportState.store(DEVCUE_MIB_FADE, std::memory_order_relaxed);
}

// ---- stepping ----

void CountDown(uint16_t& value)
{
    if (value > 0)
        --value;
}

void CountDownSummary(ConsoleStore& store)
{
    if (store.outDelayLeft > 0)
        --store.outDelayLeft;
    else
        CountDown(store.outTimeLeft);
    if (store.inDelayLeft > 0)
        --store.inDelayLeft;
    else
        CountDown(store.inTimeLeft);
}

uint8_t Rounded(double value)
{
    return static_cast<uint8_t>(static_cast<int>(value + 0.5));
}

// One tick of the device crossfade runs in passes over the 1,024 outputs, each free of branches
// so that it runs over many outputs at once. The direction of every output's step and what
// moving means for it are read from the tables the loaders keep beside the steps and flags.
//  1. the delays and times: an output at rest counts down both sides, a moving one the side it
//     moves on, its delay first; a snap output that has jumped stops counting its time. The
//     pass also sorts the outputs that move this tick by what moving means for them;
//  2. a plain output takes its next level, a fine byte the low byte of its 16-bit value (coarse
//     and fine bytes as one value);
//  3. a snap output takes its target, and the coarse byte before a fine byte that moved the high
//     byte;
//  4. while any output is parked, a parked output written this tick takes its park level again.
// The levels are those of one output after another: a fine byte only ever rewrites the byte
// just before it, and a park level wins whichever pass wrote the output.
enum OutputMove : int16_t {
    OUTPUT_STILL = 0,  // at rest or waiting out its delay
    OUTPUT_PLAIN = 1 + DEVICE_OUTPUT_PLAIN,
    OUTPUT_SNAP = 1 + DEVICE_OUTPUT_SNAP,
    OUTPUT_FINE = 1 + DEVICE_OUTPUT_FINE,
    OUTPUT_COARSE = 1 + DEVICE_OUTPUT_COARSE,
};

TICK_PASS_BODY void CountDownAndMoveOutputs(ConsoleStore& store, int16_t* __restrict moves)
{
    const double* __restrict steps = store.deviceFadeStep;
    const int16_t* __restrict directions = store.deviceFadeDirection;
    const int16_t* __restrict kinds = store.deviceOutputKinds;
    const uint8_t* __restrict targets = store.incomingLevels.levels;
    double* __restrict current = store.deviceFadeCurrent;
    uint8_t* __restrict frame = store.currentLevels.levels;
    uint16_t* __restrict inTimes = store.inTimes;
    uint16_t* __restrict outTimes = store.outTimes;
    uint16_t* __restrict inDelays = store.inDelays;
    uint16_t* __restrict outDelays = store.outDelays;
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        const int kind = kinds[k];
        const int snap = kind == DEVICE_OUTPUT_SNAP;
        const int moving = CountDownFadeSides(directions[k], inDelays[k], outDelays[k], inTimes[k], outTimes[k], snap);
        moves[k] = static_cast<int16_t>(moving * (OUTPUT_PLAIN + kind));
    }
    // A fine byte's target is its coarse byte's and its own as one 16-bit value. The tables
    // run one past the last output, so that every pass covers all outputs alike.
    uint8_t coarseTargets[DEVICE_OUTPUTS];
    coarseTargets[0] = 0;
    std::memcpy(coarseTargets + 1, targets, DEVICE_OUTPUTS - 1);
    uint8_t highBytes[DEVICE_OUTPUTS + 1];
    highBytes[DEVICE_OUTPUTS] = 0;
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        const int move = moves[k];
        const bool fine = move == OUTPUT_FINE;
        const bool fades = (move == OUTPUT_PLAIN) | fine;
        const double step = steps[k];
        const double before = current[k];
        const double value = before + step;
        current[k] = fades ? value : before;
        // Selected by a mask: the compiler runs it over many outputs only in this form.
        const int target = (coarseTargets[k] & -int{fine}) << 8 | targets[k];
        const int reached = FadeValue(value, step, target);
        frame[k] = fades ? static_cast<uint8_t>(reached) : frame[k];
        highBytes[k] = static_cast<uint8_t>(reached >> 8);
    }
    // moves holds one more entry, at rest, after the last output.
    // A snap output jumps to its target; the byte before a fine byte that moved takes its high
    // byte. Selected by masks, for the same reason as above.
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        const int snap = -int{moves[k] == OUTPUT_SNAP};
        const int coarse = -int{moves[k + 1] == OUTPUT_FINE};
        const int level = (targets[k] & snap) | (frame[k] & ~snap);
        frame[k] = static_cast<uint8_t>((highBytes[k + 1] & coarse) | (level & ~coarse));
    }
}

TICK_PASS_AVX2_BUILD void CountDownAndMoveOutputsAvx2(ConsoleStore& store, int16_t* moves)
{
    CountDownAndMoveOutputs(store, moves);
}

TICK_PASS_DEFAULT_BUILD void CountDownAndMoveOutputsDefault(ConsoleStore& store, int16_t* moves)
{
    CountDownAndMoveOutputs(store, moves);
}

// Parked outputs are rare: one look at every output's state tells whether there is any.
bool AnyOutputParked(const ConsoleStore& store)
{
    const std::atomic<int32_t>* states = store.devicesState;
    int32_t anyState0 = 0, anyState1 = 0, anyState2 = 0, anyState3 = 0;
#pragma GCC unroll 4
    for (int k = 0; k < DEVICE_OUTPUTS; k += 4) {
        anyState0 |= states[k].load(std::memory_order_relaxed);
        anyState1 |= states[k + 1].load(std::memory_order_relaxed);
        anyState2 |= states[k + 2].load(std::memory_order_relaxed);
        anyState3 |= states[k + 3].load(std::memory_order_relaxed);
    }
    return ((anyState0 | anyState1 | anyState2 | anyState3) & DEVSTATE_PARKED) != 0;
}

// Every output written this tick: one that moved by itself, and the coarse byte of a fine byte
// that moved.
void ParkWrittenOutputs(ConsoleStore& store, const int16_t* moves)
{
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        const int16_t move = moves[k];
        const bool written =
            (move != OUTPUT_STILL && move != OUTPUT_COARSE) || (k + 1 < DEVICE_OUTPUTS && moves[k + 1] == OUTPUT_FINE);
        if (written && OutputParked(store, k))
            store.currentLevels.levels[k] = store.deviceParkLevels[k];
    }
}

}  // namespace

void LoadDeviceCrossfadeOwnTimes(ConsoleStore& store, const DeviceCueRecord* outgoing, const DeviceCueRecord* incoming,
                                 const SetupShow& setup)
{
    LoadDevicePair(store, outgoing, incoming, setup, OWN_TIMES_LOAD);
}

void RetargetDeviceCrossfadeOwnTimes(ConsoleStore& store, const DeviceCueRecord* outgoing,
                                     const DeviceCueRecord* incoming, const SetupShow& setup)
{
    LoadDevicePair(store, outgoing, incoming, setup, OWN_TIMES_RETARGET);
}

void LoadDeviceCrossfadeGotoTime(ConsoleStore& store, const DeviceCueRecord* outgoing, const DeviceCueRecord* incoming,
                                 const SetupShow& setup)
{
    LoadDevicePair(store, outgoing, incoming, setup, GOTO_LOAD);
}

void RetargetDeviceCrossfadeGotoTime(ConsoleStore& store, const DeviceCueRecord* outgoing,
                                     const DeviceCueRecord* incoming, const SetupShow& setup)
{
    LoadDevicePair(store, outgoing, incoming, setup, GOTO_RETARGET);
}

void LoadDeviceCrossfadeBack(ConsoleStore& store, const DeviceCueRecord* active, const DeviceCueRecord* previous,
                             const SetupShow& setup)
{
    LoadDevicePair(store, active, previous, setup, BACK_LOAD);
}

void ReverseDeviceCrossfade(ConsoleStore& store, const DeviceCueRecord* active, const DeviceCueRecord* next,
                            const SetupShow& setup)
{
    LoadDevicePair(store, active, next, setup, REVERSE);
}

void LoadDeviceCueCrossfade(ConsoleStore& store, const DeviceCueRecord* outgoing, const DeviceCueRecord* incoming,
                            const SetupShow& setup)
{
    LoadDevicePair(store, outgoing, incoming, setup, OWN_TIMES_LOAD);
    // The pair waits at rest for its GO: the steps of the fade before it must not carry the
    // outputs on when a cue fade runs without a device fade (a GOTO to a number only the cue
    // list holds).
    std::memset(store.deviceFadeStep, 0, sizeof store.deviceFadeStep);
    std::memset(store.deviceFadeDirection, 0, sizeof store.deviceFadeDirection);
    store.deviceFadeTick.store(0, std::memory_order_relaxed);
    store.deviceFadeLength.store(0, std::memory_order_relaxed);
    if (incoming && AnyMoveInBlack(*incoming))
        StartMoveInBlack(store, setup);
}

void LoadIncomingDeviceCue(ConsoleStore& store, const DeviceCueRecord* incoming, const SetupShow& setup)
{
    std::memset(&store.incomingLevels, 0, sizeof store.incomingLevels);
    if (incoming) {
        const SummaryTimes summary = DefaultSummary(OWN_TIMES_LOAD, nullptr, incoming, setup);
        LoadIncomingSide(store, *incoming, nullptr, OWN_TIMES_LOAD, summary);
    }
}

void PrepareDeviceCrossfade(ConsoleStore& store)
{
    BuildDeviceOutputFlags(store);
    std::memset(store.deviceFadeStep, 0, sizeof store.deviceFadeStep);
    std::memset(store.deviceFadeDirection, 0, sizeof store.deviceFadeDirection);
    const uint8_t* frame = store.currentLevels.levels;
    const uint8_t* targets = store.incomingLevels.levels;
    int longestInDelay = 0, longestInTime = 0, longestOutDelay = 0, longestOutTime = 0;
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        const int32_t flags = store.deviceOutputFlags[k];
        if (flags & DEVPARAM_16BIT_COARSE)
            continue;
        double current = 0;
        double target = 0;
        if (!(flags & DEVPARAM_16BIT_FINE)) {
            current = frame[k];
            target = targets[k];
        } else if (k % UNIVERSE_OUTPUTS > 0) {
            // A fine byte at address 0 has no coarse byte before it and does not move.
            current = static_cast<double>(frame[k - 1]) * 256 + frame[k];
            target = static_cast<double>(targets[k - 1]) * 256 + targets[k];
        }
        double step = target - current;
        if (step > 0)
            step /= static_cast<uint16_t>(store.inTimes[k]);
        else if (step < 0)
            step /= static_cast<uint16_t>(store.outTimes[k]);
        store.deviceFadeCurrent[k] = current;
        store.deviceFadeTarget[k] = target;
        store.deviceFadeStep[k] = step;
        store.deviceFadeDirection[k] = FadeDirection(step);
        longestInDelay = std::max(longestInDelay, int{static_cast<uint16_t>(store.inDelays[k])});
        longestInTime = std::max(longestInTime, int{static_cast<uint16_t>(store.inTimes[k])});
        longestOutDelay = std::max(longestOutDelay, int{static_cast<uint16_t>(store.outDelays[k])});
        longestOutTime = std::max(longestOutTime, int{static_cast<uint16_t>(store.outTimes[k])});
    }
    store.deviceFadeTick.store(0, std::memory_order_relaxed);
    store.deviceFadeLength.store(std::max(longestInDelay + longestInTime, longestOutDelay + longestOutTime),
                                 std::memory_order_relaxed);
}

int StepDeviceCrossfade(ConsoleStore& store)
{
    if (store.waitLeft > 0) {
        --store.waitLeft;
        return 1;
    }
    CountDownSummary(store);
    int16_t moves[DEVICE_OUTPUTS + 1];
    moves[DEVICE_OUTPUTS] = OUTPUT_STILL;
    if (TickPassesUseAvx2())
        CountDownAndMoveOutputsAvx2(store, moves);
    else
        CountDownAndMoveOutputsDefault(store, moves);
    if (AnyOutputParked(store))
        ParkWrittenOutputs(store, moves);
    const int32_t tick = store.deviceFadeTick.load(std::memory_order_relaxed) + 1;
    store.deviceFadeTick.store(tick, std::memory_order_relaxed);
    return tick < store.deviceFadeLength.load(std::memory_order_relaxed) ? 1 : 0;
}

void SetupMoveInBlackFade(ConsoleStore& store, uint16_t delay, uint16_t steps)
{
    MoveInBlackFade& fade = store.moveInBlackFade;
    fade.delay = static_cast<int16_t>(delay);
    fade.time = static_cast<int16_t>(steps);
    fade.delayLeft = delay;
    fade.ticksLeft = steps;
    std::memset(fade.resultLevels, 0, sizeof fade.resultLevels);
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        if (!fade.outputMask[k])
            continue;
        // With 0 steps the fade ends after its delay and these are never read.
        fade.step[k] = (static_cast<double>(fade.targetLevels[k]) - static_cast<double>(fade.startLevels[k])) / steps;
        fade.current[k] = fade.startLevels[k];
    }
}

int StepMoveInBlackFade(ConsoleStore& store)
{
    MoveInBlackFade& fade = store.moveInBlackFade;
    if (fade.delayLeft > 0) {
        --fade.delayLeft;
        return 1;
    }
    if (fade.ticksLeft <= 0)
        return 0;
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        if (!fade.outputMask[k])
            continue;
        fade.current[k] += fade.step[k];
        const uint8_t level = Rounded(fade.current[k]);
        fade.resultLevels[k] = level;
        store.currentLevels.levels[k] = level;
    }
    --fade.ticksLeft;
    return 1;
}

int RunMoveInBlackTick(ConsoleStore& store)
{
    if (store.transportState.load(std::memory_order_relaxed) != DEVCUE_MIB_FADE)
        return 0;
    if (StepMoveInBlackFade(store))
        return 0;
    PostConsoleMessage(store.notifyWindow.load(std::memory_order_relaxed), WM_CONSOLE_COMMAND, CONSOLE_CMD_MIB_UNMARKS,
                       0);
    store.previousTransportState.store(DEVCUE_MIB_FADE, std::memory_order_relaxed);
    store.transportState.store(DEVCUE_IDLE, std::memory_order_relaxed);
    return 1;
}
