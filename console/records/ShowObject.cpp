/*
 * Manages the current show's tables, which lie in areas the show points into but does not own.
 * InitShowObject gives a new object null tables; CreateEmptyShow then clears what is still
 * attached, attaches the given areas zeroed and builds the records a new show starts with. The cue
 * getters share one bounds check that yields null. Patch, sequence and device-cue edits end in
 * MarkShowModified, which sets the flag and posts to the show's window.
 */
#include "console/records/ShowObject.h"

#include <algorithm>
#include <cstring>

#include "console/records/DimmerCurves.h"
#include "console/records/RecordZero.h"

namespace {

constexpr int NO_INDEX = -1;
constexpr uint8_t NO_MAXIMUM_LIMIT = 255;
constexpr int EMPTY_SHOW_PAGES = 2;  // the unnamed page 0 and "SubMPage Main"
constexpr int MAIN_SUBMASTER_PAGE = 1;

// Clears by capacity, not by the count in use, so records beyond a lowered count cannot show up
// again in a later show. A null table is skipped.
template <class T> void ZeroTable(T* table, int capacity)
{
    if (table)
        ZeroShowTable(table, sizeof(T) * static_cast<size_t>(capacity));
}

template <class T> void Attach(T*& slot, T* area, int capacity)
{
    slot = area;
    ZeroTable(slot, capacity);
}

// The area is zeroed before its address is stored, so a thread that first reaches the table
// through this store finds cleared records.
template <class T> void Attach(std::atomic<T*>& slot, T* area, int capacity)
{
    ZeroTable(area, capacity);
    slot.store(area);
}

// Fills the field with zeros and copies at most fieldSize - 1 bytes, so a longer text is cut and
// the last byte stays the terminator. Null text leaves an empty field.
void CopyText(char* field, size_t fieldSize, const char* text)
{
    std::memset(field, 0, fieldSize);
    if (text)
        std::strncpy(field, text, fieldSize - 1);
}

void SetChannelNumbering(ShowObject& show)
{
    for (int i = 0; i < CONSOLE_CHANNELS; ++i) {
        show.channelNumbers[i] = static_cast<int16_t>(i);
        show.channelLinks[i] = NO_INDEX;
    }
}

void ClearSavedStates(ShowObject& show)
{
    ZeroRecord(show.parkLevels);
    ZeroRecord(show.deviceParkLevels);
    ZeroRecord(show.devicesState);
}

void SetPatchEntries(ShowObject& show, bool oneToOne)
{
    for (int i = 0; i < PATCH_ENTRY_COUNT; ++i) {
        PatchEntry& entry = show.patch[i];
        // Channels in the patch count from 1 and 0 means unpatched: entry 0 gets channel 1, entry
        // 599 gets channel 600.
        entry.channel = static_cast<int16_t>(oneToOne ? i + 1 : 0);
        entry.maxLevel = NO_MAXIMUM_LIMIT;
        entry.curve = 0;
        entry.flags = 0;
    }
}

// Cue 0 and device cue 0 always exist; the transport starts on them with the next index 1.
template <class Cue>
void CreateFirstOfList(std::atomic<Cue*>& list, Cue* cues, int capacity, std::atomic<int32_t>& count,
                       std::atomic<int32_t>& current, std::atomic<int32_t>& next)
{
    Attach(list, cues, capacity);
    // Without an area the count is not raised, so the getters go on returning null.
    if (!cues)
        return;
    cues[0].number = 0.0f;
    cues[0].link = 0.0f;
    current.store(0);
    // Index 1 equals the count of a new list, so the next-cue getter returns null until a second
    // cue exists.
    next.store(1);
    // The count is raised last: until then the bounds check refuses index 0, and the record and
    // both indexes are already in place once it passes.
    count.store(1);
}

void CreateFirstCue(ShowObject& show, CueRecord* cues)
{
    CreateFirstOfList(show.cues, cues, MAX_CUES, show.cueCount, show.currentCue, show.nextCue);
}

void CreateFirstDeviceCue(ShowObject& show, DeviceCueRecord* deviceCues)
{
    CreateFirstOfList(show.deviceCues, deviceCues, MAX_DEVICE_CUES, show.deviceCueCount, show.currentDeviceCue,
                      show.nextDeviceCue);
}

// Page 0 is the show's unnamed empty page; the operator starts on "SubMPage Main" behind it.
void CreateFirstSubMasterPages(ShowObject& show, SubMasterPage* pages)
{
    Attach(show.subMasterPages, pages, MAX_SUBMASTER_PAGES);
    if (!pages)
        return;
    // Page 0 needs no work of its own, because Attach has just zeroed it.
    CopyText(pages[MAIN_SUBMASTER_PAGE].name, sizeof pages[MAIN_SUBMASTER_PAGE].name, SUBMASTER_PAGE_MAIN_NAME);
    show.subMasterPageCount = EMPTY_SHOW_PAGES;
    show.setup.currentSubMasterPage = MAIN_SUBMASTER_PAGE;
}

void AttachDeviceTables(ShowObject& show, ShowTableAreas& areas)
{
    Attach(show.devices, areas.devices, MAX_SHOW_DEVICES);
    // This count is the fixed capacity and does not tell how many devices are in use; the device
    // submasters below are handled the same way.
    show.deviceCount = MAX_SHOW_DEVICES;
    Attach(show.palettes, areas.palettes, MAX_DEVICE_PALETTES);
    // Palette record 0 counts as present even in an empty show, here as a zeroed record.
    show.paletteCount = 1;
    Attach(show.moveTables, areas.moveTables, MAX_MOVE_TABLES);
    show.moveTableCount = 0;
    Attach(show.snaps, areas.snaps, MAX_DEVICE_SNAPS);
    show.snapCount = 0;
    Attach(show.deviceSubMasters, areas.deviceSubMasters, MAX_DEVICE_SUBMASTERS);
    show.deviceSubMasterCount = MAX_DEVICE_SUBMASTERS;
}

void AttachLevelTables(ShowObject& show, ShowTableAreas& areas)
{
    Attach(show.groups, areas.groups, MAX_GROUPS);
    show.groupCount = 0;
    Attach(show.effects, areas.effects, MAX_EFFECTS);
    show.effectCount.store(0);
    Attach(show.virtualSeqs, areas.virtualSeqs, MAX_VIRTUAL_SEQS + 1);
    // The area has one record more than the sequence count can reach: with 64 sequences at indexes
    // 0 to 63, the recording sequence is index 64. The null test avoids pointing past an area that
    // does not exist.
    show.recordingSeq = areas.virtualSeqs ? areas.virtualSeqs + MAX_VIRTUAL_SEQS : nullptr;
    show.virtualSeqCount.store(0);
    Attach(show.layerCells, areas.layerCells, MAX_LAYER_CELLS);
    show.layerCellCount = 0;
    Attach(show.oscMessages, areas.oscMessages, MAX_OSC_MESSAGES);
    show.oscMessageCount = 0;
}

void AttachPatchTables(ShowObject& show, ShowTableAreas& areas)
{
    // The three patch areas are attached together or not at all; if one is missing, the show's
    // pointers stay as they were.
    if (!areas.patch || !areas.savedPatch || !areas.curves)
        return;
    show.patch = areas.patch;
    show.savedPatch = areas.savedPatch;
    show.curves = areas.curves;
    // Clearing works through the show's own pointers, so they are set first, and the fixed curves
    // are built afterwards or they would be wiped again.
    ClearPatchTables(show);
    BuildFixedDimmerCurves(show.curves);
}

}  // namespace

