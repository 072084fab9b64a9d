#include "console/setup/DevicePatchBackup.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "console/setup/DeviceAddressing.h"
#include "platform/FileDescriptor.h"

std::string DevicePatchBackupPath(const std::string& autoSaveFolder)
{
    // No folder is no place for the backup (never the working folder).
    if (autoSaveFolder.empty())
        return {};
    if (autoSaveFolder.back() == '/')
        return autoSaveFolder + DEVICE_PATCH_BACKUP_NAME;
    return autoSaveFolder + "/" + DEVICE_PATCH_BACKUP_NAME;
}

bool WriteDevicePatchBackup(const std::string& path, const ShowDeviceRecord* devices)
{
    if (!devices || path.empty())
        return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A close that fails may have lost what the write handed over: it fails the backup too.
    bool written = platform::WriteAll(fd, devices, DEVICE_PATCH_BACKUP_BYTES) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written)
        unlink(path.c_str());
    return written;
}

bool RestoreDevicePatchBackup(const std::string& path, ShowObject& show)
{
    if (!show.devices)
        return false;
    platform::FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen())
        return false;
    struct stat info {};
    if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<size_t>(info.st_size) != DEVICE_PATCH_BACKUP_BYTES)
        return false;
    // Read beside the show's records and checked before any of it goes in: a damaged file must
    // not leave half of them replaced. The buffer's pages are made in one go (a heap buffer took
    // them one fault at a time, four times the read itself).
    void* buffer = mmap(nullptr, DEVICE_PATCH_BACKUP_BYTES, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (buffer == MAP_FAILED)
        return false;
    const auto* read = static_cast<const ShowDeviceRecord*>(buffer);
    bool sound = platform::ReadAll(file.Get(), buffer, DEVICE_PATCH_BACKUP_BYTES);
    for (int i = 0; i < MAX_SHOW_DEVICES && sound; ++i)
        sound = DeviceRecordIsSound(read[i], i);
    if (sound) {
        std::memcpy(show.devices, read, DEVICE_PATCH_BACKUP_BYTES);
        MarkShowModified(show);
    }
    munmap(buffer, DEVICE_PATCH_BACKUP_BYTES);
    return sound;
}

void RemoveDevicePatchBackup(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        unlink(path.c_str());
}
