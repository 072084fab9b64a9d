#pragma once
// What the console and its MIDI engine (Notepump) both read: the shared block, the port lists,
// the command codes of WM_MIDI_ENGINE, the named objects and the rule of requests and replies.
//
// The link. The console creates the event BREVANTOR_MIDI_ENGINE_EVENT_NAME and the 4096-byte
// block BREVANTOR_MIDI_ENGINE_MAP_BUFFER, clears its first 2480 bytes, writes the handle of its
// endpoint at +8 and starts the engine. The engine binds its port (NOTEPUMP_WND_NAME), writes its
// own handle at +16, then 1 into the ready flag, then sets the event.
//
// Handles. The 8-byte window fields hold message-port endpoints: a handle names the port
// MidiEndpointPortName(handle). The console's endpoint is named from its user-interface thread id;
// the engine's handle is its process id, and its port is NOTEPUMP_WND_NAME.
//
// Requests and replies. Every datagram is WM_MIDI_ENGINE. A posted command (SEND_SHORT, QUIT)
// carries sequence 0 and gets no reply. A sent command carries a sequence number, never 0, in the
// high 32 bits of wParam (the command in the low 32 bits); the engine answers it with
// MIDIMSG_COMMAND_REPLY and the same number in the high 32 bits to the endpoint at +8, the result
// in lParam. A reply whose number is not the one the console waits for is dropped, so a late
// reply never answers a later command.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/MessageNumbers.h"
#include "platform/ThreadMessage.h"

inline constexpr char BREVANTOR_MIDI_ENGINE_EVENT_NAME[] = "BREVANTOR_MIDI_ENGINE_EVENT_NAME";
inline constexpr char BREVANTOR_MIDI_ENGINE_MAP_BUFFER[] = "BREVANTOR_MIDI_ENGINE_MAP_BUFFER";
// The engine's command port, and its instance lock (which keeps the engine's pid).
inline constexpr char NOTEPUMP_WND_NAME[] = "NOTEPUMP_WND_NAME";
inline constexpr char NOTEPUMP_INSTANCE_LOCK[] = "NOTEPUMP_INSTANCE";
// The engine program's file name in the program folder.
inline constexpr char NOTEPUMP_PROGRAM_NAME[] = "Notepump";

inline constexpr size_t MIDI_ENGINE_MAP_SIZE = 4096;
inline constexpr size_t MIDI_ENGINE_BLOCK_SIZE = 2480;
inline constexpr int MIDI_PORT_SLOTS = 4;
inline constexpr int MIDI_LISTED_NAMES = 32;
inline constexpr int MIDI_PORT_NAME_BYTES = 40;
inline constexpr int MIDI_LISTED_NAME_BYTES = 32;

// Commands to the engine (wParam's low 32 bits).
enum MidiEngineCommand : uint32_t {
    MIDICMD_SEND_SHORT = 0x401,  // posted
    MIDICMD_QUIT = 0x408,        // posted
    MIDICMD_OPEN_INPUTS = 0x409,
    MIDICMD_OPEN_OUTPUTS = 0x40A,
    MIDICMD_CLOSE_INPUTS = 0x40B,
    MIDICMD_CLOSE_OUTPUTS = 0x40C,
    MIDICMD_RESET_INPUTS = 0x40D,
    MIDICMD_RESET_OUTPUTS = 0x40E,
    MIDICMD_INPUTS_COMPLETE = 0x40F,
    MIDICMD_OUTPUTS_COMPLETE = 0x410,
    MIDICMD_COUNT_DEVICES = 0x418,  // the counts: -1 when the devices could not be read
    MIDICMD_COUNT_INPUTS = 0x419,
    MIDICMD_COUNT_OUTPUTS = 0x41A,
    MIDICMD_LIST_INPUTS = 0x421,
    MIDICMD_LIST_OUTPUTS = 0x422,
};

// From the engine to the console's endpoint: an incoming short message (lParam packed: status,
// data1 << 8, data2 << 16), and the reply to a sent command.
inline constexpr uint32_t MIDIMSG_SHORT_IN = 0x400;
inline constexpr uint32_t MIDIMSG_COMMAND_REPLY = 0x3FF;
// The desktop frame re-posts MIDIMSG_SHORT_IN to the main dialog with this wParam.
inline constexpr uint32_t MIDIMSG_SHORT_IN_RELAY = 0x3800;

// The names the engine never counts or lists as devices.
inline constexpr const char* MIDI_EXCLUDED_DEVICE_NAMES[] = {"Microsoft GS Wavetable Synth", "Midi Through Port-0"};

