#pragma once
// The show's records with a fixed byte layout. They lie in memory exactly as they are written
// into show files and read back, so every size and key offset is asserted here: a wrong field
// fails the build, not a show. Little-endian; texts are 8-bit Windows-1252, NUL-terminated and
// zero-filled to their field width.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

// Console channels and DMX outputs.
inline constexpr int CONSOLE_CHANNELS = 512;   // console channels 1..512, index channel - 1
inline constexpr int DMX_FRAME_OUTPUTS = 512;  // outputs that reach the DMX frame

// Capacities of the show's tables (each allocated once at its full size).
inline constexpr int MAX_CUES = 4096;
inline constexpr int MAX_GROUPS = 512;
inline constexpr int MAX_SUBMASTER_PAGES = 512;
inline constexpr int MAX_EFFECTS = 256;
inline constexpr int MAX_VIRTUAL_SEQS = 64;  // plus one recording sequence behind them
inline constexpr int MAX_MACROS = 64;
inline constexpr int MAX_INDEPENDENTS = 8;
inline constexpr int MAX_LAYER_CELLS = 128;
inline constexpr int MAX_OSC_MESSAGES = 512;
inline constexpr int MAX_SHOW_DEVICES = 512;  // one per console channel, count always 512
inline constexpr int MAX_DEVICE_PALETTES = 1024;
inline constexpr int MAX_MOVE_TABLES = 1024;
inline constexpr int MAX_DEVICE_CUES = 4096;
inline constexpr int MAX_DEVICE_SNAPS = 1024;
inline constexpr int MAX_DEVICE_SUBMASTERS = 16;  // count always 16
inline constexpr int MAX_DEVICE_TEMPLATES = 768;
inline constexpr int PATCH_ENTRY_COUNT = 1024;  // entry i is DMX output i + 1
inline constexpr int DIMMER_CURVE_COUNT = 5;    // curves 0..3 fixed, 4 the show's user curve
inline constexpr int USER_DIMMER_CURVE = 4;
inline constexpr int SUBMASTER_STRIPS = 16;
inline constexpr int CUE_TIME_GROUPS = 128;
inline constexpr int CUE_AUTO_SUB_ACTIONS = 16;
inline constexpr int CUE_MIDI_MESSAGES = 4;
inline constexpr int CUE_NET_MESSAGES = 4;
inline constexpr int EFFECT_MAX_STEPS = 32;
inline constexpr int EFFECT_MAX_CHANNELS = 32;
inline constexpr int VSEQ_MAX_FRAMES = 2400;

// Cue link values: 0 none; 0 < link < 10000 the cue number that follows; 10001..10064 run macro
// link - 10000 when the cue is next and GO is pressed.
inline constexpr float CUE_LINK_MACRO_FIRST = 10001.0f;
inline constexpr float CUE_LINK_MACRO_LAST = 10064.0f;

// One DMX output of the patch (entry i drives output i + 1).
struct PatchEntry {
    int16_t channel;   // console channel 1..512; 0 or below = output not patched
    uint8_t maxLevel;  // the output never exceeds it; 255 = no limit
    uint8_t curve;     // dimmer curve 0..4
    uint32_t flags;    // 0 from the core; PATCH_FLAG_DEVICE marks a device address
};
static_assert(sizeof(PatchEntry) == 8 && offsetof(PatchEntry, maxLevel) == 2 && offsetof(PatchEntry, curve) == 3 &&
              offsetof(PatchEntry, flags) == 4);
inline constexpr uint32_t PATCH_FLAG_DEVICE = 128;

// Output level for each channel level 0..255.
struct DimmerCurveTable {
    uint8_t levels[256];
};
static_assert(sizeof(DimmerCurveTable) == 256);

// A named set of channel times inside one cue.
struct TimeGroup {
    char name[26];
    uint16_t inTime;
    uint16_t outTime;
    uint16_t inDelay;
    uint16_t outDelay;
};
static_assert(sizeof(TimeGroup) == 34 && offsetof(TimeGroup, inTime) == 26);

// Submaster action run when the cue plays (bit n of the cue's mask enables action n).
struct CueAutoSubAction {
    uint16_t page;      // submaster page number
    uint8_t stripSlot;  // strip x 16 + slot
    uint8_t action;     // 0 none, 1 Load, 2 AStrt, 3 Start, 4 Stop, 5 AStop, 6 Clear
};
static_assert(sizeof(CueAutoSubAction) == 4);

