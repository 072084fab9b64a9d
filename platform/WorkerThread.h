#pragma once
// A worker thread that waits on its own auto-reset event and stops on a queued stop request
// (the stand-in for an alertable wait ended by a queued procedure call). The body runs once
// per wake; the thread returns its exit code.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/LocalEvent.h"

namespace platform {

class WorkerThread {
public:
    using Body = std::function<void()>;

    WorkerThread() = default;
    ~WorkerThread();  // stops and joins
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; each Wake() (or each set of WakeEvent()) runs body once. With a nice
    // value the thread takes it first (SetThreadNice), and Start returns once it has tried.
    bool Start(const std::string& name, Body body, int exitCode = 32, std::optional<int> nice = std::nullopt);
    // Whether the nice value of the last start was taken (true when none was asked for).
    bool NiceGranted() const { return m_niceGranted.load(std::memory_order_acquire); }
    void Wake() { m_wake.Set(); }
    LocalEvent& WakeEvent() { return m_wake; }
    // Queues the stop request, wakes the thread and joins it; returns its exit code (-1 if not running).
    int Stop();
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

private:
    void Run();
    std::thread m_thread;
    LocalEvent m_wake;
    LocalEvent m_stop;
    Body m_body;
    std::string m_name;
    int m_exitCode = 32;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_niceGranted{true};
};

// Sets the nice value of the calling thread alone (Linux keeps one per thread). A value below the
// thread's present one needs the right to raise priorities; without it the thread keeps its own
// and the result is false.
bool SetThreadNice(int nice);

}  // namespace platform
