// The frame thread on a simulated interface in this process, with the timer driven faster than
// the line can carry frames, and the level thread publishing as fast as it can beside it.
#include "engines/opendmx/OpenDmxFrameSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "engines/ftdi/FtdiSimulation.h"
#include "engines/ftdi/FtdiStreamDecoders.h"

namespace opendmx {
namespace {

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

}  // namespace
}  // namespace opendmx