struct CueMidiMessage {
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t zero;
};
static_assert(sizeof(CueMidiMessage) == 4);

// The kind of a network entry naming an OSC message of the show.
inline constexpr uint16_t CUE_NET_KIND_OSC = 512;

struct CueNetMessage {
    uint16_t kind;      // CUE_NET_KIND_OSC for an OSC message when set by the cue action pages, else 0
    uint16_t oscIndex;  // index into the show's OSC message table
};
static_assert(sizeof(CueNetMessage) == 4);

// One cue. Times are tenths of a second, which is one playback tick at the default clock;
// a per-channel time of 0 means the cue's default. Every stored time (cue, device cue, time group,
// the show's defaults) is unsigned: the time popup gives up to 35990 tenths, above int16's range.
struct CueRecord {
    float number;  // the cue list is sorted by it; cue 0 always exists
    uint8_t levels[CONSOLE_CHANNELS];
    uint16_t inTimes[CONSOLE_CHANNELS];
    uint16_t outTimes[CONSOLE_CHANNELS];
    uint16_t inDelays[CONSOLE_CHANNELS];
    uint16_t outDelays[CONSOLE_CHANNELS];
    uint8_t timeGroupOf[CONSOLE_CHANNELS];  // 0 none, else 1-based time group index
    uint8_t timeGroupCount;                 // at most 128
    uint8_t zero1;
    TimeGroup timeGroups[CUE_TIME_GROUPS];
    char text[26];
    uint16_t defaultInTime;   // 0 = the show's default crossfade time
    uint16_t defaultOutTime;  // 0 = the show's default crossfade time
    uint16_t defaultInDelay;
    uint16_t defaultOutDelay;
    uint16_t wait;  // 0 none, else tenths after the previous fade ends
    uint8_t zero2[2];
    float link;             // see CUE_LINK_* above
    float deviceCueNumber;  // device cue recorded with this cue, 0 none
    uint16_t autoSubMask;
    CueAutoSubAction autoSubActions[CUE_AUTO_SUB_ACTIONS];
    uint8_t zero3[2];
    int32_t kind;              // set when the cue is recorded
    int32_t midiMessageCount;  // 0..4
    CueMidiMessage midiMessages[CUE_MIDI_MESSAGES];
    int32_t netMessageCount;  // 0..4
    CueNetMessage netMessages[CUE_NET_MESSAGES];
};
static_assert(sizeof(CueRecord) == 9636);
static_assert(offsetof(CueRecord, levels) == 4 && offsetof(CueRecord, inTimes) == 516 &&
              offsetof(CueRecord, outTimes) == 1540 && offsetof(CueRecord, inDelays) == 2564 &&
              offsetof(CueRecord, outDelays) == 3588 && offsetof(CueRecord, timeGroupOf) == 4612 &&
              offsetof(CueRecord, timeGroupCount) == 5124 && offsetof(CueRecord, timeGroups) == 5126 &&
              offsetof(CueRecord, text) == 9478 && offsetof(CueRecord, defaultInTime) == 9504 &&
              offsetof(CueRecord, defaultOutDelay) == 9510 && offsetof(CueRecord, wait) == 9512 &&
              offsetof(CueRecord, link) == 9516 && offsetof(CueRecord, deviceCueNumber) == 9520 &&
              offsetof(CueRecord, autoSubMask) == 9524 && offsetof(CueRecord, autoSubActions) == 9526 &&
              offsetof(CueRecord, kind) == 9592 && offsetof(CueRecord, midiMessageCount) == 9596 &&
              offsetof(CueRecord, midiMessages) == 9600 && offsetof(CueRecord, netMessageCount) == 9616 &&
              offsetof(CueRecord, netMessages) == 9620);

// A channel group.
struct GroupRecord {
    char name[25];
    uint8_t levels[CONSOLE_CHANNELS];
    uint8_t members[CONSOLE_CHANNELS];  // bit 0 set = the channel belongs to the group
};
static_assert(sizeof(GroupRecord) == 1049 && offsetof(GroupRecord, levels) == 25 &&
              offsetof(GroupRecord, members) == 537);

