/*
 * Carries grid frames from a worker thread to the window. A signal wakes the worker, which copies
 * patch and levels under the patch guard, builds the page in its own buffer and swaps it in under
 * the hand-over lock for TakeFrame to collect.
 */
#include "console/setup/OutDimmerRefresh.h"

#include <cstring>

namespace {

// The open window's refresh event. The display refresh sets it under the lock, so a closing
// window that has cleared it under the lock knows no refresh still holds it.
std::mutex g_publishLock;
platform::LocalEvent* g_refreshEvent = nullptr;

void Publish(platform::LocalEvent* event)
{
    std::lock_guard<std::mutex> lock(g_publishLock);
    g_refreshEvent = event;
}

}  // namespace

void FillOutDimmerPage(const PatchEntry* patch, const uint8_t* overrideLevels, int page, int selected,
                       OutDimmerPageFrame& frame)
{
    frame.page = page;
    for (int k = 0; k < OUT_DIMMER_PAGE_CELLS; ++k) {
        const int i = page + k;
        OutDimmerCell& cell = frame.cells[k];
        cell.output = i + 1;
        cell.level = overrideLevels[i];
        cell.channel = patch[i].channel;
        cell.colours = OutCellColoursOf(patch[i], i == selected);
    }
}

bool SignalOutDimmerRefresh()
{
    std::lock_guard<std::mutex> lock(g_publishLock);
    if (!g_refreshEvent)
        return false;
    g_refreshEvent->Set();
    return true;
}

OutDimmerRefresh::~OutDimmerRefresh()
{
    Stop();
}

bool OutDimmerRefresh::Start(Notify notify, std::optional<int> nice)
{
    // Stored before the thread starts, because Fill reads it there without a lock.
    m_notify = std::move(notify);
    if (!m_thread.Start(
            "outdimm refresh", [this] { Fill(); }, 32, nice))
        return false;
    Publish(&m_thread.WakeEvent());
    return true;
}

int OutDimmerRefresh::Stop()
{
    // Unpublished first: once the lock has been taken here, a later signal finds null and cannot
    // touch the event of a stopped thread.
    Publish(nullptr);
    return m_thread.Stop();
}

void OutDimmerRefresh::Fill()
{
    const int page = m_page.load();
    const int selected = m_selected.load();
    // The last valid start is 512 - 128 = 384; a larger one would read past the copied arrays.
    if (page < 0 || page > OUT_DIMMER_CELLS - OUT_DIMMER_PAGE_CELLS || !m_targets.show || !m_targets.live)
        return;
    {
        PatchChangeAccess access(m_targets.guard);
        std::memcpy(m_patch, m_targets.show->patch, sizeof m_patch);
        std::memcpy(m_levels, m_targets.live->outputOverrideLevels, sizeof m_levels);
    }
    // Works on the copies, so the guard is held just for the two memcpy calls.
    FillOutDimmerPage(m_patch, m_levels, page, selected, m_work);
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(m_handOver);
        m_ready = m_work;
        notify = !m_pending;
        m_pending = true;
    }
    m_filled.fetch_add(1);
    // Called outside the hand-over lock, so a notice that calls TakeFrame directly does not
    // deadlock.
    if (notify && m_notify)
        m_notify();
}

bool OutDimmerRefresh::TakeFrame(OutDimmerPageFrame& out)
{
    std::lock_guard<std::mutex> lock(m_handOver);
    if (!m_pending)
        return false;
    out = m_ready;
    m_pending = false;
    return true;
}
