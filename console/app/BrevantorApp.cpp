#include "console/app/BrevantorApp.h"

#include "console/app/ScreenResourcePack.h"
#include "console/app/StartupBoxes.h"
#include "console/app/StartupLibraries.h"
#include "console/app/records/StartupRecords.h"
#include "console/core/EngineLink.h"
#include "platform/RegistryRoutines.h"
#include "console/core/StartupAbort.h"
#include "console/core/UiWait.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/prompts/PanelkitLink.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "console/screen/QZNXView.h"
#include "console/screen/UiImageTable.h"
#include "console/setup/MidiConsoleEndpoint.h"
#include "console/startup/SplashDialog.h"
#include "console/startup/StartupContext.h"
#include "engines/common/contract/EngineObjectName.h"
#include "engines/common/contract/EngineSharedBlock.h"
#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/display.h>
#include <wx/utils.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

bool IsFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The install folder as the file system names it (the store keeps Windows-1252 text).
std::string InstallFolderText()
{
    char folder[APP_PATH_SIZE] = {};
    if (ReadRegistryString(MACHINE_KEY_PATH_APP, "InstallDirectory", folder, sizeof folder) != 1)
        return {};
    return platform::Cp1252ToUtf8(folder);
}

// Step 1: the program's library in the install folder, the user's setup file, UserSetup set.
bool InstallationPresent()
{
    const std::string install = InstallFolderText();
    if (install.empty() || !IsFile(install + "/" + PANELKIT_LIBRARY_FILE))
        return false;
    char userMain[APP_PATH_SIZE] = {};
    if (ReadRegistryString(USER_KEY_PATH_APP, "UserMainFolder", userMain, sizeof userMain) != 1)
        return false;
    if (!IsFile(platform::Cp1252ToUtf8(userMain) + "/Setup/UserSetup.bin"))
        return false;
    return UserSetupValueSet();
}

// Step 13: the user key, the machine key, and UserSetup of any type.
bool RegistryStillComplete()
{
    std::string userKey;
    std::string machineKey;
    const auto userHive = SplitRegistryPath(USER_KEY_PATH_APP, userKey);
    const auto machineHive = SplitRegistryPath(MACHINE_KEY_PATH_APP, machineKey);
    if (!userHive || !machineHive || !platform::RegistryStore::KeyExists(*userHive, userKey) ||
        !platform::RegistryStore::KeyExists(*machineHive, machineKey))
        return false;
    platform::RegValue value;
    return platform::RegistryStore::ReadValue(*userHive, userKey, "UserSetup", value) == platform::RegResult::Ok;
}

// A Panelkit error box with a UTF-8 text.
void ErrorBox(const char* utf8)
{
    PanelkitErrorBox(platform::Utf8ToCp1252(utf8).c_str());
}

// Step 17: the process and the user-interface thread at the nice values of the level's row. A
// process started at a lower priority than the row asks (by its caller's nice) keeps it: raising
// it needs a right the console does not ask for.
bool ApplyPriority(int level)
{
    const int processNice = NiceOfPriorityClass(ProcessPriorityTable[level][0]);
    const int threadNice = processNice + NiceOfThreadPriority(ProcessPriorityTable[level][1]);
    auto set = [](int which, id_t who, int nice) {
        errno = 0;
        const int now = getpriority(which, who);
        if (now == -1 && errno != 0)
            return false;
        if (setpriority(which, who, nice) == 0)
            return true;
        return (errno == EACCES || errno == EPERM) && now > nice;
    };
    return set(PRIO_PROCESS, 0, processNice) && set(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), threadNice);
}

