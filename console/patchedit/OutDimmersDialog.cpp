/*
 * Runs a window that overrides output levels by hand while a refresh thread fills the grid with
 * what is current. Clicks, typed commands, wheel and spin steps all end in the model, whose answer
 * goes back into the level field. A changed page or selection is also passed to the refresh
 * thread, which signals the grid when a frame is ready. Opening builds the grid, starts the thread
 * and only then opens the model; Close undoes this with the thread first.
 */
#include "console/patchedit/OutDimmersDialog.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>

#include "console/core/UiWait.h"
#include "console/patchedit/OutDimmerView.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/SliderControls.h"
#include "platform/Timer.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"

using namespace facepack;

const int COutDimmersDialog::TEMPLATE_ENTRY = IDD_OUTPUTS_ENTRY;

namespace {

// Monotonic, so a change of the system clock cannot upset the spin's hold time or the wait after a
// patch.
int64_t NowMs()
{
    return static_cast<int64_t>(platform::MonotonicNanos() / 1'000'000);
}

// The level field: centred, and the wheel over it told to the window.
ui::ControlFactory LevelFieldClass()
{
    // A field whose Create fails has no parent to destroy it, so it is deleted here; once created,
    // its parent window owns it.
    return [](const ui::ControlPlace& place) -> wxWindow* {
        auto* field = new CEditTextExtend();
        if (!field->Create(place.host, place.tmpl.id, place.pos, place.size, wxTE_CENTRE)) {
            delete field;
            return nullptr;
        }
        return field;
    };
}

}  // namespace

// The model and the refresh get the same targets, so the grid shows the data the model changes.
// The two control classes are registered here, before the dialog makes its controls; LevelField
// and Spin cast to the types they produce.
COutDimmersDialog::COutDimmersDialog(const OutDimmersSetting& setting)
    : CConsoleDialog(2, 12), m_setting(setting), m_model(setting.targets), m_refresh(setting.targets),
      m_hold(setting.autoSaveArmed, setting.autoSaveEnabled)
{
    SetControlClass(IDC_OUT_DIMM_LEVEL, LevelFieldClass());
    SetControlClass(IDC_OUT_DIMM_SPIN, ConsoleControlClass<CNXSpinButtonCtrl>());
}

COutDimmersDialog::~COutDimmersDialog()
{
    // Covers a window destroyed without OK or Cancel.
    Close();
}

wxTextCtrl* COutDimmersDialog::LevelField() const
{
    // Null when the control is absent or of another type. OnInitDialog refuses to open without the
    // field, and the later handlers use it without asking again.
    return dynamic_cast<wxTextCtrl*>(Control(IDC_OUT_DIMM_LEVEL));
}

CNXSpinButtonCtrl* COutDimmersDialog::Spin() const
{
    return dynamic_cast<CNXSpinButtonCtrl*>(Control(IDC_OUT_DIMM_SPIN));
}

void COutDimmersDialog::TellTestMode(const std::string& line) const
{
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "outdimm:%s\n", line.c_str());
}

bool COutDimmersDialog::OnInitDialog()
{
    m_hold.Take();
    if (!CConsoleDialog::OnInitDialog() || !LevelField() || !MakeGrid())
        return false;
    PlaceSpin();
    // Without a program setup the acceleration table keeps its initial content.
    if (m_setting.programSetup)
        m_acceleration = SpinAccelTableOf(m_setting.programSetup->outputsViewSpeed);
    if (wxWindow* universe = Control(IDC_OUT_DIMM_UNIVERSE))
        universe->SetLabel("Univ 0");
    CentreOnScreen();
    // The default/previous toggle starts at "Def"; the model keeps its state and previous level.
    if (wxWindow* toggle = Control(IDC_OUT_DIMM_DEFAULT))
        toggle->SetLabel("Def");
    // Needs the grid made above, because the thread's callback posts to the grid's signal.
    if (!StartRefresh())
        return false;
    // The override takes the last computed frame, so opening changes nothing the stage sees.
    ShowField(m_model.Open());
    // Close looks at this flag: after a failed opening it stops the refresh but leaves the model
    // alone and posts nothing.
    m_opened = true;
    UpdateView();
    // Bound once the field holds its first level, so OnCommandText sees only later edits.
    LevelField()->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnCommandText(); });
    BindQuickHelpKey(this, HELP_PAGE);
    // The hook gets keys before the focused field does. Page Up and Page Down are used up here;
    // any other key is skipped on, or typing in the field would stop working.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key != WXK_PAGEUP && key != WXK_PAGEDOWN) {
            event.Skip();
            return;
        }
        Page(key == WXK_PAGEDOWN);
    });
    LevelField()->SetFocus();
    // The spin's place on the screen once the window is shown there (tests click it from outside).
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        // Put off until the pending events are handled, so that the place is read after the show
        // event is done.
        if (event.IsShown())
            CallAfter([this] {
                if (CNXSpinButtonCtrl* spin = Spin()) {
                    const wxRect place = spin->GetScreenRect();
                    TellTestMode("spin:" + std::to_string(place.x) + ":" + std::to_string(place.y) + ":" +
                                 std::to_string(place.width) + ":" + std::to_string(place.height));
                }
            });
    });
    TellTestMode("open:" + std::to_string(m_model.Selected() + 1));
    return true;
}

