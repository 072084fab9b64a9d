// The show's table areas: nineteen anonymous private mappings made once at start-up. A page of
// capacity that no show ever wrote is never backed by memory, and clearing hands written pages
// back to the system (they read as zero afterwards) instead of writing zeros into them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/records/ShowObject.h"

namespace {

// Usable at compile time, so the same sizes serve the build-time total below and the mapping and
// unmapping at run time.
template <class T> constexpr size_t AreaBytes(int count)
{
    return sizeof(T) * static_cast<size_t>(count);
}

constexpr size_t AREA_COUNT = 19;

// The bytes of all areas before rounding to pages. The patch counts twice, for the live and the
// saved table. A changed record size or capacity stops the build until SHOW_TABLE_AREAS_BYTES
// agrees.
constexpr size_t TotalAreaBytes()
{
    return AreaBytes<CueRecord>(MAX_CUES) + AreaBytes<SubMasterPage>(MAX_SUBMASTER_PAGES) +
           AreaBytes<GroupRecord>(MAX_GROUPS) + AreaBytes<EffectRecord>(MAX_EFFECTS) +
           AreaBytes<VirtualSeqRecord>(MAX_VIRTUAL_SEQS + 1) + 2 * AreaBytes<PatchEntry>(PATCH_ENTRY_COUNT) +
           AreaBytes<DimmerCurveTable>(DIMMER_CURVE_COUNT) + AreaBytes<MacroRecord>(MAX_MACROS) +
           AreaBytes<IndependentRecord>(MAX_INDEPENDENTS) + AreaBytes<LayerCell>(MAX_LAYER_CELLS) +
           AreaBytes<OscMessageRecord>(MAX_OSC_MESSAGES) + AreaBytes<ShowDeviceRecord>(MAX_SHOW_DEVICES) +
           AreaBytes<DevicePaletteRecord>(MAX_DEVICE_PALETTES) + AreaBytes<MoveTableRecord>(MAX_MOVE_TABLES) +
           AreaBytes<DeviceCueRecord>(MAX_DEVICE_CUES) + AreaBytes<DeviceSnapRecord>(MAX_DEVICE_SNAPS) +
           AreaBytes<DeviceSubMasterEntry>(MAX_DEVICE_SUBMASTERS) +
           AreaBytes<DeviceTemplateRecord>(MAX_DEVICE_TEMPLATES);
}
static_assert(TotalAreaBytes() == SHOW_TABLE_AREAS_BYTES);

// The mappings made here. Only memory inside them may be zeroed by handing pages back: the same
// call on a shared or file mapping would bring the old contents back instead of zeros. Mapped,
// unmapped and cleared on the user-interface thread only.
struct MappedRange {
    uintptr_t start = 0;
    // 0 marks a free slot.
    size_t length = 0;
};
// Room for four full sets of areas at once: 4 * 19 = 76 slots, one per mapping.
constexpr size_t MAX_MAPPED_RANGES = 4 * AREA_COUNT;
MappedRange g_mapped[MAX_MAPPED_RANGES];

size_t PageSize()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Rounds up to whole pages: with 4096-byte pages 1 gives 4096, 4096 stays 4096 and 4097 gives
// 8192.
size_t RoundToPages(size_t bytes)
{
    return (bytes + PageSize() - 1) / PageSize() * PageSize();
}

// Takes the first free slot. On false nothing was noted, and the caller still owns the mapping.
bool RememberMapping(void* start, size_t length)
{
    for (auto& range : g_mapped) {
        if (range.length == 0) {
            range = {reinterpret_cast<uintptr_t>(start), length};
            return true;
        }
    }
    return false;
}

// A range left here after its unmapping could later cover some other mapping at the same address,
// which ZeroShowTable would then take for one of its own.
void ForgetMapping(void* start)
{
    for (auto& range : g_mapped)
        if (range.start == reinterpret_cast<uintptr_t>(start))
            range = {};
}

// The bytes must lie within one single mapping; a stretch across two neighbouring ones is refused.
bool InsideMapping(uintptr_t first, size_t bytes)
{
    return std::any_of(std::begin(g_mapped), std::end(g_mapped), [&](const MappedRange& range) {
        return range.length != 0 && first >= range.start && first + bytes <= range.start + range.length;
    });
}

void* MapArea(size_t bytes)
{
    const size_t length = RoundToPages(bytes);
    // MAP_NORESERVE asks for no swap space to be set aside for the full capacity, most of which
    // may stay unwritten.
    void* area = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    // With no slot left the mapping is given back at once, so a caller gets either a listed area
    // or null.
    if (!RememberMapping(area, length)) {
        munmap(area, length);
        return nullptr;
    }
    return area;
}

// The byte count must be the one given to MapArea, so that rounding yields the same length again.
// Null is skipped, which lets a partly mapped set be freed.
void UnmapArea(void* area, size_t bytes)
{
    if (!area)
        return;
    ForgetMapping(area);
    munmap(area, RoundToPages(bytes));
}

// No constructors run: the records start as the zero bytes of fresh anonymous pages.
template <class T> bool MapTable(T*& table, int capacity)
{
    table = static_cast<T*>(MapArea(AreaBytes<T>(capacity)));
    return table != nullptr;
}

template <class T> void UnmapTable(T*& table, int capacity)
{
    UnmapArea(table, AreaBytes<T>(capacity));
    // Cleared so that freeing the same set again does nothing.
    table = nullptr;
}

}  // namespace

