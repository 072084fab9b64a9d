#pragma once
// DrivexU's part of the engine frame: FT232R USB-DMX cables that take the DMX USB Pro framing.
// The engine sets the cable's serial line to 250 kbaud, 8 data bits, 1 stop bit itself; the
// console's rate, break and mark-after-break are only stored, since the cable has no parameters.
#include "engines/dmxpro/ProWidgetEngine.h"

namespace usbdmx {

class UsbDmxEngine final : public dmxpro::ProWidgetEngine {
public:
    using ProWidgetEngine::ProWidgetEngine;

    const char* ProgramName() const override { return "DrivexU"; }
    std::optional<int32_t> HandleCommand(EngineFrame& frame, int32_t command) override;
    // ENGINE_CMD_OPEN.
    int32_t ConfigureUsbDmxCable(EngineFrame& frame) { return OpenWidget(frame, LineSetup::CableAt250k); }
};

}  // namespace usbdmx
