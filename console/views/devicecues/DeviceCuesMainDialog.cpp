/*
 * Builds and runs the device cue window: header, cue list and output grid laid over template
 * placeholders, plus a row of submaster and mover panels. Create leads to OnInitDialog, which
 * makes the views, then the panels, and then sets the reduced height. Buttons, menus and console
 * messages end in a few methods that change the device cues or the movers' masks; writes to the
 * cues are made under TransportAccess, between playback ticks, since a GO can arrive at any
 * moment. However the window ends, ForgetParts withdraws it from the shared context before its
 * children are destroyed.
 */
#include "console/views/devicecues/DeviceCuesMainDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/devices/DeviceCueTransport.h"
#include "console/devices/DeviceOperations.h"
#include "console/devices/MoverRuntime.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/RepaintDialogFrame.h"
#include "console/views/devicecues/DeviceCueViews.h"
#include "console/views/devicecues/DeviceCuesEditor.h"
#include "console/views/devicecues/DeviceMasterFrame.h"
#include "console/views/devicecues/DeviceMover.h"
#include "console/views/devicecues/DeviceOutView.h"
#include "console/views/devicecues/DevicePanelHost.h"
#include "console/views/devicecues/DevicePanelViews.h"
#include "console/views/devicecues/DeviceSubMaster.h"
#include "console/views/devicecues/MoverDirectPanel.h"
#include "screenpack/FacepackIds.h"
#include "ui/OwnedWindows.h"
#include "ui/ListControls.h"
#include "ui/ResourceModule.h"
#include "ui/UiThread.h"

#include <wx/menu.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace facepack;

namespace {

// The highest first address of a page. Next and Previous move by 64, so pages start at 0, 64, 128
// and so on up to 448, and the last one covers 448 to 511.
constexpr int kLastPage = 448;

// The toolkit takes menu ids below 0x7FFF: the items carry their place in these tables.
constexpr int kHomeCommands[] = {ID_DEVWIN_HOME, ID_DEVWIN_ALL_CUES_HOME, ID_DEVWIN_REC_CUE_ZERO};
// The order is shared with the labels in ShowPanelsMenu, where entries 0 and 3 are the titles. An
// entry added or moved here must be added or moved there too.
constexpr int kPanelsCommands[] = {ID_DEVWIN_SUBMASTERS_TITLE, ID_DEVWIN_SUBMASTERS_RELOAD, ID_DEVWIN_SUBMASTERS_CLEAR,
                                   ID_DEVWIN_MOVERS_TITLE,     ID_DEVWIN_MOVERS_RELOAD,     ID_DEVWIN_MOVERS_ALLOW,
                                   ID_DEVWIN_MOVERS_DISALLOW,  ID_DEVWIN_MOVERS_STOP,       ID_DEVWIN_MOVERS_CLEAR};
// Starts above the toolkit's own ids; the chosen id minus this value is the index into one of the
// tables.
constexpr int kFirstItem = wxID_HIGHEST + 1;

// Flushed at once, so whoever reads the output sees the line at the moment it is told and not when
// a buffer fills.
void TellTestModeLine(const char* line)
{
    if (std::getenv("BREVANTOR_TEST_MODE")) {
        std::fprintf(stderr, "%s\n", line);
        std::fflush(stderr);
    }
}

// The bit of a panel in the run, pause and allow masks: panel 0 has 1, panel 3 has 8.
int32_t MoverBit(int panel)
{
    return int32_t(1) << panel;
}

}  // namespace

// keep holds whatever owns the host alive as long as this window; its type does not matter here,
// only its lifetime.
CDeviceCuesMainDialog::CDeviceCuesMainDialog(ConsoleContext& context, DevicePanelHost& host, std::shared_ptr<void> keep)
    : CConsoleDialog(4, 0), m_context(context), m_host(host), m_keep(std::move(keep)),
      m_directMover(std::make_unique<MoverDirectPanel>(context))
{
}

