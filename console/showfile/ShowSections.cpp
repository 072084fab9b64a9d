/*
 * Turns the show object into a sequence of named sections and back. Writing looks up a section's
 * layout, finds its memory through MemoryOf and hands header, count and raw records to a sink.
 * Reading runs in two passes: CheckSection walks the file and fills one SectionExtent per section,
 * then TakeSections copies from the recorded offsets into the show, ends the texts and sets the
 * counts. The checks must come first, because the copying step relies on the lengths and counts
 * they have established. The clock used to stamp a new identity is the one piece of state kept
 * outside the show.
 */
#include "console/showfile/ShowSections.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <vector>

#include "console/records/DimmerCurves.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowName.h"
#include "console/showfile/ShowPaths.h"
#include "platform/TextCodec.h"

// Records are copied raw between memory and file, and the file is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t HEADER_SIZE = sizeof(ShowSectionHeader);
// The header goes to the file as the raw struct, so a field added or padded in memory would shift
// all that follows it in a show file. This stops the build instead.
static_assert(HEADER_SIZE == SHOW_SECTION_HEADER_SIZE);

// The layer table is stored at its full size however many cells are used, so its payload length
// does not depend on the count.
constexpr uint32_t LAYER_CELL_TABLE_BYTES = MAX_LAYER_CELLS * sizeof(LayerCell);

}  // namespace

// These four arrays are filled by a raw copy of the layout's recordSize. Were a field smaller than
// the layout says, a read would run over the members behind it; were it larger, its tail would
// keep the old show's values.
static_assert(sizeof(int32_t) * CONSOLE_CHANNELS == sizeof(ShowObject::channelStates));
static_assert(sizeof(int32_t) * DEVICE_OUTPUTS == sizeof(ShowObject::devicesState));
static_assert(DEVICE_OUTPUTS == sizeof(ShowObject::deviceParkLevels));
static_assert(CONSOLE_CHANNELS == sizeof(ShowObject::parkLevels));

// A linear search, because a section's index is not its position in ShowFileLayout. The pointer
// returned points into that constant table and stays valid for the whole run.
const ShowSectionLayout* FindShowSectionLayout(int sectionIndex)
{
    for (const ShowSectionLayout& layout : ShowFileLayout)
        if (layout.index == sectionIndex)
            return &layout;
    return nullptr;
}

bool HeaderNameIs(const ShowSectionHeader& header, std::string_view name)
{
    // The size test keeps the terminator's index inside the field, and the terminator test rejects
    // longer names that merely start alike: "ChannelState2" does not pass for "ChannelState".
    // Bytes behind the terminator are ignored.
    return name.size() < sizeof header.name && std::memcmp(header.name, name.data(), name.size()) == 0 &&
           header.name[name.size()] == '\0';
}

