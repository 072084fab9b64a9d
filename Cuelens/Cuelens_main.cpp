// Cuelens: the light-cue file viewer (see CuelensDlg.h). The whole command line is the file's path.
#include "Cuelens/CuelensApp.h"

#include "ui/UiApp.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int toolkitArgc = 1;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "Cuelens: the window system cannot be reached (is DISPLAY set?)\n");
        return 255;
    }
    const int code = cuelens::CCuelensApp().InitInstance(argc, argv);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
