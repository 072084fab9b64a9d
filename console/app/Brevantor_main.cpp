// Brevantor, the console program: the application object with the console's parts wired in.
#include "console/app/BrevantorApp.h"
#include "console/app/StartupLibraries.h"
#include "console/app/records/StartupRecords.h"
#include "console/audio/AudioMeters.h"
#include "console/audio/StartupSounds.h"
#include "console/desktop/DesktopFrame.h"
#include "console/exitactions/ExitActions.h"
#include "console/keys/ConsoleKeyRouting.h"
#include "console/startdialog/ApplStartDialog.h"
#include "console/sysinit/SysInitDialog.h"
#include "platform/TextCodec.h"

namespace {

// The exit action with the folders the start-up read (the records keep Windows-1252 text).
void CarryOutExitAction(int32_t action)
{
    auto onDisk = [](const char* field, std::size_t size) {
        return platform::Cp1252ToUtf8(platform::FieldText(field, size));
    };
    const ExitActionFolders folders{
        onDisk(ApplicationEnvironment.installFolder, sizeof ApplicationEnvironment.installFolder),
        onDisk(SetupFoldersMain.webRedFolder, sizeof SetupFoldersMain.webRedFolder), std::string()};
    RunExitAction(action, folders);
}

// The console's keys ahead of every window: posted to the main dialog once it exists.
void RouteConsoleKeys(CBrevantorApp& app)
{
    InstallConsoleKeyRouting(app, [] { return static_cast<wxWindow*>(MainDialog); });
}

}  // namespace

int main(int argc, char** argv)
{
    StartupPartSet& parts = StartupParts();
    parts.runStartDialog = &RunApplStartDialog;
    parts.openAudioMeters = &OpenAudioMeters;
    parts.closeAudioMeters = &CloseAudioMeters;
    parts.loadStartupSounds = &LoadStartupSounds;
    parts.purgeSounds = &PurgeSounds;
    parts.runExitAction = &CarryOutExitAction;
    parts.installKeyRouting = &RouteConsoleKeys;
    // The system phases the desktop frame runs around the main dialog.
    InstallSystemPhases();
    return RunBrevantor(argc, argv);
}
