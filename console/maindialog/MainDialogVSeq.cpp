// The main dialog's part of the virtual sequences: the setup's outcome, the end of a recording
// and the editor. The tick writes the scratch record while the clock's recordingSequence points
// at it; each of these first clears that target between ticks (the module's StopTarget), then
// reads, zeroes or hands the record on.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/VSeqEditorRun.h"

#include "console/core/CueTransport.h"
#include "console/records/ShowObject.h"
#include "screenpack/FacepackIds.h"

#include <cstring>

using namespace facepack;

namespace {

// A submaster strip may be playing the sequence on the tick: its record is written between two ticks.
bool ReplaceRecordedSequence(CueTransport& transport, ShowObject& show, int index, const VirtualSeqRecord& record)
{
    TransportAccess access(transport.Guard());
    return ReplaceVirtualSeq(show, index, record) != 0;
}

constexpr int kVSeqSetupCommand = 32790;  // setup menu: "Virtual Sequencer"
constexpr const char kCreateFailed[] = "Erreur de cr\xE9"
                                       "ation de s\xE9quence virtuelle.";
constexpr const char kModifyFailed[] = "Erreur de modification de s\xE9quence virtuelle.";

}  // namespace

bool CMainDialog::OnSetupMenuRow(int id)
{
    if (id != kVSeqSetupCommand)
        return false;
    OpenVSeqSetup();
    return true;
}

int CMainDialog::OpenVSeqSetup()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr || m_pack == nullptr)
        return ui::IDCANCEL;
    int result = ui::IDCANCEL;
    CVSeqSetupDialog setup(m_context);
    if (setup.CreateFromTemplate(this, *m_pack, IDD_VSEQ_SETUP))
        result = setup.RunModal();
    VSeqModule& recorder = *m_pVSRecDialog;
    // Whatever the answer, a recording that runs ends here, unstored: the record it writes is
    // about to be zeroed or handed to the editor.
    recorder.StopTarget();
    show = m_context.Show();
    VirtualSeqRecord* scratch = show != nullptr ? show->recordingSeq : nullptr;
    const int count = show != nullptr ? VirtualSeqCountOf(*show) : 0;
    const bool again = result == VSEQ_SETUP_RECORD_AGAIN;
    if ((result == VSEQ_SETUP_NEW || again) && scratch != nullptr &&
        (!again || (setup.listIndex >= 0 && setup.listIndex < count))) {
        recorder.CloseRecorder();
        std::memset(scratch, 0, sizeof *scratch);
        VSeqRecordIndex = again ? setup.listIndex : -1;
        SetVSeqName(*scratch, again ? show->virtualSeqs[setup.listIndex].name : setup.name);
        scratch->mode = setup.type == 1 ? 1 : 0;
        recorder.SetBuffer(scratch);
        OpenPopup(POPUP_RECORDER);
    } else if (result == VSEQ_SETUP_EDIT) {
        // The editor works on the scratch record too: no recorder is left pointing at it.
        recorder.CloseRecorder();
        OpenVSeqEditor(setup.listIndex);
    } else {
        recorder.CloseRecorder();
    }
    NotifyLevelEditor();
    return result;
}

void CMainDialog::FinishVSeqRecording()
{
    enum Outcome { NONE, CREATE_ERROR, APPENDED, MODIFY_ERROR, REPLACED };
    Outcome outcome = NONE;
    int stored = -1;
    VirtualSeqRecord* record = m_pVSRecDialog->StopTarget();
    ShowObject* show = m_context.Show();
    if (record != nullptr && show != nullptr) {
        record->frameCount = ClampVSeqFrames(record->frameIndex);
        record->frameIndex = 0;
        if (VSeqRecordIndex < 0) {
            if (AppendVirtualSeq(*show, *record) != 0) {
                outcome = APPENDED;
                stored = VirtualSeqCountOf(*show) - 1;
            } else {
                outcome = CREATE_ERROR;
            }
        } else if (ReplaceRecordedSequence(Transport(), *show, VSeqRecordIndex, *record)) {
            outcome = REPLACED;
            stored = VSeqRecordIndex;
            // The strips that play sequences are the main dialog's (the show's notify window is the
            // status line's).
            ui::PostUiMessage(ui::HandleOf(this), WM_CONSOLE_COMMAND, CONSOLE_CMD_VSEQ_CHANGED, stored);
        } else {
            outcome = MODIFY_ERROR;
        }
    }
    m_pVSRecDialog->CloseRecorder();
    if (outcome == CREATE_ERROR)
        ErrorBox(kCreateFailed);
    else if (outcome == MODIFY_ERROR)
        ErrorBox(kModifyFailed);
    else if (outcome == APPENDED || outcome == REPLACED)
        OpenVSeqEditor(stored);
    NotifyLevelEditor();
}

int CMainDialog::OpenVSeqEditor(int index)
{
    ShowObject* show = m_context.Show();
    if (show == nullptr || m_pack == nullptr)
        return ui::IDCANCEL;
    int result = ui::IDCANCEL;
    if (vseqEditorRunner) {
        result = vseqEditorRunner(index);
    } else {
        const VSeqEditorBoxes boxes{m_context.boxes.infoBox, m_context.boxes.errorBox};
        result = RunVSeqEditorDialog(this, *m_pack, *show, index, m_context.live, boxes, &Transport().Guard());
    }
    NotifyLevelEditor();
    return result;
}
