// The system's name line from test os-release files: the first file that names the system wins,
// the kernel and word size follow, and an unreadable pair leaves the caller's buffer as it was.
#include "toolshared/OsVersionText.h"

#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

using toolshared::BuildWindowsVersionText;
using toolshared::OsReleaseSources;

// Asks the same uname call as the tested code, so the expected text holds on whatever kernel runs
// the tests.
std::string KernelRelease()
{
    struct utsname system {};
    uname(&system);
    return system.release;
}

// Each test works in a scratch folder of its own, created before its body and removed after it, so
// files from one test cannot answer for another.
class OsVersionText : public ::testing::Test {
protected:
    std::string folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("osrelease");

    // A fatal failure here keeps the test body from running without its folder.
    void SetUp() override { ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0); }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the path is handed back.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(OsVersionText, NamesTheDistributionTheKernelAndTheWordSize)
{
    const std::string bookworm = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                                 "VERSION_ID=\"12\"\nID=debian\n";
    // The Write calls run while the table is being filled, so every file exists before the loop
    // starts; "/none" is never created.
    struct Case {
        const char* name;
        std::string primary;
        std::string fallback;
    } cases[] = {
        {"the first file", Write("os-release", bookworm), folder + "/none"},
        {"the second file when the first is missing", folder + "/none", Write("lib-os-release", bookworm)},
        {"the second file when the first has no name", Write("empty", "ID=debian\n"), Write("lib2", bookworm)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[256] = {};
        ASSERT_EQ(BuildWindowsVersionText(buffer, sizeof buffer, OsReleaseSources{c.primary, c.fallback}), 1);
        EXPECT_EQ(std::string(buffer), "Debian GNU/Linux 12 (bookworm) (kernel " + KernelRelease() + "), " +
                                           (sizeof(void*) == 8 ? "64-bit" : "32-bit"));
    }
}

TEST_F(OsVersionText, WithoutAReadableNameTheBufferIsLeftAlone)
{
    // The last case holds a usable name, so only its size of 255, one below the minimum, can cause
    // the refusal.
    struct Case {
        const char* name;
        OsReleaseSources sources;
        std::size_t size;
    } cases[] = {
        {"no file", {folder + "/none", folder + "/none2"}, 256},
        {"a folder in its place", {folder, folder}, 256},
        {"no PRETTY_NAME", {Write("plain", "ID=debian\n"), folder + "/none"}, 256},
        {"a buffer below 256 bytes", {Write("named", "PRETTY_NAME=Debian\n"), folder + "/none"}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[256];
        // The fill holds no NUL and the comparison below covers all 256 bytes by length, so even a
        // single stray terminator would show.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(BuildWindowsVersionText(buffer, c.size, c.sources), 0);
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
    }
}

// In the escaped case, each backslash makes the quote after it part of the name instead of its
// end. In the Gentoo case, getline takes the line feed and the carriage return is dropped
// separately.
TEST(OsPrettyName, UndoesTheShellQuoting)
{
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"PRETTY_NAME=\"Ubuntu 24.04 LTS\"\n", "Ubuntu 24.04 LTS"},
        {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
        {"PRETTY_NAME=Gentoo\r\n", "Gentoo"},
        {"PRETTY_NAME=\"A \\\"quoted\\\" name\"\n", "A \"quoted\" name"},
        {"NAME=Debian\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolshared::PrettyNameOf(c.text), c.name) << c.text;
}

}  // namespace
