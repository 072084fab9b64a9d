/*
 * Builds the console's main dialog from modules, one for each view, panel or popup, and routes
 * messages and button clicks to the module or handler group that answers them. The constructor
 * makes the modules first, because the command table and the template's control makers are both
 * built from them; creating the dialog from its template then makes the windows through those
 * makers. The console context is shared and outlives the dialog, so the destructor takes back the
 * callbacks left in it. Shutdown goes through OnDestroy, which the close event, the destroy event
 * and the destructor all call.
 */
#include "console/maindialog/MainDialog.h"
#include "console/screen/CueView.h"
#include "ui/UiThread.h"

#include "console/maindialog/MainDialogParts.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/StartupAbort.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/screen/DialogLook.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/SliderControls.h"
#include "screenpack/FacepackIds.h"

#include <wx/window.h>

#include <cstdlib>
#include <cstring>

using namespace facepack;

// DoDataExchange registers MakeButton for each id listed here. A new main button has to be added
// to this table, or the template will not make it as an owner-drawn one.
const std::array<int, MAIN_BUTTON_COUNT> MainButtonIds = {
    IDC_MAIN_CLEAR,    IDC_MAIN_GROUPS,        IDC_MAIN_PARK,        IDC_MAIN_OUTPUTS,     IDC_MAIN_LOAD,
    IDC_MAIN_NEW,      IDC_MAIN_LIST,          IDC_MAIN_HOLD,        IDC_MAIN_BACK,        IDC_MAIN_SEQ_MINUS,
    IDC_MAIN_SEQ_PLUS, IDC_MAIN_GOTO,          IDC_MAIN_NEXT,        IDC_MAIN_SEQ_RESTART, IDC_MAIN_PATCH,
    IDC_MAIN_EDITOR,   IDC_MAIN_SETUP,         IDC_MAIN_RECORD,      IDC_MAIN_DEVICES,     IDC_MAIN_PALETTES,
    IDC_MAIN_GO,       IDC_MAIN_SAVE,          IDC_MAIN_MORE,        IDC_MAIN_HELP,        IDC_MAIN_QUIT,
    IDC_MAIN_SHOWS,    IDC_MAIN_PAGE_PREVIOUS, IDC_MAIN_PAGE_RELOAD, IDC_MAIN_PAGE_NEXT,
};

namespace {

// Both are handed out by const reference through HandedOverCore and HandedOverBoxes, so a later
// set call also changes what holders of those references see.
MainDialogCore g_core;
MainDialogBoxes g_boxes;

// The buttons made from the template, with its text as their label.
wxWindow* MakeButton(const ui::ControlPlace& place)
{
    auto* button = new CXOwnerDrawButton();
    // Until Create succeeds no parent owns the button, so a failed one is deleted here and null
    // tells the template that the control was not made.
    if (!button->Create(place.host, place.tmpl.id, place.pos, place.size)) {
        delete button;
        return nullptr;
    }
    button->SetLabel(place.text);
    return button;
}

// Pairs a slot with the template control whose place it takes. A slot that is not in the table
// below gets no window from the template.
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

}  // namespace

void SetMainDialogCore(const MainDialogCore& core)
{
    g_core = core;
}

MainDialogCore CoreOf(HeadlessConsole& console)
{
    // The core holds addresses into the console and owns nothing, so the console must outlive the
    // core and whatever was given a copy of it.
    MainDialogCore core{{&console.Store(), &console.Live(), &console.Transport(), &console.Clock(), &console.Workers(),
                         &console.ApproachClock()}};
    core.areas = &console.Areas();
    return core;
}

void SetMainDialogBoxes(const MainDialogBoxes& boxes)
{
    g_boxes = boxes;
}

ConsoleContext& MainConsoleContext()
{
    // Both statics are set up once, on the first call. The callback registered with the second one
    // calls this function again, so it may run only after this first call has finished, never
    // while it is being registered.
    static ConsoleContext context(ConsoleEnd().QuitPosted);
    // The typed fields' callbacks check links and names against the console's current show.
    static const bool showForFields =
        (SetEditShowSource([]() -> const ShowObject* { return MainConsoleContext().Show(); }), true);
    (void)showForFields;
    return context;
}

CMainDialog* ConsoleMainDialog()
{
    // Only a main dialog claims the console.
    return static_cast<CMainDialog*>(MainConsoleContext().TheMainDialog);
}

// The start-up's hand-over and the test boxes, as the dialog opening takes them.
const MainDialogCore& HandedOverCore()
{
    return g_core;
}

const MainDialogBoxes& HandedOverBoxes()
{
    return g_boxes;
}

