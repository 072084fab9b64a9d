#pragma once
// How the Open DMX engine's level thread hands the console's levels to its frame thread without a
// lock: two level buffers and one atomic state word. The level thread fills the buffer the frame
// thread is not reading and then publishes it; the frame thread copies the latest published
// buffer into the frame it sends. Neither ever sees a buffer half written, so a frame on the line
// always carries the levels of exactly one console tick.
//
// The frame thread holds a buffer only for the copy of 512 bytes. In the rare case that the level
// thread wants that very buffer meanwhile (it has published twice since the frame thread started
// copying), it yields until the copy is over: the frame thread, which times the break, never
// waits for the level thread.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace opendmx {

inline constexpr std::size_t OPEN_DMX_LEVEL_COUNT = 512;

class OpenDmxFrameHandoff {
public:
    // Level thread (one publisher only): makes these 512 levels the latest frame.
    void Publish(const uint8_t* levels);
    // Frame thread (one taker only): copies the latest published levels into levels and answers
    // true; false, leaving levels untouched, when nothing was published since the last Clear.
    bool TakeLatest(uint8_t* levels);
    // Forgets what was published, so that the next frame keeps the levels it has (OPEN's empty
    // frame) until the console sends new ones. Safe from any thread.
    void Clear();

private:
    static constexpr uint32_t PUBLISHED_INDEX = 0x1;  // the buffer that holds the latest levels
    static constexpr uint32_t HAS_LEVELS = 0x2;       // something was published since Clear
    static constexpr uint32_t TAKING = 0x4;           // the frame thread copies a buffer now...
    static constexpr uint32_t TAKING_INDEX = 0x8;     // ...this one

    // Every change of the word is a read-modify-write, so each release below heads a release
    // sequence that any later acquire of the word synchronises with.
    std::atomic<uint32_t> m_state{0};
    uint8_t m_buffers[2][OPEN_DMX_LEVEL_COUNT]{};
};

}  // namespace opendmx
