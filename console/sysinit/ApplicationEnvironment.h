#pragma once
// What the system initialisation builds for the console's run and the release undoes: the show's
// table areas at full capacity, the MIDI engine, the program settings with the choice of the
// shows folder.
#include <cstdint>

class MidiEngineLink;
struct DesktopValues;

// The console's link to its MIDI engine, started here and used by the main dialog.
MidiEngineLink& ConsoleMidiEngine();
// Whether this run started the MIDI engine (the release stops only an engine it started).
bool MidiEngineStarted();

// The "Creating Application environnement" step: the system version; the nineteen show table
// areas (GlobalShowTableAreas; none stays mapped when one cannot be had); a stale MIDI engine
// stopped and ours started for the desktop frame; ProgramSetup.bin read (Showlift converts the
// older layout); the Documents folder; the working copies; CurrentSetupFolders by bit 0x100 of the
// start options; the user folder's version file. The MIDI engine starts only when the values say
// MidiAvailable; the program settings' help fields go into the values. 1 when every part
// succeeded, else 0.
int CreateApplicationEnvironment(DesktopValues& desktop);
// Frees the show table areas that exist, last first; returns result unchanged.
int ReleaseApplicationEnvironment(int result);
// The release's environment step: the areas freed, then the MIDI engine stopped when this run
// started it. 1 when the stop (if any) succeeded.
int ReleaseApplicationEnvironmentAndMidi();
