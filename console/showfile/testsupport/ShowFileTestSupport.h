#pragma once
// What the show file tests share: a show object on table areas of this test process, a private
// folder tree removed afterwards, a fixed clock, a show filled to every capacity (FullShow.h), and
// file bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/records/ShowObject.h"
#include "console/records/ShowTableAreasTestSupport.h"
#include "console/showfile/testsupport/FullShow.h"
#include "console/showfile/SetupFolders.h"
#include "console/showfile/ShowSections.h"
#include "platform/TextCodec.h"

namespace showfile_test {

inline constexpr char PROGRAM_VERSION[] = "2035.1";

inline SystemTime FixedClock()
{
    return SystemTime{2026, 12, 4, 17, 20, 30, 15, 250};
}

using records_test::TestTableAreas;

// A show as the life cycle prepares it before a new or an open: empty, patched one to one.
inline std::unique_ptr<ShowObject> MakeEmptyShow()
{
    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    CreateEmptyShow(*show, TestTableAreas(), nullptr, PROGRAM_VERSION);
    PatchOneToOne(*show);
    show->modified.store(0);
    return show;
}

inline void ResetToEmptyShow(ShowObject& show)
{
    CreateEmptyShow(show, TestTableAreas(), nullptr, PROGRAM_VERSION);
    PatchOneToOne(show);
    show.modified.store(0);
}

// A folder tree of its own under the temporary folder, removed with everything in it.
class TempFolderTree {
public:
    TempFolderTree()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/brevantor-showfile-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        std::filesystem::create_directories(m_root / "Shows");
        std::filesystem::create_directories(m_root / "System" / "LastBackup");
        m_folders = MakeFolders(m_root);
    }
    ~TempFolderTree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    TempFolderTree(const TempFolderTree&) = delete;
    TempFolderTree& operator=(const TempFolderTree&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path Shows() const { return m_root / "Shows"; }
    std::filesystem::path LastBackup() const { return m_root / "System" / "LastBackup"; }
    SetupFoldersNVX& Folders() { return m_folders; }

    static SetupFoldersNVX MakeFolders(const std::filesystem::path& root)
    {
        SetupFoldersNVX folders{};
        auto set = [](char* field, const std::filesystem::path& path) {
            platform::CopyToField(field, SETUP_PATH_SIZE, platform::Utf8ToCp1252(path.string()));
        };
        set(folders.userMainFolder, root);
        set(folders.showsFolder, root / "Shows");
        set(folders.systemFolder, root / "System");
        set(folders.lastBackupFolder, root / "System" / "LastBackup");
        return folders;
    }

private:
    std::filesystem::path m_root;
    SetupFoldersNVX m_folders{};
};

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Compares two files a megabyte at a time: full shows are a quarter of a gigabyte.
inline bool SameFileContent(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    if (!fa || !fb || std::filesystem::file_size(a) != std::filesystem::file_size(b))
        return false;
    std::vector<char> ba(1 << 20);
    std::vector<char> bb(1 << 20);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0)
            return false;
    }
    return true;
}

}  // namespace showfile_test
