// What scripts/install gives the cue-text tools: their menu entries and the light-cue file type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/PlatformTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Returns output and error text together. A nonzero status is appended as pclose gives it, so on
// Linux an exit code of 1 reads "[exit 256]". An empty result therefore means a quiet success,
// which the desktop-file check below depends on.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        const int status = pclose(pipe);
        if (status != 0)
            out += "[exit " + std::to_string(status) + "]";
    }
    return out;
}

TEST(CuequillInstall, MenuEntriesAndTheLightCueFileType)
{
    // The shell prints a path with a slash for an installed tool; without one the test is skipped,
    // not failed.
    for (const char* tool : {"desktop-file-validate", "xdg-mime", "update-mime-database", "gio"})
        if (Shell(std::string("command -v ") + tool).find('/') == std::string::npos)
            GTEST_SKIP() << tool << " is needed (packages.txt)";
    const std::string folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("cue-install");
    const std::string home = folder + "/home", data = home + "/.local/share";
    fs::create_directories(home);
    // Home and both registry files lie in the scratch folder, so the install leaves the user's own
    // settings alone. XDG_DATA_HOME is removed because it would override the .local/share folder
    // in which the test looks.
    const std::string env = "env -u XDG_DATA_HOME HOME='" + home + "' BREVANTOR_MACHINE_REG='" + folder +
                            "/machine.reg' BREVANTOR_USER_REG='" + folder + "/user.reg' BREVANTOR_BUILD='" +
                            std::getenv("BREVANTOR_BIN") + "/..' ";
    const std::string install =
        Shell(env + std::getenv("BREVANTOR_SOURCE") + "/scripts/install '" + folder + "/prefix'");
    ASSERT_NE(install.find("installed in"), std::string::npos) << install;

    for (const char* entry : {"Cuelens", "Cuequill"}) {
        const std::string path = data + "/applications/" + entry + ".desktop";
        ASSERT_TRUE(fs::exists(path)) << install;
        EXPECT_EQ(Shell("desktop-file-validate '" + path + "'"), "") << entry;
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("X-Kelmarin;"), std::string::npos) << text;
        EXPECT_NE(text.find("Exec=\"" + folder + "/prefix/" + entry + "\" %f"), std::string::npos) << text;
    }
    ASSERT_TRUE(fs::exists(data + "/mime/packages/Kelmarin-Brevantor.xml"));
    // The file type as a desktop reads the shared MIME database.
    for (const char* name : {"show.asc", "SHOW.ASC"}) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its type is asked for. The upper-case name checks that the pattern ignores case.
        std::ofstream(folder + "/" + name) << "IDENT 3:0\r\nCUE 1\r\n";
        EXPECT_EQ(Shell(env + "XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype '" + folder + "/" + name + "'"),
                  "text/x-kelmarin-ascii-light-cues\n")
            << name;
    }
    // Reached only when no ASSERT has ended the test; after such a failure the folder stays and
    // can be examined.
    fs::remove_all(folder);
}

}  // namespace
