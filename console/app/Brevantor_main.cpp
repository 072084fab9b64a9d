// Brevantor, the console program: the application object with the console's parts wired in.
#include "console/app/BrevantorApp.h"
#include "console/app/ConsoleCore.h"
#include "console/app/ScreenResourcePack.h"
#include "console/app/StartupLibraries.h"
#include "console/app/records/StartupRecords.h"
#include "console/audio/AudioMeters.h"
#include "console/audio/StartupSounds.h"
#include "console/records/ShowObject.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/exitactions/ExitActions.h"
#include "console/keys/ConsoleKeyRouting.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogTapTempo.h"
#include "console/maindialog/MainDialogTransfer.h"
#include "console/maindialog/SystemFilesBackup.h"
#include "console/prompts/TransportQuestions.h"
#include "console/setup/NetworkServiceLink.h"
#include "console/showfile/SetupFolders.h"
#include "console/startdialog/ApplStartDialog.h"
#include "console/sysinit/ApplicationEnvironment.h"
#include "console/sysinit/ProgramSetup.h"
#include "console/sysinit/SysInitDialog.h"
#include "console/views/submasters/SubMastersModule.h"
#include "platform/TextCodec.h"
#include "toolshared/InterfaceSettings.h"
#include "ui/UiThread.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// The folders the start-up read (the records keep Windows-1252 text).
ExitActionFolders ExitFolders(const StartupRecords& records)
{
    auto onDisk = [](const char* field, std::size_t size) {
        return platform::Cp1252ToUtf8(platform::FieldText(field, size));
    };
    return {onDisk(records.ApplicationEnvironment.installFolder, sizeof records.ApplicationEnvironment.installFolder),
            onDisk(ConsoleSetupFolders().SetupFoldersMain.webRedFolder,
                   sizeof ConsoleSetupFolders().SetupFoldersMain.webRedFolder),
            std::string()};
}

void CarryOutExitAction(const StartupRecords& records, int32_t action)
{
    RunExitAction(action, ExitFolders(records));
}

// The start dialog asks before it ends on an exit action: the application object's records
// hold the install folder the programs are looked for in.
std::string MissingExitProgram(int32_t action)
{
    auto* app = dynamic_cast<CBrevantorApp*>(wxTheApp);
    if (app == nullptr)
        return std::string();
    return ExitActionMissingProgram(action, ExitFolders(app->Records()));
}

// The console's keys ahead of every window: posted to the main dialog once it exists.
void RouteConsoleKeys(CBrevantorApp& app)
{
    InstallConsoleKeyRouting(app, [] { return static_cast<wxWindow*>(DesktopMainDialog()); });
}

// The main dialog's console core: made before the dialog, let go after it (UI thread only).
std::unique_ptr<ConsoleCore> g_core;
// Panelkit's network service as the dialog calls it (null handle: not found).
void* g_panelkit = nullptr;
NetworkServiceCalls g_networkCalls;
// The network service's calls from the Panelkit the start-up loaded (found again by its path).
const NetworkServiceCalls* BindNetworkService(const ApplicationEnvironmentRecord& environment)
{
    const std::string library =
        platform::Cp1252ToUtf8(platform::FieldText(environment.installFolder, sizeof environment.installFolder)) + "/" +
        PANELKIT_LIBRARY_FILE;
    if (g_panelkit == nullptr)
        g_panelkit = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    std::string error;
    if (g_panelkit == nullptr || !BindNetworkServiceCalls(g_panelkit, g_networkCalls, &error)) {
        std::fprintf(stderr, "Brevantor: no network service in %s %s\n", library.c_str(), error.c_str());
        g_networkCalls = {};
        return nullptr;
    }
    return &g_networkCalls;
}

