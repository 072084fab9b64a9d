#pragma once
// The console's start chain without its main dialog: the start-up values read from the settings
// store and the install folder, the screen pack of the size class, then the desktop frame, the
// splash (interface detection and engine start), the system initialisation and the main dialog's
// inert page; a quit runs the frame's shutdown and the engine is stopped once the frame has gone.
// The tool startchain runs it until the console program exists; tests and benchmarks drive it too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/desktop/DesktopGlobals.h"
#include "console/startup/StartupContext.h"
#include "ui/ResourceModule.h"

// The start-up exit codes of the chain's own steps (the frame's are in DesktopFrame.h).
inline constexpr int32_t EXIT_SPLASH_FAILED = 1032;

struct StartChainOptions {
    // The screen-size class (0..3); -1: GlobalScreenSize of the user settings (1..4), else by the
    // display's height.
    int sizeClass = -1;
    // Where the screen packs and Panelkit are; empty: the program's library folder (../lib beside
    // it), then the install folder.
    std::string libraryFolder;
};

// The display height's size class: up to 800 pixels 0, up to 900 1, up to 1024 2, above 3.
int SizeClassForHeight(int height);

class StartChain {
public:
    // Each step of the chain is told to log as one line ("frame", "splash 1", ...).
    using Log = std::function<void(const std::string&)>;
    explicit StartChain(Log log);
    ~StartChain();
    StartChain(const StartChain&) = delete;
    StartChain& operator=(const StartChain&) = delete;

    // Reads the install folder, the user main folder, StartOptions and MainIntrfPos from the
    // settings store into the start-up globals, the help folder from the install folder, and makes
    // the user folder tree (with its system files) when it does not exist yet. False with the reason.
    bool ReadEnvironment(const StartChainOptions& options, std::string& error);
    // Loads the screen pack of the size class, the colours, the pictures, the list font and
    // Panelkit, and measures the main page (MainTemplateRect). False with the reason.
    bool LoadScreen(std::string& error);

    // Frame, splash, system initialisation, main dialog: 0 once the main dialog's page runs;
    // otherwise the exit code, the frame then shutting down by itself.
    int Start();
    // Asks the running console to quit as the frame's close box does (posted; a quit already
    // under way takes nothing more). Before the main dialog exists the request waits for it, but
    // a splash that shows its error ends as its Quit button ends it.
    void RequestQuit();
    // Runs the toolkit's loop for as long as the frame exists.
    void RunUntilFrameGone();
    // Whether the frame still exists.
    bool FrameAlive() const;
    // Once the frame has gone: the engine is told to quit and waited for. The exit code of the
    // whole run (ConsoleErrorCode, 0 after a normal quit).
    int Finish();

    int SizeClass() const { return m_screen.screenSizeClass; }
    const std::string& InstallFolder() const { return m_installFolder; }
    const StartupScreen& Screen() const { return m_screen; }
    // The values read from the settings store, handed to the frame.
    const DesktopValues& Desktop() const { return m_desktop; }

private:
    bool MakeUserTree(const std::string& mainFolder, std::string& error);
    bool FillSetupFolders(const std::string& mainFolder, std::string& error);
    std::string FindLibrary(const std::string& fileName) const;
    bool LoadLibrary(ui::ResourceModule& module, const std::string& fileName, std::string& error);

    Log m_log;
    std::string m_installFolder;
    std::string m_userMainFolder;
    std::vector<std::string> m_libraryFolders;
    ui::ResourceModule m_pack;
    std::vector<int32_t> m_dialogIds, m_bitmapIds, m_iconIds;
    StartupScreen m_screen;
    DesktopValues m_desktop;
    bool m_screenLoaded = false;
    bool m_quitAsked = false;
    uint32_t m_frame = 0;
};
