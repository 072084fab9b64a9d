/*
 * Maps the console's commands to widget operations and keeps the widget's timing in step with the
 * stored record. OPEN fills that record, START sends it whole, and the single-value commands
 * change one field of m_paramsMessage and resend the rest as last set. Reading goes the other way,
 * from the widget's reply into the stored record. Device access and locking are left to the base
 * class.
 */
#include "engines/dmxpro/ProEngine.h"

#include <atomic>
#include <cstring>

namespace dmxpro {

// An empty result means the command isn't handled here, which differs from 0, a command that was
// handled and failed.
std::optional<int32_t> ProEngine::HandleCommand(EngineFrame& frame, int32_t command)
{
    switch (command) {
    case ENGINE_CMD_OPEN:
        return OpenWidget(frame, LineSetup::WidgetMakesTheSignal);
    case ENGINE_CMD_START:
        return SendStoredParams(frame);
    case ENGINE_CMD_SET_RATE:
    case ENGINE_CMD_SET_BREAK:
    case ENGINE_CMD_SET_MAB:
        return SendOneParam(frame, command);
    case ENGINE_CMD_CLOSE:
        return CloseWidget();
    case ENGINE_CMD_PROBE:
        return ProbeWidget();
    case ENGINE_CMD_SELF_TEST:
        return SelfTestWidget(frame);
    default:
        return std::nullopt;
    }
}

// Needs an earlier OPEN, which fills the stored record. All three fields are replaced, so the
// message's built-in defaults don't reach the widget through START.
int32_t ProEngine::SendStoredParams(EngineFrame& frame)
{
    const DmxInitRecord& stored = frame.StoredInit();
    m_paramsMessage.breakUnits = MicrosToWidgetUnits(stored.breakTime);
    m_paramsMessage.markAfterBreakUnits = MicrosToWidgetUnits(stored.markAfterBreak);
    m_paramsMessage.rate = static_cast<uint8_t>(stored.frameRate);
    return WriteMessage(&m_paramsMessage, sizeof m_paramsMessage) ? 1 : 0;
}

int32_t ProEngine::SendOneParam(EngineFrame& frame, int32_t command)
{
    // The parameter lies in the block shared with the console. The atomic load reads it once and
    // whole, and the switch then works on that one copy; relaxed order adds no ordering with other
    // fields.
    const int32_t value = std::atomic_ref<int32_t>(frame.Block().parameter).load(std::memory_order_relaxed);
    switch (command) {
    case ENGINE_CMD_SET_RATE:
        m_paramsMessage.rate = static_cast<uint8_t>(value);
        break;
    case ENGINE_CMD_SET_BREAK:
        m_paramsMessage.breakUnits = MicrosToWidgetUnits(value);
        break;
    case ENGINE_CMD_SET_MAB:
        m_paramsMessage.markAfterBreakUnits = MicrosToWidgetUnits(value);
        break;
    default:
        return 0;
    }
    if (!WriteMessage(&m_paramsMessage, sizeof m_paramsMessage))
        return 0;
    StoreTimingParameter(frame, command);
    return 1;
}

// The request and each read take the device guard separately, so the output thread may send a
// frame between them.
int32_t ProEngine::ReadParams(EngineFrame& frame)
{
    const ProParamsRequest request = MakeProParamsRequest();
    if (!WriteMessage(&request, sizeof request))
        return 0;
    // Each attempt reads into a cleared buffer, so a read that times out can never pass off the
    // bytes of an earlier reply as the widget's answer.
    uint8_t buffer[sizeof(ProParamsReply)];
    uint32_t read = 0;
    bool readOk = false;
    for (int attempt = 0; attempt < PARAMS_READ_ATTEMPTS && !readOk; ++attempt) {
        std::memset(buffer, 0, sizeof buffer);
        readOk = ReadReply(buffer, sizeof buffer, read);
    }
    ProParamsReply reply{};
    if (!readOk || !ParseProParamsReply(buffer, read, reply))
        return 0;
    // The stored record is touched only once the reply has passed every check, so a failed read
    // leaves the earlier timing in place.
    DmxInitRecord& stored = frame.StoredInit();
    stored.frameRate = reply.rate;
    stored.breakTime = WidgetUnitsToMicros(reply.breakUnits);
    stored.markAfterBreak = WidgetUnitsToMicros(reply.markAfterBreakUnits);
    return EngineFamily::ReadParams(frame);
}

}  // namespace dmxpro
