#include "engines/common/EngineFrame.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sched.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

#include "engines/common/EngineInfoText.h"
#include "engines/common/contract/EngineObjectName.h"
#include "engines/common/EnginePriority.h"
#include "engines/common/RelaybaseLibrary.h"
#include "platform/InstanceLock.h"
#include "platform/LastError.h"
#include "platform/LocalEvent.h"
#include "platform/MessagePort.h"
#include "platform/NamedEvent.h"
#include "platform/SharedMemory.h"
#include "platform/TimelyScheduling.h"
#include "platform/Timer.h"

namespace {

template <class T> T LoadShared(T& field, std::memory_order order = std::memory_order_relaxed)
{
    return std::atomic_ref<T>(field).load(order);
}
template <class T> void StoreShared(T& field, T value, std::memory_order order = std::memory_order_relaxed)
{
    std::atomic_ref<T>(field).store(value, order);
}

}  // namespace

class EngineRunner {
public:
    explicit EngineRunner(EngineFamily& family) : m_family(family) { m_frame.m_runner = this; }

    int Run();
    void WaitServingMessages(int milliseconds);

private:
    int Abort(int exitCode);
    bool OpenLink();
    bool BlockStopSignals();
    void RunOutputThread();
    uint32_t TakeLevels();
    void KeepToHandOffCpu();
    int m_outputCpu = -1;  // the output thread's own: the processor it keeps to
    void RunCommandLoop();
    void DispatchCommand();
    int32_t InitEngine();
    void ShowInfoDialog(uint64_t ownerWindow);
    void ServePostedMessages();
    void HandleMenuCommand(uint64_t id);
    void RemoveOwnNames();
    void Log(const std::string& text) const { m_family.Log(text); }

    EngineFamily& m_family;
    EngineFrame m_frame;
    uint8_t m_levels[ENGINE_CHANNEL_COUNT] = {};  // the output thread's copy of the frame it sends
    // The engine common library, loaded at start so that the engine itself links no toolkit.
    RelaybaseLibrary m_relaybase;
    bool m_relaybaseInitialized = false;
    platform::InstanceLock m_instance;
    platform::NamedEvent m_terminate;
    platform::SharedMemory m_map;
    platform::NamedEvent m_events[ENGINE_EVENT_COUNT];
    platform::MessagePort m_port;
    platform::LocalEvent m_stopOutput;
    int m_signalFd = -1;
    std::thread m_outputThread;
    std::atomic<pid_t> m_outputTid{0};
    int m_baseNice = 0;
};

int EngineRunner::Run()
{
    std::string error;
    if (!m_relaybase.Load(EngineLibraryFolder() + "/libRelaybase.so", &error) || !m_relaybase.initialize()) {
        Log("the engine common library did not start: " + error);
        return Abort(ENGINE_EXIT_FAILURE);
    }
    m_relaybaseInitialized = true;

    const std::string instanceName = EngineObjectName(ENGINE_INSTANCE_NAME);
    if (!m_instance.Acquire(instanceName)) {
        if (platform::InstanceLock::IsHeld(instanceName)) {
            Log("another engine already runs (pid " + std::to_string(platform::InstanceLock::HolderPid(instanceName)) +
                ")");
            return Abort(ENGINE_EXIT_ALREADY_RUNNING);
        }
        Log("cannot take the engine instance lock: " + platform::LastErrorText());
        return Abort(ENGINE_EXIT_FAILURE);
    }
    if (!m_terminate.Create(EngineObjectName(ENGINE_TERMINATE_EVENT_NAME))) {
        Log("cannot create the terminate event: " + platform::LastErrorText());
        return Abort(ENGINE_EXIT_FAILURE);
    }
    if (!OpenLink())
        return Abort(ENGINE_EXIT_FAILURE);
    if (!BlockStopSignals() || !m_stopOutput.IsValid()) {
        Log("cannot set up the stop signals");
        return Abort(ENGINE_EXIT_FAILURE);
    }
    m_outputThread = std::thread([this] { RunOutputThread(); });
    // ENGINE_CMD_INIT sets the output thread's priority: it needs the thread's id.
    while (m_outputTid.load() == 0)
        std::this_thread::yield();
    if (!m_port.Bind(EngineObjectName(ENGINE_PORT_NAME))) {
        Log("cannot open the engine's message port: " + platform::LastErrorText());
        return Abort(ENGINE_EXIT_FAILURE);
    }
    // The tray menu posts to that port, so both roads to the menu commands meet in one place.
    if (m_relaybase.addTrayIcon(EngineObjectName(ENGINE_PORT_NAME).c_str()) == 1)
        Log("tray icon shown");
    else
        Log("no tray icon: the menu commands arrive as posted messages only");

    RunCommandLoop();

    // Orderly shutdown: the output thread first, so nothing reads the block while it goes away.
    m_stopOutput.Set();
    m_outputThread.join();
    m_family.Shutdown(m_frame);
    m_relaybase.removeTrayIcon();
    for (auto& e : m_events)
        e.Close();
    m_map.Close();
    m_frame.m_block = nullptr;
    RemoveOwnNames();
    m_instance.Release();
    m_relaybase.release();
    m_relaybaseInitialized = false;
    if (m_signalFd >= 0)
        close(m_signalFd);
    return ENGINE_EXIT_OK;
}

