/*
 * Builds a show's cues, groups, submasters and patch as one text in memory and puts it on disk in
 * a single write. RunAsciiExport checks the arguments, sets up the exporter and calls BuildText,
 * which adds the sections in order. Fixed texts and line formats are fetched by section number
 * through the bound library calls; the Write functions fill the formats from the show's records,
 * and Append is the one place where the buffer grows. A failing step returns false or 0 up the
 * chain, and Failed then counts the lines built so far and frees the buffer.
 */
#include "console/showfile/ascii/AsciiExport.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <new>

#include "cuetext/Cueforge.h"
#include "cuetext/ascii/AsciiCueReader.h"
#include "platform/AtomicFile.h"

namespace {

struct Section {
    int size;
    const char* body;
};

// The library numbers its texts by dialect and section together: section 12 of dialect 2 is code
// 212. Both the size and the body must be asked with the same code. The default branch stands for
// Congo, which holds because RunAsciiExport refuses a dialect outside 0 to 2.
Section GetSection(const AsciiExporter& e, int section)
{
    const int code = e.dialect * 100 + section;
    const CueforgeCalls& c = *e.calls;
    switch (e.dialect) {
    case 0:
        return {c.standardSize(code), c.standardBody(code)};
    case 1:
        return {c.prestoSize(code), c.prestoBody(code)};
    default:
        return {c.congoSize(code), c.congoBody(code)};
    }
}

bool Append(AsciiExporter& e, const char* data, int64_t size)
{
    // The size is 64 bits wide, so the sum cannot overflow before it is compared. The longest text
    // accepted is 7,999,997 bytes, and a refused append leaves the buffer and its length as they
    // were.
    if (size < 0 || e.textLength + size >= ASCII_EXPORT_FULL)
        return false;
    std::memcpy(e.text.get() + e.textLength, data, static_cast<std::size_t>(size));
    e.textLength += static_cast<int32_t>(size);
    e.writePosition = e.textLength;
    return true;
}

bool AppendText(AsciiExporter& e, const char* text)
{
    return Append(e, text, static_cast<int64_t>(std::strlen(text)));
}

// A section with no size or no body fails the export here, so a library that lacks a needed text
// cannot lead to a file with a gap in it.
bool AppendRequired(AsciiExporter& e, int section)
{
    const Section s = GetSection(e, section);
    return s.size > 0 && s.body != nullptr && Append(e, s.body, s.size);
}

// A section written only when the library has a text for it.
bool AppendOptional(AsciiExporter& e, int section)
{
    const Section s = GetSection(e, section);
    if (s.size <= 0)
        return true;
    // A positive size with a null body is still a failure; only an absent size counts as "no such
    // section".
    return s.body != nullptr && Append(e, s.body, s.size);
}

// The section's format in a zeroed buffer, so that it ends with a zero byte.
bool CopyFormat(const AsciiExporter& e, int section, char (&format)[ASCII_FORMAT_CAPACITY])
{
    std::memset(format, 0, sizeof format);
    const Section s = GetSection(e, section);
    // The longest format is 127 bytes, since one of the 128 must stay zero for the loops that read
    // up to the terminator.
    if (s.size <= 0 || s.body == nullptr || s.size >= ASCII_FORMAT_CAPACITY)
        return false;
    std::memcpy(format, s.body, static_cast<std::size_t>(s.size));
    return true;
}

// Fills each "%s" or "%d" of format with the next of args, in order (an empty text once they run
// out); "%%" is one "%". The library's format is never handed to printf, so a format with other or
// more places than the export expects cannot read past its arguments.
bool AppendFilled(AsciiExporter& e, const char* format, const char* const* args, int count)
{
    // The line is put together here first and appended in one piece, so a line that does not fit
    // adds nothing to the export. At most 1023 bytes are accepted.
    char out[1024];
    std::size_t used = 0;
    int next = 0;
    auto put = [&](const char* text, std::size_t length) {
        if (used + length >= sizeof out)
            return false;
        std::memcpy(out + used, text, length);
        used += length;
        return true;
    };
    for (const char* p = format; *p != 0; ++p) {
        bool ok = true;
        // Looking at p[1] is within the text because p[0] is not the terminator. A '%' followed by
        // something else than 's', 'd' or '%' falls to the last branch and is copied as it stands.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
            // The index moves on even past the last argument, so surplus places stay empty instead
            // of repeating an earlier value. Arguments without a place are dropped silently.
            const char* arg = next < count ? args[next] : "";
            ++next;
            ok = put(arg, std::strlen(arg));
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            ok = put("%", 1);
            ++p;
        } else {
            ok = put(p, 1);
        }
        if (!ok)
            return false;
    }
    return Append(e, out, static_cast<int64_t>(used));
}

