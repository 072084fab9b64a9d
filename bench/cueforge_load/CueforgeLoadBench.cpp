// Loading libCueforge.so and taking one template body per code of the three dialects (with its
// size), then unloading it, beside loading and unloading an empty library built for the bench. The
// templates are data of the library: no more than a lookup may follow the load. Medians of rounds of
// 200 loads; the ratio is Cueforge / empty library.
//
//   bench_cueforge_load [--rounds N]
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cuetext/Cueforge.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int LOADS = 200;

std::string LibraryFolder(const char* argv0)
{
    std::string self = argv0;
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/../lib";
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Microseconds per load of the library, with work done while it is loaded.
template <class Work> double LoadRound(const std::string& path, Work work)
{
    const auto start = Clock::now();
    for (int i = 0; i < LOADS; ++i) {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "bench_cueforge_load: %s\n", dlerror());
            std::exit(1);
        }
        work(module);
        dlclose(module);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / LOADS;
}

volatile long g_sink = 0;

void TakeEveryBody(void* module)
{
    for (int dialect = 0; dialect < 3; ++dialect) {
        const auto size = reinterpret_cast<int (*)(int)>(dlsym(module, CueforgeOrdinals[dialect * 2].name));
        const auto body = reinterpret_cast<const char* (*)(int)>(dlsym(module, CueforgeOrdinals[dialect * 2 + 1].name));
        for (int section = 1; section <= 16; ++section) {
            const int code = dialect * 100 + section;
            const char* text = body(code);
            g_sink = g_sink + size(code) + (text ? text[0] : 0);
        }
    }
}

void TakeTheExport(void* module)
{
    g_sink = g_sink + reinterpret_cast<int (*)()>(dlsym(module, "BenchEmptyLibrary"))();
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 15;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(3, std::atoi(argv[i + 1]));
    const std::string folder = LibraryFolder(argv[0]);
    const std::string cueforge = folder + "/libCueforge.so";
    const std::string empty = folder + "/libbench_empty_library.so";
    LoadRound(cueforge, TakeEveryBody);  // not counted: the files reach the page cache
    LoadRound(empty, TakeTheExport);
    std::vector<double> withTemplates, bare;
    for (int r = 0; r < rounds; ++r) {
        withTemplates.push_back(LoadRound(cueforge, TakeEveryBody));
        bare.push_back(LoadRound(empty, TakeTheExport));
    }
    const double a = Median(withTemplates), b = Median(bare);
    std::printf("BENCH cueforge_load %.1f us ratio=%.2f target=1.5\n", a, a / b);
    return 0;
}
