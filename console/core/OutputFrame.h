#pragma once
// The output stage of the playback tick: for every console channel the highest of its level
// sources wins, the grand master scales it, parked and independent channels take their own
// levels, and every DMX output takes its patched channel through its dimmer curve and maximum.
// Device levels, movers, the second device override, XoutBO and blackout then overlay the frame,
// which goes through the hand-off the caller gives (the playback clock's) to its sink.
//
// Runs on the playback clock thread once per tick, without allocation and without locks.
#include <cstdint>

#include "console/core/FrameHandoff.h"
#include "console/records/LiveOutputState.h"

// The merged level of one channel (index 0..511) by highest takes precedence over the 18
// sources of the set that the freeze switch and the transport state choose. Records the set,
// the result and the merge flag (1 when a submaster gave the level) in the state.
uint8_t MergeChannelLevels(LiveOutputState& state, int channelIndex, bool freeze, int32_t transportState,
                           uint8_t* submasterWon = nullptr);

// Computes the frame, keeps it in the state's output frame and hands it on through handoff.
// deviceFrame: the first universe of the device levels (a non-zero level replaces the output);
// during blackout the tick passes the device blackout snapshot instead. overrideBlock: the
// store's four pointers (mover levels, mover mask, second override levels, second override
// mask); a level replaces the output where its mask byte is non-zero, the second pair last.
// With no show loaded (no patch) nothing is computed and the sink is not told. Returns 1.
int ComputeOutputFrame(LiveOutputState& state, const uint8_t* deviceFrame, uint8_t* const* overrideBlock,
                       const FrameHandoff& handoff);

// The cue recorder's merge: the stage (the current cue) against the submasters whose bit is
// clear in excludedSubmasters (bit n = submaster n + 1).
uint8_t MergeStageAndSubmasters(const LiveOutputState& state, int channelIndex, uint16_t excludedSubmasters);
