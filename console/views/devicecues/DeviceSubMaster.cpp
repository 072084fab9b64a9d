/*
 * Keeps one submaster panel in step with three things: the entry stored in the show, the snap run
 * played by the host's clock, and what the header, button and tooltip display. Menu commands and
 * button messages arrive on the user-interface thread and go to the clock by panel index, after
 * which ShowRunState copies the run's state back to the controls. The run itself signals changes
 * from the clock thread by posting a message. A move entry takes another path: it is written into
 * the mover slot of the same index, and the frame is told if it should start by itself. CreateAt
 * must come first, since it makes the run that OnInitPage attaches to the clock.
 */
#include "console/views/devicecues/DeviceSubMaster.h"

#include "console/core/DeviceSnapClock.h"
#include "console/devices/DeviceSubMasters.h"
#include "console/devices/MoverRuntime.h"
#include "console/devices/SnapTables.h"
#include "console/masters/MasterXButton.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/DialogLook.h"
#include "console/views/devicecues/DevicePanelHost.h"
#include "console/views/devicecues/DeviceSubMLoader.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/ListControls.h"
#include "ui/UiThread.h"

#include <wx/menu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

using namespace facepack;

namespace {

// Prints only when the environment variable is set, and flushes each line so that a process
// reading the stream sees it at once.
void TellTestMode(const std::string& line)
{
    if (std::getenv("BREVANTOR_TEST_MODE")) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

// The run asks for a redraw (posted from its clock).
constexpr uint64_t DEVSUB_CMD_REDRAW = 9240;

}  // namespace

// Detach is called only if OnInitPage got as far as attaching. A panel whose creation failed
// earlier has no run with the clock.
CXDeviceSubMaster::~CXDeviceSubMaster()
{
    // The run never outlives its panel: the clock stops it (waiting for a step in progress) and
    // frees its outputs before the run goes.
    if (m_attached)
        m_host.SnapClock().Detach(m_index);
    if (m_run)
        m_run->SetRedrawHook(nullptr, nullptr);
}

bool CXDeviceSubMaster::CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, int index,
                                 wxWindow* parent)
{
    // The index and the run must be in place before the base class creates the page, because
    // OnInitPage uses both, the run without a null test.
    m_index = index;
    if (index < 0 || index >= DEVICE_SUBMASTER_PANELS)
        return false;
    m_run = std::make_unique<DeviceSnapRun>(index);
    // Registered before the template is loaded; Button() looks the control up by this type.
    SetControlClass(IDC_DEVSUB_BUTTON, ConsoleControlClass<CMasterXButton>());
    return CChildPanel::CreateAt(pack, templateId, screenRect, parent);
}

CMasterXButton* CXDeviceSubMaster::Button() const
{
    return Control<CMasterXButton>(IDC_DEVSUB_BUTTON);
}

wxWindow* CXDeviceSubMaster::Number() const
{
    return Control(IDC_DEVSUB_NUMBER);
}

// Attaching to the clock is the last step. A failure before it returns false with m_attached still
// unset, so the destructor leaves the clock alone.
bool CXDeviceSubMaster::OnInitPage()
{
    if (m_index < 0 || m_index >= MAX_DEVICE_SUBMASTERS || Button() == nullptr || Number() == nullptr)
        return false;
    m_header = new CQZNXDevSubMasterXHeader();
    if (!m_header->CreateOverPlaceholder(this, IDC_DEVSUB_HEADER, m_index)) {
        delete m_header;
        m_header = nullptr;
        return false;
    }
    m_header->Show();
    m_header->SetState(0, 0, 0);
    Number()->SetLabel(wxString::Format("%d", m_index + 1));
    Number()->SetToolTip("");
    Number()->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { OpenMenu(); });
    Button()->SetupLook(this, m_index);
    // The hook is set before Attach, so it is there when the clock starts stepping the run. Its
    // context is the window handle and not this, because a post may still be on its way when the
    // panel is gone; a stale handle is simply dropped, a stale pointer would be used.
    m_run->SetRedrawHook(&CXDeviceSubMaster::PostRedraw,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(ui::HandleOf(this))));
    m_host.SnapClock().Attach(m_run.get());
    m_attached = true;
    return true;
}

bool CXDeviceSubMaster::Empty() const
{
    return !m_run || m_run->Empty();
}

