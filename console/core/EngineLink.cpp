#include "console/core/EngineLink.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engines/common/contract/EngineObjectName.h"
#include "engines/common/contract/EngineProcess.h"
#include "platform/InstanceLock.h"
#include "platform/LastError.h"
#include "platform/MessagePort.h"
#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "platform/PumpedWait.h"
#include "platform/SharedMemory.h"
#include "platform/Timer.h"

EngineInterface& TheEngineInterface()
{
    static EngineInterface link;
    return link;
}

namespace {

constexpr int ENGINE_ALIVE_CHECK_MS = 100;

struct EngineLinkState {
    std::string programPath;
    platform::ChildProcess engine;
    platform::SharedMemory map;
    platform::NamedEvent events[ENGINE_EVENT_COUNT];
    bool running = false;
    // A command is written and waits for its reply; a second one (from a handler that ran during
    // the pumped wait) would overwrite it and could take its reply, so it is refused.
    bool commandInFlight = false;
    // Counts link teardowns: a handler that ran during a command's pumped wait may have killed
    // the engine and unmapped the block under the waiting command.
    uint64_t generation = 0;
    uint32_t lastSequence = 0;
    uint32_t levelsSequence = 0;     // the number of the last frame handed over
    bool engineAcknowledges = true;  // the engine took every frame in time since it last did not
    int replyTimeoutMs = ENGINE_REPLY_TIMEOUT_MS;
    bool dialogsOnScreen = true;
    int lastExitCode = -1;
};

EngineLinkState& Link()
{
    static EngineLinkState state;
    return state;
}

void LogLink(const std::string& text)
{
    std::fprintf(stderr, "engine link: %s\n", text.c_str());
}

template <class T> void StoreShared(T& field, T value, std::memory_order order = std::memory_order_relaxed)
{
    std::atomic_ref<T>(field).store(value, order);
}
template <class T> T LoadShared(T& field, std::memory_order order = std::memory_order_relaxed)
{
    return std::atomic_ref<T>(field).load(order);
}

bool EngineInstanceHeld()
{
    return platform::InstanceLock::IsHeld(EngineObjectName(ENGINE_INSTANCE_NAME));
}

bool WaitInstanceFree(int timeoutMs)
{
    return platform::WaitPumping(
        timeoutMs, [] { return !EngineInstanceHeld(); }, 5);
}

// An engine that ended without tidying (killed, crashed, critical quit) leaves its terminate
// event and message port; with no engine holding the instance they belong to nobody.
void RemoveEngineLeftovers()
{
    if (EngineInstanceHeld())
        return;
    platform::NamedEvent::Remove(EngineObjectName(ENGINE_TERMINATE_EVENT_NAME));
    platform::MessagePort port;
    if (port.Bind(EngineObjectName(ENGINE_PORT_NAME)))  // takes the stale socket's place...
        port.Close();                                   // ...and removes it
}

void RemoveLinkObjects(EngineLinkState& link)
{
    ++link.generation;
    for (int i = 0; i < ENGINE_EVENT_COUNT; ++i) {
        link.events[i].Close();
        platform::NamedEvent::Remove(EngineObjectName(ENGINE_EVENT_NAMES[i]));
    }
    link.map.Close();  // the creator's close removes the name
}

// A stale engine (from a console that died, or started by hand) holds the instance lock with its
// pid in the lock file: ask it to go through its terminate event, then stop it through that pid,
// and only when the pid really is one of the six engine programs of this user.
bool StopStaleEngine()
{
    const std::string instance = EngineObjectName(ENGINE_INSTANCE_NAME);
    const pid_t pid = platform::InstanceLock::HolderPid(instance);
    if (pid == 0 && !EngineInstanceHeld())
        return true;
    LogLink("a stale engine runs (pid " + std::to_string(pid) + "): asking it to end");
    platform::NamedEvent terminate;
    if (terminate.Open(EngineObjectName(ENGINE_TERMINATE_EVENT_NAME)))
        terminate.Set();
    if (WaitInstanceFree(ENGINE_EXIT_TIMEOUT_MS))
        return true;
    bool signalled = false;
    for (const char* name : ENGINE_PROGRAM_NAMES)
        signalled = platform::StopProcessByPid(pid, name, SIGKILL) || signalled;
    if (!signalled) {
        LogLink("the instance holder " + std::to_string(pid) + " is no engine of ours; not stopped");
        return false;
    }
    return WaitInstanceFree(ENGINE_EXIT_TIMEOUT_MS);
}

bool CreateLinkObjects(EngineLinkState& link)
{
    if (!link.map.Create(EngineObjectName(ENGINE_MAP_NAME), ENGINE_MAP_SIZE)) {
        LogLink("cannot create the engine shared block: " + platform::LastErrorText());
        return false;
    }
    std::memset(link.map.Data(), 0, ENGINE_MAPPED_SIZE);
    link.levelsSequence = 0;
    // Every engine of this link acknowledges the frames it takes: from the first frame on, the
    // next one waits for it (an engine that does not is waited for once).
    link.engineAcknowledges = true;
    for (int i = 0; i < ENGINE_EVENT_COUNT; ++i) {
        if (!link.events[i].Create(EngineObjectName(ENGINE_EVENT_NAMES[i]))) {
            LogLink(std::string("cannot create the event ") + ENGINE_EVENT_NAMES[i] + ": " + platform::LastErrorText());
            return false;
        }
    }
    return true;
}

void WriteInitParameters(EngineSharedBlock& block, int screenSizeClass)
{
    const int32_t* row = EnginePriorityTable[ENGINE_PRIORITY_LEVEL];
    StoreShared(block.parameter, row[0]);
    StoreShared(block.mainThreadPriority, row[1]);
    StoreShared(block.outputThreadPriority, row[2]);
    StoreShared(block.screenSizeClass, static_cast<int32_t>(screenSizeClass));
}

uint32_t WriteCommand(EngineLinkState& link, int command)
{
    EngineSharedBlock& block = *link.map.As<EngineSharedBlock>();
    if (++link.lastSequence == 0)
        link.lastSequence = 1;
    StoreShared(block.command, static_cast<int32_t>(command));
    StoreShared(block.commandSequence, link.lastSequence, std::memory_order_release);
    link.events[ENGINE_EVENT_COMMAND].Set();
    return link.lastSequence;
}

}  // namespace

