#pragma once
// The main console dialog: the page inside the desktop frame that owns the console's views,
// panels, popups, clocks and worker threads, runs the console command message and the transport
// buttons and keys. Views and panels still to be built stand in their designed places as inert
// slot windows; what reaches one of them is reported on standard error ("slot:<code>") and changes
// nothing.
#include "console/records/ConsoleMessages.h"
#include "console/records/MidiEncoderState.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowRecords.h"
#include "console/devices/DeviceTemplates.h"
#include "console/setup/NetworkServiceLink.h"
#include "console/startup/StartupContext.h"
#include "console/setup/NetworkSetup.h"
#include "console/setup/RemoteCommand.h"
#include "netsvc/RawPacket.h"
#include "console/transfer/ShowTransferLaunch.h"
#include "console/maindialog/ChannelEditing.h"
#include "console/maindialog/ChannelGridLink.h"
#include "console/maindialog/ChannelGridViews.h"
#include "console/maindialog/CueListViews.h"
#include "console/maindialog/MainDialogCommands.h"
#include "console/maindialog/NetCommandBuffer.h"
#include "console/context/ConsoleContext.h"
#include "console/screen/ChannelGridOwner.h"
#include "console/screen/CueListOwner.h"
#include "console/screen/ChannelsEditorDialog.h"
#include "console/views/chrono/ChronoModule.h"
#include "console/views/cuestepeditor/CueStepEditorModule.h"
#include "console/views/groups/GroupsModule.h"
#include "console/views/grandmaster/GrandMasterModule.h"
#include "console/views/devicetemplates/DeviceTemplatesModule.h"
#include "console/views/devicepalettes/DevicePalettesModule.h"
#include "console/views/effects/EffectsModule.h"
#include "console/views/layers/LayersModule.h"
#include "console/views/objectseditor/ObjectsEditorModule.h"
#include "console/views/submasters/SubMastersModule.h"
#include "console/views/slot/SlotModule.h"
#include "console/views/vseq/VSeqModule.h"
#include "console/views/independents/IndependentsModule.h"
#include "console/views/devicecues/DeviceCuesModule.h"
#include "console/views/taptempo/TapTempoModule.h"
#include "console/views/macros/MacrosModule.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class CQZNXStateView;

struct ConsoleStore;
struct LiveOutputState;
struct ShowObject;
struct ShowTableAreas;
struct SetupFoldersNVX;
struct CueRecord;
struct GroupRecord;
struct SubMasterSlot;
struct MacroCommand;
class CueTransport;
class PlaybackClock;
class ConsoleWorkerThreads;
class MoverApproachClock;
class HeadlessConsole;
class CXOwnerDrawButton;
class CSpeedCtrl;
class MidiEngineLink;
class SubMastersModule;
class DevChanEditorModule;
class CNXDevChanEditorDialog;
class wxEventFilter;
class wxWindowDestroyEvent;
namespace ui {
class ResourceSource;
}

// The start-up's hand-over: the console core the dialog runs (a missing store ends the start with
// 1040) and what the dialog opening needs of the program. The start-up hands it over before the
// dialog is made; the dialog fills the console context from it.
struct MainDialogCore : ConsoleCoreParts {
    // The device template library: the block the system initialisation allocated (room for
    // MAX_DEVICE_TEMPLATES), the folder of its file and the program's version text. Without a
    // block or a folder the start ends with 1040.
    DeviceTemplateRecord* libraryBlock = nullptr;
    std::string libraryFolder{};
    std::string versionText{};
    // The network settings' folder (NetworkSetup.bin) and the network service's calls (null: the
    // service is not loaded, the network stays closed).
    std::string networkFolder{};
    const NetworkServiceCalls* networkCalls = nullptr;
    // The MIDI engine link (null: no MIDI): its port lists are cleared and its ports closed when
    // the dialog opens.
    MidiEngineLink* midiLink = nullptr;
    // The program settings (start action, last show names, sounds; the Outputs window writes its
    // speed in them); null: nothing opens at start.
    ProgramSetup2035* programSetup = nullptr;
    // The screen pack the engine-restart dialog is made from (null pack: no restart dialog).
    StartupScreen screen{};
    // The show's table areas every show the dialog makes is built on (null: no show can be made)
    // and the audio meters the start-up found (AudioMeterFlags; 0: none).
    ShowTableAreas* areas = nullptr;
    int32_t audioMeterFlags = 0;
};
inline constexpr char SHOW_OPEN_ERROR[] = "Erreur.\nOuverture de spectacle.";
inline constexpr char SHOW_CREATE_ERROR[] = "Erreur.\nCr\xe9"
                                            "ation de spectacle.";
inline constexpr char SHOW_VERSION_ERROR[] = "Version fichier-Show incorrecte.\nUtilisez  Shows Manager.";
inline constexpr char SHOW_SAVE_ERROR[] = "Erreur.\nSauvegarde du spectacle";
inline constexpr char SESSION_SAVE_ERROR[] = "\nErreur \xe9"
                                             "criture Previous Session.";
inline constexpr char SUBPAGE_STORE_ERROR[] = "Erreur.\nModification de page Subs.";
inline constexpr char SHOW_COPY_ERROR[] = "Erreur.\nCr\xe9"
                                          "ation de spectacle";
