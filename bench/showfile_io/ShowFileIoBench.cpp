// Save and load of a full-capacity show (about 254 MB) beside what the disk and the page cache
// give anyway: a plain copy of the same file with cp into the same folder followed by an fsync,
// and a plain read of the whole file into fresh memory. Medians of several rounds, after one
// round that is not counted.
//
// A save replaces the show file of the previous save, and the file system pays for the old
// file's blocks as it does so; the copy likewise replaces the copy of the round before.
//
//   bench_showfile_io [--dir FOLDER] [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/PlainRead.h"
#include "console/records/ShowObject.h"
#include "console/showfile/testsupport/FullShow.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/ShowSections.h"
#include "platform/TextCodec.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using bench::Median;

bool Fsync(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool CopyWithCp(const std::string& from, const std::string& to)
{
    char* const argv[] = {const_cast<char*>("cp"), const_cast<char*>(from.c_str()), const_cast<char*>(to.c_str()),
                          nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && Fsync(to);
}

using bench::PlainRead;

int Fail(const char* what)
{
    std::fprintf(stderr, "bench_showfile_io: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0)
            base = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    std::string root = base + "/bench-showfile-XXXXXX";
    if (!mkdtemp(root.data()))
        return Fail("cannot make the bench folder");
    const fs::path shows = fs::path(root) / "Shows";
    fs::create_directories(shows);
    fs::create_directories(fs::path(root) / "System" / "LastBackup");

    ShowTableAreas areas{};
    if (!AllocateShowTableAreas(areas))
        return Fail("cannot map the show table areas");
    ShowObject show;
    InitShowObject(&show);
    CreateEmptyShow(show, areas, nullptr, "bench");
    PatchOneToOne(show);
    SetupFoldersNVX folders{};
    platform::CopyToField(folders.showsFolder, sizeof folders.showsFolder, platform::Utf8ToCp1252(shows.string()));
    if (!BuildShowPaths("Full", folders))
        return Fail("the bench folder's path is too long");
    InitSysIdent(show, folders);
    showfile_test::FillToCapacity(show);

    const std::string showPath = (shows / "Full.bvw").string();
    const std::string copyPath = (shows / "Copy.bvw").string();
    std::vector<double> saves, copies, loads, reads;
    std::size_t size = 0;
    for (int round = -1; round < rounds; ++round) {
        auto start = Clock::now();
        if (!WriteShowFile(show, folders))
            return Fail("the save failed");
        saves.push_back(Seconds(start));
        size = fs::file_size(showPath);

        start = Clock::now();
        if (!CopyWithCp(showPath, copyPath))
            return Fail("the plain copy failed");
        copies.push_back(Seconds(start));

        start = Clock::now();
        if (!PlainRead(showPath, size))
            return Fail("the plain read failed");
        reads.push_back(Seconds(start));

        CreateEmptyShow(show, areas, nullptr, "bench");
        start = Clock::now();
        if (!ReadShowFile(show, folders, "Full"))
            return Fail("the load failed");
        loads.push_back(Seconds(start));
        if (round < 0) {
            saves.clear();
            copies.clear();
            reads.clear();
            loads.clear();
        }
    }
    fs::remove_all(root);

    const double mb = static_cast<double>(size) / 1e6;
    const double save = Median(saves), copy = Median(copies), load = Median(loads), read = Median(reads);
    std::printf("# full show %.1f MB, %d rounds: save %.0f ms, cp+fsync %.0f ms, load %.0f ms, read %.0f ms\n", mb,
                rounds, save * 1e3, copy * 1e3, load * 1e3, read * 1e3);
    std::printf("BENCH showfile_save %.1f ms ratio=%.2f target=1.5\n", save * 1e3, save / copy);
    std::printf("BENCH showfile_load %.1f ms ratio=%.2f target=1.5\n", load * 1e3, load / read);
    return 0;
}