ShowSectionHeader MakeSectionHeader(ShowSectionIndex index, uint32_t payloadLength)
{
    // Zeroing the header supplies the name's terminator, which HeaderNameIs requires, and gives
    // the unused name bytes a fixed value. The name must be shorter than its field, as the copy
    // below does not check it.
    ShowSectionHeader header{};
    const std::string_view name = ShowSectionNames[index];
    std::memcpy(header.name, name.data(), name.size());
    header.payloadLength = payloadLength;
    return header;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Where each section lives in the show object.

struct SectionMemory {
    void* data = nullptr;                         // block or table area; null when not attached
    int32_t* count = nullptr;                     // the table's count, when a plain word
    std::atomic<int32_t>* atomicCount = nullptr;  // the table's count, when the tick reads it
};

// The one place that ties a section index to the show's memory; writers and readers both go
// through it. A section with no case here gets null data, so that writing it fails and ShowCanTake
// refuses to read it, unless it is a bare header. In the braces the second value is a plain count
// and the third an atomic one, hence the nullptr between them.
SectionMemory MemoryOf(ShowObject& show, ShowSectionIndex index)
{
    switch (index) {
    case SECTION_SYS_IDENT:
        return {&show.identity};
    case SECTION_SETUP_SHOW:
        return {&show.setup};
    case SECTION_CHANNEL_STATE:
        return {show.channelStates};
    case SECTION_CONNECT_BUFFER:
        return {show.connectBlock};
    case SECTION_PATCH:
        return {show.patch};
    case SECTION_CUES:
        return {show.cues.load(std::memory_order_relaxed), nullptr, &show.cueCount};
    case SECTION_GROUPS:
        return {show.groups, &show.groupCount};
    case SECTION_EFFECTS:
        return {show.effects, nullptr, &show.effectCount};
    case SECTION_SUBMASTERS:
        return {show.subMasterPages, &show.subMasterPageCount};
    case SECTION_PARK_LEVELS:
        return {show.parkLevels};
    case SECTION_INDEPENDENTS:
        return {show.independents};
    case SECTION_DIMMERS_USER_CURVE:
        // The null test comes before the offset is added: a missing curve table plus an offset
        // would no longer compare equal to null and would pass as attached memory.
        return {show.curves ? show.curves + USER_DIMMER_CURVE : nullptr};
    case SECTION_MACROS:
        return {show.macros};
    case SECTION_VIRTUAL_SEQS:
        return {show.virtualSeqs, nullptr, &show.virtualSeqCount};
    case SECTION_LAYER_CHANNELS:
        return {show.layerCells, &show.layerCellCount};
    case SECTION_OSC_MESSAGES:
        return {show.oscMessages, &show.oscMessageCount};
    case SECTION_DMX_DEVICES:
        return {show.devices};
    case SECTION_DEVICE_PALETTES:
        return {show.palettes, &show.paletteCount};
    case SECTION_DEVICE_MOVE_TABLE:
        return {show.moveTables, &show.moveTableCount};
    case SECTION_DEVICE_CUES:
        return {show.deviceCues.load(std::memory_order_relaxed), nullptr, &show.deviceCueCount};
    case SECTION_DEVICE_PARK_LEVELS:
        return {show.deviceParkLevels};
    case SECTION_DEVICES_STATE:
        return {show.devicesState};
    case SECTION_DEVICE_SNAP_TABLE:
        return {show.snaps, &show.snapCount};
    case SECTION_DEVICE_SUBMASTERS:
        return {show.deviceSubMasters, &show.deviceSubMasterCount};
    default:
        return {};
    }
}

// Blocks have neither kind of count and yield 0.
int32_t CountOf(const SectionMemory& memory)
{
    if (memory.atomicCount)
        return memory.atomicCount->load(std::memory_order_relaxed);
    return memory.count ? *memory.count : 0;
}

void SetCount(const SectionMemory& memory, int32_t count)
{
    // Release order makes the records copied before this store visible to a thread that reads the
    // new count with acquire order. Callers therefore fill the table first and set the count last.
    if (memory.atomicCount)
        memory.atomicCount->store(count, std::memory_order_release);
    else if (memory.count)
        *memory.count = count;
}

// ---------------------------------------------------------------------------------------------
// Writers

bool WriteHeader(const ShowByteSink& sink, ShowSectionIndex index, uint64_t payloadLength)
{
    // The length field has 32 bits. A longer payload is refused rather than cut, since a cut
    // length would send SeekShowSection to the wrong place for the next header.
    if (payloadLength > UINT32_MAX)
        return false;
    const ShowSectionHeader header = MakeSectionHeader(index, static_cast<uint32_t>(payloadLength));
    return sink(&header, sizeof header);
}

bool WriteCount(const ShowByteSink& sink, int32_t count)
{
    const uint32_t word = static_cast<uint32_t>(count);
    return sink(&word, sizeof word);
}

bool WriteBlock(ShowObject& show, const ShowSectionLayout& layout, const ShowByteSink& sink)
{
    const SectionMemory memory = MemoryOf(show, layout.index);
    if (!memory.data)
        return false;
    if (layout.index == SECTION_SETUP_SHOW && layout.recordSize == sizeof(SetupShow)) {
        // A running autorun is never stored, but the show keeps running it: the copy written has
        // the bit cleared. The status clock sets the bit atomically, so the word is read so too.
        SetupShow copy;
        // The record is copied in two pieces around the autorun word, so the plain copy never
        // touches the word that may change meanwhile. With a 4-byte word at offset 8 of a 20-byte
        // record, for example, bytes 0 to 7 and 12 to 19 would be copied here and 8 to 11 loaded
        // atomically.
        constexpr size_t word = offsetof(SetupShow, autorunWord);
        const auto* live = static_cast<const uint8_t*>(memory.data);
        std::memcpy(&copy, live, word);
        std::memcpy(reinterpret_cast<uint8_t*>(&copy) + word + sizeof copy.autorunWord,
                    live + word + sizeof copy.autorunWord, sizeof copy - word - sizeof copy.autorunWord);
        copy.autorunWord = __atomic_load_n(&show.setup.autorunWord, __ATOMIC_ACQUIRE) & ~AUTORUN_RUNNING;
        return WriteHeader(sink, layout.index, layout.recordSize) && sink(&copy, sizeof copy);
    }
    return WriteHeader(sink, layout.index, layout.recordSize) && sink(memory.data, layout.recordSize);
}

bool WriteTable(ShowObject& show, const ShowSectionLayout& layout, const ShowByteSink& sink)
{
    const SectionMemory memory = MemoryOf(show, layout.index);
    // The count is read once and used for the header length, the count word and the records, so
    // the three agree even if the live count changes during the write. The range check keeps the
    // sink from being given memory beyond the table.
    const int32_t count = CountOf(memory);
    if (!memory.data || count < 0 || static_cast<uint32_t>(count) > layout.capacity)
        return false;
    const uint64_t bytes = static_cast<uint64_t>(count) * layout.recordSize;
    // An empty table is still a full section: its payload is the 4-byte count of 0, and no write
    // of zero length is made.
    return WriteHeader(sink, layout.index, sizeof(uint32_t) + bytes) && WriteCount(sink, count) &&
           (bytes == 0 || sink(memory.data, bytes));
}

bool WriteLayerCells(ShowObject& show, const ShowByteSink& sink)
{
    // The count only says how many cells are in use. All MAX_LAYER_CELLS cells are written in any
    // case, which is the length CheckSection expects.
    if (!show.layerCells || show.layerCellCount < 0 || show.layerCellCount > MAX_LAYER_CELLS)
        return false;
    return WriteHeader(sink, SECTION_LAYER_CHANNELS, sizeof(uint32_t) + LAYER_CELL_TABLE_BYTES) &&
           WriteCount(sink, show.layerCellCount) && sink(show.layerCells, LAYER_CELL_TABLE_BYTES);
}

// Only the channels that hold a device are stored, in channel order; each record goes in its own
// write, and on reading each is put back by its channel field.
bool WriteDevices(ShowObject& show, const ShowByteSink& sink)
{
    if (!show.devices)
        return false;
    const ShowDeviceRecord* first = show.devices;
    const ShowDeviceRecord* last = first + MAX_SHOW_DEVICES;
    // The header and the count precede the records, so the used slots are counted in a first pass
    // and written in a second. With devices on channels 2 and 5 only, the count is 2 and the
    // payload is 4 bytes plus two records. Both passes must apply the same test, or the stated
    // length would not match what follows.
    const auto used = std::count_if(first, last, [](const ShowDeviceRecord& d) { return d.channel != 0; });
    if (!WriteHeader(sink, SECTION_DMX_DEVICES, sizeof(uint32_t) + used * sizeof(ShowDeviceRecord)) ||
        !WriteCount(sink, static_cast<int32_t>(used)))
        return false;
    return std::all_of(first, last, [&](const ShowDeviceRecord& d) { return d.channel == 0 || sink(&d, sizeof d); });
}

// ---------------------------------------------------------------------------------------------
// Checking before reading

// Where one section of an open file lies, found and checked before anything is copied.
struct SectionExtent {
    const ShowSectionLayout* layout = nullptr;
    bool present = false;  // false only for a "ChannelState" whose header is another one
    uint64_t payloadOffset = 0;
    uint32_t count = 0;  // tables: the record count of the file
};

bool ReadUint32At(const ShowFileSource& file, uint64_t offset, uint32_t& value)
{
    return file.ReadAt(offset, &value, sizeof value);
}

// The identity is checked whole before it is taken: its show name may become a path (the
// previous-session copy is renamed after it), so it must end inside its field and pass the
// show-name rules.
bool IdentityIsUsable(const ShowFileSource& file, uint64_t offset)
{
    SysIdent identity;
    if (!file.ReadAt(offset, &identity, sizeof identity))
        return false;
    // The terminator is looked for in the raw field because TerminateTexts has not run yet at this
    // point; a name that fills its field completely is refused, not shortened.
    if (!std::memchr(identity.showName, 0, sizeof identity.showName))
        return false;
    return IsUsableShowName(FieldView(identity.showName, sizeof identity.showName));
}

bool DevicesAreUsable(const ShowFileSource& file, uint64_t firstRecord, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t channel = 0;
        // The channel is read as the first word of each record, so it has to stay the first field
        // of ShowDeviceRecord. It is taken as unsigned, which makes a negative channel a huge
        // number that the upper limit catches. Channels need not be in order, and a repeated one
        // is accepted.
        if (!ReadUint32At(file, firstRecord + uint64_t{i} * sizeof(ShowDeviceRecord), channel) || channel < 1 ||
            channel > MAX_SHOW_DEVICES)
            return false;
    }
    return true;
}