// Step 14: the primary display's size and depth.
bool DisplayLargeEnough(bool& readable)
{
    readable = wxDisplay::GetCount() > 0;
    if (!readable)
        return false;
    const wxRect geometry = wxDisplay(0u).GetGeometry();
    return wxDisplayDepth() >= 24 && geometry.width >= 1200 && geometry.height >= 768;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CApplExitDialog::CApplExitDialog(const char* versionText) : m_versionText(versionText)
{
    Bind(wxEVT_DESTROY, &CApplExitDialog::OnDestroy, this);
}

std::string CApplExitDialog::TitleText() const
{
    return std::string(PRODUCT_NAME) + "    -    v " + m_versionText;
}

bool CApplExitDialog::OnInitDialog()
{
    const bool ok = TemplateDialog::OnInitDialog();
    SetConsoleKeysEnabled(false);
    SetTitle(wxString::FromUTF8(platform::Cp1252ToUtf8(TitleText())));
    // The window says what is ending while it stands there, its caption's text inside it too.
    if (wxWindow* version = Control(facepack::IDC_EXIT_VERSION))
        version->SetLabel(wxString::FromUTF8(platform::Cp1252ToUtf8(TitleText())));
    return ok;
}

bool CApplExitDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}

void CApplExitDialog::OnDestroy(wxWindowDestroyEvent& event)
{
    event.Skip();
    if (event.GetEventObject() != this)
        return;
    SetConsoleKeysEnabled(false);
}

// ---------------------------------------------------------------------------------------------

bool CBrevantorApp::Fail(int32_t code)
{
    ConsoleEnd().ConsoleErrorCode.store(code);
    return false;
}

bool CBrevantorApp::FailAndShut(int32_t code)
{
    ConsoleEnd().ConsoleErrorCode.store(code);
    if (DesktopFrame != nullptr)
        DesktopFrame->Shutdown();
    return false;
}

void CBrevantorApp::OnShowTransferResult(uint64_t wParam, uint64_t lParam)
{
    const ui::WindowHandle main = MainDialogHandle.load();
    if (main != ui::kNoWindow)
        ui::PostUiMessage(main, WM_SHOW_TRANSFER_RESULT, wParam, static_cast<int64_t>(lParam));
}

bool CBrevantorApp::InitInstance()
{
    ConsoleEnd().ConsoleErrorCode.store(0);
    OpenConsoleEndpoint();
    return CheckInstallation() && TakeInstanceLock() && CreateWaitTimer() && CountMidiDevices() &&
           LoadScreenResources() && OpenAudioMeters() && BuildLookAndEnvironment() && EndStaleEngine() &&
           RunStartDialog() && CheckStoreAndDisplay() && LoadPicturesAndSounds() && ApplyPriorities() &&
           CreateDesktop() && InitialiseSystemLibrary() && RunSplash() && AllocateGlobalRecords() &&
           RunSystemInitialisation() && CreateConsoleDialog();
}

void CBrevantorApp::OpenConsoleEndpoint()
{
    // The thread's port: the companions (MIDI engine, show transfer) reach the console through it.
    ConsoleEndpoint().SetShowTransferResultHandler(&CBrevantorApp::OnShowTransferResult);
    // In the test mode a test stands in for the openers still to come (the Misc page's stopwatch):
    // its console commands go to the main dialog as theirs will.
    const char* testMode = std::getenv("BREVANTOR_TEST_MODE");
    if (testMode != nullptr && std::strcmp(testMode, "1") == 0)
        ConsoleEndpoint().SetConsoleCommandHandler([](uint64_t subCode, uint64_t lParam) {
            if (const ui::WindowHandle main = MainDialogHandle.load(); main != ui::kNoWindow)
                ui::PostUiMessage(main, WM_CONSOLE_COMMAND, subCode, static_cast<int64_t>(lParam));
        });
    ConsoleEndpoint().Open();
}

bool CBrevantorApp::CheckInstallation()
{
    if (InstallationPresent())
        return true;
    ShowPlainBox(TEXT_NOT_INSTALLED, MB_SYSTEMMODAL | MB_ICONERROR);
    return Fail(STARTUP_NOT_INSTALLED);
}

