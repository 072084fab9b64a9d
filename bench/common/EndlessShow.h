// The show the timing benchmarks play for as long as they run.
#pragma once

#include <cstdint>

#include "console/core/HeadlessConsole.h"

// Cues 1 to 4 fade in 3.0 s each, each starts by its own wait and cue 4 links back to cue 1.
inline void BuildEndlessShow(HeadlessConsole& console)
{
    for (int n = 1; n <= 4; ++n) {
        CueRecord* cue = console.AddCue(static_cast<float>(n), 30);
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            cue->levels[c] = static_cast<uint8_t>((c * 7 + n * 61) & 0xFF);
        cue->wait = 1;
    }
    console.Show().cues.load()[4].link = 1.0f;
    console.Restart();
}
