/*
 * Replays logged FTDI calls as a small state machine to recover DMX frames, and scans raw bytes
 * for widget messages. Both readers of the call log share one filter, which keeps the successful
 * calls of a single device. For a widget, WrittenBytes first joins the separate writes, and its
 * result can then go to ParseProWidgetMessages.
 */
#include "engines/ftdi/FtdiStreamDecoders.h"

namespace ftdi {
namespace {

bool SucceededOn(const FtdiLoggedCall& call, int64_t deviceIndex)
{
    // The emptiness test must come first, since a logged call may carry no arguments.
    return call.status == FtdiStatus::Ok && !call.args.empty() && call.args[0] == deviceIndex;
}

}  // namespace

std::vector<uint64_t> OpenDmxStream::PeriodsNs() const
{
    std::vector<uint64_t> periods;
    for (size_t i = 1; i < frames.size(); ++i)
        periods.push_back(frames[i].breakStartNs - frames[i - 1].breakStartNs);
    return periods;
}

OpenDmxStream RebuildOpenDmxStream(const std::vector<FtdiLoggedCall>& calls, int64_t deviceIndex)
{
    OpenDmxStream stream;
    bool inBreak = false;
    bool breakDone = false;
    uint64_t breakOn = 0;
    uint64_t breakOff = 0;
    for (const FtdiLoggedCall& call : calls) {
        if (!SucceededOn(call, deviceIndex))
            continue;
        if (call.call == "SetBreakOn") {
            inBreak = true;
            breakDone = false;
            breakOn = call.monotonicNs;
        } else if (call.call == "SetBreakOff" && inBreak) {
            inBreak = false;
            breakDone = true;
            breakOff = call.monotonicNs;
        } else if (call.call == "Write") {
            // A write while the break is still on lands here too, because only SetBreakOff sets
            // breakDone.
            if (!breakDone) {
                ++stream.writesWithoutBreak;
                continue;
            }
            // One break serves one frame, so a second write straight after it is counted as having
            // no break.
            breakDone = false;
            stream.frames.push_back({breakOn, breakOff - breakOn, call.monotonicNs - breakOff, call.data});
        }
    }
    return stream;
}

ProWidgetParse ParseProWidgetMessages(const uint8_t* bytes, size_t size)
{
    ProWidgetParse parse;
    size_t pos = 0;
    while (pos < size) {
        if (bytes[pos] != PRO_MESSAGE_START) {
            ++parse.skippedBytes;
            ++pos;
            continue;
        }
        if (size - pos < 4) {
            parse.truncatedTail = true;
            parse.skippedBytes += size - pos;
            break;
        }
        size_t length = bytes[pos + 2] | static_cast<size_t>(bytes[pos + 3]) << 8;
        if (length > PRO_MESSAGE_MAX_DATA) {
            // Advances by one byte, not by the claimed length, because a real message may start
            // inside what looked like data.
            ++parse.skippedBytes;
            ++pos;
            continue;
        }
        size_t end = pos + 4 + length;
        // The end byte would sit at index end, so end equal to size already means that it is
        // missing.
        if (end >= size) {
            parse.truncatedTail = true;
            parse.skippedBytes += size - pos;
            break;
        }
        if (bytes[end] != PRO_MESSAGE_END) {
            ++parse.skippedBytes;
            ++pos;
            continue;
        }
        parse.messages.push_back({bytes[pos + 1], std::vector<uint8_t>(bytes + pos + 4, bytes + end)});
        pos = end + 1;
    }
    return parse;
}

ProWidgetParse ParseProWidgetMessages(const std::vector<uint8_t>& bytes)
{
    return ParseProWidgetMessages(bytes.data(), bytes.size());
}

std::vector<uint8_t> WrittenBytes(const std::vector<FtdiLoggedCall>& calls, int64_t deviceIndex)
{
    std::vector<uint8_t> bytes;
    for (const FtdiLoggedCall& call : calls)
        if (call.call == "Write" && SucceededOn(call, deviceIndex))
            bytes.insert(bytes.end(), call.data.begin(), call.data.end());
    return bytes;
}

}  // namespace ftdi