inline constexpr char SHOW_RELOAD_ERROR[] = "Erreur.\nChargement de spectacle";
inline constexpr char SHOW_INVALID_ERROR[] = "\nSpectacle invalide.";
inline constexpr char SHOW_UPGRADE_ERROR[] = "Erreur.\nMise \xe0 jour du spectacle.";
inline constexpr char EDITORS_OPEN_WARNING[] = "Fermez les fen\xeatres auxiliaires, puis recommencez.";
inline constexpr char SAVE_MODIFIED_QUESTION[] =
    "  Ce spectacle a \xe9t\xe9 modifi\xe9.\n  Sauvegarder les changements ?";
inline constexpr char SAVE_CURRENT_QUESTION[] = "\nSauvegarder le spectacle courant ?";
inline constexpr char PARK_DEVICES_WARNING[] = "\nImpossible de parquer des Devices.";
inline constexpr char TRANSFER_RUNNING_WARNING[] = "\nFonction indisponible pendant un transfert.";
inline constexpr char SAVE_SESSION_QUESTION[] = "\nSauvegarder la derni\xe8re session comme spectacle courant ?";

// The show menu behind "Shows ..." and the save-as menu behind ">>".
enum ShowMenuCommand : int {
    IDM_SAVE_AS_VERSION = 32825,
    IDM_SAVE_AS = 32827,
    IDM_SHOW_NEW = 32875,
    IDM_SHOW_OPEN = 32876,
    IDM_SHOW_IMPORT_ASCII = 32877,
    IDM_SHOW_EXPORT_ASCII = 32878,
    IDM_SHOW_OPEN_PREVIOUS = 32886,
    IDM_SHOW_OPEN_PARTIAL = 32887,
    IDM_SHOW_PRINT_PDF = 32895,
    IDM_SHOW_BACKUP = 32896,
    IDM_SHOW_RESTORE = 32897,
    IDM_SHOW_MANAGER = 32898,
};
// The "Park" button's menu.
enum ParkMenuCommand : int {
    IDM_PARK = 32787,
    IDM_RELEASE = 32788,
};

// The setup menu's "Layer Editor".
inline constexpr int IDM_LAYER_EDITOR = 32794;

// One entry of a popup menu: command 0 is a separator.
struct ShowMenuEntry {
    int command;
    const char* text;
    bool enabled;
};

// Where the show commands take a name or a choice from. The show dialogs by default; tests put
// their own. Each answers false (or 0) when the operator cancelled.
struct ShowNamePrompts {
    std::function<bool(std::string& name)> newShowName;   // the new show dialog
    std::function<bool(std::string& name)> openShowName;  // the open show dialog
    std::function<bool()> previousSession;                // the previous-session dialog: OK
    std::function<bool(std::string& name)> saveAsName;    // the save-as name dialog (in: current)
    std::function<int(const std::vector<ShowMenuEntry>& entries)> chooseFromMenu;  // a popup menu
    // The Windows file boxes (with the start option of Windows file paths), started in a folder:
    // a UTF-8 path.
    std::function<bool(const std::string& startFolder, std::string& path)> saveFileBox;
    std::function<bool(const std::string& startFolder, std::string& path)> openFileBox;
    // The folder box of "Print to PDF ..." (start folder, chosen folder; UTF-8).
    std::function<bool(const std::string& startFolder, std::string& folder)> chooseFolder;
};
void SetShowNamePrompts(const ShowNamePrompts& prompts);
void SetMainDialogCore(const MainDialogCore& core);
MainDialogCore CoreOf(HeadlessConsole& console);

// Boxes the dialog shows (Panelkit's by default; tests put their own). Texts are Windows-1252.
struct MainDialogBoxes {
    int (*errorBox)(const char* text) = nullptr;
    int (*questWarnBox)(const char* text) = nullptr;  // 1: yes
    int (*questBox)(const char* text) = nullptr;      // 1: yes (null: questWarnBox)
    int (*questInfoBox)(const char* text) = nullptr;  // 1: yes (null: questBox)
};
void SetMainDialogBoxes(const MainDialogBoxes& boxes);

// The console context the main dialog runs on: filled from the start-up's hand-over when the
// dialog opens, handed to every module and handler group; it outlives the dialog (the quit's last
// state stays readable).
ConsoleContext& MainConsoleContext();

// The command buttons in their binding order.
inline constexpr int MAIN_BUTTON_COUNT = 29;
extern const std::array<int, MAIN_BUTTON_COUNT> MainButtonIds;

// The hosted views and panels, in the order the dialog builds them.
enum MainSlot : int {
    SLOT_LEVEL_EDITOR,   // channel level editor panel (entry 36), on 1524
    SLOT_DEVICE_EDITOR,  // device channel editor panel (entry 95), same place, hidden
    SLOT_CHANNEL_HEADER,
    SLOT_CHANNEL_GRID,
    SLOT_CUE_HEADER,
    SLOT_CUE_LIST,
    SLOT_STATUS_LINE,
    SLOT_SUB_HEADER,
    SLOT_SUB_VIEW,      // submaster strips (entry 67), on 2113
    SLOT_LOGO,          // logo panel (entry 65): made with the submaster view's strips
    SLOT_DEVICE_CUES,   // device-cues window (entry 96), over the frame, hidden
    SLOT_INDEPENDENTS,  // independents window (entry 22), over the frame, hidden
    SLOT_COUNT,
};
// The popups, allocated with the dialog and made on demand.
enum MainPopup : int {
    POPUP_RECORDER,       // virtual-sequence recorder (entry 78)
    POPUP_MACRO,          // macro panel
    POPUP_GRAND_MASTER,   // grand master panel (entry 18)
    POPUP_EFFECT_EDITOR,  // effect editor (entry 14)
    POPUP_CHRONO,         // stopwatch (entry 6)
    POPUP_GROUP,          // group dialog (entry 20)
    POPUP_TAP_TEMPO,      // tap tempo and audio meter (entry 70)
    POPUP_CUE_SHEET,      // cue step editor
    POPUP_COUNT,
};

