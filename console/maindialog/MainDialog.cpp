#include "console/maindialog/MainDialog.h"

#include "console/audio/StartupSounds.h"
#include "console/core/CueTransport.h"
#include "console/core/DmxInitFile.h"
#include "console/core/EngineLink.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "console/core/StartupAbort.h"
#include "console/core/UiWait.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/devices/MoverApproachClock.h"
#include "console/maindialog/SystemFilesBackup.h"
#include "console/prompts/PanelkitLink.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/QZNXView.h"
#include "console/screen/SliderControls.h"
#include "console/setup/MidiEngineLink.h"
#include "console/startup/DmxEngRestartDialog.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"

#include <wx/dcbuffer.h>
#include <wx/eventfilter.h>
#include <wx/window.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

using namespace facepack;

CMainDialog* TheMainDialog = nullptr;
DeviceTemplateLibrary MainDeviceTemplateLibrary;
NetworkSetup MainNetworkSetup;
std::atomic<int32_t> EngineRestartRunning{0};
std::atomic<int32_t> StartupShowDone{0};
std::atomic<int32_t> DeviceCuesWindowReady{0};

const std::array<int, MAIN_BUTTON_COUNT> MainButtonIds = {
    IDC_MAIN_CLEAR,    IDC_MAIN_GROUPS,        IDC_MAIN_PARK,        IDC_MAIN_OUTPUTS,     IDC_MAIN_LOAD,
    IDC_MAIN_NEW,      IDC_MAIN_LIST,          IDC_MAIN_HOLD,        IDC_MAIN_BACK,        IDC_MAIN_SEQ_MINUS,
    IDC_MAIN_SEQ_PLUS, IDC_MAIN_GOTO,          IDC_MAIN_NEXT,        IDC_MAIN_SEQ_RESTART, IDC_MAIN_PATCH,
    IDC_MAIN_EDITOR,   IDC_MAIN_SETUP,         IDC_MAIN_RECORD,      IDC_MAIN_DEVICES,     IDC_MAIN_PALETTES,
    IDC_MAIN_GO,       IDC_MAIN_SAVE,          IDC_MAIN_MORE,        IDC_MAIN_HELP,        IDC_MAIN_QUIT,
    IDC_MAIN_SHOWS,    IDC_MAIN_PAGE_PREVIOUS, IDC_MAIN_PAGE_RELOAD, IDC_MAIN_PAGE_NEXT,
};

namespace {

MainDialogCore g_core;
MainDialogBoxes g_boxes;

int ShowErrorBox(const char* text)
{
    return g_boxes.errorBox != nullptr ? g_boxes.errorBox(text) : PanelkitErrorBox(text);
}

int ShowWarnBox(const char* text)
{
    return g_boxes.errorBox != nullptr ? g_boxes.errorBox(text) : PanelkitWarnBox(text);
}

bool TestMode()
{
    const char* mode = std::getenv("BREVANTOR_TEST_MODE");
    return mode != nullptr && std::strcmp(mode, "1") == 0;
}

// "Sounds ON" of the program settings (none: off).
bool SoundsOn(const ProgramSetup2035* setup)
{
    return setup != nullptr && (setup->sound & SOUND_ON) != 0;
}

ConsoleWindow AsConsoleWindow(ui::WindowHandle handle)
{
    return reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(handle));
}

// A hosted view or panel not built yet: an inert window at its designed place that paints its
// name on the slot colour.
class SlotWindow : public wxWindow {
public:
    SlotWindow(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, const char* name)
        : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE), m_name(name)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            const wxColour fill = ui::FromColorRef(SLOT_FILL_COLOUR);
            dc.SetBackground(wxBrush(fill));
            dc.Clear();
            dc.SetPen(wxPen(wxColour(0x70, 0x70, 0x70)));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(wxRect(GetClientSize()));
            dc.SetTextForeground(wxColour(0x90, 0x90, 0x90));
            dc.SetFont(GetFont());
            dc.DrawLabel(wxString::FromUTF8(m_name), wxRect(GetClientSize()), wxALIGN_CENTRE);
        });
    }

private:
    const char* m_name;
};

wxWindow* LiveWindow(ui::WindowHandle handle)
{
    return handle == ui::kNoWindow ? nullptr : ui::WindowFromHandle(handle);
}

void DestroyHandle(ui::WindowHandle& handle)
{
    if (wxWindow* window = LiveWindow(handle))
        ui::DestroyWindow(window);
    handle = ui::kNoWindow;
}

// The buttons made from the template, with its text as their label.
wxWindow* MakeButton(const ui::ControlPlace& place)
{
    auto* button = new CXOwnerDrawButton();
    if (!button->Create(place.host, place.tmpl.id, place.pos, place.size)) {
        delete button;
        return nullptr;
    }
    button->SetLabel(place.text);
    return button;
}

struct SlotPlace {
    MainSlot slot;
    int controlId;
};
// The slots the template places.
constexpr SlotPlace TEMPLATE_SLOTS[] = {
    {SLOT_LEVEL_EDITOR, IDC_MAIN_LEVEL_EDITOR}, {SLOT_CHANNEL_HEADER, IDC_MAIN_CHANNEL_HEADER},
    {SLOT_CHANNEL_GRID, IDC_MAIN_CHANNEL_GRID}, {SLOT_CUE_HEADER, IDC_MAIN_CUE_HEADER},
    {SLOT_CUE_LIST, IDC_MAIN_CUE_LIST},         {SLOT_STATUS_LINE, IDC_MAIN_STATUS_LINE},
    {SLOT_SUB_HEADER, IDC_MAIN_SUB_HEADER},     {SLOT_SUB_VIEW, IDC_MAIN_SUB_STRIPS},
};

