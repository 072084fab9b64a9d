// The main dialog's initialisation: one helper per group of its steps, in their order.
#include "console/maindialog/MainDialog.h"
#include "console/showfile/dialogs/ShowInfoDialog.h"
#include "console/views/devchaneditor/DevChanEditorModule.h"

#include "console/audio/StartupSounds.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackClock.h"
#include "console/core/StartupAbort.h"
#include "console/core/UiWait.h"
#include "console/desktop/DesktopFrame.h"
#include "console/devices/MoverApproachClock.h"
#include "console/maindialog/MainDialogParts.h"
#include "console/maindialog/PowerStatus.h"
#include "console/prompts/PanelkitLink.h"
#include "console/records/ConsoleStore.h"
#include "console/screen/ChannelHeader.h"
#include "console/screen/ChannelView.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/CueHeader.h"
#include "console/screen/CueView.h"
#include "console/screen/StateView.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/QZNXView.h"
#include "console/screen/SliderControls.h"
#include "console/setup/MidiEngineLink.h"
#include "console/setup/OutDimmerRefresh.h"
#include "console/setup/dialogs/SetupDialogOpeners.h"
#include "console/showfile/dialogs/ShowFileBox.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"

#include <cstring>

using namespace facepack;

namespace {

// Panelkit's file boxes over the desktop frame (the main dialog when there is none).
bool PanelkitFileBox(bool save, const char* title, const char* filter, const std::string& folder, const char* extension,
                     std::string& path)
{
    wxWindow* owner = DesktopFrame != nullptr ? static_cast<wxWindow*>(DesktopFrame)
                                              : static_cast<wxWindow*>(MainConsoleContext().TheMainDialog);
    ChosenShowFile chosen;
    if (!RunFileBox(owner, save ? ShowFileBoxKind::Save : ShowFileBoxKind::Open, {title, filter, nullptr, extension},
                    folder, chosen))
        return false;
    path = chosen.path;
    return true;
}

// Panelkit's private temporary folder, made by its system initialisation (empty before).
std::string PanelkitTemporaryFolder()
{
    using TempDirFn = const char* (*)();
    auto tempDir = reinterpret_cast<TempDirFn>(PanelkitExport("QZSYS_GetTempDir"));
    const char* text = tempDir != nullptr ? tempDir() : nullptr;
    return text != nullptr ? platform::Cp1252ToUtf8(text) : std::string();
}

bool PanelkitUnpackFolderArchive(const std::string& archive, const std::string& destination)
{
    using UnzipFn = int (*)(const char*, const char*);
    auto unzip = reinterpret_cast<UnzipFn>(PanelkitExport("EXTT_UnzipDirectoryTree"));
    return unzip != nullptr &&
           unzip(platform::Utf8ToCp1252(archive).c_str(), platform::Utf8ToCp1252(destination).c_str()) == 1;
}

}  // namespace

bool CMainDialog::OnInitDialog()
{
    UI_ASSERT_THREAD();
    m_self = ui::HandleOf(this);
    Bind(wxEVT_DESTROY, &CMainDialog::OnDestroyEvent, this);
    // The start sound, through the program's sound player (it never waits).
    m_context.programSetup = HandedOverCore().programSetup;
    m_context.soundPlayer = &PlayStartupSound;
    m_context.PlaySound(StartupSound::Start);
    WaitPumpingMessages(500);
    if (!TakeConsoleCore())
        return Abort(CONSOLE_ERROR_CREATE_FAILED);
    ClaimConsole();
    m_context.ConnectEffectTestRun();
    ResetMidiSide();
    TakeSettings();
    // The place in the frame is CreateMainDialog's (MainIntrfPos, or centred).
    if (!SetUpDeviceLibrary())
        return Abort(CONSOLE_ERROR_CREATE_FAILED);
    if (!ComputeCellLayouts() || !MakeChildWindows())
        return Abort(CONSOLE_ERROR_INIT_FAILED);
    // The popups stay unmade until asked for.
    DressButtons();
    DisableControls();
    SetUpSpeedSlider();
    SetStartStatusItems();
    if (!StartClocksAndThreads())
        return Abort(CONSOLE_ERROR_CREATE_FAILED);
    PostSecondPhase();
    return true;
}

