/*
 * Keeps the show's palette table, writes palette entries into a device's bytes of a frame, and
 * moves single palettes to and from files. The table operations take their limit from
 * BoundedPaletteCount instead of the stored count, and each successful change marks the show
 * modified. An import is read and checked in a local record, goes through the rename loop and
 * reaches the table only by AppendDevicePalette. An export copies the record out, puts a new
 * header before it and hands the whole file to the atomic writer.
 */
#include "console/devices/DevicePalettes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

#include "console/devices/DeviceFileText.h"
#include "platform/AtomicFile.h"

namespace {

constexpr std::size_t HEADER_SIZE = sizeof(DevicePaletteFileHeader);

bool IsPaletteFamily(int32_t family)
{
    return (family >= FAMILY_INTENSITY && family <= FAMILY_EXTRA) || family == PALETTE_ALL_FAMILIES;
}

bool Editable(const ShowObject& show, int index)
{
    return show.palettes && index >= 1 && index < BoundedPaletteCount(show);
}

void Show(const PaletteErrorBox& error, const char* text)
{
    // Calling an empty std::function throws, so a caller that passes no box just gets the return
    // value.
    if (error)
        error(text);
}

// The index of the first record named exactly name, -1 none.
int FindPaletteName(const ShowObject& show, const char* name)
{
    const int count = BoundedPaletteCount(show);
    // The comparison is exact in letter case and stops at the field's size, so a name without a
    // terminator is not read past its field. Record 0 takes part, so an empty name clashes while
    // record 0 has an empty name.
    for (int i = 0; i < count; ++i)
        if (std::strncmp(show.palettes[i].paletteName, name, sizeof show.palettes[i].paletteName) == 0)
            return i;
    return -1;
}

}  // namespace

int BoundedPaletteCount(const ShowObject& show)
{
    if (!show.palettes)
        return 0;
    // The floor of 1 keeps record 0 counted: with a stored count of 0, the next append goes to
    // index 1 and not over record 0.
    return std::clamp<int>(show.paletteCount, 1, MAX_DEVICE_PALETTES);
}

int GetDevicePalette(const ShowObject& show, int index, DevicePaletteRecord& record)
{
    if (!show.palettes || index < 0 || index >= BoundedPaletteCount(show))
        return 0;
    std::memcpy(&record, &show.palettes[index], sizeof record);
    return 1;
}

int AppendDevicePalette(ShowObject& show, const DevicePaletteRecord& record)
{
    if (!show.palettes)
        return -1;
    const int count = BoundedPaletteCount(show);
    if (count >= MAX_DEVICE_PALETTES)
        return -1;
    std::memcpy(&show.palettes[count], &record, sizeof record);
    // Written from the bounded count, which also repairs a bad stored one: a stored -5 reads as 1,
    // the record goes to slot 1 and the count becomes 2.
    show.paletteCount = count + 1;
    MarkShowModified(show);
    return count;
}

int ReplaceDevicePalette(ShowObject& show, int index, const DevicePaletteRecord& record)
{
    if (!Editable(show, index))
        return 0;
    // memmove allows record to be a reference to this very slot of the table, where memcpy would
    // be undefined.
    std::memmove(&show.palettes[index], &record, sizeof record);
    MarkShowModified(show);
    return 1;
}

int RemoveDevicePalette(ShowObject& show, int index)
{
    if (!Editable(show, index))
        return 0;
    const int count = BoundedPaletteCount(show);
    // With 8 records and index 5, 8 - 1 - 5 = 2 records move, 6 and 7 to 5 and 6, and slot 7 is
    // then zeroed. For the last index the size is 0 and nothing moves.
    std::memmove(&show.palettes[index], &show.palettes[index + 1],
                 static_cast<std::size_t>(count - 1 - index) * sizeof(DevicePaletteRecord));
    std::memset(&show.palettes[count - 1], 0, sizeof(DevicePaletteRecord));
    show.paletteCount = count - 1;
    MarkShowModified(show);
    return 1;
}

