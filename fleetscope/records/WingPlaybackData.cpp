/*
 * Converts the wing's channel map between its struct, its 101 raw bytes and its file, and works on
 * the entries in between. The struct has the same layout as the bytes, so conversions are plain
 * copies. Entries are built and read through the mask and toggle helpers, on which Auto Fill and
 * the duplicate search rest. Saving goes through ExportPlaybackBytes, which clears unused bits,
 * whereas loading keeps the bits as they stand in the file.
 */
#include "fleetscope/records/WingPlaybackData.h"

#include "fleetscope/records/AddressFields.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace fleetscope {

// The memcpy and memcmp calls below treat the struct as raw bytes, which is defined only for a
// trivially copyable type.
static_assert(std::is_trivially_copyable_v<WingPlaybackData>);

WingPlaybackData WingPlaybackFromBytes(const WingPlaybackBytes& bytes)
{
    WingPlaybackData data;
    std::memcpy(&data, bytes.data(), sizeof data);
    return data;
}

WingPlaybackBytes BytesOfWingPlayback(const WingPlaybackData& data)
{
    WingPlaybackBytes bytes{};
    std::memcpy(bytes.data(), &data, sizeof data);
    return bytes;
}

bool SameBytes(const WingPlaybackData& a, const WingPlaybackData& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

unsigned DisplayedChannel(uint16_t entry)
{
    return (entry & WING_CHANNEL_MASK) + 1u;
}

bool IsToggle(uint16_t buttonEntry)
{
    return (buttonEntry & WING_TOGGLE_BIT) != 0;
}

uint16_t ButtonEntry(unsigned channel, bool toggle)
{
    // Channel 6 as a toggle is 5 with bit 15 set, 0x8005.
    return static_cast<uint16_t>(FaderEntry(channel) | (toggle ? WING_TOGGLE_BIT : 0));
}

uint16_t FaderEntry(unsigned channel)
{
    // The mask hides a channel out of range: 0 would wrap to 511 and show as 512, 513 would become
    // 0 and show as 1.
    return static_cast<uint16_t>((channel - 1u) & WING_CHANNEL_MASK);
}

std::optional<unsigned> ReadChannelEntry(std::string_view text)
{
    // The range is tested on the 64-bit value before narrowing, so 65537 is refused and not cut
    // down to 1.
    const int64_t channel = ReadEntryNumber(text);
    if (channel < 1 || channel > WING_CHANNEL_MAX)
        return std::nullopt;
    return static_cast<unsigned>(channel);
}

void AutoFillChannels(WingPlaybackData& data)
{
    for (std::size_t i = 0; i < WING_FADERS; ++i)
        data.faders[i].Set(FaderEntry(static_cast<unsigned>(i + 1)));
    for (std::size_t i = 0; i < WING_BUTTONS; ++i)
        data.buttons[i].Set(ButtonEntry(static_cast<unsigned>(WING_FADERS + i + 1), false));
}

WingPlaybackData DefaultWingMap()
{
    WingPlaybackData data;
    AutoFillChannels(data);
    return data;
}

bool HasNoButtonMap(const WingPlaybackData& data)
{
    // Zeros and 0xFFFF may be mixed. A single other value, even 0x8000, counts as a map.
    for (const LittleEndianWord& button : data.buttons) {
        if (button.Value() != 0 && button.Value() != 0xFFFF)
            return false;
    }
    return true;
}

namespace {

unsigned ChannelOfEntry(const WingPlaybackData& data, std::size_t i)
{
    return DisplayedChannel(i < WING_BUTTONS ? data.buttons[i].Value() : data.faders[i - WING_BUTTONS].Value());
}

}  // namespace

std::string FindDuplicateChannels(const WingPlaybackData& data)
{
    std::string list;
    for (std::size_t i = 0; i < WING_CHANNEL_ENTRIES; ++i) {
        // Starts at 0 rather than i + 1 so that both orders of a pair are found: three entries on
        // one channel give six items.
        for (std::size_t j = 0; j < WING_CHANNEL_ENTRIES; ++j) {
            if (i != j && ChannelOfEntry(data, i) == ChannelOfEntry(data, j)) {
                char item[16];
                std::snprintf(item, sizeof item, "[%u] ", ChannelOfEntry(data, i));
                list += item;
            }
        }
    }
    return list;
}

WingPlaybackBytes ExportPlaybackBytes(const WingPlaybackData& data)
{
    // Works on a copy, so the caller's map keeps the bits that the file drops. A button of 0xFFFF
    // is written as 0x81FF, a fader as 0x01FF.
    WingPlaybackData clean = data;
    for (LittleEndianWord& button : clean.buttons)
        button.Set(static_cast<uint16_t>(button.Value() & (WING_CHANNEL_MASK | WING_TOGGLE_BIT)));
    for (LittleEndianWord& fader : clean.faders)
        fader.Set(static_cast<uint16_t>(fader.Value() & WING_CHANNEL_MASK));
    return BytesOfWingPlayback(clean);
}

bool ImportPlaybackBytes(const uint8_t* data, std::size_t length, WingPlaybackData& out)
{
    // Tested before the copy, so a refused length leaves out unchanged.
    if (length == 0 || length % sizeof out != 0)
        return false;
    std::memcpy(&out, data, sizeof out);
    return true;
}

RecordFileRead ReadWingPlaybackFile(const std::string& path, WingPlaybackData& out)
{
    return ReadFirstRecord(path, &out, sizeof out);
}

bool WriteWingPlaybackFile(const std::string& path, const WingPlaybackData& data)
{
    const WingPlaybackBytes bytes = ExportPlaybackBytes(data);
    return WriteRecordFile(path, bytes.data(), bytes.size());
}

}  // namespace fleetscope
