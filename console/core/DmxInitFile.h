#pragma once
// The interface settings the splash loads before it starts the engine: DMXinit.bin, six
// DmxInitRecords (one per interface family, record n at n x 140), and DmxDevDetect.bin, the
// detection process's record, both in the user's System/ApplData folder. Each is read only whole at
// its exact size, with every text inside its field; anything else is refused with the reason.
#include <array>
#include <cstddef>
#include <string>

#include "engines/common/contract/DmxRecords.h"

inline constexpr const char* DMX_INIT_FILE_NAME = "DMXinit.bin";
inline constexpr const char* DMX_DETECT_FILE_NAME = "DmxDevDetect.bin";
inline constexpr std::size_t DMX_INIT_FILE_SIZE = DMX_INTERFACE_TYPE_COUNT * sizeof(DmxInitRecord);
static_assert(DMX_INIT_FILE_SIZE == 840);
// The longest path the console hands to the file system or a process start (a longer one is
// refused, never cut).
inline constexpr std::size_t CONSOLE_PATH_MAX_CHARS = 260;

// The records an installation starts with: record n names family n's engine; frame rate 1 to 40
// (40), BREAK 90 to 1000 us (180), MARK AFTER BREAK 10 to 500 us (20); the virtual engine and the
// DMX USB Pro take all three settings, Open DMX BREAK and MARK AFTER BREAK (its frame thread keeps
// its own rate), the others none (their engines only store the timings).
std::array<DmxInitRecord, DMX_INTERFACE_TYPE_COUNT> DefaultDmxInitRecords();

// Reads the record of one family from DMXinit.bin at path: only a file of exactly 840 bytes whose
// record has both texts inside their fields. False with the reason in error; out is then untouched.
bool ReadDmxInitRecord(const std::string& path, int interfaceType, DmxInitRecord& out, std::string& error);
// Replaces the record of one family in DMXinit.bin at path and keeps every other byte: the file
// must already be a whole 840-byte file (it is never created here) and the record's texts must
// lie inside their fields. The new file replaces the old one only once it is written whole, so a
// failure at any point leaves the old file as it was. False with the reason in error.
bool WriteDmxInitRecord(const std::string& path, int interfaceType, const DmxInitRecord& record, std::string& error);
// Reads DmxDevDetect.bin whole (exactly 284 bytes, every text inside its field); as above.
bool ReadDmxDetectRecord(const std::string& path, DmxDevDetectRecord& out, std::string& error);

// The name the console shows for the current interface: the detection's device text for the
// virtual interface, its network device text for Art-Net and sACN, the FTDI model text for the
// USB families, "Unknown Device" for a type above 5. Windows-1252, as the record holds it.
std::string DmxDeviceName(int interfaceType, const DmxDevDetectRecord& detect);
