#pragma once
// The Darudeza Zudi's map of its 40 buttons and 10 faders to DMX channels, as its poll reply
// carries it, the settings packet writes it back and the playback data file holds it: 101 bytes,
// words little-endian, no header, no padding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fleetscope/records/RecordBytes.h"
#include "nodemanager/NodeProtocol.h"

namespace fleetscope {

inline constexpr std::size_t WING_BUTTONS = 40;
inline constexpr std::size_t WING_FADERS = 10;
inline constexpr std::size_t WING_CHANNEL_ENTRIES = WING_BUTTONS + WING_FADERS;

// An entry's channel less 1 (0 to 511); a button's bit 15 makes it toggle (clear: flash). The bits
// between are written 0 and ignored when read. A wing reports an entry without a channel as 0 or
// 0xFFFF.
inline constexpr uint16_t WING_CHANNEL_MASK = 0x01FF;
inline constexpr uint16_t WING_TOGGLE_BIT = 0x8000;
inline constexpr unsigned WING_CHANNEL_MAX = 512;

struct WingPlaybackData {
    uint8_t universe = 0;  // Art-Net subnet in the high nibble, universe in the low nibble
    std::array<LittleEndianWord, WING_BUTTONS> buttons{};
    std::array<LittleEndianWord, WING_FADERS> faders{};
};
static_assert(sizeof(WingPlaybackData) == nodemanager::WING_SETTINGS_LENGTH && alignof(WingPlaybackData) == 1);
static_assert(offsetof(WingPlaybackData, universe) == 0 && offsetof(WingPlaybackData, buttons) == 1);
static_assert(offsetof(WingPlaybackData, faders) == 81);

using WingPlaybackBytes = std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH>;

// As received: every bit kept, so that a verification compares what the wing reported.
WingPlaybackData WingPlaybackFromBytes(const WingPlaybackBytes& bytes);
WingPlaybackBytes BytesOfWingPlayback(const WingPlaybackData& data);
bool SameBytes(const WingPlaybackData& a, const WingPlaybackData& b);

// The channel an entry shows: (entry AND 0x1FF) + 1, so 0xFFFF shows 512 and 0 shows 1.
unsigned DisplayedChannel(uint16_t entry);
bool IsToggle(uint16_t buttonEntry);
// Entries as written: channel 1 to 512 (others give nothing: the caller refuses them first).
uint16_t ButtonEntry(unsigned channel, bool toggle);
uint16_t FaderEntry(unsigned channel);

// A channel entry as the collection reads it (trailing white space removed, then as strtol reads
// it): its channel when 1 to 512, nothing otherwise.
std::optional<unsigned> ReadChannelEntry(std::string_view text);

// Auto Fill's channels: faders 1 to 10 on channels 1 to 10, buttons 1 to 40 on 11 to 50, all
// flash; the universe byte stays.
void AutoFillChannels(WingPlaybackData& data);
// The default map: universe 0 and Auto Fill's channels.
WingPlaybackData DefaultWingMap();
// A wing reporting every button as 0 or 0xFFFF has no map of its own yet.
bool HasNoButtonMap(const WingPlaybackData& data);

// "[%d] " with the channel for every ordered pair of two different entries among the 50 (buttons
// first, then faders) on the same channel: a channel used twice stands twice. Empty without
// duplicates.
std::string FindDuplicateChannels(const WingPlaybackData& data);

// ---- The playback data file ---------------------------------------------------------------------

inline constexpr const char* WING_PLAYBACK_FILE_NAME = "Wing_Config.bin";

// The file's 101 bytes: the entries with their unused bits written 0.
WingPlaybackBytes ExportPlaybackBytes(const WingPlaybackData& data);
// A file's content: its first 101 bytes when its length is a whole, non-zero multiple of 101.
bool ImportPlaybackBytes(const uint8_t* data, std::size_t length, WingPlaybackData& out);

// out is left as it was unless a whole first record was read.
RecordFileRead ReadWingPlaybackFile(const std::string& path, WingPlaybackData& out);
bool WriteWingPlaybackFile(const std::string& path, const WingPlaybackData& data);

}  // namespace fleetscope
