#pragma once
// The frame of a .bvw show file: every section is a 64-byte header followed by its payload, and
// sections are named from one constant table whose index is how the partial open and the record
// counters name a section.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct ShowSectionHeader {
    char name[32];           // section name, NUL-terminated and zero-padded
    uint32_t payloadLength;  // bytes that follow this header
    uint8_t reserved[28];    // always zero on write
};
static_assert(sizeof(ShowSectionHeader) == 64 && offsetof(ShowSectionHeader, payloadLength) == 32);

// Indexes into ShowSectionNames. The five sections of older layouts keep their index but are never
// written or read: the upgrade library converts such files before the console opens them.
enum ShowSectionIndex : int {
    SECTION_BEGIN = 0,
    SECTION_SYS_IDENT = 1,
    SECTION_SETUP_SHOW = 2,
    SECTION_CHANNEL_STATE = 3,
    SECTION_CONNECT_BUFFER = 4,
    SECTION_PATCH = 5,
    SECTION_CUES = 6,
    SECTION_GROUPS = 7,
    SECTION_EFFECTS = 8,
    SECTION_SUBMASTERS = 9,
    SECTION_PARK_LEVELS = 10,
    SECTION_INDEPENDENTS = 11,
    SECTION_DIMMERS_USER_CURVE = 12,
    SECTION_RGB_DATA_OLD = 13,
    SECTION_CHANNEL_TIMES = 14,
    SECTION_MACROS = 15,
    SECTION_NET_COMMANDS = 16,
    SECTION_VIRTUAL_SEQS = 17,
    SECTION_RGB_DATA = 18,
    SECTION_LAYER_CHANNELS = 19,
    SECTION_AUTO_ONLY_CUES = 20,
    SECTION_OSC_MESSAGES = 21,
    SECTION_DMX_DEVICES = 22,
    SECTION_DEVICE_PALETTES = 23,
    SECTION_DEVICE_MOVE_TABLE = 24,
    SECTION_DEVICE_CUES = 25,
    SECTION_DEVICE_PARK_LEVELS = 26,
    SECTION_DEVICES_STATE = 27,
    SECTION_DEVICE_SNAP_TABLE = 28,
    SECTION_DEVICE_SUBMASTERS = 29,
    SECTION_END = 30,
    SECTION_NAME_COUNT = 31,
};

inline constexpr std::array<std::string_view, SECTION_NAME_COUNT> ShowSectionNames = {
    "BEGIN BrevantorShowFile",
    "SysIdent",
    "SetupShow",
    "ChannelState",
    "ConnectBuffer",
    "Patch",
    "Cues",
    "Groups",
    "Effects",
    "SubMasters",
    "ParkLevels",
    "Independents",
    "DimmersUserCurve",
    "RGBData_OLD",
    "ChannelTimes",
    "Macros",
    "NetCommands",
    "VirtualSeqs",
    "RGBData",
    "LayerChannels",
    "AutoOnlyCues",
    "OSCMessages",
    "DmxDevices",
    "DevicePalettes",
    "DeviceMoveTable",
    "DeviceCues",
    "DeviceParkLevels",
    "DevicesState",
    "DeviceSnapTable",
    "DeviceSubMasters",
    "END BrevantorShowFile",
};

// The 26 sections of the current layout, in the one order every file holds them.
inline constexpr std::array<ShowSectionIndex, 26> ShowFileSectionOrder = {
    SECTION_BEGIN,
    SECTION_SYS_IDENT,
    SECTION_SETUP_SHOW,
    SECTION_CHANNEL_STATE,
    SECTION_CONNECT_BUFFER,
    SECTION_PATCH,
    SECTION_CUES,
    SECTION_GROUPS,
    SECTION_EFFECTS,
    SECTION_SUBMASTERS,
    SECTION_PARK_LEVELS,
    SECTION_INDEPENDENTS,
    SECTION_DIMMERS_USER_CURVE,
    SECTION_MACROS,
    SECTION_VIRTUAL_SEQS,
    SECTION_LAYER_CHANNELS,
    SECTION_OSC_MESSAGES,
    SECTION_DMX_DEVICES,
    SECTION_DEVICE_PALETTES,
    SECTION_DEVICE_MOVE_TABLE,
    SECTION_DEVICE_CUES,
    SECTION_DEVICE_PARK_LEVELS,
    SECTION_DEVICES_STATE,
    SECTION_DEVICE_SNAP_TABLE,
    SECTION_DEVICE_SUBMASTERS,
    SECTION_END,
};

// A header whose name field equals the given section name exactly (case-sensitive, and the name
// must end inside the field: an unterminated name never matches).
bool HeaderNameIs(const ShowSectionHeader& header, std::string_view name);

ShowSectionHeader MakeSectionHeader(ShowSectionIndex index, uint32_t payloadLength);
