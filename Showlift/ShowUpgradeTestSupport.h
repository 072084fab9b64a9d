/*
 * Builds show files and old show folders byte by byte and takes show files apart again for tests.
 * For files, LayoutOfIndex leads from a version index to a layout, MakeShowBytes turns that layout
 * and a ShowSpec into bytes, and WriteShowFile stores them. On the way back WalkShow splits bytes
 * by their headers, and ExpectWalksAs and SectionPayload work on its list. PatternByte fills both
 * kinds of fixture and depends on its arguments alone, so a test can recompute a filler byte.
 * MakeOldFolder does not use the layouts; it has its own file names and sizes.
 */
#pragma once
// Test support for the upgrade chain, written from the layout tables alone (not from the
// converters): every file version's sections as data, a writer that makes a show file from a
// layout with counts and a byte pattern, a walker that reads back names and header lengths, and
// old show folders of three eras. Nothing binary is committed: every fixture is made here.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Showlift/ShowliftTestSupport.h"
#include "console/showfile/ShowPaths.h"

namespace upgrade_test {

using showlift_test::ReadBytes;
using showlift_test::WriteBytes;

// A table's payload is a 4-byte record count followed by that many records, while a block's
// payload is exactly size bytes with no count. Two Cues records of 4688 bytes give 4 + 9376 = 9380
// bytes.
struct LayoutSection {
    std::string name;
    uint32_t size;  // a block's size, or one record's
    bool table;
};

// The values index the vector inside Layout, so a new layout goes before LAYOUT_COUNT and needs an
// entry there.
enum FileLayoutId : int {
    LAYOUT_2029 = 0,  // "2.0.2.5" to "2.0.2.9", as the folder conversion writes it
    LAYOUT_2035,
    LAYOUT_2041,  // also "2.0.4.3"
    LAYOUT_2045,
    LAYOUT_3051,
    LAYOUT_4351,
    LAYOUT_COUNT,
};

// The reference points into a static that is built on the first call, so callers may hold on to
// it. id must be below LAYOUT_COUNT, because the index is not checked.
inline const std::vector<LayoutSection>& Layout(FileLayoutId id)
{
    static const std::vector<std::vector<LayoutSection>> layouts = [] {
        // The opening and closing markers have size 0 and are written as a bare header.
        const LayoutSection begin{"BEGIN BrevantorShowFile", 0, false};
        const LayoutSection end{"END BrevantorShowFile", 0, false};
        std::vector<std::vector<LayoutSection>> all(LAYOUT_COUNT);
        all[LAYOUT_2029] = {begin,
                            {"SysIdent", 372, false},
                            {"SetupShow", 1700, false},
                            {"ChannelState", 512, false},
                            {"ConnectBuffer", 384, false},
                            {"Patch", 2048, false},
                            {"Cues", 4688, true},
                            {"Groups", 1049, true},
                            {"Effects", 1236, true},
                            {"SubMasters", 4258, true},
                            {"ParkLevels", 512, false},
                            {"Independents", 2128, false},
                            {"DimmersUserCurve", 256, false},
                            {"RGBData_OLD", 516, false},
                            {"ChannelTimes", 556, true},
                            {"Macros", 35072, false},
                            {"NetCommands", 17408, false},
                            {"VirtualSeqs", 1228840, true},
                            {"RGBData", 556, true},
                            {"LayerChannels", 8196, false},
                            end};
        // Later layouts copy an earlier one and change entries by position, counted from BEGIN as
        // 0: 6 is Cues, 9 is SubMasters, 11 is Independents. Adding or removing a section in the
        // list above shifts these numbers without a compile error.
        all[LAYOUT_2035] = all[LAYOUT_2029];
        all[LAYOUT_2035][6].size = 4764;
        all[LAYOUT_2035][9].size = 8596;
        all[LAYOUT_2035][11].size = 4256;
        // end() - 1 is the END marker, so the new section lands before it and END stays last.
        all[LAYOUT_2035].insert(all[LAYOUT_2035].end() - 1, {"AutoOnlyCues", 152, true});
        all[LAYOUT_2041] = all[LAYOUT_2035];
        // Position 20 is AutoOnlyCues, which the insert for LAYOUT_2035 put where END had been, so
        // this line depends on that insert.
        all[LAYOUT_2041][20].size = 168;
        all[LAYOUT_2041].insert(all[LAYOUT_2041].end() - 1, {"OSCMessages", 185, true});
        // ChannelTimes and NetCommands are absent here, so the sections behind them move up:
        // Macros is at 14 instead of 15. Positions above 13 do not carry over from the earlier
        // layouts.
        all[LAYOUT_2045] = {begin,
                            {"SysIdent", 372, false},
                            {"SetupShow", 1700, false},
                            {"ChannelState", 512, false},
                            {"ConnectBuffer", 384, false},
                            {"Patch", 2048, false},
                            {"Cues", 9632, true},
                            {"Groups", 1049, true},
                            {"Effects", 1236, true},
                            {"SubMasters", 8596, true},
                            {"ParkLevels", 512, false},
                            {"Independents", 4256, false},
                            {"DimmersUserCurve", 256, false},
                            {"RGBData_OLD", 516, false},
                            {"Macros", 35072, false},
                            {"VirtualSeqs", 1228840, true},
                            {"RGBData", 556, true},
                            {"LayerChannels", 8196, false},
                            {"AutoOnlyCues", 168, true},
                            {"OSCMessages", 185, true},
                            end};
        all[LAYOUT_3051] = all[LAYOUT_2045];
        // In this copy 2 is SetupShow, 5 is Patch and 6 is Cues.
        all[LAYOUT_3051][2].size = 1712;
        all[LAYOUT_3051][5].size = 8192;
        all[LAYOUT_3051][6].size = 9636;
        all[LAYOUT_3051].insert(all[LAYOUT_3051].end() - 1, {{"DmxDevices", 156368, true},
                                                             {"DevicePalettes", 300, true},
                                                             {"DeviceCues", 9268, true},
                                                             {"DeviceParkLevels", 1024, false}});
        // Against LAYOUT_3051, RGBData_OLD, RGBData and AutoOnlyCues are gone, and DeviceMoveTable
        // sits between DevicePalettes and DeviceCues. ChannelState grows from 512 to 2048 bytes
        // and a DeviceCues record from 9268 to 10232.
        all[LAYOUT_4351] = {begin,
                            {"SysIdent", 372, false},
                            {"SetupShow", 1712, false},
                            {"ChannelState", 2048, false},
                            {"ConnectBuffer", 384, false},
                            {"Patch", 8192, false},
                            {"Cues", 9636, true},
                            {"Groups", 1049, true},
                            {"Effects", 1236, true},
                            {"SubMasters", 8596, true},
                            {"ParkLevels", 512, false},
                            {"Independents", 4256, false},
                            {"DimmersUserCurve", 256, false},
                            {"Macros", 35072, false},
                            {"VirtualSeqs", 1228840, true},
                            {"LayerChannels", 8196, false},
                            {"OSCMessages", 185, true},
                            {"DmxDevices", 156368, true},
                            {"DevicePalettes", 300, true},
                            {"DeviceMoveTable", 8248, true},
                            {"DeviceCues", 10232, true},
                            {"DeviceParkLevels", 1024, false},
                            {"DevicesState", 4096, false},
                            {"DeviceSnapTable", 84, true},
                            {"DeviceSubMasters", 136, true},
                            end};
        return all;
    }();
    return layouts[id];
}

// The file layout of a show file version index (15 to 23).
inline FileLayoutId LayoutOfIndex(int index)
{
    switch (index) {
    case 15:
    case 16:
    case 17:
        return LAYOUT_2029;
    case 18:
        return LAYOUT_2035;
    case 19:
    case 20:
        return LAYOUT_2041;
    case 21:
        return LAYOUT_2045;
    case 22:
        return LAYOUT_3051;
    default:
        return LAYOUT_4351;
    }
}

inline const char* const VERSIONS[24] = {
    "1.6.0.0", "1.8.0.0", "1.9.0.0", "1.9.0.1", "1.9.0.2", "1.9.0.3", "1.9.0.5", "1.9.0.7",
    "1.9.0.9", "2.0.0.1", "2.0.0.3", "2.0.0.5", "2.0.0.7", "2.0.0.9", "2.0.2.3", "2.0.2.5",
    "2.0.2.7", "2.0.2.9", "2.0.3.5", "2.0.4.1", "2.0.4.3", "2.0.4.5", "3.0.5.1", "4.3.5.1",
};

using Counts = std::map<std::string, uint32_t>;

// The pattern byte at offset of a section's payload.
inline uint8_t PatternByte(uint8_t seed, std::size_t section, std::size_t offset)
{
    // The sum wraps modulo 256. offset * 7 alone would repeat every 256 bytes, so the last term
    // shifts each further block by 3. With seed 1, section 2 and offset 300 the sum is 1 + 62 +
    // 2100 + 3 = 2166, which becomes 118.
    return static_cast<uint8_t>(seed + section * 31 + offset * 7 + (offset >> 8) * 3);
}

// version goes into the identity and has no effect on the layout, so the caller has to pair it
// with the right FileLayoutId.
struct ShowSpec {
    std::string version = "4.3.5.1";
    std::string name = "Gala";
    uint8_t seed = 1;
    // LayerChannels is a block, but an entry under its name sets the used count at its start.
    Counts counts;  // tables not named hold one record
};

// An entry of 0 stays 0 and gives an empty table, unlike a missing entry.
inline uint32_t CountOf(const ShowSpec& spec, const std::string& name)
{
    const auto it = spec.counts.find(name);
    return it == spec.counts.end() ? 1 : it->second;
}

// A show file of layout with spec's counts, every payload byte from the pattern except the
// identity.
inline std::vector<uint8_t> MakeShowBytes(const std::vector<LayoutSection>& layout, const ShowSpec& spec)
{
    std::vector<uint8_t> bytes;
    for (std::size_t s = 0; s < layout.size(); ++s) {
        const LayoutSection& section = layout[s];
        const uint32_t count = section.table ? CountOf(spec, section.name) : 0;
        // Worked out in 64 bits so that count times size does not wrap. An empty table still has
        // its 4 count bytes.
        const uint64_t length = section.table ? 4 + uint64_t(count) * section.size : section.size;
        // The header starts zeroed because the copied name brings no terminator. The name must fit
        // header.name.
        ShowSectionHeader header{};
        std::memcpy(header.name, section.name.data(), section.name.size());
        header.payloadLength = static_cast<uint32_t>(length);
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof header + length);
        std::memcpy(bytes.data() + at, &header, sizeof header);
        // Taken after the resize, which may move the buffer.
        uint8_t* payload = bytes.data() + at + sizeof header;
        if (section.name == "SysIdent") {
            const SysIdent ident = showlift_test::MakeIdent(SYSIDENT_SHOW, spec.version, spec.name);
            std::memcpy(payload, &ident, sizeof ident);
            continue;
        }
        std::size_t offset = 0;
        if (section.table) {
            std::memcpy(payload, &count, 4);
            offset = 4;
        }
        // A table's first record byte has offset 4, not 0. s is the position in the layout, so the
        // same section gets other bytes in a layout where it sits elsewhere.
        for (; offset < length; ++offset)
            payload[offset] = PatternByte(spec.seed, s, offset);
        // Has to follow the fill, since it overwrites the first 4 pattern bytes. The block stays
        // 8196 bytes whatever the used count is.
        if (section.name == "LayerChannels") {
            const auto it = spec.counts.find("LayerChannels");
            const int32_t used = it == spec.counts.end() ? 3 : static_cast<int32_t>(it->second);
            std::memcpy(payload, &used, 4);
        }
    }
    return bytes;
}