// The payload length a section must carry for the count it states.
uint64_t ExpectedPayloadLength(const ShowSectionLayout& layout, uint32_t count)
{
    switch (layout.payload) {
    case SectionPayload::None:
        return 0;
    case SectionPayload::Block:
        return layout.recordSize;
    case SectionPayload::LayerCells:
        return sizeof(uint32_t) + LAYER_CELL_TABLE_BYTES;
    case SectionPayload::Table:
    case SectionPayload::Devices:
        return sizeof(uint32_t) + uint64_t{count} * layout.recordSize;
    }
    return 0;
}

// Reads the header at the file's position and checks the section behind it; on success the file
// stands after the section.
bool CheckSection(ShowFileSource& file, const ShowSectionLayout& layout, SectionExtent& extent)
{
    // Starting from a fresh extent leaves present false and the count 0, which is what TakeSection
    // and the length check rely on for sections that set neither.
    extent = SectionExtent{&layout};
    ShowSectionHeader header{};
    const bool headerRead = file.Read(&header, sizeof header);
    if (!headerRead || !HeaderNameIs(header, ShowSectionNames[layout.index])) {
        // A missing "ChannelState" costs the show only its selection: its 64 header bytes are
        // passed over and the next reader goes on behind them.
        if (layout.index != SECTION_CHANNEL_STATE)
            return false;
        // A successful read has already moved past the 64 bytes; after a failed one the position
        // is moved by hand, so both ways go on from behind the header.
        if (!headerRead)
            file.SeekTo(file.Position() + sizeof header);
        return true;
    }
    extent.present = true;
    extent.payloadOffset = file.Position();
    if (layout.payload == SectionPayload::Table || layout.payload == SectionPayload::LayerCells ||
        layout.payload == SectionPayload::Devices) {
        // The payload must at least hold the count word before that word is read. ReadUint32At
        // takes an explicit offset, and the final SeekTo sets the position from payloadOffset.
        if (header.payloadLength < sizeof(uint32_t) || !ReadUint32At(file, extent.payloadOffset, extent.count))
            return false;
        // The capacity limit is what later lets TakeSection copy the whole table without
        // overrunning the show's memory. The minimum refuses, for example, a cue table with 0
        // records, because cue 0 has to exist.
        if (extent.count > layout.capacity || extent.count < layout.minimumCount)
            return false;
    }
    // The stated length must match exactly, not just suffice. The second test subtracts instead of
    // adding to the offset: the header was read, so the offset lies within the file and the
    // difference is the number of bytes left.
    if (header.payloadLength != ExpectedPayloadLength(layout, extent.count) ||
        header.payloadLength > file.Size() - extent.payloadOffset)
        return false;
    if (layout.index == SECTION_SYS_IDENT && !IdentityIsUsable(file, extent.payloadOffset))
        return false;
    if (layout.payload == SectionPayload::Devices &&
        !DevicesAreUsable(file, extent.payloadOffset + sizeof(uint32_t), extent.count))
        return false;
    file.SeekTo(extent.payloadOffset + header.payloadLength);
    return true;
}

