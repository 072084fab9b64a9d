#include "ui/GuiTestMain.h"

#include "ui/FontSubstitutes.h"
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

bool GuiAvailable() { return g_guiAvailable; }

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
    if (display && *display && !listing) {
        // Window ids are handed between processes as X11 ids.
        setenv("GDK_BACKEND", "x11", 1);
        ui::InstallFontSubstitutes();
        wxApp::SetInstance(new wxApp());
        if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit()) {
            wxInitAllImageHandlers();
            ui::InstallPumpedWaits();
            ui::testing::g_guiAvailable = true;
        }
    }
    int result = RUN_ALL_TESTS();
    if (ui::testing::g_guiAvailable) {
        wxTheApp->OnExit();
        wxEntryCleanup();
    }
    return result;
}
