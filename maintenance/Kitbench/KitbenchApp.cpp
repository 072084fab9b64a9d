/*
 * Runs the program between making and releasing the colour table; the inner block destroys the
 * dialog before the release, which a failed creation gets too.
 */
#include "maintenance/Kitbench/KitbenchApp.h"

#include "console/screen/ColorBrushTable.h"
#include "maintenance/Kitbench/KitbenchDlg.h"

namespace kitbench {

int CKitbenchApp::InitInstance(int argc, const char* const* argv)
{
    if (!CreateColorBrushes()) {
        TheColorBrushTable().Release();
        return 1;
    }
    {
        CKitbenchDlg dialog(PageFromArguments(argc, argv));
        if (dialog.Create(nullptr))
            dialog.RunModal();
    }
    TheColorBrushTable().Release();
    return 0;
}

}  // namespace kitbench
