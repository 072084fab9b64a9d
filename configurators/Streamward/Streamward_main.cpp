// Streamward: the sACN configurator (see StreamwardDlg.h). It runs with the rights of its caller.
#include "configurators/Streamward/StreamwardApp.h"

#include "ui/UiApp.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int toolkitArgc = argc;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "Streamward: the window system cannot be reached (is DISPLAY set?)\n");
        return 255;
    }
    const int code = streamward::CStreamwardApp().InitInstance();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