bool COutDimmersDialog::MakeGrid()
{
    m_grid = new CQZNXOutDimmerView();
    if (!m_grid->CreateOverPlaceholder(this, IDC_OUT_DIMM_GRID)) {
        // The grid is not kept after a failure, and the null pointer tells Close there is no
        // source to detach.
        m_grid->Destroy();
        m_grid = nullptr;
        return false;
    }
    m_grid->SetSource(&m_refresh);
    m_grid->onSelect = [this](int place) {
        // Page() is the index of the page's first output: place 5 on the page starting at 128
        // selects output 133, reported as 134. A gap gives -1 whatever the page.
        Select(place < 0 ? -1 : m_model.Page() + place);
        // The press may have taken the focus; giving it back lets the next level be typed at once.
        LevelField()->SetFocus();
    };
    m_grid->onToggle = [this] { ToggleDefault(); };
    return true;
}

// The spin stands where the hidden placeholder 1001 is.
void COutDimmersDialog::PlaceSpin()
{
    wxWindow* place = Control(IDC_OUT_DIMM_SPIN_PLACE);
    CNXSpinButtonCtrl* spin = Spin();
    if (place && spin)
        spin->SetSize(place->GetRect());
}

bool COutDimmersDialog::StartRefresh()
{
    // An earlier window's thread is joined by its own close; one left running here is stopped
    // before the new one starts.
    if (m_refresh.Running())
        m_refresh.Stop();
    // The callback holds its own share of the signal, so the signal outlives the grid for as long
    // as the thread can still post to it.
    std::shared_ptr<ui::FrameSignal> signal = m_grid->Signal();
    return m_refresh.Start([signal] { signal->Post(); }, m_setting.refreshNice);
}

// The console's display refresh runs only when a tick changed what it shows: a page or selection
// changed here, or the opening, wakes the window's thread itself.
void COutDimmersDialog::UpdateView()
{
    // The view is set before the wake-up, so the woken thread finds the new page and selection.
    m_refresh.SetView(m_model.Page(), m_model.Selected());
    SignalOutDimmerRefresh();
}

void COutDimmersDialog::Flash()
{
    ++m_flashes;
    FlashInvalidField(LevelField());
}

int COutDimmersDialog::FieldNumber() const
{
    // Gives -1 for text that is not a number, otherwise the low 8 bits: 255 stays 255, 256 becomes
    // 0 and 300 becomes 44.
    const long long n = OutDimmerFieldNumber(LevelField()->GetValue().utf8_string());
    return n < 0 ? -1 : static_cast<int>(n & 0xFF);
}

// ChangeValue raises no text event, so showing a level does not run OnCommandText on it as if it
// had been typed.
void COutDimmersDialog::ShowField(int value)
{
    // Selected, so that a level typed next replaces the one shown.
    LevelField()->ChangeValue(wxString::Format("%d", value));
    LevelField()->SelectAll();
}

void COutDimmersDialog::Select(int output)
{
    ShowField(m_model.Select(output));
    UpdateView();
    TellTestMode("select:" + std::to_string(m_model.Selected() + 1));
}

// Only the page moves; the field and its text are left alone.
void COutDimmersDialog::Page(bool forward)
{
    if (forward)
        m_model.PageForward();
    else
        m_model.PageBack();
    UpdateView();
    TellTestMode("page:" + std::to_string(m_model.Page()));
}

void COutDimmersDialog::SendLevel(int level)
{
    // The field shows the level even when the model refuses it. The override level is read back
    // only after Send succeeds, since the selection indexes that array and can be -1.
    ShowField(level);
    if (m_model.Send(level))
        TellTestMode("level:" + std::to_string(m_model.Selected() + 1) + ":" +
                     std::to_string(m_setting.targets.live->outputOverrideLevels[m_model.Selected()]));
}