bool EngineRunner::OpenLink()
{
    if (!m_map.Open(EngineObjectName(ENGINE_MAP_NAME), ENGINE_MAPPED_SIZE)) {
        Log("no engine shared block to open (the console creates it before it starts the engine): " +
            platform::LastErrorText());
        return false;
    }
    m_frame.m_block = m_map.As<EngineSharedBlock>();
    for (int i = 0; i < ENGINE_EVENT_COUNT; ++i) {
        if (!m_events[i].Open(EngineObjectName(ENGINE_EVENT_NAMES[i]))) {
            Log(std::string("cannot open the event ") + ENGINE_EVENT_NAMES[i] + ": " + platform::LastErrorText());
            return false;
        }
    }
    return true;
}

// SIGTERM and SIGINT become a request to leave the loop, like the terminate event, so that a
// stale engine stopped through its pid file still cleans up its names.
bool EngineRunner::BlockStopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    return m_signalFd >= 0;
}

int EngineRunner::Abort(int exitCode)
{
    if (m_outputThread.joinable()) {
        m_stopOutput.Set();
        m_outputThread.join();
    }
    m_port.Close();
    for (auto& e : m_events)
        e.Close();
    m_map.Close();
    m_frame.m_block = nullptr;
    // A second engine must leave the first one's names alone.
    if (m_instance.Held()) {
        RemoveOwnNames();
        m_instance.Release();
    }
    m_terminate.Close();
    if (m_relaybaseInitialized)
        m_relaybase.release();
    if (m_signalFd >= 0)
        close(m_signalFd);
    return exitCode;
}

void EngineRunner::RemoveOwnNames()
{
    m_terminate.Close();
    platform::NamedEvent::Remove(EngineObjectName(ENGINE_TERMINATE_EVENT_NAME));
    m_port.Close();
}

void EngineRunner::RunOutputThread()
{
    // The same request as the console's playback clock thread, before the thread id is known to
    // INIT (whose nice values then only matter where real-time priority was refused).
    const platform::TimelyScheduling scheduling = platform::RequestTimelyScheduling();
    m_frame.m_outputRealTime.store(scheduling.realTime, std::memory_order_relaxed);
    if (!scheduling.realTime)
        Log("no real-time scheduling for the output thread: output timing is best effort");
    m_outputTid = gettid();
    platform::NamedEvent& sendDmx = m_events[ENGINE_EVENT_SENDDMX];
    pollfd fds[2] = {{sendDmx.ReadFd(), POLLIN, 0}, {m_stopOutput.ReadFd(), POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            Log(std::string("output thread wait failed: ") + std::strerror(errno));
            return;
        }
        // A frame handed over before the stop still leaves: the console counts on every frame
        // it handed over becoming a packet.
        if ((fds[0].revents & POLLIN) && sendDmx.TryConsume()) {
            m_frame.m_wokeNanos.store(platform::MonotonicNanos(), std::memory_order_relaxed);
            const uint32_t taken = TakeLevels();
            m_frame.m_framesSeen.fetch_add(1, std::memory_order_relaxed);
            m_family.SendLevels(m_frame, m_levels);
            // Told after the send has begun, so that the acknowledgement's write costs the frame
            // nothing; a console that looks finds levelsTaken written already.
            if (taken != 0)
                m_events[ENGINE_EVENT_EXTRAOP].Set();
            if (scheduling.realTime)
                KeepToHandOffCpu();
        }
        if (fds[1].revents)
            return;
    }
}

