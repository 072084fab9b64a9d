/*
 * Runs the panel that holds the submaster strips: it creates their windows, moves pages in and out
 * of the strip models, serves the Start and Pause buttons and carries out the submaster actions of
 * cues. Work from other threads reaches it by posted messages: strip changes leave marks in the
 * bank that RedrawMarkedStrips collects, and cue actions wait in a small ring that
 * RunPostedCueActions empties. CreateAt has to come before CreateStrips, because it publishes the
 * window handle those posts go to and loads the template with the placeholders.
 */
#include "console/views/submasters/SubMasterXMainView.h"

#include "console/core/PlaybackGuard.h"
#include "console/records/ShowObject.h"
#include "console/screen/DialogLook.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/StaticListControls.h"
#include "console/views/submasters/SubMasterPanelHost.h"
#include "console/views/submasters/SubMasterX.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"

#include <cstdio>
#include <cstring>

using namespace facepack;

namespace {

// These numbers are compared directly with the action byte of cue records, so changing one changes
// the meaning of existing cues.
enum CueSubAction : uint8_t {
    CUE_SUB_LOAD = 1,
    CUE_SUB_AUTOSTART = 2,
    CUE_SUB_START = 3,
    CUE_SUB_STOP = 4,
    CUE_SUB_AUTOSTOP = 5,
    CUE_SUB_CLEAR = 6,
};

}  // namespace

void StripRedrawPost::Request(void* post)
{
    // The acquire load pairs with the release store in CreateAt. Posting leaves the redraw itself
    // to the panel's own thread.
    auto* self = static_cast<StripRedrawPost*>(post);
    ui::PostUiMessage(self->panel.load(std::memory_order_acquire), WM_CONSOLE_COMMAND, PANEL_CMD_STRIPS_REDRAW, 0);
}

CSubMasterXMainView::CSubMasterXMainView(SubMasterBank& bank, SubMasterPanelHost& host, StripRedrawPost& redraw)
    : m_bank(bank), m_host(host), m_redraw(redraw)
{
}

CSubMasterXMainView::~CSubMasterXMainView()
{
    // The handle is withdrawn only if it is still this panel's; a panel created in the meantime
    // keeps its own registration.
    ui::WindowHandle self = m_self;
    m_redraw.panel.compare_exchange_strong(self, ui::kNoWindow);
}

bool CSubMasterXMainView::CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect,
                                   wxWindow* parent)
{
    SetControlClass(IDC_SUB_START, ConsoleControlClass<CXOwnerDrawButton>());
    SetControlClass(IDC_SUB_PAUSE, ConsoleControlClass<CXOwnerDrawButton>());
    if (!CChildPanel::CreateAt(pack, templateId, screenRect, parent))
        return false;
    // Kept as a plain handle, so that the destructor can compare it and PostCueSubMasterActions
    // can post to it without asking the window.
    m_self = Handle();
    m_redraw.panel.store(m_self, std::memory_order_release);
    return true;
}

CXOwnerDrawButton* CSubMasterXMainView::StartButton() const
{
    return Control<CXOwnerDrawButton>(IDC_SUB_START);
}

CXOwnerDrawButton* CSubMasterXMainView::PauseButton() const
{
    return Control<CXOwnerDrawButton>(IDC_SUB_PAUSE);
}

int CSubMasterXMainView::CreateStrips()
{
    // Done before the placeholders are measured: their screen rectangles depend on where the panel
    // stands.
    Move(GetParent()->ScreenToClient(Placement().GetTopLeft()));
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        const wxRect place = ScreenRectOf(IDC_SUB_PLACE1 + i);
        // A second call replaces the strip windows; the models belong to the bank and are reused.
        if (m_strips[i] != nullptr) {
            m_strips[i]->Destroy();
            m_strips[i] = nullptr;
        }
        auto* strip = new CSubMasterX(m_bank.Strip(i), m_host);
        if (place.IsEmpty() || !strip->CreateAt(*Pack(), IDD_ENTRY66_PAGE, place, i, this)) {
            std::fprintf(stderr, "submaster strip %d could not be made\n", i + 1);
            // A strip whose window exists goes through Destroy, which also deals with its
            // children; one that never got a window is simply deleted.
            if (strip->GetHandle() != nullptr)
                strip->Destroy();
            else
                delete strip;
            // The pointers are dropped first, because destroying the panel also destroys the
            // strips already made as its children. After a result of 0 the panel must not be used
            // again.
            m_strips = {};
            Destroy();
            return 0;
        }
        m_strips[i] = strip;
        strip->Show();
    }
    m_bank.SetPaused(false);
    return 1;
}