const char* const SLOT_NAMES[SLOT_COUNT] = {
    "Channel level editor",
    "Device channel editor",
    "Channel header",
    "Channels",
    "Cue header",
    "Cues",
    "Status",
    "Page header",
    "Submasters",
    "Logo",
    "Device cues",
    "Independents",
};
constexpr int SLOT_ENTRIES[SLOT_COUNT] = {36, 95, -1, -1, -1, -1, -1, -1, 67, 65, 96, 22};
const char* const POPUP_NAMES[POPUP_COUNT] = {
    "Recorder", "Macros", "Grand master", "Effect editor", "Chrono", "Groups", "Tap tempo", "Cue step editor",
};
constexpr int POPUP_ENTRIES[POPUP_COUNT] = {78, -1, 18, 14, 6, 20, 70, -1};

// Sub-codes whose handlers belong to views, panels and dialogs still to be built.
bool IsSlotSubCode(uint64_t subCode)
{
    switch (subCode) {
    case CONSOLE_CMD_AUTOSAVE:
    case CONSOLE_CMD_CHRONO:
    case CONSOLE_CMD_CHECK_MODE:
    case CONSOLE_CMD_BAL_MODE:
    case CONSOLE_CMD_GRAND_MASTER_PANEL:
    case CONSOLE_CMD_TAP_TEMPO:
    case CONSOLE_CMD_STORE_SUBPAGE:
    case CONSOLE_CMD_SUBPAGE_MENU:
    case CONSOLE_CMD_STRIP_SELECT:
    case CONSOLE_CMD_CUE_DELETED:
    case CONSOLE_CMD_LOAD_CUE:
    case CONSOLE_CMD_SETUP_CHANGED:
    case CONSOLE_CMD_AUDIO_CONTROL:
    case CONSOLE_CMD_EFFECT_CHANGED:
    case CONSOLE_CMD_EFFECT_DELETED:
    case CONSOLE_CMD_VSEQ_CHANGED:
    case CONSOLE_CMD_VSEQ_DELETED:
    case CONSOLE_CMD_CUE_SHEET:
    case CONSOLE_CMD_CUE_SHEET_ACTIONS:
    case CONSOLE_CMD_VSEQ_REC_START:
    case CONSOLE_CMD_VSEQ_REC_STOP:
    case CONSOLE_CMD_VSEQ_REC_CANCEL:
    case CONSOLE_CMD_DEVICE_VIEW:
        return true;
    default:
        return false;
    }
}

}  // namespace

void SetMainDialogCore(const MainDialogCore& core)
{
    g_core = core;
}

MainDialogCore CoreOf(HeadlessConsole& console)
{
    return {&console.Store(), &console.Live(),    &console.Transport(),
            &console.Clock(), &console.Workers(), &console.ApproachClock()};
}

void SetMainDialogBoxes(const MainDialogBoxes& boxes)
{
    g_boxes = boxes;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

CMainDialog::CMainDialog()
{
    for (int i = 0; i < SLOT_COUNT; ++i)
        m_slots[i] = {SLOT_NAMES[i], SLOT_ENTRIES[i]};
    // The MIDI side: its 18 flags all 1, the rest zero.
    m_midiFlags.fill(1);
    std::memset(m_midiState, 0, sizeof m_midiState);
    m_midiValue = 0;
    m_remoteIndex = -1;
    ClearNetCommandBuffer(m_netCommand);
    m_speedPosition = CSpeedCtrl::kNormalPosition;
    m_buttons.fill(ui::kNoWindow);
    for (int i = 0; i < POPUP_COUNT; ++i)
        m_popups[i] = {POPUP_NAMES[i], POPUP_ENTRIES[i]};
    m_subView = ui::kNoWindow;
    DeviceCuesWindowReady.store(0);
    m_slots[SLOT_DEVICE_CUES].window = ui::kNoWindow;
    DoDataExchange();
}

void CMainDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    if (event.GetEventObject() == this)
        OnDestroy();
}

CMainDialog::~CMainDialog()
{
    Unbind(wxEVT_DESTROY, &CMainDialog::OnDestroyEvent, this);
    OnDestroy();
    // Reverse order: buttons, slider, MIDI side, then the windows over the frame and the slots.
    m_buttons.fill(ui::kNoWindow);
    for (int i = SLOT_COUNT - 1; i >= 0; --i)
        DestroyHandle(m_slots[i].window);
    if (TheMainDialog == this)
        TheMainDialog = nullptr;
}

ui::TemplatePage* CMainDialog::Make(wxWindow* frame, const ui::ResourceSource& pack, int templateId)
{
    auto* dialog = new CMainDialog();
    dialog->m_pack = &pack;
    if (!dialog->CreateFromTemplate(frame, pack, templateId)) {
        delete dialog;
        return nullptr;
    }
    // The frame closes the page when the console ends, before its system release: the threads
    // stop then, whenever the page itself is destroyed.
    dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent&) { dialog->OnDestroy(); });
    return dialog;
}

int IsAnyEditorOpen(const CMainDialog* dialog)
{
    if (dialog == nullptr)
        return 0;
    for (MainPopup popup :
         {POPUP_CUE_SHEET, POPUP_RECORDER, POPUP_MACRO, POPUP_GRAND_MASTER, POPUP_EFFECT_EDITOR, POPUP_CHRONO})
        if (dialog->Popup(popup) != nullptr)
            return 1;
    return 0;
}

void InstallMainDialog()
{
    SetMainDialogFactory(&CMainDialog::Make);
}

void CMainDialog::DoDataExchange()
{
    SetControlClass(IDC_MAIN_CROSSFADE, ui::CreatedAs<CSpeedCtrl>());
    for (int id : MainButtonIds)
        SetControlClass(id, &MakeButton);
    for (const SlotPlace& place : TEMPLATE_SLOTS) {
        const char* name = SLOT_NAMES[place.slot];
        SetControlClass(place.controlId, [name](const ui::ControlPlace& p) -> wxWindow* {
            return new SlotWindow(p.host, p.tmpl.id, p.pos, p.size, name);
        });
    }
}

CXOwnerDrawButton* CMainDialog::Button(int id) const
{
    return dynamic_cast<CXOwnerDrawButton*>(Control(id));
}

CSpeedCtrl* CMainDialog::SpeedSlider() const
{
    return dynamic_cast<CSpeedCtrl*>(Control(IDC_MAIN_CROSSFADE));
}

