// Backup and restore of a 500 MB user folder (incompressible media, already packed archives, cue
// texts, in nested folders) through the library's folder archives, beside Info-ZIP `zip -r -8` of
// the same folder and `unzip` of the same archive in the same run. The folder is made in a
// temporary folder at run time and removed at the end. Ratios are ours / Info-ZIP.
//
//   bench_folder_archive [--dir FOLDER] [--megabytes N]
#include "syslib/Panelkit.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a program and waits for its end, giving its exit code, or -1 when it could not be spawned
// or was ended by a signal. The first argument must be a path, as posix_spawn does not search
// PATH. The list is taken by value because argv needs writable pointers, which stay valid until
// the call returns.
int Run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// About megabytes MB: 60 % media (random), 10 % packed archives (random, stored), 30 % cue texts.
void MakeUserFolder(const fs::path& root, std::size_t megabytes)
{
    // The fixed seed gives the same bytes on each run. The lambda shares this one generator by
    // reference, so successive files get different content.
    std::mt19937_64 random(42);
    auto noise = [&](std::size_t n) {
        std::string s(n, '\0');
        // Only whole groups of 8 bytes are filled; a length that is not a multiple of 8 would keep
        // up to 7 zero bytes at its end. The sizes used here, 8 MB and 4 MB, divide evenly.
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            const uint64_t v = random();
            std::memcpy(&s[i], &v, 8);
        }
        return s;
    };
    const std::size_t mb = 1 << 20;
    // Whole-number division rounds down twice: 500 MB gives 300 MB of media, which makes 37 files
    // of 8 MB, or 296 MB. Below 14 MB in total there is no media file at all.
    const std::size_t media = megabytes * 6 / 10;
    for (std::size_t i = 0; i < media / 8; ++i)
        WriteBytes(root / "Media" / ("clip" + std::to_string(i) + ".wav"), noise(8 * mb));
    const std::size_t packed = megabytes / 10;
    for (std::size_t i = 0; i < packed / 4; ++i)
        WriteBytes(root / "Library" / ("pack" + std::to_string(i) + ".zip"), noise(4 * mb));
    std::string cueText;
    for (int cue = 1; cueText.size() < 200 * 1024; ++cue)
        cueText += "CUE " + std::to_string(cue) + " FADE 3.5 DELAY 0 CHAN 1-48 @ " + std::to_string(cue % 100) + "\n";
    // Multiplying before the last division keeps the precision: for 500 MB, 150 MB divided by a
    // text of about 200 KB gives some 767 files. They all hold the same text and are spread over
    // twelve season folders.
    const std::size_t texts = megabytes * 3 / 10 * mb / cueText.size();
    for (std::size_t i = 0; i < texts; ++i)
        WriteBytes(root / "Shows" / ("Season" + std::to_string(i % 12)) / ("show" + std::to_string(i) + ".bvw"),
                   cueText);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string base = fs::temp_directory_path().string();
    std::size_t megabytes = 500;
    // Options are read in pairs of name and value, so a last argument without a partner is
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0)
            base = argv[i + 1];
        else if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = std::strtoul(argv[i + 1], nullptr, 10);
    }
    // mkdtemp writes the chosen letters over the X's in this string, which therefore holds the
    // real folder name afterwards.
    std::string pattern = base + "/bench-archive-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path scratch = pattern;
    const fs::path folder = scratch / "UserFiles";
    MakeUserFolder(folder, megabytes);
    const std::string ours = (scratch / "ours.bvb").string();
    const std::string theirs = (scratch / "theirs.zip").string();

    // A failed step is only noted here; the later steps still run, and the result is judged after
    // the scratch folder has been removed.
    int status = 0;
    auto start = Clock::now();
    if (QZSYS_BackupFolder(ours.c_str(), folder.c_str()) != 1)
        status = 1;
    const double backup = Seconds(start);
    start = Clock::now();
    // The shell receives the two paths as $0 and $1, so spaces in them need no escaping. Changing
    // folder first makes the stored names begin with UserFiles, and exec lets zip replace the
    // shell, so the exit code is zip's own.
    if (Run({"/bin/sh", "-c", "cd \"$0\" && exec zip -q -r -8 \"$1\" UserFiles", scratch.string(), theirs}) != 0)
        status = 1;
    const double zip = Seconds(start);

    start = Clock::now();
    if (QZSYS_RestoreFolder(ours.c_str(), (scratch / "restored-ours").c_str()) != 1)
        status = 1;
    const double restore = Seconds(start);
    start = Clock::now();
    // The -o option overwrites without asking, so unzip cannot stop at a question during the
    // timing.
    if (Run({"/usr/bin/unzip", "-q", "-o", ours, "-d", (scratch / "restored-unzip").string()}) != 0)
        status = 1;
    const double unzip = Seconds(start);

    std::error_code ec;
    // The error_code form does not throw on a failed removal, so the figures are still printed.
    fs::remove_all(scratch, ec);
    if (status != 0) {
        std::fprintf(stderr, "bench_folder_archive: a run failed\n");
        return 1;
    }
    std::printf("BENCH archive_backup %.2f s ratio=%.2f target=1.2\n", backup, backup / zip);
    std::printf("BENCH archive_restore %.2f s ratio=%.2f target=1.2\n", restore, restore / unzip);
    return 0;
}
