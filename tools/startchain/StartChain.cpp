/*
 * Brings the console up in stages and takes it down again. ReadEnvironment comes first, because
 * LoadScreen needs its size class and library folders; Start then builds on the values and the
 * screen both have left in the members, and RunUntilFrameGone and Finish close the run. The stages
 * before the frame report failure as false with a reason, Start as an exit code. The frame is
 * remembered by handle and looked up again after steps that pump events, since it may have gone
 * meanwhile. The initialise and release phases pass through file-level wrappers that share one log
 * pointer, so one chain at a time owns them.
 */
#include "tools/startchain/StartChain.h"

#include "Showlift/Showlift.h"
#include "console/core/DmxInitFile.h"
#include "console/core/EngineLink.h"
#include "platform/RegistryRoutines.h"
#include "console/core/StartupAbort.h"
#include "console/records/ConsoleMessages.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/prompts/PanelkitLink.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/UiImageTable.h"
#include "console/startup/DmxDetectLaunch.h"
#include "console/startup/SplashDialog.h"
#include "console/showfile/SetupFolders.h"
#include "console/setup/MidiEngineLink.h"
#include "console/sysinit/ApplicationEnvironment.h"
#include "console/sysinit/SysInitDialog.h"
#include "platform/PumpedWait.h"
#include "platform/RegistryStore.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "toolshared/InterfaceSettings.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Indexed by the size class, so the order must match SizeClassForHeight: class 2 gives "MH" and
// the file libFacepack120MH.so.
constexpr const char* PACK_SUFFIXES[] = {"LO", "ML", "MH", "HI"};
// After the splash: a pause, then while its window still exists, shorter pumped waits.
constexpr int AFTER_SPLASH_PAUSE_MS = 500;
constexpr int SPLASH_GONE_STEP_MS = 200;

// The phases' slot as the start-up found it, wrapped so that the chain can tell each phase's end.
SystemInitSlot g_inner;
// Points at the m_log of the chain that last put the wrappers in place; it is no copy, so that
// chain's destructor must clear it. While it is null the phases run without logging.
StartChain::Log* g_phaseLog = nullptr;

// Runs the wrapped phase and hands its result on unchanged, since the caller acts on it. An empty
// slot counts as success, which is 0 here.
int LoggedInitialize(wxWindow* frame)
{
    int kind = g_inner.initialize ? g_inner.initialize(frame) : 0;
    if (g_phaseLog) {
        // A failed phase names its step: the window's last lines go to the log.
        if (kind != 0)
            for (const std::string& line : LastSysInitLines())
                (*g_phaseLog)("system init: " + line);
        (*g_phaseLog)("system init window " + std::to_string(kind));
    }
    return kind;
}

// The result's sense differs from the initialise phase: an empty slot gives 1, the value a normal
// quit logs as "release 1".
int LoggedRelease(wxWindow* frame)
{
    int result = g_inner.release ? g_inner.release(frame) : 1;
    if (g_phaseLog)
        (*g_phaseLog)("release " + std::to_string(result));
    return result;
}

// A value that is missing, of another type or not exactly four bytes long gives nothing, so each
// caller states its own default with value_or.
std::optional<uint32_t> ReadUserDword(const char* name)
{
    platform::RegValue value;
    if (platform::RegistryStore::ReadValue(platform::RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY, name, value) !=
            platform::RegResult::Ok ||
        value.type != platform::RegType::Dword || value.data.size() != 4)
        return std::nullopt;
    return value.AsDword();
}

// Asks Linux for the running executable, so the answer does not depend on the working directory.
// If the link cannot be read the result is empty, and ReadEnvironment leaves that library folder
// out.
std::string ProgramFolder()
{
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

}  // namespace

// Each bound belongs to the lower class: 900 is still 1, 901 is 2. The tests run upwards, so each
// needs its upper bound only, and there is no smallest height.
int SizeClassForHeight(int height)
{
    if (height <= 800)
        return 0;
    if (height <= 900)
        return 1;
    if (height <= 1024)
        return 2;
    return 3;
}

