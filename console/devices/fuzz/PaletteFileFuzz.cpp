// Fuzz target of the palette file reader: the bytes stand as a .dvp file. A palette the reader
// takes is sound (every entry inside the kind table, none 16-bit, zero past its count) and is
// imported into a table that already holds its name; the prompt is asked once and the palette
// applied to a device that has every kind, within the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/devices/DevicePalettes.h"

namespace {

constexpr char FUZZ_VERSION[] = "4.3.5.1";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    DevicePaletteRecord record;
    if (!ParseDevicePaletteFile(data, size, FUZZ_VERSION, record))
        return 0;
    if (!IsSoundDevicePalette(record))
        std::abort();
    for (int i = record.entryCount; i < PALETTE_RECORD_ENTRIES; ++i)
        if (record.entryKind[i] != 0 || record.entryValue[i] != 0 || record.entryAux[i] != 0)
            std::abort();

    static std::vector<DevicePaletteRecord> block(MAX_DEVICE_PALETTES);
    static ShowObject show;
    InitShowObject(&show);
    std::memset(block.data(), 0, 3 * sizeof(DevicePaletteRecord));
    show.palettes = block.data();
    show.paletteCount = 2;
    std::memcpy(block[1].paletteName, record.paletteName, sizeof record.paletteName);
    // The new name differs from the file's in its first byte, one without a letter case, so the
    // prompt is asked once whatever the file's name is.
    const char first = record.paletteName[0] == '\x01' ? '\x02' : '\x01';
    int asked = 0;
    const PaletteRenamePrompt prompt = [&](const char*, const char*, char* name, std::size_t nameSize) {
        if (++asked > 1 || std::strlen(name) >= nameSize)
            std::abort();
        std::snprintf(name, nameSize, "%crenamed", first);
        return true;
    };
    if (ImportDevicePaletteRecord(show, record, prompt, {}) != 2 || asked != 1 || show.paletteCount != 3)
        std::abort();

    static LiveDeviceRecord device;
    device.channel = 1;
    device.universe = 1;
    device.parameterCount = DEVICE_MAX_PARAMETERS;
    for (int j = 0; j < DEVICE_MAX_PARAMETERS; ++j) {
        device.parameters[j].kind = record.entryKind[j];
        device.addresses[j] = static_cast<uint16_t>(448 + j);
    }
    uint8_t frame[DEVICE_OUTPUTS] = {};
    (void)ApplyPaletteToDevice(show.palettes[2], device, frame);
    return 0;
}
