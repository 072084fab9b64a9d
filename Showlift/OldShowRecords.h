#pragma once
// The records of older show layouts, as the upgrade chain reads and writes them. The current
// records are the console's (console/records); these are only the forms that came before.
// Every layout is little-endian and fixed; the converters work on bytes, so these structs are
// here to pin the offsets they use.
#include <cstddef>
#include <cstdint>

#include "console/records/ShowRecords.h"

namespace showlift {

inline constexpr int OLD_CUE_ENTRIES = 4;

// A cue up to "2.0.2.9" (4688 bytes).
struct CueRecord4688 {
    float number;
    uint8_t levels[512];
    int16_t times[4][512];  // in, out, in-delay, out-delay
    char text[26];
    int16_t values[5];
    float value4648;
    uint8_t value4652;
    uint8_t zero4653;
    uint8_t block4654[16];
    uint8_t block4670[16];
    uint8_t zero4686[2];
};
static_assert(sizeof(CueRecord4688) == 4688 && offsetof(CueRecord4688, text) == 4612 &&
              offsetof(CueRecord4688, values) == 4638 && offsetof(CueRecord4688, value4648) == 4648 &&
              offsetof(CueRecord4688, value4652) == 4652 && offsetof(CueRecord4688, block4654) == 4654 &&
              offsetof(CueRecord4688, block4670) == 4670);

struct OldCueEntry {
    int16_t first;
    int16_t second;
};
static_assert(sizeof(OldCueEntry) == 4);

// A cue from "2.0.3.5" to "2.0.4.3" (4764 bytes).
struct CueRecord4764 {
    float number;
    uint8_t levels[512];
    int16_t times[4][512];
    char text[26];
    int16_t values[5];
    float value4648;
    int16_t value4652;
    uint8_t blocks[4][16];  // at 4654, 4670, 4686, 4702
    int16_t reserved4718;
    int32_t value4720;
    uint8_t block4724[16];
    int32_t value4740;
    uint32_t entryCount;
    OldCueEntry entries[OLD_CUE_ENTRIES];
};
static_assert(sizeof(CueRecord4764) == 4764 && offsetof(CueRecord4764, value4652) == 4652 &&
              offsetof(CueRecord4764, blocks) == 4654 && offsetof(CueRecord4764, reserved4718) == 4718 &&
              offsetof(CueRecord4764, value4720) == 4720 && offsetof(CueRecord4764, block4724) == 4724 &&
              offsetof(CueRecord4764, value4740) == 4740 && offsetof(CueRecord4764, entryCount) == 4744 &&
              offsetof(CueRecord4764, entries) == 4748);

// A cue of "2.0.4.5" (9632 bytes): the time groups folded in, four bytes short of the current cue.
struct CueRecord9632 {
    float number;
    uint8_t levels[512];
    int16_t times[4][512];
    uint8_t timeGroupOf[512];
    uint8_t timeGroupCount;
    uint8_t zero5125;
    TimeGroup timeGroups[CUE_TIME_GROUPS];
    char text[26];
    int16_t values[5];
    uint8_t zero9514[2];
    float value9516;
    int16_t value9520;
    uint8_t blocks[4][16];  // at 9522, 9538, 9554, 9570
    uint8_t zero9586[2];
    int32_t value9588;
    uint8_t block9592[16];
    int32_t value9608;
    uint32_t entryCount;
    OldCueEntry entries[OLD_CUE_ENTRIES];
};
static_assert(sizeof(CueRecord9632) == 9632 && offsetof(CueRecord9632, timeGroupOf) == 4612 &&
              offsetof(CueRecord9632, timeGroupCount) == 5124 && offsetof(CueRecord9632, timeGroups) == 5126 &&
              offsetof(CueRecord9632, text) == 9478 && offsetof(CueRecord9632, values) == 9504 &&
              offsetof(CueRecord9632, value9516) == 9516 && offsetof(CueRecord9632, value9520) == 9520 &&
              offsetof(CueRecord9632, blocks) == 9522 && offsetof(CueRecord9632, value9588) == 9588 &&
              offsetof(CueRecord9632, block9592) == 9592 && offsetof(CueRecord9632, value9608) == 9608 &&
              offsetof(CueRecord9632, entryCount) == 9612 && offsetof(CueRecord9632, entries) == 9616);

// A submaster slot and page up to "2.0.2.9" (530 and 4258 bytes).
struct SubMasterSlot530 {
    char text[9];
    uint8_t levels[512];
    uint8_t value521;
    uint8_t value522;
    uint8_t zero523;
    int16_t values[3];  // at 524, 526, 528
};
static_assert(sizeof(SubMasterSlot530) == 530 && offsetof(SubMasterSlot530, value521) == 521 &&
              offsetof(SubMasterSlot530, values) == 524);
struct SubMasterPage4258 {
    char name[18];
    SubMasterSlot530 slots[8];
};
static_assert(sizeof(SubMasterPage4258) == 4258 && offsetof(SubMasterPage4258, slots) == 18);

// An auto-only cue of "2.0.3.5" (152 bytes) and from "2.0.4.1" on (168 bytes).
struct AutoOnlyCue152 {
    float number;
    char text[26];
    int16_t value30;
    int16_t value32;
    int16_t zero34;
    float value36;
    int16_t value40;
    uint8_t blocks[4][16];  // at 42, 58, 74, 90
    int16_t zero106;
    int32_t value108;
    uint8_t block112[16];
    int32_t value128;
    uint8_t dropped132[20];
};
static_assert(sizeof(AutoOnlyCue152) == 152 && offsetof(AutoOnlyCue152, value30) == 30 &&
              offsetof(AutoOnlyCue152, value36) == 36 && offsetof(AutoOnlyCue152, blocks) == 42 &&
              offsetof(AutoOnlyCue152, value108) == 108 && offsetof(AutoOnlyCue152, block112) == 112 &&
              offsetof(AutoOnlyCue152, value128) == 128);
struct AutoOnlyCue168 {
    float number;
    char text[26];
    int16_t value30;
    int16_t value32;
    int16_t zero34;
    float value36;
    int16_t value40;
    uint8_t blocks[4][16];
    int16_t zero106;
    int32_t value108;
    uint8_t block112[16];
    int32_t value128;
    uint32_t entryCount;
    OldCueEntry entries[OLD_CUE_ENTRIES];
    uint8_t block152[16];
};
static_assert(sizeof(AutoOnlyCue168) == 168 && offsetof(AutoOnlyCue168, entryCount) == 132 &&
              offsetof(AutoOnlyCue168, entries) == 136 && offsetof(AutoOnlyCue168, block152) == 152);

// A channel-time record up to "2.0.4.3" (556 bytes): a group of channels with their own times
// on the step from one cue to the next.
struct ChannelTimeRecord {
    char text[28];  // at most 25 characters and a terminator
    float fromCue;
    float toCue;
    uint8_t members[512];
    int16_t times[4];  // at 548, 550, 552, 554
};
static_assert(sizeof(ChannelTimeRecord) == 556 && offsetof(ChannelTimeRecord, fromCue) == 28 &&
              offsetof(ChannelTimeRecord, toCue) == 32 && offsetof(ChannelTimeRecord, members) == 36 &&
              offsetof(ChannelTimeRecord, times) == 548);
inline constexpr std::size_t CHANNEL_TIME_TEXT_MAX = 25;

// The show settings up to "2.0.4.5" (1700 bytes); the fields the upgrade touches.
inline constexpr std::size_t SETUP_SHOW_1700 = 1700;
inline constexpr std::size_t SETUP_TEXT_SIZE = 264;
inline constexpr std::size_t SETUP_TEXT1 = 44;
inline constexpr std::size_t SETUP_TEXT1_NUMBER = 308;
inline constexpr std::size_t SETUP_TEXT2 = 312;
inline constexpr std::size_t SETUP_TEXT2_NUMBER = 576;

// A patch entry up to "2.0.4.5": console channel and two bytes; 512 of them.
struct PatchEntry4 {
    int16_t channel;
    uint8_t maxLevel;
    uint8_t curve;
};
static_assert(sizeof(PatchEntry4) == 4);
inline constexpr int OLD_PATCH_ENTRIES = 512;

inline constexpr std::size_t INDEPENDENTS_2128 = 2128;
inline constexpr std::size_t INDEPENDENTS_4256 = 4256;
inline constexpr std::size_t LAYER_CHANNELS_PAYLOAD = 4 + 128 * 64;
inline constexpr std::size_t DEVICE_CUE_9268 = 9268;
inline constexpr std::size_t OLD_EFFECT_SIZE = 1106;
inline constexpr std::size_t RGB_RECORD_SIZE = 556;
inline constexpr std::size_t RGB_OLD_BLOCK = 516;
inline constexpr std::size_t NET_COMMANDS_BYTES = 64 * 272;
inline constexpr std::size_t MACROS_BYTES = 64 * 548;

// Old folder files: Setup.bin parts.
inline constexpr std::size_t FOLDER_SETUP_HEAD = 40;
inline constexpr std::size_t FOLDER_SETUP_STATES = 512;
inline constexpr std::size_t FOLDER_SETUP_BLOCK = 1616;
inline constexpr std::size_t FOLDER_SETUP_CONNECT = 384;
inline constexpr std::size_t FOLDER_SETUP_FULL = 2552;
inline constexpr std::size_t FOLDER_EXTENSIONS_FULL = 3412;

}  // namespace showlift