inline void WriteShowFile(const std::string& path, FileLayoutId id, const ShowSpec& spec)
{
    const std::vector<uint8_t> bytes = MakeShowBytes(Layout(id), spec);
    WriteBytes(path, bytes.data(), bytes.size());
}

struct WalkedSection {
    std::string name;
    uint32_t length;
    uint64_t payloadOffset;
};

// The sections of a file as its headers give them; stops at the first header that does not fit.
inline std::vector<WalkedSection> WalkShow(const std::vector<uint8_t>& bytes)
{
    std::vector<WalkedSection> sections;
    uint64_t at = 0;
    while (at + sizeof(ShowSectionHeader) <= bytes.size()) {
        ShowSectionHeader header{};
        std::memcpy(&header, bytes.data() + at, sizeof header);
        // strnlen stops at the field's end, so a name that fills the field needs no terminator.
        const std::string name(header.name, strnlen(header.name, sizeof header.name));
        // Listed before its length is checked, so the last entry may claim more bytes than the
        // file has. SectionPayload tests for that before it copies.
        sections.push_back({name, header.payloadLength, at + sizeof header});
        at += sizeof header + header.payloadLength;
        if (at > bytes.size())
            break;
    }
    return sections;
}

// Checks names, order and header lengths of bytes against layout; counts are read from the file
// and must match the payload length. Returns the tables' counts.
inline Counts ExpectWalksAs(const std::vector<uint8_t>& bytes, FileLayoutId id)
{
    const std::vector<LayoutSection>& layout = Layout(id);
    const std::vector<WalkedSection> walked = WalkShow(bytes);
    Counts counts;
    // ASSERT macros need a void function and this one returns a value. After a wrong section count
    // the loop still compares the part both lists share.
    EXPECT_EQ(walked.size(), layout.size());
    for (std::size_t i = 0; i < std::min(walked.size(), layout.size()); ++i) {
        SCOPED_TRACE(layout[i].name);
        EXPECT_EQ(walked[i].name, layout[i].name);
        if (layout[i].table) {
            uint32_t count = 0;
            std::memcpy(&count, bytes.data() + walked[i].payloadOffset, 4);
            counts[layout[i].name] = count;
            EXPECT_EQ(walked[i].length, 4 + uint64_t(count) * layout[i].size);
        } else {
            EXPECT_EQ(walked[i].length, layout[i].size);
        }
    }
    if (!walked.empty()) {
        const WalkedSection& last = walked.back();
        // Catches both stray bytes after the last section and a payload that is cut off.
        EXPECT_EQ(last.payloadOffset + last.length, bytes.size());
    }
    return counts;
}

