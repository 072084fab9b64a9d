#pragma once
// Sends every computed frame to the running engine: the frame is copied into the engine link's
// level area and SENDDMX is set.
#include <cstdint>

#include "console/core/FrameHandoff.h"
#include "console/records/ShowRecords.h"

class EngineFrameSink {
public:
    void Attach(FrameHandoff& handoff);
    void Detach();

private:
    uint8_t m_frame[DMX_FRAME_OUTPUTS] = {};
    OutputFrameSink m_sink{m_frame, &EngineFrameSink::HandFrameToEngine, this};
    FrameHandoff* m_handoff = nullptr;

    static void HandFrameToEngine(void* self);
};
