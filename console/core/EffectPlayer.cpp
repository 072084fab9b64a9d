#include "console/core/EffectPlayer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/records/TickPasses.h"
#include "platform/Timer.h"

namespace {

std::atomic<CEffCounterRANDSRT::PointerSource> g_pointerSource{nullptr};

// How many draws the random counter makes before it takes the next other step itself: the
// tick never waits on the generator.
constexpr int RANDOM_DRAWS = 64;

// The clock wraps at the span; the few ulps a long sum of increments drifts by do not hold the
// step back a tick.
constexpr double SPAN_TOLERANCE = 1e-7;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Counters

int CEffCounterUP::Init(int stepCount, int countIsLast)
{
    if (stepCount <= 0)
        return 0;
    m_last = LastStepOf(stepCount, countIsLast);
    m_current = m_last;
    return 1;
}

void CEffCounterUP::Reset()
{
    m_current = m_last;
}

int CEffCounterUP::Next()
{
    m_current = m_current < m_last ? m_current + 1 : 0;
    return m_current;
}

int CEffCounterDO::Init(int stepCount, int countIsLast)
{
    if (stepCount <= 0)
        return 0;
    m_last = LastStepOf(stepCount, countIsLast);
    m_current = 0;
    return 1;
}

void CEffCounterDO::Reset()
{
    m_current = 0;
}

int CEffCounterDO::Next()
{
    m_current = m_current <= 0 ? m_last : m_current - 1;
    return m_current;
}

int CEffCounterUPDO::Init(int stepCount, int countIsLast)
{
    if (stepCount <= 1)
        return 0;
    m_last = LastStepOf(stepCount, countIsLast);
    m_current = 1;
    m_direction = -1;
    return 1;
}

void CEffCounterUPDO::Reset()
{
    m_current = 1;
    m_direction = -1;
}

int CEffCounterUPDO::Next()
{
    // One step only (or a refused count): nothing to go back and forth between.
    if (m_last <= 0) {
        m_current = 0;
        return 0;
    }
    // At an end the direction turns inwards; in between it stays. With two steps the start
    // position is already the upper end, so the first step is 0, then 1, 0, 1, ..
    if (m_current >= m_last)
        m_direction = -1;
    else if (m_current <= 0)
        m_direction = 1;
    else if (m_direction == 0)
        m_direction = 1;
    m_current += m_direction;
    return m_current;
}

int CEffCounterRANDSRT::Init(int stepCount, int countIsLast)
{
    if (stepCount < 1 || stepCount > 32767)
        return 0;
    m_last = LastStepOf(stepCount, countIsLast);
    m_current = 0;
    m_previous = 0;
    uint32_t seed = static_cast<uint32_t>(platform::MonotonicNanos() / 1000000u);
    int x = 1;
    int y = 1;
    if (const PointerSource source = g_pointerSource.load(std::memory_order_acquire)) {
        if (!source(&x, &y)) {
            x = 1;
            y = 1;
        }
    }
    // A coordinate of 0 would take the clock out of the seed.
    seed *= static_cast<uint32_t>(y != 0 ? y : 1);
    seed *= static_cast<uint32_t>(x != 0 ? x : 1);
    m_seed = seed;
    return 1;
}

void CEffCounterRANDSRT::Reset()
{
    m_current = 0;
    m_previous = 0;
}

int CEffCounterRANDSRT::Draw()
{
    m_seed = m_seed * 214013u + 2531011u;
    return static_cast<int>((m_seed >> 16) & 0x7FFF);
}

int CEffCounterRANDSRT::Next()
{
    // A single step (or a refused count) can draw nothing but the step it is on.
    if (m_last <= 0) {
        m_current = 0;
        m_previous = 0;
        return 0;
    }
    const int steps = m_last + 1;
    int r = Draw() % steps;
    for (int i = 1; r == m_previous && i < RANDOM_DRAWS; ++i)
        r = Draw() % steps;
    if (r == m_previous)
        r = (m_previous + 1 + Draw() % m_last) % steps;
    m_previous = r;
    m_current = r;
    return r;
}

void CEffCounterRANDSRT::SetPointerSource(PointerSource source)
{
    g_pointerSource.store(source, std::memory_order_release);
}

CEffCounter* EffectCounterSlot::Make(uint8_t mode)
{
    Destroy();
    switch (mode & EFFECT_ORDER_MASK) {
    case EFFECT_ORDER_INVERTED:
        m_counter = new (m_storage) CEffCounterDO();
        break;
    case EFFECT_ORDER_UP_DOWN:
        m_counter = new (m_storage) CEffCounterUPDO();
        break;
    case EFFECT_ORDER_RANDOM:
        m_counter = new (m_storage) CEffCounterRANDSRT();
        break;
    default:
        m_counter = new (m_storage) CEffCounterUP();
        break;
    }
    return m_counter;
}

void EffectCounterSlot::Destroy()
{
    if (m_counter) {
        m_counter->~CEffCounter();
        m_counter = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Table, clock, layer

namespace {

constexpr int LAST_ROW = EFFECT_FADE_ROWS - 1;

// Rows 0 and 600 from the two steps (a step outside 0..31 reads as zero levels), and the clock.
void SetFadeEnds(EffectFadeTable& table, const uint8_t (*stepLevels)[EFFECT_MAX_CHANNELS], int current, int next,
                 const uint32_t* stepTimes, int speed, EffectStepClock& clock)
{
    const bool currentValid = current >= 0 && current < EFFECT_MAX_STEPS;
    const bool nextValid = next >= 0 && next < EFFECT_MAX_STEPS;
    if (currentValid)
        std::memcpy(table.rows[0], stepLevels[current], EFFECT_MAX_CHANNELS);
    else
        std::memset(table.rows[0], 0, EFFECT_MAX_CHANNELS);
    if (nextValid)
        std::memcpy(table.rows[LAST_ROW], stepLevels[next], EFFECT_MAX_CHANNELS);
    else
        std::memset(table.rows[LAST_ROW], 0, EFFECT_MAX_CHANNELS);
    uint32_t time = currentValid ? stepTimes[current] : 1;
    if (time == 0)
        time = 1;
    const int percent = std::clamp(speed, 1, 100);
    clock.position = 0.0;
    clock.span = EFFECT_ROW_SPAN;
    clock.increment = EFFECT_ROW_SPAN / static_cast<double>(time) * static_cast<double>(percent) / 100.0;
}

// Row r (1..599) of a Soft fade from its ends: first + (last - first) x r / 600 rounded, in whole
// numbers (600 x first + 300 + (last - first) x r, over 600), so that it is exact: a running sum
// of the fractional step drifts, and the middle row of 0 to 255 would read 127 instead of 128.
WITH_AVX2_BUILD void SoftFadeRow(const uint8_t* __restrict first, const uint8_t* __restrict last, int r,
                                 uint8_t* __restrict row)
{
    for (int c = 0; c < EFFECT_MAX_CHANNELS; ++c) {
        // Never below 300: the falling part (first x r) stays under first x 600.
        const int32_t numerator = first[c] * LAST_ROW + LAST_ROW / 2 + (last[c] - first[c]) * r;
        row[c] = static_cast<uint8_t>(static_cast<uint32_t>(numerator) / static_cast<uint32_t>(LAST_ROW));
    }
}

// Row r (1..599) from rows 0 and 600. Hard: row 0 again. Soft: the crossfade's row.
void FillFadeRow(EffectFadeTable& table, int r, bool soft)
{
    if (r <= 0 || r >= LAST_ROW)
        return;
    if (!soft) {
        std::memcpy(table.rows[r], table.rows[0], EFFECT_MAX_CHANNELS);
        return;
    }
    SoftFadeRow(table.rows[0], table.rows[LAST_ROW], r, table.rows[r]);
}

}  // namespace

void BuildEffectFadeTable(EffectFadeTable& table, const uint8_t (*stepLevels)[EFFECT_MAX_CHANNELS], int current,
                          int next, bool soft, const uint32_t* stepTimes, int speed, EffectStepClock& clock)
{
    SetFadeEnds(table, stepLevels, current, next, stepTimes, speed, clock);
    for (int r = 1; r < LAST_ROW; ++r)
        FillFadeRow(table, r, soft);
}

namespace {

// The step's levels into the layer's channels; with scaled, their scaled levels too. The levels
// are bytes, which may alias anything: through restricted pointers the loop need not read the
// channel list and the levels again after every store.
//
// Effects are mostly laid over a run of consecutive channels: eight places that name eight
// consecutive channels go in as one block (two 8-byte stores instead of sixteen byte stores).
// Other places go one by one, in their order, so that of two places naming one channel the
// later still wins, and a channel from 512 on is still skipped.
constexpr int SCATTER_BLOCK = 8;

// Whether the eight places from channels name c, c + 1, ..., c + 7, all below 512.
inline bool NamesARunOfChannels(const uint16_t* __restrict channels)
{
    const uint16_t first = channels[0];
    if (first > CONSOLE_CHANNELS - SCATTER_BLOCK)
        return false;
#if defined(__SSE2__)
    // The eight places against first + 0..7, all in one register.
    const __m128i places = _mm_loadu_si128(reinterpret_cast<const __m128i*>(channels));
    const __m128i run =
        _mm_add_epi16(_mm_set1_epi16(static_cast<short>(first)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(places, run)) == 0xFFFF;
#else
    unsigned apart = 0;
    for (int j = 1; j < SCATTER_BLOCK; ++j)
        apart |= static_cast<unsigned>(channels[j] ^ static_cast<uint16_t>(first + j));
    return apart == 0;
#endif
}

void ScatterEffectLevels(uint8_t* __restrict source, uint8_t* __restrict output, const uint16_t* __restrict channels,
                         const uint8_t* __restrict levels, const uint8_t* __restrict scaled, int count)
{
    int i = 0;
    while (i + SCATTER_BLOCK <= count) {
        if (NamesARunOfChannels(channels + i)) {
            std::memcpy(source + channels[i], levels + i, SCATTER_BLOCK);
            if (output)
                std::memcpy(output + channels[i], scaled + i, SCATTER_BLOCK);
            i += SCATTER_BLOCK;
            continue;
        }
        // Four places at a time, their loads before their stores: a store to the layer is not
        // taken for a write to the step's levels, and the next loads need not wait for it.
        const uint16_t c0 = channels[i], c1 = channels[i + 1], c2 = channels[i + 2], c3 = channels[i + 3];
        const uint8_t l0 = levels[i], l1 = levels[i + 1], l2 = levels[i + 2], l3 = levels[i + 3];
        if ((c0 | c1 | c2 | c3) >= CONSOLE_CHANNELS)
            break;
        source[c0] = l0;
        source[c1] = l1;
        source[c2] = l2;
        source[c3] = l3;
        if (output) {
            output[c0] = scaled[i];
            output[c1] = scaled[i + 1];
            output[c2] = scaled[i + 2];
            output[c3] = scaled[i + 3];
        }
        i += 4;
    }
    for (; i < count; ++i) {
        const uint16_t channel = channels[i];
        if (channel >= CONSOLE_CHANNELS)
            continue;
        source[channel] = levels[i];
        if (output)
            output[channel] = scaled[i];
    }
}

// A step's levels at a whole percent, rounded: all the step's places at once.
WITH_AVX2_BUILD void ScaleByWholePercent(const uint8_t* __restrict step, uint32_t percent, uint8_t* __restrict scaled)
{
    // level x percent + 50 is at most 25,550: the sum and its division stay in 16 bits.
    const uint16_t wide = static_cast<uint16_t>(std::min<uint32_t>(percent, 100));
    for (int i = 0; i < EFFECT_MAX_CHANNELS; ++i) {
        const uint16_t sum = static_cast<uint16_t>(step[i] * wide + 50);
        scaled[i] = static_cast<uint8_t>(sum / 100);
    }
}

// The layer's percent held to 0..100 when it is a whole number (what the faders set), else -1.
int WholeLayerPercent(const LevelLayer& layer)
{
    const double percent = std::clamp(layer.percent, 0.0, 100.0);
    const int whole = static_cast<int>(percent);
    return static_cast<double>(whole) == percent ? whole : -1;
}

// Row r (1..599) of a Soft fade and its levels at a whole percent, in one pass: the same sums
// as SoftFadeRow and ScaleByWholePercent, without the row going through memory between them.
WITH_AVX2_BUILD void SoftFadeRowAtWholePercent(const uint8_t* __restrict first, const uint8_t* __restrict last, int r,
                                               uint32_t percent, uint8_t* __restrict row, uint8_t* __restrict scaled)
{
    const uint16_t wide = static_cast<uint16_t>(std::min<uint32_t>(percent, 100));
    for (int c = 0; c < EFFECT_MAX_CHANNELS; ++c) {
        const int32_t numerator = first[c] * LAST_ROW + LAST_ROW / 2 + (last[c] - first[c]) * r;
        const uint8_t level = static_cast<uint8_t>(static_cast<uint32_t>(numerator) / static_cast<uint32_t>(LAST_ROW));
        row[c] = level;
        scaled[c] = static_cast<uint8_t>(static_cast<uint16_t>(level * wide + 50) / 100);
    }
}

}  // namespace

int WriteEffectStepToLayer(LevelLayer& layer, const uint16_t* channels, const uint8_t* levels, int count)
{
    count = std::clamp(count, 0, EFFECT_MAX_CHANNELS);
    if (!layer.scaled) {
        // Unscaled, the output is not kept: the levels go to the source alone.
        ScatterEffectLevels(layer.source, nullptr, channels, levels, nullptr, count);
        return count;
    }
    // As the layer's scaling computes it; a percent past 100 stops at full. A whole percent (what
    // the faders set) gives the same levels in whole numbers, without a division per channel.
    // The scaled levels are computed for all the step's places at once, before the scatter.
    uint8_t step[EFFECT_MAX_CHANNELS] = {};
    uint8_t scaled[EFFECT_MAX_CHANNELS];
    std::memcpy(step, levels, static_cast<size_t>(count));
    const double percent = std::clamp(layer.percent, 0.0, 100.0);
    const int wholePercent = WholeLayerPercent(layer);
    if (wholePercent >= 0) {
        ScaleByWholePercent(step, static_cast<uint32_t>(wholePercent), scaled);
    } else {
        for (int i = 0; i < EFFECT_MAX_CHANNELS; ++i)
            scaled[i] = static_cast<uint8_t>(static_cast<int>(step[i] * percent / 100.0 + 0.5));
    }
    ScatterEffectLevels(layer.source, layer.output, channels, step, scaled, count);
    return count;
}

void ClearEffectRunState(EffectStepClock& clock)
{
    clock.span = 0.0;
    clock.position = 0.0;
    clock.increment = 0.0;
}

// ---------------------------------------------------------------------------------------------
// Player

int EffectPlayableSteps(const EffectRecord& effect)
{
    return std::min<int>(effect.stepCount, EFFECT_MAX_STEPS);
}

int EffectPlayableChannels(const EffectRecord& effect)
{
    return std::min<int>(effect.channelCount, EFFECT_MAX_CHANNELS);
}

namespace {

// The table's two ends and the clock for the player's pair of steps. The rows between are
// computed as the clock reaches them, each to the value the whole table would hold: a tick
// computes the one row it plays instead of 599 at every step change.
void BuildPlayerTable(EffectPlayer& player, const EffectRecord& effect)
{
    SetFadeEnds(player.table, effect.stepLevels, player.current, player.next, effect.stepTimes, effect.speed,
                player.clock);
    player.row = 0;
}

void TakeNextStep(EffectPlayer& player, const EffectRecord& effect)
{
    player.current = player.next;
    CEffCounter* counter = player.counter.Get();
    player.next = counter ? counter->Next() : 0;
    BuildPlayerTable(player, effect);
}

}  // namespace

void LoadEffectPlayer(EffectPlayer& player, const EffectRecord& effect)
{
    CEffCounter* counter = player.counter.Make(effect.mode);
    counter->Init(EffectPlayableSteps(effect), 0);
    player.current = counter->Next();
    player.next = counter->Next();
    BuildPlayerTable(player, effect);
}

int WriteEffectPlayerRow(EffectPlayer& player, const EffectRecord& effect, LevelLayer& layer)
{
    // The row is computed from the table's two ends on the stack: writing it into the table would
    // touch a new part of a 19 KB table on every tick of every player, and the tick's working
    // levels would leave the cache for it.
    const int row = std::clamp<int>(player.row, 0, LAST_ROW);
    const uint8_t* levels = player.table.rows[row == LAST_ROW ? LAST_ROW : 0];
    uint8_t softRow[EFFECT_MAX_CHANNELS];
    if (row > 0 && row < LAST_ROW && (effect.mode & EFFECT_MODE_SOFT) != 0) {
        // On a layer at a whole percent the row and its scaled levels come out of one pass.
        const int wholePercent = layer.scaled ? WholeLayerPercent(layer) : -1;
        if (wholePercent >= 0) {
            uint8_t scaled[EFFECT_MAX_CHANNELS];
            SoftFadeRowAtWholePercent(player.table.rows[0], player.table.rows[LAST_ROW], row,
                                      static_cast<uint32_t>(wholePercent), softRow, scaled);
            const int count = std::clamp(EffectPlayableChannels(effect), 0, EFFECT_MAX_CHANNELS);
            ScatterEffectLevels(layer.source, layer.output, effect.channels, softRow, scaled, count);
            return count;
        }
        SoftFadeRow(player.table.rows[0], player.table.rows[LAST_ROW], row, softRow);
        levels = softRow;
    }
    return WriteEffectStepToLayer(layer, effect.channels, levels, EffectPlayableChannels(effect));
}

bool StepEffectPlayerByTime(EffectPlayer& player, const EffectRecord& effect, LevelLayer& layer)
{
    EffectStepClock& clock = player.clock;
    double x = clock.position + clock.increment;
    // Whatever the increment, the step ends when the clock passes the span; below half a row a
    // tick the rounded row alone would read 0 on every tick.
    const bool wrapped = !(x < clock.span - SPAN_TOLERANCE);
    if (wrapped)
        x = 0.0;
    clock.position = x;
    player.row = static_cast<int32_t>(x + 0.5);
    if (wrapped)
        TakeNextStep(player, effect);
    WriteEffectPlayerRow(player, effect, layer);
    return wrapped;
}

void StepEffectPlayerOnBeat(EffectPlayer& player, const EffectRecord& effect, LevelLayer& layer)
{
    TakeNextStep(player, effect);
    WriteEffectPlayerRow(player, effect, layer);
}

void ClearEffectPlayer(EffectPlayer& player)
{
    player.counter.Destroy();
    ClearEffectRunState(player.clock);
    player.row = 0;
    player.current = 0;
    player.next = 0;
}

// ---------------------------------------------------------------------------------------------
// Recording

bool RecordEffectStep(EffectRecord& effect, int row, const uint8_t* levels, int count, uint32_t time)
{
    if (row < 0 || row >= EFFECT_MAX_STEPS)
        return false;
    const int steps = EffectPlayableSteps(effect);
    for (int gap = steps; gap < row; ++gap) {
        std::memset(effect.stepLevels[gap], 0, EFFECT_MAX_CHANNELS);
        effect.stepTimes[gap] = EFFECT_STEP_TIME_MIN;
    }
    if (row >= steps)
        effect.stepCount = static_cast<uint8_t>(row + 1);
    else
        effect.stepCount = static_cast<uint8_t>(steps);
    count = std::clamp(count, 0, EFFECT_MAX_CHANNELS);
    std::memset(effect.stepLevels[row], 0, EFFECT_MAX_CHANNELS);
    if (levels)
        std::memcpy(effect.stepLevels[row], levels, static_cast<size_t>(count));
    effect.stepTimes[row] = std::clamp(time, EFFECT_STEP_TIME_MIN, EFFECT_STEP_TIME_MAX);
    return true;
}
