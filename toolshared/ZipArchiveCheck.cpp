/*
 * Judges a ZIP archive held in memory in three passes, each run only when the one before found
 * nothing to refuse. The first walks the directory and applies the rules on names, kinds and
 * declared sizes without unpacking anything. The second walks it again in the same order, unpacks
 * each entry into a buffer that is overwritten as it goes, and notes where the packed data starts.
 * The third uses those starts to find entries that share bytes. The first refusal sets the reason
 * and ends the check.
 */
#include "toolshared/ZipArchiveCheck.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include <minizip/unzip.h>

#include "platform/TextCodec.h"
#include "toolshared/ZipEntryCheck.h"
#include "toolshared/ZipExtract.h"

namespace {

constexpr std::size_t NAME_BUFFER = 1024;
constexpr uLong UTF8_NAME_FLAG = 0x800;

// The directory pass fills everything but dataStart, which stays 0 until the entry is opened for
// unpacking.
struct Entry {
    std::string name;
    uint64_t packed = 0;
    uint64_t unpacked = 0;
    uint64_t dataStart = 0;
};

struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

// Returns false in every case, so a check can set its reason and leave in one statement.
bool Refuse(std::string& why, std::string reason)
{
    why = std::move(reason);
    return false;
}

// The directory entry minizip is positioned on, judged alone.
bool ReadEntry(unzFile zip, const ZipArchiveLimits& limits, Entry& entry, std::string& why)
{
    unz_file_info64 info{};
    char name[NAME_BUFFER] = {};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return Refuse(why, "a damaged directory entry");
    // The view stops at the first NUL, so a declared length of 3 for the bytes "a", NUL, "b" is
    // met by a view of 1 and refused. The longest name accepted is 1023 bytes, which leaves room
    // for the terminator.
    if (info.size_filename == 0 || info.size_filename >= sizeof name ||
        std::string_view(name).size() != info.size_filename)
        return Refuse(why, "an entry name that is empty, too long or holds a NUL");
    entry.name.assign(name, info.size_filename);
    // Without the flag the name's bytes are read as code page 1252, so the name rules are applied
    // to characters, not to raw bytes.
    const std::u16string wide = (info.flag & UTF8_NAME_FLAG)
                                    ? platform::Utf8ToUtf16(entry.name)
                                    : platform::Utf8ToUtf16(platform::Cp1252ToUtf8(entry.name));
    if (!IsZipNameClean(wide))
        return Refuse(why, "the entry name " + entry.name + " would leave the folder or be changed");
    if (IsZipLinkEntry(info.version, info.external_fa))
        return Refuse(why, "the entry " + entry.name + " is a link");
    if ((info.flag & 1) != 0)
        return Refuse(why, "the entry " + entry.name + " is encrypted");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return Refuse(why, "the entry " + entry.name + " is packed in a way not read here");
    entry.packed = info.compressed_size;
    entry.unpacked = info.uncompressed_size;
    // Stored data is not compressed, so its two sizes must be equal.
    if (info.compression_method == 0 && entry.packed != entry.unpacked)
        return Refuse(why, "the stored entry " + entry.name + " declares two sizes");
    // A packed size of 0 counts as 1 to keep the division defined. Entries at or below the floor
    // skip the ratio test.
    if (entry.unpacked > limits.ratioFloorBytes &&
        entry.unpacked / std::max<uint64_t>(entry.packed, 1) >= limits.maxRatio)
        return Refuse(why, "the entry " + entry.name + " unpacks to more than " + std::to_string(limits.maxRatio) +
                               " times its size");
    return true;
}

bool ReadDirectory(unzFile zip, const ZipArchiveLimits& limits, std::vector<Entry>& entries, ZipArchiveSummary& summary,
                   std::string& why)
{
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK)
        return Refuse(why, "no archive directory");
    // Tested before the walk, so the limit also bounds the loop and the list it builds.
    if (global.number_entry > limits.maxEntries)
        return Refuse(why,
                      std::to_string(global.number_entry) + " entries, more than " + std::to_string(limits.maxEntries));
    std::set<std::string> names;
    for (uint64_t i = 0; i < global.number_entry; ++i) {
        if ((i == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip)) != UNZ_OK)
            return Refuse(why, "the directory ends before its last entry");
        Entry entry;
        if (!ReadEntry(zip, limits, entry, why))
            return false;
        if (!names.insert(entry.name).second)
            return Refuse(why, "the entry " + entry.name + " is there twice");
        summary.totalBytes += entry.unpacked;
        if (summary.totalBytes > limits.maxTotalBytes)
            return Refuse(why, "the entries add up to more than " + std::to_string(limits.maxTotalBytes) + " bytes");
        entries.push_back(std::move(entry));
    }
    // Set only once the whole directory has passed; after an earlier refusal it is still 0, while
    // totalBytes may hold a partial sum.
    summary.entries = entries.size();
    return true;
}