// The start ends with code through the frame's shutdown; the initialisation still answers true.
bool CMainDialog::Abort(int32_t code)
{
    AbortConsoleStart(code);
    return true;
}

// The console core of the start-up's hand-over, and the boxes (Panelkit's unless a test put its
// own); false when a part the dialog cannot run without is missing.
bool CMainDialog::TakeConsoleCore()
{
    m_core = HandedOverCore();
    ConsoleContext& c = m_context;
    static_cast<ConsoleCoreParts&>(c) = m_core;
    c.midiLink = m_core.midiLink;
    c.programSetup = m_core.programSetup;
    c.networkCalls = m_core.networkCalls;
    c.OpenShowInfo = MakeShowInfoOpener(c, m_core.screen);
    const MainDialogBoxes& boxes = HandedOverBoxes();
    c.boxes.errorBox = boxes.errorBox != nullptr ? boxes.errorBox : &PanelkitErrorBox;
    c.boxes.warnBox = boxes.errorBox != nullptr ? boxes.errorBox : &PanelkitWarnBox;
    c.boxes.questWarnBox = boxes.questWarnBox != nullptr ? boxes.questWarnBox : &PanelkitQuestBox;
    c.boxes.questBox = boxes.questBox != nullptr ? boxes.questBox : c.boxes.questWarnBox;
    c.boxes.questInfoBox = boxes.questInfoBox != nullptr ? boxes.questInfoBox : c.boxes.questBox;
    c.boxes.infoBox = &PanelkitInfoBox;
    TakeFileServices();
    if (m_pack != nullptr)
        InstallSetupDialogOpeners(c, *m_pack);
    InstallShowTransferOpener();
    return c.store != nullptr && c.live != nullptr && c.transport != nullptr && c.clock != nullptr &&
           c.workers != nullptr;
}

// Panelkit's file services for the views' file commands, where a test has not put its own.
void CMainDialog::TakeFileServices()
{
    ConsoleFileServices& files = m_context.files;
    if (!files.fileBox)
        files.fileBox = &PanelkitFileBox;
    if (!files.temporaryFolder)
        files.temporaryFolder = &PanelkitTemporaryFolder;
    if (!files.unpackFolderArchive)
        files.unpackFolderArchive = &PanelkitUnpackFolderArchive;
}

// The dialog becomes the console's: the move-in-black notices come to it, the keys act, no quit
// is posted, and the show change holds the tick off until a show is open.
void CMainDialog::ClaimConsole()
{
    m_context.TheMainDialog = this;
    m_context.store->notifyWindow.store(AsConsoleWindow(m_self));
    m_context.ConsoleKeysEnabled.store(true);
    m_context.QuitPosted.store(0);
    m_context.BeginShowChange();
}

// The MIDI side back to its reset state: both port lists cleared, outputs then inputs closed.
void CMainDialog::ResetMidiSide()
{
    m_context.transport->midiStatusFlags.store(0);
    if (MidiEngineLink* link = m_context.midiLink) {
        link->pendingOutputs = MidiPortList{};
        link->pendingInputs = MidiPortList{};
        if (MidiEngineSharedBlock* block = link->Block()) {
            block->outputPorts = MidiPortList{};
            block->inputPorts = MidiPortList{};
            link->Send(MIDICMD_CLOSE_OUTPUTS);
            link->Send(MIDICMD_CLOSE_INPUTS);
        }
    }
    m_midiFlags.fill(1);
    std::memset(m_midiState, 0, sizeof m_midiState);
    m_midiValue = 0;
}