// Every section about to be read must have somewhere to go.
bool ShowCanTake(ShowObject& show, std::span<const SectionExtent> extents)
{
    // Bare headers copy nothing and need no memory. For the others this test allows TakeSection to
    // use memory.data without checking it again.
    return std::all_of(extents.begin(), extents.end(), [&](const SectionExtent& e) {
        return e.layout->payload == SectionPayload::None || MemoryOf(show, e.layout->index).data != nullptr;
    });
}

// ---------------------------------------------------------------------------------------------
// Taking a checked section into the show

template <std::size_t N> void Terminate(char (&field)[N])
{
    field[N - 1] = '\0';
}

// Every text read from a file ends inside its field, whatever the file held.
void TerminateTexts(SysIdent& identity)
{
    Terminate(identity.ident);
    Terminate(identity.versionText);
    Terminate(identity.showName);
    Terminate(identity.comment);
}

void TerminateTexts(CueRecord& cue)
{
    Terminate(cue.text);
    for (TimeGroup& group : cue.timeGroups)
        Terminate(group.name);
}

void TerminateTexts(GroupRecord& group)
{
    Terminate(group.name);
}
void TerminateTexts(EffectRecord& effect)
{
    Terminate(effect.name);
}
void TerminateTexts(VirtualSeqRecord& sequence)
{
    Terminate(sequence.name);
}
void TerminateTexts(OscMessageRecord& message)
{
    Terminate(message.name);
}
void TerminateTexts(DevicePaletteRecord& palette)
{
    Terminate(palette.paletteName);
}
void TerminateTexts(MoveTableRecord& table)
{
    Terminate(table.name);
}
void TerminateTexts(DeviceCueRecord& cue)
{
    Terminate(cue.name);
}
void TerminateTexts(DeviceSnapRecord& snap)
{
    Terminate(snap.name);
}
void TerminateTexts(DeviceSubMasterEntry& entry)
{
    Terminate(entry.snap.name);
}
void TerminateTexts(IndependentRecord& independent)
{
    Terminate(independent.name);
}
void TerminateTexts(LayerCell& cell)
{
    Terminate(cell.label);
}

