/*
 * Turns the callbacks of an ASCII light-cue reader into fixed-size tables of cues, groups,
 * submasters and patch entries, and renders those tables as strings for lists. LoadCueDocument and
 * LoadCueBytes map the tables, give the text to the reader and go on to ParseLoaded, which clears
 * the former load, runs the reader and takes its counts. During that run the reader calls the
 * OnReader functions with the CuelensDocument as context; they look up a record, check slots and
 * channels, and store the value. The writable lookups also move a high-water mark per table, which
 * tells the next clear how far to go. The row and item functions read through the unchecked const
 * accessors and rely on the counts of a finished load.
 */
#include "Cuelens/CuelensTables.h"

#include <cmath>
#include <cstdio>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <sys/mman.h>

#include "cuetext/ascii/AsciiReaderMessage.h"

namespace cuelens {

namespace {

// The four tables lie back to back in one mapping, in this order. Their members are at most four
// bytes wide and the record sizes are multiples of four, so each table starts aligned. Together
// they take about 360 million bytes of address space, 316 million of it for the cues.
constexpr std::size_t CUE_BYTES = sizeof(ViewerCueRecord) * VIEWER_CUES;
constexpr std::size_t GROUP_BYTES = sizeof(ViewerGroupRecord) * VIEWER_GROUPS;
constexpr std::size_t SUB_BYTES = sizeof(ViewerSubMasterRecord) * VIEWER_SUBMASTERS;
constexpr std::size_t PATCH_BYTES = sizeof(ViewerPatchEntry) * VIEWER_PATCH_ENTRIES;

// The reader hands back the context pointer that ParseLoaded set, so it has to be a
// CuelensDocument that outlives the parse.
CuelensDocument& Doc(void* context)
{
    return *static_cast<CuelensDocument*>(context);
}

// Copies at most kept bytes into a field of size bytes. As the whole field is zeroed first, kept
// must be less than size for the text to end in a null: 75 of 80 and 30 of 32 here. A null text
// leaves the field empty, and a shorter text leaves nothing of a longer one before it.
void Keep(char* out, std::size_t size, const char* text, std::size_t kept)
{
    std::memset(out, 0, size);
    if (text == nullptr)
        return;
    std::size_t length = std::strlen(text);
    if (length > kept)
        length = kept;
    std::memcpy(out, text, length);
}

// A hostile index is dropped and listed with the message that names it.
bool ChannelIndexOk(CuelensDocument& doc, int index)
{
    // The index counts from 0 and goes straight into levels[], unlike the channel numbers of part
    // entries, which count from 1.
    if (index >= 0 && index < VIEWER_CHANNELS)
        return true;
    // The answer of OnReaderMessage is dropped because the callbacks that use these checks return
    // void. The message is listed, but this path cannot ask the reader to stop.
    OnReaderMessage(doc, 201);
    return false;
}

bool SlotOk(CuelensDocument& doc, int slot)
{
    if (slot >= 0 && slot < VIEWER_PARTS)
        return true;
    OnReaderMessage(doc, 24);
    return false;
}

bool EntryOk(CuelensDocument& doc, int entry)
{
    if (entry >= 0 && entry < VIEWER_PART_ENTRIES)
        return true;
    OnReaderMessage(doc, 11);
    return false;
}

// Shared by cue and group parts. The slot is checked before the entry, so a call with several bad
// values lists one message. The channel is stored as its number from 1 to VIEWER_CHANNELS, which
// fits uint16_t, and of the level the low eight bits are kept.
void StoreEntry(CuelensDocument& doc, ViewerPartRecord* parts, int slot, int entry, int channel, int level)
{
    if (!SlotOk(doc, slot) || !EntryOk(doc, entry))
        return;
    if (channel < 1 || channel > VIEWER_CHANNELS) {
        OnReaderMessage(doc, 201);
        return;
    }
    // Must go with each write into a part: ClearReached clears parts up to the highest noted slot,
    // so an unnoted write would show up in the next load.
    doc.tables.NotePartSlot(slot);
    parts[slot].entries[entry] = {static_cast<uint16_t>(channel), static_cast<uint8_t>(level), 0};
}

// Clamps a part count to 0 to 15, one less than the 16 slots, since the last slot is not shown. A
// count of 16 lists message 24 and is stored as 15; a count of -1 lists it and is stored as 0.
int PartCountValue(CuelensDocument& doc, int count)
{
    if (count >= 0 && count < VIEWER_PARTS)
        return count;
    OnReaderMessage(doc, 24);
    return count < 0 ? 0 : VIEWER_PARTS - 1;
}

void OnReaderBasicValue(void* x, const char* text, int kind)
{
    CuelensDocument& d = Doc(x);
    if (!d.ready)
        return;
    // A kind that is neither of the two named ones ends up in console.
    char* out = kind == ASCII_BASIC_IDENT ? d.ident : kind == ASCII_BASIC_MANUFACTURER ? d.manufacturer : d.console;
    Keep(out, VIEWER_BASIC_TEXT, text, VIEWER_BASIC_TEXT_KEPT);
}

void OnReaderPatchEntry(void* x, int entry, int channel, int dimmer, int level, int)
{
    CuelensDocument& d = Doc(x);
    if (!d.ready)
        return;
    // Null here means an entry number below 1 or past the table, or tables not yet mapped.
    ViewerPatchEntry* p = d.tables.Patch(entry);
    if (p == nullptr) {
        OnReaderMessage(d, 203);
        return;
    }
    *p = {channel, dimmer, level, {}};
}

// Which argument holds the value depends on code: numbers and links come in value, times in
// integer, the cue text in text. An ordinal outside the table is dropped without a message, and an
// unlisted code changes no field.
void OnReaderCueField(void* x, int ordinal, float value, int integer, const char* text, int code)
{
    CuelensDocument& d = Doc(x);
    ViewerCueRecord* c = d.ready ? d.tables.Cue(ordinal) : nullptr;
    if (c == nullptr)
        return;
    switch (code) {
    case ASCII_FIELD_CUE_BEGIN:
        c->number = value;
        break;
    case ASCII_FIELD_CUE_DOWN:
        c->downTime = integer;
        break;
    case ASCII_FIELD_CUE_DOWN_DELAY:
        c->downDelay = integer;
        break;
    case ASCII_FIELD_CUE_FOLLOWON:
        c->wait = integer;
        break;
    case ASCII_FIELD_CUE_LINK:
        c->link = value;
        break;
    case ASCII_FIELD_CUE_TEXT:
        Keep(c->text, VIEWER_TEXT, text, VIEWER_CUE_TEXT_KEPT);
        break;
    case ASCII_FIELD_CUE_UP:
        c->upTime = integer;
        break;
    case ASCII_FIELD_CUE_UP_DELAY:
        c->upDelay = integer;
        break;
    default:
        break;
    }
}

void OnReaderCueLevel(void* x, int ordinal, int index, int level, int)
{
    CuelensDocument& d = Doc(x);
    // Testing ready first also keeps Cue from moving the high-water mark while the callbacks are
    // switched off.
    ViewerCueRecord* c = d.ready ? d.tables.Cue(ordinal) : nullptr;
    if (c != nullptr && ChannelIndexOk(d, index))
        c->levels[index] = static_cast<uint8_t>(level);
}

void OnReaderGroupField(void* x, int ordinal, float value, const char* text, int code)
{
    CuelensDocument& d = Doc(x);
    ViewerGroupRecord* g = d.ready ? d.tables.Group(ordinal) : nullptr;
    if (g == nullptr)
        return;
    if (code == ASCII_FIELD_GROUP_BEGIN)
        g->number = value;
    else if (code == ASCII_FIELD_GROUP_TEXT)
        Keep(g->text, VIEWER_TEXT, text, VIEWER_CUE_TEXT_KEPT);
}

void OnReaderGroupLevel(void* x, int ordinal, int index, int level, int)
{
    CuelensDocument& d = Doc(x);
    ViewerGroupRecord* g = d.ready ? d.tables.Group(ordinal) : nullptr;
    if (g != nullptr && ChannelIndexOk(d, index))
        g->levels[index] = static_cast<uint8_t>(level);
}

void OnReaderSubField(void* x, int ordinal, int first, int second, int time, const char* text, int code)
{
    CuelensDocument& d = Doc(x);
    ViewerSubMasterRecord* s = d.ready ? d.tables.Submaster(ordinal) : nullptr;
    if (s == nullptr)
        return;
    switch (code) {
    case ASCII_FIELD_SUB_BEGIN:
        // Negative numbers and pages are stored as 0. For the page, 0 also means none, so
        // ObjectRow then prints the number alone.
        s->number = first < 0 ? 0 : first;
        break;
    case ASCII_FIELD_SUB_SECOND:
        s->page = second < 0 ? 0 : second;
        break;
    case ASCII_FIELD_SUB_DOWN:
        s->downTime = time;
        break;
    case ASCII_FIELD_SUB_TEXT:
        Keep(s->text, VIEWER_TEXT, text, VIEWER_CUE_TEXT_KEPT);
        break;
    case ASCII_FIELD_SUB_UP:
        s->upTime = time;
        break;
    default:
        break;
    }
}

void OnReaderSubLevel(void* x, int ordinal, int index, int level, int)
{
    CuelensDocument& d = Doc(x);
    ViewerSubMasterRecord* s = d.ready ? d.tables.Submaster(ordinal) : nullptr;
    if (s != nullptr && ChannelIndexOk(d, index))
        s->levels[index] = static_cast<uint8_t>(level);
}

void OnReaderCuePart(void* x, int ordinal, int slot, int number, int time, int code)
{
    CuelensDocument& d = Doc(x);
    ViewerCueRecord* c = d.ready ? d.tables.Cue(ordinal) : nullptr;
    if (c == nullptr)
        return;
    // For this code the slot argument carries the count. It has to be handled before SlotOk, which
    // would reject a count of 16 outright where PartCountValue clamps it to 15.
    if (code == ASCII_FIELD_CUE_PART_COUNT) {
        c->partCount = PartCountValue(d, slot);
        return;
    }
    if (!SlotOk(d, slot))
        return;
    // Noted before the switch, so even an unlisted code widens the next clear; that costs time but
    // leaves no stale data.
    d.tables.NotePartSlot(slot);
    ViewerPartRecord& p = c->parts[slot];
    switch (code) {
    case ASCII_FIELD_CUE_PART:
        p.number = number;
        break;
    case ASCII_FIELD_CUE_PART_DOWN:
        p.downTime = time;
        break;
    case ASCII_FIELD_CUE_PART_DOWN_DELAY:
        p.downDelay = time;
        break;
    case ASCII_FIELD_CUE_PART_UP:
        p.upTime = time;
        break;
    case ASCII_FIELD_CUE_PART_UP_DELAY:
        p.upDelay = time;
        break;
    default:
        break;
    }
}

void OnReaderCuePartLevel(void* x, int ordinal, int slot, int entry, int channel, int level, int)
{
    CuelensDocument& d = Doc(x);
    ViewerCueRecord* c = d.ready ? d.tables.Cue(ordinal) : nullptr;
    if (c != nullptr)
        StoreEntry(d, c->parts, slot, entry, channel, level);
}

void OnReaderGroupPart(void* x, int ordinal, int slot, int number, int code)
{
    CuelensDocument& d = Doc(x);
    ViewerGroupRecord* g = d.ready ? d.tables.Group(ordinal) : nullptr;
    if (g == nullptr)
        return;
    // As with cues, the count arrives in slot and is clamped rather than checked as a slot index.
    // A group part takes just its number here; its levels come through OnReaderGroupPartLevel.
    if (code == ASCII_FIELD_GROUP_PART_COUNT)
        g->partCount = PartCountValue(d, slot);
    else if (code == ASCII_FIELD_GROUP_PART && SlotOk(d, slot)) {
        d.tables.NotePartSlot(slot);
        g->parts[slot].number = number;
    }
}

void OnReaderGroupPartLevel(void* x, int ordinal, int slot, int entry, int channel, int level, int)
{
    CuelensDocument& d = Doc(x);
    ViewerGroupRecord* g = d.ready ? d.tables.Group(ordinal) : nullptr;
    if (g != nullptr)
        StoreEntry(d, g->parts, slot, entry, channel, level);
}

// The one callback whose answer goes back to the reader, so the choice between warning, end of
// data and stop made in OnReaderMessage takes effect here.
int OnReaderMessageEntry(void* x, int code)
{
    return OnReaderMessage(Doc(x), code);
}

// Fills a place in the callback table for an event the viewer has no use for, as does NoBoundary.
void NoRawLine(void*, const char*)
{
}

void NoBoundary(void*, uint32_t)
{
}

bool GoesOn(int code)
{
    // Codes after which reading may continue. A code left out of this list makes OnReaderMessage
    // answer with stop, except 1000, which answers end of data.
    static constexpr int GO_ON[] = {11,  21,  22,  23,  24,  41,  42,  43,  44,  45,  51,  52,  151, 152, 153, 154,
                                    171, 172, 173, 201, 203, 221, 225, 231, 241, 302, 701, 702, 709, 911, 915};
    for (int c : GO_ON)
        if (c == code)
            return true;
    return false;
}

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format string.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...)
{
    // Longer results are cut to 255 characters, since vsnprintf stops at the buffer size and still
    // writes the closing null.
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// A cue or group up to its parts, and its parts up to slot (the highest written); -1: none.
template <class Record> void ClearWithParts(Record* table, int& reach, int slot)
{
    if (table != nullptr)
        for (int i = 0; i < reach; ++i) {
            // The head is everything before parts: the numbers, times, text, levels and part
            // count. Clearing it separately leaves the large part area alone when no part was
            // written. With slot 2, three parts of 2148 bytes each are cleared per record.
            std::memset(static_cast<void*>(&table[i]), 0, offsetof(Record, parts));
            if (slot >= 0)
                std::memset(static_cast<void*>(table[i].parts), 0,
                            sizeof(ViewerPartRecord) * static_cast<std::size_t>(slot + 1));
        }
    reach = 0;
}

template <class Record> void ClearRecords(Record* table, int& reach)
{
    // The records have no separately tracked tail, so the first reach of them are cleared in one
    // run.
    if (table != nullptr && reach > 0)
        std::memset(static_cast<void*>(table), 0, sizeof(Record) * static_cast<std::size_t>(reach));
    reach = 0;
}

// Bounds-checked lookup behind the writable accessors. It counts being handed out as being
// written: asking for index 5 raises a reach of 3 to 6, while asking for index 1 afterwards leaves
// it at 6. Null means no table or an index outside it, and the reach then stays as it was.
template <class Record> Record* Reach(Record* table, int index, int size, int& reach)
{
    if (table == nullptr || index < 0 || index >= size)
        return nullptr;
    if (index + 1 > reach)
        reach = index + 1;
    return &table[index];
}

// Branch-free, so that the compiler takes 16 or 32 channels at a time.
void MarkLevels(const uint8_t* levels, uint8_t* used)
{
    // A mark can end up as any nonzero byte, not just 1, so the counting has to test for nonzero
    // rather than add the marks.
    for (int i = 0; i < VIEWER_CHANNELS; ++i)
        used[i] |= levels[i];
}

// The listed parts: the last slot holds what came past the part limit and is not shown.
void MarkParts(const ViewerPartRecord* parts, int count, uint8_t* used)
{
    // The entries may have gaps, so all of them are looked at and those with level 0 passed over.
    // Channel numbers count from 1 and the marks from 0, so channel 1 sets used[0].
    for (int p = 0; p < count && p < VIEWER_PARTS; ++p)
        for (const ViewerPartEntry& e : parts[p].entries)
            if (e.level > 0 && e.channel >= 1 && e.channel <= VIEWER_CHANNELS)
                used[e.channel - 1] = 1;
}

}  // namespace

// The table pointers all point into the one mapping, so a single munmap of the same length
// releases them together.
ViewerTables::~ViewerTables()
{
    if (m_base != nullptr)
        munmap(m_base, MappedBytes());
}

std::size_t ViewerTables::MappedBytes()
{
    return CUE_BYTES + GROUP_BYTES + SUB_BYTES + PATCH_BYTES;
}

// May be called before each load: once mapped, it returns at once and the tables keep their place.
// After a failure m_base is still null, so a later call tries again.
bool ViewerTables::Map()
{
    if (m_base != nullptr)
        return true;
    // An anonymous private mapping reads as zero and takes memory page by page as it is touched,
    // so a small show costs far less than the full size. MAP_NORESERVE asks the kernel not to set
    // swap space aside for the rest.
    void* base =
        mmap(nullptr, MappedBytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return false;
    m_base = base;
    auto* bytes = static_cast<unsigned char*>(base);
    m_cues = reinterpret_cast<ViewerCueRecord*>(bytes);
    m_groups = reinterpret_cast<ViewerGroupRecord*>(bytes + CUE_BYTES);
    m_submasters = reinterpret_cast<ViewerSubMasterRecord*>(bytes + CUE_BYTES + GROUP_BYTES);
    m_patch = reinterpret_cast<ViewerPatchEntry*>(bytes + CUE_BYTES + GROUP_BYTES + SUB_BYTES);
    return true;
}

void ViewerTables::ClearReached()
{
    ClearWithParts(m_cues, m_cueReach, m_partSlotReach);
    ClearWithParts(m_groups, m_groupReach, m_partSlotReach);
    // Cues and groups share this one mark, so it may be reset only after both have been cleared
    // with it.
    m_partSlotReach = -1;
    ClearRecords(m_submasters, m_submasterReach);
    ClearRecords(m_patch, m_patchReach);
}

// For writing, as it moves the reach. Code that just reads should use CueAt, which leaves the
// reach alone but checks neither the index nor that the tables are mapped.
ViewerCueRecord* ViewerTables::Cue(int ordinal)
{
    return Reach(m_cues, ordinal, VIEWER_CUES, m_cueReach);
}

ViewerGroupRecord* ViewerTables::Group(int ordinal)
{
    return Reach(m_groups, ordinal, VIEWER_GROUPS, m_groupReach);
}

ViewerSubMasterRecord* ViewerTables::Submaster(int ordinal)
{
    return Reach(m_submasters, ordinal, VIEWER_SUBMASTERS, m_submasterReach);
}

ViewerPatchEntry* ViewerTables::Patch(int entry)
{
    // Entries come numbered from 1; the table's first record stays unused.
    if (entry < 1)
        return nullptr;
    // As records are indexed by entry number, the highest entry that fits is VIEWER_PATCH_ENTRIES
    // - 1, which is 4095.
    return Reach(m_patch, entry, VIEWER_PATCH_ENTRIES, m_patchReach);
}

CuelensDocument::CuelensDocument()
{
    reader.setting = AsciiViewerSetting();
}

AsciiCueReaderCallbacks ViewerCallbacks()
{
    // Filled by position, so the order has to match the members of AsciiCueReaderCallbacks.
    return {OnReaderBasicValue, OnReaderPatchEntry,     OnReaderCueField,     OnReaderCueLevel, OnReaderGroupField,
            OnReaderGroupLevel, OnReaderSubField,       OnReaderSubLevel,     OnReaderCuePart,  OnReaderCuePartLevel,
            OnReaderGroupPart,  OnReaderGroupPartLevel, OnReaderMessageEntry, NoRawLine,        NoBoundary};
}

std::string FormatMessageLine(int linesRead, int code)
{
    const AsciiReaderMessage* m = FindAsciiReaderMessage(code);
    if (m == nullptr)
        return "";
    // The severity is a single character, so it gets a closing null here to be printed with %s.
    const char severity[2] = {m->severity, 0};
    // Names the line after the last one counted: with 11 lines read and code 24, the text starts
    // with "(000012)  0024".
    return Printed("(%06d)  %04d - %s -  %s", linesRead + 1, code, severity, m->text);
}

// Lists the message and tells how to proceed: warning for the codes in GoesOn, end of data for
// 1000, stop for the others. Code 0 and a document that is not ready list nothing and return 0.
int OnReaderMessage(CuelensDocument& doc, int code)
{
    if (code == 0 || !doc.ready)
        return 0;
    doc.messages.push_back(FormatMessageLine(doc.reader.lineCount, code));
    if (GoesOn(code))
        return ASCII_RESULT_WARNING;
    return code == 1000 ? ASCII_RESULT_END_OF_DATA : ASCII_RESULT_STOP;
}

namespace {

// The step after the text is in the reader: the tables cleared as far as the last load reached,
// the reader run in dialect, the counts taken.
LoadResult ParseLoaded(CuelensDocument& doc, int dialect)
{
    doc.reader.callbacks = ViewerCallbacks();
    doc.reader.context = &doc;
    // Has to run before the reader, while the reach marks still describe the former load. The
    // callbacks would otherwise write over old records and leave old levels standing between the
    // new ones.
    doc.tables.ClearReached();
    doc.cueCount = doc.groupCount = doc.submasterCount = doc.patchCount = doc.lineCount = 0;
    doc.messages.clear();
    std::memset(doc.ident, 0, sizeof doc.ident);
    std::memset(doc.manufacturer, 0, sizeof doc.manufacturer);
    std::memset(doc.console, 0, sizeof doc.console);
    doc.reader.dialect = dialect;
    const int result = ParseAsciiCueBuffer(doc.reader);
    // Set whatever the result was, so what was read before a stop still counts as loaded and keeps
    // its counts.
    doc.loaded = true;
    doc.cueCount = doc.reader.cueOrdinals;
    doc.groupCount = doc.reader.groupOrdinals;
    doc.submasterCount = doc.reader.submasterOrdinals;
    doc.patchCount = doc.reader.patchEntries;
    doc.lineCount = doc.reader.lineCount;
    // Needs the cue, group and submaster counts set above, since they bound its loops.
    doc.usedChannels = CountUsedChannels(doc);
    // The text is read: the 16 MB buffer goes back until the next load.
    FreeAsciiCueBuffer(doc.reader);
    // Just the end-of-data answer counts as success; a parse that ends with another result is
    // reported as failed although its records stay in the tables.
    return result == ASCII_RESULT_END_OF_DATA ? LOAD_DONE : LOAD_PROCESS_FAILED;
}

}  // namespace

LoadResult LoadCueDocument(CuelensDocument& doc, const std::string& path, int dialect)
{
    FreeAsciiCueBuffer(doc.reader);
    doc.reader.setting = AsciiViewerSetting();
    // A failure returns before ParseLoaded, so the tables are not cleared and path keeps its
    // former value. Mapping comes first, so that no file is read without tables to hold it.
    if (!doc.tables.Map() || !LoadAsciiCueFile(doc.reader, path.c_str()))
        return LOAD_READ_FAILED;
    doc.path = path;
    return ParseLoaded(doc, dialect);
}

// Differs from LoadCueDocument in its source and in leaving doc.path as it was.
LoadResult LoadCueBytes(CuelensDocument& doc, const void* bytes, int64_t size, int dialect)
{
    FreeAsciiCueBuffer(doc.reader);
    doc.reader.setting = AsciiViewerSetting();
    if (!doc.tables.Map() || !LoadAsciiCueBytes(doc.reader, bytes, size))
        return LOAD_READ_FAILED;
    return ParseLoaded(doc, dialect);
}

// Counts the channels with a level above 0 in at least one cue, group, submaster or listed part.
// The marks are shared by all of them, so a channel used in three cues counts once. Patch entries
// play no part.
int CountUsedChannels(const CuelensDocument& doc)
{
    if (!doc.tables.Mapped())
        return 0;
    uint8_t marks[VIEWER_CHANNELS] = {};
    for (int i = 0; i < doc.cueCount; ++i) {
        MarkLevels(doc.tables.CueAt(i).levels, marks);
        MarkParts(doc.tables.CueAt(i).parts, doc.tables.CueAt(i).partCount, marks);
    }
    for (int i = 0; i < doc.groupCount; ++i) {
        MarkLevels(doc.tables.GroupAt(i).levels, marks);
        MarkParts(doc.tables.GroupAt(i).parts, doc.tables.GroupAt(i).partCount, marks);
    }
    for (int i = 0; i < doc.submasterCount; ++i)
        MarkLevels(doc.tables.SubmasterAt(i).levels, marks);
    int count = 0;
    for (uint8_t u : marks)
        count += u != 0;
    return count;
}

std::string FormatAsciiTime(int tenths)
{
    if (tenths == 0)
        return "";
    // s, m and h are running totals, so the remainders by 60 are taken when printing. 754 tenths
    // give s = 75 and m = 1, hence "1:15", and the last digit makes it "1:15.4". 5 tenths give
    // "0.5", and 0 gives an empty text.
    const int s = tenths / 10, m = s / 60, h = m / 60;
    std::string out = h != 0   ? Printed("%d:%02d:%02d", h, m % 60, s % 60)
                      : m != 0 ? Printed("%d:%02d", m, s % 60)
                               : Printed("%d", s % 60);
    if (tenths % 10 != 0)
        out += Printed(".%d", tenths % 10);
    return out;
}

std::string FormatCueNumber(float number)
{
    if (number == 0)
        return "";
    // Printed to six places with one decimal, then a ".0" and the leading blanks go: 12 becomes "
    // 12.0", then "12", while 12.5 stays "12.5".
    std::string text = Printed("%6.1f", static_cast<double>(number));
    if (text.size() > 6)
        text.resize(6);
    const std::size_t point = text.find('.');
    // The size test matters after the cut to six characters, which can leave the point as the last
    // one with no digit behind it.
    if (point != std::string::npos && point + 1 < text.size() && text[point + 1] == '0')
        text.resize(point);
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

std::string GroupDigits(long long value)
{
    const bool negative = value < 0;
    // Adding 1 before negating and again afterwards as unsigned avoids overflow for the smallest
    // long long, whose magnitude does not fit the signed type. For -5 this gives 4 + 1 = 5.
    std::string digits = std::to_string(negative ? -(value + 1) + 1ULL : static_cast<unsigned long long>(value));
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A mark goes in wherever the digits left are a multiple of three, but not at the front:
        // 1234567 has six left at i = 1 and three at i = 4, giving 1'234'567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '\'';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string FormatLevel(int level, bool percent)
{
    // Adding 0.5 before the cast rounds to the nearest percent: 255 gives 100 and 128 gives 50.
    // Level 1 gives 0, so a channel that is in use can show as 0.
    return std::to_string(percent ? static_cast<int>(level * 100.0 / 255.0 + 0.5) : level);
}

int ObjectCount(const CuelensDocument& doc, ObjectKind kind)
{
    switch (kind) {
    case KIND_CUES:
        return doc.cueCount;
    case KIND_GROUPS:
        return doc.groupCount;
    case KIND_SUBMASTERS:
        return doc.submasterCount;
    // The patch is not counted here, as it has no object rows; LevelItems walks it by patchCount.
    default:
        return 0;
    }
}

// Each kind returns the same eight columns, with empty texts where it has no value: number, up
// delay, up time, down delay, down time, wait, link, text. The ordinal is not checked and must be
// below ObjectCount. A kind other than cues and groups is read as a submaster.
std::vector<std::string> ObjectRow(const CuelensDocument& doc, ObjectKind kind, int ordinal)
{
    if (kind == KIND_CUES) {
        const ViewerCueRecord& c = doc.tables.CueAt(ordinal);
        return {FormatCueNumber(c.number),   FormatAsciiTime(c.upDelay),
                FormatAsciiTime(c.upTime),   FormatAsciiTime(c.downDelay),
                FormatAsciiTime(c.downTime), FormatAsciiTime(c.wait),
                FormatCueNumber(c.link),     c.text};
    }
    if (kind == KIND_GROUPS) {
        const ViewerGroupRecord& g = doc.tables.GroupAt(ordinal);
        return {FormatCueNumber(g.number), "", "", "", "", "", "", g.text};
    }
    const ViewerSubMasterRecord& s = doc.tables.SubmasterAt(ordinal);
    // Page 2 and number 5 print as "2 - 5"; without a page it is just "5".
    return {s.page != 0 ? Printed("%d - %d", s.page, s.number) : Printed("%d", s.number),
            "",
            FormatAsciiTime(s.upTime),
            "",
            FormatAsciiTime(s.downTime),
            "",
            "",
            s.text};
}

int PartCount(const CuelensDocument& doc, ObjectKind kind, int ordinal)
{
    if (kind == KIND_CUES && ordinal >= 0 && ordinal < doc.cueCount)
        return doc.tables.CueAt(ordinal).partCount;
    if (kind == KIND_GROUPS && ordinal >= 0 && ordinal < doc.groupCount)
        return doc.tables.GroupAt(ordinal).partCount;
    return 0;
}

// Neither ordinal nor part is checked here, so callers should stay below ObjectCount and
// PartCount. Groups have no part times, so their columns after the number are empty.
std::vector<std::string> PartRow(const CuelensDocument& doc, ObjectKind kind, int ordinal, int part)
{
    const ViewerPartRecord& p =
        kind == KIND_CUES ? doc.tables.CueAt(ordinal).parts[part] : doc.tables.GroupAt(ordinal).parts[part];
    const std::string number = p.number != 0 ? std::to_string(p.number) : "";
    if (kind != KIND_CUES)
        return {number, "", "", "", ""};
    return {number, FormatAsciiTime(p.upDelay), FormatAsciiTime(p.upTime), FormatAsciiTime(p.downDelay),
            FormatAsciiTime(p.downTime)};
}

std::vector<std::string> LevelItems(const CuelensDocument& doc, ObjectKind kind, int ordinal, int part, bool percent)
{
    std::vector<std::string> items;
    // Handled before the ordinal test, because ObjectCount is 0 for the patch and would turn it
    // away. The entries start at 1, and the second bound keeps e inside the table should
    // patchCount be larger.
    if (kind == KIND_PATCH) {
        for (int e = 1; e <= doc.patchCount && e < VIEWER_PATCH_ENTRIES; ++e) {
            const ViewerPatchEntry& p = doc.tables.PatchAt(e);
            items.push_back(Printed("%d\n%d @ %d", p.channel, p.dimmer, p.level));
        }
        return items;
    }
    if (ordinal < 0 || ordinal >= ObjectCount(doc, kind))
        return items;
    // A part outside 0 to 15, or a submaster, which has no parts, falls through to the object's
    // own levels below.
    if (part >= 0 && part < VIEWER_PARTS && kind != KIND_SUBMASTERS) {
        const ViewerPartRecord& p =
            kind == KIND_CUES ? doc.tables.CueAt(ordinal).parts[part] : doc.tables.GroupAt(ordinal).parts[part];
        for (const ViewerPartEntry& e : p.entries)
            if (e.level > 0)
                items.push_back(Printed("%d\n%s", e.channel, FormatLevel(e.level, percent).c_str()));
        return items;
    }
    const uint8_t* levels = kind == KIND_CUES     ? doc.tables.CueAt(ordinal).levels
                            : kind == KIND_GROUPS ? doc.tables.GroupAt(ordinal).levels
                                                  : doc.tables.SubmasterAt(ordinal).levels;
    // ch is the channel number shown, from 1, while levels[] counts from 0. Channels at level 0
    // are left out, so an item's place in the list does not give its channel.
    for (int ch = 1; ch <= VIEWER_CHANNELS; ++ch)
        if (levels[ch - 1] > 0)
            items.push_back(Printed("%d\n%s", ch, FormatLevel(levels[ch - 1], percent).c_str()));
    return items;
}

}  // namespace cuelens
