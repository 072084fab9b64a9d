// The remote-control receiver: short text datagrams on UDP 9495 from a hand-held remote or another
// program, handed to the console byte for byte. Independent of the console network: it binds on
// every local address and may be open while the network is closed. User-interface thread only.
#include "syslib/Panelkit.h"

#include "platform/MessageNumbers.h"
#include "ui/SocketWatch.h"
#include "ui/WindowHandle.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace panelkit {
namespace {

struct RemoteControlState {
    int socket = -1;
    ui::WindowHandle window = ui::kNoWindow;
    bool open = false;
    uint8_t buffer[NETWORK_RECEIVE_BYTES] = {};
    int32_t length = 0;
};

RemoteControlState& Remote()
{
    static RemoteControlState state;
    return state;
}

void CloseRemoteSocket()
{
    RemoteControlState& remote = Remote();
    if (remote.socket >= 0) {
        ui::UnwatchSocket(remote.socket);
        shutdown(remote.socket, SHUT_RDWR);
        close(remote.socket);
    }
    remote.socket = -1;
}

}  // namespace
}  // namespace panelkit

using namespace panelkit;

extern "C" {

int QZRMTCTRL_IsRmtCtrlOpen()
{
    return Remote().open ? 1 : 0;
}

int QZRMTCTRL_OpenRemoteControl(PanelkitWindow window)
{
    RemoteControlState& remote = Remote();
    if (window == ui::kNoWindow)
        return 0;
    if (remote.open)
        return 1;
    remote.window = window;
    remote.socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_ANY);
    where.sin_port = htons(REMOTE_CONTROL_PORT);
    // No address reuse: a port held by another program keeps the receiver closed.
    if (remote.socket < 0 || bind(remote.socket, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        !ui::WatchSocket(remote.socket, window, WM_REMOTE_UDP_EVENT, ui::FD_READ)) {
        CloseRemoteSocket();
        remote.open = false;
        return 0;
    }
    remote.open = true;
    return 1;
}

int QZRMTCTRL_CloseRemoteControl()
{
    RemoteControlState& remote = Remote();
    CloseRemoteSocket();
    remote.open = false;
    return 1;
}

int QZRMTCTRL_ReceiveRmtCtrlCommand()
{
    RemoteControlState& remote = Remote();
    std::memset(remote.buffer, 0, sizeof remote.buffer);
    remote.length = 0;
    if (!remote.open)
        return 0;
    // MSG_TRUNC: a datagram over 256 bytes is refused whole, never handed on cut.
    const ssize_t got = recv(remote.socket, remote.buffer, sizeof remote.buffer, MSG_DONTWAIT | MSG_TRUNC);
    ui::RearmSocket(remote.socket);
    if (got <= 0 || got > NETWORK_RECEIVE_BYTES) {
        std::memset(remote.buffer, 0, sizeof remote.buffer);
        return 0;
    }
    remote.length = static_cast<int32_t>(got);
    return 1;
}

int QZRMTCTRL_GetRmtCtrlCommand(uint8_t* buffer, unsigned size, int* length)
{
    RemoteControlState& remote = Remote();
    if (size > NETWORK_RECEIVE_BYTES || !buffer || !length)
        return 0;
    std::memset(buffer, 0, size);
    *length = 0;
    if (!remote.open)
        return 0;
    const int copied = std::min<int>(remote.length, static_cast<int>(size));
    std::memcpy(buffer, remote.buffer, static_cast<size_t>(copied));
    *length = copied;
    return 1;
}

}  // extern "C"
