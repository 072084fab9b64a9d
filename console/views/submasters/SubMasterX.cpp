/*
 * Runs one submaster strip window: input from its fader, master button, speed control and header
 * becomes calls on the strip model, and the screen is then brought into line with what the model
 * reports. Input arrives as sub-codes of WM_CONSOLE_COMMAND, which OnMessage passes to
 * OnConsoleCommand; requests that concern the rest of the console are posted to the main dialog
 * through the host. RefreshFromModel is the way back: it reads a new view and updates only the
 * parts that differ from the last one. OnInitPage has to find its controls and create the header
 * before that first refresh.
 */
#include "console/views/submasters/SubMasterX.h"

#include "console/records/ConsoleMessages.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/DialogLook.h"
#include "console/screen/SliderControls.h"
#include "console/screen/StaticListControls.h"
#include "console/views/submasters/SubMasterPanelHost.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/ListControls.h"

#include <wx/dc.h>
#include <wx/menu.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace facepack;

namespace {

// Prints whenever the environment variable exists, whatever its value; the flush lets a waiting
// reader see the line at once.
void TellTestMode(const std::string& line)
{
    if (std::getenv("BREVANTOR_TEST_MODE")) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

// A steady clock keeps hold times right when the system time is changed; only differences between
// two results mean anything.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Speed control menu items: the toolkit takes menu ids below 0x7FFF, so they carry their offset
// from Slow.
constexpr int kFirstSpeedItem = wxID_HIGHEST + 1;

}  // namespace

bool CSubMasterX::CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, int index,
                           wxWindow* parent)
{
    // The index and the control classes are set before the base creates the window, because
    // OnInitPage passes the index on and looks the controls up by these classes.
    m_index = index;
    SetControlClass(IDC_SUB_STRIP_FADER, ConsoleControlClass<CFxSlider>());
    SetControlClass(IDC_SUB_STRIP_BUTTON, ConsoleControlClass<CMasterXButton>());
    SetControlClass(IDC_SUB_STRIP_SPEED, ConsoleControlClass<CNXSpinButtonCtrl>());
    return CChildPanel::CreateAt(pack, templateId, screenRect, parent);
}

CFxSlider* CSubMasterX::Fader() const
{
    return Control<CFxSlider>(IDC_SUB_STRIP_FADER);
}

CMasterXButton* CSubMasterX::Button() const
{
    return Control<CMasterXButton>(IDC_SUB_STRIP_BUTTON);
}

CNXSpinButtonCtrl* CSubMasterX::SpeedControl() const
{
    return Control<CNXSpinButtonCtrl>(IDC_SUB_STRIP_SPEED);
}

wxWindow* CSubMasterX::NameLabel() const
{
    return Control(IDC_SUB_STRIP_NAME);
}

bool CSubMasterX::OnInitPage()
{
    CFxSlider* fader = Fader();
    CMasterXButton* button = Button();
    CNXSpinButtonCtrl* speed = SpeedControl();
    // Any missing control fails the page here, before the header is allocated, so there is nothing
    // to clean up on this path.
    if (fader == nullptr || button == nullptr || speed == nullptr || NameLabel() == nullptr)
        return false;
    m_header = new CQZNXSubMasterXHeader();
    // A header that could not be created is deleted by hand and its pointer cleared, which keeps
    // the null test in RefreshFromModel meaningful.
    if (!m_header->CreateOverPlaceholder(this, IDC_SUB_STRIP_HEADER, m_index)) {
        delete m_header;
        m_header = nullptr;
        return false;
    }
    m_header->SetClickPendingFlag(m_host.HeaderClickPending());
    m_header->Show();

    fader->SetOwner(this);
    fader->SetRange(0, 100, false);
    fader->SetTicFreq(10);
    fader->SetMaximum(100);
    fader->SetPos(100);
    button->SetupLook(this, m_index);

    // Without the placeholder the rectangle stays empty, and PlaceSpeedControl then leaves the
    // control where it is.
    if (wxWindow* place = Control(IDC_SUB_STRIP_SPEED_PLACE))
        m_speedPlace = place->GetRect();
    const ProgramSetup2035* setup = m_host.ProgramSetup();
    // At creation the strips take the channel editor's speed byte: the menu writes the strips' own.
    m_acceleration = SpinAccelTableOf(setup != nullptr ? setup->channelEditorSpeed : 0);
    PlaceSpeedControl();
    FitWindowToText(NameLabel());

    // The fader at 0 once more, taken as a drag: the layer at 0, with its feedback.
    fader->SetPos(100);
    // The raw slider position is handed over, as for a real drag; turning it into a level is left
    // to the model.
    m_model.ApplyFaderPosition(fader->GetPos());
    // Hidden first, then shown again by the refresh below if the model wants it: a first refresh
    // updates every part unconditionally.
    speed->Hide();
    RefreshFromModel();
    return true;
}