// The network service's socket messages (and its lost and back codes) come to this dialog;
// auto-save as the program settings have it, the page marks and the minimised record cleared.
void CMainDialog::TakeSettings()
{
    using SetMainParams = int (*)(uint32_t window);
    if (auto setMainParams = reinterpret_cast<SetMainParams>(PanelkitExport("QZNSNV_SetMainParams")))
        setMainParams(m_self);
    m_context.AutoSave = m_context.programSetup != nullptr ? m_context.programSetup->autoSave : 0;
    m_context.AutoSaveEnabled = m_context.AutoSave;
    m_context.AutoSaveArmed.store(m_context.AutoSave);
    m_context.SubPageChanged.store(0);
    m_minimised = 0;
}

// The device template library, empty until the second phase reads it; false without its block
// or its folder.
bool CMainDialog::SetUpDeviceLibrary()
{
    if (m_core.libraryBlock == nullptr || m_core.libraryFolder.empty())
        return false;
    DeviceTemplateLibrary& library = m_context.DeviceTemplateLibrary;
    InitDeviceTemplateLibrary(library, m_core.libraryBlock, m_core.libraryFolder.c_str(), m_core.versionText.c_str());
    library.boxes = {m_context.boxes.warnBox, m_context.boxes.errorBox};
    return true;
}

// The cell layouts of the grid views, computed by the hidden layout template.
bool CMainDialog::ComputeCellLayouts()
{
    if (m_pack == nullptr)
        return true;
    CCellRectTemplate cells;
    // The views' window classes, registered once for the program.
    const bool classes = !TheLookTables().DesktopFrameClass.empty() || RegisterViewWindowClasses() == 1;
    return classes && cells.CreateFromTemplate(nullptr, *m_pack, IDD_CELL_RECT_TEMPLATE) &&
           cells.RunModal() == ui::IDOK;
}

// The child windows (the template's slots exist already), then "no output yet" in the status.
bool CMainDialog::MakeChildWindows()
{
    if (!CreateSlotWindows() || !MakeChannelViews() || !MakeLevelEditor() || !MakeCueListViews() || !MakeStatusLine() ||
        !MakeSubPageHeader() || !MakeSubMasterStrips())
        return false;
    if (Slot(SLOT_STATUS_LINE) != nullptr)
        m_context.SetStatusBits(STATUS_DMX_NO_OUTPUT);
    return true;
}

bool CMainDialog::CreateSlotWindows()
{
    wxWindow* frame = DesktopFrame != nullptr ? static_cast<wxWindow*>(DesktopFrame) : GetParent();
    wxWindow* cueHeader = Control(IDC_MAIN_CUE_HEADER);
    wxWindow* levelEditor = Slot(SLOT_LEVEL_EDITOR);
    wxWindow* go = Control(IDC_MAIN_GO);
    if (frame == nullptr || cueHeader == nullptr || levelEditor == nullptr || go == nullptr ||
        Slot(SLOT_SUB_VIEW) == nullptr)
        return false;
    // The device control window over the cue header's place, a child of the frame, hidden. The
    // slot holds the window, so that the dialog's enabling and its end reach it.
    const ViewPlace deviceCuesPlace{frame, wxID_ANY, frame->ScreenToClient(cueHeader->GetScreenPosition()),
                                    cueHeader->GetSize(), false};
    if (wxWindow* deviceCues = m_pDeviceCuesDialog->Make(deviceCuesPlace))
        m_pDeviceCues->Adopt(deviceCues);
    else
        m_pDeviceCues->Make(deviceCuesPlace);
    // The device channel editor beside the channel level editor, hidden.
    const ViewPlace devicePlace{this, wxID_ANY, levelEditor->GetPosition(), levelEditor->GetSize(), false};
    if (wxWindow* devices = m_pDevChanEditorPanel->Make(devicePlace))
        m_pDevChanEditor->Adopt(devices);
    else
        m_pDevChanEditor->Make(devicePlace);
    m_subView = SlotHandle(SLOT_SUB_VIEW);
    // The independents window over GO's place, a child of the frame, hidden.
    // The slot holds the window, so that the dialog's enabling and its end reach it.
    if (wxWindow* independents = m_pIndependentsDialog->Make(
            {frame, wxID_ANY, frame->ScreenToClient(go->GetScreenPosition()), go->GetSize(), false}))
        m_pIndependents->Adopt(independents);
    else
        m_pIndependents->Make({frame, wxID_ANY, frame->ScreenToClient(go->GetScreenPosition()), go->GetSize(), false});
    return true;
}

