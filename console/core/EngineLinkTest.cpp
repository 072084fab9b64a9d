// The console's side of the engine link against the real virtual engine DrivexV. Each test runs
// in its own process with its own runtime folder and object namespace.
#include "console/core/EngineLink.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <thread>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engines/common/contract/EngineObjectName.h"
#include "engines/common/TestFolders.h"
#include "platform/NamedEvent.h"
#include "platform/RuntimeFolder.h"
#include "platform/Process.h"
#include "platform/PumpedWait.h"
#include "platform/SharedMemory.h"
#include "platform/TimelyScheduling.h"
#include "platform/Timer.h"

namespace {

class EngineLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string tag = "elink" + std::to_string(getpid());
        m_runtime = ::testing::TempDir() + "/" + tag;
        // Made here, as the test before in this process removed it.
        mkdir(m_runtime.c_str(), 0700);
        setenv("BREVANTOR_RUNTIME_DIR", m_runtime.c_str(), 1);
        setenv("BREVANTOR_OBJECT_NAMESPACE", tag.c_str(), 1);
        unsetenv("DISPLAY");
        SetEngineProgramPath(BuiltProgramFolder() + "/DrivexV");
        SetEngineReplyTimeoutMs(2000);
    }

    void TearDown() override
    {
        platform::InstallMessagePump({});
        KillEngine();
        // The test's runtime folder goes whatever the outcome.
        if (platform::ClearFolderNoFollow(m_runtime))
            rmdir(m_runtime.c_str());
    }

    std::string m_runtime;
};

TEST_F(EngineLinkTest, StartEngineRunsTheEngineAndItAnswersInit)
{
    ASSERT_EQ(StartEngine(SCREEN_SIZE_MH), 1);
    EXPECT_TRUE(EngineRunning());
    EXPECT_GT(EnginePid(), 0);
    EXPECT_EQ(StopEngine(), 1);
    EXPECT_FALSE(EngineRunning());
    EXPECT_EQ(EngineExitCode(), 0);
    EXPECT_EQ(EngineBlock(), nullptr);
}

TEST_F(EngineLinkTest, ASecondEngineExitsWithTwoAndLeavesTheBlockAlone)
{
    ASSERT_EQ(StartEngine(SCREEN_SIZE_LO), 1);
    EngineSharedBlock* block = EngineBlock();
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < ENGINE_CHANNEL_COUNT; ++i)
        block->levels[i] = static_cast<uint8_t>(i * 7);
    block->parameter = 0x5A5A;
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(block),
                                reinterpret_cast<uint8_t*>(block) + ENGINE_MAPPED_SIZE);

    platform::ChildProcess second;
    ASSERT_TRUE(second.Spawn({EngineProgramPath()}));
    ASSERT_TRUE(second.Wait(5000));
    EXPECT_EQ(second.ExitCode(), 2);
    EXPECT_EQ(std::memcmp(before.data(), block, ENGINE_MAPPED_SIZE), 0) << "the second engine wrote into the block";

    EXPECT_EQ(SendEngineCommand(ENGINE_CMD_CHANNEL_COUNT), 1) << "the first engine still serves";
    EXPECT_EQ(StopEngine(), 1);
}

TEST_F(EngineLinkTest, StopEngineWithNoEngineReturnsOne)
{
    EXPECT_EQ(StopEngine(), 1);
    EXPECT_EQ(EngineBlock(), nullptr);
}

TEST_F(EngineLinkTest, AnEngineProgramThatCannotRunFailsTheStartAndLeavesNoBlock)
{
    struct Row {
        const char* name;
        std::string program;
    };
    const Row rows[] = {
        {"missing program", m_runtime + "/NoSuchEngine"},
        {"program that ends at once", "/bin/true"},
    };
    SetEngineReplyTimeoutMs(300);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetEngineProgramPath(row.program);
        EXPECT_EQ(StartEngine(SCREEN_SIZE_LO), 0);
        KillEngine();
        EXPECT_EQ(EngineBlock(), nullptr);
        EXPECT_FALSE(
            platform::SharedMemory::Exists(std::string(ENGINE_MAP_NAME) + "_" + getenv("BREVANTOR_OBJECT_NAMESPACE")));
    }
}

TEST_F(EngineLinkTest, ACommandIssuedWhileAnotherWaitsIsRefusedAndTheFirstGetsItsReply)
{
    ASSERT_EQ(StartEngine(SCREEN_SIZE_LO), 1);
    int nestedResult = -1;
    bool nestedRan = false;
    // A handler that runs during the pumped wait and tries to send a command of its own.
    platform::InstallMessagePump([&](int maxMs) {
        if (!nestedRan) {
            nestedRan = true;
            nestedResult = SendEngineCommand(ENGINE_CMD_CHANNEL_COUNT);
        }
        platform::SleepMicros(static_cast<uint64_t>(maxMs > 1 ? 1 : maxMs) * 1000);
    });
    EXPECT_EQ(SendEngineCommand(ENGINE_CMD_SELF_TEST), 1);
    platform::InstallMessagePump({});
    EXPECT_TRUE(nestedRan);
    EXPECT_EQ(nestedResult, 0);
    EXPECT_EQ(EngineBlock()->command, ENGINE_CMD_SELF_TEST) << "the waiting command was overwritten";
    EXPECT_EQ(StopEngine(), 1);
}

