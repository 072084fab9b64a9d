// Builds the install folder's system files from the folders beside this program's source: the
// archives ApplData.bin (with the default ProgramSetup.bin, DMXinit.bin, an ArtNetInit.bin not configured and an
// sACNInit.bin not enabled), Generic.bin (with the empty
// "[Generic]" show) and WebRed.bin, made by Info-ZIP zip, and the icon library QZRSRC.dll that
// every Desktop.ini names, an icon file of our own with one picture per folder icon index.
//
//   showlift_system_files SOURCE_FOLDER OUTPUT_FOLDER VERSION
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/core/DmxInitFile.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowObject.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/SetupFolders.h"
#include "toolshared/InterfaceSettings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool RunZip(const std::string& folder, const std::string& archive)
{
    // Run in the folder so that the stored names are relative to it; the archive's path is made
    // absolute first, since the folder change would otherwise move it.
    std::error_code error;
    const std::string target = fs::absolute(archive, error).string();
    if (error)
        return false;
    std::vector<std::string> args = {"/usr/bin/zip", "-qrX", target, "."};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    pid_t pid = 0;
    const bool started = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0 &&
                         posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteFile(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

ProgramSetup2035 DefaultProgramSetup()
{
    ProgramSetup2035 setup{};
    setup.autoSave = 1;
    setup.startAction = START_ACTION_NOTHING;
    setup.sound = SOUND_ON | 40;
    setup.quitSaveShow = 1;
    setup.promptDeleteCue = 1;
    setup.promptSaveShow = 1;
    setup.channelEditorSpeed = SPIN_SPEED_MEDIUM;
    setup.outputsViewSpeed = SPIN_SPEED_MEDIUM;
    setup.effectSubmasterSpeed = SPIN_SPEED_MEDIUM;
    return setup;
}

bool WriteGenericShow(const std::string& folder, const char* version)
{
    ShowTableAreas areas{};
    if (!AllocateShowTableAreas(areas))
        return false;
    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    CreateEmptyShow(*show, areas, nullptr, version);
    PatchOneToOne(*show);
    SetupFoldersNVX folders{};
    std::strncpy(folders.showsFolder, folder.c_str(), sizeof folders.showsFolder - 1);
    const bool written = WriteNewShowFile(*show, folders, "[Generic]") == 1;
    DetachShowTables(*show);
    FreeShowTableAreas(areas);
    return written;
}

// An icon file of sixteen 16 x 16 pictures, index i a square of its own colour on a frame.
std::vector<uint8_t> IconLibrary()
{
    constexpr int COUNT = 16, SIDE = 16;
    constexpr uint32_t IMAGE_BYTES = 40 + SIDE * SIDE * 4 + SIDE * 4;  // header, pixels, mask rows of 4 bytes
    std::vector<uint8_t> out;
    const auto put16 = [&](uint16_t v) { out.push_back(v & 0xFF), out.push_back(v >> 8); };
    const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(0), put16(1), put16(COUNT);
    for (int i = 0; i < COUNT; ++i) {
        out.push_back(SIDE), out.push_back(SIDE), out.push_back(0), out.push_back(0);
        put16(1), put16(32), put32(IMAGE_BYTES), put32(6 + 16 * COUNT + i * IMAGE_BYTES);
    }
    for (int i = 0; i < COUNT; ++i) {
        put32(40), put32(SIDE), put32(SIDE * 2), put16(1), put16(32), put32(0), put32(SIDE * SIDE * 4);
        put32(0), put32(0), put32(0), put32(0);
        const uint8_t r = static_cast<uint8_t>(60 + (i * 53) % 196), g = static_cast<uint8_t>(60 + (i * 97) % 196),
                      b = static_cast<uint8_t>(60 + (i * 151) % 196);
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x) {
                const bool frame = x == 0 || y == 0 || x == SIDE - 1 || y == SIDE - 1;
                out.push_back(frame ? 40 : b), out.push_back(frame ? 40 : g), out.push_back(frame ? 40 : r);
                out.push_back(255);
            }
        out.insert(out.end(), SIDE * 4, 0);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: showlift_system_files SOURCE_FOLDER OUTPUT_FOLDER VERSION\n");
        return 2;
    }
    const std::string source = argv[1], output = argv[2];
    const std::string staging = output + "/staging";
    std::error_code error;
    fs::remove_all(staging, error);
    fs::create_directories(staging, error);
    for (const char* part : {"ApplData", "Generic", "WebRed"}) {
        fs::copy(source + "/" + part, staging + "/" + part, fs::copy_options::recursive, error);
        if (error) {
            std::fprintf(stderr, "cannot copy %s: %s\n", part, error.message().c_str());
            return 1;
        }
    }
    const ProgramSetup2035 setup = DefaultProgramSetup();
    const auto dmxInit = DefaultDmxInitRecords();
    // Art-Net not configured: with nothing else present the detection finds the virtual interface.
    ArtNetInitRecord artNet = NewArtNetInitRecord();
    artNet.mode = ARTNET_MODE_NOT_CONFIGURED;
    std::string artNetError;
    if (!WriteArtNetInitFile(staging + "/ApplData/" + ARTNET_INIT_FILE_NAME, artNet, artNetError)) {
        std::fprintf(stderr, "%s\n", artNetError.c_str());
        return 1;
    }
    // sACN not in use until the sACN configurator enables it; the file is there for the readers and
    // the quit's backup copy.
    std::string sacnError;
    if (!WriteSacnInitFile(staging + "/ApplData/" + SACN_INIT_FILE_NAME, NewSacnInitRecord(), sacnError)) {
        std::fprintf(stderr, "%s\n", sacnError.c_str());
        return 1;
    }
    if (!WriteFile(staging + "/ApplData/ProgramSetup.bin", &setup, sizeof setup) ||
        !WriteFile(staging + "/ApplData/" + DMX_INIT_FILE_NAME, dmxInit.data(), DMX_INIT_FILE_SIZE) ||
        !WriteGenericShow(staging + "/Generic", argv[3])) {
        std::fprintf(stderr, "cannot write the default settings or the generic show\n");
        return 1;
    }
    for (const char* part : {"ApplData", "Generic", "WebRed"}) {
        const std::string archive = output + "/" + part + ".bin";
        fs::remove(archive, error);
        if (!RunZip(staging + "/" + part, archive)) {
            std::fprintf(stderr, "zip of %s failed\n", part);
            return 1;
        }
    }
    const std::vector<uint8_t> icons = IconLibrary();
    if (!WriteFile(output + "/QZRSRC.dll", icons.data(), icons.size()))
        return 1;
    fs::remove_all(staging, error);
    return 0;
}