void CSubMasterXMainView::EnableStrips(bool enable)
{
    Enable(enable);
    for (CSubMasterX* strip : m_strips)
        if (strip != nullptr && strip->NameLabel() != nullptr)
            strip->EnableControls(enable);
    for (int id : {IDC_SUB_START, IDC_SUB_PAUSE})
        if (wxWindow* button = Control(id))
            button->Enable(enable);
}

void CSubMasterXMainView::ClearAllStrips()
{
    std::atomic<int32_t>* gate = m_host.AutoSaveArmed();
    // The flag is 0 while the strips are cleared, and afterwards takes the value of the setting,
    // not the one it had before.
    if (gate != nullptr)
        gate->store(0);
    m_bank.ClearAll();
    if (gate != nullptr)
        gate->store(m_host.AutoSaveSetting());
    for (CSubMasterX* strip : m_strips)
        if (strip != nullptr)
            strip->RefreshFromModel();
}

bool CSubMasterXMainView::LayerHoldsLevels(int strip)
{
    // The tick writes the strips' layers: read between two ticks.
    TransportAccess access(m_bank.Transport().Guard());
    const LevelLayer& layer = m_bank.Strip(strip).Layer();
    // One level above 0 is enough, so the search stops at the first.
    for (uint8_t level : layer.source)
        if (level != 0)
            return true;
    return false;
}

// Writes the labels straight to the controls and leaves each strip's stored view alone. A later
// RefreshFromModel therefore replaces this text only when that strip's label, name or Solo state
// has changed, or when its view was never read.
void CSubMasterXMainView::RefreshStripLabels()
{
    bool edited = false;
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        CSubMasterX* strip = m_strips[i];
        if (strip == nullptr || strip->NameLabel() == nullptr)
            continue;
        wxWindow* label = strip->NameLabel();
        // The old text is the only record of what the strip showed before, so it has to be read
        // before SetLabel below.
        const wxString before = label->GetLabel().Left(30);
        const bool holds = LayerHoldsLevels(i);
        SubMasterStripView view{};
        strip->Model().ReadView(view);
        const bool unnamed = view.name[0] == '\0';
        // Only a strip whose grid levels have all gone is edited: one with a name, or one that
        // showed no levels before, has not changed.
        if (unnamed && !holds && before == "*")
            edited = true;
        // At most three characters of the name are shown and the fourth byte stays null: "Strobe"
        // becomes "Str". An unnamed strip shows "*" while its layer holds levels and nothing
        // otherwise.
        char text[4] = {};
        if (!unnamed)
            std::memcpy(text, view.name, 3);
        else if (holds)
            text[0] = '*';
        label->SetLabel(wxString::From8BitData(text));
        FitWindowToText(label);
        char name[sizeof view.name + 1] = {};
        std::memcpy(name, view.name, sizeof view.name);
        label->SetToolTip(wxString(name, wxCSConv(wxFONTENCODING_CP1252)));
        label->Refresh();
    }
    // Reported once after the loop, however many strips lost their levels.
    if (edited) {
        m_host.SetPageState(SUBPAGE_EDITED);
        m_host.MarkShowModified();
    }
}

void CSubMasterXMainView::ToggleMarkedStrips()
{
    // While the bank is paused, a press only resumes it; the strips are not toggled until the next
    // press.
    if (m_bank.Paused()) {
        m_bank.SetPaused(false);
        return;
    }
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        CSubMasterX* strip = m_strips[i];
        if (strip == nullptr)
            continue;
        SubMasterStripView view{};
        strip->Model().ReadView(view);
        // Only strips marked AutoStart respond to the Start button.
        if (!(view.state & SUBSTATE_AUTOSTART))
            continue;
        if (CMasterXButton* button = strip->Button())
            button->Press(0);
        strip->Model().SetLastCueAction(CUE_SUB_START);
    }
}

void CSubMasterXMainView::PauseAutoFades()
{
    // With no fade running the pause is not set, so the next press of Start acts on the strips and
    // is not spent on resuming.
    if (m_bank.AnyFadeRunning())
        m_bank.SetPaused(true);
}

