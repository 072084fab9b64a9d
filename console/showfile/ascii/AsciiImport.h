#pragma once
// The import of a USITT ASCII light-cue file into the current show, free of any window: the state
// the import progress dialog keeps, the reader's callbacks that build cues, groups, submaster pages
// and patch entries, and the commit of each finished record through the cue, page and group
// primitives. The callbacks reach the import through the reader's context pointer; with a null
// context they do nothing. The messages and the raw lines of a parse go to two line stores, which
// the dialog's lists draw from by index.
// User-interface thread only. The playback tick reads the cue list: the owner's table guard (when
// set) is held around every change of it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/records/ShowObject.h"
#include "cuetext/ascii/AsciiCueReader.h"

// Import option bits.
inline constexpr int32_t ASCII_IMPORT_CUES = 0x1;
inline constexpr int32_t ASCII_IMPORT_GROUPS = 0x2;
inline constexpr int32_t ASCII_IMPORT_SUBMASTERS = 0x4;
inline constexpr int32_t ASCII_IMPORT_PATCH = 0x8;
inline constexpr int32_t ASCII_IMPORT_ALL = 0xF;

// The result when the file could not be loaded (nothing was parsed). It equals ASCII_RESULT_STOP:
// both fail the import; a load failure leaves lines 0 and no messages.
inline constexpr int32_t ASCII_IMPORT_LOAD_FAILED = 2;

inline constexpr int ASCII_IMPORT_PATH_CAPACITY = 261;
inline constexpr int ASCII_IMPORT_SOURCE_CAPACITY = 128;
inline constexpr int ASCII_IMPORT_MANUFACTURER_MAX = 32;
inline constexpr int ASCII_IMPORT_CUE_TEXT_MAX = 20;
inline constexpr int ASCII_IMPORT_GROUP_NAME_MAX = 20;
inline constexpr int ASCII_IMPORT_SLOT_NAME_MAX = 8;
inline constexpr int ASCII_IMPORT_SLOTS = 16;
inline constexpr int32_t ASCII_IMPORT_CUE_KIND = 3;
// The room both lists reserve before a parse.
inline constexpr std::size_t ASCII_IMPORT_LIST_LINES = 10000;
inline constexpr std::size_t ASCII_IMPORT_LIST_BYTES = 1000000;

// Lines kept in one text store with an index of where each ends: a parse of millions of lines
// grows two arrays now and then, never one allocation per line.
class AsciiLineStore {
public:
    void Reserve(std::size_t lines, std::size_t bytes);
    void Clear();
    void Add(std::string_view line);
    std::size_t Count() const { return m_ends.size(); }
    // The line at index; empty outside the count.
    std::string_view Line(std::size_t index) const;
    std::size_t TextBytes() const { return m_text.size(); }

private:
    std::vector<char> m_text;
    std::vector<std::size_t> m_ends;
};

// Held around every change of the cue list (the dialog takes the transport's guard here).
struct AsciiImportTableGuard {
    void* context = nullptr;
    void (*lock)(void* context) = nullptr;
    void (*unlock)(void* context) = nullptr;
};

struct AsciiImport {
    ShowObject* show = nullptr;
    char showName[ASCII_IMPORT_PATH_CAPACITY] = {};
    char filePath[ASCII_IMPORT_PATH_CAPACITY] = {};
    int32_t dialect = 0;
    int32_t options = 0;
    AsciiCueReader reader;
    int32_t result = 0;
    int32_t lines = 0;
    int32_t cueFailed = 0;
    int32_t currentCue = -1;  // ordinal of the pending cue, -1 none
    CueRecord pendingCue = {};
    int32_t groupFailed = 0;
    int32_t currentGroup = -1;
    GroupRecord pendingGroup = {};
    int32_t submasterFailed = 0;
    int32_t currentSubmaster = -1;
    int32_t pageCount = 0;                   // pages started by this import
    int32_t slotIndex = ASCII_IMPORT_SLOTS;  // so that the first submaster starts a page
    SubMasterPage pendingPage = {};
    char sourceText[ASCII_IMPORT_SOURCE_CAPACITY] = {};  // MANUFACTURER then the CONSOLE words
    AsciiLineStore messages;
    AsciiLineStore rawLines;
    int64_t selectedMessage = -1;  // the newest message line, -1 none
    AsciiImportTableGuard guard;
};

// Sets up an import into show (which the caller has made empty, its patch cleared): the names,
// dialect and options stored, every counter and flag at its start value, both stores emptied with
// their room reserved, any old reader text freed.
void BeginAsciiImport(AsciiImport& import, ShowObject* show, const char* showName, const char* filePath, int dialect,
                      int options);
// Points the reader's callbacks and context at the import and sets its dialect.
void SetAsciiImportCallbacks(AsciiImport& import);
// Loads the import's file and parses it into the show: ASCII_RESULT_END_OF_DATA when ENDDATA was
// reached (the cue out times then moved back one cue), ASCII_IMPORT_LOAD_FAILED when the file could
// not be loaded (nothing parsed, lines 0), else ASCII_RESULT_STOP. The reader's text is freed.
int RunAsciiImport(AsciiImport& import);
// The same on size bytes held by the caller instead of the file.
int RunAsciiImportBytes(AsciiImport& import, const void* bytes, int64_t size);

// The callbacks, each on the AsciiImport that context points at.
void ImportAsciiBasicValue(void* context, const char* text, int kind);
void ImportAsciiPatchEntry(void* context, int entry, int channel, int dimmer, int level, int code);
void ImportAsciiCueField(void* context, int ordinal, float value, int integer, const char* text, int code);
void ImportAsciiCueChannel(void* context, int ordinal, int channelIndex, int level, int code);
void ImportAsciiGroupField(void* context, int ordinal, float value, const char* text, int code);
void ImportAsciiGroupChannel(void* context, int ordinal, int channelIndex, int level, int code);
void ImportAsciiSubmasterField(void* context, int ordinal, int first, int second, int time, const char* text, int code);
void ImportAsciiSubmasterChannel(void* context, int ordinal, int channelIndex, int level, int code);
int ImportAsciiMessage(void* context, int code);
void ImportAsciiRawLine(void* context, const char* line);
void ImportAsciiRecordBoundary(void* context, uint32_t pendingFlags);

// Puts the pending records named by pendingFlags into the show: a cue inserted or written over the
// cue of its number (never cue 0), a group added or replacing the group of its name, the page added
// or replacing the page of its name. Each kind's failure flag tells whether its last commit failed.
void CommitImportedAsciiRecords(AsciiImport& import, uint32_t pendingFlags);

// The raw line a message line belongs to: its number (seven characters from the second on) less
// 2, the top entry the raw-line list scrolls to; -1 for a line without a number.
int64_t AsciiRawLineOfMessage(std::string_view messageLine);