CDeviceCuesMainDialog::~CDeviceCuesMainDialog()
{
    // The destroy notice goes out while this object is whole: the toolkit's base would send it
    // only once this part of the object is gone, to a handler that reads it.
    SendDestroyEvent();
    // Does nothing when the destroy notice or Escape has already done it. It counts when creation
    // failed before the handlers were bound, because then no handler answers the notice.
    ForgetParts();
    // The panels use the host this window keeps: they go before it does (the toolkit's base would
    // destroy them only after this object's members).
    DestroyChildren();
}

bool CDeviceCuesMainDialog::Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& position)
{
    // Only the address is kept, and the pack is read again when the cue editor or the direct mover
    // opens, so it must outlive this window.
    m_pack = &pack;
    m_position = position;
    // The classes have to be named before CreateFromTemplate, which makes the controls.
    SetControlClass(IDC_DEVCUES_EDIT, ConsoleControlClass<CXOwnerDrawButton>());
    SetControlClass(IDC_DEVCUES_HOME_MENU, ConsoleControlClass<CXOwnerDrawButton>());
    SetControlClass(IDC_DEVCUES_RELOC, ConsoleControlClass<CXOwnerDrawButton>());
    SetControlClass(IDC_DEVCUES_PLAY_PAUSE, ConsoleControlClass<CPlayPauseButton>());
    // A dialog that has already ended while it was being made counts as a failure as well.
    return CreateFromTemplate(parent, pack, IDD_DEVICE_CUES) && !HasEnded();
}

// Null when the control is missing or of another class, so callers test the result.
CPlayPauseButton* CDeviceCuesMainDialog::PlayPause() const
{
    return dynamic_cast<CPlayPauseButton*>(Control(IDC_DEVCUES_PLAY_PAUSE));
}

// 0 also stands for no grid, before the views are made and after ForgetParts.
int CDeviceCuesMainDialog::ShownUniverse() const
{
    return m_grid != nullptr ? m_grid->Universe() : 0;
}

int CDeviceCuesMainDialog::ShownFirstAddress() const
{
    return m_grid != nullptr ? m_grid->FirstAddress() : 0;
}

wxWindow* CDeviceCuesMainDialog::GridWindow() const
{
    return m_grid;
}

bool CDeviceCuesMainDialog::MakeViews()
{
    // The list is built on the transport, so without one there is no window at all.
    if (m_context.transport == nullptr)
        return false;
    m_header = new CQZNXDEVCueHeader();
    if (!m_header->CreateOverPlaceholder(this, IDC_DEVCUES_HEADER))
        return false;
    m_list = new CQZNXDEVCueView();
    if (!m_list->CreateOverPlaceholder(this, IDC_DEVCUES_LIST, *m_context.transport))
        return false;
    m_grid = new CQZNXDEVOutView(m_context);
    return m_grid->CreateOverPlaceholder(this, IDC_DEVCUES_GRID);
}

bool CDeviceCuesMainDialog::MakePanels()
{
    for (int i = 0; i < DEVICE_WINDOW_PANELS; ++i) {
        // The panel placeholders have consecutive ids, counted from the first.
        wxWindow* place = Control(IDC_DEVCUES_PANEL1 + i);
        if (place == nullptr)
            return false;
        auto* frame = new CXDeviceMasterFrame(m_host);
        // The frame takes the placeholder's screen rectangle; the placeholder is hidden only once
        // the frame exists.
        if (!frame->CreateAt(*m_pack, IDD_DEVICE_MASTER_FRAME, place->GetScreenRect(), i, this)) {
            // Not yet in m_panels, so it is taken away here before giving up.
            frame->Destroy();
            return false;
        }
        place->Hide();
        frame->Show();
        m_panels[i] = frame;
    }
    return true;
}

