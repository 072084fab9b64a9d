// Fuzz target of the show file reader: every way the console reads a .bvw file (whole, by part
// kind, identity only, one section sought by name) on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "console/records/ShowObject.h"
#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowSections.h"

namespace {

// Built once and kept for the life of the process, so each input reads over whatever the inputs
// before it left in the show. Without its table areas no read would mean anything, so a failed
// allocation aborts.
ShowObject& FuzzShow()
{
    static ShowObject* show = [] {
        static ShowTableAreas areas{};
        if (!AllocateShowTableAreas(areas))
            std::abort();
        auto* made = new ShowObject();
        InitShowObject(made);
        CreateEmptyShow(*made, areas, nullptr, "fuzz");
        return made;
    }();
    return *show;
}

bool SourceOf(const uint8_t* data, std::size_t size, ShowFileSource& file)
{
    // The reader takes a file descriptor, so the bytes go into a file held in memory. A write may
    // take fewer bytes than asked, hence the loop; on failure the descriptor is closed here, after
    // Adopt no longer.
    const int fd = memfd_create("show", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) {
            close(fd);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return file.Adopt(fd);
}

// Each row must have three entries, so the second names SECTION_INDEPENDENTS twice to fill its
// width.
constexpr ShowSectionIndex PARTS[][3] = {
    {SECTION_CUES, SECTION_CHANNEL_STATE, SECTION_PARK_LEVELS},
    {SECTION_CHANNEL_STATE, SECTION_INDEPENDENTS, SECTION_INDEPENDENTS},
    {SECTION_PATCH, SECTION_DIMMERS_USER_CURVE, SECTION_DMX_DEVICES},
    {SECTION_VIRTUAL_SEQS, SECTION_OSC_MESSAGES, SECTION_LAYER_CHANNELS},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    ShowObject& show = FuzzShow();
    ShowFileSource file;
    if (!SourceOf(data, size, file))
        return 0;
    ReadShowFileSections(show, file);
    ReadShowIdentitySections(show, file);
    for (const auto& part : PARTS)
        ReadChosenShowSections(show, file, part);
    // The last byte picks the name: 200 gives 200 % SECTION_NAME_COUNT. An empty input has no last
    // byte to read and seeks SECTION_MACROS.
    const int sought = size > 0 ? data[size - 1] % SECTION_NAME_COUNT : SECTION_MACROS;
    file.SeekTo(64);
    SeekShowSection(show, file, sought);
    return 0;
}
