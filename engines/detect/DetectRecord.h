#pragma once
// Filling and writing the detection record, DmxDevDetect.bin.
#include <cstdint>
#include <string>

#include "engines/common/contract/DmxRecords.h"

namespace detect {

inline constexpr const char* DETECT_VERSION_TEXT = "4.3.5.1";
inline constexpr const char* DETECT_RECORD_FILE_NAME = "DmxDevDetect.bin";
inline constexpr const char* VIRTUAL_INTERFACE_TEXT = "VIRTUAL  DMX  INTERFACE";
inline constexpr const char* SACN_INTERFACE_TEXT = "Streaming ACN - DMX  INTERFACE";

// Clears the record and puts in the version text and the local date and time.
void ResetDetectRecord(DmxDevDetectRecord& record);

// The record's name of an FTDI device type: "FT_DEVICE_232BM" ... for 0 to 9, else "NOT_FT_DEVICE".
const char* FtdiDeviceTypeName(uint32_t type);

void StoreFtdiDeviceInfo(DmxDevDetectRecord& record, uint32_t type, const std::string& model);
void StoreDeviceText(DmxDevDetectRecord& record, const std::string& text);
void StoreNetworkDeviceText(DmxDevDetectRecord& record, const std::string& text);

// Stores the result and replaces the file whole; a failure leaves the old file as it was.
bool WriteDetectRecord(const std::string& path, DmxDevDetectRecord& record, int32_t result);

}  // namespace detect