bool CDeviceCuesMainDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog() || !MakeViews() || !MakePanels())
        return false;
    if (auto* reloc = dynamic_cast<CXOwnerDrawButton*>(Control(IDC_DEVCUES_RELOC)))
        reloc->SetColourIndex(1);
    ShowUniverse("UNIV  %d");
    m_list->UpdateRowIndexes();
    // The full height as made, the reduced one down to the grid's top; the window starts reduced.
    m_fullHeight = GetSize().y;
    // (In client coordinates: the window is not shown yet.)
    m_reducedHeight = m_grid->GetPosition().y + (m_fullHeight - GetClientSize().y);
    // ToggleHeight turns this over, so false here makes the call below end in the reduced height.
    m_reduced = false;
    PlaceAtMainDialog();
    ToggleHeight();
    // Placed again because the bottom edge is what gets aligned: the toggle has changed the height
    // but kept the top where it was.
    PlaceAtMainDialog();
    if (CPlayPauseButton* button = PlayPause()) {
        button->SetTexts("", ">>", "||");
        button->SetStateValue(1);
    }
    SetMoverWindowsAlive(true);
    // Bound last, so the moves and size changes made above do not reach these handlers.
    Bind(wxEVT_CLOSE_WINDOW, &CDeviceCuesMainDialog::OnClose, this);
    Bind(wxEVT_ICONIZE, &CDeviceCuesMainDialog::OnIconize, this);
    Bind(wxEVT_MOVE, &CDeviceCuesMainDialog::OnMove, this);
    Bind(wxEVT_DESTROY, &CDeviceCuesMainDialog::OnDestroyEvent, this);
    if (wxWindow* sub = Control(IDC_DEVCUES_SUB))
        sub->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { ShowPanelsMenu(); });
    return true;
}

// Left edge on the main dialog's, bottom on its bottom (at the given place without one).
void CDeviceCuesMainDialog::PlaceAtMainDialog()
{
    wxWindow* main = m_context.TheMainDialog;
    if (main == nullptr) {
        Move(m_position);
        return;
    }
    const wxRect rect = main->GetScreenRect();
    // GetBottom is the last row inside the rectangle, hence the + 1. A main dialog ending on row
    // 599 and a window 180 high give 600 - 180 = 420, so both end on row 599.
    Move(rect.GetLeft(), rect.GetBottom() + 1 - GetSize().y);
}

// format must hold exactly one %d. Longer results are cut to the 15 characters the buffer has room
// for.
void CDeviceCuesMainDialog::ShowUniverse(const char* format)
{
    if (wxWindow* button = Control(IDC_DEVCUES_UNIVERSE)) {
        char text[16];
        std::snprintf(text, sizeof text, format, m_grid != nullptr ? m_grid->Universe() : 0);
        button->SetLabel(text);
    }
}

void CDeviceCuesMainDialog::OnCancel()
{
    // Escape: the window goes for the rest of the run. Its users find it gone at once, before the
    // toolkit's deferred destruction of a top-level window.
    ForgetParts();
    // Keeps a second Destroy from being started when the window is already on its way out.
    if (!IsBeingDeleted())
        Destroy();
}

void CDeviceCuesMainDialog::OnClose(wxCloseEvent& event)
{
    // When the close cannot be refused, the toolkit's own handling goes on and the window ends.
    // Otherwise the close box only switches between the full and the reduced height.
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    event.Veto();
    ToggleHeight();
}

void CDeviceCuesMainDialog::ToggleHeight()
{
    // A minimised window keeps its state, and before OnInitDialog has measured the heights there
    // is nothing to switch to.
    if (IsIconized() || m_fullHeight <= 0)
        return;
    m_reduced = !m_reduced;
    const int height = m_reduced ? m_reducedHeight : m_fullHeight;
    SetSize(GetSize().x, height);
    // Kept within the desktop frame: moved up when its bottom would leave it.
    if (wxWindow* parent = GetParent()) {
        const wxRect frame = parent->GetScreenRect();
        const wxRect rect = GetScreenRect();
        // The top never goes above the frame's own, so a window taller than the frame keeps its
        // caption in reach. In a frame from 0 to 599, a height of 430 gives 170, and a height of
        // 700 gives 0 and not -100.
        if (rect.GetBottom() > frame.GetBottom())
            Move(rect.x, std::max(frame.GetTop(), frame.GetBottom() + 1 - height));
    }
    Refresh();
}

