/*
 * Turns the reader's stream of field and channel callbacks into show records. A begin code with a
 * new ordinal clears or advances a pending cue, group or submaster slot in the AsciiImport, later
 * callbacks fill it in, and a record boundary callback commits it to the show. Patch entries have
 * no pending stage and go straight into the show's table. BeginAsciiImport must come first;
 * RunAsciiImport and RunAsciiImportBytes then differ only in how they load the text and share
 * Finish for the parse. Records committed before a parse stops stay in the show.
 */
#include "console/showfile/ascii/AsciiImport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/showfile/CuePagePrimitives.h"
#include "console/showfile/GroupPrimitives.h"
#include "cuetext/ascii/AsciiReaderMessage.h"

void AsciiLineStore::Reserve(std::size_t lines, std::size_t bytes)
{
    m_ends.reserve(lines);
    m_text.reserve(bytes);
}

void AsciiLineStore::Clear()
{
    m_ends.clear();
    m_text.clear();
}

// The lines lie end to end without separators, so only m_ends tells them apart. Adding "ab" and
// then "cde" gives ends 2 and 5, and an empty line repeats the previous end.
void AsciiLineStore::Add(std::string_view line)
{
    m_text.insert(m_text.end(), line.begin(), line.end());
    m_ends.push_back(m_text.size());
}

// The view points into m_text, so a later Add or Reserve that moves the store, or a Clear, leaves
// it dangling. Use it before the store changes again.
std::string_view AsciiLineStore::Line(std::size_t index) const
{
    if (index >= m_ends.size())
        return {};
    const std::size_t start = index == 0 ? 0 : m_ends[index - 1];
    return {m_text.data() + start, m_ends[index] - start};
}

