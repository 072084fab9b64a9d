/*
 * Builds the list of network adapters other than loopback, reads the IPv4 neighbour table, and
 * holds the address arithmetic and text conversion that go with them. A scan takes names, flags
 * and addresses from getifaddrs and sorts by interface index; netlink then adds aliases and
 * address lifetimes, and /proc the gateways. These later passes only complete adapters already
 * found, and their failure does not fail the scan. IPv4 values are uint32_t with their four bytes
 * in network order in memory, so masks work bitwise on any machine, but comparing two addresses by
 * size means nothing.
 */
#include "netsvc/NetworkAdapters.h"

#include "netsvc/NetlinkDump.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sstream>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace netsvc {
namespace {

uint32_t InterfaceTypeOf(const std::string& name, unsigned flags, uint16_t hardwareType)
{
    if (flags & IFF_LOOPBACK)
        return IF_TYPE_LOOPBACK;
    // Wireless cards commonly report the Ethernet hardware type as well, so the sysfs entry must
    // be looked for before the switch.
    struct stat st {};
    if (stat(("/sys/class/net/" + name + "/wireless").c_str(), &st) == 0)
        return IF_TYPE_WIRELESS;
    switch (hardwareType) {
    case ARPHRD_ETHER:
        return IF_TYPE_ETHERNET;
    case ARPHRD_TUNNEL:
    case ARPHRD_IPGRE:
    case ARPHRD_SIT:
        return IF_TYPE_TUNNEL;
    default:
        return IF_TYPE_OTHER;
    }
}

// getifaddrs gives an interface one entry per address, so entries are merged by name here. The
// returned reference holds only until the next call, which may grow the vector and move its
// elements.
NetworkAdapter& AdapterNamed(std::vector<NetworkAdapter>& adapters, const char* name)
{
    for (NetworkAdapter& adapter : adapters)
        if (adapter.name == name)
            return adapter;
    adapters.emplace_back();
    adapters.back().name = name;
    adapters.back().interfaceIndex = if_nametoindex(name);
    return adapters.back();
}

// Aliases by interface index, and the lifetime of the first IPv4 address of each interface.
void ReadLinkDetails(std::vector<NetworkAdapter>& adapters)
{
    auto byIndex = [&](uint32_t index) -> NetworkAdapter* {
        for (NetworkAdapter& adapter : adapters)
            if (adapter.interfaceIndex == index)
                return &adapter;
        return nullptr;
    };
    // The dump's result is not looked at: without an answer the aliases simply stay as they were.
    NetlinkDump(RTM_GETLINK, [&](const nlmsghdr& header) {
        const nlmsghdr* message = &header;
        auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
        NetworkAdapter* adapter = byIndex(static_cast<uint32_t>(info->ifi_index));
        // An interface that the scan left out, such as loopback, or one that appeared since, has
        // no adapter to fill.
        if (!adapter)
            return;
        int length = static_cast<int>(IFLA_PAYLOAD(message));
        for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length))
            if (attribute->rta_type == IFLA_IFALIAS)
                adapter->alias.assign(static_cast<const char*>(RTA_DATA(attribute)),
                                      strnlen(static_cast<const char*>(RTA_DATA(attribute)), RTA_PAYLOAD(attribute)));
    });
    NetlinkDump(RTM_GETADDR, [&](const nlmsghdr& header) {
        const nlmsghdr* message = &header;
        auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
        NetworkAdapter* adapter = byIndex(info->ifa_index);
        if (!adapter || info->ifa_family != AF_INET)
            return;
        uint32_t local = 0;
        bool finite = false;
        int length = static_cast<int>(IFA_PAYLOAD(message));
        for (auto* attribute = IFA_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
            // The attributes may come in either order, so both are collected before the address is
            // compared.
            if (attribute->rta_type == IFA_LOCAL)
                std::memcpy(&local, RTA_DATA(attribute), 4);
            else if (attribute->rta_type == IFA_CACHEINFO)
                finite = static_cast<const ifa_cacheinfo*>(RTA_DATA(attribute))->ifa_valid != 0xFFFFFFFFu;
        }
        // An interface may have several addresses; the lifetime counts only for the one the scan
        // kept. A valid time of 0xFFFFFFFF means it never expires, and other values mark the
        // address as dynamic.
        if (local == adapter->address)
            adapter->dynamicAddress = finite;
    });
}

