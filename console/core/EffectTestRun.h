#pragma once
// The effect editor's test run: the editor's effect played into the live state's effect layer by
// the playback tick. The editor (user-interface thread) starts, stops and closes it; the tick
// (playback clock thread) steps it. The two take turns on the playback guard: Start builds the
// player and then sets the clock's test-run flag; Stop and Close clear the flag while no tick is
// inside the step, and only then clear or free anything. The tick never touches a window: it
// publishes the step it reached, and posts one message for the owner to select that row (a post
// is not repeated until the owner has taken the step).
//
// The test run keeps its own copy of the effect, so the editor may change its working record
// while the test runs. Every write of the editor to levels the tick reads (the edit layer, the
// effect layer) goes through here, between ticks.
#include <atomic>
#include <cstdint>

#include "console/core/EffectPlayer.h"
#include "console/records/ConsoleMessages.h"

class PlaybackClock;
class PlaybackGuard;
struct LiveOutputState;

// What Start copies of the editor's selections.
struct EffectTestSettings {
    uint8_t order = 0;       // EFFECT_ORDER_* (the Mode list)
    uint8_t soft = 0;        // 1: Soft (the Type list)
    uint16_t stepCount = 0;  // rows showing "R"
    uint16_t speed = 100;    // percent 1..100 (the speed control)
};

class EffectTestRun {
public:
    EffectTestRun() = default;
    // The owner closes the test run while the core exists; nothing here reaches the core then.
    ~EffectTestRun() = default;
    EffectTestRun(const EffectTestRun&) = delete;
    EffectTestRun& operator=(const EffectTestRun&) = delete;

    // The clock whose tick steps the test run (its flag and guard) and the live state whose
    // effect and edit layers it writes. Set once, before the first Start (user-interface thread).
    void Attach(PlaybackClock* clock, LiveOutputState* live);
    // The hook the clock calls each tick while its test-run flag is set, with the test run as
    // its context (the console context's hook calls Tick instead).
    static void TickHook(void* testRun);

    // Where the step reached is announced: message with wParam, lParam the step (null window:
    // nobody is told). The owner answers with TakeStepToSelect.
    void SetStepWindow(ConsoleWindow window, uint32_t message, uint64_t wParam);

    // Start (1306): the effect layer cleared, the working record copied with its step count set
    // to settings.stepCount and its order, Soft bit and speed from settings; a new counter, its
    // first two steps and the table; the flag set; the first row written to the effect layer.
    // False (nothing started, nothing changed) when the step count is 0 or nothing is attached.
    bool Start(const EffectRecord& working, const EffectTestSettings& settings);
    // Stop (1307): the flag cleared, then the effect layer cleared and the counter freed.
    void Stop();
    bool Running() const;
    // The step the tick reached, and the pending post answered (-1: none since Start).
    int TakeStepToSelect();
    int PublishedStep() const { return m_publishedStep.load(std::memory_order_acquire); }

    // The editor's opening: the edit layer's source and output levels saved,
    // so that closing gives both back whether or not the layer is scaled. The levels the layer
    // shows also go to the live state's shared save area, as before.
    void SaveEditLayer();
    // Levels of one effect step into the edit layer (the "selected row's levels"): levels for
    // count of the effect's channels, zero levels when levels is null.
    void WriteToEditLayer(const EffectRecord& working, const uint8_t* levels);
    // The editor's closing: Stop, the effect layer cleared, the saved edit-layer levels back.
    // Nothing is restored when nothing was saved.
    void Close();

    // The tick's work (playback clock thread, inside the tick): one step by time, the row into the
    // effect layer, the step published.
    void Tick();

    // Tests and benchmarks: the player and the record being played.
    const EffectPlayer& Player() const { return m_player; }
    const EffectRecord& Playing() const { return m_effect; }

private:
    PlaybackGuard* Guard() const;
    void ClearEffectLayer();

    PlaybackClock* m_clock = nullptr;
    LiveOutputState* m_live = nullptr;
    EffectRecord m_effect{};
    EffectPlayer m_player{};
    std::atomic<int32_t> m_publishedStep{-1};
    std::atomic<int32_t> m_postPending{0};
    std::atomic<ConsoleWindow> m_stepWindow{nullptr};
    std::atomic<uint32_t> m_stepMessage{0};
    std::atomic<uint64_t> m_stepWParam{0};
    // The edit layer as the editor's opening found it.
    LevelLayer* m_savedLayer = nullptr;
    uint8_t m_savedSource[CONSOLE_CHANNELS]{};
    uint8_t m_savedOutput[CONSOLE_CHANNELS]{};
};
