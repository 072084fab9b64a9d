/*
 * Loads, replaces and supplies the fixed-size binary records that hold DMX interface settings and
 * detection results. The readers fill a local copy, check its texts and assign the caller's record
 * last, so a refusal leaves that record alone. Replacing one settings record reads the whole
 * array, swaps one element and writes the array back through an atomic replace. The file access
 * itself is delegated to the platform helpers, and a failure there ends the operation with false.
 */
#include "console/core/DmxInitFile.h"

#include <cstring>

#include "platform/AtomicFile.h"

namespace {

// A text of a record: its NUL lies inside the field.
template <std::size_t N> bool TextInField(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

// Clears the whole field first, so no stale bytes reach the file, and copies at most N - 1
// characters, which keeps the last byte NUL; a longer text is cut.
template <std::size_t N> void SetText(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// strnlen stops at N, so a field without a NUL gives all N characters instead of reading on into
// the next field.
template <std::size_t N> std::string TextOf(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

}  // namespace

std::array<DmxInitRecord, DMX_INTERFACE_TYPE_COUNT> DefaultDmxInitRecords()
{
    struct Family {
        const char* settingsName;
        const char* engine;
        int32_t adjustable;
    };
    constexpr int32_t ALL = DMX_ADJUSTABLE_RATE | DMX_ADJUSTABLE_BREAK | DMX_ADJUSTABLE_MAB;
    constexpr Family families[DMX_INTERFACE_TYPE_COUNT] = {
        {"Virtual DMX Interface", "DrivexV.exe", ALL},
        {"Open DMX USB", "DrivexO.exe", DMX_ADJUSTABLE_BREAK | DMX_ADJUSTABLE_MAB},
        {"DMX USB Pro", "DrivexP.exe", ALL},
        {"Art-Net Node", "DrivexE.exe", 0},
        {"FT232R DMX Cable", "DrivexU.exe", 0},
        {"Streaming ACN", "DrivexS.exe", 0},
    };
    // Value-initialised, so members not set below, such as reserved, stay 0.
    std::array<DmxInitRecord, DMX_INTERFACE_TYPE_COUNT> records{};
    for (int n = 0; n < DMX_INTERFACE_TYPE_COUNT; ++n) {
        DmxInitRecord& r = records[n];
        SetText(r.settingsName, families[n].settingsName);
        SetText(r.engineProgram, families[n].engine);
        r.frameRateMin = 1, r.frameRateMax = 40, r.frameRateDefault = 40, r.frameRate = 40;
        r.breakMin = 90, r.breakMax = 1000, r.breakDefault = 180, r.breakTime = 180;
        r.markAfterBreakMin = 10, r.markAfterBreakMax = 500, r.markAfterBreakDefault = 20, r.markAfterBreak = 20;
        r.adjustable = families[n].adjustable;
    }
    return records;
}

bool ReadDmxInitRecord(const std::string& path, int interfaceType, DmxInitRecord& out, std::string& error)
{
    if (interfaceType < 0 || interfaceType >= DMX_INTERFACE_TYPE_COUNT) {
        error = "no interface family " + std::to_string(interfaceType);
        return false;
    }
    std::array<DmxInitRecord, DMX_INTERFACE_TYPE_COUNT> records;
    if (!platform::ReadRecordFile(path, records.data(), DMX_INIT_FILE_SIZE, error))
        return false;
    const DmxInitRecord& r = records[interfaceType];
    // Only the requested record is checked: a damaged text in record 4 does not stop record 3 from
    // being read.
    if (!TextInField(r.settingsName) || !TextInField(r.engineProgram)) {
        error = path + ": record " + std::to_string(interfaceType) + " has a text running past its field";
        return false;
    }
    out = r;
    return true;
}

bool WriteDmxInitRecord(const std::string& path, int interfaceType, const DmxInitRecord& record, std::string& error)
{
    if (interfaceType < 0 || interfaceType >= DMX_INTERFACE_TYPE_COUNT) {
        error = "no interface family " + std::to_string(interfaceType);
        return false;
    }
    // Checked before the file is touched, so a refused record costs no read or write.
    if (!TextInField(record.settingsName) || !TextInField(record.engineProgram)) {
        error = "the record has a text running past its field";
        return false;
    }
    // All six records are loaded because the file is rewritten whole; the other five go back byte
    // for byte as read, with their texts unchecked.
    std::array<DmxInitRecord, DMX_INTERFACE_TYPE_COUNT> records;
    if (!platform::ReadRecordFile(path, records.data(), DMX_INIT_FILE_SIZE, error))
        return false;
    records[interfaceType] = record;
    if (!platform::WriteFileAtomically(path, records.data(), DMX_INIT_FILE_SIZE)) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

bool ReadDmxDetectRecord(const std::string& path, DmxDevDetectRecord& out, std::string& error)
{
    DmxDevDetectRecord r;
    if (!platform::ReadSettingsRecord(path, r, error))
        return false;
    // One unterminated text refuses the whole detection record, whichever text the caller wanted.
    if (!TextInField(r.versionText) || !TextInField(r.deviceText) || !TextInField(r.ftdiDeviceTypeName) ||
        !TextInField(r.modelText) || !TextInField(r.networkDeviceText)) {
        error = path + ": a text runs past its field";
        return false;
    }
    out = r;
    return true;
}

std::string DmxDeviceName(int interfaceType, const DmxDevDetectRecord& detect)
{
    switch (interfaceType) {
    case DMX_INTERFACE_VIRTUAL:
        return TextOf(detect.deviceText);
    case DMX_INTERFACE_ARTNET:
    case DMX_INTERFACE_SACN:
        return TextOf(detect.networkDeviceText);
    case DMX_INTERFACE_OPEN_DMX:
    case DMX_INTERFACE_DMX_USB_PRO:
    case DMX_INTERFACE_PRO_CABLE:
        return TextOf(detect.modelText);
    default:
        return "Unknown Device";
    }
}
