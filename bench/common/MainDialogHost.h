// The console's main dialog as the user meets it, for the benchmarks that measure it: the desktop
// frame and the main dialog built from the screen pack of the display's size class, over a
// running console core whose frames go to DrivexV, the show loaded and the controls enabled.
// One per process. The benchmark program starts the toolkit first (StartToolkit).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "console/core/EngineLink.h"
#include "console/core/HeadlessConsole.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/DesktopTeardown.h"
#include "console/screen/ColorBrushTable.h"
#include "engines/common/contract/EngineSharedBlock.h"
#include "platform/Process.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplatePageProbe.h"
#include "ui/ResourceModule.h"
#include "ui/TemplateDialog.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

namespace bench {

namespace fs = std::filesystem;

// A runtime folder and object names of this process alone, so that a benchmark never meets a
// console or an engine running beside it; the folder goes with the object.
class PrivateRuntime {
public:
    explicit PrivateRuntime(const std::string& name)
    {
        const std::string tag = name + std::to_string(getpid());
        std::string pattern = (fs::temp_directory_path() / (tag + "-XXXXXX")).string();
        if (char* made = mkdtemp(pattern.data()))
            m_folder = made;
        setenv("BREVANTOR_RUNTIME_DIR", (m_folder / "run").c_str(), 1);
        setenv("BREVANTOR_OBJECT_NAMESPACE", tag.c_str(), 1);
    }
    ~PrivateRuntime()
    {
        std::error_code error;
        if (!m_folder.empty())
            fs::remove_all(m_folder, error);
    }
    PrivateRuntime(const PrivateRuntime&) = delete;
    PrivateRuntime& operator=(const PrivateRuntime&) = delete;
    bool Ready() const { return !m_folder.empty(); }
    fs::path Folder(const char* name) const
    {
        std::error_code error;
        fs::create_directories(m_folder / name, error);
        return m_folder / name;
    }

private:
    fs::path m_folder;
};

// The toolkit with the console's application object; false without a display. The benchmark's
// own options are not the toolkit's: it sees the program name only.
inline bool StartToolkit(char** argv)
{
    if (std::getenv("DISPLAY") == nullptr)
        return false;
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int toolkitArgc = 1;
    return wxEntryStart(toolkitArgc, argv) && wxTheApp->CallOnInit();
}

inline void StopToolkit()
{
    wxTheApp->OnExit();
    wxEntryCleanup();
}

// Runs the toolkit's own event loop for the given time, as the console's main loop runs.
inline void RunEventLoopFor(int milliseconds)
{
    wxTimer end;
    end.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxTheApp->ExitMainLoop(); });
    end.StartOnce(milliseconds);
    wxTheApp->OnRun();
}

// The four size classes by the screen they are made for; the largest that fits the display.
struct SizeClass {
    const char* suffix;
    int index;
};
inline SizeClass SizeClassOfDisplay()
{
    const wxSize screen = wxGetDisplaySize();
    if (screen.x >= 1920 && screen.y >= 1080)
        return {"HI", 3};
    if (screen.x >= 1280 && screen.y >= 1024)
        return {"MH", 2};
    if (screen.x >= 1440 && screen.y >= 900)
        return {"ML", 1};
    return {"LO", 0};
}

// Cue 1 (3.0 s) brings channel 1 to 255, cue 2 (2.0 s) channel 2 to 128: the show a person would
// load to try the console.
inline void BuildTwoCueShow(HeadlessConsole& console)
{
    console.AddCue(1.0f, 30)->levels[0] = 255;
    console.AddCue(2.0f, 20)->levels[1] = 128;
    console.Restart();
}

class MainDialogHost {
public:
    explicit MainDialogHost(PrivateRuntime& runtime) : m_runtime(runtime) {}
    ~MainDialogHost() { Close(); }
    MainDialogHost(const MainDialogHost&) = delete;
    MainDialogHost& operator=(const MainDialogHost&) = delete;

