// The import of a .pac archive of 100 templates without clashes beside what the unpacking and the
// disk give anyway: the whole import (directory check, unpacking into a fresh folder, every file
// read twice, the adds) beside Panelkit's unpacking of the same archive and 100 plain reads of the
// unpacked files. Medians of several rounds, after one round that is not counted.
//
//   bench_pac_import [--rounds N]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <minizip/zip.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/PlainRead.h"
#include "console/devices/testsupport/TestTemplates.h"
#include "console/records/ShowObject.h"
#include "console/views/devicetemplates/PackedTemplateImport.h"

// Both callers here take a return of 1 as success and anything else as failure.
extern "C" int EXTT_UnzipDirectoryTree(const char* archivePath, const char* destinationPath);

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Goes into the archive's id file, each template's header and the library alike, so the three
// agree.
constexpr char VERSION[] = "4.3.5.1";
constexpr int FILES = 100;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The chain stops at the first call that fails. A zeroed zip_fileinfo gives the entry no date of
// its own.
bool AddEntry(zipFile zip, const std::string& name, const void* data, std::size_t size)
{
    zip_fileinfo info{};
    return zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK &&
           zipWriteInFileInZip(zip, data, static_cast<unsigned>(size)) == ZIP_OK && zipCloseFileInZip(zip) == ZIP_OK;
}

// Writes the id file and then the templates, all under the packed folder's name, which the plain
// reads in main look into later.
bool WriteArchive(const std::string& path)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    const std::string dir = std::string(PACKED_TEMPLATE_FOLDER) + "/";
    const std::string id = std::string(PACKED_TEMPLATE_ID_TEXT) + "\r\n" + VERSION + "\r\n";
    bool ok = AddEntry(zip, dir + PACKED_TEMPLATE_ID_FILE, id.data(), id.size());
    std::vector<uint8_t> file(DEVICE_TEMPLATE_FILE_SIZE);
    // Ends at the first entry that fails. The names run from Model 000 to Model 099, all
    // different, so no two templates clash.
    for (int i = 0; ok && i < FILES; ++i) {
        char model[32];
        std::snprintf(model, sizeof model, "Model %03d", i);
        const DeviceTemplateRecord t = TestWash("Maker", model);
        const DeviceTemplateFileHeader header = BuildDeviceTemplateFileHeader(VERSION);
        // The file image is the header with the record directly behind it; one buffer is filled
        // anew for each model.
        std::memcpy(file.data(), &header, sizeof header);
        std::memcpy(file.data() + sizeof header, &t, sizeof t);
        ok = AddEntry(zip, dir + model + ".dvt", file.data(), file.size());
    }
    // zipClose stands first so that the archive is closed even after a failed entry.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "bench_pac_import: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::IntOption(argc, argv, "--rounds", 7, 1);
    // The process number keeps two runs at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("bench-pac-" + std::to_string(getpid()));
    fs::create_directories(root / "tmp");
    const std::string archive = (root / "t.pac").string();
    if (!WriteArchive(archive))
        return Fail("the archive cannot be written");
    ShowTableAreas areas{};
    if (!AllocateShowTableAreas(areas))
        return Fail("the table areas cannot be mapped");
    DeviceTemplateLibrary library;
    InitDeviceTemplateLibrary(library, areas.deviceTemplates, root.string().c_str(), VERSION);
    static DeviceTemplateRecord working;
    // The import gets the same unpacking function that the baseline calls, so the ratio shows what
    // the import adds to it.
    const auto unpack = [](const std::string& from, const std::string& to) {
        return EXTT_UnzipDirectoryTree(from.c_str(), to.c_str()) == 1;
    };
    // The archive has no clashes to ask about, so any question is simply refused.
    const auto noPrompt = [](const char*, const char*, char*, std::size_t) { return false; };
    std::vector<double> imports, baselines;
    // Round -1 is the one not counted; it unpacks into plain-0.
    for (int round = -1; round < rounds; ++round) {
        // Forgets the templates of the round before, so the same 100 names can be added again
        // without a clash.
        library.templateCount = 0;
        auto start = Clock::now();
        const int added = ImportPackedTemplates(library, archive, (root / "tmp").string(), working, noPrompt, unpack);
        const double import = Seconds(start);
        // An import that added fewer templates would have done less work, and its time could not
        // be compared.
        if (added != FILES)
            return Fail("the import did not add every template");

        const fs::path plain = root / ("plain-" + std::to_string(round + 1));
        fs::create_directories(plain);
        // The clock starts after the folder is made and is read before it is removed, so neither
        // is part of the baseline.
        start = Clock::now();
        if (EXTT_UnzipDirectoryTree(archive.c_str(), plain.string().c_str()) != 1)
            return Fail("the plain unpacking failed");
        for (const auto& entry : fs::directory_iterator(plain / PACKED_TEMPLATE_FOLDER))
            if (IsDeviceTemplateFileName(entry.path().filename().string()) &&
                !bench::PlainRead(entry.path().string(), DEVICE_TEMPLATE_FILE_SIZE))
                return Fail("a plain read failed");
        const double baseline = Seconds(start);
        fs::remove_all(plain);
        if (round >= 0) {
            imports.push_back(import);
            baselines.push_back(baseline);
        }
    }
    // Freed only after the last round, since the library keeps its templates in these areas.
    FreeShowTableAreas(areas);
    fs::remove_all(root);
    const double import = bench::Median(imports), baseline = bench::Median(baselines);
    std::printf("# %d templates, %d rounds: import %.1f ms, unpacking and plain reads %.1f ms\n", FILES, rounds,
                import * 1e3, baseline * 1e3);
    // The ratio is import time over baseline time: 30 ms against 20 ms gives 1.50.
    std::printf("BENCH pac_import %.1f ms ratio=%.2f target=2\n", import * 1e3, import / baseline);
    return 0;
}
