/*
 * Turns the choices of the ODE dialog into the values a node takes, and some of them back: refresh
 * codes, universe bytes, merge addresses, plug-in numbers and two packed settings records. The
 * functions keep no state between calls. StoreSettingsInRecord fills the node's record before a
 * send, and VerificationReason later compares a fresh record with the same settings. Both packed
 * records go through PackFields and UnpackFields, so their byte order is settled in one place.
 */
#include "fleetscope/records/OdeConfig.h"

#include <cmath>
#include <cstring>

namespace fleetscope {

namespace {

constexpr int REFRESH_INDEX_FLOOR = 2;
constexpr int REFRESH_OFFSET = 23;
constexpr double REFRESH_DIVISOR = 2.052;

void PutLittleEndian(uint8_t* at, int32_t value)
{
    // Shifting an unsigned value gives the same bytes on any host, also for negative numbers: -2
    // becomes FE FF FF FF.
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetLittleEndian(const uint8_t* at)
{
    uint32_t v = 0;
    // Each byte is widened before the shift, since 0x80 shifted by 24 does not fit a signed int.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

template <std::size_t N> std::array<uint8_t, N * 4> PackFields(const std::array<int32_t, N>& fields)
{
    std::array<uint8_t, N * 4> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        PutLittleEndian(bytes.data() + 4 * i, fields[i]);
    return bytes;
}

// N cannot be deduced from an array length of N * 4, so callers have to name it.
template <std::size_t N> std::array<int32_t, N> UnpackFields(const std::array<uint8_t, N * 4>& bytes)
{
    std::array<int32_t, N> fields{};
    for (std::size_t i = 0; i < N; ++i)
        fields[i] = GetLittleEndian(bytes.data() + 4 * i);
    return fields;
}

}  // namespace

bool CheckIpOctets(const AddressFields& fields)
{
    if (!AddressEntriesInRange(fields, 1, 223, 254))
        return false;
    if (ReadEntryNumber(fields[0]) != 127)
        return true;
    const int64_t fourth = ReadEntryNumber(fields[3]);
    return ReadEntryNumber(fields[1]) != 0 && ReadEntryNumber(fields[2]) != 0 && fourth != 0 && fourth != 1;
}

uint8_t RefreshRateToCode(int index)
{
    // Keeps 0 out of the division and 1 from a code too large for a byte: 1000 - 23 = 977 would
    // scale to 476.
    const int r = index < REFRESH_INDEX_FLOOR ? REFRESH_INDEX_FLOOR : index;
    // The integer division drops its fraction first. For position 3, 333 - 23 = 310, and 310 /
    // 2.052 is 151.07, so the code is 151.
    const int q = 1000 / r - REFRESH_OFFSET;
    const auto scaled = static_cast<float>(q / REFRESH_DIVISOR);
    return static_cast<uint8_t>(static_cast<int>(std::floor(scaled + 0.5f)) & 0xFF);
}

uint8_t RefreshCodeToSend(int chosenIndex, int filledIndex, uint8_t nodeCode)
{
    // After a fill at 4, choosing 5 sends 86; going back to 4 sends the node's own code again.
    return chosenIndex == filledIndex ? nodeCode : RefreshRateToCode(chosenIndex);
}

uint8_t UniverseFromChoices(uint8_t protocolShown, int subnetPosition, int universePosition)
{
    if (protocolShown == ODE_PROTOCOL_ARTNET) {
        // A missing selection counts as 0. Subnet 2 with universe 5 gives 37, or 0x25; a universe
        // position above 15 would spill into the subnet.
        const int subnet = subnetPosition < 0 ? 0 : subnetPosition;
        const int universe = universePosition < 0 ? 0 : universePosition;
        return static_cast<uint8_t>(universe + 16 * subnet);
    }
    return universePosition < 0 ? uint8_t{255} : static_cast<uint8_t>(universePosition);
}

uint32_t MergeAddressValue(const AddressFields& fields)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value * 256u + static_cast<uint32_t>(ReadEntryNumber(fields[static_cast<std::size_t>(i)]));
    return value;
}

AddressFields MergeAddressEntries(uint32_t value)
{
    AddressFields fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = std::to_string((value >> (8 * i)) & 0xFF);
    return fields;
}

std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH> CrossoverMergeRecord::Bytes() const
{
    // This order is the wire order. FromBytes fills the struct by position, so the two must change
    // together.
    return PackFields<6>({mode, sourceA, sourceB, universeA, universeB, threshold});
}

CrossoverMergeRecord
CrossoverMergeRecord::FromBytes(const std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH>& bytes)
{
    const auto f = UnpackFields<6>(bytes);
    return CrossoverMergeRecord{f[0], f[1], f[2], f[3], f[4], f[5]};
}

std::array<uint8_t, nodemanager::DETOUR_SETTINGS_LENGTH> DmxDetourRecord::Bytes() const
{
    return PackFields<2>({listenStart, sendStart});
}

DmxDetourRecord DmxDetourRecord::FromBytes(const std::array<uint8_t, nodemanager::DETOUR_SETTINGS_LENGTH>& bytes)
{
    const auto f = UnpackFields<2>(bytes);
    return DmxDetourRecord{f[0], f[1]};
}

int PluginPosition(uint8_t activePlugin)
{
    // The size test has to precede the lookup, and it also catches 255. Number 1 has an entry, but
    // a disabled one, so it selects 0.
    if (activePlugin == 0 || activePlugin >= PLUGIN_ENTRIES.size() || !PLUGIN_ENTRIES[activePlugin].enabled)
        return 0;
    return activePlugin;
}

uint8_t PluginNumberAt(int position)
{
    // No selection (-1) counts as none. A node's number 0 does not survive the trip: it selects
    // position 0, which sends 255.
    return position <= 0 ? nodemanager::PLUGIN_NONE : static_cast<uint8_t>(position);
}

std::string ActivePluginLabel(uint8_t activePlugin)
{
    // Has to come before the size test, which would give 255 an empty text.
    if (activePlugin == nodemanager::PLUGIN_NONE)
        return PLUGIN_ENTRIES[0].label;
    if (activePlugin >= PLUGIN_ENTRIES.size())
        return "";
    return PLUGIN_ENTRIES[activePlugin].label;
}

MergeControls MergeControlsOf(int mode)
{
    switch (mode) {
    case 1:
        return {true, false, true};
    case 2:
        return {false, true, true};
    default:
        return {};
    }
}

void StoreSettingsInRecord(const OdeSettings& settings, uint8_t refreshCode, nodemanager::NodeDeviceRecord& record)
{
    record.name = settings.name;
    const auto bytes = nodemanager::AddressBytesFromText(settings.addressText);
    uint32_t networkOrder = 0;
    std::memcpy(&networkOrder, bytes.data(), sizeof networkOrder);  // dotted order is network order
    // The whole address is replaced, so the port already known is passed in to keep it.
    record.peerAddress = nodemanager::MakeNodeAddress(networkOrder, record.peerAddress.port);
    record.protocol = settings.protocol;
    record.portDirection = settings.portDirection;
    record.universe = settings.universe;
    record.refreshRate = refreshCode;
    record.extendedSettings[0] = refreshCode;
    record.extendedSettings[1] = settings.noInputBehaviour;
    record.extendedSettings[2] = settings.htpMerge;
}

const char* VerificationReason(const OdeSettings& sent, const nodemanager::NodeDeviceRecord* found)
{
    if (!found)
        return REASON_NO_REPLY;
    // The order of the tests decides which reason is given when several fields differ.
    if (found->name != sent.name)
        return REASON_NAME;
    if (found->peerAddress.text != sent.addressText)
        return REASON_ADDRESS;
    if (found->protocol != sent.protocol)
        return REASON_PROTOCOL;
    if (found->portDirection != sent.portDirection)
        return REASON_PORT_DIRECTION;
    if (found->universe != sent.universe)
        return REASON_UNIVERSE;
    // The refresh code and the no-input and HTP merge bytes are not compared, so null says nothing
    // about them.
    return nullptr;
}

}  // namespace fleetscope