wxWindow* CMainDialog::Slot(MainSlot slot) const
{
    return LiveWindow(m_slots[slot].window);
}

wxWindow* CMainDialog::Popup(MainPopup popup) const
{
    return LiveWindow(m_popups[popup].window);
}

wxWindow* CMainDialog::OpenPopup(MainPopup popup)
{
    DestroyHandle(m_popups[popup].window);
    wxWindow* parent = DesktopFrame != nullptr ? static_cast<wxWindow*>(DesktopFrame) : this;
    auto* window = new SlotWindow(parent, wxID_ANY, wxPoint(40, 40), wxSize(200, 120), m_popups[popup].name);
    m_popups[popup].window = ui::HandleOf(window);
    window->Raise();
    return window;
}

// ---------------------------------------------------------------------------------------------
// Initialisation

bool CMainDialog::OnInitPage()
{
    return OnInitDialog();
}

bool CMainDialog::OnInitDialog()
{
    UI_ASSERT_THREAD();
    m_self = ui::HandleOf(this);
    Bind(wxEVT_DESTROY, &CMainDialog::OnDestroyEvent, this);
    // 1. The start sound, through the program's sound player (it never waits).
    if (SoundsOn(g_core.programSetup))
        PlayStartupSound(StartupSound::Start);
    WaitPumpingMessages(500);
    // 2.
    m_core = g_core;
    if (m_core.store == nullptr || m_core.live == nullptr || m_core.transport == nullptr || m_core.clock == nullptr ||
        m_core.workers == nullptr) {
        AbortConsoleStart(CONSOLE_ERROR_CREATE_FAILED);
        return true;
    }
    // 3.
    TheMainDialog = this;
    m_core.store->notifyWindow.store(AsConsoleWindow(m_self));
    ConsoleKeysEnabled.store(true);
    QuitPosted.store(0);
    m_core.transport->Guard().BeginShowChange();
    // 4. The MIDI side back to its reset state: both port lists cleared, outputs then inputs closed.
    m_core.transport->midiStatusFlags.store(0);
    if (m_core.midiLink != nullptr) {
        m_core.midiLink->pendingOutputs = MidiPortList{};
        m_core.midiLink->pendingInputs = MidiPortList{};
        if (MidiEngineSharedBlock* block = m_core.midiLink->Block()) {
            block->outputPorts = MidiPortList{};
            block->inputPorts = MidiPortList{};
            m_core.midiLink->Send(MIDICMD_CLOSE_OUTPUTS);
            m_core.midiLink->Send(MIDICMD_CLOSE_INPUTS);
        }
    }
    m_midiFlags.fill(1);
    std::memset(m_midiState, 0, sizeof m_midiState);
    m_midiValue = 0;
    // 5. The network service's socket messages (and its lost and back codes) come to this dialog.
    using SetMainParams = int (*)(uint32_t window);
    if (auto setMainParams = reinterpret_cast<SetMainParams>(PanelkitExport("QZNSNV_SetMainParams")))
        setMainParams(m_self);
    // 6. Auto-save as the program settings have it, the page marks and the minimised record.
    m_autoSave = m_core.programSetup != nullptr ? m_core.programSetup->autoSave : 0;
    m_autoSaveEnabled = m_autoSave;
    m_pageChanged = 0;
    m_minimised = 0;
    // 7. The place in the frame is CreateMainDialog's (MainIntrfPos, or centred).
    // 8. The device template library, empty until the second phase reads it.
    if (m_core.libraryBlock == nullptr || m_core.libraryFolder.empty()) {
        AbortConsoleStart(CONSOLE_ERROR_CREATE_FAILED);
        return true;
    }
    InitDeviceTemplateLibrary(MainDeviceTemplateLibrary, m_core.libraryBlock, m_core.libraryFolder.c_str(),
                              m_core.versionText.c_str());
    MainDeviceTemplateLibrary.boxes = {&ShowWarnBox, &ShowErrorBox};
    // 9. The cell layouts of the grid views, computed by the hidden layout template.
    if (m_pack != nullptr) {
        CCellRectTemplate cells;
        // The views' window classes, registered once for the program.
        const bool classes = !DesktopFrameClass.empty() || RegisterViewWindowClasses() == 1;
        if (!classes || !cells.CreateFromTemplate(nullptr, *m_pack, IDD_CELL_RECT_TEMPLATE) ||
            cells.RunModal() != ui::IDOK) {
            AbortConsoleStart(CONSOLE_ERROR_INIT_FAILED);
            return true;
        }
    }
    // 10. Child windows (the template's slots exist already).
    for (const SlotPlace& place : TEMPLATE_SLOTS)
        m_slots[place.slot].window = Control(place.controlId) ? ui::HandleOf(Control(place.controlId)) : ui::kNoWindow;
    if (!CreateSlotWindows()) {
        AbortConsoleStart(CONSOLE_ERROR_INIT_FAILED);
        return true;
    }
    if (Slot(SLOT_STATUS_LINE) != nullptr)
        SetStatusBits(STATUS_DMX_NO_OUTPUT);
    // 11. The popups stay unmade until asked for.
    // 12. Button faces and frames.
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
    // 13.
    DisableControls();
    // 14. The speed slider drives the tick divider.
    if (CSpeedCtrl* slider = SpeedSlider()) {
        slider->SetDivider(&m_core.clock->tickDivider);
        slider->SetMainDialog(this);
        slider->SetRange(1, 20);
        slider->SetPos(CSpeedCtrl::kNormalPosition);
    }
    // 16. Power and DMX items.
    UpdatePowerStatusItem();
    SetDmxStatusItem(STATUS_DMX_OK);
    // 17. The windows the core posts to, then the clocks and the worker threads.
    const ConsoleWindow self = AsConsoleWindow(m_self);
    m_core.transport->SetWindows(self, AsConsoleWindow(m_slots[SLOT_LEVEL_EDITOR].window));
    m_core.clock->SetMainDialog(self);
    m_core.workers->SetStatusLine(AsConsoleWindow(m_slots[SLOT_STATUS_LINE].window));
    if (!m_core.workers->Start()) {
        AbortConsoleStart(CONSOLE_ERROR_CREATE_FAILED);
        return true;
    }
    m_threadsStarted = true;
    // The mover approaches' 100 ms clock.
    if (m_core.approachClock != nullptr && !m_core.approachClock->Start()) {
        AbortConsoleStart(CONSOLE_ERROR_CREATE_FAILED);
        return true;
    }
    // 18.
    StartupShowDone.store(0);
    ui::PostUiMessage(m_self, WM_CONSOLE_COMMAND, CONSOLE_CMD_CONTINUE_STARTUP, 0);
    NotifyLevelEditor();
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
    // The device-cues window over the cue header's place, a child of the frame, hidden.
    DestroyHandle(m_slots[SLOT_DEVICE_CUES].window);
    auto* deviceCues = new SlotWindow(frame, wxID_ANY, frame->ScreenToClient(cueHeader->GetScreenPosition()),
                                      cueHeader->GetSize(), SLOT_NAMES[SLOT_DEVICE_CUES]);
    deviceCues->Hide();
    m_slots[SLOT_DEVICE_CUES].window = ui::HandleOf(deviceCues);
    DeviceCuesWindowReady.store(1);
    // The device channel editor beside the channel level editor, hidden.
    DestroyHandle(m_slots[SLOT_DEVICE_EDITOR].window);
    auto* deviceEditor = new SlotWindow(this, wxID_ANY, levelEditor->GetPosition(), levelEditor->GetSize(),
                                        SLOT_NAMES[SLOT_DEVICE_EDITOR]);
    deviceEditor->Hide();
    m_slots[SLOT_DEVICE_EDITOR].window = ui::HandleOf(deviceEditor);
    m_subView = m_slots[SLOT_SUB_VIEW].window;
    // The independents window over GO's place, a child of the frame, hidden.
    DestroyHandle(m_slots[SLOT_INDEPENDENTS].window);
    auto* independents = new SlotWindow(frame, wxID_ANY, frame->ScreenToClient(go->GetScreenPosition()), go->GetSize(),
                                        SLOT_NAMES[SLOT_INDEPENDENTS]);
    independents->Hide();
    m_slots[SLOT_INDEPENDENTS].window = ui::HandleOf(independents);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The second start-up phase

// The waits of the second phase pump messages: a quit taken meanwhile asks for the dialog's
// destruction and the system release may free what the phase would touch next, so each step
// after a wait first makes sure the dialog is not going.
bool CMainDialog::Ending()
{
    return m_destroyed || IsBeingDeleted() || ui::IsDestructionPending(this);
}

void CMainDialog::ContinueStartup()
{
    WaitPumpingMessages(500);
    WaitPumpingMessages(500);
    if (Ending())
        return;
    ContinueStartupShow();
    if (Ending())
        return;
    ContinueStartupNetwork();
    if (Ending())
        return;
    // In test mode the places of the transport buttons and Quit on the screen, for the tests that
    // click them from outside.
    if (TestMode()) {
        for (int id : {IDC_MAIN_GO, IDC_MAIN_HOLD, IDC_MAIN_BACK, IDC_MAIN_QUIT})
            if (wxWindow* button = Control(id)) {
                const wxRect place = button->GetScreenRect();
                std::fprintf(stderr, "button:%d:%d:%d:%d:%d\n", id, place.x, place.y, place.width, place.height);
            }
        std::fflush(stderr);
    }
}

void CMainDialog::ContinueStartupShow()
{
    WaitPumpingMessages(750);
    if (Ending())
        return;
    // A missing file leaves the library empty silently; another version or a damaged file gives
    // the load error and an empty library.
    if (MainDeviceTemplateLibrary.templates != nullptr)
        LoadDeviceTemplateLibrary(MainDeviceTemplateLibrary);
    if (!m_core.startupShowFile.empty()) {
        OpenStartupShowFile();
        return;
    }
    // The start-up show.
    const ProgramSetup2035* setup = m_core.programSetup;
    if (setup == nullptr || setup->startAction == START_ACTION_NOTHING)
        return;
    const char* name = (StartOptions & START_OPTION_WINDOWS_PATHS) != 0 ? setup->lastShowNameAlt
                                                                        : setup->folders[SETUP_FOLDER_LAST_SHOW_NAME];
    if (name[0] == 0)
        return;
    if (setup->startAction == START_ACTION_LAST_SHOW || setup->startAction == START_ACTION_LAST_SESSION) {
        m_core.transport->Guard().BeginShowChange();
        if (Slot(SLOT_STATUS_LINE) != nullptr)
            SetStatusBits(STATUS_DMX_NO_OUTPUT);
        m_pageChanged = 1;
        // Opening a show (the last one or the last session's copy) is the show life cycle's; until
        // it exists nothing opens: the console runs without a show, its controls disabled.
        ErrorBox(SHOW_OPEN_ERROR);
        DisableControls();
        return;
    }
    NotifyLevelEditor();
    StartupShowDone.store(1);
}

// The show file named at start: read during a show change, then the opening's success steps; a
// file that cannot be read gives the opening's error and the console runs without a show.
void CMainDialog::OpenStartupShowFile()
{
    m_core.transport->Guard().BeginShowChange();
    if (Slot(SLOT_STATUS_LINE) != nullptr)
        SetStatusBits(STATUS_DMX_NO_OUTPUT);
    if (m_core.openShowFile && m_core.openShowFile(m_core.startupShowFile)) {
        FinishShowOpening();
        return;
    }
    ErrorBox(SHOW_OPEN_ERROR);
    DisableControls();
}

void CMainDialog::ContinueStartupNetwork()
{
    WaitPumpingMessages(300);
    if (Ending())
        return;
    NotifyLevelEditor();
    WaitPumpingMessages(300);
    if (Ending())
        return;
    // The network settings: a missing file is written cleared, an older one converted; then the
    // network opens on the adapter they name (silently closed when anything fails).
    std::memset(&MainNetworkSetup, 0, sizeof MainNetworkSetup);
    if (!m_core.networkFolder.empty()) {
        LoadNetworkSetup(MainNetworkSetup, m_core.networkFolder);
        if (m_core.networkCalls != nullptr) {
            uint64_t word = StatusWord.load();
            const uint64_t before = word;
            ApplyNetworkSetup(MainNetworkSetup.adapterIndex, MainNetworkSetup, *m_core.networkCalls, &word);
            SetStatusBits(word & ~before);
            ClearStatusBits(before & ~word);
        }
    }
    ConnectFeedbackFromSetup(m_core.transport, MainNetworkSetup);
    // The sounds' item of the status line.
    if (m_core.programSetup != nullptr && (m_core.programSetup->sound & SOUND_ON) != 0)
        SetStatusBits(STATUS_SOUNDS_ON);
    else
        ClearStatusBits(STATUS_SOUNDS_ON);
    // The manual crossfade at rest.
    if (m_core.transport != nullptr)
        m_core.transport->ClearManualCrossfade();
    if (wxWindow* frame = GetParent())
        frame->Raise();
}

void CMainDialog::FinishShowOpening()
{
    if (m_core.transport == nullptr)
        return;
    m_core.transport->ResetToFirstCue();
    m_showLoaded = m_core.transport->Show() != nullptr;
    EnableControls();
    m_core.transport->Guard().EndShowChange();
    ClearStatusBits(STATUS_DMX_NO_OUTPUT);
    NotifyLevelEditor();
    StartupShowDone.store(1);
    ShowTransport();
}

// ---------------------------------------------------------------------------------------------
// Destruction

void CMainDialog::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    ConsoleKeysEnabled.store(false);
    if (m_core.clock != nullptr)
        m_core.clock->audioControl.store(0);
    DeviceCuesWindowReady.store(0);
    if (m_threadsStarted && m_core.workers != nullptr)
        m_core.workers->Stop();
    if (m_threadsStarted && m_core.approachClock != nullptr)
        m_core.approachClock->Stop();
    m_threadsStarted = false;
    if (m_core.transport != nullptr) {
        m_core.transport->SetWindows(nullptr, nullptr);
        m_core.clock->SetMainDialog(nullptr);
        m_core.workers->SetStatusLine(nullptr);
        if (m_core.store->notifyWindow.load() == AsConsoleWindow(m_self))
            m_core.store->notifyWindow.store(nullptr);
    }
    for (MainPopup popup : {POPUP_CUE_SHEET, POPUP_TAP_TEMPO, POPUP_RECORDER, POPUP_MACRO, POPUP_GRAND_MASTER,
                            POPUP_EFFECT_EDITOR, POPUP_CHRONO, POPUP_GROUP})
        DestroyHandle(m_popups[popup].window);
    for (MainSlot slot : {SLOT_LOGO, SLOT_SUB_VIEW, SLOT_SUB_HEADER, SLOT_STATUS_LINE, SLOT_CUE_LIST, SLOT_CUE_HEADER,
                          SLOT_CHANNEL_GRID, SLOT_CHANNEL_HEADER, SLOT_DEVICE_EDITOR, SLOT_LEVEL_EDITOR})
        m_slots[slot].window = ui::kNoWindow;  // children: they go with the page
    m_subView = ui::kNoWindow;
    if (TheMainDialog == this)
        TheMainDialog = nullptr;
    // The quit sound, once everything of the dialog has gone.
    if (SoundsOn(m_core.programSetup))
        PlayStartupSound(StartupSound::Quit);
}

