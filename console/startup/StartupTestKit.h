#pragma once
// What the tests of the start-up and DMX windows share: one runtime folder for the whole test
// program (the platform settles it once per process, and the engines the tests start must find the
// same one), and a real click through the X server.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/uiaction.h>
#include <wx/window.h>

namespace startuptest {

inline const std::string& ProcessRuntimeFolder()
{
    static const std::string& folder = *[] {
        char pattern[] = "/tmp/brv-splash-run-XXXXXX";
        auto* made = new std::string(mkdtemp(pattern) ? pattern : "");
        if (!made->empty())
            std::atexit([] {
                std::error_code error;
                std::filesystem::remove_all(ProcessRuntimeFolder(), error);
            });
        return made;
    }();
    return folder;
}

// A real click at the middle of a control.
inline void Click(wxWindow* control)
{
    const wxRect r = control->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    sim.MouseClick();
}

}  // namespace startuptest
