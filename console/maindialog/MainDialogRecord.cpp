// The main dialog's cue recording group: "Record ..." and "Load ..." over the record and pick
// dialogs, a cue loaded as a group (528), the cue-deletion notice (385), and the "Goto" and
// "Next" buttons with their go-to popup.
#include "console/maindialog/MainDialog.h"

#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/maindialog/CueRecording.h"
#include "console/maindialog/MainDialogParts.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/CueLoadDialog.h"
#include "console/screen/GoToDialog.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/RecordCueDialog.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowHandle.h"
#include "ui/WindowMessages.h"

using namespace facepack;

namespace {

// Each code listed here needs its case in OnCueRecordingCommand, and each button below its case in
// OnCueRecordingButton: one that is listed without a case falls into the default branch and is
// dropped without a sign.
constexpr uint64_t CUE_RECORDING_SUB_CODES[] = {CONSOLE_CMD_CUE_DELETED, CONSOLE_CMD_LOAD_CUE};
constexpr int CUE_RECORDING_BUTTONS[] = {IDC_MAIN_RECORD, IDC_MAIN_LOAD, IDC_MAIN_GOTO, IDC_MAIN_NEXT};

// The record dialog's path always records both kinds.
constexpr int32_t RECORD_KIND = RECORD_MODE_BOTH;

// Shared by the whole program, not kept per dialog: a source that is set stays in force for each
// later recording until it is set to null again.
StripRecordMaskSource g_stripMaskSource = nullptr;

// A test's source stands in for the strips when it is set.
uint16_t ExcludedStrips(const SubMastersModule& strips)
{
    // Bit n of the mask leaves out strip n + 1, so 1 << 2 leaves out strip 3.
    return g_stripMaskSource != nullptr ? g_stripMaskSource() : strips.RecordExcludedStrips();
}

bool RecordableTarget(int target)
{
    // Submasters and independents are edit targets too, but neither can be recorded as a cue, so
    // only these three pass.
    return target == EDIT_TARGET_STAGE || target == EDIT_TARGET_BLIND || target == EDIT_TARGET_CAPTURE;
}

}  // namespace

void SetStripRecordMaskSource(StripRecordMaskSource source)
{
    g_stripMaskSource = source;
}

const HandlerGroup& CMainDialog::CueRecordingGroup()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for any holder.
    static const HandlerGroup group{"Cue recording", CUE_RECORDING_SUB_CODES, CUE_RECORDING_BUTTONS,
                                    &CMainDialog::OnCueRecordingCommand, &CMainDialog::OnCueRecordingButton};
    return group;
}

void CMainDialog::OnCueRecordingCommand(uint64_t subCode, int64_t lParam)
{
    // The handlers below use the transport without a null check of their own, so both entry points
    // stop here while the core has none.
    if (m_core.transport == nullptr)
        return;
    switch (subCode) {
    case CONSOLE_CMD_CUE_DELETED:
        // The range is checked before the cast: 1 << 40 would narrow to 0 and pass for a real
        // index. What does not fit becomes -1, which OnCueDeleted ignores.
        OnCueDeleted(lParam >= INT32_MIN && lParam <= INT32_MAX ? static_cast<int>(lParam) : -1);
        break;
    case CONSOLE_CMD_LOAD_CUE:
        LoadCueAsGroup();
        break;
    default:
        break;
    }
}

void CMainDialog::OnCueRecordingButton(int id)
{
    if (m_core.transport == nullptr)
        return;
    switch (id) {
    case IDC_MAIN_RECORD:
        OnRecordCue();
        break;
    case IDC_MAIN_LOAD:
        OnLoadCue();
        break;
    case IDC_MAIN_GOTO:
    case IDC_MAIN_NEXT:
        OnGoToButton(id);
        break;
    default:
        break;
    }
}

// The Record button's frame shows the active colour while its dialog is open.
void CMainDialog::MarkRecordButton(bool active)
{
    if (CXOwnerDrawButton* record = Button(IDC_MAIN_RECORD))
        record->MarkFrame(active);
}