void CSubMasterXMainView::LoadPageSlots(const SubMasterPage& page)
{
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        // The model is loaded even when the strip has no window; only the refresh depends on one.
        m_bank.Strip(i).LoadSlot(page.slots[i]);
        if (m_strips[i] != nullptr)
            m_strips[i]->RefreshFromModel();
    }
}

void CSubMasterXMainView::SaveStripsToPage(SubMasterPage& page)
{
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        // The slot is reset first, so nothing from its former content can remain in a field that
        // SaveSlot does not write.
        page.slots[i] = SubMasterSlot{};
        m_bank.Strip(i).SaveSlot(page.slots[i]);
    }
}

void CSubMasterXMainView::RunCueSubMasterActions(const CueRecord& cue)
{
    CueSubMasterActions actions;
    actions.mask = cue.autoSubMask;
    std::memcpy(actions.actions, cue.autoSubActions, sizeof actions.actions);
    RunCueSubMasterActions(actions);
}

void CSubMasterXMainView::RunCueSubMasterActions(const CueSubMasterActions& actions)
{
    bool changed = false;
    // Bit k of the mask enables entry k: a mask of 5 runs entries 0 and 2, in that order.
    for (int k = 0; k < CUE_AUTO_SUB_ACTIONS; ++k)
        if (actions.mask & (1u << k))
            changed = RunCueAction(actions.actions[k]) || changed;
    // A clear's own mark (the page edited) is taken first: the cue's change is the last word.
    RedrawMarkedStrips();
    if (changed)
        m_host.SetPageState(SUBPAGE_CUE_CHANGED);
}

bool CSubMasterXMainView::RunCueAction(const CueAutoSubAction& entry)
{
    // The high four bits select the strip and the low four the slot within the page: 0x3A is strip
    // index 3, slot 10.
    const int s = entry.stripSlot >> 4;
    const int n = entry.stripSlot & 0x0F;
    CSubMasterX* window = m_strips[s];
    SubMasterStrip& strip = m_bank.Strip(s);
    SubMasterStripView view{};
    // Read before the action, so the cases below decide by the state the strip had when the entry
    // began.
    strip.ReadView(view);
    CMasterXButton* button = window != nullptr ? window->Button() : nullptr;
    const ShowObject* show = m_bank.Transport().Show();
    // Load and AutoStart need an existing page and otherwise do nothing, not even recording the
    // action.
    const bool validPage = show != nullptr && show->subMasterPages != nullptr && entry.page < show->subMasterPageCount;
    bool marks = false;
    switch (entry.action) {
    case CUE_SUB_LOAD:
        if (!validPage)
            break;
        strip.LoadSlot(show->subMasterPages[entry.page].slots[n]);
        // The flag is added to the cue flags read before the load. It is what later makes
        // AutoStart leave the strip alone and lets AutoStop act.
        strip.SetCueFlags(view.cueFlags | SUBCUE_AUTO_CYCLE);
        strip.SetLastCueAction(CUE_SUB_LOAD);
        marks = true;
        break;
    case CUE_SUB_AUTOSTART:
        if (!validPage)
            break;
        // A strip already carrying the flag is neither reloaded nor pressed, but the action is
        // still recorded and the page marked.
        if (!(view.cueFlags & SUBCUE_AUTO_CYCLE)) {
            strip.LoadSlot(show->subMasterPages[entry.page].slots[n]);
            if (button != nullptr)
                button->Press(0);
        }
        strip.SetLastCueAction(CUE_SUB_AUTOSTART);
        marks = true;
        break;
    case CUE_SUB_START:
        if (button != nullptr)
            button->Press(0);
        strip.SetLastCueAction(CUE_SUB_START);
        break;
    case CUE_SUB_STOP:
    case CUE_SUB_AUTOSTOP:
        // Stop acts in every case, AutoStop only on a strip carrying the flag. A Toggle strip is
        // stopped by a second press, any other by letting its button go.
        if (entry.action == CUE_SUB_STOP || (view.cueFlags & SUBCUE_AUTO_CYCLE)) {
            if (button != nullptr) {
                if (view.state & SUBSTATE_TOGGLE)
                    button->Press(0);
                else
                    button->Release(0);
            }
        }
        strip.SetLastCueAction(entry.action);
        marks = entry.action == CUE_SUB_AUTOSTOP;
        break;
    case CUE_SUB_CLEAR:
        strip.ClearDeletedContent();
        marks = true;
        break;
    default:
        break;
    }
    if (window != nullptr)
        window->RefreshFromModel();
    // Tells the caller whether the page now counts as changed by a cue; Start and Stop leave it as
    // it was.
    return marks;
}

