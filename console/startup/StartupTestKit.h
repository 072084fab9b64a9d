#pragma once
// What the tests of the start-up and DMX windows share: one runtime folder for the whole test
// program (the platform settles it once per process, and the engines the tests start must find the
// same one), a real click through the X server, and a test run again on an X server of its own
// whose screen has the size a screen pack is made for (the main dialog's tests use it too).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/screen/UiImageTable.h"
#include "engines/common/TestFolders.h"
#include "platform/Process.h"
#include "platform/RegistryStore.h"
#include "toolshared/InterfaceSettings.h"
#include "ui/DialogTemplate.h"
#include "ui/OwnerDraw.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"
#include "ui/testkit/OwnScreen.h"

#include <wx/image.h>
#include <wx/uiaction.h>
#include <wx/window.h>

namespace startuptest {

// A window as the X server shows it (ImageMagick's import into file, then read back and removed);
// an invalid image when it cannot be taken. A window just shown may not be viewable yet on a
// loaded machine (import: "Resource temporarily unavailable"): the shot is taken again until it
// is, for at most ten seconds.
inline wxImage ShootWindow(wxWindow* window, const std::string& file)
{
    const std::vector<std::string> import = {"/usr/bin/import", "-window", std::to_string(ui::NativeWindowId(window)),
                                             file};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::RunAndWait(import, 30000) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return wxImage();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    wxImage image(file, wxBITMAP_TYPE_PNG);
    std::error_code error;
    std::filesystem::remove(file, error);
    return image;
}

// Whether the shot shows, inside the lamp's rectangle, the middle colour of the lamp picture.
inline bool LampShows(const wxImage& shot, wxWindow* lamp, int picture)
{
    const wxImage image = TheUiImageTable().dmxStatus[picture].Get().ConvertToImage();
    const int cx = image.GetWidth() / 2, cy = image.GetHeight() / 2;
    const unsigned char r = image.GetRed(cx, cy), g = image.GetGreen(cx, cy), b = image.GetBlue(cx, cy);
    const wxRect area = wxRect(lamp->GetPosition(), lamp->GetSize()).Intersect(wxRect(shot.GetSize()));
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x)
            if (shot.GetRed(x, y) == r && shot.GetGreen(x, y) == g && shot.GetBlue(x, y) == b)
                return true;
    return false;
}

// A scripted run of a modal window: each step waits until it is ready, then acts, on the window's
// own timer. A test that goes wrong never hangs: past the limit the window shown over it (the
// test's `shownOver`) and then the window itself end with Cancel.
class DialogScript {
public:
    DialogScript(std::string what, std::function<ui::TemplateDialog*()> shownOver)
        : m_what(std::move(what)), m_shownOver(std::move(shownOver))
    {
    }
    ~DialogScript() { m_timer.Stop(); }
    void Then(std::function<bool()> ready, std::function<void()> act) { m_steps.push_back({ready, act}); }
    // Runs at every tick, whatever the steps wait for.
    void Watch(std::function<void()> watch) { m_watch = std::move(watch); }
    void Start(ui::TemplateDialog& dialog, int limitMs = 60000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        m_timer.SetCallback([this, &dialog, deadline] {
            if (std::chrono::steady_clock::now() > deadline) {
                if (!m_timedOut)
                    ADD_FAILURE() << "the " << m_what << " did not get through its steps (" << m_next << " done)";
                m_timedOut = true;
                if (ui::TemplateDialog* over = m_shownOver ? m_shownOver() : nullptr)
                    over->EndDialog(ui::IDCANCEL);
                else if (!dialog.HasEnded())
                    dialog.EndDialog(ui::IDCANCEL);
                return;
            }
            if (m_watch)
                m_watch();
            if (m_next < m_steps.size() && m_steps[m_next].ready()) {
                m_steps[m_next].act();
                ++m_next;
            }
        });
        m_timer.StartEvery(40);
    }
    std::size_t Done() const { return m_next; }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::string m_what;
    std::function<ui::TemplateDialog*()> m_shownOver;
    std::vector<Step> m_steps;
    std::function<void()> m_watch;
    std::size_t m_next = 0;
    bool m_timedOut = false;
    ui::CallbackTimer m_timer;
};

inline const std::string& ProcessRuntimeFolder()
{
    static const std::string& folder = *[] {
        char pattern[] = "/tmp/brv-splash-run-XXXXXX";
        auto* made = new std::string(mkdtemp(pattern) ? pattern : "");
        if (!made->empty())
            std::atexit([] {
                std::error_code error;
                std::filesystem::remove_all(ProcessRuntimeFolder(), error);
            });
        return made;
    }();
    return folder;
}

// The machine's key of the installation.
inline constexpr char MACHINE_KEY[] = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";

// A start-up's folders under a scratch folder of their own: the installation, holding links to the
// built programs named; the user's main folder with its ApplData; the settings files beside them,
// with the machine's installation key and the user's main-folder key pointing at both; the
// engines' shared objects in a namespace of the test's own, and the USB devices a script's.
// Fatal failures of the calling test when a step fails.
struct StartupFolders {
    std::string scratch, install, applData;