ShowObject* InitShowObject(ShowObject* show)
{
    show->modified.store(0);
    ZeroRecord(show->setup);
    ZeroRecord(show->identity);
    // CreateEmptyShow begins by clearing through the table pointers, so a new object must have
    // them nulled here before it is passed on. On a used show this only lets go of the areas;
    // nothing is freed.
    DetachShowTables(*show);
    ZeroRecord(show->savedUserCurve);
    ZeroRecord(show->reserved1);
    ZeroRecord(show->reserved2);
    show->currentCue.store(0);
    show->nextCue.store(0);
    show->currentDeviceCue.store(0);
    show->nextDeviceCue.store(0);
    // Zero bytes would not do here, because index 0 names cue 0, while -1 means none.
    std::fill(std::begin(show->recordedIndexes), std::end(show->recordedIndexes), NO_INDEX);
    ZeroRecord(show->channelStates);
    ZeroRecord(show->channelStateFileBlock);
    show->macroWord = 0;
    ClearSavedStates(*show);
    ZeroRecord(show->reserved3);
    ZeroRecord(show->connectBlock);
    ZeroRecord(show->reserved4);
    show->currentGroup = NO_INDEX;
    show->groupAutoClose = 0;
    SetChannelNumbering(*show);
    ZeroRecord(show->versionText);
    show->notifyWindow.store(nullptr);
    ZeroRecord(show->reserved5);
    show->sectionHeaderSize = SHOW_SECTION_HEADER_SIZE;
    return show;
}

