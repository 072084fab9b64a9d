/*
 * Builds the virtual-sequence editor on the stack, fills in its guard, message boxes and the
 * owner's window handle, then creates its window and blocks in the modal loop.
 */
#include "console/maindialog/VSeqEditorRun.h"

#include "console/screen/VSeqEditorDialog.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

int RunVSeqEditorDialog(wxWindow* owner, const ui::ResourceSource& pack, ShowObject& show, int index,
                        const LiveOutputState* live, const VSeqEditorBoxes& boxes, PlaybackGuard* guard)
{
    CVSeqEditorDialog dialog(show, index, live);
    // Set before CreateFromTemplate, so the dialog has them from its creation on.
    dialog.playbackGuard = guard;
    dialog.infoBox = boxes.infoBox;
    dialog.errorBox = boxes.errorBox;
    dialog.changeNoticeWindow = ui::HandleOf(owner);
    if (!dialog.CreateFromTemplate(owner, pack, facepack::IDD_VSEQ_EDITOR))
        return ui::IDCANCEL;
    return dialog.RunModal();
}