void TerminateTexts(MacroRecord& macro)
{
    Terminate(macro.name);
    Terminate(macro.text);
}

void TerminateTexts(SubMasterPage& page)
{
    Terminate(page.name);
    for (SubMasterSlot& slot : page.slots)
        Terminate(slot.name);
}

void TerminateTexts(ShowDeviceRecord& device)
{
    Terminate(device.deviceTemplate.manufacturer);
    Terminate(device.deviceTemplate.model);
    for (DeviceParameterRecord& parameter : device.deviceTemplate.parameters) {
        Terminate(parameter.name);
        for (auto& name : parameter.subFunctionNames)
            Terminate(name);
    }
}

// The record type is not checked against the memory: the caller must name the type the table
// really holds, and count must not exceed the records present.
template <class Record> void TerminateAll(void* table, uint32_t count)
{
    Record* records = static_cast<Record*>(table);
    for (uint32_t i = 0; i < count; ++i)
        TerminateTexts(records[i]);
}

void TerminateTableTexts(ShowSectionIndex index, void* table, uint32_t count)
{
    switch (index) {
    case SECTION_CUES:
        return TerminateAll<CueRecord>(table, count);
    case SECTION_GROUPS:
        return TerminateAll<GroupRecord>(table, count);
    case SECTION_EFFECTS:
        return TerminateAll<EffectRecord>(table, count);
    case SECTION_SUBMASTERS:
        return TerminateAll<SubMasterPage>(table, count);
    case SECTION_INDEPENDENTS:
        // Independents and macros are stored as one fixed block, for which TakeSection passes a
        // count of 1. The table's full size is used instead, or only the first record's texts
        // would be ended.
        return TerminateAll<IndependentRecord>(table, MAX_INDEPENDENTS);
    case SECTION_MACROS:
        return TerminateAll<MacroRecord>(table, MAX_MACROS);
    case SECTION_VIRTUAL_SEQS:
        return TerminateAll<VirtualSeqRecord>(table, count);
    case SECTION_LAYER_CHANNELS:
        return TerminateAll<LayerCell>(table, MAX_LAYER_CELLS);
    case SECTION_OSC_MESSAGES:
        return TerminateAll<OscMessageRecord>(table, count);
    case SECTION_DEVICE_PALETTES:
        return TerminateAll<DevicePaletteRecord>(table, count);
    case SECTION_DEVICE_MOVE_TABLE:
        return TerminateAll<MoveTableRecord>(table, count);
    case SECTION_DEVICE_CUES:
        return TerminateAll<DeviceCueRecord>(table, count);
    case SECTION_DEVICE_SNAP_TABLE:
        return TerminateAll<DeviceSnapRecord>(table, count);
    case SECTION_DEVICE_SUBMASTERS:
        return TerminateAll<DeviceSubMasterEntry>(table, count);
    case SECTION_SYS_IDENT:
        return TerminateTexts(*static_cast<SysIdent*>(table));
    // Sections without text end up here. Device records do too, since TakeDevices ends their texts
    // one by one as it reads them.
    default:
        return;
    }
}

