#include "console/devices/DeviceCrossfade.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The hottest passes are built twice on x86-64, once for processors with AVX2, and the one
// that fits is chosen when the program loads. Same operations, so the same levels.
#if defined(__x86_64__) && defined(__GNUC__)
#define WITH_AVX2_BUILD [[gnu::target_clones("avx2", "default")]]
#else
#define WITH_AVX2_BUILD
#endif

#include "console/core/ConsoleMessages.h"
#include "console/devices/DeviceOperations.h"

namespace {

constexpr int UNIVERSE_OUTPUTS = 512;

// What a loader uses for an output time of 0, and which tables it touches.
enum class DefaultTimes { OwnTimes, GotoTime, BackTime };

struct DeviceLoadRule {
    bool restartFromOutgoing;     // the device frame is cleared and takes the outgoing levels
    DefaultTimes defaults;
    bool copyMoveInBlack;
    bool targetsFromOutgoing;     // a reversal heads back to the outgoing (active) cue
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

int16_t OrDefault(int16_t value, int16_t fallback)
{
    return value != 0 ? value : fallback;
}

struct SummaryTimes {
    int16_t outTime, outDelay, inTime, inDelay, wait;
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
    return std::any_of(std::begin(cue.moveInBlack), std::end(cue.moveInBlack),
                       [](uint8_t mark) { return mark != 0; });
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
    PostConsoleMessage(store.notifyWindow.load(std::memory_order_relaxed), WM_CONSOLE_COMMAND,
                       CONSOLE_CMD_MIB_MARKS, 0);
    store.transportState.store(DEVCUE_MIB_FADE, std::memory_order_relaxed);
}

// ---- stepping ----

void CountDown(int16_t& value)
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

// The working tables that one tick of the device crossfade reads and writes, gathered once.
struct DeviceStepView {
    ConsoleStore& store;
    uint8_t* frame;
    const uint8_t* targets;
    const uint8_t* parkLevels;
    const int32_t* flags;
    double* current;

    bool Parked(int k) const
    {
        return (store.devicesState[k].load(std::memory_order_relaxed) & DEVSTATE_PARKED) != 0;
    }
    // A parked output keeps its park level while the fade runs.
    void Write(int k, uint8_t level) const { frame[k] = Parked(k) ? parkLevels[k] : level; }

    // One moving tick of output k after its delay. Returns false when the output's time is
    // not to be counted: a snap output has jumped and stops there.
    bool Move(int k, double step) const
    {
        const int32_t outputFlags = flags[k];
        if (outputFlags & DEVPARAM_SNAP) {
            Write(k, targets[k]);
            return false;
        }
        if (outputFlags & DEVPARAM_16BIT_COARSE)
            return true;  // moved with its fine byte
        const double value = current[k] + step;
        current[k] = value;
        const bool rising = step > 0;
        if ((outputFlags & DEVPARAM_16BIT_FINE) && k % UNIVERSE_OUTPUTS > 0) {
            const double target = static_cast<double>(targets[k - 1]) * 256 + targets[k];
            if (rising ? value < target : value > target) {
                const int wide = static_cast<int>(value + 0.5);
                Write(k, static_cast<uint8_t>(wide & 0xFF));
                Write(k - 1, static_cast<uint8_t>((wide >> 8) & 0xFF));
            } else {
                Write(k, targets[k]);
                Write(k - 1, targets[k - 1]);
            }
            return true;
        }
        const double target = targets[k];
        Write(k, (rising ? value < target : value > target) ? Rounded(value) : targets[k]);
        return true;
    }
};

// One tick of the device crossfade runs in passes over the 1,024 outputs, each simple enough
// for the compiler to run over many outputs at once where it can:
//  1. the delays and times: an output at rest counts down both sides, a moving one the side it
//     moves on, its delay first; a snap output that has jumped stops counting its time. The
//     pass also sorts the outputs that move this tick by what moving means for them;
//  2. the plain 8-bit outputs take their next level;
//  3. in output order, the snap and 16-bit outputs (a coarse byte moves with its fine byte);
//  4. a parked output written this tick takes its park level again.
// Writes land as they would one output after another: a fine byte only ever rewrites the
// coarse byte just before it, and a park level wins whichever pass wrote the output.
enum OutputMove : uint8_t {
    OUTPUT_STILL = 0,      // at rest or waiting out its delay
    OUTPUT_PLAIN = 1,      // one byte fading alone
    OUTPUT_STEPPED = 2,    // a snap output or a fine byte with its coarse byte before it
    OUTPUT_COARSE = 3,     // moved by its fine byte
};

#if defined(__SSE2__)
// Two outputs' 64-bit lane masks of each of four registers as eight 16-bit lane masks.
inline __m128i NarrowMasks(__m128d m0, __m128d m1, __m128d m2, __m128d m3)
{
    const auto low = [](__m128d m) { return _mm_shuffle_epi32(_mm_castpd_si128(m), _MM_SHUFFLE(2, 0, 2, 0)); };
    return _mm_packs_epi32(_mm_unpacklo_epi64(low(m0), low(m1)), _mm_unpacklo_epi64(low(m2), low(m3)));
}

// The snap and 16-bit flags of eight outputs, narrowed to 16-bit lanes (all three bits lie in
// the low 16 bits of the flags).
inline __m128i NarrowFlags(const int32_t* flags)
{
    const __m128i used = _mm_set1_epi32(DEVPARAM_SNAP | DEVPARAM_16BIT_FINE | DEVPARAM_16BIT_COARSE);
    static_assert((DEVPARAM_SNAP | DEVPARAM_16BIT_FINE | DEVPARAM_16BIT_COARSE) < 0x8000);
    return _mm_packs_epi32(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flags)), used),
                           _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + 4)), used));
}