namespace {

// The import behind a callback's context when the records of option may be taken, else null.
AsciiImport* ImportFor(void* context, int32_t option)
{
    auto* import = static_cast<AsciiImport*>(context);
    if (import == nullptr || import->show == nullptr || (import->options & option) == 0)
        return nullptr;
    return import;
}

// Copies at most max characters of text into a field of capacity bytes, NUL-terminated.
void CopyField(char* field, std::size_t capacity, const char* text, std::size_t max)
{
    std::memset(field, 0, capacity);
    if (text == nullptr)
        return;
    const std::size_t limit = max < capacity - 1 ? max : capacity - 1;
    std::size_t length = 0;
    while (length < limit && text[length] != 0)
        ++length;
    std::memcpy(field, text, length);
}

// Channel indexes from the reader's channel callbacks count from 0, unlike the channel and dimmer
// numbers of a patch entry, which count from 1.
bool ValidChannel(int channelIndex)
{
    return channelIndex >= 0 && channelIndex < CONSOLE_CHANNELS;
}

uint8_t LevelByte(int level)
{
    return static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
}

// Out-of-range times are clamped rather than wrapped: -5 becomes 0 and 70000 becomes 65535.
uint16_t TimeWord(int tenths)
{
    return static_cast<uint16_t>(tenths < 0 ? 0 : tenths > 0xFFFF ? 0xFFFF : tenths);
}

// Holds the owner's guard for the length of a block, so every return path unlocks. Either function
// may be null, which skips that step. Copying is deleted because a copy would unlock a second
// time, and the guard is kept by reference, so it must outlive the scope.
class TableGuardScope {
public:
    explicit TableGuardScope(const AsciiImportTableGuard& guard) : m_guard(guard)
    {
        if (m_guard.lock)
            m_guard.lock(m_guard.context);
    }
    ~TableGuardScope()
    {
        if (m_guard.unlock)
            m_guard.unlock(m_guard.context);
    }
    TableGuardScope(const TableGuardScope&) = delete;
    TableGuardScope& operator=(const TableGuardScope&) = delete;

private:
    const AsciiImportTableGuard& m_guard;
};

// The part callbacks are swallowed so that the fields and levels of a part do not reach the
// pending cue or group.
void IgnorePartField(void*, int, int, int, int, int)
{
}
void IgnorePartChannel(void*, int, int, int, int, int, int)
{
}
void IgnoreGroupPartField(void*, int, int, int, int)
{
}

// The slot the current submaster fills, null before the first one began.
SubMasterSlot* CurrentSlot(AsciiImport& import)
{
    if (import.currentSubmaster < 0 || import.slotIndex < 0 || import.slotIndex >= ASCII_IMPORT_SLOTS)
        return nullptr;
    return &import.pendingPage.slots[import.slotIndex];
}

// Submasters fill the 16 slots of a page in the order they begin, whatever their numbers are. From
// the start value 16, or from the last slot 15, the index goes to 0 and a new page starts;
// otherwise it moves up by one. The 17th submaster thus opens "SubPage 2". A repeated begin with
// the same ordinal must not advance the slot.
void BeginSubmaster(AsciiImport& import, int ordinal, int first)
{
    if (ordinal == import.currentSubmaster)
        return;
    import.currentSubmaster = ordinal;
    import.slotIndex = import.slotIndex + 1 < ASCII_IMPORT_SLOTS ? import.slotIndex + 1 : 0;
    if (import.slotIndex == 0) {
        ++import.pageCount;
        if (import.pageCount >= MAX_SUBMASTER_PAGES) {
            import.submasterFailed = 1;
            return;
        }
        // The old page has to be wiped here, or its levels and names would show through in slots
        // the new page has not filled yet.
        std::memset(&import.pendingPage, 0, sizeof import.pendingPage);
        std::snprintf(import.pendingPage.name, sizeof import.pendingPage.name, "SubPage %d", import.pageCount);
    }
    SubMasterSlot& slot = import.pendingPage.slots[import.slotIndex];
    // The first number is the default name; a second number may extend it and a non-empty text
    // replaces it.
    std::snprintf(slot.name, sizeof slot.name, "%d", first);
}

// A second SUB number joins the first as "first-second"; when the two do not fit the slot's 8
// characters the first number stands alone, so two slots never share a cut name.
void AppendSubmasterSecond(SubMasterSlot& slot, int second)
{
    if (second <= 0)
        return;
    char joined[32];
    const int length = std::snprintf(joined, sizeof joined, "%s-%d", slot.name, second);
    // With "12" and 34 the result "12-34" has 5 characters and is taken, while "1234" and 5678
    // would need 9 and leaves "1234". The extra byte copied is the NUL.
    if (length > 0 && length <= ASCII_IMPORT_SLOT_NAME_MAX)
        std::memcpy(slot.name, joined, static_cast<std::size_t>(length) + 1);
}

// The guard is taken before the table pointer and count are read and held until the change is
// done, so the search and the write see the same list. An existing cue is overwritten as a whole,
// not merged. A match at index 0 is left alone and still counts as success.
void CommitCue(AsciiImport& import)
{
    ShowObject& show = *import.show;
    TableGuardScope scope(import.guard);
    CueRecord* cues = show.cues.load();
    const int32_t count = show.cueCount.load();
    // The import's show starts with cue 0 alone and takes every cue through InsertCue, so its list
    // stays sorted: the first cue of the number is found by halving (a linear walk over 4,096
    // records of 9.6 kB each costs more than the parse).
    const float number = import.pendingCue.number;
    int32_t low = 0, high = cues != nullptr ? count : 0;
    // Finds the first cue whose number is not below the wanted one. For cue 2 in the list 0, 1, 2,
    // 5 the range goes from 0..4 to 0..2, then 1..2 and 2..2, so low ends at 2. A number above all
    // others ends at count, which the next test must rule out before reading.
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (cues[middle].number < number)
            low = middle + 1;
        else
            high = middle;
    }
    const int32_t found = low < count && cues != nullptr && cues[low].number == number ? low : -1;
    int result;
    if (found < 0) {
        RecordCueIndex(show) = -1;
        result = InsertCue(show, import.pendingCue);
    } else {
        RecordCueIndex(show) = found;
        if (found > 0) {
            std::memcpy(&cues[found], &import.pendingCue, sizeof(CueRecord));
            MarkShowModified(show);
        }
        result = found;
    }
    import.cueFailed = result == -1 ? 1 : 0;
}

