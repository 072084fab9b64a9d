#include "console/setup/DevicePatchBackup.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

struct MappingRelease {
    void operator()(void* region) const { munmap(region, DEVICE_PATCH_BACKUP_BYTES); }
};

// The file system's block: a block of the records that is all zero is left as a hole of the new
// file, which reads back as the same zeros without being copied into the page cache or written
// out by the flush. A show's 512 records are mostly empty slots and unused parameters, so most
// of the 80 MB never needs to move.
constexpr size_t BACKUP_BLOCK = 4096;

bool IsZero(const unsigned char* data, size_t size)
{
    return data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0;
}

// A hole is left only for a long run of zero blocks: short gaps between set blocks are written
// with them, as the disk takes one long write faster than many scattered small ones.
constexpr size_t BACKUP_HOLE_MIN = 1 << 20;

// Writes each run of blocks that hold anything where it lies (straight from the records, no
// copy), then sets the size, so that trailing zero blocks are part of the file too.
bool WriteNonZeroBlocks(int fd, const unsigned char* data, size_t size)
{
    size_t runStart = 0, runEnd = 0;  // the set blocks to write, runEnd past the last set one
    bool inRun = false;
    const auto flush = [&] {
        inRun = false;
        return lseek(fd, static_cast<off_t>(runStart), SEEK_SET) >= 0 &&
               platform::WriteAll(fd, data + runStart, runEnd - runStart);
    };
    for (size_t offset = 0; offset < size; offset += BACKUP_BLOCK) {
        const size_t length = std::min(BACKUP_BLOCK, size - offset);
        if (!IsZero(data + offset, length)) {
            if (!inRun)
                runStart = offset, inRun = true;
            runEnd = offset + length;
        } else if (inRun && offset + length - runEnd >= BACKUP_HOLE_MIN && !flush()) {
            return false;
        }
    }
    if (inRun && !flush())
        return false;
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
    // needs (its pages cleared by the kernel, then filled, then copied again). Only the file's
    // data is mapped over a zero mapping: its holes (the records' zero blocks) would otherwise be
    // filled into the page cache first, and they are cleared in the records directly.
    void* region = mmap(nullptr, DEVICE_PATCH_BACKUP_BYTES, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return false;
    const std::unique_ptr<void, MappingRelease> mapping(region);
    auto* base = static_cast<unsigned char*>(region);
    std::vector<std::pair<off_t, off_t>> extents;
    for (off_t at = 0; at < static_cast<off_t>(DEVICE_PATCH_BACKUP_BYTES);) {
        const off_t data = lseek(file.Get(), at, SEEK_DATA);
        if (data < 0)
            break;  // nothing but a hole to the end
        const off_t hole = std::min(lseek(file.Get(), data, SEEK_HOLE), static_cast<off_t>(DEVICE_PATCH_BACKUP_BYTES));
        if (hole <= data || mmap(base + data, static_cast<size_t>(hole - data), PROT_READ,
                                 MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, file.Get(), data) == MAP_FAILED)
            return false;
        extents.emplace_back(data, hole);
        at = hole;
    }
    const auto* read = reinterpret_cast<const ShowDeviceRecord*>(base);
    bool sound = true;
    for (int i = 0; i < MAX_SHOW_DEVICES && sound; ++i)
        sound = DeviceRecordIsSound(read[i], i);
    if (sound) {
        auto* target = reinterpret_cast<unsigned char*>(show.devices);
        off_t done = 0;
        for (const auto& [data, hole] : extents) {
            std::memset(target + done, 0, static_cast<size_t>(data - done));
            std::memcpy(target + data, base + data, static_cast<size_t>(hole - data));
            done = hole;
        }
        std::memset(target + done, 0, DEVICE_PATCH_BACKUP_BYTES - static_cast<size_t>(done));
        MarkShowModified(show);
    }
    return sound;
}

void RemoveDevicePatchBackup(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        unlink(path.c_str());
}
