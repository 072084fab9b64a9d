#pragma once
// What the DMX USB Pro engine (DrivexP) and the FT232R cable engine (DrivexU) share: the device
// handle, the label-6 DMX message and the output thread's send step, and the OPEN, CLOSE, PROBE
// and SELF_TEST sequences, which differ only in how the line is set up.
//
// The output thread sends while the main thread opens, closes and writes parameter messages to
// the same device. One guard serialises them: a frame never goes out through a handle that CLOSE
// has just released, and a parameter message never lands between the bytes of a frame.
#include <memory>
#include <mutex>

#include "engines/common/EngineFrame.h"
#include "engines/dmxpro/ProWidgetProtocol.h"
#include "engines/ftdi/FtdiDriver.h"

namespace dmxpro {

// The read and write time-outs of a widget or cable.
inline constexpr uint32_t PRO_READ_TIMEOUT_MS = 120;
inline constexpr uint32_t PRO_WRITE_TIMEOUT_MS = 100;

class ProWidgetEngine : public EngineFamily {
public:
    explicit ProWidgetEngine(std::unique_ptr<ftdi::FtdiDriver> driver);

    std::string DeviceName(const DmxDevDetectRecord& detect) const override;
    std::string DriverFile() const override;
    // The output thread's send step: the 512 levels into the label-6 message, one write.
    void SendLevels(EngineFrame& frame, const uint8_t* levels) override;
    void Shutdown(EngineFrame& frame) override;

    // ENGINE_CMD_CLOSE, ENGINE_CMD_PROBE, ENGINE_CMD_SELF_TEST.
    int32_t CloseWidget();
    int32_t ProbeWidget();
    int32_t SelfTestWidget(EngineFrame& frame);

    ftdi::FtdiStatus LastStatus() const;

protected:
    enum class LineSetup { WidgetMakesTheSignal, CableAt250k };
    // ENGINE_CMD_OPEN: stores both records, closes a device left open, opens device 0 and sets it
    // up; 1 when the device is ready for frames.
    int32_t OpenWidget(EngineFrame& frame, LineSetup setup);
    // One message to the open device, whole; false when there is none or the write fails.
    bool WriteMessage(const void* bytes, uint32_t size);
    // Reads up to size bytes into buffer; the count read, or nothing after a driver error.
    bool ReadReply(uint8_t* buffer, uint32_t size, uint32_t& read);

private:
    bool Check(ftdi::FtdiStatus status);
    void PurgeAndCloseLocked();

    std::unique_ptr<ftdi::FtdiDriver> m_driver;
    mutable std::mutex m_guard;
    // Guarded by m_guard.
    ftdi::FtdiHandle m_device = nullptr;
    bool m_frameReady = false;  // a successful OPEN built the message below
    ProDmxMessage m_dmxMessage = MakeProDmxMessage();
    ftdi::FtdiStatus m_lastStatus = ftdi::FtdiStatus::Ok;
};

}  // namespace dmxpro
