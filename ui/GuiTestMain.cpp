#include "ui/GuiTestMain.h"

#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>

namespace ui::testing {

namespace {
bool g_guiAvailable = false;
}

bool GuiAvailable()
{
    return g_guiAvailable;
}

std::string LibraryDir()
{
    if (const char* dir = std::getenv("BREVANTOR_LIB"); dir && *dir)
        return dir;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("lib") : (exe.parent_path().parent_path() / "lib").string();
}

}  // namespace ui::testing

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    bool listing = ::testing::GTEST_FLAG(list_tests);
    // A toolkit assert fails the running test at once instead of opening its modal dialog, which
    // would hang the run.
    ui::UiApp::SetAssertReport(
        [](const char* file, int line, const char* function, const char* condition, const char* message) {
            ADD_FAILURE_AT(file, line) << "toolkit assert in " << function << ": " << condition << " " << message;
        });
    if (display && *display && !listing) {
        ui::UiApp::PrepareEnvironment();
        wxApp::SetInstance(new ui::UiApp());
        if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit())
            ui::testing::g_guiAvailable = true;
    }
    int result = RUN_ALL_TESTS();
    if (ui::testing::g_guiAvailable) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    return result;
}