// The touched mark belongs to one session's editing and means nothing in a file.
void ClearTouchedMarks(ShowObject& show)
{
    for (int32_t& state : show.channelStates)
        state &= ~CHF_TOUCHED;
}

// The section lists every device of the show: a channel it does not list holds none afterwards,
// whatever the show before it held there.
bool TakeDevices(ShowObject& show, const ShowFileSource& file, const SectionExtent& extent)
{
    for (int c = 0; c < MAX_SHOW_DEVICES; ++c)
        if (show.devices[c].channel != 0)
            std::memset(&show.devices[c], 0, sizeof show.devices[c]);
    // Records lie back to back behind the 4-byte count, so the offset advances by a whole record
    // each time, whichever slot the record goes to.
    uint64_t offset = extent.payloadOffset + sizeof(uint32_t);
    for (uint32_t i = 0; i < extent.count; ++i, offset += sizeof(ShowDeviceRecord)) {
        uint32_t channel = 0;
        // The channel is checked a second time because it is about to become an array index, and
        // the file may have changed since DevicesAreUsable read it.
        if (!ReadUint32At(file, offset, channel) || channel < 1 || channel > MAX_SHOW_DEVICES)
            return false;
        // Channels count from 1 and slots from 0, so channel 1 goes to devices[0] and channel
        // MAX_SHOW_DEVICES to the last slot. If a channel occurs twice, the later record replaces
        // the earlier.
        ShowDeviceRecord& slot = show.devices[channel - 1];
        if (!file.ReadAt(offset, &slot, sizeof slot))
            return false;
        slot.channel = static_cast<int32_t>(channel);  // as checked, should the file change meanwhile
        TerminateTexts(slot);
    }
    return true;
}