// The network service's own codes on WM_RAW_UDP_EVENT.
inline constexpr int64_t NETWORK_SERVICE_LOST = 253;
inline constexpr int64_t NETWORK_SERVICE_BACK = 254;

// Key flags of CONSOLE_CMD_KEY's lParam (bits 16-23).
inline constexpr int64_t KEY_FLAG_SHIFT = 0x10000;
inline constexpr int64_t KEY_FLAG_CTRL = 0x20000;
inline constexpr int64_t KEY_FLAG_ALT = 0x40000;
inline constexpr int64_t KEY_FLAG_PRESS = 0x80000;
inline constexpr int64_t KEY_FLAG_FIRST = 0x800000;
inline constexpr int VK_BACK = 8;
inline constexpr int VK_PAUSE = 19;
inline constexpr int VK_SPACE = 32;
inline constexpr int VK_F1 = 0x70;

// What the "Outputs" button runs in place of the Outputs / Dimmers window (a test's count; null:
// the window).
using OutputsWindowRunner = void (*)(wxWindow* parent, ConsoleContext& context);
void SetOutputsWindowRunner(OutputsWindowRunner runner);

// The submaster strips' states as "Record ..." at the stage reads them: bit k set when strip k's
// state has 0x20, which leaves that strip out of the record (null: no strips, nothing left out).
using StripRecordMaskSource = uint16_t (*)();
void SetStripRecordMaskSource(StripRecordMaskSource source);
inline constexpr char CUE_CREATE_ERROR[] = "Erreur.\nEchec de cr\xe9"
                                           "ation de Cue.";
inline constexpr char DEVICE_CUE_CREATE_ERROR[] = "Erreur.\nEchec de cr\xe9"
                                                  "ation de DeviceCue.";

class CMainDialog : public ui::TemplatePage, public ChannelGridOwner, public CueListOwner, public ChannelsEditorHost {
public:
    // The virtual-sequence setup run modal, then its result: a new recording (1801), a sequence
    // recorded again (1802), the editor (1803), or the recorder closed. Every outcome first ends
    // the recording that runs. Returns the setup's result.
    int OpenVSeqSetup();
    // 5122: the recording ended and stored (appended, or over VSeqRecordIndex), the recorder
    // closed, the editor opened on the stored sequence.
    void FinishVSeqRecording();
    // The editor modal on sequence index, then the visible editor refreshed; its result.
    int OpenVSeqEditor(int index);
    // The sequence a running recording replaces, -1 for a new one.
    int32_t VSeqRecordIndex = -1;
    // Runs the editor in place of its window when set (tests); its result.
    std::function<int(int index)> vseqEditorRunner;
    VSeqModule* VSeqRecorderModule() const { return m_pVSRecDialog; }
    CMainDialog();
    ~CMainDialog() override;

    // Makes the dialog in frame from the pack's template (the desktop frame's factory).
    static ui::TemplatePage* Make(wxWindow* frame, const ui::ResourceSource& pack, int templateId);

    int64_t OnConsoleCommand(uint64_t subCode, int64_t lParam);
    // WM_RAW_UDP_EVENT's codes of the system library's network service.
    void OnNetworkServiceEvent(int64_t code);
    void OnConsoleKey(int64_t lParam);
    void OnQuit();
    // The quit command: ask (non-zero) shows the quit dialog first. 1 when the console has been
    // made ready to end, 0 when nothing was done (refused, cancelled or already under way).
    int Quit(int ask);

    // The raw datagrams of port 9494 (WM_RAW_UDP_EVENT), the remote-control datagrams of port
    // 9495 (WM_REMOTE_UDP_EVENT) and the show transfer's results (WM_SHOW_TRANSFER_RESULT).
    void OnRawUdpEvent(int64_t lParam);
    void OnRemoteUdpEvent(int64_t lParam);
    void OnShowTransferResult(uint64_t wParam, int64_t lParam);
    // A console datagram (its magic checked by the caller) and the address it came from (host
    // order): pings answered, show transfers negotiated.
    void OnRawUdpCommand(const RawPacket& packet, uint32_t source);
    // Closes and reopens the remote-control receiver when the network setup enables it; false
    // when it could not be opened.
    bool OpenRemoteControl();
    // A change of the remote-control setting (0 off, 1 basic, 2 full): the mode stored, then the
    // receiver closed (off) or closed and opened again on the new setting, never left on the old
    // socket. A receiver that cannot be closed or opened gets its error box and false; the mode
    // stays stored. Another mode: nothing, false.
    bool ApplyRemoteControlMode(int32_t mode);