// The levels copied out of the block before anything is sent, and the number of the frame taken
// written back, so that the console may write the next one while this one goes out. Frame
// numbers the console wrote over before the thread woke are the frames skipped. The number
// taken, 0 when the console numbers no frames.
// A real-time thread woken on another processor than its waker's waits for that processor to be
// interrupted; on the waker's it runs as soon as the waker yields. The move costs one call, made
// only when the console's hand-off changed processor.
void EngineRunner::KeepToHandOffCpu()
{
    const int32_t cpu = LoadShared(m_frame.m_block->handOffCpu) - 1;
    if (cpu < 0 || cpu == m_outputCpu || cpu >= CPU_SETSIZE)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    m_outputCpu = sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : m_outputCpu;
}

uint32_t EngineRunner::TakeLevels()
{
    EngineSharedBlock& block = *m_frame.m_block;
    const uint32_t sequence = LoadShared(block.levelsSequence, std::memory_order_acquire);
    std::memcpy(m_levels, block.levels, sizeof m_levels);
    const uint32_t taken = LoadShared(block.levelsTaken);
    // Zero: a console that numbers no frames (or the first frame after a start).
    if (sequence != 0 && taken != 0 && sequence - taken > 1 && sequence - taken < (1u << 31)) {
        const uint32_t skipped = LoadShared(block.framesSkipped) + (sequence - taken - 1);
        StoreShared(block.framesSkipped, skipped);
        m_frame.m_framesSkipped.store(skipped, std::memory_order_relaxed);
    }
    StoreShared(block.levelsTaken, sequence, std::memory_order_release);
    return sequence;
}

void EngineRunner::RunCommandLoop()
{
    platform::NamedEvent& command = m_events[ENGINE_EVENT_COMMAND];
    pollfd fds[4] = {{m_terminate.ReadFd(), POLLIN, 0},
                     {m_signalFd, POLLIN, 0},
                     {command.ReadFd(), POLLIN, 0},
                     {m_port.Fd(), POLLIN, 0}};
    m_frame.m_loopRunning = true;
    while (m_frame.m_loopRunning) {
        if (m_terminate.Wait(0)) {
            Log("terminate event: shutting down");
            break;
        }
        if (poll(fds, 4, -1) < 0) {
            if (errno == EINTR)
                continue;
            Log(std::string("command loop wait failed: ") + std::strerror(errno));
            break;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                Log("stop signal: shutting down");
                break;
            }
        }
        if ((fds[2].revents & POLLIN) && command.TryConsume())
            DispatchCommand();
        else if (fds[3].revents & POLLIN)
            ServePostedMessages();
    }
    m_frame.m_loopRunning = false;
}

void EngineRunner::DispatchCommand()
{
    EngineSharedBlock& block = *m_frame.m_block;
    const uint32_t sequence = LoadShared(block.commandSequence, std::memory_order_acquire);
    const int32_t command = LoadShared(block.command);
    std::optional<int32_t> result;
    switch (command) {
    case ENGINE_CMD_INIT:
        result = InitEngine();
        break;
    case ENGINE_CMD_QUIT:
        m_frame.RequestQuit();
        break;
    case ENGINE_CMD_SHOW_INFO:
    case ENGINE_CMD_SHOW_INFO_ALT1:
    case ENGINE_CMD_SHOW_INFO_ALT2:
        ShowInfoDialog(LoadShared(block.ownerWindow));
        break;
    case ENGINE_CMD_READ_PARAMS:
        result = m_family.ReadParams(m_frame);
        break;
    case ENGINE_CMD_CHANNEL_COUNT:
        StoreShared(block.parameter, ENGINE_CHANNEL_COUNT);
        result = 1;
        break;
    default:
        result = m_family.HandleCommand(m_frame, command);
        break;
    }
    if (!result)
        return;
    StoreShared(block.result, *result);
    StoreShared(block.replySequence, sequence, std::memory_order_release);
    m_events[ENGINE_EVENT_OPREPLY].Set();
}