// Copies a record's fixed field into a buffer one byte longer, because a field filled to its last
// byte has no terminator of its own. strnlen stops at N, so the copy does not run into the next
// field.
template <std::size_t N> const char* FieldText(const char (&field)[N], char (&out)[N + 1])
{
    const std::size_t length = strnlen(field, N);
    std::memcpy(out, field, length);
    out[length] = 0;
    return out;
}

// "%.1f" without the locale's decimal point.
const char* CueNumberText(float number, char* buffer, std::size_t size)
{
    // Working in whole tenths makes the rounding happen once, halves away from zero: 2.5 becomes
    // 25 and is written "2.5". The sign is written apart from the digits, since -0.5 has a whole
    // part of 0 that would lose it, while -0.04 rounds to 0 and is written "0.0" without a minus.
    const long long tenths = std::llround(static_cast<double>(number) * 10.0);
    const long long whole = (tenths < 0 ? -tenths : tenths) / 10;
    std::snprintf(buffer, size, "%s%lld.%lld", tenths < 0 ? "-" : "", whole, (tenths < 0 ? -tenths : tenths) % 10);
    return buffer;
}

// " %d/H%X" of a channel 1..512 and a level, written by hand: the export writes one per level.
// " <channel>/H" of every channel, made once at compile time: a full export writes some 900,000
// levels, and dividing each channel number into its digits again was most of its formatting time.
struct ChannelPrefix {
    char text[8];
    uint8_t length;
};

constexpr std::array<ChannelPrefix, CONSOLE_CHANNELS + 1> MakeChannelPrefixes()
{
    std::array<ChannelPrefix, CONSOLE_CHANNELS + 1> prefixes{};
    for (int channel = 1; channel <= CONSOLE_CHANNELS; ++channel) {
        ChannelPrefix& prefix = prefixes[static_cast<std::size_t>(channel)];
        // The digits come out lowest first and are then written backwards: 512 gives '2', '1', '5'
        // and ends as " 512/H", 6 bytes long. Entry 0 stays empty, so that a channel number can
        // index the table directly.
        char digits[4] = {};
        int count = 0;
        for (int rest = channel; rest > 0; rest /= 10)
            digits[count++] = static_cast<char>('0' + rest % 10);
        int used = 0;
        prefix.text[used++] = ' ';
        while (count > 0)
            prefix.text[used++] = digits[--count];
        prefix.text[used++] = '/';
        prefix.text[used++] = 'H';
        prefix.length = static_cast<uint8_t>(used);
    }
    return prefixes;
}

constexpr std::array<ChannelPrefix, CONSOLE_CHANNELS + 1> CHANNEL_PREFIXES = MakeChannelPrefixes();

// " <channel>/H<hex level>" at out, terminated; channel 1..512, and out has room for 10 bytes.
std::size_t ChannelLevelText(int channel, uint8_t level, char* out)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    const ChannelPrefix& prefix = CHANNEL_PREFIXES[static_cast<std::size_t>(channel)];
    // Copies the whole 8 bytes, a fixed size, whatever the prefix's length; the bytes beyond it
    // are zeros that the level and the terminator overwrite or follow. The longest result, "
    // 512/HFF", takes 8 bytes and its terminator.
    std::memcpy(out, prefix.text, sizeof prefix.text);
    std::size_t used = prefix.length;
    // A level below 16 is written as one digit: 10 gives "A", 128 gives "80" and 255 gives "FF".
    if (level >= 16)
        out[used++] = HEX[level >> 4];
    out[used++] = HEX[level & 15];
    out[used] = 0;
    return used;
}

