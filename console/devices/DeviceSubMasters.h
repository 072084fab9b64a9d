#pragma once
// The 16 device submasters of a show and the snap run of one submaster panel. The run is the
// panel's model: it holds the panel's entry copy, the header's level, countdown and flags, the
// master button's lit state, and the delay and sustain counters of a snap being played. The
// runs are stepped every 100 ms by DeviceSnapClock (console core) on its own thread; the panel
// never steps or draws from there: a step changes only the run and the snap override, and asks
// for one redraw through the run's redraw hook (coalesced until the panel takes it).
#include <atomic>
#include <cstdint>

#include "console/records/ConsoleStore.h"
#include "console/records/DeviceRecords.h"
#include "console/records/ShowObject.h"

inline constexpr int DEVICE_SUBMASTER_PANELS = 16;

// Copies entry into the show's table at index; false (nothing changed) for an index outside the
// show's entry count. Marks the show modified.
bool StoreDeviceSubMasterEntry(ShowObject& show, int index, const DeviceSubMasterEntry& entry);
// Copies the show's entry index out; false (entry untouched) for an index outside the count.
bool LoadDeviceSubMasterEntry(const ShowObject& show, int index, DeviceSubMasterEntry& entry);
// Zeroes the show's entry index and marks the show modified; false for an index outside.
bool DeleteDeviceSubMasterEntry(ShowObject& show, int index);

// Header flags.
inline constexpr int32_t SNAPHEADER_TOGGLE = 0x1;
inline constexpr int32_t SNAPHEADER_AUTORUN = 0x100;
inline constexpr int32_t SNAPHEADER_COUNTDOWN = 0x100000;  // show the countdown digit
// Run flags.
inline constexpr int32_t SNAPRUN_AUTORUN = 0x100;
inline constexpr int32_t SNAPRUN_RELEASED = 0x2000;

// What the submaster's header shows, read together.
struct DeviceSnapHeader {
    int32_t flags;      // SNAPHEADER_*
    uint8_t level;      // 0..100: "FF" at 100, else "%02d", nothing for 0
    uint8_t countdown;  // 0..10: "d" at 10, else "%d", nothing for 0 (shown with SNAPHEADER_COUNTDOWN)
};

// Header texts as the header draws them: countdown (empty unless SNAPHEADER_COUNTDOWN) and level.
void FormatSnapHeaderCountdown(const DeviceSnapHeader& header, char (&text)[4]);
void FormatSnapHeaderLevel(const DeviceSnapHeader& header, char (&text)[4]);

// What steps a run (the snap clock): told when a run it holds is destroyed, so that no step can
// reach a freed run.
class DeviceSnapStepper {
public:
    // Stops the run of panel index, waiting for a step of it in progress, and forgets it.
    virtual void Detach(int index) = 0;

protected:
    ~DeviceSnapStepper() = default;
};

class DeviceSnapRun {
public:
    // Called from the stepping thread (or the user-interface thread) when the header or the lit
    // state changed and no redraw is pending. It must only post (never draw or block).
    using RedrawHook = void (*)(void* context, int index);

    explicit DeviceSnapRun(int index);
    // Detaches itself from the stepper that holds it (user-interface thread).
    ~DeviceSnapRun();
    DeviceSnapRun(const DeviceSnapRun&) = delete;
    DeviceSnapRun& operator=(const DeviceSnapRun&) = delete;

    int Index() const { return m_index; }

    // Model operations. Called by DeviceSnapClock with the run's timer stopped (never while a
    // step of this run is in progress); the panel calls the clock's operations of the same
    // names, not these.
    //
    // ApplySnapEntry's model: entry copied, header flags copy and header set from the entry,
    // countdown "d" shown; a sound snap entry only (a damaged copy leaves the run empty and
    // returns false). Returns true when the entry is auto-run (the caller starts it).
    bool Apply(const DeviceSubMasterEntry& entry);
    // ClearEntry's model: entry zeroed, header 0, not lit, empty. Does not touch the override.
    void Clear();
    // StartSnapRun: false (nothing started) for an empty run or a move entry; else counters set
    // and true: the caller arms the run's timer (first step 100 ms from now).
    bool Start();
    // Release: false for an empty run; else lit again, released flag set, true: the caller
    // re-arms the timer (first step 100 ms from now).
    bool Release();
    // One 100 ms step. Returns false when the run's timer ends (snap held, or run finished).
    bool Tick(ConsoleStore& store);
    // Timer ended, released flag cleared, override flags released, header level 0, countdown
    // "d", not lit.
    void Finish(ConsoleStore& store);
    // Writes the snap into the override (nothing for a damaged copy); header "FF".
    void WriteSnapOverride(ConsoleStore& store);
    // "Flash / Toggle": the header flags copy and header flags become the toggle bit alone.
    void SetToggle(bool toggle);

    // Readable from any thread.
    DeviceSnapHeader Header() const;
    bool Lit() const { return m_lit.load(std::memory_order_acquire); }
    bool Empty() const { return m_empty.load(std::memory_order_acquire); }
    bool Toggle() const { return (m_headerCopy.load(std::memory_order_acquire) & SNAPHEADER_TOGGLE) != 0; }
    int32_t RunFlags() const { return m_runFlags.load(std::memory_order_acquire); }
    // User-interface thread: the entry copy (changed only by Apply and Clear, on that thread).
    const DeviceSubMasterEntry& Entry() const { return m_entry; }

    // The panel's redraw request: set the hook once (null to stop posting, before destruction);
    // TakeRedraw clears the pending mark, so that the next change posts again.
    void SetRedrawHook(RedrawHook hook, void* context);
    bool TakeRedraw();

    // Kept by the stepper when it takes and forgets the run (user-interface thread).
    void SetStepper(DeviceSnapStepper* stepper) { m_stepper = stepper; }

private:
    void DelayStep();
    void SustainStep(ConsoleStore& store);
    void RequestRedraw();
    void SetHeader(int32_t flags, int level, int countdown);

    const int m_index;
    DeviceSubMasterEntry m_entry{};
    bool m_snapSound = false;  // the entry's snap copy may be written
    // Run record: touched by the model operations and by steps, never at once.
    uint16_t m_delay = 0;
    uint16_t m_sustain = 0;
    int32_t m_delayTicks = -1;
    int32_t m_sustainTicks = -1;
    int32_t m_channelIndex = -1;
    double m_countdownValue = 0.0;
    double m_countdownStep = 0.0;
    std::atomic<int32_t> m_runFlags{0};
    // Header and lit state: read by the painter.
    std::atomic<int32_t> m_headerCopy{0};
    std::atomic<int32_t> m_headerFlags{0};
    std::atomic<uint8_t> m_level{0};
    std::atomic<uint8_t> m_countdown{0};
    std::atomic<bool> m_lit{false};
    std::atomic<bool> m_empty{true};
    std::atomic<RedrawHook> m_hook{nullptr};
    std::atomic<void*> m_hookContext{nullptr};
    std::atomic<bool> m_redrawPending{false};
    DeviceSnapStepper* m_stepper = nullptr;
};
