/*
 * Carries out the console's commands on one FTDI device and leaves the sending of frames to
 * m_sender. OPEN configures the device and starts the frame thread, START sets the break times and
 * starts the 50 ms timer, and CLOSE stops the sender before the device goes. SendLevels only
 * publishes levels, and only while the engine's status is OK, so a failed command blocks new
 * levels until another one sets the status back. Each path that closes the device stops the sender
 * first, since its thread writes to the same handle.
 */
#include "engines/opendmx/OpenDmxEngine.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engines/ftdi/FtdiEngineDriver.h"
#include "platform/TextCodec.h"

namespace opendmx {

using ftdi::FtdiStatus;

namespace {
// The two bits together are the 3 in the Purge(3) of the driver's call log.
constexpr uint32_t PURGE_BOTH = ftdi::FTDI_PURGE_RX | ftdi::FTDI_PURGE_TX;
}

// m_sender keeps working with *m_driver, so m_driver has to stay declared before it: members are
// built in that order and destroyed in reverse.
OpenDmxEngine::OpenDmxEngine(std::unique_ptr<ftdi::FtdiDriver> driver)
    : m_driver(std::move(driver)), m_sender(*m_driver)
{
}

std::string OpenDmxEngine::DeviceName(const DmxDevDetectRecord& detect) const
{
    std::string name = platform::FieldText(detect.deviceText, sizeof detect.deviceText);
    // Until the thread runs its scheduling is not known, so the note appears only after OPEN.
    if (m_sender.ThreadRunning() && !m_sender.Scheduling().realTime)
        name += std::string("\n") + BEST_EFFORT_TIMING_NOTE;
    return name;
}

std::string OpenDmxEngine::DriverFile() const
{
    return ftdi::LoadedFtdiLibraryFile();
}

// Remembers each status it judges. In a chain joined by && the first failure ends the chain, so
// m_lastStatus keeps the status of the step that failed.
bool OpenDmxEngine::Check(FtdiStatus status)
{
    m_lastStatus = status;
    return status == FtdiStatus::Ok;
}

void OpenDmxEngine::ResetForInit(EngineFrame& frame)
{
    frame.SetStatus(ENGINE_STATUS_OK);
}

int32_t OpenDmxEngine::ReadParams(EngineFrame& frame)
{
    // Besides reading the parameters, this lets SendLevels publish again after a failed command.
    frame.SetStatus(ENGINE_STATUS_OK);
    return EngineFamily::ReadParams(frame);
}

std::optional<int32_t> OpenDmxEngine::HandleCommand(EngineFrame& frame, int32_t command)
{
    switch (command) {
    case ENGINE_CMD_OPEN:
        return ConfigureOpenDmxDevice(frame);
    case ENGINE_CMD_START:
        return StartFrames(frame);
    // The line always runs at one frame every 50 ms; the console's rate changes nothing here.
    case ENGINE_CMD_SET_RATE:
        return 1;
    case ENGINE_CMD_SET_BREAK:
    case ENGINE_CMD_SET_MAB:
        return SetTimingValue(frame, command);
    case ENGINE_CMD_CLOSE:
        return CloseDevice(frame);
    case ENGINE_CMD_PROBE:
        return ProbeDevice(frame);
    case ENGINE_CMD_SELF_TEST:
        return SelfTestDevice(frame);
    default:
        return std::nullopt;
    }
}

// Can be called at any stage: with no device open only the sender is stopped.
void OpenDmxEngine::StopAndCloseDevice()
{
    m_sender.Stop();
    if (m_device != nullptr) {
        m_driver->Purge(m_device, PURGE_BOTH);
        m_driver->Close(m_device);
        m_device = nullptr;
    }
}

int32_t OpenDmxEngine::ConfigureOpenDmxDevice(EngineFrame& frame)
{
    // A second OPEN while frames run: the old frame thread goes first, so that it neither writes
    // to the device about to be closed nor sends the frame being cleared.
    m_sender.Stop();
    m_sender.ClearFrame();
    // StartFrames takes its break times from this stored copy, not from the block.
    std::memcpy(&frame.StoredInit(), &frame.Block().dmxInit, sizeof(DmxInitRecord));
    std::memcpy(&frame.StoredDetect(), &frame.Block().dmxDetect, sizeof(DmxDevDetectRecord));

    if (m_device != nullptr) {
        // Two statements rather than one && expression, so that Close runs even after a failed
        // Purge.
        const bool purged = Check(m_driver->Purge(m_device, PURGE_BOTH));
        const bool closed = Check(m_driver->Close(m_device));
        frame.SetStatus(purged && closed ? ENGINE_STATUS_OK : ENGINE_STATUS_CLOSE_FAILED);
        m_device = nullptr;
    }

    auto fail = [&] {
        StopAndCloseDevice();
        frame.SetStatus(ENGINE_STATUS_OPEN_FAILED);
        return 0;
    };
    if (!Check(m_driver->Open(0, m_device))) {
        // Nothing was opened, so the handle is cleared before fail() could purge and close it.
        m_device = nullptr;
        return fail();
    }
    const bool configured = Check(m_driver->Purge(m_device, PURGE_BOTH)) && Check(m_driver->ResetDevice(m_device)) &&
                            Check(m_driver->SetDivisor(m_device, ftdi::FTDI_DMX_BAUD_DIVISOR)) &&
                            Check(m_driver->SetDataCharacteristics(m_device, ftdi::FTDI_BITS_8, ftdi::FTDI_STOP_BITS_2,
                                                                   ftdi::FTDI_PARITY_NONE)) &&
                            Check(m_driver->SetFlowControl(m_device, ftdi::FTDI_FLOW_NONE)) &&
                            Check(m_driver->ClearRts(m_device)) && Check(m_driver->Purge(m_device, PURGE_BOTH));
    // The thread starts here but sends nothing yet; frames begin with the timer in StartFrames.
    if (!configured || !m_sender.StartThread(m_device))
        return fail();
    // Needed before START, SET_BREAK and SET_MAB, which convert microseconds to ticks with it.
    m_counterFrequency = FRAME_COUNTER_FREQUENCY;
    frame.SetStatus(ENGINE_STATUS_OK);
    return 1;
}

int32_t OpenDmxEngine::StartFrames(EngineFrame& frame)
{
    // SET_BREAK and SET_MAB write to this record too, so times changed between OPEN and START are
    // kept.
    const DmxInitRecord& stored = frame.StoredInit();
    m_sender.SetBreakTicks(MicrosToCounterTicks(stored.breakTime, m_counterFrequency));
    m_sender.SetMarkAfterBreakTicks(MicrosToCounterTicks(stored.markAfterBreak, m_counterFrequency));
    if (!m_sender.StartTimer(OPEN_DMX_FRAME_PERIOD_MS)) {
        // A failed START gives the device up, so the console has to send OPEN again before another
        // START.
        StopAndCloseDevice();
        frame.SetStatus(ENGINE_STATUS_START_FAILED);
        return 0;
    }
    frame.SetStatus(ENGINE_STATUS_OK);
    return 1;
}

int32_t OpenDmxEngine::SetTimingValue(EngineFrame& frame, int32_t command)
{
    // Read in one piece; relaxed is enough because no other data is read on the strength of this
    // value.
    const int32_t microseconds = std::atomic_ref<int32_t>(frame.Block().parameter).load(std::memory_order_relaxed);
    const int64_t ticks = MicrosToCounterTicks(microseconds, m_counterFrequency);
    if (command == ENGINE_CMD_SET_BREAK) {
        // Kept in the record as well as in the sender, so that a later START does not bring the
        // old time back.
        frame.StoredInit().breakTime = microseconds;
        m_sender.SetBreakTicks(ticks);
    } else {
        frame.StoredInit().markAfterBreak = microseconds;
        m_sender.SetMarkAfterBreakTicks(ticks);
    }
    frame.SetStatus(ENGINE_STATUS_OK);
    return 1;
}

int32_t OpenDmxEngine::CloseDevice(EngineFrame& frame)
{
    m_sender.Stop();
    bool closed = false;
    // Covers a second CLOSE: there is nothing to close, so the command answers 0 and the status
    // becomes "close failed".
    if (m_device == nullptr)
        m_lastStatus = FtdiStatus::InvalidHandle;
    else
        closed = ftdi::PurgeAndCloseFtdiDevice(*m_driver, m_device, m_lastStatus);
    frame.SetStatus(closed ? ENGINE_STATUS_OK : ENGINE_STATUS_CLOSE_FAILED);
    return closed ? 1 : 0;
}

int32_t OpenDmxEngine::ProbeDevice(EngineFrame& frame)
{
    const bool found = ftdi::ProbeOnlyFtdiDevice(*m_driver, m_lastStatus);
    // Success leaves the status alone, so a probe does not clear an earlier failure.
    if (!found)
        frame.SetStatus(ENGINE_STATUS_TEST_FAILED);
    return found ? 1 : 0;
}

int32_t OpenDmxEngine::SelfTestDevice(EngineFrame& frame)
{
    const bool passed =
        ftdi::CycleFtdiDevicePort(*m_driver, m_lastStatus, [&](int ms) { frame.WaitServingMessages(ms); });
    if (!passed)
        frame.SetStatus(ENGINE_STATUS_TEST_FAILED);
    return passed ? 1 : 0;
}

void OpenDmxEngine::SendLevels(EngineFrame& frame, const uint8_t* levels)
{
    // The status stays at a failure here, so later levels are refused too until a command such as
    // READ_PARAMS resets it. The frame thread is not stopped.
    if (frame.Status() != ENGINE_STATUS_OK) {
        frame.SetStatus(ENGINE_STATUS_SEND_FAILED);
        frame.SetSendingOk(false);
        return;
    }
    m_sender.Handoff().Publish(levels);
    // The frame thread does the sending: the status shown is that of its last write.
    frame.SetSendingOk(m_sender.LastWriteStatus() == FtdiStatus::Ok);
}

void OpenDmxEngine::Shutdown(EngineFrame&)
{
    StopAndCloseDevice();
}

}  // namespace opendmx
