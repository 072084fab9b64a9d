/*
 * Converts a Datagate profile between its raw bytes, the values an editor page shows, profile
 * files and poll replies. Raw bytes are copied straight over the struct, so no field is parsed on
 * its own. For editing, ShowProfileValues turns a slot into control values, and ReadProfileValues
 * later shows the same slot again and compares, so that a control left alone keeps its byte. This
 * works only while the slot still holds the bytes the page was filled from. The encoders return
 * nothing for a value out of range, and the readers then keep the stored byte.
 */
#include "fleetscope/records/DatagateProfile.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace fleetscope {

// The memcpy and memcmp calls below need a type that can be handled as plain bytes; a std::string
// member, for one, would make them undefined.
static_assert(std::is_trivially_copyable_v<DatagateProfile>);

DatagateProfile DatagateProfileFromBytes(const uint8_t* bytes289)
{
    DatagateProfile profile;
    // Reads the full 289 bytes with no length to test against, so the caller must make sure they
    // are there.
    std::memcpy(&profile, bytes289, sizeof profile);
    return profile;
}

DatagateProfile DatagateProfileFromBytes(const DatagateProfileBytes& bytes)
{
    return DatagateProfileFromBytes(bytes.data());
}

DatagateProfileBytes BytesOfDatagateProfile(const DatagateProfile& profile)
{
    DatagateProfileBytes bytes{};
    std::memcpy(bytes.data(), &profile, bytes.size());
    return bytes;
}

bool SameBytes(const DatagateProfile& a, const DatagateProfile& b)
{
    // Bytes behind a name's NUL count too, so two profiles that show the same name and settings
    // can still compare as different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string ProfileName(const DatagateProfile& profile)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(profile.name.data());
    return nodemanager::FieldText(bytes, profile.name.size(), 0, profile.name.size() - 1);
}

void SetProfileName(DatagateProfile& profile, std::string_view name)
{
    // A name of 16 or more characters fills the field and gets no NUL. "Offline" copies 7
    // characters and puts the NUL at index 7.
    const std::size_t n = std::min(name.size(), profile.name.size());
    std::copy_n(name.begin(), n, profile.name.begin());
    if (n < profile.name.size())
        profile.name[n] = '\0';
}

std::string ProfileListEntry(unsigned profileNumber, const DatagateProfile& profile)
{
    return std::to_string(profileNumber + 1) + ": " + ProfileName(profile);
}

std::string ActiveProfileLabel(uint8_t activeProfile, const std::array<DatagateProfile, DATAGATE_PROFILE_SLOTS>& slots)
{
    if (activeProfile < slots.size())
        return "Current Active Profile: [" + std::to_string(activeProfile + 1) + "] " +
               ProfileName(slots[activeProfile]);
    return "Current Active Profile: [0]  None";
}

std::string ProposedProfileFileName(const DatagateProfile& profile)
{
    std::string name = ProfileName(profile);
    // A name made up only of these characters leaves just ".bin".
    std::erase_if(name, [](char c) { return std::string_view("'\\\"/?<>").find(c) != std::string_view::npos; });
    return name + ".bin";
}

DatagateNodeInfo OfflineDatagateNode()
{
    DatagateNodeInfo node;
    node.ipText = "10.10.10.2";
    node.nameText = "Offline DG";
    node.backupServerText = DATAGATE_NO_BACKUP_SERVER;
    return node;
}

DatagateProfile OfflineDatagateProfile()
{
    DatagateProfile profile;
    SetProfileName(profile, "Offline");
    for (DatagatePort& port : profile.ports)
        port.label.fill(' ');
    for (DatagateStream& stream : profile.streams)
        stream.label.fill(' ');
    return profile;
}

void SetOfflineDefaults(DatagateNodeInfo& node, std::array<DatagateProfile, DATAGATE_PROFILE_SLOTS>& slots)
{
    // Held over the reset, because assigning the fresh node overwrites the index along with the
    // rest.
    const uint8_t nodeIndex = node.nodeIndex;
    node = OfflineDatagateNode();
    node.nodeIndex = nodeIndex;
    for (std::size_t i = 0; i < DATAGATE_LAST_PROFILE; ++i)
        slots[i] = OfflineDatagateProfile();
}

