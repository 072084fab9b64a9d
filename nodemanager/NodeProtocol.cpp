/*
 * Turns settings into the datagrams sent to lighting nodes and turns received bytes back into
 * records, with no sockets and no state kept between calls. The builders start from a zero-filled
 * packet of the final length, so a byte they skip goes out as 0; those for configuration share one
 * header helper. On the receiving side a packet is classed by its magic, then a poll reply has its
 * type code and length checked before a decoder for its family reads fixed offsets. Those offsets
 * are read from a zero-padded copy, which lets short replies decode without reading past the
 * received data.
 */
#include "nodemanager/NodeProtocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nodemanager {

namespace {

// The array reference of size 5 admits only four-letter literals at compile time; the terminator
// is left out of the copy. The packet must already be at least 4 bytes long.
void PutMagic(Datagram& packet, const char (&magic)[5])
{
    std::memcpy(packet.data(), magic, 4);
}

bool HasMagic(const uint8_t* data, std::size_t length, const char (&magic)[5])
{
    return length >= 4 && std::memcmp(data, magic, 4) == 0;
}

// Longer text is cut to `room` and no terminator is written. A shorter text ends in the zeros
// already in the packet, so callers that need a NUL after a full field must pass one byte less
// than the field. `at + room` must lie inside the packet.
void PutText(Datagram& packet, std::size_t at, std::string_view text, std::size_t room)
{
    std::memcpy(packet.data() + at, text.data(), std::min(text.size(), room));
}

// The configuration header: magic, type code, address, MAC and the payload length, then `Section`.
Datagram ConfigPacket(const NodeTarget& target, std::size_t total, uint8_t section)
{
    // `total` must be at least 19, since the section byte sits at offset 18. Byte 4 stays 0: it is
    // the high half of the big-endian type code, and a target's code fits one byte.
    Datagram packet(total, 0);
    PutMagic(packet, "ESCP");
    packet[5] = target.typeCode;
    std::copy(target.address.begin(), target.address.end(), packet.begin() + 6);
    std::copy(target.mac.begin(), target.mac.end(), packet.begin() + 10);
    // The payload counts from the section byte to the end. A 319-byte packet gives 301, stored as
    // 1 in byte 16 and 45 in byte 17.
    const std::size_t payload = total - NODE_CONFIG_HEADER_LENGTH;
    packet[16] = static_cast<uint8_t>(payload >> 8);
    packet[17] = static_cast<uint8_t>(payload);
    packet[18] = section;
    return packet;
}

// A range of type codes, both ends inclusive.
struct Family {
    uint16_t first;
    uint16_t last;
    const char* name;
};

// Family names by type code; the Datagate family's code 5 and the 4/11 pair of the ODE share rows.
constexpr Family FAMILIES[] = {
    {3, 3, "DMXEtheragate"},       {4, 4, "Zedu RUV Arurovuz"}, {5, 5, "Datagate V2"},      {6, 6, "Wing"},
    {7, 7, "Darudeza Zudi"},       {8, 8, "Shortcut Wing"},     {9, 9, "Program Wing"},     {10, 10, "Datagate Mk2"},
    {11, 11, "Zedu RUV Arurovuz"}, {12, 12, "V-Adavirod Or2"},  {13, 13, "Dazaziviv Ir3"},  {14, 14, "Storm 24"},
    {15, 15, "Vevadezir"},         {17, 17, "ODE (Mk2)"},       {18, 18, "Vevadezir Mini"}, {19, 19, "Duzur 8"},
    {20, 20, "Pixel Port"},        {21, 21, "Rezovudi"},        {22, 22, "Splay"},          {23, 23, "Zizad Uvizez"},
    {24, 24, "Didaz Urir"},        {25, 25, "Zeverer8"},
};

bool IsOde(uint16_t type)
{
    return type == 4 || type == 11;
}
bool IsWing(uint16_t type)
{
    return type >= 6 && type <= 9;
}
bool IsShortNameFamily(uint16_t type)  // replies of 29 bytes
{
    return type == 10 || type == 12 || type == 14 || type == 15 || type == 21 || type == 22;
}

void CopyBytes(const uint8_t* view, std::size_t first, uint8_t* out, std::size_t count)
{
    std::memcpy(out, view + first, count);
}

// `v` must be the full padded view, because offsets up to 85 are read whatever length arrived.
// `length` only bounds the name.
void DecodeOde(const uint8_t* v, std::size_t length, NodeDeviceRecord& r)
{
    r.firmware = v[12];
    r.activePlugin = v[13];
    r.refreshRate = v[26];
    r.name = FieldText(v, length, 27, 46);
    r.portDirection = v[47];
    r.protocol = v[48];
    r.universe = v[49];
    // Bytes 59 onward hold the settings of whichever plugin is active, so the plugin code decides
    // which array they go to. The array of the other plugin stays zero.
    if (r.firmware >= FIRMWARE_PLUGIN_SETTINGS_FROM && r.activePlugin == PLUGIN_CROSSOVER_MERGE)
        CopyBytes(v, 59, r.mergeSettings.data(), MERGE_SETTINGS_LENGTH);
    if (r.firmware >= FIRMWARE_PLUGIN_SETTINGS_FROM && r.activePlugin == PLUGIN_DMX_DETOUR)
        CopyBytes(v, 59, r.detourSettings.data(), DETOUR_SETTINGS_LENGTH);
    // The extended bytes start right after the longest plugin block, 59 + 24 = 83. Firmware 15 to
    // 23 can therefore fill plugin settings but not these; 24 and up can fill both.
    if (r.firmware > FIRMWARE_EXTENDED_ABOVE)
        CopyBytes(v, 83, r.extendedSettings.data(), EXTENDED_SETTINGS_LENGTH);
}

// Byte 12 tells two layouts apart. With 16 there, the name and profile start one byte earlier or
// later than in the other form, so the offsets of the two branches must not be mixed.
// `r.peerAddress` must be set before the call.
void DecodeDatagate(const uint8_t* v, std::size_t length, NodeDeviceRecord& r)
{
    if (v[12] == 16) {
        r.firmware = 16;
        r.firmwareMinor = v[13];
        r.firmwareMajor = v[14];
        r.name = FieldText(v, length, 15, 25);
        r.portDirection = v[26];
        CopyBytes(v, 27, r.datagateProfile.data(), DATAGATE_PROFILE_LENGTH);
        // Only the 320-byte form ends with the node's own address. It replaces the sender's
        // address as `nodeAddress`, while the sender's port is kept; with 316 bytes the sender's
        // address stands.
        if (length == 320) {
            uint32_t own;
            // Copied as raw bytes so the value stays in network order, as MakeNodeAddress expects.
            std::memcpy(&own, v + 316, 4);
            r.nodeAddress = MakeNodeAddress(own, r.peerAddress.port);
        }
        return;
    }
    r.firmware = v[12];
    r.name = FieldText(v, length, 14, 26);
    r.portDirection = v[27];
    CopyBytes(v, 28, r.datagateProfile.data(), DATAGATE_PROFILE_LENGTH);
    // This layout takes no version from the packet, so the record gets a fixed 2.1.
    r.firmwareMajor = 2;
    r.firmwareMinor = 1;
}

}  // namespace

