// The strip's popup: a right click on its header opens it, and its action changes the strip
// through the model (each model call takes the transport's guard, so nothing the tick reads is
// written during a tick). The loaders behind its "Load ..." menu open their pickers here.
#include "console/views/submasters/SubMasterX.h"

#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/records/SubPageState.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/CueLoadDialog.h"
#include "console/screen/EffectDialogs.h"
#include "console/screen/SubContentDialog.h"
#include "console/screen/VSeqListDialog.h"
#include "console/views/submasters/PopupSubDialog.h"
#include "console/views/submasters/SubMasterPanelHost.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowHandle.h"

#include <wx/toplevel.h>

#include <cstdio>
#include <cstring>

using namespace facepack;

namespace {

// The first 8 characters of a record's name, cut at its end.
void FirstEight(char (&to)[9], const char* from, std::size_t size)
{
    // Zeroing all nine bytes first supplies the terminator, because the copy below writes at most
    // eight of them.
    std::memset(to, 0, sizeof to);
    // The length is bounded by the smaller of the field's size and 8, so a field filled to its end
    // without a terminator is not read past. "Moonlight" (9 characters) becomes "Moonligh", and
    // "Rain" is copied whole.
    std::memcpy(to, from, strnlen(from, std::min<std::size_t>(size, sizeof to - 1)));
}

}  // namespace

// Runs one template dialog modally for the popup and its four pickers. A missing pack or a dialog
// that cannot be created answers IDCANCEL, so callers handle these cases exactly like a cancelled
// dialog.
int CSubMasterX::RunDialog(ui::TemplateDialog& dialog, int templateId)
{
    const ui::ResourceSource* pack = m_host.Pack();
    if (pack == nullptr)
        return ui::IDCANCEL;
    // The top-level window becomes the owner; the strip itself stands in when it has none.
    wxWindow* owner = wxGetTopLevelParent(this);
    if (!dialog.CreateFromTemplate(owner != nullptr ? owner : this, *pack, templateId))
        return ui::IDCANCEL;
    // The hook has to be queued before RunModal, which does not return until the dialog ends; the
    // queued call runs once the modal loop handles events. It carries window handles, so a dialog
    // or strip that has gone by then is found missing and the hook is skipped.
    if (whenDialogShown) {
        const ui::WindowHandle shown = ui::HandleOf(&dialog);
        const ui::WindowHandle self = Handle();
        CallAfter([this, shown, self, templateId] {
            auto* live = dynamic_cast<ui::TemplateDialog*>(ui::WindowFromHandle(shown));
            // A copy runs: the hook may end the strip that holds it.
            if (live != nullptr && ui::WindowFromHandle(self) != nullptr && whenDialogShown) {
                const auto hook = whenDialogShown;
                hook(*live, templateId);
            }
        });
    }
    return dialog.RunModal();
}

// An edit has two marks to set: the page differs from its stored slots, and the show needs saving.
// The loaders call this themselves, so RunPopup calls it only for the actions it carries out
// directly.
void CSubMasterX::MarkEdited()
{
    m_host.SetPageState(SUBPAGE_EDITED);
    m_host.MarkShowModified();
}

