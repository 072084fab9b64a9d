/*
 * Answers the cable's commands through inherited helpers: START has nothing to begin and answers
 * 1, the timing commands just store their value, and a command not listed yields no value.
 */
#include "engines/usbdmx/UsbDmxEngine.h"

namespace usbdmx {

std::optional<int32_t> UsbDmxEngine::HandleCommand(EngineFrame& frame, int32_t command)
{
    switch (command) {
    case ENGINE_CMD_OPEN:
        return ConfigureUsbDmxCable(frame);
    case ENGINE_CMD_START:
        return 1;
    case ENGINE_CMD_SET_RATE:
    case ENGINE_CMD_SET_BREAK:
    case ENGINE_CMD_SET_MAB:
        return StoreTimingParameter(frame, command);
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

}  // namespace usbdmx
