/*
 * Gives network tests a way to call the library's exports, watch its socket notifications and
 * exchange UDP datagrams with it from a second network namespace. A test loads the exports first,
 * since each function pointer stays null until then, and creates the two namespaces before it asks
 * for a peer socket or runs a program in one. Notices pile up in a vector as the event loop runs,
 * and waiting for one takes it out. The free functions work on plain descriptors and IPv4
 * addresses, so they serve sockets of either namespace.
 */
#include "syslib/testsupport/NetworkTestSupport.h"

#include "platform/PumpedWait.h"
#include "ui/GuiTestMain.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace panelkit::testing {

// Stops at the first failure and leaves its reason in error, so the pointers after a missing
// export stay null.
bool NetworkExports::Load(std::string* error)
{
    if (!module.Load(ui::testing::LibraryDir() + "/libPanelkit.so")) {
        *error = module.Error();
        return false;
    }
// The field's name doubles as the symbol's name, and decltype casts the symbol to the field's own
// type. A field added in the header needs a line here too, or it stays null after a successful
// load.
#define FIND(name)                                                                                                     \
    name = Get<decltype(name)>(#name);                                                                                 \
    if (!name) {                                                                                                       \
        *error = "no export " #name;                                                                                   \
        return false;                                                                                                  \
    }
    FIND(QZDC_InitQZDlgCtrl);
    FIND(QZNSNV_Initialize);
    FIND(QZNSNV_CleanUp);
    FIND(QZNSNV_SetMainParams);
    FIND(QZNSNV_GetError);
    FIND(QZNSNV_GetErrorText);
    FIND(QZNSNV_DetectNetwork);
    FIND(QZNSNV_RefreshNetwork);
    FIND(QZNSNV_GetNetworkAdapterList);
    FIND(QZNSNV_GetNetworkAdapterCount);
    FIND(QZNSNV_GetLocalIPAddressSTR);
    FIND(QZNSNV_GetLocalIPAddressBYTE);
    FIND(QZNSNV_GetLocalIPMaskSTR);
    FIND(QZNSNV_GetRouterIPAddressSTR);
    FIND(QZNSNV_GetCurrentLocalIPAddressSTR);
    FIND(QZNSNV_GetIPNetTableCount);
    FIND(QZNSNV_GetIPNetTableAddress);
    FIND(QZNSNV_GetLocalName);
    FIND(QZNSNV_GetRemoteName);
    FIND(QZNSNV_GetLoopBackIPAddressSTR);
    FIND(QZNSNV_PingIPAddress);
    FIND(QZNSNV_ArpIPAddress);
    FIND(QZNSNV_OpenNetwork);
    FIND(QZNSNV_CloseNetwork);
    FIND(QZNSNV_IsNetworkOpen);
    FIND(QZNSNV_OSC_ReceivePacket);
    FIND(QZNSNV_RAW_ReceivePacket);
    FIND(QZNSNV_RAW_GetPacket);
    FIND(QZNSNV_OSC_GetPacket);
    FIND(QZNSNV_OSC_SendPacket);
    FIND(QZNSNV_RAW_SendPacketToAddr);
    FIND(QZNSNV_SendPingReqst);
    FIND(QZNSNV_CheckNetworkPorts);
    FIND(QZNSNV_CheckQZNetworkPort);
    FIND(QZNSNV_OSC_IsValidPort);
    FIND(QZNSNV_InfoBox);
    FIND(QZRMTCTRL_OpenRemoteControl);
    FIND(QZRMTCTRL_CloseRemoteControl);
    FIND(QZRMTCTRL_IsRmtCtrlOpen);
    FIND(QZRMTCTRL_ReceiveRmtCtrlCommand);
    FIND(QZRMTCTRL_GetRmtCtrlCommand);
#undef FIND
    return true;
}

NoticeWindow::NoticeWindow()
{
    m_frame = new wxFrame(nullptr, wxID_ANY, "notices");
    m_handle = ui::HandleOf(m_frame);
    // Only the low 16 bits of LParam are the event: 0x00050001 is kept as event 1.
    m_frame->Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
        m_notices.push_back({event.Id(), event.WParam(), static_cast<int>(event.LParam() & 0xFFFF)});
    });
}

