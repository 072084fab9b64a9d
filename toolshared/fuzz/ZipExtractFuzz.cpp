// libFuzzer target of the ZIP extraction layer: each input is opened as an archive and every item
// is extracted the way the tools do it, below a base folder inside a folder that holds nothing
// else. Anything that appears beside the base is a finding (the process aborts), as is any
// sanitizer report.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/TextCodec.h"
#include "toolshared/ZipExtract.h"

namespace {

std::string g_root;  // holds only "base"
std::string g_base;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

void ClearBelow(const std::string& folder)
{
    nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void SetUpFolders()
{
    if (!g_root.empty())
        return;
    const char* given = std::getenv("ZIP_FUZZ_ROOT");
    g_root = given ? given : "/tmp";
    g_base = g_root + "/base";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpFolders();
    ClearBelow(g_root);
    mkdir(g_root.c_str(), 0755);
    mkdir(g_base.c_str(), 0755);
    ZipExtractHandle* handle = OpenZipFromMemory(data, size);
    if (!handle)
        return 0;
    SetZipExtractWriteLimit(handle, 1 << 20);
    ZipItemInfo info{};
    ReadZipItemInfo(handle, -1, &info);
    const int count = info.index < 64 ? info.index : 64;
    SetZipExtractFolder(handle, platform::Utf8ToUtf16(g_base).c_str());
    for (int i = 0; i < count; ++i) {
        if (ReadZipItemInfo(handle, i, &info) == 0)
            ExtractZipItemToFile(handle, i, info.name);
        ReadZipItemInfo(handle, i, &info);  // the cached record
    }
    CloseZipArchive(handle);

    // Only "base" may stand in the root.
    DIR* dir = opendir(g_root.c_str());
    if (dir) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != "base") {
                std::fprintf(stderr, "extraction wrote %s outside its base folder\n", name.c_str());
                std::abort();
            }
        }
        closedir(dir);
    }
    return 0;
}
