#include "console/setup/DevicePatchBackup.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "console/setup/DeviceAddressing.h"
#include "platform/FileDescriptor.h"
#include "platform/TemporaryFile.h"

std::string DevicePatchBackupPath(const std::string& autoSaveFolder)
{
    // No folder is no place for the backup (never the working folder).
    if (autoSaveFolder.empty())
        return {};
    if (autoSaveFolder.back() == '/')
        return autoSaveFolder + DEVICE_PATCH_BACKUP_NAME;
    return autoSaveFolder + "/" + DEVICE_PATCH_BACKUP_NAME;
}

namespace {

// The file system's block: a block of the records that is all zero is left as a hole of the new
// file, which reads back as the same zeros without being copied into the page cache or written
// out by the flush. A show's 512 records are mostly empty slots and unused parameters, so most
// of the 80 MB never needs to move.
constexpr size_t BACKUP_BLOCK = 4096;

bool IsZero(const unsigned char* data, size_t size)
{
    return data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0;
}

// Writes each run of blocks that hold anything where it lies (straight from the records, no
// copy), then sets the size, so that trailing zero blocks are part of the file too.
bool WriteNonZeroBlocks(int fd, const unsigned char* data, size_t size)
{
    size_t runStart = 0;
    bool inRun = false;
    for (size_t offset = 0;; offset = std::min(offset + BACKUP_BLOCK, size)) {
        const bool end = offset == size;
        const bool zero = end || IsZero(data + offset, std::min(BACKUP_BLOCK, size - offset));
        if (!zero && !inRun)
            runStart = offset, inRun = true;
        if (zero && inRun) {
            inRun = false;
            if (lseek(fd, static_cast<off_t>(runStart), SEEK_SET) < 0 ||
                !platform::WriteAll(fd, data + runStart, offset - runStart))
                return false;
        }
        if (end)
            break;
    }
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

}  // namespace

bool WriteDevicePatchBackup(const std::string& path, const ShowDeviceRecord* devices)
{
    if (!devices || path.empty())
        return false;
    // Built beside and renamed into place, never rewritten where it lies: a restore reads the
    // backup's pages where they are, and a rewrite in place (another editor opening on the same
    // folder) would change or cut them under it.
    platform::TemporaryFile file;
    if (file.Create(path) &&
        WriteNonZeroBlocks(file.Fd(), reinterpret_cast<const unsigned char*>(devices), DEVICE_PATCH_BACKUP_BYTES) &&
        file.CommitTo(path))
        return true;
    file.Discard();
    unlink(path.c_str());
    return false;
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
    // Checked where the file's pages lie and copied in only when every record is sound: a damaged
    // file must not leave half of them replaced. Mapping the file spares the fresh buffer a read
    // needs (its pages cleared by the kernel, then filled, then copied again: three passes over
    // 80 MB where one does), so the restore costs one copy, as a plain read of the file does.
    void* mapped = mmap(nullptr, DEVICE_PATCH_BACKUP_BYTES, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.Get(), 0);
    if (mapped == MAP_FAILED)
        return false;
    const auto* read = static_cast<const ShowDeviceRecord*>(mapped);
    bool sound = true;
    for (int i = 0; i < MAX_SHOW_DEVICES && sound; ++i)
        sound = DeviceRecordIsSound(read[i], i);
    if (sound) {
        std::memcpy(show.devices, read, DEVICE_PATCH_BACKUP_BYTES);
        MarkShowModified(show);
    }
    munmap(mapped, DEVICE_PATCH_BACKUP_BYTES);
    return sound;
}

void RemoveDevicePatchBackup(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        unlink(path.c_str());
}
