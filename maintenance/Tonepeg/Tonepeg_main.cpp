// Tonepeg: the MIDI note chart (see TonepegDlg.h). It runs with the rights of its caller.
#include "maintenance/Tonepeg/TonepegDlg.h"
#include "ui/UiApp.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int toolkitArgc = argc;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "Tonepeg: the window system cannot be reached (is DISPLAY set?)\n");
        return 255;
    }
    {
        tonepeg::CTonepegDlg dialog;
        if (dialog.Create(nullptr))
            dialog.RunModal();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
