// The quit: the quit dialog and the steps that make the console ready to end.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

int CMainDialog::Quit(int ask)
{
    (void)ask;
    // Agreed once; the quit dialog and the quit's saves come with the quit group.
    int32_t none = 0;
    if (!m_context.QuitPosted.compare_exchange_strong(none, 1))
        return 0;
    SaveSystemFilesAtQuit();
    return 1;
}