// ---- Coded bytes --------------------------------------------------------------------------------

std::optional<uint8_t> EncodeRouteSource(int position)
{
    if (position < 0 || position >= ROUTE_SOURCE_POSITIONS)
        return std::nullopt;
    const auto p = static_cast<unsigned>(position);
    // Position 0 relies on unsigned wrap: 0 - 1 cut to a byte is 0xFF, ROUTE_SOURCE_NONE. Position
    // 3 gives 0x02, and position 12 gives 3 | 0x80 = 0x83.
    return static_cast<uint8_t>(p <= 8 ? p - 1 : (p - 9) | ROUTE_SOURCE_STREAM);
}

int DecodeRouteSource(uint8_t code)
{
    if (code == ROUTE_SOURCE_NONE)
        return 0;
    const unsigned number = code & 0x7Fu;
    // With the top bit masked off, 0x08 and 0x88 both leave 8 and are refused, while 0x83 leaves 3
    // and comes back as position 12.
    if (number >= DATAGATE_PORTS)
        return -1;
    return static_cast<int>((code & ROUTE_SOURCE_STREAM) != 0 ? number + 9 : number + 1);
}

std::optional<uint8_t> EncodeBreakLength(unsigned microseconds)
{
    if (microseconds < BREAK_LENGTH_MIN || microseconds > BREAK_LENGTH_MAX)
        return std::nullopt;
    // The division rounds down to steps of 4: 90 gives 54 / 4 = 13, which decodes to 88. The top
    // value, 1000, gives 241, so the cast loses nothing.
    return static_cast<uint8_t>((microseconds - 36u) / 4u);
}

unsigned DecodeBreakLength(uint8_t breakCode)
{
    return breakCode * 4u + 36u;
}

std::optional<uint8_t> EncodeRefreshRate(unsigned framesPerSecond)
{
    if (framesPerSecond < REFRESH_RATE_MIN || framesPerSecond > REFRESH_RATE_MAX)
        return std::nullopt;
    // 30 frames give 33333 - 20480 = 12853, which shifts down to 6. The range test above also
    // keeps the subtraction from wrapping: 49 frames would give 20408, less than 20480.
    return static_cast<uint8_t>((1000000u / framesPerSecond - 20480u) >> 11);
}

unsigned DecodeRefreshRate(uint8_t refreshCode)
{
    // Adding 10 keeps the divisor above 0. Several codes can share a rate: 100 and 112 both show
    // 4, but 4 encodes to 112, so writing back an untouched rate could change its code.
    return 1000000u / ((refreshCode + 10u) << 11);
}

// ---- The profile page's values ------------------------------------------------------------------

