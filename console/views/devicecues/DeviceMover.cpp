/*
 * Drives one mover panel for the slot of the shared store that has the panel's index. The menu and
 * the start/pause button change that slot and its bits in the allow, pause and run masks; the
 * slot's notices come back through OnConsoleCommand and set the view, the button and the label.
 * Slot fields are read and written inside BetweenTicks, while the masks are atomics that are also
 * read outside it. CreateAt has to store the index first, because OnInitPage enters the panel
 * window in the slot under it and the destructor takes it out again.
 */
#include "console/views/devicecues/DeviceMover.h"

#include "console/devices/MoverRuntime.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/DialogLook.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/views/devicecues/DevicePanelHost.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/ListControls.h"

#include <wx/menu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

using namespace facepack;

namespace {

void TellTestMode(const std::string& line)
{
    if (std::getenv("BREVANTOR_TEST_MODE")) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

ConsoleWindow ConsoleWindowOf(wxWindow* window)
{
    return window != nullptr ? reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(ui::HandleOf(window))) : nullptr;
}

}  // namespace

std::string MoverLabelText(int32_t channel, const char* moveName)
{
    if (channel == 0)
        return {};
    char text[64];
    // At most 31 characters of the name are read, so the text fits the buffer. Channel 12 with a
    // 30-letter name gives 35 characters, and the cut to 20 leaves 15 letters of the name.
    std::snprintf(text, sizeof text, "[%d] %.31s", int(channel), moveName != nullptr ? moveName : "");
    std::string label(text);
    if (label.size() > 20)
        label.resize(20);
    return label;
}

CXDeviceMover::~CXDeviceMover()
{
    // A panel that was never created still has index -1 and owns no slot.
    if (m_index >= 0 && m_index < MOVER_SLOTS) {
        ConsoleStore& store = m_host.Store();
        m_host.BetweenTicks([&] { store.moverSlots[m_index].panelWindow = nullptr; });
    }
}

bool CXDeviceMover::CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, int index,
                             wxWindow* parent)
{
    // Both settings come before the base call: OnInitPage refuses an index of -1 and looks the
    // button up as a CBiStableButton.
    m_index = index;
    SetControlClass(IDC_DEVMOV_START_PAUSE, ConsoleControlClass<CBiStableButton>());
    return CChildPanel::CreateAt(pack, templateId, screenRect, parent);
}

CBiStableButton* CXDeviceMover::StartPause() const
{
    return Control<CBiStableButton>(IDC_DEVMOV_START_PAUSE);
}

wxWindow* CXDeviceMover::Label() const
{
    return Control(IDC_DEVMOV_LABEL);
}

bool CXDeviceMover::OnInitPage()
{
    if (m_index < 0 || m_index >= MOVER_SLOTS || StartPause() == nullptr || Label() == nullptr)
        return false;
    m_view = new CQZNXDeviceMoverView();
    // Only a view that could not be created is deleted by hand; a created one is a child window
    // and goes with the panel.
    if (!m_view->CreateOverPlaceholder(this, IDC_DEVMOV_VIEW, m_index)) {
        delete m_view;
        m_view = nullptr;
        return false;
    }
    m_view->Show();
    m_autoRun = 0;
    Label()->SetLabel("mov");
    m_view->SetText("");

    CBiStableButton* button = StartPause();
    button->SetTexts(">>", "||");
    // State 1 goes with a stopped mover and 0 with a running one, as the notices set them.
    button->SetStateValue(1);
    button->SetBoundWindow(this);
    SetButtonAccepting(false);

    Label()->SetToolTip("");
    Label()->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { OpenMenu(); });

    ConsoleStore& store = m_host.Store();
    const ConsoleWindow self = ConsoleWindowOf(this);
    // The window is entered last, so the slot does not name a panel whose view and controls are
    // still missing.
    m_host.BetweenTicks([&] {
        store.moverSlots[m_index].panelWindow = self;
        store.moverSlots[m_index].previewWindow = nullptr;
    });
    return true;
}

// Locks and hides the button together. m_loaded also decides the label's colour in OnCtlColor,
// hence the label's repaint.
void CXDeviceMover::SetButtonAccepting(bool accepting)
{
    m_loaded = accepting;
    if (CBiStableButton* button = StartPause()) {
        button->SetLocked(!accepting);
        button->Show(accepting);
    }
    if (wxWindow* label = Label())
        label->Refresh();
}

void CXDeviceMover::SetButtonState(int state)
{
    if (!m_loaded)
        return;
    if (CBiStableButton* button = StartPause())
        button->SetStateValue(state);
}

bool CXDeviceMover::SlotRuns() const
{
    // One bit per slot: index 3 tests 0x8.
    return (m_host.Store().moverRunMask.load() & (1 << m_index)) != 0;
}

