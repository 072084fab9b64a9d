#pragma once
// The current show in memory: its settings and identity, the modified flag, the window told of
// changes, and the pointers, counts and current indexes of the show's tables. The tables live
// in ShowTableAreas, allocated once at full capacity; a show only attaches and clears them.
//
// Every primitive that changes show data marks the show modified and posts
// WM_CONSOLE_COMMAND / CONSOLE_CMD_DATA_CHANGED (lParam 1) to the show's notify window.
// User-interface thread only, except that the playback clock thread reads the cue and
// device-cue tables and their counts and indexes during the tick: those words are atomics.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/records/ConsoleMessages.h"
#include "console/records/ShowRecords.h"
#include "console/records/DeviceRecords.h"

inline constexpr int SHOW_SECTION_HEADER_SIZE = 64;
inline constexpr int CHANNEL_STATE_FILE_BLOCK_SIZE = 2312;  // the LSChanST.bin block
inline constexpr int CONNECT_BLOCK_SIZE = 384;              // the "ConnectBuffer" payload
inline constexpr int RECORDED_INDEXES = 3;

struct ShowObject {
    std::atomic<int32_t> modified;  // 1 after any change, 0 after a save or a new show
    SetupShow setup;
    SysIdent identity;
    PatchEntry* patch;                // PATCH_ENTRY_COUNT entries
    PatchEntry* savedPatch;           // kept by the patch editor for its restore command
    DimmerCurveTable* curves;         // DIMMER_CURVE_COUNT curves, consecutive
    DimmerCurveTable savedUserCurve;  // kept by the curve editor
    std::atomic<CueRecord*> cues;
    std::atomic<int32_t> cueCount;    // at least 1 (cue 0)
    std::atomic<int32_t> currentCue;  // -1 none
    std::atomic<int32_t> nextCue;     // -1 none
    uint8_t reserved1[20];
    GroupRecord* groups;
    int32_t groupCount;
    SubMasterPage* subMasterPages;
    int32_t subMasterPageCount;
    EffectRecord* effects;
    std::atomic<int32_t> effectCount;
    VirtualSeqRecord* virtualSeqs;
    std::atomic<int32_t> virtualSeqCount;
    VirtualSeqRecord* recordingSeq;  // right after the 64 sequences
    MacroRecord* macros;
    IndependentRecord* independents;
    LayerCell* layerCells;
    int32_t layerCellCount;
    OscMessageRecord* oscMessages;
    int32_t oscMessageCount;
    ShowDeviceRecord* devices;
    int32_t deviceCount;  // always MAX_SHOW_DEVICES
    DevicePaletteRecord* palettes;
    int32_t paletteCount;  // record 0 always exists
    MoveTableRecord* moveTables;
    int32_t moveTableCount;
    std::atomic<DeviceCueRecord*> deviceCues;
    std::atomic<int32_t> deviceCueCount;    // at least 1 (device cue 0)
    std::atomic<int32_t> currentDeviceCue;  // -1 none
    std::atomic<int32_t> nextDeviceCue;     // -1 none
    uint8_t reserved2[20];
    DeviceSnapRecord* snaps;
    int32_t snapCount;
    DeviceSubMasterEntry* deviceSubMasters;
    int32_t deviceSubMasterCount;               // always MAX_DEVICE_SUBMASTERS
    int32_t recordedIndexes[RECORDED_INDEXES];  // kept by record and import, -1 none
    int32_t channelStates[CONSOLE_CHANNELS];    // ChannelFlags taken at save
    int32_t devicesState[DEVICE_OUTPUTS];       // DevicesState taken at save
    uint8_t channelStateFileBlock[CHANNEL_STATE_FILE_BLOCK_SIZE];
    int32_t macroWord;
    uint8_t parkLevels[CONSOLE_CHANNELS];      // live park levels taken at save
    uint8_t deviceParkLevels[DEVICE_OUTPUTS];  // store's device park levels taken at save
    uint8_t reserved3[512];
    uint8_t connectBlock[CONNECT_BLOCK_SIZE];
    int32_t currentGroup;    // the group last chosen in the Groups Editor, -1 none; kept for the run
    uint8_t groupAutoClose;  // the Groups Editor's AutoClose box; kept for the run
    uint8_t reserved4[11];
    int16_t channelNumbers[CONSOLE_CHANNELS];  // 0..511
    int16_t channelLinks[CONSOLE_CHANNELS];    // -1
    char versionText[128];                     // the running program's version text
    std::atomic<ConsoleWindow> notifyWindow;   // receives CONSOLE_CMD_DATA_CHANGED; null: nobody
    uint8_t reserved5[280];
    int32_t sectionHeaderSize;  // SHOW_SECTION_HEADER_SIZE

    ShowObject() = default;
    ShowObject(const ShowObject&) = delete;
    ShowObject& operator=(const ShowObject&) = delete;
};
static_assert(sizeof(ShowObject) == 16040);