inline __m128i FlagSet(__m128i flags16, int16_t bit)
{
    const __m128i mask = _mm_set1_epi16(bit);
    return _mm_cmpeq_epi16(_mm_and_si128(flags16, mask), mask);
}

// The same tests as one output after another, eight outputs at a time in 16-bit lanes.
WITH_AVX2_BUILD void CountDownOutputs(ConsoleStore& store, uint8_t* __restrict moves)
{
    const double* __restrict steps = store.deviceFadeStep;
    const int32_t* __restrict flags = store.deviceOutputFlags;
    int16_t* __restrict inTimes = store.inTimes;
    int16_t* __restrict outTimes = store.outTimes;
    int16_t* __restrict inDelays = store.inDelays;
    int16_t* __restrict outDelays = store.outDelays;
    const __m128d none = _mm_setzero_pd();
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const auto load16 = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto store16 = [](int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    for (int k = 0; k < DEVICE_OUTPUTS; k += 8) {
        const __m128d step0 = _mm_loadu_pd(steps + k);
        const __m128d step1 = _mm_loadu_pd(steps + k + 2);
        const __m128d step2 = _mm_loadu_pd(steps + k + 4);
        const __m128d step3 = _mm_loadu_pd(steps + k + 6);
        const __m128i rising = NarrowMasks(_mm_cmpgt_pd(step0, none), _mm_cmpgt_pd(step1, none),
                                           _mm_cmpgt_pd(step2, none), _mm_cmpgt_pd(step3, none));
        const __m128i resting = NarrowMasks(_mm_cmpeq_pd(step0, none), _mm_cmpeq_pd(step1, none),
                                            _mm_cmpeq_pd(step2, none), _mm_cmpeq_pd(step3, none));
        const __m128i flags16 = NarrowFlags(flags + k);
        const __m128i snap = FlagSet(flags16, DEVPARAM_SNAP);
        const __m128i coarse = _mm_andnot_si128(snap, FlagSet(flags16, DEVPARAM_16BIT_COARSE));
        // A fine byte at address 0 has no coarse byte before it and fades alone.
        const __m128i notFirst = k % UNIVERSE_OUTPUTS == 0 ? _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0)
                                                           : _mm_set1_epi16(-1);
        const __m128i fine = _mm_and_si128(_mm_andnot_si128(_mm_or_si128(snap, coarse), FlagSet(flags16, DEVPARAM_16BIT_FINE)),
                                           notFirst);
        const __m128i countIn = _mm_or_si128(rising, resting);
        const __m128i inDelay = load16(inDelays + k);
        const __m128i outDelay = load16(outDelays + k);
        const __m128i inTime = load16(inTimes + k);
        const __m128i outTime = load16(outTimes + k);
        const __m128i sideDelay = _mm_or_si128(_mm_and_si128(rising, inDelay), _mm_andnot_si128(rising, outDelay));
        const __m128i moving = _mm_andnot_si128(resting, _mm_cmpgt_epi16(one, sideDelay));
        const __m128i snapped = _mm_and_si128(moving, snap);
        const __m128i inWaits = _mm_cmpgt_epi16(inDelay, zero);
        const __m128i outWaits = _mm_cmpgt_epi16(outDelay, zero);
        // Adding a lane mask of all ones takes one off.
        store16(inDelays + k, _mm_add_epi16(inDelay, _mm_and_si128(countIn, inWaits)));
        store16(outDelays + k, _mm_add_epi16(outDelay, _mm_andnot_si128(rising, outWaits)));
        const __m128i inCounts = _mm_andnot_si128(_mm_or_si128(inWaits, snapped),
                                                  _mm_and_si128(countIn, _mm_cmpgt_epi16(inTime, zero)));
        const __m128i outCounts = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(outWaits, snapped), rising),
                                                   _mm_cmpgt_epi16(outTime, zero));
        store16(inTimes + k, _mm_add_epi16(inTime, inCounts));
        store16(outTimes + k, _mm_add_epi16(outTime, outCounts));
        const __m128i stepped = _mm_or_si128(snap, fine);
        const __m128i kind = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(coarse, _mm_set1_epi16(OUTPUT_COARSE)), _mm_and_si128(stepped, _mm_set1_epi16(OUTPUT_STEPPED))),
            _mm_andnot_si128(_mm_or_si128(coarse, stepped), _mm_set1_epi16(OUTPUT_PLAIN)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(moves + k), _mm_packus_epi16(_mm_and_si128(kind, moving), zero));
    }
}
#else
void CountDownOutputs(ConsoleStore& store, uint8_t* __restrict moves)
{
    const double* __restrict steps = store.deviceFadeStep;
    const int32_t* __restrict flags = store.deviceOutputFlags;
    int16_t* __restrict inTimes = store.inTimes;
    int16_t* __restrict outTimes = store.outTimes;
    int16_t* __restrict inDelays = store.inDelays;
    int16_t* __restrict outDelays = store.outDelays;
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        const double step = steps[k];
        const bool rising = step > 0;
        const bool resting = step == 0;
        // Bitwise rather than short-circuit tests keep the loop free of branches.
        const bool countIn = rising | resting;
        const bool countOut = !rising;
        const int16_t inDelay = inDelays[k];
        const int16_t outDelay = outDelays[k];
        const int16_t inTime = inTimes[k];
        const int16_t outTime = outTimes[k];
        const bool moving = !resting & ((rising ? inDelay : outDelay) <= 0);
        const int32_t outputFlags = flags[k];
        const bool snap = (outputFlags & DEVPARAM_SNAP) != 0;
        const bool coarse = !snap & ((outputFlags & DEVPARAM_16BIT_COARSE) != 0);
        // A fine byte at address 0 has no coarse byte before it and fades alone.
        const bool fine = !snap & !coarse & ((outputFlags & DEVPARAM_16BIT_FINE) != 0) & (k % UNIVERSE_OUTPUTS > 0);
        const bool snapped = moving & snap;
        inDelays[k] = static_cast<int16_t>(inDelay - (countIn & (inDelay > 0)));
        outDelays[k] = static_cast<int16_t>(outDelay - (countOut & (outDelay > 0)));
        inTimes[k] = static_cast<int16_t>(inTime - (countIn & (inDelay <= 0) & (inTime > 0) & !snapped));
        outTimes[k] = static_cast<int16_t>(outTime - (countOut & (outDelay <= 0) & (outTime > 0) & !snapped));
        const uint8_t kind = coarse ? OUTPUT_COARSE : (snap | fine) ? OUTPUT_STEPPED : OUTPUT_PLAIN;
        moves[k] = moving ? kind : uint8_t{OUTPUT_STILL};
    }
}
#endif

