#pragma once
// The cue crossfade: loading a pair of cues into the level state, starting the GO fade, stepping
// the GO and BACK fades once per playback tick, and the arithmetic of the manual (two-fader)
// crossfade. Times are counts of playback ticks (tenths of a second at the default clock).
//
// Every loader runs on the user-interface thread; StepCueFade and StepBackFade run on the
// playback clock thread. A loader may run between two steps of a fade: that is how a running
// fade is retargeted.
#include <cstdint>

#include "console/records/LiveOutputState.h"
#include "console/records/ShowRecords.h"

// The pair with the cues' own times; the outgoing levels are the outgoing cue's.
void LoadCueCrossfade(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming,
                      const SetupShow& setup);
// A side of the pair without a cue: the layer's levels all 0, so that the stage fades to nothing.
void EmptyCueLayer(LevelLayer& layer);
// Only the incoming half (a recorded cue becomes the next one).
void LoadIncomingCue(LiveOutputState& state, const CueRecord* incoming, const SetupShow& setup);
// As LoadCueCrossfade, but the fade leaves from what is on stage (the fade output).
void LoadGoCrossfade(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming,
                     const SetupShow& setup);
// Both cues with one uniform time and no delays.
void LoadCueCrossfadeTimed(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming, uint16_t time);
// GOTO: from what is on stage to the incoming cue with one uniform time.
void LoadGotoCrossfadeFromLive(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming,
                               uint16_t time);
// BACK from idle: outgoing cue to incoming cue in the show's back time; prepares the steps.
void LoadBackCrossfade(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming,
                       const SetupShow& setup);
// BACK during a fade: from what is on stage back to the incoming cue; prepares the steps.
void LoadReverseCrossfade(LiveOutputState& state, const CueRecord* outgoing, const CueRecord* incoming,
                          const SetupShow& setup);

// Prepares the step tables of the loaded pair and restarts the fade clock (GO and GOTO).
void StartCueFade(LiveOutputState& state);
// One tick of the GO fade: 1 while it runs, 0 once it has ended.
int StepCueFade(LiveOutputState& state);
// One tick of the BACK fade: 1 while it runs, 0 once it has ended.
int StepBackFade(LiveOutputState& state);

// Manual crossfade: B (the manual in levels) must already hold the next cue's levels.
void PrepareManualCrossfade(LiveOutputState& state, const uint8_t* levels);
// percent is the out fader position, 100 at rest.
void MoveManualOutFader(LiveOutputState& state, double percent);
// percent is the in fader position, 0 at rest.
void MoveManualInFader(LiveOutputState& state, double percent);
