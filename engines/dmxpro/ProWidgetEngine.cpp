/*
 * Runs one FTDI device for two threads: the main thread opens, closes and exchanges messages while
 * the output thread sends frames. OpenWidget prepares the device and then sets m_frameReady, which
 * lets SendLevels write; closing clears it again. Driver results pass through m_lastStatus, so the
 * cause of a failure can be read after a command answers 0.
 */
#include "engines/dmxpro/ProWidgetEngine.h"

#include <cstdio>
#include <cstring>

#include "engines/ftdi/FtdiEngineDriver.h"
#include "platform/TextCodec.h"

namespace dmxpro {

using ftdi::FtdiStatus;

ProWidgetEngine::ProWidgetEngine(std::unique_ptr<ftdi::FtdiDriver> driver) : m_driver(std::move(driver))
{
}

std::string ProWidgetEngine::DeviceName(const DmxDevDetectRecord& detect) const
{
    return platform::FieldText(detect.deviceText, sizeof detect.deviceText);
}

std::string ProWidgetEngine::DriverFile() const
{
    return ftdi::LoadedFtdiLibraryFile();
}

// Locks because the output thread also changes the status with every frame it sends.
ftdi::FtdiStatus ProWidgetEngine::LastStatus() const
{
    std::lock_guard lock(m_guard);
    return m_lastStatus;
}

// The caller must hold m_guard. Chained with &&, a failing step stops the calls after it, so
// m_lastStatus keeps the status of the step that failed.
bool ProWidgetEngine::Check(FtdiStatus status)
{
    m_lastStatus = status;
    return status == FtdiStatus::Ok;
}

// The caller must already hold m_guard, as std::mutex can't be locked twice by one thread. With no
// device open it does nothing.
void ProWidgetEngine::PurgeAndCloseLocked()
{
    if (m_device == nullptr)
        return;
    m_driver->Purge(m_device, ftdi::FTDI_PURGE_RX | ftdi::FTDI_PURGE_TX);
    m_driver->Close(m_device);
    m_device = nullptr;
    m_frameReady = false;
}

void ProWidgetEngine::SendLevels(EngineFrame& frame, const uint8_t* levels)
{
    std::lock_guard lock(m_guard);
    // Before OPEN and after CLOSE the frame is dropped, and the sending state in the engine frame
    // stays as it was.
    if (!m_frameReady)
        return;
    std::memcpy(m_dmxMessage.levels, levels, sizeof m_dmxMessage.levels);
    uint32_t written = 0;
    const bool sent = Check(m_driver->Write(m_device, &m_dmxMessage, sizeof m_dmxMessage, written));
    frame.SetSendingOk(sent);
}

int32_t ProWidgetEngine::OpenWidget(EngineFrame& frame, LineSetup setup)
{
    // START later reads its timing from this stored copy, not from the block, so the copy is made
    // even if opening the device then fails.
    std::memcpy(&frame.StoredInit(), &frame.Block().dmxInit, sizeof(DmxInitRecord));
    std::memcpy(&frame.StoredDetect(), &frame.Block().dmxDetect, sizeof(DmxDevDetectRecord));

    std::lock_guard lock(m_guard);
    m_frameReady = false;
    if (m_device != nullptr) {
        // The results for the old handle are recorded but don't stop the open: the handle is given
        // up either way.
        Check(m_driver->Purge(m_device, ftdi::FTDI_PURGE_RX | ftdi::FTDI_PURGE_TX));
        Check(m_driver->Close(m_device));
        m_device = nullptr;
    }
    if (!Check(m_driver->Open(0, m_device))) {
        m_device = nullptr;
        return 0;
    }
    constexpr uint32_t BOTH = ftdi::FTDI_PURGE_RX | ftdi::FTDI_PURGE_TX;
    bool ok = Check(m_driver->Purge(m_device, BOTH)) && Check(m_driver->ResetDevice(m_device)) &&
              Check(m_driver->SetTimeouts(m_device, PRO_READ_TIMEOUT_MS, PRO_WRITE_TIMEOUT_MS));
    if (ok && setup == LineSetup::CableAt250k) {
        ok = Check(m_driver->SetDivisor(m_device, ftdi::FTDI_DMX_BAUD_DIVISOR)) &&
             Check(m_driver->SetDataCharacteristics(m_device, ftdi::FTDI_BITS_8, ftdi::FTDI_STOP_BITS_1,
                                                    ftdi::FTDI_PARITY_NONE)) &&
             Check(m_driver->SetFlowControl(m_device, ftdi::FTDI_FLOW_NONE)) && Check(m_driver->ClearRts(m_device));
    }
    ok = ok && Check(m_driver->Purge(m_device, BOTH));
    if (!ok) {
        // Whatever step failed, the device is given back rather than kept half set up.
        const FtdiStatus failed = m_lastStatus;
        PurgeAndCloseLocked();
        m_lastStatus = failed;
        return 0;
    }
    // A fresh message has zero levels, so nothing from an earlier session remains in it.
    // m_frameReady is set last, when the device and the message are both ready.
    m_dmxMessage = MakeProDmxMessage();
    m_frameReady = true;
    return 1;
}

int32_t ProWidgetEngine::CloseWidget()
{
    std::lock_guard lock(m_guard);
    m_frameReady = false;
    if (m_device == nullptr) {
        // No driver call is made here, so the status is set by hand to explain the 0.
        m_lastStatus = FtdiStatus::InvalidHandle;
        return 0;
    }
    return ftdi::PurgeAndCloseFtdiDevice(*m_driver, m_device, m_lastStatus) ? 1 : 0;
}

int32_t ProWidgetEngine::ProbeWidget()
{
    return ftdi::ProbeOnlyFtdiDevice(*m_driver, m_lastStatus) ? 1 : 0;
}

int32_t ProWidgetEngine::SelfTestWidget(EngineFrame& frame)
{
    return ftdi::CycleFtdiDevicePort(*m_driver, m_lastStatus, [&](int ms) { frame.WaitServingMessages(ms); }) ? 1 : 0;
}

bool ProWidgetEngine::WriteMessage(const void* bytes, uint32_t size)
{
    std::lock_guard lock(m_guard);
    if (m_device == nullptr)
        return Check(FtdiStatus::InvalidHandle);
    uint32_t written = 0;
    // A short write counts as a failure even when the driver reports Ok, because the widget would
    // hold only part of a message.
    return Check(m_driver->Write(m_device, bytes, size, written)) && written == size;
}

// True means only that the driver call succeeded. A read that times out can also return true with
// fewer bytes than asked, so the caller has to check read.
bool ProWidgetEngine::ReadReply(uint8_t* buffer, uint32_t size, uint32_t& read)
{
    std::lock_guard lock(m_guard);
    read = 0;
    if (m_device == nullptr)
        return Check(FtdiStatus::InvalidHandle);
    return Check(m_driver->Read(m_device, buffer, size, read));
}

void ProWidgetEngine::Shutdown(EngineFrame&)
{
    std::lock_guard lock(m_guard);
    PurgeAndCloseLocked();
}

}  // namespace dmxpro
