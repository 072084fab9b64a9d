#pragma once
// The console context: what the main dialog, its handler groups and every view module share,
// each under the name the console's design gives it. The host (the main dialog's start) fills
// it from the start-up's hand-over and hands it to each module it makes; no view reaches another
// view, the dialog or a global of the console through anything but this.
#include "console/context/ChannelSelectionHooks.h"
#include "console/context/DeviceControlHooks.h"
#include "console/context/StatusWord.h"
#include "console/core/EffectTestRun.h"
#include "ui/WindowHandle.h"
#include "console/devices/DeviceTemplates.h"
#include "console/setup/NetworkSetup.h"
#include "console/context/ShowTransferState.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct ConsoleStore;
struct LiveOutputState;
struct ProgramSetup2035;
struct ShowObject;
struct ShowDeviceRecord;
class wxWindow;
struct NetworkServiceCalls;
class CueTransport;
class PlaybackClock;
class ConsoleWorkerThreads;
class MoverApproachClock;
class MidiEngineLink;
class SubMasterBank;
namespace ui {
class TemplatePage;
}
enum class StartupSound;

// The boxes the console shows its messages in (texts Windows-1252); the host fills all three.
struct ConsoleBoxes {
    int (*errorBox)(const char* text) = nullptr;
    int (*warnBox)(const char* text) = nullptr;
    int (*questWarnBox)(const char* text) = nullptr;  // 1: yes
    int (*questBox)(const char* text) = nullptr;      // 1: yes
    int (*questInfoBox)(const char* text) = nullptr;  // 1: yes
    int (*infoBox)(const char* text) = nullptr;
};

// The system library's file services a view's file commands run on; the host fills them (a view
// never reaches the library itself). A missing one leaves the command that needs it doing nothing.
struct ConsoleFileServices {
    // An open or a save box over the desktop frame, on the filter's first pair, started in folder
    // (UTF-8): true with the chosen path (Windows-1252) when a file was chosen.
    std::function<bool(bool save, const char* title, const char* filter, const std::string& folder,
                       const char* extension, std::string& path)>
        fileBox;
    // The program's private temporary folder (UTF-8; empty when there is none).
    std::function<std::string()> temporaryFolder;
    // Unpacks a folder archive below destination, keeping its tree (paths UTF-8); false on failure.
    std::function<bool(const std::string& archive, const std::string& destination)> unpackFolderArchive;
};

// The console core a main dialog runs on: the records, the transport, the clock and its threads.
struct ConsoleCoreParts {
    ConsoleStore* store = nullptr;
    LiveOutputState* live = nullptr;
    CueTransport* transport = nullptr;
    PlaybackClock* clock = nullptr;
    ConsoleWorkerThreads* workers = nullptr;
    MoverApproachClock* approachClock = nullptr;
};

class ConsoleContext : public ConsoleCoreParts {
public:
    // The two flags the desktop and the core keep for the whole program, taken by reference.
    // The application object (when it is the console's ui::UiApp) takes ConsoleKeysEnabled as the
    // key flag its key hook reads, so the hook and the dialog act on one flag. At the context's end
    // the application goes back to the flag of the latest context still there, or to its own.
    explicit ConsoleContext(std::atomic<int32_t>& quitPosted);
    ~ConsoleContext();
    ConsoleContext(const ConsoleContext&) = delete;
    ConsoleContext& operator=(const ConsoleContext&) = delete;

    // The console core (its pointers null until the dialog opens over one), the MIDI engine link,
    // the program settings and the network service.
    MidiEngineLink* midiLink = nullptr;  // null: no MIDI
    ProgramSetup2035* programSetup = nullptr;
    const NetworkServiceCalls* networkCalls = nullptr;  // null: the network service is not loaded

    // The show object attached to the transport (null: none).
    ShowObject* Show() const;
    // While set the tick only signals the display: the show's tables may change under it.
    bool ShowChangeInProgress() const;
    void BeginShowChange();
    void EndShowChange();

    // The playback speed by the speed fader's position (10 normal): the clock's tick divider.
    void SetPlaybackSpeed(int position);

    // The status line's word and its three ways of change.
    std::atomic<uint64_t> StatusWord{0};
    void SetStatusBits(uint64_t bits) { ::SetStatusBits(StatusWord, bits); }
    void ClearStatusBits(uint64_t bits) { ::ClearStatusBits(StatusWord, bits); }
    void SetDmxStatusItem(uint64_t item) { ::SetDmxStatusItem(StatusWord, item); }