// The name is the identity of a group: two groups in the file with the same text end up as one,
// the later replacing the earlier.
void CommitGroup(AsciiImport& import)
{
    ShowObject& show = *import.show;
    int32_t found = -1;
    for (int32_t i = 0; i < show.groupCount && show.groups != nullptr; ++i)
        if (std::strncmp(show.groups[i].name, import.pendingGroup.name, sizeof import.pendingGroup.name) == 0) {
            found = i;
            break;
        }
    const int result =
        found >= 0 ? ReplaceGroup(show, found, import.pendingGroup) : AddGroup(show, import.pendingGroup);
    import.groupFailed = result < 0 ? 1 : 0;
}

// A page can be committed several times while its slots fill up. Its name stays the same, so each
// later commit finds the earlier copy and replaces it instead of adding another page.
void CommitPage(AsciiImport& import)
{
    ShowObject& show = *import.show;
    const SubMasterPage& page = import.pendingPage;
    const int index = FindSubMasterPageByName(show, std::string_view(page.name, strnlen(page.name, sizeof page.name)));
    // The page primitives are taken to fail with 0, unlike the group ones, where a negative result
    // is the failure and 0 is a valid outcome.
    const int result = index >= 0 ? ReplaceSubMasterPage(show, index, page) : AddSubMasterPage(show, page);
    import.submasterFailed = result == 0 ? 1 : 0;
}

// The callbacks must be in place before the parse, since it is through them that records reach the
// show. The line count is taken from the reader before its buffer is freed.
int Finish(AsciiImport& import, int loaded)
{
    if (!loaded) {
        import.result = ASCII_IMPORT_LOAD_FAILED;
        import.lines = 0;
        return import.result;
    }
    // The raw lines hold the whole text: their store grows once, not by doubling copies.
    import.rawLines.Reserve(ASCII_IMPORT_LIST_LINES, static_cast<std::size_t>(import.reader.textSize));
    SetAsciiImportCallbacks(import);
    import.result = ParseAsciiCueBuffer(import.reader);
    import.lines = import.reader.lineCount;
    // The shift works across the whole cue list, so it waits until every cue has been committed.
    // When the parse stops early, the cues already imported keep their out times where they were
    // read.
    if (import.result == ASCII_RESULT_END_OF_DATA && import.show != nullptr) {
        TableGuardScope scope(import.guard);
        ShiftCueOutTimesBack(*import.show);
    }
    FreeAsciiCueBuffer(import.reader);
    return import.result;
}

}  // namespace

// The table guard is not touched here, so one set by the owner stays in force. The reader's
// callbacks are set later, in Finish.
void BeginAsciiImport(AsciiImport& import, ShowObject* show, const char* showName, const char* filePath, int dialect,
                      int options)
{
    import.show = show;
    CopyField(import.showName, sizeof import.showName, showName, sizeof import.showName);
    CopyField(import.filePath, sizeof import.filePath, filePath, sizeof import.filePath);
    import.dialect = dialect;
    import.options = options;
    import.messages.Clear();
    import.rawLines.Clear();
    import.messages.Reserve(ASCII_IMPORT_LIST_LINES, ASCII_IMPORT_LIST_BYTES);
    import.rawLines.Reserve(ASCII_IMPORT_LIST_LINES, ASCII_IMPORT_LIST_BYTES);
    import.selectedMessage = -1;
    import.result = 0;
    import.lines = 0;
    std::memset(import.sourceText, 0, sizeof import.sourceText);
    import.cueFailed = import.groupFailed = import.submasterFailed = 0;
    import.currentCue = import.currentGroup = import.currentSubmaster = -1;
    import.pageCount = 0;
    import.slotIndex = ASCII_IMPORT_SLOTS;
    std::memset(&import.pendingCue, 0, sizeof import.pendingCue);
    std::memset(&import.pendingGroup, 0, sizeof import.pendingGroup);
    std::memset(&import.pendingPage, 0, sizeof import.pendingPage);
    FreeAsciiCueBuffer(import.reader);
}

