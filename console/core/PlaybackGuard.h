#pragma once
#include <atomic>
#include <cstdint>

// Keeps the playback tick, the transport operations and the show change apart, with one word.
// A tick never waits for a show change: it skips (ShowChangeInProgress). A show change waits for
// the running tick to end. A tick and a transport operation wait for each other, which costs
// microseconds: an operation only loads crossfade tables. A waiting operation enters before the
// next tick, and operations enter one at a time.
class PlaybackGuard {
public:
    // False (nothing entered) while a show change is in progress.
    bool EnterTick();
    void LeaveTick();
    void EnterTransport();
    void LeaveTransport();
    // Sets ShowChangeInProgress and returns once no tick runs; from then on ticks skip until
    // EndShowChange, so the show's tables may be freed and rebuilt.
    void BeginShowChange();
    void EndShowChange();
    bool ShowChangeInProgress() const;
    // True on the thread that holds the tick or a transport operation.
    static bool HeldByThisThread();

private:
    static constexpr uint32_t IN_TICK = 0x1;
    static constexpr uint32_t IN_TRANSPORT = 0x2;
    static constexpr uint32_t SHOW_CHANGE = 0x4;
    static constexpr uint32_t TRANSPORT_WAITER = 0x100;  // counts the operations waiting to enter
    std::atomic<uint32_t> m_word{0};
};

// Holds the transport side of the guard for one operation; nested operations (OnGo inside the
// tick's auto-follow, Go inside OnGo) take nothing more.
class TransportAccess {
public:
    explicit TransportAccess(PlaybackGuard& guard);
    ~TransportAccess();
    TransportAccess(const TransportAccess&) = delete;
    TransportAccess& operator=(const TransportAccess&) = delete;

private:
    PlaybackGuard* m_guard;
};