    // The routines the panels and the show life cycle call.
    void DisableControls();
    void EnableControls();
    void NotifyLevelEditor();
    // The success steps of a show opening: the show now attached to the transport is played from
    // its start, the controls enabled and the show change ended.
    void FinishShowOpening();
    bool ShowLoaded() const { return m_showLoaded; }
    // The show life cycle. The building blocks answer 1 or 0.
    int CloseShow();
    // The setup sheet opened on a page (1001 Program, 1004 Midi, 1005 Network); until the sheet
    // exists it returns at once ("slot:setup:<page>" in the test mode).
    void OpenGeneralSetup(int page);
    int CreateNewShow(const std::string& name);
    int OpenShow(const std::string& name);
    int OpenShowFromFolder(const std::string& name, SetupFoldersNVX& folders);
    // The show menu's entries as they stand now, and the commands behind them.
    std::vector<ShowMenuEntry> ShowsMenuEntries() const;
    void OnShowsButton();
    void RunShowsCommand(int command);
    void NewShow();
    void OnOpenShow();
    void OnShowsManager();
    void OnOpenPreviousSession();
    void PrintShowToPdf();
    // The show the transfer received (its name): the current show is replaced without a question.
    int OpenReceivedShow(const std::string& name);
    // Saving.
    void OnSaveShow();
    int SaveShow();
    int SaveLastBackup();
    void StoreSubMasterPage();
    // The submaster pages (the pages module does the work).
    void LoadSubMasterPage(int index);
    void OnPagePrevious();
    void OnPageReload();
    void OnPageNext();
    void StoreCurrentSubMasterPage();
    void OnSubPageMenu();
    void OnAddNewSubPage();
    void OnDeleteSubPage();
    SubMastersModule& SubPages() const { return *m_pSubPages; }
    void OnSaveAsButton();
    void RunSaveAsCommand(int command);
    void SaveShowAsVersionCommand();
    void RunSaveRequest(int request);
    void SaveShowCopyCommand();
    void SaveShowByRequest(int64_t request, int64_t kind);
    // The show the dialog made or opened (null: none, or a show it did not make).
    ShowObject* OwnShow() const { return m_ownShow; }
    // What a save copies back from the views into the show (the strips, the level editor's
    // presets), before the show file is written.
    void CopyViewsToShow(ShowObject& show);
    bool ControlsEnabled() const { return m_controlsEnabled != 0; }
    // The quit's tear-down before the frame shuts: the system files copied (error box on a
    // failure), the windows over the frame and the popups destroyed.
    void SaveSystemFilesAtQuit();

    CXOwnerDrawButton* Button(int id) const;
    CSpeedCtrl* SpeedSlider() const;
    wxWindow* Slot(MainSlot slot) const;
    wxWindow* Popup(MainPopup popup) const;
    // Makes a popup's window (a stand-in until its own class exists); the window if made.
    wxWindow* OpenPopup(MainPopup popup);
    int SubPageChangedMark() const { return m_context.SubPageChanged.load(); }
    int AutorunIcon() const { return m_autorunIcon.load(); }
    int MinimisedRecord() const { return m_minimised; }
    // The auto-save switch: its enabled copy and its current value, both from the program settings.
    int32_t AutoSaveEnabled() const { return m_context.AutoSaveEnabled; }
    int32_t AutoSave() const { return m_context.AutoSave; }
    ConsoleContext& Context() const { return m_context; }
    // Who answers each sub-code and each button.
    const CommandTable& Commands() const { return m_commands; }

    // The hosted views, panels and popups, as the console's design names them.
    SlotModule& LevelEditor() const { return *m_pChannelsEditor; }
    SlotModule& DeviceEditor() const { return *m_pDevChanEditor; }
    // The device channel editor's panel (null when it could not be made), and the opening of a
    // device in it: only while the stage is edited; the level editor gives way to it.
    CNXDevChanEditorDialog* DeviceChannelEditor() const;
    void OpenDeviceView(int channel);
    SlotModule& ChannelHeader() const { return *m_pChannelHeader; }
    SlotModule& ChannelView() const { return *m_pChannelView; }
    SlotModule& CueHeader() const { return *m_pCueHeader; }
    SlotModule& CueView() const { return *m_pCueView; }
    SlotModule& StateView() const { return *m_pStateView; }
    SlotModule& SubPageHeader() const { return *m_pSubPageHeader; }
    SlotModule& SubMasterView() const { return *m_pSubMasterView; }
    // The independents: their window (over the slot) and their model.
    IndependentsModule& IndependentsDialog() const { return *m_pIndependentsDialog; }
    // The device control window's module (its window over the slot while it exists).
    DeviceCuesModule& DeviceCuesDialog() const { return *m_pDeviceCuesDialog; }

    // The patch editor at a channel index (the channel grid's menu; -1: the channel it had at its
    // last close), refused while a transfer runs; the level editor is refreshed afterwards.
    void OpenPatchDialog(int channel) override;

    // What the channel grid and its header ask of the dialog.
    CueTransport& Transport() override;
    ShowObject* OpenShow() override;
    // The edited layer (EditTarget; copy for the record selectors), ignored while "Chk" or "Bal"
    // is on. The stage (17) neither clears the show's modified flag nor posts.
    void SetEditTarget(int code, int copy) override;
    // The level editor on a channel (a device channel on stage: the device view instead).
    void OpenChannelLevelEditor(int channel) override;
    void PostConsoleCommand(uint32_t subCode, int64_t lParam) override;
    // What the cue list and its header ask of the dialog beyond the above.
    const ui::ResourceSource* PopupPack() override { return m_pack; }
    int AutorunIndicator() override { return m_autorunIcon.load(); }
    int GlobalCharWidth() override;
    // The cue list and its header (null before they are made and after the dialog's end).
    CueListViews& CueList() { return m_cueListViews; }
    // The channel grid the dialog selects through (null: the stand-in again).
    void SetChannelGrid(ChannelGridLink* grid);
    ChannelGridLink& ChannelGrid() const { return *m_grid; }
    // The grand master panel's module: its window and the way in for the grand-master words of
    // the macros, MIDI, the network and the remote control.
    GrandMasterModule& GrandMaster() const { return *m_pGrandMasterDialog; }
    CueStepEditorModule& CueStepEditor() const { return *m_pCueViewParamSheet; }
    // A command as a main button or a menu entry gives it, run later from the event loop.
    void PostCommand(int id);
    // Macros. One parsed line, run on the user-interface thread: the runner hands every line but
    // WAIT over to this thread and waits for it.
    void RunMacroCommand(const MacroCommand& command);
    // "Execute Now": the editor's working copy is copied into a record of this dialog (only when
    // no macro is pending) and that record handed to the runner. False when dropped.
    bool ExecuteMacroNow(const MacroRecord& workingCopy);