// The default routes' gateways, from the calling thread's namespace.
void ReadGateways(std::vector<NetworkAdapter>& adapters)
{
    std::ifstream in("/proc/thread-self/net/route");
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, destination, gateway;
        // Destination 00000000 marks a default route; other routes are passed over.
        if (!(fields >> device >> destination >> gateway) || destination != "00000000")
            continue;
        uint32_t value = 0;
        // The kernel prints the address as the number its four bytes make in memory.
        if (std::from_chars(gateway.data(), gateway.data() + gateway.size(), value, 16).ec != std::errc())
            continue;
        // The first default route listed for a device wins; metrics are not compared.
        for (NetworkAdapter& adapter : adapters)
            if (adapter.name == device && adapter.gateway == 0)
                adapter.gateway = value;
    }
}

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

}  // namespace

bool ScanNetworkAdapters(std::vector<NetworkAdapter>& adapters, std::string* error)
{
    // Cleared first, so a failed scan never leaves old adapters behind.
    adapters.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        SetError(error, std::string("cannot list network adapters: ") + std::strerror(errno));
        return false;
    }
    std::vector<unsigned> flagsOf;
    for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_name == nullptr || (item->ifa_flags & IFF_LOOPBACK))
            continue;
        NetworkAdapter& adapter = AdapterNamed(adapters, item->ifa_name);
        // Set up by the operator and also running: both flags are needed.
        adapter.up = (item->ifa_flags & IFF_UP) && (item->ifa_flags & IFF_RUNNING);
        if (item->ifa_addr == nullptr)
            continue;
        if (item->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr);
            // The length is capped to the field before the copy, which relies on it.
            adapter.hardwareAddressLength = std::min<uint32_t>(link->sll_halen, sizeof adapter.hardwareAddress);
            std::memcpy(adapter.hardwareAddress, link->sll_addr, adapter.hardwareAddressLength);
            adapter.interfaceType = InterfaceTypeOf(adapter.name, item->ifa_flags, link->sll_hatype);
        } else if (item->ifa_addr->sa_family == AF_INET && !adapter.hasIpv4 && item->ifa_netmask != nullptr) {
            // The first IPv4 address is the adapter's, as a DMX network has one address per card.
            adapter.hasIpv4 = true;
            adapter.address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr;
            adapter.mask = reinterpret_cast<const sockaddr_in*>(item->ifa_netmask)->sin_addr.s_addr;
            adapter.broadcast = DirectedBroadcast(adapter.address, adapter.mask);
        }
    }
    freeifaddrs(list);
    // The order follows the interface index, whatever order getifaddrs used.
    std::sort(adapters.begin(), adapters.end(),
              [](const NetworkAdapter& a, const NetworkAdapter& b) { return a.interfaceIndex < b.interfaceIndex; });
    ReadLinkDetails(adapters);
    ReadGateways(adapters);
    if (adapters.empty()) {
        SetError(error, "no network adapter besides loopback");
        return false;
    }
    return true;
}

