#pragma once
// The program settings the console keeps in memory for its whole run (ProgramSetup.bin in
// System/ApplData of the user main folder), their load at system initialisation, the working
// copies of the last-show fields in the two folder trees, and their save.
//
// User-interface thread only.
#include <cstdint>
#include <string>

#include "console/desktop/DesktopGlobals.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/showfile/SetupFolders.h"
#include "console/sysinit/SystemInitValues.h"

inline constexpr char PROGRAM_SETUP_FILE_NAME[] = "ProgramSetup.bin";

// Whether the record holds the settings read at this run's system initialisation. Until then no
// save writes the file: a zeroed record must never replace the operator's settings.
bool ProgramSetupLoaded();
// Tests and the release: forget the loaded settings (the record stays as it is).
void ForgetProgramSetup();

// "<entry 7>/ProgramSetup.bin" of a tree as its Windows-1252 text; empty when the path would pass
// 260 characters (refused, never cut) or entry 7 is empty.
std::string ProgramSetupPathText(const SetupFoldersNVX& folders);

// Reads ProgramSetup.bin of SetupFoldersMain into the record: the current layout whole, or the
// older one converted by Showlift. Any other size, no file, or a failed read: 0, and the record
// is left as it was.
int LoadProgramSetup();

// The working copies at start: field 822 into entry 9 of SetupFoldersMain, field 300 into entry 9
// of SetupFoldersAlt, field 561 (or documentsFolder, Windows-1252, when it is empty) into entry 1
// of SetupFoldersAlt; then entries 10 and 11 of each tree that names a show. A show path that
// would pass 260 characters leaves that tree without a show. 0 when field 561 is empty and the
// Documents folder cannot be used.
int CopyWorkingNamesIn(const std::string& documentsFolder);

// The record's help fields into the values' HelpOpenLastTopic and LastHelpTopic (cut to 260
// characters), which the frame reads and the windows set while the console runs; and back into the
// record.
void TakeHelpSettings(DesktopValues& desktop);
void StoreHelpSettings(const DesktopValues& desktop);

// The operations' save: the working names that are set copied back into the record, the values'
// help settings too, then the whole record written to ProgramSetup.bin of CurrentSetupFolders. The
// write replaces the file whole or not at all. 1 on success; 0 when it cannot be written, when no
// folder tree is in force or when the settings were never loaded.
int SaveProgramSetup(const DesktopValues& desktop);

// The release's save: the working names of the tree the start options put in force copied back, the
// help settings, and the record written to ProgramSetup.bin of SetupFoldersMain. 1 on success, else
// 0.
int SaveProgramSetupAtRelease(const DesktopValues& desktop);
