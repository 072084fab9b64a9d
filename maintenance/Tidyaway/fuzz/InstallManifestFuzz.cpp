// The install list's reader under a fuzzer: whatever the bytes, a list is either refused whole or
// every entry it hands the removal stays below the install folder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maintenance/Tidyaway/InstallManifest.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

bool HasClimbingPart(std::string_view entry)
{
    return entry == ".." || entry.starts_with("../") || entry.ends_with("/..") ||
           entry.find("/../") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const InstallManifest manifest = ParseInstallManifest(text);
    if (!manifest.ok) {
        Check(manifest.entries.empty());
        return 0;
    }
    Check(manifest.badLine == 0);
    for (const std::string& entry : manifest.entries) {
        Check(!entry.empty() && entry.front() != '/' && entry.back() != '/');
        Check(!HasClimbingPart(entry) && entry.find("//") == std::string::npos);
        Check(entry.find('\n') == std::string::npos && entry.find('\0') == std::string::npos);
        Check(IsManifestEntryBeneath(entry));
    }
    return 0;
}
