/*
 * Lays a repeatable pseudo-random pattern over whole records, then puts ordered numbers and short
 * texts over the fields that need them, and last sets the table's count where it has one. One seed
 * runs through all the tables, so the same build fills the same bytes each time. The show must
 * already have its table areas attached, because the filling writes straight through its table
 * pointers. The size constant at the end adds up the headers, counts and records of such a show's
 * file, so a change to a record or a capacity changes it too.
 */
#pragma once
// A show with every table at its capacity: what the full-show tests write and read back and what
// the save and load benchmark measures. Needs no test framework.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/records/ShowObject.h"
#include "platform/TextCodec.h"

namespace showfile_test {

// A cheap deterministic byte pattern, different for every table and record.
inline void FillPattern(void* data, std::size_t size, uint32_t seed)
{
    auto* bytes = static_cast<uint8_t*>(data);
    // An xorshift generator whose arithmetic wraps at 32 bits. The + 1 keeps seed 0 from starting
    // at state 0, which the shifts could never leave. Seed 0 starts at 1, the three shifts make
    // 0x42021, and the first byte is its low one, 0x21.
    uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<uint8_t>(x);
    }
}

// N comes from the array itself, so the copy is bounded by the real field; a plain pointer does
// not compile here.
template <std::size_t N> inline void SetText(char (&field)[N], const std::string& text)
{
    platform::CopyToField(field, N, text);
}

// Every table at its capacity, every record different, every text ending inside its field as the
// console writes it; device cue and cue numbers ascending.
inline void FillToCapacity(ShowObject& show)
{
    // Goes up by one with each record or block filled, across all tables. A table added in the
    // middle therefore changes the bytes of everything filled after it.
    uint32_t seed = 1;
    for (int i = 0; i < MAX_CUES; ++i) {
        CueRecord& cue = show.cues.load()[i];
        // The pattern covers the whole record, so it must come before the number and the texts, or
        // it would wipe them out.
        FillPattern(&cue, sizeof cue, seed++);
        // Pattern bytes read as a float could be out of order or not a number at all; the index
        // gives 0, 1, 2 and so on.
        cue.number = static_cast<float>(i);
        SetText(cue.text, "Cue " + std::to_string(i));
        for (TimeGroup& group : cue.timeGroups)
            SetText(group.name, "TG");
    }
    show.cueCount.store(MAX_CUES);
    for (int i = 0; i < MAX_GROUPS; ++i) {
        FillPattern(&show.groups[i], sizeof(GroupRecord), seed++);
        SetText(show.groups[i].name, "Group " + std::to_string(i));
    }
    show.groupCount = MAX_GROUPS;
    for (int i = 0; i < MAX_EFFECTS; ++i) {
        FillPattern(&show.effects[i], sizeof(EffectRecord), seed++);
        SetText(show.effects[i].name, "Fx" + std::to_string(i));
    }
    show.effectCount.store(MAX_EFFECTS);
    for (int i = 0; i < MAX_SUBMASTER_PAGES; ++i) {
        SubMasterPage& page = show.subMasterPages[i];
        FillPattern(&page, sizeof page, seed++);
        SetText(page.name, "Page " + std::to_string(i));
        for (SubMasterSlot& slot : page.slots)
            SetText(slot.name, "Slot");
    }
    show.subMasterPageCount = MAX_SUBMASTER_PAGES;
    // No count is set for the independents, nor below for the macros, the devices and the device
    // submasters; the other record tables get theirs after their loop.
    for (int i = 0; i < MAX_INDEPENDENTS; ++i) {
        FillPattern(&show.independents[i], sizeof(IndependentRecord), seed++);
        SetText(show.independents[i].name, "Ind");
    }
    for (int i = 0; i < MAX_MACROS; ++i) {
        FillPattern(&show.macros[i], sizeof(MacroRecord), seed++);
        SetText(show.macros[i].name, "Macro");
        SetText(show.macros[i].text, "#GO\r\n#PAUSE");
    }
    for (int i = 0; i < MAX_VIRTUAL_SEQS; ++i) {
        FillPattern(&show.virtualSeqs[i], sizeof(VirtualSeqRecord), seed++);
        SetText(show.virtualSeqs[i].name, "Seq");
    }
    show.virtualSeqCount.store(MAX_VIRTUAL_SEQS);
    for (int i = 0; i < MAX_LAYER_CELLS; ++i) {
        FillPattern(&show.layerCells[i], sizeof(LayerCell), seed++);
        SetText(show.layerCells[i].label, "001");
    }
    show.layerCellCount = MAX_LAYER_CELLS;
    for (int i = 0; i < MAX_OSC_MESSAGES; ++i) {
        FillPattern(&show.oscMessages[i], sizeof(OscMessageRecord), seed++);
        SetText(show.oscMessages[i].name, "Osc");
    }
    show.oscMessageCount = MAX_OSC_MESSAGES;
    for (int i = 0; i < MAX_SHOW_DEVICES; ++i) {
        ShowDeviceRecord& device = show.devices[i];
        FillPattern(&device, sizeof device, seed++);
        // Channels count from 1 and slots from 0: slot 0 holds channel 1, slot 4 channel 5.
        device.channel = i + 1;
        SetText(device.deviceTemplate.manufacturer, "Maker");
        SetText(device.deviceTemplate.model, "Spot");
        // Names sit two levels deep in the template, and the pattern has run over all of them, so
        // each parameter and each of its sub-function names needs its own text.
        for (DeviceParameterRecord& parameter : device.deviceTemplate.parameters) {
            SetText(parameter.name, "Pan");
            for (auto& name : parameter.subFunctionNames)
                SetText(name, "Open");
        }
    }
    for (int i = 0; i < MAX_DEVICE_PALETTES; ++i) {
        FillPattern(&show.palettes[i], sizeof(DevicePaletteRecord), seed++);
        SetText(show.palettes[i].paletteName, "Palette");
    }
    show.paletteCount = MAX_DEVICE_PALETTES;
    for (int i = 0; i < MAX_MOVE_TABLES; ++i) {
        FillPattern(&show.moveTables[i], sizeof(MoveTableRecord), seed++);
        SetText(show.moveTables[i].name, "Circle");
    }
    show.moveTableCount = MAX_MOVE_TABLES;
    for (int i = 0; i < MAX_DEVICE_CUES; ++i) {
        // The device cues are reached through a loaded pointer, as the cues are, and get the same
        // ascending numbers from 0.
        DeviceCueRecord& cue = show.deviceCues.load()[i];
        FillPattern(&cue, sizeof cue, seed++);
        cue.number = static_cast<float>(i);
        SetText(cue.name, "DevCue");
    }
    show.deviceCueCount.store(MAX_DEVICE_CUES);
    for (int i = 0; i < MAX_DEVICE_SNAPS; ++i) {
        FillPattern(&show.snaps[i], sizeof(DeviceSnapRecord), seed++);
        SetText(show.snaps[i].name, "Snap");
    }
    show.snapCount = MAX_DEVICE_SNAPS;
    for (int i = 0; i < MAX_DEVICE_SUBMASTERS; ++i) {
        FillPattern(&show.deviceSubMasters[i], sizeof(DeviceSubMasterEntry), seed++);
        // The name belongs to the snap held inside the entry, not to the entry itself.
        SetText(show.deviceSubMasters[i].snap.name, "Snap");
    }
    FillPattern(show.patch, sizeof(PatchEntry) * PATCH_ENTRY_COUNT, seed++);
    // Only the user curve is filled; the other curves stay as the show had them.
    FillPattern(&show.curves[USER_DIMMER_CURVE], sizeof(DimmerCurveTable), seed++);
    // This size and the three below come from the members themselves, which holds only while they
    // are arrays: for a pointer, sizeof would give the size of the pointer and leave most of the
    // table unfilled.
    FillPattern(show.parkLevels, sizeof show.parkLevels, seed++);
    FillPattern(show.deviceParkLevels, sizeof show.deviceParkLevels, seed++);
    FillPattern(show.devicesState, sizeof show.devicesState, seed++);
    FillPattern(show.connectBlock, sizeof show.connectBlock, seed++);
    // Each state gets the same value, 0x1 | 0x4 = 5, instead of pattern bytes.
    for (int32_t& state : show.channelStates)
        state = 0x1 | 0x4;
    // The one setup field written here; the rest of the setup keeps what the show had before the
    // call.
    show.setup.autorunWord = AUTORUN_ENABLED;
}

