#pragma once
// The end of a run that opened the desktop frame and its main dialog on this thread (the main
// dialog's tests, the benchmarks that host it).
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "ui/UiThread.h"

namespace maindialog::test {

// Destroys the main dialog, its handle cleared first so that nothing is sent to it any more, then
// the desktop frame. False when no frame was open.
inline bool DestroyDesktop()
{
    if (DesktopFrame == nullptr)
        return false;
    if (ui::TemplatePage* page = DesktopFrame->MainDialog) {
        DesktopFrame->MainDialog = nullptr;
        MainDialogHandle.store(ui::kNoWindow);
        ui::DestroyWindow(page);
    }
    DesktopFrame->Destroy();
    return true;
}

}  // namespace maindialog::test