// One console at a time.
bool CBrevantorApp::TakeInstanceLock()
{
    m_instanceLock.Release();
    if (m_instanceLock.Acquire(INSTANCE_LOCK_NAME))
        return true;
    if (!platform::InstanceLock::IsHeld(INSTANCE_LOCK_NAME))
        return Fail(STARTUP_NO_INSTANCE_LOCK);
    ShowPlainBox(GetStartupErrorText(STARTUP_ALREADY_RUNNING), GetStartupErrorBoxType(STARTUP_ALREADY_RUNNING));
    return Fail(STARTUP_ALREADY_RUNNING);
}

bool CBrevantorApp::CreateWaitTimer()
{
    DestroyUiWaitTimer();
    return CreateUiWaitTimer() || Fail(STARTUP_COMPONENT);
}

// The MIDI devices, counted by the MIDI engine.
bool CBrevantorApp::CountMidiDevices()
{
    const std::string install = InstallFolderText();
    const std::string notepump = install.empty() ? std::string() : install + "/" + MIDI_ENGINE_PROGRAM;
    int exitCode = platform::PROCESS_STILL_ACTIVE;
    const bool ran = !install.empty() && notepump.size() < 512 && IsFile(notepump) &&
                     platform::RunHiddenProcess({notepump, "/GETNUMDEV"}, MIDI_COUNT_TIME_LIMIT_MS, exitCode);
    if (ran && exitCode >= 0 && exitCode != platform::PROCESS_STILL_ACTIVE) {
        m_desktop.MidiDeviceCount = exitCode;
        m_desktop.MidiAvailable = 1;
        return true;
    }
    if (ShowPlainBox(GetStartupErrorText(STARTUP_MIDI), GetStartupErrorBoxType(STARTUP_MIDI)) != ID_BOX_YES)
        return Fail(STARTUP_MIDI);
    m_desktop.MidiAvailable = 0;
    return true;
}

// The screen pack, the system library's boxes and the network service (whose result is not
// looked at).
bool CBrevantorApp::LoadScreenResources()
{
    bool loaded = LoadScreenResourcePack(m_records, m_desktop) == 1;
    if (loaded) {
        std::string error;
        loaded = LoadPanelkit(InstallFolderText() + "/" + PANELKIT_LIBRARY_FILE, &error) &&
                 LoadStartupLibraries(InstallFolderText(), &error) &&
                 InitPanelkitBoxes(PRODUCT_NAME, 0, m_records.ConsoleScreenSizeClass) != 0;
        if (!loaded)
            std::fprintf(stderr, "start-up: %s\n", error.c_str());
    }
    if (!loaded) {
        ShowPlainBox(GetStartupErrorText(STARTUP_RESOURCES), GetStartupErrorBoxType(STARTUP_RESOURCES));
        return Fail(STARTUP_RESOURCES);
    }
    SetDesktopPack(&ScreenPack(), m_records.DialogIdTable);
    StartupLibraries().networkInitialize();
    return true;
}

// What does not open leaves its bit clear.
bool CBrevantorApp::OpenAudioMeters()
{
    m_records.AudioMeterFlags = StartupParts().openAudioMeters ? StartupParts().openAudioMeters() : 0;
    return true;
}

// Colours, paint objects, the application environment and what the frame takes from it.
bool CBrevantorApp::BuildLookAndEnvironment()
{
    if (CreateColorBrushes() == 0 || CreateGridPaintObjects() == 0 ||
        ReadApplicationEnvironment(m_records, m_desktop) == 0)
        return Fail(STARTUP_COMPONENT);
    m_desktop.StartOptions = m_records.ApplicationEnvironment.startOptions;
    m_desktop.MainIntrfPos = static_cast<int32_t>(m_records.ApplicationEnvironment.mainWindowPosition);
    std::snprintf(m_desktop.HelpFolder, sizeof m_desktop.HelpFolder, "%s/help",
                  m_records.ApplicationEnvironment.installFolder);
    return true;
}

