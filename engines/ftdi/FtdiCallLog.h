#pragma once
// The call log of the simulated FTDI device: one text line per call, stamped with the monotonic
// clock, so that a test can rebuild what an engine put on the DMX line and when.
//
// Line: "<monotonic ns> <pid> <call> <status> <args> <data>"
//   args: decimal integers joined by ',' ("-" when none); for calls on an open device the first
//         argument is the device's index in the scripted device list;
//   data: the bytes written or read, as lower-case hex ("-" when none).
#include "engines/ftdi/FtdiTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ftdi {

struct FtdiLoggedCall {
    uint64_t monotonicNs = 0;
    int32_t pid = 0;
    std::string call;
    FtdiStatus status = FtdiStatus::Ok;
    std::vector<int64_t> args;
    std::vector<uint8_t> data;
};

std::string FormatFtdiLogLine(const FtdiLoggedCall& entry);
bool ParseFtdiLogLine(std::string_view line, FtdiLoggedCall& entry);
// Reads a whole log; false when the file cannot be read or holds a line that does not parse.
bool ReadFtdiCallLog(const std::string& path, std::vector<FtdiLoggedCall>& calls, std::string* error = nullptr);

uint64_t MonotonicNowNs();

}  // namespace ftdi