void CSubMasterX::PlaceSpeedControl()
{
    if (CNXSpinButtonCtrl* speed = SpeedControl(); speed != nullptr && !m_speedPlace.IsEmpty()) {
        speed->SetSize(m_speedPlace);
        speed->Refresh();
    }
}

// Keeps a copy of the old view, reads the new one over m_view and compares the two. The first call
// cannot rely on the comparison, because the zeroed initial view may happen to equal the model's,
// so it forces the updates.
void CSubMasterX::RefreshFromModel()
{
    const SubMasterStripView before = m_view;
    m_model.ReadView(m_view);
    const bool first = !m_viewRead;
    m_viewRead = true;
    if (m_header != nullptr &&
        (first || before.headerFlags != m_view.headerFlags || before.headerLevel != m_view.headerLevel))
        m_header->SetState(m_view.headerFlags, m_view.headerLevel);
    // The position is compared with the control itself, not with the old view, since the user may
    // have moved the fader in between. While it is being dragged it is left alone, or the refresh
    // would pull it from under the mouse.
    if (CFxSlider* fader = Fader(); fader != nullptr && !fader->Dragging() && fader->GetPos() != m_view.faderPosition)
        fader->SetPos(m_view.faderPosition);
    // The comparisons are bounded by the field sizes because a full field may have no terminator.
    // The exclusive-or leaves the Solo bit set only when it has changed, and that alone requires
    // new label colours.
    if (first || std::strncmp(before.label, m_view.label, sizeof m_view.label) != 0 ||
        std::strncmp(before.name, m_view.name, sizeof m_view.name) != 0 ||
        ((before.state ^ m_view.state) & SUBSTATE_SOLO))
        ShowLabel();
    if (first || before.buttonToggle != m_view.buttonToggle ||
        before.buttonSequenceColours != m_view.buttonSequenceColours)
        ShowButtonMode();
    if (first || before.speedVisible != m_view.speedVisible || before.speed != m_view.speed)
        ShowSpeedControl();
}

void CSubMasterX::ShowLabel()
{
    wxWindow* label = NameLabel();
    if (label == nullptr)
        return;
    // The buffer is one byte longer than the field and zeroed, so a label that fills its field
    // still ends in a null; the name below is treated alike.
    char text[sizeof m_view.label + 1] = {};
    std::memcpy(text, m_view.label, sizeof m_view.label);
    label->SetLabel(wxString::From8BitData(text));
    FitWindowToText(label);
    char name[sizeof m_view.name + 1] = {};
    std::memcpy(name, m_view.name, sizeof m_view.name);
    label->SetToolTip(wxString(name, wxCSConv(wxFONTENCODING_CP1252)));
    ApplyCtlColorsTo(label);
    label->Refresh();
}

void CSubMasterX::ShowButtonMode()
{
    CMasterXButton* button = Button();
    if (button == nullptr)
        return;
    // The three bits are cleared and only two can be set again, so the word passed on never has
    // MASTER_PINK_LATCHED. The button's other flags are kept.
    int32_t mode = button->Flags() & ~(MASTER_LATCHING | MASTER_ALTERNATE_SET | MASTER_PINK_LATCHED);
    if (m_view.buttonToggle)
        mode |= MASTER_LATCHING;
    if (m_view.buttonSequenceColours)
        mode |= MASTER_ALTERNATE_SET;
    button->SetModeFlags(mode);
    button->Refresh();
}