void SetAsciiImportCallbacks(AsciiImport& import)
{
    AsciiCueReaderCallbacks& c = import.reader.callbacks;
    // Starting from the no-op set keeps every entry that is not assigned below callable.
    c = AsciiNoOpCallbacks();
    c.basicValue = ImportAsciiBasicValue;
    c.patchEntry = ImportAsciiPatchEntry;
    c.cueField = ImportAsciiCueField;
    c.cueChannel = ImportAsciiCueChannel;
    c.groupField = ImportAsciiGroupField;
    c.groupChannel = ImportAsciiGroupChannel;
    c.submasterField = ImportAsciiSubmasterField;
    c.submasterChannel = ImportAsciiSubmasterChannel;
    c.cuePartField = IgnorePartField;
    c.cuePartChannel = IgnorePartChannel;
    c.groupPartField = IgnoreGroupPartField;
    c.groupPartChannel = IgnorePartChannel;
    c.message = ImportAsciiMessage;
    c.rawLine = ImportAsciiRawLine;
    c.recordBoundary = ImportAsciiRecordBoundary;
    import.reader.context = &import;
    import.reader.dialect = import.dialect;
}

int RunAsciiImport(AsciiImport& import)
{
    return Finish(import, LoadAsciiCueFile(import.reader, import.filePath));
}

int RunAsciiImportBytes(AsciiImport& import, const void* bytes, int64_t size)
{
    return Finish(import, LoadAsciiCueBytes(import.reader, bytes, size));
}

// Runs whatever the import options are. A manufacturer replaces the whole source text, including
// console words already there, while a console value is appended after four spaces: "Maker" and
// then "Desk" gives "Maker    Desk".
void ImportAsciiBasicValue(void* context, const char* text, int kind)
{
    auto* import = static_cast<AsciiImport*>(context);
    if (import == nullptr || text == nullptr)
        return;
    char* source = import->sourceText;
    if (kind == ASCII_BASIC_MANUFACTURER) {
        CopyField(source, sizeof import->sourceText, text, ASCII_IMPORT_MANUFACTURER_MAX);
    } else if (kind == ASCII_BASIC_CONSOLE) {
        // The words are appended while room is left; the source keeps its last byte for the NUL.
        std::size_t used = strnlen(source, sizeof import->sourceText - 1);
        const std::string piece = std::string("    ") + text;
        for (char ch : piece) {
            // The last character can go to index 126 of the 128 bytes, which leaves index 127 for
            // the NUL; the rest of the piece is dropped.
            if (used + 1 >= sizeof import->sourceText)
                break;
            source[used++] = ch;
        }
        source[used] = 0;
    }
}

void ImportAsciiPatchEntry(void* context, int, int channel, int dimmer, int level, int)
{
    AsciiImport* import = ImportFor(context, ASCII_IMPORT_PATCH);
    if (import == nullptr || import->show->patch == nullptr)
        return;
    // Entries outside the ranges are skipped whole, not clamped as channel levels are. The table
    // is indexed by dimmer from 0, so dimmer 1 is entry 0, while the channel is stored counting
    // from 1. A later entry for the same dimmer overwrites the earlier one.
    if (channel < 1 || channel > CONSOLE_CHANNELS || dimmer < 1 || dimmer > CONSOLE_CHANNELS || level < 0 ||
        level > 255)
        return;
    PatchEntry& entry = import->show->patch[dimmer - 1];
    entry.channel = static_cast<int16_t>(channel);
    entry.maxLevel = static_cast<uint8_t>(level);
    entry.curve = 0;
    entry.flags = 0;
    MarkShowModified(*import->show);
}

