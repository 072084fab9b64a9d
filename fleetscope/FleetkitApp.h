#pragma once
// Fleetscope's application object: the image handlers, the one frame with its icon, and the exit.
#include "ui/UiApp.h"

namespace fleetscope {

class MainFrame;

class FleetkitApp : public ui::UiApp {
public:
    bool OnInit() override;
    int OnExit() override;
    // The command line is the program's own ("-single"), not the toolkit's options.
    void OnInitCmdLine(wxCmdLineParser& parser) override;

    MainFrame* mainFrame = nullptr;
};

}  // namespace fleetscope
