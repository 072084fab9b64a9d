/*
 * Runs the popup that edits three blocks of one cue on three pages. OnInitPage makes the pages
 * hidden, shows the one StartPaneOf names and notes how many cues the show holds. Edits stay in
 * the pages until Apply copies them into the cue record, and Cancel leaves the record alone. Both
 * end in Finish, which posts one result to the owner and destroys the window later. The opener's
 * fields must be set before Create, because the set-up hands them on to the pages.
 */
#include "console/views/objectseditor/CueActionsPopup.h"

#include "console/core/PlaybackGuard.h"
#include "console/records/ShowObject.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditPopups.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/PopupColors.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"

#include <optional>

using namespace facepack;

namespace {

// Both tables are indexed by CueActionsPane, so their entries must stay in that order:
// PANE_BUTTONS[1] and PANE_TEMPLATES[1] belong to the MIDI pane.
constexpr int PANE_BUTTONS[3] = {IDC_AUTOPOP_SUBM, IDC_AUTOPOP_MIDI, IDC_AUTOPOP_NETWORK};
constexpr int PANE_TEMPLATES[3] = {IDD_CUE_PANE1, IDD_CUE_PANE2, IDD_CUE_PANE3};

}  // namespace

int32_t StartPaneOf(const CueRecord& cue)
{
    if (cue.autoSubMask != 0)
        return CUE_ACTIONS_PANE_SUBM;
    if (cue.midiMessageCount != 0)
        return CUE_ACTIONS_PANE_MIDI;
    if (cue.netMessageCount != 0)
        return CUE_ACTIONS_PANE_NETWORK;
    return CUE_ACTIONS_PANE_SUBM;
}

CXPOPUPAutoSubCtrlChild::CXPOPUPAutoSubCtrlChild()
{
    // The pane buttons are the console's own checks, one of them marked: the toolkit's radio
    // buttons do not fit their cells in the smaller classes.
    for (int id : PANE_BUTTONS)
        SetControlClass(id, ConsoleControlClass<CXOwnerDrawCheck>());
}

bool CXPOPUPAutoSubCtrlChild::Create(wxWindow* parent, const ui::ResourceSource& pack, int templateId)
{
    // Kept before the window is made, because OnInitPage uses both. Only the address of the pack
    // is kept, so the pack must live at least until the panes are made.
    m_parent = parent;
    m_pack = &pack;
    return CreateFromTemplate(parent, pack, templateId);
}

// Gives a pointer into the show's own cue array, or null without a show, without cues or for an
// index outside the count. Cues can move, so Apply looks the cue up again for each write instead
// of keeping the pointer.
CueRecord* CXPOPUPAutoSubCtrlChild::Cue(int index) const
{
    if (show == nullptr)
        return nullptr;
    CueRecord* cues = show->cues.load();
    if (cues == nullptr || index < 0 || index >= show->cueCount.load())
        return nullptr;
    return &cues[index];
}

CueSheetPage* CXPOPUPAutoSubCtrlChild::Pane(int pane) const
{
    switch (pane) {
    case CUE_ACTIONS_PANE_SUBM:
        return m_subM;
    case CUE_ACTIONS_PANE_MIDI:
        return m_midi;
    case CUE_ACTIONS_PANE_NETWORK:
        return m_netw;
    default:
        return nullptr;
    }
}

// Gives -1 when no pane is shown or none is made yet; MarkPaneButton(-1) then leaves all three
// buttons unmarked.
int32_t CXPOPUPAutoSubCtrlChild::ShownPane() const
{
    for (int pane = 0; pane < 3; ++pane)
        if (Pane(pane) != nullptr && Pane(pane)->IsShown())
            return pane;
    return -1;
}

