#pragma once
// The process frame every output engine shares: single instance, the terminate event, the shared
// block and its events opened by name, the output thread woken by SENDDMX, the command loop with
// the commands common to every family, and the engine's own menu commands (Quit, Info, Critical
// Quit). Those menu commands arrive as posted messages on the engine's message port: the tray
// icon's menu posts them there where a tray exists, and without one they come from outside only,
// so an engine runs with no display at all.
//
// A family (sACN, Art-Net, Open DMX, DMX USB Pro, FT232R cable, virtual) plugs in through
// EngineFamily; its program's main is RunEngine(family).
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "engines/common/contract/DmxRecords.h"
#include "engines/common/contract/EngineProcess.h"
#include "engines/common/contract/EngineSharedBlock.h"

class EngineFrame;

class EngineFamily {
public:
    virtual ~EngineFamily() = default;

    // Program name, for log lines ("DrivexV").
    virtual const char* ProgramName() const = 0;
    // One line on standard error: "<program>: <text>".
    void Log(const std::string& text) const;
    // The device named in the info dialog, taken from the stored detection record.
    virtual std::string DeviceName(const DmxDevDetectRecord& detect) const = 0;
    // The driver file whose version record the info dialog shows.
    virtual std::string DriverFile() const = 0;

    // ENGINE_CMD_INIT, after the frame cleared the stored settings: clear the family's own.
    virtual void ResetForInit(EngineFrame& frame) {}
    // ENGINE_CMD_READ_PARAMS: by default the stored settings go to the block; result 1.
    virtual int32_t ReadParams(EngineFrame& frame);
    // Every command the frame does not answer itself (OPEN, START, SET_*, CLOSE, PROBE, SELF_TEST
    // and unknown codes). Nothing means no reply.
    virtual std::optional<int32_t> HandleCommand(EngineFrame& frame, int32_t command) = 0;

    // Output thread, once per SENDDMX: send the 512 levels, already copied out of the block (the
    // console may write the next frame meanwhile). Runs beside the command loop, without a lock.
    virtual void SendLevels(EngineFrame& frame, const uint8_t* levels) = 0;

    // Orderly shutdown, after the output thread has ended: close the socket or device.
    virtual void Shutdown(EngineFrame& frame) {}
};

class EngineFrame {
public:
    EngineSharedBlock& Block() { return *m_block; }
    DmxInitRecord& StoredInit() { return m_storedInit; }
    DmxDevDetectRecord& StoredDetect() { return m_storedDetect; }
    int32_t ScreenSize() const { return m_screenSizeClass; }

    // Whether the last send of the output thread succeeded.
    void SetSendingOk(bool ok) { m_sendingOk.store(ok, std::memory_order_relaxed); }
    bool SendingOk() const { return m_sendingOk.load(std::memory_order_relaxed); }
    void SetStatus(int status) { m_status.store(status, std::memory_order_relaxed); }
    int Status() const { return m_status.load(std::memory_order_relaxed); }
    // Whether the output thread runs with real-time priority (RequestTimelyScheduling).
    bool OutputRealTime() const { return m_outputRealTime.load(std::memory_order_relaxed); }
    // Frames the output thread has taken since the start.
    uint64_t FramesSeen() const { return m_framesSeen.load(std::memory_order_relaxed); }
    // Frames the console handed over that were overwritten before the output thread took them.
    uint32_t FramesSkipped() const { return m_framesSkipped.load(std::memory_order_relaxed); }
    // When the output thread last woke for a frame (monotonic ns): SendLevels may measure from it.
    uint64_t LastWakeNanos() const { return m_wokeNanos.load(std::memory_order_relaxed); }

    // Waits while still serving the engine's menu commands (the self-tests' pauses).
    void WaitServingMessages(int milliseconds);
    // Leaves the command loop after the current step; the engine then shuts down in order.
    void RequestQuit() { m_loopRunning = false; }

private:
    friend class EngineRunner;
    EngineSharedBlock* m_block = nullptr;
    DmxInitRecord m_storedInit{};
    DmxDevDetectRecord m_storedDetect{};
    int32_t m_screenSizeClass = 0;
    std::atomic<bool> m_sendingOk{false};
    std::atomic<int> m_status{ENGINE_STATUS_OK};
    std::atomic<uint64_t> m_framesSeen{0};
    std::atomic<uint32_t> m_framesSkipped{0};
    std::atomic<uint64_t> m_wokeNanos{0};
    std::atomic<bool> m_outputRealTime{false};
    bool m_loopRunning = false;
    class EngineRunner* m_runner = nullptr;
};

// The self-tests' tenth of a second, during which the engine's menu commands are still served.
inline void WaitTenthSecondPumping(EngineFrame& frame)
{
    frame.WaitServingMessages(100);
}

// Runs the engine until QUIT, the menu's Quit or the terminate event; returns the exit code.
int RunEngine(EngineFamily& family);

// ENGINE_CMD_SET_RATE, SET_BREAK and SET_MAB for the families that only store them: the value
// at offset 520 goes into the stored settings; result 1. Nothing for another command.
std::optional<int32_t> StoreTimingParameter(EngineFrame& frame, int32_t command);
