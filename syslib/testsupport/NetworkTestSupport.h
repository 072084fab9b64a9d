#pragma once
// What the network service's tests share: the library's network exports found by name, a window
// that collects the socket notifications, and a console and a peer namespace joined by a veth
// pair on 10.77.5.0/24 (console 10.77.5.1, peer 10.77.5.2, a router 10.77.5.254 that is never
// there). Test-only.
#include "syslib/Panelkit.h"

#include "netsvc/testkit/TestNetworkNamespace.h"
#include "ui/ResourceModule.h"
#include "ui/WindowHandle.h"

#include <wx/frame.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace panelkit::testing {

struct NetworkExports {
    ui::ResourceModule module;
    template <class Fn> Fn Get(const char* name) const { return reinterpret_cast<Fn>(module.Symbol(name)); }
    bool Load(std::string* error);

#define PANELKIT_EXPORT(name) decltype(&::name) name = nullptr
    PANELKIT_EXPORT(QZDC_InitQZDlgCtrl);
    PANELKIT_EXPORT(QZNSNV_Initialize);
    PANELKIT_EXPORT(QZNSNV_CleanUp);
    PANELKIT_EXPORT(QZNSNV_SetMainParams);
    PANELKIT_EXPORT(QZNSNV_GetError);
    PANELKIT_EXPORT(QZNSNV_GetErrorText);
    PANELKIT_EXPORT(QZNSNV_DetectNetwork);
    PANELKIT_EXPORT(QZNSNV_RefreshNetwork);
    PANELKIT_EXPORT(QZNSNV_GetNetworkAdapterList);
    PANELKIT_EXPORT(QZNSNV_GetNetworkAdapterCount);
    PANELKIT_EXPORT(QZNSNV_GetLocalIPAddressSTR);
    PANELKIT_EXPORT(QZNSNV_GetLocalIPAddressBYTE);
    PANELKIT_EXPORT(QZNSNV_GetLocalIPMaskSTR);
    PANELKIT_EXPORT(QZNSNV_GetRouterIPAddressSTR);
    PANELKIT_EXPORT(QZNSNV_GetCurrentLocalIPAddressSTR);
    PANELKIT_EXPORT(QZNSNV_GetIPNetTableCount);
    PANELKIT_EXPORT(QZNSNV_GetIPNetTableAddress);
    PANELKIT_EXPORT(QZNSNV_GetLocalName);
    PANELKIT_EXPORT(QZNSNV_GetRemoteName);
    PANELKIT_EXPORT(QZNSNV_GetLoopBackIPAddressSTR);
    PANELKIT_EXPORT(QZNSNV_PingIPAddress);
    PANELKIT_EXPORT(QZNSNV_ArpIPAddress);
    PANELKIT_EXPORT(QZNSNV_OpenNetwork);
    PANELKIT_EXPORT(QZNSNV_CloseNetwork);
    PANELKIT_EXPORT(QZNSNV_IsNetworkOpen);
    PANELKIT_EXPORT(QZNSNV_OSC_ReceivePacket);
    PANELKIT_EXPORT(QZNSNV_RAW_ReceivePacket);
    PANELKIT_EXPORT(QZNSNV_RAW_GetPacket);
    PANELKIT_EXPORT(QZNSNV_OSC_GetPacket);
    PANELKIT_EXPORT(QZNSNV_OSC_SendPacket);
    PANELKIT_EXPORT(QZNSNV_RAW_SendPacketToAddr);
    PANELKIT_EXPORT(QZNSNV_SendPingReqst);
    PANELKIT_EXPORT(QZNSNV_CheckNetworkPorts);
    PANELKIT_EXPORT(QZNSNV_CheckQZNetworkPort);
    PANELKIT_EXPORT(QZNSNV_OSC_IsValidPort);
    PANELKIT_EXPORT(QZNSNV_InfoBox);
    PANELKIT_EXPORT(QZRMTCTRL_OpenRemoteControl);
    PANELKIT_EXPORT(QZRMTCTRL_CloseRemoteControl);
    PANELKIT_EXPORT(QZRMTCTRL_IsRmtCtrlOpen);
    PANELKIT_EXPORT(QZRMTCTRL_ReceiveRmtCtrlCommand);
    PANELKIT_EXPORT(QZRMTCTRL_GetRmtCtrlCommand);
#undef PANELKIT_EXPORT
};

// One socket notification as the window received it.
struct SocketNotice {
    uint32_t message;
    uint64_t socket;
    int event;  // FD_READ 1, FD_WRITE 2
};

// A hidden frame that keeps every socket notification it gets.
class NoticeWindow {
public:
    NoticeWindow();
    ~NoticeWindow();
    ui::WindowHandle Handle() const { return m_handle; }
    // Pumps until a notice of message with event arrives (taking it), or timeoutMs passes.
    bool WaitFor(uint32_t message, int event, int timeoutMs = 3000);
    std::vector<SocketNotice>& Notices() { return m_notices; }

private:
    wxFrame* m_frame = nullptr;
    ui::WindowHandle m_handle = ui::kNoWindow;
    std::vector<SocketNotice> m_notices;
};

// The console and peer namespaces and the pair between them.
class ConsoleAndPeer {
public:
    bool Create(const std::string& tag, std::string* error);
    netsvc::testing::TestNetworkNamespace console;
    netsvc::testing::TestNetworkNamespace peer;

    // A UDP socket made in the peer's namespace, bound to address:port (SO_BROADCAST set).
    int PeerSocket(const std::string& address, uint16_t port);
    // Runs the program inside a namespace; its exit code.
    int RunIn(netsvc::testing::TestNetworkNamespace& where, const std::vector<std::string>& args,
              std::string* output = nullptr);
    // Waits until some program inside where has a UDP socket bound to port (a peer such as
    // oscdump is ready to hear); false after timeoutMs.
    bool WaitForUdpPort(netsvc::testing::TestNetworkNamespace& where, uint16_t port, int timeoutMs);
};

// Sends bytes from a socket to address:port.
bool SendTo(int socket, const std::string& address, uint16_t port, const void* bytes, size_t size);
// Receives one datagram within timeoutMs; its bytes (empty on time-out) and the sender.
std::vector<uint8_t> ReceiveFrom(int socket, int timeoutMs, std::string* sender = nullptr);

// A network setup record as the service reads it at open.
std::vector<uint8_t> NetworkSetupBytes(uint32_t flags, const char* target = "", int sendPort = 9490,
                                       int receivePort = 9491);

}  // namespace panelkit::testing
