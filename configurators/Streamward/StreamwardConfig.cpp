/*
 * Turns a scan of network adapters and the raw values of the dialog into a settings record, and
 * decides when that work must be repeated. SacnAdapters builds the list which the other functions
 * index by position, so the list must keep its order while a selection into it is in use.
 * LoadStartRecord supplies the record, ValidateSacnSettings overwrites its network fields, and
 * SaveNeedsValidation later compares the same fields with the dialog. Addresses stay 32-bit values
 * in network order and become text only for the list line and the record. SacnRamp is independent
 * of all this and holds just a level and a direction.
 */
#include "configurators/Streamward/StreamwardConfig.h"

#include "engines/sacn/E131Packet.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace streamward {

std::vector<SacnAdapter> SacnAdapters(const std::vector<netsvc::NetworkAdapter>& scanned)
{
    std::vector<SacnAdapter> adapters;
    for (const netsvc::NetworkAdapter& a : scanned) {
        if (a.interfaceType == netsvc::IF_TYPE_LOOPBACK)
            continue;
        SacnAdapter s;
        s.adapterName = a.name;
        s.friendlyName = a.alias.empty() ? a.name : a.alias;
        s.description = a.name;
        s.interfaceType = a.interfaceType;
        s.up = a.up;
        // An address of 0 counts as having none, so that later code needs to test only hasIpv4
        // before it uses address or mask.
        s.hasIpv4 = a.hasIpv4 && a.address != 0;
        s.address = s.hasIpv4 ? a.address : 0;
        s.mask = s.hasIpv4 ? a.mask : 0;
        // The length is capped at the 8 bytes the array holds; the copy below moves the whole
        // array whatever the length says.
        s.hardwareAddressLength = a.hardwareAddressLength > 8 ? 8 : a.hardwareAddressLength;
        std::memcpy(s.hardwareAddress, a.hardwareAddress, sizeof s.hardwareAddress);
        adapters.push_back(std::move(s));
    }
    return adapters;
}

namespace {

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string AddressText(const SacnAdapter& adapter)
{
    return adapter.hasIpv4 ? netsvc::Ipv4Text(adapter.address) : std::string();
}

std::string MaskText(const SacnAdapter& adapter)
{
    return adapter.hasIpv4 ? netsvc::Ipv4Text(adapter.mask) : std::string();
}

std::string BroadcastText(const SacnAdapter& adapter)
{
    return adapter.hasIpv4 ? netsvc::Ipv4Text(adapter.address | ~adapter.mask) : std::string();
}

// The universe edit as a signed integer; text that is no number reads 0 and is refused.
long UniverseOf(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // A value too large for long sets errno, which is why errno is cleared first; it then reads 0,
    // below the first universe, like text without digits.
    if (errno != 0 || end == text.c_str())
        return 0;
    return value;
}

std::string TargetText(const SacnDialogValues& values)
{
    return values.targetEmpty ? std::string() : netsvc::Ipv4Text(values.target);
}

}  // namespace

std::string AdapterLine(const SacnAdapter& adapter)
{
    char line[160];
    // Each column is both padded and cut to its width, so a long name cannot shift the columns
    // after it. The widths add up to 99 characters, well inside the buffer.
    std::snprintf(line, sizeof line, "%-24.24s  %-40.40s  %-9.9s  %s%-15.15s", adapter.friendlyName.c_str(),
                  adapter.description.c_str(), netsvc::InterfaceTypeName(adapter.interfaceType),
                  adapter.up ? "ON   " : "OFF  ", AddressText(adapter).c_str());
    return Trimmed(line);
}

int SelectedAdapterIndex(const std::vector<SacnAdapter>& adapters, const SacnInitRecord& record)
{
    const std::optional<std::string> name = SettingsText(record.adapterName);
    if (!name)
        return -1;
    for (std::size_t i = 0; i < adapters.size(); ++i)
        if (adapters[i].adapterName == *name)
            return static_cast<int>(i);
    return -1;
}

