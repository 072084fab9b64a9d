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
};
}

// Fills calls from a library loaded with dlopen (handle); false with the first missing name.
bool BindNetworkServiceCalls(void* libraryHandle, NetworkServiceCalls& calls, std::string* error);

// The OSC send thread's hook (WorkerServices::sendOscPacket): the packet through the service's
// OSC send socket. The calls it uses are set once at start-up with SetOscSendCalls.
void SetOscSendCalls(const NetworkServiceCalls* calls);
bool SendOscPacketToNetwork(void* context, const uint8_t* packet, int length);