    // Builds the show, starts DrivexV, opens the frame and the main dialog and loads the show as
    // the show life cycle does. Empty, or what failed.
    std::string Open(const std::function<void(HeadlessConsole&)>& buildShow)
    {
        const SizeClass size = SizeClassOfDisplay();
        m_sizeClass = size.index;
        if (!m_pack.Load(LibraryFolder() + "/libFacepack120" + size.suffix + ".so"))
            return "screen pack: " + m_pack.Error();
        auto fill = reinterpret_cast<int (*)(int32_t*, int32_t*, int32_t*)>(m_pack.Symbol("FACEPACK_GetResourceIDs"));
        if (fill == nullptr || fill(m_dialogIds.data(), m_bitmapIds.data(), m_iconIds.data()) != 1)
            return "screen pack: no identifier tables";
        if (CreateColorBrushes() != 1 || CreateGridPaintObjects() != 1)
            return "colour table";
        SetListFontForClass(size.index);
        m_console = std::make_unique<HeadlessConsole>();
        if (!m_console->Ready())
            return "console records";
        buildShow(*m_console);
        SetEngineDialogsOnScreen(false);
        if (!m_console->StartEngine(platform::ExecutableFolder() + "/../bin/DrivexV"))
            return "DrivexV did not start";
        // The desktop frame's poster carries the core's messages from here on.
        SetConsoleMessagePoster(nullptr);
        m_library = static_cast<DeviceTemplateRecord*>(std::calloc(MAX_DEVICE_TEMPLATES, sizeof(DeviceTemplateRecord)));
        MainDialogCore core = CoreOf(*m_console);
        core.libraryBlock = m_library;
        core.libraryFolder = m_runtime.Folder("library").string();
        core.versionText = "bench";
        core.networkFolder = m_runtime.Folder("network").string();
        core.programSetup = &m_programSetup;
        core.screen = {&m_pack, m_dialogIds.data(), size.index};
        SetMainDialogCore(core);
        SetDesktopPack(&m_pack, m_dialogIds.data());
        wxSize page;
        if (!ui::testing::MeasureTemplatePage(m_pack, m_dialogIds[facepack::IDD_MAIN_CONSOLE_ENTRY], page))
            return "main dialog template";
        m_desktop.MainTemplateRect = {0, 0, page.x, page.y};
        auto* frame = new CDesktopFrame(m_desktop);
        if (!frame->CreateFrame(nullptr))
            return "desktop frame";
        InstallMainDialog();
        if (CreateMainDialog() != 1)
            return "main dialog";
        // The frame's page, once it holds the console.
        m_dialog = dynamic_cast<CMainDialog*>(DesktopMainDialog());
        if (m_dialog == nullptr || m_dialog != ConsoleMainDialog())
            return "main dialog";
        // The second start-up phase, posted by the initialisation, then the show opening's end.
        ui::PumpEvents(300);
        m_dialog->FinishShowOpening();
        ui::PumpEvents(200);
        return {};
    }

    void Close()
    {
        if (maindialog::test::DestroyDesktop())
            ui::PumpEvents(50);
        m_dialog = nullptr;
        SetMainDialogFactory(nullptr);
        SetMainDialogCore({});
        SetDesktopPack(nullptr, nullptr);
        m_console.reset();
        std::free(m_library);
        m_library = nullptr;
        m_pack.Unload();
    }

    HeadlessConsole& Console() { return *m_console; }
    CMainDialog* Dialog() { return m_dialog; }
    int SizeClassIndex() const { return m_sizeClass; }
    const ui::ResourceModule& Pack() const { return m_pack; }

private:
    static std::string LibraryFolder()
    {
        if (const char* dir = std::getenv("BREVANTOR_LIB"))
            return dir;
        return platform::ExecutableFolder() + "/../lib";
    }

    PrivateRuntime& m_runtime;
    DesktopValues m_desktop;
    ui::ResourceModule m_pack;
    std::vector<int32_t> m_dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::vector<int32_t> m_bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> m_iconIds = std::vector<int32_t>(kIconIdTableSize, 0);
    std::unique_ptr<HeadlessConsole> m_console;
    DeviceTemplateRecord* m_library = nullptr;
    ProgramSetup2035 m_programSetup{};
    CMainDialog* m_dialog = nullptr;
    int m_sizeClass = 0;
};

}  // namespace bench