// The identifier tables get their full size here because LoadScreen passes them to the pack as
// bare pointers to be filled; m_screen and the desktop later hold a pointer to the dialog table,
// so it must not be resized.
StartChain::StartChain(Log log)
    : m_log(std::move(log)), m_dialogIds(kDialogIdTableSize, 0), m_bitmapIds(kBitmapIdTableSize, 0),
      m_iconIds(kIconIdTableSize, 0)
{
}

StartChain::~StartChain()
{
    // Only the chain whose log the wrappers use puts the former slot back. If another chain has
    // taken the wrappers over since, they stay as they are.
    if (g_phaseLog == &m_log) {
        SetSystemInitSlot(g_inner);
        g_phaseLog = nullptr;
    }
    // The desktop was given pointers to m_pack and m_dialogIds, which die with this object, so
    // they are withdrawn before the pack is unloaded.
    if (m_screenLoaded) {
        SetDesktopPack(nullptr, nullptr);
        ReleaseUiImages();
        UnloadPanelkit();
    }
    m_pack.Unload();
}

// The install folder is read first because the engine path, the help folder and the last library
// folder are built from it. A failure returns at once and leaves the values read so far in the
// members, so LoadScreen may follow only a true result.
bool StartChain::ReadEnvironment(const StartChainOptions& options, std::string& error)
{
    std::optional<std::string> install = ::InstallFolder();
    if (!install) {
        error = "no install folder: the machine value InstallDirectory is missing or too long";
        return false;
    }
    m_installFolder = *install;
    // The MIDI engine the system initialisation starts is the install folder's.
    ConsoleMidiEngine().SetProgramPath(m_installFolder + "/" + NOTEPUMP_PROGRAM_NAME);
    char mainFolder[CONSOLE_PATH_MAX_CHARS + 1] = {};
    // A value that is present but empty is refused too: the settings path is made by appending to
    // it and would otherwise start at the root.
    if (!ReadRegistryString(USER_MAIN_FOLDER_PATH, USER_MAIN_FOLDER_VALUE, mainFolder, sizeof mainFolder) ||
        !mainFolder[0]) {
        error = "no user main folder: the user value UserMainFolder is missing or too long";
        return false;
    }
    m_userMainFolder = mainFolder;
    std::string help = m_installFolder + "/help";
    // Equality is refused as well, because the array needs one place for the terminating zero that
    // the clearing below leaves behind the copied text.
    if (help.size() >= HELP_FOLDER_SIZE) {
        error = "the help folder's path is over 260 characters";
        return false;
    }
    std::memset(m_desktop.HelpFolder, 0, sizeof m_desktop.HelpFolder);
    std::memcpy(m_desktop.HelpFolder, help.data(), help.size());

    m_desktop.StartOptions = ReadUserDword("StartOptions").value_or(0);
    // Either half 0xFFFF asks for a centred main dialog.
    uint32_t position = ReadUserDword("MainIntrfPos").value_or(0xFFFFFFFF);
    // The low half is the left edge, the high half the top. 0x0022FFFF has 0xFFFF on the left and
    // is centred, though its top is usable; (34 << 16) | 12 passes unchanged as left 12, top 34.
    m_desktop.MainIntrfPos = ((position & 0xFFFF) == 0xFFFF || (position >> 16) == 0xFFFF)
                                 ? MAIN_POSITION_CENTRED
                                 : static_cast<int32_t>(position);

    int sizeClass = options.sizeClass;
    // A class given by the caller wins. The stored setting counts from 1, so 3 becomes class 2; 0,
    // 5 or no setting at all leaves the choice to the display's height.
    if (sizeClass < 0 || sizeClass > 3) {
        uint32_t forced = ReadUserDword("GlobalScreenSize").value_or(0);
        sizeClass = (forced >= 1 && forced <= 4) ? static_cast<int>(forced) - 1
                                                 : SizeClassForHeight(wxGetDisplaySize().GetHeight());
    }
    m_screen.screenSizeClass = sizeClass;

    // Emptied first so that a second call does not add the folders twice. The order is the search
    // order: the caller's folder hides the program's, and that hides the install folder.
    m_libraryFolders.clear();
    if (!options.libraryFolder.empty())
        m_libraryFolders.push_back(options.libraryFolder);
    if (std::string program = ProgramFolder(); !program.empty())
        m_libraryFolders.push_back(program + "/../lib");
    m_libraryFolders.push_back(m_installFolder);

    SetConsoleKeysEnabled(false);
    ConsoleEnd().ConsoleErrorCode.store(0);
    std::error_code fsError;
    // Whether the settings subfolder exists decides if the tree is made. With the error-code form
    // a folder that cannot be examined counts as missing instead of throwing.
    if (!fs::is_directory(m_userMainFolder + SETTINGS_SUBFOLDER, fsError) && !MakeUserTree(m_userMainFolder, error))
        return false;
    return FillSetupFolders(m_userMainFolder, error);
}

