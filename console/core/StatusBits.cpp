#include "console/core/StatusBits.h"

namespace {

std::atomic<int32_t>* CounterOf(StatusFlashes& flashes, uint64_t bit)
{
    if (bit & STATUS_MIDI_FLASHES)
        return &flashes.counterA;
    if (bit & STATUS_NET_FLASHES)
        return &flashes.counterB;
    if (bit & STATUS_REMOTE_IN)
        return &flashes.counterC;
    return nullptr;
}

// One bit's countdown: the counter is taken down by one (never below 0) in one step, and the bit
// is cleared when it was 0 or has reached 0. A flash raised meanwhile sets its counter before its
// bit, so the counter it wrote is what this reads.
void CountOne(std::atomic<uint64_t>& word, std::atomic<int32_t>& counter, uint64_t bit)
{
    if ((word.load(std::memory_order_acquire) & bit) == 0)
        return;
    int32_t value = counter.load(std::memory_order_acquire);
    while (value > 0 && !counter.compare_exchange_weak(value, value - 1, std::memory_order_acq_rel)) {
    }
    if (value <= 1)
        word.fetch_and(~bit, std::memory_order_acq_rel);
}

}  // namespace

void SetStatusItem(std::atomic<uint64_t>& word, uint64_t group, uint64_t item)
{
    uint64_t value = word.load(std::memory_order_relaxed);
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

void StatusFlashes::Flash(uint64_t bit)
{
    std::atomic<uint64_t>* target = word.load(std::memory_order_acquire);
    std::atomic<int32_t>* counter = CounterOf(*this, bit);
    if (counter == nullptr)
        return;
    counter->store(2, std::memory_order_release);
    if (target != nullptr)
        target->fetch_or(bit, std::memory_order_acq_rel);
}

void StatusFlashes::CountDown()
{
    std::atomic<uint64_t>* target = word.load(std::memory_order_acquire);
    if (target == nullptr)
        return;
    CountOne(*target, counterA, STATUS_MIDI_OUT);
    CountOne(*target, counterA, STATUS_MIDI_IN);
    CountOne(*target, counterB, STATUS_NET_OUT);
    CountOne(*target, counterB, STATUS_NETWORK_ACTIVITY);
    CountOne(*target, counterC, STATUS_REMOTE_IN);
}
