// Extraction of a 100 MB archive of mixed files (incompressible media, cue text, empty padding, in
// nested folders, about 170 MB unpacked) through the tools' ZIP layer, beside Info-ZIP unzip of the same archive into
// the same kind of folder. The archive is made by Info-ZIP zip in a temporary folder at run time.
// Medians of several rounds after one round that is not counted; the ratio is layer / unzip.
//
//   bench_zip_extract [--dir FOLDER] [--rounds N]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/common/Figures.h"
#include "platform/TextCodec.h"
#include "toolshared/ZipExtract.h"

// Passed to posix_spawn so that the child programs inherit this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using bench::Median;

// Runs a program to its end and returns its exit code, or -1 when it could not be started or was
// ended by a signal. posix_spawn does not search PATH, so the first argument must be a full path.
int Run(const std::vector<std::string>& args, const std::string& folder = {})
{
    std::vector<std::string> full = args;
    // The shell takes the word after the script as $0, here the folder, and the rest as $@, the
    // command. Quoting keeps spaces intact, && stops the command from running in the wrong folder,
    // and exec gives the command the shell's process, so the status waited for is its own.
    if (!folder.empty())
        full = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder};
    if (!folder.empty())
        full.insert(full.end(), args.begin(), args.end());
    // These pointers lead into the strings of full, which must not change from here until the
    // spawn; the list has to end with a null.
    std::vector<char*> argv;
    for (std::string& a : full)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Files until the archive will hold about 100 MB: three in five random bytes (stored nearly as
// they are), one cue text, one zeros (both shrink to almost nothing).
void MakeMixedFiles(const std::string& root)
{
    // The fixed seed gives the same files in every run.
    std::mt19937_64 random(20261218);
    const std::string cueLine = "CUE 12.5 UP 3 DOWN 5 CHAN 1@FL 2@50 3@75 TEXT \"Acte II, sc\xE8ne 3\"\n";
    std::vector<char> buffer;
    uint64_t packed = 0;
    for (int i = 0; packed < 100'000'000ULL; ++i) {
        // 4 and 7 have no common factor, so files spread over 28 folders: file 9 goes to
        // act1/scene2.
        const std::string folder = root + "/act" + std::to_string(i % 4) + "/scene" + std::to_string(i % 7);
        fs::create_directories(folder);
        // From 64 KiB to just under 1,600 KiB.
        const std::size_t size = 64 * 1024 + random() % (1536 * 1024);
        buffer.resize(size);
        switch (i % 5) {
        case 3:
            for (std::size_t k = 0; k < size; ++k)
                buffer[k] = cueLine[k % cueLine.size()];
            break;
        case 4:
            std::fill(buffer.begin(), buffer.end(), 0);
            break;
        default:
            // Fills whole 8-byte words; up to 7 bytes at the end keep what the buffer held.
            for (std::size_t k = 0; k + 8 <= size; k += 8) {
                const uint64_t v = random();
                std::memcpy(&buffer[k], &v, 8);
            }
            // Only random files count towards the 100 MB, since the others add next to nothing to
            // the archive.
            packed += size;
            break;
        }
        std::ofstream(folder + "/file" + std::to_string(i) + ".bin", std::ios::binary).write(buffer.data(), size);
    }
}

// The first result other than 0 skips all remaining steps, yet an opened handle is still closed. A
// failing close also makes the extraction fail.
bool ExtractWithLayer(const std::vector<uint8_t>& archive, const std::string& base)
{
    ZipExtractHandle* handle = OpenZipFromMemory(archive.data(), archive.size());
    if (!handle)
        return false;
    ZipItemInfo info{};
    // With index -1 the call describes the archive as a whole, and info.index then holds the
    // number of items.
    uint32_t result = ReadZipItemInfo(handle, -1, &info);
    const int count = info.index;
    if (result == 0)
        result = SetZipExtractFolder(handle, platform::Utf8ToUtf16(base).c_str());
    for (int i = 0; i < count && result == 0; ++i) {
        result = ReadZipItemInfo(handle, i, &info);
        if (result == 0)
            result = ExtractZipItemToFile(handle, i, info.name);
    }
    const uint32_t closed = CloseZipArchive(handle);
    return result == 0 && closed == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string parent = fs::temp_directory_path().string();
    int rounds = 5;
    // Options are read in pairs, so a last word without a value is ignored. A --rounds value that
    // is no number becomes 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0)
            parent = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // mkdtemp replaces the six X in place, so it needs a writable string.
    std::string templ = parent + "/brevantor-bench-zip-XXXXXX";
    if (!mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = templ;
    // Removes the work folder on every later return from main, the failing ones included.
    struct Cleanup {
        std::string path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{work};

    MakeMixedFiles(work + "/in");
    const std::string archivePath = work + "/mixed.zip";
    // Zipping "." from inside the folder stores relative names such as act0/scene0/file0.bin, and
    // the archive lies outside it so that it cannot take itself in.
    if (Run({"/usr/bin/zip", "-qr", archivePath, "."}, work + "/in") != 0) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }
    fs::remove_all(work + "/in");
    std::ifstream in(archivePath, std::ios::binary);
    const std::vector<uint8_t> archive((std::istreambuf_iterator<char>(in)), {});

    std::vector<double> layer, unzip;
    // Round 0 is the uncounted one, so 5 rounds make 6 passes.
    for (int round = 0; round <= rounds; ++round) {
        // Old output is deleted before either clock starts, so deletion is not timed and both
        // sides create new files instead of overwriting.
        fs::remove_all(work + "/a");
        fs::remove_all(work + "/b");
        auto start = Clock::now();
        if (!ExtractWithLayer(archive, work + "/a")) {
            std::fprintf(stderr, "layer extraction failed\n");
            return 1;
        }
        const double layerMs = Milliseconds(start);
        start = Clock::now();
        // The time includes starting the process and waiting for it.
        if (Run({"/usr/bin/unzip", "-qo", archivePath, "-d", work + "/b"}) != 0) {
            std::fprintf(stderr, "unzip failed\n");
            return 1;
        }
        const double unzipMs = Milliseconds(start);
        if (round > 0) {
            layer.push_back(layerMs);
            unzip.push_back(unzipMs);
        }
    }
    const double layerMedian = Median(layer);
    const double unzipMedian = Median(unzip);
    std::printf("BENCH zip_extract %.0f ms ratio=%.2f target=1.2\n", layerMedian, layerMedian / unzipMedian);
    // Flushed so that the figure comes before the stderr note when both streams go to the same
    // place.
    std::fflush(stdout);
    std::fprintf(stderr, "# unzip of the same %.1f MB archive: %.0f ms\n", archive.size() / 1e6, unzipMedian);
    return 0;
}
