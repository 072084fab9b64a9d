#pragma once
// The effect engine: the step counters that choose the order of an effect's steps, the fade
// table and step clock that turn two steps into levels tick by tick, and the write of one row of
// levels into a level layer. The submaster strips and the effect editor's test run both play
// effects with these pieces, through the one step routine below. Nothing here allocates: a
// player owns its counter, table and clock in place.
//
// Players are built on the user-interface thread and stepped on the playback clock thread; the
// owner keeps the two apart with the playback guard (see EffectTestRun.h).
#include <cstddef>
#include <cstdint>

#include "console/records/LiveOutputState.h"
#include "console/records/ShowRecords.h"

// ---------------------------------------------------------------------------------------------
// Step counters

// The order in which an effect's steps are played. A counter starts zero-filled; Init sets it
// up for a step count (countIsLast non-zero: the count itself is the last step; every caller
// passes 0). Init returns 0 and leaves the counter as it was when it refuses the count; the
// counter then still answers Next, with step 0 or its zero-filled order.
class CEffCounter {
public:
    virtual ~CEffCounter() = default;
    virtual int Init(int stepCount, int countIsLast) = 0;
    virtual void Reset() = 0;
    virtual int Next() = 0;

    int Current() const { return m_current; }
    int Last() const { return m_last; }

protected:
    // The last step a count gives, or -1 when Init must refuse it.
    static int LastStepOf(int stepCount, int countIsLast) { return countIsLast ? stepCount : stepCount - 1; }
    int32_t m_current = 0;
    int32_t m_last = 0;
};

// Normal: 0, 1, .., last, 0, ..
class CEffCounterUP : public CEffCounter {
public:
    int Init(int stepCount, int countIsLast) override;
    void Reset() override;
    int Next() override;
};

// Inverted: last, last - 1, .., 0, last, ..
class CEffCounterDO : public CEffCounter {
public:
    int Init(int stepCount, int countIsLast) override;
    void Reset() override;
    int Next() override;
};

// Up-Down: 0, 1, .., last, last - 1, .., 1, 0, 1, .. (each end once). Refuses fewer than 2 steps.
class CEffCounterUPDO : public CEffCounter {
public:
    int Init(int stepCount, int countIsLast) override;
    void Reset() override;
    int Next() override;
    int Direction() const { return m_direction; }

private:
    int32_t m_direction = 0;
};

// Random: never the same step twice in a row, and never step 0 first. Draws from its own 15-bit
// generator (0..32767), seeded at Init from the steady clock and the pointer position. With a
// single step (or a refused count) there is nothing else to draw: Next answers 0 at once.
class CEffCounterRANDSRT : public CEffCounter {
public:
    int Init(int stepCount, int countIsLast) override;
    void Reset() override;
    int Next() override;
    int Previous() const { return m_previous; }

    // The pointer's screen position for the seed (the window layer installs it; without one, or
    // when it fails, the seed takes the clock alone). Any thread.
    using PointerSource = bool (*)(int* x, int* y);
    static void SetPointerSource(PointerSource source);
    // Tests: the generator's state, and one draw of it.
    void Seed(uint32_t seed) { m_seed = seed; }
    int Draw();

private:
    int32_t m_previous = 0;
    uint32_t m_seed = 1;
};

// Room for any one of the four counters, so that a player makes its counter in place.
class EffectCounterSlot {
public:
    EffectCounterSlot() = default;
    ~EffectCounterSlot() { Destroy(); }
    EffectCounterSlot(const EffectCounterSlot&) = delete;
    EffectCounterSlot& operator=(const EffectCounterSlot&) = delete;

