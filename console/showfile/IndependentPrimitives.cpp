/*
 * Both writers check the index first and then copy a whole block, so a refused call changes
 * nothing; a stored record also marks the show as modified.
 */
#include "console/showfile/IndependentPrimitives.h"

#include <cstring>

bool SetIndependentLevels(LiveOutputState& state, int index, const uint8_t (&levels)[CONSOLE_CHANNELS])
{
    if (index < 0 || index >= INDEPENDENT_LAYERS)
        return false;
    LevelLayer& layer = state.independentLayers[index];
    std::memcpy(layer.source, levels, sizeof layer.source);
    // An unscaled layer gets new source levels only; its output values stay as they were.
    if (layer.scaled) {
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            layer.output[ch] = ScaleLevel(layer.source[ch], layer.percent);
    }
    return true;
}

int StoreIndependent(ShowObject& show, int index, const IndependentRecord& record)
{
    if (index < 0 || index >= MAX_INDEPENDENTS || show.independents == nullptr)
        return 0;
    // memmove: a caller may hand the show's own record back.
    std::memmove(&show.independents[index], &record, sizeof(IndependentRecord));
    MarkShowModified(show);
    return 1;
}