// Unpacks the entry minizip is positioned on into nothing, to its end; its data start is noted.
bool UnpackInMemory(unzFile zip, uint64_t length, Entry& entry, std::string& why)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return Refuse(why, "the entry " + entry.name + " has no readable local header");
    // The position must be taken after opening, when the local header has been passed, and before
    // the first read moves it on.
    entry.dataStart = static_cast<uint64_t>(unzGetCurrentFileZStreamPos64(zip));
    // Subtracting avoids a sum that could wrap, and the first test keeps the subtraction from
    // going below zero. With a length of 100 and a start of 90, 20 packed bytes exceed the 10 left
    // and are refused.
    if (entry.dataStart > length || entry.packed > length - entry.dataStart) {
        unzCloseCurrentFile(zip);
        return Refuse(why, "the entry " + entry.name + " runs past the end of the archive");
    }
    std::vector<uint8_t> chunk(64 * 1024);
    uint64_t got = 0;
    int n = 0;
    while ((n = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
        got += static_cast<uint64_t>(n);
        // Stops an entry that yields more than it declared; the size test after the loop then
        // refuses it.
        if (got > entry.unpacked)
            break;
    }
    // The CRC result comes from closing and means something only when the entry was read to its
    // end, so the size is judged first.
    const int closed = unzCloseCurrentFile(zip);
    if (n < 0 || got != entry.unpacked)
        return Refuse(why, "the entry " + entry.name + " does not unpack to its declared size");
    if (closed != UNZ_OK)
        return Refuse(why, "the entry " + entry.name + " fails its CRC");
    return true;
}

// Two entries that share packed bytes are how an archive far larger unpacked than packed is made.
bool DataApart(std::vector<Entry> entries, std::string& why)
{
    // After sorting, comparing neighbours is enough: an entry that reaches into a later one also
    // reaches past the start of the next. Data at 40 with 10 bytes ends at 50, so a next start of
    // 50 passes and 49 is refused. The sum cannot wrap, since each end was already held within the
    // archive's length.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.dataStart < b.dataStart; });
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i - 1].dataStart + entries[i - 1].packed > entries[i].dataStart)
            return Refuse(why, "the entries " + entries[i - 1].name + " and " + entries[i].name + " overlap");
    return true;
}

}  // namespace

bool CheckZipArchive(const void* bytes, uint64_t length, const ZipArchiveLimits& limits, ZipArchiveSummary& summary,
                     std::string& why)
{
    summary = {};
    // Declared before the archive handle so that it outlives it: the handle is closed first, while
    // its source still exists.
    ZipMemorySource source{static_cast<const uint8_t*>(bytes), length, 0};
    Archive zip(OpenMinizipOnMemory(&source));
    if (!zip)
        return Refuse(why, "no archive");
    std::vector<Entry> entries;
    if (!ReadDirectory(zip.get(), limits, entries, summary, why))
        return false;
    // Repeats the order of the directory pass, which is what makes entries[i] describe the entry
    // minizip stands on.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if ((i == 0 ? unzGoToFirstFile(zip.get()) : unzGoToNextFile(zip.get())) != UNZ_OK)
            return Refuse(why, "the directory changed while it was read");
        if (!UnpackInMemory(zip.get(), length, entries[i], why))
            return false;
    }
    return DataApart(std::move(entries), why);
}
