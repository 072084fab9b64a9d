/*
 * Holds device templates in a block of fixed slots lent by the caller and moves them to and from
 * one binary file as raw record bytes behind an 84-byte header. The set-up comes first: it
 * attaches the block and builds the path that load and write use. A record must pass the same
 * shape and parameter-list checks to be loaded or to be added, and an add also terminates its
 * texts, so an added record passes the next load. A load that refuses a file sets
 * refusedFileOnDisk, and the next write reads that flag to put the old file aside before replacing
 * it. Sorting, finding and comparing work on the slots in memory and touch no file.
 */
#include "console/devices/DeviceTemplates.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/records/ShowObject.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

using platform::ReadAll;

namespace {

// The record's memory layout is also its file layout: changing DeviceTemplateRecord changes the
// size a stored library must have.
constexpr std::size_t TEMPLATE_BYTES = sizeof(DeviceTemplateRecord);
constexpr int32_t LOAD_CHUNK_TEMPLATES = 8;  // about 1.2 MB: read and checked while in the cache
// The bits a coarse and a fine parameter must share. The width bits are left out because they
// differ within a pair: 0x806 and 0x406 both reduce to 0x006.
constexpr uint32_t MODE_FLAGS = DEVPARAM_HTP | DEVPARAM_LTP | DEVPARAM_FADE | DEVPARAM_SNAP;

// The library file's first 84 bytes.
struct DeviceLibraryFileHeader {
    char text[32];
    char version[32];
    SystemTime written;
    // Signed, so a damaged file's negative count is seen as such and refused by the load.
    int32_t count;
};
// The header is read and written in one piece, so padding would shift the file's fields: 32 + 32 +
// 16 + 4 = 84.
static_assert(sizeof(DeviceLibraryFileHeader) == DEVICE_LIBRARY_HEADER_SIZE &&
              offsetof(DeviceLibraryFileHeader, written) == 64 && offsetof(DeviceLibraryFileHeader, count) == 80);

void Warn(const DeviceTemplateLibrary& library, const char* text)
{
    if (library.boxes.warn)
        library.boxes.warn(text);
}

void Error(const DeviceTemplateLibrary& library, const char* text)
{
    if (library.boxes.error)
        library.boxes.error(text);
}

// Needs a size of at least 1, as the last byte is read before the others are searched.
bool Terminated(const char* field, std::size_t size)
{
    // Fields are zero-filled: their last byte is almost always the terminator already.
    return field[size - 1] == 0 || std::memchr(field, 0, size - 1) != nullptr;
}

// A field's text up to its terminator or its end.
std::size_t FieldLength(const char* field, std::size_t size)
{
    // A field filled to its last byte gives its full size, where strlen would run on into the next
    // field.
    const void* end = std::memchr(field, 0, size);
    return end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size;
}

// CheckParameterList may be handed a record whose count nobody has checked; the cap keeps its
// index inside the array, 65 becoming 64.
int ParameterCount(const DeviceTemplateRecord& t)
{
    return std::min<int>(t.parameterCount, DEVICE_MAX_PARAMETERS);
}

uint32_t HomeSubFunction(const DeviceParameterRecord& p)
{
    return p.flags >> DEVPARAM_HOME_SUBFUNCTION_SHIFT;
}

// What makes a template a personality at all: names, 1 to 64 parameters of known kinds, at most
// 96 sub-functions each and a home sub-function among them (0: none marked).
bool HasSoundShape(const DeviceTemplateRecord& t)
{
    // The count is tested before the loop uses it as a bound, so a file record claiming 65
    // parameters is never indexed past its array.
    if (t.manufacturer[0] == 0 || t.model[0] == 0 || t.parameterCount == 0 || t.parameterCount > DEVICE_MAX_PARAMETERS)
        return false;
    for (int i = 0; i < t.parameterCount; ++i) {
        const DeviceParameterRecord& p = t.parameters[i];
        if (p.kind >= PARAMETER_KINDS || p.subFunctionCount > DEVICE_MAX_SUBFUNCTIONS)
            return false;
        const uint32_t home = HomeSubFunction(p);
        // With three sub-functions a home of 1 or 2 passes and 3 is refused; with none, any marked
        // home is refused. Since 0 means unmarked, the first sub-function cannot be marked as
        // home.
        if (home != 0 && home >= p.subFunctionCount)
            return false;
    }
    return true;
}

bool TextsTerminated(const DeviceTemplateRecord& t)
{
    if (!Terminated(t.manufacturer, sizeof t.manufacturer) || !Terminated(t.model, sizeof t.model))
        return false;
    // All parameter slots are looked at, not just those below parameterCount, so stray bytes in an
    // unused slot also refuse the record.
    for (const DeviceParameterRecord& p : t.parameters) {
        if (!Terminated(p.name, sizeof p.name))
            return false;
        for (const auto& name : p.subFunctionNames)
            if (!Terminated(name, sizeof name))
                return false;
    }
    return true;
}

// Must reach the same fields as TextsTerminated, or an added template would be refused at the next
// load. A text that fills its field loses its last character; shorter ones are unchanged.
void TerminateTexts(DeviceTemplateRecord& t)
{
    t.manufacturer[sizeof t.manufacturer - 1] = 0;
    t.model[sizeof t.model - 1] = 0;
    for (DeviceParameterRecord& p : t.parameters) {
        p.name[sizeof p.name - 1] = 0;
        for (auto& name : p.subFunctionNames)
            name[sizeof name - 1] = 0;
    }
}

// The key text "%s < %s" of a template, Windows-1252, without its terminator.
std::size_t BuildKey(const DeviceTemplateRecord& t, char (&key)[sizeof t.manufacturer + sizeof t.model + 3])
{
    // The buffer fits both fields full plus the separator's three characters, with no room for a
    // terminator, so callers must go by the returned length: "Acme" and "Spot" give 11.
    const std::size_t m = FieldLength(t.manufacturer, sizeof t.manufacturer);
    const std::size_t n = FieldLength(t.model, sizeof t.model);
    std::memcpy(key, t.manufacturer, m);
    std::memcpy(key + m, " < ", 3);
    std::memcpy(key + m + 3, t.model, n);
    return m + 3 + n;
}

// Keeps the file a load refused beside the library file, under the refused name: a hard link
// where the file system has them, else a copy. False when it could not be kept.
bool KeepRefusedFile(const std::string& path)
{
    const std::string kept = path + DEVICE_LIBRARY_REFUSED_SUFFIX;
    struct stat st {};
    // lstat looks at the name itself and does not follow a symbolic link; a link or a folder
    // therefore counts as nothing to keep.
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;  // gone meanwhile: nothing left to keep
    if (!S_ISREG(st.st_mode))
        return true;
    // link fails when the new name exists, so an earlier kept file has to go first. One refused
    // file is kept at a time, the latest.
    unlink(kept.c_str());
    // Both names now lead to the same bytes. This preserves them because the write that follows
    // puts a new file under the library's name instead of changing the old one in place.
    if (link(path.c_str(), kept.c_str()) == 0)
        return true;
    std::vector<uint8_t> bytes;
    return platform::ReadWholeFile(path, bytes) && platform::WriteFileAtomically(kept, bytes.data(), bytes.size());
}

}  // namespace

