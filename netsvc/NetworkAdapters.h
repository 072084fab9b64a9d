#pragma once
// The computer's IPv4 network adapters and its neighbour (ARP) table, read from the system. One
// piece of code for everything that chooses an adapter: the console's network services and the
// detection process, which checks that the adapter of an sACN or Art-Net output is there and up.
//
// Addresses are uint32_t in network order (a.b.c.d has a in the first byte in memory), as the
// settings and detection records store them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netsvc {

// IANA interface types, as the adapter records carry them.
inline constexpr uint32_t IF_TYPE_OTHER = 1;
inline constexpr uint32_t IF_TYPE_ETHERNET = 6;
inline constexpr uint32_t IF_TYPE_LOOPBACK = 24;
inline constexpr uint32_t IF_TYPE_WIRELESS = 71;
inline constexpr uint32_t IF_TYPE_TUNNEL = 131;

struct NetworkAdapter {
    std::string name;  // the system's interface name ("eth0")
    uint32_t interfaceIndex = 0;
    uint32_t interfaceType = IF_TYPE_OTHER;
    uint8_t hardwareAddress[8] = {};
    uint32_t hardwareAddressLength = 0;
    bool up = false;       // switched on and with a carrier: it can carry a DMX stream
    bool hasIpv4 = false;  // false: the address fields are zero
    uint32_t address = 0;  // first IPv4 address
    uint32_t mask = 0;
    uint32_t broadcast = 0;       // directed broadcast of the address
    std::string alias;            // the interface's alias ("ip link set ... alias"), empty when none
    uint32_t gateway = 0;         // the default route's gateway through this adapter, 0 when none
    bool dynamicAddress = false;  // the first IPv4 address has a finite lifetime (leased)
};

// Lists every adapter but the loopback ones, in interface index order. False with an empty list
// when the system cannot be asked or has no adapter besides loopback.
bool ScanNetworkAdapters(std::vector<NetworkAdapter>& adapters, std::string* error = nullptr);

struct NeighbourEntry {
    uint32_t interfaceIndex = 0;
    uint32_t address = 0;
    uint8_t hardwareAddress[8] = {};
    uint32_t hardwareAddressLength = 0;
    bool complete = false;  // the neighbour's hardware address is known
};

// The IPv4 neighbour table; an empty table is a success.
bool ReadNeighbourTable(std::vector<NeighbourEntry>& entries, std::string* error = nullptr);

// (address AND mask) OR NOT mask.
uint32_t DirectedBroadcast(uint32_t address, uint32_t mask);
// The class mask of an address (network order): 255.0.0.0 for a first octet 1 to 126, 255.255.0.0
// for 128 to 191 with a second octet not 0, 255.255.255.0 for 192 to 223 with a second octet not 0;
// 255.255.255.255 for every other address and for a last octet 0 or 255, which names no host.
uint32_t ClassMaskOf(uint32_t address);
// True when both addresses lie in the same subnet of mask.
bool SameSubnet(uint32_t a, uint32_t b, uint32_t mask);

// The name the adapter lists show for an IANA interface type ("Unknow" for any they do not name).
const char* InterfaceTypeName(uint32_t ifType);

// Dotted text of an address; "0.0.0.0" for zero.
std::string Ipv4Text(uint32_t address);
// Strict dotted quad: four decimal numbers 0 to 255, nothing else.
bool ParseIpv4(std::string_view text, uint32_t& address);

}  // namespace netsvc