// State word of a submaster strip, stored in each slot.
enum SubMasterStateFlags : uint32_t {
    SUBSTATE_SOLO = 0x1,
    SUBSTATE_VSEQ = 0x2,
    SUBSTATE_EFFECT = 0x4,  // checked before SUBSTATE_VSEQ
    SUBSTATE_NEVER_STORED = 0x18,
    SUBSTATE_REC_EXCL = 0x20,
    SUBSTATE_AUTOSTART = 0x40,
    SUBSTATE_TOGGLE = 0x80,
    SUBSTATE_MODULATOR = 0x100,
};

// One submaster strip as stored in a page.
struct SubMasterSlot {
    char name[9];
    uint8_t levels[CONSOLE_CHANNELS];  // source levels of the strip's layer, 0 = not in the slot
    uint8_t zero1[3];
    uint32_t state;       // SubMasterStateFlags; 0x8 and 0x10 always clear
    uint8_t presetLevel;  // 0..100, target of the AutoStart fade-in
    uint8_t zero2;
    uint16_t fadeInTicks;    // Tin, playback ticks
    uint16_t fadeOutTicks;   // Tout, playback ticks
    uint16_t contentNumber;  // effect (SUBSTATE_EFFECT) or sequence (SUBSTATE_VSEQ) index
};
static_assert(sizeof(SubMasterSlot) == 536 && offsetof(SubMasterSlot, levels) == 9 &&
              offsetof(SubMasterSlot, state) == 524 && offsetof(SubMasterSlot, presetLevel) == 528 &&
              offsetof(SubMasterSlot, fadeInTicks) == 530 && offsetof(SubMasterSlot, fadeOutTicks) == 532 &&
              offsetof(SubMasterSlot, contentNumber) == 534);

struct SubMasterPage {
    char name[20];
    SubMasterSlot slots[SUBMASTER_STRIPS];  // slot k for strip k + 1
};
static_assert(sizeof(SubMasterPage) == 8596 && offsetof(SubMasterPage, slots) == 20);
inline constexpr char SUBMASTER_PAGE_MAIN_NAME[] = "SubMPage Main";

// Effect mode byte.
inline constexpr uint8_t EFFECT_ORDER_MASK = 0x03;  // players pick the counter by bits 0-1
inline constexpr uint8_t EFFECT_ORDER_NORMAL = 0;
inline constexpr uint8_t EFFECT_ORDER_INVERTED = 1;
inline constexpr uint8_t EFFECT_ORDER_UP_DOWN = 2;
inline constexpr uint8_t EFFECT_ORDER_RANDOM = 3;
inline constexpr uint8_t EFFECT_MODE_TAP_TEMPO = 0x20;
inline constexpr uint8_t EFFECT_MODE_AUDIO = 0x40;
inline constexpr uint8_t EFFECT_MODE_SOFT = 0x80;

// A chase of up to 32 steps over up to 32 channels.
struct EffectRecord {
    char name[13];
    uint8_t stepLevels[EFFECT_MAX_STEPS][EFFECT_MAX_CHANNELS];  // [step][effect channel]
    uint8_t stepCount;
    uint16_t channels[EFFECT_MAX_CHANNELS];  // console channel index 0..511
    uint8_t channelCount;
    uint8_t mode;
    uint16_t speed;  // percent 1..100
    uint8_t zero[2];
    uint32_t stepTimes[EFFECT_MAX_STEPS];  // tenths at speed 100
};
static_assert(sizeof(EffectRecord) == 1236 && offsetof(EffectRecord, stepLevels) == 13 &&
              offsetof(EffectRecord, stepCount) == 1037 && offsetof(EffectRecord, channels) == 1038 &&
              offsetof(EffectRecord, channelCount) == 1102 && offsetof(EffectRecord, mode) == 1103 &&
              offsetof(EffectRecord, speed) == 1104 && offsetof(EffectRecord, stepTimes) == 1108);

enum MacroState : int32_t { MACRO_OFF = 0, MACRO_READY = 1, MACRO_RUNNING = 2 };

struct MacroRecord {
    int32_t state;        // MacroState; read by the macro runner while the UI edits
    int32_t shortcutKey;  // 0 none, 120..123 for F9..F12
    char name[25];
    char text[515];  // CR LF separated command lines, at most 511 characters
};
static_assert(sizeof(MacroRecord) == 548 && offsetof(MacroRecord, shortcutKey) == 4 &&
              offsetof(MacroRecord, name) == 8 && offsetof(MacroRecord, text) == 33);