void ImportAsciiCueField(void* context, int ordinal, float value, int integer, const char* text, int code)
{
    AsciiImport* import = ImportFor(context, ASCII_IMPORT_CUES);
    if (import == nullptr)
        return;
    CueRecord& cue = import->pendingCue;
    switch (code) {
    case ASCII_FIELD_CUE_BEGIN:
        // A repeated begin for the cue in progress must not clear the fields and levels already
        // gathered.
        if (ordinal == import->currentCue)
            return;
        import->currentCue = ordinal;
        // Clearing gives fields the file does not mention a zero, and keeps levels of the previous
        // cue out of this one.
        std::memset(&cue, 0, sizeof cue);
        cue.number = value;
        cue.kind = ASCII_IMPORT_CUE_KIND;
        return;
    case ASCII_FIELD_CUE_DOWN:
        cue.defaultOutTime = TimeWord(integer);
        return;
    case ASCII_FIELD_CUE_DOWN_DELAY:
        cue.defaultOutDelay = TimeWord(integer);
        return;
    case ASCII_FIELD_CUE_UP:
        cue.defaultInTime = TimeWord(integer);
        return;
    case ASCII_FIELD_CUE_UP_DELAY:
        cue.defaultInDelay = TimeWord(integer);
        return;
    case ASCII_FIELD_CUE_FOLLOWON:
        cue.wait = static_cast<uint16_t>(integer);
        return;
    case ASCII_FIELD_CUE_LINK:
        cue.link = value;
        return;
    case ASCII_FIELD_CUE_TEXT:
        CopyField(cue.text, sizeof cue.text, text, ASCII_IMPORT_CUE_TEXT_MAX);
        return;
    default:
        return;
    }
}

void ImportAsciiCueChannel(void* context, int, int channelIndex, int level, int)
{
    AsciiImport* import = ImportFor(context, ASCII_IMPORT_CUES);
    if (import != nullptr && ValidChannel(channelIndex))
        import->pendingCue.levels[channelIndex] = LevelByte(level);
}

void ImportAsciiGroupField(void* context, int ordinal, float value, const char* text, int code)
{
    AsciiImport* import = ImportFor(context, ASCII_IMPORT_GROUPS);
    if (import == nullptr)
        return;
    GroupRecord& group = import->pendingGroup;
    if (code == ASCII_FIELD_GROUP_BEGIN) {
        if (ordinal == import->currentGroup)
            return;
        import->currentGroup = ordinal;
        std::memset(&group, 0, sizeof group);
        // A group without text is named by its number, so 3 becomes "Group 3.0". An empty text
        // keeps this name, which CommitGroup needs to tell groups apart.
        std::snprintf(group.name, sizeof group.name, "Group %.1f", static_cast<double>(value));
    } else if (code == ASCII_FIELD_GROUP_TEXT && text != nullptr && text[0] != 0) {
        CopyField(group.name, sizeof group.name, text, ASCII_IMPORT_GROUP_NAME_MAX);
    }
}

void ImportAsciiGroupChannel(void* context, int, int channelIndex, int level, int)
{
    AsciiImport* import = ImportFor(context, ASCII_IMPORT_GROUPS);
    if (import == nullptr || !ValidChannel(channelIndex))
        return;
    import->pendingGroup.levels[channelIndex] = LevelByte(level);
    // Membership is kept apart from the level: a channel listed at 0 does not become a member
    // through this call.
    if (level != 0)
        import->pendingGroup.members[channelIndex] = 1;
}

void ImportAsciiSubmasterField(void* context, int ordinal, int first, int second, int time, const char* text, int code)
{
    AsciiImport* import = ImportFor(context, ASCII_IMPORT_SUBMASTERS);
    if (import == nullptr)
        return;
    // The begin code is handled before the slot lookup because it is what makes a slot current;
    // any other code before the first begin is dropped.
    if (code == ASCII_FIELD_SUB_BEGIN) {
        BeginSubmaster(*import, ordinal, first);
        return;
    }
    SubMasterSlot* slot = CurrentSlot(*import);
    if (slot == nullptr)
        return;
    switch (code) {
    case ASCII_FIELD_SUB_SECOND:
        AppendSubmasterSecond(*slot, second);
        return;
    case ASCII_FIELD_SUB_DOWN:
        slot->fadeOutTicks = TimeWord(time);
        return;
    case ASCII_FIELD_SUB_UP:
        slot->fadeInTicks = TimeWord(time);
        return;
    case ASCII_FIELD_SUB_TEXT:
        if (text != nullptr && text[0] != 0)
            CopyField(slot->name, sizeof slot->name, text, ASCII_IMPORT_SLOT_NAME_MAX);
        return;
    default:
        return;
    }
}

