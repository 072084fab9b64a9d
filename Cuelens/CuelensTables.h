#pragma once
// Cuelens's show tables and the reader callbacks that fill them: what one load of a USITT ASCII
// light-cue file holds, and the texts the viewer's lists show of it. No windows: the dialog, the
// tests and the fuzz target share it.
#include <cstdint>
#include <string>
#include <vector>

#include "cuetext/ascii/AsciiCueReader.h"

namespace cuelens {

inline constexpr int VIEWER_CUES = 8192;
inline constexpr int VIEWER_GROUPS = 1024;
inline constexpr int VIEWER_SUBMASTERS = 1024;
inline constexpr int VIEWER_PATCH_ENTRIES = 4096;
inline constexpr int VIEWER_CHANNELS = 4096;
inline constexpr int VIEWER_PARTS = 16;
inline constexpr int VIEWER_PART_ENTRIES = 512;
inline constexpr int VIEWER_TEXT = 80;
inline constexpr int VIEWER_CUE_TEXT_KEPT = 75;
inline constexpr int VIEWER_BASIC_TEXT = 32;
inline constexpr int VIEWER_BASIC_TEXT_KEPT = 30;

struct ViewerPartEntry {
    uint16_t channel;
    uint8_t level;
    uint8_t spare;
};
static_assert(sizeof(ViewerPartEntry) == 4);

struct ViewerPartRecord {
    int32_t number;
    int32_t downDelay, downTime, upDelay, upTime;  // tenths
    char unused[80];
    ViewerPartEntry entries[VIEWER_PART_ENTRIES];
};
static_assert(sizeof(ViewerPartRecord) == 2148);

struct ViewerCueRecord {
    float number;
    int32_t downDelay, downTime, upDelay, upTime, wait;  // tenths
    float link;
    char text[VIEWER_TEXT];
    uint8_t levels[VIEWER_CHANNELS];
    int32_t partCount;
    ViewerPartRecord parts[VIEWER_PARTS];
};
static_assert(sizeof(ViewerCueRecord) == 38576);

struct ViewerGroupRecord {
    float number;
    char text[VIEWER_TEXT];
    uint8_t levels[VIEWER_CHANNELS];
    int32_t partCount;
    ViewerPartRecord parts[VIEWER_PARTS];  // only the numbers and channel entries
};
static_assert(sizeof(ViewerGroupRecord) == 38552);

struct ViewerSubMasterRecord {
    int32_t page;  // 0 when none
    int32_t number;
    int32_t spare1;
    int32_t downTime;
    int32_t spare2;
    int32_t upTime;
    char text[VIEWER_TEXT];
    uint8_t levels[VIEWER_CHANNELS];
};
static_assert(sizeof(ViewerSubMasterRecord) == 4200);

struct ViewerPatchEntry {
    int32_t channel, dimmer, level;
    uint8_t spare[4];
};
static_assert(sizeof(ViewerPatchEntry) == 16);

enum ObjectKind : int { KIND_CUES = 0, KIND_GROUPS = 1, KIND_SUBMASTERS = 2, KIND_PATCH = 3 };

enum LoadResult : int { LOAD_READ_FAILED = 0, LOAD_DONE = 1, LOAD_PROCESS_FAILED = 2 };

// The four tables, mapped once on first use and never all written: the kernel hands their pages
// over zeroed, and each load clears only the records the one before it reached.
class ViewerTables {
public:
    ViewerTables() = default;
    ~ViewerTables();
    ViewerTables(const ViewerTables&) = delete;
    ViewerTables& operator=(const ViewerTables&) = delete;

    // False when the address space is not to be had.
    bool Map();
    bool Mapped() const { return m_cues != nullptr; }
    // Clears what the last load wrote.
    void ClearReached();
    // Tells the tables that a part slot of a cue or group was written, so that the next clear takes
    // the parts up to the highest one of them (most files have none: only the records' heads are
    // cleared then).
    void NotePartSlot(int slot)
    {
        if (slot > m_partSlotReach)
            m_partSlotReach = slot;
    }

    ViewerCueRecord* Cue(int ordinal);
    ViewerGroupRecord* Group(int ordinal);
    ViewerSubMasterRecord* Submaster(int ordinal);
    ViewerPatchEntry* Patch(int entry);
    const ViewerCueRecord& CueAt(int ordinal) const { return m_cues[ordinal]; }
    const ViewerGroupRecord& GroupAt(int ordinal) const { return m_groups[ordinal]; }
    const ViewerSubMasterRecord& SubmasterAt(int ordinal) const { return m_submasters[ordinal]; }
    const ViewerPatchEntry& PatchAt(int entry) const { return m_patch[entry]; }
    // Bytes of the tables mapped, for the start-up's failure test.
    static std::size_t MappedBytes();

private:
    ViewerCueRecord* m_cues = nullptr;
    ViewerGroupRecord* m_groups = nullptr;
    ViewerSubMasterRecord* m_submasters = nullptr;
    ViewerPatchEntry* m_patch = nullptr;
    void* m_base = nullptr;
    // One past the highest record each table was written at since the last clear.
    int m_cueReach = 0, m_groupReach = 0, m_submasterReach = 0, m_patchReach = 0;
    int m_partSlotReach = -1;
};

// One viewer's state: the tables, the counts the reader reached, the texts and the message list.
struct CuelensDocument {
    ViewerTables tables;
    AsciiCueReader reader;
    int cueCount = 0, groupCount = 0, submasterCount = 0, patchCount = 0;
    int lineCount = 0;
    int usedChannels = 0;
    char ident[VIEWER_BASIC_TEXT] = {}, manufacturer[VIEWER_BASIC_TEXT] = {}, console[VIEWER_BASIC_TEXT] = {};
    std::string path;
    bool loaded = false;
    // The callbacks do nothing until the dialog exists.
    bool ready = false;
    std::vector<std::string> messages;

    CuelensDocument();
};

// The thirteen callbacks over a document given as the context.
AsciiCueReaderCallbacks ViewerCallbacks();
// The answer and message line of OnReaderMessage.
int OnReaderMessage(CuelensDocument& doc, int code);
// The message line of code after lines read ("" for a code outside the table).
std::string FormatMessageLine(int linesRead, int code);

// Reads path whole in dialect into doc (its tables cleared first) and takes the counts.
LoadResult LoadCueDocument(CuelensDocument& doc, const std::string& path, int dialect);
// The same over bytes in memory (the fuzz target and the benchmark enter here).
LoadResult LoadCueBytes(CuelensDocument& doc, const void* bytes, int64_t size, int dialect);
int CountUsedChannels(const CuelensDocument& doc);

// The list texts.
std::string FormatAsciiTime(int tenths);
std::string FormatCueNumber(float number);
std::string GroupDigits(long long value);
std::string FormatLevel(int level, bool percent);
int ObjectCount(const CuelensDocument& doc, ObjectKind kind);
std::vector<std::string> ObjectRow(const CuelensDocument& doc, ObjectKind kind, int ordinal);
int PartCount(const CuelensDocument& doc, ObjectKind kind, int ordinal);
std::vector<std::string> PartRow(const CuelensDocument& doc, ObjectKind kind, int ordinal, int part);
// The level list items: the object's own levels (part < 0), those of one part, or the patch.
std::vector<std::string> LevelItems(const CuelensDocument& doc, ObjectKind kind, int ordinal, int part, bool percent);

}  // namespace cuelens
