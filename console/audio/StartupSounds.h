#pragma once
// The console's sounds: six WAVE images linked into the program, played asynchronously on a
// player thread of their own through the sound server. A play request returns at once, a new
// sound replaces the one playing, a missing sound plays nothing (no default sound), and the purge
// stops whatever plays.
#include "console/audio/WaveResources.h"

#include <span>

enum class StartupSound { Err, Excl, Ok, Quit, Start, Wait };

// The names the six are found by, in StartupSound's order.
inline constexpr const char* STARTUP_SOUND_NAMES[] = {"IDR_WAVE_ERR",  "IDR_WAVE_EXCL",  "IDR_WAVE_OK",
                                                      "IDR_WAVE_QUIT", "IDR_WAVE_START", "IDR_WAVE_WAIT"};

// Stops any sound, forgets the six, then finds them among the program's linked sounds; false when
// one is missing or is not a 16-bit PCM WAVE (then none is kept).
bool LoadStartupSounds();
// The same from another table (the tests' one).
bool LoadStartupSoundsFrom(std::span<const WaveResource> table);

// Plays one of the six; returns at once. Nothing plays when they are not loaded.
void PlayStartupSound(StartupSound which);

// Stops any sound.
void PurgeSounds();

struct ProgramSetup2035;

// The cue sound after a completed fade: IDR_WAVE_OK while the sounds are on. Fits the transport's
// playCueSound hook (the context, shared by the transport's hooks, is not used). Never waits.
void PlayCueSound(void* context);
// Where "Sounds ON" is read: the program's setup record (its sound byte read at each cue sound;
// it must outlive the console), or, while none is given, the flag SetCueSoundOn sets.
void SetCueSoundSetup(const ProgramSetup2035* setup);
void SetCueSoundOn(bool on);