// The console core on the start-up's records, handed to the main dialog with the folders, the
// libraries and the show the dialog opens; the frame makes the dialog from then on.
bool PrepareMainDialog(const StartupRecords& records, const DesktopValues& desktop)
{
    if (records.GlobalConsoleStore == nullptr || records.GlobalLiveOutputState == nullptr)
        return false;
    const NetworkServiceCalls* network = BindNetworkService(records.ApplicationEnvironment);
    SetOscSendCalls(network);
    WorkerServices services;
    services.readAudioPeak = &ReadAudioPeak;
    // The meter hands its readings to the main dialog, which moves the strips on its own thread.
    services.context = &MainConsoleContext();
    services.applyAudioLevelToSubmasters = &PostMeterLevel;
    services.stepSoundToLightStrips = &PostMeterStripStep;
    // The level the start-up applied to the process (its step 17 checked it).
    if (records.ApplicationEnvironment.priorityLevel >= 0 &&
        records.ApplicationEnvironment.priorityLevel < PRIORITY_LEVELS)
        services.priorities = WorkerPrioritiesAt(records.ApplicationEnvironment.priorityLevel);
    if (network != nullptr)
        services.sendOscPacket = &SendOscPacketToNetwork;
    const std::string version = platform::FieldText(desktop.ProgramVersionText, sizeof desktop.ProgramVersionText);
    g_core = std::make_unique<ConsoleCore>(*records.GlobalConsoleStore, *records.GlobalLiveOutputState,
                                           GlobalShowTableAreas(), version, services);
    g_core->HandFramesToEngine();
    TransportServices& transport = g_core->Transport().Services();
    ConnectTransportQuestions(transport);
    SetCueSoundSetup(&SystemInit().ProgramSetup);
    transport.playCueSound = &PlayCueSound;

    MainDialogCore core{records.GlobalConsoleStore, records.GlobalLiveOutputState,
                        &g_core->Transport(),       &g_core->Clock(),
                        &g_core->Workers(),         &g_core->ApproachClock()};
    core.libraryBlock = GlobalShowTableAreas().deviceTemplates;
    core.libraryFolder = ShowOsPath(ConsoleSetupFolders().SetupFoldersMain.genericFolder);
    core.versionText = version;
    core.networkFolder = ShowOsPath(ConsoleSetupFolders().SetupFoldersMain.applDataFolder);
    core.networkCalls = network;
    core.midiLink = MidiEngineStarted() ? &ConsoleMidiEngine() : nullptr;
    core.programSetup = &SystemInit().ProgramSetup;
    core.screen = {&ScreenPack(), records.DialogIdTable, records.ConsoleScreenSizeClass};
    core.areas = &GlobalShowTableAreas();
    core.audioMeterFlags = records.AudioMeterFlags;
    SetMainDialogCore(core);

    std::string error;
    const std::optional<std::string> settings = ResolveSettingsFolder(error);
    SetSystemFileFolders(
        {settings.value_or(std::string()), ShowOsPath(ConsoleSetupFolders().SetupFoldersMain.genericFolder),
         platform::Cp1252ToUtf8(platform::FieldText(records.SystemBackupFolder, sizeof records.SystemBackupFolder))});
    InstallMainDialog();
    return true;
}

// The dialog (when the frame's shutdown has not taken it already, or only asked for it while a
// wait pumped messages) stops its threads before the core it runs on goes.
void ReleaseMainDialog()
{
    if (CMainDialog* dialog = ConsoleMainDialog()) {
        if (DesktopFrame != nullptr && DesktopFrame->MainDialog == dialog) {
            MainDialogHandle.store(ui::kNoWindow);
            DesktopFrame->MainDialog = nullptr;
        }
        ui::DestroyWindow(dialog);
    }
    for (int i = 0; i < 200 && ConsoleMainDialog() != nullptr; ++i)
        ui::PumpEvents(10);
    // A dialog that would not go keeps its core: its threads may still read it.
    if (ConsoleMainDialog() != nullptr) {
        std::fprintf(stderr, "Brevantor: the main dialog did not end\n");
        static_cast<void>(g_core.release());
    }
    SetMainDialogCore({});
    SetSystemFileFolders({});
    SetOscSendCalls(nullptr);
    SetCueSoundSetup(nullptr);
    g_core.reset();
    if (g_panelkit != nullptr) {
        dlclose(g_panelkit);
        g_panelkit = nullptr;
    }
}

// The console takes no options of its own: a word on its command line is refused with a message.
// In the test mode "--transfer-dialog" opens the network show transfer dialog after the start-up.
bool ReadOptions(int argc, char** argv)
{
    if (argc <= 1)
        return true;
    const char* mode = std::getenv("BREVANTOR_TEST_MODE");
    if (argc == 2 && mode != nullptr && std::strcmp(mode, "1") == 0 && std::strcmp(argv[1], "--transfer-dialog") == 0) {
        SetTransferDialogAtStart(true);
        return true;
    }
    std::fprintf(stderr, "usage: Brevantor\n");
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!ReadOptions(argc, argv))
        return 2;
    StartupPartSet& parts = StartupParts();
    parts.runStartDialog = &RunApplStartDialog;
    SetExitActionProgramCheck(&MissingExitProgram);
    parts.openAudioMeters = &OpenAudioMeters;
    parts.closeAudioMeters = &CloseAudioMeters;
    parts.loadStartupSounds = &LoadStartupSounds;
    parts.purgeSounds = &PurgeSounds;
    parts.runExitAction = &CarryOutExitAction;
    parts.installKeyRouting = &RouteConsoleKeys;
    parts.prepareMainDialog = &PrepareMainDialog;
    parts.releaseMainDialog = &ReleaseMainDialog;
    // The system phases the desktop frame runs around the main dialog.
    InstallSystemPhases();
    return RunBrevantor(argc, argv);
}