    // Channel selection and level editing.
    void ApplyChannelSelection(int channel, int kind) override;
    void SelectChannelsFromMask(const uint8_t* mask);
    void SelectFlaggedChannels(const int32_t* list) override;
    void DeselectGroupChannels(const GroupRecord& group);
    void RefreshChannelLevelEditor();
    void NotifyEditorChannel();
    void NotifyLevelsEdited() override;
    // What the level editor asks beside the grid's calls.
    int SpinSpeed() override;
    uint32_t SpinIncrement(uint32_t heldSeconds) override;
    bool ChooseSpinSpeed(int speed) override;
    std::atomic<bool>& ConsoleKeys() override { return m_context.ConsoleKeysEnabled; }
    int CursorChannel() override { return m_grid->CursorChannel(); }
    // The level editor built at 1524's place (null until then and once it has gone).
    CNXChannelsEditorDialog* LevelEditorPanel() const;
    void LoadCurrentSubPage();
    void ReloadCurrentCueLevels();
    void ReloadCueLevelsIfCurrent(const CueRecord* current, const CueRecord* next);
    void ToggleCheckMode();
    void ToggleBalMode();
    void OnClear();
    // The selection and the edited levels emptied, between two ticks.
    void ClearLevelsBetweenTicks();
    // The device channel editor module, its opener and the snap table editor of the context.
    void MakeDeviceViewModule();
    void OnPark();
    void RunParkCommand(int command);
    void OnGroups();
    GroupEditorCalls GroupEditorCallsOfDialog();
    void OnOutputs();
    int EditTargetCopy() const { return m_editTarget; }
    // The Outputs / Dimmers window, modal, on the open show.
    void OpenOutDimmersDialog();
    // MIDI input. WM_MIDI_ENGINE: only the frame's relay of an incoming short message is taken
    // (a relay no MIDI port could send is dropped); OnMidiInput runs the controller map while a
    // show is open and the inputs are on; channel 16 goes to OnMidiDeviceControl.
    void OnMidiEngineMessage(uint64_t code, int64_t lParam);
    void OnMidiInput(int64_t packed);
    void OnMidiDeviceControl(int64_t packed);
    // The channel-16 encoders' steps and jog: the MIDI link's (reset as its ports open and close),
    // or the dialog's own when the console runs without MIDI link.
    MidiEncoderState& DeviceEncoderState();
    bool OnMidiDeviceController(MidiEncoderState& encoder, int controller, int value);
    // The show's endless-encoder mode, as the MIDI link holds it when there is one.
    int32_t EndlessEncoderMode() const;
    // kind 1 the grand master at value (percent); 2, 4, 8 blackout, XoutBO, freeze switched to
    // the opposite of their live state; through the panel while it is open.
    void ToggleGrandMasterFunction(int kind, int value);

    // Remote input (MainDialogRemote.cpp). The OSC receive socket's notice (lParam's low 16
    // bits the socket event): one datagram of at most 256 bytes taken and run as a text command.
    void OnOscUdpEvent(int64_t lParam);
    // One network text command (bytes up to the first NUL, at most length); a refusal is silent.
    void OnNetworkCommand(const uint8_t* bytes, int length);
    // Channel index 0..511 made the only selected channel and given level 0..255, as the level
    // editor gives it (its field shows the level in its unit, the focus goes to the field); the
    // network's channel level and the other remote sources use it. Out of range: nothing.
    void SetChannelLevelFromRemote(int channel, int level);
    // True while a network wait runs (a second wait is dropped meanwhile).
    bool NetworkWaitPending() const { return m_netWait.IsRunning(); }
    // The grand-master word of a remote command: through the open panel, else to the transport.
    void ApplyRemoteGrandMasterWord(int32_t word);
    // level+ / level-: channel made the only selected one and shifted by the show's level step.
    void ShiftChannelLevelFromRemote(int channel, bool up);

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    // Construction, the modules and the table.
    void MakeModules();
    SlotModule* AddModule(const char* name, int entry, std::vector<uint64_t> subCodes = {},
                          std::vector<int> buttonIds = {});
    void BuildCommandTable();
    void DoDataExchange();
    ui::WindowHandle SlotHandle(MainSlot slot) const { return m_slotModules[slot]->Handle(); }

