#pragma once
#include <atomic>
#include <cstdint>

// A transport operation asked for by a thread other than the user-interface thread.
enum class TransportOp : int32_t {
    Go,
    Pause,
    Back,
    SequenceForward,
    SequenceBack,
    ResetToFirstCue,
    GoToCue,
    SetNextCue,
    GrandMaster,
    VuSequenceStep,
    Independent,
};
struct TransportCommand {
    TransportOp op;
    float cueNumber;  // GoToCue, SetNextCue
    uint16_t time;    // GoToCue, SetNextCue: tenths
    int32_t word;     // GrandMaster: a GrandMasterCode in the low byte, the value above; Independent:
                      // the independent's index, the command's kind and its value (IndependentWord)
};

// Many posting threads, one draining thread; a full queue drops the command. A bounded queue of
// cells with sequence numbers, so that posters never wait for one another and the drain never
// waits for a poster.
class TransportCommandQueue {
public:
    static constexpr uint32_t CAPACITY = 64;
    TransportCommandQueue();
    bool Post(const TransportCommand& command);
    bool Take(TransportCommand& command);

private:
    struct Cell {
        std::atomic<uint32_t> sequence;
        TransportCommand command;
    };
    Cell m_cells[CAPACITY];
    std::atomic<uint32_t> m_enqueue{0};
    std::atomic<uint32_t> m_dequeue{0};
};
