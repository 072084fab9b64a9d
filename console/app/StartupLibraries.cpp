/*
 * Keeps a table of library calls that can be made at any time, because stubs answering 0 or null
 * stand in while nothing is loaded. LoadStartupLibraries opens one library itself, finds the
 * other's exports through PanelkitExport, and publishes the table only once all six exports are
 * found. Unloading puts the stubs back. The set from StartupParts works differently: its entries
 * start as null pointers, so a caller must check them.
 */
#include "console/app/StartupLibraries.h"

#include "console/desktop/DesktopGlobals.h"
#include "console/prompts/PanelkitLink.h"

#include <dlfcn.h>

namespace {

int Zero()
{
    return 0;
}

const char* NoVersion()
{
    return nullptr;
}

struct Loaded {
    StartupLibrarySet calls;
    void* showlift = nullptr;
    const char* (*showliftVersion)() = nullptr;  // returns the version record; its text is its start
};

Loaded& State()
{
    // The stubs go in as the object is first made, so the table holds no null pointers even before
    // the first load.
    static Loaded loaded = [] {
        Loaded l;
        l.calls.showlift.initialize = &Zero;
        l.calls.showlift.versionText = &NoVersion;
        l.calls.networkInitialize = &Zero;
        l.calls.networkCleanUp = &Zero;
        l.calls.systemInitialize = &Zero;
        l.calls.systemRelease = &Zero;
        return l;
    }();
    return loaded;
}

// Looks up the pointer at each call, so a caller that kept a copy of the table gets null after an
// unload and does not jump into a closed library.
const char* ShowliftVersionText()
{
    return State().showliftVersion ? State().showliftVersion() : nullptr;
}

// A null library is reported like a missing export. On failure out keeps its value, and error may
// be null.
template <class Fn> bool Find(void* library, const char* name, Fn& out, std::string* error)
{
    void* symbol = library ? dlsym(library, name) : nullptr;
    if (!symbol) {
        if (error)
            *error = std::string("no export ") + name;
        return false;
    }
    out = reinterpret_cast<Fn>(symbol);
    return true;
}

// An export of the loaded system library.
template <class Fn> bool FindPanelkit(const char* name, Fn& out, std::string* error)
{
    void* symbol = PanelkitExport(name);
    if (!symbol) {
        if (error)
            *error = std::string("the system library has no export ") + name;
        return false;
    }
    out = reinterpret_cast<Fn>(symbol);
    return true;
}

}  // namespace

int ReadApplicationEnvironment(StartupRecords& records, DesktopValues& desktop)
{
    return ReadApplicationRecords(records, State().calls.showlift, desktop.ProgramVersionText,
                                  sizeof desktop.ProgramVersionText);
}

const StartupLibrarySet& StartupLibraries()
{
    return State().calls;
}

bool LoadStartupLibraries(const std::string& installFolder, std::string* error)
{
    // Starting from the stubs means a failed load leaves no calls from an earlier one behind.
    UnloadStartupLibraries();
    Loaded& s = State();
    const std::string showliftPath = installFolder + "/" + SHOWLIFT_LIBRARY_FILE;
    // RTLD_NOW makes an unresolved function fail here and not at some later call; RTLD_LOCAL keeps
    // the library's names from resolving symbols in others.
    s.showlift = dlopen(showliftPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!s.showlift) {
        if (error)
            *error = "cannot load " + showliftPath + ": " + dlerror();
        return false;
    }
    // Filled as a local copy, so a lookup that fails halfway leaves the shared table on its stubs.
    // The chain stops at the first missing export, which is the one error names.
    StartupLibrarySet calls;
    using VersionFn = const char* (*)();
    VersionFn version = nullptr;
    if (!Find(s.showlift, "SHLF_InitializeA", calls.showlift.initialize, error) ||
        !Find(s.showlift, "SHLF_GetBrevantorVersionA", version, error) ||
        !FindPanelkit("QZNSNV_Initialize", calls.networkInitialize, error) ||
        !FindPanelkit("QZNSNV_CleanUp", calls.networkCleanUp, error) ||
        !FindPanelkit("QZSYS_Initialize", calls.systemInitialize, error) ||
        !FindPanelkit("QZSYS_Release", calls.systemRelease, error)) {
        UnloadStartupLibraries();
        return false;
    }
    s.showliftVersion = version;
    calls.showlift.versionText = &ShowliftVersionText;
    s.calls = calls;
    return true;
}

void UnloadStartupLibraries()
{
    Loaded& s = State();
    // The stubs replace the library's functions before dlclose, after which the old pointers could
    // refer to unmapped code. With nothing loaded this is harmless to repeat.
    s.calls.showlift.initialize = &Zero;
    s.calls.showlift.versionText = &NoVersion;
    s.calls.networkInitialize = &Zero;
    s.calls.networkCleanUp = &Zero;
    s.calls.systemInitialize = &Zero;
    s.calls.systemRelease = &Zero;
    s.showliftVersion = nullptr;
    if (s.showlift)
        dlclose(s.showlift);
    s.showlift = nullptr;
}

StartupPartSet& StartupParts()
{
    static StartupPartSet parts;
    return parts;
}
