// Fuzz target of the show file reader, one section at a time. A whole show with a lighting device
// or a recorded sequence in it is megabytes long, too long for a fuzzer to work on; here the input
// is one section as a file holds it (its header, then its payload) after a byte that says which
// section it is (its position in the layout, modulo 26, in the low five bits; the top bit set:
// the file ends with this section), and the target frames it with the other sections of a new show
// written by the console's own writer. Every reader then takes it: the whole-file read, the reads
// of the parts the partial open uses and of the one section, the identity read and the seek of a
// section named by the input's last byte (its read alone and its write too); and the whole and
// one-section reads and that write again with a show that has no tables attached.
//
// Beyond the sanitizers: a show the whole-file read accepts is written again and read into a show
// that held devices on channels of its own, and what that second show writes must be the same
// bytes (a read that leaves anything of the show before it, or takes a record otherwise than the
// writer puts it back, is a finding); a write into a sink that fails part way must report the
// failure and stop there; and a show with no tables must refuse a whole file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "console/showfile/fuzz/FuzzShows.h"

namespace {

using fuzzshows::Bytes;

struct Frame {
    ShowTableAreas areas{};
    ShowTableAreas checkAreas{};
    ShowObject show{};
    ShowObject check{};
    ShowObject bare{};                // no table areas attached
    Bytes file;                       // the new show's file
    std::vector<std::size_t> starts;  // where its sections begin, and its size
};

Frame& TheFrame()
{
    static Frame* frame = [] {
        auto* made = new Frame();
        if (!AllocateShowTableAreas(made->areas) || !AllocateShowTableAreas(made->checkAreas))
            std::abort();
        fuzzshows::MakeEmptyShow(made->show, made->areas, "Frame");
        fuzzshows::MakeEmptyShow(made->check, made->checkAreas, "Check");
        InitShowObject(&made->bare);
        made->file = fuzzshows::WrittenShow(made->show);
        made->starts = fuzzshows::SectionStarts(made->file);
        if (made->starts.size() != ShowFileLayout.size() + 1)
            std::abort();
        return made;
    }();
    return *frame;
}

// The parts the console opens on their own (the partial open), as lists of sections.
constexpr ShowSectionIndex PARTS[][3] = {
    {SECTION_CUES, SECTION_CHANNEL_STATE, SECTION_PARK_LEVELS},
    {SECTION_CHANNEL_STATE, SECTION_INDEPENDENTS, SECTION_INDEPENDENTS},
    {SECTION_PATCH, SECTION_DIMMERS_USER_CURVE, SECTION_DMX_DEVICES},
    {SECTION_VIRTUAL_SEQS, SECTION_OSC_MESSAGES, SECTION_LAYER_CHANNELS},
    {SECTION_PATCH, SECTION_DMX_DEVICES, SECTION_DEVICE_PALETTES},
    {SECTION_DMX_DEVICES, SECTION_DEVICE_MOVE_TABLE, SECTION_DEVICE_CUES},
    {SECTION_DMX_DEVICES, SECTION_DEVICE_SNAP_TABLE, SECTION_DEVICE_SUBMASTERS},
};

[[noreturn]] void Finding(const char* what)
{
    std::fprintf(stderr, "show section fuzz: %s\n", what);
    std::abort();
}

bool Adopt(ShowFileSource& file, std::initializer_list<std::pair<const uint8_t*, std::size_t>> pieces)
{
    const int fd = fuzzshows::MemoryFile(pieces);
    return fd >= 0 && file.Adopt(fd);
}

// A write whose sink refuses its failAt-th call fails and makes no call after it.
void CheckFailingWrite(ShowObject& show, int failAt)
{
    int calls = 0;
    bool calledAfterFailure = false;
    const int written = WriteShowFileSections(show, [&](const void*, std::size_t) {
        calledAfterFailure = calledAfterFailure || calls > failAt;
        return ++calls <= failAt;
    });
    if (calls > failAt && written != 0)
        Finding("a write whose sink failed reports success");
    if (calledAfterFailure)
        Finding("a write goes on after its sink failed");
}

// An accepted show writes, reads back over another show and writes the same bytes again.
void CheckWritesBack(Frame& frame, int failAt)
{
    CheckFailingWrite(frame.show, failAt);
    const Bytes first = fuzzshows::WrittenShow(frame.show);
    for (int channel : {1, 2, 256, 511, 512})
        frame.check.devices[channel - 1].channel = channel;
    ShowFileSource file;
    if (!Adopt(file, {{first.data(), first.size()}}))
        return;
    if (ReadShowFileSections(frame.check, file) != 1)
        Finding("a show written from an accepted file is refused");
    const Bytes second = fuzzshows::WrittenShow(frame.check);
    if (second == first)
        return;
    const std::vector<std::size_t> a = fuzzshows::SectionStarts(first), b = fuzzshows::SectionStarts(second);
    for (std::size_t i = 0; i + 1 < std::min(a.size(), b.size()); ++i)
        if (!std::equal(first.begin() + a[i], first.begin() + a[i + 1], second.begin() + b[i],
                        second.begin() + b[i + 1]))
            Finding((std::string("an accepted show written, read and written again changes in section ") +
                     std::string(ShowSectionNames[ShowFileLayout[i].index]))
                        .c_str());
    Finding("an accepted show written, read and written again changes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Frame& frame = TheFrame();
    const std::size_t position = (data[0] & 0x1F) % ShowFileLayout.size();
    const bool lastSection = (data[0] & 0x80) != 0;
    const ShowSectionIndex index = ShowFileLayout[position].index;
    const std::size_t cutStart = frame.starts[position];
    const std::size_t cutEnd = lastSection ? frame.file.size() : frame.starts[position + 1];
    ShowFileSource file;
    if (!Adopt(file, {{frame.file.data(), cutStart},
                      {data + 1, size - 1},
                      {frame.file.data() + cutEnd, frame.file.size() - cutEnd}}))
        return 0;

    if (ReadShowFileSections(frame.show, file) == 1)
        CheckWritesBack(frame, static_cast<int>(data[size - 1] % 64));
    if (ReadShowFileSections(frame.bare, file) == 1)
        Finding("a show with no tables takes a whole file");
    ReadShowIdentitySections(frame.show, file);
    const ShowSectionIndex alone[] = {index};
    ReadChosenShowSections(frame.show, file, alone);
    for (const auto& part : PARTS)
        if (std::find(std::begin(part), std::end(part), index) != std::end(part))
            ReadChosenShowSections(frame.show, file, part);
    ReadChosenShowSections(frame.bare, file, alone);

    // Any name, those of the older layouts too, and one either side of the names.
    const int sought = static_cast<int>(data[size - 1] % (SECTION_NAME_COUNT + 2)) - 1;
    file.SeekTo(sizeof(ShowSectionHeader));
    SeekShowSection(frame.show, file, sought);
    if (sought >= 0 && sought < SECTION_NAME_COUNT) {
        const ShowSectionIndex named[] = {static_cast<ShowSectionIndex>(sought)};
        ReadChosenShowSections(frame.show, file, named);
        const ShowSectionLayout* layout = FindShowSectionLayout(sought);
        const auto count = [](const void*, std::size_t) { return true; };
        WriteShowSection(frame.show, named[0], count);
        if (WriteShowSection(frame.bare, named[0], count) != 0 && layout &&
            (layout->payload == SectionPayload::Table || layout->payload == SectionPayload::LayerCells ||
             layout->payload == SectionPayload::Devices))
            Finding("a show with no tables writes a table");
    }
    return 0;
}
