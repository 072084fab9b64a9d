/*
 * Reads a ZIP archive held in memory through minizip and writes its items to disk. An open call
 * builds a handle around one ZipExtractState; the item calls check the handle, move minizip to the
 * wanted entry and turn its headers into a ZipItemInfo, and an extraction then walks the target's
 * folders by descriptor and inflates into a newly created file. Minizip has one current entry, so
 * the state records which one it is and PositionOn is what moves it. The caller's bytes must stay
 * in place until CloseZipArchive. ZipLastResult is shared between handles, and extraction and the
 * write-limit call return their code without storing it there.
 */
#include "toolshared/ZipExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <minizip/unzip.h>

#include "platform/TextCodec.h"
#include "toolshared/ZipEntryCheck.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"

// A plain global without a lock, written only through Finish.
uint32_t ZipLastResult = ZIP_RESULT_OK;

using platform::FileDescriptor;

namespace {

constexpr std::size_t OUTPUT_BUFFER_SIZE = 16384;
// Counts the terminator, so SetZipExtractFolder cuts a longer folder to 259 characters.
constexpr std::size_t BASE_FOLDER_UNITS = 260;
// The longest base folder that leaves room for a separator and a terminator.
constexpr std::size_t BASE_FOLDER_MAX_CHARS = 258;
// Seconds from 1601 to 1970: Unix time 0 becomes file time 116444736000000000.
constexpr uint64_t UNIX_TO_FILE_TIME_SECONDS = 11644473600ULL;
constexpr uint64_t FILE_TIME_UNITS_PER_SECOND = 10000000ULL;

}  // namespace

// Must stay at one address while the archive is open, because minizip holds a pointer to source
// inside it. That is why it lives on the heap and the handle carries only a pointer.
struct ZipExtractState {
    ZipMemorySource source{};
    unzFile archive = nullptr;
    uint64_t itemCount = 0;
    int64_t currentIndex = 0;  // the item minizip is positioned on
    int32_t openItem = -1;     // an item left open for reading; -1 none
    // The item cachedInfo describes; -1 until a first item has been read successfully.
    int32_t cachedIndex = -1;
    ZipItemInfo cachedInfo{};
    // Allocated by the first CopyItem and reused for later items.
    std::unique_ptr<uint8_t[]> outputBuffer;
    std::u16string baseFolder;  // always ends in "\" or "/"
    bool baseTooLong = false;
    // Bytes written by this handle over all its items. It is never reset, and bytes of an item
    // that failed halfway still count.
    uint64_t written = 0;
    uint64_t writeLimit = ZIP_DEFAULT_WRITE_LIMIT;
};

namespace {

// minizip's file functions over the memory source; the stream is the source itself.
voidpf MemoryOpen(voidpf opaque, const void*, int)
{
    // The pointer given as opaque becomes the stream, so the read, tell and seek functions below
    // get the ZipMemorySource back.
    return opaque;
}

uLong MemoryRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* source = static_cast<ZipMemorySource*>(stream);
    // Must precede the subtraction below: with a position past the end, the unsigned difference
    // would wrap to a huge count.
    if (source->position >= source->length)
        return 0;
    const uint64_t available = source->length - source->position;
    // A read near the end is cut short: with length 100, position 90 and size 16 it copies 10
    // bytes and returns 10.
    const uLong n = available < size ? static_cast<uLong>(available) : size;
    std::memcpy(buffer, source->data + source->position, n);
    source->position += n;
    return n;
}

uLong MemoryWrite(voidpf, voidpf, const void*, uLong)
{
    // Reports zero bytes written, so the caller's archive bytes are never changed.
    return 0;
}

ZPOS64_T MemoryTell(voidpf, voidpf stream)
{
    return static_cast<ZipMemorySource*>(stream)->position;
}

// Computes the new position from one of three origins. An unknown origin returns -1 and leaves the
// position as it was.
long MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* source = static_cast<ZipMemorySource*>(stream);
    uint64_t from = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        from = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        from = source->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        from = source->length;
        break;
    default:
        return -1;
    }
    // A position past the end is allowed; reads there return nothing.
    source->position = from + offset;
    return 0;
}