int32_t EngineRunner::InitEngine()
{
    EngineSharedBlock& block = *m_frame.m_block;
    m_frame.m_storedInit = {};
    m_frame.SetStatus(ENGINE_STATUS_OK);
    m_frame.m_screenSizeClass = LoadShared(block.screenSizeClass);
    m_family.ResetForInit(m_frame);

    const auto base = NiceForPriorityClass(LoadShared(block.parameter));
    const bool classSet = base && SetThreadNice(getpid(), *base);
    if (classSet)
        m_baseNice = *base;
    const auto mainNice = NiceForThreadPriority(m_baseNice, LoadShared(block.mainThreadPriority));
    const bool mainSet = mainNice && SetThreadNice(getpid(), *mainNice);
    const auto outputNice = NiceForThreadPriority(m_baseNice, LoadShared(block.outputThreadPriority));
    const pid_t outputTid = m_outputTid.load();
    const bool outputSet = outputNice && outputTid != 0 && SetThreadNice(outputTid, *outputNice);
    if (!(classSet && mainSet && outputSet))
        Log("engine priorities not all set (raising a priority needs the right to)");
    return classSet && mainSet && outputSet ? 1 : 0;
}

void EngineRunner::ShowInfoDialog(uint64_t ownerWindow)
{
    std::string info = BuildEngineInfoText(m_family.DeviceName(m_frame.m_storedDetect));
    if (!m_frame.OutputRealTime())
        info += std::string("\n") + BEST_EFFORT_OUTPUT_TIMING_NOTE;
    const std::string driver = BuildDriverText(m_family.DriverFile());
    m_relaybase.infoDialogBox(ownerWindow, m_frame.m_screenSizeClass, m_frame.SendingOk() ? 1 : 0, info.c_str(),
                              driver.c_str());
}

void EngineRunner::ServePostedMessages()
{
    while (auto message = m_port.Receive(0)) {
        if (message->msg == WM_ENGINE_COMMAND)
            HandleMenuCommand(message->wParam);
    }
}

void EngineRunner::HandleMenuCommand(uint64_t id)
{
    switch (id) {
    case IDM_ENGINE_QUIT:
        if (m_relaybase.warnDialogBox(0, m_frame.m_screenSizeClass, 0) == RLYB_IDOK)
            m_frame.RequestQuit();
        break;
    case IDM_ENGINE_INFO:
    case IDM_ENGINE_INFO_ALT1:
    case IDM_ENGINE_INFO_ALT2:
        ShowInfoDialog(0);
        break;
    case IDM_ENGINE_CRITICAL_QUIT:
        if (m_relaybase.warnDialogBox(0, m_frame.m_screenSizeClass, 1) == RLYB_IDOK) {
            // At once, without tidying the link: the operator wants the engine gone now. Only our
            // own names go, so that the next engine is not refused; the console removes the rest.
            Log("critical quit");
            RemoveOwnNames();
            _exit(ENGINE_EXIT_FAILURE);
        }
        break;
    default:
        break;
    }
}

void EngineRunner::WaitServingMessages(int milliseconds)
{
    const uint64_t deadline = platform::MonotonicMicros() + static_cast<uint64_t>(milliseconds) * 1000;
    for (;;) {
        const uint64_t now = platform::MonotonicMicros();
        if (now >= deadline)
            return;
        pollfd fd{m_port.Fd(), POLLIN, 0};
        const int leftMs = static_cast<int>((deadline - now + 999) / 1000);
        if (poll(&fd, 1, leftMs) > 0 && (fd.revents & POLLIN))
            ServePostedMessages();
    }
}

void EngineFrame::WaitServingMessages(int milliseconds)
{
    m_runner->WaitServingMessages(milliseconds);
}

void EngineFamily::Log(const std::string& text) const
{
    std::fprintf(stderr, "%s: %s\n", ProgramName(), text.c_str());
}

int32_t EngineFamily::ReadParams(EngineFrame& frame)
{
    std::memcpy(&frame.Block().dmxInit, &frame.StoredInit(), sizeof(DmxInitRecord));
    return 1;
}

std::optional<int32_t> StoreTimingParameter(EngineFrame& frame, int32_t command)
{
    const int32_t value = std::atomic_ref<int32_t>(frame.Block().parameter).load(std::memory_order_relaxed);
    switch (command) {
    case ENGINE_CMD_SET_RATE:
        frame.StoredInit().frameRate = value;
        return 1;
    case ENGINE_CMD_SET_BREAK:
        frame.StoredInit().breakTime = value;
        return 1;
    case ENGINE_CMD_SET_MAB:
        frame.StoredInit().markAfterBreak = value;
        return 1;
    default:
        return std::nullopt;
    }
}

int RunEngine(EngineFamily& family)
{
    EngineRunner runner(family);
    return runner.Run();
}
