// The device patch backup of the patch editor: its restore (read beside the show, checked, put
// in) beside a plain read of the same 80,060,416 bytes, and its write (written, flushed) beside a
// plain copy of the same bytes with an fsync. The editor's opening window part is not in here.
#include "console/records/ShowObject.h"
#include "console/setup/DevicePatchBackup.h"
#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Sorts its own copy, so the caller's samples keep their order. Seven samples give index 3, the
// true middle; an even count gives the upper of the two middle ones, and none gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The buffer must hold DEVICE_PATCH_BACKUP_BYTES. The time includes the open, and a failure is
// reported on stderr while the elapsed time is still returned.
double PlainRead(const std::string& path, uint8_t* buffer)
{
    const auto t0 = Clock::now();
    platform::FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen() || !platform::ReadAll(file.Get(), buffer, DEVICE_PATCH_BACKUP_BYTES))
        std::fprintf(stderr, "bench_patch_backup: the plain read failed\n");
    return MillisSince(t0);
}

double PlainCopy(const std::string& path, const uint8_t* bytes)
{
    const auto t0 = Clock::now();
    // O_TRUNC empties the file left by the round before, so each copy writes the full length anew.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The fsync is inside the timed part because the backup it is compared with is flushed too.
    if (fd < 0 || !platform::WriteAll(fd, bytes, DEVICE_PATCH_BACKUP_BYTES) || fsync(fd) != 0)
        std::fprintf(stderr, "bench_patch_backup: the plain copy failed\n");
    if (fd >= 0)
        close(fd);
    return MillisSince(t0);
}

}  // namespace

int main()
{
    ShowTableAreas areas{};
    if (!AllocateShowTableAreas(areas)) {
        std::fprintf(stderr, "bench_patch_backup: no table areas\n");
        return 1;
    }
    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    CreateEmptyShow(*show, areas, nullptr, "bench");
    // Every fourth device is patched, with eight parameters: indexes 0, 4 and 8 get channels 1, 5
    // and 9.
    for (int c = 0; c < MAX_SHOW_DEVICES; c += 4) {
        show->devices[c].channel = c + 1;
        show->devices[c].deviceTemplate.parameterCount = 8;
    }
    // The process id in the name keeps two benches running at once out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench-patch-backup-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = DevicePatchBackupPath(folder.string());
    const std::string plain = (folder / "plain.bin").string();
    // Filled with zeros here, so its memory is already in place before the first timed read.
    std::vector<uint8_t> buffer(DEVICE_PATCH_BACKUP_BYTES);
    std::vector<double> writes, copies, restores, reads;
    // The order within a round matters: the restore needs the backup just written, and the plain
    // read needs the file PlainCopy just made. Both readers thus start on a file written moments
    // before.
    for (int round = 0; round < 7; ++round) {
        auto t0 = Clock::now();
        WriteDevicePatchBackup(path, show->devices);
        writes.push_back(MillisSince(t0));
        // The plain copy writes the same device records straight from memory, so both files come
        // from one source.
        copies.push_back(PlainCopy(plain, reinterpret_cast<const uint8_t*>(show->devices)));
        t0 = Clock::now();
        if (!RestoreDevicePatchBackup(path, *show))
            std::fprintf(stderr, "bench_patch_backup: the restore failed\n");
        restores.push_back(MillisSince(t0));
        reads.push_back(PlainRead(plain, buffer.data()));
    }
    const double w = Median(writes), c = Median(copies), r = Median(restores), p = Median(reads);
    // A median of 0 would make the division meaningless, so the ratio is then printed as 0. A
    // write of 120 ms beside a copy of 100 ms prints 1.20.
    std::printf("BENCH patch_backup_write %.1f ms ratio=%.2f target=1.3\n", w, c > 0 ? w / c : 0.0);
    std::printf("BENCH patch_restore %.1f ms ratio=%.2f target=1.3\n", r, p > 0 ? r / p : 0.0);
    std::printf("# plain copy with fsync %.1f ms, plain read %.1f ms (medians of 7)\n", c, p);
    std::filesystem::remove_all(folder);
    // The show lets go of its tables before their memory is freed, so it is not left pointing into
    // freed areas.
    DetachShowTables(*show);
    FreeShowTableAreas(areas);
    return 0;
}
