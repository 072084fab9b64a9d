#pragma once
#include <atomic>
#include <cstdint>

// MIDI feedback: up to eight short messages for the MIDI-out thread.
struct MidiShortMessage {
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};
inline constexpr int MIDI_FEEDBACK_MESSAGES = 8;
struct MidiFeedbackQueue {
    int32_t count;
    MidiShortMessage messages[MIDI_FEEDBACK_MESSAGES];
};
static_assert(sizeof(MidiFeedbackQueue) == 28);

// OSC feedback: up to eight built packets (address, type tags, arguments) for the OSC thread.
inline constexpr int OSC_SEND_ENTRIES = 8;
inline constexpr int OSC_ENTRY_BYTES = 256;
inline constexpr int OSC_PACKET_BYTES = 160;
struct OscSendEntry {
    uint8_t bytes[OSC_ENTRY_BYTES];
};
struct OscSendQueue {
    int32_t count;
    OscSendEntry entries[OSC_SEND_ENTRIES];
};
static_assert(sizeof(OscSendQueue) == 2052);

// A queue handed from the filling threads to one sender thread. The filler appends only while
// the sender is not taking the content, and the sender takes all of it at once into its own
// copy, so a packet is never rewritten while it is being sent. Messages that find the queue
// full are dropped.
template <typename Queue, typename Entry, int Capacity> class FeedbackMailbox {
public:
    // Appends up to count entries; returns how many found room.
    int Append(const Entry* entries, int count);
    // Moves the content into out and empties the mailbox; false when there was nothing.
    bool Take(Queue& out);
    // True until the sender has taken what was appended.
    bool Pending() const { return m_state.load(std::memory_order_acquire) != FREE; }

private:
    enum : int32_t { FREE, FILLING, FILLED, TAKING };
    std::atomic<int32_t> m_state{FREE};
    Queue m_queue{};
};
using MidiFeedbackMailbox = FeedbackMailbox<MidiFeedbackQueue, MidiShortMessage, MIDI_FEEDBACK_MESSAGES>;
using OscSendMailbox = FeedbackMailbox<OscSendQueue, OscSendEntry, OSC_SEND_ENTRIES>;