enum class Variant { Standard, Presto, Congo };

// Writes the cues from index 1 on, so cue 0 is never written itself and serves only as the
// predecessor of cue 1. The format is fetched only when there is a cue to write; a list with cue 0
// alone succeeds without needing it.
bool WriteCues(AsciiExporter& e, Variant variant)
{
    const CueRecord* cues = e.show->cues.load();
    const int32_t count = e.show->cueCount.load();
    char format[ASCII_FORMAT_CAPACITY];
    if (count > 1 && !CopyFormat(e, 1, format))
        return false;
    for (int32_t i = 1; i < count; ++i) {
        const CueRecord& c = cues[i];
        // The down times come from the cue before, the up times and the wait from the cue itself:
        // a line pair "DOWN 3 1", "UP 0.5 1:30" holds the out time and delay of cue i - 1 and the
        // in time and delay of cue i.
        const CueRecord& p = cues[i - 1];
        char number[32], down[16], downDelay[16], up[16], upDelay[16], wait[16], text[sizeof c.text + 1];
        const char* args[] = {CueNumberText(c.number, number, sizeof number),
                              FormatExportTime(p.defaultOutTime, down),
                              FormatExportTime(p.defaultOutDelay, downDelay),
                              FormatExportTime(c.defaultInTime, up),
                              FormatExportTime(c.defaultInDelay, upDelay),
                              FormatExportTime(c.wait, wait),
                              FieldText(c.text, text),
                              text};
        // Congo's format is given the cue text a second time as the eighth argument. The array
        // keeps the order of the places in the format, so the two must change together.
        const int argCount = variant == Variant::Congo ? 8 : 7;
        if (!AppendFilled(e, format, args, argCount) || !WriteAsciiChannelLevels(e, c.levels))
            return false;
        // Congo closes a cue with a fixed text of its own, which has to follow the channel levels
        // and precede the blank line.
        if (variant == Variant::Congo && !AppendRequired(e, 2))
            return false;
        if (!AppendText(e, "\r\n"))
            return false;
    }
    return true;
}

// Numbers the groups by their position, starting at 1. Only the Standard dialect is given the
// group's name; for the others a second place in the format would be filled with an empty text.
bool WriteGroups(AsciiExporter& e, Variant variant)
{
    char format[ASCII_FORMAT_CAPACITY];
    if (e.show->groupCount > 0 && !CopyFormat(e, 5, format))
        return false;
    for (int32_t i = 0; i < e.show->groupCount; ++i) {
        const GroupRecord& g = e.show->groups[i];
        char number[16], name[sizeof g.name + 1];
        std::snprintf(number, sizeof number, "%d", i + 1);
        const char* args[] = {number, FieldText(g.name, name)};
        if (!AppendFilled(e, format, args, variant == Variant::Standard ? 2 : 1) ||
            !WriteAsciiChannelLevels(e, g.levels))
            return false;
        if (variant == Variant::Congo && !AppendRequired(e, 6))
            return false;
        if (!AppendText(e, "\r\n"))
            return false;
    }
    return true;
}

bool AnyLevel(const uint8_t* levels)
{
    for (int n = 0; n < CONSOLE_CHANNELS; ++n)
        if (levels[n] != 0)
            return true;
    return false;
}

// Ends a slot's record: a CHAN line or lines when the slot has a level, then a blank line. An
// empty slot gets the blank line alone.
bool WriteSlotTail(AsciiExporter& e, const SubMasterSlot& slot)
{
    if (AnyLevel(slot.levels) && !WriteAsciiChannelLevels(e, slot.levels))
        return false;
    return AppendText(e, "\r\n");
}

