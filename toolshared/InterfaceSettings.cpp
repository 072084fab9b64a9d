/*
 * Finds, reads and saves the two fixed-layout settings records. The folder is built from one
 * registry value, checked for type, length and content, and the file name is added to it. Both
 * write functions run through SaveRecord, which holds a lock on the folder while it removes left
 * temporary files, lets a callback complete a copy of the record and replaces the file. The sACN
 * callback reads the old file under that same lock, so it must not start a save of its own.
 */
#include "toolshared/InterfaceSettings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/LastError.h"
#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"

namespace {

template <class Record> Record NewRecord(const char* versionText)
{
    // The empty braces zero every field, reserves included.
    Record record{};
    SetSettingsText(record.versionText, versionText);
    record.formatTag = NETWORK_INIT_FORMAT_TAG;
    return record;
}

// "/a/b.bin" gives "/a", "/b.bin" gives "/" and "b.bin" gives ".".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Saves of one folder take turns (the configurators and the sACN engine's CID store may save at
// once): an exclusive lock on the folder itself, held for the whole save.
class FolderSaveLock {
public:
    // Each lock opens the folder anew, so flock also makes two threads of one process wait for
    // each other. O_CLOEXEC keeps the lock from passing to a program started meanwhile. A wait
    // broken by a signal is taken up again.
    explicit FolderSaveLock(const std::string& path)
        : m_fd(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0)
            while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderSaveLock()
    {
        if (m_fd >= 0)
            close(m_fd);  // releases the lock
    }
    // A copy would close the same descriptor twice.
    FolderSaveLock(const FolderSaveLock&) = delete;
    FolderSaveLock& operator=(const FolderSaveLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Saves record whole at path under the folder's lock; before, prepare may complete the record from
// the file still in place (the lock keeps another save from coming between).
template <class Record, class Prepare>
bool SaveRecord(const std::string& path, const Record& record, std::string& error, Prepare prepare)
{
    // FolderOf would turn an empty path into the current folder, so it is refused before the lock.
    if (path.empty()) {
        error = "no settings file to save";
        return false;
    }
    const FolderSaveLock lock(path);
    if (!lock.Held()) {
        error = "cannot save " + path + ": its folder cannot be opened (" + std::strerror(errno) + ")";
        return false;
    }
    platform::RemoveLeftTemporaryFiles(path);
    // prepare works on a copy, so a CID it fills in reaches the file but not the caller's record.
    Record toSave = record;
    prepare(toSave);
    if (!platform::WriteFileAtomically(path, &toSave, sizeof toSave)) {
        error = "cannot save " + path + ": " + platform::LastErrorText();
        return false;
    }
    return true;
}

bool IsAllZero(const uint8_t* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

}  // namespace

ArtNetInitRecord NewArtNetInitRecord()
{
    return NewRecord<ArtNetInitRecord>(ARTNET_INIT_VERSION_TEXT);
}

SacnInitRecord NewSacnInitRecord()
{
    return NewRecord<SacnInitRecord>(SACN_INIT_VERSION_TEXT);
}

std::optional<std::string> ResolveSettingsFolder(std::string& error)
{
    std::string subkey;
    const std::optional<platform::RegHive> root = platform::SplitRegistryPath(USER_MAIN_FOLDER_PATH, subkey);
    if (!root) {
        error = std::string("no root key in ") + USER_MAIN_FOLDER_PATH;
        return std::nullopt;
    }
    platform::RegValue value;
    const platform::RegResult read = platform::RegistryStore::ReadValue(*root, subkey, USER_MAIN_FOLDER_VALUE, value);
    // Expandable text has a type of its own and is refused like a number.
    if (read != platform::RegResult::Ok || value.type != platform::RegType::String) {
        error = std::string("no ") + USER_MAIN_FOLDER_VALUE + " text in the user store";
        return std::nullopt;
    }
    const std::string folder = value.AsString();
    // The value with its terminator must fit the buffer it is read into.
    if (folder.size() + 1 > USER_MAIN_FOLDER_CAPACITY) {
        error = std::string(USER_MAIN_FOLDER_VALUE) + " is " + std::to_string(folder.size()) +
                " bytes long, more than " + std::to_string(USER_MAIN_FOLDER_CAPACITY - 1);
        return std::nullopt;
    }
    // A NUL inside would cut the path short once it is used as a C string.
    if (folder.empty() || folder.find('\0') != std::string::npos) {
        error = std::string(USER_MAIN_FOLDER_VALUE) + " is empty or not a usable path";
        return std::nullopt;
    }
    // The subfolder constant starts with a slash: "/home/u" becomes "/home/u/System/ApplData".
    return folder + SETTINGS_SUBFOLDER;
}

std::optional<std::string> ResolveSettingsFile(const char* fileName, std::string& error)
{
    std::optional<std::string> folder = ResolveSettingsFolder(error);
    if (!folder)
        return std::nullopt;
    return *folder + "/" + fileName;
}

bool ReadArtNetInitFile(const std::string& path, ArtNetInitRecord& out, std::string& error)
{
    return platform::ReadSettingsRecord(path, out, error);
}

bool ReadSacnInitFile(const std::string& path, SacnInitRecord& out, std::string& error)
{
    return platform::ReadSettingsRecord(path, out, error);
}

bool WriteArtNetInitFile(const std::string& path, const ArtNetInitRecord& record, std::string& error)
{
    // Nothing is carried over from the old file, so the callback is empty.
    return SaveRecord(path, record, error, [](ArtNetInitRecord&) {});
}

bool WriteSacnInitFile(const std::string& path, const SacnInitRecord& record, std::string& error)
{
    return SaveRecord(path, record, error, [&path](SacnInitRecord& toSave) {
        if (!IsAllZero(toSave.sourceCid, sizeof toSave.sourceCid))
            return;
        // A stored record that cannot be read whole has no CID worth keeping.
        SacnInitRecord stored{};
        // A failed read, as on the first save, leaves the CID zero and does not stop the save.
        std::string ignored;
        if (ReadSacnInitFile(path, stored, ignored))
            std::memcpy(toSave.sourceCid, stored.sourceCid, sizeof toSave.sourceCid);
    });
}

std::optional<std::string> SettingsText(const char* field, std::size_t fieldSize)
{
    // The search ends with the field. A NUL in the first byte gives an empty text, which is not
    // the same as none.
    const void* end = std::memchr(field, '\0', fieldSize);
    if (!end)
        return std::nullopt;
    return std::string(field, static_cast<const char*>(end));
}

void SetSettingsText(char* field, std::size_t fieldSize, std::string_view text)
{
    platform::CopyToField(field, fieldSize, text);
}
