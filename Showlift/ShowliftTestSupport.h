#pragma once
// What the library's tests share: a private folder removed afterwards, the machine key the library
// initialises from, the shared library loaded fresh for each test, and generated fixtures (show
// heads, identities, program settings files). None is committed: every file is made here.
#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Showlift/Showlift.h"
#include "console/showfile/ShowSectionHeader.h"
#include "platform/PlatformTestSupport.h"
#include "platform/RegistryStore.h"
#include "platform/RuntimeFolder.h"
#include "platform/TextCodec.h"

namespace showlift_test {

inline constexpr char CURRENT_VERSION[] = "4.3.5.1";
inline constexpr char MACHINE_SUBKEY[] = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";

// A folder of its own for one test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string templ = platform::test::ScratchFolder() + "/showlift-XXXXXX";
        if (mkdtemp(templ.data()))
            m_path = templ;
    }
    ~ScratchDir()
    {
        if (!m_path.empty() && platform::ClearFolderNoFollow(m_path))
            rmdir(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void SetMachineText(const char* name, const std::string& value)
{
    platform::RegistryStore::AllowMachineWrites(true);
    platform::RegistryStore::CreateKey(platform::RegHive::LocalMachine, MACHINE_SUBKEY);
    platform::RegistryStore::WriteValue(platform::RegHive::LocalMachine, MACHINE_SUBKEY, name,
                                        platform::RegValue::FromString(value));
}

inline void RemoveMachineValue(const char* name)
{
    platform::RegistryStore::DeleteValue(platform::RegHive::LocalMachine, MACHINE_SUBKEY, name);
}

inline void SetInstalled(const std::string& installFolder, const std::string& version = CURRENT_VERSION)
{
    SetMachineText("Version", version);
    SetMachineText("InstallDirectory", installFolder);
}

inline std::string LibraryPath()
{
    const char* lib = std::getenv("BREVANTOR_LIB");
    return std::string(lib ? lib : ".") + "/libShowlift.so";
}

// libShowlift.so loaded as the console loads it, so that each test starts from the library's state
// at load: a private copy of the file is loaded, never the one an earlier test loaded. A library
// stays mapped after its dlclose while the thread_local state it made (a failure's last-error
// record) waits for its thread to end, and loading the same file again would give that instance
// back as it was.
class LoadedShowlift {
public:
    LoadedShowlift()
    {
        std::error_code error;
        const std::string copy = m_copyFolder / "libShowlift.so";
        if (!m_copyFolder.Path().empty() && std::filesystem::copy_file(LibraryPath(), copy, error))
            m_handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~LoadedShowlift()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    LoadedShowlift(const LoadedShowlift&) = delete;
    LoadedShowlift& operator=(const LoadedShowlift&) = delete;
    bool Loaded() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }
    template <class Fn> Fn Get(const char* name) const { return reinterpret_cast<Fn>(Symbol(name)); }

private:
    ScratchDir m_copyFolder;
    void* m_handle = nullptr;
};

inline SysIdent MakeIdent(const std::string& ident, const std::string& version, const std::string& name = "Gala")
{
    SysIdent record{};
    std::memcpy(record.ident, ident.data(), std::min(ident.size(), sizeof record.ident));
    std::memcpy(record.versionText, version.data(), std::min(version.size(), sizeof record.versionText));
    std::memcpy(record.showName, name.data(), std::min(name.size(), sizeof record.showName));
    record.reserved = 0x01020304;
    std::strncpy(record.comment, "Premi\xE8re", sizeof record.comment);
    record.created = SystemTime{2024, 3, 1, 15, 20, 30, 40, 500};
    record.lastModified = SystemTime{2025, 4, 2, 16, 21, 31, 41, 501};
    record.lastUsed = SystemTime{2026, 5, 3, 17, 22, 32, 42, 502};
    return record;
}

inline void WriteBytes(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The head of a show file: the BEGIN header, the identity's header and the identity, then a tail.
inline void WriteShowHead(const std::string& path, const SysIdent& ident, const char* firstName = nullptr)
{
    ShowSectionHeader begin{};
    const std::string_view name = firstName ? std::string_view(firstName) : ShowSectionNames[SECTION_BEGIN];
    std::memcpy(begin.name, name.data(), name.size());
    ShowSectionHeader identHeader{};
    std::memcpy(identHeader.name, "SysIdent", 8);
    identHeader.payloadLength = sizeof(SysIdent);
    std::vector<uint8_t> bytes(sizeof begin + sizeof identHeader + sizeof ident + 64, 0);
    std::memcpy(bytes.data(), &begin, sizeof begin);
    std::memcpy(bytes.data() + 64, &identHeader, sizeof identHeader);
    std::memcpy(bytes.data() + 128, &ident, sizeof ident);
    WriteBytes(path, bytes.data(), bytes.size());
}

inline std::u16string Wide(const std::string& cp1252)
{
    return platform::Cp1252ToUtf16(cp1252);
}

}  // namespace showlift_test
