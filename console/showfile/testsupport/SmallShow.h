#pragma once
// A show with a few records in every table, so that every section of its file carries records:
// what the damaged-file tests damage and what the reader's fuzz corpus starts from.
#include "console/records/ShowObject.h"

inline void FillSmallShow(ShowObject& show)
{
    show.cueCount.store(3);
    for (int i = 0; i < 3; ++i)
        show.cues.load()[i].number = static_cast<float>(i);
    show.groupCount = 2;
    show.effectCount.store(1);
    show.virtualSeqCount.store(1);
    show.layerCellCount = 2;
    show.oscMessageCount = 1;
    show.devices[4].channel = 5;
    show.devices[8].channel = 9;
    show.moveTableCount = 1;
    show.deviceCueCount.store(2);
    show.deviceCues.load()[1].number = 1;
    show.snapCount = 1;
}