int BoundedPaletteEntryCount(const DevicePaletteRecord& palette)
{
    return std::clamp<int32_t>(palette.entryCount, 0, PALETTE_RECORD_ENTRIES);
}

bool IsPaletteKind(int kind)
{
    return kind >= 1 && kind < PARAMETER_KINDS;
}

bool IsSixteenBitKind(int kind)
{
    // A kind outside the table is answered before the lookup below, which would read past the
    // table's ends.
    if (kind < 0 || kind >= PARAMETER_KINDS)
        return true;
    return (ParameterKindTable[kind].defaultFlags & (DEVPARAM_16BIT_FINE | DEVPARAM_16BIT_COARSE)) != 0;
}

bool IsSoundDevicePalette(const DevicePaletteRecord& palette)
{
    std::string_view name;
    // The entry count is judged before the loop, which uses it unclamped to index entryKind.
    if (!devicefile::FieldText(palette.paletteName, sizeof palette.paletteName, name) ||
        !IsPaletteFamily(palette.family) || palette.entryCount < 0 || palette.entryCount > PALETTE_RECORD_ENTRIES)
        return false;
    for (int i = 0; i < palette.entryCount; ++i) {
        const int kind = palette.entryKind[i];
        // Kind 0 passes as an unused entry; WriteKindOnDevice skips it when the palette is
        // applied.
        if (kind != 0 && (!IsPaletteKind(kind) || IsSixteenBitKind(kind)))
            return false;
    }
    return true;
}

int WriteKindOnDevice(const LiveDeviceRecord& device, int kind, uint8_t value, uint8_t* frame)
{
    if (!frame || !IsPaletteKind(kind) || device.universe > 1)
        return 0;
    const int count = std::min<int>(device.parameterCount, DEVICE_MAX_PARAMETERS);
    int written = 0;
    for (int j = 0; j < count; ++j) {
        // The loop goes on after a match, so a device with two parameters of one kind gets the
        // value in both. An address of 512 or more is skipped because it would land in the next
        // universe or past the frame.
        if (device.parameters[j].kind != kind || device.addresses[j] >= UNIVERSE_OUTPUTS)
            continue;
        frame[device.universe * UNIVERSE_OUTPUTS + device.addresses[j]] = value;
        ++written;
    }
    return written;
}

int ApplyPaletteToDevice(const DevicePaletteRecord& palette, const LiveDeviceRecord& device, uint8_t* frame)
{
    const int count = BoundedPaletteEntryCount(palette);
    int written = 0;
    for (int i = 0; i < count; ++i)
        written += WriteKindOnDevice(device, palette.entryKind[i], palette.entryValue[i], frame);
    return written;
}

DevicePaletteFileHeader BuildDevicePaletteFileHeader(const char* programVersionText)
{
    return devicefile::BuildHeader<DevicePaletteFileHeader>(DEVICE_PALETTE_FILE_TEXT, programVersionText);
}

bool CheckDevicePaletteFileHeader(const DevicePaletteFileHeader& header, const char* programVersionText)
{
    return devicefile::CheckHeader(header, DEVICE_PALETTE_FILE_TEXT, programVersionText);
}

bool ParseDevicePaletteFile(const void* bytes, std::size_t size, const char* programVersionText,
                            DevicePaletteRecord& out)
{
    // The upper limit also bounds the copy into record below: 348 - 48 leaves at most the record's
    // 300 bytes.
    if (!bytes || size < HEADER_SIZE || size > DEVICE_PALETTE_FILE_SIZE)
        return false;
    DevicePaletteFileHeader header;
    std::memcpy(&header, bytes, HEADER_SIZE);
    if (!CheckDevicePaletteFileHeader(header, programVersionText))
        return false;
    // Zeroed first because a short file fills only the front: 94 bytes hold the header and 46
    // bytes of the record, and the rest stays 0.
    DevicePaletteRecord record{};
    std::memcpy(&record, static_cast<const uint8_t*>(bytes) + HEADER_SIZE, size - HEADER_SIZE);
    if (!IsSoundDevicePalette(record))
        return false;
    const int count = record.entryCount;
    // The check above has held count to 0..64, so these ranges start inside their arrays or are
    // empty.
    std::fill(record.entryKind + count, record.entryKind + PALETTE_RECORD_ENTRIES, 0);
    std::fill(record.entryValue + count, record.entryValue + PALETTE_RECORD_ENTRIES, 0);
    std::fill(record.entryAux + count, record.entryAux + PALETTE_RECORD_ENTRIES, 0);
    std::memset(record.reserved, 0, sizeof record.reserved);
    std::memcpy(&out, &record, sizeof out);
    return true;
}

