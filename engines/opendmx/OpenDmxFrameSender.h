#pragma once
// The Open DMX frame thread and its 50 ms frame timer. On every tick the thread takes the latest
// levels, holds the line in BREAK and then MARK AFTER BREAK, busy-waiting on the frame counter,
// and writes the 513-byte frame. It runs pinned to one processor and, where the system allows it,
// with real-time scheduling, so that neither time is stretched by the scheduler.
//
// Threads: the engine's main thread starts and stops the thread and the timer and sets the two
// times; the level thread publishes levels through Handoff(); the frame thread is the only one
// that touches the device while it runs.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "engines/ftdi/FtdiDriver.h"
#include "engines/opendmx/OpenDmxFrameHandoff.h"
#include "engines/opendmx/OpenDmxTiming.h"
#include "platform/LocalEvent.h"
#include "platform/Timer.h"

namespace opendmx {

inline constexpr uint32_t OPEN_DMX_FRAME_PERIOD_MS = 50;

// How the frame thread was set up to run.
struct FrameThreadScheduling {
    bool realTime = false;  // SCHED_FIFO was granted
    bool pinned = false;    // the thread runs on processor only
    int processor = 0;
};

class OpenDmxFrameSender {
public:
    explicit OpenDmxFrameSender(ftdi::FtdiDriver& driver);
    ~OpenDmxFrameSender();
    OpenDmxFrameSender(const OpenDmxFrameSender&) = delete;
    OpenDmxFrameSender& operator=(const OpenDmxFrameSender&) = delete;

    // Zeroes the frame and forgets published levels. Only while no frame thread runs.
    void ClearFrame();
    // Starts the frame thread for device (waiting for the timer), asks for real-time scheduling
    // and pins it. False when the thread or its timer cannot be made.
    bool StartThread(ftdi::FtdiHandle device);
    // Arms the frame timer (a running one is restarted); false when it is refused or no thread runs.
    bool StartTimer(uint32_t periodMs);
    // Kills the timer, ends the frame thread and waits for it.
    void Stop();
    bool ThreadRunning() const { return m_thread.joinable(); }

    // The BREAK and MARK AFTER BREAK lengths in frame-counter ticks, taken at the next frame.
    void SetBreakTicks(int64_t ticks) { m_breakTicks.store(ticks, std::memory_order_relaxed); }
    void SetMarkAfterBreakTicks(int64_t ticks) { m_markAfterBreakTicks.store(ticks, std::memory_order_relaxed); }

    OpenDmxFrameHandoff& Handoff() { return m_handoff; }
    const FrameThreadScheduling& Scheduling() const { return m_scheduling; }
    // The driver status of the last frame write (Ok before the first one).
    ftdi::FtdiStatus LastWriteStatus() const
    {
        return static_cast<ftdi::FtdiStatus>(m_lastWriteStatus.load(std::memory_order_relaxed));
    }
    uint64_t FramesWritten() const { return m_framesWritten.load(std::memory_order_relaxed); }
    // CPU time the running frame thread has used so far, in nanoseconds (0 when none runs).
    uint64_t ThreadCpuNanos() const;

private:
    void Run();
    void SendFrame();
    void WaitForLineFree();
    void ApplyScheduling();

    ftdi::FtdiDriver& m_driver;
    ftdi::FtdiHandle m_device = nullptr;  // set before the thread starts, cleared after it ended
    platform::MonotonicTimer m_timer;
    platform::LocalEvent m_stop;
    std::thread m_thread;
    FrameThreadScheduling m_scheduling;
    OpenDmxFrameHandoff m_handoff;
    std::atomic<int64_t> m_breakTicks{0};
    std::atomic<int64_t> m_markAfterBreakTicks{0};
    std::atomic<int32_t> m_lastWriteStatus{0};
    std::atomic<uint64_t> m_framesWritten{0};

    // Frame thread only (and ClearFrame while it does not run).
    uint8_t m_frame[OPEN_DMX_FRAME_SIZE]{};
    int64_t m_lineFreeAt = 0;  // frame counter when the last frame has left the chip
};

}  // namespace opendmx