#pragma pack(push, 1)
struct MidiPortSlot {
    char deviceName[MIDI_PORT_NAME_BYTES];  // NUL-terminated; compared ignoring ASCII case
    int32_t midiChannel;                    // 1..16, outputs only; the engine reads the low byte
    int32_t opened;                         // written by the engine
};

struct MidiPortList {
    int32_t count;  // 0..4
    MidiPortSlot slots[MIDI_PORT_SLOTS];
};

struct MidiEngineSharedBlock {
    int32_t engineReady;  // engine: 1 once its port is bound
    int32_t reserved4;
    uint64_t consoleWindow;  // console: the endpoint that takes MIDIMSG_SHORT_IN and replies
    uint64_t engineWindow;   // engine: its handle (pid); its port is NOTEPUMP_WND_NAME
    MidiPortList outputPorts;
    int32_t outputsIncomplete;
    MidiPortList inputPorts;
    int32_t inputsIncomplete;
    int32_t outputNameCount;
    char outputNames[MIDI_LISTED_NAMES][MIDI_LISTED_NAME_BYTES];
    int32_t inputNameCount;
    char inputNames[MIDI_LISTED_NAMES][MIDI_LISTED_NAME_BYTES];
};
#pragma pack(pop)

static_assert(sizeof(MidiPortSlot) == 48);
static_assert(offsetof(MidiPortSlot, midiChannel) == 40);
static_assert(offsetof(MidiPortSlot, opened) == 44);
static_assert(sizeof(MidiPortList) == 196);
static_assert(offsetof(MidiPortList, slots) == 4);
static_assert(sizeof(MidiEngineSharedBlock) == MIDI_ENGINE_BLOCK_SIZE);
static_assert(offsetof(MidiEngineSharedBlock, engineReady) == 0);
static_assert(offsetof(MidiEngineSharedBlock, consoleWindow) == 8);
static_assert(offsetof(MidiEngineSharedBlock, engineWindow) == 16);
static_assert(offsetof(MidiEngineSharedBlock, outputPorts) == 24);
static_assert(offsetof(MidiEngineSharedBlock, outputPorts) + offsetof(MidiPortList, slots) == 28);
static_assert(offsetof(MidiEngineSharedBlock, outputsIncomplete) == 220);
static_assert(offsetof(MidiEngineSharedBlock, inputPorts) == 224);
static_assert(offsetof(MidiEngineSharedBlock, inputPorts) + offsetof(MidiPortList, slots) == 228);
static_assert(offsetof(MidiEngineSharedBlock, inputsIncomplete) == 420);
static_assert(offsetof(MidiEngineSharedBlock, outputNameCount) == 424);
static_assert(offsetof(MidiEngineSharedBlock, outputNames) == 428);
static_assert(offsetof(MidiEngineSharedBlock, inputNameCount) == 1452);
static_assert(offsetof(MidiEngineSharedBlock, inputNames) == 1456);
static_assert(MIDI_ENGINE_BLOCK_SIZE <= MIDI_ENGINE_MAP_SIZE);

// wParam of a datagram: the command or message in the low 32 bits, the sequence in the high 32.
inline constexpr uint64_t MidiEngineWParam(uint32_t code, uint32_t sequence)
{
    return static_cast<uint64_t>(code) | (static_cast<uint64_t>(sequence) << 32);
}
inline constexpr uint32_t MidiEngineCode(uint64_t wParam)
{
    return static_cast<uint32_t>(wParam & 0xFFFFFFFFu);
}
inline constexpr uint32_t MidiEngineSequence(uint64_t wParam)
{
    return static_cast<uint32_t>(wParam >> 32);
}

// The port an endpoint handle names. The console's endpoint is the port of its user-interface
// thread (its handle the thread's id), where the show-transfer companions post their results too.
inline std::string MidiEndpointPortName(uint64_t handle)
{
    return platform::ThreadPortName(static_cast<uint32_t>(handle));
}

// A packed short message: status in bits 0..7, data1 in 8..15, data2 in 16..23.
inline constexpr uint32_t PackMidiShort(uint8_t status, uint8_t data1, uint8_t data2)
{
    return static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16);
}

// ASCII letters compared without case, other bytes exactly.
inline bool MidiNamesEqual(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

inline bool IsExcludedMidiDeviceName(const char* name)
{
    for (const char* excluded : MIDI_EXCLUDED_DEVICE_NAMES)
        if (MidiNamesEqual(name, excluded))
            return true;
    return false;
}