// Opens the popup on a snapshot of the model and applies the chosen action afterwards. The dialog
// edits only its own copies, so a cancelled popup changes nothing in the model.
void CSubMasterX::RunPopup()
{
    ShowObject* show = m_host.Show();
    if (show == nullptr || m_header == nullptr || m_host.Pack() == nullptr)
        return;
    // The handle is taken while the strip surely exists. After each modal loop it tells whether
    // "this" may still be used, since the strip can be destroyed while a dialog is up.
    const ui::WindowHandle self = Handle();
    SubMasterStripView view{};
    m_model.ReadView(view);

    // The answers live outside the block below, so the popup object is gone before a "Load ..."
    // action opens its own picker.
    int answer = ui::IDCANCEL;
    int32_t action = SUBPOPUP_NONE;
    uint32_t state = 0;
    char name[9] = {};
    uint16_t preset = 0, fadeIn = 0, fadeOut = 0;
    {
        CPopupSubDialog popup;
        char defaultName[16];
        // Strip indexes start at 0 and the names at 1: index 0 gives "Sub 1" and index 15 gives
        // "Sub 16".
        std::snprintf(defaultName, sizeof defaultName, "Sub %d", m_index + 1);
        std::memcpy(popup.defaultName, defaultName, std::min<std::size_t>(std::strlen(defaultName), 8));
        std::memcpy(popup.name, view.name, sizeof popup.name - 1);
        popup.state = view.state;
        popup.presetLevel = view.presetLevel;
        popup.fadeIn = view.fadeInTicks;
        popup.fadeOut = view.fadeOutTicks;
        popup.headerRect = m_header->GetScreenRect();
        popup.defaultCrossfade = show->setup.defaultCrossfadeTime;
        answer = RunDialog(popup, CPopupSubDialog::TEMPLATE_ID);
        action = popup.action;
        state = popup.state;
        std::memcpy(name, popup.name, sizeof name);
        preset = popup.presetLevel;
        fadeIn = popup.fadeIn;
        fadeOut = popup.fadeOut;
    }
    // The strip or the show may have gone while the popup was up.
    if (ui::WindowFromHandle(self) == nullptr)
        return;
    // The show pointer is compared with the one taken at the start, so an answer given for one
    // show is not applied to another.
    if (answer == ui::IDOK && m_host.Show() == show) {
        switch (action) {
        case SUBPOPUP_APPLY_STATE:
            m_model.SetStateFlags(state);
            MarkEdited();
            break;
        case SUBPOPUP_APPLY_BUTTON:
            m_model.SetStateFlags(state);
            MarkEdited();
            break;
        case SUBPOPUP_SET_PARAMS:
            m_model.SetStateFlags(state);
            m_model.SetName(name);
            m_model.SetPresetAndTimes(static_cast<uint8_t>(preset), fadeIn, fadeOut);
            MarkEdited();
            break;
        // The levels the strip's view shows are read out first and then loaded as its own. The
        // sequence and effect bits are cleared after that, because the strip now holds plain
        // levels; the other bits chosen in the popup stay.
        case SUBPOPUP_LOAD_VIEW: {
            uint8_t levels[CONSOLE_CHANNELS];
            m_model.ReadViewLevels(levels);
            m_model.LoadLevelsDirect(levels);
            MarkEdited();
            m_model.SetStateFlags(state & ~static_cast<uint32_t>(SUBSTATE_VSEQ | SUBSTATE_EFFECT));
            m_model.SetName(name);
            break;
        }
        case SUBPOPUP_LOAD_CUE:
            // A loader returns 0 when nothing was loaded, and the state flags then stay as they
            // were. Otherwise they are set last, once the new content is in place.
            if (LoadCueLevels() && ui::WindowFromHandle(self) != nullptr)
                m_model.SetStateFlags(state & ~static_cast<uint32_t>(SUBSTATE_VSEQ | SUBSTATE_EFFECT));
            break;
        case SUBPOPUP_LOAD_EFFECT:
            // Even a cancelled pick has an effect here: PickEffect stops the strip's running
            // content before its list opens, while the flags and the name are left alone.
            if (PickEffect() && ui::WindowFromHandle(self) != nullptr)
                m_model.SetStateFlags((state & ~static_cast<uint32_t>(SUBSTATE_VSEQ)) | SUBSTATE_EFFECT);
            break;
        case SUBPOPUP_CLEAR:
            m_model.ClearSlot();
            m_model.SetStateFlags(0);
            break;
        case SUBPOPUP_LOAD_VSEQ:
            // A sequence takes a fixed set of flags in place of the popup's state, so bits chosen
            // there are dropped. Preset 100 and fade times of 1 tick go with it.
            if (PickVirtualSeq() && ui::WindowFromHandle(self) != nullptr) {
                m_model.SetStateFlags(SUBSTATE_TOGGLE | SUBSTATE_AUTOSTART | SUBSTATE_VSEQ);
                m_model.SetPresetAndTimes(100, 1, 1);
            }
            break;
        case SUBPOPUP_LOAD_CONTENT:
            if (PickSubContent() && ui::WindowFromHandle(self) != nullptr)
                m_model.SetStateFlags(state & ~static_cast<uint32_t>(SUBSTATE_VSEQ | SUBSTATE_EFFECT));
            break;
        default:
            break;
        }
    }
    // The pickers run modal loops of their own, so the strip is tested again before its members
    // are touched.
    if (ui::WindowFromHandle(self) == nullptr)
        return;
    // Reached after a cancel too, so the strip is redrawn from the model whatever the answer was.
    RefreshFromModel();
    // Posted rather than called, so it is handled after this method has returned.
    ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_FADER_RELEASED, 0);
}

// Loads a picked cue's levels into the strip and names the strip after the cue's number. Returns 1
// only when the levels were loaded; a pick of 0 or below counts as none.
int CSubMasterX::LoadCueLevels()
{
    ShowObject* show = m_host.Show();
    if (show == nullptr)
        return 0;
    const ui::WindowHandle self = Handle();
    int answer = ui::IDCANCEL;
    int32_t picked = -1;
    float number = -1.0f;
    uint8_t levels[CONSOLE_CHANNELS] = {};
    {
        CCueLoadDialog dialog(*show);
        dialog.PickMode = CUE_PICK_LOAD;
        answer = RunDialog(dialog, IDD_LOAD_CUE);
        picked = dialog.PickedCue;
        number = dialog.PickedNumber;
        // The levels are copied before the table can change.
        if (answer == ui::IDOK && picked > 0 && dialog.PickedLevels != nullptr)
            std::memcpy(levels, dialog.PickedLevels, CONSOLE_CHANNELS);
    }
    if (ui::WindowFromHandle(self) == nullptr || m_host.Show() != show || answer != ui::IDOK || picked <= 0)
        return 0;
    m_model.LoadLevelsDirect(levels);
    char name[16] = {};
    // The range keeps the text within eight characters: 12.5 gives "12.5", and 9999.96 rounds up
    // to "10000.0", which is seven. A number outside it, such as the initial -1, leaves the name
    // empty.
    if (number > 0.0f && number < 10000.0f)
        std::snprintf(name, sizeof name, "%.1f", number);
    name[8] = '\0';
    m_model.SetName(name);
    MarkEdited();
    return 1;
}

