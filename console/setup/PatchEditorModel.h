#pragma once
// The patch editor without its windows: the channel and dimmer marks its two grids draw, the
// current channel, the dimmer selection and its anchor, the pages of both grids, the operations
// of its buttons and of its command field, and the snapshot that lets it tell at close whether
// anything changed. The dialog shows what the results ask for (boxes, a flash, a dialog).
#include <cstdint>
#include <string>

#include "console/setup/DeviceAddressing.h"

// Sub-codes of the console command message that the patch editor answers (its grids, the patch
// list and the editor itself post them to the editor's window).
enum PatchEditorCommand : uint32_t {
    CONSOLE_CMD_PATCH_SHOW_CHANNEL = 640,
    CONSOLE_CMD_PATCH_SELECT_CHANNEL = 641,
    CONSOLE_CMD_PATCH_LOAD_PARAMS = 642,
    CONSOLE_CMD_PATCH_SHOW_OWNER = 643,
    CONSOLE_CMD_PATCH_LIST_CLOSED = 644,
    CONSOLE_CMD_PATCH_DEVICE = 650,
    CONSOLE_CMD_PATCH_CLEARED = 655,
    CONSOLE_CMD_PATCH_ONE_TO_ONE = 656,
    CONSOLE_CMD_PATCH_RESTORED = 657,
};

inline constexpr int PATCH_GRID_CELLS = 512;
inline constexpr int PATCH_PAGE_CELLS = 128;

// Channel marks.
inline constexpr uint8_t CHANNEL_MARK_PATCHED = 0x1;
inline constexpr uint8_t CHANNEL_MARK_CURRENT = 0x2;
inline constexpr uint8_t CHANNEL_MARK_DEVICE = 0x80;
// Dimmer marks.
inline constexpr uint8_t DIMMER_MARK_OF_CHANNEL = 0x1;
inline constexpr uint8_t DIMMER_MARK_SELECTED = 0x2;
inline constexpr uint8_t DIMMER_MARK_PATCHED = 0x4;

// The short curve names of the dimmer cells, by curve number.
inline constexpr const char* DIMMER_CURVE_CELL_TEXTS[DIMMER_CURVE_COUNT] = {"Lin", "Flu", "StR", "LnL", "Usr"};

// A maximum level as the dimmer cells and the Max Level field show it: percent rounded.
int MaxLevelPercent(uint8_t maxLevel);
// The maximum level of a typed percent; above 100 % it is the full level.
uint8_t MaxLevelOfPercent(long long percent);

// Why Connect or Disconnect did nothing.
enum class PatchRefusal {
    None,
    NoCurrentChannel,
    ChannelHoldsDevice,  // Connect: "\nCircuit déjà connecté à un Device."; Disconnect: use Set / Delete
    DimmerIsDevice,      // Connect: dimmer (dmxAddress) is a device address
    RangeRefused,        // a group run the group dialog would not have given
};
struct PatchOutcome {
    PatchRefusal refusal = PatchRefusal::None;
    int dmxAddress = 0;  // 1-based
};

// What the command field asks of the dialog after a change of its text.
struct PatchCommandResult {
    bool emptyField = false;        // everything but a digit empties the field
    bool flash = false;             // a number outside 1..512
    bool selectionChanged = false;  // redraw the dimmer grid and post CONSOLE_CMD_PATCH_LOAD_PARAMS
    bool channelChanged = false;    // redraw the channel grid
    int openDevice = -1;            // channel index whose set-device dialog opens
};

// Which fields of the patch group dialog a run refuses (each flashes). A value below 1 is a field
// the parser refused; a first dimmer of 0 is not checked (Unpatch reads only the channels).
struct PatchGroupCheck {
    bool first = false;
    bool last = false;
    bool dimmer = false;
    bool Accepted() const { return !first && !last && !dimmer; }
};
PatchGroupCheck CheckPatchGroup(int first, int last, int firstDimmer, bool withDimmer);