void DetachShowTables(ShowObject& show)
{
    // Both cue counts fall to 0 before the matching pointers become null.
    show.cueCount.store(0);
    show.deviceCueCount.store(0);
    show.cues.store(nullptr);
    show.deviceCues.store(nullptr);
    show.patch = nullptr;
    show.savedPatch = nullptr;
    show.curves = nullptr;
    show.groups = nullptr;
    show.groupCount = 0;
    show.subMasterPages = nullptr;
    show.subMasterPageCount = 0;
    show.effects = nullptr;
    show.effectCount.store(0);
    show.virtualSeqs = nullptr;
    show.virtualSeqCount.store(0);
    show.recordingSeq = nullptr;
    show.macros = nullptr;
    show.independents = nullptr;
    show.layerCells = nullptr;
    show.layerCellCount = 0;
    show.oscMessages = nullptr;
    show.oscMessageCount = 0;
    show.devices = nullptr;
    show.deviceCount = MAX_SHOW_DEVICES;
    show.palettes = nullptr;
    show.paletteCount = 0;
    show.moveTables = nullptr;
    show.moveTableCount = 0;
    show.snaps = nullptr;
    show.snapCount = 0;
    show.deviceSubMasters = nullptr;
    show.deviceSubMasterCount = MAX_DEVICE_SUBMASTERS;
}

void ClearPatchTables(ShowObject& show)
{
    ZeroTable(show.patch, PATCH_ENTRY_COUNT);
    ZeroTable(show.savedPatch, PATCH_ENTRY_COUNT);
    ZeroTable(show.curves, DIMMER_CURVE_COUNT);
    // This copy lies inside the show object itself, so it is cleared even when no tables are
    // attached.
    ZeroRecord(show.savedUserCurve);
}

// Counts drop before the tables are cleared: the playback tick reads cues by count.
void ClearShowTables(ShowObject& show)
{
    ZeroTable(show.deviceSubMasters, MAX_DEVICE_SUBMASTERS);
    show.deviceSubMasterCount = MAX_DEVICE_SUBMASTERS;
    show.snapCount = 0;
    ZeroTable(show.snaps, MAX_DEVICE_SNAPS);
    show.deviceCueCount.store(0);
    show.nextDeviceCue.store(0);
    // currentDeviceCue keeps its value, but with the count at 0 the getter returns null for any
    // index. The cue list below is treated the same way.
    ZeroTable(show.deviceCues.load(), MAX_DEVICE_CUES);
    show.moveTableCount = 0;
    ZeroTable(show.moveTables, MAX_MOVE_TABLES);
    show.paletteCount = 1;
    ZeroTable(show.palettes, MAX_DEVICE_PALETTES);
    show.deviceCount = MAX_SHOW_DEVICES;
    ZeroTable(show.devices, MAX_SHOW_DEVICES);
    show.oscMessageCount = 0;
    ZeroTable(show.oscMessages, MAX_OSC_MESSAGES);
    show.layerCellCount = 0;
    ZeroTable(show.layerCells, MAX_LAYER_CELLS);
    show.virtualSeqCount.store(0);
    // The extra record is the recording sequence, which is cleared along with the others.
    ZeroTable(show.virtualSeqs, MAX_VIRTUAL_SEQS + 1);
    show.effectCount.store(0);
    ZeroTable(show.effects, MAX_EFFECTS);
    show.groupCount = 0;
    show.currentGroup = NO_INDEX;
    ZeroTable(show.groups, MAX_GROUPS);
    show.subMasterPageCount = 0;
    ZeroTable(show.subMasterPages, MAX_SUBMASTER_PAGES);
    show.cueCount.store(0);
    show.nextCue.store(0);
    ZeroTable(show.cues.load(), MAX_CUES);
    ZeroTable(show.macros, MAX_MACROS);
    ZeroTable(show.independents, MAX_INDEPENDENTS);
    ClearPatchTables(show);
    ClearSavedStates(show);
}

// Needs a show that has been through InitShowObject, since the first step follows the table
// pointers. It may be called again on a show in use: the old tables are cleared and the new areas
// attached over them.
int CreateEmptyShow(ShowObject& show, ShowTableAreas& areas, ConsoleWindow notifyWindow, const char* programVersionText)
{
    ClearShowTables(show);
    CopyText(show.versionText, sizeof show.versionText, programVersionText);
    show.notifyWindow.store(notifyWindow);
    show.modified.store(0);
    // The defaults replace the whole setup, so they must come before CreateFirstSubMasterPages,
    // which writes currentSubMasterPage into it.
    show.setup = DefaultSetupShow();

    AttachPatchTables(show, areas);
    Attach(show.macros, areas.macros, MAX_MACROS);
    Attach(show.independents, areas.independents, MAX_INDEPENDENTS);
    show.macroWord = 0;
    CreateFirstCue(show, areas.cues);
    CreateFirstSubMasterPages(show, areas.subMasterPages);
    AttachLevelTables(show, areas);
    AttachDeviceTables(show, areas);
    CreateFirstDeviceCue(show, areas.deviceCues);

    std::fill(std::begin(show.recordedIndexes), std::end(show.recordedIndexes), NO_INDEX);
    ZeroRecord(show.connectBlock);
    ClearSavedStates(show);
    SetChannelNumbering(show);
    show.sectionHeaderSize = SHOW_SECTION_HEADER_SIZE;
    return 1;
}

