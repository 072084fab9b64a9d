/*
 * Answers the engine's commands without hardware. OPEN copies the console's init and detect
 * records from the block into the frame's stored ones, the timing commands go to the store, and
 * levels are dropped while sending is reported as good.
 */
#include "engines/virtual/VirtualEngine.h"

#include <cstring>

#include "engines/common/EngineInfoText.h"
#include "platform/TextCodec.h"

std::string VirtualEngine::DeviceName(const DmxDevDetectRecord& detect) const
{
    return platform::FieldText(detect.deviceText, sizeof detect.deviceText);
}

// No such driver is delivered: the info dialog then shows the placeholders.
std::string VirtualEngine::DriverFile() const
{
    return EngineLibraryFolder() + "/libNullshim.so";
}

std::optional<int32_t> VirtualEngine::HandleCommand(EngineFrame& frame, int32_t command)
{
    switch (command) {
    case ENGINE_CMD_OPEN:
        std::memcpy(&frame.StoredInit(), &frame.Block().dmxInit, sizeof(DmxInitRecord));
        std::memcpy(&frame.StoredDetect(), &frame.Block().dmxDetect, sizeof(DmxDevDetectRecord));
        return 1;
    case ENGINE_CMD_SET_RATE:
    case ENGINE_CMD_SET_BREAK:
    case ENGINE_CMD_SET_MAB:
        return StoreTimingParameter(frame, command);
    case ENGINE_CMD_START:
    case ENGINE_CMD_CLOSE:
    case ENGINE_CMD_PROBE:
        return 1;
    case ENGINE_CMD_SELF_TEST:
        // There is no port to cycle: the test just spends its pause in the frame's own wait and
        // then succeeds.
        frame.WaitServingMessages(SELF_TEST_PAUSE_MS);
        return 1;
    default:
        // No value, unlike an answer of 0, means that the command is not handled here.
        return std::nullopt;
    }
}

// Nothing to send to: a frame that arrived counts as sent.
void VirtualEngine::SendLevels(EngineFrame& frame, const uint8_t*)
{
    frame.SetSendingOk(true);
}