// Taken half up while the target is still ahead, the target itself once it is reached or
// passed. Only a level still ahead is rounded, so no infinite step is ever converted.
#if defined(__SSE2__)
// Two outputs of a group of eight: their next levels in the low two 32-bit lanes, their running
// values moved where they move. target32 and moving32 hold the group's half with this pair.
template <bool HighPair>
inline __m128i MovePlainPair(const double* __restrict steps, double* __restrict current, __m128i target32,
                             __m128i moving32)
{
    const __m128i pairTarget = HighPair ? _mm_unpackhi_epi64(target32, target32) : target32;
    const __m128d moving = _mm_castsi128_pd(HighPair ? _mm_unpackhi_epi32(moving32, moving32)
                                                     : _mm_unpacklo_epi32(moving32, moving32));
    const __m128d target = _mm_cvtepi32_pd(pairTarget);
    const __m128d step = _mm_loadu_pd(steps);
    const __m128d before = _mm_loadu_pd(current);
    const __m128d value = _mm_add_pd(before, step);
    const __m128d rising = _mm_cmpgt_pd(step, _mm_setzero_pd());
    const __m128d ahead = _mm_or_pd(_mm_and_pd(rising, _mm_cmplt_pd(value, target)),
                                    _mm_andnot_pd(rising, _mm_cmpgt_pd(value, target)));
    const __m128i rounded = _mm_cvttpd_epi32(_mm_add_pd(_mm_and_pd(ahead, value), _mm_set1_pd(0.5)));
    const __m128i aheadPair = _mm_shuffle_epi32(_mm_castpd_si128(ahead), _MM_SHUFFLE(2, 0, 2, 0));
    _mm_storeu_pd(current, _mm_or_pd(_mm_and_pd(moving, value), _mm_andnot_pd(moving, before)));
    return _mm_or_si128(_mm_and_si128(aheadPair, _mm_and_si128(rounded, _mm_set1_epi32(0xFF))),
                        _mm_andnot_si128(aheadPair, pairTarget));
}