bool ReadDevicePaletteFile(const std::string& path, const char* programVersionText, DevicePaletteRecord& out)
{
    std::vector<uint8_t> bytes;
    return devicefile::ReadWholeSmallFile(path, DEVICE_PALETTE_FILE_SIZE, bytes) &&
           ParseDevicePaletteFile(bytes.data(), bytes.size(), programVersionText, out);
}

bool WriteDevicePaletteFile(const std::string& path, const DevicePaletteRecord& palette, const char* programVersionText)
{
    DevicePaletteFile file{};
    file.header = BuildDevicePaletteFileHeader(programVersionText);
    std::memcpy(&file.record, &palette, sizeof palette);
    return platform::WriteFileAtomically(path, &file, sizeof file);
}

int ExportDevicePalette(const ShowObject& show, int index, const std::string& path, const char* programVersionText,
                        const PaletteErrorBox& error)
{
    DevicePaletteRecord record;
    // GetDevicePalette does hand out record 0, so the test for index below 1 has to be made here.
    if (index < 1 || !GetDevicePalette(show, index, record)) {
        Show(error, PALETTE_SELECTION_ERROR);
        return 0;
    }
    if (!WriteDevicePaletteFile(path, record, programVersionText)) {
        Show(error, PALETTE_WRITE_ERROR);
        return 0;
    }
    return 1;
}

int ImportDevicePaletteRecord(ShowObject& show, DevicePaletteRecord& record, const PaletteRenamePrompt& prompt,
                              const PaletteErrorBox& error)
{
    // This function can be called without the file reader's checks, and the name is printed with
    // %s below, so the terminator is forced.
    record.paletteName[sizeof record.paletteName - 1] = 0;
    // Each answer is searched for again, since the new name may clash as well. The search sees the
    // name as cut to the field, which is the form that gets stored.
    for (int clash = FindPaletteName(show, record.paletteName); clash >= 0;
         clash = FindPaletteName(show, record.paletteName)) {
        char message[80];
        std::snprintf(message, sizeof message, PALETTE_NAME_EXISTS, record.paletteName);
        char name[80] = {};
        std::snprintf(name, sizeof name, "%s", record.paletteName);
        if (!prompt || !prompt(PALETTE_RENAME_CAPTION, message, name, sizeof name))
            return 0;
        // The prompt is the caller's code, so the terminator is set again before strlen relies on
        // it.
        name[sizeof name - 1] = 0;
        std::memset(record.paletteName, 0, sizeof record.paletteName);
        // An answer of 40 characters keeps its first 31. The zero fill before this leaves no tail
        // of the old name behind a shorter one.
        std::memcpy(record.paletteName, name, std::min(std::strlen(name), sizeof record.paletteName - 1));
    }
    const int index = AppendDevicePalette(show, record);
    // A successful append gives at least 1, which leaves 0 free to report a cancelled prompt or a
    // failed append.
    if (index < 0) {
        Show(error, PALETTE_CREATE_ERROR);
        return 0;
    }
    return index;
}

int ImportDevicePalette(ShowObject& show, const std::string& path, const char* programVersionText,
                        const PaletteRenamePrompt& prompt, const PaletteErrorBox& error)
{
    DevicePaletteRecord record;
    if (!ReadDevicePaletteFile(path, programVersionText, record)) {
        Show(error, PALETTE_READ_ERROR);
        return -1;
    }
    return ImportDevicePaletteRecord(show, record, prompt, error);
}
