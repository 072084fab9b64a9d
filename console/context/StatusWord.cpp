/*
 * Changes a shared atomic status word without a lock; a grouped item replaces its whole group,
 * while plain bits are set or cleared independently.
 */
#include "console/context/StatusWord.h"

void SetStatusItem(std::atomic<uint64_t>& word, uint64_t group, uint64_t item)
{
    uint64_t value = word.load(std::memory_order_relaxed);
    // A failed exchange reloads value, so the retry keeps bits another thread just changed.
    while (!word.compare_exchange_weak(value, (value & ~group) | (item & group), std::memory_order_acq_rel)) {
    }
}

void SetDmxStatusItem(std::atomic<uint64_t>& word, uint64_t item)
{
    SetStatusItem(word, STATUS_DMX_ITEMS, item);
}

void SetStatusBits(std::atomic<uint64_t>& word, uint64_t bits)
{
    word.fetch_or(bits, std::memory_order_acq_rel);
}

void ClearStatusBits(std::atomic<uint64_t>& word, uint64_t bits)
{
    word.fetch_and(~bits, std::memory_order_acq_rel);
}