void SetEngineProgramPath(const std::string& path)
{
    Link().programPath = path;
}

const std::string& EngineProgramPath()
{
    return Link().programPath;
}

std::string EngineProgramFileName(const char* nameFromSettings)
{
    std::string name = nameFromSettings ? nameFromSettings : "";
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
        name.resize(name.size() - 4);
    for (const char* known : ENGINE_PROGRAM_NAMES)
        if (strcasecmp(name.c_str(), known) == 0)
            return known;
    return {};
}

bool EngineRunning()
{
    return Link().running;
}

int StartEngine(int screenSizeClass)
{
    EngineLinkState& link = Link();
    if (link.map.IsOpen() || link.engine.Pid() > 0) {
        KillEngine();
        link.running = false;
    }
    if (!StopStaleEngine())
        return 0;
    RemoveEngineLeftovers();
    link.running = false;
    link.lastExitCode = -1;

    if (!CreateLinkObjects(link)) {
        KillEngine();
        return 0;
    }
    const char* display = std::getenv("DISPLAY");
    std::vector<std::string> environment;
    if (link.dialogsOnScreen && display && *display)
        environment.push_back("BREVANTOR_ENGINE_DIALOGS=screen");
    if (link.programPath.empty() || !link.engine.Spawn({link.programPath}, environment)) {
        LogLink("cannot start the engine program '" + link.programPath + "'" +
                (link.programPath.empty() ? std::string() : ": " + platform::LastErrorText()));
        KillEngine();
        return 0;
    }
    if (!link.engine.IsRunning()) {
        LogLink("the engine program ended at once");
        KillEngine();
        return 0;
    }
    EngineSharedBlock& block = *link.map.As<EngineSharedBlock>();
    WriteInitParameters(block, screenSizeClass);
    if (SendEngineCommand(ENGINE_CMD_INIT) != 0)
        link.running = true;
    WriteInitParameters(block, screenSizeClass);
    return SendEngineCommand(ENGINE_CMD_INIT) != 0 ? 1 : 0;
}