int MemoryClose(voidpf, voidpf)
{
    // Nothing to release: the source belongs to whoever opened the archive.
    return 0;
}

int MemoryError(voidpf, voidpf)
{
    return 0;
}

uint32_t Finish(uint32_t result)
{
    ZipLastResult = result;
    return result;
}

uint32_t CheckHandle(const ZipExtractHandle* handle)
{
    // The null test has to come first, since the next test reads through the pointer.
    if (!handle)
        return ZIP_RESULT_BAD_ARGUMENT;
    if (handle->mode != ZIP_EXTRACTION_MODE || !handle->state)
        return ZIP_RESULT_NOT_EXTRACTION;
    return ZIP_RESULT_OK;
}

// openItem is set only while WriteItemFile copies. If an allocation failure leaves that copy
// early, the mark stays set, and the next item call or the close shuts the entry here before
// minizip is used again.
void CloseOpenItem(ZipExtractState& state)
{
    if (state.openItem >= 0) {
        unzCloseCurrentFile(state.archive);
        state.openItem = -1;
    }
}

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

uint32_t AttributesOf(const unz_file_info64& info)
{
    // The high byte of the version field selects how external_fa is read: as DOS attribute bits in
    // its low byte, or as a Unix mode in its upper 16 bits.
    const unsigned host = static_cast<unsigned>(info.version >> 8);
    if (host == 0 || host == 7 || host == 11 || host == 14)
        return static_cast<uint32_t>(info.external_fa & 0xFF) &
               (ZIP_ATTRIBUTE_READONLY | ZIP_ATTRIBUTE_HIDDEN | ZIP_ATTRIBUTE_SYSTEM | ZIP_ATTRIBUTE_DIRECTORY |
                ZIP_ATTRIBUTE_ARCHIVE);
    // Mode 0100444 has no owner-write bit and gives ARCHIVE and READONLY, 0x21; mode 040755 gives
    // ARCHIVE and DIRECTORY, 0x30.
    const uint32_t mode = static_cast<uint32_t>(info.external_fa >> 16);
    uint32_t attributes = ZIP_ATTRIBUTE_ARCHIVE;
    if (!(mode & 0x80))
        attributes |= ZIP_ATTRIBUTE_READONLY;
    if (mode & 0x4000)
        attributes |= ZIP_ATTRIBUTE_DIRECTORY;
    return attributes;
}

bool IsLinkItem(const unz_file_info64& info)
{
    return IsZipLinkEntry(info.version, info.external_fa);
}

uint64_t FileTimeOfUnix(int64_t seconds)
{
    // The sum is made in signed arithmetic before the cast, so times before 1970 work: -1 becomes
    // 11644473599 seconds after 1601.
    return static_cast<uint64_t>(seconds + static_cast<int64_t>(UNIX_TO_FILE_TIME_SECONDS)) *
           FILE_TIME_UNITS_PER_SECOND;
}

// The DOS date and time, taken as local time.
uint64_t FileTimeOfDos(uLong dos)
{
    std::tm local{};
    // The DOS year counts from 1980 and tm_year from 1900, hence the 80: a stored 41 becomes 121,
    // the year 2021.
    local.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    local.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    // DOS keeps seconds in steps of two, so a stored 1 means 2 seconds.
    local.tm_sec = static_cast<int>(dos & 0x1F) * 2;
    // Lets mktime work out whether daylight saving time applied on that date.
    local.tm_isdst = -1;
    const time_t seconds = mktime(&local);
    // A date mktime cannot represent gives file time 0.
    return seconds == static_cast<time_t>(-1) ? 0 : FileTimeOfUnix(seconds);
}