void ImportAsciiSubmasterChannel(void* context, int, int channelIndex, int level, int)
{
    AsciiImport* import = ImportFor(context, ASCII_IMPORT_SUBMASTERS);
    if (import == nullptr || !ValidChannel(channelIndex))
        return;
    if (SubMasterSlot* slot = CurrentSlot(*import))
        slot->levels[channelIndex] = LevelByte(level);
}

// The return value is worked out before the context is checked, so the reader gets its answer even
// with a null import. Code 0 is recorded in the reader but adds no line. A code without a known
// message adds an empty line, which also becomes the selected one.
int ImportAsciiMessage(void* context, int code)
{
    const int result = AsciiMessageResult(code);
    auto* import = static_cast<AsciiImport*>(context);
    if (import == nullptr)
        return result;
    import->reader.lastMessage = code;
    import->reader.result = result;
    if (code == 0)
        return result;
    char line[256] = {};
    if (const AsciiReaderMessage* message = FindAsciiReaderMessage(code)) {
        const char severity[2] = {message->severity, 0};
        // With 41 lines counted, the text starts with "(000042)". AsciiRawLineOfMessage reads this
        // number back, so the bracket and the digits right after it must keep their place.
        std::snprintf(line, sizeof line, "(%06d)  %04d - %s -  %s", import->reader.lineCount + 1, code, severity,
                      message->text);
    }
    import->messages.Add(line);
    import->selectedMessage = static_cast<int64_t>(import->messages.Count()) - 1;
    return result;
}

void ImportAsciiRawLine(void* context, const char* line)
{
    auto* import = static_cast<AsciiImport*>(context);
    // The length is bounded by the reader's line capacity, so a line that fills it without a NUL
    // is not read past its end.
    if (import != nullptr && line != nullptr)
        import->rawLines.Add(std::string_view(line, strnlen(line, ASCII_LINE_CAPACITY)));
}

void ImportAsciiRecordBoundary(void* context, uint32_t pendingFlags)
{
    auto* import = static_cast<AsciiImport*>(context);
    if (import != nullptr)
        CommitImportedAsciiRecords(*import, pendingFlags);
}

// Each kind needs its flag, a begun record and its option. The reader's flag is cleared after a
// commit even if that commit failed, so the same record is not tried again at the next boundary. A
// kind that is switched off keeps its flag.
void CommitImportedAsciiRecords(AsciiImport& import, uint32_t pendingFlags)
{
    if (import.show == nullptr)
        return;
    if ((pendingFlags & ASCII_PENDING_CUE) && import.currentCue != -1 && (import.options & ASCII_IMPORT_CUES)) {
        CommitCue(import);
        import.reader.pendingFlags &= ~ASCII_PENDING_CUE;
    }
    if ((pendingFlags & ASCII_PENDING_GROUP) && import.currentGroup != -1 && (import.options & ASCII_IMPORT_GROUPS)) {
        CommitGroup(import);
        import.reader.pendingFlags &= ~ASCII_PENDING_GROUP;
    }
    if ((pendingFlags & ASCII_PENDING_SUBMASTER) && import.currentSubmaster != -1 &&
        (import.options & ASCII_IMPORT_SUBMASTERS)) {
        CommitPage(import);
        import.reader.pendingFlags &= ~ASCII_PENDING_SUBMASTER;
    }
}

int64_t AsciiRawLineOfMessage(std::string_view messageLine)
{
    // The seven characters after "(" are read as a number: its digits, up to the ")".
    int64_t number = 0;
    std::size_t digits = 0;
    // Six digits end at the ")", and a seventh is still read for numbers from 1000000 on.
    // "(000042)" gives 42 and so returns 40. Number 1 returns -1, just as a line without digits
    // does.
    for (std::size_t i = 1; i < 8 && i < messageLine.size(); ++i, ++digits) {
        const char ch = messageLine[i];
        if (ch < '0' || ch > '9')
            break;
        number = number * 10 + (ch - '0');
    }
    return digits == 0 ? -1 : number - 2;
}