// The payload of a named section.
inline std::vector<uint8_t> SectionPayload(const std::vector<uint8_t>& bytes, const std::string& name)
{
    // Copies the first match. The result is empty for an unknown name, for a payload that runs
    // past the end and for a section of length 0.
    for (const WalkedSection& s : WalkShow(bytes))
        if (s.name == name && s.payloadOffset + s.length <= bytes.size())
            return std::vector<uint8_t>(bytes.begin() + s.payloadOffset, bytes.begin() + s.payloadOffset + s.length);
    return {};
}

// ---- Old show folders.

enum FolderEra : int {
    ERA_EARLY,   // only the seven files the conversion needs, 552-byte Setup.bin
    ERA_MIDDLE,  // 2168-byte Setup.bin, short Extensions.bin
    ERA_LATE,    // every file
};

struct FolderSpec {
    FolderEra era = ERA_LATE;
    // Index 14 in VERSIONS, the last one before the range LayoutOfIndex covers.
    std::string version = "2.0.2.3";
    uint8_t seed = 3;
    uint32_t cues = 2;
    uint32_t groups = 1;
    uint32_t effects = 2;
    uint32_t subs = 1;
    uint32_t channelTimes = 1;
    // One sequence record takes 1228840 bytes, so 0 keeps the folder small.
    uint32_t sequences = 0;
};