// From the run's clock thread: only a post, which the panel takes on the user-interface thread
// (a panel gone by then drops it).
void CXDeviceSubMaster::PostRedraw(void* context, int)
{
    ui::PostUiMessage(static_cast<ui::WindowHandle>(reinterpret_cast<uintptr_t>(context)), WM_CONSOLE_COMMAND,
                      DEVSUB_CMD_REDRAW, 0);
}

// The one place where the run's state reaches the controls. Runs on the user-interface thread,
// either directly after an operation or through DEVSUB_CMD_REDRAW.
void CXDeviceSubMaster::ShowRunState()
{
    if (!m_run)
        return;
    m_run->TakeRedraw();
    const DeviceSnapHeader header = m_run->Header();
    if (m_header != nullptr)
        m_header->SetState(header.flags, header.level, header.countdown);
    // The button is touched only when its latched flag differs from the run's lit state, so header
    // redraws during a countdown do not keep setting it again.
    if (CMasterXButton* button = Button();
        button != nullptr && ((button->Flags() & MASTER_LATCHED) != 0) != m_run->Lit())
        button->SetLatched(m_run->Lit());
}

// Only a snap has a name to show; any other kind clears the tip. m_tip keeps the name in its
// CP1252 bytes, and just the tooltip gets the converted text.
void CXDeviceSubMaster::ShowTip(const DeviceSubMasterEntry& entry)
{
    char name[32];
    ReadSnapName(entry.snap, name);
    m_tip = entry.kind == DEVSUB_SNAP ? name : "";
    if (wxWindow* number = Number()) {
        number->SetToolTip(wxString(m_tip.c_str(), wxCSConv(wxFONTENCODING_CP1252)));
        number->Refresh();
    }
}

// Sets the mode and always ends unlatched: a latching, latched button becomes latching only with
// toggle true, and neither with false. ShowRunState lights it again afterwards if the run is lit.
void CXDeviceSubMaster::SetButtonToggle(bool toggle)
{
    if (CMasterXButton* button = Button()) {
        int32_t flags = button->Flags() & ~(MASTER_LATCHING | MASTER_LATCHED);
        if (toggle)
            flags |= MASTER_LATCHING;
        button->SetModeFlags(flags & ~MASTER_LATCHED);
    }
}

// The panel index travels as the message's last parameter, which tells the frame whose mover is
// meant.
void CXDeviceSubMaster::SendToFrame(uint64_t subCode)
{
    if (wxWindow* frame = GetParent())
        ui::SendUiMessage(ui::HandleOf(frame), WM_CONSOLE_COMMAND, subCode, m_index);
}

// Empties the panel and its run but leaves the show's stored entry alone. Removing that as well is
// what the Delete command adds.
void CXDeviceSubMaster::ClearEntry()
{
    m_host.SnapClock().Clear(m_index);
    m_entry = DeviceSubMasterEntry{};
    SetButtonToggle(false);
    ShowTip(m_entry);
    ShowRunState();
}

void CXDeviceSubMaster::ApplySnapEntry(const DeviceSubMasterEntry& entry)
{
    m_entry = entry;
    SetButtonToggle((entry.flags & DEVSUB_TOGGLE) != 0);
    // A damaged snap copy leaves the run empty: nothing of it is shown or played.
    m_host.SnapClock().Apply(m_index, entry);
    // Has to come after Apply, since Empty() asks the run whether it accepted the snap.
    ShowTip(Empty() ? DeviceSubMasterEntry{} : entry);
    ShowRunState();
}