NoticeWindow::~NoticeWindow()
{
    // wxWidgets wants top-level windows ended with Destroy, not delete.
    m_frame->Destroy();
}

// Looks through the stored notices, so one that came before the call counts as well. The oldest
// match is taken and the others stay in order; the socket is not compared.
bool NoticeWindow::WaitFor(uint32_t message, int event, int timeoutMs)
{
    bool found = false;
    platform::WaitPumping(timeoutMs, [&] {
        for (auto it = m_notices.begin(); it != m_notices.end(); ++it)
            if (it->message == message && it->event == event) {
                // Erasing invalidates the iterator, hence the return before the loop can advance
                // it.
                m_notices.erase(it);
                found = true;
                return true;
            }
        return false;
    });
    return found;
}

bool ConsoleAndPeer::Create(const std::string& tag, std::string* error)
{
    return console.Create(tag + "c", error) && peer.Create(tag + "p", error) &&
           console.AddVethPair("con0", "10.77.5.1/24", &peer, "peer0", "10.77.5.2/24", error) &&
           console.Ip({"route", "add", "default", "via", "10.77.5.254", "dev", "con0"}, error);
}

// A socket stays in the namespace it was created in, so the descriptor made inside the peer works
// from the test's own code afterwards. The caller closes it; -1 means the bind failed.
int ConsoleAndPeer::PeerSocket(const std::string& address, uint16_t port)
{
    int fd = -1;
    peer.RunInside([&] {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Without this option Linux refuses a send to a broadcast address.
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
            close(fd);
            fd = -1;
        }
    });
    return fd;
}

int ConsoleAndPeer::RunIn(netsvc::testing::TestNetworkNamespace& where, const std::vector<std::string>& args,
                          std::string* output)
{
    std::vector<std::string> full = where.ExecPrefix();
    full.insert(full.end(), args.begin(), args.end());
    return netsvc::testing::RunProgram(full, output);
}

bool ConsoleAndPeer::WaitForUdpPort(netsvc::testing::TestNetworkNamespace& where, uint16_t port, int timeoutMs)
{
    const std::string local = ":" + std::to_string(port);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::string sockets;
        // ss can succeed with nothing to list, so the output is searched too. The space after the
        // port ends the number: ":949 " is not found in ":9490 ".
        if (RunIn(where, {"ss", "-uanH", "sport = " + local}, &sockets) == 0 &&
            sockets.find(local + " ") != std::string::npos)
            return true;
        // Tested after the probe, so even a timeout of 0 looks once.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SendTo(int socket, const std::string& address, uint16_t port, const void* bytes, size_t size)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    return sendto(socket, bytes, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == static_cast<ssize_t>(size);
}

std::vector<uint8_t> ReceiveFrom(int socket, int timeoutMs, std::string* sender)
{
    pollfd wait{socket, POLLIN, 0};
    // Time-out (0) and failure (-1) both return empty and leave sender untouched.
    if (poll(&wait, 1, timeoutMs) <= 0)
        return {};
    // A datagram longer than 4096 bytes is cut to this size.
    std::vector<uint8_t> bytes(4096);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = recvfrom(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (sender) {
        char text[16] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *sender = text;
    }
    return bytes;
}

std::vector<uint8_t> NetworkSetupBytes(uint32_t flags, const char* target, int sendPort, int receivePort)
{
    std::vector<uint8_t> record(12396, 0);
    std::memcpy(record.data() + NETSETUP_OSC_SEND_PORT, &sendPort, 4);
    std::memcpy(record.data() + NETSETUP_OSC_RECEIVE_PORT, &receivePort, 4);
    std::memcpy(record.data() + NETSETUP_OSC_FLAGS, &flags, 4);
    // Copies at most 23 characters and writes no terminator after a target that long; a shorter
    // one is padded with zeros.
    std::strncpy(reinterpret_cast<char*>(record.data() + NETSETUP_OSC_TARGET), target, 23);
    return record;
}

}  // namespace panelkit::testing
