// The device template library at full capacity (768 templates, about 120 MB) beside what the disk,
// the page cache and the memory give anyway: the load beside a plain read of the same file into
// memory mapped afresh; the write beside a plain write of the same bytes with an fsync; the sort of
// a library in reversed order beside one copy of the whole block. Medians of several rounds, after
// one round that is not counted.
//
//   bench_template_library [--dir FOLDER] [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/PlainRead.h"
#include "console/records/ShowObject.h"
#include "console/devices/DeviceTemplates.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The whole array at full capacity, whatever templateCount says. The cast comes first so that the
// product is computed in size_t.
constexpr std::size_t BLOCK_BYTES = static_cast<std::size_t>(MAX_DEVICE_TEMPLATES) * sizeof(DeviceTemplateRecord);

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using bench::Median;

using bench::PlainRead;

// The same bytes written into a new file of the same folder and synced.
bool PlainWrite(const std::string& path, const void* header, const void* data, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The header is short, so anything but a complete write of it counts as a failure. The large
    // block below is written in a loop instead.
    bool ok = write(fd, header, DEVICE_LIBRARY_HEADER_SIZE) == DEVICE_LIBRARY_HEADER_SIZE;
    std::size_t put = 0;
    while (ok && put < size) {
        // write may take fewer bytes than asked for, so each pass goes on from what has been put
        // so far. A result of 0 or -1 ends the loop with ok false.
        const ssize_t n = write(fd, static_cast<const char*>(data) + put, size - put);
        ok = n > 0;
        put += ok ? static_cast<std::size_t>(n) : 0;
    }
    // Without the fsync the time would mostly be that of a copy into the page cache, not of the
    // disk.
    ok = ok && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is closed even when a write has
    // failed.
    return close(fd) == 0 && ok;
}

// Template i of the reversed library: names that sort in the opposite order of i, and a
// parameter list of a real spot.
void FillTemplate(DeviceTemplateRecord& t, int i)
{
    // Clearing the record gives the unset fields a known value and supplies the closing zero that
    // strncpy below may not write.
    std::memset(&t, 0, sizeof t);
    // Both names fall as i rises. Template 0 gets Maker 047 and Model 0767, template 767 gets
    // Maker 000 and Model 0000, with 16 models to each maker.
    std::snprintf(t.manufacturer, sizeof t.manufacturer, "Maker %03d", (MAX_DEVICE_TEMPLATES - 1 - i) / 16);
    std::snprintf(t.model, sizeof t.model, "Model %04d", MAX_DEVICE_TEMPLATES - 1 - i);
    t.parameterCount = 24;
    for (int p = 0; p < t.parameterCount; ++p) {
        DeviceParameterRecord& parameter = t.parameters[p];
        // The 24 parameters take kinds 55 to 78. Each is also an index into ParameterKindTable, so
        // a higher parameterCount needs a table that reaches further.
        parameter.kind = static_cast<uint8_t>(55 + p);
        std::strncpy(parameter.name, ParameterKindTable[parameter.kind].name, sizeof parameter.name - 1);
        parameter.flags = ParameterKindTable[parameter.kind].defaultFlags;
        parameter.maxValue = 255;
        parameter.subFunctionCount = 12;
        for (int k = 0; k < 12; ++k) {
            // The values run from 0 to 11 * 20 = 220 and so fit a byte; from 13 * 20 = 260 on they
            // would wrap.
            parameter.subFunctionValues[k] = static_cast<uint8_t>(k * 20);
            std::snprintf(parameter.subFunctionNames[k], sizeof parameter.subFunctionNames[k], "Function %d", k);
        }
    }
}