// The channel grid and its header over their slots' places, the dialog their owner; the slots then
// hold the views, so that the dialog's refreshes and its enabling reach them.
bool CMainDialog::MakeChannelViews()
{
    if (Slot(SLOT_CHANNEL_GRID) == nullptr || Slot(SLOT_CHANNEL_HEADER) == nullptr)
        return false;
    if (!m_channelViews.Create(this, IDC_MAIN_CHANNEL_GRID, IDC_MAIN_CHANNEL_HEADER, *this, *m_context.live))
        return false;
    m_slotModules[SLOT_CHANNEL_GRID]->Adopt(m_channelViews.Grid());
    m_slotModules[SLOT_CHANNEL_HEADER]->Adopt(m_channelViews.Header());
    SetChannelGrid(&m_channelViews);
    ShowModes();
    m_grid->ShowEditTarget(m_context.live->editTarget.load());
    return true;
}

// The cue list and its header over their slots' places; the slots then hold them, so that the
// dialog's enabling and the header's redraws reach them. A template without the two slots has no
// cue list.
bool CMainDialog::MakeCueListViews()
{
    if (Slot(SLOT_CUE_HEADER) == nullptr || Slot(SLOT_CUE_LIST) == nullptr)
        return true;
    if (!m_cueListViews.Create(this, IDC_MAIN_CUE_HEADER, IDC_MAIN_CUE_LIST, *this))
        return false;
    m_slotModules[SLOT_CUE_HEADER]->Adopt(m_cueListViews.Header());
    m_slotModules[SLOT_CUE_LIST]->Adopt(m_cueListViews.List());
    return true;
}

int CMainDialog::GlobalCharWidth()
{
    return DesktopFrame != nullptr ? DesktopFrame->GlobalCharSize.x : 0;
}

// The status panel over its slot's place; it then is the slot's window, the show's notify window
// and the status clock's client.
bool CMainDialog::MakeStatusLine()
{
    if (Slot(SLOT_STATUS_LINE) == nullptr || m_context.transport == nullptr)
        return true;
    StatusLineParts parts;
    parts.word = &m_context.StatusWord;
    parts.flashes = &m_context.transport->Views().statusFlashes;
    parts.transport = m_context.transport;
    parts.autoSaveArmed = &m_context.AutoSaveArmed;
    parts.mainDialog = m_self;
    parts.saveButtonId = IDC_MAIN_SAVE;
    parts.powerReader = [](StatusPowerReading& reading) {
        SystemPowerStatus status;
        if (!ReadSystemPowerStatus(status))
            return false;
        reading = {status.acLineStatus, status.batteryFlag, status.batteryLifePercent};
        return true;
    };
    // The cue sound follows the panel's sound flag from then on, not the setting read directly.
    parts.soundSwitch = [](bool on) {
        SetCueSoundOn(on);
        SetCueSoundSetup(nullptr);
    };
    parts.openGeneralSetup = [](void* dialog, int page) { static_cast<CMainDialog*>(dialog)->OpenGeneralSetup(page); };
    parts.context = this;
    auto* line = new CQZNXStateView();
    if (!line->CreateOverPlaceholder(this, IDC_MAIN_STATUS_LINE, parts)) {
        line->Destroy();
        return false;
    }
    m_stateLine = line;
    m_slotModules[SLOT_STATUS_LINE]->Adopt(line);
    parts.flashes->word.store(&m_context.StatusWord);
    return true;
}

