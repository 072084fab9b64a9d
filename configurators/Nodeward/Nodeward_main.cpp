// Nodeward: the Art-Net configurator (see NodewardDlg.h). It runs as the user; the adapter changes
// go through NetworkManager or, for an adapter it does not manage, brevantor-syshelper.
#include "configurators/Nodeward/NodewardApp.h"

#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int toolkitArgc = argc;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "Nodeward: the window system cannot be reached (is DISPLAY set?)\n");
        return 255;
    }
    const int code = nodeward::CNodewardApp().InitInstance();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
