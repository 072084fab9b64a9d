// Kitbench: the tools program (see KitbenchDlg.h). It runs with the rights of its caller.
#include "maintenance/Kitbench/KitbenchApp.h"
#include "ui/UiApp.h"

#include <wx/init.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    // The page comes from the command line as the console passes it, before the toolkit reads it.
    const std::vector<const char*> arguments(argv, argv + argc + 1);
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    // The toolkit gets the program's name alone: it would refuse the page argument ("/3") as an
    // option of its own and end the program before any window.
    int toolkitArgc = argc > 0 ? 1 : 0;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "Kitbench: the window system cannot be reached (is DISPLAY set?)\n");
        return 255;
    }
    const int code = kitbench::CKitbenchApp().InitInstance(argc, arguments.data());
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}
