// The main dialog's open and SAVE of a full-capacity show beside what the disk and the page cache
// give anyway: Open (the show object made, the file checked and read, the show attached and
// played from its start) beside a plain read of the file into fresh memory, and SAVE (the live
// records copied in, the file written and renamed over the old one) beside a copy with cp and an
// fsync. The waits the console pumps between the steps do not run here (no wait timer exists in
// the benchmark), so what is measured is the work. Medians of several rounds after one that is
// not counted. Then the playback tick's lateness (its p99 against the clock's own schedule) while
// auto-save rewrites the show back to back, less the lateness while the console is idle, over
// 1 ms: one run whose one-second slices take turns, idle and saving, so that both figures see the
// same machine.
//
//   bench_show_life [--rounds N] [--seconds S]   S: the seconds of each kind of slice (default 10)
#include "bench/common/Figures.h"
#include "bench/common/MainDialogHost.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/testsupport/FullShow.h"
#include "console/sysinit/ShowliftLink.h"
#include "platform/RegistryStore.h"
#include "platform/Timer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes(fs::file_size(file));
    return static_cast<bool>(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

bool CopyAndSync(const fs::path& from, const fs::path& to)
{
    const std::string command = "cp '" + from.string() + "' '" + to.string() + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    const int fd = open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// The folder tree of the benchmark and the version the upgrade library checks shows against.
bool PrepareFolders(bench::PrivateRuntime& runtime)
{
    setenv("BREVANTOR_MACHINE_REG", (runtime.Folder("reg") / "machine.reg").c_str(), 1);
    using platform::RegistryStore;
    const char* key = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
    RegistryStore::AllowMachineWrites(true);
    RegistryStore::CreateKey(platform::RegHive::LocalMachine, key);
    RegistryStore::WriteValue(platform::RegHive::LocalMachine, key, "Version", platform::RegValue::FromString("bench"));
    RegistryStore::WriteValue(platform::RegHive::LocalMachine, key, "InstallDirectory",
                              platform::RegValue::FromString(runtime.Folder("install").string()));
    std::string error;
    if (!LoadShowlift(platform::ExecutableFolder() + "/../lib/libShowlift.so", &error)) {
        std::fprintf(stderr, "bench_show_life: %s\n", error.c_str());
        return false;
    }
    SetupFolderTrees& trees = ConsoleSetupFolders();
    trees = {};
    std::snprintf(trees.SetupFoldersMain.showsFolder, SETUP_PATH_SIZE, "%s", runtime.Folder("shows").c_str());
    std::snprintf(trees.SetupFoldersMain.lastBackupFolder, SETUP_PATH_SIZE, "%s", runtime.Folder("last").c_str());
    trees.CurrentSetupFolders = &trees.SetupFoldersMain;
    return true;
}

// The start of every tick, as the clock's measuring hook reports it.
struct TickLog {
    std::vector<uint64_t> times = std::vector<uint64_t>(100000, 0);
    std::atomic<size_t> count{0};
    static void Record(void* context)
    {
        auto* log = static_cast<TickLog*>(context);
        const size_t i = log->count.load(std::memory_order_relaxed);
        if (i < log->times.size()) {
            log->times[i] = platform::MonotonicNanos();
            log->count.store(i + 1, std::memory_order_relaxed);
        }
    }
};

// p99 of a set of lateness values in ms (0 when empty).
double P99(std::vector<double> late)
{
    if (late.empty())
        return 0.0;
    std::sort(late.begin(), late.end());
    return late[std::min(late.size() - 1, late.size() * 99 / 100)];
}

struct Lateness {
    double idleP99 = 0.0;
    double workP99 = 0.0;
    size_t idleTicks = 0;
    size_t workTicks = 0;
};

// How late the ticks came against the clock's own schedule, in ms, while the user-interface thread
// alternates, slice by slice over seconds, between idling and running work over and over: both
// p99s come from the same run, so a machine whose load changes during it moves both alike.
Lateness TickLatenessIdleAndWork(bench::MainDialogHost& host, int seconds, const std::function<void()>& work)
{
    constexpr uint64_t TICK_NS = 100'000'000;
    constexpr uint64_t SLICE_NS = 1'000'000'000;
    TickLog log;
    PlaybackClock& clock = host.Console().Clock();
    clock.hooks.context = &log;
    clock.hooks.tickStarted = &TickLog::Record;
    struct Slice {
        uint64_t from, to;
        bool working;
    };
    std::vector<Slice> slices;
    const uint64_t end = platform::MonotonicNanos() + 2ULL * static_cast<uint64_t>(seconds) * 1'000'000'000ULL;
    for (bool working = false; platform::MonotonicNanos() < end; working = !working) {
        const uint64_t from = platform::MonotonicNanos();
        while (platform::MonotonicNanos() < from + SLICE_NS) {
            if (working)
                work();
            ui::PumpEvents(5);
        }
        slices.push_back({from, platform::MonotonicNanos(), working});
    }
    clock.hooks.tickStarted = nullptr;
    const uint64_t start = host.Console().Workers().ClockStartNanos();
    std::vector<double> idle, busy;
    for (size_t k = 0; k < log.count.load(); ++k) {
        const uint64_t at = log.times[k];
        for (const Slice& slice : slices)
            if (at >= slice.from && at < slice.to) {
                (slice.working ? busy : idle).push_back(static_cast<double>((at - start) % TICK_NS) / 1e6);
                break;
            }
    }
    return {P99(idle), P99(busy), idle.size(), busy.size()};
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::IntOption(argc, argv, "--rounds", 5, 1);
    const int seconds = bench::IntOption(argc, argv, "--seconds", 10, 1);
    bench::PrivateRuntime runtime("showlife");
    if (!runtime.Ready() || !bench::StartToolkit(argv)) {
        std::printf("# bench_show_life: no display (run under Xvfb)\n");
        return 0;
    }
    int status = 0;
    {
        bench::MainDialogHost host(runtime);
        const std::string failed = host.Open(&bench::BuildTwoCueShow);
        if (!failed.empty() || !PrepareFolders(runtime)) {
            std::fprintf(stderr, "bench_show_life: %s\n", failed.c_str());
            status = 1;
        } else {
            CMainDialog& dialog = *host.Dialog();
            MainConsoleContext().BeginShowChange();
            dialog.CloseShow();
            const fs::path file = runtime.Folder("shows") / "Full.bvw";
            const bool made = dialog.CreateNewShow("Full") == 1 && MainConsoleContext().Show() != nullptr;
            if (made) {
                showfile_test::FillToCapacity(*MainConsoleContext().Show());
                WriteShowFile(*MainConsoleContext().Show(), *ConsoleSetupFolders().CurrentSetupFolders);
            }
            std::vector<double> open, read, save, copy;
            for (int round = 0; made && round <= rounds; ++round) {
                auto start = Clock::now();
                MainConsoleContext().BeginShowChange();
                const bool opened = dialog.OpenShow("Full") == 1;
                dialog.FinishShowOpening();
                const double openMs = Ms(start);
                start = Clock::now();
                const bool wasRead = ReadWhole(file);
                const double readMs = Ms(start);
                MainConsoleContext().Show()->modified.store(1);
                start = Clock::now();
                const bool saved = dialog.SaveShow() == 1;
                const double saveMs = Ms(start);
                start = Clock::now();
                const bool copied = CopyAndSync(file, runtime.Folder("copy") / "Full.bvw");
                const double copyMs = Ms(start);
                if (!opened || !wasRead || !saved || !copied) {
                    std::fprintf(stderr, "bench_show_life: round %d failed\n", round);
                    status = 1;
                    break;
                }
                if (round == 0)
                    continue;
                open.push_back(openMs);
                read.push_back(readMs);
                save.push_back(saveMs);
                copy.push_back(copyMs);
            }
            if (!made)
                status = 1;
            if (status == 0) {
                const double o = Median(open), r = Median(read), s = Median(save), c = Median(copy);
                std::printf("BENCH show_open %.1f ms ratio=%.3f target=1.5\n", o, o / r);
                std::printf("BENCH show_save %.1f ms ratio=%.3f target=1.5\n", s, s / c);
                std::printf("# %zu MB show; plain read %.1f ms, cp and fsync %.1f ms; %d rounds\n",
                            static_cast<size_t>(fs::file_size(file) >> 20), r, c, rounds);
                // Auto-save armed, a change before every request.
                MainConsoleContext().AutoSave = 1;
                MainConsoleContext().AutoSaveArmed.store(1);
                int saves = 0;
                const Lateness late = TickLatenessIdleAndWork(host, seconds, [&] {
                    MainConsoleContext().Show()->modified.store(1);
                    dialog.OnConsoleCommand(CONSOLE_CMD_AUTOSAVE, 0);
                    ++saves;
                });
                const double over = std::max(0.0, late.workP99 - late.idleP99);
                std::printf("BENCH autosave_tick_late_p99 %.2f ms ratio=%.3f target=1\n", over, over / 1.0);
                std::printf("# tick lateness p99 %.2f ms idle (%zu ticks), %.2f ms during %d auto-saves (%zu ticks), "
                            "one-second slices taking turns\n",
                            late.idleP99, late.idleTicks, late.workP99, saves, late.workTicks);
            }
        }
        UnloadShowlift();
        ConsoleSetupFolders() = {};
    }
    bench::StopToolkit();
    return status;
}
