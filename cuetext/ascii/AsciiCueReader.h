#pragma once
// The USITT ASCII light-cue reader: loads one .ASC file whole and walks it line by line, keeping
// nothing of the show itself. Every record, value and message goes to the owner through the
// callback table, each call with the owner's context pointer. No toolkit code: the console's import
// and export and the stand-alone tools link it.
#include <cstdint>

// The dialect the user picks for an import or an export.
enum AsciiDialect : int32_t {
    ASCII_DIALECT_STANDARD = 0,
    ASCII_DIALECT_AVAB_PRESTO = 1,
    ASCII_DIALECT_AVAB_CONGO = 2,
};

// What the last message asks of the parse.
enum AsciiReaderResult : int32_t {
    ASCII_RESULT_NONE = 0,
    ASCII_RESULT_WARNING = 1,
    ASCII_RESULT_STOP = 2,
    ASCII_RESULT_END_OF_DATA = 4,
};

// The class word kept while a line is read, word after word.
enum AsciiRecordClass : uint32_t {
    ASCII_CLASS_BASIC_MASK = 0xF,
    ASCII_CLASS_CLEAR = 1,
    ASCII_CLASS_CONSOLE = 2,
    ASCII_CLASS_ENDDATA = 3,
    ASCII_CLASS_IDENT = 4,
    ASCII_CLASS_MANUFACTURER = 5,
    ASCII_CLASS_PATCH = 6,
    ASCII_CLASS_SET = 7,
    ASCII_CLASS_BASIC_PRIVATE = 8,
    ASCII_CLASS_COMMENT = 0x10,
    ASCII_CLASS_PRIMARY_MASK = 0xF00,
    ASCII_CLASS_CUE = 0x100,
    ASCII_CLASS_GROUP = 0x200,
    ASCII_CLASS_SUB = 0x300,
    ASCII_CLASS_PRIMARY_PRIVATE = 0x400,
    ASCII_CLASS_SECONDARY_MASK = 0xF000,
    ASCII_CLASS_CHAN = 0x1000,
    ASCII_CLASS_DOWN = 0x2000,
    ASCII_CLASS_FOLLOWON = 0x3000,
    ASCII_CLASS_LINK = 0x4000,
    ASCII_CLASS_PART = 0x5000,
    ASCII_CLASS_TEXT = 0x6000,
    ASCII_CLASS_UP = 0x7000,
    ASCII_CLASS_SECONDARY_PRIVATE = 0x8000,
    ASCII_CLASS_IN_PART = 0x10000,
    ASCII_CLASS_VALUE = 0x1000000,
};

// Pending record bits, cleared by the owner once it has taken the record.
inline constexpr uint32_t ASCII_PENDING_CUE = 0x1;
inline constexpr uint32_t ASCII_PENDING_GROUP = 0x2;
inline constexpr uint32_t ASCII_PENDING_SUBMASTER = 0x4;

inline constexpr int32_t ASCII_TEXT_CAPACITY = 8000000;
// The largest file read; the buffer keeps zero bytes after it.
inline constexpr int32_t ASCII_FILE_LIMIT = 7999996;
inline constexpr int ASCII_LINE_CAPACITY = 128;
// A line is cut to this many characters before anything reads it.
inline constexpr int ASCII_LINE_CUT = 120;
// The longest record line.
inline constexpr int ASCII_RECORD_LINE_MAX = 80;
inline constexpr int32_t ASCII_CUE_ORDINAL_LIMIT = 8191;
inline constexpr int32_t ASCII_GROUP_ORDINAL_LIMIT = 511;
inline constexpr int32_t ASCII_SUBMASTER_ORDINAL_LIMIT = 8175;
inline constexpr int32_t ASCII_PATCH_ENTRY_LIMIT = 512;
inline constexpr int32_t ASCII_PART_SLOT_LAST = 15;
inline constexpr int32_t ASCII_PART_ENTRY_LAST = 511;
inline constexpr int ASCII_CHANNELS = 512;
inline constexpr int ASCII_SUBMASTER_NUMBER_MAX = 8176;
// Times are tenths; this is the first one refused (3,599.1 s).
inline constexpr int ASCII_TIME_REFUSED = 35991;

