#pragma once
// The independents' two writers: the levels of an independent's layer from a record (a show
// load, a capture) and the whole record into the show. User-interface thread; the caller holds
// the transport's guard around SetIndependentLevels, whose layer the playback tick reads.
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"

#include <cstdint>

// Copies levels into the source levels of independent index's layer and, while the layer is
// scaled, its outputs rescaled to the layer's percent. False for an index outside 0..7 (nothing
// changed).
bool SetIndependentLevels(LiveOutputState& state, int index, const uint8_t (&levels)[CONSOLE_CHANNELS]);

// Copies record over the show's record index, marks the show modified and tells its window.
// 0 for an index outside 0..7 or a show without its independents table (nothing changed), else 1.
int StoreIndependent(ShowObject& show, int index, const IndependentRecord& record);
