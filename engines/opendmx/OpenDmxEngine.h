#pragma once
// DrivexO's part of the engine frame: passive Open DMX interfaces, where the computer makes the
// DMX signal itself. The output thread of the frame (here the level thread) only hands the
// console's levels over; the frame thread of OpenDmxFrameSender puts a frame on the line every
// 50 ms, whatever the console's frame rate.
#include <memory>

#include "engines/common/EngineFrame.h"
#include "engines/ftdi/FtdiDriver.h"
#include "engines/opendmx/OpenDmxFrameSender.h"

namespace opendmx {

// The note the information box carries when the frame thread runs without real-time scheduling.
inline constexpr const char* BEST_EFFORT_TIMING_NOTE = "Frame timing : best effort (no real-time scheduling)";

class OpenDmxEngine final : public EngineFamily {
public:
    explicit OpenDmxEngine(std::unique_ptr<ftdi::FtdiDriver> driver);

    const char* ProgramName() const override { return "DrivexO"; }
    std::string DeviceName(const DmxDevDetectRecord& detect) const override;
    std::string DriverFile() const override;
    void ResetForInit(EngineFrame& frame) override;
    int32_t ReadParams(EngineFrame& frame) override;
    std::optional<int32_t> HandleCommand(EngineFrame& frame, int32_t command) override;
    // Once per SENDDMX, on the output thread: the levels are handed to the frame thread, which sends them.
    void SendLevels(EngineFrame& frame, const uint8_t* levels) override;
    void Shutdown(EngineFrame& frame) override;

    // ENGINE_CMD_OPEN.
    int32_t ConfigureOpenDmxDevice(EngineFrame& frame);
    int32_t StartFrames(EngineFrame& frame);
    int32_t SetTimingValue(EngineFrame& frame, int32_t command);
    int32_t CloseDevice(EngineFrame& frame);
    int32_t ProbeDevice(EngineFrame& frame);
    int32_t SelfTestDevice(EngineFrame& frame);

private:
    bool Check(ftdi::FtdiStatus status);
    // Clean-up of a failed OPEN or START: no timer, no frame thread, no device.
    void StopAndCloseDevice();

    std::unique_ptr<ftdi::FtdiDriver> m_driver;
    OpenDmxFrameSender m_sender;
    // Main thread only; the frame thread got its own copy when it started.
    ftdi::FtdiHandle m_device = nullptr;
    ftdi::FtdiStatus m_lastStatus = ftdi::FtdiStatus::Ok;
    int64_t m_counterFrequency = 0;  // read at OPEN
};

}  // namespace opendmx