// Send: the field's number, its low 8 bits the test level; a field that is not a number flashes.
void COutDimmersDialog::SendField()
{
    const std::string text = LevelField()->GetValue().utf8_string();
    const long long typed = OutDimmerFieldNumber(text);
    // Negative means the text is no number. It stays in the field, and the model is not touched.
    if (typed < 0) {
        Flash();
        TellTestMode("send:" + text + ":flash");
        return;
    }
    if (m_model.Send(typed))
        TellTestMode("level:" + std::to_string(m_model.Selected() + 1) + ":" +
                     std::to_string(m_setting.targets.live->outputOverrideLevels[m_model.Selected()]));
}

void COutDimmersDialog::ToggleDefault()
{
    // A field without a number counts as level 0 here, as it does for the wheel and the spin.
    const int field = std::max(FieldNumber(), 0);
    const int shown = m_model.ToggleDefault(field);
    ShowField(shown);
    // The label follows the model's state after the toggle: "Def" for 0, "Prev" otherwise.
    if (wxWindow* toggle = Control(IDC_OUT_DIMM_DEFAULT))
        toggle->SetLabel(m_model.DefaultState() == 0 ? "Def" : "Prev");
    if (m_model.Selected() >= 0)
        TellTestMode("level:" + std::to_string(m_model.Selected() + 1) + ":" +
                     std::to_string(m_setting.targets.live->outputOverrideLevels[m_model.Selected()]));
    TellTestMode("default:" + std::to_string(m_model.DefaultState()));
}

// Runs on each edit and reads the whole text again. Unfinished typing is left standing; a finished
// command empties the field and is carried out. The field is rewritten with ChangeValue, which
// raises no event, so the handler does not call itself.
void COutDimmersDialog::OnCommandText()
{
    wxTextCtrl* field = LevelField();
    const std::string text = field->GetValue().utf8_string();
    const OutDimmerCommand command = ReadOutDimmerCommand(text);
    switch (command.kind) {
    case OutDimmerCommandKind::Typing:
        TellTestMode("field:" + text);
        return;
    case OutDimmerCommandKind::Empty:
        field->ChangeValue("");
        break;
    case OutDimmerCommandKind::Select:
    case OutDimmerCommandKind::Patch:
        field->ChangeValue("");
        if (command.flash) {
            // For a refused command the text comes back without its last character while it
            // flashes, "600C" as "600", and is then cleared. An empty text has its own case, so
            // there is a character to drop.
            field->ChangeValue(text.substr(0, text.size() - 1));
            Flash();
            field->ChangeValue("");
        } else if (command.kind == OutDimmerCommandKind::Select) {
            // Typed output numbers start at 1 and the model's at 0: 12 selects index 11.
            Select(command.number - 1);
        } else {
            PatchSelected(command.number);
        }
        break;
    }
    TellTestMode("field:" + text + (command.flash ? ":flash" : ""));
}

// "C": the selected output onto the channel; the override paused until the playback has computed
// a frame with the new patch (250 ms and a tick, at most 2 s), then reloaded from that frame.
void COutDimmersDialog::PatchSelected(int channel)
{
    // The wait below handles window messages, so another patch command can arrive during it. The
    // flag turns that one away before it reaches the model.
    if (m_reloading || !m_model.PatchSelected(channel))
        return;
    m_reloading = true;
    // Without a tick counter the count stays 0 and never advances.
    const auto ticks = [this] { return m_setting.ticksRun ? m_setting.ticksRun->load() : 0; };
    OverrideReloadGap gap;
    // The gap is measured from the time and tick count taken here, after the patch has been made,
    // so only ticks run since then count towards it.
    gap.Begin(NowMs(), ticks());
    m_model.SuspendOverride();
    while (!gap.Over(NowMs(), ticks())) {
        // Any answer but 1 is followed by a sleep, so the loop cannot spin at full speed when the
        // wait returns early.
        if (WaitPumpingMessages(10) != 1)
            wxMilliSleep(10);
    }
    // Reloaded before the flag is cleared, so a following patch finds the override running again.
    m_model.ReloadOverride();
    m_reloading = false;
    UpdateView();
    TellTestMode("patched:" + std::to_string(m_model.Selected() + 1) + ":" + std::to_string(channel));
    TellChannelCellPlace();
}