bool StartChain::FillSetupFolders(const std::string& mainFolder, std::string& error)
{
    // The two folder trees as the console's start-up fills them: the main one with its Shows
    // folder, the other alike but with its shows folder left to the program settings.
    ui::ResourceModule showlift;
    if (!LoadLibrary(showlift, "libShowlift.so", error))
        return false;
    auto construct =
        reinterpret_cast<decltype(&SHLF_ConstructSetupFoldersNVXA)>(showlift.Symbol("SHLF_ConstructSetupFoldersNVXA"));
    // The export is checked before it is called, and only a result above zero counts as success.
    if (!construct || construct(&ConsoleSetupFolders().SetupFoldersMain, "", mainFolder.c_str()) <= 0) {
        error = "the user folder tree of " + mainFolder + " cannot be named";
        return false;
    }
    SetupFolderTrees& trees = ConsoleSetupFolders();
    trees.SetupFoldersAlt = trees.SetupFoldersMain;
    std::memset(trees.SetupFoldersAlt.showsFolder, 0, sizeof trees.SetupFoldersAlt.showsFolder);
    trees.CurrentSetupFolders = nullptr;
    return true;
}

// The first folder that holds the name decides, even if a later one has it too. An empty result
// means not found, which callers must test before loading.
std::string StartChain::FindLibrary(const std::string& fileName) const
{
    for (const std::string& folder : m_libraryFolders) {
        std::error_code fsError;
        if (fs::exists(folder + "/" + fileName, fsError))
            return folder + "/" + fileName;
    }
    return {};
}

// Keeps the two failures apart in the reason: a file in none of the folders, and a file that was
// found but would not load, with the loader's own message.
bool StartChain::LoadLibrary(ui::ResourceModule& module, const std::string& fileName, std::string& error)
{
    const std::string path = FindLibrary(fileName);
    if (path.empty()) {
        error = "no " + fileName + " in the library folders";
        return false;
    }
    if (!module.Load(path)) {
        error = "cannot load " + path + ": " + module.Error();
        return false;
    }
    return true;
}