// Expects an extent that CheckSection has filled and a show that ShowCanTake has accepted; neither
// the size nor the target pointer is tested again here.
bool TakeSection(ShowObject& show, const ShowFileSource& file, const SectionExtent& extent)
{
    const ShowSectionLayout& layout = *extent.layout;
    // With no such section in the file, the channel states already in memory stay, apart from the
    // touched mark.
    if (layout.index == SECTION_CHANNEL_STATE && !extent.present) {
        ClearTouchedMarks(show);
        return true;
    }
    const SectionMemory memory = MemoryOf(show, layout.index);
    const uint64_t tableOffset = extent.payloadOffset + sizeof(uint32_t);
    switch (layout.payload) {
    case SectionPayload::None:
        return true;
    case SectionPayload::Block:
        if (!file.ReadAt(extent.payloadOffset, memory.data, layout.recordSize))
            return false;
        TerminateTableTexts(layout.index, memory.data, 1);
        if (layout.index == SECTION_CHANNEL_STATE)
            ClearTouchedMarks(show);
        return true;
    case SectionPayload::Table:
        if (!file.ReadAt(tableOffset, memory.data, uint64_t{extent.count} * layout.recordSize))
            return false;
        TerminateTableTexts(layout.index, memory.data, extent.count);
        // Set only after the records are in place and their texts ended, so the new count never
        // covers records not yet copied.
        SetCount(memory, static_cast<int32_t>(extent.count));
        // Palette 0 stands for no palette: a table without it gets it, zero.
        if (layout.index == SECTION_DEVICE_PALETTES && extent.count == 0) {
            std::memset(memory.data, 0, layout.recordSize);
            SetCount(memory, 1);
        }
        return true;
    case SectionPayload::LayerCells:
        if (!file.ReadAt(tableOffset, memory.data, LAYER_CELL_TABLE_BYTES))
            return false;
        // The cells beyond the used count also came from the file, so the texts of the whole table
        // are ended, not just those of the used cells.
        TerminateTableTexts(layout.index, memory.data, MAX_LAYER_CELLS);
        SetCount(memory, static_cast<int32_t>(extent.count));
        return true;
    case SectionPayload::Devices:
        return TakeDevices(show, file, extent);
    }
    return false;
}

// Stops at the first section that fails. The target memory of all sections is tested before the
// first copy, so a missing table is found while the show is still untouched.
bool TakeSections(ShowObject& show, const ShowFileSource& file, std::span<const SectionExtent> extents)
{
    if (!ShowCanTake(show, extents))
        return false;
    return std::all_of(extents.begin(), extents.end(),
                       [&](const SectionExtent& extent) { return TakeSection(show, file, extent); });
}

// The BEGIN header must stand at offset 0. On success the file is left right behind it, where the
// callers go on.
bool CheckBegin(ShowFileSource& file, SectionExtent& extent)
{
    file.SeekTo(0);
    return CheckSection(file, ShowFileLayout.front(), extent);
}

}  // namespace

// The index is looked up first, so a section that is not in the current layout gives 0 and nothing
// reaches the sink.
int WriteShowSection(ShowObject& show, ShowSectionIndex index, const ShowByteSink& sink)
{
    const ShowSectionLayout* layout = FindShowSectionLayout(index);
    if (!layout)
        return 0;
    switch (layout->payload) {
    case SectionPayload::None:
        return WriteHeader(sink, index, 0) ? 1 : 0;
    case SectionPayload::Block:
        return WriteBlock(show, *layout, sink) ? 1 : 0;
    case SectionPayload::Table:
        return WriteTable(show, *layout, sink) ? 1 : 0;
    case SectionPayload::LayerCells:
        return WriteLayerCells(show, sink) ? 1 : 0;
    case SectionPayload::Devices:
        return WriteDevices(show, sink) ? 1 : 0;
    }
    return 0;
}

int WriteShowFileSections(ShowObject& show, const ShowByteSink& sink)
{
    // Bytes passed to the sink before a failure are not taken back, so a result of 0 can leave an
    // incomplete file behind.
    for (const ShowSectionLayout& layout : ShowFileLayout)
        if (!WriteShowSection(show, layout.index, sink))
            return 0;
    return 1;
}

int ReadShowFileSections(ShowObject& show, ShowFileSource& file)
{
    std::array<SectionExtent, ShowFileLayout.size()> extents;
    file.SeekTo(0);
    for (std::size_t i = 0; i < ShowFileLayout.size(); ++i)
        if (!CheckSection(file, ShowFileLayout[i], extents[i]))
            return 0;
    // TakeSections makes this test as well, but the curves are rewritten before it is called.
    // Testing here means a show lacking a table is refused with its curves unchanged.
    if (!ShowCanTake(show, extents))
        return 0;
    // Only the user curve is in the file; the fixed ones come from the program, whatever an older
    // show in memory or the file holds.
    LoadFixedDimmerCurves(show);
    // Has to come after the curves are loaded: that step zeroes all five, and in the other order
    // it would wipe out the user curve just read from the file.
    return TakeSections(show, file, extents) ? 1 : 0;
}

