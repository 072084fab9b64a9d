/*
 * Copies the frame into the sink's buffer before calling its callback, so the callback finds the
 * new levels there.
 */
#include "console/core/FrameHandoff.h"

#include <cstring>

#include "console/records/ShowRecords.h"

void FrameHandoff::Hand(const uint8_t* frame) const
{
    const OutputFrameSink* sink = Attached();
    if (!sink)
        return;
    if (sink->destination)
        std::memcpy(sink->destination, frame, DMX_FRAME_OUTPUTS);
    if (sink->frameReady)
        sink->frameReady(sink->context);
}
