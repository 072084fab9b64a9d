/*
 * Passes commands through a ring in which each cell's sequence number says whose turn it is:
 * position when free to post, position + 1 when filled, position + CAPACITY when free for the next
 * lap.
 */
#include "console/core/TransportCommandQueue.h"

TransportCommandQueue::TransportCommandQueue()
{
    for (uint32_t i = 0; i < CAPACITY; ++i)
        m_cells[i].sequence.store(i, std::memory_order_relaxed);
}

bool TransportCommandQueue::Post(const TransportCommand& command)
{
    uint32_t position = m_enqueue.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_cells[position % CAPACITY];
        const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
        // Signed, so the order survives 32-bit wraparound. Position 64 on an untaken cell 0 gives
        // 1 - 64 = -63: full.
        const int32_t difference = static_cast<int32_t>(sequence - position);
        if (difference == 0) {
            if (m_enqueue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.command = command;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            return false;
        } else {
            position = m_enqueue.load(std::memory_order_relaxed);
        }
    }
}

bool TransportCommandQueue::Take(TransportCommand& command)
{
    const uint32_t position = m_dequeue.load(std::memory_order_relaxed);
    Cell& cell = m_cells[position % CAPACITY];
    const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
    if (static_cast<int32_t>(sequence - (position + 1)) < 0)
        return false;
    command = cell.command;
    // A plain store is enough because a single thread drains.
    m_dequeue.store(position + 1, std::memory_order_relaxed);
    // Released after the copy, so no poster overwrites a command still being read.
    cell.sequence.store(position + CAPACITY, std::memory_order_release);
    return true;
}
