#pragma once
// Pieces shared by the records that travel byte for byte (the Datagate profile, the Darudeza Zudi's
// playback data): a little-endian word kept as its two bytes, so that a record holds no padding and
// reads the same on any machine, and the files that hold whole records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fleetscope {

struct LittleEndianWord {
    std::array<uint8_t, 2> bytes{};

    uint16_t Value() const { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
    void Set(uint16_t value)
    {
        bytes[0] = static_cast<uint8_t>(value);
        bytes[1] = static_cast<uint8_t>(value >> 8);
    }
};
static_assert(sizeof(LittleEndianWord) == 2 && alignof(LittleEndianWord) == 1);

enum class RecordFileRead {
    Loaded,
    // Nothing whole to read: a length that is no whole number of records (none at all included),
    // a short or failed read, or something other than a regular file in its place (a FIFO or
    // device is never waited on). The caller's record is left as it was.
    Corrupt,
};

// Reads the first record of a file of whole records of size bytes into out; out changes only
// when the whole record was read. The open, the length and the read are one descriptor's, so a
// file swapped meanwhile cannot mix two. platform::LastError() tells why a read was refused.
RecordFileRead ReadFirstRecord(const std::string& path, void* out, std::size_t size);

// Writes size bytes as the whole file, through a temporary file renamed over the old one: a
// failure leaves the old file whole and is told by platform::LastError().
bool WriteRecordFile(const std::string& path, const void* data, std::size_t size);

}  // namespace fleetscope
