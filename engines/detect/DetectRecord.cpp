/*
 * Fills the detection record in memory and writes it out. ResetDetectRecord has to run first
 * because it zeroes the whole record; the Store functions then fill single text and type fields,
 * and WriteDetectRecord adds the result just before the struct's bytes go to disk unchanged.
 */
#include "engines/detect/DetectRecord.h"

#include <cstring>
#include <ctime>

#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace detect {

void ResetDetectRecord(DmxDevDetectRecord& record)
{
    // The struct is written byte for byte, so clearing it raw also keeps stale bytes in unused
    // text space and padding out of the file.
    std::memset(&record, 0, sizeof record);
    platform::CopyToField(record.versionText, sizeof record.versionText, DETECT_VERSION_TEXT);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // The order is year, month, weekday, day, hour, minute, second, millisecond. tm counts years
    // from 1900 and months from 0, so tm_year 124 with tm_mon 0 is stored as 2024 and 1; weekday 0
    // is Sunday.
    record.detectedAt[0] = static_cast<uint16_t>(local.tm_year + 1900);
    record.detectedAt[1] = static_cast<uint16_t>(local.tm_mon + 1);
    record.detectedAt[2] = static_cast<uint16_t>(local.tm_wday);
    record.detectedAt[3] = static_cast<uint16_t>(local.tm_mday);
    record.detectedAt[4] = static_cast<uint16_t>(local.tm_hour);
    record.detectedAt[5] = static_cast<uint16_t>(local.tm_min);
    record.detectedAt[6] = static_cast<uint16_t>(local.tm_sec);
    record.detectedAt[7] = static_cast<uint16_t>(now.tv_nsec / 1'000'000);
}

const char* FtdiDeviceTypeName(uint32_t type)
{
    static const char* const names[] = {
        "FT_DEVICE_232BM", "FT_DEVICE_232AM", "FT_DEVICE_100AX", "FT_DEVICE_UNKNOWN", "FT_DEVICE_2232C",
        "FT_DEVICE_232R",  "FT_DEVICE_2232H", "FT_DEVICE_4232H", "FT_DEVICE_232H",    "FT_DEVICE_X_SERIES",
    };
    // Type 9 gives the last name and 10 the fallback; an unsigned type needs no check below 0.
    return type < std::size(names) ? names[type] : "NOT_FT_DEVICE";
}

void StoreFtdiDeviceInfo(DmxDevDetectRecord& record, uint32_t type, const std::string& model)
{
    record.ftdiDeviceType = static_cast<int32_t>(type);
    platform::CopyToField(record.ftdiDeviceTypeName, sizeof record.ftdiDeviceTypeName, FtdiDeviceTypeName(type));
    platform::CopyToField(record.modelText, sizeof record.modelText, model);
}

void StoreDeviceText(DmxDevDetectRecord& record, const std::string& text)
{
    platform::CopyToField(record.deviceText, sizeof record.deviceText, text);
}

void StoreNetworkDeviceText(DmxDevDetectRecord& record, const std::string& text)
{
    platform::CopyToField(record.networkDeviceText, sizeof record.networkDeviceText, text);
}

bool WriteDetectRecord(const std::string& path, DmxDevDetectRecord& record, int32_t result)
{
    record.detectResult = result;
    return platform::WriteFileAtomically(path, &record, sizeof record);
}

}  // namespace detect