// The channel level editor over 1524's place (the device editor beside it took the same place),
// the slot then holding it, so that the dialog's posts, showing and enabling reach it.
bool CMainDialog::MakeLevelEditor()
{
    wxWindow* place = Slot(SLOT_LEVEL_EDITOR);
    if (place == nullptr || m_pack == nullptr)
        return false;
    auto* editor = new CNXChannelsEditorDialog(*this);
    if (!editor->Create(this, *m_pack, place->GetPosition(), place->GetSize())) {
        editor->Destroy();
        return false;
    }
    editor->SetId(place->GetId());
    editor->Show(place->IsShown());
    m_slotModules[SLOT_LEVEL_EDITOR]->Adopt(editor);
    return true;
}

// Button faces and frames.
void CMainDialog::DressButtons()
{
    for (int i = 0; i < MAIN_BUTTON_COUNT; ++i)
        m_buttons[i] = Button(MainButtonIds[i]) ? ui::HandleOf(Button(MainButtonIds[i])) : ui::kNoWindow;
    for (int id : {IDC_MAIN_GO, IDC_MAIN_RECORD, IDC_MAIN_DEVICES, IDC_MAIN_SAVE, IDC_MAIN_MORE})
        if (CXOwnerDrawButton* button = Button(id))
            button->SetColourIndex(1);
    if (CXOwnerDrawButton* help = Button(IDC_MAIN_HELP))
        help->SetColourIndex(2);
    if (CXOwnerDrawButton* quit = Button(IDC_MAIN_QUIT))
        quit->SetColourIndex(1);
    const GridPaintTable& paint = TheGridPaintTable();
    for (int id : {IDC_MAIN_GO, IDC_MAIN_RECORD, IDC_MAIN_DEVICES, IDC_MAIN_SAVE})
        if (CXOwnerDrawButton* button = Button(id))
            button->SetFrame(this, paint.frameNormal, paint.frameHighlighted);
}

// The speed slider drives the playback speed (the clock's tick divider).
void CMainDialog::SetUpSpeedSlider()
{
    if (CSpeedCtrl* slider = SpeedSlider()) {
        ConsoleContext& context = m_context;
        slider->SetSpeedWriter([&context](int position) { context.SetPlaybackSpeed(position); });
        slider->SetMainDialog(this);
        slider->SetRange(1, 20);
        slider->SetPos(CSpeedCtrl::kNormalPosition);
    }
}

// Power and DMX items.
void CMainDialog::SetStartStatusItems()
{
    UpdatePowerStatusItem(m_context.StatusWord);
    m_context.SetDmxStatusItem(STATUS_DMX_OK);
}

// The windows the core posts to, then the clocks and the worker threads; false when one would
// not start.
bool CMainDialog::StartClocksAndThreads()
{
    const ConsoleWindow self = AsConsoleWindow(m_self);
    m_context.transport->SetWindows(self, AsConsoleWindow(SlotHandle(SLOT_LEVEL_EDITOR)));
    m_context.clock->SetMainDialog(self);
    m_context.workers->SetStatusLine(AsConsoleWindow(SlotHandle(SLOT_STATUS_LINE)));
    m_context.workers->SetStatusWord(&m_context.StatusWord);
    m_context.workers->SetStatusClockClient(m_stateLine);
    // The Outputs / Dimmers window, while open, repaints its grid after each display refresh.
    m_context.workers->SetDisplayRefreshHook(&SignalOutDimmerRefresh);
    ConnectMacroRunner();
    if (!m_context.workers->Start())
        return false;
    m_threadsStarted = true;
    // The mover approaches' 100 ms clock.
    return m_context.approachClock == nullptr || m_context.approachClock->Start();
}

// The second start-up phase comes as a posted command; the visible level editor refreshes.
void CMainDialog::PostSecondPhase()
{
    m_context.StartupShowDone.store(0);
    ui::PostUiMessage(m_self, WM_CONSOLE_COMMAND, CONSOLE_CMD_CONTINUE_STARTUP, 0);
    NotifyLevelEditor();
}