namespace {
constexpr uint64_t TEST_MENU_ROWS_FROM = 32768;
}  // namespace

bool MainDialogTestMode()
{
    // Only the exact value 1 turns the mode on; an unset variable, an empty one or a word such as
    // true leaves it off. The environment is read anew at each call.
    const char* mode = std::getenv("BREVANTOR_TEST_MODE");
    return mode != nullptr && std::strcmp(mode, "1") == 0;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

CMainDialog::CMainDialog() : m_context(MainConsoleContext())
{
    // The order matters: BuildCommandTable walks the modules, and the ForgetWindow call and
    // DoDataExchange further down use the pointers MakeModules sets.
    MakeModules();
    BuildCommandTable();
    // The MIDI side: its 18 flags all 1, the rest zero.
    m_midiFlags.fill(1);
    std::memset(m_midiState, 0, sizeof m_midiState);
    m_midiValue = 0;
    m_remoteIndex = -1;
    ClearNetCommandBuffer(m_netCommand);
    m_speedPosition = CSpeedCtrl::kNormalPosition;
    m_buttons.fill(ui::kNoWindow);
    m_subView = ui::kNoWindow;
    m_context.DeviceCuesWindowReady.store(0);
    m_pDeviceCues->ForgetWindow();
    // Runs in the constructor so that the control makers are registered before Make creates the
    // dialog from its template.
    DoDataExchange();
}

SlotModule* CMainDialog::AddModule(const char* name, int entry, std::vector<uint64_t> subCodes,
                                   std::vector<int> buttonIds)
{
    auto module = std::make_unique<SlotModule>(m_context, name, entry, std::move(subCodes), std::move(buttonIds));
    // The plain pointer is taken before the move. It stays valid when the vector grows, since only
    // the owning pointers are moved and the module itself stays where it is.
    SlotModule* slot = module.get();
    m_modules.push_back(std::move(module));
    return slot;
}

// The views, panels and popups in the order the console's design builds them, each with the
// sub-codes and buttons it answers.
void CMainDialog::MakeModules()
{
    m_pChannelsEditor = AddModule("Channel level editor", 36);
    m_pDevChanEditor = AddModule("Device channel editor", 95);
    m_pChannelHeader = AddModule("Channel header", -1);
    m_pChannelView = AddModule("Channels", -1);
    m_pCueHeader = AddModule("Cue header", -1);
    m_pCueView = AddModule("Cues", -1);
    m_pStateView = AddModule("Status", -1);
    m_pSubPageHeader = AddModule("Page header", -1);
    m_pSubMasterView = AddModule("Submasters", 67);
    m_pSubMastersLogo = AddModule("Logo", 65);
    m_pDeviceCues = AddModule("Device cues", 96);
    m_pIndependents = AddModule("Independents", 22);
    // Slot, DoDataExchange and the destructor index this array by MainSlot, so the order here must
    // be that of the enumeration. Swapping two entries would put one view's window in the other's
    // place.
    m_slotModules = {m_pChannelsEditor, m_pDevChanEditor,  m_pChannelHeader, m_pChannelView,
                     m_pCueHeader,      m_pCueView,        m_pStateView,     m_pSubPageHeader,
                     m_pSubMasterView,  m_pSubMastersLogo, m_pDeviceCues,    m_pIndependents};
    m_modules.push_back(std::make_unique<VSeqModule>(m_context, m_pack));
    // Here and below the cast is unchecked and relies on the module just pushed being the last
    // one, so nothing may be added between a push and its cast.
    m_pVSRecDialog = static_cast<VSeqModule*>(m_modules.back().get());
    m_pVSRecDialog->SetCalls({[this] { FinishVSeqRecording(); }});
    m_modules.push_back(std::make_unique<MacrosModule>(m_context, m_pack));
    m_pMacroDialog = static_cast<MacrosModule*>(m_modules.back().get());
    m_pMacroDialog->SetEditorRefresh([this] { NotifyLevelEditor(); });
    m_modules.push_back(std::make_unique<GrandMasterModule>(m_context, m_pack));
    m_pGrandMasterDialog = static_cast<GrandMasterModule*>(m_modules.back().get());
    m_pGrandMasterDialog->SetEditorRefresh([this] { NotifyLevelEditor(); });
    m_modules.push_back(std::make_unique<EffectsModule>(m_context, m_pack, m_core.screen.screenSizeClass));
    m_pEffectEditDialog = static_cast<EffectsModule*>(m_modules.back().get());
    m_modules.push_back(std::make_unique<ChronoModule>(m_context, m_pack));
    m_pChronoDialog = static_cast<ChronoModule*>(m_modules.back().get());
    m_modules.push_back(std::make_unique<GroupsModule>(m_context, m_pack));
    m_pGroupDialog = static_cast<GroupsModule*>(m_modules.back().get());
    m_pGroupDialog->SetCalls(GroupEditorCallsOfDialog());
    m_modules.push_back(std::make_unique<TapTempoModule>(m_context, m_pack, m_core.audioMeterFlags));
    m_pTapTempoDialog = static_cast<TapTempoModule*>(m_modules.back().get());
    m_modules.push_back(std::make_unique<CueStepEditorModule>(m_context, m_pack));
    m_pCueViewParamSheet = static_cast<CueStepEditorModule*>(m_modules.back().get());
    // The list is looked up when the anchor is asked for, not now: no list window exists yet at
    // this point, and later it can be forgotten again. Without a list the answer is an empty
    // rectangle.
    m_pCueViewParamSheet->SetAnchor([this] {
        const CQZNXCueView* list = m_cueListViews.List();
        return list != nullptr ? list->AnchorRect() : wxRect();
    });
    // Popup and OpenPopup index this array by MainPopup, so it too must keep the enumeration's
    // order.
    m_popupModules = {m_pVSRecDialog,  m_pMacroDialog, m_pGrandMasterDialog, m_pEffectEditDialog,
                      m_pChronoDialog, m_pGroupDialog, m_pTapTempoDialog,    m_pCueViewParamSheet};
    m_pSetupSheet = AddModule("Setup", -1, {CONSOLE_CMD_SETUP_CHANGED}, {IDC_MAIN_SETUP});
    // This module and the palettes module after it get no pointer member; they are reached through
    // the command table, by the sub-codes and buttons they answer.
    m_modules.push_back(std::make_unique<DeviceTemplatesModule>(m_context, m_pack, m_core.screen.screenSizeClass));
    m_modules.push_back(std::make_unique<DevicePalettesModule>(m_context, m_pack, m_core.screen.screenSizeClass));
    m_pHelp = AddModule("Help", -1, {}, {IDC_MAIN_HELP});
    m_modules.push_back(std::make_unique<LayersModule>(m_context, m_pack));
    m_pLayerEditor = static_cast<LayersModule*>(m_modules.back().get());
    m_modules.push_back(std::make_unique<IndependentsModule>(m_context, m_pack));
    m_pIndependentsDialog = static_cast<IndependentsModule*>(m_modules.back().get());
    IndependentsCalls independents;
    independents.setEditTarget = [this](int code, int copy) { SetEditTarget(code, copy); };
    independents.postToMainDialog = [this](uint32_t subCode, int64_t lParam) { PostConsoleCommand(subCode, lParam); };
    m_pIndependentsDialog->SetCalls(std::move(independents));
    m_modules.push_back(std::make_unique<SubMastersModule>(m_context, m_pack));
    m_pSubPages = static_cast<SubMastersModule*>(m_modules.back().get());
    // A strip's edit marks the show modified itself, through the show's change protocol.
    SubMasterPageCalls pages;
    pages.refreshEditor = [this] { NotifyLevelEditor(); };
    pages.setEditTarget = [this](int code, int copy) { SetEditTarget(code, copy); };
    m_pSubPages->SetCalls(std::move(pages));
    MakeDeviceViewModule();
    // These two callbacks capture this dialog but live in the shared context, so the destructor
    // must clear them or they would call into a destroyed dialog.
    m_context.ChannelSelection.selectChannelsFromMask = [this](const uint8_t* mask) { SelectChannelsFromMask(mask); };
    m_context.ChannelSelection.reloadCurrentCueLevels = [this] { ReloadCurrentCueLevels(); };
    m_modules.push_back(std::make_unique<ObjectsEditorModule>(m_context, m_pack, m_core.screen.screenSizeClass));
    m_pObjectsEditor = static_cast<ObjectsEditorModule*>(m_modules.back().get());
    m_pObjectsEditor->SetCalls(ObjectsEditorCallsOfDialog());
    m_modules.push_back(std::make_unique<DeviceCuesModule>(m_context, m_pack));
    m_pDeviceCuesDialog = static_cast<DeviceCuesModule*>(m_modules.back().get());
}

// Must run after the last module has been made: a module added later would be missing from the
// table, and its sub-codes and buttons would go unanswered. Modules are entered first, then the
// dialog's own handler groups.
void CMainDialog::BuildCommandTable()
{
    for (const std::unique_ptr<ViewModule>& module : m_modules)
        m_commands.Add(*module);
    for (const HandlerGroup* group :
         {&TransportGroup(), &EngineRestartGroup(), &StatusGroup(), &StartupGroup(), &WindowsGroup(), &MarksGroup(),
          &ShowFilesGroup(), &PatchGroup(), &ChannelsGroup(), &CueRecordingGroup(), &LayersGroup(), &TapTempoGroup()})
        m_commands.Add(*group);
}

void CMainDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    // Destroy events of child windows travel up to their parents, so the object is compared with
    // this dialog; otherwise closing any child would shut the dialog down. Skip lets other
    // handlers see the event as well.
    event.Skip();
    if (event.GetEventObject() == this)
        OnDestroy();
}

