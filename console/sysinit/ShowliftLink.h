#pragma once
// The console's link to Showlift, the show upgrade library (libShowlift.so): loaded at run time,
// its exports found by name, as the console finds every export of its libraries. Until it is
// loaded each call fails (0).
#include <string>

#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowRecords.h"
#include "console/showfile/SetupFolders.h"

// Loads the library at path and initialises it (SHLF_InitializeA: the version it checks against,
// from the settings store); false with the reason.
bool LoadShowlift(const std::string& path, std::string* error);
// Loads it from the library folder beside the running program (../lib/libShowlift.so) unless it
// is loaded already; false with the reason.
bool EnsureShowliftLoaded(std::string* error);
void UnloadShowlift();
bool ShowliftLoaded();

// The exports, as the library names them; 0 while it is not loaded.
int ShowliftGetSetupProgramVersion(const char* path);
int ShowliftUpgradeSetupProgram2029to2035(const char* source, ProgramSetup2035* out);
int ShowliftVerifyMainVersion(const SetupFoldersNVX* folders);
// SHLF_VerifyShowVersionA: 1 when the file at showFilePath (Windows-1252 path) is a show of this
// version; SHLF_VerifyRemoteShowVersionA the same of a path without its extension.
int ShowliftVerifyShowVersion(const char* showFilePath);
int ShowliftVerifyRemoteShowVersion(const char* showPathWithoutExtension);
// SHLF_GetShowSYSIDENTA: the identity of the show file at showFilePath into out; 1/0.
int ShowliftGetShowSysIdent(const char* showFilePath, SysIdent* out);
// Copies the show at showPath (Windows-1252, without ".bvw") into the shows folder of folders and
// upgrades it to this version; 1/0.
int ShowliftImportAndFullUpgradeOneShow(const SetupFoldersNVX* folders, const char* showPath);