// Eight outputs at a time, two per register: the same double sums, comparisons and truncation
// as one output after another, so every level comes out the same.
WITH_AVX2_BUILD void MovePlainOutputs(ConsoleStore& store, const uint8_t* __restrict moves)
{
    const double* __restrict steps = store.deviceFadeStep;
    const uint8_t* __restrict targets = store.incomingLevels.levels;
    double* __restrict current = store.deviceFadeCurrent;
    uint8_t* __restrict frame = store.currentLevels.levels;
    const __m128i plain = _mm_set1_epi8(OUTPUT_PLAIN);
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < DEVICE_OUTPUTS; k += 8) {
        const __m128i moving8 = _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(moves + k)), plain);
        if (_mm_movemask_epi8(moving8) == 0)
            continue;
        const __m128i moving16 = _mm_unpacklo_epi8(moving8, moving8);
        const __m128i target16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(targets + k)), zero);
        const __m128i targetLow = _mm_unpacklo_epi16(target16, zero);
        const __m128i targetHigh = _mm_unpackhi_epi16(target16, zero);
        const __m128i movingLow = _mm_unpacklo_epi16(moving16, moving16);
        const __m128i movingHigh = _mm_unpackhi_epi16(moving16, moving16);
        const __m128i levels0 = _mm_unpacklo_epi64(MovePlainPair<false>(steps + k, current + k, targetLow, movingLow),
                                                   MovePlainPair<true>(steps + k + 2, current + k + 2, targetLow, movingLow));
        const __m128i levels1 = _mm_unpacklo_epi64(MovePlainPair<false>(steps + k + 4, current + k + 4, targetHigh, movingHigh),
                                                   MovePlainPair<true>(steps + k + 6, current + k + 6, targetHigh, movingHigh));
        const __m128i levels8 = _mm_packus_epi16(_mm_packs_epi32(levels0, levels1), zero);
        const __m128i old8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame + k));
        const __m128i written = _mm_or_si128(_mm_and_si128(moving8, levels8), _mm_andnot_si128(moving8, old8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(frame + k), written);
    }
}
#else
void MovePlainOutputs(ConsoleStore& store, const uint8_t* __restrict moves)
{
    const double* __restrict steps = store.deviceFadeStep;
    const uint8_t* __restrict targets = store.incomingLevels.levels;
    double* __restrict current = store.deviceFadeCurrent;
    uint8_t* __restrict frame = store.currentLevels.levels;
    for (int k = 0; k < DEVICE_OUTPUTS; ++k) {
        if (moves[k] != OUTPUT_PLAIN)
            continue;
        const double step = steps[k];
        const double value = current[k] + step;
        current[k] = value;
        const double target = targets[k];
        const bool ahead = step > 0 ? value < target : value > target;
        frame[k] = ahead ? Rounded(value) : targets[k];
    }
}
#endif

// Calls visit(k), in output order, for every output whose move is kind.
template <typename Visit>
void ForEachOutputMoving(const uint8_t* moves, uint8_t kind, Visit visit)
{
    for (int base = 0; base < DEVICE_OUTPUTS; base += 16) {
#if defined(__SSE2__)
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(moves + base));
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, _mm_set1_epi8(static_cast<char>(kind)))));
#else
        unsigned bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= unsigned{moves[base + i] == kind} << i;
