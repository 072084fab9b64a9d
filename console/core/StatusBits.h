#pragma once
// The status line's 64-bit status word: its bits, and the flashes (a message in or out) that any
// thread may raise. The word is kept in the console context and drawn by the status line; every
// change is one atomic operation, so that no writer loses another's bits.
#include <atomic>
#include <cstdint>

enum StatusBits : uint64_t {
    STATUS_SHOW_LOADING = 0x2,    // a show is being created or opened
    STATUS_SHOW_SAVING = 0x4,     // the show file is being written
    STATUS_SESSION_SAVING = 0x8,  // the previous-session copy is being written
    STATUS_SHOW_SAVED = 0x20,
    STATUS_SHOW_NOT_SAVED = 0x40,
    STATUS_AUTOSAVE_ON = 0x100,
    STATUS_AUTOSAVING = 0x200,
    STATUS_MIDI_ON = 0x800,
    STATUS_MIDI_OUT = 0x1000,  // flash: a MIDI message went out
    STATUS_MIDI_IN = 0x2000,   // flash: a MIDI message came in
    STATUS_NET_ON = 0x8000,
    STATUS_NET_OUT = 0x10000,           // flash: a network message went out
    STATUS_NETWORK_ACTIVITY = 0x20000,  // flash: a network message came in
    STATUS_NETWORK_LOST = 0x40000,      // the system library reported the network gone (253; 254 back)
    STATUS_DMX_NO_OUTPUT = 0x100000,    // "DMX :  No": no output yet, or the engine restarts
    STATUS_DMX_INIT = 0x200000,         // "DMX :  Init"
    STATUS_DMX_OK = 0x400000,           // "DMX :  Ok"
    STATUS_DMX_ERROR = 0x800000,        // "DMX :  Err"
    STATUS_POWER_BATTERY_HIGH = 0x2000000,
    STATUS_POWER_BATTERY_LOW = 0x4000000,
    STATUS_POWER_BATTERY_CRITICAL = 0x8000000,
    STATUS_POWER_MAINS_CHARGING = 0x10000000,
    STATUS_POWER_MAINS = 0x20000000,
    STATUS_REMOTE_MODE1 = 0x200000000,
    STATUS_REMOTE_MODE2 = 0x400000000,
    STATUS_REMOTE_IN = 0x800000000,  // flash: a remote-control command came in
    STATUS_SOUNDS_ON = 0x8000000000,
    STATUS_AUDIO_MODE1 = 0x200000000000,
    STATUS_AUDIO_MODE2 = 0x400000000000,
    STATUS_AUDIO_MODE3 = 0x800000000000,
};
inline constexpr uint64_t STATUS_SHOW_FILE_ITEMS = STATUS_SHOW_LOADING | STATUS_SHOW_SAVING | STATUS_SESSION_SAVING;
inline constexpr uint64_t STATUS_DMX_ITEMS = STATUS_DMX_INIT | STATUS_DMX_OK | STATUS_DMX_ERROR;
inline constexpr uint64_t STATUS_POWER_ITEMS = STATUS_POWER_BATTERY_HIGH | STATUS_POWER_BATTERY_LOW |
                                               STATUS_POWER_BATTERY_CRITICAL | STATUS_POWER_MAINS_CHARGING |
                                               STATUS_POWER_MAINS;
inline constexpr uint64_t STATUS_MIDI_FLASHES = STATUS_MIDI_OUT | STATUS_MIDI_IN;
inline constexpr uint64_t STATUS_NET_FLASHES = STATUS_NET_OUT | STATUS_NETWORK_ACTIVITY;
inline constexpr uint64_t STATUS_REMOTE_ITEMS = STATUS_REMOTE_MODE1 | STATUS_REMOTE_MODE2 | STATUS_REMOTE_IN;
inline constexpr uint64_t STATUS_AUDIO_ITEMS = STATUS_AUDIO_MODE1 | STATUS_AUDIO_MODE2 | STATUS_AUDIO_MODE3;

// One of the three exclusive DMX items (the other two cleared), in one step.
void SetDmxStatusItem(std::atomic<uint64_t>& word, uint64_t item);
// The items of group cleared and item (within group) set, in one step.
void SetStatusItem(std::atomic<uint64_t>& word, uint64_t group, uint64_t item);
void SetStatusBits(std::atomic<uint64_t>& word, uint64_t bits);
void ClearStatusBits(std::atomic<uint64_t>& word, uint64_t bits);

// The flashes of the status line: a flash bit is shown at the next refresh and gone at the one
// after. Counter A serves the MIDI flashes, B the network flashes, C the remote-control flash.
struct StatusFlashes {
    std::atomic<std::atomic<uint64_t>*> word{nullptr};  // the status word (null: no status line)
    std::atomic<int32_t> counterA{0};
    std::atomic<int32_t> counterB{0};
    std::atomic<int32_t> counterC{0};

    // Any thread: sets one flash bit (STATUS_MIDI_OUT, STATUS_MIDI_IN, STATUS_NET_OUT,
    // STATUS_NETWORK_ACTIVITY, STATUS_REMOTE_IN) with its counter at 2.Nothing without a word.
    void Flash(uint64_t bit);
    // The status clock: one countdown of every flash bit that is set; its counter at 0 clears
    // the bit, else the counter goes down and the bit is cleared when it reaches 0.
    void CountDown();
};
