#pragma once
// The Outputs / Dimmers grid's refresh without its window: a worker thread, woken by the console's
// display refresh while the window is open, reads the override levels, the patch and the grid's
// selection once and fills the shown page into a frame made at opening. It never draws: it hands
// the frame over and posts one notice, which stays one until the window has taken the frame.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "console/setup/DeviceAddressing.h"
#include "console/setup/OutDimmersModel.h"
#include "platform/WorkerThread.h"

// One cell of the shown page as the grid draws it.
struct OutDimmerCell {
    int output;  // 1..512
    uint8_t level;
    int16_t channel;
    OutCellColours colours;
};
struct OutDimmerPageFrame {
    int page = 0;
    OutDimmerCell cells[OUT_DIMMER_PAGE_CELLS] = {};
};

// The page of a patch, override levels and selected output (0-based, -1 none).
void FillOutDimmerPage(const PatchEntry* patch, const uint8_t* overrideLevels, int page, int selected,
                       OutDimmerPageFrame& frame);

// The display refresh's side: sets the open window's refresh event, nothing when none is open.
// True when an event was set. Safe from any thread against a window that is closing.
bool SignalOutDimmerRefresh();

class OutDimmerRefresh {
public:
    // Called on the refresh thread after a new frame was handed over and none was waiting.
    using Notify = std::function<void()>;

    explicit OutDimmerRefresh(const PatchTargets& targets) : m_targets(targets) {}
    ~OutDimmerRefresh();
    OutDimmerRefresh(const OutDimmerRefresh&) = delete;
    OutDimmerRefresh& operator=(const OutDimmerRefresh&) = delete;

    // Starts the thread (at the given nice value, when one) and publishes its event to the display
    // refresh. False when the thread could not be made (nothing published).
    bool Start(Notify notify, std::optional<int> nice = std::nullopt);
    // Unpublishes the event, waiting until no display refresh is setting it, then stops and joins
    // the thread. Returns its exit code (-1 when it was not running).
    int Stop();
    bool Running() const { return m_thread.IsRunning(); }

    // The user-interface thread tells what the grid shows.
    void SetView(int page, int selected)
    {
        m_page.store(page);
        m_selected.store(selected);
    }
    // The user-interface thread takes the latest frame; false when none came since the last take.
    bool TakeFrame(OutDimmerPageFrame& out);
    uint64_t FramesFilled() const { return m_filled.load(); }

private:
    void Fill();

    PatchTargets m_targets;
    platform::WorkerThread m_thread;
    Notify m_notify;
    std::atomic<int> m_page{0};
    std::atomic<int> m_selected{-1};
    std::atomic<uint64_t> m_filled{0};
    // The thread's own buffers, made once here so that a refresh allocates nothing.
    PatchEntry m_patch[OUT_DIMMER_CELLS] = {};
    uint8_t m_levels[OUT_DIMMER_CELLS] = {};
    OutDimmerPageFrame m_work;
    std::mutex m_handOver;
    OutDimmerPageFrame m_ready;
    bool m_pending = false;
};
