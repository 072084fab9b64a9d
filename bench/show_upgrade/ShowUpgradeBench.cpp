// The show upgrade at full capacity (4096 cues, 65 virtual sequences, every other table full)
// beside what the disk gives anyway: each stage against a cp of its input file followed by an
// fsync; stage 4's peak resident memory against the sum of the capacities it is designed to hold;
// and the import of a late old show folder against cp -r and sync of that folder. Medians of
// several rounds.
//
//   bench_show_upgrade [--dir FOLDER] [--rounds N]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/Figures.h"
#include "Showlift/ShowUpgrade.h"
#include "Showlift/ShowUpgradeTestSupport.h"

// Times six conversion stages and a folder import, and prints for each a figure with its ratio to
// a plain copy of the same input. Main builds a scratch user tree, writes a generated show into it
// and runs the stages in order, restoring the input bytes between the stage and the copy. After
// stage 4 the program starts its own executable twice more, because a peak memory figure covers
// the whole life of a process. Those children enter through the same main, print one number and
// exit. The import rounds follow in the same tree, which is removed at the end.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace upgrade_test;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using bench::Median;

// The pointers in argv borrow from args, which outlives the call, and the closing null ends the
// list. The program is looked up on PATH and inherits this process's environment. A failed launch,
// a death by signal and a nonzero exit code all give false.
bool Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Given a file name, sync flushes that file rather than the whole system. The measured time
// includes starting two processes.
bool CopyAndSync(const std::string& from, const std::string& to)
{
    return Run({"cp", from, to}) && Run({"sync", to});
}

Counts FullCounts()
{
    return {{"Cues", 4096},         {"Groups", 512},     {"Effects", 256},      {"SubMasters", 512},
            {"ChannelTimes", 4096}, {"VirtualSeqs", 65}, {"RGBData", 128},      {"AutoOnlyCues", 4096},
            {"OSCMessages", 512},   {"DmxDevices", 0},   {"DevicePalettes", 0}, {"DeviceCues", 1}};
}

// Stages count from 1, so the argument must lie in 1 to 6. Stages 3 and 4 both start from
// LAYOUT_2041.
FileLayoutId InputOf(int stage)
{
    constexpr FileLayoutId inputs[] = {LAYOUT_2029, LAYOUT_2035, LAYOUT_2041, LAYOUT_2041, LAYOUT_2045, LAYOUT_3051};
    return inputs[stage - 1];
}

using StageFn = int (*)(const SetupFoldersNVX&, std::string_view);
// Indexed by stage - 1 like the table in InputOf, so the two must keep the same order and length.
constexpr StageFn STAGES[] = {showlift::ConvertShowStage1, showlift::ConvertShowStage2, showlift::ConvertShowStage3,
                              showlift::ConvertShowStage4, showlift::ConvertShowStage5, showlift::ConvertShowStage6};

// The subfolders must match those main creates under the same root. A path too long for its field
// is cut short by snprintf.
SetupFoldersNVX FoldersOf(const std::string& main)
{
    SetupFoldersNVX folders{};
    std::snprintf(folders.showsFolder, sizeof folders.showsFolder, "%s/Shows", main.c_str());
    std::snprintf(folders.autoSaveFolder, sizeof folders.autoSaveFolder, "%s/System/AutoSave", main.c_str());
    std::snprintf(folders.genericFolder, sizeof folders.genericFolder, "%s/System/Generic", main.c_str());
    std::snprintf(folders.lastBackupFolder, sizeof folders.lastBackupFolder, "%s/System/LastBackup", main.c_str());
    return folders;
}

// The peak resident set of this process, in bytes.
double PeakResident()
{
    std::ifstream status("/proc/self/status");
    // The value follows the six characters of the label and is in kB: "VmHWM:   2048 kB" gives
    // 2048 * 1024 = 2,097,152 bytes. atof skips the blanks and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) * 1024.0;
    return 0;
}

// Run as a child: stage 4 alone (or nothing) in a fresh process, reporting its peak.
int ChildMain(const std::string& what, const std::string& main)
{
    // The child is a new process and does not inherit what main stored here, so the version is set
    // again.
    std::memcpy(Showlift().versionText, "4.3.5.1", 7);
    if (what == "--stage4" && !showlift::ConvertShowStage4(FoldersOf(main), "Full"))
        return 1;
    std::printf("%.0f\n", PeakResident());
    return 0;
}

// The child's standard output is the whole interface: one byte count in decimal, as ChildMain
// prints it.
double ChildPeak(const char* self, const std::string& what, const std::string& main)
{
    const std::string out = platform::test::RunCapturing({self, what, main}).out;
    return std::atof(out.c_str());
}