static_assert(alignof(MacroRecord) >= std::atomic_ref<int32_t>::required_alignment);

// The macro runner thread sets a macro running and ready again while the panel and the editor
// read and change it: the state word is only touched through these.
inline int32_t LoadMacroState(const MacroRecord& macro)
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(macro.state)).load(std::memory_order_acquire);
}
inline void StoreMacroState(MacroRecord& macro, int32_t state)
{
    std::atomic_ref<int32_t>(macro.state).store(state, std::memory_order_release);
}
// Moves a macro from one state to another only if no other thread changed it meanwhile.
inline bool ChangeMacroState(MacroRecord& macro, int32_t from, int32_t to)
{
    return std::atomic_ref<int32_t>(macro.state).compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

inline constexpr int32_t INDEPENDENT_STORED = 0x1;
inline constexpr int32_t INDEPENDENT_TOGGLE = 0x2;

struct IndependentRecord {
    char name[9];
    uint8_t levels[CONSOLE_CHANNELS];  // 0 for a channel the independent does not capture
    uint8_t zero1[3];
    int32_t flags;  // INDEPENDENT_*
    uint8_t zero2[4];
};
static_assert(sizeof(IndependentRecord) == 532 && offsetof(IndependentRecord, levels) == 9 &&
              offsetof(IndependentRecord, flags) == 524);

// A recording of the channel levels, one frame per playback tick.
struct VirtualSeqRecord {
    char name[25];
    uint8_t zero[3];
    int32_t mode;        // 0 Normal, 1 Loop
    int32_t frameIndex;  // next frame to record / shown frame / play position
    int32_t frameCount;  // 0..2400
    uint8_t frames[VSEQ_MAX_FRAMES][CONSOLE_CHANNELS];
};
static_assert(sizeof(VirtualSeqRecord) == 1228840 && offsetof(VirtualSeqRecord, mode) == 28 &&
              offsetof(VirtualSeqRecord, frameIndex) == 32 && offsetof(VirtualSeqRecord, frameCount) == 36 &&
              offsetof(VirtualSeqRecord, frames) == 40);

// A named OSC message ready to send.
struct OscMessageRecord {
    char name[25];
    uint8_t packet[160];  // address, type tags and 4-byte arguments
};
static_assert(sizeof(OscMessageRecord) == 185 && offsetof(OscMessageRecord, packet) == 25);

// A rectangle of the channel-grid layouts (left, top, right, bottom; right and bottom exclusive),
// as the show's layer cells store it and the screen's cell layouts compute it.
struct CellRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    bool operator==(const CellRect&) const = default;
};
static_assert(sizeof(CellRect) == 16);

// One cell of the show's user layer table.
struct LayerCell {
    CellRect numberRect;
    CellRect levelRect;
    CellRect frameRect;  // also the hit rectangle
    uint16_t channel;    // console channel index 0..511
    char label[4];       // "%03d" of the channel number
    uint8_t placed;      // 1 when the cell is used
    uint8_t cellIndex;   // 0..127: row = index / 16, column = index % 16
    uint8_t zero[8];
};
static_assert(sizeof(LayerCell) == 64 && offsetof(LayerCell, levelRect) == 16 && offsetof(LayerCell, frameRect) == 32 &&
              offsetof(LayerCell, channel) == 48 && offsetof(LayerCell, label) == 50 &&
              offsetof(LayerCell, placed) == 54 && offsetof(LayerCell, cellIndex) == 55);

// A local date and time as the show file stores it.
struct SystemTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};
static_assert(sizeof(SystemTime) == 16);

// The local clock as a show file stores it (a leap second reads as 59).
SystemTime LocalSystemTimeNow();

// A stored date as tm (weekday and day of the year from the calendar, not from dayOfWeek; tm_isdst
// -1); false, tm untouched, for a time that is no date: a never-stamped (zero) one, or any field out
// of its range (year 1601..30827, month 1..12, a day the month has, hour, minute, second,
// milliseconds).
bool SystemTimeToTm(const SystemTime& time, std::tm& tm);

inline constexpr char SYSIDENT_SHOW[] = "BrevantorShow";
inline constexpr char SYSIDENT_SHOW_FOLDER[] = "BrevantorDir";