    // The initialisation, one helper per group of its steps.
    bool OnInitDialog();
    bool TakeConsoleCore();
    void TakeFileServices();
    void ClaimConsole();
    void ResetMidiSide();
    void TakeSettings();
    bool SetUpDeviceLibrary();
    bool ComputeCellLayouts();
    bool MakeChildWindows();
    bool CreateSlotWindows();
    bool MakeChannelViews();
    bool MakeCueListViews();
    bool MakeStatusLine();
    bool MakeSubPageHeader();
    bool MakeSubMasterStrips();
    bool MakeLevelEditor();
    void SkipNextLevelApply();
    void DressButtons();
    void SetUpSpeedSlider();
    void SetStartStatusItems();
    // The MIDI controller map's rows (true: a row of the map took the number).
    bool OnMidiNoteOff(int note);
    bool OnMidiNoteOn(int note);
    bool OnMidiControl(int controller, int value);
    void RunMidiTransport(int number);
    void SetStripLevelFromMidi(int strip, int percent);
    void TurnLevelWheel(int value);
    bool StartClocksAndThreads();
    void PostSecondPhase();
    bool Abort(int32_t code);

    // The start-up group: the second start-up phase and the start's abort.
    static const HandlerGroup& StartupGroup();
    void OnStartupCommand(uint64_t subCode, int64_t lParam);
    bool Ending();
    void ContinueStartup();
    void ContinueStartupShow();
    bool StartupShowName(const char*& name) const;
    void OpenStartupShow(uint8_t action, const std::string& name);
    void ContinueStartupNetwork();
    void ApplyStartupNetworkSetup();
    void PrintButtonPlaces() const;
    void PrintChannelGridPlaces() const;
    void PrintCueListPlaces() const;
    void TellShowClosed();

    // The show files group: the show menu, SAVE, the save-as menu and auto-save.
    static const HandlerGroup& ShowFilesGroup();
    void OnShowFilesCommand(uint64_t subCode, int64_t lParam);
    void OnShowFilesButton(int id);
    // The show change around a create or an open, and its two ends.
    enum class ShowEntry { New, Open, PreviousSession, Received };
    void BeginShowChange();
    void EndShowChangeFailed(const char* errorText);
    void EndShowChangeDone(ShowEntry entry);
    bool LeaveShow(bool previousSession);
    bool RefusedWhileEditorsOpen();
    void ChangeShowTo(const std::string& name, const SetupFoldersNVX* windowsFolders, ShowEntry entry);
    int WriteShowMarked(ShowObject& show, uint64_t mark, const std::function<int()>& write);
    void StorePageIfMarked();
    bool AskAndSave();
    void SaveAsAsked();
    void CopyLiveRecordsToShow(ShowObject& show);
    void SetShowTitle();
    void SetFrameTitle(const std::string& text);
    void DisarmAutoSave() { m_context.AutoSaveArmed.store(0); }
    void RearmAutoSave() { m_context.AutoSaveArmed.store(m_context.AutoSave); }
    bool MakeShowObject();
    void DropShowObject();
    void TakeShowIntoLive(ShowObject& show, bool opened);
    void TakeAudioSetting(const ShowObject& show, bool clearMeterBits);
    bool RepairGoToWord(ShowObject& show, const SetupFoldersNVX& folders);
    bool BrowseAndUpgradeShowFile(std::string& name, SetupFoldersNVX& chosenFolders);
    void UseWindowsFolders(const SetupFoldersNVX& chosen);
    std::string WindowsBoxFolder() const;
    bool AskWindowsShowFile(bool save, std::string& path);
    bool AskSaveAsName(std::string& name);
    int OpenShowFromFolder(const std::string& name, SetupFoldersNVX& folders, bool lastBackup);
    bool WindowsPaths() const;
    SetupFoldersNVX& CurrentFolders() const;
    void SetAutorunMarkFromShow(const ShowObject& show);
    // The two stores of a show save when the strips were edited: a first page made from them
    // while the show has at most one, else the current page.
    void AddSubMasterPageFromStrips();
    void SaveStripsToPage();
    // The beat and audio group: the tap-tempo beat, the audio control mode and the meter's
    // readings (MainDialogTapTempo.cpp).
    static const HandlerGroup& TapTempoGroup();
    void OnTapTempoCommand(uint64_t subCode, int64_t lParam);
    void ApplyAudioControlMode(int argument);

    // The transport group: its buttons, its keys and the commands that drive the sequence.
    static const HandlerGroup& TransportGroup();
    void OnTransportCommand(uint64_t subCode, int64_t lParam);
    void OnTransportButton(int id);
    void SetAutorunIcon(int icon);
    void ShowTransport();
    void ShowCurrentCueText(const ShowObject* show, int32_t current);
    void ClearCueTexts();
    void PressKeyButton(int id, bool press, void (CMainDialog::*command)());
    void OnGo();
    void OnPause();
    void OnBack();

    // The engine-restart group: the DMX interface's loss and return and the engine restart.
    static const HandlerGroup& EngineRestartGroup();
    void OnEngineRestartCommand(uint64_t subCode, int64_t lParam);
    // The engine restart over the frame: true when the engine came back and outputs.
    bool RunEngineRestartDialog();
    void ClearEngineRestartMark();

    // The status group (the power item) and the network service's events.
    static const HandlerGroup& StatusGroup();
    void OnStatusCommand(uint64_t subCode, int64_t lParam);

    // The channel marks group: device, snap and move-in-black marks of the live channels.
    static const HandlerGroup& MarksGroup();
    void OnMarksCommand(uint64_t subCode, int64_t lParam);
    void SetMoveInBlack(bool set, int channel);
    void SetSnapMarks(uint64_t subCode, int64_t lParam);

    // The patch group: the "Patch ..." button.
    static const HandlerGroup& PatchGroup();
    void OnPatchButton(int id);

