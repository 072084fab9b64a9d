// The import under a fuzzer: the bytes are parsed in each dialect into an empty show in memory
// through the import's own callbacks, and the show is checked against its tables' capacities.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/showfile/ascii/AsciiImport.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"

namespace {

// Aborts in every build, where assert would vanish under NDEBUG; the fuzzer reports the abort as a
// crash and keeps the input.
void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Looks for the terminator inside the field only, so a field without one is found without reading
// past its end.
void CheckTerminated(const char* field, std::size_t capacity)
{
    Check(std::memchr(field, 0, capacity) != nullptr);
}

// Checks what must hold after any input, however broken. Counts are checked before the loops that
// use them as bounds.
void CheckShow(const ShowObject& show, const AsciiImport& import)
{
    const int32_t cues = show.cueCount.load();
    Check(cues >= 1 && cues <= MAX_CUES);
    const CueRecord* list = show.cues.load();
    for (int32_t i = 0; i < cues; ++i) {
        CheckTerminated(list[i].text, sizeof list[i].text);
        // Equal neighbours pass, but a number that is not comparable (NaN) fails, as the
        // comparison is then false.
        Check(i == 0 || list[i - 1].number <= list[i].number);
    }
    Check(show.groupCount >= 0 && show.groupCount <= MAX_GROUPS);
    for (int32_t i = 0; i < show.groupCount; ++i)
        CheckTerminated(show.groups[i].name, sizeof show.groups[i].name);
    Check(show.subMasterPageCount >= 1 && show.subMasterPageCount <= MAX_SUBMASTER_PAGES);
    for (int32_t i = 0; i < show.subMasterPageCount; ++i) {
        const SubMasterPage& page = show.subMasterPages[i];
        CheckTerminated(page.name, sizeof page.name);
        for (const SubMasterSlot& slot : page.slots)
            CheckTerminated(slot.name, sizeof slot.name);
    }
    for (int i = 0; i < PATCH_ENTRY_COUNT; ++i)
        Check(show.patch[i].channel <= CONSOLE_CHANNELS);
    CheckTerminated(import.sourceText, sizeof import.sourceText);
    for (std::size_t i = 0; i < import.messages.Count(); ++i) {
        const std::string_view line = import.messages.Line(i);
        // A message names the line after the one being read, at most one past the last.
        Check(line.empty() || (AsciiRawLineOfMessage(line) >= -1 && AsciiRawLineOfMessage(line) < import.lines));
    }
    // Each line counted has its raw line stored, which keeps the indexes taken from messages
    // valid.
    Check(import.rawLines.Count() == static_cast<std::size_t>(import.lines));
}

}  // namespace

// The show and the import are static and shared by all inputs, so each pass must reset both first
// or an earlier input could affect the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
    static auto import = std::make_unique<AsciiImport>();
    for (int dialect = ASCII_DIALECT_STANDARD; dialect <= ASCII_DIALECT_AVAB_CONGO; ++dialect) {
        showfile_test::ResetToEmptyShow(*show);
        ClearPatch(*show);
        BeginAsciiImport(*import, show.get(), "Fuzz", "", dialect, ASCII_IMPORT_ALL);
        const int result = RunAsciiImportBytes(*import, data, static_cast<int64_t>(size));
        // Bad input may end in any of these three ways; another result counts as a failure.
        Check(result == ASCII_RESULT_STOP || result == ASCII_RESULT_END_OF_DATA || result == ASCII_IMPORT_LOAD_FAILED);
        CheckShow(*show, *import);
        // The import is used again for the next dialect, so its reader is released once the checks
        // are done.
        ReleaseAsciiCueReader(import->reader);
    }
    return 0;
}
