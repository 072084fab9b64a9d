#pragma once
// The exports of Panelkit's network service that the console calls, found by name in the loaded
// library. Each member may be null (the library not loaded yet): the console then treats the
// network as closed. Tests fill them with the built library's exports or with their own.
#include <cstdint>
#include <string>

extern "C" {
struct NetworkServiceCalls {
    int (*isNetworkOpen)() = nullptr;                                             // QZNSNV_IsNetworkOpen
    int (*openNetwork)(int adapterIndex, const void* setup) = nullptr;            // QZNSNV_OpenNetwork
    int (*closeNetwork)() = nullptr;                                              // QZNSNV_CloseNetwork
    int (*refreshNetwork)() = nullptr;                                            // QZNSNV_RefreshNetwork
    int (*getRouterAddress)(int adapterIndex, char* out) = nullptr;               // QZNSNV_GetRouterIPAddressSTR
    int (*getNetTableCount)() = nullptr;                                          // QZNSNV_GetIPNetTableCount
    char* (*getNetTableAddress)(int adapterIndex, int row, char* out) = nullptr;  // QZNSNV_GetIPNetTableAddress
    int (*isValidOscPort)(int port) = nullptr;                                    // QZNSNV_OSC_IsValidPort
    int (*sendOscPacket)(const uint8_t* bytes, int length) = nullptr;             // QZNSNV_OSC_SendPacket
    int (*startWarnBox)(const char* text) = nullptr;                              // QZDC_StartWarnBox
    int (*stopWarnBox)() = nullptr;                                               // QZDC_StopWarnBox
    int (*receiveOscPacket)() = nullptr;                                          // QZNSNV_OSC_ReceivePacket
    int (*getOscPacket)(uint8_t* buffer, unsigned size, int* length) = nullptr;   // QZNSNV_OSC_GetPacket
    // The raw port 9494: the console's datagrams, pings and show transfers.
    int (*receiveRawPacket)() = nullptr;                                          // QZNSNV_RAW_ReceivePacket
    int (*getRawPacket)(uint8_t* buffer, unsigned size, int* length) = nullptr;   // QZNSNV_RAW_GetPacket
    int (*sendRawPacketToAddr)(void* packet, const char* destination) = nullptr;  // QZNSNV_RAW_SendPacketToAddr
    // The IPv4 address (host order) the last datagram QZNSNV_RAW_GetPacket handed out came from;
    // 1, or 0 when none was handed out.
    int (*getRawPacketSource)(uint32_t* address) = nullptr;  // QZNSNV_RAW_GetPacketSource
    // The remote-control receiver of port 9495.
    int (*isRemoteControlOpen)() = nullptr;                                          // QZRMTCTRL_IsRmtCtrlOpen
    int (*openRemoteControl)(uint32_t window) = nullptr;                             // QZRMTCTRL_OpenRemoteControl
    int (*closeRemoteControl)() = nullptr;                                           // QZRMTCTRL_CloseRemoteControl
    int (*receiveRemoteCommand)() = nullptr;                                         // QZRMTCTRL_ReceiveRmtCtrlCommand
    int (*getRemoteCommand)(uint8_t* buffer, unsigned size, int* length) = nullptr;  // QZRMTCTRL_GetRmtCtrlCommand
    // The show transfer: the open network's local address, an adapter's address and mask, the
    // pings of the raw port and a peer's host name.
    int (*getCurrentLocalAddress)(char* out) = nullptr;                // QZNSNV_GetCurrentLocalIPAddressSTR
    int (*getLocalAddress)(int adapterIndex, char* out) = nullptr;     // QZNSNV_GetLocalIPAddressSTR
    int (*getLocalMask)(int adapterIndex, char* out) = nullptr;        // QZNSNV_GetLocalIPMaskSTR
    int (*sendPingRequest)(const char* destination) = nullptr;         // QZNSNV_SendPingReqst
    int (*sendPingReply)(const char* destination) = nullptr;           // QZNSNV_SendPingReply
    char* (*getRemoteName)(const char* address, char* out) = nullptr;  // QZNSNV_GetRemoteName
};
}

// Fills calls from a library loaded with dlopen (handle); false with the first missing name.
bool BindNetworkServiceCalls(void* libraryHandle, NetworkServiceCalls& calls, std::string* error);

// The OSC send thread's hook (WorkerServices::sendOscPacket): the packet through the service's
// OSC send socket. The calls it uses are set once at start-up with SetOscSendCalls.
void SetOscSendCalls(const NetworkServiceCalls* calls);
bool SendOscPacketToNetwork(void* context, const uint8_t* packet, int length);