int ReadChosenShowSections(ShowObject& show, ShowFileSource& file, std::span<const ShowSectionIndex> sections)
{
    SectionExtent begin;
    if (sections.empty() || !CheckBegin(file, begin))
        return 0;
    const uint64_t afterBegin = file.Position();
    std::vector<SectionExtent> extents(sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const ShowSectionLayout* layout = FindShowSectionLayout(sections[i]);
        // Each search starts again behind BEGIN, so the caller may list sections in any order.
        // Continuing from the last one found would miss those that lie before it.
        file.SeekTo(afterBegin);
        if (!layout || !SeekShowSection(show, file, sections[i]) || !CheckSection(file, *layout, extents[i]))
            return 0;
    }
    return TakeSections(show, file, extents) ? 1 : 0;
}

int ReadShowIdentitySections(ShowObject& show, ShowFileSource& file)
{
    std::array<SectionExtent, 2> extents;
    // No search is needed, because the identity directly follows BEGIN in the layout and
    // CheckBegin leaves the file standing there.
    if (!CheckBegin(file, extents[0]) || !CheckSection(file, *FindShowSectionLayout(SECTION_SYS_IDENT), extents[1]))
        return 0;
    return TakeSections(show, file, extents) ? 1 : 0;
}

int SeekShowSection(const ShowObject& show, ShowFileSource& file, int sectionIndex)
{
    // The index selects an entry of ShowSectionNames, so it is limited before that array is used.
    if (sectionIndex < 0 || sectionIndex >= SECTION_NAME_COUNT)
        return 0;
    // The header size is the file format's, whatever the show object says: a reader that trusted
    // another value would walk a show file at the wrong places.
    (void)show;
    constexpr uint32_t headerSize = HEADER_SIZE;
    ShowSectionHeader header{};
    // The zeroed header lets the first pass through. The wanted name is compared inside the loop
    // before this condition sees the same header, so a search for the END section itself succeeds.
    while (!HeaderNameIs(header, ShowSectionNames[SECTION_END])) {
        if (!file.Read(&header, headerSize))
            return 0;
        if (HeaderNameIs(header, ShowSectionNames[sectionIndex])) {
            // Steps back over the header just read, because CheckSection reads it again from its
            // start.
            file.SeekTo(file.Position() - headerSize);
            return 1;
        }
        // Sections with other names are passed over by their stated length alone, so names the
        // program does not know do no harm to the search. Each pass reads a header and so moves
        // forward even when the payload is empty.
        file.SeekTo(file.Position() + header.payloadLength);
    }
    return 0;
}

void LoadFixedDimmerCurves(ShowObject& show)
{
    if (show.curves)
        BuildFixedDimmerCurves(show.curves);
}

namespace {
// Atomic, so the clock can be exchanged while another thread asks for the time. Null means the
// local clock.
std::atomic<ShowClockFunction> g_showClock{nullptr};
}  // namespace

void SetShowClock(ShowClockFunction clock)
{
    g_showClock.store(clock);
}

SystemTime ShowClockNow()
{
    // Loaded once into a local, so the pointer tested is the one called even if SetShowClock
    // stores null in between.
    const ShowClockFunction clock = g_showClock.load();
    return clock ? clock() : LocalSystemTimeNow();
}

void InitSysIdent(ShowObject& show, const SetupFoldersNVX& folders)
{
    SysIdent& identity = show.identity;
    // The identity is written to the file as a raw block, so the whole of it is cleared first;
    // otherwise the comment and the bytes behind shorter texts would carry over from the previous
    // show.
    std::memset(&identity, 0, sizeof identity);
    platform::CopyToField(identity.ident, sizeof identity.ident, SYSIDENT_SHOW);
    platform::CopyToField(identity.versionText, sizeof identity.versionText,
                          FieldView(show.versionText, sizeof show.versionText));
    platform::CopyToField(identity.showName, sizeof identity.showName,
                          FieldView(folders.showName, sizeof folders.showName));
    // A single clock reading serves all three stamps; separate calls could differ by a moment and
    // make a new show look modified after its creation.
    identity.created = identity.lastModified = identity.lastUsed = ShowClockNow();
}