int32_t ReadInt32(const uint8_t* p)
{
    // Assembles little-endian bytes one by one, so p needs no alignment. Each byte is widened to
    // unsigned first, because shifting a high byte by 24 in a signed int could overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The first extended-timestamp block ("UT") of a local extra field replaces the times it holds.
void ApplyTimestampBlock(const std::vector<uint8_t>& extra, ZipItemInfo& info)
{
    std::size_t at = 0;
    // Each block has a two-byte id, a two-byte size and then its data. Five bytes are required
    // because the flag byte after the header is read too. The check at the loop's end keeps at
    // within the size, so the subtraction cannot wrap.
    while (extra.size() - at >= 5) {
        const std::size_t dataSize = static_cast<std::size_t>(extra[at + 2]) | static_cast<std::size_t>(extra[at + 3])
                                                                                   << 8;
        if (extra[at] == 'U' && extra[at + 1] == 'T') {
            // A size that claims more than the field holds is cut to the real end, which bounds
            // the reads below.
            const std::size_t end = std::min(extra.size(), at + 4 + dataSize);
            const uint8_t flags = extra[at + 4];
            std::size_t field = at + 5;
            // The order matches the flag bits: bit 0 modification, bit 1 access, bit 2 creation.
            uint64_t* targets[3] = {&info.modificationTime, &info.accessTime, &info.creationTime};
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1u << bit)))
                    continue;
                // A flag may announce a time the block does not hold. With at 0 and five data
                // bytes, end is 9: the first time fills bytes 5 to 8, and a second would need end
                // 13, so it keeps its earlier value.
                if (field + 4 > end)
                    break;
                *targets[bit] = FileTimeOfUnix(ReadInt32(&extra[field]));
                field += 4;
            }
            return;
        }
        at += 4 + dataSize;
        if (at > extra.size())
            return;
    }
}

// Minizip steps forward only, so an earlier index restarts at the first entry. From item 5, item 7
// takes two steps, while item 3 takes a rewind and three. Callers check the range of index
// beforehand.
uint32_t PositionOn(ZipExtractState& state, int32_t index)
{
    if (index < state.currentIndex) {
        if (unzGoToFirstFile(state.archive) != UNZ_OK)
            return ZIP_RESULT_BAD_LOCAL_HEADER;
        state.currentIndex = 0;
    }
    while (state.currentIndex < index) {
        if (unzGoToNextFile(state.archive) != UNZ_OK)
            return ZIP_RESULT_BAD_LOCAL_HEADER;
        ++state.currentIndex;
    }
    return ZIP_RESULT_OK;
}

// Pairs the record shown to callers with minizip's raw entry, which extraction still needs for the
// link test, the encryption flag and the 64-bit size.
struct ItemDetails {
    ZipItemInfo info{};
    unz_file_info64 entry{};
};

