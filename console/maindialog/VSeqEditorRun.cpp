#include "console/maindialog/VSeqEditorRun.h"

#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"

#if __has_include("console/screen/VSeqEditorDialog.h")
#include "console/screen/VSeqEditorDialog.h"
#define BREVANTOR_HAS_VSEQ_EDITOR 1
#endif

int RunVSeqEditorDialog(wxWindow* owner, const ui::ResourceSource& pack, ShowObject& show, int index)
{
#ifdef BREVANTOR_HAS_VSEQ_EDITOR
    CVSeqEditorDialog dialog(show, index);
    if (!dialog.CreateFromTemplate(owner, pack, facepack::IDD_VSEQ_EDITOR))
        return ui::IDCANCEL;
    return dialog.RunModal();
#else
    (void)owner;
    (void)pack;
    (void)show;
    (void)index;
    return ui::IDCANCEL;
#endif
}
