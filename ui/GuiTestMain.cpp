#include "ui/GuiTestMain.h"

#include "platform/Process.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/image.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace ui::testing {

namespace {
bool g_guiAvailable = false;

// GLib's log levels and structured fields (glib/gmessages.h), as the toolkit passes them.
constexpr int LOG_LEVEL_CRITICAL = 1 << 3, LOG_LEVEL_WARNING = 1 << 4;
struct LogField {
    const char* key;
    const void* value;
    long length;  // -1: a NUL-terminated text
};
using LogWriterFn = int (*)(int, const LogField*, std::size_t, void*);
LogWriterFn g_defaultWriter = nullptr;

std::string FieldText(const LogField* fields, std::size_t count, const char* key)
{
    for (std::size_t i = 0; i < count; ++i)
        if (std::strcmp(fields[i].key, key) == 0 && fields[i].value)
            return fields[i].length < 0
                       ? std::string(static_cast<const char*>(fields[i].value))
                       : std::string(static_cast<const char*>(fields[i].value), std::size_t(fields[i].length));
    return {};
}

// Printed as before by GLib's own writer, and failed: a window the console drives must lay out and
// run without the toolkit's warning or critical.
int FailOnToolkitMessage(int level, const LogField* fields, std::size_t count, void* data)
{
    const std::string domain = FieldText(fields, count, "GLIB_DOMAIN");
    if ((level & (LOG_LEVEL_WARNING | LOG_LEVEL_CRITICAL)) &&
        (domain == "Gtk" || domain == "Gdk" || domain.rfind("GLib", 0) == 0))
        ADD_FAILURE() << domain << ((level & LOG_LEVEL_CRITICAL) ? "-CRITICAL: " : "-WARNING: ")
                      << FieldText(fields, count, "MESSAGE");
    return g_defaultWriter ? g_defaultWriter(level, fields, count, data) : 1;
}

// The toolkit logs through GLib's structured writer; ours goes in before the toolkit starts. GLib's
// calls are found at run time, as the window layer finds the toolkit's, so that no toolkit headers
// are needed to build.
void FailTestsOnToolkitWarnings()
{
    using SetWriterFn = void (*)(LogWriterFn, void*, void (*)(void*));
    auto setWriter = reinterpret_cast<SetWriterFn>(dlsym(RTLD_DEFAULT, "g_log_set_writer_func"));
    g_defaultWriter = reinterpret_cast<LogWriterFn>(dlsym(RTLD_DEFAULT, "g_log_writer_default"));
    if (setWriter && g_defaultWriter)
        setWriter(FailOnToolkitMessage, nullptr, nullptr);
}
}  // namespace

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
    // Every test case runs in a process of its own, and cases of one program often name the same
    // file: the grab goes to a name of this process's, so that one case never reads or removes
    // another's picture.
    const std::filesystem::path named(file);
    std::filesystem::path own = named;
    own.replace_filename(named.stem().string() + "-" + std::to_string(getpid()) + named.extension().string());
    if (platform::RunAndWait({"import", "-window", "root", own.string()}, 30000) != 0)
        return wxImage();
    std::error_code ignored;
    if (!std::filesystem::exists(own, ignored))
        return wxImage();
    wxImage image(own.string(), wxBITMAP_TYPE_PNG);
    std::filesystem::remove(own, ignored);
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
        ui::testing::FailTestsOnToolkitWarnings();
        // The toolkit's own log would show a modal box at the next idle time and hang the run:
        // its messages go to the standard error instead.
        delete wxLog::SetActiveTarget(new wxLogStderr);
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
