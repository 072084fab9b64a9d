#pragma once
// DrivexP's part of the engine frame: DMX USB Pro and Pro Mk2 widgets, whose own processor makes
// the DMX signal. The console's frame rate, break and mark-after-break go to the widget as its
// parameters (label 4) and can be read back from it (label 3).
#include "engines/dmxpro/ProWidgetEngine.h"

namespace dmxpro {

// How many times READ_PARAMS reads again after the driver reported a failed read.
inline constexpr int PARAMS_READ_ATTEMPTS = 3;

class ProEngine final : public ProWidgetEngine {
public:
    using ProWidgetEngine::ProWidgetEngine;

    const char* ProgramName() const override { return "DrivexP"; }
    int32_t ReadParams(EngineFrame& frame) override;
    std::optional<int32_t> HandleCommand(EngineFrame& frame, int32_t command) override;

    // ENGINE_CMD_START: the stored timing goes to the widget.
    int32_t SendStoredParams(EngineFrame& frame);
    // ENGINE_CMD_SET_RATE, SET_BREAK, SET_MAB: the one new value goes to the widget at once and is
    // stored only when the widget took it.
    int32_t SendOneParam(EngineFrame& frame, int32_t command);

private:
    ProParamsMessage m_paramsMessage = MakeProParamsMessage();
};

}  // namespace dmxpro
