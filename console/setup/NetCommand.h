#pragma once
// The network text commands: a slash-separated path of words and numbers that the console takes
// on its OSC receive port, /brevantor/playback/go or /brevantor/submaster/3/volume/75. The
// parsing here is pure; the main dialog runs what it gives. Every refusal is silent, and a
// command is all or nothing: one bad argument drops it.
#include <cstddef>
#include <cstdint>

// The longest datagram taken, and the longest command text in it.
inline constexpr size_t NET_COMMAND_BUFFER_BYTES = 256;
inline constexpr size_t NET_COMMAND_MAX_TEXT = 160;

// The code of one path element; a command's code is the OR of its words' codes.
enum NetCmdKeyword : uint32_t {
    NETCMD_NONE = 0,  // the root word and any word not known
    NETCMD_PLAYBACK = 0x1,
    NETCMD_GRANDMASTER = 0x2,
    NETCMD_SUBMASTER = 0x3,
    NETCMD_INDEPENDENT = 0x4,
    NETCMD_AUTOONLYCUE = 0x5,
    NETCMD_CHANNEL = 0x6,
    NETCMD_RUNMACRO = 0x7,
    NETCMD_WAIT = 0x8,
    NETCMD_GO = 0x100,
    NETCMD_PAUSE = 0x200,
    NETCMD_BACK = 0x300,
    NETCMD_SEQ_FORWARD = 0x400,
    NETCMD_SEQ_BACK = 0x500,
    NETCMD_RESTART = 0x600,
    NETCMD_GOTO = 0x700,
    NETCMD_NEXT = 0x800,
    NETCMD_TAPTEMPO = 0x900,
    NETCMD_VOLUME = 0xA00,
    NETCMD_BLACKOUT = 0xB00,
    NETCMD_XOBLACKOUT = 0xC00,
    NETCMD_FREEZE = 0xD00,
    NETCMD_CLEARALL = 0xE00,
    NETCMD_TIME = 0x10000,
    NETCMD_LEVEL = 0x20000,
    NETCMD_ON = 0x30000,
    NETCMD_OFF = 0x40000,
    NETCMD_CLIC = 0x4FFB8,  // so that with its object it gives 0x4FFBB and 0x4FFBC
    NETCMD_LEVEL_UP = 0x60000,
    NETCMD_LEVEL_DOWN = 0x70000,
};
// An element that begins with one of "%@0123456789" or with "." (a time ".5").
inline constexpr uint32_t NET_CMD_ARGUMENT = 0x80000000;

// The commands, by their final code (exact match; any other code does nothing).
enum NetCmdCode : uint32_t {
    NETCODE_RUNMACRO = 0x7,
    NETCODE_WAIT = 0x8,
    NETCODE_GO = 0x101,
    NETCODE_PAUSE = 0x201,
    NETCODE_BACK = 0x301,
    NETCODE_SEQ_FORWARD = 0x401,
    NETCODE_SEQ_BACK = 0x501,
    NETCODE_RESTART = 0x601,
    NETCODE_GOTO = 0x701,
    NETCODE_NEXT = 0x801,
    NETCODE_TAPTEMPO = 0x901,
    NETCODE_GM_VOLUME = 0xA02,
    NETCODE_SUB_VOLUME = 0xA03,
    NETCODE_INDEP_VOLUME = 0xA04,
    NETCODE_GM_BLACKOUT = 0xB02,
    NETCODE_GM_XOBLACKOUT = 0xC02,
    NETCODE_GM_FREEZE = 0xD02,
    NETCODE_CLEARALL = 0xE06,
    NETCODE_GOTO_TIMED = 0x10701,
    NETCODE_NEXT_TIMED = 0x10801,
    NETCODE_CHANNEL_LEVEL = 0x20006,
    NETCODE_SUB_ON = 0x30003,
    NETCODE_SUB_OFF = 0x40003,
    NETCODE_SUB_CLIC = 0x4FFBB,
    NETCODE_INDEP_ON = 0x30004,
    NETCODE_INDEP_OFF = 0x40004,
    NETCODE_INDEP_CLIC = 0x4FFBC,
    NETCODE_LEVEL_UP = 0x60006,
    NETCODE_LEVEL_DOWN = 0x70006,
};

// The command being parsed; cleared before every command.
struct NetCmdArgs {
    uint32_t code = 0;
    float cueNumber = 0.0f;    // goto / next: 0.1 to 9999.9
    uint16_t timeTenths = 0;   // goto / next / wait
    uint8_t index = 0;         // submaster 1..16, independent 1..8
    uint8_t volume = 0;        // percent 0..100
    uint16_t channel = 0;      // 1..512
    uint8_t level = 0;         // 0..255
    uint16_t macroNumber = 0;  // 1..64
};

// The element's code (compared without regard to case), NET_CMD_ARGUMENT, or 0.
uint32_t LookupNetCmdKeyword(const char* element, size_t length);
// One argument read by the code gathered so far (args.code) into its field; false when it is
// refused (a number out of its range, a time not valid, a level without "%" or "@", an argument
// no word before it takes). Numbers are read saturating, so a long one never wraps into range.
bool ParseNetCommandArgument(const char* element, size_t length, NetCmdArgs& args);
// A time "ss", "mss", "mmss", "s.t" or ".t" (at most 12 characters, blanks trimmed) in tenths;
// false when it is not valid (seconds or minutes over 59, an integer part over 7 digits, any
// character but a digit or ".").
bool ParseNetCommandTime(const char* text, size_t length, uint16_t& timeTenths);

// The whole command: at most NET_COMMAND_BUFFER_BYTES bytes, its text up to the first NUL and at
// most NET_COMMAND_MAX_TEXT characters, copied lower-cased into text; it begins with the root
// word, and every argument is stored. False when the command is dropped; args then holds
// nothing to run.
bool ParseNetCommand(const uint8_t* bytes, size_t length, char (&text)[NET_COMMAND_BUFFER_BYTES], NetCmdArgs& args);

struct NetworkServiceCalls;
// One datagram of the OSC receive socket taken from the network service (receive, then get) into
// packet, its text ended at its last byte (an OSC packet's padding, echo's newline); its length,
// 0 when there is nothing to run (no datagram, a filtered sender, an empty one, a first byte 0).
int ReceiveNetCommandDatagram(const NetworkServiceCalls& calls, uint8_t (&packet)[NET_COMMAND_BUFFER_BYTES]);