bool StartChain::MakeUserTree(const std::string& mainFolder, std::string& error)
{
    // A first start: the user folder tree, dressed, with the system files of the install folder,
    // made by Showlift as the installation makes it.
    ui::ResourceModule showlift;
    if (!LoadLibrary(showlift, "libShowlift.so", error))
        return false;
    auto find = [&](const char* name) { return showlift.Symbol(name); };
    auto initialize = reinterpret_cast<decltype(&SHLF_InitializeA)>(find("SHLF_InitializeA"));
    auto construct =
        reinterpret_cast<decltype(&SHLF_ConstructSetupFoldersNVXA)>(find("SHLF_ConstructSetupFoldersNVXA"));
    auto tree = reinterpret_cast<decltype(&SHLF_CreateUserDirectoriesTreeA)>(find("SHLF_CreateUserDirectoriesTreeA"));
    auto files = reinterpret_cast<decltype(&SHLF_CreateUserSystemFilesA)>(find("SHLF_CreateUserSystemFilesA"));
    auto version = reinterpret_cast<decltype(&SHLF_WriteMainVersionFileA)>(find("SHLF_WriteMainVersionFileA"));
    auto setup = reinterpret_cast<decltype(&SHLF_WriteUserSetupInfoFileA)>(find("SHLF_WriteUserSetupInfoFileA"));
    // All exports are checked before the first is called, so a library that lacks one is refused
    // before anything is written to the user folder.
    if (!initialize || !construct || !tree || !files || !version || !setup) {
        error = "Showlift lacks an export of the user folder tree";
        return false;
    }
    if (!initialize()) {
        error = "Showlift cannot start: the machine values Version and InstallDirectory are needed";
        return false;
    }
    auto folders = std::make_unique<SetupFoldersNVX>();
    // The order matters: the names are constructed first, because each later call works from that
    // record. The first failure keeps the remaining calls from running.
    if (construct(folders.get(), "", mainFolder.c_str()) <= 0 || !tree(folders.get()) || !files(folders.get()) ||
        !version(folders.get()) || !setup(folders.get())) {
        error = "the user folder tree cannot be made in " + mainFolder;
        return false;
    }
    // Art-Net is not configured yet, and its settings file says so (the detection takes a missing
    // one for an error; a missing sACN file is sACN off).
    const std::string applData = mainFolder + SETTINGS_SUBFOLDER;
    std::error_code fsError;
    // Only a missing file is written; settings already there are kept.
    if (!fs::exists(applData + "/" + ARTNET_INIT_FILE_NAME, fsError)) {
        ArtNetInitRecord artnet = NewArtNetInitRecord();
        artnet.mode = ARTNET_MODE_NOT_CONFIGURED;
        if (!WriteArtNetInitFile(applData + "/" + ARTNET_INIT_FILE_NAME, artnet, error))
            return false;
    }
    m_log("user folder tree " + mainFolder);
    return true;
}

// The pack is loaded first because the identifier tables, the pictures and the main page come from
// it. The size class must already be set by ReadEnvironment, since it indexes the suffix table
// unchecked.
bool StartChain::LoadScreen(std::string& error)
{
    const int sizeClass = m_screen.screenSizeClass;
    const std::string packName = std::string("libFacepack120") + PACK_SUFFIXES[sizeClass] + ".so";
    if (!LoadLibrary(m_pack, packName, error))
        return false;
    auto fill = reinterpret_cast<decltype(&FACEPACK_GetResourceIDs)>(m_pack.Symbol("FACEPACK_GetResourceIDs"));
    if (!fill || fill(m_dialogIds.data(), m_bitmapIds.data(), m_iconIds.data()) != 1) {
        error = packName + " gives no identifier tables";
        return false;
    }
    m_screen.pack = &m_pack;
    m_screen.dialogIds = m_dialogIds.data();
    if (CreateColorBrushes() != 1 || CreateGridPaintObjects() != 1 ||
        LoadUiImages(m_pack, m_bitmapIds.data(), m_iconIds.data()) != 1) {
        error = "the colours or the pictures of " + packName + " cannot be made";
        return false;
    }
    SetListFontForClass(sizeClass);
    const std::string panelkit = FindLibrary("libPanelkit.so");
    if (panelkit.empty()) {
        error = "no libPanelkit.so in the library folders";
        return false;
    }
    if (!LoadPanelkit(panelkit, &error))
        return false;
    // Set before the page is measured, so that the destructor still takes back the desktop's pack,
    // the pictures and Panelkit when the measuring fails.
    m_screenLoaded = true;
    SetDesktopPack(&m_pack, m_dialogIds.data());
    // The frame's client area takes the main page's size.
    auto* holder = new wxFrame(nullptr, wxID_ANY, "probe");
    auto* page = new ui::TemplatePage();
    bool made = page->CreateFromTemplate(holder, m_pack, m_dialogIds[facepack::IDD_MAIN_CONSOLE_ENTRY]);
    wxSize size = page->GetSize();
    holder->Destroy();
    ui::PumpEvents(10);
    if (!made) {
        error = "the main page of " + packName + " cannot be made";
        return false;
    }
    m_desktop.MainTemplateRect = {0, 0, size.x, size.y};
    m_log("screen " + std::string(PACK_SUFFIXES[sizeClass]) + " " + std::to_string(size.x) + "x" +
          std::to_string(size.y));
    return true;
}

