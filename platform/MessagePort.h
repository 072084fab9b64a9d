#pragma once
// Messages between processes: one Unix datagram socket per receiving process in the runtime
// folder; each datagram is {uint32 msg, uint64 wParam, uint64 lParam}. The receiver accepts only
// senders of its own uid (credentials passed with every datagram).
//
// On the wire a message is exactly 20 bytes, little-endian, without padding: msg at offset 0,
// wParam at 4, lParam at 12. Datagrams of another size are dropped.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct PortMessage {
    uint32_t msg;
    uint64_t wParam;
    uint64_t lParam;
};

class MessagePort {
public:
    MessagePort() = default;
    ~MessagePort();
    MessagePort(const MessagePort&) = delete;
    MessagePort& operator=(const MessagePort&) = delete;

    // Binds the receiving socket for designName (a stale socket of ours is removed first).
    bool Bind(const std::string& designName);
    void Close();
    int Fd() const { return m_fd; }
    // Waits up to timeoutMs (-1 forever) for one datagram from a same-uid sender.
    std::optional<PortMessage> Receive(int timeoutMs);

    // Sends one message to the port bound under designName; false when nobody listens.
    static bool Post(const std::string& designName, const PortMessage& m);
    // The same, but when the receiver's queue is full (the system holds only a few datagrams
    // per receiver, net.unix.max_dgram_qlen) it waits up to waitMs for room instead of failing.
    static bool PostWaiting(const std::string& designName, const PortMessage& m, int waitMs);

private:
    int m_fd = -1;
    std::string m_path;
    uint64_t m_inode = 0;  // of our socket file: Close removes that one, not a newer one
};

}  // namespace platform
