/*
 * Passes level frames from one thread to the other through two buffers, with a single atomic word
 * telling which buffer is published and which is being copied. Publish fills the buffer that is
 * not published; TakeLatest marks its buffer before copying and clears the mark afterwards.
 */
#include "engines/opendmx/OpenDmxFrameHandoff.h"

#include <cstring>
#include <thread>

namespace opendmx {

void OpenDmxFrameHandoff::Publish(const uint8_t* levels)
{
    uint32_t state = m_state.load(std::memory_order_acquire);
    // Only this thread moves PUBLISHED_INDEX, so the other buffer stays the one to fill; the frame
    // thread can only start taking the published one.
    const uint32_t target = (state & PUBLISHED_INDEX) ^ 1;
    // With buffer 0 published the target is 1, and the word to wait out is 0x4 | 0x8 = 0xC.
    const uint32_t takingTarget = TAKING | (target ? TAKING_INDEX : 0);
    while ((state & (TAKING | TAKING_INDEX)) == takingTarget) {
        std::this_thread::yield();
        state = m_state.load(std::memory_order_acquire);
    }
    std::memcpy(m_buffers[target], levels, OPEN_DMX_LEVEL_COUNT);
    // A failed exchange reloads state, so taking bits set or cleared meanwhile are kept.
    while (!m_state.compare_exchange_weak(state, (state & ~PUBLISHED_INDEX) | target | HAS_LEVELS,
                                          std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
}

bool OpenDmxFrameHandoff::TakeLatest(uint8_t* levels)
{
    uint32_t state = m_state.load(std::memory_order_acquire);
    uint32_t index = 0;
    do {
        if (!(state & HAS_LEVELS))
            return false;
        // Index and taking mark go into one exchange: if a newer buffer is published first, the
        // exchange fails and the loop picks that one.
        index = state & PUBLISHED_INDEX;
    } while (!m_state.compare_exchange_weak(state, (state & ~TAKING_INDEX) | TAKING | (index ? TAKING_INDEX : 0),
                                            std::memory_order_acq_rel, std::memory_order_acquire));
    std::memcpy(levels, m_buffers[index], OPEN_DMX_LEVEL_COUNT);
    // Only after the copy, since this lets Publish overwrite the buffer.
    m_state.fetch_and(~(TAKING | TAKING_INDEX), std::memory_order_acq_rel);
    return true;
}

void OpenDmxFrameHandoff::Clear()
{
    m_state.fetch_and(~HAS_LEVELS, std::memory_order_acq_rel);
}

}  // namespace opendmx
