#pragma once
// The show written as a USITT ASCII light-cue file in one of three dialects. Every fixed text and
// every record format comes from the cue-text template library (Cueforge) by section code; the
// export decides which sections are written, in which order, and what fills them. The text is built
// whole in one buffer and written in one atomic write: a failed export leaves no file behind and an
// earlier file at the path untouched.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/records/ShowObject.h"

// The seven exports of the template library, bound by name (CueforgeOrdinals) or given by a test.
struct CueforgeCalls {
    int (*standardSize)(int code);
    const char* (*standardBody)(int code);
    int (*prestoSize)(int code);
    const char* (*prestoBody)(int code);
    int (*congoSize)(int code);
    const char* (*congoBody)(int code);
    int (*privateHeader)(char* buffer);
};

// The library from folder's libCueforge.so, bound at the first call and kept; null (with the reason
// in error) when the library or one of its exports is missing.
const CueforgeCalls* CueforgeFromFolder(const std::string& folder, std::string* error = nullptr);

// Export option bits.
inline constexpr int32_t ASCII_EXPORT_CUES = 0x1;
inline constexpr int32_t ASCII_EXPORT_GROUPS = 0x2;
inline constexpr int32_t ASCII_EXPORT_SUBMASTERS = 0x4;
inline constexpr int32_t ASCII_EXPORT_PATCH = 0x8;
inline constexpr int32_t ASCII_EXPORT_ALL = 0xF;

inline constexpr int32_t ASCII_EXPORT_CAPACITY = 8000000;
// An append that would bring the text to this many bytes fails the export.
inline constexpr int32_t ASCII_EXPORT_FULL = 7999998;
inline constexpr int ASCII_FORMAT_CAPACITY = 128;
inline constexpr int ASCII_PATH_CAPACITY = 261;

struct AsciiTextFree {
    void operator()(char* text) const { std::free(text); }
};

struct AsciiExporter {
    const ShowObject* show = nullptr;
    char filePath[ASCII_PATH_CAPACITY] = {};
    std::unique_ptr<char, AsciiTextFree> text;  // ASCII_EXPORT_CAPACITY zeroed bytes for one export
    int32_t textLength = 0;
    int32_t writePosition = 0;
    int32_t dialect = 0;
    int32_t options = 0;
    const CueforgeCalls* calls = nullptr;
    int32_t lineCount = 0;
};

// The whole export: 1 on success, 0 on any failure; the exporter's line count is then the lines
// built so far.
int RunAsciiExport(AsciiExporter& exporter, const ShowObject* show, const char* path, const char* name, int dialect,
                   int options, const CueforgeCalls& calls);

// The steps, each 1 on success and 0 on failure.
int WriteAsciiFileHeader(AsciiExporter& exporter, const char* name);
int WriteAsciiSubmasterHeader(AsciiExporter& exporter);
int WriteAsciiPatchHeader(AsciiExporter& exporter);
int WriteAsciiCuesStandard(AsciiExporter& exporter);
int WriteAsciiCuesPresto(AsciiExporter& exporter);
int WriteAsciiCuesCongo(AsciiExporter& exporter);
int WriteAsciiGroupsStandard(AsciiExporter& exporter);
int WriteAsciiGroupsPresto(AsciiExporter& exporter);
int WriteAsciiGroupsCongo(AsciiExporter& exporter);
int WriteAsciiSubmastersStandard(AsciiExporter& exporter);
int WriteAsciiSubmastersPresto(AsciiExporter& exporter);
int WriteAsciiSubmastersCongo(AsciiExporter& exporter);
int WriteAsciiPatchStandard(AsciiExporter& exporter);
int WriteAsciiPatchPresto(AsciiExporter& exporter);
int WriteAsciiPatchCongo(AsciiExporter& exporter);
int WriteAsciiChannelLevels(AsciiExporter& exporter, const uint8_t levels[512]);
// Tenths as the format writes times: "0", "5", "1:30", "1:00:00", with ".t" when not whole seconds.
const char* FormatExportTime(uint16_t tenths, char* buffer);
int CountAsciiLines(const AsciiExporter& exporter);
