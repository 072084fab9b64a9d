#pragma once
// What the channel grid's level routine does to the edited layer when the edit levels are
// emptied, for tests that stand in for the grid.
#include "console/records/LiveOutputState.h"

#include <cstring>

namespace maindialog::test {

// Every array, the percent and the positions of the edited layer zeroed.
inline void ClearEditLayerAsTheGridDoes(LiveOutputState& live)
{
    LevelLayer& layer = *live.editLayer.load();
    std::memset(layer.output, 0, sizeof layer.output);
    std::memset(layer.source, 0, sizeof layer.source);
    std::memset(layer.savedOutput, 0, sizeof layer.savedOutput);
    std::memset(layer.savedSource, 0, sizeof layer.savedSource);
    layer.percent = 0.0;
    layer.rescalePosition = layer.sparePosition = 0;
}

}  // namespace maindialog::test