void InitDeviceTemplateLibrary(DeviceTemplateLibrary& library, DeviceTemplateRecord* block, const char* genericFolder,
                               const char* programVersionText)
{
    // A null block is accepted: the library then stays empty, adds are refused, and a write gives
    // a file with a header alone.
    library.templates = block;
    if (block)
        ZeroShowTable(block, static_cast<std::size_t>(MAX_DEVICE_TEMPLATES) * TEMPLATE_BYTES);
    library.templateCount = 0;
    library.lastWriteTime = SystemTime{};
    std::string folder = platform::Cp1252ToUtf8(genericFolder ? genericFolder : "");
    // Done after the conversion to UTF-8, where no byte of a multi-byte character can equal a
    // backslash. "System\Generic" ends as "System/Generic/DeviceTemplate.bin"; an empty folder
    // leaves the bare file name.
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    library.path = folder + DEVICE_LIBRARY_FILE_NAME;
    // Writes put this text in the header and loads demand it there, so a file written under
    // another version text is refused.
    platform::CopyToField(library.libraryVersionText, sizeof library.libraryVersionText,
                          programVersionText ? programVersionText : "");
    library.refusedFileOnDisk = false;
}

// The count stays 0 until the last record has been checked, so records of a half-read file are
// never counted as part of the library.
void LoadDeviceTemplateLibrary(DeviceTemplateLibrary& library)
{
    // The library ends as if all slots were zeroed first and the file's templates then read into
    // the first ones: the slots the read fills are not zeroed before it (a full library costs no
    // zeroing at all), every other slot is.
    const auto zeroFrom = [&library](int32_t first) {
        if (library.templates && first < MAX_DEVICE_TEMPLATES)
            ZeroShowTable(&library.templates[first],
                          static_cast<std::size_t>(MAX_DEVICE_TEMPLATES - first) * TEMPLATE_BYTES);
    };
    library.templateCount = 0;
    library.lastWriteTime = SystemTime{};
    library.refusedFileOnDisk = false;

    struct stat st {};
    if (stat(library.path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        zeroFrom(0);
        return;  // no library yet: empty, without a message
    }
    const auto refuse = [&library, &zeroFrom] {
        // A read that failed midway may have left records in the first slots, so the whole block
        // is cleared again.
        zeroFrom(0);
        library.templateCount = 0;
        library.lastWriteTime = SystemTime{};
        library.refusedFileOnDisk = true;
        Error(library, DEVICE_LIBRARY_LOAD_ERROR);
    };
    const int fd = platform::OpenRegularFileForReading(library.path);
    // With no block there is nowhere to read to; an existing file is then refused too, and the
    // descriptor opened for it must be closed here.
    if (fd < 0 || !library.templates) {
        if (fd >= 0)
            close(fd);
        refuse();
        return;
    }
    DeviceLibraryFileHeader header{};
    struct stat opened {};
    // The size is taken from the open descriptor, so it belongs to the file being read even if the
    // path was replaced after the stat above.
    bool ok = fstat(fd, &opened) == 0 && ReadAll(fd, &header, sizeof header);
    // The comparisons stop at the field size or the terminator: bytes behind a terminator don't
    // matter, while a longer version that starts with the same characters still differs.
    ok = ok && std::strncmp(header.text, DEVICE_LIBRARY_FILE_TEXT, sizeof header.text) == 0 &&
         Terminated(header.version, sizeof header.version) &&
         std::strncmp(header.version, library.libraryVersionText, sizeof header.version) == 0;
    // The count and the file's size must agree: never more than the block, never a short file.
    ok = ok && header.count >= 0 && header.count <= MAX_DEVICE_TEMPLATES &&
         static_cast<uint64_t>(opened.st_size) ==
             DEVICE_LIBRARY_HEADER_SIZE + static_cast<uint64_t>(header.count) * TEMPLATE_BYTES;
    // Three records demand exactly 84 + 3 * TEMPLATE_BYTES bytes, so surplus bytes refuse a file
    // as surely as missing ones.
    const int32_t count = ok ? header.count : 0;
    if (ok)
        zeroFrom(count);
    // Read a few templates at a time and checked while they are still in the cache.
    for (int32_t first = 0; ok && first < count; first += LOAD_CHUNK_TEMPLATES) {
        // The last chunk takes what is left: 20 templates are read as 8, 8 and 4.
        const int32_t chunk = std::min(LOAD_CHUNK_TEMPLATES, count - first);
        ok = ReadAll(fd, &library.templates[first], static_cast<std::size_t>(chunk) * TEMPLATE_BYTES);
        for (int32_t i = first; ok && i < first + chunk; ++i)
            ok = IsSoundDeviceTemplate(library.templates[i]);
    }
    // Closed before ok is looked at, so the descriptor is released on both ways out.
    const bool closed = close(fd) == 0;
    if (!ok) {
        refuse();
        return;
    }
    library.templateCount = count;
    library.lastWriteTime = header.written;
    if (!closed)
        Error(library, DEVICE_LIBRARY_LOAD_ERROR);
}

int WriteDeviceTemplateLibrary(DeviceTemplateLibrary& library)
{
    library.lastWriteTime = LocalSystemTimeNow();
    const int32_t count = library.templateCount;
    // A count of 0 passes even without a block, since no record is then touched.
    if (count < 0 || count > MAX_DEVICE_TEMPLATES || (count > 0 && !library.templates))
        return 0;
    if (library.refusedFileOnDisk) {
        // The only copy of a refused library is never written over unseen.
        if (!KeepRefusedFile(library.path))
            return 0;
        // Cleared before the outcome of the write is known: the old file is already kept, and a
        // second round would drop that copy and keep the new library in its place. When the
        // keeping fails, the flag stays set and the next write tries again.
        library.refusedFileOnDisk = false;
    }
    DeviceLibraryFileHeader header{};
    // The size includes the terminator; the zeroed header fills the rest of the field.
    std::memcpy(header.text, DEVICE_LIBRARY_FILE_TEXT, sizeof DEVICE_LIBRARY_FILE_TEXT);
    std::memcpy(header.version, library.libraryVersionText, sizeof header.version);
    header.version[sizeof header.version - 1] = 0;
    header.written = library.lastWriteTime;
    header.count = count;
    // The records go out straight from the block, and a failed header write skips them.
    const bool written = platform::WriteFileAtomically(library.path, [&](const platform::ChunkWriter& write) {
        return write(&header, sizeof header) &&
               (count == 0 || write(library.templates, static_cast<std::size_t>(count) * TEMPLATE_BYTES));
    });
    return written ? 1 : 0;
}

int SaveDeviceTemplateLibrary(DeviceTemplateLibrary& library)
{
    const int written = WriteDeviceTemplateLibrary(library);
    if (!written)
        Error(library, DEVICE_LIBRARY_SAVE_ERROR);
    return written;
}

int CompareTemplateNames(const DeviceTemplateRecord& a, const DeviceTemplateRecord& b)
{
    char keyA[sizeof a.manufacturer + sizeof a.model + 3];
    char keyB[sizeof b.manufacturer + sizeof b.model + 3];
    const std::size_t lengthA = BuildKey(a, keyA);
    const std::size_t lengthB = BuildKey(b, keyB);
    const std::size_t common = std::min(lengthA, lengthB);
    for (std::size_t i = 0; i < common; ++i) {
        // The casts matter where char is signed: 0xE9 would otherwise arrive as a negative number.
        const int x = platform::Cp1252Upper(static_cast<unsigned char>(keyA[i]));
        const int y = platform::Cp1252Upper(static_cast<unsigned char>(keyB[i]));
        if (x != y)
            return x - y;
    }
    // One key is the start of the other and the shorter sorts first. 0 means equal apart from
    // case, so the names may still differ in bytes.
    return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
}

std::string TemplateListText(const DeviceTemplateRecord& t)
{
    char key[sizeof t.manufacturer + sizeof t.model + 3];
    return std::string(key, BuildKey(t, key));
}

void SortDeviceTemplateLibrary(DeviceTemplateLibrary& library)
{
    const int32_t count = std::clamp<int32_t>(library.templateCount, 0, MAX_DEVICE_TEMPLATES);
    if (count < 2 || !library.templates)
        return;
    DeviceTemplateRecord* slots = library.templates;
    // The order is found on indexes; then each record moves once along the cycles of the
    // permutation, through one spare record, instead of being swapped at every comparison.
    std::vector<int32_t> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Stable, so names that differ in case alone keep their present order. The comparison reads
    // the slots, which must not move until the order is complete.
    std::stable_sort(order.begin(), order.end(),
                     [slots](int32_t a, int32_t b) { return CompareTemplateNames(slots[a], slots[b]) < 0; });
    // On the heap, as one record takes roughly 150 KB.
    auto spare = std::make_unique<DeviceTemplateRecord>();
    std::vector<bool> placed(static_cast<std::size_t>(count), false);
    for (int32_t start = 0; start < count; ++start) {
        if (placed[start] || order[start] == start) {
            placed[start] = true;
            continue;
        }
        // order[to] names the old slot whose record belongs at to. With order {2, 0, 1}: slot 0
        // goes to the spare, slot 2 moves to 0, slot 1 moves to 2, and the spare fills 1. The
        // spare is needed because the first move overwrites the start slot.
        std::memcpy(spare.get(), &slots[start], TEMPLATE_BYTES);
        int32_t to = start;
        for (;;) {
            placed[to] = true;
            const int32_t from = order[to];
            if (from == start) {
                std::memcpy(&slots[to], spare.get(), TEMPLATE_BYTES);
                break;
            }
            std::memcpy(&slots[to], &slots[from], TEMPLATE_BYTES);
            to = from;
        }
    }
}

int FindDeviceTemplateByNames(const DeviceTemplateLibrary& library, const char* manufacturer, const char* model)
{
    if (!library.templates || !manufacturer || !model)
        return 0;
    const int32_t count = std::clamp<int32_t>(library.templateCount, 0, MAX_DEVICE_TEMPLATES);
    const std::size_t m = std::strlen(manufacturer);
    const std::size_t n = std::strlen(model);
    for (int32_t i = 0; i < count; ++i) {
        const DeviceTemplateRecord& t = library.templates[i];
        // Lengths are compared first, so memcmp stays inside the field and "Spo" does not match
        // "Spot".
        if (FieldLength(t.manufacturer, sizeof t.manufacturer) == m &&
            std::memcmp(t.manufacturer, manufacturer, m) == 0 && FieldLength(t.model, sizeof t.model) == n &&
            std::memcmp(t.model, model, n) == 0)
            return 1;
    }
    return 0;
}

// Looks at kinds, names and coarse/fine pairs alone; the upper bounds are HasSoundShape's task. An
// empty list counts as valid here.
int CheckParameterList(const DeviceTemplateRecord& t, int* invalidIndex)
{
    const int count = ParameterCount(t);
    for (int i = 0; i < count; ++i) {
        const DeviceParameterRecord& p = t.parameters[i];
        bool valid = p.kind != 0 && p.name[0] != 0;
        // A coarse parameter needs its fine partner right behind it: kind 48 with 0x806 is
        // answered by kind 49 with 0x406. The last parameter has no follower and fails.
        if (valid && (p.flags & DEVPARAM_16BIT_COARSE)) {
            const DeviceParameterRecord* fine = i + 1 < count ? &t.parameters[i + 1] : nullptr;
            valid = fine && (fine->flags & DEVPARAM_16BIT_FINE) &&
                    (fine->flags & MODE_FLAGS) == (p.flags & MODE_FLAGS) && fine->kind == p.kind + 1;
        }
        // The same rule seen from the fine side, which catches a fine parameter behind an 8-bit
        // one. In a mismatched pair the coarse parameter is reported, being reached first.
        if (valid && (p.flags & DEVPARAM_16BIT_FINE)) {
            const DeviceParameterRecord* coarse = i >= 1 ? &t.parameters[i - 1] : nullptr;
            valid = coarse && (coarse->flags & DEVPARAM_16BIT_COARSE) &&
                    (coarse->flags & MODE_FLAGS) == (p.flags & MODE_FLAGS) && p.kind == coarse->kind + 1;
        }
        if (!valid) {
            if (invalidIndex)
                *invalidIndex = i;
            return 0;
        }
    }
    return 1;
}

// Bits without a text here are passed over, so a home sub-function in the upper bits does no harm:
// 0x806 gives "L F 16bC".
std::string FormatParameterModeText(uint32_t flags)
{
    std::string text;
    if (flags & DEVPARAM_HTP)
        text += "H ";
    if (flags & DEVPARAM_LTP)
        text += "L ";
    if (flags & DEVPARAM_FADE)
        text += "F ";
    if (flags & DEVPARAM_SNAP)
        text += "S ";
    if (flags & DEVPARAM_8BIT)
        text += "8b";
    if (flags & DEVPARAM_16BIT_COARSE)
        text += "16bC";
    if (flags & DEVPARAM_16BIT_FINE)
        text += "16bF";
    return text;
}

bool IsSoundDeviceTemplate(const DeviceTemplateRecord& t)
{
    return TextsTerminated(t) && HasSoundShape(t) && CheckParameterList(t, nullptr);
}

int AddDeviceTemplate(DeviceTemplateLibrary& library, const DeviceTemplateRecord& working, int* invalidIndex)
{
    if (!HasSoundShape(working)) {
        Warn(library, DEVICE_TEMPLATE_INVALID);
        return 0;
    }
    int invalid = 0;
    if (!CheckParameterList(working, &invalid)) {
        if (invalidIndex)
            *invalidIndex = invalid;
        Warn(library, DEVICE_TEMPLATE_BAD_PARAMETERS);
        return 0;
    }
    // Tested last, so a faulty template offered to a full library gets the warning, not this
    // error.
    if (library.templateCount >= MAX_DEVICE_TEMPLATES || library.templateCount < 0 || !library.templates) {
        Error(library, DEVICE_TEMPLATE_ADD_ERROR);
        return 0;
    }
    DeviceTemplateRecord& slot = library.templates[library.templateCount];
    std::memcpy(&slot, &working, TEMPLATE_BYTES);
    TerminateTexts(slot);
    // Raised once the slot is complete, as the count is what makes a slot part of the library.
    ++library.templateCount;
    return 1;
}

// The library serves for its boxes alone: nothing is changed and free space is not looked at, so
// an add after a pass can still fail on a full library.
int CheckDeviceTemplate(const DeviceTemplateLibrary& library, const DeviceTemplateRecord& t, int* invalidIndex)
{
    if (!TextsTerminated(t) || !HasSoundShape(t)) {
        Warn(library, DEVICE_TEMPLATE_INVALID);
        return 0;
    }
    int invalid = 0;
    if (!CheckParameterList(t, &invalid)) {
        if (invalidIndex)
            *invalidIndex = invalid;
        Warn(library, DEVICE_TEMPLATE_BAD_PARAMETERS);
        return 0;
    }
    return 1;
}
