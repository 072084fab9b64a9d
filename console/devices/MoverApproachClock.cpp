#include "console/devices/MoverApproachClock.h"

#include "console/devices/MoverRuntime.h"
#include "platform/Timer.h"

namespace {

constexpr uint32_t APPROACH_PERIOD_US = 100000;
constexpr int STOP_CHECK_MS = 200;

std::atomic<MoverApproachClock*> g_clock{nullptr};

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
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void MoverApproachClock::Stop()
{
    MoverApproachClock* self = this;
    if (g_clock.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel))
        SetMoverApproachTimerService(nullptr);
    m_stopping.store(true, std::memory_order_release);
    if (m_thread.joinable())
        m_thread.join();
}

void MoverApproachClock::Run()
{
    platform::MonotonicTimer timer;
    if (!timer.StartPeriodic(APPROACH_PERIOD_US))
        return;
    while (!m_stopping.load(std::memory_order_acquire)) {
        // A late wake-up steps once: approaches never run ahead to catch up.
        if (timer.Wait(STOP_CHECK_MS) > 0)
            StepApproaches();
    }
}

void MoverApproachClock::StepApproaches()
{
    for (auto& entry : m_entries) {
        // FinishPanTiltMove frees the entry from inside the step.
        if (MoverTimerRecord* record = entry.load(std::memory_order_acquire))
            PanTiltMoveTimerProc(*record);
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
    if (!clock || !record)
        return nullptr;
    for (auto& entry : clock->m_entries) {
        MoverTimerRecord* empty = nullptr;
        if (entry.compare_exchange_strong(empty, record, std::memory_order_acq_rel))
            return &entry;
    }
    return nullptr;  // every entry taken: the approach does not move
}

void MoverApproachClock::StopTimer(void* timer)
{
    static_cast<std::atomic<MoverTimerRecord*>*>(timer)->store(nullptr, std::memory_order_release);
}
