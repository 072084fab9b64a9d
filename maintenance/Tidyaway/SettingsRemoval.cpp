/*
 * Takes the console's settings away in a fixed order: registry keys, file type description, then
 * the file that holds the user part. RemoveSettingsStep passes one RemovalResult through its
 * helpers, which add to its count or fill in its error, and it returns at the first failure. The
 * user part's file goes late, so an earlier failure leaves it in place. What is already missing
 * counts as done, which lets the step be run again.
 */
#include "maintenance/Tidyaway/SettingsRemoval.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"

// Keep the entries equal in number to UNINSTALL_KEY_COUNT: one too many does not compile, one too
// few leaves a null pointer that RemoveKeys would turn into a std::string.
const char* const UNINSTALL_KEYS[UNINSTALL_KEY_COUNT] = {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelmarin",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin",
    "HKEY_CURRENT_USER\\Software\\Kelmarin",
    "HKEY_CLASSES_ROOT\\.bvw",
    "HKEY_CLASSES_ROOT\\Brevantor_Show_File",
    "HKEY_CLASSES_ROOT\\.bvb",
    "HKEY_CLASSES_ROOT\\Brevantor_Backup",
    "HKEY_CLASSES_ROOT\\.asc",
    "HKEY_CLASSES_ROOT\\ASCIILightCues",
    "HKEY_CURRENT_USER\\Software\\Kelmarin\\Cuequill",
};

namespace {

// Upper limit handed to RunHiddenProcess for the updater; 30000 ms is 30 seconds.
constexpr int MIME_UPDATE_LIMIT_MS = 30000;

// The machine part is written only while the keys go.
class MachineWrites {
public:
    MachineWrites() { platform::RegistryStore::AllowMachineWrites(true); }
    ~MachineWrites() { platform::RegistryStore::AllowMachineWrites(false); }
    MachineWrites(const MachineWrites&) = delete;
    MachineWrites& operator=(const MachineWrites&) = delete;
};

// Removes path itself (a link included); missing is success.
bool RemoveFile(const std::string& path, RemovalResult& result)
{
    if (unlink(path.c_str()) == 0) {
        ++result.removed;
        return true;
    }
    if (errno == ENOENT)
        return true;
    result.error = path + ": " + std::strerror(errno);
    return false;
}

bool RemoveKeys(RemovalResult& result)
{
    // Lives for the whole loop, so the early return on a failed deletion also switches machine
    // writes off again.
    MachineWrites writes;
    for (const char* key : UNINSTALL_KEYS) {
        if (RegistryKeyExists(key) == 1 && DeleteRegistryTree(key) != 1) {
            result.error = std::string(key) + ": not deleted";
            return false;
        }
    }
    return true;
}

}  // namespace

int RegistryKeyExists(const std::string& path)
{
    std::string subkey;
    const auto hive = platform::SplitRegistryPath(path, subkey);
    return hive && platform::RegistryStore::KeyExists(*hive, subkey) ? 1 : 0;
}

int DeleteRegistryTree(const std::string& path)
{
    std::string subkey;
    const auto hive = platform::SplitRegistryPath(path, subkey);
    return hive && platform::RegistryStore::DeleteKey(*hive, subkey) == platform::RegResult::Ok ? 1 : 0;
}

RemovalResult RemoveSettingsStep(const std::string& dataHome, const std::string& mimeUpdater)
{
    RemovalResult result;
    if (!RemoveKeys(result))
        return result;
    // RemoveKeys does not count what it deletes, and RemoveFile counts a real unlink but not a
    // missing file. A rise above this value therefore means the XML file was there and went, and
    // only then does the updater have something to do.
    const int keysRemoved = result.removed;
    if (!RemoveFile(dataHome + "/mime/packages/Kelmarin-Brevantor.xml", result))
        return result;
    if (result.removed > keysRemoved && !mimeUpdater.empty()) {
        int exitCode = platform::PROCESS_STILL_ACTIVE;
        if (!platform::RunHiddenProcess({mimeUpdater, dataHome + "/mime"}, MIME_UPDATE_LIMIT_MS, exitCode) ||
            exitCode != 0) {
            result.error = mimeUpdater + ": the file types were not updated";
            return result;
        }
    }
    const std::string userPart = platform::RegistryStore::HivePath(platform::RegHive::CurrentUser);
    if (!RemoveFile(userPart, result) || !RemoveFile(userPart + ".lock", result))
        return result;
    const std::string folder = userPart.substr(0, userPart.rfind('/'));
    // rmdir refuses a folder that still holds something, so other files beside the user part
    // survive. That refusal is no error for the step.
    if (!folder.empty() && rmdir(folder.c_str()) == 0)
        ++result.removed;
    result.ok = true;
    return result;
}