// salt takes the section's place in PatternByte, so files with different salts differ under one
// seed. A modulo of 0 keeps the full byte range; 101 folds it into 0 to 100, so 200 becomes 99.
inline std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed, std::size_t salt, uint8_t modulo = 0)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        const uint8_t b = PatternByte(seed, salt, i);
        bytes[i] = modulo ? b % modulo : b;
    }
    return bytes;
}

// The count replaces the first 4 pattern bytes afterwards, so modulo does not touch it and a
// record's bytes do not depend on how many records follow.
inline std::vector<uint8_t> Counted(uint32_t count, uint32_t recordSize, uint8_t seed, std::size_t salt,
                                    uint8_t modulo = 0)
{
    std::vector<uint8_t> bytes = Pattern(4 + std::size_t(count) * recordSize, seed, salt, modulo);
    std::memcpy(bytes.data(), &count, 4);
    return bytes;
}

inline void Put(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    WriteBytes(folder + "/" + name, bytes.data(), bytes.size());
}

// An old show folder at folder. Levels are percent (0 to 100) everywhere; cue 0's first channel
// is 50 percent, the mark of the level conversion.
inline void MakeOldFolder(const std::string& folder, const FolderSpec& spec)
{
    std::filesystem::create_directories(folder);
    const SysIdent ident = showlift_test::MakeIdent(SYSIDENT_SHOW_FOLDER, spec.version, "Gala");
    WriteBytes(folder + "/SysIdent.bin", &ident, sizeof ident);
    const std::size_t setupSize = spec.era == ERA_EARLY ? 552 : spec.era == ERA_MIDDLE ? 2168 : 2552;
    Put(folder, "Setup.bin", Pattern(setupSize, spec.seed, 1, 101));
    Put(folder, "Patch.bin", Pattern(2048, spec.seed, 2));
    std::vector<uint8_t> cues = Counted(spec.cues, 4688, spec.seed, 3, 101);
    // Offset 8 is the 4 count bytes plus 4 bytes into cue 0. With no cues the buffer ends after
    // the count, and the write would fall outside it.
    if (spec.cues > 0)
        cues[4 + 4] = 50;
    Put(folder, "Cues.bin", cues);
    Put(folder, "Groups.bin", Counted(spec.groups, 1049, spec.seed, 4, 101));
    // An effect record is 1106 bytes here but 1236 in LAYOUT_2029, so the two cannot be compared
    // byte for byte.
    Put(folder, "Effects.bin", Counted(spec.effects, 1106, spec.seed, 5, 101));
    Put(folder, "Subs.bin", Counted(spec.subs, 4258, spec.seed, 6, 101));
    // Seven files exist at this point; ERA_MIDDLE ends with nine and ERA_LATE with fourteen.
    if (spec.era == ERA_EARLY)
        return;
    Put(folder, "Extensions.bin", Pattern(spec.era == ERA_MIDDLE ? 2000 : 3412, spec.seed, 7));
    Put(folder, "ChTGroups.bin", Counted(spec.channelTimes, 556, spec.seed, 8));
    if (spec.era == ERA_MIDDLE)
        return;
    Put(folder, "Macros.bin", Pattern(35072, spec.seed, 9));
    Put(folder, "NetCmds.bin", Pattern(17408, spec.seed, 10));
    Put(folder, "VSeq.bin", Counted(spec.sequences, 1228840, spec.seed, 11));
    Put(folder, "RGBData.bin", Counted(1, 556, spec.seed, 12));
    std::vector<uint8_t> layer = Pattern(8196, spec.seed, 13);
    const int32_t used = 3;
    std::memcpy(layer.data(), &used, 4);
    Put(folder, "LayerChan.bin", layer);
}

inline std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The sha256 of a file, through the system's tool.
inline std::string Sha256(const std::string& path)
{
    // sha256sum prints the 64 hex digits first and the file name after them. A failed run gives an
    // empty string.
    const auto run = platform::test::RunCapturing({"/usr/bin/sha256sum", path});
    return run.exitCode == 0 ? run.out.substr(0, 64) : std::string();
}

}  // namespace upgrade_test