int CSubMasterX::PickEffect()
{
    ShowObject* show = m_host.Show();
    if (show == nullptr)
        return 0;
    // Whatever the list's answer, the strip's effect or sequence stops first.
    m_model.StopContent();
    // Shows the stopped content on the strip while the list is still open.
    RefreshFromModel();
    const ui::WindowHandle self = Handle();
    int answer = ui::IDCANCEL;
    int32_t chosen = -1;
    {
        EffectDialogServices services;
        services.show = show;
        services.pack = m_host.Pack();
        services.errorBox = m_host.ErrorBox();
        CEffectListDialog dialog(services);
        dialog.use = EFFECT_LIST_PICK;
        answer = RunDialog(dialog, IDD_EFFECTS_LIST);
        chosen = dialog.chosen;
    }
    // The index is tested against the table as it stands after the dialog has closed, not as it
    // stood when the list opened. With 5 effects, indexes 0 to 4 pass.
    if (ui::WindowFromHandle(self) == nullptr || m_host.Show() != show || answer != ui::IDOK || chosen < 0 ||
        show->effects == nullptr || chosen >= show->effectCount.load(std::memory_order_acquire))
        return 0;
    m_model.LoadEffectDirect(static_cast<uint16_t>(chosen));
    char name[9];
    FirstEight(name, show->effects[chosen].name, sizeof show->effects[chosen].name);
    m_model.SetName(name);
    MarkEdited();
    return 1;
}

// Attaches a picked sequence by its index and takes over its name. Returns 0 both for a cancel,
// which leaves the strip alone, and for an index without a record, which stops the strip's
// content.
int CSubMasterX::PickVirtualSeq()
{
    ShowObject* show = m_host.Show();
    if (show == nullptr)
        return 0;
    const ui::WindowHandle self = Handle();
    int answer = ui::IDCANCEL;
    int32_t picked = -1;
    {
        CVSeqListDialog dialog(*show);
        answer = RunDialog(dialog, IDD_VSEQ_LOAD);
        picked = dialog.PickedIndex;
    }
    if (ui::WindowFromHandle(self) == nullptr || m_host.Show() != show || answer != ui::IDOK)
        return 0;
    // A missing table counts as zero sequences, so the test below refuses every index before the
    // table is read.
    const int count = show->virtualSeqs != nullptr ? show->virtualSeqCount.load(std::memory_order_acquire) : 0;
    if (picked < 0 || picked >= count || picked >= MAX_VIRTUAL_SEQS) {
        // Nothing attached: the strip stops what it played and takes no state.
        m_model.StopContent();
        return 0;
    }
    m_model.LoadSequenceDirect(static_cast<uint16_t>(picked));
    char name[9];
    FirstEight(name, show->virtualSeqs[picked].name, sizeof show->virtualSeqs[picked].name);
    m_model.SetName(name);
    MarkEdited();
    return 1;
}

// Loads the levels and the name chosen in the dialog. Both are copied out inside the block,
// because they belong to the dialog object and end with it.
int CSubMasterX::PickSubContent()
{
    ShowObject* show = m_host.Show();
    if (show == nullptr)
        return 0;
    const ui::WindowHandle self = Handle();
    int answer = ui::IDCANCEL;
    uint8_t levels[CONSOLE_CHANNELS] = {};
    char name[9] = {};
    {
        CSubContentDialog dialog(*show);
        dialog.errorBox = m_host.ErrorBox();
        answer = RunDialog(dialog, CSubContentDialog::TEMPLATE_ID);
        if (answer == ui::IDOK) {
            std::memcpy(levels, dialog.Levels, sizeof levels);
            // Copies eight characters at most; the ninth byte keeps its zero from the initialiser
            // and ends the name.
            std::memcpy(name, dialog.Name, sizeof name - 1);
        }
    }
    if (ui::WindowFromHandle(self) == nullptr || m_host.Show() != show || answer != ui::IDOK)
        return 0;
    m_model.LoadLevelsDirect(levels);
    m_model.SetName(name);
    MarkEdited();
    return 1;
}