// An engine of an earlier run still waiting on its terminate event ends.
bool CBrevantorApp::EndStaleEngine()
{
    platform::NamedEvent terminate;
    if (terminate.Open(EngineObjectName(ENGINE_TERMINATE_EVENT_NAME))) {
        terminate.Set();
        terminate.Close();
    }
    return true;
}

bool CBrevantorApp::RunStartDialog()
{
    const int result = StartupParts().runStartDialog ? StartupParts().runStartDialog(m_desktop) : 0;
    if (result == 513)
        return true;
    if (result < 514 || result > 518)
        m_desktop.ExitAction = EXIT_ACTION_NONE;
    return Fail(STARTUP_NOT_STARTED);
}

// The settings store again, then the display.
bool CBrevantorApp::CheckStoreAndDisplay()
{
    if (!RegistryStillComplete()) {
        ErrorBox(TEXT_COMPONENTS_MISSING);
        return Fail(STARTUP_COMPONENT);
    }
    bool readable = false;
    if (DisplayLargeEnough(readable))
        return true;
    if (readable)
        ErrorBox(TEXT_DISPLAY_TOO_SMALL);
    return Fail(STARTUP_COMPONENT);
}

// View window classes, the pictures and the sounds.
bool CBrevantorApp::LoadPicturesAndSounds()
{
    if (RegisterViewWindowClasses() == 0 ||
        LoadUiImages(ScreenPack(), m_records.BitmapIdTable, m_records.IconIdTable) == 0)
        return Fail(STARTUP_COMPONENT);
    if (StartupParts().purgeSounds)
        StartupParts().purgeSounds();
    if (StartupParts().loadStartupSounds && !StartupParts().loadStartupSounds())
        return Fail(STARTUP_COMPONENT);
    return true;
}

bool CBrevantorApp::ApplyPriorities()
{
    return ApplyPriority(m_records.ApplicationEnvironment.priorityLevel) || Fail(STARTUP_COMPONENT);
}

// The desktop frame, shown, and the console's keys routed through it.
bool CBrevantorApp::CreateDesktop()
{
    auto* frame = new (std::nothrow) CDesktopFrame(m_desktop);
    if (frame == nullptr || !frame->CreateFrame(nullptr))
        return Fail(STARTUP_MAIN_DIALOG);
    SetTopWindow(frame);
    frame->Show();
    frame->Update();
    if (StartupParts().installKeyRouting)
        StartupParts().installKeyRouting(*this);
    return true;
}

// UserSetup once more, then the system library's folders.
bool CBrevantorApp::InitialiseSystemLibrary()
{
    if (!UserSetupValueSet()) {
        ErrorBox(TEXT_USER_SETUP);
        return FailAndShut(STARTUP_USER_SETUP);
    }
    return StartupLibraries().systemInitialize() != 0 || FailAndShut(STARTUP_COMPONENT);
}

// The splash: the interface is found and its engine started.
bool CBrevantorApp::RunSplash()
{
    CSplashDialog splash(StartupScreen{&ScreenPack(), m_records.DialogIdTable, m_records.ConsoleScreenSizeClass});
    int result = ui::IDCANCEL;
    // Its own top-level window: the frame never owns (and frees) it.
    if (splash.Create(nullptr))
        result = splash.RunModal();
    const ui::WindowHandle splashHandle = splash.Handle();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    while (ui::WindowFromHandle(splashHandle) != nullptr && !splash.HasEnded())
        WaitPumpingMessages(200);
    return result == ui::IDOK || FailAndShut(STARTUP_SPLASH);
}

// The console store and the live output state.
bool CBrevantorApp::AllocateGlobalRecords()
{
    return (AllocateConsoleStore(m_records) && AllocateLiveOutputState(m_records)) || FailAndShut(STARTUP_RECORDS);
}

bool CBrevantorApp::RunSystemInitialisation()
{
    switch (RunSystemInit()) {
    case 0:
        return true;
    case 1:
        return FailAndShut(STARTUP_SYSTEM_CHECKS);
    default:
        return FailAndShut(STARTUP_DMX_START);
    }
}