// The field codes of the record callbacks.
enum AsciiFieldCode : int {
    ASCII_FIELD_PATCH = 6,
    ASCII_FIELD_CUE_BEGIN = 10,
    ASCII_FIELD_CUE_DOWN = 11,
    ASCII_FIELD_CUE_DOWN_DELAY = 111,
    ASCII_FIELD_CUE_FOLLOWON = 12,
    ASCII_FIELD_CUE_LINK = 13,
    ASCII_FIELD_CUE_TEXT = 14,
    ASCII_FIELD_CUE_UP = 15,
    ASCII_FIELD_CUE_UP_DELAY = 151,
    ASCII_FIELD_CUE_CHANNEL = 161,
    ASCII_FIELD_GROUP_BEGIN = 20,
    ASCII_FIELD_GROUP_TEXT = 21,
    ASCII_FIELD_GROUP_CHANNEL = 221,
    ASCII_FIELD_SUB_BEGIN = 30,
    ASCII_FIELD_SUB_SECOND = 31,
    ASCII_FIELD_SUB_DOWN = 32,
    ASCII_FIELD_SUB_TEXT = 33,
    ASCII_FIELD_SUB_UP = 34,
    ASCII_FIELD_SUB_CHANNEL = 351,
    ASCII_FIELD_CUE_PART = 40,
    ASCII_FIELD_CUE_PART_COUNT = 401,
    ASCII_FIELD_CUE_PART_DOWN = 41,
    ASCII_FIELD_CUE_PART_DOWN_DELAY = 42,
    ASCII_FIELD_CUE_PART_UP = 44,
    ASCII_FIELD_CUE_PART_UP_DELAY = 45,
    ASCII_FIELD_CUE_PART_CHANNEL = 461,
    ASCII_FIELD_GROUP_PART = 50,
    ASCII_FIELD_GROUP_PART_COUNT = 501,
    ASCII_FIELD_GROUP_PART_CHANNEL = 521,
};

// Kinds of the basic value callback.
enum AsciiBasicKind : int { ASCII_BASIC_IDENT = 1, ASCII_BASIC_MANUFACTURER = 2, ASCII_BASIC_CONSOLE = 3 };

// The reports of a parse, in the order of the format's tables. Every entry is a no-op until the
// owner sets it; the message entry's default answers the message table's result.
struct AsciiCueReaderCallbacks {
    void (*basicValue)(void* context, const char* text, int kind);
    void (*patchEntry)(void* context, int entry, int channel, int dimmer, int level, int code);
    void (*cueField)(void* context, int ordinal, float value, int integer, const char* text, int code);
    void (*cueChannel)(void* context, int ordinal, int channelIndex, int level, int code);
    void (*groupField)(void* context, int ordinal, float value, const char* text, int code);
    void (*groupChannel)(void* context, int ordinal, int channelIndex, int level, int code);
    void (*submasterField)(void* context, int ordinal, int first, int second, int time, const char* text, int code);
    void (*submasterChannel)(void* context, int ordinal, int channelIndex, int level, int code);
    void (*cuePartField)(void* context, int ordinal, int slot, int partNumber, int time, int code);
    void (*cuePartChannel)(void* context, int ordinal, int slot, int entry, int channel, int level, int code);
    void (*groupPartField)(void* context, int ordinal, int slot, int partNumber, int code);
    void (*groupPartChannel)(void* context, int ordinal, int slot, int entry, int channel, int level, int code);
    int (*message)(void* context, int code);
    void (*rawLine)(void* context, const char* line);
    void (*recordBoundary)(void* context, uint32_t pendingFlags);
};

// Every entry set to its no-op.
AsciiCueReaderCallbacks AsciiNoOpCallbacks();

// How far a parse goes and what it reports. The console's import and export read with the console
// setting (every reader starts with it); the stand-alone viewer reads whole shows of a larger
// console with its own, keeping no range on levels and times, as the files it is shown may hold.
struct AsciiReaderSetting {
    int32_t textCapacity;  // bytes of the text buffer, cleared
    int32_t fileLimit;     // the largest file loaded
    int channelMax;        // channel numbers of CHAN lines, 1 to this (message 201 above)
    int patchNumberMax;    // patch channel and dimmer numbers, 1 to this (messages 201, 203)
    int32_t patchEntryLimit;
    int32_t groupOrdinalLimit;
    int32_t submasterOrdinalLimit;
    uint8_t rawReports;         // raw lines and record notices go to the owner
    uint8_t levelsWrap;         // levels keep their low 8 bits and times have no upper bound
    uint8_t numbersAsWritten;   // cue, group and link numbers: any text of digits and points
    uint8_t overflowsReported;  // a patch entry past the limit gives 203, a part past the last slot 24,
                                // a part entry past the last one 11; none of them reaches the owner
    uint8_t subPageFirstCongo;  // Congo's SUB lines give the page first (field 31, then 30)
};