    // Whether the console's keys act (false while a modal window takes them).
    std::atomic<bool> ConsoleKeysEnabled{false};
    // The main dialog that holds the console: set when it claims the console, cleared as it is
    // destroyed. The console program's tear-down, which runs after the frame has gone, waits on it
    // before the core the dialog's threads read goes.
    ui::TemplatePage* TheMainDialog = nullptr;
    // Set once the quit (or a start-up abort) was agreed: a second request does nothing.
    std::atomic<int32_t>& QuitPosted;
    // Set at the end of the second start-up phase when it opened what the start action asked.
    std::atomic<int32_t> StartupShowDone{0};
    // Set while the device-cues window exists.
    std::atomic<int32_t> DeviceCuesWindowReady{0};
    // Set while the engine-restart dialog runs.
    std::atomic<int32_t> EngineRestartRunning{0};
    // The auto-save switch: its current value and its enabled copy (both from the program
    // settings), and its live copy that a show file operation clears while it runs.
    int32_t AutoSave = 0;
    int32_t AutoSaveEnabled = 0;
    std::atomic<int32_t> AutoSaveArmed{0};
    // While set (the SAVE command runs) the level editor does not report level edits.
    std::atomic<int32_t> LevelNotificationsOff{0};
    // Set by a click on a submaster header that switches the edit target: the level notification
    // that click brings is ignored once. Cleared at every show change.
    std::atomic<int32_t> HeaderClickPending{0};
    // The 16 submaster strips' model, for the clock's tick hook (which has this context); set and
    // cleared between ticks by the strips' owner.
    SubMasterBank* subMasterBank = nullptr;
    // The channel header's three modes (at most one on): effect (while the effect editor is open),
    // "Chk" and "Bal".
    std::atomic<int32_t> EffectMode{0};
    std::atomic<int32_t> CheckMode{0};
    std::atomic<int32_t> BalMode{0};
    // 1 while the 16 submaster strips differ from the stored current page (the page header shows
    // it), and the current page's name as the page header shows it (Windows-1252).
    std::atomic<int32_t> SubPageChanged{0};
    char SubPageCaption[20]{};
    // The reason of the display refresh the views are drawing now (DisplayRefreshReason: 1 the
    // playback is suspended and the views show their idle picture, 2 after a tick).
    std::atomic<int32_t> DisplayRefreshReason{0};
    // The audio-control setting of the open show (its SetupShow word at +1700; 0 without a show)
    // and its audio mode (bits 8 to 15).
    std::atomic<int32_t> AudioControlSetting{0};
    std::atomic<int32_t> AudioMode{0};

    // The console's device template library (its block from the system initialisation), read in
    // the second start-up phase, written back and emptied at quit.
    ::DeviceTemplateLibrary DeviceTemplateLibrary;
    // The console network's settings as the second start-up phase read them.
    ::NetworkSetup NetworkSetup{};

    ConsoleBoxes boxes;
    int ErrorBox(const char* text) const { return boxes.errorBox != nullptr ? boxes.errorBox(text) : 0; }
    int WarnBox(const char* text) const { return boxes.warnBox != nullptr ? boxes.warnBox(text) : 0; }
    int QuestWarnBox(const char* text) const { return boxes.questWarnBox != nullptr ? boxes.questWarnBox(text) : 0; }
    int QuestBox(const char* text) const { return boxes.questBox != nullptr ? boxes.questBox(text) : 0; }
    int QuestInfoBox(const char* text) const { return boxes.questInfoBox != nullptr ? boxes.questInfoBox(text) : 0; }
    ConsoleFileServices files;

    // The effect editor's test run, which the playback tick steps while the test-run flag (the
    // clock's effectTestRunOn) is set. ConnectEffectTestRun binds it to the core parts and fills
    // the clock's hook, with this context as the hooks' context; the main dialog calls it once it
    // holds its core.
    ::EffectTestRun EffectTestRun;
    void ConnectEffectTestRun();
    // The test run closed and the hook emptied (the main dialog's end, its clock stopped or not).
    void DisconnectEffectTestRun();
    bool EffectTestRunning() const { return EffectTestRun.Running(); }

    // The program's sound player ("Sounds ON" of the program settings decides whether it plays).
    void (*soundPlayer)(StartupSound sound) = nullptr;
    bool SoundsOn() const;
    void PlaySound(StartupSound sound) const;

    // The virtual-sequence recorder's clock as the tick publishes it through its recorderClock
    // hook: the ticks counted since the recorder opened, and one post at a time to the recorder
    // window (its handle; none while no recorder is open). The window clears the pending flag
    // before it reads the count.
    struct RecorderClockFeed {
        std::atomic<int32_t> ticks{0};
        std::atomic<int32_t> postPending{0};
        std::atomic<ui::WindowHandle> window{ui::kNoWindow};
    };
    RecorderClockFeed RecorderClock;

    // The setup sheet's modal dialogs, opened by its pages over their window: the OSC message
    // manager, and the MIDI page's channel chooser (at a screen point, over a row's channel; the
    // new channel 0..16, -1 without a choice) and note chart. InstallSetupDialogOpeners fills
    // them; an empty one opens nothing.
    struct SetupDialogOpeners {
        std::function<void(ui::WindowHandle parent)> oscMessageManager;
        std::function<int(ui::WindowHandle parent, int x, int y, int channel)> midiChannelChooser;
        std::function<void(ui::WindowHandle parent)> midiNoteChart;
        // The network show transfer dialog over parent, on the network service's adapter index.
        std::function<void(ui::WindowHandle parent, int adapter)> networkShowTransfer;
    };
    SetupDialogOpeners SetupDialogs;
    // The snap table editor for the device channel editor's "Snap Table ...": channel 1..512 and
    // the editor's copy of the device; set by the main dialog (empty: the entry does nothing).
    std::function<void(wxWindow* parent, int channel, const ShowDeviceRecord* device)> openSnapTableEditor;
    // "Show Info ..." of the current show over parent, for the setup sheet's Misc page; set by the
    // main dialog (empty: nothing opens).
    std::function<void(wxWindow* parent)> OpenShowInfo;

    // The device windows' entries for the MIDI device controls (channel 16).
    DeviceControlHooks DeviceControls;
    // The device control window while it exists (its users check it; none once Escape destroyed
    // it). Set and cleared on the user-interface thread.
    std::atomic<ui::WindowHandle> DeviceCuesWindow{ui::kNoWindow};
    // The channel grid's selection and the current cue's levels, for the views that change them.
    ChannelSelectionHooks ChannelSelection;

    // The show transfer between consoles and the ping reply its dialog waits for.
    ::ShowTransferState ShowTransferState;
    ::PingReplyEvent PingReplyEvent;
};