int StartChain::Start()
{
    ConsoleEnd().ConsoleErrorCode.store(0);
    // Done once for this chain. A second Start would otherwise read the wrappers back as the inner
    // slot, and they would call themselves without end. The slot is read after InstallSystemPhases
    // so that g_inner holds what is current then.
    if (g_phaseLog != &m_log) {
        InstallSystemPhases();
        g_inner = CurrentSystemInitSlot();
        g_phaseLog = &m_log;
        SetSystemInitSlot({&LoggedInitialize, &LoggedRelease});
    }
    auto* frame = new CDesktopFrame(m_desktop);
    if (!frame->CreateFrame(nullptr)) {
        // A frame whose window was made destroys itself; one that never got a window is deleted.
        if (!frame->GetHandle())
            delete frame;
        ConsoleEnd().ConsoleErrorCode.store(EXIT_MAIN_DIALOG_FAILED);
        m_log("frame failed");
        return EXIT_MAIN_DIALOG_FAILED;
    }
    m_frame = ui::HandleOf(frame);
    // In wxWidgets the destroy events of child windows travel up to their parents, so the object
    // is compared before the frame is reported gone. The handler uses this chain's log, so the
    // chain must outlive the frame.
    frame->Bind(wxEVT_DESTROY, [this, frame](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == frame)
            m_log("frame gone");
    });
    m_log("frame");

    // Starts as a cancel, so a splash that cannot be created takes the same failure path as one
    // that was ended by Quit.
    int splashResult = ui::IDCANCEL;
    {
        auto* splash = new CSplashDialog(m_screen);
        if (splash->Create(frame)) {
            // Taken while the splash surely exists. After Destroy the pointer may dangle, so the
            // waiting loop asks by handle.
            ui::WindowHandle handle = ui::HandleOf(splash);
            splashResult = splash->RunModal();
            splash->Destroy();
            platform::WaitPumping(AFTER_SPLASH_PAUSE_MS);
            while (ui::IsWindowAlive(handle))
                platform::WaitPumping(SPLASH_GONE_STEP_MS);
        } else {
            delete splash;
        }
    }
    m_log("splash " + std::to_string(splashResult));
    if (splashResult != ui::IDOK) {
        ConsoleEnd().ConsoleErrorCode.store(EXIT_SPLASH_FAILED);
        // The splash and the waits handled events, so the frame may be gone by now; the lookup
        // then gives null and no shutdown is asked for.
        if (auto* alive = dynamic_cast<CDesktopFrame*>(ui::WindowFromHandle(m_frame)))
            alive->Shutdown();
        return EXIT_SPLASH_FAILED;
    }
    m_log("engine pid " + std::to_string(EnginePid()));

    int init = RunSystemInit();
    m_log("system init " + std::to_string(init));
    if (init != 0) {
        // Result 2 alone has an exit code of its own; 1, 3 or any other nonzero result becomes the
        // general one.
        int32_t code = init == 2 ? EXIT_DMX_START_FAILED : EXIT_SYSTEM_INIT_FAILED;
        ConsoleEnd().ConsoleErrorCode.store(code);
        if (auto* alive = dynamic_cast<CDesktopFrame*>(ui::WindowFromHandle(m_frame)))
            alive->Shutdown();
        return code;
    }
    if (CreateMainDialog() != 1) {
        m_log("main dialog failed");
        return EXIT_MAIN_DIALOG_FAILED;
    }
    ui::TemplatePage* page = DesktopMainDialog();
    // Until the main dialog is built, its page passes the quit on to the frame as the main
    // dialog's quit command does once the quit is decided.
    page->Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
        if (event.Id() != WM_CONSOLE_COMMAND || event.WParam() != CONSOLE_CMD_QUIT) {
            event.Skip();
            return;
        }
        event.SetResult(0);
        auto* frame = dynamic_cast<CDesktopFrame*>(ui::WindowFromHandle(m_frame));
        // exchange returns the former value: the first quit finds false and goes on, a second one
        // finds true and stops here, so the frame gets the command once.
        if (frame != nullptr && frame->QuitInProgress.exchange(true))
            return;
        m_log("quit");
        // Posted, not called, so this handler has returned before the frame acts on the quit and
        // the page goes.
        ui::PostUiMessage(m_frame, WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0);
    });
    page->Bind(wxEVT_DESTROY, [this, page](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == page)
            m_log("main dialog gone");
    });
    m_log("main dialog");
    // A quit that came before the page existed was only noted; now there is a page to receive it.
    if (m_quitAsked)
        RequestQuit();
    return 0;
}

