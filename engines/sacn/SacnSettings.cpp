#include "engines/sacn/SacnSettings.h"

#include <arpa/inet.h>

#include <cerrno>

#include <cstring>

namespace sacn {
namespace {

// A dotted IPv4 text inside a fixed field: it must end inside the field and parse whole.
template <std::size_t N>
bool ParseAddressField(const char (&field)[N], const char* what, in_addr& out, std::string& error)
{
    const void* end = std::memchr(field, '\0', N);
    if (!end) {
        error = std::string(what) + " is not terminated inside its " + std::to_string(N) + "-byte field";
        return false;
    }
    if (inet_pton(AF_INET, field, &out) != 1) {
        error = std::string(what) + " \"" + field + "\" is not a dotted IPv4 address";
        return false;
    }
    return true;
}

sockaddr_in SacnEndpoint(in_addr address)
{
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(SACN_PORT);
    endpoint.sin_addr = address;
    return endpoint;
}

}  // namespace

bool CheckSacnSettings(const SacnInitRecord& record, SacnOutputSettings& out, std::string& error)
{
    if (record.enabled == 0) {
        error = "sACN output is not enabled";
        return false;
    }
    if (record.universe < SACN_UNIVERSE_FIRST || record.universe > SACN_UNIVERSE_LAST) {
        error = "universe " + std::to_string(record.universe) + " is outside 1 to 63999";
        return false;
    }
    if (record.mode != SACN_MODE_UNICAST && record.mode != SACN_MODE_BROADCAST) {
        error = "mode " + std::to_string(record.mode) + " is neither unicast (1) nor broadcast (2)";
        return false;
    }
    in_addr local{}, destination{};
    if (!ParseAddressField(record.localAddressText, "the local address", local, error))
        return false;
    const bool ok = record.mode == SACN_MODE_UNICAST
                        ? ParseAddressField(record.unicastTargetText, "the unicast target", destination, error)
                        : ParseAddressField(record.broadcastAddressText, "the broadcast address", destination, error);
    if (!ok)
        return false;
    if (destination.s_addr == htonl(INADDR_ANY)) {
        error = "the destination address is 0.0.0.0";
        return false;
    }
    // Multicast is refused as a mode; a multicast group typed in as the unicast target would
    // bring it back by the side door, on whatever interface the system picks.
    if (IN_MULTICAST(ntohl(destination.s_addr))) {
        error = "the destination address is a multicast group; multicast output is not offered";
        return false;
    }

    // The same for the limited broadcast: a unicast socket has no SO_BROADCAST, so every send
    // to it would fail. (A subnet's own broadcast address is refused when the engine opens,
    // where the local interface can be asked.)
    if (record.mode == SACN_MODE_UNICAST && destination.s_addr == htonl(INADDR_BROADCAST)) {
        error = "the unicast target is the broadcast address 255.255.255.255; choose broadcast mode to send to it";
        return false;
    }

    SacnOutputSettings settings;
    settings.universe = record.universe;
    settings.mode = record.mode;
    settings.local = SacnEndpoint(local);
    settings.destination = SacnEndpoint(destination);
    settings.cidFromSettings = !IsEmptyCid(record.sourceCid);
    if (settings.cidFromSettings)
        std::memcpy(settings.cid.data(), record.sourceCid, settings.cid.size());
    else
        settings.cid = BUILT_IN_SOURCE_CID;
    out = settings;
    return true;
}

bool StoreNewInstallationCid(const std::string& path, const SacnInitRecord& record, SourceCid& cid, std::string& error)
{
    SourceCid drawn{};
    if (!NewInstallationCid(drawn)) {
        error = "the system gave no random bytes for a CID";
        return false;
    }
    SacnInitRecord withCid = record;
    std::memcpy(withCid.sourceCid, drawn.data(), drawn.size());
    if (!WriteSacnInitFile(path, withCid, error))
        return false;
    cid = drawn;
    return true;
}

}  // namespace sacn
