#pragma once
// The section writers and readers of a .bvw show file, SeekShowSection, the fixed dimmer curves and
// the identity of a new show.
//
// A show file comes from disks, other consoles and archives, so it is read as outside input: a read
// first walks every section it is going to take and checks its header, its count against the table's
// capacity, its payload length against that count, the device channels and the show name, and only
// then copies anything into the show. A refused file leaves the show in memory as it was.
#include <array>
#include <cstdint>
#include <span>

#include "console/records/DimmerCurves.h"
#include "console/records/ShowObject.h"
#include "console/showfile/SetupFolders.h"
#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowSectionHeader.h"

enum class SectionPayload : uint8_t {
    None,        // BEGIN and END: a header alone
    Block,       // a fixed block copied raw
    Table,       // a uint32 count, then count records back to back
    LayerCells,  // a uint32 count of used cells, then the whole 128-cell table
    Devices,     // a uint32 count, then the used device records in channel order
};

struct ShowSectionLayout {
    ShowSectionIndex index;
    SectionPayload payload;
    uint32_t recordSize;    // Block: the block; tables: one record
    uint32_t capacity;      // tables: the most records the show's table holds
    uint32_t minimumCount;  // tables: records every show has (cue 0, device cue 0)
};

// The 26 sections of the current layout, in file order.
// How a section of a fixed size and a table section are laid out.
namespace show_sections {
constexpr ShowSectionLayout FixedSection(ShowSectionIndex index, uint32_t size)
{
    return {index, size == 0 ? SectionPayload::None : SectionPayload::Block, size, 0, 0};
}

template <class Record>
constexpr ShowSectionLayout TableSection(ShowSectionIndex index, int capacity, uint32_t minimum = 0)
{
    return {index, SectionPayload::Table, sizeof(Record), static_cast<uint32_t>(capacity), minimum};
}
}  // namespace show_sections

inline constexpr std::array<ShowSectionLayout, 26> ShowFileLayout = {{
    show_sections::FixedSection(SECTION_BEGIN, 0),
    show_sections::FixedSection(SECTION_SYS_IDENT, sizeof(SysIdent)),
    show_sections::FixedSection(SECTION_SETUP_SHOW, sizeof(SetupShow)),
    show_sections::FixedSection(SECTION_CHANNEL_STATE, CONSOLE_CHANNELS * sizeof(int32_t)),
    show_sections::FixedSection(SECTION_CONNECT_BUFFER, CONNECT_BLOCK_SIZE),
    show_sections::FixedSection(SECTION_PATCH, PATCH_ENTRY_COUNT * sizeof(PatchEntry)),
    show_sections::TableSection<CueRecord>(SECTION_CUES, MAX_CUES, 1),
    show_sections::TableSection<GroupRecord>(SECTION_GROUPS, MAX_GROUPS),
    show_sections::TableSection<EffectRecord>(SECTION_EFFECTS, MAX_EFFECTS),
    show_sections::TableSection<SubMasterPage>(SECTION_SUBMASTERS, MAX_SUBMASTER_PAGES),
    show_sections::FixedSection(SECTION_PARK_LEVELS, CONSOLE_CHANNELS),
    show_sections::FixedSection(SECTION_INDEPENDENTS, MAX_INDEPENDENTS * sizeof(IndependentRecord)),
    show_sections::FixedSection(SECTION_DIMMERS_USER_CURVE, sizeof(DimmerCurveTable)),
    show_sections::FixedSection(SECTION_MACROS, MAX_MACROS * sizeof(MacroRecord)),
    show_sections::TableSection<VirtualSeqRecord>(SECTION_VIRTUAL_SEQS, MAX_VIRTUAL_SEQS),
    {SECTION_LAYER_CHANNELS, SectionPayload::LayerCells, sizeof(LayerCell), MAX_LAYER_CELLS, 0},
    show_sections::TableSection<OscMessageRecord>(SECTION_OSC_MESSAGES, MAX_OSC_MESSAGES),
    {SECTION_DMX_DEVICES, SectionPayload::Devices, sizeof(ShowDeviceRecord), MAX_SHOW_DEVICES, 0},
    show_sections::TableSection<DevicePaletteRecord>(SECTION_DEVICE_PALETTES, MAX_DEVICE_PALETTES),
    show_sections::TableSection<MoveTableRecord>(SECTION_DEVICE_MOVE_TABLE, MAX_MOVE_TABLES),
    show_sections::TableSection<DeviceCueRecord>(SECTION_DEVICE_CUES, MAX_DEVICE_CUES, 1),
    show_sections::FixedSection(SECTION_DEVICE_PARK_LEVELS, DEVICE_OUTPUTS),
    show_sections::FixedSection(SECTION_DEVICES_STATE, DEVICE_OUTPUTS * sizeof(int32_t)),
    show_sections::TableSection<DeviceSnapRecord>(SECTION_DEVICE_SNAP_TABLE, MAX_DEVICE_SNAPS),
    show_sections::TableSection<DeviceSubMasterEntry>(SECTION_DEVICE_SUBMASTERS, MAX_DEVICE_SUBMASTERS),
    show_sections::FixedSection(SECTION_END, 0),
}};

// The layout of a section of the current layout; null for the older layouts' names.
const ShowSectionLayout* FindShowSectionLayout(int sectionIndex);

// Writes one section (header and payload); 1 when every write succeeded, else 0. A table whose
// pointer is missing or whose count lies outside its capacity is not written.
int WriteShowSection(ShowObject& show, ShowSectionIndex index, const ShowByteSink& sink);
// Writes the 26 sections in their order, stopping at the first that fails; 1/0.
int WriteShowFileSections(ShowObject& show, const ShowByteSink& sink);

// Reads a whole show file from its start into the show; 1/0. Nothing is taken unless every section
// is where the layout puts it and passes its checks.
int ReadShowFileSections(ShowObject& show, ShowFileSource& file);
// Reads the listed sections, each found by name after the BEGIN header; 1/0, all or nothing.
int ReadChosenShowSections(ShowObject& show, ShowFileSource& file, std::span<const ShowSectionIndex> sections);
// Reads the BEGIN and SysIdent sections only; 1/0.
int ReadShowIdentitySections(ShowObject& show, ShowFileSource& file);

// Positions an open show file at the header of the named section and returns 1; 0 when the END
// header comes first or a read fails. Starts from the current position, which is normally just
// after the BEGIN header.
int SeekShowSection(const ShowObject& show, ShowFileSource& file, int sectionIndex);

// Zeroes the show's five curves and writes the four fixed ones; the user curve stays zero until a
// show's own is read into it.
void LoadFixedDimmerCurves(ShowObject& show);
// A new identity: ident, the show object's version text, the show name of folders, and the three
// times set to one reading of the local clock.
void InitSysIdent(ShowObject& show, const SetupFoldersNVX& folders);
// Where the identity's time stamps come from: the local clock, or a fixed clock that a test sets so
// that two saves of one show are byte-identical. Null restores the local clock.
using ShowClockFunction = SystemTime (*)();
void SetShowClock(ShowClockFunction clock);
SystemTime ShowClockNow();
