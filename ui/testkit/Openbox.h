#pragma once
// Openbox on the test's display while the object lives: minimising, restoring and the title bar's
// close need a window manager. Test-only.
#include "platform/testsupport/ShellOutput.h"
#include "ui/WindowHandle.h"

#include <wx/window.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ui::testing {

class Openbox {
public:
    Openbox()
    {
        // An earlier test's openbox leaves its mark on the root window.
        std::system("xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null");
        char program[] = "/usr/bin/openbox";
        char flag[] = "--sm-disable";
        char* argv[] = {program, flag, nullptr};
        if (posix_spawn(&m_pid, program, nullptr, nullptr, argv, environ) != 0)
            m_pid = -1;
    }
    ~Openbox()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    bool Started() const { return m_pid > 0; }
    // The window manager has taken the display.
    static bool Running()
    {
        return platform::testing::ShellOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
               std::string::npos;
    }

private:
    pid_t m_pid = -1;
};

// The window manager's state of a window, as xprop prints it ("Normal", "Iconic").
inline std::string WindowManagerState(wxWindow& window)
{
    return platform::testing::ShellOutput("xprop -id " + std::to_string(ui::NativeWindowId(&window)) +
                                          " WM_STATE 2>/dev/null");
}

}  // namespace ui::testing
