/*
 * Turns the text files of a power-supply folder into one power item of a status word. An update
 * reads the supplies into a fresh SystemPowerStatus, maps that to an item and sets it in the
 * caller's word. The folder's path is the only state kept between calls, and a mutex guards it, so
 * each update reads the files anew.
 */
#include "console/maindialog/PowerStatus.h"

#include "console/context/StatusWord.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

std::mutex g_folderLock;
std::string g_powerFolder = "/sys/class/power_supply";

// A file that cannot be opened gives an empty string, which the callers treat as an attribute the
// supply does not have.
std::string ReadWord(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string word;
    if (in)
        std::getline(in, word);
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r' || word.back() == ' '))
        word.pop_back();
    return word;
}

}  // namespace

void SetPowerSupplyFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_powerFolder = folder;
}

bool ReadSystemPowerStatus(SystemPowerStatus& status)
{
    // The path is copied under the lock, so the walk over the files holds no lock and a change of
    // folder counts from the next read.
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_folderLock);
        folder = g_powerFolder;
    }
    status = SystemPowerStatus{};
    std::error_code error;
    bool mainsSeen = false, mainsOnline = false, batterySeen = false;
    std::string batteryStatus, level;
    int capacity = -1;
    // With the error code given, a folder that cannot be opened yields no entries, and the read
    // ends in false below.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string type = ReadWord(entry.path() / "type");
        if (type == "Mains") {
            mainsSeen = true;
            mainsOnline = mainsOnline || ReadWord(entry.path() / "online") == "1";
        } else if (type == "Battery" && !batterySeen) {
            batterySeen = true;
            batteryStatus = ReadWord(entry.path() / "status");
            level = ReadWord(entry.path() / "capacity_level");
            const std::string text = ReadWord(entry.path() / "capacity");
            // At most three digits reach stoi, so it cannot overflow; "250" becomes 100, while
            // "-5" leaves the capacity unknown at -1.
            if (!text.empty() && text.size() < 4 && std::all_of(text.begin(), text.end(), ::isdigit))
                capacity = std::min(100, std::stoi(text));
        }
    }
    if (!mainsSeen && !batterySeen)
        return false;
    // A charging or full battery proves mains power even where no mains supply is listed.
    if (mainsOnline || (batterySeen && (batteryStatus == "Charging" || batteryStatus == "Full")))
        status.acLineStatus = AC_LINE_ONLINE;
    else if (batterySeen && batteryStatus == "Discharging")
        status.acLineStatus = AC_LINE_OFFLINE;
    else if (mainsSeen)
        status.acLineStatus = AC_LINE_OFFLINE;
    if (!batterySeen) {
        status.batteryFlag = BATTERY_FLAG_NONE;
        return true;
    }
    // Without a level, a capacity of 20 gives low (2), and charging makes it 10.
    uint8_t flag = 0;
    if (level == "Critical")
        flag = BATTERY_FLAG_CRITICAL;
    else if (level == "Low")
        flag = BATTERY_FLAG_LOW;
    else if (level.empty() && capacity >= 0)
        flag = capacity <= 5 ? BATTERY_FLAG_CRITICAL : capacity < 33 ? BATTERY_FLAG_LOW : BATTERY_FLAG_HIGH;
    else if (level == "High" || level == "Full" || level == "Normal")
        flag = BATTERY_FLAG_HIGH;
    if (batteryStatus == "Charging")
        flag |= BATTERY_FLAG_CHARGING;
    status.batteryFlag = flag;
    status.batteryLifePercent = capacity >= 0 ? static_cast<uint8_t>(capacity) : 255;
    return true;
}

uint64_t PowerStatusItem(const SystemPowerStatus& status)
{
    if (status.acLineStatus == AC_LINE_OFFLINE) {
        // Flag 0, a battery with no known level, counts as high.
        if (status.batteryFlag == 0 || (status.batteryFlag & BATTERY_FLAG_HIGH))
            return STATUS_POWER_BATTERY_HIGH;
        if (status.batteryFlag & BATTERY_FLAG_LOW)
            return STATUS_POWER_BATTERY_LOW;
        if (status.batteryFlag & BATTERY_FLAG_CRITICAL)
            return STATUS_POWER_BATTERY_CRITICAL;
        // Reached with no battery: 128 holds none of the three level bits.
        return 0;
    }
    // The unknown flag 255 has every bit set, so it is excluded before the charging bit is tested.
    if (status.acLineStatus == AC_LINE_ONLINE)
        return status.batteryFlag != 255 && (status.batteryFlag & BATTERY_FLAG_CHARGING) ? STATUS_POWER_MAINS_CHARGING
                                                                                         : STATUS_POWER_MAINS;
    return 0;
}

void UpdatePowerStatusItem(std::atomic<uint64_t>& word)
{
    SystemPowerStatus status;
    SetStatusItem(word, STATUS_POWER_ITEMS, ReadSystemPowerStatus(status) ? PowerStatusItem(status) : 0);
}
