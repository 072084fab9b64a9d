#include "console/core/CueCrossfade.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/records/TickPasses.h"

namespace {

// Bits of a channel's own-time mark.
constexpr uint8_t OWN_MARK_TIME = 1;
constexpr uint8_t OWN_MARK_DELAY = 2;

uint8_t* LiveLevels(LevelLayer& layer)
{
    return layer.scaled ? layer.output : layer.source;
}

// Empties a layer that a loader is about to fill; the scaled flag stays.
void EmptyLayer(LevelLayer& layer)
{
    std::memset(layer.output, 0, sizeof layer.output);
    std::memset(layer.source, 0, sizeof layer.source);
    std::memset(layer.savedOutput, 0, sizeof layer.savedOutput);
    std::memset(layer.savedSource, 0, sizeof layer.savedSource);
    layer.percent = 0.0;
    layer.savedPercent = 0.0;
}

// A cue's default time, or the show's default crossfade time when the cue leaves it at 0.
uint16_t CueDefaultTime(uint16_t cueTime, const SetupShow& setup)
{
    return cueTime != 0 ? cueTime : setup.defaultCrossfadeTime;
}

bool TimeWaitDisabled(const SetupShow& setup)
{
    return (setup.options & SETUP_OPTION_DISABLE_TIMEWAIT_AUTO) != 0;
}

void SetOwnTimeFlags(LiveOutputState& state, int c, bool ownTime, bool ownDelay)
{
    int32_t flags = LoadChannelFlags(state, c) & ~(CHF_OWN_TIME | CHF_OWN_DELAY);
    if (ownTime)
        flags |= CHF_OWN_TIME;
    if (ownDelay)
        flags |= CHF_OWN_DELAY;
    state.channelFlags[c].store(flags, std::memory_order_relaxed);
}

void ClearOwnTimeFlags(LiveOutputState& state)
{
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        SetOwnTimeFlags(state, c, false, false);
}

// The outgoing cue's own out-times and out-delays mark its channels; then the incoming cue's
// own in-times and in-delays mark the channels the outgoing cue left unmarked.
void MarkOwnTimes(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming)
{
    if (outgoing) {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
            const bool ownTime = outgoing->outTimes[c] != 0;
            const bool ownDelay = outgoing->outDelays[c] != 0;
            SetOwnTimeFlags(state, c, ownTime, ownDelay);
            state.ownTimeMarks[c] |= (ownTime ? OWN_MARK_TIME : 0) | (ownDelay ? OWN_MARK_DELAY : 0);
        }
    }
    if (incoming) {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
            if (LoadChannelFlags(state, c) & (CHF_OWN_TIME | CHF_OWN_DELAY))
                continue;
            const bool ownTime = incoming->inTimes[c] != 0;
            const bool ownDelay = incoming->inDelays[c] != 0;
            SetOwnTimeFlags(state, c, ownTime, ownDelay);
            state.ownTimeMarks[c] |= (ownTime ? OWN_MARK_TIME : 0) | (ownDelay ? OWN_MARK_DELAY : 0);
        }
    }
}

void LoadOutgoingLevels(LiveOutputState& state, const uint8_t* levels)
{
    EmptyLayer(state.currentCueLayer);
    std::memcpy(state.currentCueLayer.source, levels, CONSOLE_CHANNELS);
}

// What is on stage becomes the outgoing side: the fade output as the merge last read it.
void LoadOutgoingFromStage(LiveOutputState& state)
{
    uint8_t stage[CONSOLE_CHANNELS];
    std::memcpy(stage, LiveLevels(state.fadeOutputLayer), sizeof stage);
    LoadOutgoingLevels(state, stage);
}

void LoadIncomingLevels(LiveOutputState& state, const CueRecord& incoming)
{
    EmptyLayer(state.nextCueLayer);
    std::memcpy(state.nextCueLayer.source, incoming.levels, CONSOLE_CHANNELS);
}

// Out-times and out-delays of the outgoing cue; 0 takes the cue's default.
void LoadOutgoingOwnTimes(LiveOutputState& state, const CueRecord& outgoing, const SetupShow& setup)
{
    state.outTimeLeft = CueDefaultTime(outgoing.defaultOutTime, setup);
    state.outDelayLeft = outgoing.defaultOutDelay;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        state.outTimes[c] = outgoing.outTimes[c] != 0 ? outgoing.outTimes[c] : state.outTimeLeft;
        state.outDelays[c] = outgoing.outDelays[c] != 0 ? outgoing.outDelays[c] : state.outDelayLeft;
    }
}