StartRecord LoadStartRecord(SacnInitRecord& record, std::string& path, std::string& error)
{
    const std::optional<std::string> file = ResolveSettingsFile(SACN_INIT_FILE_NAME, error);
    if (!file)
        return StartRecord::NoFolder;
    path = *file;
    // The file is read into a separate record, so a refused read cannot leave part of its data in
    // the caller's record. The reason for the refusal is dropped because a fresh record replaces
    // the file's content.
    SacnInitRecord stored{};
    std::string refused;
    record = ReadSacnInitFile(path, stored, refused) ? stored : NewSacnInitRecord();
    // This covers a stored record as well as a fresh one. The new CID lives only in memory until
    // the record is saved.
    if (sacn::IsEmptyCid(record.sourceCid)) {
        sacn::SourceCid cid{};
        if (!sacn::NewInstallationCid(cid)) {
            error = "no randomness for a source CID";
            return StartRecord::NoCid;
        }
        std::memcpy(record.sourceCid, cid.data(), cid.size());
    }
    return StartRecord::Ok;
}

bool UsableUnicastTarget(uint32_t target, const SacnAdapter& adapter)
{
    const uint8_t first = static_cast<uint8_t>(target & 0xFF);  // network order: first octet first
    if (first == 0 || first == 127 || first >= 224)
        return false;
    return !(adapter.hasIpv4 && target == (adapter.address | ~adapter.mask));
}

std::optional<std::string> ValidateSacnSettings(const SacnDialogValues& values,
                                                const std::vector<SacnAdapter>& adapters, bool needAddress,
                                                SacnInitRecord& record)
{
    // Every check comes before the first write to the record, so a refusal leaves it exactly as it
    // was. The order of the checks also decides which text is returned when several entries are
    // wrong.
    if (values.adapterIndex < 0 || values.adapterIndex >= static_cast<int>(adapters.size()))
        return SELECTION_ERROR_TEXT;
    const SacnAdapter& adapter = adapters[static_cast<std::size_t>(values.adapterIndex)];
    if (values.modeEntry != MODE_ENTRY_UNICAST && values.modeEntry != MODE_ENTRY_BROADCAST)
        return MODE_ERROR_TEXT;
    const long universe = UniverseOf(values.universeText);
    if (universe < SACN_UNIVERSE_FIRST || universe > SACN_UNIVERSE_LAST)
        return UNIVERSE_ERROR_TEXT;
    if (needAddress && !adapter.hasIpv4)
        return SELECTION_ERROR_TEXT;
    const bool unicast = values.modeEntry == MODE_ENTRY_UNICAST;
    if (unicast && (values.targetEmpty || !UsableUnicastTarget(values.target, adapter)))
        return UNICAST_ERROR_TEXT;

    record.universe = static_cast<uint16_t>(universe);
    record.mode = values.modeEntry;
    SetSettingsText(record.localAddressText, AddressText(adapter));
    SetSettingsText(record.subnetMaskText, MaskText(adapter));
    SetSettingsText(record.broadcastAddressText, BroadcastText(adapter));
    // Broadcast mode clears the target, so no address from an earlier unicast setup stays in the
    // record.
    SetSettingsText(record.unicastTargetText, unicast ? netsvc::Ipv4Text(values.target) : std::string());
    record.adapterIfType = adapter.interfaceType;
    SetSettingsText(record.adapterName, adapter.adapterName);
    std::memcpy(record.hardwareAddress, adapter.hardwareAddress, sizeof record.hardwareAddress);
    record.hardwareAddressLength = adapter.hardwareAddressLength;
    return std::nullopt;
}

bool SaveNeedsValidation(const SacnDialogValues& values, const std::vector<SacnAdapter>& adapters, bool enabled,
                         const SacnInitRecord& record)
{
    if (record.validated != 1)
        return true;
    if (values.adapterIndex < 0 || values.adapterIndex >= static_cast<int>(adapters.size()))
        return true;
    const SacnAdapter& adapter = adapters[static_cast<std::size_t>(values.adapterIndex)];
    const std::string local = SettingsText(record.localAddressText).value_or("");
    if (enabled && local.empty())
        return true;
    const bool unicast = values.modeEntry == MODE_ENTRY_UNICAST;
    // The adapter's current address is compared too, so an adapter that got another address since
    // the last save is validated again. The target counts only in unicast mode, since the record
    // holds none in broadcast mode.
    return SettingsText(record.adapterName).value_or("") != adapter.adapterName || local != AddressText(adapter) ||
           record.mode != values.modeEntry || UniverseOf(values.universeText) != record.universe ||
           (unicast && SettingsText(record.unicastTargetText).value_or("") != TargetText(values));
}

bool SacnRamp::Advance()
{
    if (m_rising) {
        if (m_level < RAMP_TOP)
            ++m_level;
        else
            m_rising = false;
        return true;
    }
    if (m_level == 0)
        return false;
    --m_level;
    return true;
}

}  // namespace streamward