// Loads the mover slot that shares this panel's index and does not touch the snap run. If the show
// or the move is missing, the entry is still held in m_entry but the slot and masks stay as they
// were.
void CXDeviceSubMaster::ApplyMoveEntry(const DeviceSubMasterEntry& entry)
{
    m_entry = entry;
    ShowObject* show = m_host.Show();
    if (show == nullptr || show->moveTables == nullptr || entry.move.moveIndex >= show->moveTableCount)
        return;
    ConsoleStore& store = m_host.Store();
    const MoveTableRecord& move = show->moveTables[entry.move.moveIndex];
    // Each panel owns one bit in the shared masks: panel index 3 uses 1 << 3, which is 8.
    const int32_t bit = 1 << m_index;
    // Negative settings are raised to 0 before the unsigned cast; otherwise -5 would turn into
    // 65531.
    const uint16_t delay = uint16_t(std::max<int16_t>(0, show->setup.moveInBlackDelay));
    const uint16_t time = uint16_t(std::max<int16_t>(0, show->setup.moveInBlackTime));
    // The slot and both masks change together between two ticks, so a tick cannot meet a
    // half-loaded slot or a mask that does not match it. Fetch operations change this panel's bit
    // alone and keep those of the other panels.
    m_host.BetweenTicks([&] {
        LoadMover(store.moverSlots[m_index], m_index, entry.move, move, delay, time);
        store.moverLoadedMask.fetch_or(bit);
        if (entry.allowed)
            store.moverAllowMask.fetch_or(bit);
        else
            store.moverAllowMask.fetch_and(~bit);
    });
    // Sent after the slot is loaded, so the mover that is started already has the new move.
    if (entry.flags & DEVSUB_AUTORUN)
        SendToFrame(DEVMASTER_CMD_AUTORUN_MOVER);
}

// A runner that was set replaces the dialog entirely and therefore needs no resource pack. On the
// modal path the entry is written only after OK, so a cancelled load leaves the caller's copy
// untouched.
bool CXDeviceSubMaster::RunLoader(int kind, DeviceSubMasterEntry& entry)
{
    const wxRect placement = GetParent() != nullptr ? GetParent()->GetScreenRect() : GetScreenRect();
    if (m_loaderRunner)
        return m_loaderRunner(kind, m_index, placement, entry);
    if (Pack() == nullptr)
        return false;
    CDeviceSubMLoader loader(m_host);
    // These three are set before the dialog is created because its OnInitDialog reads them.
    loader.requestKind = kind;
    loader.panelIndex = m_index;
    loader.placement = placement;
    if (!loader.CreateFromTemplate(wxGetTopLevelParent(this), *Pack(), IDD_DEVICE_SUBMASTER_LOADER))
        return false;
    const bool ok = loader.RunModal() == ui::IDOK;
    if (ok)
        entry = loader.result;
    return ok;
}

void CXDeviceSubMaster::LoadSnap()
{
    DeviceSubMasterEntry loaded{};
    // The panel can be destroyed while the modal loader runs. The handle is taken beforehand and
    // tested before any member is used again; the test must stay ahead of m_host and m_index.
    const ui::WindowHandle self = ui::HandleOf(this);
    if (!RunLoader(DEVSUB_SNAP, loaded) || !ui::WindowFromHandle(self))
        return;
    ShowObject* show = m_host.Show();
    if (show == nullptr || !StoreDeviceSubMasterEntry(*show, m_index, loaded)) {
        m_host.ErrorBox("Erreur.\nChargement de SubMaster.");
        return;
    }
    // The entry is read back from the show and not applied from the loader's copy, so the panel
    // plays exactly what was stored.
    DeviceSubMasterEntry entry{};
    LoadDeviceSubMasterEntry(*show, m_index, entry);
    ApplySnapEntry(entry);
}

// Same steps as LoadSnap, including the handle test after the dialog. The stored entry then goes
// to the mover slot instead of the snap run.
void CXDeviceSubMaster::LoadMove()
{
    DeviceSubMasterEntry loaded{};
    const ui::WindowHandle self = ui::HandleOf(this);
    if (!RunLoader(DEVSUB_MOVE, loaded) || !ui::WindowFromHandle(self))
        return;
    ShowObject* show = m_host.Show();
    if (show == nullptr || !StoreDeviceSubMasterEntry(*show, m_index, loaded)) {
        m_host.ErrorBox("Erreur.\nChargement de SubMaster.");
        return;
    }
    DeviceSubMasterEntry entry{};
    LoadDeviceSubMasterEntry(*show, m_index, entry);
    ApplyMoveEntry(entry);
}

