/*
 * Decides whether a show offer from the network may be taken, and prepares its texts for use and
 * display. AcceptShowOffer tests the destination, sender, subnet and name in that order and stops
 * at the first failure. Packet texts pass through TerminatedField before they are compared, and
 * nothing is kept between calls.
 */
#include "console/setup/dialogs/ShowTransferChecks.h"

#include <cstring>

#include "console/records/ShowName.h"
#include "console/setup/RemoteCommand.h"

bool TerminatedField(const char* field, std::size_t size, std::string& out)
{
    out.clear();
    const void* end = std::memchr(field, '\0', size);
    if (end == nullptr)
        return false;
    out.assign(field, static_cast<const char*>(end));
    return true;
}

std::string HostOrderAddressText(uint32_t address)
{
    // The highest byte comes first: 0xC0A80114 gives 192.168.1.20.
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool AddressedTo(const RawPacket& packet, const char* local)
{
    std::string destination;
    return local != nullptr && local[0] != '\0' &&
           TerminatedField(packet.destination, sizeof packet.destination, destination) && destination == local;
}

bool AcceptShowOffer(const RawPacket& packet, uint32_t source, const char* local, const char* mask, std::string& sender,
                     std::string& name)
{
    if (!AddressedTo(packet, local) || !TerminatedField(packet.sender, sizeof packet.sender, sender) ||
        sender != HostOrderAddressText(source) || !IsSameSubnet(sender.c_str(), local, mask) ||
        !TerminatedField(packet.text, sizeof packet.text, name) || !IsUsableShowName(name)) {
        // A late failure, such as a bad name, leaves sender already filled, so both are cleared.
        sender.clear();
        name.clear();
        return false;
    }
    return true;
}

std::string ShortenedTransferName(const std::string& name)
{
    constexpr std::size_t lineChars = 48;
    if (name.size() <= lineChars)
        return name;
    // The dots count towards the limit: 79 characters become 45 plus three dots, 48 in all.
    return name.substr(0, lineChars - 3) + "...";
}