bool CXPOPUPAutoSubCtrlChild::OnInitPage()
{
    // The cue is looked up first: a cue that is found also proves that show is not null, which the
    // lines below rely on.
    const CueRecord* cue = Cue(cueIndex);
    if (cue == nullptr || InitDialogFrame(&m_frame, this, 2, 1) == 0) {
        // Told at once; the window goes once its making has returned.
        Finish(CONSOLE_CMD_POPUP_CANCELLED);
        // True although the popup is cancelled: the window counts as made, and the owner learns of
        // the cancel from the posted message.
        return true;
    }
    m_cueCountAtOpen = show->cueCount.load();
    const wxWindow* place = Control(IDC_AUTOPOP_PANE);
    const wxPoint corner = place != nullptr ? place->GetPosition() : wxPoint(0, 0);
    m_subM = new CXCueViewParamSheetPageAutoSubM;
    m_midi = new CXCueViewParamSheetPageMidi;
    m_netw = new CXCueViewParamSheetPageNetwork;
    // The popup's own handler is looked up when the button is used, so one the opener left empty
    // does nothing.
    m_midi->openMidiSetup = [this] {
        if (openMidiNotes)
            openMidiNotes();
    };
    m_netw->openMessageManager = [this] {
        if (openMessageManager)
            openMessageManager();
    };
    for (int pane = 0; pane < 3; ++pane) {
        CueSheetPage* page = Pane(pane);
        // Filled in before the page is made, so that its set-up already has the show and the cue.
        page->env.show = show;
        page->env.guard = guard;
        page->env.warnBox = warnBox;
        page->cueIndex = cueIndex;
        if (!page->CreateFromTemplate(this, *m_pack, PANE_TEMPLATES[pane], corner)) {
            Finish(CONSOLE_CMD_POPUP_CANCELLED);
            return true;
        }
        page->Hide();
    }
    m_startPane = StartPaneOf(*cue);
    Pane(m_startPane)->Show();
    MarkPaneButton(m_startPane);
    // A child window is placed in its parent's client coordinates, while cellRect is in screen
    // coordinates.
    if (m_parent != nullptr)
        Move(m_parent->ScreenToClient(cellRect.GetPosition()));
    // The key event climbs from the focused control, so an Escape that a pane takes for itself
    // does not cancel the popup.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Cancel();
            return;
        }
        event.Skip();
    });
    return true;
}

void CXPOPUPAutoSubCtrlChild::MarkPaneButton(int pane)
{
    for (int other = 0; other < 3; ++other)
        if (auto* button = Control<CXOwnerDrawCheck>(PANE_BUTTONS[other]))
            button->SetChecked(other == pane);
}

void CXPOPUPAutoSubCtrlChild::ChoosePane(int pane)
{
    CueSheetPage* chosen = Pane(pane);
    // A pane marked unavailable is refused and the present one stays; the button pressed is then
    // unmarked again below.
    if (chosen != nullptr && !chosen->IsShown() && chosen->unavailable == 0) {
        for (int other = 0; other < 3; ++other)
            Pane(other)->Hide();
        chosen->Show();
    }
    // The buttons mark the pane shown, whichever was pressed.
    MarkPaneButton(ShownPane());
}

void CXPOPUPAutoSubCtrlChild::Apply()
{
    // The window outlives Finish for a moment, so a late click can still arrive here.
    if (m_finished)
        return;
    // A cue recorded or deleted meanwhile moved the cues under their indexes: nothing is written
    // to a cue the operator did not open.
    if (show == nullptr || show->cueCount.load() != m_cueCountAtOpen) {
        Finish(CONSOLE_CMD_POPUP_CANCELLED);
        return;
    }
    // Takes the guard anew for each block and lets go of it on return, so a tick may run between
    // two blocks but not inside one. The cue is looked up only once the guard is held. Without a
    // guard the block is written straight away.
    const auto write = [this](int index, const auto& store) {
        std::optional<TransportAccess> between;
        if (guard != nullptr)
            between.emplace(*guard);
        CueRecord* cue = Cue(index);
        if (cue == nullptr)
            return;
        store(*cue);
        MarkShowModified(*show);
    };
    write(m_subM->cueIndex, [this](CueRecord& cue) { m_subM->StoreInto(cue); });
    write(m_midi->cueIndex, [this](CueRecord& cue) { m_midi->StoreInto(cue); });
    write(m_netw->cueIndex, [this](CueRecord& cue) { m_netw->StoreInto(cue); });
    Finish(CONSOLE_CMD_POPUP_APPLIED);
}

void CXPOPUPAutoSubCtrlChild::Cancel()
{
    Finish(CONSOLE_CMD_POPUP_CANCELLED);
}

void CXPOPUPAutoSubCtrlChild::Finish(uint64_t subCode)
{
    if (m_finished)
        return;
    // Set before anything is posted, so the owner gets one result however often Apply and Cancel
    // are called.
    m_finished = true;
    ui::PostUiMessage(owner, ui::WM_CONSOLE_COMMAND, subCode, 0);
    // Put off until the running handler has returned, since the call often comes from one of this
    // window's own buttons. The check covers a parent that has begun destroying the popup in the
    // meantime.
    CallAfter([this] {
        if (!ui::IsDestructionPending(this))
            Destroy();
    });
}

void CXPOPUPAutoSubCtrlChild::OnCommand(int id, int code)
{
    if (code != ui::BN_CLICKED)
        return;
    if (id == ui::IDOK) {
        Apply();
        return;
    }
    if (id == ui::IDCANCEL) {
        Cancel();
        return;
    }
    for (int pane = 0; pane < 3; ++pane)
        if (id == PANE_BUTTONS[pane])
            ChoosePane(pane);
}

bool CXPOPUPAutoSubCtrlChild::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return SetPopupCtlColor(colors, kind);
}

void CXPOPUPAutoSubCtrlChild::PaintClient(wxDC& dc)
{
    PaintDialogFrame(&m_frame, dc);
}