CMainDialog::~CMainDialog()
{
    // The handler is removed first, so the destroy event sent during the rest of the destruction
    // cannot reach a partly destroyed dialog.
    Unbind(wxEVT_DESTROY, &CMainDialog::OnDestroyEvent, this);
    // The close event or the destroy event may have run this already, so OnDestroy has to cope
    // with repeated calls. It is called here for a dialog that is deleted without either event.
    OnDestroy();
    m_context.ChannelSelection = {};
    // The threads have stopped: the show the dialog made leaves the transport and goes.
    if (m_ownShow != nullptr && m_context.transport != nullptr)
        DropShowObject();
    // Reverse order: buttons, slider, MIDI side, then the windows over the frame and the slots.
    m_buttons.fill(ui::kNoWindow);
    for (int i = SLOT_COUNT - 1; i >= 0; --i)
        m_slotModules[i]->DestroyWindow();
    // The claim is dropped only if it is this dialog's own, so deleting a dialog that never
    // claimed the console leaves another one's claim standing.
    if (m_context.TheMainDialog == this)
        m_context.TheMainDialog = nullptr;
    m_context.openSnapTableEditor = nullptr;
    m_context.OpenShowInfo = nullptr;
}

ui::TemplatePage* CMainDialog::Make(wxWindow* frame, const ui::ResourceSource& pack, int templateId)
{
    auto* dialog = new CMainDialog();
    // Only the address is kept, so the pack must outlive the dialog. It is set before the template
    // is read, so that it is there while the controls are made.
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
    // The group editor and the tap tempo window are not in this list, so either of them open on
    // its own still gives 0.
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

// Tells the template which maker to call for each control id; no window is made here. The makers
// run later, when CreateFromTemplate places the controls.
void CMainDialog::DoDataExchange()
{
    SetControlClass(IDC_MAIN_CROSSFADE, ui::CreatedAs<CSpeedCtrl>());
    for (int id : MainButtonIds)
        SetControlClass(id, &MakeButton);
    for (const SlotPlace& place : TEMPLATE_SLOTS) {
        SlotModule* module = m_slotModules[place.slot];
        // The module pointer is captured by value, because the maker runs long after this loop has
        // ended. It stays good since the dialog owns both the module and the registration.
        SetControlClass(place.controlId, [module](const ui::ControlPlace& p) -> wxWindow* {
            return module->Make({p.host, p.tmpl.id, p.pos, p.size});
        });
    }
}

CXOwnerDrawButton* CMainDialog::Button(int id) const
{
    // Gives null when the control does not exist yet or is of another class, so callers have to
    // test the result. SpeedSlider works in the same way.
    return dynamic_cast<CXOwnerDrawButton*>(Control(id));
}

CSpeedCtrl* CMainDialog::SpeedSlider() const
{
    return dynamic_cast<CSpeedCtrl*>(Control(IDC_MAIN_CROSSFADE));
}

wxWindow* CMainDialog::Slot(MainSlot slot) const
{
    // The slot is used as an index without a range check, and the result is null as long as the
    // module has no window.
    return m_slotModules[slot]->Window();
}

wxWindow* CMainDialog::Popup(MainPopup popup) const
{
    return m_popupModules[popup]->Window();
}

wxWindow* CMainDialog::OpenPopup(MainPopup popup)
{
    // Popups are children of the desktop frame when there is one, so they are not confined to the
    // dialog's area; without a frame the dialog itself is the parent.
    wxWindow* parent = DesktopFrame != nullptr ? static_cast<wxWindow*>(DesktopFrame) : this;
    wxWindow* window = m_popupModules[popup]->Make({parent, wxID_ANY, wxPoint(40, 40), wxSize(200, 120)});
    if (window != nullptr)
        window->Raise();
    return window;
}

// ---------------------------------------------------------------------------------------------
// Messages, buttons and the dispatch table

bool CMainDialog::OnInitPage()
{
    return OnInitDialog();
}

void CMainDialog::OnMessage(ui::UiMessageEvent& event)
{
    // The MIDI engine's messages (the frame relays the incoming ones): the MIDI input group's.
    if (event.Id() == WM_MIDI_ENGINE) {
        OnMidiEngineMessage(event.WParam(), event.LParam());
        return;
    }
    // The only message here whose handler sets a result for the sender. Each handled message
    // returns at once, so the base class sees just the ones not named in this function.
    if (event.Id() == WM_CONSOLE_COMMAND) {
        event.SetResult(OnConsoleCommand(event.WParam(), event.LParam()));
        return;
    }
    // The audio meter's reading of the moment, for the tap-tempo window's bar.
    if (event.Id() == METER_LEVEL_POST) {
        m_pTapTempoDialog->ShowLevel(static_cast<int>(event.LParam()));
        return;
    }
    if (event.Id() == WM_RAW_UDP_EVENT) {
        OnRawUdpEvent(event.LParam());
        return;
    }
    if (event.Id() == WM_REMOTE_UDP_EVENT) {
        OnRemoteUdpEvent(event.LParam());
        return;
    }
    if (event.Id() == WM_SHOW_TRANSFER_RESULT) {
        OnShowTransferResult(event.WParam(), event.LParam());
        return;
    }
    if (event.Id() == WM_OSC_UDP_EVENT) {
        OnOscUdpEvent(event.LParam());
        return;
    }
    ui::TemplatePage::OnMessage(event);
}

// The dialog's background and its controls' colours, as every console dialog has them.
bool CMainDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}

