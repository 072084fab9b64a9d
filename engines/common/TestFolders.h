#pragma once
// Where a test finds the built programs and libraries: BREVANTOR_BIN / BREVANTOR_LIB when the
// test runner sets them, else beside the test program (build/tests -> build/bin, build/lib).
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/RuntimeFolder.h"

inline std::string BuiltFolder(const char* variable, const char* sibling)
{
    if (const char* v = std::getenv(variable); v && *v)
        return v;
    return platform::ExecutableFolder() + "/../" + sibling;
}
inline std::string BuiltProgramFolder()
{
    return BuiltFolder("BREVANTOR_BIN", "bin");
}
inline std::string BuiltLibraryFolder()
{
    return BuiltFolder("BREVANTOR_LIB", "lib");
}

// Gives this test program runtime and temporary folders of its own (BREVANTOR_RUNTIME_DIR and
// BREVANTOR_TEMP_DIR, handed on to the programs it starts), made on the first call, which must
// come before the platform layer settles its folders, and removed when the program ends; "" when
// they cannot be made. Nothing of the test then stays in the shared temporary folder.
inline const std::string& OwnRuntimeFolders()
{
    static const std::string& folder = *new std::string([] {
        std::string templ = "/tmp/bvt-runtime-XXXXXX";
        if (!mkdtemp(templ.data()))
            return std::string();
        setenv("BREVANTOR_RUNTIME_DIR", (templ + "/run").c_str(), 1);
        setenv("BREVANTOR_TEMP_DIR", (templ + "/temp").c_str(), 1);
        return templ;
    }());
    static const bool removedAtExit = !folder.empty() && std::atexit([] {
                                                             if (platform::ClearFolderNoFollow(OwnRuntimeFolders()))
                                                                 rmdir(OwnRuntimeFolders().c_str());
                                                         }) == 0;
    (void)removedAtExit;
    return folder;
}