TEST_F(EngineLinkTest, AnEngineKilledDuringACommandsWaitEndsTheWaitWithoutAReply)
{
    ASSERT_EQ(StartEngine(SCREEN_SIZE_LO), 1);
    bool killed = false;
    platform::InstallMessagePump([&](int maxMs) {
        if (!killed) {
            killed = true;
            KillEngine();
        }
        platform::SleepMicros(static_cast<uint64_t>(maxMs > 1 ? 1 : maxMs) * 1000);
    });
    EXPECT_EQ(SendEngineCommand(ENGINE_CMD_SELF_TEST), 0);
    platform::InstallMessagePump({});
    EXPECT_TRUE(killed);
    EXPECT_EQ(EngineBlock(), nullptr);
    SetEngineProgramPath(BuiltProgramFolder() + "/DrivexV");
    EXPECT_EQ(StartEngine(SCREEN_SIZE_LO), 1) << "the link starts again after it";
    EXPECT_EQ(StopEngine(), 1);
}

TEST_F(EngineLinkTest, AnEngineThatDiedMakesTheCommandFailWithoutWaitingOutTheTime)
{
    ASSERT_EQ(StartEngine(SCREEN_SIZE_LO), 1);
    SetEngineReplyTimeoutMs(60000);
    kill(EnginePid(), SIGKILL);
    EXPECT_EQ(SendEngineCommand(ENGINE_CMD_CHANNEL_COUNT), 0);
    EXPECT_EQ(StopEngine(), 1) << "a dead engine is just freed";
    EXPECT_EQ(EngineBlock(), nullptr);
}

TEST_F(EngineLinkTest, ALateReplyIsNotTakenForTheNextCommand)
{
    ASSERT_EQ(StartEngine(SCREEN_SIZE_LO), 1);
    // The self-test answers 1 after 200 ms, long after this wait gave up.
    SetEngineReplyTimeoutMs(50);
    EXPECT_EQ(SendEngineCommand(ENGINE_CMD_SELF_TEST), 0) << "no reply in time is a failure";
    // INIT with a value that is no priority class answers 0: taking the self-test's late 1 for
    // it would be wrong.
    SetEngineReplyTimeoutMs(2000);
    EngineBlock()->parameter = 0x21;
    EXPECT_EQ(SendEngineCommand(ENGINE_CMD_INIT), 0);
    EXPECT_EQ(EngineBlock()->replySequence, EngineBlock()->commandSequence);
    EXPECT_EQ(StopEngine(), 1);
}

// Holds the engine stopped, so that only the test answers on the link: true once the process
// shows as stopped.
bool HoldEngineStopped(pid_t pid)
{
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    for (int tries = 0; tries < 2000; ++tries) {
        std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
        if (!stat)
            return false;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        const char* afterName = read ? std::strrchr(line, ')') : nullptr;
        if (afterName && afterName[1] == ' ' && afterName[2] == 'T')
            return true;
        platform::SleepMicros(1000);
    }
    return false;
}

TEST_F(EngineLinkTest, AStaleReplyWithTheOldSequenceIsNotTakenForTheCommandWaitedFor)
{
    ASSERT_EQ(StartEngine(SCREEN_SIZE_LO), 1);
    platform::NamedEvent reply;
    ASSERT_TRUE(reply.Open(EngineObjectName(ENGINE_EVENT_NAMES[ENGINE_EVENT_OPREPLY])));
    ASSERT_TRUE(HoldEngineStopped(EnginePid()));
    // The test answers in the engine's place from inside the link's pumped wait: first as an
    // engine that is late with the reply to the command before (its sequence, answer 1), then
    // with the reply to the command waited for (answer 7).
    EngineSharedBlock* block = EngineBlock();
    int pumped = 0;
    platform::InstallMessagePump([&](int) {
        ++pumped;
        if (pumped > 2)
            return;
        const bool stale = pumped == 1;
        block->result = stale ? 1 : 7;
        block->replySequence = stale ? block->commandSequence - 1 : block->commandSequence;
        reply.Set();
    });
    EXPECT_EQ(SendEngineCommand(ENGINE_CMD_CHANNEL_COUNT), 7) << "the late answer 1 was taken for this command";
    platform::InstallMessagePump({});
    EXPECT_EQ(pumped, 2);
    ::kill(EnginePid(), SIGCONT);
    EXPECT_EQ(StopEngine(), 1);
}

