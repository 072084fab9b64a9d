/*
 * Connects the console to the network service's exports and gives the OSC send thread its way out.
 * Binding looks up each export by name and fills a table of function pointers. The send function
 * of one such table is then published through a process-wide atomic, which the send hook reads for
 * each packet. Until it is published, or after it is cleared, sending fails quietly with false.
 */
#include "console/setup/NetworkServiceLink.h"

#include <dlfcn.h>

#include <atomic>

namespace {

// A missing export leaves out null. Its name is recorded only while error is still empty, so the
// first missing one stays; pass an empty string, or null if the name is not needed.
template <class Fn> bool Find(void* handle, const char* name, Fn& out, std::string* error)
{
    out = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!out && error && error->empty())
        *error = std::string("the network service has no export ") + name;
    return out != nullptr;
}

std::atomic<int (*)(const uint8_t*, int)> g_oscSend{nullptr};

}  // namespace

bool BindNetworkServiceCalls(void* handle, NetworkServiceCalls& calls, std::string* error)
{
    if (!handle)
        return false;
    // &= does not short-circuit, so the lookups go on after a miss. A library lacking one export
    // gives false, yet the others are bound and can be used.
    bool all = true;
    all &= Find(handle, "QZNSNV_IsNetworkOpen", calls.isNetworkOpen, error);
    all &= Find(handle, "QZNSNV_OpenNetwork", calls.openNetwork, error);
    all &= Find(handle, "QZNSNV_CloseNetwork", calls.closeNetwork, error);
    all &= Find(handle, "QZNSNV_RefreshNetwork", calls.refreshNetwork, error);
    all &= Find(handle, "QZNSNV_GetRouterIPAddressSTR", calls.getRouterAddress, error);
    all &= Find(handle, "QZNSNV_GetIPNetTableCount", calls.getNetTableCount, error);
    all &= Find(handle, "QZNSNV_GetIPNetTableAddress", calls.getNetTableAddress, error);
    all &= Find(handle, "QZNSNV_OSC_IsValidPort", calls.isValidOscPort, error);
    all &= Find(handle, "QZNSNV_OSC_SendPacket", calls.sendOscPacket, error);
    all &= Find(handle, "QZDC_StartWarnBox", calls.startWarnBox, error);
    all &= Find(handle, "QZDC_StopWarnBox", calls.stopWarnBox, error);
    all &= Find(handle, "QZNSNV_OSC_ReceivePacket", calls.receiveOscPacket, error);
    all &= Find(handle, "QZNSNV_OSC_GetPacket", calls.getOscPacket, error);
    all &= Find(handle, "QZNSNV_RAW_ReceivePacket", calls.receiveRawPacket, error);
    all &= Find(handle, "QZNSNV_RAW_GetPacket", calls.getRawPacket, error);
    all &= Find(handle, "QZNSNV_RAW_SendPacketToAddr", calls.sendRawPacketToAddr, error);
    all &= Find(handle, "QZNSNV_RAW_GetPacketSource", calls.getRawPacketSource, error);
    all &= Find(handle, "QZRMTCTRL_IsRmtCtrlOpen", calls.isRemoteControlOpen, error);
    all &= Find(handle, "QZRMTCTRL_OpenRemoteControl", calls.openRemoteControl, error);
    all &= Find(handle, "QZRMTCTRL_CloseRemoteControl", calls.closeRemoteControl, error);
    all &= Find(handle, "QZRMTCTRL_ReceiveRmtCtrlCommand", calls.receiveRemoteCommand, error);
    all &= Find(handle, "QZRMTCTRL_GetRmtCtrlCommand", calls.getRemoteCommand, error);
    all &= Find(handle, "QZNSNV_GetCurrentLocalIPAddressSTR", calls.getCurrentLocalAddress, error);
    all &= Find(handle, "QZNSNV_GetLocalIPAddressSTR", calls.getLocalAddress, error);
    all &= Find(handle, "QZNSNV_GetLocalIPMaskSTR", calls.getLocalMask, error);
    all &= Find(handle, "QZNSNV_SendPingReqst", calls.sendPingRequest, error);
    all &= Find(handle, "QZNSNV_SendPingReply", calls.sendPingReply, error);
    all &= Find(handle, "QZNSNV_GetRemoteName", calls.getRemoteName, error);
    return all;
}

void SetOscSendCalls(const NetworkServiceCalls* calls)
{
    // Keeps the function pointer, not the table: the table may go away afterwards, but a later
    // change to it goes unnoticed until this is called again.
    g_oscSend.store(calls ? calls->sendOscPacket : nullptr, std::memory_order_release);
}

bool SendOscPacketToNetwork(void*, const uint8_t* packet, int length)
{
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread clears it in between.
    auto send = g_oscSend.load(std::memory_order_acquire);
    return send && send(packet, length) == 1;
}
