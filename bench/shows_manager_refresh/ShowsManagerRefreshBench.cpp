// The shows manager's list refresh over a shows folder of 500 shows (one in ten of an older
// version), without its window: the folder listed in its own order, each show file's version
// checked by Showlift, then the selected show's identity, last write and four counts read, beside
// plain reads of each file's first two section headers and its identity in the same run (open,
// read, close). What the refresh adds is its listing, its name checks and Showlift's reading.
// Medians of several rounds after one not counted; the ratio is refresh / plain reads.
//
//   bench_shows_manager_refresh [--rounds N] [--shows N]
#include "bench/common/Figures.h"
#include "console/records/ShowTableAreasTestSupport.h"
#include "console/showfile/ShowFileCounters.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/ShowSectionHeader.h"
#include "console/showfile/dialogs/ShowDialog.h"
#include "console/showfile/dialogs/ShowManagerFiles.h"
#include "console/showfile/testsupport/SmallShow.h"
#include "console/sysinit/ShowliftLink.h"
#include "platform/Process.h"
#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char VERSION[] = "2035.1";
constexpr char OLDER_VERSION[] = "2.0.4.5";

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The version Showlift checks shows against, from a settings store of the benchmark's own.
bool LoadShowliftOn(const fs::path& root)
{
    setenv("BREVANTOR_MACHINE_REG", (root / "machine.reg").c_str(), 1);
    using platform::RegistryStore;
    const char* key = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
    RegistryStore::AllowMachineWrites(true);
    RegistryStore::CreateKey(platform::RegHive::LocalMachine, key);
    RegistryStore::WriteValue(platform::RegHive::LocalMachine, key, "Version", platform::RegValue::FromString(VERSION));
    RegistryStore::WriteValue(platform::RegHive::LocalMachine, key, "InstallDirectory",
                              platform::RegValue::FromString(root.string()));
    std::string error;
    if (!LoadShowlift(platform::ExecutableFolder() + "/../lib/libShowlift.so", &error)) {
        std::fprintf(stderr, "bench_shows_manager_refresh: %s\n", error.c_str());
        return false;
    }
    return true;
}

// count small shows (a few records in every table) named "Show 001" on; every tenth of the older
// version. Their paths, in the order written.
std::vector<std::string> WriteShows(const fs::path& folder, int count)
{
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i) {
        auto show = std::make_unique<ShowObject>();
        InitShowObject(show.get());
        CreateEmptyShow(*show, records_test::TestTableAreas(), nullptr, i % 10 == 0 ? OLDER_VERSION : VERSION);
        PatchOneToOne(*show);
        FillSmallShow(*show);
        SetupFoldersNVX folders{};
        std::snprintf(folders.showsFolder, SETUP_PATH_SIZE, "%s", folder.c_str());
        char name[16];
        std::snprintf(name, sizeof name, "Show %03d", i);
        if (WriteNewShowFile(*show, folders, name) != 1)
            return {};
        paths.push_back((folder / (std::string(name) + ".bvw")).string());
    }
    return paths;
}

// The refresh's file work: the list, then the selected (first) show's fields as the dialog reads them.
bool Refresh(const ShowObject& show, const SetupFoldersNVX& folders, const ShowManagerLibraries& libs,
             std::size_t expected)
{
    const std::vector<ManagedShow> shows = ListManagedShows(folders, libs);
    if (shows.size() != expected)
        return false;
    const std::string path = ShowFilePathOf(FieldView(folders.showsFolder, SETUP_PATH_SIZE), shows.front().title);
    SysIdent identity{};
    uint32_t count = 0;
    return ShowliftGetShowSysIdent(path.c_str(), &identity) == 1 && ShowFileLastWrite(path) >= 0 &&
           ReadShowFileCueCount(show, path.c_str(), &count) == 1 &&
           ReadShowFileGroupCount(show, path.c_str(), &count) == 1 &&
           ReadShowFileSubPageCount(show, path.c_str(), &count) == 1 &&
           ReadShowFileEffectCount(show, path.c_str(), &count) == 1;
}

bool ReadAt(int fd, void* data, std::size_t size, off_t offset)
{
    return ::pread(fd, data, size, offset) == static_cast<ssize_t>(size);
}

// The first two section headers and the identity behind the second, by the bare system calls.
bool PlainHeads(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ShowSectionHeader first{}, second{};
    SysIdent identity{};
    const off_t next = static_cast<off_t>(sizeof first);
    bool ok = ReadAt(fd, &first, sizeof first, 0);
    ok = ok && ReadAt(fd, &second, sizeof second, next + first.payloadLength);
    ok = ok && ReadAt(fd, &identity, sizeof identity, next + first.payloadLength + static_cast<off_t>(sizeof second));
    ::close(fd);
    return ok && second.payloadLength == sizeof identity;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::IntOption(argc, argv, "--rounds", 7, 1);
    const int count = bench::IntOption(argc, argv, "--shows", 500, 1);
    std::string pattern = fs::temp_directory_path().string() + "/bench-showsmanager-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path root(pattern);
    const fs::path shows = root / "Shows";
    std::error_code ec;
    fs::create_directories(shows, ec);

    bool ok = !ec && LoadShowliftOn(root);
    const std::vector<std::string> paths = ok ? WriteShows(shows, count) : std::vector<std::string>{};
    ok = ok && static_cast<int>(paths.size()) == count;

    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    CreateEmptyShow(*show, records_test::TestTableAreas(), nullptr, VERSION);
    SetupFoldersNVX folders{};
    std::snprintf(folders.showsFolder, SETUP_PATH_SIZE, "%s", shows.c_str());
    ShowManagerLibraries libs;
    libs.verifyShowVersion = ShowliftVerifyShowVersion;
    int current = 0;
    for (const ManagedShow& listed : ok ? ListManagedShows(folders, libs) : std::vector<ManagedShow>{})
        current += listed.current;
    ok = ok && current == count - count / 10;
    if (!ok)
        std::fprintf(stderr, "bench_shows_manager_refresh: the shows folder could not be made and listed\n");

    auto plain = [&] {
        for (const std::string& path : paths)
            if (!PlainHeads(path))
                return false;
        return true;
    };
    std::vector<double> refresh, baseline;
    ok = ok && Refresh(*show, folders, libs, paths.size()) && plain();
    for (int r = 0; ok && r < rounds; ++r) {
        auto start = Clock::now();
        ok = Refresh(*show, folders, libs, paths.size());
        refresh.push_back(Milliseconds(start));
        start = Clock::now();
        ok = ok && plain();
        baseline.push_back(Milliseconds(start));
    }
    UnloadShowlift();
    platform::RegistryStore::AllowMachineWrites(false);
    fs::remove_all(root, ec);
    if (!ok) {
        std::fprintf(stderr, "bench_shows_manager_refresh: a refresh or a plain read failed\n");
        return 1;
    }
    const double a = bench::Median(refresh);
    const double b = bench::Median(baseline);
    std::fprintf(stderr, "# %d shows (%d current), plain reads %.2f ms\n", count, current, b);
    std::printf("BENCH shows_manager_refresh %.1f ms ratio=%.2f target=2\n", a, a / b);
    return 0;
}
