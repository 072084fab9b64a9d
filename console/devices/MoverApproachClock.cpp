#include "console/devices/MoverApproachClock.h"

#include "console/devices/MoverRuntime.h"
#include "platform/Timer.h"

#include <pthread.h>

namespace {

constexpr uint32_t APPROACH_PERIOD_US = 100000;
constexpr int STOP_CHECK_MS = 200;

std::atomic<MoverApproachClock*> g_clock{nullptr};
// Set on the thread that runs a step: a stop or re-arm from inside the step must not wait for it.
thread_local bool t_inStep = false;

}  // namespace

MoverApproachClock::~MoverApproachClock()
{
    Stop();
}

void MoverApproachClock::Attach()
{
    static const MoverApproachTimerService service{&MoverApproachClock::StartTimer, &MoverApproachClock::StopTimer};
    g_clock.store(this, std::memory_order_release);
    SetMoverApproachTimerService(&service);
}

bool MoverApproachClock::Start()
{
    if (m_thread.joinable())
        return true;
    Attach();
    m_stopping.store(false, std::memory_order_release);
    m_wake.Reset();
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void MoverApproachClock::Stop()
{
    // The thread ends first, so that no step runs once the service is gone.
    m_stopping.store(true, std::memory_order_release);
    m_wake.Set();
    if (m_thread.joinable())
        m_thread.join();
    MoverApproachClock* self = this;
    if (g_clock.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel))
        SetMoverApproachTimerService(nullptr);
}

void MoverApproachClock::Run()
{
    pthread_setname_np(pthread_self(), "MoverApproach");
    platform::MonotonicTimer timer;
    bool ticking = false;
    while (!m_stopping.load(std::memory_order_acquire)) {
        if (RunningApproaches() == 0) {
            // Nothing to step: no wake until an approach is armed (its entry is taken before the
            // event is set, so the count above cannot miss it) or the clock stops.
            if (ticking)
                timer.Stop();
            ticking = false;
            m_wake.Wait(-1);
            continue;
        }
        if (!ticking && !timer.StartPeriodic(APPROACH_PERIOD_US))
            return;
        ticking = true;
        // A late wake-up steps once: approaches never run ahead to catch up.
        if (timer.Wait(STOP_CHECK_MS) > 0)
            StepApproaches();
    }
}

void MoverApproachClock::StepApproaches()
{
    for (auto& entry : m_entries) {
        MoverTimerRecord* record = entry.load(std::memory_order_acquire);
        if (!record)
            continue;
        // Announced before the entry is read again: a stop that empties the entry either is seen
        // here (no step) or sees the announcement and waits for the step to end.
        m_stepping.store(record, std::memory_order_seq_cst);
        if (entry.load(std::memory_order_seq_cst) == record) {
            // FinishPanTiltMove frees the entry from inside the step.
            t_inStep = true;
            PanTiltMoveTimerProc(*record);
            t_inStep = false;
        }
        m_stepping.store(nullptr, std::memory_order_release);
    }
}

int MoverApproachClock::RunningApproaches() const
{
    int running = 0;
    for (const auto& entry : m_entries)
        running += entry.load(std::memory_order_acquire) != nullptr;
    return running;
}

void* MoverApproachClock::StartTimer(MoverTimerRecord* record)
{
    MoverApproachClock* clock = g_clock.load(std::memory_order_acquire);
    if (!record)
        return nullptr;
    record->timer = nullptr;
    if (!clock)
        return nullptr;
    for (auto& entry : clock->m_entries) {
        if (entry.load(std::memory_order_relaxed) != nullptr)
            continue;
        // The handle is the record's before the entry hands the record to the stepping thread.
        record->timer = &entry;
        MoverTimerRecord* empty = nullptr;
        if (entry.compare_exchange_strong(empty, record, std::memory_order_seq_cst)) {
            clock->m_wake.Set();
            return &entry;
        }
    }
    record->timer = nullptr;
    return nullptr;  // every entry taken: the approach does not move
}

void MoverApproachClock::StopTimer(const MoverTimerRecord* record)
{
    MoverApproachClock* clock = g_clock.load(std::memory_order_acquire);
    if (!clock || !record)
        return;
    // By the record, not by its handle: a handle read while a step ended the approach may already
    // name another record's entry.
    for (auto& entry : clock->m_entries) {
        MoverTimerRecord* held = const_cast<MoverTimerRecord*>(record);
        entry.compare_exchange_strong(held, nullptr, std::memory_order_seq_cst);
    }
    if (t_inStep)
        return;
    while (clock->m_stepping.load(std::memory_order_seq_cst) == record)
        std::this_thread::yield();
}