namespace {

int ListPosition(uint8_t value, uint8_t last)
{
    return value <= last ? value : -1;
}

int Shown(unsigned value, int low, int high)
{
    // Cutting to 65535 before the cast keeps a large unsigned value from turning negative.
    return std::clamp(static_cast<int>(std::min(value, 65535u)), low, high);
}

std::string WithoutTrailingSpace(std::string text)
{
    // Text that is all white space gives npos, and erasing from 0 then leaves an empty string.
    const std::size_t end = text.find_last_not_of(" \t\r\n\v\f");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// A list's byte from its position: kept while the position is the one shown, else the position
// when the list holds it.
void ReadListByte(int position, int shown, uint8_t last, uint8_t& byte)
{
    if (position != shown && position >= 0 && position <= last)
        byte = static_cast<uint8_t>(position);
}

void ReadWord(int value, int shown, LittleEndianWord& word)
{
    if (value != shown && value >= 0 && value <= 0xFFFF)
        word.Set(static_cast<uint16_t>(value));
}

void ReadRouteSource(int position, int shown, uint8_t& code)
{
    // An unlisted code such as 0x08 shows as -1. Left alone, the position is still -1 and the code
    // stays as stored.
    if (position == shown)
        return;
    if (const std::optional<uint8_t> encoded = EncodeRouteSource(position))
        code = *encoded;
}

RouteRowValues ShowRoute(const DatagateRoute& route)
{
    RouteRowValues row;
    row.inputA = DecodeRouteSource(route.inputA);
    row.opType = ListPosition(route.opType, ROUTE_OP_MERGE_LTP);
    // A copy shows "None" whatever byte is stored, so the position says nothing about that byte;
    // ReadRoute treats copies apart for this reason.
    row.inputB = route.opType == ROUTE_OP_COPY ? 0 : DecodeRouteSource(route.inputB);
    row.output = DecodeRouteSource(route.output);
    row.inputStart = Shown(route.inputStart.Value(), 0, CHANNELS_CONTROL_MAX);
    row.outputStart = Shown(route.outputStart.Value(), 0, CHANNELS_CONTROL_MAX);
    row.length = Shown(route.length.Value(), 0, CHANNELS_CONTROL_MAX);
    return row;
}

void ReadRoute(const RouteRowValues& row, const RouteRowValues& shown, DatagateRoute& route)
{
    // Must be taken before ReadListByte overwrites opType, since the choice below depends on the
    // old operation.
    const bool wasCopy = route.opType == ROUTE_OP_COPY;
    ReadRouteSource(row.inputA, shown.inputA, route.inputA);
    ReadRouteSource(row.output, shown.output, route.output);
    ReadListByte(row.opType, shown.opType, ROUTE_OP_MERGE_LTP, route.opType);
    // A copy takes no second source: a row made a copy stores none. A row that stays a copy keeps
    // its byte, which its disabled "None" never showed; one that stops being a copy takes the list.
    if (row.opType == ROUTE_OP_COPY) {
        if (!wasCopy)
            route.inputB = ROUTE_SOURCE_NONE;
    } else if (wasCopy) {
        // Stored without comparing to shown.inputB, which is 0 for a copy. With the comparison, a
        // list left at "None" would keep a hidden byte such as 0x03 instead of storing 0xFF.
        if (const std::optional<uint8_t> encoded = EncodeRouteSource(row.inputB))
            route.inputB = *encoded;
    } else {
        ReadRouteSource(row.inputB, shown.inputB, route.inputB);
    }
    ReadWord(row.inputStart, shown.inputStart, route.inputStart);
    ReadWord(row.outputStart, shown.outputStart, route.outputStart);
    ReadWord(row.length, shown.length, route.length);
}

PortRowValues ShowPort(const DatagatePort& port)
{
    PortRowValues row;
    row.portType = ListPosition(port.portType, PORT_TYPE_DMX_INPUT);
    row.channels = Shown(port.channels.Value(), 0, CHANNELS_CONTROL_MAX);
    // Code 0 means 36 microseconds but shows as 88, the control's minimum. ReadPort keeps code 0
    // as long as the control stays at 88.
    row.breakLength = Shown(DecodeBreakLength(port.breakCode), BREAK_CONTROL_MIN, BREAK_CONTROL_MAX);
    row.refreshRate = Shown(DecodeRefreshRate(port.refreshCode), REFRESH_CONTROL_MIN, REFRESH_CONTROL_MAX);
    return row;
}

void ReadPort(const PortRowValues& row, const PortRowValues& shown, DatagatePort& port)
{
    ReadListByte(row.portType, shown.portType, PORT_TYPE_DMX_INPUT, port.portType);
    ReadWord(row.channels, shown.channels, port.channels);
    if (row.breakLength != shown.breakLength && row.breakLength >= 0)
        port.breakCode = EncodeBreakLength(static_cast<unsigned>(row.breakLength)).value_or(port.breakCode);
    // The control goes down to 0, but 0 and 1 are below what the encoder takes, so the old code
    // stays for them.
    if (row.refreshRate != shown.refreshRate && row.refreshRate >= 0)
        port.refreshCode = EncodeRefreshRate(static_cast<unsigned>(row.refreshRate)).value_or(port.refreshCode);
}

StreamRowValues ShowStream(const DatagateStream& stream)
{
    // Each byte value is a valid universe to show, so it needs neither clamping nor a -1.
    return {ListPosition(stream.protocol, STREAM_PROTOCOL_ARTNET), stream.universe};
}

void ReadStream(const StreamRowValues& row, const StreamRowValues& shown, DatagateStream& stream)
{
    ReadListByte(row.protocol, shown.protocol, STREAM_PROTOCOL_ARTNET, stream.protocol);
    if (row.universe != shown.universe && row.universe >= 0 && row.universe <= 0xFF)
        stream.universe = static_cast<uint8_t>(row.universe);
}

}  // namespace

ProfilePageValues ShowProfileValues(const DatagateProfile& profile)
{
    ProfilePageValues values;
    values.name = WithoutTrailingSpace(ProfileName(profile));
    values.forceUpdate = (profile.flags & PROFILE_FLAG_FORCE_UPDATE) != 0;
    for (std::size_t i = 0; i < DATAGATE_ROUTES; ++i)
        values.routes[i] = ShowRoute(profile.routes[i]);
    for (std::size_t i = 0; i < DATAGATE_PORTS; ++i)
        values.ports[i] = ShowPort(profile.ports[i]);
    for (std::size_t i = 0; i < DATAGATE_STREAMS; ++i)
        values.streams[i] = ShowStream(profile.streams[i]);
    return values;
}

void ReadProfileValues(const ProfilePageValues& values, DatagateProfile& slot)
{
    // Must be computed before the first write below, or the values would be compared with a
    // half-changed slot.
    const ProfilePageValues shown = ShowProfileValues(slot);
    // Both names are compared without trailing white space, so a stored name that ends in blanks
    // keeps them until the name itself is edited.
    if (values.name != shown.name)
        SetProfileName(slot, values.name);
    // Touches the one bit only: flags of 0x06 become 0x07 when ticked and stay 0x06 when not.
    slot.flags = static_cast<uint8_t>(values.forceUpdate ? slot.flags | PROFILE_FLAG_FORCE_UPDATE
                                                         : slot.flags & ~PROFILE_FLAG_FORCE_UPDATE);
    for (std::size_t i = 0; i < DATAGATE_ROUTES; ++i)
        ReadRoute(values.routes[i], shown.routes[i], slot.routes[i]);
    for (std::size_t i = 0; i < DATAGATE_PORTS; ++i)
        ReadPort(values.ports[i], shown.ports[i], slot.ports[i]);
    for (std::size_t i = 0; i < DATAGATE_STREAMS; ++i)
        ReadStream(values.streams[i], shown.streams[i], slot.streams[i]);
}

// ---- Files and replies --------------------------------------------------------------------------

RecordFileRead ReadDatagateProfileFile(const std::string& path, DatagateProfile& out)
{
    return ReadFirstRecord(path, &out, sizeof out);
}

bool WriteDatagateProfileFile(const std::string& path, const DatagateProfile& profile)
{
    // The struct is the file record itself, so bytes the controls cannot show are written out
    // unchanged.
    return WriteRecordFile(path, &profile, sizeof profile);
}

std::optional<DatagateProfileReply> ParseDatagateProfileReply(const uint8_t* data, std::size_t length)
{
    // The length is settled before any byte is read. The record follows the number directly, so 27
    // + 1 + 289 ends at 317 and 26 + 1 + 289 at 316; the last four bytes of a 320-byte reply are
    // not read.
    std::size_t numberAt = 0;
    if (length == 317)
        numberAt = 27;
    else if (length == 316 || length == 320)
        numberAt = 26;
    else
        return std::nullopt;
    DatagateProfileReply reply;
    std::copy_n(data + 4, reply.mac.size(), reply.mac.begin());
    reply.profileNumber = data[numberAt];
    reply.activationLayout = length != 317;
    reply.record = DatagateProfileFromBytes(data + numberAt + 1);
    return reply;
}

bool ConfirmsActivation(const DatagateProfileReply& reply, uint8_t profileNumber)
{
    // A 317-byte reply does not confirm, even when its number matches.
    return reply.activationLayout && reply.profileNumber == profileNumber;
}

}  // namespace fleetscope
