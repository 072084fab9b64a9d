/*
 * Turns scanned adapters, a node's reply or a manual entry into the addresses, records and texts
 * of a configuration, keeping no state between calls. Both ways of configuring meet in
 * WorkingConfig, which one of the two Fill functions stores as a settings record. A manual entry
 * has to pass CheckManualEntry before ManualWorkingConfig derives the remaining texts from it.
 * Addresses held as numbers keep their octets in memory order, so the first octet is the first
 * byte whatever the host's byte order.
 */
#include "configurators/Nodeward/NodewardConfig.h"

#include "platform/TextCodec.h"

#include <cstdio>
#include <cstring>

namespace nodeward {

namespace {

// Copies bytes instead of shifting, so the result matches what ParseIpv4 gives and Ipv4Text takes.
uint32_t FromOctets(const uint8_t (&o)[4])
{
    uint32_t value = 0;
    std::memcpy(&value, o, 4);
    return value;
}

void ToOctets(uint32_t address, uint8_t (&o)[4])
{
    std::memcpy(o, &address, 4);
}

// An address text as the record's four bytes; zero for a text that is no address.
void StoreAddress(uint8_t (&field)[4], const std::string& text)
{
    uint32_t address = 0;
    // Set again on failure, so that the field gets zeros whatever the parse left in address.
    if (!netsvc::ParseIpv4(text, address))
        address = 0;
    ToOctets(address, field);
}

std::string OctetsText(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

// A drawn last octet: 2 to 9, drawn again while it equals avoid.
uint8_t DrawLastOctet(const RandomDraw& draw, int avoid)
{
    // A draw of 6 gives 6 % 8 + 2 = 8. The draw must not be negative, and must in time give a
    // value other than avoid, or the loop does not end. An avoid outside 2 to 9 refuses nothing.
    for (;;) {
        const int value = draw() % 8 + 2;
        if (value != avoid)
            return static_cast<uint8_t>(value);
    }
}

// Record texts are kept in code page 1252, while the texts built here are UTF-8.
std::string RecordText(const char* field, std::size_t size)
{
    return platform::Cp1252ToUtf8(platform::FieldText(field, size));
}

}  // namespace

bool BuildAdapterTable(const std::vector<netsvc::NetworkAdapter>& scanned, const AdapterNamer& namer,
                       std::vector<ArtNetAdapterRecord>& table, std::vector<uint32_t>& ownAddresses)
{
    table.clear();
    ownAddresses.clear();
    for (const netsvc::NetworkAdapter& a : scanned) {
        if (!a.hasIpv4 || a.address == 0 || a.address == 0xFFFFFFFFu)
            continue;
        // Taken before the next test, so the own addresses include those of loopback and of
        // adapters that are down, which get no record in the table.
        ownAddresses.push_back(a.address);
        if (!a.up || a.interfaceType == netsvc::IF_TYPE_LOOPBACK)
            continue;
        // The namer is asked only for adapters that enter the table. Without one the alias serves
        // as the name and no DHCP server is known.
        const AdapterNaming naming = namer ? namer(a) : AdapterNaming{a.alias, ""};
        ArtNetAdapterRecord r{};
        platform::CopyToField(r.adapterName, sizeof r.adapterName, a.name);
        platform::CopyToField(r.friendlyName, sizeof r.friendlyName, platform::Utf8ToCp1252(naming.friendlyName));
        platform::CopyToField(r.description, sizeof r.description, a.name);
        r.interfaceType = a.interfaceType;
        r.dhcpEnabled = a.dynamicAddress ? 1 : 0;
        std::memcpy(r.hardwareAddress, a.hardwareAddress, sizeof r.hardwareAddress);
        // Capped at the size of the field, because FillArtNetInitFromNode later copies this many
        // bytes out of it.
        r.hardwareAddressLength = a.hardwareAddressLength > 8 ? 8 : a.hardwareAddressLength;
        platform::CopyToField(r.addressText, sizeof r.addressText, netsvc::Ipv4Text(a.address));
        platform::CopyToField(r.maskText, sizeof r.maskText, netsvc::Ipv4Text(a.mask));
        platform::CopyToField(r.dhcpServerText, sizeof r.dhcpServerText, naming.dhcpServerText);
        table.push_back(r);
    }
    return !table.empty();
}

bool HasClassMask(uint32_t address)
{
    return netsvc::ClassMaskOf(address) != 0xFFFFFFFFu;
}

std::string ClassfulMask(const std::string& addressText)
{
    uint32_t address = 0;
    if (!netsvc::ParseIpv4(addressText, address))
        return "255.255.255.255";
    return netsvc::Ipv4Text(netsvc::ClassMaskOf(address));
}

std::string DirectedBroadcastText(const std::string& addressText, const std::string& maskText)
{
    uint32_t address = 0, mask = 0;
    if (!netsvc::ParseIpv4(addressText, address) || !netsvc::ParseIpv4(maskText, mask))
        return {};
    return netsvc::Ipv4Text(address | ~mask);
}

bool CheckConfiguredAddresses(const std::string& localText, const std::string& nodeText)
{
    uint32_t local = 0, node = 0;
    return netsvc::ParseIpv4(localText, local) && netsvc::ParseIpv4(nodeText, node) && local != 0 && node != 0;
}

std::optional<std::string> ChooseLocalAddress(const std::string& nodeText, const uint8_t* m, uint32_t length,
                                              const RandomDraw& draw)
{
    uint32_t node = 0;
    // The last three hardware bytes are read below, hence the lower bound.
    if (!m || length < 3 || length > 8 || !netsvc::ParseIpv4(nodeText, node))
        return std::nullopt;
    uint8_t o[4];
    ToOctets(node, o);
    // Counted from the end: 02 00 00 1C 22 33 gives m3 = 1C, m2 = 22 and m1 = 33.
    const uint8_t m3 = m[length - 3], m2 = m[length - 2], m1 = m[length - 1];
    // With 0 or 255 as last octet the node would be a network or broadcast address.
    const bool hostOctet = o[3] >= 1 && o[3] <= 254;
    if (o[0] >= 1 && o[0] <= 126 && hostOctet) {
        uint8_t last = m1;
        // Wraps within the byte: an m3 of 0 gives 229.
        const uint8_t second = static_cast<uint8_t>(m3 - 27);
        // A last byte 00 or FF would make the local address a network or broadcast address, which
        // no class mask takes: it is drawn, as when the address would be the node's.
        if (last == 0 || last == 255 || OctetsText(o[0], second, m2, last) == nodeText)
            last = DrawLastOctet(draw, m1);
        return OctetsText(o[0], second, m2, last);
    }
    if (o[0] >= 128 && o[0] <= 191 && o[1] != 0 && hostOctet) {
        // The fixed 8 would be the node's own address when the third octets agree and the node
        // ends in 8.
        const uint8_t last = (m2 == o[2] && o[3] == 8) ? DrawLastOctet(draw, 8) : 8;
        return OctetsText(o[0], o[1], m2, last);
    }
    if (o[0] >= 192 && o[0] <= 223 && o[1] != 0 && o[2] != 0 && hostOctet) {
        const uint8_t last = o[3] == 8 ? DrawLastOctet(draw, 8) : 8;
        return OctetsText(o[0], o[1], o[2], last);
    }
    return std::nullopt;
}

uint16_t PortAddressOfReply(const detect::ArtPollReplyFields& reply)
{
    // Seven bits of net, four of sub-net, four of universe: 1, 2 and 3 give 0x123, which is 291.
    // The masks keep other bits of the reply's fields out of the neighbouring parts.
    return static_cast<uint16_t>((reply.netSwitch & 0x7F) << 8 | (reply.subSwitch & 0x0F) << 4 |
                                 (reply.swOut[0] & 0x0F));
}

ArtNetInitRecord FillArtNetInitFromNode(const WorkingConfig& config, const std::string& longName,
                                        const ArtNetAdapterRecord& adapter)
{
    ArtNetInitRecord r = NewArtNetInitRecord();
    r.mode = ARTNET_MODE_AUTOMATIC;
    StoreAddress(r.nodeAddress, config.nodeText);
    StoreAddress(r.subnetMask, config.maskText);
    r.portAddress = config.portAddress;
    SetSettingsText(r.nodeName, longName);
    r.dhcpEnabled = config.dhcp;
    StoreAddress(r.localAddress, config.localText);
    StoreAddress(r.localMask, config.maskText);
    // An adapter without a DHCP server has an empty text here, stored as 0.0.0.0.
    StoreAddress(r.dhcpServerAddress, platform::FieldText(adapter.dhcpServerText, sizeof adapter.dhcpServerText));
    r.adapterIfType = adapter.interfaceType;
    SetSettingsText(r.connectionName, NODEWARD_CONNECTION_NAME);
    SetSettingsText(r.adapterDescription, platform::FieldText(adapter.description, sizeof adapter.description));
    SetSettingsText(r.adapterName, platform::FieldText(adapter.adapterName, sizeof adapter.adapterName));
    r.hardwareAddressLength = adapter.hardwareAddressLength;
    // The length comes from the adapter record, where BuildAdapterTable has limited it to 8.
    std::memcpy(r.hardwareAddress, adapter.hardwareAddress, adapter.hardwareAddressLength);
    return r;
}

ArtNetInitRecord FillArtNetInitManual(const WorkingConfig& config)
{
    // Names and adapter fields are left as the new record has them, since a manual entry knows
    // neither.
    ArtNetInitRecord r = NewArtNetInitRecord();
    r.mode = ARTNET_MODE_MANUAL;
    StoreAddress(r.nodeAddress, config.nodeText);
    StoreAddress(r.subnetMask, config.maskText);
    r.portAddress = config.portAddress;
    r.dhcpEnabled = config.dhcp;
    StoreAddress(r.localAddress, config.localText);
    StoreAddress(r.localMask, config.maskText);
    return r;
}

std::string ConfigSummaryText(const WorkingConfig& config, const std::string& connectionName,
                              const std::string& nodeName)
{
    const ArtNetPortAddress port = UnpackPortAddress(config.portAddress);
    char line[80];
    std::snprintf(line, sizeof line, "Net : %d    Subnet : %d    Universe : %d", port.net, port.subNet, port.universe);
    return "Réseau et Interface Art-Net/DMX configurés.\n\nLocal :\n    Name : " + connectionName +
           "\n    IP : " + config.localText + "\n\nNode :\n    Name : " + nodeName + "\n    IP : " + config.nodeText +
           "  (" + (config.dhcp ? "dhcp / broadcast" : "static") + ")\n    " + line +
           "\n    Effective Universe : " + std::to_string(config.portAddress);
}

std::string CurrentConfigText(const ArtNetInitRecord& r)
{
    // The checked flag is combined with the mode by OR, so both are tested as bits and not by
    // comparing the whole value.
    return "Network : " + RecordText(r.connectionName, sizeof r.connectionName) +
           "\nIPA : " + netsvc::Ipv4Text(FromOctets(r.localAddress)) +
           "\n\nDmx Device : " + RecordText(r.nodeName, sizeof r.nodeName) +
           "\nIPA : " + netsvc::Ipv4Text(FromOctets(r.nodeAddress)) + "  (" + (r.dhcpEnabled ? "dhcp" : "static") +
           ")\nUniverse : " + std::to_string(r.portAddress) +
           "\n\nArt-Net/DMX Configuration : " + ((r.mode & 1) ? "Automatic" : "Manual") + "  " +
           ((r.mode & ARTNET_MODE_CHECKED) ? "(checked)" : " ") +
           "\n\nClic  [Close]  pour quitter et garder cette configuration." +
           "\nClic  [Start Config]  pour démarrer la configuration.";
}

namespace {

// A sub-net or universe field: a signed decimal number 0 to 15, nothing else.
std::optional<uint8_t> NibbleField(const std::string& text)
{
    // At most six characters, so the sum below stays under a million and cannot overflow.
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // A sign alone is no number.
    if (i == text.size())
        return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-')
        value = -value;
    // Tested after the sign is applied, so -1 is refused while -0 and +7 pass.
    if (value < 0 || value > 15)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

}  // namespace

std::optional<ManualResult> CheckManualEntry(const ManualEntry& e)
{
    // A field above 255 arrives as address 0, which has no class mask and is refused here too.
    if (e.localEmpty || !HasClassMask(e.local))
        return std::nullopt;
    // With DHCP the node fields are not looked at, because ManualWorkingConfig puts the broadcast
    // address in their place.
    if (!e.dhcp && (e.nodeEmpty || !HasClassMask(e.node) || e.node == e.local))
        return std::nullopt;
    const std::optional<uint8_t> subNet = NibbleField(e.subNetText);
    const std::optional<uint8_t> universe = NibbleField(e.universeText);
    if (!subNet || !universe)
        return std::nullopt;
    return ManualResult{e.dhcp ? 1 : 0, e.local, e.node, *subNet, *universe};
}

WorkingConfig ManualWorkingConfig(const ManualResult& m)
{
    WorkingConfig c;
    c.dhcp = m.dhcp;
    // The order matters: the mask comes from the local text, the broadcast from both, and a DHCP
    // node from the broadcast.
    c.localText = netsvc::Ipv4Text(m.local);
    c.maskText = ClassfulMask(c.localText);
    c.broadcastText = DirectedBroadcastText(c.localText, c.maskText);
    c.nodeText = m.dhcp ? c.broadcastText : netsvc::Ipv4Text(m.node);
    // The entry has no net field, so net is 0: sub-net 1 and universe 2 give 0x0012.
    c.portAddress = PackPortAddress(0, m.subNet, m.universe);
    c.mode = ARTNET_MODE_MANUAL;
    return c;
}

uint8_t DmxTestLevel(int packet)
{
    // The last packet, 80, is the closing frame of zeros; an index out of range gives 0 as well.
    if (packet < 0 || packet >= DMX_TEST_PACKETS - 1)
        return 0;
    // Packet 0 gives 3 and packet 39 gives 120.
    if (packet < 40)
        return static_cast<uint8_t>(3 * (packet + 1));
    // Packet 40 gives 117 and packet 79 gives 120 - 3 * 40 = 0.
    return static_cast<uint8_t>(120 - 3 * (packet - 39));
}

}  // namespace nodeward