// The main dialog over the console core (CreateMainDialog sets 1042 and shuts the frame itself on
// failure).
bool CBrevantorApp::CreateConsoleDialog()
{
    if (StartupParts().prepareMainDialog && !StartupParts().prepareMainDialog(m_records, m_desktop))
        return FailAndShut(STARTUP_MAIN_DIALOG);
    return CreateMainDialog() == 1 || Fail(STARTUP_MAIN_DIALOG);
}

int CBrevantorApp::ExitInstance(int loopResult)
{
    ReleaseConsoleAndRecords();
    ReleaseSystemLibrary();
    ReportErrorCode();
    if (!EndedEarly()) {
        CheckTemporaryFolder();
        CloseDesktopFrame();
        ShowExitDialog();
        ReleaseLook();
        SaveWindowPositions();
        ReleaseScreenPack();
        RunExitAction();
        DestroyUiWaitTimer();
        m_instanceLock.Release();
        ConsoleEndpoint().Close();
    }
    return loopResult != 0 ? loopResult : ConsoleEnd().ConsoleErrorCode.load();
}

// The console core goes first: it stands on the global records. Then the records, the output
// engine, the sounds, the pictures and the view window classes.
void CBrevantorApp::ReleaseConsoleAndRecords()
{
    if (StartupParts().releaseMainDialog)
        StartupParts().releaseMainDialog();
    ReleaseLiveOutputState(m_records);
    ReleaseConsoleStore(m_records);
    StopEngine();
    if (StartupParts().purgeSounds)
        StartupParts().purgeSounds();
    ReleaseUiImages();
    FreeUiImages();
    UnregisterViewWindowClasses();
}

void CBrevantorApp::ReleaseSystemLibrary()
{
    StartupLibraries().systemRelease();
    StartupLibraries().networkCleanUp();
}

// Codes above 1024. The frame is on its way out (closed by its shutdown, which may not have
// reached the toolkit yet): the box must not be its child.
void CBrevantorApp::ReportErrorCode()
{
    if (PanelkitLoaded())
        InitPanelkitBoxes(PRODUCT_NAME, 0, m_records.ConsoleScreenSizeClass);
    const int32_t code = ConsoleEnd().ConsoleErrorCode.load();
    if (code > STARTUP_NO_INSTANCE_LOCK) {
        char text[160];
        std::snprintf(text, sizeof text, TEXT_EXIT_ERROR_FORM, code);
        ErrorBox(text);
    }
}

// Early ends: nothing of the later steps exists; true when the exit is over.
bool CBrevantorApp::EndedEarly()
{
    switch (ConsoleEnd().ConsoleErrorCode.load()) {
    case STARTUP_NOT_INSTALLED:
    case STARTUP_NO_INSTANCE_LOCK:
        break;
    case STARTUP_ALREADY_RUNNING:
        m_instanceLock.Release();
        break;
    case STARTUP_RESOURCES:
    case STARTUP_MIDI:
        DestroyUiWaitTimer();
        FreeScreenResourcePack(m_records);
        break;
    default:
        return false;
    }
    ConsoleEndpoint().Close();
    return true;
}

