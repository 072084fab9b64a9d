#pragma once
// The show transfer between two consoles: what the sender (Packetpost) and the receiver
// (Packetdock) say on TCP, and what they report to the console that started them.
//
// One connection carries one show file, stop-and-wait: the sender sends BEGIN, each BLOCK and
// END, and waits for the receiver's four-byte reply to each before the next. Every message begins
// with a four-byte header, the magic 0x515A (bytes 5A 51 on the wire) and the command, both
// uint16 little-endian. A BLOCK always travels whole (8,200 bytes) whatever its data length.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/MessageNumbers.h"

static_assert(std::endian::native == std::endian::little, "the messages are laid out little-endian");

inline constexpr uint16_t SHOW_TRANSFER_PORT = 9493;

inline constexpr uint16_t SHOWXFER_MAGIC = 0x515A;
inline constexpr uint16_t SHOWXFER_BEGIN = 0x2000;
inline constexpr uint16_t SHOWXFER_BLOCK = 0x2001;
inline constexpr uint16_t SHOWXFER_END = 0x2002;
inline constexpr uint16_t SHOWXFER_ACK = 0x2006;
inline constexpr uint16_t SHOWXFER_NAK = 0x2007;

inline constexpr std::size_t SHOWXFER_NAME_SIZE = 80;  // the name and its terminator
inline constexpr std::size_t SHOWXFER_NAME_MAX = SHOWXFER_NAME_SIZE - 1;
inline constexpr std::size_t SHOWXFER_BLOCK_DATA_SIZE = 8192;

struct ShowTransferHeader {
    uint16_t magic;    // SHOWXFER_MAGIC
    uint16_t command;  // SHOWXFER_BEGIN ... SHOWXFER_NAK
};
static_assert(sizeof(ShowTransferHeader) == 4 && offsetof(ShowTransferHeader, command) == 2);

struct ShowTransferBegin {
    ShowTransferHeader header;
    char showName[SHOWXFER_NAME_SIZE];  // Windows-1252, NUL-terminated, zero-filled behind
    uint32_t fileSize;                  // bytes of the whole show file
};
static_assert(sizeof(ShowTransferBegin) == 88 && offsetof(ShowTransferBegin, showName) == 4 &&
              offsetof(ShowTransferBegin, fileSize) == 84);

struct ShowTransferBlock {
    ShowTransferHeader header;
    uint32_t dataLength;                     // 1 to 8192
    uint8_t data[SHOWXFER_BLOCK_DATA_SIZE];  // zero-filled behind the data
};
static_assert(sizeof(ShowTransferBlock) == 8200 && offsetof(ShowTransferBlock, dataLength) == 4 &&
              offsetof(ShowTransferBlock, data) == 8);

struct ShowTransferEnd {
    ShowTransferHeader header;
    int32_t showAction;  // what the receiving console does with the show
};
static_assert(sizeof(ShowTransferEnd) == 8 && offsetof(ShowTransferEnd, showAction) == 4);

// ACK and NAK are the header alone.
using ShowTransferReply = ShowTransferHeader;

// The whole size of a message of command, header included; 0 for a command that carries
// nothing behind its header (the replies, and any command this protocol does not know).
constexpr std::size_t ShowTransferMessageSize(uint16_t command)
{
    switch (command) {
    case SHOWXFER_BEGIN:
        return sizeof(ShowTransferBegin);
    case SHOWXFER_BLOCK:
        return sizeof(ShowTransferBlock);
    case SHOWXFER_END:
        return sizeof(ShowTransferEnd);
    default:
        return sizeof(ShowTransferHeader);
    }
}

// Results, posted to the console's UI thread as WM_SHOW_TRANSFER_RESULT (wParam: the result,
// lParam: its argument).
inline constexpr uint32_t SHOWXFER_SEND_FAILED = 0x2080;
inline constexpr uint32_t SHOWXFER_SENT = 0x2081;
inline constexpr uint32_t SHOWXFER_RECV_FAILED = 0x2082;
inline constexpr uint32_t SHOWXFER_RECEIVED = 0x2083;  // lParam: the ShowAction
inline constexpr uint32_t SHOWXFER_LISTENING = 0x2085;
inline constexpr uint32_t SHOWXFER_OFFER = 0x2086;  // the console's own, never a companion's

// What the receiving console does with a show it received.
inline constexpr int32_t SHOW_ACTION_STORE = 8330;
inline constexpr int32_t SHOW_ACTION_OPEN = 8331;
inline constexpr int32_t SHOW_ACTION_OPEN_AND_GO = 8332;

// How long either side waits for a connection, a message or a reply before it gives up.
inline constexpr int SHOW_TRANSFER_TIME_LIMIT_MS = 30000;
