#pragma once
// Scratch folders for the system folder, archive and PDF tests: one fresh folder per test below the
// test process's scratch folder, removed whole (read-only parts opened up first) when it ends, also
// after a failure.
#include "platform/PlatformTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace panelkit::test {

class ScratchTree {
public:
    // base: where the folder is made (the test process's scratch folder when empty).
    explicit ScratchTree(const std::string& base = {})
    {
        std::string pattern = (base.empty() ? platform::test::ScratchFolder() : base) + "/syslib-XXXXXX";
        if (mkdtemp(pattern.data()))
            m_root = pattern;
        chmod(m_root.c_str(), 0755);
    }
    ~ScratchTree() { Remove(m_root); }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path operator/(const std::string& part) const { return m_root / part; }

    static void Remove(const std::filesystem::path& root)
    {
        std::error_code ec;
        if (root.empty())
            return;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                chmod(it->path().c_str(), 0700);
        }
        chmod(root.c_str(), 0700);
        std::filesystem::remove_all(root, ec);
    }

private:
    std::filesystem::path m_root;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace panelkit::test
