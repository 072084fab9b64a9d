// Tidyaway: the console's uninstaller (see TidyawayDlg.h). It runs as the install's owner; what only
// root may remove goes through brevantor-syshelper.
#include "maintenance/Tidyaway/TidyawayDlg.h"
#include "ui/UiApp.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int toolkitArgc = argc;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "Tidyaway: the window system cannot be reached (is DISPLAY set?)\n");
        return 255;
    }
    const int code = tidyaway::RunTidyaway();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