// Also false without a store, so callers that test this need no separate check before using it.
bool CDeviceCuesMainDialog::DeviceTransportIdle() const
{
    return m_context.store != nullptr && m_context.store->transportState.load() == DEVCUE_IDLE;
}

void CDeviceCuesMainDialog::OnCommand(int id, int code)
{
    // OK and Cancel stay with the base, which leads Escape to OnCancel.
    if (code == ui::BN_CLICKED && id != ui::IDOK && id != ui::IDCANCEL) {
        RunButton(id);
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

void CDeviceCuesMainDialog::RunButton(int id)
{
    // The grid is null once ForgetParts has run, so a late click does nothing.
    if (m_grid == nullptr)
        return;
    switch (id) {
    case IDC_DEVCUES_NEXT: {
        // From 384 this gives 448, the last page; from 448 it gives 512, which is past it and
        // wraps to 0.
        const int first = m_grid->FirstAddress() + 64;
        m_grid->SetFirstAddress(first > kLastPage ? 0 : first);
        break;
    }
    case IDC_DEVCUES_PREVIOUS: {
        const int first = m_grid->FirstAddress();
        // Wraps the other way: 0 goes to 448, while 128 goes to 64.
        m_grid->SetFirstAddress(first <= 0 ? kLastPage : first - 64);
        break;
    }
    case IDC_DEVCUES_UNIVERSE:
        m_grid->SetUniverse(m_grid->Universe() == 0 ? 1 : 0);
        ShowUniverse("Univ %d");
        break;
    case IDC_DEVCUES_EDIT:
        // The editor opens only while the device cue transport rests; a running one makes the
        // button do nothing.
        if (!DeviceTransportIdle() || m_context.Show() == nullptr)
            break;
        if (RunDeviceCuesEditor(this, m_context, m_pack)) {
            // The edited cues are the pair again, only while the transport still rests.
            ShowObject* show = m_context.Show();
            // The editor ran its own event loop and a GO may have come in meanwhile, so the idle
            // state is read again under the guard. Loading the pair during a fade would replace
            // the cues being faded.
            TransportAccess access(m_context.transport->Guard());
            if (show != nullptr && DeviceTransportIdle())
                LoadDeviceCuePair(*m_context.store, *show, m_context.transport->Views().deviceCueRows);
        }
        // Done whether or not something was stored, so the list matches the cues again in both
        // cases.
        m_list->UpdateRowIndexes();
        m_list->DrawRows();
        break;
    case IDC_DEVCUES_HOME_MENU:
        ShowHomeMenu();
        break;
    case IDC_DEVCUES_RELOC:
        RelocateDeviceCues();
        break;
    case IDC_DEVCUES_DIRECT:
        if (CPlayPauseButton* button = PlayPause())
            m_directMover->Open(this, button->GetScreenRect(), m_pack);
        break;
    default:
        break;
    }
}

// Brings the device cues to where the cue list stands, through the number of the device cue at
// that place, or back to the start when there is none.
void CDeviceCuesMainDialog::RelocateDeviceCues()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr || m_context.transport == nullptr)
        return;
    CueTransport& transport = *m_context.transport;
    float number = 0;
    {
        TransportAccess access(transport.Guard());
        // The cue list's position is used directly as an index into the device cues. A missing
        // array, -1 or a place beyond the count leaves number at 0, which leads to the reset.
        const int32_t current = show->currentCue.load();
        DeviceCueRecord* cues = show->deviceCues.load();
        if (cues != nullptr && current >= 0 && current < show->deviceCueCount.load())
            number = cues[current].number;
        // Done under the same guard as the reading, so no tick falls between the two.
        if (number <= 0)
            ResetDeviceCuesToStart(*m_context.store, *show, transport.Views().deviceCueRows);
    }
    // Runs after the block has released the guard; a number of 2.0 asks for the device cues to be
    // aligned on cue 2.0.
    if (number > 0)
        transport.AlignDeviceCues(number);
    m_list->UpdateRowIndexes();
    m_list->DrawRows();
}