// In-times, in-delays and wait of the incoming cue; 0 takes the cue's default.
void LoadIncomingOwnTimes(LiveOutputState& state, const CueRecord& incoming, const SetupShow& setup)
{
    state.inTimeLeft = CueDefaultTime(incoming.defaultInTime, setup);
    state.inDelayLeft = incoming.defaultInDelay;
    state.waitLeft = TimeWaitDisabled(setup) ? 0 : static_cast<uint16_t>(incoming.wait);
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        state.inTimes[c] = incoming.inTimes[c] != 0 ? incoming.inTimes[c] : state.inTimeLeft;
        state.inDelays[c] = incoming.inDelays[c] != 0 ? incoming.inDelays[c] : state.inDelayLeft;
    }
}

void LoadUniformOutTimes(LiveOutputState& state, uint16_t time)
{
    state.outTimeLeft = time;
    state.outDelayLeft = 0;
    std::fill(std::begin(state.outTimes), std::end(state.outTimes), time);
    std::fill(std::begin(state.outDelays), std::end(state.outDelays), uint16_t{0});
}

void LoadUniformInTimes(LiveOutputState& state, uint16_t time)
{
    state.inTimeLeft = time;
    state.inDelayLeft = 0;
    state.waitLeft = 0;
    std::fill(std::begin(state.inTimes), std::end(state.inTimes), time);
    std::fill(std::begin(state.inDelays), std::end(state.inDelays), uint16_t{0});
}

// BACK times: every time is the back time, delays stay as they are.
void LoadBackTimes(LiveOutputState& state, uint16_t backTime, bool outgoing, bool incoming)
{
    if (outgoing) {
        state.outTimeLeft = backTime;
        std::fill(std::begin(state.outTimes), std::end(state.outTimes), backTime);
    }
    if (incoming) {
        state.inTimeLeft = backTime;
        std::fill(std::begin(state.inTimes), std::end(state.inTimes), backTime);
    }
}

void BeginLoad(LiveOutputState& state, const CueRecord* outgoing, bool clearOwnTimeMarks)
{
    state.outgoingCue.store(outgoing, std::memory_order_relaxed);
    if (clearOwnTimeMarks)
        std::memset(state.ownTimeMarks, 0, sizeof state.ownTimeMarks);
}

// The fade output starts as the outgoing levels, so that the merge sees them at once and a
// channel that does not change is never written.
void SeedFadeOutput(LiveOutputState& state)
{
    uint8_t outgoing[CONSOLE_CHANNELS];
    std::memcpy(outgoing, LiveLevels(state.currentCueLayer), sizeof outgoing);
    EmptyLayer(state.fadeOutputLayer);
    std::memcpy(LiveLevels(state.fadeOutputLayer), outgoing, sizeof outgoing);
}

// Current, target and per-tick step of every channel. A time of 0 gives an infinite step
// (IEEE division), which brings the channel to its target on its first moving tick.
void PrepareStepTables(LiveOutputState& state)
{
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const double current = state.currentCueLayer.source[c];
        const double target = state.nextCueLayer.source[c];
        double step = target - current;
        if (step > 0)
            step /= static_cast<uint16_t>(state.inTimes[c]);
        else if (step < 0)
            step /= static_cast<uint16_t>(state.outTimes[c]);
        state.fadeCurrent[c] = current;
        state.fadeTarget[c] = target;
        state.fadeStep[c] = step;
        state.fadeDirection[c] = FadeDirection(step);
    }
}

int LongestDelayPlusTime(const uint16_t* delays, const uint16_t* times)
{
    int longestDelay = 0;
    int longestTime = 0;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        longestDelay = std::max(longestDelay, int{static_cast<uint16_t>(delays[c])});
        longestTime = std::max(longestTime, int{static_cast<uint16_t>(times[c])});
    }
    return longestDelay + longestTime;
}

inline void CountDown(uint16_t& value)
{
    if (value > 0)
        --value;
}

// A scaled fade output (never the case as the console builds it) keeps its output levels too.
void RescaleFadeOutput(LiveOutputState& state)
{
    LevelLayer& layer = state.fadeOutputLayer;
    if (!layer.scaled)
        return;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        layer.output[c] = ScaleLevel(layer.source[c], layer.percent);
}

void CountDownDisplayedCounters(LiveOutputState& state)
{
    if (state.outDelayLeft > 0)
        --state.outDelayLeft;
    else
        CountDown(state.outTimeLeft);
    if (state.inDelayLeft > 0)
        --state.inDelayLeft;
    else
        CountDown(state.inTimeLeft);
}