void CMainDialog::OnRecordCue()
{
    ShowObject* show = m_context.Show();
    // Read once, so that the check, the dialog and its EditTarget field all work with the same
    // target even if the live one changes.
    const int target = m_context.live->editTarget.load();
    if (show == nullptr || show->setup.recordCueLocked != 0 || !RecordableTarget(target)) {
        NotifyLevelEditor();
        return;
    }
    // From here on, each way out that leaves the main dialog alive has to unmark the frame. The
    // early return after the modal loop does not, because the window is then gone or going.
    MarkRecordButton(true);
    float proposed = 0.0f;
    {
        // The guard covers only the reading of the records and ends with this block. Held across
        // RunModal it would keep the tick out for as long as the dialog is open.
        TransportAccess access(m_context.transport->Guard());
        const CueRecord* current = GetActiveCue(*show);
        const DeviceCueRecord* deviceCue = GetActiveDeviceCue(*show);
        // The current number is proposed only when it fits both lists. With the device cue window
        // ready, cue 5 beside device cue 5 proposes 5; beside device cue 3, or none, the proposal
        // stays 0.
        if (current != nullptr && current->number > 0.0f &&
            (m_context.DeviceCuesWindowReady.load() == 0 ||
             (deviceCue != nullptr && deviceCue->number == current->number)))
            proposed = current->number;
    }
    int answer = ui::IDCANCEL;
    float number = 0.0f;
    int update = 0;
    // Copied to the stack because this object may be destroyed during the modal loop. The copy is
    // looked up first, and m_destroyed is read only if the window still exists.
    const ui::WindowHandle self = m_self;
    {
        CRecordCueDialog dialog(*show);
        dialog.CueNumber = proposed;
        dialog.RecordMode = RECORD_KIND;
        dialog.EditTarget = static_cast<uint8_t>(target);
        if (dialog.CreateFromTemplate(this, *m_pack, IDD_RECORD_CUE))
            answer = dialog.RunModal();
        // The answers are copied out before the block ends, since the dialog and its fields end
        // with it.
        number = dialog.CueNumber;
        update = dialog.UpdatesExisting;
    }
    // The modal loop pumped: the dialog may be closing, the show gone.
    if (ui::WindowFromHandle(self) == nullptr || m_destroyed)
        return;
    // Another show may have been opened while the dialog was up; the number was chosen for the old
    // one, so nothing is recorded then.
    if (answer == ui::IDOK && m_context.Show() == show) {
        // Both recordings are tried whatever the first one gives: with a full cue table the device
        // cue is still made. The link comes last because it needs both indexes, and either may be
        // negative.
        const int cueIndex = RecordCue(number, RECORD_KIND, update);
        const int deviceCueIndex = RecordDeviceCue(number, RECORD_KIND, update);
        LinkRecordedCues(*m_context.transport, cueIndex, deviceCueIndex);
    }
    MarkRecordButton(false);
    NotifyLevelEditor();
}

int CMainDialog::RecordCue(float number, int32_t kind, int update)
{
    const RecordOutcome outcome =
        RecordCueLevels(*m_context.transport, number, kind, update, ExcludedStrips(*m_pSubPages));
    if (outcome.creationFailed) {
        ErrorBox(CUE_CREATE_ERROR);
        MarkRecordButton(false);
    }
    if (outcome.index < 0)
        NotifyLevelEditor();
    // The cue that is current may stand at another index now, or be another record.
    m_shownCueText = -2;
    ShowTransport();
    return outcome.index;
}

int CMainDialog::RecordDeviceCue(float number, int32_t kind, int update)
{
    // No strip mask goes in here: leaving out strips concerns the channel cue only.
    const RecordOutcome outcome = RecordDeviceCueLevels(*m_context.transport, number, kind, update);
    if (outcome.creationFailed) {
        ErrorBox(DEVICE_CUE_CREATE_ERROR);
        MarkRecordButton(false);
    }
    if (outcome.index < 0)
        NotifyLevelEditor();
    return outcome.index;
}

void CMainDialog::OnLoadCue()
{
    ShowObject* show = m_context.Show();
    const int target = m_context.live->editTarget.load();
    // The test goes by order: each target numbered up to the last submaster is refused, and
    // without the editor refresh that a refused recording gives.
    if (show == nullptr || target <= EDIT_TARGET_SUBMASTER_LAST)
        return;
    int answer = ui::IDCANCEL;
    int32_t picked = -1;
    const ui::WindowHandle self = m_self;
    {
        CCueLoadDialog dialog(*show);
        dialog.PickMode = CUE_PICK_LOAD;
        if (dialog.CreateFromTemplate(this, *m_pack, IDD_LOAD_CUE))
            answer = dialog.RunModal();
        picked = dialog.PickedCue;
    }
    if (ui::WindowFromHandle(self) == nullptr || m_destroyed)
        return;
    // Index 0 comes before the numbered cues and is never loaded, and a negative index means that
    // nothing was picked.
    if (answer == ui::IDOK && picked >= 1 && m_context.Show() == show) {
        LoadCueIntoEditTarget(*m_context.transport, picked);
        // Read after the load, which sets outgoingCue to the picked record in the cue table.
        const CueRecord* loaded = m_context.live->outgoingCue.load();
        m_grid->ShowCueText(loaded != nullptr ? &loaded->number : nullptr, target);
    }
    NotifyLevelEditor();
}