// Writes the pages from index 1 on, page 0 being left out, and on each page its strips in order,
// empty ones included. The order of the arguments differs by dialect: Standard and Presto take the
// slot before the page, Congo the page before the slot.
bool WriteSubmasters(AsciiExporter& e, Variant variant)
{
    char format[ASCII_FORMAT_CAPACITY];
    if (e.show->subMasterPageCount > 1 && !CopyFormat(e, 10, format))
        return false;
    // Congo's section holds the page line and the item line, divided at the first line break.
    char itemFormat[ASCII_FORMAT_CAPACITY] = {};
    if (variant == Variant::Congo && e.show->subMasterPageCount > 1) {
        char* lineEnd = std::strchr(format, '\n');
        if (lineEnd == nullptr)
            return false;
        // The item line must be copied out before the page line is cut short, because the cut
        // overwrites its first byte. The page line keeps its line feed. Both buffers have the same
        // capacity, so the copy fits.
        std::strcpy(itemFormat, lineEnd + 1);
        lineEnd[1] = 0;
    }
    for (int32_t page = 1; page < e.show->subMasterPageCount; ++page) {
        const SubMasterPage& p = e.show->subMasterPages[page];
        char pageText[16];
        std::snprintf(pageText, sizeof pageText, "%d", page);
        if (variant == Variant::Congo) {
            const char* args[] = {pageText};
            if (!AppendFilled(e, format, args, 1))
                return false;
        }
        for (int k = 1; k <= SUBMASTER_STRIPS; ++k) {
            const SubMasterSlot& slot = p.slots[k - 1];
            char slotText[16], down[16], up[16], name[sizeof slot.name + 1];
            std::snprintf(slotText, sizeof slotText, "%d", k);
            bool ok = true;
            if (variant == Variant::Standard) {
                // The two empty texts fill the places after the fade times, so an empty slot on
                // page 1 reads "DOWN 0 " and "UP 0 " with the space left at the end.
                const char* args[] = {slotText,
                                      pageText,
                                      FormatExportTime(slot.fadeOutTicks, down),
                                      "",
                                      FieldText(slot.name, name),
                                      FormatExportTime(slot.fadeInTicks, up),
                                      ""};
                ok = AppendFilled(e, format, args, 7);
            } else if (variant == Variant::Presto) {
                const char* args[] = {slotText, pageText};
                ok = AppendFilled(e, format, args, 2);
            } else {
                const char* args[] = {pageText, slotText};
                ok = AppendFilled(e, itemFormat, args, 2);
            }
            if (!ok || !WriteSlotTail(e, slot))
                return false;
        }
    }
    return true;
}

// Writes the 512 outputs four to a line, 128 lines in all, with channel, output and percent for
// each. Every output is written, whether it is patched or not.
bool WritePatch(AsciiExporter& e)
{
    char format[ASCII_FORMAT_CAPACITY];
    if (!CopyFormat(e, 11, format))
        return false;
    constexpr int OUTPUTS = 512;
    for (int first = 1; first <= OUTPUTS; first += 4) {
        char values[12][16];
        const char* args[12];
        for (int j = 0; j < 4; ++j) {
            const int output = first + j;
            const PatchEntry& entry = e.show->patch[output - 1];
            // A channel that is zero or negative is written as 0.
            const int channel = entry.channel > 0 ? entry.channel : 0;
            // Adding 0.5 before the cast rounds to the nearest percent: 255 gives 100, and 128
            // gives 50.2, written as 50.
            const int percent = static_cast<int>(entry.maxLevel * 100.0 / 255.0 + 0.5);
            std::snprintf(values[j * 3], sizeof values[0], "%d", channel);
            std::snprintf(values[j * 3 + 1], sizeof values[0], "%d", output);
            std::snprintf(values[j * 3 + 2], sizeof values[0], "%d", percent);
        }
        for (int j = 0; j < 12; ++j)
            args[j] = values[j];
        if (!AppendFilled(e, format, args, 12))
            return false;
    }
    return AppendText(e, "\r\n");
}