    // The channels group: the header's "Chk" and "Bal", the strips' selections, and the Clear,
    // Park, Groups and Outputs buttons.
    static const HandlerGroup& ChannelsGroup();
    void OnChannelsCommand(uint64_t subCode, int64_t lParam);
    void OnChannelsButton(int id);
    void SelectStripLevels(int64_t lParam);
    void SelectAndMoveTo(int channel);
    void DeselectAllForSelection();
    void MarkShowChanged();
    // The header and the grid told of the three modes, the header redrawn.
    void ShowModes();
    // The submaster strips' calls (through the pages module; nothing until the strips exist).
    void RefreshStripLabels() { m_pSubPages->RefreshStripLabels(); }
    void LoadStripFromSlot(int strip, const SubMasterSlot& slot) { m_pSubPages->LoadStrip(strip, slot); }
    bool RetestStripOnce(int strip) { return m_pSubPages->RetestStrip(strip); }
    // The level editor's four preset buttons from the show.
    void LoadLevelButtons();

    // The cue recording group: "Record ...", "Load ...", a cue as a group, the deletion notice,
    // and the "Goto" and "Next" buttons with their go-to popup.
    static const HandlerGroup& CueRecordingGroup();
    void OnCueRecordingCommand(uint64_t subCode, int64_t lParam);
    void OnCueRecordingButton(int id);
    void OnRecordCue();
    int RecordCue(float number, int32_t kind, int update);
    int RecordDeviceCue(float number, int32_t kind, int update);
    void OnLoadCue();
    void LoadCueAsGroup();
    void OnCueDeleted(int deleted);
    void OnGoToButton(int id);
    void MarkRecordButton(bool active);

    // A setup menu row run (32790 "Virtual Sequencer"); false for another id.
    bool OnSetupMenuRow(int id);
    // The layer group: "Layer Editor" and its run.
    static const HandlerGroup& LayersGroup();
    void OnLayersButton(int id);
    void OpenLayerEditor();
    // The "Editor" button: the objects editor run over a held output.
    void OpenObjectsEditor();
    ObjectsEditorModuleCalls ObjectsEditorCallsOfDialog();

    // The window management group: the quit, the frame's minimise and restore, the panels in
    // front, the refreshes, and the tear-down.
    static const HandlerGroup& WindowsGroup();
    void OnWindowsCommand(uint64_t subCode, int64_t lParam);
    void OnWindowsButton(int id);
    void OnMinimizeState(int64_t lParam);
    void ShowChannelEditor(int64_t lParam);
    void SetControlsEnabled(bool enable);
    void OnDestroy();
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void StopClocksAndThreads();
    // The macro runner's line runner (the threads stopped).
    void ConnectMacroRunner();
    void DisconnectMacroRunner();
    void DestroyPopups(std::initializer_list<MainPopup> order);
    void SaveDeviceLibraryAtQuit();
    void ErrorBox(const char* text) const;

    // The keys group's own members (the console's key table).
    friend struct ConsoleKeyActions;
    // The Shift, Ctrl and Alt held at each key's press, by key code (-1: not down), so that its
    // release and its repeats act as the press did.
    std::array<int64_t, 256> m_keyPressModifiers = MakeKeyPressModifiers();
    static std::array<int64_t, 256> MakeKeyPressModifiers()
    {
        std::array<int64_t, 256> none;
        none.fill(-1);
        return none;
    }

    // The quit group's own members (the quit dialog and the quit's steps).
    void QuitSaveShowStep();
    void QuitCloseLinks();
    void QuitEmptyStrips();
    bool m_quitAsking = false;  // the quit dialog is open

    // The raw and remote-control datagrams' own members (trigger mode, the remote commands).
    // The keypad interpreter of the full remote mode; the level of a remote command to the channels
    // marked in mask (selected first when mark is set) or to the console's selection.
    void RunRemoteCommand(const char* text);
    // One datagram of the raw port or of the remote-control receiver taken and run; false when
    // none was waiting.
    bool TakeRawDatagram(const NetworkServiceCalls& calls);
    bool TakeRemoteDatagram(const NetworkServiceCalls& calls);
    void ApplyRemoteLevel(const uint8_t* mask, int percent, bool mark);
    // The keypad's state cleared (a show change, the clear and deselect commands).
    void ClearRemoteCommands();
    void ShiftSelectionFromRemote(bool up);
    // A remote item of the status line: through the panel when it exists, else on the word.
    void SetRemoteStatus(uint64_t event);
    RemoteCommandState m_remoteCommands = [] {
        RemoteCommandState state;
        state.Clear();
        return state;
    }();

    // The show transfer's own members (the network command manager, sender and receiver).
    // Packetpost started for the transfer the state holds (error box when it cannot start).
    void StartShowSender();
    // Packetdock started for the offer the state holds; false when it could not start.
    bool StartShowReceiverForOffer();
    // The launch of either companion to peer: install folder, UI thread, shows folder.
    ShowTransferLaunch TransferLaunchTo(const std::string& peer) const;
    // The open network's local address, and the adapter's mask ("" when unknown).
    std::string TransferLocalAddress() const;
    std::string TransferLocalMask() const;
    // A console datagram of command with the name at 60, sent to destination; false on failure.
    bool SendTransferPacket(uint16_t command, const char* name, const char* destination);
    // The received show opened by its action; true on success.
    bool OpenReceivedShowByAction(int64_t action);
    void ShowReceivedOutcome(bool success);
    // The context's opener of the network show transfer dialog, and its start-up seam.
    void InstallShowTransferOpener();
    void RunShowTransferDialog(ui::WindowHandle parent, int adapter);
    void OpenTransferDialogAtStart();

