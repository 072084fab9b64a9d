/*
 * Loads libShowlift.so at run time and passes calls on to its exports through one table of
 * function pointers. LoadShowlift either fills the whole table or empties it again, and each
 * wrapper returns 0 while its pointer is null. A caller therefore cannot tell from 0 alone whether
 * the library is absent or the function itself gave 0. EnsureShowliftLoaded has to succeed before
 * the wrappers can do any work, and UnloadShowlift puts them back to returning 0.
 */
#include "console/sysinit/ShowliftLink.h"

#include "platform/Process.h"
#include "ui/ResourceModule.h"

#include <filesystem>

namespace {

extern "C" {
using GetSetupProgramVersionFn = int (*)(const char* path);
using UpgradeSetupProgramFn = int (*)(const char* source, ProgramSetup2035* out);
using VerifyMainVersionFn = int (*)(const SetupFoldersNVX* folders);
using InitializeFn = int (*)();
using VerifyShowVersionFn = int (*)(const char* path);
using GetShowSysIdentFn = int (*)(const char* path, SysIdent* out);
using ImportShowFn = int (*)(const SetupFoldersNVX* folders, const char* showPath);
}

// The pointers lead into the module and hold only while it is loaded. A new export needs a member
// here, a lookup in LoadShowlift and a reset in UnloadShowlift.
struct ShowliftLink {
    ui::ResourceModule module;
    GetSetupProgramVersionFn getSetupProgramVersion = nullptr;
    UpgradeSetupProgramFn upgradeSetupProgram = nullptr;
    VerifyMainVersionFn verifyMainVersion = nullptr;
    InitializeFn initialize = nullptr;
    VerifyShowVersionFn verifyShowVersion = nullptr;
    // Shares its type with the member above, so the compiler would not notice if the two were
    // exchanged.
    VerifyShowVersionFn verifyRemoteShowVersion = nullptr;
    GetShowSysIdentFn getShowSysIdent = nullptr;
    ImportShowFn importAndUpgradeShow = nullptr;
};

ShowliftLink& Link()
{
    static ShowliftLink link;
    return link;
}

}  // namespace

bool LoadShowlift(const std::string& path, std::string* error)
{
    // Drops a library loaded earlier together with its pointers; if the new load fails, none is
    // loaded.
    UnloadShowlift();
    ShowliftLink& link = Link();
    if (!link.module.Load(path)) {
        if (error)
            *error = "cannot load " + path + ": " + link.module.Error();
        return false;
    }
    // The first export not found ends the chain, and the whole library is given up, so no wrapper
    // works while another does not.
    if (!link.module.FindExport("Showlift", "SHLF_GetSetupProgramVersionA", link.getSetupProgramVersion, error) ||
        !link.module.FindExport("Showlift", "SHLF_UpgradeSetupProgram2029to2035A", link.upgradeSetupProgram, error) ||
        !link.module.FindExport("Showlift", "SHLF_VerifyMainVersionA", link.verifyMainVersion, error) ||
        !link.module.FindExport("Showlift", "SHLF_InitializeA", link.initialize, error) ||
        !link.module.FindExport("Showlift", "SHLF_VerifyShowVersionA", link.verifyShowVersion, error) ||
        !link.module.FindExport("Showlift", "SHLF_VerifyRemoteShowVersionA", link.verifyRemoteShowVersion, error) ||
        !link.module.FindExport("Showlift", "SHLF_GetShowSYSIDENTA", link.getShowSysIdent, error) ||
        !link.module.FindExport("Showlift", "SHLF_ImportAndFullUpgradeOneShowA", link.importAndUpgradeShow, error)) {
        UnloadShowlift();
        return false;
    }
    // The library reads the version and install folder it checks against; a store without them
    // leaves it empty, and the version check then fails.
    link.initialize();
    return true;
}

bool EnsureShowliftLoaded(std::string* error)
{
    // A library already in place is kept and not initialised a second time; error stays untouched.
    if (ShowliftLoaded())
        return true;
    // Installed, the library lies beside the program; in a build tree, in ../lib.
    const std::string folder = platform::ExecutableFolder();
    // An empty folder would turn the path below into plain "libShowlift.so", relative to the
    // working directory.
    if (folder.empty()) {
        if (error)
            *error = "the running program's folder is unknown";
        return false;
    }
    std::error_code failed;
    const std::filesystem::path beside = std::filesystem::path(folder) / "libShowlift.so";
    // With the error code given, a failed test counts as "not there" instead of throwing. A
    // library that is there but does not load is not followed by a try in ../lib.
    if (std::filesystem::exists(beside, failed))
        return LoadShowlift(beside.string(), error);
    // For a program in /opt/console/bin this gives /opt/console/lib/libShowlift.so.
    return LoadShowlift((std::filesystem::path(folder).parent_path() / "lib" / "libShowlift.so").string(), error);
}

void UnloadShowlift()
{
    ShowliftLink& link = Link();
    link.module.Unload();
    // The wrappers test only their pointer, so one left set would be called into code no longer
    // mapped.
    link.getSetupProgramVersion = nullptr;
    link.upgradeSetupProgram = nullptr;
    link.verifyMainVersion = nullptr;
    link.initialize = nullptr;
    link.verifyShowVersion = nullptr;
    link.verifyRemoteShowVersion = nullptr;
    link.getShowSysIdent = nullptr;
    link.importAndUpgradeShow = nullptr;
}

bool ShowliftLoaded()
{
    // The module's state stands for the whole table, because LoadShowlift unloads it when an
    // export is missing.
    return Link().module.IsLoaded();
}

int ShowliftGetSetupProgramVersion(const char* path)
{
    return Link().getSetupProgramVersion ? Link().getSetupProgramVersion(path) : 0;
}

int ShowliftUpgradeSetupProgram2029to2035(const char* source, ProgramSetup2035* out)
{
    // Without the library, out is not written; the caller has to test the result before it uses
    // the record.
    return Link().upgradeSetupProgram ? Link().upgradeSetupProgram(source, out) : 0;
}

int ShowliftVerifyMainVersion(const SetupFoldersNVX* folders)
{
    return Link().verifyMainVersion ? Link().verifyMainVersion(folders) : 0;
}

int ShowliftVerifyShowVersion(const char* showFilePath)
{
    return Link().verifyShowVersion ? Link().verifyShowVersion(showFilePath) : 0;
}

int ShowliftVerifyRemoteShowVersion(const char* showPathWithoutExtension)
{
    return Link().verifyRemoteShowVersion ? Link().verifyRemoteShowVersion(showPathWithoutExtension) : 0;
}

int ShowliftGetShowSysIdent(const char* showFilePath, SysIdent* out)
{
    // As with the conversion above, out keeps its old content when the library is not loaded.
    return Link().getShowSysIdent ? Link().getShowSysIdent(showFilePath, out) : 0;
}

int ShowliftImportAndFullUpgradeOneShow(const SetupFoldersNVX* folders, const char* showPath)
{
    return Link().importAndUpgradeShow ? Link().importAndUpgradeShow(folders, showPath) : 0;
}