// For "10.0.5" the result is 10, 0, 5, 0. Empty text gives four zeros, so a caller can't tell bad
// input from 0.0.0.0.
std::array<uint8_t, 4> AddressBytesFromText(std::string_view text)
{
    std::array<uint8_t, 4> bytes{};
    std::size_t start = 0;
    for (std::size_t piece = 0; piece < 4; ++piece) {
        // After the last piece `start` is one past the end of the text. A trailing dot leaves it
        // equal to the size instead, which is a valid `substr` position and yields an empty piece,
        // stored as 0.
        if (start > text.size())
            break;  // fewer than four pieces: the rest stay 0
        std::size_t end = text.find('.', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = text.substr(start, end - start);
        // The three-digit limit and the digit check mean `stoi` can't throw. Values above 255 keep
        // their low byte, so "300" is stored as 44.
        const bool number = !part.empty() && part.size() <= 3 &&
                            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (number)
            bytes[piece] = static_cast<uint8_t>(std::stoi(std::string(part)));
        start = end + 1;
    }
    return bytes;
}

Datagram BuildBroadcastPoll()
{
    Datagram packet(NODE_POLL_BROADCAST_LENGTH, 0);
    PutMagic(packet, "ESPP");
    packet[4] = POLL_KIND_BROADCAST;
    return packet;
}

Datagram BuildNodePoll(uint8_t profileIndex, const MacAddress& mac)
{
    Datagram packet(NODE_POLL_NODE_LENGTH, 0);
    PutMagic(packet, "ESPP");
    packet[4] = POLL_KIND_NODE;
    packet[5] = 7;
    packet[6] = profileIndex;
    // The MAC fills bytes 7 to 12, the end of the packet.
    std::copy(mac.begin(), mac.end(), packet.begin() + 7);
    return packet;
}

Datagram BuildHostPoll()
{
    Datagram packet(NODE_POLL_HOST_LENGTH, 0);
    PutMagic(packet, "ESPP");
    packet[4] = POLL_KIND_HOST;
    return packet;
}

Datagram BuildNodeSettings(const NodeTarget& target, const NodeSettings& settings)
{
    // Length and section must change together: the extended form adds three bytes at offset 42 and
    // announces them with its own section value.
    const bool extended = settings.firmware > FIRMWARE_EXTENDED_ABOVE;
    Datagram packet =
        ConfigPacket(target, extended ? 45 : 42, extended ? CONFIG_SECTION_NODE_EXTENDED : CONFIG_SECTION_NODE);
    // The field spans bytes 19 to 38. One byte less is offered so that byte 38 remains 0 and the
    // name is terminated even when cut.
    PutText(packet, 19, settings.name, NODE_SETTINGS_NAME_LENGTH - 1);
    packet[39] = settings.portDirection;
    packet[40] = settings.protocol;
    packet[41] = settings.universe;
    if (extended)
        std::copy(settings.extendedSettings.begin(), settings.extendedSettings.end(), packet.begin() + 42);
    return packet;
}

// No target is passed in, so one is derived from the MAC alone: a MAC ending 01:02:03 gives the
// address 10.1.2.3. The short 42-byte form is used regardless of firmware.
Datagram BuildFactoryDefaults(const MacAddress& mac)
{
    NodeTarget target;
    target.typeCode = FACTORY_DEFAULTS_TYPE_CODE;
    target.address = {10, mac[3], mac[4], mac[5]};
    target.mac = mac;
    Datagram packet = ConfigPacket(target, 42, CONFIG_SECTION_NODE);
    PutText(packet, 19, "ODE Factory", NODE_SETTINGS_NAME_LENGTH - 1);
    packet[39] = 1;  // port direction
    packet[40] = 1;  // protocol
    packet[41] = 0;  // universe
    return packet;
}

Datagram BuildRefreshRate(const NodeTarget& target, uint8_t refreshCode)
{
    Datagram packet = ConfigPacket(target, 20, CONFIG_SECTION_REFRESH);
    packet[19] = refreshCode;
    return packet;
}

Datagram BuildMergeSettings(const NodeTarget& target, const std::array<uint8_t, MERGE_SETTINGS_LENGTH>& settings)
{
    Datagram packet = ConfigPacket(target, 43, CONFIG_SECTION_MERGE);
    std::copy(settings.begin(), settings.end(), packet.begin() + 19);
    return packet;
}

Datagram BuildDetourSettings(const NodeTarget& target, const std::array<uint8_t, DETOUR_SETTINGS_LENGTH>& settings)
{
    Datagram packet = ConfigPacket(target, 27, CONFIG_SECTION_DETOUR);
    std::copy(settings.begin(), settings.end(), packet.begin() + 19);
    return packet;
}

// For the two plugins with settings, the packet has the same length and section as their settings
// packet, with all the setting bytes 0. Any other code becomes the section byte itself, in a
// packet with a payload of 1.
Datagram BuildPluginSelection(const NodeTarget& target, uint8_t pluginCode)
{
    if (pluginCode == PLUGIN_CROSSOVER_MERGE)
        return ConfigPacket(target, 43, CONFIG_SECTION_MERGE);
    if (pluginCode == PLUGIN_DMX_DETOUR)
        return ConfigPacket(target, 27, CONFIG_SECTION_DETOUR);
    return ConfigPacket(target, 19, pluginCode);
}

Datagram BuildDatagateProfile(const NodeTarget& target, DatagateProfileMode mode, std::string_view name,
                              uint8_t profileNumber, const std::array<uint8_t, DATAGATE_PROFILE_LENGTH>& profile)
{
    // The mode travels in the section byte, so its values here are read as profile modes, not as
    // the CONFIG_SECTION constants with the same numbers.
    Datagram packet = ConfigPacket(target, 319, mode);
    // Bytes 19 to 28 are shared: four address bytes followed by zeros in this mode, otherwise a
    // name.
    if (mode == PROFILE_MODE_BACKUP_SERVER) {
        const std::array<uint8_t, 4> server = AddressBytesFromText(name);
        std::copy(server.begin(), server.end(), packet.begin() + 19);
    } else {
        // Text after an embedded NUL is dropped; without a NUL, `find` returns npos and the whole
        // name is kept. A name of 10 or more characters fills the field with no terminator, and
        // byte 29 follows directly.
        PutText(packet, 19, name.substr(0, name.find('\0')), 10);
    }
    packet[29] = profileNumber;
    std::copy(profile.begin(), profile.end(), packet.begin() + 30);
    return packet;
}

Datagram BuildWingSettings(const NodeTarget& target, uint8_t modeByte, std::string_view name,
                           const std::array<uint8_t, WING_SETTINGS_LENGTH>& settings)
{
    Datagram packet = ConfigPacket(target, 131, CONFIG_SECTION_NODE);
    packet[19] = modeByte;
    // The name occupies bytes 20 to 29 and, at full length, runs up to the settings without a NUL.
    PutText(packet, 20, name.substr(0, name.find('\0')), WING_NAME_LENGTH);
    std::copy(settings.begin(), settings.end(), packet.begin() + 30);
    return packet;
}

Datagram BuildReset(const MacAddress& mac)
{
    Datagram packet(NODE_RESET_LENGTH, 0);
    PutMagic(packet, "ESZZ");
    std::copy(mac.begin(), mac.end(), packet.begin() + 4);
    return packet;
}

Datagram BuildFirmwareRequest(const MacAddress& mac, uint8_t typeCode)
{
    Datagram packet(NODE_FIRMWARE_REQUEST_LENGTH, 0);
    PutMagic(packet, "ESFF");
    std::copy(mac.begin(), mac.end(), packet.begin() + 4);
    packet[11] = typeCode;
    return packet;
}

// `data256` must point to 256 readable bytes, even for the final block of an image, so a shorter
// tail has to be padded beforehand. In recovery form `typeCode` and `mac` are ignored.
Datagram BuildFirmwareBlock(uint8_t typeCode, const MacAddress& mac, uint8_t blockKind, uint16_t blockNumber,
                            const uint8_t* data256, bool recovery)
{
    Datagram packet(NODE_FIRMWARE_BLOCK_LENGTH, 0);
    PutMagic(packet, "ESFP");
    packet[5] = recovery ? 4 : typeCode;
    if (!recovery)
        std::copy(mac.begin(), mac.end(), packet.begin() + 6);
    packet[12] = blockKind;
    // Low byte first, unlike the type codes: block 300 is sent as 44, then 1.
    packet[13] = static_cast<uint8_t>(blockNumber);
    packet[14] = static_cast<uint8_t>(blockNumber >> 8);
    std::memcpy(packet.data() + 15, data256, NODE_FIRMWARE_BLOCK_DATA);
    return packet;
}

uint8_t FirmwareBlockKind(uint16_t blockNumber, uint32_t blockCount)
{
    // Tested before the last-block case, so an image of a single block is marked first, not last.
    if (blockNumber == 0)
        return BLOCK_KIND_FIRST;
    // The unsigned addition keeps block 65535 from wrapping to 0 before it is compared with the
    // 32-bit count.
    return blockNumber + 1u == blockCount ? BLOCK_KIND_LAST : BLOCK_KIND_NEXT;
}

// `levels512` must point to 512 readable bytes; 18 header bytes plus 512 levels make up the
// 530-byte packet.
Datagram BuildArtDmx(uint8_t subUniverse, const uint8_t* levels512)
{
    Datagram packet(ARTDMX_LENGTH, 0);
    // Eight bytes, because the Art-Net identifier includes its terminating NUL.
    std::memcpy(packet.data(), "Art-Net", 8);
    packet[8] = 0x00;  // OpCode 0x5000, little-endian
    packet[9] = 0x50;
    packet[10] = 0;  // protocol version 14
    packet[11] = 14;
    packet[14] = subUniverse;
    packet[16] = 512 >> 8;  // data length, big-endian
    packet[17] = 512 & 0xFF;
    std::memcpy(packet.data() + 18, levels512, 512);
    return packet;
}

// Only the magic is examined. A known kind says nothing about the packet's length, which the
// decoders test on their own.
NodePacketKind KindOf(const uint8_t* data, std::size_t length)
{
    if (HasMagic(data, length, "ESPR"))
        return NodePacketKind::PollReply;
    if (HasMagic(data, length, "ESFA"))
        return NodePacketKind::FirmwareAck;
    if (HasMagic(data, length, "ESFN"))
        return NodePacketKind::FirmwareNack;
    if (HasMagic(data, length, "ESFR"))
        return NodePacketKind::RecoveryReply;
    return NodePacketKind::Other;
}

uint16_t PollReplyTypeCode(const uint8_t* data, std::size_t length)
{
    const uint8_t high = length > 10 ? data[10] : 0;
    const uint8_t low = length > 11 ? data[11] : 0;
    return static_cast<uint16_t>(high * 256 + low);
}

// Must agree with FAMILIES, which has no row for 16 either. A family added to the table alone
// would still be rejected here.
bool IsSupportedTypeCode(uint16_t typeCode)
{
    return typeCode >= 3 && typeCode <= 25 && typeCode != 16;
}

const char* FamilyName(uint16_t typeCode)
{
    for (const Family& family : FAMILIES)
        if (typeCode >= family.first && typeCode <= family.last)
            return family.name;
    return "";
}

bool PollReplyLengthAccepted(uint16_t typeCode, uint8_t byte12, std::size_t length)
{
    if (!IsSupportedTypeCode(typeCode))
        return false;
    // Any length passes, since missing bytes read as 0 in the padded view.
    if (IsOde(typeCode) || IsWing(typeCode))
        return true;
    // The format byte must match the length: 316 or 320 with 16 in byte 12, 317 with anything
    // else. These are the lengths at which each layout's 289-byte profile fits.
    if (typeCode == 5)
        return byte12 == 16 ? (length == 316 || length == 320) : length == 317;
    if (IsShortNameFamily(typeCode))
        return length == 29;
    return length == 37;  // 3 and the long-name families
}

NodeAddress MakeNodeAddress(uint32_t networkOrderAddress, uint16_t port)
{
    NodeAddress a;
    a.address = networkOrderAddress;
    a.port = port;
    // Network order puts the first number at the lowest address, so reading the bytes in memory
    // order gives the right text on hosts of either endianness.
    const auto* b = reinterpret_cast<const uint8_t*>(&networkOrderAddress);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    a.text = text;
    a.set = true;
    return a;
}

std::string FieldText(const uint8_t* data, std::size_t length, std::size_t first, std::size_t last)
{
    std::string text;
    // The length test comes before the byte is read. Bytes of 0x80 and above pass through
    // unchanged.
    for (std::size_t i = first; i <= last && i < length && data[i] != 0; ++i)
        text.push_back(data[i] < 0x20 || data[i] == 0x7F ? '?' : static_cast<char>(data[i]));
    return text;
}

// On false, `record` is left as it was, because it is reset only after all checks pass.
bool DecodePollReply(const uint8_t* data, std::size_t length, const NodeAddress& sender, NodeDeviceRecord& record)
{
    if (KindOf(data, length) != NodePacketKind::PollReply)
        return false;
    // Every byte past the received length reads as 0.
    std::array<uint8_t, POLL_REPLY_VIEW> view{};
    std::memcpy(view.data(), data, std::min(length, view.size()));
    const uint8_t* v = view.data();
    const uint16_t type = PollReplyTypeCode(data, length);
    if (!PollReplyLengthAccepted(type, v[12], length))
        return false;
    // Limits name reads to bytes that were really received and to the view, even if a datagram is
    // longer than 320 bytes.
    const std::size_t known = std::min(length, view.size());

    record = NodeDeviceRecord{};
    std::copy(v + 4, v + 10, record.mac.begin());
    // One byte is enough, as the accepted codes end at 25 and their high byte is 0.
    record.typeCode = v[11];
    record.familyName = FamilyName(type);
    // Both addresses are filled before the family decoders run: the Datagate one reads the peer's
    // port and may replace `nodeAddress`.
    record.peerAddress = sender;
    record.nodeAddress = sender;
    if (IsOde(type)) {
        DecodeOde(v, known, record);
    } else if (type == 5) {
        DecodeDatagate(v, known, record);
    } else if (IsWing(type)) {
        record.name = FieldText(v, known, 14, 24);
        record.universe = v[25];
        record.portDirection = v[27];
        record.firmware = v[12];
        record.activePlugin = v[13];
    } else if (IsShortNameFamily(type)) {
        record.name = FieldText(v, known, 14, 28);
        record.firmware = v[12];
    } else if (type == 3) {
        // FieldText stops at a NUL, so a space is forced between bytes 14 to 22 and 24 to 36 to
        // let the name run on across both parts. `v` points into the same view and sees the
        // change.
        view[23] = ' ';
        record.name = FieldText(v, known, 14, 36);
        record.firmware = v[12];
    } else {  // the long-name families
        record.name = FieldText(v, known, 14, 36);
        record.firmware = v[12];
        record.activePlugin = v[13];
        // The protocol is derived from the plugin byte here, not read from the packet: 4 when that
        // byte is 0, otherwise 0.
        record.protocol = v[13] == 0 ? 4 : 0;
    }
    return true;
}

// Only the length is checked. Acknowledgement and refusal share this layout, so KindOf is what
// tells them apart.
bool DecodeFirmwareReply(const uint8_t* data, std::size_t length, FirmwareReply& reply)
{
    if (length != NODE_FIRMWARE_REPLY_LENGTH)
        return false;
    std::copy(data + 4, data + 10, reply.mac.begin());
    // Little-endian, matching the block packets: bytes 44 and 1 give block 300.
    reply.blockNumber = static_cast<uint16_t>(data[10] | data[11] << 8);
    return true;
}

bool DecodeRecoveryReply(const uint8_t* data, std::size_t length, RecoveryReply& reply)
{
    if (length != NODE_RECOVERY_REPLY_LENGTH || KindOf(data, length) != NodePacketKind::RecoveryReply)
        return false;
    std::copy(data + 4, data + 10, reply.mac.begin());
    // Big-endian, the reverse of the block number in the firmware reply.
    reply.typeCode = static_cast<uint16_t>(data[10] << 8 | data[11]);
    reply.state = data[13];
    return true;
}

std::string MacText(const MacAddress& mac)
{
    // Six pairs and five separators make 17 characters, plus the terminator.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// Accepts upper or lower case digits and ':' or '-' as separators, even mixed. `mac` is filled as
// parsing goes on, so after a false result its contents must not be used.
bool ParseMac(std::string_view text, MacAddress& mac)
{
    if (text.size() != 17)
        return false;
    for (std::size_t i = 0; i < 6; ++i) {
        unsigned value = 0;
        for (std::size_t j = 0; j < 2; ++j) {
            // Each byte takes three characters, two digits and a separator, so byte `i` starts at
            // `i * 3`. "1F" gives 1 * 16 + 15 = 31.
            const char c = text[i * 3 + j];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        // The sixth byte has no separator after it; without the `i < 5` test index 17 would be
        // read, past the end of the text.
        if (i < 5 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-')
            return false;
        mac[i] = static_cast<uint8_t>(value);
    }
    return true;
}

}  // namespace nodemanager