// The temporary folder must be known, else the exit action is cancelled.
void CBrevantorApp::CheckTemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string temp = (tmp && *tmp) ? tmp : "/tmp";
    struct stat st {};
    if (temp.size() > 260 || stat(temp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        m_desktop.ExitAction = EXIT_ACTION_NONE;
}

// A top-level window goes at the toolkit's next idle time: that is now, before anything the frame
// was built from (brushes, the screen pack) is released below.
void CBrevantorApp::CloseDesktopFrame()
{
    if (DesktopFrame != nullptr)
        ui::DestroyWindow(DesktopFrame);
    for (int i = 0; i < 50 && DesktopFrame != nullptr; ++i) {
        ui::PumpEvents(10);
        ProcessIdle();
    }
}

// The exit dialog for 1.7 s.
void CBrevantorApp::ShowExitDialog()
{
    wxBusyCursor wait;
    if (m_exitDialog != nullptr) {
        m_exitDialog->Destroy();
        m_exitDialog = nullptr;
    }
    auto* dialog = new CApplExitDialog(m_desktop.ProgramVersionText);
    if (m_records.DialogIdTable[CApplExitDialog::TEMPLATE_ENTRY] == 0 ||
        !dialog->CreateFromTemplate(nullptr, ScreenPack(), m_records.DialogIdTable[CApplExitDialog::TEMPLATE_ENTRY])) {
        delete dialog;
        return;
    }
    m_exitDialog = dialog;
    dialog->Centre();
    dialog->Show();
    dialog->Update();
    WaitPumpingMessages(CApplExitDialog::SHOW_MS);
    m_exitDialog = nullptr;
    ui::DestroyWindow(dialog);
    ui::PumpEvents(20);
    ProcessIdle();
}

// The audio meters, the paint objects and the brushes.
void CBrevantorApp::ReleaseLook()
{
    if (StartupParts().closeAudioMeters)
        StartupParts().closeAudioMeters();
    m_records.AudioMeterFlags = 0;
    TheGridPaintTable().Release();
    TheColorBrushTable().Release();
}

void CBrevantorApp::SaveWindowPositions()
{
    WriteUserSettingDword("MainIntrfPos", static_cast<uint32_t>(m_desktop.MainIntrfPos));
    WriteUserSettingDword("PopupSubsPos", m_records.ApplicationEnvironment.submasterPopupPosition);
}

// The list font and the screen pack.
void CBrevantorApp::ReleaseScreenPack()
{
    SetDesktopPack(nullptr, nullptr);
    FreeScreenResourcePack(m_records);
}

void CBrevantorApp::RunExitAction()
{
    if (StartupParts().runExitAction)
        StartupParts().runExitAction(m_records, m_desktop.ExitAction);
}

// ---------------------------------------------------------------------------------------------

namespace {

// UI thread only.
bool g_loopRunning = false;
bool g_quitPending = false;

// SIGTERM and SIGINT ask the console to quit as its Quit does: sub-code 2 to the desktop frame.
// Before the frame exists there is nothing to save and the process ends at once.
void WatchQuitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Blocked here, before any thread exists, so every thread inherits the mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        while (true) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0)
                return;
            ui::RunOnUiThread([signal] {
                if (DesktopFrame != nullptr && g_loopRunning) {
                    ui::PostUiMessage(ui::HandleOf(DesktopFrame), WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0);
                    return;
                }
                // While the start-up still runs its dialogs the quit waits for the message loop.
                if (DesktopFrame != nullptr) {
                    g_quitPending = true;
                    return;
                }
                // The thread's port goes with the process; the instance lock is the kernel's.
                ConsoleEndpoint().Close();
                _exit(128 + signal);
            });
        }
    }).detach();
}

}  // namespace

int RunBrevantor(int argc, char** argv)
{
    WatchQuitSignals();
    ui::UiApp::PrepareEnvironment();
    auto* app = new CBrevantorApp();
    wxApp::SetInstance(app);
    // The console takes no options: only the program's name goes to the toolkit.
    int toolkitArgc = argc > 0 ? 1 : 0;
    if (!wxEntryStart(toolkitArgc, argv)) {
        std::fprintf(stderr, "Brevantor: no display\n");
        return 1;
    }
    int loopResult = 0;
    if (!app->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    if (app->InitInstance()) {
        g_loopRunning = true;
        if (g_quitPending && DesktopFrame != nullptr)
            ui::PostUiMessage(ui::HandleOf(DesktopFrame), WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0);
        loopResult = app->OnRun();
        g_loopRunning = false;
    }
    const int result = app->ExitInstance(loopResult);
    app->OnExit();
    wxEntryCleanup();
    if (result != 0)
        std::fprintf(stderr, "Brevantor: end code %d\n", result);
    return ExitStatusOf(result);
}
