// The engine's block read as an onlooker maps it (read-only, as `enginectl watch` does), from a
// thread of its own that notes when the levels first differ from the frame they had when armed;
// and the event pump a benchmark waits in, so that the console's own events keep running.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>

#include "engines/common/contract/EngineObjectName.h"
#include "engines/common/contract/EngineSharedBlock.h"
#include "platform/SharedMemory.h"
#include "platform/Timer.h"
#include "ui/UiThread.h"

namespace bench {

class FrameWatch {
public:
    bool Open() { return m_block.OpenReadOnly(EngineObjectName(ENGINE_MAP_NAME), ENGINE_MAPPED_SIZE); }
    void Start()
    {
        m_thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    ~FrameWatch() { Stop(); }
    // Takes the frame now in the block as the one to leave.
    void Arm()
    {
        Read(m_armedLevels);
        m_changedAt.store(0);
        m_armed.store(true, std::memory_order_release);
    }
    // The time the frame changed since Arm, or 0 while it has not.
    uint64_t ChangedAt() const { return m_changedAt.load(std::memory_order_acquire); }
    // The level of an output slot (0-based) in the block now.
    int Level(int slot) const { return m_block.As<const EngineSharedBlock>()->levels[slot]; }

private:
    void Read(uint8_t* into) const
    {
        const volatile uint8_t* levels = m_block.As<const EngineSharedBlock>()->levels;
        for (int slot = 0; slot < ENGINE_CHANNEL_COUNT; ++slot)
            into[slot] = levels[slot];
    }
    void Run()
    {
        uint8_t now[ENGINE_CHANNEL_COUNT];
        const timespec pause{0, 100'000};
        while (!m_stop.load()) {
            if (m_armed.load(std::memory_order_acquire)) {
                Read(now);
                if (std::memcmp(now, m_armedLevels, sizeof now) != 0) {
                    m_changedAt.store(platform::MonotonicNanos(), std::memory_order_release);
                    m_armed.store(false);
                }
            }
            clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
        }
    }

    platform::SharedMemory m_block;
    uint8_t m_armedLevels[ENGINE_CHANNEL_COUNT] = {};
    std::atomic<bool> m_armed{false};
    std::atomic<uint64_t> m_changedAt{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Runs the toolkit's events until done says so; false when timeoutMs passed first.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ui::PumpEvents(1);
    }
    return true;
}

}  // namespace bench