AsciiReaderSetting AsciiConsoleSetting();
AsciiReaderSetting AsciiViewerSetting();

inline constexpr int32_t ASCII_VIEWER_TEXT_CAPACITY = 16000000;
inline constexpr int32_t ASCII_VIEWER_FILE_LIMIT = 15999996;
inline constexpr int ASCII_VIEWER_CHANNELS = 4096;
inline constexpr int32_t ASCII_VIEWER_PATCH_ENTRY_LIMIT = 4095;
inline constexpr int32_t ASCII_VIEWER_GROUP_ORDINAL_LIMIT = 1023;
inline constexpr int32_t ASCII_VIEWER_SUBMASTER_ORDINAL_LIMIT = 1023;
inline constexpr int32_t ASCII_PART_ENTRIES = 512;

// The position of the value word being read in the current record.
struct AsciiFieldCounter {
    uint32_t expected;
    uint32_t index;
    uint8_t mode;  // 1: index + 1 while below expected; 2: while not above it; else back to 0
};

struct AsciiCueReader {
    AsciiCueReader();
    ~AsciiCueReader();
    AsciiCueReader(const AsciiCueReader&) = delete;
    AsciiCueReader& operator=(const AsciiCueReader&) = delete;

    char* text;  // ASCII_TEXT_CAPACITY bytes, the file then zero bytes; owned
    int32_t textSize;
    uint32_t recordClass;
    int32_t dialect;
    uint32_t pendingFlags;
    int32_t lastMessage;
    int32_t result;
    int32_t lineCount;
    int32_t manufacturerBlock;
    AsciiFieldCounter fieldCounter;
    AsciiCueReaderCallbacks callbacks;
    void* context;
    AsciiReaderSetting setting;
    int32_t cueOrdinals, groupOrdinals, submasterOrdinals;
    int32_t patchEntries;
    int32_t currentCue, currentGroup, currentSubmaster;
    int32_t patchStarted;
    uint8_t manufacturerSeen;
    int32_t identSeen;
    int32_t partEntries;
    int32_t partCount;
    int32_t currentPart;
    int32_t currentChannel;
    int32_t patchChannel, patchDimmer;
    int32_t partChannel;
    // A refused channel, dimmer or submaster number drops what would follow it in its record:
    // these tell that the last one read was refused (never the previous valid one is used).
    uint8_t channelRefused;
    uint8_t patchRefused;
    uint8_t submasterRefused;
    // The line as taken from the text (cut to ASCII_LINE_CUT) and the copy each word is cut into.
    char line[ASCII_LINE_CAPACITY];
    char word[ASCII_LINE_CAPACITY];
};

// Reads the file at path into the reader: 1, or 0 for a file that is missing, not a regular file,
// empty, above the setting's file limit (ASCII_FILE_LIMIT for the console), changed in size while read, or not read
// whole.
int LoadAsciiCueFile(AsciiCueReader& reader, const char* path);
// Takes size bytes as the loaded text (the step after the read); 0 and nothing taken for sizes of 0
// or above the setting's file limit. The fuzz target and the tests' buffers enter here.
int LoadAsciiCueBytes(AsciiCueReader& reader, const void* bytes, int64_t size);
// Parses the loaded text: ASCII_RESULT_END_OF_DATA after ENDDATA, otherwise ASCII_RESULT_STOP.
int ParseAsciiCueBuffer(AsciiCueReader& reader);
int FreeAsciiCueBuffer(AsciiCueReader& reader);
void ReleaseAsciiCueReader(AsciiCueReader& reader);

// The inner steps, each on the reader's line buffer or the word given.
void MapManufacturerKeywords(AsciiCueReader& reader, int dialect, char* line);
int ParseAsciiLine(AsciiCueReader& reader, const char* line);
void ClassifyAsciiKeyword(AsciiCueReader& reader, const char* word);
void ParseAsciiBasicRecord(AsciiCueReader& reader, const char* word);
void ParseAsciiPrimaryRecord(AsciiCueReader& reader, const char* word);
void ParseAsciiSecondaryRecord(AsciiCueReader& reader, const char* word, const char* rest);
void ParseAsciiPartField(AsciiCueReader& reader, const char* word);
// 0..255, or -1 for a text with other characters or a value above 255.
int ParseAsciiLevel(const char* text);
int ConvertAsciiLevel(const char* text);
// Tenths of a second, or -1.
int ParseAsciiTime(const char* text);