// Fills entries from the table's rows, skipping those that do not parse. A table with only its
// title line is a success with no entries; false means the table could not be opened.
bool ReadNeighbourTable(std::vector<NeighbourEntry>& entries, std::string* error)
{
    entries.clear();
    // thread-self: a thread that entered another network namespace reads that namespace's table.
    std::ifstream in("/proc/thread-self/net/arp");
    if (!in) {
        SetError(error, "cannot read the neighbour table /proc/thread-self/net/arp");
        return false;
    }
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string address, hwType, flags, hardware, mask, device;
        if (!(fields >> address >> hwType >> flags >> hardware >> mask >> device))
            continue;
        NeighbourEntry entry;
        if (!ParseIpv4(address, entry.address))
            continue;
        entry.interfaceIndex = if_nametoindex(device.c_str());
        unsigned flagBits = 0;
        // from_chars does not accept a 0x prefix, so it is stepped over: "0x2" is read as 2, which
        // has the ATF_COM bit and marks the entry complete.
        std::from_chars(flags.data() + (flags.rfind("0x", 0) == 0 ? 2 : 0), flags.data() + flags.size(), flagBits, 16);
        entry.complete = (flagBits & ATF_COM) != 0;
        unsigned byte[8] = {};
        // The count of pairs read is the address length: aa:bb:cc:dd:ee:ff gives 6.
        int count = std::sscanf(hardware.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x:%2x:%2x", &byte[0], &byte[1], &byte[2],
                                &byte[3], &byte[4], &byte[5], &byte[6], &byte[7]);
        entry.hardwareAddressLength = count > 0 ? static_cast<uint32_t>(count) : 0;
        for (uint32_t i = 0; i < entry.hardwareAddressLength; ++i)
            entry.hardwareAddress[i] = static_cast<uint8_t>(byte[i]);
        entries.push_back(entry);
    }
    return true;
}

uint32_t DirectedBroadcast(uint32_t address, uint32_t mask)
{
    return (address & mask) | ~mask;
}

uint32_t ClassMaskOf(uint32_t address)
{
    uint8_t b[4];
    // Copied as bytes so that b[0] is the first octet on any byte order; the mask is put together
    // the same way.
    std::memcpy(b, &address, 4);
    auto mask = [](uint8_t m1, uint8_t m2, uint8_t m3, uint8_t m4) {
        const uint8_t bytes[4] = {m1, m2, m3, m4};
        uint32_t value = 0;
        std::memcpy(&value, bytes, 4);
        return value;
    };
    // A last octet of 0 or 255 gets the full mask before the class is looked at.
    if (b[3] == 0 || b[3] == 255)
        return mask(255, 255, 255, 255);
    if (b[0] >= 1 && b[0] <= 126)
        return mask(255, 0, 0, 0);
    if (b[0] >= 128 && b[0] <= 191 && b[1] != 0)
        return mask(255, 255, 0, 0);
    // A third octet 0 is an ordinary class C network (192.168.0.x): only the second one may not be 0.
    if (b[0] >= 192 && b[0] <= 223 && b[1] != 0)
        return mask(255, 255, 255, 0);
    return mask(255, 255, 255, 255);
}

bool SameSubnet(uint32_t a, uint32_t b, uint32_t mask)
{
    return (a & mask) == (b & mask);
}

// The result is a string literal, also for an unlisted number, so it is never null and must not be
// freed.
const char* InterfaceTypeName(uint32_t ifType)
{
    switch (ifType) {
    case 1:
        return "Other";
    case 6:
        return "Ethernet";
    case 9:
        return "TokenRing";
    case 23:
        return "PPP";
    case 24:
        return "LoopBack";
    case 37:
        return "ATM";
    case 71:
        return "WiFi";
    case 131:
        return "Tunnel";
    case 144:
        return "Firewire";
    default:
        return "Unknow";
    }
}

std::string Ipv4Text(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr value{};
    value.s_addr = address;
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

// Accepts exactly four decimal parts with nothing before, between or after them but the dots. The
// address is written only on success, so a refused text leaves the caller's value alone.
bool ParseIpv4(std::string_view text, uint32_t& address)
{
    uint8_t bytes[4] = {};
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        size_t start = pos;
        // Reads up to four digits, one more than allowed, so that "1234" is seen as too long and
        // refused below.
        while (pos < text.size() && pos - start < 4 && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        unsigned value = 0;
        auto [end, ec] = std::from_chars(text.data() + start, text.data() + pos, value);
        if (pos == start || pos - start > 3 || ec != std::errc() || value > 255)
            return false;
        bytes[part] = static_cast<uint8_t>(value);
    }
    if (pos != text.size())
        return false;
    std::memcpy(&address, bytes, 4);
    return true;
}

}  // namespace netsvc
