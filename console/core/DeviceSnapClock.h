#pragma once
// The 100 ms clock of the 16 device submaster snap runs. Each run keeps its own phase: its first
// step comes 100 ms after it was started or released, then one every 100 ms, until the step
// that holds or finishes the snap. Steps run on the clock's thread ("DeviceSnaps"), each inside
// TransportAccess on the playback guard, so that a snap lands whole between two ticks; a step
// changes only its run and the snap override, and posts the panel's redraw through the run.
//
// The panel's operations (Apply, Press, Release, Clear, SetToggle, Detach) run on the
// user-interface thread. Each first stops the run's timer and waits for a step of that run in
// progress, then changes the run, then arms it again when needed. They may be called while the
// caller holds TransportAccess (a step then waits for the guard and sees the change whole).
//
// Tests leave the thread off (no Start) and step by hand: SetManualTime and RunDue step every run
// whose time has come, as the thread does.
#include <atomic>
#include <cstdint>
#include <thread>

#include "console/core/PlaybackGuard.h"
#include "console/devices/DeviceSubMasters.h"
#include "console/records/ConsoleStore.h"
#include "platform/LocalEvent.h"

class DeviceSnapClock final : public DeviceSnapStepper {
public:
    static constexpr int64_t STEP_MS = 100;

    DeviceSnapClock(ConsoleStore& store, PlaybackGuard& guard);
    // Stop, then every run detached (each stopped, its override released).
    ~DeviceSnapClock();
    DeviceSnapClock(const DeviceSnapClock&) = delete;
    DeviceSnapClock& operator=(const DeviceSnapClock&) = delete;

    // The thread: steps due runs, sleeps while none is armed. Stop ends it after the step in
    // progress; armed runs then wait until the next Start (or RunDue).
    bool Start();
    void Stop();

    // The run of panel index (run->Index(), 0..15) from now on; replaces (detaches) an earlier one.
    void Attach(DeviceSnapRun* run);
    // Stops the run of panel index (waiting for a step in progress), releases its override and
    // forgets it. A run destroyed while attached calls it itself.
    void Detach(int index) override;
    DeviceSnapRun* RunOf(int index) const;

    // ApplySnapEntry: Clear first (see Clear) then the entry applied; an auto-run entry starts.
    void Apply(int index, const DeviceSubMasterEntry& entry);
    // The master button pressed (latched) and released.
    void Press(int index);
    void Release(int index);
    // ClearEntry: the run stopped, its override released, the run emptied.
    void Clear(int index);
    // "Flash / Toggle".
    void SetToggle(int index, bool toggle);
    // True while the run's timer is armed.
    bool Armed(int index) const;

    // Time source for tests: from this call on the clock's time is the given milliseconds.
    void SetManualTime(int64_t nowMs);
    int64_t NowMs() const;
    // Steps every armed run whose time has come (at most one step each); returns the steps run.
    int RunDue();

private:
    void Arm(int index);
    // Disarms and waits for a step of index in progress (not when called from inside a step).
    void Disarm(int index);
    void ReleaseOverride(DeviceSnapRun& run);
    void Run();

    ConsoleStore& m_store;
    PlaybackGuard& m_guard;
    std::atomic<DeviceSnapRun*> m_runs[DEVICE_SUBMASTER_PANELS] = {};
    // Time of each run's next step, -1 disarmed.
    std::atomic<int64_t> m_due[DEVICE_SUBMASTER_PANELS];
    // The run a step is running for, -1 between steps.
    std::atomic<int> m_stepping{-1};
    std::atomic<bool> m_manual{false};
    std::atomic<int64_t> m_manualNow{0};
    std::atomic<bool> m_stopping{false};
    platform::LocalEvent m_wake;
    std::thread m_thread;
};

// The snap editor's Check: the working record written into (or released from) the snap override
// between two ticks. -1 and nothing written for a damaged record.
int WriteSnapOverrideBetweenTicks(PlaybackGuard& guard, ConsoleStore& store, const DeviceSnapRecord& record);
int ReleaseSnapOverrideBetweenTicks(PlaybackGuard& guard, ConsoleStore& store, const DeviceSnapRecord& record);
