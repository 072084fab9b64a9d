// The frame thread on a simulated interface in this process, with the timer driven faster than
// the line can carry frames, and the level thread publishing as fast as it can beside it.
#include "engines/opendmx/OpenDmxFrameSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "engines/ftdi/FtdiSimulation.h"
#include "engines/ftdi/FtdiStreamDecoders.h"

namespace opendmx {
namespace {

// The simulated interface, with one write that keeps the frame thread far past its next tick (a
// thread held off its processor, a slow bus).
class OneSlowWriteDriver : public ftdi::FtdiDriver {
public:
    OneSlowWriteDriver(ftdi::FtdiDriver& inner, uint64_t slowWrite, std::chrono::milliseconds delay)
        : m_inner(inner), m_slowWrite(slowWrite), m_delay(delay)
    {
    }
    ftdi::FtdiStatus CreateDeviceList(uint32_t& count) override { return m_inner.CreateDeviceList(count); }
    ftdi::FtdiStatus GetDeviceList(ftdi::FtdiDeviceNode* nodes, uint32_t& count) override
    {
        return m_inner.GetDeviceList(nodes, count);
    }
    ftdi::FtdiStatus ListDeviceCount(uint32_t& count) override { return m_inner.ListDeviceCount(count); }
    ftdi::FtdiStatus Open(uint32_t index, ftdi::FtdiHandle& handle) override { return m_inner.Open(index, handle); }
    ftdi::FtdiStatus Close(ftdi::FtdiHandle handle) override { return m_inner.Close(handle); }
    ftdi::FtdiStatus ResetDevice(ftdi::FtdiHandle handle) override { return m_inner.ResetDevice(handle); }
    ftdi::FtdiStatus Purge(ftdi::FtdiHandle handle, uint32_t mask) override { return m_inner.Purge(handle, mask); }
    ftdi::FtdiStatus SetTimeouts(ftdi::FtdiHandle handle, uint32_t readMs, uint32_t writeMs) override
    {
        return m_inner.SetTimeouts(handle, readMs, writeMs);
    }
    ftdi::FtdiStatus SetDivisor(ftdi::FtdiHandle handle, uint16_t divisor) override
    {
        return m_inner.SetDivisor(handle, divisor);
    }
    ftdi::FtdiStatus SetDataCharacteristics(ftdi::FtdiHandle handle, uint8_t bits, uint8_t stopBits,
                                            uint8_t parity) override
    {
        return m_inner.SetDataCharacteristics(handle, bits, stopBits, parity);
    }
    ftdi::FtdiStatus SetFlowControl(ftdi::FtdiHandle handle, uint16_t flow) override
    {
        return m_inner.SetFlowControl(handle, flow);
    }
    ftdi::FtdiStatus ClearRts(ftdi::FtdiHandle handle) override { return m_inner.ClearRts(handle); }
    ftdi::FtdiStatus SetBreakOn(ftdi::FtdiHandle handle) override { return m_inner.SetBreakOn(handle); }
    ftdi::FtdiStatus SetBreakOff(ftdi::FtdiHandle handle) override { return m_inner.SetBreakOff(handle); }
    ftdi::FtdiStatus Write(ftdi::FtdiHandle handle, const void* data, uint32_t size, uint32_t& written) override
    {
        const ftdi::FtdiStatus status = m_inner.Write(handle, data, size, written);
        if (m_writes.fetch_add(1) == m_slowWrite)
            std::this_thread::sleep_for(m_delay);
        return status;
    }
    ftdi::FtdiStatus Read(ftdi::FtdiHandle handle, void* buffer, uint32_t size, uint32_t& read) override
    {
        return m_inner.Read(handle, buffer, size, read);
    }
    ftdi::FtdiStatus CyclePort(ftdi::FtdiHandle handle) override { return m_inner.CyclePort(handle); }
    ftdi::FtdiStatus LibraryVersion(uint32_t& version) override { return m_inner.LibraryVersion(version); }

private:
    ftdi::FtdiDriver& m_inner;
    const uint64_t m_slowWrite;
    const std::chrono::milliseconds m_delay;
    std::atomic<uint64_t> m_writes{0};
};

class OpenDmxFrameSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_logPath = ::testing::TempDir() + "/opendmx-sender-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        ftdi::FtdiSimulationScript script;
        script.devices.push_back(
            {static_cast<uint32_t>(ftdi::FtdiChipType::Ft232BM), "OPEN DMX", "BV1", 0x04036001, 0});
        script.logPath = m_logPath;
        std::remove(m_logPath.c_str());
        m_driver = ftdi::MakeSimulatedFtdiDriver(script);
        ASSERT_EQ(m_driver->Open(0, m_device), ftdi::FtdiStatus::Ok);
    }

    void TearDown() override
    {
        if (m_driver && m_device)
            m_driver->Close(m_device);
        std::remove(m_logPath.c_str());
    }

    ftdi::OpenDmxStream Stream() const
    {
        std::vector<ftdi::FtdiLoggedCall> calls;
        ftdi::ReadFtdiCallLog(m_logPath, calls);
        return ftdi::RebuildOpenDmxStream(calls);
    }