bool WriteCueSection(AsciiExporter& e)
{
    switch (e.dialect) {
    case 0:
        return WriteAsciiCuesStandard(e);
    case 1:
        return WriteAsciiCuesPresto(e);
    default:
        return WriteAsciiCuesCongo(e);
    }
}

bool WriteGroupSection(AsciiExporter& e)
{
    switch (e.dialect) {
    case 0:
        return WriteAsciiGroupsStandard(e);
    case 1:
        return WriteAsciiGroupsPresto(e);
    default:
        return WriteAsciiGroupsCongo(e);
    }
}

bool WriteSubmasterSection(AsciiExporter& e)
{
    // The section's header is written even when the option is off; the option governs only the
    // records below it. The patch follows the same rule.
    if (!WriteAsciiSubmasterHeader(e))
        return false;
    if (!(e.options & ASCII_EXPORT_SUBMASTERS))
        return true;
    switch (e.dialect) {
    case 0:
        return WriteAsciiSubmastersStandard(e);
    case 1:
        return WriteAsciiSubmastersPresto(e);
    default:
        return WriteAsciiSubmastersCongo(e);
    }
}

bool WritePatchSection(AsciiExporter& e)
{
    if (!WriteAsciiPatchHeader(e))
        return false;
    if (!(e.options & ASCII_EXPORT_PATCH))
        return true;
    switch (e.dialect) {
    case 0:
        return WriteAsciiPatchStandard(e);
    case 1:
        return WriteAsciiPatchPresto(e);
    default:
        return WriteAsciiPatchCongo(e);
    }
}

// Every section but the file's write, in the dialect's order.
bool BuildText(AsciiExporter& e, const char* name)
{
    char header[CUEFORGE_HEADER_CAPACITY] = {};
    const int headerLength = e.calls->privateHeader(header);
    if (headerLength < 0 || headerLength >= CUEFORGE_HEADER_CAPACITY || !Append(e, header, headerLength))
        return false;
    if (!AppendOptional(e, 9) || !WriteAsciiFileHeader(e, name))
        return false;
    const bool congo = e.dialect == ASCII_DIALECT_AVAB_CONGO;
    if (congo && !AppendRequired(e, 12))
        return false;
    if (!AppendRequired(e, 3) || ((e.options & ASCII_EXPORT_CUES) && !WriteCueSection(e)))
        return false;
    if (!AppendRequired(e, 7) || ((e.options & ASCII_EXPORT_GROUPS) && !WriteGroupSection(e)))
        return false;
    if (e.dialect == ASCII_DIALECT_AVAB_PRESTO) {
        if (!WritePatchSection(e) || !WriteSubmasterSection(e))
            return false;
    } else if (!WriteSubmasterSection(e) || !WritePatchSection(e)) {
        return false;
    }
    if (congo && !AppendRequired(e, 15))
        return false;
    if (e.dialect != ASCII_DIALECT_STANDARD && !AppendRequired(e, 16))
        return false;
    return AppendRequired(e, 4);
}

int Failed(AsciiExporter& e)
{
    // The lines must be counted before the buffer is freed. With no buffer, as when the allocation
    // failed, the count is 0.
    e.lineCount = e.text ? CountAsciiLines(e) : 0;
    e.text.reset();
    return 0;
}

}  // namespace

