/*
 * Lends a handoff this object's frame buffer until Detach withdraws it.
 */
#include "console/core/EngineFrameSink.h"

#include "console/core/EngineLink.h"

void EngineFrameSink::Attach(FrameHandoff& handoff)
{
    m_handoff = &handoff;
    handoff.Attach(&m_sink);
}

void EngineFrameSink::Detach()
{
    if (m_handoff)
        m_handoff->Attach(nullptr);
    m_handoff = nullptr;
}

void EngineFrameSink::HandFrameToEngine(void* self)
{
    // Can wait up to LEVELS_TAKEN_TIMEOUT_MS for the engine to take the previous frame.
    SendEngineLevels(static_cast<EngineFrameSink*>(self)->m_frame);
}
