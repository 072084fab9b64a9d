#pragma once
// What the show file fuzz targets and their replay programs share: shows written by the console's
// own writer, cut into sections; an in-memory file to read them from; and the damage that disks
// and transfers do to files, for the replays that run in every build.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "console/records/ShowObject.h"
#include "console/showfile/ShowSections.h"
#include "console/showfile/testsupport/SmallShow.h"

namespace fuzzshows {

using Bytes = std::vector<uint8_t>;

inline Bytes WrittenShow(ShowObject& show)
{
    Bytes bytes;
    WriteShowFileSections(show, [&](const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    });
    return bytes;
}

// Where each section of a written show starts, in layout order, with the file's size at the end.
inline std::vector<std::size_t> SectionStarts(const Bytes& file)
{
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    while (at + sizeof(ShowSectionHeader) <= file.size()) {
        starts.push_back(at);
        uint32_t length = 0;
        std::memcpy(&length, file.data() + at + offsetof(ShowSectionHeader, payloadLength), sizeof length);
        at += sizeof(ShowSectionHeader) + length;
    }
    starts.push_back(file.size());
    return starts;
}

// A new show, patched one to one, as the console makes it; the areas are the caller's and live as
// long as the show.
inline void MakeEmptyShow(ShowObject& show, ShowTableAreas& areas, const char* name)
{
    InitShowObject(&show);
    CreateEmptyShow(show, areas, nullptr, "fuzz");
    PatchOneToOne(show);
    LoadFixedDimmerCurves(show);
    std::memset(show.identity.showName, 0, sizeof show.identity.showName);
    std::memcpy(show.identity.showName, name, std::min(std::strlen(name), sizeof show.identity.showName - 1));
}

template <std::size_t N> void SetText(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

// The small show with real content where the reader has most to take: a spot set on two channels
// (manufacturer, model, named parameters with sub-functions, addresses), a recorded sequence, and
// named records in the other tables.
inline void FillSeedShow(ShowObject& show)
{
    FillSmallShow(show);
    for (int channel : {5, 9}) {
        ShowDeviceRecord& device = show.devices[channel - 1];
        DeviceTemplateRecord& spot = device.deviceTemplate;
        SetText(spot.manufacturer, "Brevantor");
        SetText(spot.model, "Spot 575");
        spot.parameterCount = 12;
        for (int k = 0; k < spot.parameterCount; ++k) {
            DeviceParameterRecord& parameter = spot.parameters[k];
            SetText(parameter.name, k == 0 ? "Dimmer" : k == 1 ? "Pan" : k == 2 ? "Tilt" : "Gobo");
            parameter.homeValue = static_cast<uint8_t>(k * 10);
            parameter.subFunctionCount = 2;
            SetText(parameter.subFunctionNames[0], "Open");
            SetText(parameter.subFunctionNames[1], "Closed");
            device.addresses[k] = static_cast<uint16_t>((channel - 1) * 12 + k);
        }
        device.universe = 1;
        device.paletteChoice = 1;
    }
    VirtualSeqRecord& sequence = show.virtualSeqs[0];
    SetText(sequence.name, "Chase");
    sequence.mode = 1;
    sequence.frameCount = 40;
    for (int frame = 0; frame < 40; ++frame)
        for (int channel = 0; channel < 24; ++channel)
            sequence.frames[frame][channel] = static_cast<uint8_t>(frame * 6 + channel);
    SetText(show.cues.load()[1].text, "Sunrise");
    SetText(show.groups[0].name, "Front");
    SetText(show.oscMessages[0].name, "Go");
    SetText(show.palettes[0].paletteName, "Red");
    SetText(show.moveTables[0].name, "Sweep");
    SetText(show.deviceCues.load()[1].name, "Open");
    SetText(show.snaps[0].name, "Home");
}

// A read-only in-memory file holding the pieces given, in order, for ShowFileSource::Adopt; -1
// when it cannot be made.
inline int MemoryFile(std::initializer_list<std::pair<const uint8_t*, std::size_t>> pieces)
{
    const int fd = memfd_create("show", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    for (const auto& [data, size] : pieces) {
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = write(fd, data + written, size - written);
            if (n <= 0) {
                close(fd);
                return -1;
            }
            written += static_cast<std::size_t>(n);
        }
    }
    return fd;
}

// A fixed pseudo-random sequence, so that a replay damages the same bytes in every run.
inline uint32_t NextRandom()
{
    static uint32_t state = 0x2545F491;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A seed damaged the way disks and transfers damage files. The first `fields` bytes, when given,
// are where the reader's checks look (headers, counts, the first words of records): one round in
// two overwrites a word there rather than anywhere.
inline Bytes Damaged(const Bytes& seed, int round, std::size_t fields = 0)
{
    Bytes bytes = seed;
    if (bytes.size() < 4)
        return bytes;
    const std::size_t span = fields >= 4 && fields <= bytes.size() && (round & 16) ? fields : bytes.size();
    switch (round % 4) {
    case 0:  // a few flipped bytes
        for (int i = 0; i < 1 + round % 7; ++i)
            bytes[NextRandom() % span] ^= static_cast<uint8_t>(1 + NextRandom() % 255);
        break;
    case 1:  // a cut tail
        bytes.resize(NextRandom() % bytes.size());
        break;
    case 2: {  // a header's length or a count overwritten with a large or boundary value
        const uint32_t values[] = {0, 1, 2, 0xFFFFFFFF, 0x80000000, 4097, 513, 512, 65, 129, 17, 1025, 156368};
        const std::size_t at = (NextRandom() % (span / 4)) * 4;
        const uint32_t value = values[NextRandom() % std::size(values)];
        std::memcpy(bytes.data() + at, &value, sizeof value);
        break;
    }
    default:  // a run of one byte, as a bad sector leaves it
        const std::size_t at = NextRandom() % span;
        const std::size_t length = std::min<std::size_t>(bytes.size() - at, 1 + NextRandom() % 300);
        std::memset(bytes.data() + at, (round & 8) ? 0xFF : 0, length);
        break;
    }
    return bytes;
}

}  // namespace fuzzshows
