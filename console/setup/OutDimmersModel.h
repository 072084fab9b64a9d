#pragma once
// The Outputs / Dimmers test window without its windows: the override it holds while open, the
// level a test value sends through an output's patch entry, the selection and page of its grid,
// the default/previous toggle, the command field, the cells' colours and texts, and the spin
// speeds shared with the other level editors. The dialog shows what the results ask for.
#include <cstdint>
#include <string>

#include "console/records/ProgramSetupRecords.h"
#include "console/setup/PatchEditorModel.h"

inline constexpr int OUT_DIMMER_CELLS = 512;
inline constexpr int OUT_DIMMER_PAGE_CELLS = 128;

// One step of a spin's acceleration: from this many seconds held, each repeat adds increment.
struct SpinAccelStep {
    uint32_t seconds;
    uint32_t increment;
};
inline constexpr int SPIN_ACCEL_STEPS = 8;
// By SpinSpeed: Slow, Medium, Fast. The level editors with a spin speed of their own use these.
inline constexpr SpinAccelStep SpinAccelTables[3][SPIN_ACCEL_STEPS] = {
    {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 2}},
    {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 4}},
    {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 24}},
};
// A stored speed byte as a speed; a damaged byte (above Fast) reads as Slow.
SpinSpeed SpinSpeedOfByte(uint8_t stored);
const SpinAccelStep* SpinAccelTableOf(uint8_t stored);
// The increment after heldSeconds of holding with the table of the stored speed.
uint32_t SpinIncrementAfter(uint8_t stored, uint32_t heldSeconds);

// The spin's speed menu: Slow, Medium, Fast, the stored one checked.
inline constexpr int ID_SPIN_SPEED_SLOW = 32849;
inline constexpr int ID_SPIN_SPEED_MEDIUM = 32850;
inline constexpr int ID_SPIN_SPEED_FAST = 32851;
// A menu choice into the window's speed byte (3437); the other editors' speed bytes stay. False
// (nothing stored) for an id that is not one of the three; the caller then posts nothing, else
// CONSOLE_CMD_SETUP_CHANGED with lParam 1 to the main dialog.
bool ChooseOutDimmerSpeed(ProgramSetup2035& setup, int commandId);
// The menu entry that carries the check mark for the stored speed.
int CheckedOutDimmerSpeedItem(const ProgramSetup2035& setup);

// SetupShow +1696: the output selected at the last close, -1 none; outside -1..511 (a damaged
// show) it counts as none.
int OutDimmerSelectedOf(const SetupShow& setup);
void SetOutDimmerSelected(SetupShow& setup, int output);

// The override level of test value typed for an output: its curve's entry at the typed value's
// low 8 bits, never above the entry's maximum (a curve number past the table reads as linear).
uint8_t OutDimmerOverrideLevel(const PatchEntry& entry, const DimmerCurveTable* curves, long long typed);

// What the command field asks after a change of its text.
enum class OutDimmerCommandKind { Typing, Select, Patch, Empty };
struct OutDimmerCommand {
    OutDimmerCommandKind kind = OutDimmerCommandKind::Typing;
    bool flash = false;  // the number is outside the command's range (or past 32 bits)
    int number = 0;
};
// "12*"/"12D" select output 12; "12."/"12C" patch the selected output to channel 12 (0 unpatches);
// a digit last is a level being typed; anything else only empties the field.
OutDimmerCommand ReadOutDimmerCommand(const std::string& text);
// The field's number as Send reads it: 0 when empty; -1 (the field flashes, nothing is sent) for
// anything but digits or a number past 32 bits.
long long OutDimmerFieldNumber(const std::string& text);

// The colours (0x00BBGGRR) of one cell's parts.
struct OutCellColours {
    uint32_t numberFill, numberText, levelFill, levelText, channelFill, channelText;
};
OutCellColours OutCellColoursOf(const PatchEntry& entry, bool selected);
std::string OutCellNumberText(int output);    // "%03d" of 1..512
std::string OutCellLevelText(uint8_t level);  // "%03d", empty at 0
std::string OutCellChannelText(int channel);  // "%d", empty when not patched

// The pause of the override after a patch change: long enough that the playback has computed a
// frame with the new patch. It lasts at least kMinimumMs and until the clock has ticked after it
// began, at most kLongestMs (a stopped clock).
class OverrideReloadGap {
public:
    static constexpr int64_t kMinimumMs = 250;
    static constexpr int64_t kLongestMs = 2000;
    void Begin(int64_t nowMs, uint64_t tickCount)
    {
        m_startMs = nowMs;
        m_startTick = tickCount;
    }
    bool Over(int64_t nowMs, uint64_t tickCount) const;

private:
    int64_t m_startMs = 0;
    uint64_t m_startTick = 0;
};

class OutDimmersModel {
public:
    explicit OutDimmersModel(const PatchTargets& targets);

    ShowObject& Show() const { return *m_targets.show; }
    int Selected() const { return m_selected; }
    bool IsSelected(int output) const { return output >= 0 && output < OUT_DIMMER_CELLS && m_selection[output]; }
    int Page() const { return m_page; }
    int DefaultState() const { return m_defaultState; }  // 0 shows "Def", 1 "Prev"

    // Opening: the patch and user curve into their saved copies, the override on with the last
    // frame, the remembered output selected. Returns the field's number.
    int Open();
    // Closing: the override off, the selection remembered, and the modified flag as the patch
    // editor's close leaves it. Returns the lParam of CONSOLE_CMD_DATA_CHANGED, -1 for none.
    int Close();

    // Selects output (0-based), -1 none; pages to it. Returns the field's number.
    int Select(int output);
    void PageBack() { m_page = PatchEditorModel::PageBack(m_page); }
    void PageForward() { m_page = PatchEditorModel::PageForward(m_page); }

    // The selected output's override level from a typed value; false with none selected or a
    // negative value (a refused field).
    bool Send(long long typed);
    // The field after the wheel (Ctrl: 2, else the level step; down for delta <= 0) or the spin
    // (field - delta), clamped to 0..255 and sent.
    int Wheel(int field, int wheelDelta, bool ctrl);
    int Spin(int field, int positionDelta);
    // Def/Prev: returns the field's new number.
    int ToggleDefault(int field);

    // "C": the selected output patched to channel (0 unpatches; flags, maximum and curve stay).
    // False with none selected. The caller then runs the override gap and ReloadOverride.
    bool PatchSelected(int channel);
    void SuspendOverride();
    // The override levels from the last frame, then the override on.
    void ReloadOverride();

private:
    int SendAndShow(int level);

    PatchTargets m_targets;
    PatchEditorModel m_snapshot;
    uint8_t m_selection[OUT_DIMMER_CELLS] = {};
    int m_selected = -1;
    int m_page = 0;
    int m_defaultState = 0;
    int m_previousLevel = 0;
};
