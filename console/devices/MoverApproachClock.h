#pragma once
// The 100 ms clock of the mover approaches (move in black): a loaded mover with Move in Black
// first travels from where its device stands to the first point of its move, on a clock of its
// own so that approaches run while the playback tick is busy. One thread serves every slot; an
// approach holds one of its entries from LoadMover until FinishPanTiltMove or StopMoverTimer.
#include <atomic>
#include <thread>

#include "console/records/DeviceRecords.h"
#include "platform/LocalEvent.h"

class MoverApproachClock {
public:
    MoverApproachClock() = default;
    ~MoverApproachClock();
    MoverApproachClock(const MoverApproachClock&) = delete;
    MoverApproachClock& operator=(const MoverApproachClock&) = delete;

    // Serves the mover runtime's approach timers from now on (one clock at a time).
    void Attach();
    // Attach, then step every running approach each 100 ms on a thread of its own (named
    // "MoverApproach"), which sleeps while no approach runs.
    bool Start();
    // Ends the thread (after the step in progress) and stops serving; approaches still armed
    // then never move.
    void Stop();

    // One 100 ms step of every running approach (the thread's work, callable directly).
    void StepApproaches();
    // Approaches holding an entry.
    int RunningApproaches() const;

private:
    static constexpr int ENTRIES = MOVER_SLOTS + 1;  // the 16 slots and the preview slot

    static void* StartTimer(MoverTimerRecord* record);
    static void StopTimer(const MoverTimerRecord* record);
    void Run();

    std::atomic<MoverTimerRecord*> m_entries[ENTRIES] = {};
    // The record a step is running for, null between steps: stopping or re-arming it waits.
    std::atomic<const MoverTimerRecord*> m_stepping{nullptr};
    std::atomic<bool> m_stopping{false};
    // Set when an approach takes an entry and when the clock stops: with no approach running the
    // thread sleeps on it, its timer stopped.
    platform::LocalEvent m_wake;
    std::thread m_thread;
};