void StartChain::RequestQuit()
{
    auto* frame = dynamic_cast<CDesktopFrame*>(ui::WindowFromHandle(m_frame));
    // Covers the time before Start has made a frame as well as the time while the splash or the
    // system initialisation runs.
    if (frame == nullptr || frame->MainDialog == nullptr) {
        m_quitAsked = true;
        // A splash that shows why it cannot go on and waits for its Quit ends as Quit ends it.
        for (wxWindow* window : wxTopLevelWindows) {
            auto* splash = dynamic_cast<CSplashDialog*>(window);
            wxWindow* quit = splash ? splash->Control(ui::IDCANCEL) : nullptr;
            // A visible Quit button is the sign that the splash has stopped at an error; a splash
            // still at work is left alone. HasEnded keeps a repeated request from ending the
            // dialog twice.
            if (quit != nullptr && quit->IsShown() && !splash->HasEnded())
                splash->EndDialog(ui::IDCANCEL);
        }
        return;
    }
    m_quitAsked = false;
    frame->OnSysCommand(SC_CLOSE);
}

void StartChain::RunUntilFrameGone()
{
    // After a failed Start the frame may already be gone. Entering the loop then would wait for a
    // destroy event that has already passed.
    wxWindow* frame = ui::WindowFromHandle(m_frame);
    if (frame == nullptr)
        return;
    // The toolkit's own loop, as the console runs: a window destroyed from a handler goes at once,
    // not after an outer pump (the main dialog before the release).
    frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == frame)
            wxTheApp->ExitMainLoop();
    });
    wxTheApp->MainLoop();
    // The loop was told to end from within the destroy event, when the window may still be
    // registered, so events are pumped until the handle is dead.
    while (FrameAlive())
        ui::PumpEvents(20);
}

bool StartChain::FrameAlive() const
{
    return m_frame != ui::kNoWindow && ui::IsWindowAlive(m_frame);
}

int StartChain::Finish()
{
    // Skipped when no frame was made, so the stored position then stays as it was. Clearing the
    // handle keeps a second call from writing again.
    if (m_frame != ui::kNoWindow) {
        WriteUserSettingDword("MainIntrfPos", static_cast<uint32_t>(m_desktop.MainIntrfPos));
        m_frame = ui::kNoWindow;
    }
    // A start that failed at the splash may have no engine, and stopping is logged only when there
    // was one.
    if (EngineRunning()) {
        int stopped = StopEngine();
        m_log("engine stopped " + std::to_string(stopped));
    }
    return ConsoleEnd().ConsoleErrorCode.load();
}