// One tick of the GO fade runs in passes over the 512 channels, each free of branches so that
// it runs over several channels at once. The direction of every channel's step is read from the
// table written with the steps.
//  1. the delays and times: a channel at rest counts down both sides, a fading one the side it
//     fades on, its delay first, and the channels that move this tick are marked;
//  2. the marked channels take their next level;
//  3. what remains of a channel's own time and delay shows in its flags (ShowOwnTimesLeft).
TICK_PASS_BODY void CountDownAndMoveChannels(LiveOutputState& state)
{
    const double* __restrict steps = state.fadeStep;
    const int16_t* __restrict directions = state.fadeDirection;
    const double* __restrict targets = state.fadeTarget;
    double* __restrict current = state.fadeCurrent;
    uint8_t* __restrict levels = state.fadeOutputLayer.source;
    uint16_t* __restrict inTimes = state.inTimes;
    uint16_t* __restrict outTimes = state.outTimes;
    uint16_t* __restrict inDelays = state.inDelays;
    uint16_t* __restrict outDelays = state.outDelays;
    int16_t moving[CONSOLE_CHANNELS];
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        moving[c] = static_cast<int16_t>(
            CountDownFadeSides(directions[c], inDelays[c], outDelays[c], inTimes[c], outTimes[c], 0));
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const double step = steps[c];
        const double before = current[c];
        const double value = before + step;
        const bool moves = moving[c] != 0;
        current[c] = moves ? value : before;
        const uint8_t level = FadeLevel(value, step, targets[c]);
        levels[c] = moves ? level : levels[c];
    }
}

TICK_PASS_AVX2_BUILD void CountDownAndMoveChannelsAvx2(LiveOutputState& state)
{
    CountDownAndMoveChannels(state);
}

TICK_PASS_DEFAULT_BUILD void CountDownAndMoveChannelsDefault(LiveOutputState& state)
{
    CountDownAndMoveChannels(state);
}

// Only channels with an own time or delay of their own are marked, and only a fading one
// shows what remains of it.
void ShowOwnTimesLeft(LiveOutputState& state)
{
    const uint8_t* marks = state.ownTimeMarks;
    for (int base = 0; base < CONSOLE_CHANNELS; base += 16) {
#if defined(__SSE2__)
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + base));
        unsigned bits = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, _mm_setzero_si128()))) & 0xFFFF;
#else
        unsigned bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= unsigned{marks[base + i] != 0} << i;
#endif
        while (bits) {
            const int c = base + __builtin_ctz(bits);
            bits &= bits - 1;
            const double step = state.fadeStep[c];
            if (step == 0)
                continue;
            const bool rising = step > 0;
            const uint16_t time = rising ? state.inTimes[c] : state.outTimes[c];
            const uint16_t delay = rising ? state.inDelays[c] : state.outDelays[c];
            SetOwnTimeFlags(state, c, time > 0, delay > 0);
        }
    }
}

}  // namespace

void LoadCueCrossfade(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming,
                      const SetupShow& setup)
{
    BeginLoad(state, outgoing, true);
    if (outgoing) {
        LoadOutgoingLevels(state, outgoing->levels);
        LoadOutgoingOwnTimes(state, *outgoing, setup);
    }
    if (incoming) {
        LoadIncomingLevels(state, *incoming);
        LoadIncomingOwnTimes(state, *incoming, setup);
    }
    MarkOwnTimes(state, outgoing, incoming);
}

void EmptyCueLayer(LevelLayer& layer)
{
    std::memset(layer.source, 0, sizeof layer.source);
    std::memset(layer.output, 0, sizeof layer.output);
}

void LoadIncomingCue(LiveOutputState& state, const CueRecord* incoming, const SetupShow& setup)
{
    // The outgoing cue stays as it is loaded.
    BeginLoad(state, state.outgoingCue.load(std::memory_order_relaxed), false);
    if (!incoming)
        return;
    LoadIncomingLevels(state, *incoming);
    LoadIncomingOwnTimes(state, *incoming, setup);
    MarkOwnTimes(state, nullptr, incoming);
}

void LoadGoCrossfade(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming,
                     const SetupShow& setup)
{
    BeginLoad(state, outgoing, true);
    if (outgoing) {
        LoadOutgoingFromStage(state);
        LoadOutgoingOwnTimes(state, *outgoing, setup);
    }
    if (incoming) {
        LoadIncomingLevels(state, *incoming);
        LoadIncomingOwnTimes(state, *incoming, setup);
    }
    MarkOwnTimes(state, outgoing, incoming);
}

void LoadCueCrossfadeTimed(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming, uint16_t time)
{
    BeginLoad(state, outgoing, true);
    if (outgoing)
        LoadOutgoingLevels(state, outgoing->levels);
    LoadUniformOutTimes(state, static_cast<uint16_t>(time));
    LoadUniformInTimes(state, static_cast<uint16_t>(time));
    if (incoming) {
        LoadIncomingLevels(state, *incoming);
        ClearOwnTimeFlags(state);
    }
}

