#pragma once
// The virtual engine (DrivexV): lets the console run when no interface was found. It serves the
// whole command protocol, stores what it is given, answers every command with success and sends
// nothing.
#include "engines/common/EngineFrame.h"

class VirtualEngine : public EngineFamily {
public:
    // The pause of ENGINE_CMD_SELF_TEST.
    static constexpr int SELF_TEST_PAUSE_MS = 200;

    const char* ProgramName() const override { return "DrivexV"; }
    std::string DeviceName(const DmxDevDetectRecord& detect) const override;
    std::string DriverFile() const override;
    std::optional<int32_t> HandleCommand(EngineFrame& frame, int32_t command) override;
    void SendLevels(EngineFrame& frame, const uint8_t* levels) override;
};
