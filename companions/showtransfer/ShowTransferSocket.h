#pragma once
// The TCP side the sender and the receiver share: blocking in effect, but every wait bounded by
// the transfer's time limit, and every message gathered whole from the byte stream before it is
// acted on (TCP may hand a message over in pieces, or two in one read).
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>

#include "companions/showtransfer/ShowTransferProtocol.h"

// The limit on each wait: SHOW_TRANSFER_TIME_LIMIT_MS, or less when the tests ask through
// BREVANTOR_SHOW_TRANSFER_LIMIT_MS (1 to 30,000 ms).
int ShowTransferTimeLimitMs();

// An address in dotted decimal (four numbers 0 to 255, nothing else); false for anything else.
bool ParseDottedAddress(const std::string& text, in_addr& out);

// Owns one socket descriptor.
class TransferSocket {
public:
    TransferSocket() = default;
    explicit TransferSocket(int fd) : m_fd(fd) {}
    ~TransferSocket() { Close(); }
    TransferSocket(const TransferSocket&) = delete;
    TransferSocket& operator=(const TransferSocket&) = delete;
    TransferSocket(TransferSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    TransferSocket& operator=(TransferSocket&& other) noexcept;

    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

private:
    int m_fd = -1;
};

// A TCP connection to address:port with TCP_NODELAY, within limitMs; closed when it fails.
TransferSocket ConnectWithLimit(const in_addr& address, uint16_t port, int limitMs);

// Marks a connected socket TCP_NODELAY: one message, one segment, no wait for the last reply's ACK.
bool SetNoDelay(int fd);

// Sends all size bytes within limitMs; false when the connection fails or time runs out.
bool SendWhole(int fd, const void* data, std::size_t size, int limitMs);

enum class ReadResult {
    Message,      // a whole message is in the buffer
    PeerClosed,   // the peer closed the connection between two messages
    Failed,       // an error, a close inside a message, or the time limit
    NotProtocol,  // the first four bytes do not begin with the magic
};

// Room for the largest message.
struct MessageBuffer {
    alignas(8) uint8_t bytes[sizeof(ShowTransferBlock)];
    ShowTransferHeader Header() const;
};

// Reads size bytes within limitMs; returns how many came before the peer closed, a failure or
// the time limit (size when all came).
std::size_t ReadUpTo(int fd, void* out, std::size_t size, int limitMs);

// Reads one message whole into buffer within limitMs: its header, then as many bytes as its
// command's size (ShowTransferMessageSize).
ReadResult ReadMessage(int fd, MessageBuffer& buffer, int limitMs);