    // Members, in the order they are built.
    ConsoleContext& m_context;
    std::vector<std::unique_ptr<ViewModule>> m_modules;
    std::array<SlotModule*, SLOT_COUNT> m_slotModules{};
    std::array<ViewModule*, POPUP_COUNT> m_popupModules{};
    SlotModule* m_pChannelsEditor = nullptr;
    SlotModule* m_pDevChanEditor = nullptr;
    DevChanEditorModule* m_pDevChanEditorPanel = nullptr;
    SlotModule* m_pChannelHeader = nullptr;
    SlotModule* m_pChannelView = nullptr;
    SlotModule* m_pCueHeader = nullptr;
    SlotModule* m_pCueView = nullptr;
    SlotModule* m_pStateView = nullptr;
    SlotModule* m_pSubPageHeader = nullptr;
    SlotModule* m_pSubMasterView = nullptr;
    SlotModule* m_pSubMastersLogo = nullptr;
    SubMastersModule* m_pSubPages = nullptr;
    SlotModule* m_pDeviceCues = nullptr;
    SlotModule* m_pIndependents = nullptr;
    ui::WindowHandle m_toolTips = ui::kNoWindow;
    std::array<int32_t, 18> m_midiFlags{};
    uint8_t m_midiState[16]{};
    int32_t m_midiValue = 0;
    MidiEncoderState m_ownEncoderState = InitialMidiEncoderState();
    int32_t m_remoteIndex = -1;
    NetCommandBuffer m_netCommand{};
    wxTimer m_netWait;  // the network wait: one one-shot timer, nothing done at its end
    int m_speedPosition = 10;
    std::array<ui::WindowHandle, MAIN_BUTTON_COUNT> m_buttons{};
    VSeqModule* m_pVSRecDialog = nullptr;
    MacrosModule* m_pMacroDialog = nullptr;
    GrandMasterModule* m_pGrandMasterDialog = nullptr;
    EffectsModule* m_pEffectEditDialog = nullptr;
    ChronoModule* m_pChronoDialog = nullptr;
    GroupsModule* m_pGroupDialog = nullptr;
    TapTempoModule* m_pTapTempoDialog = nullptr;
    CueStepEditorModule* m_pCueViewParamSheet = nullptr;
    ui::WindowHandle m_subView = ui::kNoWindow;
    // The command owners with no window yet: the setup sheet, the device view and
    // the help.
    SlotModule* m_pSetupSheet = nullptr;
    SlotModule* m_pHelp = nullptr;
    LayersModule* m_pLayerEditor = nullptr;
    ObjectsEditorModule* m_pObjectsEditor = nullptr;
    IndependentsModule* m_pIndependentsDialog = nullptr;
    DeviceCuesModule* m_pDeviceCuesDialog = nullptr;
    CommandTable m_commands;

    MainDialogCore m_core;
    const ui::ResourceSource* m_pack = nullptr;
    ui::WindowHandle m_self = ui::kNoWindow;
    bool m_showLoaded = false;
    ShowObject* m_ownShow = nullptr;
    bool m_autoSaving = false;
    bool m_quitAfterAutoSave = false;  // a quit asked during an automatic save's waits
    int m_buttonDepth = 0;             // button handlers running, nested ones counted
    bool m_quitAfterButton = false;    // a quit asked while one ran
    int m_controlsEnabled = 0;
    // The channel editing: the grid linked (or the stand-in), the edit target's copy, the two
    // owners of the level save and what they put aside.
    StandInChannelGrid m_standInGrid;
    ChannelGridViews m_channelViews;
    CueListViews m_cueListViews;
    CQZNXStateView* m_stateLine = nullptr;  // the status panel over 1241 (a child window)
    ChannelGridLink* m_grid = &m_standInGrid;
    uint8_t m_editTarget = 0;
    int m_checkSaveOwner = 0;
    int m_balSaveOwner = 0;
    LevelSave m_levelSave{};
    int m_minimised = 0;
    std::atomic<int32_t> m_autorunIcon{0};
    bool m_destroyed = false;
    bool m_threadsStarted = false;
    // The record "Execute Now" runs: the editor's copy lives only as long as the editor.
    MacroRecord m_executeNowMacro{};
    // The last transport state, current and next cue shown.
    std::array<int32_t, 3> m_shownTransport{-2, -2, -2};
    // The current cue whose number the channel header shows (-2: none shown yet).
    int32_t m_shownCueText = -2;
};

// The main dialog now running (null when none).
// The main dialog that holds the console now (the context's), null when none.
CMainDialog* ConsoleMainDialog();

// 1 when an editor window over the console is open (cue step editor, recorder, macro panel, grand
// master panel, effect editor, stopwatch): the show file commands refuse to run then.
int IsAnyEditorOpen(const CMainDialog* dialog);

// The desktop frame makes this dialog from now on.
void InstallMainDialog();

// The console's keys as the application catches them (every key of the main dialog's key table,
// with its modifiers): each first press and each release posted to the main dialog as
// CONSOLE_CMD_KEY, auto-repeats dropped; while ConsoleKeysEnabled is 0 the focused window gets
// them. The filter stays installed until removed.
wxEventFilter* InstallTransportKeyFilter();
void RemoveTransportKeyFilter(wxEventFilter* filter);