// SetupShow +24: the editor's channel at its last close (-1 none); +28: Live Check.
int PatchEditorChannelOf(const SetupShow& setup);
void SetPatchEditorChannel(SetupShow& setup, int channelIndex);
int LiveCheckOf(const SetupShow& setup);
void SetLiveCheck(SetupShow& setup, int on);

class PatchEditorModel {
public:
    explicit PatchEditorModel(const PatchTargets& targets);

    const PatchTargets& Targets() const { return m_targets; }
    ShowObject& Show() const { return *m_targets.show; }

    uint8_t channelMarks[PATCH_GRID_CELLS] = {};
    uint8_t dimmerMarks[PATCH_GRID_CELLS] = {};
    int anchor = -1;      // dimmer last selected, -1 none
    int channelPage = 0;  // first cell of each grid's page
    int dimmerPage = 0;
    int ownerShown = -1;    // channel drawn in the owner colours, -1 none
    int deviceChanged = 0;  // a device was set or deleted while the editor was open

    // Opening: the patch and curve 4 into their saved copies, the modified flag remembered.
    void TakeSnapshot();
    // The show's modified flag as it stood at the snapshot.
    int ModifiedAtOpening() const { return m_modifiedAtOpening; }
    // 1 when the patch and curve 4 equal the snapshot.
    int IsPatchUnchanged() const;
    // Closing's unchanged rule: with nothing changed the modified flag returns to the opening's.
    // True when the flag was cleared (the dialog posts CONSOLE_CMD_DATA_CHANGED with lParam 0).
    bool RestoreModifiedIfUnchanged();

    int CurrentChannel() const;
    void MakeCurrent(int channelIndex);
    void ShowChannelDimmers(int channelIndex);
    void SelectChannelDimmers(int channelIndex);
    void ClearDimmerSelection();
    void RefreshChannelMarks();
    void RefreshDimmerMarks();
    // The "To :" label: the dimmers patched to channel n (1-based).
    std::string ChannelDimmersText(int channel) const;

    PatchOutcome Connect();
    PatchOutcome Disconnect();
    // Channels first..last (1-based) onto the dimmers from firstDimmer, each channel's former
    // dimmers unpatched; refused whole when a channel holds a device or a dimmer is a device address.
    PatchOutcome PatchChannelRange(int first, int last, int firstDimmer);
    PatchOutcome UnpatchChannelRange(int first, int last);
    // Selected dimmers, ascending: the last one's level (percent) and curve.
    bool LoadSelectedParams(int& percent, int& curve) const;
    void SetDimmerParams(long long typedPercent, int curve);
    void DefaultDimmerParams();
    void ClearAll();
    void SetOneToOne();
    // The patch and curve 4 from the snapshot, then the device records from the backup file.
    // False when the backup could not be read (the patch and the curve stay restored).
    bool RestorePrevious(const std::string& backupPath);

    PatchCommandResult ApplyCommandText(const std::string& text);

    // The live check's layer (the effect output) emptied; its active flag stays.
    void ResetLiveCheck();
    // With Live Check on, the channel shows at the show's default level.
    void RunLiveCheck(int channelIndex);

    static int PageOf(int cell) { return cell / PATCH_PAGE_CELLS * PATCH_PAGE_CELLS; }
    static int PageBack(int page) { return (page + PATCH_GRID_CELLS - PATCH_PAGE_CELLS) % PATCH_GRID_CELLS; }
    static int PageForward(int page) { return (page + PATCH_PAGE_CELLS) % PATCH_GRID_CELLS; }

private:
    void SelectDimmer(int dimmer);
    void AfterPatchChange(int channelIndex);
    // Whether some channel of first..last (1-based) holds a device.
    bool RangeHoldsDevice(int first, int last) const;
    bool ChannelHoldsDevice(int channelIndex) const;
    // Connect and Disconnect need a current channel without a device.
    PatchOutcome RefusedForChannel(int current) const;

    PatchTargets m_targets;
    int m_modifiedAtOpening = 0;
};