    // Runs the frame thread with a timer of periodMs until frames frames went out.
    void RunFrames(OpenDmxFrameSender& sender, uint32_t periodMs, uint64_t frames)
    {
        ASSERT_TRUE(sender.StartThread(m_device));
        ASSERT_TRUE(sender.StartTimer(periodMs));
        while (sender.FramesWritten() < frames)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sender.Stop();
    }

    std::string m_logPath;
    std::unique_ptr<ftdi::FtdiDriver> m_driver;
    ftdi::FtdiHandle m_device = nullptr;
};

TEST_F(OpenDmxFrameSenderTest, ABreakNeverCutsAFrameStillLeavingTheChip)
{
    OpenDmxFrameSender sender(*m_driver);
    sender.SetBreakTicks(MicrosToCounterTicks(100, FRAME_COUNTER_FREQUENCY));
    sender.SetMarkAfterBreakTicks(MicrosToCounterTicks(12, FRAME_COUNTER_FREQUENCY));
    // Ticks every 5 ms: four times as often as a frame can leave the chip.
    RunFrames(sender, 5, 5);
    const ftdi::OpenDmxStream stream = Stream();
    ASSERT_GE(stream.frames.size(), 5u);
    for (size_t i = 1; i < stream.frames.size(); ++i) {
        const ftdi::OpenDmxFrame& before = stream.frames[i - 1];
        const uint64_t written = before.breakStartNs + before.breakNs + before.markAfterBreakNs;
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_GE(stream.frames[i].breakStartNs, written + OPEN_DMX_FRAME_WIRE_NS);
        EXPECT_GE(stream.frames[i].breakNs, 100'000u);
        EXPECT_GE(stream.frames[i].markAfterBreakNs, 12'000u);
    }
}

TEST_F(OpenDmxFrameSenderTest, EveryFrameCarriesTheLevelsOfOneTickWhileLevelsKeepComing)
{
    OpenDmxFrameSender sender(*m_driver);
    std::atomic<bool> running{true};
    std::thread levelThread([&] {
        uint8_t tick = 1;
        uint8_t levels[OPEN_DMX_LEVEL_COUNT];
        while (running.load()) {
            std::fill(std::begin(levels), std::end(levels), tick++);
            sender.Handoff().Publish(levels);
        }
    });
    RunFrames(sender, 1, 8);
    running = false;
    levelThread.join();

    const ftdi::OpenDmxStream stream = Stream();
    ASSERT_GE(stream.frames.size(), 8u);
    for (const ftdi::OpenDmxFrame& frame : stream.frames) {
        ASSERT_EQ(frame.slots.size(), OPEN_DMX_FRAME_SIZE);
        EXPECT_EQ(frame.slots[0], 0) << "start code";
        EXPECT_TRUE(std::all_of(frame.slots.begin() + 1, frame.slots.end(), [&](uint8_t v) {
            return v == frame.slots[1];
        })) << "a frame mixes two ticks";
    }
}

TEST_F(OpenDmxFrameSenderTest, AClearedFrameGoesOutEmptyUntilNewLevelsCome)
{
    OpenDmxFrameSender sender(*m_driver);
    uint8_t levels[OPEN_DMX_LEVEL_COUNT];
    std::fill(std::begin(levels), std::end(levels), 200);
    sender.Handoff().Publish(levels);
    sender.ClearFrame();
    RunFrames(sender, 1, 2);
    const ftdi::OpenDmxStream stream = Stream();
    ASSERT_GE(stream.frames.size(), 2u);
    EXPECT_EQ(stream.frames[0].slots, std::vector<uint8_t>(OPEN_DMX_FRAME_SIZE, 0));
}

// The frames keep to the timer's grid: a frame sent late takes from the wait before the next one,
// it does not move every later frame by its lateness.
TEST_F(OpenDmxFrameSenderTest, AFrameSentLateLeavesTheFramesAfterItOnTheirDueTimes)
{
    constexpr int64_t PERIOD_MS = 100;
    constexpr int64_t PERIOD_NS = PERIOD_MS * 1'000'000;
    constexpr int64_t TOLERANCE_NS = 10'000'000;
    // The third write holds the thread 1.3 periods, and the line's wire time after it comes on
    // top: the fourth frame leaves about half a period late.
    OneSlowWriteDriver slow(*m_driver, 2, std::chrono::milliseconds(PERIOD_MS * 13 / 10));
    OpenDmxFrameSender sender(slow);
    RunFrames(sender, PERIOD_MS, 8);
    const ftdi::OpenDmxStream stream = Stream();
    ASSERT_GE(stream.frames.size(), 8u);
    // How far a frame's break is from the grid of the second frame (the first may start late).
    const auto offGrid = [&](std::size_t i) {
        const int64_t since = static_cast<int64_t>(stream.frames[i].breakStartNs - stream.frames[1].breakStartNs);
        const int64_t phase = since % PERIOD_NS;
        return std::min(phase, PERIOD_NS - phase);
    };
    EXPECT_GT(offGrid(3), TOLERANCE_NS) << "the slow write did not make the fourth frame late";
    for (std::size_t i = 4; i < 8; ++i)
        EXPECT_LT(offGrid(i), TOLERANCE_NS) << "frame " << i << " moved off the grid by the late one";
}

}  // namespace
}  // namespace opendmx