void CDeviceCuesMainDialog::ShowHomeMenu()
{
    wxWindow* button = Control(IDC_DEVCUES_HOME_MENU);
    if (button == nullptr)
        return;
    wxMenu menu;
    // The offsets follow kHomeCommands, and the separator takes no number.
    menu.Append(kFirstItem + 0, "Home");
    menu.Append(kFirstItem + 1, "All Cues Home");
    menu.AppendSeparator();
    menu.Append(kFirstItem + 2, "Rec Cue #0");
    const wxRect rect = button->GetRect();
    // The corner just past the button's bottom right, so the menu hangs below the button with its
    // right edge on the button's.
    const int chosen = ui::PopupMenuCommandRightAligned(this, menu, wxPoint(rect.GetRight() + 1, rect.GetBottom() + 1));
    // Closing the menu without a choice gives a value outside the range, and nothing runs.
    if (chosen >= kFirstItem && chosen < kFirstItem + int(std::size(kHomeCommands)))
        RunHomeMenuCommand(kHomeCommands[chosen - kFirstItem]);
}

void CDeviceCuesMainDialog::RunHomeMenuCommand(int commandId)
{
    ShowObject* show = m_context.Show();
    if (!DeviceTransportIdle() || m_context.store == nullptr || m_context.transport == nullptr)
        return;
    ConsoleStore& store = *m_context.store;
    // A GO from MIDI, the network or AutoRun may start between the check and the write: both are
    // taken again between ticks.
    TransportAccess access(m_context.transport->Guard());
    if (!DeviceTransportIdle())
        return;
    switch (commandId) {
    case ID_DEVWIN_HOME:
        WriteAllDevicesHome(store);
        break;
    case ID_DEVWIN_ALL_CUES_HOME: {
        uint8_t frame[DEVICE_OUTPUTS];
        // Built once, and the same home levels are then copied into each cue.
        BuildDeviceHomeFrame(store, frame);
        if (show == nullptr)
            break;
        DeviceCueRecord* cues = show->deviceCues.load();
        const int32_t count = show->deviceCueCount.load();
        // Starts at 1, so device cue 0 is left alone; it has its own command, Rec Cue #0. With a
        // count of 4 the cues 1 to 3 are written, and with a count of 1 the show is not even
        // marked as modified.
        for (int k = 1; cues != nullptr && k < count; ++k) {
            // The size comes from the record's array, so that array must not grow beyond the
            // DEVICE_OUTPUTS bytes of frame.
            std::memcpy(cues[k].levels, frame, sizeof cues[k].levels);
            show->modified.store(1);
            PostToMainDialog(CONSOLE_CMD_DATA_CHANGED, 1);
        }
        break;
    }
    case ID_DEVWIN_REC_CUE_ZERO: {
        uint8_t frame[DEVICE_OUTPUTS];
        BuildDeviceHomeFrame(store, frame);
        if (show != nullptr)
            RecordDeviceCueZero(*show, frame);
        break;
    }
    default:
        break;
    }
}