TEST_F(EngineLinkTest, LevelsOfATickLandInTheBlockAndReachTheEngine)
{
    ASSERT_EQ(StartEngine(SCREEN_SIZE_LO), 1);
    uint8_t levels[ENGINE_CHANNEL_COUNT];
    for (int i = 0; i < ENGINE_CHANNEL_COUNT; ++i)
        levels[i] = static_cast<uint8_t>(255 - i % 256);
    SendEngineLevels(levels);
    EXPECT_EQ(std::memcmp(EngineBlock()->levels, levels, sizeof levels), 0);
    EXPECT_EQ(StopEngine(), 1);
}

TEST_F(EngineLinkTest, FramesHandedOverBackToBackAreEachTakenInOrderNoneSkipped)
{
    ASSERT_EQ(StartEngine(SCREEN_SIZE_LO), 1);
    // Faster than any tick: each hand-off finds the one before still in the block unless the
    // engine's output thread has taken it.
    constexpr uint32_t FRAMES = 300;
    uint8_t levels[ENGINE_CHANNEL_COUNT] = {};
    for (uint32_t frame = 1; frame <= FRAMES; ++frame) {
        levels[0] = static_cast<uint8_t>(frame);
        SendEngineLevels(levels);
    }
    const EngineSharedBlock* block = EngineBlock();
    ASSERT_NE(block, nullptr);
    const uint64_t deadline = platform::MonotonicMicros() + 5'000'000;
    while (std::atomic_ref<const uint32_t>(block->levelsTaken).load() != FRAMES &&
           platform::MonotonicMicros() < deadline)
        platform::SleepMicros(1000);
    EXPECT_EQ(std::atomic_ref<const uint32_t>(block->levelsTaken).load(), FRAMES);
    EXPECT_EQ(EngineFramesSkipped(), 0u);
    EXPECT_EQ(StopEngine(), 1);
}

// The clock's way: real-time and kept to one processor, where the engine's real-time output
// thread follows it. The hand-off keeps its processor (no yield to the woken output thread, which
// would switch the clock out and back in every tick), and each frame is taken once it sleeps.
TEST_F(EngineLinkTest, ARealTimeHandOffKeepsItsProcessorAndEachFrameIsTakenOnceItSleeps)
{
    ASSERT_EQ(StartEngine(SCREEN_SIZE_LO), 1);
    const EngineSharedBlock* block = EngineBlock();
    ASSERT_NE(block, nullptr);
    const auto taken = [block] { return std::atomic_ref<const uint32_t>(block->levelsTaken).load(); };
    // Times this thread was switched out while it could still run.
    const auto preempted = [] {
        std::ifstream status("/proc/thread-self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                return std::stoull(line.substr(line.find(':') + 1));
        return 0ull;
    };
    constexpr uint32_t FRAMES = 20;
    bool realTime = false;
    std::vector<uint32_t> takenAfterSleep;
    unsigned long long switchedOut = 0;
    std::thread clock([&] {
        realTime = platform::RequestTimelyScheduling().realTime;
        if (!realTime)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
        uint8_t levels[ENGINE_CHANNEL_COUNT] = {};
        for (uint32_t frame = 1; frame <= FRAMES; ++frame) {
            levels[0] = static_cast<uint8_t>(frame);
            const unsigned long long before = preempted();
            SendEngineLevels(levels);
            // The first two hand-offs may find the output thread still on another processor.
            if (frame >= 3)
                switchedOut += preempted() - before;
            const uint64_t deadline = platform::MonotonicMicros() + 5'000'000;
            while (taken() != frame && platform::MonotonicMicros() < deadline)
                platform::SleepMicros(1000);
            takenAfterSleep.push_back(taken());
        }
    });
    clock.join();
    if (!realTime) {
        StopEngine();
        GTEST_SKIP() << "no real-time scheduling here";
    }
    ASSERT_EQ(takenAfterSleep.size(), FRAMES);
    for (uint32_t frame = 1; frame <= FRAMES; ++frame)
        EXPECT_EQ(takenAfterSleep[frame - 1], frame) << "frame " << frame;
    // A preemption by the loaded machine now and then, not one a hand-off.
    EXPECT_LE(switchedOut, 3u);
    EXPECT_EQ(StopEngine(), 1);
}

TEST_F(EngineLinkTest, OnlyTheSixEngineProgramsAreAccepted)
{
    struct Row {
        const char* from;
        const char* expected;
    };
    const Row rows[] = {
        {"DrivexS.exe", "DrivexS"}, {"drivexv.EXE", "DrivexV"}, {"DrivexE", "DrivexE"},
        {"DrivexX.exe", ""},        {"../DrivexV", ""},         {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from);
        EXPECT_EQ(EngineProgramFileName(row.from), row.expected);
    }
}

}  // namespace
