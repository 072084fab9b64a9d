#pragma once
// The console's side of the link to its output engine: it creates the shared block and the four
// events, starts the engine program of the detected interface family, sends it commands and
// hands it one frame of levels per playback tick.
//
// All commands go from the user-interface thread. A command waits at most five seconds for its
// reply while the interface stays alive; only one command is in flight at a time.
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "engines/common/contract/DmxRecords.h"
#include "engines/common/contract/EngineSharedBlock.h"

// The interface family of the running engine with its settings and detection records (set by
// the splash after detection), which the link hands to the engine it starts.
struct EngineInterface {
    int32_t CurrentInterfaceType = DMX_INTERFACE_VIRTUAL;
    DmxInitRecord CurrentDmxInit{};
    DmxDevDetectRecord CurrentDmxDetect{};
};
EngineInterface& TheEngineInterface();

// Rows by the console's priority level (start-up always uses ENGINE_PRIORITY_LEVEL); the link
// uses the first three columns: process priority class, engine main thread, engine output thread.
inline constexpr int ENGINE_PRIORITY_LEVELS = 12;
inline constexpr int ENGINE_PRIORITY_LEVEL = 4;
inline constexpr int32_t EnginePriorityTable[ENGINE_PRIORITY_LEVELS][6] = {
    {0x4000, 0, 1, 0, 0, 0}, {0x4000, 1, 1, 0, 0, 0}, {0x20, -1, 0, 0, 0, 0},  {0x20, -1, 1, 0, 0, 0},
    {0x20, 0, 0, 0, 0, 0},   {0x20, 0, 1, 0, 0, 0},   {0x20, 0, 2, 0, 0, 0},   {0x20, 1, 2, 0, 0, 0},
    {0x8000, 0, 0, 0, 0, 0}, {0x8000, 0, 1, 0, 0, 0}, {0x8000, 0, 2, 0, 0, 0}, {0x8000, 1, 2, 0, 0, 0},
};

// How long a command waits for its reply.
inline constexpr int ENGINE_REPLY_TIMEOUT_MS = 5000;
// How long an engine gets to end after QUIT or the terminate event before it is stopped by force.
inline constexpr int ENGINE_EXIT_TIMEOUT_MS = 5000;

// The engine program (full path) that StartEngine runs.
void SetEngineProgramPath(const std::string& path);
const std::string& EngineProgramPath();
// Accepts only the six engine program names; a name from an old settings file may end in ".exe".
// Empty when the name is none of them.
std::string EngineProgramFileName(const char* nameFromSettings);

// 1 after the engine answered ENGINE_CMD_INIT.
bool EngineRunning();

// Starts the engine (ending a stale one first through its pid file and terminate event), and
// sends ENGINE_CMD_INIT twice; 1 when the second INIT succeeded.
int StartEngine(int screenSizeClass);
// Hands CurrentDmxInit and CurrentDmxDetect to the engine and sends ENGINE_CMD_OPEN.
int OpenEngineDevice();
// Sends one command and returns its result; 0 when the engine did not answer in time, when
// another command is still waiting, or when no engine link exists.
int SendEngineCommand(int command);
// Orderly stop: ENGINE_CMD_QUIT, wait for the end, free the link; 1 on success.
int StopEngine();
// Hard stop: kills the engine, frees the link and every name it left; always 0.
int KillEngine();
// Waits milliseconds while the user interface stays alive; the first argument is not used.
void SleepPumpingMessages(int unused, int milliseconds);

// When the stages of one hand-off ended (monotonic ns), for the benchmarks.
struct EngineHandOffTimes {
    uint64_t taken = 0;    // the previous frame known taken by the engine (or no wait)
    uint64_t written = 0;  // the levels in the block
    uint64_t set = 0;      // SENDDMX set
};
// The per-tick hand-off: one 512-byte copy into the block, its frame number and one SENDDMX.
// The copy goes only over a frame the engine has taken: while the previous one is not, the
// hand-off waits for the engine's acknowledgement, up to LEVELS_TAKEN_TIMEOUT_MS; an engine that
// let that pass is not waited for again until a hand-off finds its frame taken.
inline constexpr int LEVELS_TAKEN_TIMEOUT_MS = 20;
void SendEngineLevels(const uint8_t levels[ENGINE_CHANNEL_COUNT], EngineHandOffTimes* times = nullptr);
// Frames the engine reports overwritten before it took them, since the link was made.
uint32_t EngineFramesSkipped();
// Writes a command and sets COMMAND without waiting for a reply (the info button); false when
// another command is waiting or there is no link.
bool PostEngineCommand(int command);

// What a command got back, for tools that must tell "answered 0" from "no answer".
struct EngineCommandReply {
    bool answered = false;
    int32_t result = 0;
};
EngineCommandReply SendEngineCommandForReply(int command);

// The mapped block while a link exists, else null.
EngineSharedBlock* EngineBlock();
// The engine's pid while one runs, else -1; its exit code once it ended (-1 before).
pid_t EnginePid();
int EngineExitCode();
// Waits up to timeoutMs for the engine to end on its own; true when it did.
bool WaitEngineExit(int timeoutMs);

// Whether the engine shows its info and quit dialogs on this display (the default when there is
// one). Tools that drive engines unattended turn it off: a modal dialog nobody answers would hold
// the engine's command loop; the engine then writes the dialog to standard error instead.
void SetEngineDialogsOnScreen(bool onScreen);

// Tests and tools: a shorter reply wait than ENGINE_REPLY_TIMEOUT_MS.
void SetEngineReplyTimeoutMs(int milliseconds);