// Byte size of a show file holding every table at capacity.
inline constexpr uint64_t FULL_SHOW_FILE_BYTES =
    26ull * 64 + sizeof(SysIdent) + sizeof(SetupShow) + 2048 + 384 + 8192 + 4 + uint64_t{MAX_CUES} * sizeof(CueRecord) +
    4 + uint64_t{MAX_GROUPS} * sizeof(GroupRecord) + 4 + uint64_t{MAX_EFFECTS} * sizeof(EffectRecord) + 4 +
    uint64_t{MAX_SUBMASTER_PAGES} * sizeof(SubMasterPage) + 512 + 4256 + 256 + 35072 + 4 +
    uint64_t{MAX_VIRTUAL_SEQS} * sizeof(VirtualSeqRecord) + 8196 + 4 +
    uint64_t{MAX_OSC_MESSAGES} * sizeof(OscMessageRecord) + 4 + uint64_t{MAX_SHOW_DEVICES} * sizeof(ShowDeviceRecord) +
    4 + uint64_t{MAX_DEVICE_PALETTES} * sizeof(DevicePaletteRecord) + 4 +
    uint64_t{MAX_MOVE_TABLES} * sizeof(MoveTableRecord) + 4 + uint64_t{MAX_DEVICE_CUES} * sizeof(DeviceCueRecord) +
    1024 + 4096 + 4 + uint64_t{MAX_DEVICE_SNAPS} * sizeof(DeviceSnapRecord) + 4 +
    uint64_t{MAX_DEVICE_SUBMASTERS} * sizeof(DeviceSubMasterEntry);

}  // namespace showfile_test
