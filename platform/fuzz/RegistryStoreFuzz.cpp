// Fuzz target of the settings store's file reader. The store file is a text any process of the
// user can write, so its reader gets the same treatment as a show file's: each input is read as
// given, and again with its checksum line made right (the end line found or added, with the hash
// of the text before it), so that the fuzzer works past the checksum on every line kind.
//
// Beyond the sanitizers: a refused text always says why; an accepted one writes back as text that
// reads to the same keys and values; and writing those again gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/RegistryStore.h"

namespace {

using platform::RegStoreKey;

[[noreturn]] void Finding(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "settings store fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

// The store's checksum: FNV-1a 64 of every byte before the end line, as 16 lower-case hex digits.
std::string Checksum(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// The text with its first end line replaced by a right one (what follows it is kept), or with a
// right end line added after its last full line when it has none.
std::string WithRightChecksum(const std::string& text)
{
    std::size_t line = 0;
    while (line < text.size() && text.compare(line, 4, "end ") != 0) {
        const std::size_t nl = text.find('\n', line);
        if (nl == std::string::npos) {
            line = text.size();
            break;
        }
        line = nl + 1;
    }
    std::string before = text.substr(0, line);
    if (line == text.size() && !before.empty() && before.back() != '\n')
        before += '\n';
    std::string after;
    if (line < text.size()) {
        const std::size_t nl = text.find('\n', line);
        after = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    }
    return before + "end " + Checksum(before) + "\n" + after;
}

bool SameKeys(const std::vector<RegStoreKey>& a, const std::vector<RegStoreKey>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].path != b[k].path || a[k].values.size() != b[k].values.size())
            return false;
        for (std::size_t v = 0; v < a[k].values.size(); ++v) {
            const auto& [nameA, valueA] = a[k].values[v];
            const auto& [nameB, valueB] = b[k].values[v];
            if (nameA != nameB || valueA.type != valueB.type || valueA.data != valueB.data)
                return false;
        }
    }
    return true;
}

void Check(const std::string& text)
{
    std::vector<RegStoreKey> keys;
    std::string why;
    if (!platform::ParseRegistryText(text, keys, why)) {
        if (why.empty())
            Finding("a refused store gives no reason", {});
        return;
    }
    const std::string written = platform::RegistryTextOf(keys);
    std::vector<RegStoreKey> again;
    if (!platform::ParseRegistryText(written, again, why))
        Finding("the text written for an accepted store is refused", why);
    if (!SameKeys(keys, again))
        Finding("the text written for an accepted store reads to other keys or values", {});
    if (platform::RegistryTextOf(again) != written)
        Finding("an accepted store written twice gives two texts", {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string given(reinterpret_cast<const char*>(data), size);
    Check(given);
    Check(WithRightChecksum(given));
    return 0;
}
