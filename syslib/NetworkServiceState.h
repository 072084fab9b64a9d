#pragma once
// The network service's process-wide state: the adapter list and neighbour table of the last scan,
// the console's four UDP sockets on the chosen adapter, and the shared receive buffer. Touched on
// the console's user-interface thread, except the OSC send target, which the OSC send thread reads
// while the user-interface thread may close it (OscSendTarget).
#include "syslib/Panelkit.h"

#include "netsvc/NetworkAdapters.h"
#include "ui/WindowHandle.h"

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace panelkit {

// The socket and destination of QZNSNV_OSC_SendPacket, published whole at open and withdrawn at
// close. A sender announces itself in `senders` before it reads the published target; the close
// withdraws the target and waits until no sender is left before it closes the socket, so a send
// never meets a descriptor that is closed (or already reused by another socket).
struct OscSendTarget {
    int socket = -1;
    sockaddr_in destination{};
};

struct NetworkServiceState {
    bool started = false;               // QZNSNV_Initialize ran
    std::atomic<int32_t> lastError{0};  // also kept by the OSC send thread's failures

    std::vector<NetworkAdapterRecord> adapters;
    bool haveList = false;
    std::vector<netsvc::NeighbourEntry> neighbours;
    bool haveTable = false;
    int chosenAdapter = -1;

    char loopbackText[16] = {};
    char localText[16] = {};
    uint8_t localBytes[4] = {};
    char maskText[16] = {};
    char gatewayText[16] = {};
    char broadcastText[16] = {};
    in_addr localAddress{};
    in_addr broadcastAddress{};

    ui::WindowHandle window = ui::kNoWindow;
    std::atomic<bool> open{false};

    int rawSend = -1;
    int rawReceive = -1;
    int oscSend = -1;
    int oscReceive = -1;
    uint32_t oscFlags = 0;
    char oscTarget[24] = {};
    in_addr oscTargetAddress{};
    uint16_t oscSendPort = 0;
    OscSendTarget oscTargetStore;
    std::atomic<const OscSendTarget*> oscSendTarget{nullptr};
    std::atomic<int> oscSenders{0};

    uint8_t receiveBuffer[NETWORK_RECEIVE_BYTES] = {};
    int32_t receiveLength = 0;
    uint32_t receiveSource = 0;  // the buffer's datagram's sender, IPv4 in host order (0: none)
};

NetworkServiceState& Network();

// The historical socket error number of an errno value (10022 for what has none).
int32_t SocketErrorOf(int error);
// Keeps errno's socket error number as the service's last error.
void KeepSocketError(int error);

// Copies text into a fixed field, cut and terminated.
void CopyText(char* field, size_t size, const char* text);

// Closes the four sockets (their notifications first) and withdraws the OSC send target.
void CloseAllSockets();

// The adapter information dialog (QZNSNV_InfoBox).
int RunNetworkInfoBox();

}  // namespace panelkit