int Fail(const char* what)
{
    std::fprintf(stderr, "bench_show_upgrade: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the option loop, which skips unknown names: a child would otherwise run the
    // whole benchmark and start children of its own.
    if (argc == 3 && (std::strcmp(argv[1], "--stage4") == 0 || std::strcmp(argv[1], "--idle") == 0))
        return ChildMain(argv[1], argv[2]);
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    int rounds = 3;
    // Options are read as name and value pairs, so a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0)
            base = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    std::string root = base + "/bench-upgrade-XXXXXX";
    // mkdtemp replaces the X characters inside root itself, so paths must be built from root after
    // this call.
    if (!mkdtemp(root.data()))
        return Fail("cannot make the bench folder");
    const std::string main = root + "/user";
    for (const char* sub : {"/Shows", "/System/AutoSave", "/System/Generic", "/System/LastBackup"})
        fs::create_directories(main + sub);
    std::memcpy(Showlift().versionText, "4.3.5.1", 7);
    const SetupFoldersNVX folders = FoldersOf(main);
    const std::string show = main + "/Shows/Full.bvw";
    const std::string copy = root + "/Copy.bvw";

    ShowSpec spec;
    spec.name = "Full";
    spec.counts = FullCounts();
    for (int stage = 1; stage <= 6; ++stage) {
        const std::vector<uint8_t> input = MakeShowBytes(Layout(InputOf(stage)), spec);
        std::vector<double> stages, copies;
        // Round -1 runs in full but is not recorded: with 3 rounds the stage runs four times and
        // three timings count.
        for (int round = -1; round < rounds; ++round) {
            WriteBytes(show, input.data(), input.size());
            auto start = Clock::now();
            if (STAGES[stage - 1](folders, "Full") != 1)
                return Fail("a stage failed");
            const double took = Seconds(start);
            // Puts the input back so that cp reads the same bytes the stage was given. The stage's
            // time is already taken, so this write is not in it.
            WriteBytes(show, input.data(), input.size());
            start = Clock::now();
            if (!CopyAndSync(show, copy))
                return Fail("the plain copy failed");
            if (round >= 0) {
                stages.push_back(took);
                copies.push_back(Seconds(start));
            }
        }
        const double s = Median(stages), c = Median(copies);
        std::printf("# stage %d: input %.1f MB, stage %.0f ms, cp+fsync %.0f ms\n", stage, input.size() / 1e6, s * 1e3,
                    c * 1e3);
        std::printf("BENCH upgrade_stage%d %.1f ms ratio=%.2f target=3\n", stage, s * 1e3, s / c);
        if (stage == 4) {
            WriteBytes(show, input.data(), input.size());
            // Subtracting the idle child's peak leaves out what the process needs just to start.
            // The idle child does not touch the show, so the order of the two runs does not
            // matter.
            const double peak = ChildPeak(argv[0], "--stage4", main) - ChildPeak(argv[0], "--idle", main);
            // The sum is 107,845,224 bytes, about 102.8 MiB, of which the term with 65 is
            // 79,874,600. A ratio of 1.1 is thus reached at about 113.1 MiB.
            const double designed = 372 + 1700 + 512 + 384 + 2048 + 4096.0 * 4764 + 512.0 * 1049 + 256.0 * 1236 +
                                    512.0 * 8596 + 512 + 4256 + 256 + 516 + 4096.0 * 556 + 35072 + 17408 +
                                    65.0 * 1228840 + 128.0 * 556 + 8196 + 4096.0 * 168 + 512.0 * 185;
            std::printf("BENCH upgrade_stage4_rss %.1f MiB ratio=%.2f target=1.1\n", peak / 1048576.0, peak / designed);
        }
    }

    // The import of a late folder, full of cues and sequences.
    const std::string source = root + "/Outside/Full";
    FolderSpec folderSpec;
    folderSpec.cues = 4096;
    folderSpec.groups = 512;
    folderSpec.effects = 256;
    folderSpec.subs = 512;
    folderSpec.channelTimes = 1024;
    folderSpec.sequences = 65;
    std::vector<double> imports, copies;
    for (int round = -1; round < rounds; ++round) {
        // Clears the source and the results of the previous round, so each import starts from the
        // same state.
        fs::remove_all(root + "/Outside");
        fs::remove_all(main + "/Shows/Full.bvw");
        fs::remove_all(main + "/System/AutoSave/Full.bak");
        MakeOldFolder(source, folderSpec);
        // Flushes the newly made folder first, so that its pending writes do not fall into the
        // timed import.
        Run({"sync"});
        auto start = Clock::now();
        if (showlift::ImportShow(folders, source) != 1)
            return Fail("the import failed");
        const double took = Seconds(start);
        // With an existing target, cp -r would place the folder inside it instead of creating it
        // under that name.
        fs::remove_all(root + "/Copied");
        start = Clock::now();
        // Without a file name, sync flushes all file systems, so other pending writes on the
        // machine count towards this figure too.
        if (!Run({"cp", "-r", source, root + "/Copied"}) || !Run({"sync"}))
            return Fail("the plain folder copy failed");
        if (round >= 0) {
            imports.push_back(took);
            copies.push_back(Seconds(start));
        }
    }
    fs::remove_all(root);
    const double i = Median(imports), c = Median(copies);
    std::printf("# import of a late folder: %.0f ms, cp -r+sync %.0f ms\n", i * 1e3, c * 1e3);
    std::printf("BENCH upgrade_import %.1f ms ratio=%.2f target=4\n", i * 1e3, i / c);
    return 0;
}