// The record command's two indexes: the existing cue and device cue that the number being recorded
// names (-1 none), as the record dialog last found them.
inline int32_t& RecordCueIndex(ShowObject& show)
{
    return show.recordedIndexes[0];
}
inline int32_t& RecordDeviceCueIndex(ShowObject& show)
{
    return show.recordedIndexes[1];
}
static_assert(offsetof(ShowObject, setup) == 4 && offsetof(ShowObject, identity) == 1716 &&
              offsetof(ShowObject, patch) == 2088);

// The show's table areas: allocated once at full capacity (untouched capacity costs no memory),
// attached to every new show, never owned by a show.
struct ShowTableAreas {
    CueRecord* cues;
    SubMasterPage* subMasterPages;
    GroupRecord* groups;
    EffectRecord* effects;
    VirtualSeqRecord* virtualSeqs;  // MAX_VIRTUAL_SEQS + 1 (the recording sequence)
    PatchEntry* patch;
    PatchEntry* savedPatch;
    DimmerCurveTable* curves;
    MacroRecord* macros;
    IndependentRecord* independents;
    LayerCell* layerCells;
    OscMessageRecord* oscMessages;
    ShowDeviceRecord* devices;
    DevicePaletteRecord* palettes;
    MoveTableRecord* moveTables;
    DeviceCueRecord* deviceCues;
    DeviceSnapRecord* snaps;
    DeviceSubMasterEntry* deviceSubMasters;
    DeviceTemplateRecord* deviceTemplates;  // the template library, MAX_DEVICE_TEMPLATES
};

// Total bytes of the nineteen areas at full capacity.
inline constexpr size_t SHOW_TABLE_AREAS_BYTES = 375553352;

// Maps the nineteen areas; false (and nothing mapped) when the memory cannot be had.
bool AllocateShowTableAreas(ShowTableAreas& areas);
// Unmaps the areas that exist, last first, and nulls them.
void FreeShowTableAreas(ShowTableAreas& areas);
// The areas the console allocated at start-up (null members before and after).
ShowTableAreas& GlobalShowTableAreas();
// Zeroes bytes of a table. Inside the table areas whole pages are handed back to the system
// instead of written, so clearing a show costs no memory for capacity it never used.
void ZeroShowTable(void* first, size_t bytes);

// Sets up a freshly allocated show object: no tables, counts 0 (devices 512, device
// submasters 16), indexes 0, channel numbers 0..511 and links -1. Returns the record.
ShowObject* InitShowObject(ShowObject* show);
// Turns the show object into an empty show on the given table areas: cue 0, device cue 0, an
// unnamed empty submaster page 0, "SubMPage Main" as page 1 (current), the five curves, every
// other table empty. The patch stays unpatched until PatchOneToOne or ClearPatch. Returns 1.
int CreateEmptyShow(ShowObject& show, ShowTableAreas& areas, ConsoleWindow notifyWindow,
                    const char* programVersionText);
// Zeroes every attached table over what a show can have used and resets its count.
void ClearShowTables(ShowObject& show);
// Zeroes the patch, its saved copy, the five curves and the saved user curve.
void ClearPatchTables(ShowObject& show);
// Sets every table pointer to null and every count to 0 (devices 512, device submasters 16).
void DetachShowTables(ShowObject& show);

CueRecord* GetActiveCue(ShowObject& show);
CueRecord* GetNextCue(ShowObject& show);
DeviceCueRecord* GetActiveDeviceCue(ShowObject& show);
DeviceCueRecord* GetNextDeviceCue(ShowObject& show);

// Every output unpatched (maximum 255, curve 0). Modified, notify; returns 1.
int ClearPatch(ShowObject& show);
// Output i + 1 to console channel i + 1 for all 1024 entries. Modified, notify; returns 1.
int PatchOneToOne(ShowObject& show);
// Copies record over sequence index; 0 (nothing changed) for an index outside the count.
int ReplaceVirtualSeq(ShowObject& show, int index, const VirtualSeqRecord& record);

// The channel grid's three cell rectangle tables, one entry per cell index.
struct LayerCellRectTables {
    CellRect number[MAX_LAYER_CELLS];
    CellRect level[MAX_LAYER_CELLS];
    CellRect frame[MAX_LAYER_CELLS];
};
// After a show is opened: every placed layer cell takes the rectangles of its cell index.
void RelayoutLayerChannels(ShowObject& show, const LayerCellRectTables& rects);

// Inserts record behind the device cues with a number not greater than its own. Returns the
// index of the first device cue with that number, -1 when the table is full (nothing changed).
int InsertDeviceCue(ShowObject& show, const DeviceCueRecord& record);

// The change protocol: marks the show modified and posts CONSOLE_CMD_DATA_CHANGED with lParam 1
// to its notify window (when there is one).
void MarkShowModified(ShowObject& show);
