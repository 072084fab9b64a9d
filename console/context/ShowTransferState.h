#pragma once
// The show transfer between consoles as the console keeps it: the show offered or sent, the peer
// chosen, the action asked of it, and the peer that offered a show to this console. Texts are
// Windows-1252, NUL-terminated within their fields. Read and written on the user-interface thread.
#include <atomic>
#include <cstdint>

inline constexpr int SHOW_TRANSFER_NAME_SIZE = 80;     // 79 characters and the NUL
inline constexpr int SHOW_TRANSFER_ADDRESS_SIZE = 24;  // an IPv4 text as the raw packets hold it

// What the receiving console does with the show (the companions' command line carries it).
inline constexpr int32_t SHOW_ACTION_STORE = 8330;
inline constexpr int32_t SHOW_ACTION_OPEN = 8331;
inline constexpr int32_t SHOW_ACTION_OPEN_AND_GO = 8332;

// The results the two companions post as WM_SHOW_TRANSFER_RESULT, and the console's own offer.
inline constexpr uint64_t SHOWXFER_SEND_FAILED = 0x2080;
inline constexpr uint64_t SHOWXFER_SENT = 0x2081;
inline constexpr uint64_t SHOWXFER_RECV_FAILED = 0x2082;
inline constexpr uint64_t SHOWXFER_RECEIVED = 0x2083;
inline constexpr uint64_t SHOWXFER_LISTENING = 0x2085;
inline constexpr uint64_t SHOWXFER_OFFER = 0x2086;

struct ShowTransferState {
    char transferShowName[SHOW_TRANSFER_NAME_SIZE] = {};        // the show offered or received
    char transferPeerAddress[SHOW_TRANSFER_ADDRESS_SIZE] = {};  // the chosen destination
    int32_t transferAction = SHOW_ACTION_STORE;
    char offeringPeerAddress[SHOW_TRANSFER_ADDRESS_SIZE] = {};  // the console that offered a show
    char receivedShowName[SHOW_TRANSFER_NAME_SIZE] = {};        // the name taken from that offer
    // Set when this console sent an offer: the one request that may follow starts the sender.
    bool offerPending = false;
    // Set while the transfer dialog waits for its peer's ping reply.
    bool waitingForPing = false;

    void Clear() { *this = ShowTransferState{}; }
};

// The ping reply's event: set by the raw port's handler when the reply addressed to this console
// comes, reset by the transfer dialog around its wait.
struct PingReplyEvent {
    std::atomic<int32_t> signalled{0};
    void Set() { signalled.store(1); }
    void Reset() { signalled.store(0); }
    bool IsSet() const { return signalled.load() != 0; }
};