void CMainDialog::SaveSystemFilesAtQuit()
{
    // The library written first (its own error box on a failure), so that its copy is the new file.
    if (MainDeviceTemplateLibrary.templates != nullptr)
        SaveDeviceTemplateLibrary(MainDeviceTemplateLibrary);
    if (!BackupSystemFiles(CurrentSystemFileFolders()))
        ErrorBox(SYSTEM_FILES_BACKUP_ERROR);
    if (MainDeviceTemplateLibrary.templates != nullptr) {
        MainDeviceTemplateLibrary.templateCount = 0;
        MainDeviceTemplateLibrary.path.clear();
        std::memset(MainDeviceTemplateLibrary.libraryVersionText, 0,
                    sizeof MainDeviceTemplateLibrary.libraryVersionText);
        MainDeviceTemplateLibrary.lastWriteTime = {};
    }
    DestroyHandle(m_slots[SLOT_DEVICE_CUES].window);
    DeviceCuesWindowReady.store(0);
    for (MainPopup popup : {POPUP_CUE_SHEET, POPUP_TAP_TEMPO, POPUP_GROUP, POPUP_CHRONO, POPUP_EFFECT_EDITOR,
                            POPUP_MACRO, POPUP_GRAND_MASTER})
        DestroyHandle(m_popups[popup].window);
    DestroyHandle(m_slots[SLOT_INDEPENDENTS].window);
    DestroyHandle(m_popups[POPUP_RECORDER].window);
    if (m_core.clock != nullptr)
        m_core.clock->recordingSequence.store(nullptr);
}