int Fail(const char* what)
{
    std::fprintf(stderr, "bench_template_library: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string base = fs::temp_directory_path().string();
    int rounds = 5;
    // Options are read in pairs of name and value. A last name without a value is ignored, and an
    // unknown name is skipped together with the argument after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dir") == 0)
            base = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    const fs::path root = fs::path(base) / ("bench-templates-" + std::to_string(getpid()));
    fs::create_directories(root);

    ShowTableAreas areas{};
    if (!AllocateShowTableAreas(areas))
        return Fail("the table areas cannot be mapped");
    // An anonymous mapping gets its pages when they are first written. That happens in the
    // uncounted round, so the counted copies do not pay for it.
    auto* copyTarget =
        static_cast<uint8_t*>(mmap(nullptr, BLOCK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (copyTarget == MAP_FAILED)
        return Fail("the copy block cannot be mapped");

    DeviceTemplateLibrary library;
    InitDeviceTemplateLibrary(library, areas.deviceTemplates, root.string().c_str(), "4.3.5.1");
    std::vector<double> loads, reads, writes, plainWrites, sorts, copies;
    const std::string plainPath = (root / "Plain.bin").string();
    // Round -1 is the one that is not counted: it runs every step and check, and its times are
    // dropped at the end of the pass.
    for (int round = -1; round < rounds; ++round) {
        // The sort leaves the block in order, so the reversed library has to be built again for
        // each round.
        for (int i = 0; i < MAX_DEVICE_TEMPLATES; ++i)
            FillTemplate(library.templates[i], i);
        library.templateCount = MAX_DEVICE_TEMPLATES;

        auto start = Clock::now();
        SortDeviceTemplateLibrary(library);
        sorts.push_back(Seconds(start));
        // Model 0000 was put in the last slot, index 767, so finding it first shows that the sort
        // moved it across the whole block.
        if (std::strcmp(library.templates[0].model, "Model 0000") != 0)
            return Fail("the sort left the library out of order");

        start = Clock::now();
        std::memcpy(copyTarget, library.templates, BLOCK_BYTES);
        copies.push_back(Seconds(start));

        // This write has to come before the plain read and the load, which both work on the
        // library's own file.
        start = Clock::now();
        if (!WriteDeviceTemplateLibrary(library))
            return Fail("the write failed");
        writes.push_back(Seconds(start));

        // The plain write only needs a header of the right length, so zeros will do.
        uint8_t header[DEVICE_LIBRARY_HEADER_SIZE] = {};
        start = Clock::now();
        if (!PlainWrite(plainPath, header, library.templates, BLOCK_BYTES))
            return Fail("the plain write failed");
        plainWrites.push_back(Seconds(start));

        start = Clock::now();
        // Asks for exactly the header and the full block, the size the load has to deal with.
        if (!PlainRead(library.path, DEVICE_LIBRARY_HEADER_SIZE + BLOCK_BYTES))
            return Fail("the plain read failed");
        reads.push_back(Seconds(start));

        start = Clock::now();
        LoadDeviceTemplateLibrary(library);
        loads.push_back(Seconds(start));
        if (library.templateCount != MAX_DEVICE_TEMPLATES)
            return Fail("the load refused the library");
        if (round < 0) {
            for (auto* list : {&loads, &reads, &writes, &plainWrites, &sorts, &copies})
                list->clear();
        }
    }
    munmap(copyTarget, BLOCK_BYTES);
    FreeShowTableAreas(areas);
    fs::remove_all(root);

    // The medians are in seconds. The ratios divide them as they are, and the factor 1e3 turns
    // them into milliseconds for printing only.
    const double load = Median(loads), read = Median(reads), write = Median(writes), plain = Median(plainWrites),
                 sort = Median(sorts), copy = Median(copies);
    std::printf("# full library %.1f MB, %d rounds: load %.0f ms, read %.0f ms, write %.0f ms, write+fsync %.0f ms, "
                "sort %.0f ms, copy %.0f ms\n",
                (DEVICE_LIBRARY_HEADER_SIZE + BLOCK_BYTES) / 1e6, rounds, load * 1e3, read * 1e3, write * 1e3,
                plain * 1e3, sort * 1e3, copy * 1e3);
    std::printf("BENCH template_library_load %.1f ms ratio=%.2f target=1.2\n", load * 1e3, load / read);
    std::printf("BENCH template_library_write %.1f ms ratio=%.2f target=1.5\n", write * 1e3, write / plain);
    std::printf("BENCH template_library_sort %.1f ms ratio=%.2f target=3\n", sort * 1e3, sort / copy);
    return 0;
}