    // Destroys the held counter, makes a zero-filled one of the class the mode's bits 0-1 choose
    // and returns it (never null).
    CEffCounter* Make(uint8_t mode);
    void Destroy();
    CEffCounter* Get() const { return m_counter; }

private:
    static constexpr size_t SIZE = sizeof(CEffCounterRANDSRT) > sizeof(CEffCounterUPDO) ? sizeof(CEffCounterRANDSRT)
                                                                                        : sizeof(CEffCounterUPDO);
    alignas(std::max_align_t) unsigned char m_storage[SIZE];
    CEffCounter* m_counter = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Fade table, step clock, layer write

inline constexpr int EFFECT_FADE_ROWS = 601;
inline constexpr double EFFECT_ROW_SPAN = 600.0;

// Row 0 the current step's levels, row 600 the next step's, the rows between the crossfade
// (Soft) or row 0 again (Hard).
struct EffectFadeTable {
    uint8_t rows[EFFECT_FADE_ROWS][EFFECT_MAX_CHANNELS];
};

struct EffectStepClock {
    double span;       // 600.0 once a table was built
    double position;   // 0 up to, not including, span
    double increment;  // rows per playback tick
};

// Fills the table from steps current and next (indexes outside 0..31 read as zero levels) and
// resets the clock: position 0, span 600, increment 600 / time of step current x speed / 100.
// A step time of 0 counts as 1, a speed of 0 as 1.
void BuildEffectFadeTable(EffectFadeTable& table, const uint8_t (*stepLevels)[EFFECT_MAX_CHANNELS], int current,
                          int next, bool soft, const uint32_t* stepTimes, int speed, EffectStepClock& clock);

// For each i below count: the source level of console channel channels[i] becomes levels[i],
// and on a scaled layer its output level the level at the layer's percent. Channel indexes from
// 512 on are skipped; a count above 32 reads as 32. Returns the count written over.
int WriteEffectStepToLayer(LevelLayer& layer, const uint16_t* channels, const uint8_t* levels, int count);

// The clock's three doubles to 0 (a player torn down).
void ClearEffectRunState(EffectStepClock& clock);

// ---------------------------------------------------------------------------------------------
// A player

// One effect being played: its counter, fade table, clock, row and the current and next steps.
// The record it plays is its owner's (a strip's copy, the test run's copy).
struct EffectPlayer {
    EffectCounterSlot counter;
    EffectFadeTable table;
    EffectStepClock clock;
    int32_t row;
    int32_t current;
    int32_t next;
};

// The step and channel counts a player uses of a record: counts above 32 read as 32.
int EffectPlayableSteps(const EffectRecord& effect);
int EffectPlayableChannels(const EffectRecord& effect);

// Sets a player up for an effect: the counter of its order, Init with the step count, current and
// next from the counter, the table for them. Writes nothing to a layer.
void LoadEffectPlayer(EffectPlayer& player, const EffectRecord& effect);
// The player's row into layer (the effect's channels): the write after a load or a step. The
// player's table holds its two ends (rows 0 and 600): the row between is computed from them here,
// to the value BuildEffectFadeTable gives it, and is not kept in the table.
int WriteEffectPlayerRow(EffectPlayer& player, const EffectRecord& effect, LevelLayer& layer);
// One playback tick of a player stepped by time: the clock advances (from 600 it wraps to 0), a
// step change takes the next step (current = next, next = Next, table rebuilt) and the row is
// written into layer. A step changes when the clock wraps; an increment of 0.5 and more also
// changes it whenever the row rounds to 0, as it always did. Returns true on a step change.
bool StepEffectPlayerByTime(EffectPlayer& player, const EffectRecord& effect, LevelLayer& layer);
// A beat (tap tempo) or peak (audio meter): the step changes at once and row 0 is written.
void StepEffectPlayerOnBeat(EffectPlayer& player, const EffectRecord& effect, LevelLayer& layer);
// The player torn down: its counter destroyed and its clock cleared.
void ClearEffectPlayer(EffectPlayer& player);

// ---------------------------------------------------------------------------------------------
// Recording steps

inline constexpr uint32_t EFFECT_STEP_TIME_MIN = 1;
inline constexpr uint32_t EFFECT_STEP_TIME_MAX = 600;

// Records levels (one per effect channel, count of them) as step row of effect, with time. A row
// past the step count grows the count to row + 1; the rows between the old count and row become
// steps of time 1 and zero levels, as an inserted step is. False (nothing changed) for a row
// outside 0..31. The time is held to 1..600.
bool RecordEffectStep(EffectRecord& effect, int row, const uint8_t* levels, int count, uint32_t time);