void CMainDialog::ErrorBox(const char* text) const
{
    ShowErrorBox(text);
}

// ---------------------------------------------------------------------------------------------
// Controls

void CMainDialog::DisableControls()
{
    SetControlsEnabled(false);
}

void CMainDialog::EnableControls()
{
    SetControlsEnabled(true);
}

// Both ways in one order: the views, the editor in front (told by a post), the show's buttons,
// then the playback controls; the flag drops before the playback controls go and rises after
// they come back.
void CMainDialog::SetControlsEnabled(bool enable)
{
    for (MainSlot slot : {SLOT_CHANNEL_HEADER, SLOT_CHANNEL_GRID, SLOT_CUE_HEADER, SLOT_CUE_LIST, SLOT_SUB_VIEW,
                          SLOT_SUB_HEADER, SLOT_STATUS_LINE})
        if (wxWindow* window = Slot(slot))
            window->Enable(enable);
    const MainSlot editor =
        Slot(SLOT_LEVEL_EDITOR) && Slot(SLOT_LEVEL_EDITOR)->IsShown() ? SLOT_LEVEL_EDITOR : SLOT_DEVICE_EDITOR;
    ui::PostUiMessage(m_slots[editor].window, WM_CONSOLE_COMMAND,
                      enable ? CONSOLE_CMD_ENABLE_EDITOR : CONSOLE_CMD_DISABLE_EDITOR, 0);
    for (int id : {IDC_MAIN_SAVE, IDC_MAIN_MORE, IDC_MAIN_PATCH, IDC_MAIN_EDITOR, IDC_MAIN_SETUP})
        if (wxWindow* control = Control(id))
            control->Enable(enable);
    if (!enable)
        m_controlsEnabled = 0;
    for (int id :
         {IDC_MAIN_GO,          IDC_MAIN_HOLD,     IDC_MAIN_BACK,        IDC_MAIN_SEQ_MINUS, IDC_MAIN_SEQ_PLUS,
          IDC_MAIN_GOTO,        IDC_MAIN_NEXT,     IDC_MAIN_SEQ_RESTART, IDC_MAIN_CROSSFADE, IDC_MAIN_RECORD,
          IDC_MAIN_LOAD,        IDC_MAIN_DEVICES,  IDC_MAIN_PALETTES,    IDC_MAIN_NEW,       IDC_MAIN_LIST,
          IDC_MAIN_GROUPS,      IDC_MAIN_CLEAR,    IDC_MAIN_PARK,        IDC_MAIN_OUTPUTS,   IDC_MAIN_PAGE_PREVIOUS,
          IDC_MAIN_PAGE_RELOAD, IDC_MAIN_PAGE_NEXT})
        if (wxWindow* control = Control(id))
            control->Enable(enable);
    if (enable)
        m_controlsEnabled = 1;
}