// Identity of a show: the first section of every show file.
struct SysIdent {
    char ident[16];       // SYSIDENT_SHOW
    char versionText[8];  // the program version text, at most 7 characters
    char showName[262];   // file name without folder and extension
    uint8_t zero[2];
    int32_t reserved;  // 0 in shows the console creates; carried unchanged otherwise
    char comment[32];
    SystemTime created;
    SystemTime lastModified;  // last write while the show was marked modified
    SystemTime lastUsed;      // last write or full read
};
static_assert(sizeof(SysIdent) == 372 && offsetof(SysIdent, versionText) == 16 && offsetof(SysIdent, showName) == 24 &&
              offsetof(SysIdent, reserved) == 288 && offsetof(SysIdent, comment) == 292 &&
              offsetof(SysIdent, created) == 324 && offsetof(SysIdent, lastModified) == 340 &&
              offsetof(SysIdent, lastUsed) == 356);

// The show's settings block (stored raw as "SetupShow"); the fields the console names, the
// rest kept byte for byte.
struct SetupShow {
    uint8_t defaultLevel;      // 0..255
    uint8_t defaultLevelStep;  // +/- step 0..255
    uint8_t reserved2[2];
    uint16_t defaultCrossfadeTime;  // tenths
    uint8_t reserved6[2];
    uint16_t defaultBackTime;  // tenths
    uint8_t reserved10[2];
    int32_t levelPresets;  // four preset bytes, first in the lowest byte
    int32_t soloOnXout;
    int32_t recordCueLocked;
    uint8_t reserved24[12];
    int32_t currentSubMasterPage;  // -1 none
    int32_t midiMode;              // 0 off, 1 transmit, 2 receive, 3 both
    char midiOutputPorts[261];     // up to four CR LF lines: name, 0x0B, channel in decimal
    uint8_t reserved305[7];
    char midiInputPorts[261];
    uint8_t reserved573[7];
    int32_t endlessEncoderMode;
    // Non-zero: a submaster slot loaded into a strip waits until the strip is at 0.
    int32_t transparentSubsLoad;
    uint8_t gotoType;  // 0..2 (low byte of the GoTo word)
    uint8_t reserved589;
    uint16_t gotoTime;  // tenths, never 0
    int32_t layerSetting;
    uint8_t options;  // SETUP_OPTION_*
    uint8_t reserved597[7];
    int32_t autorunWord;  // AUTORUN_* bits
    uint8_t reserved608[36];
    int16_t moveInBlackDelay;  // tenths
    uint8_t reserved646[2];
    int16_t moveInBlackTime;  // tenths
    uint8_t reserved650[1050];
    int32_t audioSettings;  // bits 8-15 the audio mode
    uint8_t reserved1704[8];
};
static_assert(sizeof(SetupShow) == 1712 && offsetof(SetupShow, defaultCrossfadeTime) == 4 &&
              offsetof(SetupShow, defaultBackTime) == 8 && offsetof(SetupShow, levelPresets) == 12 &&
              offsetof(SetupShow, soloOnXout) == 16 && offsetof(SetupShow, recordCueLocked) == 20 &&
              offsetof(SetupShow, currentSubMasterPage) == 36 && offsetof(SetupShow, midiMode) == 40 &&
              offsetof(SetupShow, midiOutputPorts) == 44 && offsetof(SetupShow, midiInputPorts) == 312 &&
              offsetof(SetupShow, endlessEncoderMode) == 580 && offsetof(SetupShow, gotoType) == 588 &&
              offsetof(SetupShow, gotoTime) == 590 && offsetof(SetupShow, layerSetting) == 592 &&
              offsetof(SetupShow, options) == 596 && offsetof(SetupShow, autorunWord) == 604 &&
              offsetof(SetupShow, moveInBlackDelay) == 644 && offsetof(SetupShow, moveInBlackTime) == 648 &&
              offsetof(SetupShow, audioSettings) == 1700);
static_assert(offsetof(SetupShow, transparentSubsLoad) == 584);
inline constexpr uint8_t SETUP_OPTION_DISABLE_TIMEWAIT_AUTO = 0x1;  // "Disable TimeWait && Auto"
inline constexpr int32_t AUTORUN_ENABLED = 0x1;
inline constexpr int32_t AUTORUN_RUNNING = 0x10000;  // never stored

// The settings every new show starts with.
SetupShow DefaultSetupShow();