int OpenEngineDevice()
{
    EngineSharedBlock* block = EngineBlock();
    if (!block)
        return 0;
    std::memcpy(&block->dmxInit, &TheEngineInterface().CurrentDmxInit, sizeof TheEngineInterface().CurrentDmxInit);
    std::memcpy(&block->dmxDetect, &TheEngineInterface().CurrentDmxDetect,
                sizeof TheEngineInterface().CurrentDmxDetect);
    return SendEngineCommand(ENGINE_CMD_OPEN) != 0 ? 1 : 0;
}

EngineCommandReply SendEngineCommandForReply(int command)
{
    EngineLinkState& link = Link();
    if (!link.map.IsOpen())
        return {};
    if (link.commandInFlight) {
        LogLink("command " + std::to_string(command) + " refused: another command waits for its reply");
        return {};
    }
    link.commandInFlight = true;
    const uint64_t generation = link.generation;
    EngineSharedBlock* block = link.map.As<EngineSharedBlock>();
    platform::NamedEvent& reply = link.events[ENGINE_EVENT_OPREPLY];
    reply.Reset();  // a late reply to a command that timed out must not count for this one
    const uint32_t sequence = WriteCommand(link, command);

    EngineCommandReply outcome;
    const uint64_t deadline = platform::MonotonicMicros() + static_cast<uint64_t>(link.replyTimeoutMs) * 1000;
    for (;;) {
        const uint64_t now = platform::MonotonicMicros();
        if (now >= deadline)
            break;
        // In slices, so that an engine that died is noticed without waiting out the time.
        const int leftMs = static_cast<int>((deadline - now + 999) / 1000);
        const bool signalled = platform::WaitFdPumping(reply.ReadFd(), std::min(leftMs, ENGINE_ALIVE_CHECK_MS));
        if (link.generation != generation) {
            LogLink("command " + std::to_string(command) + " abandoned: the engine link was closed meanwhile");
            return {};
        }
        if (!signalled) {
            if (link.engine.Pid() > 0 && !link.engine.IsRunning())
                break;
            continue;
        }
        if (reply.TryConsume() && LoadShared(block->replySequence, std::memory_order_acquire) == sequence) {
            outcome.answered = true;
            outcome.result = LoadShared(block->result);
            break;
        }
    }
    if (!outcome.answered)
        LogLink("no reply to command " + std::to_string(command) + " within " + std::to_string(link.replyTimeoutMs) +
                " ms");
    link.commandInFlight = false;
    return outcome;
}

int SendEngineCommand(int command)
{
    const EngineCommandReply reply = SendEngineCommandForReply(command);
    return reply.answered ? reply.result : 0;
}

bool PostEngineCommand(int command)
{
    EngineLinkState& link = Link();
    if (!link.map.IsOpen() || link.commandInFlight)
        return false;
    WriteCommand(link, command);
    return true;
}

namespace {

// Until the engine has taken the last frame handed over, bounded (see SendEngineLevels).
void WaitForLevelsTaken(EngineLinkState& link, EngineSharedBlock& block)
{
    const uint32_t last = link.levelsSequence;
    if (last == 0)
        return;
    if (LoadShared(block.levelsTaken, std::memory_order_acquire) == last) {
        link.engineAcknowledges = true;
        return;
    }
    if (!link.engineAcknowledges)
        return;
    const uint64_t deadline = platform::MonotonicMicros() + LEVELS_TAKEN_TIMEOUT_MS * 1000ull;
    while (LoadShared(block.levelsTaken, std::memory_order_acquire) != last) {
        const uint64_t now = platform::MonotonicMicros();
        if (now >= deadline) {
            link.engineAcknowledges = false;
            LogLink("the engine did not take frame " + std::to_string(last) + " within " +
                    std::to_string(LEVELS_TAKEN_TIMEOUT_MS) + " ms: the next frame is written over it");
            return;
        }
        // An acknowledgement left over from earlier frames wakes it at once; it then waits again.
        link.events[ENGINE_EVENT_EXTRAOP].Wait(static_cast<int>((deadline - now + 999) / 1000));
    }
}

}  // namespace

