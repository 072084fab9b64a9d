#include "console/core/DeviceSnapClock.h"

#include <chrono>
#include <system_error>

#include <pthread.h>

#include "console/devices/SnapTables.h"

namespace {

// Set on the thread that runs a step: an operation from inside the step must not wait for it.
thread_local bool t_inStep = false;
constexpr int64_t STOP_CHECK_MS = 200;

int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool PanelIndexInside(int index)
{
    return index >= 0 && index < DEVICE_SUBMASTER_PANELS;
}

}  // namespace

DeviceSnapClock::DeviceSnapClock(ConsoleStore& store, PlaybackGuard& guard) : m_store(store), m_guard(guard)
{
    for (auto& due : m_due)
        due.store(-1, std::memory_order_relaxed);
}

DeviceSnapClock::~DeviceSnapClock()
{
    Stop();
    for (int i = 0; i < DEVICE_SUBMASTER_PANELS; ++i)
        Detach(i);
}

bool DeviceSnapClock::Start()
{
    if (m_thread.joinable())
        return true;
    m_stopping.store(false, std::memory_order_release);
    m_wake.Reset();
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void DeviceSnapClock::Stop()
{
    m_stopping.store(true, std::memory_order_release);
    m_wake.Set();
    if (m_thread.joinable())
        m_thread.join();
}

void DeviceSnapClock::Run()
{
    pthread_setname_np(pthread_self(), "DeviceSnaps");
    while (!m_stopping.load(std::memory_order_acquire)) {
        int64_t earliest = -1;
        for (const auto& due : m_due) {
            const int64_t at = due.load(std::memory_order_acquire);
            if (at >= 0 && (earliest < 0 || at < earliest))
                earliest = at;
        }
        if (earliest < 0) {
            // Nothing armed: an arm sets the event after it stored its time, so this cannot miss it.
            m_wake.Wait(-1);
            continue;
        }
        const int64_t now = NowMs();
        if (earliest > now) {
            const int64_t wait = earliest - now < STOP_CHECK_MS ? earliest - now : STOP_CHECK_MS;
            m_wake.Wait(int(wait));
            continue;
        }
        RunDue();
    }
}

void DeviceSnapClock::Attach(DeviceSnapRun* run)
{
    if (!run || !PanelIndexInside(run->Index()))
        return;
    Detach(run->Index());
    run->SetStepper(this);
    m_runs[run->Index()].store(run, std::memory_order_release);
}

void DeviceSnapClock::Detach(int index)
{
    if (!PanelIndexInside(index))
        return;
    Disarm(index);
    DeviceSnapRun* run = m_runs[index].exchange(nullptr, std::memory_order_acq_rel);
    if (run) {
        run->SetStepper(nullptr);
        ReleaseOverride(*run);
    }
}

DeviceSnapRun* DeviceSnapClock::RunOf(int index) const
{
    return PanelIndexInside(index) ? m_runs[index].load(std::memory_order_acquire) : nullptr;
}

void DeviceSnapClock::Apply(int index, const DeviceSubMasterEntry& entry)
{
    DeviceSnapRun* run = RunOf(index);
    if (!run)
        return;
    Clear(index);
    if (run->Apply(entry) && run->Start())
        Arm(index);
}

void DeviceSnapClock::Press(int index)
{
    DeviceSnapRun* run = RunOf(index);
    if (!run)
        return;
    Disarm(index);
    if (run->Start())
        Arm(index);
}

void DeviceSnapClock::Release(int index)
{
    DeviceSnapRun* run = RunOf(index);
    if (!run)
        return;
    Disarm(index);
    if (run->Release())
        Arm(index);
}

void DeviceSnapClock::Clear(int index)
{
    DeviceSnapRun* run = RunOf(index);
    if (!run)
        return;
    Disarm(index);
    ReleaseOverride(*run);
    run->Clear();
}

void DeviceSnapClock::SetToggle(int index, bool toggle)
{
    if (DeviceSnapRun* run = RunOf(index))
        run->SetToggle(toggle);
}

bool DeviceSnapClock::Armed(int index) const
{
    return PanelIndexInside(index) && m_due[index].load(std::memory_order_acquire) >= 0;
}

void DeviceSnapClock::SetManualTime(int64_t nowMs)
{
    m_manualNow.store(nowMs, std::memory_order_release);
    m_manual.store(true, std::memory_order_release);
}

int64_t DeviceSnapClock::NowMs() const
{
    return m_manual.load(std::memory_order_acquire) ? m_manualNow.load(std::memory_order_acquire) : SteadyMs();
}

void DeviceSnapClock::Arm(int index)
{
    m_due[index].store(NowMs() + STEP_MS, std::memory_order_seq_cst);
    m_wake.Set();
}

void DeviceSnapClock::Disarm(int index)
{
    m_due[index].store(-1, std::memory_order_seq_cst);
    // From inside a step nothing is waited for; nor by a holder of the guard: a step then waits
    // for the guard before it looks at the run's time again, and cannot be inside the run.
    if (t_inStep || PlaybackGuard::HeldByThisThread())
        return;
    while (m_stepping.load(std::memory_order_seq_cst) == index)
        std::this_thread::yield();
}

void DeviceSnapClock::ReleaseOverride(DeviceSnapRun& run)
{
    // Only a run that holds its button down may have written (lit while it delays, sustains or
    // holds); an idle run leaves other panels' outputs alone.
    if (run.Empty() || !run.Lit())
        return;
    TransportAccess access(m_guard);
    ReleaseSnapOverride(m_store, run.Entry().snap);
}

int DeviceSnapClock::RunDue()
{
    const int64_t now = NowMs();
    int steps = 0;
    for (int i = 0; i < DEVICE_SUBMASTER_PANELS; ++i) {
        int64_t due = m_due[i].load(std::memory_order_seq_cst);
        if (due < 0 || due > now)
            continue;
        DeviceSnapRun* run = m_runs[i].load(std::memory_order_acquire);
        if (!run)
            continue;
        // Announced before the time is read again: an operation that disarms the run either is
        // seen here (no step) or sees the announcement and waits for the step to end.
        m_stepping.store(i, std::memory_order_seq_cst);
        {
            // The time is read again inside the guard: an operation made by a holder of the guard
            // (which does not wait for this step) is then seen whole.
            TransportAccess access(m_guard);
            if (m_due[i].load(std::memory_order_seq_cst) == due) {
                t_inStep = true;
                const bool more = run->Tick(m_store);
                t_inStep = false;
                ++steps;
                // A late step keeps the run's phase and skips what it missed: runs never catch up.
                const int64_t next = more ? due + STEP_MS * ((now - due) / STEP_MS + 1) : -1;
                m_due[i].compare_exchange_strong(due, next, std::memory_order_seq_cst);
            }
        }
        m_stepping.store(-1, std::memory_order_seq_cst);
    }
    return steps;
}

int WriteSnapOverrideBetweenTicks(PlaybackGuard& guard, ConsoleStore& store, const DeviceSnapRecord& record)
{
    TransportAccess access(guard);
    return WriteSnapOverride(store, record);
}

int ReleaseSnapOverrideBetweenTicks(PlaybackGuard& guard, ConsoleStore& store, const DeviceSnapRecord& record)
{
    TransportAccess access(guard);
    return ReleaseSnapOverride(store, record);
}