int64_t CMainDialog::OnConsoleCommand(uint64_t subCode, int64_t lParam)
{
    // Posted commands can still arrive before the transport is there or after the shutdown has
    // run; they are dropped here, before a handler could touch what is missing or stopped.
    if (m_core.transport == nullptr || m_destroyed)
        return 0;
    // In the test mode a run test stands in for the setup menu still to come: a menu row's id
    // (from 32768 on, past every sub-code) runs as the menu will run it.
    if (subCode >= TEST_MENU_ROWS_FROM && subCode <= 0xFFFF && MainDialogTestMode()) {
        // Posted rather than run at once, so the test's own message is finished before the row's
        // work begins. In test mode 32770 takes this way, while 70000 is past the upper bound and
        // goes to the table lookup.
        PostCommand(static_cast<int>(subCode));
        return 0;
    }
    // Unknown sub-codes are ignored.
    if (const CommandOwner* owner = m_commands.SubCodeOwner(subCode)) {
        // An owner is either a module or a handler group. A group's handlers are member functions
        // of this dialog, hence the call through a member pointer.
        if (owner->module != nullptr)
            owner->module->OnConsoleCommand(subCode, lParam);
        else
            (this->*owner->group->onCommand)(subCode, lParam);
    }
    return 0;
}

void CMainDialog::OnCommand(int id, int code)
{
    // The setup menu's rows, which are no main buttons.
    if (code == ui::BN_CLICKED && OnSetupMenuRow(id))
        return;
    const CommandOwner* owner = m_commands.ButtonOwner(id);
    // Anything that is not a click, has no owner or comes before the transport exists goes on to
    // the base class instead of being dropped.
    if (code != ui::BN_CLICKED || m_core.transport == nullptr || owner == nullptr) {
        ui::TemplatePage::OnCommand(id, code);
        return;
    }
    // A quit asked while a button's work runs (in its waits or its boxes) waits for that work's
    // end: the shutdown would delete the button under its own handler.
    ++m_buttonDepth;
    if (owner->module != nullptr)
        owner->module->OnButton(id);
    else
        (this->*owner->group->onButton)(id);
    // Button work can nest, for instance when a click arrives while another handler waits in a
    // box: the depth is then 2, the inner end brings it to 1 and nothing happens, and the outer
    // end reaches 0 and runs the quit. The flag is cleared before OnQuit, so clicks handled during
    // the quit cannot start it a second time.
    if (--m_buttonDepth == 0 && m_quitAfterButton) {
        m_quitAfterButton = false;
        OnQuit();
    }
}

// The command runs from the event loop after the current handler has returned, and takes the same
// path as a real click.
void CMainDialog::PostCommand(int id)
{
    // A dialog destroyed before the call drops it with its pending events.
    CallAfter([this, id] { OnCommand(id, ui::BN_CLICKED); });
}

void CMainDialog::ErrorBox(const char* text) const
{
    m_context.ErrorBox(text);
}