void CDeviceCuesMainDialog::ShowPanelsMenu()
{
    wxMenu menu;
    const char* labels[] = {"SubMasters", "  Reload",   "  Clear", "Movers", "  Reload",
                            "  Allow",    "  Disallow", "  Stop",  "  Clear"};
    for (int i = 0; i < int(std::size(kPanelsCommands)); ++i) {
        // Before "Movers", the second title. Choosing a title runs into the default case of
        // RunPanelsMenuCommand and changes nothing.
        if (i == 3)
            menu.AppendSeparator();
        wxMenuItem* item = menu.Append(kFirstItem + i, labels[i]);
        if (i == 0 || i == 3)
            item->SetCheckable(false);
    }
    // Told before the popup, because the popup call does not return until the menu closes.
    TellTestModeLine("devwin-menu:panels");
    const int chosen = ui::PopupMenuCommand(this, menu, ScreenToClient(wxGetMousePosition()));
    if (chosen >= kFirstItem && chosen < kFirstItem + int(std::size(kPanelsCommands)))
        RunPanelsMenuCommand(kPanelsCommands[chosen - kFirstItem]);
}

// Applies one command to every panel that exists. Submaster and mover commands share the panels,
// and the kind of the show's entry decides which Reload touches a panel.
void CDeviceCuesMainDialog::RunPanelsMenuCommand(int commandId)
{
    ShowObject* show = m_context.Show();
    ConsoleStore& store = m_host.Store();
    for (int i = 0; i < DEVICE_WINDOW_PANELS; ++i) {
        CXDeviceMasterFrame* frame = m_panels[i];
        if (frame == nullptr)
            continue;
        CXDeviceSubMaster* sub = frame->SubMaster();
        CXDeviceMover* mover = frame->Mover();
        // Null when there is no show, no table, or a table shorter than the row of panels; both
        // Reload commands then leave the panel as it is.
        const DeviceSubMasterEntry* entry =
            show != nullptr && show->deviceSubMasters != nullptr && i < show->deviceSubMasterCount
                ? &show->deviceSubMasters[i]
                : nullptr;
        const int32_t bit = MoverBit(i);
        const bool runs = (store.moverRunMask.load() & bit) != 0;
        switch (commandId) {
        case ID_DEVWIN_SUBMASTERS_RELOAD:
            // Only snap entries here; a panel whose entry is a move waits for the Movers Reload.
            if (sub != nullptr && entry != nullptr && entry->kind == DEVSUB_SNAP) {
                sub->ClearEntry();
                sub->ApplySnapEntry(*entry);
            }
            break;
        case ID_DEVWIN_SUBMASTERS_CLEAR:
            if (sub != nullptr)
                sub->ClearEntry();
            break;
        case ID_DEVWIN_MOVERS_RELOAD:
            if (sub != nullptr && mover != nullptr && entry != nullptr && entry->kind == DEVSUB_MOVE) {
                mover->ClearMover();
                mover->RefreshLabel();
                sub->ApplyMoveEntry(*entry);
            }
            break;
        case ID_DEVWIN_MOVERS_ALLOW:
            // Panels whose mover runs keep their allow bit, for Disallow as well. With a run mask
            // of 5, panels 0 and 2 are passed over and the others change.
            if (!runs)
                store.moverAllowMask.fetch_or(bit);
            break;
        case ID_DEVWIN_MOVERS_DISALLOW:
            if (!runs)
                store.moverAllowMask.fetch_and(~bit);
            break;
        case ID_DEVWIN_MOVERS_STOP:
            if (mover != nullptr)
                mover->StopRunningMover();
            break;
        case ID_DEVWIN_MOVERS_CLEAR:
            if (mover != nullptr) {
                // Stopped before it is cleared, so a running mover does not lose its data under
                // way.
                mover->StopRunningMover();
                mover->ClearMover();
            }
            break;
        default:
            return;  // the titles
        }
    }
}

