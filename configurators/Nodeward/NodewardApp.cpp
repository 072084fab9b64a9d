/*
 * Brings Nodeward up and down: it makes the shared brushes, checks that there is a help page,
 * seeds rand(), runs the main dialog and releases the brushes on either way out.
 */
#include "configurators/Nodeward/NodewardApp.h"

#include "configurators/Nodeward/NodewardDlg.h"
#include "configurators/Nodeward/NodewardResources.h"
#include "console/screen/ColorBrushTable.h"
#include "toolshared/dialogs/ToolDialogResources.h"
#include "toolshared/dialogs/ZorqMessageBox.h"

#include <wx/gdicmn.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>

namespace nodeward {

void SeedRandomGenerator()
{
    const auto ticks =
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch() / std::chrono::milliseconds(1));
    const wxPoint pointer = wxGetMousePosition();
    // The + 1 keeps a pointer at row or column 0 from turning the whole seed into 0.
    std::srand(ticks * static_cast<unsigned>(pointer.y + 1) * static_cast<unsigned>(pointer.x + 1));
    const int r = std::rand();
    for (int i = 0; i < r % 240 + 16; ++i)
        std::rand();
}

int CNodewardApp::InitInstance()
{
    if (!CreateColorBrushes() || HelpPagePath().empty()) {
        tooldialogs::ReportToolLine("box", "error", NODEWARD_START_ERROR_TEXT);
        wxMessageBox(wxString::FromUTF8(NODEWARD_START_ERROR_TEXT), tooldialogs::ZORQ_CAPTION, wxOK | wxICON_ERROR);
        // The brushes may already exist when only the help page is missing.
        TheColorBrushTable().Release();
        return 1;
    }
    SeedRandomGenerator();
    {
        // The block destroys the dialog before the brushes are released.
        CNodewardDlg dialog;
        if (dialog.Create(nullptr))
            dialog.RunModal();
    }
    TheColorBrushTable().Release();
    return 0;
}

}  // namespace nodeward
