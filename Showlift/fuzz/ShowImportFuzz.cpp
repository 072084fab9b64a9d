// Fuzz target of the show import: the input becomes an old show folder (a list of its files) or a
// show file outside the user tree, which is imported and upgraded as far as it goes. The source
// must come out byte for byte as it went in. Everything lives in one private scratch folder, its
// own settings store included, removed when the process ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Showlift/ShowUpgrade.h"
#include "Showlift/fuzz/ShowImportFuzz.h"
#include "platform/RegistryStore.h"
#include "platform/RuntimeFolder.h"

namespace {

using showlift_fuzz::FOLDER_FILES;

// The process's private folder with its own settings store, made at the first input. Each input
// works in it and empties it at its end, and its paths never change: an environment value set anew
// for every input would stay allocated for good (the C library keeps every value it was given),
// memory that libFuzzer's leak check would count against each input.
const std::string& ProcessFolder()
{
    static const std::string root = [] {
        std::string templ =
            std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/showlift-fuzz-XXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        setenv("BREVANTOR_USER_REG", (templ + "/user.reg").c_str(), 1);
        setenv("BREVANTOR_MACHINE_REG", (templ + "/machine.reg").c_str(), 1);
        return templ;
    }();
    static const bool removedAtExit = std::atexit([] { rmdir(ProcessFolder().c_str()); }) == 0;
    (void)removedAtExit;
    return root;
}

// One input's files and settings, all gone when the input is done: libFuzzer ends its process
// without running destructors, and nothing of one input may reach the next.
struct Scratch {
    const std::string& root = ProcessFolder();
    Scratch()
    {
        platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser,
                                           "Software\\Kelmarin\\Brevantor\\CurrentVersion");
        platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser,
                                            "Software\\Kelmarin\\Brevantor\\CurrentVersion", "UserMainFolder",
                                            platform::RegValue::FromString(root + "/user"));
        std::memcpy(Showlift().versionText, "4.3.5.1", 7);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { platform::ClearFolderNoFollow(root); }
};

void Write(const std::string& path, const uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<char> Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    Scratch scratch;
    const std::string user = scratch.root + "/user";
    const std::string source = scratch.root + "/source";
    for (const char* sub : {"", "/Shows", "/System", "/System/AutoSave", "/System/Generic", "/System/LastBackup"})
        mkdir((user + sub).c_str(), 0755);
    mkdir(source.c_str(), 0755);
    SetupFoldersNVX folders{};
    std::memcpy(folders.showsFolder, (user + "/Shows").c_str(), user.size() + 6);
    std::memcpy(folders.autoSaveFolder, (user + "/System/AutoSave").c_str(), user.size() + 16);
    std::memcpy(folders.genericFolder, (user + "/System/Generic").c_str(), user.size() + 15);
    std::memcpy(folders.lastBackupFolder, (user + "/System/LastBackup").c_str(), user.size() + 18);

    // Every source file and what it held.
    std::vector<std::pair<std::string, std::vector<char>>> written;
    std::string showPath;
    if (data[0] & 1) {
        const std::string folder = source + "/Gala";
        mkdir(folder.c_str(), 0755);
        // A file named twice holds its last bytes.
        for (const showlift_fuzz::FolderFile& file : showlift_fuzz::SplitFolder(data + 1, size - 1))
            Write(folder + "/" + FOLDER_FILES[file.index], file.data, file.size);
        for (const char* name : FOLDER_FILES)
            if (access((folder + "/" + name).c_str(), F_OK) == 0)
                written.emplace_back(folder + "/" + name, Read(folder + "/" + name));
        showPath = folder;
    } else {
        Write(source + "/Gala.bvw", data + 1, size - 1);
        written.emplace_back(source + "/Gala.bvw", Read(source + "/Gala.bvw"));
        showPath = source + "/Gala";
    }
    showlift::ImportShow(folders, showPath);
    for (const auto& [path, bytes] : written)
        if (Read(path) != bytes)
            std::abort();  // the import changed its source
    return 0;
}