#endif
        while (bits) {
            visit(base + __builtin_ctz(bits));
            bits &= bits - 1;
        }
    }
}

void MoveSteppedOutputs(ConsoleStore& store, const uint8_t* moves)
{
    const DeviceStepView view{store, store.currentLevels.levels, store.incomingLevels.levels,
                              store.deviceParkLevels, store.deviceOutputFlags, store.deviceFadeCurrent};
    const double* steps = store.deviceFadeStep;
    ForEachOutputMoving(moves, OUTPUT_STEPPED, [&](int k) { view.Move(k, steps[k]); });
}

// Parked outputs are rare: one look at every output's state tells whether there is any.
void ParkPlainOutputs(ConsoleStore& store, const uint8_t* moves)
{
    const std::atomic<int32_t>* states = store.devicesState;
    int32_t anyState0 = 0, anyState1 = 0, anyState2 = 0, anyState3 = 0;
    for (int k = 0; k < DEVICE_OUTPUTS; k += 4) {
        anyState0 |= states[k].load(std::memory_order_relaxed);
        anyState1 |= states[k + 1].load(std::memory_order_relaxed);
        anyState2 |= states[k + 2].load(std::memory_order_relaxed);
        anyState3 |= states[k + 3].load(std::memory_order_relaxed);
    }
    if (!((anyState0 | anyState1 | anyState2 | anyState3) & DEVSTATE_PARKED))
        return;
    ForEachOutputMoving(moves, OUTPUT_PLAIN, [&](int k) {
        if (OutputParked(store, k))
            store.currentLevels.levels[k] = store.deviceParkLevels[k];
    });
}

}  // namespace

void LoadDeviceCrossfadeOwnTimes(ConsoleStore& store, const DeviceCueRecord* outgoing,
                                 const DeviceCueRecord* incoming, const SetupShow& setup)
{
    LoadDevicePair(store, outgoing, incoming, setup, OWN_TIMES_LOAD);
}

void RetargetDeviceCrossfadeOwnTimes(ConsoleStore& store, const DeviceCueRecord* outgoing,
                                     const DeviceCueRecord* incoming, const SetupShow& setup)
{
    LoadDevicePair(store, outgoing, incoming, setup, OWN_TIMES_RETARGET);
}

void LoadDeviceCrossfadeGotoTime(ConsoleStore& store, const DeviceCueRecord* outgoing,
                                 const DeviceCueRecord* incoming, const SetupShow& setup)
{
    LoadDevicePair(store, outgoing, incoming, setup, GOTO_LOAD);
}

void RetargetDeviceCrossfadeGotoTime(ConsoleStore& store, const DeviceCueRecord* outgoing,
                                     const DeviceCueRecord* incoming, const SetupShow& setup)
{
    LoadDevicePair(store, outgoing, incoming, setup, GOTO_RETARGET);
}

void LoadDeviceCrossfadeBack(ConsoleStore& store, const DeviceCueRecord* active,
                             const DeviceCueRecord* previous, const SetupShow& setup)
{
    LoadDevicePair(store, active, previous, setup, BACK_LOAD);
}

void ReverseDeviceCrossfade(ConsoleStore& store, const DeviceCueRecord* active, const DeviceCueRecord* next,
                            const SetupShow& setup)
{
    LoadDevicePair(store, active, next, setup, REVERSE);
}

void LoadDeviceCueCrossfade(ConsoleStore& store, const DeviceCueRecord* outgoing,
                            const DeviceCueRecord* incoming, const SetupShow& setup)
{
    LoadDevicePair(store, outgoing, incoming, setup, OWN_TIMES_LOAD);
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
    uint8_t moves[DEVICE_OUTPUTS];
    CountDownOutputs(store, moves);
    MovePlainOutputs(store, moves);
    MoveSteppedOutputs(store, moves);
    ParkPlainOutputs(store, moves);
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
    PostConsoleMessage(store.notifyWindow.load(std::memory_order_relaxed), WM_CONSOLE_COMMAND,
                       CONSOLE_CMD_MIB_UNMARKS, 0);
    store.previousTransportState.store(DEVCUE_MIB_FADE, std::memory_order_relaxed);
    store.transportState.store(DEVCUE_IDLE, std::memory_order_relaxed);
    return 1;
}