    void Make(const std::string& name, std::initializer_list<const char*> programs)
    {
        namespace fs = std::filesystem;
        std::string pattern = "/tmp/brv-" + name + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        install = scratch + "/install";
        applData = scratch + "/user/System/ApplData";
        fs::create_directories(install);
        fs::create_directories(applData);
        ASSERT_FALSE(ProcessRuntimeFolder().empty());
        for (const char* program : programs)
            fs::create_symlink(BuiltProgramFolder() + "/" + program, install + "/" + program);
        setenv("BREVANTOR_MACHINE_REG", (scratch + "/machine.reg").c_str(), 1);
        setenv("BREVANTOR_USER_REG", (scratch + "/user.reg").c_str(), 1);
        setenv("BREVANTOR_RUNTIME_DIR", ProcessRuntimeFolder().c_str(), 1);
        setenv("BREVANTOR_OBJECT_NAMESPACE", (name + std::to_string(getpid())).c_str(), 1);
        setenv("BREVANTOR_FTDI_SIMULATION", (scratch + "/ftdi.script").c_str(), 1);
        using platform::RegHive;
        using platform::RegistryStore;
        using platform::RegResult;
        using platform::RegValue;
        RegistryStore::AllowMachineWrites(true);
        ASSERT_EQ(RegistryStore::CreateKey(RegHive::LocalMachine, MACHINE_KEY), RegResult::Ok);
        ASSERT_EQ(RegistryStore::WriteValue(RegHive::LocalMachine, MACHINE_KEY, "InstallDirectory",
                                            RegValue::FromString(install)),
                  RegResult::Ok);
        ASSERT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, USER_MAIN_FOLDER_KEY), RegResult::Ok);
        ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, USER_MAIN_FOLDER_KEY, USER_MAIN_FOLDER_VALUE,
                                            RegValue::FromString(scratch + "/user")),
                  RegResult::Ok);
    }

    // The settings files forgotten and the scratch folder removed.
    void Remove()
    {
        for (const char* name : {"BREVANTOR_MACHINE_REG", "BREVANTOR_USER_REG", "BREVANTOR_FTDI_SIMULATION"})
            unsetenv(name);
        if (!scratch.empty()) {
            std::error_code error;
            std::filesystem::remove_all(scratch, error);
        }
    }
};

// A real click at the middle of a control.
inline void Click(wxWindow* control)
{
    const wxRect r = control->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    sim.MouseClick();
}

// The screen each size class is made for: 1280x800, 1440x900, 1280x1024, 1920x1080.
struct ClassScreen {
    int width;
    int height;
};
inline constexpr ClassScreen kClassScreens[] = {{1280, 800}, {1440, 900}, {1280, 1024}, {1920, 1080}};

// Set ("<width>x<height>") in the test program started on a screen of its own.
inline constexpr char OWN_SCREEN_VARIABLE[] = "BREVANTOR_TEST_OWN_SCREEN";

// Whether this program is the run of one test on a screen of its own.
inline bool OnOwnScreen()
{
    const char* screen = std::getenv(OWN_SCREEN_VARIABLE);
    return screen != nullptr && *screen != 0;
}

// Whether an X server of the test's own can be started and its screen shot (Xvfb and ImageMagick's
// import).
inline bool ScreenshotToolsPresent()
{
    return access("/usr/bin/Xvfb", X_OK) == 0 && std::system("command -v import >/dev/null 2>&1") == 0;
}

// Runs the current test again in a test program of its own on an X server of its own of the size
// given, and checks that it passed (its output goes to this program's). True in the run that only
// started it: the test returns at once; false in the started run, where the test goes on.
inline bool RanOnItsOwnScreen(const ClassScreen& screen)
{
    if (OnOwnScreen())
        return false;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    ui::testing::OwnXServer server(screen.width, screen.height);
    if (server.Display().empty()) {
        ADD_FAILURE() << "Xvfb did not start at " << screen.width << "x" << screen.height;
        return true;
    }
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    // The run's report tells a test that ran from one that skipped.
    char pattern[] = "/tmp/bv-own-screen-run-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0)
        close(fd);
    const std::string report = fd >= 0 ? pattern : "";
    struct Remove {
        std::string path;
        ~Remove()
        {
            if (!path.empty())
                unlink(path.c_str());
        }
    } removeReport{report};
    platform::ChildProcess run;
    if (error || report.empty() ||
        !run.Spawn({self, filter, "--gtest_output=json:" + report},
                   // A sharded program's run of one test is not sharded again: its one test may
                   // belong to another shard.
                   {"DISPLAY=" + server.Display(),
                    std::string(OWN_SCREEN_VARIABLE) + "=" + std::to_string(screen.width) + "x" +
                        std::to_string(screen.height),
                    "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"})) {
        ADD_FAILURE() << "the test program could not be started again";
        return true;
    }
    // Generous: the run starts a toolkit, a console and perhaps an engine on a loaded machine.
    if (!run.Wait(300000)) {
        run.Kill();
        run.Wait(-1);
        ADD_FAILURE() << "the test did not end on its own screen";
        return true;
    }
    EXPECT_EQ(run.ExitCode(), 0) << "the test failed on its own screen of " << screen.width << "x" << screen.height
                                 << " (its output above)";
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"result\": \"COMPLETED\""), std::string::npos)
        << "the test did not run to its end on its own screen (skipped?): " << text;
    return true;
}

}  // namespace startuptest
