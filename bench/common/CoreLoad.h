// Busy threads on the processors of this machine, for the benchmarks that measure under load.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

class CoreLoad {
public:
    // One spinning thread per processor, less `spare` processors left free (never fewer than one).
    void Start(unsigned spare = 0)
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned threads = cores > spare ? cores - spare : 1;
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                volatile uint64_t x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            });
    }
    std::size_t Threads() const { return m_threads.size(); }
    void Stop()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};
