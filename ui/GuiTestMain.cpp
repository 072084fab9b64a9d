#include "ui/GuiTestMain.h"

#include "platform/Process.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/image.h>

#include <unistd.h>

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

bool ProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

wxImage GrabScreen(const std::string& file)
{
    if (platform::RunAndWait({"import", "-window", "root", file}, 30000) != 0)
        return wxImage();
    wxImage image(file, wxBITMAP_TYPE_PNG);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return image;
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