// Play resumes paused movers and starts those at rest; Pause holds the running ones. With run mask
// 3 and pause mask 2, Play leaves panel 0 alone, resumes panel 1 and starts panel 2. Any other
// value changes nothing.
void CDeviceCuesMainDialog::PlayPauseMovers(uint64_t which)
{
    ConsoleStore& store = m_host.Store();
    for (int i = 0; i < DEVICE_WINDOW_PANELS; ++i) {
        const int32_t bit = MoverBit(i);
        CXDeviceMover* mover = m_panels[i] != nullptr ? m_panels[i]->Mover() : nullptr;
        CQZNXDeviceMoverView* view = mover != nullptr ? mover->View() : nullptr;
        // A panel without a mover view still has its masks changed; only the display is left out.
        const auto show = [view](int state) {
            if (view != nullptr)
                view->SetState(state);
        };
        if (which == PLAYPAUSE_PLAY) {
            if ((store.moverRunMask.load() & bit) != 0 && (store.moverPauseMask.load() & bit) != 0) {
                store.moverPauseMask.fetch_and(~bit);
                show(MOVERVIEW_RUNNING);
            }
            if ((store.moverRunMask.load() & bit) == 0) {
                // Starting touches the slot and both masks, so it is done as one step between
                // ticks, with the run bit set last. Resuming clears a single bit and needs no such
                // step.
                m_host.BetweenTicks([&] {
                    store.moverPauseMask.fetch_and(~bit);
                    StartMover(store.moverSlots[i]);
                    store.moverRunMask.fetch_or(bit);
                });
                show(MOVERVIEW_RUNNING);
            }
        } else if (which == PLAYPAUSE_PAUSE) {
            // Only a mover that runs and is not yet paused, so pressing Pause twice changes
            // nothing the second time.
            if ((store.moverRunMask.load() & bit) != 0 && (store.moverPauseMask.load() & bit) == 0) {
                store.moverPauseMask.fetch_or(bit);
                show(MOVERVIEW_PAUSED);
            }
        }
    }
}

void CDeviceCuesMainDialog::RefreshViews()
{
    // Either pointer can be null after ForgetParts, so a late refresh is harmless.
    if (m_list != nullptr) {
        m_list->UpdateRowIndexes();
        m_list->DrawRows();
    }
    if (m_grid != nullptr)
        m_grid->RefreshCells();
}

void CDeviceCuesMainDialog::LoadPanelsFromShow()
{
    LoadDeviceSubMasterPanels(m_host, m_panels);
}

void CDeviceCuesMainDialog::ClearPanelsAtShowClose()
{
    for (CXDeviceMasterFrame* frame : m_panels) {
        if (frame == nullptr)
            continue;
        // A mover shown as running or paused is told that it stopped before the submaster's entry
        // is cleared, so its view does not go on showing the old state.
        if (CXDeviceMover* mover = frame->Mover();
            mover != nullptr && mover->View() != nullptr &&
            (mover->View()->State() == MOVERVIEW_RUNNING || mover->View()->State() == MOVERVIEW_PAUSED))
            mover->OnConsoleCommand(MOVER_NOTIFY_STOPPED, 0);
        if (CXDeviceSubMaster* sub = frame->SubMaster())
            sub->ClearEntry();
    }
    // Back to the state the button had when the window was made.
    if (CPlayPauseButton* button = PlayPause())
        button->SetStateValue(1);
}

bool CDeviceCuesMainDialog::StepDirectMover(bool tilt, int32_t delta)
{
    return m_directMover->StepPanTilt(tilt, delta);
}

// Test mode: "devwin-key:<lParam>:<active>:<next>:<state>", the device cues as the key left them.
void CDeviceCuesMainDialog::TellDeviceCueKey(int64_t lParam)
{
    if (!std::getenv("BREVANTOR_TEST_MODE"))
        return;
    ShowObject* show = m_context.Show();
    // -1 in the line means there was no show, or no store for the state.
    const int32_t active = show != nullptr ? show->currentDeviceCue.load() : -1;
    const int32_t next = show != nullptr ? show->nextDeviceCue.load() : -1;
    const int32_t state = m_context.store != nullptr ? m_context.store->transportState.load() : -1;
    char line[96];
    // The longest line is 11 characters of prefix, 20 for the 64-bit value, 3 colons and 3 times
    // 11 for the others: 67, well inside the 96.
    std::snprintf(line, sizeof line, "devwin-key:%lld:%d:%d:%d", static_cast<long long>(lParam), active, next, state);
    TellTestModeLine(line);
}

void CDeviceCuesMainDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_PLAYPAUSE) {
        PlayPauseMovers(event.WParam());
        event.SetResult(0);
        return;
    }
    if (event.Id() == WM_CONSOLE_COMMAND && event.WParam() == CONSOLE_CMD_DEVICE_CUES_KEY) {
        // The relocation comes before the line is told, so the line shows its result. Other key
        // values only report.
        if (event.LParam() == DEVWIN_RELOC_CUES)
            RelocateDeviceCues();
        TellDeviceCueKey(event.LParam());
        event.SetResult(0);
        return;
    }
    CConsoleDialog::OnMessage(event);
}

void CDeviceCuesMainDialog::PaintClient(wxDC& dc)
{
    RepaintDialogFrame(&m_frame, dc);
}

// The bottom right of the parent's client area, raised by twice the height of the parent's caption
// and borders. With a client area of 800 by 560 at 0,0, an outer height of 600 and a window 160
// wide, the border is 40 and the place is 640, 480.
wxPoint CDeviceCuesMainDialog::MinimisedPlace() const
{
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return GetScreenPosition();
    const wxRect client(parent->ClientToScreen(wxPoint(0, 0)), parent->GetClientSize());
    const wxRect outer = parent->GetScreenRect();
    const int border = outer.height - client.height;
    return {client.GetRight() + 1 - GetSize().x, client.GetBottom() + 1 - 2 * border};
}

void CDeviceCuesMainDialog::OnIconize(wxIconizeEvent& event)
{
    // The caption is the tip while the window is minimised only.
    if (event.IsIconized()) {
        wxWindow::SetToolTip(GetTitle().Left(60));
    } else {
        UnsetToolTip();
        ui::RestoreOwnedWindow(this);
    }
    event.Skip();
}

void CDeviceCuesMainDialog::OnMove(wxMoveEvent& event)
{
    event.Skip();
    // Moves of a normal window, or of one already given up, are left alone. A minimised one is put
    // at MinimisedPlace, and the main dialog hears of it only when Place returns true.
    if (m_gone || !IsIconized() || !m_minimisedPlacement.Place(this, MinimisedPlace()))
        return;
    PostToMainDialog(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}

void CDeviceCuesMainDialog::PostToMainDialog(uint64_t subCode, int64_t lParam) const
{
    // Without a main dialog the message is dropped.
    if (ui::TemplatePage* main = m_context.TheMainDialog)
        ui::PostUiMessage(ui::HandleOf(main), WM_CONSOLE_COMMAND, subCode, lParam);
}

void CDeviceCuesMainDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child windows travel up to this handler as well; only the window's own may
    // take the parts away.
    if (event.GetEventObject() == this)
        ForgetParts();
}

// The window's users find it gone before its parts go: the flag, the handle, the MIDI entries;
// the direct mover gives its device back and closes; the movers' windows are told last.
void CDeviceCuesMainDialog::ForgetParts()
{
    if (m_gone)
        return;
    // Set before anything else, so a call that comes back here while the direct mover closes or
    // the movers' windows are told returns at once.
    m_gone = true;
    m_context.DeviceCuesWindowReady.store(0);
    // Cleared only while it still names this window, so the handle of another one stored since is
    // not lost.
    if (m_context.DeviceCuesWindow.load() == ui::HandleOf(this))
        m_context.DeviceCuesWindow.store(ui::kNoWindow);
    m_context.DeviceControls.masterButton = nullptr;
    m_context.DeviceControls.moverStartPause = nullptr;
    m_context.DeviceControls.directMoverStep = nullptr;
    if (m_directMover)
        m_directMover->Close();
    SetMoverWindowsAlive(false);
    // These are plain pointers: the windows themselves are destroyed as children, and nulling
    // makes the checks in the other methods hold from now on.
    m_panels.fill(nullptr);
    m_header = nullptr;
    m_list = nullptr;
    m_grid = nullptr;
}