void CMainDialog::NotifyLevelEditor()
{
    wxWindow* levelEditor = Slot(SLOT_LEVEL_EDITOR);
    const ui::WindowHandle target = levelEditor != nullptr && levelEditor->IsShown()
                                        ? m_slots[SLOT_LEVEL_EDITOR].window
                                        : m_slots[SLOT_DEVICE_EDITOR].window;
    ui::SendUiMessage(target, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_EDITOR, 0);
}

// ---------------------------------------------------------------------------------------------
// Messages, buttons and keys

void CMainDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND) {
        event.SetResult(OnConsoleCommand(event.WParam(), event.LParam()));
        return;
    }
    if (event.Id() == WM_RAW_UDP_EVENT) {
        OnNetworkServiceEvent(event.LParam() & 0xFFFF);
        return;
    }
    ui::TemplatePage::OnMessage(event);
}

void CMainDialog::OnNetworkServiceEvent(int64_t code)
{
    // The system library's own codes: 253 the network lost, 254 back (it is then refreshed). The
    // raw packets themselves are the remote commands' and are dropped until those exist.
    if (code == NETWORK_SERVICE_LOST) {
        SetStatusBits(STATUS_NETWORK_LOST);
    } else if (code == NETWORK_SERVICE_BACK) {
        ClearStatusBits(STATUS_NETWORK_LOST);
        if (m_core.networkCalls != nullptr && m_core.networkCalls->refreshNetwork != nullptr)
            m_core.networkCalls->refreshNetwork();
    }
}

void CMainDialog::ReportSlot(uint64_t code) const
{
    std::fprintf(stderr, "slot:%llu\n", static_cast<unsigned long long>(code));
    std::fflush(stderr);
}

void CMainDialog::ReportButtonSlot(int id) const
{
    std::fprintf(stderr, "slot:button:%d\n", id);
    std::fflush(stderr);
}

void CMainDialog::ShowTransport()
{
    if (m_core.transport == nullptr)
        return;
    ShowObject* show = m_core.transport->Show();
    const std::array<int32_t, 3> now = {
        m_core.live->transportState.load(),
        show ? show->currentCue.load() : -1,
        show ? show->nextCue.load() : -1,
    };
    if (now == m_shownTransport)
        return;
    m_shownTransport = now;
    if (TestMode()) {
        std::fprintf(stderr, "transport:%d:%d:%d\n", now[0], now[1], now[2]);
        std::fflush(stderr);
    }
}

void CMainDialog::OnGo()
{
    m_core.transport->OnGo();
    ShowTransport();
}

void CMainDialog::OnPause()
{
    m_core.transport->OnPause();
    ShowTransport();
}

void CMainDialog::OnBack()
{
    m_core.transport->OnBack();
    ShowTransport();
}

void CMainDialog::OnCommand(int id, int code)
{
    if (code != ui::BN_CLICKED || m_core.transport == nullptr) {
        ui::TemplatePage::OnCommand(id, code);
        return;
    }
    switch (id) {
    case IDC_MAIN_GO:
        OnGo();
        return;
    case IDC_MAIN_HOLD:
        OnPause();
        return;
    case IDC_MAIN_BACK:
        OnBack();
        return;
    case IDC_MAIN_SEQ_PLUS:
        m_core.transport->OnSequenceForward();
        break;
    case IDC_MAIN_SEQ_MINUS:
        m_core.transport->OnSequenceBack();
        break;
    case IDC_MAIN_SEQ_RESTART:
        m_core.transport->OnSequenceRestart();
        break;
    case IDC_MAIN_QUIT:
        OnQuit();
        return;
    default:
        for (int button : MainButtonIds)
            if (button == id) {
                ReportButtonSlot(id);
                return;
            }
        ui::TemplatePage::OnCommand(id, code);
        return;
    }
    ShowTransport();
}

void CMainDialog::OnQuit()
{
    // Until the quit dialog exists the request is agreed once.
    int32_t none = 0;
    if (!QuitPosted.compare_exchange_strong(none, 1))
        return;
    SaveSystemFilesAtQuit();
    ConsoleErrorCode.store(0);
    if (DesktopFrame != nullptr)
        ui::PostUiMessage(ui::HandleOf(DesktopFrame), WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0);
}

void CMainDialog::PressKeyButton(int id, bool press, void (CMainDialog::*command)())
{
    CXOwnerDrawButton* button = Button(id);
    if (press) {
        if (button != nullptr)
            button->SetShownPressed(true);
        return;
    }
    (this->*command)();
    if (CXOwnerDrawButton* again = dynamic_cast<CXOwnerDrawButton*>(LiveWindow(ui::HandleOf(button))))
        again->SetShownPressed(false);
}

