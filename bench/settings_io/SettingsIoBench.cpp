// The interface settings files: the module's whole-record read of each record, 10,000 times, beside
// open, read and close of the same files (settings_read); and the module's atomic save (temporary
// file, fsync, rename, fsync of the folder, under the folder's lock) beside a plain write and fsync
// of the same bytes over the same file (settings_save). Medians of rounds, in a scratch folder on
// the disk of --dir (the build folder by default, not a memory file system).
//
//   bench_settings_io [--dir FOLDER] [--rounds N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/Figures.h"
#include "toolshared/InterfaceSettings.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int READS = 10000;
constexpr int SAVES = 40;

using bench::Median;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_settings_io: %s\n", what.c_str());
    std::exit(1);
}

bool PlainRead(const std::string& path, void* out, std::size_t size)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = read(fd, out, size) == static_cast<ssize_t>(size);
    return close(fd) == 0 && ok;
}

bool PlainSave(const std::string& path, const void* data, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = write(fd, data, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string parent = fs::path(argv[0]).parent_path().string();
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0)
            parent = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(3, std::atoi(argv[i + 1]));
    }
    std::string folder = parent + "/settings-io-XXXXXX";
    if (!mkdtemp(folder.data()))
        Fail("cannot make a folder in " + parent);
    const std::string artNetPath = folder + "/" + ARTNET_INIT_FILE_NAME;
    const std::string sacnPath = folder + "/" + SACN_INIT_FILE_NAME;
    const std::string plainPath = folder + "/plain.bin";
    ArtNetInitRecord artNet = NewArtNetInitRecord();
    artNet.mode = ARTNET_MODE_AUTOMATIC | ARTNET_MODE_CHECKED;
    SacnInitRecord sacn = NewSacnInitRecord();
    sacn.enabled = 1;
    sacn.universe = 1;
    std::string error;
    if (!WriteArtNetInitFile(artNetPath, artNet, error) || !WriteSacnInitFile(sacnPath, sacn, error))
        Fail(error);

    std::vector<double> moduleReads, plainReads, moduleSaves, plainSaves;
    for (int r = 0; r <= rounds; ++r) {
        auto start = Clock::now();
        for (int i = 0; i < READS; ++i)
            if (!ReadArtNetInitFile(artNetPath, artNet, error) || !ReadSacnInitFile(sacnPath, sacn, error))
                Fail(error);
        const double module = Since(start);
        start = Clock::now();
        for (int i = 0; i < READS; ++i)
            if (!PlainRead(artNetPath, &artNet, sizeof artNet) || !PlainRead(sacnPath, &sacn, sizeof sacn))
                Fail("cannot read the records");
        const double plain = Since(start);

        start = Clock::now();
        for (int i = 0; i < SAVES; ++i)
            if (!WriteArtNetInitFile(artNetPath, artNet, error))
                Fail(error);
        const double moduleSave = Since(start) / SAVES;
        start = Clock::now();
        for (int i = 0; i < SAVES; ++i)
            if (!PlainSave(plainPath, &artNet, sizeof artNet))
                Fail("cannot save the plain copy");
        const double plainSave = Since(start) / SAVES;
        if (r == 0)
            continue;  // the first round is not counted
        moduleReads.push_back(module / 1000);
        plainReads.push_back(plain / 1000);
        moduleSaves.push_back(moduleSave);
        plainSaves.push_back(plainSave);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    const double read = Median(moduleReads), save = Median(moduleSaves);
    std::printf("BENCH settings_read %.2f ms ratio=%.2f target=1.3\n", read, read / Median(plainReads));
    std::printf("BENCH settings_save %.0f us ratio=%.2f target=3\n", save, save / Median(plainSaves));
    return 0;
}
