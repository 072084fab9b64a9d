#pragma once
// What the main dialog's own files share (not for the rest of the console): the start-up's
// hand-over as the dialog opening takes it, and the small helpers of its handler groups.
#include "console/maindialog/MainDialog.h"
#include "console/records/LiveOutputState.h"

#include <wx/utils.h>

#include <cstdint>

const MainDialogCore& HandedOverCore();
const MainDialogBoxes& HandedOverBoxes();

// BREVANTOR_TEST_MODE=1: the dialog prints what the tests read from outside.
bool MainDialogTestMode();

// GO, BACK, a held fade and the manual crossfade move levels under the windows that would change
// them: those refuse while a transfer runs.
inline bool TransferRunning(int32_t state)
{
    return state == TRANSPORT_GO || state == TRANSPORT_BACK || state == TRANSPORT_MANUAL_XF ||
           (state & TRANSPORT_PAUSED) != 0;
}

// A popup menu of entries right-aligned at the bottom edge of button (the prompts' menu when tests
// put one); the command chosen (0: none, or a grey entry).
int ChooseFromPopup(wxWindow* host, wxWindow* button, const std::vector<ShowMenuEntry>& entries);

inline ConsoleWindow AsConsoleWindow(ui::WindowHandle handle)
{
    return reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(handle));
}

// The wait cursor of a file operation (one already up is left to its owner).
class FileWaitCursor {
public:
    FileWaitCursor() : m_mine(!wxIsBusy())
    {
        if (m_mine)
            wxBeginBusyCursor();
    }
    ~FileWaitCursor()
    {
        if (m_mine)
            wxEndBusyCursor();
    }
    FileWaitCursor(const FileWaitCursor&) = delete;
    FileWaitCursor& operator=(const FileWaitCursor&) = delete;

private:
    bool m_mine;
};