bool AllocateShowTableAreas(ShowTableAreas& areas)
{
    // Pointers already in the set are dropped without unmapping, so it must come in empty or
    // freed. The nulls also tell FreeShowTableAreas which tables were never reached.
    areas = {};
    // Stops at the first failure. If the effects cannot be mapped, the cues, submaster pages and
    // groups are mapped and all later pointers are still null; the call below then unmaps those
    // three.
    const bool mapped = MapTable(areas.cues, MAX_CUES) && MapTable(areas.subMasterPages, MAX_SUBMASTER_PAGES) &&
                        MapTable(areas.groups, MAX_GROUPS) && MapTable(areas.effects, MAX_EFFECTS) &&
                        MapTable(areas.virtualSeqs, MAX_VIRTUAL_SEQS + 1) && MapTable(areas.patch, PATCH_ENTRY_COUNT) &&
                        MapTable(areas.savedPatch, PATCH_ENTRY_COUNT) && MapTable(areas.curves, DIMMER_CURVE_COUNT) &&
                        MapTable(areas.macros, MAX_MACROS) && MapTable(areas.independents, MAX_INDEPENDENTS) &&
                        MapTable(areas.layerCells, MAX_LAYER_CELLS) && MapTable(areas.oscMessages, MAX_OSC_MESSAGES) &&
                        MapTable(areas.devices, MAX_SHOW_DEVICES) && MapTable(areas.palettes, MAX_DEVICE_PALETTES) &&
                        MapTable(areas.moveTables, MAX_MOVE_TABLES) && MapTable(areas.deviceCues, MAX_DEVICE_CUES) &&
                        MapTable(areas.snaps, MAX_DEVICE_SNAPS) &&
                        MapTable(areas.deviceSubMasters, MAX_DEVICE_SUBMASTERS) &&
                        MapTable(areas.deviceTemplates, MAX_DEVICE_TEMPLATES);
    if (!mapped)
        FreeShowTableAreas(areas);
    return mapped;
}

// Each capacity must match the one in AllocateShowTableAreas, since it decides how many bytes are
// unmapped.
void FreeShowTableAreas(ShowTableAreas& areas)
{
    UnmapTable(areas.deviceTemplates, MAX_DEVICE_TEMPLATES);
    UnmapTable(areas.deviceSubMasters, MAX_DEVICE_SUBMASTERS);
    UnmapTable(areas.snaps, MAX_DEVICE_SNAPS);
    UnmapTable(areas.deviceCues, MAX_DEVICE_CUES);
    UnmapTable(areas.moveTables, MAX_MOVE_TABLES);
    UnmapTable(areas.palettes, MAX_DEVICE_PALETTES);
    UnmapTable(areas.devices, MAX_SHOW_DEVICES);
    UnmapTable(areas.oscMessages, MAX_OSC_MESSAGES);
    UnmapTable(areas.layerCells, MAX_LAYER_CELLS);
    UnmapTable(areas.independents, MAX_INDEPENDENTS);
    UnmapTable(areas.macros, MAX_MACROS);
    UnmapTable(areas.curves, DIMMER_CURVE_COUNT);
    UnmapTable(areas.savedPatch, PATCH_ENTRY_COUNT);
    UnmapTable(areas.patch, PATCH_ENTRY_COUNT);
    UnmapTable(areas.virtualSeqs, MAX_VIRTUAL_SEQS + 1);
    UnmapTable(areas.effects, MAX_EFFECTS);
    UnmapTable(areas.groups, MAX_GROUPS);
    UnmapTable(areas.subMasterPages, MAX_SUBMASTER_PAGES);
    UnmapTable(areas.cues, MAX_CUES);
}

ShowTableAreas& GlobalShowTableAreas()
{
    // Starts with null tables; AllocateShowTableAreas has to fill it before they are used.
    static ShowTableAreas areas{};
    return areas;
}

void ZeroShowTable(void* first, size_t bytes)
{
    if (!first || bytes == 0)
        return;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(first);
    const uintptr_t end = begin + bytes;
    // Rounded inwards, start up and end down, so that only pages wholly inside the range are
    // handed back and neighbouring records keep their bytes. With 4096-byte pages, 10000 bytes
    // from address 100 end at 10100: the page from 4096 to 8192 goes back, and 3996 bytes before
    // it and 1908 after it are written.
    const uintptr_t pagesBegin = (begin + PageSize() - 1) / PageSize() * PageSize();
    const uintptr_t pagesEnd = end / PageSize() * PageSize();
    // The first test catches a range without a whole page and must come first: 200 bytes from
    // address 100 give a begin of 4096 and an end of 0, and the length passed to madvise would
    // wrap. Whenever pages cannot be handed back, the whole range is written with zeros.
    if (pagesEnd <= pagesBegin || !InsideMapping(begin, bytes) ||
        madvise(reinterpret_cast<void*>(pagesBegin), pagesEnd - pagesBegin, MADV_DONTNEED) != 0) {
        std::memset(first, 0, bytes);
        return;
    }
    // The partial pages at both ends; either length is 0 when that end lies on a page boundary.
    std::memset(first, 0, pagesBegin - begin);
    std::memset(reinterpret_cast<void*>(pagesEnd), 0, end - pagesEnd);
}