namespace {

// Accepts indexes from 0 to count - 1; NO_INDEX, an index equal to the count and a missing table
// all give null. The result points into the table itself, so writing through it changes the show.
template <class T> T* RecordAt(T* table, int count, int index)
{
    if (!table || index < 0 || index >= count)
        return nullptr;
    return table + index;
}

}  // namespace

CueRecord* GetActiveCue(ShowObject& show)
{
    return RecordAt(show.cues.load(), show.cueCount.load(), show.currentCue.load());
}

CueRecord* GetNextCue(ShowObject& show)
{
    return RecordAt(show.cues.load(), show.cueCount.load(), show.nextCue.load());
}

DeviceCueRecord* GetActiveDeviceCue(ShowObject& show)
{
    return RecordAt(show.deviceCues.load(), show.deviceCueCount.load(), show.currentDeviceCue.load());
}

DeviceCueRecord* GetNextDeviceCue(ShowObject& show)
{
    return RecordAt(show.deviceCues.load(), show.deviceCueCount.load(), show.nextDeviceCue.load());
}

void MarkShowModified(ShowObject& show)
{
    // The flag is set before the message is posted, so whoever handles the message already reads
    // 1.
    show.modified.store(1);
    PostConsoleMessage(show.notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED, DATA_CHANGED_MODIFIED);
}

int ClearPatch(ShowObject& show)
{
    if (!show.patch)
        return 0;
    // Only the live patch is written; savedPatch keeps its content.
    SetPatchEntries(show, false);
    MarkShowModified(show);
    return 1;
}

int PatchOneToOne(ShowObject& show)
{
    if (!show.patch)
        return 0;
    SetPatchEntries(show, true);
    MarkShowModified(show);
    return 1;
}

int ReplaceVirtualSeq(ShowObject& show, int index, const VirtualSeqRecord& record)
{
    // Bounded by the count, not the capacity, so this can replace a sequence but not append one.
    VirtualSeqRecord* target = RecordAt(show.virtualSeqs, show.virtualSeqCount.load(), index);
    if (!target)
        return 0;
    std::memcpy(target, &record, sizeof record);
    MarkShowModified(show);
    return 1;
}

// Rewrites only the rectangles, which follow from each cell's index, and leaves the modified flag
// alone.
void RelayoutLayerChannels(ShowObject& show, const LayerCellRectTables& rects)
{
    if (!show.layerCells)
        return;
    // Clamping keeps the loop inside the table whatever the count holds.
    const int used = std::clamp(show.layerCellCount, 0, MAX_LAYER_CELLS);
    for (int i = 0; i < used; ++i) {
        LayerCell& cell = show.layerCells[i];
        // The cell index comes from the show file: one past the layout is left where it was.
        if (!cell.placed || cell.cellIndex >= MAX_LAYER_CELLS)
            continue;
        cell.numberRect = rects.number[cell.cellIndex];
        cell.levelRect = rects.level[cell.cellIndex];
        cell.frameRect = rects.frame[cell.cellIndex];
    }
}

// The list is kept in ascending order of number. record must not refer to an entry of this table,
// because the shift below could overwrite it before it is copied.
int InsertDeviceCue(ShowObject& show, const DeviceCueRecord& record)
{
    DeviceCueRecord* const cues = show.deviceCues.load();
    const int count = show.deviceCueCount.load();
    if (!cues || count >= MAX_DEVICE_CUES)
        return NO_INDEX;
    const DeviceCueRecord* const end = cues + count;
    // The first cue with a greater number marks the place. With cues 0, 1 and 2, a new 1 goes to
    // index 2 and the old 2 moves to index 3; a new 2 finds no greater number and goes to the end.
    DeviceCueRecord* const place =
        std::find_if(cues, cues + count, [&](const DeviceCueRecord& cue) { return cue.number > record.number; });
    // Source and target overlap, hence memmove. The capacity test above guarantees room for the
    // one extra record.
    std::memmove(place + 1, place, sizeof(DeviceCueRecord) * static_cast<size_t>(end - place));
    std::memcpy(place, &record, sizeof record);
    show.deviceCueCount.store(count + 1);
    MarkShowModified(show);
    // The search runs again because the new cue goes behind others with the same number: the index
    // returned is that of the first of them, which may lie before place.
    const DeviceCueRecord* const first =
        std::find_if(cues, cues + count + 1, [&](const DeviceCueRecord& cue) { return cue.number == record.number; });
    return first == cues + count + 1 ? NO_INDEX : static_cast<int>(first - cues);
}
