#pragma once
// The channel grid of the grid benchmarks: the toolkit started, a frame with the grid's placeholder
// (room for a baseline window beside it), the channel layouts of that size and the grid laid over
// the placeholder with a recording owner.
#include "console/screen/ChannelView.h"
#include "console/screen/testsupport/RecordingGridOwner.h"

#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/frame.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

class GridBenchWindow {
public:
    static constexpr int kWidth = 640, kHeight = 400;

    // False (with the reason printed) when there is no display or the grid cannot be made.
    bool Start(int argc, char** argv, const char* name, int frameWidth)
    {
        if (!std::getenv("DISPLAY")) {
            std::printf("# %s: no display (run under Xvfb)\n", name);
            return false;
        }
        ui::UiApp::PrepareEnvironment();
        wxApp::SetInstance(new ui::UiApp());
        if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
            return false;
        m_started = true;
        RegisterViewWindowClasses();
        frame = new wxFrame(nullptr, wxID_ANY, "grid", wxPoint(0, 0), wxSize(frameWidth, kHeight + 60));
        new wxWindow(frame, facepack::IDC_MAIN_CHANNEL_GRID, wxPoint(0, 0), wxSize(kWidth, kHeight));
        ApplyCellRectTemplate(CellTemplateKind::Channel, CellRect{0, 0, kWidth - 2, kHeight - 2}, 8, 16,
                              TheCellLayouts());
        frame->Show();
        grid = new CQZNXChannelView();
        if (!grid->CreateOverPlaceholder(frame, facepack::IDC_MAIN_CHANNEL_GRID, owner)) {
            std::printf("# %s: the grid could not be made\n", name);
            return false;
        }
        ui::PumpEvents(300);
        return true;
    }
    ~GridBenchWindow()
    {
        if (!m_started)
            return;
        if (frame)
            frame->Destroy();
        ui::PumpEvents(20);
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

    screentest::RecordingGridOwner owner;
    wxFrame* frame = nullptr;
    CQZNXChannelView* grid = nullptr;

private:
    bool m_started = false;
};

}  // namespace bench