void SendEngineLevels(const uint8_t levels[ENGINE_CHANNEL_COUNT], EngineHandOffTimes* times)
{
    EngineLinkState& link = Link();
    if (!link.map.IsOpen())
        return;
    EngineSharedBlock& block = *link.map.As<EngineSharedBlock>();
    WaitForLevelsTaken(link, block);
    if (times)
        times->taken = platform::MonotonicNanos();
    std::memcpy(block.levels, levels, ENGINE_CHANNEL_COUNT);
    if (times)
        times->written = platform::MonotonicNanos();
    if (++link.levelsSequence == 0)
        link.levelsSequence = 1;
    const int cpu = sched_getcpu();
    StoreShared(block.handOffCpu, static_cast<int32_t>(cpu >= 0 ? cpu + 1 : 0));
    StoreShared(block.levelsSequence, link.levelsSequence, std::memory_order_release);
    // The engine's real-time output thread keeps to the processor of the hand-off, at this
    // thread's priority: it runs there as soon as the tick goes back to sleep, a few microseconds
    // later, with no wake of another processor on the way. No yield to it here: a yield switches
    // the tick's thread out and back in once more every tick, twice the wake-ups of an idle clock.
    link.events[ENGINE_EVENT_SENDDMX].Set();
    if (times)
        times->set = platform::MonotonicNanos();
}

uint32_t EngineFramesSkipped()
{
    EngineLinkState& link = Link();
    return link.map.IsOpen() ? LoadShared(link.map.As<EngineSharedBlock>()->framesSkipped) : 0;
}

int StopEngine()
{
    EngineLinkState& link = Link();
    // An engine whose first INIT failed is still ours to stop: only with no engine at all is
    // there nothing to do.
    if ((!link.running && link.engine.Pid() <= 0) || !link.map.IsOpen())
        return 1;
    if (link.commandInFlight) {
        KillEngine();
        link.running = false;
        return 0;
    }
    WriteCommand(link, ENGINE_CMD_QUIT);
    // Bounded: an engine that does not end is stopped by force.
    if (!link.engine.Wait(ENGINE_EXIT_TIMEOUT_MS)) {
        LogLink("the engine did not end after QUIT: stopping it");
        KillEngine();
        link.running = false;
        return 0;
    }
    link.lastExitCode = link.engine.ExitCode();
    link.engine = platform::ChildProcess();
    RemoveLinkObjects(link);
    RemoveEngineLeftovers();
    link.running = false;
    return 1;
}

int KillEngine()
{
    EngineLinkState& link = Link();
    if (link.engine.Pid() > 0) {
        if (link.engine.IsRunning())
            link.engine.Kill(SIGKILL);
        link.engine.Wait(ENGINE_EXIT_TIMEOUT_MS);
        link.lastExitCode = link.engine.ExitCode();
        link.engine = platform::ChildProcess();
    }
    RemoveLinkObjects(link);
    RemoveEngineLeftovers();
    link.commandInFlight = false;
    return 0;
}

void SleepPumpingMessages(int, int milliseconds)
{
    if (milliseconds > 0)
        platform::WaitPumping(milliseconds);
}

EngineSharedBlock* EngineBlock()
{
    EngineLinkState& link = Link();
    return link.map.IsOpen() ? link.map.As<EngineSharedBlock>() : nullptr;
}

pid_t EnginePid()
{
    EngineLinkState& link = Link();
    return link.engine.Pid() > 0 ? link.engine.Pid() : -1;
}

int EngineExitCode()
{
    EngineLinkState& link = Link();
    if (link.engine.Pid() > 0 && !link.engine.IsRunning())
        return link.engine.ExitCode();
    return link.lastExitCode;
}

bool WaitEngineExit(int timeoutMs)
{
    EngineLinkState& link = Link();
    if (link.engine.Pid() <= 0)
        return true;
    if (!link.engine.Wait(timeoutMs))
        return false;
    link.lastExitCode = link.engine.ExitCode();
    return true;
}

void SetEngineDialogsOnScreen(bool onScreen)
{
    Link().dialogsOnScreen = onScreen;
}

void SetEngineReplyTimeoutMs(int milliseconds)
{
    Link().replyTimeoutMs = milliseconds > 0 ? milliseconds : ENGINE_REPLY_TIMEOUT_MS;
}
