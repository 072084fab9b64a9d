#include "fleetscope/FleetkitApp.h"

#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/icon.h>
#include <wx/image.h>

#include <string>
#include <vector>

#include "fleetscope/MainFrame.h"

namespace fleetscope {

namespace {

// The program's own "sample" icon: a node, four ports and its link.
const char* const SAMPLE_XPM[] = {
    "16 16 3 1",        "  c None",         ". c #0000FF",      "o c #FFFFFF",      "                ",
    "  ............  ", "  .oooooooooo.  ", "  .o.o.o.o.oo.  ", "  .oooooooooo.  ", "  .oooooooooo.  ",
    "  ............  ", "       ..       ", "       ..       ", "       ..       ", "  ............  ",
    "  .          .  ", "  .          .  ", " ...        ... ", " ...        ... ", "                ",
};

// The window layer's start may have registered them all already.
template <typename Handler> void AddImageHandler(wxBitmapType type)
{
    if (!wxImage::FindHandler(type))
        wxImage::AddHandler(new Handler);
}

}  // namespace

bool FleetkitApp::OnInit()
{
    if (!ui::UiApp::OnInit())
        return false;
    AddImageHandler<wxXPMHandler>(wxBITMAP_TYPE_XPM);
    AddImageHandler<wxPNGHandler>(wxBITMAP_TYPE_PNG);
    AddImageHandler<wxJPEGHandler>(wxBITMAP_TYPE_JPEG);
    AddImageHandler<wxGIFHandler>(wxBITMAP_TYPE_GIF);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i].utf8_str());
    mainFrame = new MainFrame(arguments);
    if (mainFrame->Ended()) {
        // The frame closed itself (no socket, or no interface chosen): its destruction, the last
        // window's, ends the program.
        mainFrame = nullptr;
        return true;
    }
    mainFrame->Show();
    mainFrame->SetIcon(wxIcon(SAMPLE_XPM));
    return true;
}

void FleetkitApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    wxApp::OnInitCmdLine(parser);
    parser.SetCmdLine(wxString());
}

int FleetkitApp::OnExit()
{
    delete wxConfigBase::Set(nullptr);
    return 0;
}

}  // namespace fleetscope