// Both read the slot between ticks: the tick may stop and empty it.
bool CXDeviceMover::Active() const
{
    const ConsoleStore& store = m_host.Store();
    const MoverSlot& slot = store.moverSlots[m_index];
    bool active = false;
    m_host.BetweenTicks([&] {
        const int base = int(slot.universe) * 512;
        const auto claimed = [&](uint16_t address) {
            // An address of 512 or more claims nothing and is rejected before the mask is indexed.
            // Universe 1, address 20 looks at output 532.
            return address < 512 && base + address < DEVICE_OUTPUTS && store.moverMask[base + address] != 0;
        };
        active = claimed(slot.panAddress) || claimed(slot.tiltAddress);
    });
    return active;
}

void CXDeviceMover::RefreshLabel()
{
    const MoverSlot& slot = m_host.Store().moverSlots[m_index];
    // One byte longer than the field, so the copy ends in a zero even when the name fills it. The
    // text is formatted after the tick is let go.
    char name[sizeof slot.table.name + 1] = {};
    int32_t channel = 0;
    m_host.BetweenTicks([&] {
        std::memcpy(name, slot.table.name, sizeof slot.table.name);
        channel = slot.channel;
    });
    m_label = MoverLabelText(channel, name);
    if (wxWindow* label = Label())
        label->SetToolTip(wxString::FromUTF8(m_label));
}

void CXDeviceMover::ClearMover()
{
    ConsoleStore& store = m_host.Store();
    // View and button are not touched here; they are reset when MOVER_NOTIFY_UNLOADED is handled.
    m_host.BetweenTicks([&] { UnloadMoverSlot(store, m_index); });
    RefreshLabel();
}

void CXDeviceMover::StopRunningMover()
{
    if (!SlotRuns())
        return;
    ConsoleStore& store = m_host.Store();
    const int32_t bit = 1 << m_index;
    // All three changes share one gap between ticks, so no tick meets a stopped slot whose run bit
    // is still set. Clearing the pause bit keeps an old pause from outliving the run.
    m_host.BetweenTicks([&] {
        store.moverPauseMask.fetch_and(~bit);
        StopMover(store.moverSlots[m_index], store.moverLevels);
        store.moverRunMask.fetch_and(~bit);
    });
    if (m_view != nullptr)
        m_view->SetState(MOVERVIEW_LOADED);
}

void CXDeviceMover::SetAutoRun(bool on)
{
    // Tested when CONSOLE_CMD_MOVER_UNMARK arrives. OnInitPage zeroes the flags, so set this after
    // the panel is created.
    if (on)
        m_autoRun |= MOVERPANEL_AUTORUN;
    else
        m_autoRun &= ~MOVERPANEL_AUTORUN;
}

void CXDeviceMover::OpenMenu()
{
    // The toolkit takes menu ids below 0x7FFF: the items carry their place in this table.
    static constexpr int kCommands[] = {ID_MOVER_ACTIVE, ID_MOVER_ALLOWED, ID_MOVER_STOP, ID_MOVER_CLEAR};
    constexpr int kFirst = wxID_HIGHEST + 1;
    wxMenu menu;
    menu.AppendCheckItem(kFirst + 0, "Active")->Check(Active());
    menu.AppendCheckItem(kFirst + 1, "Allowed")->Check((m_host.Store().moverAllowMask.load() & (1 << m_index)) != 0);
    menu.Append(kFirst + 2, "Stop");
    menu.Append(kFirst + 3, "Clear");
    TellTestMode("mover-menu:" + std::to_string(m_index));
    // The flag brackets the popup call, which returns once the menu is closed. The release stores
    // pair with the acquire load in MenuOpen.
    m_menuOpen.store(true, std::memory_order_release);
    const int chosen = ui::PopupMenuCommand(this, menu, ScreenToClient(wxGetMousePosition()));
    m_menuOpen.store(false, std::memory_order_release);
    // The items must be appended in the table's order: kFirst + 2 runs ID_MOVER_STOP. A result
    // outside the table runs nothing.
    if (chosen >= kFirst && chosen < kFirst + int(std::size(kCommands)))
        RunMenuCommand(kCommands[chosen - kFirst]);
}

void CXDeviceMover::RunMenuCommand(int commandId)
{
    ConsoleStore& store = m_host.Store();
    MoverSlot& slot = store.moverSlots[m_index];
    switch (commandId) {
    case ID_MOVER_ACTIVE: {
        // Asked beforehand because Active enters BetweenTicks itself; calling it inside the block
        // below would nest the two.
        const bool active = Active();
        m_host.BetweenTicks([&] {
            if (active)
                ResetPanTiltOutputs(slot, slot.table);
            else
                ClaimPanTiltOutputs(slot, slot.table);
        });
        break;
    }
    case ID_MOVER_ALLOWED:
        // The permission cannot be changed while the slot's mover runs.
        if (!SlotRuns())
            store.moverAllowMask.fetch_xor(1 << m_index);
        break;
    case ID_MOVER_STOP:
        StopRunningMover();
        break;
    case ID_MOVER_CLEAR:
        ClearMover();
        break;
    default:
        break;
    }
}