// Shows the menu and runs the chosen command after it has closed. Item offsets and table order
// must match: "Load Snap ..." is kFirst + 2, so it runs kCommands[2], ID_DEVSUB_LOAD_SNAP.
void CXDeviceSubMaster::OpenMenu()
{
    // The toolkit takes menu ids below 0x7FFF: the items carry their place in this table.
    static constexpr int kCommands[] = {ID_DEVSUB_FLASH_TOGGLE, ID_DEVSUB_LOAD_MOVE, ID_DEVSUB_LOAD_SNAP,
                                        ID_DEVSUB_CLEAR, ID_DEVSUB_DELETE};
    constexpr int kFirst = wxID_HIGHEST + 1;
    wxMenu menu;
    const bool toggle = Button() != nullptr && (Button()->Flags() & MASTER_LATCHING) != 0;
    menu.AppendCheckItem(kFirst + 0, "Flash / Toggle")->Check(toggle);
    menu.AppendSeparator();
    menu.Append(kFirst + 1, "Load Move ...");
    menu.Append(kFirst + 2, "Load Snap ...");
    menu.AppendSeparator();
    menu.Append(kFirst + 3, "Clear");
    menu.AppendSeparator();
    menu.Append(kFirst + 4, "Delete");
    TellTestMode("devsub-menu:" + std::to_string(m_index) + ":" + std::to_string(toggle ? 1 : 0));
    // Release here pairs with the acquire in MenuOpen(), which other threads may call. The flag
    // drops before the command runs, so a loader dialog does not count as an open menu.
    m_menuOpen.store(true, std::memory_order_release);
    const int chosen = ui::PopupMenuCommand(this, menu, ScreenToClient(wxGetMousePosition()));
    m_menuOpen.store(false, std::memory_order_release);
    // A menu closed without a choice gives a value outside this range and nothing runs.
    if (chosen >= kFirst && chosen < kFirst + int(std::size(kCommands)))
        RunMenuCommand(kCommands[chosen - kFirst]);
}

void CXDeviceSubMaster::RunMenuCommand(int commandId)
{
    switch (commandId) {
    case ID_DEVSUB_FLASH_TOGGLE: {
        // This is the new mode, the opposite of the present one. The button and the run are both
        // told, since the run decides what a press and a release do.
        const bool toggle = Button() != nullptr && (Button()->Flags() & MASTER_LATCHING) == 0;
        if (CMasterXButton* button = Button())
            button->SetModeFlags(toggle ? (button->Flags() | MASTER_LATCHING) : (button->Flags() & ~MASTER_LATCHING));
        m_host.SnapClock().SetToggle(m_index, toggle);
        ShowRunState();
        break;
    }
    case ID_DEVSUB_LOAD_MOVE:
        LoadMove();
        break;
    case ID_DEVSUB_LOAD_SNAP:
        LoadSnap();
        break;
    case ID_DEVSUB_CLEAR:
        ClearEntry();
        break;
    case ID_DEVSUB_DELETE:
        // The mover of this index is cleared through the frame, then the panel, then the show's
        // record. If the last step fails, the box appears over a panel that is already empty.
        SendToFrame(DEVMASTER_CMD_CLEAR_MOVER);
        ClearEntry();
        if (ShowObject* show = m_host.Show(); show == nullptr || !DeleteDeviceSubMasterEntry(*show, m_index))
            m_host.ErrorBox("Erreur.\nSuppression de SubMaster.");
        break;
    default:
        break;
    }
}

// The button's messages are passed to the run, and the display follows the run's answer, not the
// button's own state.
void CXDeviceSubMaster::OnConsoleCommand(uint64_t subCode, int64_t)
{
    switch (subCode) {
    case MASTER_CMD_LATCHED:
        m_host.SnapClock().Press(m_index);
        ShowRunState();
        break;
    case MASTER_CMD_RELEASED:
        // The button stays lit until the run's next step ends it.
        m_host.SnapClock().Release(m_index);
        ShowRunState();
        break;
    case DEVSUB_CMD_REDRAW:
        ShowRunState();
        break;
    default:
        break;
    }
}

// Console commands are consumed here with result 0; other messages go on to the base class.
void CXDeviceSubMaster::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CChildPanel::OnMessage(event);
        return;
    }
    OnConsoleCommand(event.WParam(), event.LParam());
    event.SetResult(0);
}

bool CXDeviceSubMaster::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    if (kind == ui::CTLCOLOR_BTN || !DefaultDialogCtlColor(colors, kind))
        return false;
    // Applied after the default colours are filled in, so that only the text colour of an empty
    // panel differs from them.
    if (Empty())
        colors.text = ui::FromColorRef(DEVPANEL_EMPTY_TEXT);
    return true;
}