const CueforgeCalls* CueforgeFromFolder(const std::string& folder, std::string* error)
{
    static std::mutex lock;
    static CueforgeCalls calls{};
    static bool bound = false;
    std::lock_guard<std::mutex> hold(lock);
    // Once a library is bound, the folder is no longer looked at and later calls get the same
    // pointer. A failed attempt leaves this unset, so the next call tries again.
    if (bound)
        return &calls;
    const std::string path = folder + "/libCueforge.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        if (error)
            *error = "cannot load " + path + ": " + dlerror();
        return nullptr;
    }
    // The exports are collected here first, so that calls is filled only when all seven were found
    // and a failure leaves it untouched. The indices below rely on the order of CueforgeOrdinals.
    // After success the library stays open, since the pointers lead into it.
    void* found[7] = {};
    for (int i = 0; i < 7; ++i) {
        found[i] = dlsym(library, CueforgeOrdinals[i].name);
        if (found[i] == nullptr) {
            if (error)
                *error = path + " lacks " + CueforgeOrdinals[i].name;
            dlclose(library);
            return nullptr;
        }
    }
    calls.standardSize = reinterpret_cast<int (*)(int)>(found[0]);
    calls.standardBody = reinterpret_cast<const char* (*)(int)>(found[1]);
    calls.prestoSize = reinterpret_cast<int (*)(int)>(found[2]);
    calls.prestoBody = reinterpret_cast<const char* (*)(int)>(found[3]);
    calls.congoSize = reinterpret_cast<int (*)(int)>(found[4]);
    calls.congoBody = reinterpret_cast<const char* (*)(int)>(found[5]);
    calls.privateHeader = reinterpret_cast<int (*)(char*)>(found[6]);
    bound = true;
    return &calls;
}

int RunAsciiExport(AsciiExporter& exporter, const ShowObject* show, const char* path, const char* name, int dialect,
                   int options, const CueforgeCalls& calls)
{
    AsciiExporter& e = exporter;
    // Cleared before the arguments are checked, so a refused call on a reused exporter does not
    // report the lines of the export before.
    e.lineCount = 0;
    e.text.reset();
    if (show == nullptr || path == nullptr || name == nullptr || dialect < ASCII_DIALECT_STANDARD ||
        dialect > ASCII_DIALECT_AVAB_CONGO)
        return 0;
    e.show = show;
    std::snprintf(e.filePath, sizeof e.filePath, "%s", path);
    e.dialect = dialect;
    e.options = options;
    // Only the address is kept, so the calls must live at least as long as the export that uses
    // them.
    e.calls = &calls;
    // calloc: the kernel's pages come zeroed, so the buffer is not written twice.
    e.text.reset(static_cast<char*>(std::calloc(ASCII_EXPORT_CAPACITY, 1)));
    e.textLength = e.writePosition = 0;
    if (!e.text || !BuildText(e, name))
        return Failed(e);
    if (!platform::WriteFileAtomically(e.filePath, e.text.get(), static_cast<std::size_t>(e.textLength)))
        return Failed(e);
    e.lineCount = CountAsciiLines(e);
    e.text.reset();
    return 1;
}

int WriteAsciiFileHeader(AsciiExporter& e, const char* name)
{
    if (e.dialect == 0)
        return AppendRequired(e, 8);
    if (e.dialect == 1)
        return 1;
    // Congo's header names a path whose folder is the first 8 characters of the name without its
    // spaces: "My Show 1" gives "E:\MyShow1\My Show 1.ASC". The ninth byte stays zero as the
    // terminator.
    char shortName[9] = {};
    int used = 0;
    for (const char* p = name; *p != 0 && used < 8; ++p)
        if (*p != ' ')
            shortName[used++] = *p;
    char pathText[ASCII_PATH_CAPACITY + 32];
    std::snprintf(pathText, sizeof pathText, "E:\\%s\\%s.ASC", shortName, name);
    char format[ASCII_FORMAT_CAPACITY];
    if (!CopyFormat(e, 8, format))
        return 0;
    // The same path fills three places. It is at most 292 characters, so three of them and a
    // 127-byte format stay below the 1023 bytes that AppendFilled accepts.
    const char* args[] = {pathText, pathText, pathText};
    return AppendFilled(e, format, args, 3);
}

int WriteAsciiSubmasterHeader(AsciiExporter& e)
{
    return AppendRequired(e, 13);
}

int WriteAsciiPatchHeader(AsciiExporter& e)
{
    return AppendRequired(e, 14);
}