bool CSubMasterXMainView::PostCueSubMasterActions(const CueRecord& cue)
{
    const uint32_t written = m_cueWritten.load(std::memory_order_relaxed);
    // The counters only grow and the unsigned difference is the number waiting, even across the
    // wrap: written 1 and read 0xFFFFFFFF give 2. When the ring is full the cue's actions are
    // refused and false is returned.
    if (written - m_cueRead.load(std::memory_order_acquire) >= CUE_MAILBOX)
        return false;
    CueSubMasterActions& slot = m_cueMailbox[written % CUE_MAILBOX];
    slot.mask = cue.autoSubMask;
    std::memcpy(slot.actions, cue.autoSubActions, sizeof slot.actions);
    // Published only once the slot is filled; the release store makes its contents visible to the
    // reader's acquire load. This scheme requires a single writing thread at a time.
    m_cueWritten.store(written + 1, std::memory_order_release);
    ui::PostUiMessage(m_self, WM_CONSOLE_COMMAND, PANEL_CMD_CUE_ACTIONS, 0);
    return true;
}

void CSubMasterXMainView::RunPostedCueActions()
{
    uint32_t read = m_cueRead.load(std::memory_order_relaxed);
    // One message may drain several entries, since the written count is read again on each pass;
    // the messages left over then find nothing to do.
    while (read != m_cueWritten.load(std::memory_order_acquire)) {
        const CueSubMasterActions actions = m_cueMailbox[read % CUE_MAILBOX];
        // The entry has been copied out by now, so the slot can be handed back to the writer
        // before the actions run.
        m_cueRead.store(++read, std::memory_order_release);
        RunCueSubMasterActions(actions);
    }
}

void CSubMasterXMainView::CueActionsHook(void* panel, const CueRecord& cue)
{
    auto* self = static_cast<CSubMasterXMainView*>(panel);
    // On the user-interface thread the actions have run when the hook returns; from any other they
    // are queued, because they touch windows.
    if (ui::IsUiThread())
        self->RunCueSubMasterActions(cue);
    else
        self->PostCueSubMasterActions(cue);
}

void CSubMasterXMainView::RedrawMarkedStrips()
{
    // Taking the marks comes before reading the strips, so a change made during the refresh can
    // leave a new mark for the next pass.
    const uint32_t marks = m_bank.TakeRedrawMarks();
    for (int i = 0; i < SUBMASTER_STRIPS; ++i)
        if ((marks & (1u << i)) && m_strips[i] != nullptr)
            m_strips[i]->RefreshFromModel();
    if (marks & STRIP_REDRAW_PAGE_HEADER) {
        const uint32_t mark = m_bank.TakePageMark();
        if (mark == STRIP_PAGE_MARK_EDITED) {
            m_host.SetPageState(SUBPAGE_EDITED);
            m_host.MarkShowModified();
        } else if (mark == STRIP_PAGE_MARK_CUE_CHANGED) {
            m_host.SetPageState(SUBPAGE_CUE_CHANGED);
        }
    }
}

void CSubMasterXMainView::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CChildPanel::OnMessage(event);
        return;
    }
    switch (event.WParam()) {
    case PANEL_CMD_PLACE_SPEED:
        // Passed on to the strips by post with the same sub-code and parameter.
        for (CSubMasterX* strip : m_strips)
            if (strip != nullptr)
                ui::PostUiMessage(strip->Handle(), WM_CONSOLE_COMMAND, PANEL_CMD_PLACE_SPEED, event.LParam());
        break;
    case PANEL_CMD_STRIPS_REDRAW:
        RedrawMarkedStrips();
        break;
    case PANEL_CMD_CUE_ACTIONS:
        RunPostedCueActions();
        break;
    default:
        break;
    }
    event.SetResult(0);
}

void CSubMasterXMainView::OnCommand(int id, int code)
{
    if (id == IDC_SUB_START)
        ToggleMarkedStrips();
    else if (id == IDC_SUB_PAUSE)
        PauseAutoFades();
    else
        CChildPanel::OnCommand(id, code);
}

bool CSubMasterXMainView::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}
