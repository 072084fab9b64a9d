/*
 * Fillers and the sender share one queue guarded by a single atomic state: whoever moves that
 * state to FILLING or TAKING owns the queue until it stores FILLED or FREE. Append waits for its
 * turn, while Take gives up at once unless content is ready.
 */
#include "console/core/FeedbackMailbox.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <type_traits>

template <typename Queue, typename Entry, int Capacity>
int FeedbackMailbox<Queue, Entry, Capacity>::Append(const Entry* entries, int count)
{
    int32_t state = m_state.load(std::memory_order_acquire);
    for (;;) {
        if (state == FREE || state == FILLED) {
            if (m_state.compare_exchange_weak(state, FILLING, std::memory_order_acquire))
                break;
            // The failed exchange has already reloaded state, so the loop can test it again
            // without another load.
            continue;
        }
        // The sender is copying the content out (a few hundred bytes), or another filler
        // appends: wait for it rather than write under it.
        std::this_thread::yield();
        state = m_state.load(std::memory_order_acquire);
    }
    // state still holds what the exchange replaced: FREE starts a new batch, FILLED appends behind
    // the waiting one.
    if (state == FREE)
        m_queue.count = 0;
    const int room = Capacity - m_queue.count;
    // With 6 of 8 places used and count 5, room is 2 and two entries are taken; a negative count
    // takes none.
    const int taken = std::clamp(count, 0, room);
    for (int i = 0; i < taken; ++i) {
        if constexpr (std::is_same_v<Queue, MidiFeedbackQueue>)
            m_queue.messages[m_queue.count + i] = entries[i];
        else
            m_queue.entries[m_queue.count + i] = entries[i];
    }
    m_queue.count += taken;
    m_state.store(m_queue.count > 0 ? FILLED : FREE, std::memory_order_release);
    return taken;
}

template <typename Queue, typename Entry, int Capacity> bool FeedbackMailbox<Queue, Entry, Capacity>::Take(Queue& out)
{
    int32_t expected = FILLED;
    if (!m_state.compare_exchange_strong(expected, TAKING, std::memory_order_acquire))
        return false;
    std::memcpy(&out, &m_queue, sizeof out);
    m_queue.count = 0;
    m_state.store(FREE, std::memory_order_release);
    return out.count > 0;
}

template class FeedbackMailbox<MidiFeedbackQueue, MidiShortMessage, MIDI_FEEDBACK_MESSAGES>;
template class FeedbackMailbox<OscSendQueue, OscSendEntry, OSC_SEND_ENTRIES>;
