/*
 * Threads claim playback through one atomic word: low bits are flags, and the bits from 0x100 up
 * count waiting operations. Entry sleeps on the word while another holder blocks it, then sets its
 * flag by compare-exchange; leaving clears the flag and wakes the sleepers to look again. A
 * per-thread depth lets TransportAccess skip entry when its own thread is already inside.
 */
#include "console/core/PlaybackGuard.h"

#include <thread>

namespace {

// What this thread holds of the guard: nested operations take nothing more.
thread_local int t_guardDepth = 0;

}  // namespace

bool PlaybackGuard::EnterTick()
{
    uint32_t word = m_word.load(std::memory_order_acquire);
    for (;;) {
        if (word & SHOW_CHANGE)
            return false;
        // A waiting operation goes first: it is short, and ticks come back to back only when
        // the clock catches up.
        if ((word & IN_TRANSPORT) || word >= TRANSPORT_WAITER) {
            m_word.wait(word, std::memory_order_acquire);
            word = m_word.load(std::memory_order_acquire);
            continue;
        }
        // A failed exchange reloads word, so the show change and waiter checks run again before
        // the next try.
        if (m_word.compare_exchange_weak(word, word | IN_TICK, std::memory_order_acquire, std::memory_order_acquire)) {
            ++t_guardDepth;
            return true;
        }
    }
}

void PlaybackGuard::LeaveTick()
{
    --t_guardDepth;
    m_word.fetch_and(~IN_TICK, std::memory_order_release);
    m_word.notify_all();
}

void PlaybackGuard::EnterTransport()
{
    uint32_t word = m_word.fetch_add(TRANSPORT_WAITER, std::memory_order_acq_rel) + TRANSPORT_WAITER;
    for (;;) {
        if (word & (IN_TICK | IN_TRANSPORT)) {
            m_word.wait(word, std::memory_order_acquire);
            word = m_word.load(std::memory_order_acquire);
            continue;
        }
        // One exchange turns the waiter into the holder, so no tick slips in between: with two
        // waiting, 0x200 becomes 0x102.
        if (m_word.compare_exchange_weak(word, (word - TRANSPORT_WAITER) | IN_TRANSPORT, std::memory_order_acquire,
                                         std::memory_order_acquire)) {
            ++t_guardDepth;
            return;
        }
    }
}

void PlaybackGuard::LeaveTransport()
{
    --t_guardDepth;
    m_word.fetch_and(~IN_TRANSPORT, std::memory_order_release);
    m_word.notify_all();
}

void PlaybackGuard::BeginShowChange()
{
    // The flag goes up before the wait, so no new tick can enter while the running one ends.
    uint32_t word = m_word.fetch_or(SHOW_CHANGE, std::memory_order_acq_rel) | SHOW_CHANGE;
    while (word & IN_TICK) {
        m_word.wait(word, std::memory_order_acquire);
        word = m_word.load(std::memory_order_acquire);
    }
}

void PlaybackGuard::EndShowChange()
{
    m_word.fetch_and(~SHOW_CHANGE, std::memory_order_release);
    m_word.notify_all();
}

bool PlaybackGuard::ShowChangeInProgress() const
{
    return (m_word.load(std::memory_order_acquire) & SHOW_CHANGE) != 0;
}

bool PlaybackGuard::HeldByThisThread()
{
    return t_guardDepth > 0;
}

// Inside a tick, entering would wait forever for the IN_TICK bit this same thread holds.
TransportAccess::TransportAccess(PlaybackGuard& guard) : m_guard(PlaybackGuard::HeldByThisThread() ? nullptr : &guard)
{
    if (m_guard)
        m_guard->EnterTransport();
}

TransportAccess::~TransportAccess()
{
    if (m_guard)
        m_guard->LeaveTransport();
}
