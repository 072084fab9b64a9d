#pragma once
// Where a test finds the built programs and libraries: BREVANTOR_BIN / BREVANTOR_LIB when the
// test runner sets them, else beside the test program (build/tests -> build/bin, build/lib).
#include <cstdlib>
#include <string>

#include "platform/Process.h"

inline std::string BuiltFolder(const char* variable, const char* sibling)
{
    if (const char* v = std::getenv(variable); v && *v)
        return v;
    return platform::ExecutableFolder() + "/../" + sibling;
}
inline std::string BuiltProgramFolder() { return BuiltFolder("BREVANTOR_BIN", "bin"); }
inline std::string BuiltLibraryFolder() { return BuiltFolder("BREVANTOR_LIB", "lib"); }
