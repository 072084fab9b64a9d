#pragma once
// Decoders that turn the simulated device's call log back into what went down the DMX line, so
// that a test checks an engine by its output: the Open DMX stream (break, mark-after-break, the
// 513-byte frames and their period) and the DMX USB Pro widget messages.
#include "engines/ftdi/FtdiCallLog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ftdi {

// One Open DMX frame: BREAK from SetBreakOn to SetBreakOff, MARK AFTER BREAK from there to the
// write, then the start code and the levels.
struct OpenDmxFrame {
    uint64_t breakStartNs = 0;
    uint64_t breakNs = 0;
    uint64_t markAfterBreakNs = 0;
    std::vector<uint8_t> slots;  // start code at 0, levels at 1..512
};

struct OpenDmxStream {
    std::vector<OpenDmxFrame> frames;
    size_t writesWithoutBreak = 0;  // writes that followed no completed break: not DMX frames

    // Time from each frame's break to the next one's.
    std::vector<uint64_t> PeriodsNs() const;
};

// Only calls that succeeded count; devices are told apart by the first argument (device index).
OpenDmxStream RebuildOpenDmxStream(const std::vector<FtdiLoggedCall>& calls, int64_t deviceIndex = 0);

inline constexpr uint8_t PRO_MESSAGE_START = 0x7E;
inline constexpr uint8_t PRO_MESSAGE_END = 0xE7;
inline constexpr size_t PRO_MESSAGE_MAX_DATA = 600;

struct ProWidgetMessage {
    uint8_t label = 0;
    std::vector<uint8_t> data;
};

struct ProWidgetParse {
    std::vector<ProWidgetMessage> messages;
    size_t skippedBytes = 0;     // bytes outside any well-formed message
    bool truncatedTail = false;  // the stream ends inside a message
};

// Finds every well-formed message (start, label, length little-endian, data, end) in a byte
// stream; anything else is skipped and counted, as a widget does with line noise.
ProWidgetParse ParseProWidgetMessages(const uint8_t* bytes, size_t size);
ProWidgetParse ParseProWidgetMessages(const std::vector<uint8_t>& bytes);

// Every byte successfully written to one device, in order.
std::vector<uint8_t> WrittenBytes(const std::vector<FtdiLoggedCall>& calls, int64_t deviceIndex = 0);

}  // namespace ftdi