void CSubMasterX::ShowSpeedControl()
{
    CNXSpinButtonCtrl* speed = SpeedControl();
    if (speed == nullptr)
        return;
    // A hidden control keeps its last position. A visible one takes the model's speed within 1 to
    // 100, so a speed of 0 becomes 1.
    if (m_view.speedVisible)
        m_speedPosition = std::clamp<int>(m_view.speed, 1, 100);
    speed->SetToolTip(
        wxString::From8BitData(m_view.speedCaption, strnlen(m_view.speedCaption, sizeof m_view.speedCaption)));
    speed->Show(m_view.speedVisible != 0);
}

void CSubMasterX::OnMessage(ui::UiMessageEvent& event)
{
    // Only console commands are handled here. They are all answered with 0, including sub-codes
    // that OnConsoleCommand ignores.
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CChildPanel::OnMessage(event);
        return;
    }
    OnConsoleCommand(event.WParam(), event.LParam());
    event.SetResult(0);
}

void CSubMasterX::OnConsoleCommand(uint64_t subCode, int64_t lParam)
{
    switch (subCode) {
    case STRIP_CMD_PLACE_SPEED:
        PlaceSpeedControl();
        break;
    case CONSOLE_CMD_SPIN_DELTA:
        SpeedStep(lParam);
        break;
    case CONSOLE_CMD_SPIN_RELEASED:
        // Ends the hold, so that the next step starts timing from zero and uses the slow end of
        // the acceleration again.
        m_spinHeldSinceMs = -1;
        m_host.PostToMainDialog(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
        break;
    case CONSOLE_CMD_SPIN_RIGHT_CLICK:
        ChooseSpeedAcceleration();
        break;
    case CONSOLE_CMD_FADER_RELEASED:
        m_host.PostToMainDialog(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
        break;
    case CONSOLE_CMD_FADER_MOVED:
        // The position is read again: a later drag may have moved the fader since the post.
        if (CFxSlider* fader = Fader())
            m_model.ApplyFaderPosition(fader->GetPos());
        RefreshFromModel();
        break;
    case STRIP_CMD_HEADER_RIGHT_DOWN:
        RunPopup();
        break;
    case STRIP_CMD_HEADER_LEFT_DOWN:
        // Edit targets count strips from 1. The target is set before the editor is asked for, so
        // it is in place when the posted request is handled.
        m_host.SetEditTarget(m_index + 1, 0);
        m_host.PostToMainDialog(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, 0);
        break;
    case MASTER_CMD_LATCHED:
        m_model.OnButtonLatched();
        RefreshFromModel();
        break;
    case MASTER_CMD_RELEASED:
        m_model.OnButtonReleased();
        RefreshFromModel();
        // Takes the same path as letting go of the fader, but by post: the editor refresh is
        // requested only after this command has finished.
        ui::PostUiMessage(Handle(), WM_CONSOLE_COMMAND, CONSOLE_CMD_FADER_RELEASED, 0);
        break;
    case MASTER_CMD_RIGHT_DOWN:
        // The low byte carries the strip and the next one the kind of click: strip index 3 sends
        // 0x103, or 0x203 with Shift.
        m_host.PostToMainDialog(CONSOLE_CMD_STRIP_SELECT, m_index + 0x100);
        break;
    case MASTER_CMD_RIGHT_DOWN_SHIFT:
        m_host.PostToMainDialog(CONSOLE_CMD_STRIP_SELECT, m_index + 0x200);
        break;
    default:
        break;
    }
}

// One step of the speed control: held, each repeat steps by the acceleration of the seconds it
// has been held.
void CSubMasterX::SpeedStep(int64_t delta)
{
    const int64_t now = NowMs();
    // A negative time means no hold is running, so this step becomes its start.
    if (m_spinHeldSinceMs < 0)
        m_spinHeldSinceMs = now;
    // Whole seconds only: 1999 ms counts as 1.
    const uint32_t held = static_cast<uint32_t>((now - m_spinHeldSinceMs) / 1000);
    uint32_t increment = m_acceleration[0].increment;
    // The last entry whose time has been reached wins, which relies on the table being in
    // ascending order of seconds. The first entry's increment is the fallback when even its time
    // has not come.
    for (int k = 0; k < SPIN_ACCEL_STEPS && m_acceleration[k].seconds <= held; ++k)
        increment = m_acceleration[k].increment;
    // Only the sign of delta counts, and zero steps down. With an increment of 5, a step up from
    // 98 gives 103 and is held at 100.
    m_speedPosition =
        std::clamp(m_speedPosition + static_cast<int>(delta > 0 ? 1 : -1) * static_cast<int>(increment), 1, 100);
    m_model.SetEffectSpeed(static_cast<uint16_t>(m_speedPosition));
    RefreshFromModel();
}

void CSubMasterX::ChooseSpeedAcceleration()
{
    wxMenu menu;
    menu.AppendCheckItem(kFirstSpeedItem, "Slow");
    menu.AppendCheckItem(kFirstSpeedItem + 1, "Medium");
    menu.AppendCheckItem(kFirstSpeedItem + 2, "Fast");
    const ProgramSetup2035* setup = m_host.ProgramSetup();
    // Without a program setup the menu marks Slow.
    const int checked = setup != nullptr ? SpinSpeedOfByte(setup->effectSubmasterSpeed) : 0;
    menu.Check(kFirstSpeedItem + checked, true);
    TellTestMode("strip-speed-menu:" + std::to_string(m_index) + ":" + std::to_string(checked));
    // Raised before the popup call and lowered after it returns, because that call does not come
    // back until the menu has closed.
    m_menuOpen.store(true, std::memory_order_release);
    const int chosen = ui::PopupMenuCommand(this, menu, ScreenToClient(wxGetMousePosition()));
    m_menuOpen.store(false, std::memory_order_release);
    // A dismissed menu gives an id outside the three items and changes nothing. Medium, the first
    // id plus 1, becomes ID_SPIN_SPEED_SLOW plus 1.
    if (chosen >= kFirstSpeedItem && chosen <= kFirstSpeedItem + 2)
        ChooseSpeed(ID_SPIN_SPEED_SLOW + chosen - kFirstSpeedItem);
}

bool CSubMasterX::ChooseSpeed(int commandId)
{
    if (commandId < ID_SPIN_SPEED_SLOW || commandId > ID_SPIN_SPEED_FAST)
        return false;
    // The offset from Slow serves both as the table index and as the stored byte. The acceleration
    // takes effect even when there is no setup to store it in.
    const int preset = commandId - ID_SPIN_SPEED_SLOW;
    m_acceleration = SpinAccelTables[preset];
    if (ProgramSetup2035* setup = m_host.ProgramSetup())
        setup->effectSubmasterSpeed = static_cast<uint8_t>(preset);
    m_host.PostToMainDialog(CONSOLE_CMD_SETUP_CHANGED, 1);
    return true;
}

void CSubMasterX::EnableControls(bool enable)
{
    for (int id : {IDC_SUB_STRIP_NAME, IDC_SUB_STRIP_FRAME, IDC_SUB_STRIP_FADER, IDC_SUB_STRIP_BUTTON})
        if (wxWindow* control = Control(id))
            control->Enable(enable);
}

bool CSubMasterX::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    // The defaults are filled in first, so the Solo colour below replaces only the text colour.
    // Buttons get no colours from here.
    if (kind == ui::CTLCOLOR_BTN || !DefaultDialogCtlColor(colors, kind))
        return false;
    // Uses the view last read, so RefreshFromModel must have stored the new state before the
    // label's colours are applied.
    if (control != nullptr && control == NameLabel() && (m_view.state & SUBSTATE_SOLO))
        colors.text = ui::FromColorRef(SUBMASTER_SOLO_LABEL);
    return true;
}

// The strip's frame: the grey rectangle of its frame control.
void CSubMasterX::PaintClient(wxDC& dc)
{
    wxWindow* frame = Control(IDC_SUB_STRIP_FRAME);
    if (frame == nullptr)
        return;
    // The transparent brush draws the outline alone and leaves the area inside the frame
    // untouched.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ui::FromColorRef(SUBMASTER_FRAME), 1));
    dc.DrawRectangle(frame->GetRect());
}