// Takes name, sizes, attributes and DOS time from the directory entry, then opens the item
// briefly, because minizip gives out the local extra field only for an open item. It leaves the
// item closed again, so WriteItemFile can open it afresh for inflating.
uint32_t ReadItem(ZipExtractState& state, int32_t index, ItemDetails& item)
{
    if (uint32_t r = PositionOn(state, index); r != ZIP_RESULT_OK)
        return r;
    // A stored name is at most 65,535 bytes; reading it whole tells a long name from a short one.
    std::vector<char> name(65536, 0);
    if (unzGetCurrentFileInfo64(state.archive, &item.entry, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
        return ZIP_RESULT_BAD_LOCAL_HEADER;
    // The last argument asks for raw access, as only the local header is wanted here and no data
    // is inflated.
    if (unzOpenCurrentFile2(state.archive, nullptr, nullptr, 1) != UNZ_OK)
        return ZIP_RESULT_BAD_LOCAL_HEADER;
    // With a null buffer minizip returns the size of the field, which then sizes the real read.
    const int extraSize = unzGetLocalExtrafield(state.archive, nullptr, 0);
    std::vector<uint8_t> extra(extraSize > 0 ? static_cast<std::size_t>(extraSize) : 0);
    const int got =
        extra.empty() ? 0 : unzGetLocalExtrafield(state.archive, extra.data(), static_cast<unsigned>(extra.size()));
    // Closed before the results are judged, so the error return below leaves no item open.
    unzCloseCurrentFile(state.archive);
    if (extraSize < 0 || got != extraSize)
        return ZIP_RESULT_BAD_EXTRA_FIELD;

    const std::size_t nameBytes = strnlen(name.data(), std::min<std::size_t>(item.entry.size_filename, name.size()));
    const std::u16string safe = MakeZipNameSafe(platform::Utf8ToUtf16(std::string_view(name.data(), nameBytes)));
    // 259 units still fit with the terminator. A longer name fails the item instead of being cut,
    // since two long names could otherwise end up the same.
    if (safe.size() >= ZIP_NAME_UNITS)
        return ZIP_RESULT_CREATE_FAILED;
    ZipItemInfo& info = item.info;
    info.index = index;
    std::memcpy(info.name, safe.c_str(), (safe.size() + 1) * sizeof(char16_t));
    info.attributes = AttributesOf(item.entry);
    const uint64_t dosTime = FileTimeOfDos(item.entry.dosDate);
    // The DOS time fills all three first, so a time missing from the timestamp block still has a
    // value.
    info.accessTime = info.creationTime = info.modificationTime = dosTime;
    ApplyTimestampBlock(extra, info);
    // The record has 32-bit sizes; CopyItem is given the 64-bit size kept in item.entry.
    info.compressedSize = static_cast<int32_t>(item.entry.compressed_size);
    info.uncompressedSize = static_cast<int32_t>(item.entry.uncompressed_size);
    return ZIP_RESULT_OK;
}

// Answers from the cache when the same item is asked for again, otherwise reads it. Index -1
// clears the whole record and returns the item count in its index field.
uint32_t ItemInfo(ZipExtractState& state, int32_t index, ZipItemInfo& out)
{
    if (index < -1 || (index >= 0 && static_cast<uint64_t>(index) >= state.itemCount))
        return ZIP_RESULT_BAD_ARGUMENT;
    CloseOpenItem(state);
    if (index == -1) {
        std::memset(&out, 0, sizeof out);
        out.index = static_cast<int32_t>(state.itemCount);
        return ZIP_RESULT_OK;
    }
    if (index == state.cachedIndex) {
        out = state.cachedInfo;
        return ZIP_RESULT_OK;
    }
    ItemDetails item;
    if (uint32_t r = ReadItem(state, index, item); r != ZIP_RESULT_OK)
        return r;
    // Stored only after a successful read, so a failure leaves the previous cached item valid.
    state.cachedInfo = item.info;
    state.cachedIndex = index;
    out = item.info;
    return ZIP_RESULT_OK;
}

// --- The folder walk: every level below the base is opened without following a link. ---

// The levels of a relative path; false for a parent step, which could leave the base.
bool SplitLevels(std::u16string_view path, std::vector<std::string>& levels)
{
    levels.clear();
    std::size_t start = 0;
    // Running up to and including the size handles a path's last level, and a trailing separator
    // just yields an empty level that is dropped. "a\./b//c" gives a, b and c.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::u16string_view level = path.substr(start, end - start);
        if (level == u"..")
            return false;
        if (!level.empty() && level != u".")
            levels.push_back(platform::Utf16ToUtf8(level));
        start = end + 1;
    }
    return true;
}

// Creates the base folder and its missing parents; the base itself is the caller's choice and
// may lie behind a link.
FileDescriptor OpenBase(const std::string& base)
{
    // Starts at 1 so that the leading "/" is not taken for an empty name. Failures of mkdir are
    // ignored, as most parents already exist; the open below decides whether the base is usable.
    for (std::size_t at = 1; at < base.size(); ++at)
        if (base[at] == '/')
            mkdir(base.substr(0, at).c_str(), 0755);
    mkdir(base.c_str(), 0755);
    return FileDescriptor(open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Walks (and creates) levels below dir; an invalid descriptor when one cannot be made or is a link.
FileDescriptor WalkLevels(FileDescriptor dir, const std::vector<std::string>& levels, std::size_t count)
{
    for (std::size_t i = 0; i < count && dir.Get() >= 0; ++i) {
        // An existing name is accepted here whatever it is; the openat below then rejects a link
        // or a plain file.
        if (mkdirat(dir.Get(), levels[i].c_str(), 0755) != 0 && errno != EEXIST)
            return FileDescriptor();
        // Each level is resolved against its parent's open descriptor, not by a full path, so a
        // parent renamed or replaced meanwhile cannot redirect the walk. A failed open ends the
        // loop with an invalid descriptor.
        dir = FileDescriptor(openat(dir.Get(), levels[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir;
}

std::string OsBase(const std::u16string& base)
{
    std::string path = platform::Utf16ToUtf8(base);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Trailing separators go, but a lone "/" stays the root: "/tmp/out\" becomes "/tmp/out".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsAbsolute(std::u16string_view path)
{
    return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 2 && path[1] == u':');
}

mode_t ModeOf(uint32_t attributes)
{
    return (attributes & ZIP_ATTRIBUTE_READONLY) ? 0444 : 0644;
}

struct timespec TimespecOf(uint64_t fileTime)
{
    struct timespec t {};
    const uint64_t seconds = fileTime / FILE_TIME_UNITS_PER_SECOND;
    // The reverse of FileTimeOfUnix. The subtraction is signed, so a time before 1970 gives
    // negative seconds, while the nanoseconds stay between 0 and 999999900.
    t.tv_sec = static_cast<time_t>(static_cast<int64_t>(seconds) - static_cast<int64_t>(UNIX_TO_FILE_TIME_SECONDS));
    t.tv_nsec = static_cast<long>(fileTime % FILE_TIME_UNITS_PER_SECOND) * 100;
    return t;
}

using platform::WriteAll;

// Inflates the open item into fd.
uint32_t CopyItem(ZipExtractState& state, int fd, uint64_t declaredSize)
{
    if (!state.outputBuffer)
        state.outputBuffer.reset(new uint8_t[OUTPUT_BUFFER_SIZE]);
    uint64_t itemBytes = 0;
    for (;;) {
        const int n = unzReadCurrentFile(state.archive, state.outputBuffer.get(), OUTPUT_BUFFER_SIZE);
        if (n < 0)
            return ZIP_RESULT_INFLATE_FAILED;
        // Zero bytes means success only when minizip agrees that the item's end was reached.
        if (n == 0)
            return unzeof(state.archive) ? ZIP_RESULT_OK : ZIP_RESULT_INFLATE_FAILED;
        itemBytes += static_cast<uint64_t>(n);
        // An item that inflates past its stored size lies about itself.
        if (itemBytes > declaredSize)
            return ZIP_RESULT_INFLATE_FAILED;
        // Tested before the write, so the total never passes the limit. With 16 MiB allowed, 1,024
        // full buffers fit and the next one fails.
        if (state.written + static_cast<uint64_t>(n) > state.writeLimit)
            return ZIP_RESULT_WRITE_FAILED;
        if (!WriteAll(fd, state.outputBuffer.get(), static_cast<std::size_t>(n)))
            return ZIP_RESULT_WRITE_FAILED;
        state.written += static_cast<uint64_t>(n);
    }
}

// Replaces whatever has the leaf name in dirFd with the item's content. The encryption test comes
// before the unlink, so an encrypted item leaves an existing file alone.
uint32_t WriteItemFile(ZipExtractState& state, int dirFd, const std::string& leaf, const ItemDetails& item)
{
    if (item.entry.flag & 1)
        return ZIP_RESULT_ENCRYPTED;
    // Replacing, never writing through: whatever stands under the name (a link included) goes first.
    if (unlinkat(dirFd, leaf.c_str(), 0) != 0 && errno != ENOENT)
        return ZIP_RESULT_CREATE_FAILED;
    // O_EXCL makes the open fail if something took the name again after the unlink. Mode 0600
    // keeps the file private until its final mode is set.
    FileDescriptor file(openat(dirFd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0)
        return ZIP_RESULT_CREATE_FAILED;
    uint32_t result = ZIP_RESULT_OK;
    if (unzOpenCurrentFile(state.archive) != UNZ_OK) {
        result = ZIP_RESULT_INFLATE_FAILED;
    } else {
        state.openItem = item.info.index;
        result = CopyItem(state, file.Get(), item.entry.uncompressed_size);
        // Minizip reports a wrong checksum only on closing a fully read item, so the result of the
        // close matters. An earlier copy error keeps precedence.
        const int closed = unzCloseCurrentFile(state.archive);
        state.openItem = -1;
        if (result == ZIP_RESULT_OK && closed == UNZ_CRCERROR)
            result = ZIP_RESULT_INFLATE_FAILED;
    }
    if (result == ZIP_RESULT_OK) {
        const struct timespec times[2] = {TimespecOf(item.info.accessTime), TimespecOf(item.info.modificationTime)};
        // Set after the last write, which would otherwise move the modification time. Neither this
        // call nor fchmod can fail the item.
        futimens(file.Get(), times);
        fchmod(file.Get(), ModeOf(item.info.attributes));
    } else {
        unlinkat(dirFd, leaf.c_str(), 0);
    }
    return result;
}

// Reads the item's headers, refuses links, splits the target into levels, opens the base, walks to
// the parent folder and writes the leaf there. Link items and ".." targets are turned down before
// any folder is made.
uint32_t ExtractItem(ZipExtractState& state, int32_t index, const char16_t* target)
{
    CloseOpenItem(state);
    if (index < 0 || static_cast<uint64_t>(index) >= state.itemCount || !target)
        return ZIP_RESULT_BAD_ARGUMENT;
    ItemDetails item;
    // The cache is not enough here: the raw entry is needed, and minizip must stand on this item
    // before it is opened.
    if (uint32_t r = ReadItem(state, index, item); r != ZIP_RESULT_OK)
        return r;
    state.cachedInfo = item.info;
    state.cachedIndex = index;
    if (IsLinkItem(item.entry))
        return ZIP_RESULT_CREATE_FAILED;

    const std::u16string_view path(target);
    const bool absolute = IsAbsolute(path);
    // No drives here: a drive-qualified target names nothing.
    if ((path.size() >= 2 && path[1] == u':') || (!absolute && state.baseTooLong))
        return ZIP_RESULT_CREATE_FAILED;
    std::vector<std::string> levels;
    if (!SplitLevels(path, levels))
        return ZIP_RESULT_CREATE_FAILED;
    // The target can also mark a folder, by being empty or ending in a separator, whatever the
    // item's attributes say.
    const bool folderItem =
        (item.info.attributes & ZIP_ATTRIBUTE_DIRECTORY) || path.empty() || IsSeparator(path.back());
    FileDescriptor base = OpenBase(absolute ? std::string("/") : OsBase(state.baseFolder));
    if (folderItem) {
        // The walk's outcome is not reported; a folder that could not be made shows up when an
        // item inside it fails.
        WalkLevels(std::move(base), levels, levels.size());
        return ZIP_RESULT_OK;
    }
    // A target such as "." has no level left and so no file name.
    if (levels.empty())
        return ZIP_RESULT_CREATE_FAILED;
    FileDescriptor dir = WalkLevels(std::move(base), levels, levels.size() - 1);
    if (dir.Get() < 0)
        return ZIP_RESULT_CREATE_FAILED;
    return WriteItemFile(state, dir.Get(), levels.back(), item);
}

}  // namespace

void* OpenMinizipOnMemory(ZipMemorySource* source)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = MemoryOpen;
    functions.zread_file = MemoryRead;
    functions.zwrite_file = MemoryWrite;
    functions.ztell64_file = MemoryTell;
    functions.zseek64_file = MemorySeek;
    functions.zclose_file = MemoryClose;
    functions.zerror_file = MemoryError;
    functions.opaque = source;
    // The source is passed as both path and opaque; MemoryOpen uses only the opaque one. Minizip
    // copies the function table, so the local may go out of scope.
    return unzOpen2_64(source, &functions);
}

ZipExtractHandle* OpenZipFromMemory(const void* bytes, uint64_t length)
{
    // Both objects stay in unique_ptrs until the end, so an early return frees them.
    auto handle = std::unique_ptr<ZipExtractHandle>(new (std::nothrow) ZipExtractHandle{ZIP_EXTRACTION_MODE, nullptr});
    auto state = std::unique_ptr<ZipExtractState>(new (std::nothrow) ZipExtractState);
    if (!handle || !state || !bytes) {
        Finish(ZIP_RESULT_CREATE_FAILED);
        return nullptr;
    }
    char cwd[PATH_MAX] = {};
    // If the current folder cannot be read, baseFolder stays empty and OpenBase opens "." instead.
    if (getcwd(cwd, sizeof cwd)) {
        std::u16string base = platform::Utf8ToUtf16(cwd);
        state->baseTooLong = base.size() > BASE_FOLDER_MAX_CHARS;
        state->baseFolder = base + u"/";
    }
    state->source = ZipMemorySource{static_cast<const uint8_t*>(bytes), length, 0};
    state->archive = OpenMinizipOnMemory(&state->source);
    unz_global_info64 global{};
    if (state->archive &&
        (unzGetGlobalInfo64(state->archive, &global) != UNZ_OK || global.number_entry > ZIP_MAX_ITEMS)) {
        // The archive has no owning wrapper, so it is closed by hand here, while the state its
        // source lives in still exists.
        unzClose(state->archive);
        state->archive = nullptr;
    }
    if (!state->archive) {
        Finish(ZIP_RESULT_CREATE_FAILED);
        return nullptr;
    }
    state->itemCount = global.number_entry;
    handle->state = state.release();
    Finish(ZIP_RESULT_OK);
    return handle.release();
}

uint32_t ReadZipItemInfo(ZipExtractHandle* handle, int32_t index, ZipItemInfo* info)
{
    // Cleared before the handle is checked, so a caller that ignores the code finds an empty name
    // and not an earlier item's.
    if (info) {
        info->index = 0;
        info->name[0] = u'\0';
        info->uncompressedSize = 0;
    }
    if (uint32_t r = CheckHandle(handle); r != ZIP_RESULT_OK)
        return Finish(r);
    if (!info)
        return Finish(ZIP_RESULT_BAD_ARGUMENT);
    try {
        return Finish(ItemInfo(*handle->state, index, *info));
    } catch (const std::bad_alloc&) {
        return Finish(ZIP_RESULT_BAD_LOCAL_HEADER);
    }
}

uint32_t SetZipExtractFolder(ZipExtractHandle* handle, const char16_t* folder)
{
    if (uint32_t r = CheckHandle(handle); r != ZIP_RESULT_OK)
        return Finish(r);
    if (!folder)
        return Finish(ZIP_RESULT_BAD_ARGUMENT);
    ZipExtractState& state = *handle->state;
    std::u16string base(folder);
    // Measured before the cut below. A folder of 259 characters is still accepted with success;
    // its items with relative targets then fail in ExtractItem.
    state.baseTooLong = base.size() > BASE_FOLDER_MAX_CHARS;
    if (base.size() >= BASE_FOLDER_UNITS)
        base.resize(BASE_FOLDER_UNITS - 1);
    if (base.empty() || !IsSeparator(base.back()))
        base += u'\\';
    state.baseFolder = base;
    return Finish(ZIP_RESULT_OK);
}

uint32_t ExtractZipItemToFile(ZipExtractHandle* handle, int32_t index, const char16_t* target)
{
    if (uint32_t r = CheckHandle(handle); r != ZIP_RESULT_OK)
        return r;
    try {
        return ExtractItem(*handle->state, index, target);
    } catch (const std::bad_alloc&) {
        return ZIP_RESULT_WRITE_FAILED;
    }
}

void EnsureFolderPath(const char16_t* base, const char16_t* relative)
{
    try {
        std::vector<std::string> levels;
        // Splitting comes first, so a relative path with ".." creates nothing, not even the base.
        if (relative && !SplitLevels(relative, levels))
            return;
        FileDescriptor dir = OpenBase(base && *base ? OsBase(base) : std::string("/"));
        WalkLevels(std::move(dir), levels, levels.size());
    } catch (const std::bad_alloc&) {
    }
}

uint32_t CloseZipArchive(ZipExtractHandle* handle)
{
    if (uint32_t r = CheckHandle(handle); r != ZIP_RESULT_OK)
        return Finish(r);
    // Frees the state when the function returns, after unzClose, because minizip may still reach
    // the source inside it. A handle refused above is left untouched and still needs a close.
    std::unique_ptr<ZipExtractState> state(handle->state);
    CloseOpenItem(*state);
    const int closed = unzClose(state->archive);
    delete handle;
    return Finish(closed == UNZ_OK ? ZIP_RESULT_OK : ZIP_RESULT_CREATE_FAILED);
}

uint32_t SetZipExtractWriteLimit(ZipExtractHandle* handle, uint64_t bytes)
{
    if (uint32_t r = CheckHandle(handle); r != ZIP_RESULT_OK)
        return r;
    // Compared with the total already written: a limit below that total makes the next non-empty
    // chunk fail.
    handle->state->writeLimit = bytes;
    return ZIP_RESULT_OK;
}
