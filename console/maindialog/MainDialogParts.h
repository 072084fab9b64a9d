#pragma once
// What the main dialog's own files share (not for the rest of the console): the start-up's
// hand-over as the dialog opening takes it, and the small helpers of its handler groups.
#include "console/maindialog/MainDialog.h"

#include <cstdint>

const MainDialogCore& HandedOverCore();
const MainDialogBoxes& HandedOverBoxes();

// BREVANTOR_TEST_MODE=1: the dialog prints what the tests read from outside.
bool MainDialogTestMode();

inline ConsoleWindow AsConsoleWindow(ui::WindowHandle handle)
{
    return reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(handle));
}
