/*
 * Turns fader moves, switch clicks and commands from other controllers into grand-master words
 * posted to the main dialog. A word holds the kind in its low byte and the value in the next one.
 * Fader input passes through BeforeMouse and AfterMouse around the trackbar's own handling, and
 * the level is read back from the thumb. ApplyCommand first updates the control and then takes the
 * same posting path as the operator. Opening the panel sets the controls without posting, and its
 * destruction posts one refresh request.
 */
#include "console/views/grandmaster/GrandMasterDialog.h"

#include "console/core/CueTransport.h"
#include "console/records/ConsoleMessages.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/stattext.h>

#include <cstdio>
#include <cstdlib>

using namespace facepack;

namespace {

constexpr int kToggleIds[] = {IDC_GM_XOUTBO, IDC_GM_BLACKOUT, IDC_GM_FREEZE};

// The kind each switch posts and the note it sends.
struct ToggleKind {
    int id;
    int32_t kind;
    uint8_t note;
};
// One row ties together a switch's control id, its kind in the word and its MIDI note. Clicks look
// a row up by id and outside commands by kind; null means that it is no switch.
constexpr ToggleKind kToggles[] = {
    {IDC_GM_BLACKOUT, GRAND_MASTER_BLACKOUT, GM_NOTE_BLACKOUT},
    {IDC_GM_XOUTBO, GRAND_MASTER_XOUT_BLACKOUT, GM_NOTE_XOUT_BLACKOUT},
    {IDC_GM_FREEZE, GRAND_MASTER_FREEZE, GM_NOTE_FREEZE},
};

const ToggleKind* ToggleOfId(int id)
{
    for (const ToggleKind& toggle : kToggles)
        if (toggle.id == id)
            return &toggle;
    return nullptr;
}

const ToggleKind* ToggleOfKind(int32_t kind)
{
    for (const ToggleKind& toggle : kToggles)
        if (toggle.kind == kind)
            return &toggle;
    return nullptr;
}

bool IsPress(const wxMouseEvent& event)
{
    // The second press of a quick pair arrives as a double click instead of a button-down, and it
    // must take the thumb as well.
    return event.GetEventType() == wxEVT_LEFT_DOWN || event.GetEventType() == wxEVT_LEFT_DCLICK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The fader

uint8_t CGMSlider::Percent() const
{
    // The trackbar counts from the top, so the scale is reversed: with a maximum of 100, position
    // 40 is 60 %.
    return static_cast<uint8_t>(m_maximum - GetPos());
}

void CGMSlider::ShowLabel()
{
    std::snprintf(m_text, sizeof m_text, "%d%%", Percent());
    if (m_label != nullptr)
        m_label->SetLabel(m_text);
}

void CGMSlider::PostLevel()
{
    // At 60 % the shift gives 0x3C00, and the level kind, 1, makes it 0x3C01. The mask keeps the
    // word within 16 bits and its lowest bit free for the kind.
    const int32_t word = ((static_cast<int32_t>(Percent()) << 8) & 0xFFFE) | GRAND_MASTER_LEVEL;
    ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_GRAND_MASTER, word);
    ShowLabel();
}

void CGMSlider::SetPercent(uint8_t percent)
{
    // Move the thumb first, because the label text is computed from its position.
    SetPos(m_maximum - percent);
    ShowLabel();
}

void CGMSlider::SetPercentAndPost(uint8_t percent)
{
    // The posted value is read back from the thumb, which stops at the ends of its range: 150 asks
    // for position -50, lands on 0 and posts 100.
    SetPos(m_maximum - percent);
    PostLevel();
}

bool CGMSlider::BeforeMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (IsPress(event)) {
        // Beside the thumb a press does nothing: the fader never jumps a page.
        if (!GetThumbRect().Contains(event.GetPosition()))
            return false;
        // Set while the button is held on the thumb, this makes the motion branch below post.
        m_dragging = 1;
        PostLevel();
    } else if (type == wxEVT_LEFT_UP) {
        // Only the release of a press the fader took ends a drag and posts; the release of a
        // press beside the thumb leaves everything as it was.
        m_released = m_dragging;
        // The flag was copied to m_released just before, because AfterMouse still has to know that
        // this release ended a drag.
        m_dragging = 0;
    } else if (type == wxEVT_MOTION && m_dragging) {
        // The level follows the drag one mouse message behind.
        PostLevel();
    }
    return true;
}

void CGMSlider::AfterMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    // The trackbar has taken its final place: the release and a wheel notch send it.
    if ((type == wxEVT_LEFT_UP && m_released) || type == wxEVT_MOUSEWHEEL)
        PostLevel();
    // Cleared after use, so that a later release beside the thumb does not post.
    if (type == wxEVT_LEFT_UP)
        m_released = 0;
}

// ---------------------------------------------------------------------------------------------
// The panel

CGrandMasterDialog::CGrandMasterDialog(ui::WindowHandle mainDialog, CueTransport* transport,
                                       const GrandMasterPanelState& state)
    : CConsoleDialog(4, 0), m_state(state), m_blackout(state.blackout), m_freeze(state.freeze),
      m_xoutBlackout(state.xoutBlackout), m_percent(state.percent), m_mainDialog(mainDialog), m_transport(transport)
{
}

CGrandMasterDialog::~CGrandMasterDialog()
{
    // Unbound first, so that the base class teardown cannot call a handler of an object already
    // partly destroyed. OnDestroy is then called directly and does nothing if the event has
    // already run it.
    Unbind(wxEVT_DESTROY, &CGrandMasterDialog::OnDestroyEvent, this);
    OnDestroy();
}