int WriteAsciiCuesStandard(AsciiExporter& e)
{
    return WriteCues(e, Variant::Standard);
}
int WriteAsciiCuesPresto(AsciiExporter& e)
{
    return WriteCues(e, Variant::Presto);
}
int WriteAsciiCuesCongo(AsciiExporter& e)
{
    return WriteCues(e, Variant::Congo);
}
int WriteAsciiGroupsStandard(AsciiExporter& e)
{
    return WriteGroups(e, Variant::Standard);
}
int WriteAsciiGroupsPresto(AsciiExporter& e)
{
    return WriteGroups(e, Variant::Presto);
}
int WriteAsciiGroupsCongo(AsciiExporter& e)
{
    return WriteGroups(e, Variant::Congo);
}
int WriteAsciiSubmastersStandard(AsciiExporter& e)
{
    return WriteSubmasters(e, Variant::Standard);
}
int WriteAsciiSubmastersPresto(AsciiExporter& e)
{
    return WriteSubmasters(e, Variant::Presto);
}
int WriteAsciiSubmastersCongo(AsciiExporter& e)
{
    return WriteSubmasters(e, Variant::Congo);
}
// The three dialects write the patch alike, each from its own section.
int WriteAsciiPatchStandard(AsciiExporter& e)
{
    return WritePatch(e);
}
int WriteAsciiPatchPresto(AsciiExporter& e)
{
    return WritePatch(e);
}
int WriteAsciiPatchCongo(AsciiExporter& e)
{
    return WritePatch(e);
}

int WriteAsciiChannelLevels(AsciiExporter& e, const uint8_t levels[512])
{
    char line[ASCII_FORMAT_CAPACITY] = "CHAN";
    std::size_t length = 4;
    for (int n = 1; n <= 512; ++n) {
        // Tested before a level is added: a line of 68 bytes may still take the longest entry of
        // 8, so no line exceeds 76 before its CR LF. Every line begins with "CHAN" again.
        if (length > 68) {
            std::memcpy(line + length, "\r\n", 2);
            if (!Append(e, line, static_cast<int64_t>(length + 2)))
                return 0;
            std::memcpy(line, "CHAN", 4);
            length = 4;
        }
        if (levels[n - 1] != 0)
            length += ChannelLevelText(n, levels[n - 1], line + length);
    }
    // Only the bare "CHAN" is left, because no level was set or none followed the last full line.
    // Nothing more is written, and that is a success.
    if (length <= 4)
        return 1;
    std::memcpy(line + length, "\r\n", 2);
    return Append(e, line, static_cast<int64_t>(length + 2));
}

const char* FormatExportTime(uint16_t tenths, char* buffer)
{
    if (tenths == 0) {
        std::strcpy(buffer, "0");
        return buffer;
    }
    // The largest value, 65535 tenths, is 6553 seconds with 5 tenths over and gives "1:49:13.5",
    // so the buffer needs at least 10 bytes. Minutes and seconds are padded to two digits only
    // behind a larger unit.
    const unsigned seconds = tenths / 10u;
    int length = 0;
    if (seconds >= 3600)
        length = std::sprintf(buffer, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else if (seconds >= 60)
        length = std::sprintf(buffer, "%u:%02u", seconds / 60, seconds % 60);
    else
        length = std::sprintf(buffer, "%u", seconds);
    if (tenths % 10 != 0)
        std::sprintf(buffer + length, ".%u", tenths % 10u);
    return buffer;
}

int CountAsciiLines(const AsciiExporter& e)
{
    int count = 0;
    const char* text = e.text.get();
    if (text == nullptr)
        return 0;
    const char* end = text + e.textLength;
    for (const char* p = text; p < end;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lf == nullptr)
            break;
        // Only a line feed right after a carriage return counts; the first test keeps lf[-1]
        // inside the text when it begins with a line feed. Text after the last line break is not
        // counted.
        count += lf > text && lf[-1] == '\r';
        p = lf + 1;
    }
    return count;
}
