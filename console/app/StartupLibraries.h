#pragma once
// What the start-up takes from the libraries it loads from the install folder (the system and
// controls library, the show upgrade library), found by their exports' names, and the parts of
// the console the program wires in (the start dialog, the sounds and meters, the keys, the exit
// actions). An unfilled call answers 0 (and a missing start dialog is a start that did not run).
#include <cstdint>
#include <string>

#include "console/app/records/StartupRecords.h"
#include "console/desktop/DesktopGlobals.h"

class CBrevantorApp;

inline constexpr const char* PANELKIT_LIBRARY_FILE = "libPanelkit.so";
inline constexpr const char* SHOWLIFT_LIBRARY_FILE = "libShowlift.so";
inline constexpr const char* MIDI_ENGINE_PROGRAM = "Notepump";
// How long the MIDI device count may take before it counts as failed.
inline constexpr int MIDI_COUNT_TIME_LIMIT_MS = 20000;

struct StartupLibrarySet {
    ShowliftCalls showlift;
    int (*networkInitialize)() = nullptr;  // QZNSNV_Initialize
    int (*networkCleanUp)() = nullptr;     // QZNSNV_CleanUp
    int (*systemInitialize)() = nullptr;   // QZSYS_Initialize
    int (*systemRelease)() = nullptr;      // QZSYS_Release
};
// The calls found (each answers 0 while its library is not loaded).
const StartupLibrarySet& StartupLibraries();
// Loads the show upgrade library from the install folder and finds the calls of both libraries
// (the system library must already be loaded); false with the reason.
bool LoadStartupLibraries(const std::string& installFolder, std::string* error);
void UnloadStartupLibraries();
// The records' application environment and SystemBackupFolder, the folder trees and the values'
// ProgramVersionText, through the loaded show upgrade library: 1 on success, 0 when a value or a
// step fails.
int ReadApplicationEnvironment(StartupRecords& records, DesktopValues& desktop);

// The console's other parts, as the program wires them in.
struct StartupPartSet {
    // 513 runs the console, 514..518 end with an exit action.
    int (*runStartDialog)(DesktopValues& desktop) = nullptr;
    int32_t (*openAudioMeters)() = nullptr;
    void (*closeAudioMeters)() = nullptr;
    bool (*loadStartupSounds)() = nullptr;
    void (*purgeSounds)() = nullptr;
    void (*installKeyRouting)(CBrevantorApp& app) = nullptr;
    void (*runExitAction)(const StartupRecords& records, int32_t action) = nullptr;
    // The console core the main dialog runs on, made and handed over before the dialog (false: the
    // start ends with 1042), and let go before the global records are freed at exit.
    bool (*prepareMainDialog)(const StartupRecords& records, const DesktopValues& desktop) = nullptr;
    void (*releaseMainDialog)() = nullptr;
};
StartupPartSet& StartupParts();