// Flips the slot's pause bit; callers check first that the slot runs. The view swaps only between
// running and paused, and keeps any other state.
void CXDeviceMover::PauseToggle()
{
    const int32_t bit = 1 << m_index;
    m_host.Store().moverPauseMask.fetch_xor(bit);
    if (m_view == nullptr)
        return;
    if (m_view->State() == MOVERVIEW_RUNNING)
        m_view->SetState(MOVERVIEW_PAUSED);
    else if (m_view->State() == MOVERVIEW_PAUSED)
        m_view->SetState(MOVERVIEW_RUNNING);
}

// Takes both the slot's notices and the commands of the start/pause button. For the stopped, time
// and loaded notices lParam is the time to show.
void CXDeviceMover::OnConsoleCommand(uint64_t subCode, int64_t lParam)
{
    if (m_view == nullptr)
        return;
    switch (subCode) {
    case MOVER_NOTIFY_STARTED:
        m_view->SetState(MOVERVIEW_RUNNING);
        SetButtonState(0);
        break;
    case MOVER_NOTIFY_STOPPED:
        m_view->SetState(MOVERVIEW_LOADED);
        m_view->SetTimeText(int32_t(lParam));
        SetButtonState(1);
        break;
    case MOVER_NOTIFY_TIME:
        m_view->SetTimeText(int32_t(lParam));
        break;
    case MOVER_NOTIFY_UNLOADED:
        m_view->SetState(MOVERVIEW_IDLE);
        m_view->SetText("");
        SetButtonAccepting(false);
        RefreshLabel();
        break;
    case MOVER_NOTIFY_LOADED:
        m_view->SetState(MOVERVIEW_LOADED);
        m_view->SetTimeText(int32_t(lParam));
        // Accepting has to come first: SetButtonState ignores calls while m_loaded is false.
        SetButtonAccepting(true);
        SetButtonState(1);
        RefreshLabel();
        break;
    case MOVER_NOTIFY_WRITTEN:
        // Only the view goes idle; the button, m_loaded and the label stay as they are.
        m_view->SetState(MOVERVIEW_IDLE);
        break;
    case MOVER_NOTIFY_MIB_ARMED:
        m_view->SetState(MOVERVIEW_MIB_ARMED);
        break;
    case MOVER_NOTIFY_MIB_MOVING:
        m_view->SetState(MOVERVIEW_MIB_MOVING);
        break;
    case CONSOLE_CMD_MOVER_MARK:
        m_host.PostToMainDialog(CONSOLE_CMD_MOVER_MARK, lParam);
        break;
    case CONSOLE_CMD_MOVER_UNMARK:
        m_host.PostToMainDialog(CONSOLE_CMD_MOVER_UNMARK, lParam);
        // Auto-run takes the same path as the button's clear command, so a slot that is not
        // running gets started.
        if (m_autoRun & MOVERPANEL_AUTORUN)
            OnConsoleCommand(CONSOLE_CMD_BISTABLE_CLEAR, 0);
        break;
    case CONSOLE_CMD_BISTABLE_SET:
        // Setting the button can only toggle the pause of a running slot; starting is left to the
        // clear command.
        if (SlotRuns())
            PauseToggle();
        break;
    case CONSOLE_CMD_BISTABLE_CLEAR:
        if (SlotRuns()) {
            PauseToggle();
        } else {
            ConsoleStore& store = m_host.Store();
            const int32_t bit = 1 << m_index;
            // A leftover pause bit is cleared before the start, or the new run would begin paused.
            // The run bit follows once StartMover has prepared the slot.
            m_host.BetweenTicks([&] {
                store.moverPauseMask.fetch_and(~bit);
                StartMover(store.moverSlots[m_index]);
                store.moverRunMask.fetch_or(bit);
            });
            m_view->SetState(MOVERVIEW_RUNNING);
        }
        break;
    default:
        break;
    }
}

void CXDeviceMover::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CChildPanel::OnMessage(event);
        return;
    }
    OnConsoleCommand(event.WParam(), event.LParam());
    event.SetResult(0);
}

bool CXDeviceMover::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    // Buttons, and kinds the default declines, are left to the caller; the empty colour applies to
    // the rest while no move is loaded.
    if (kind == ui::CTLCOLOR_BTN || !DefaultDialogCtlColor(colors, kind))
        return false;
    if (!m_loaded)
        colors.text = ui::FromColorRef(DEVPANEL_EMPTY_TEXT);
    return true;
}
