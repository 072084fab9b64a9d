// Plugprobe: the USB-DMX devices tool (see PlugprobeMain.h). It runs as the user; the udev rule it
// may install goes through brevantor-syshelper.
#include "configurators/Plugprobe/PlugprobeMain.h"

#include "ui/UiApp.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int toolkitArgc = argc;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "Plugprobe: the window system cannot be reached (is DISPLAY set?)\n");
        return 1;
    }
    const int code = plugprobe::PlugprobeMain(plugprobe::MachineSetting());
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