void CMainDialog::LoadCueAsGroup()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr) {
        NotifyLevelEditor();
        return;
    }
    int answer = ui::IDCANCEL;
    int32_t picked = -1;
    int withLevels = 0;
    const ui::WindowHandle self = m_self;
    {
        CCueLoadDialog dialog(*show);
        dialog.PickMode = CUE_PICK_LOAD_AS_GROUP;
        if (dialog.CreateFromTemplate(this, *m_pack, IDD_LOAD_CUE))
            answer = dialog.RunModal();
        picked = dialog.PickedCue;
        withLevels = dialog.LoadWithLevels;
    }
    if (ui::WindowFromHandle(self) == nullptr || m_destroyed)
        return;
    if (answer == ui::IDOK && picked > 0 && m_context.Show() == show) {
        auto group = std::make_unique<GroupRecord>();
        // When the cue gives no group, neither the selection nor the levels change, and only the
        // editor is refreshed.
        if (CueAsGroup(*show, picked, *group)) {
            // The level editor's refresh below must not apply its field over the cue's levels.
            if (withLevels)
                SkipNextLevelApply();
            // The selection's levels are the edit layer's, which the tick merges.
            TransportAccess access(m_context.transport->Guard());
            // Both branches select the cue's lit channels, but only the first also writes their
            // levels. The guard is released before the editor is notified.
            if (withLevels)
                m_grid->LoadGroupLevels(*group, 0);
            else
                m_grid->SelectGroup(*group, 0);
        }
    }
    NotifyLevelEditor();
}

void CMainDialog::OnCueDeleted(int deleted)
{
    ShowObject* show = m_context.Show();
    // The cue has already left the table, so an index equal to the count is valid: after removing
    // index 5 of 6 entries the count is 5.
    if (show == nullptr || deleted < 0 || deleted > show->cueCount.load())
        return;
    FollowCueDeletion(*m_context.transport, deleted, m_context.DeviceCuesWindowReady.load() != 0);
    const int32_t current = show->currentCue.load();
    // An index can stay the same while the record under it changes, so the shown index is set to
    // -2, which names no entry. With no current cue left, the texts are cleared instead.
    if (current >= 0 && current < show->cueCount.load()) {
        m_shownCueText = -2;
    } else {
        ClearCueTexts();
        m_shownCueText = current;
    }
    ShowTransport();
}

// "Goto" and "Next": refused during a manual crossfade; otherwise the go-to popup under the
// button, and on OK the cue number it names runs with the popup's time.
void CMainDialog::OnGoToButton(int id)
{
    CueTransport& transport = *m_context.transport;
    ShowObject* show = m_context.Show();
    // A bit test, so a manual crossfade refuses the popup whatever other state bits are set with
    // it.
    if (show == nullptr || (m_context.live->transportState.load() & TRANSPORT_MANUAL_XF))
        return;
    wxWindow* button = FindWindow(id);
    const wxRect placement = button != nullptr ? button->GetScreenRect() : GetScreenRect();
    int answer = ui::IDCANCEL;
    float number = 0.0f;
    uint16_t time = 0;
    const ui::WindowHandle self = m_self;
    {
        CGoToDialog dialog(*show, placement);
        if (dialog.CreateFromTemplate(this, *m_pack, IDD_GOTO_CUE))
            answer = dialog.RunModal();
        number = dialog.CueNumber;
        time = dialog.Time;
    }
    if (ui::WindowFromHandle(self) == nullptr || m_destroyed || m_context.Show() != show)
        return;
    // Written as a negated range so that a NaN is refused too, as both comparisons are false for
    // it. 9999.9 passes, while 0 and 10000 do not.
    if (answer != ui::IDOK || !(number > 0.0f && number < 10000.0f))
        return;
    if (id == IDC_MAIN_GOTO)
        transport.OnGoto(number, time);
    else
        transport.OnNext(number, time);
    ShowTransport();
}
