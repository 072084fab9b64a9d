#pragma once
// The link between the console and its output engine: one named 4096-byte shared block, four
// named auto-reset events and the command codes. The console writes levels and commands, the
// engine answers through the result word and the OPREPLY event.
#include <cstddef>
#include <cstdint>

#include "engines/common/contract/DmxRecords.h"

inline constexpr const char* ENGINE_MAP_NAME = "BREVANTOR_DMX_ENGINE_MAP_BUFFER";
inline constexpr std::size_t ENGINE_MAP_SIZE = 4096;
// The console zeroes this much at every start; the engine maps no more than this.
inline constexpr std::size_t ENGINE_MAPPED_SIZE = 1536;

// The four events, always created (console) and opened (engine) in this order.
enum EngineEventIndex : int {
    ENGINE_EVENT_SENDDMX = 0,  // new levels stand at offset 0
    ENGINE_EVENT_COMMAND = 1,  // a command stands at offset 512
    ENGINE_EVENT_OPREPLY = 2,  // the result stands at offset 516
    ENGINE_EVENT_EXTRAOP = 3,  // the engine has taken the levels of levelsSequence
};
inline constexpr int ENGINE_EVENT_COUNT = 4;
inline constexpr const char* ENGINE_EVENT_NAMES[ENGINE_EVENT_COUNT] = {
    "BREVANTOR_DMXENG_SENDDMX_EVENT",
    "BREVANTOR_DMXENG_COMMAND_EVENT",
    "BREVANTOR_DMXENG_OPREPLY_EVENT",
    "BREVANTOR_DMXENG_EXTRAOP_EVENT",
};

// Made by the engine itself: its single-instance lock (which also holds its pid) and the stop
// request any process may set.
inline constexpr const char* ENGINE_INSTANCE_NAME = "BREVANTOR_DMX_ENGINE_INSTANCE";
inline constexpr const char* ENGINE_TERMINATE_EVENT_NAME = "BREVANTOR_DMXENG_TERMINATE_EVENT";

// Commands of the link. A code the engine does not know gets no reply at all.
enum EngineCommand : int32_t {
    ENGINE_CMD_INIT = 1,
    ENGINE_CMD_QUIT = 2,
    ENGINE_CMD_SHOW_INFO_ALT1 = 8,  // taken as ENGINE_CMD_SHOW_INFO
    ENGINE_CMD_SHOW_INFO_ALT2 = 9,  // taken as ENGINE_CMD_SHOW_INFO
    ENGINE_CMD_READ_PARAMS = 16,
    ENGINE_CMD_CHANNEL_COUNT = 17,
    ENGINE_CMD_OPEN = 32,
    ENGINE_CMD_START = 64,
    ENGINE_CMD_SET_RATE = 65,
    ENGINE_CMD_SET_BREAK = 66,
    ENGINE_CMD_SET_MAB = 67,
    ENGINE_CMD_CLOSE = 128,
    ENGINE_CMD_SHOW_INFO = 256,
    ENGINE_CMD_PROBE = 384,
    ENGINE_CMD_SELF_TEST = 512,
};

inline constexpr int32_t ENGINE_CHANNEL_COUNT = 512;

#pragma pack(push, 1)

struct EngineSharedBlock {
    uint8_t levels[512];           // slots 1..512, valid when SENDDMX is set
    int32_t command;               // EngineCommand, valid when COMMAND is set
    int32_t result;                // 1 done, 0 failed; valid when OPREPLY is set
    int32_t parameter;             // command argument, or a value the engine answers with
    int32_t mainThreadPriority;    // for ENGINE_CMD_INIT
    int32_t outputThreadPriority;  // for ENGINE_CMD_INIT
    int32_t screenSizeClass;       // ScreenSizeClass of the engine's dialogs
    // One command at a time: the console writes a fresh number with every command and the engine
    // copies it into replySequence before it sets OPREPLY, so a late reply to a command that timed
    // out is never taken for the answer to the next one.
    uint32_t commandSequence;
    uint32_t replySequence;
    // Every frame of levels the console hands over carries the next number here (written after
    // the levels, before SENDDMX). The engine's output thread copies the levels, writes the number
    // it took into levelsTaken and sets EXTRAOP, so that the console writes the next frame only
    // over one already taken. A frame overwritten before it was taken is counted in
    // framesSkipped by the engine (the numbers it never saw).
    uint32_t levelsSequence;
    uint32_t levelsTaken;
    uint32_t framesSkipped;
    // The processor (plus one; 0 unknown) the console's last hand-off ran on. A real-time output
    // thread keeps to it: woken there it runs as soon as the hand-off's thread yields, where on
    // another processor it would first need that one interrupted.
    int32_t handOffCpu;
    uint8_t reserved1[488];
    uint64_t ownerWindow;  // owner of the info dialog of ENGINE_CMD_SHOW_INFO
    uint8_t reserved2[56];
    DmxInitRecord dmxInit;         // console before OPEN; engine on READ_PARAMS
    DmxDevDetectRecord dmxDetect;  // console before OPEN
    uint8_t unused[ENGINE_MAP_SIZE - ENGINE_MAPPED_SIZE];
};
static_assert(sizeof(EngineSharedBlock) == ENGINE_MAP_SIZE);
static_assert(offsetof(EngineSharedBlock, command) == 512);
static_assert(offsetof(EngineSharedBlock, result) == 516);
static_assert(offsetof(EngineSharedBlock, parameter) == 520);
static_assert(offsetof(EngineSharedBlock, mainThreadPriority) == 524);
static_assert(offsetof(EngineSharedBlock, outputThreadPriority) == 528);
static_assert(offsetof(EngineSharedBlock, screenSizeClass) == 532);
static_assert(offsetof(EngineSharedBlock, commandSequence) == 536);
static_assert(offsetof(EngineSharedBlock, replySequence) == 540);
static_assert(offsetof(EngineSharedBlock, levelsSequence) == 544);
static_assert(offsetof(EngineSharedBlock, levelsTaken) == 548);
static_assert(offsetof(EngineSharedBlock, framesSkipped) == 552);
static_assert(offsetof(EngineSharedBlock, handOffCpu) == 556);
static_assert(offsetof(EngineSharedBlock, ownerWindow) == 1048);
static_assert(offsetof(EngineSharedBlock, dmxInit) == 1112);
static_assert(offsetof(EngineSharedBlock, dmxDetect) == 1252);
static_assert(offsetof(EngineSharedBlock, unused) == ENGINE_MAPPED_SIZE);

#pragma pack(pop)

// The six engine programs by DmxInterfaceType; the only names a stale engine may carry.
inline constexpr const char* ENGINE_PROGRAM_NAMES[DMX_INTERFACE_TYPE_COUNT] = {
    "DrivexV", "DrivexO", "DrivexP", "DrivexE", "DrivexU", "DrivexS",
};