void LoadGotoCrossfadeFromLive(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming,
                               uint16_t time)
{
    BeginLoad(state, outgoing, true);
    if (outgoing)
        LoadOutgoingFromStage(state);
    LoadUniformOutTimes(state, static_cast<uint16_t>(time));
    LoadUniformInTimes(state, static_cast<uint16_t>(time));
    if (incoming)
        LoadIncomingLevels(state, *incoming);
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        if (outgoing)
            SetOwnTimeFlags(state, c, outgoing->outTimes[c] != 0, outgoing->outDelays[c] != 0);
        if (incoming)
            SetOwnTimeFlags(state, c, incoming->inTimes[c] != 0, incoming->inDelays[c] != 0);
    }
}

void LoadBackCrossfade(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming,
                       const SetupShow& setup)
{
    BeginLoad(state, outgoing, false);
    if (outgoing)
        LoadOutgoingLevels(state, outgoing->levels);
    if (incoming)
        LoadIncomingLevels(state, *incoming);
    LoadBackTimes(state, setup.defaultBackTime, outgoing != nullptr, incoming != nullptr);
    SeedFadeOutput(state);
    PrepareStepTables(state);
}

void LoadReverseCrossfade(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming,
                          const SetupShow& setup)
{
    BeginLoad(state, outgoing, false);
    if (outgoing)
        LoadOutgoingFromStage(state);
    if (incoming)
        LoadIncomingLevels(state, *incoming);
    LoadBackTimes(state, setup.defaultBackTime, outgoing != nullptr, incoming != nullptr);
    SeedFadeOutput(state);
    PrepareStepTables(state);
}

void StartCueFade(LiveOutputState& state)
{
    SeedFadeOutput(state);
    PrepareStepTables(state);
    state.fadeTick.store(0, std::memory_order_relaxed);
    state.fadeLength.store(std::max(LongestDelayPlusTime(state.inDelays, state.inTimes),
                                    LongestDelayPlusTime(state.outDelays, state.outTimes)),
                           std::memory_order_relaxed);
}

int StepCueFade(LiveOutputState& state)
{
    // A cue's wait delays the start of its own fade.
    if (state.waitLeft > 0) {
        --state.waitLeft;
        return 1;
    }
    CountDownDisplayedCounters(state);

    if (TickPassesUseAvx2())
        CountDownAndMoveChannelsAvx2(state);
    else
        CountDownAndMoveChannelsDefault(state);
    ShowOwnTimesLeft(state);
    RescaleFadeOutput(state);

    const int32_t tick = state.fadeTick.load(std::memory_order_relaxed) + 1;
    state.fadeTick.store(tick, std::memory_order_relaxed);
    return tick < state.fadeLength.load(std::memory_order_relaxed) ? 1 : 0;
}

int StepBackFade(LiveOutputState& state)
{
    CountDown(state.outTimeLeft);
    CountDown(state.inTimeLeft);
    double* __restrict current = state.fadeCurrent;
    const double* __restrict steps = state.fadeStep;
    const double* __restrict targets = state.fadeTarget;
    uint8_t* __restrict levels = state.fadeOutputLayer.source;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        if (steps[c] != 0) {
            const double value = current[c] + steps[c];
            current[c] = value;
            levels[c] = FadeLevel(value, steps[c], targets[c]);
        }
    }
    RescaleFadeOutput(state);
    return (state.outTimeLeft == 0 || state.inTimeLeft == 0) ? 0 : 1;
}

void PrepareManualCrossfade(LiveOutputState& state, const uint8_t* levels)
{
    state.manualOutPercent = 100.0;
    std::memcpy(state.manualOutLevels, levels, CONSOLE_CHANNELS);
    std::memcpy(state.manualResult, levels, CONSOLE_CHANNELS);
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        state.manualDeltas[c] =
            static_cast<double>(state.manualInLevels[c]) - static_cast<double>(state.manualOutLevels[c]);
        state.manualStarts[c] = state.manualOutLevels[c];
    }
}

namespace {

uint8_t ManualLevel(const LiveOutputState& state, int c, double percent)
{
    return static_cast<uint8_t>(
        static_cast<int>(state.manualDeltas[c] * percent / 100.0 + state.manualStarts[c] + 0.5));
}

// Channels at the same level on both sides keep it; of the others, a fader moves those that fade
// its way: the out fader the falling ones, the in fader the rising ones.
void MoveManualChannels(LiveOutputState& state, double percent, bool falling)
{
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const uint8_t a = state.manualOutLevels[c];
        const uint8_t b = state.manualInLevels[c];
        if (a == b)
            state.manualResult[c] = a;
        else if ((b < a) == falling)
            state.manualResult[c] = ManualLevel(state, c, percent);
    }
}

}  // namespace

void MoveManualOutFader(LiveOutputState& state, double percent)
{
    state.manualOutPercent = 100.0 - percent;
    MoveManualChannels(state, state.manualOutPercent, true);
}

void MoveManualInFader(LiveOutputState& state, double percent)
{
    state.manualInPercent = percent;
    MoveManualChannels(state, state.manualInPercent, false);
}