bool CGrandMasterDialog::Create(wxWindow* owner, const ui::ResourceSource& pack, int templateId)
{
    // The classes must be registered before CreateFromTemplate, which builds the controls from the
    // template.
    SetControlClass(IDC_GM_FADER, ConsoleControlClass<CGMSlider>());
    for (int id : kToggleIds)
        SetControlClass(id, ConsoleControlClass<CXOwnerDrawCheck>());
    if (!CreateFromTemplate(owner, pack, templateId))
        return false;
    if (HasEnded())
        return false;
    // Bound only on success, so a failed creation does not go through this handler; the destructor
    // still covers it.
    Bind(wxEVT_DESTROY, &CGrandMasterDialog::OnDestroyEvent, this);
    return true;
}

CGMSlider* CGrandMasterDialog::Fader() const
{
    return Control<CGMSlider>(IDC_GM_FADER);
}

// The panel is placed by its own width. wxRect's right edge is the last pixel inside, hence the +
// 1: an owner at x 60, 700 wide, ends at 759, so a panel 200 wide starts at 560 and also ends at
// 759.
bool CGrandMasterDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    // Its right edge on the main window's right edge, its top on the main window's top.
    if (!m_state.owner.IsEmpty())
        Move(m_state.owner.GetRight() + 1 - GetSize().x, m_state.owner.GetTop());
    // A template without the fader fails the whole panel, while a missing switch is merely
    // skipped.
    CGMSlider* fader = Fader();
    if (fader == nullptr)
        return false;
    // The label must be known before the first SetPercent, which writes to it, and the maximum
    // must be set because the position is computed from it.
    fader->SetTargets(m_mainDialog, Control<wxStaticText>(IDC_GM_PERCENT));
    fader->SetRange(0, 100, false);
    fader->SetTicFreq(10);
    fader->SetMaximum(100);
    fader->SetPercent(100);
    for (int id : kToggleIds)
        if (auto* toggle = Control<CXOwnerDrawCheck>(id))
            toggle->SetColourIndex(3);
    // These calls only turn the checks. Going through OnToggleClicked would post words and send
    // notes for states that are already live.
    SetToggle(IDC_GM_XOUTBO, m_xoutBlackout);
    SetToggle(IDC_GM_BLACKOUT, m_blackout);
    SetToggle(IDC_GM_FREEZE, m_freeze);
    fader->SetPercent(m_percent);
    return true;
}

void CGrandMasterDialog::SetToggle(int id, int32_t on)
{
    if (auto* toggle = Control<CXOwnerDrawCheck>(id)) {
        // Any non-zero value counts as on. Refresh with Update repaints at once instead of waiting
        // for the next paint event.
        toggle->SetChecked(on != 0 ? 1 : 0);
        toggle->Refresh();
        toggle->Update();
    }
}

void CGrandMasterDialog::OnCommand(int id, int code)
{
    if (code == ui::BN_CLICKED && ToggleOfId(id) != nullptr) {
        OnToggleClicked(id);
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

void CGrandMasterDialog::OnToggleClicked(int id)
{
    const ToggleKind* toggle = ToggleOfId(id);
    auto* check = Control<CXOwnerDrawCheck>(id);
    if (toggle == nullptr || check == nullptr)
        return;
    // The note is queued for on and off alike; without a transport the word is still posted.
    if (m_transport != nullptr)
        m_transport->QueueFeedbackNote(toggle->note);
    // The word follows the check as it now stands: Freeze, kind 8, gives 0x108 when on and 8 when
    // off.
    const int32_t word = toggle->kind | (check->Checked() ? GM_WORD_ON : 0);
    ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_GRAND_MASTER, word);
}

void CGrandMasterDialog::ApplyCommand(uint16_t command)
{
    UI_ASSERT_THREAD();
    // For example, 0x0108 splits into kind 8, Freeze, and value 1, on.
    const int32_t kind = command & 0xFF;
    const int32_t value = command >> 8;
    if (kind == GRAND_MASTER_LEVEL) {
        m_percent = static_cast<uint8_t>(value);
        if (CGMSlider* fader = Fader())
            fader->SetPercentAndPost(m_percent);
        return;
    }
    // An unknown kind returns here, before any stored state or control is changed.
    const ToggleKind* toggle = ToggleOfKind(kind);
    if (toggle == nullptr)
        return;
    if (kind == GRAND_MASTER_BLACKOUT)
        m_blackout = value;
    else if (kind == GRAND_MASTER_FREEZE)
        m_freeze = value;
    else
        m_xoutBlackout = value;
    // The check must be set before OnToggleClicked, which builds its word from the check and not
    // from value.
    SetToggle(toggle->id, value);
    OnToggleClicked(toggle->id);
}

void CGrandMasterDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child controls travel up to this window too, and they must not count as
    // the panel's own end.
    if (event.GetEventObject() == this)
        OnDestroy();
}

void CGrandMasterDialog::OnDestroy()
{
    // The destroy event and the destructor both lead here, and the flag keeps the refresh from
    // being posted twice.
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_frame = DialogFrame{};
    // For the tests that drive the console from outside.
    if (std::getenv("BREVANTOR_TEST_MODE")) {
        std::fprintf(stderr, "gm:closed\n");
        std::fflush(stderr);
    }
    ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}
