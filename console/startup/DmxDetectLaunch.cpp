/*
 * Finds the connected DMX interface by running a separate detection program and turns its exit
 * code into what the splash does next. DetectDmxInterface loops: it pauses, looks up the install
 * folder, passes the start block through shared memory, waits for the program, and on a bad result
 * asks the operator whether to try again. SplashOutcomeOf then maps the final code, so the two
 * must agree on the result codes.
 */
#include "console/startup/DmxDetectLaunch.h"

#include <cstring>

#include "console/core/DmxInitFile.h"
#include "platform/RegistryRoutines.h"
#include "console/startup/DmxDevRescanDialog.h"
#include "engines/common/contract/DetectProcInitBlock.h"
#include "engines/common/contract/DetectResult.h"
#include "engines/common/contract/DmxRecords.h"
#include "platform/Process.h"
#include "platform/PumpedWait.h"
#include "platform/SharedMemory.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

namespace {

constexpr const char* MACHINE_KEY_PATH = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
constexpr int RESCAN_PAUSE_MS = 750;

}  // namespace

std::optional<std::string> InstallFolder()
{
    // One more than the longest path, for the terminator. An empty value counts as missing.
    char folder[CONSOLE_PATH_MAX_CHARS + 1] = {};
    if (!ReadRegistryString(MACHINE_KEY_PATH, "InstallDirectory", folder, sizeof folder) || !folder[0])
        return std::nullopt;
    return std::string(folder);
}

int DetectDmxInterface(wxWindow* owner, const StartupScreen& screen)
{
    for (;;) {
        // Comes before every round, the first included, and keeps handling events so that the
        // windows stay alive.
        platform::WaitPumping(RESCAN_PAUSE_MS);
        const std::optional<std::string> install = InstallFolder();
        if (!install)
            return DETECT_NOT_RUN;
        const std::string program = *install + "/" + DETECT_PROGRAM_NAME;
        // The limit is on the whole path: the slash and "Linkscout" take 10 characters, so the
        // folder may have at most the limit less 10.
        if (program.size() > CONSOLE_PATH_MAX_CHARS)
            return DETECT_NOT_RUN;
        int exitCode = platform::PROCESS_STILL_ACTIVE;
        {
            // Must exist before the program starts, since the program finds it by name; each round
            // makes a new one.
            platform::SharedMemory block;
            if (!block.Create(DETECT_PROC_INIT_BLOCK_NAME, DETECT_PROC_INIT_BLOCK_SIZE))
                return DETECT_NOT_RUN;
            DetectProcInitBlock start{};
            start.ownerWindow = owner ? ui::NativeWindowId(owner) : 0;
            start.screenSizeClass = screen.screenSizeClass;
            std::memcpy(block.Data(), &start, DETECT_PROC_INIT_READ_SIZE);
            // The block goes with this scope, once the process has ended.
            if (!platform::RunHiddenProcess({program}, DETECT_TIME_LIMIT_MS, exitCode))
                return DETECT_NOT_RUN;
        }
        // Any other code ends the loop as it is, even one not known here; SplashOutcomeOf treats
        // such a code like the virtual interface.
        if (exitCode != DETECT_RESULT_FAILED && exitCode != DETECT_RESULT_SEVERAL &&
            exitCode != DETECT_RESULT_UNSUPPORTED)
            return exitCode;
        CDmxDevRescanDialog rescan(exitCode);
        // When the question cannot be shown, the result stands as if the operator had declined.
        if (!screen.pack || !screen.dialogIds ||
            !rescan.CreateFromTemplate(owner, *screen.pack, screen.dialogIds[CDmxDevRescanDialog::TEMPLATE_ENTRY]))
            return exitCode;
        // Only IDOK leads to another round. Cancel hands back the last bad code, not
        // DETECT_NOT_RUN, so the splash can still tell several interfaces from an unsupported one.
        if (rescan.RunModal() != ui::IDOK)
            return exitCode;
    }
}

SplashOutcome SplashOutcomeOf(int detectResult)
{
    switch (detectResult) {
    case DETECT_RESULT_FAILED:
    // A detection that never ran ends like one that failed: kind 0 without a type.
    case DETECT_NOT_RUN:
        return {0, SPLASH_NO_TYPE};
    case DETECT_RESULT_SEVERAL:
        return {2, SPLASH_NO_TYPE};
    case DETECT_RESULT_VIRTUAL:
        return {0, DMX_INTERFACE_VIRTUAL};
    case DETECT_RESULT_OPEN_DMX:
        return {1, DMX_INTERFACE_OPEN_DMX};
    case DETECT_RESULT_DMX_USB_PRO:
        return {1, DMX_INTERFACE_DMX_USB_PRO};
    case DETECT_RESULT_ARTNET:
        return {1, DMX_INTERFACE_ARTNET};
    case DETECT_RESULT_PRO_CABLE:
        return {1, DMX_INTERFACE_PRO_CABLE};
    case DETECT_RESULT_SACN:
        return {1, DMX_INTERFACE_SACN};
    case DETECT_RESULT_UNSUPPORTED:
        return {1, SPLASH_NO_TYPE};
    default:
        return {0, DMX_INTERFACE_VIRTUAL};
    }
}
