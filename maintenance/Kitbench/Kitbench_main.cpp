// Kitbench: the tools program (see KitbenchDlg.h). It runs with the rights of its caller.
#include "maintenance/Kitbench/KitbenchDlg.h"
#include "ui/UiApp.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    // The page comes from the command line as the console passes it, before the toolkit reads it.
    const kitbench::ToolPage page = kitbench::PageFromArguments(argc, argv);
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int toolkitArgc = argc;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "Kitbench: the window system cannot be reached (is DISPLAY set?)\n");
        return 255;
    }
    {
        kitbench::CKitbenchDlg dialog(page);
        if (dialog.Create(nullptr))
            dialog.RunModal();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