void CMainDialog::OnConsoleKey(int64_t lParam)
{
    if (!m_showLoaded || !ConsoleKeysEnabled.load() || m_core.transport == nullptr)
        return;
    const int key = static_cast<int>(lParam & 0xFFFF);
    const bool press = (lParam & KEY_FLAG_PRESS) != 0;
    switch (key) {
    case VK_BACK:
        PressKeyButton(IDC_MAIN_BACK, press, &CMainDialog::OnBack);
        return;
    case VK_PAUSE:
        PressKeyButton(IDC_MAIN_HOLD, press, &CMainDialog::OnPause);
        return;
    case VK_SPACE:
        if ((lParam & KEY_FLAG_ALT) == 0)
            PressKeyButton(IDC_MAIN_GO, press, &CMainDialog::OnGo);
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// The console command message

bool CMainDialog::RunEngineRestartDialog()
{
    if (m_core.screen.pack == nullptr)
        return false;
    // No output while the engine restarts: the show change holds the tick off, "DMX :  No" shows.
    PlaybackGuard& guard = m_core.transport->Guard();
    const bool changeBefore = guard.ShowChangeInProgress();
    guard.BeginShowChange();
    EngineRestartRunning.store(1);
    if (Slot(SLOT_STATUS_LINE) != nullptr)
        SetStatusBits(STATUS_DMX_NO_OUTPUT);
    wxWindow* frame = DesktopFrame != nullptr ? static_cast<wxWindow*>(DesktopFrame) : GetParent();
    const EngineRestartResult result = RunDmxEngRestartDialog(frame, m_core.screen);
    ClearEngineRestartMark();
    // A show change that was under way before (no show yet) goes on, and with it "DMX :  No".
    if (!changeBefore)
        guard.EndShowChange();
    else if (Slot(SLOT_STATUS_LINE) != nullptr)
        SetStatusBits(STATUS_DMX_NO_OUTPUT);
    return result.Succeeded();
}

void CMainDialog::ClearEngineRestartMark()
{
    EngineRestartRunning.store(0);
    ClearStatusBits(STATUS_DMX_NO_OUTPUT);
}

void CMainDialog::ShowChannelEditor(int64_t lParam)
{
    if (static_cast<uint32_t>(lParam) != 0xFFFFFFFFu) {
        const uint8_t target = m_core.live->editTarget.load();
        if (target == 17 || target == 18)
            return;
    }
    wxWindow* levelEditor = Slot(SLOT_LEVEL_EDITOR);
    if (levelEditor == nullptr || levelEditor->IsShown())
        return;
    if (wxWindow* deviceEditor = Slot(SLOT_DEVICE_EDITOR))
        deviceEditor->Hide();
    levelEditor->Show();
    levelEditor->Refresh();
}

void CMainDialog::SetMoveInBlack(bool set, int channel)
{
    if (channel < 0 || channel >= CONSOLE_CHANNELS)
        return;
    if (set)
        m_core.live->channelFlags[channel].fetch_or(CHF_MOVE_IN_BLACK);
    else
        m_core.live->channelFlags[channel].fetch_and(~CHF_MOVE_IN_BLACK);
}

int64_t CMainDialog::OnConsoleCommand(uint64_t subCode, int64_t lParam)
{
    if (m_core.transport == nullptr || m_destroyed)
        return 0;
    if (IsSlotSubCode(subCode)) {
        ReportSlot(subCode);
        return 0;
    }
    LiveOutputState& live = *m_core.live;
    switch (subCode) {
    case CONSOLE_CMD_QUIT:
        OnQuit();
        break;
    case CONSOLE_CMD_CONTINUE_STARTUP:
        ContinueStartup();
        break;
    case CONSOLE_CMD_POWER_STATUS:
        UpdatePowerStatusItem();
        break;
    case CONSOLE_CMD_DMX_INTERFACE_BACK: {
        SetDmxStatusItem(STATUS_DMX_INIT);
        const std::string question = DmxDeviceName(CurrentInterfaceType, CurrentDmxDetect) +
                                     "\nLa liaison DMX a \xE9t\xE9 interrompue.\nR\xE9tablir la liaison ?";
        const int yes = g_boxes.questWarnBox != nullptr ? g_boxes.questWarnBox(question.c_str())
                                                        : PanelkitQuestBox(question.c_str());
        // Only an engine that came back is shown working; a failed restart shows the link lost.
        if (yes == 1)
            SetDmxStatusItem(RunEngineRestartDialog() ? STATUS_DMX_OK : STATUS_DMX_ERROR);
        break;
    }
    case CONSOLE_CMD_ENGINE_RESTART:
        SetDmxStatusItem(RunEngineRestartDialog() ? STATUS_DMX_OK : STATUS_DMX_ERROR);
        break;
    case CONSOLE_CMD_DMX_INTERFACE_LOST:
        SetDmxStatusItem(STATUS_DMX_ERROR);
        break;
    case CONSOLE_CMD_MINIMIZE_STATE:
        if (lParam == 1) {
            m_minimised = 0;
        } else if (lParam == 0) {
            for (MainSlot slot : {SLOT_LEVEL_EDITOR, SLOT_DEVICE_EDITOR, SLOT_SUB_VIEW})
                ui::PostUiMessage(m_slots[slot].window, WM_CONSOLE_COMMAND, CONSOLE_CMD_MINIMIZE_STATE, 0);
            ui::PostUiMessage(m_popups[POPUP_EFFECT_EDITOR].window, WM_CONSOLE_COMMAND, CONSOLE_CMD_MINIMIZE_STATE, 0);
        }
        break;
    case CONSOLE_CMD_MANUAL_XF_OFF:
        m_core.transport->ResetManualCrossfade();
        break;
    case CONSOLE_CMD_REFRESH_LEVEL_EDITOR:
        NotifyLevelEditor();
        break;
    case CONSOLE_CMD_GRAND_MASTER:
        m_core.transport->ApplyGrandMasterCommand(static_cast<int32_t>(lParam));
        break;
    case CONSOLE_CMD_KEY:
        OnConsoleKey(lParam);
        break;
    case CONSOLE_CMD_DEVICE_CUES_KEY:
        if (m_slots[SLOT_DEVICE_CUES].window != ui::kNoWindow)
            ui::PostUiMessage(m_slots[SLOT_DEVICE_CUES].window, WM_CONSOLE_COMMAND, CONSOLE_CMD_DEVICE_CUES_KEY,
                              lParam);
        break;
    case CONSOLE_CMD_SUBPAGE_MARK_CLEAR:
        m_pageChanged = 0;
        if (wxWindow* header = Slot(SLOT_SUB_HEADER))
            header->Refresh();
        break;
    case 655:
    case 656:
        for (auto& flags : live.channelFlags)
            flags.fetch_and(~CHF_DEVICE);
        break;
    case CONSOLE_CMD_ABORT:
        AbortConsoleStart(CONSOLE_ERROR_INIT_FAILED);
        break;
    case CONSOLE_CMD_RUN_MACRO:
        m_core.transport->RequestMacro(reinterpret_cast<MacroRecord*>(static_cast<intptr_t>(lParam)));
        break;
    case CONSOLE_CMD_CUE_EDITED:
        if (lParam == 1) {
            m_core.transport->ReloadCuePair();
            ShowTransport();
        }
        break;
    case CONSOLE_CMD_AUTORUN_APPLY: {
        ShowObject* show = m_core.transport->Show();
        m_autorunIcon.store(show != nullptr && (show->setup.autorunWord & AUTORUN_ENABLED) ? 1 : 0);
        if (wxWindow* header = Slot(SLOT_CUE_HEADER))
            header->Refresh();
        break;
    }
    case CONSOLE_CMD_AUTORUN_START:
        m_autorunIcon.store(2);
        if (wxWindow* header = Slot(SLOT_CUE_HEADER))
            header->Refresh();
        OnGo();
        break;
    case CONSOLE_CMD_AUTORUN_STOP:
        m_autorunIcon.store(1);
        if (wxWindow* header = Slot(SLOT_CUE_HEADER))
            header->Refresh();
        m_core.transport->OnSequenceRestart();
        ShowTransport();
        break;
    case CONSOLE_CMD_SHOW_CHANNEL_EDITOR:
        ShowChannelEditor(lParam);
        break;
    case CONSOLE_CMD_SNAP_MARKS:
    case CONSOLE_CMD_SNAP_MARK_CLEAR: {
        if (subCode == CONSOLE_CMD_SNAP_MARKS) {
            for (auto& flags : live.channelFlags) {
                const int32_t value = flags.load();
                if (lParam == 1 && (value & 0x1001) == 0x1001 && !(value & CHF_SNAP_MARK))
                    flags.fetch_or(CHF_SNAP_MARK);
                else if (lParam == 0 && (value & 0x3001) == 0x3001)
                    flags.fetch_and(~CHF_SNAP_MARK);
            }
        } else {
            if (lParam < 0 || lParam >= CONSOLE_CHANNELS)
                break;
            if (live.channelFlags[lParam].load() & CHF_DEVICE)
                live.channelFlags[lParam].fetch_and(~CHF_SNAP_MARK);
        }
        if (ShowObject* show = m_core.transport->Show())
            MarkShowModified(*show);
        break;
    }
    case CONSOLE_CMD_MOVER_MARK:
        SetMoveInBlack(true, static_cast<int>(lParam));
        break;
    case CONSOLE_CMD_MOVER_UNMARK:
        SetMoveInBlack(false, static_cast<int>(lParam));
        break;
    case CONSOLE_CMD_MIB_MARKS:
    case CONSOLE_CMD_MIB_UNMARKS:
        for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
            if (m_core.store->incomingMoveInBlack[channel] != 0)
                SetMoveInBlack(subCode == CONSOLE_CMD_MIB_MARKS, channel);
        break;
    case CONSOLE_CMD_RUN_TRANSPORT:
        m_core.transport->DrainCommands();
        ShowTransport();
        break;
    case CONSOLE_CMD_REFRESH_DISPLAY:
        m_core.workers->TakeDisplayRefresh();
        ShowTransport();
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The transport keys as the application catches them

namespace {

class TransportKeyFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP)
            return Event_Skip;
        auto& key = static_cast<wxKeyEvent&>(event);
        int code = 0;
        switch (key.GetKeyCode()) {
        case WXK_SPACE:
            code = VK_SPACE;
            break;
        case WXK_BACK:
            code = VK_BACK;
            break;
        case WXK_PAUSE:
            code = VK_PAUSE;
            break;
        default:
            return Event_Skip;
        }
        if (!ConsoleKeysEnabled.load())
            return Event_Skip;
        const bool press = type == wxEVT_KEY_DOWN;
        if (press && !m_down.insert(code).second)
            return Event_Processed;  // an auto-repeat
        if (!press)
            m_down.erase(code);
        int64_t lParam = code | KEY_FLAG_FIRST;
        if (press)
            lParam |= KEY_FLAG_PRESS;
        if (key.ShiftDown())
            lParam |= KEY_FLAG_SHIFT;
        if (key.ControlDown())
            lParam |= KEY_FLAG_CTRL;
        if (key.AltDown())
            lParam |= KEY_FLAG_ALT;
        if (ui::WindowHandle main = MainDialogHandle.load(); main != ui::kNoWindow)
            ui::PostUiMessage(main, WM_CONSOLE_COMMAND, CONSOLE_CMD_KEY, lParam);
        return Event_Processed;
    }

private:
    std::set<int> m_down;
};

}  // namespace

wxEventFilter* InstallTransportKeyFilter()
{
    auto* filter = new TransportKeyFilter();
    wxEvtHandler::AddFilter(filter);
    return filter;
}

void RemoveTransportKeyFilter(wxEventFilter* filter)
{
    if (filter == nullptr)
        return;
    wxEvtHandler::RemoveFilter(filter);
    delete filter;
}