// In the test mode, the screen place of the selected output's channel part (tests read its text
// off the screen).
void COutDimmersDialog::TellChannelCellPlace() const
{
    const CQZNXOutDimmerView* grid = Grid();
    if (!grid || m_model.Selected() < 0)
        return;
    // Turns the output index into its place on a page: with 128 cells, output 130 is place 2.
    const wxRect part = grid->ChannelRect(m_model.Selected() % OUT_DIMMER_PAGE_CELLS);
    const wxPoint at = grid->ClientToScreen(part.GetPosition());
    TellTestMode("channel-cell:" + std::to_string(m_model.Selected() + 1) + ":" + std::to_string(at.x) + ":" +
                 std::to_string(at.y) + ":" + std::to_string(part.width) + ":" + std::to_string(part.height));
}

// The spin's steps: up (+1) raises the level; held, each repeat steps by the acceleration of the
// seconds it has been held.
void COutDimmersDialog::SpinStep(int64_t step)
{
    const int64_t now = NowMs();
    // The first step after a release starts the clock; the release message sets it back to -1.
    if (m_spinHeldSinceMs < 0)
        m_spinHeldSinceMs = now;
    // Whole seconds, rounded down: 2700 ms counts as 2.
    const uint32_t held = static_cast<uint32_t>((now - m_spinHeldSinceMs) / 1000);
    // Takes the last entry whose time has been reached. The loop stops at the first later one, so
    // the table must run in rising seconds: with entries at 0, 2 and 5 seconds, a hold of 3 uses
    // the second. The first entry's increment serves if none is reached.
    uint32_t increment = m_acceleration[0].increment;
    for (int k = 0; k < SPIN_ACCEL_STEPS && m_acceleration[k].seconds <= held; ++k)
        increment = m_acceleration[k].increment;
    const int field = std::max(FieldNumber(), 0);
    // The sign is turned over: a step of 1 at an increment of 5 reaches the model as -5, a step of
    // -1 as 5.
    const int shown = m_model.Spin(field, -static_cast<int>(step) * static_cast<int>(increment));
    ShowField(shown);
    if (m_model.Selected() >= 0)
        TellTestMode("level:" + std::to_string(m_model.Selected() + 1) + ":" +
                     std::to_string(m_setting.targets.live->outputOverrideLevels[m_model.Selected()]));
}

void COutDimmersDialog::ShowSpeedMenu()
{
    // The toolkit takes menu ids below 0x7FFF: the items carry their offset from Slow.
    constexpr int kFirstItem = wxID_HIGHEST + 1;
    wxMenu menu;
    menu.AppendCheckItem(kFirstItem, "Slow");
    menu.AppendCheckItem(kFirstItem + 1, "Medium");
    menu.AppendCheckItem(kFirstItem + 2, "Fast");
    // Slow is ticked when there is no program setup to read.
    const int checked =
        m_setting.programSetup ? CheckedOutDimmerSpeedItem(*m_setting.programSetup) : ID_SPIN_SPEED_SLOW;
    // The command id becomes an offset from Slow, and the choice below is turned back the same
    // way. This needs the ids of Slow, Medium and Fast to be consecutive, in the order of the
    // items.
    menu.Check(kFirstItem + checked - ID_SPIN_SPEED_SLOW, true);
    TellTestMode("speed-menu:" + std::to_string(checked));
    m_menuOpen = true;
    // Does not return until the menu is gone, so m_menuOpen is true for just that time. A menu
    // dismissed without a choice gives wxID_NONE and changes nothing.
    const int chosen = GetPopupMenuSelectionFromUser(menu, ScreenToClient(wxGetMousePosition()));
    m_menuOpen = false;
    if (chosen != wxID_NONE)
        ChooseSpeed(ID_SPIN_SPEED_SLOW + chosen - kFirstItem);
}

void COutDimmersDialog::ChooseSpeed(int commandId)
{
    // With no setup, or a choice that ChooseOutDimmerSpeed turns down, the table stays and the
    // main dialog is not told.
    if (!m_setting.programSetup || !ChooseOutDimmerSpeed(*m_setting.programSetup, commandId))
        return;
    // Read again at once, so the very next spin step uses the new speed.
    m_acceleration = SpinAccelTableOf(m_setting.programSetup->outputsViewSpeed);
    ui::PostUiMessage(m_setting.mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_SETUP_CHANGED, 1);
    TellTestMode("speed:" + std::to_string(m_setting.programSetup->outputsViewSpeed));
}

void COutDimmersDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CConsoleDialog::OnMessage(event);
        return;
    }
    switch (event.WParam()) {
    case CONSOLE_CMD_EDIT_WHEEL: {
        const int64_t param = event.LParam();
        // The low 16 bits are a signed distance and bit 16 is the Ctrl key: 0x1FF88 is -120 with
        // Ctrl. The cast through int16_t is what keeps the minus sign.
        const int delta = static_cast<int16_t>(param & 0xFFFF);
        TellTestMode("wheel:" + std::to_string(delta) + ((param & 0x10000) ? ":ctrl" : ""));
        const int shown = m_model.Wheel(std::max(FieldNumber(), 0), delta, (param & 0x10000) != 0);
        ShowField(shown);
        if (m_model.Selected() >= 0)
            TellTestMode("level:" + std::to_string(m_model.Selected() + 1) + ":" +
                         std::to_string(m_setting.targets.live->outputOverrideLevels[m_model.Selected()]));
        break;
    }
    case CONSOLE_CMD_SPIN_DELTA:
        SpinStep(event.LParam());
        break;
    case CONSOLE_CMD_SPIN_RELEASED:
        // Forgets the hold time, so the next press starts again from the slowest entry reached at
        // 0 seconds.
        m_spinHeldSinceMs = -1;
        LevelField()->SetFocus();
        break;
    case CONSOLE_CMD_SPIN_RIGHT_CLICK:
        ShowSpeedMenu();
        break;
    default:
        CConsoleDialog::OnMessage(event);
        break;
    }
}

void COutDimmersDialog::OnCommand(int id, int code)
{
    // Only clicks are handled here; other notifications go to the base class.
    if (code != ui::BN_CLICKED) {
        CConsoleDialog::OnCommand(id, code);
        return;
    }
    switch (id) {
    case IDC_OUT_DIMM_SEND:
        SendField();
        break;
    case IDC_OUT_DIMM_FULL:
        SendLevel(255);
        break;
    case IDC_OUT_DIMM_HALF:
        // Half is 128 on the 0 to 255 scale.
        SendLevel(128);
        break;
    case IDC_OUT_DIMM_ZERO:
        SendLevel(0);
        break;
    case IDC_OUT_DIMM_DEFAULT:
        ToggleDefault();
        break;
    case IDC_OUT_DIMM_PAGE_BACK:
        Page(false);
        break;
    case IDC_OUT_DIMM_PAGE_FORWARD:
        Page(true);
        break;
    case IDC_OUT_DIMM_UNIVERSE:
        if (wxWindow* universe = Control(IDC_OUT_DIMM_UNIVERSE))
            universe->SetLabel("Univ 0");
        break;
    // Returns before the focus call below, so a button the base class handles, which may end the
    // dialog, does not touch the field afterwards.
    default:
        CConsoleDialog::OnCommand(id, code);
        return;
    }
    if (id != ui::IDCANCEL && id != ui::IDOK)
        LevelField()->SetFocus();
}

void COutDimmersDialog::OnOK()
{
    // Closed before the dialog ends, so the thread has stopped and the override is off while the
    // controls still exist.
    Close();
    EndDialog(ui::IDOK);
}

void COutDimmersDialog::OnCancel()
{
    Close();
    EndDialog(ui::IDCANCEL);
}

// The thread first (the display refresh no longer wakes it and it has ended), then the override
// off, auto-save re-armed, the selection kept, the show's flag as the patch editor leaves it.
void COutDimmersDialog::Close()
{
    // OK, Cancel and the destructor all come through here, and BeginClose decides whether the work
    // is still to be done.
    if (!m_hold.BeginClose())
        return;
    // Detached before the thread stops: a frame signal already on its way then finds no source and
    // takes nothing.
    if (m_grid)
        m_grid->SetSource(nullptr);
    // Outside the m_opened test, because the refresh must also be stopped when opening failed.
    m_refresh.Stop();
    if (m_opened) {
        // Fetched before the model closes, since the notification below still needs the show's
        // window.
        ShowObject& show = m_model.Show();
        const int changed = m_model.Close();
        m_hold.RearmAutoSave();
        // A negative answer posts nothing, 0 reports the data as saved, and a positive one as
        // modified.
        if (changed >= 0)
            PostConsoleMessage(show.notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED,
                               changed ? DATA_CHANGED_MODIFIED : DATA_CHANGED_SAVED);
        TellTestMode("closed");
    }
    m_hold.EndClose();
}
