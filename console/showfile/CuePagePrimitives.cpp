#include "console/showfile/CuePagePrimitives.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "console/showfile/ShowPaths.h"

int InsertCue(ShowObject& show, const CueRecord& cue)
{
    CueRecord* const cues = show.cues.load(std::memory_order_relaxed);
    const int count = show.cueCount.load(std::memory_order_relaxed);
    if (!cues || count < 0 || count >= MAX_CUES)
        return -1;
    // The record may lie in the table itself; the move below would change it under us.
    const auto copy = std::make_unique<CueRecord>(cue);
    // One walk finds both the place and the first cue of the same number: the cues before the place
    // do not move, and the new cue itself comes right after them (a walk per answer over records of
    // 9.6 kB each is most of the cost of a long import).
    int insertAt = 0;
    int first = -1;
    while (insertAt < count && !(cues[insertAt].number > copy->number)) {
        if (first < 0 && cues[insertAt].number == copy->number)
            first = insertAt;
        ++insertAt;
    }
    if (first < 0 && !std::isnan(copy->number))  // a NaN number equals no cue, itself included
        first = insertAt;
    std::memmove(cues + insertAt + 1, cues + insertAt, sizeof(CueRecord) * static_cast<std::size_t>(count - insertAt));
    std::memcpy(cues + insertAt, copy.get(), sizeof(CueRecord));
    show.cueCount.store(count + 1, std::memory_order_release);
    MarkShowModified(show);
    return first;
}

void ShiftCueOutTimesBack(ShowObject& show)
{
    CueRecord* const cues = show.cues.load(std::memory_order_relaxed);
    const int count = show.cueCount.load(std::memory_order_relaxed);
    if (!cues)
        return;
    for (int j = 1; j < count; ++j) {
        cues[j - 1].defaultOutTime = cues[j].defaultOutTime;
        cues[j - 1].defaultOutDelay = cues[j].defaultOutDelay;
    }
}

int FindSubMasterPageByName(const ShowObject& show, std::string_view name)
{
    if (!show.subMasterPages)
        return -1;
    for (int i = 0; i < show.subMasterPageCount && i < MAX_SUBMASTER_PAGES; ++i) {
        const SubMasterPage& page = show.subMasterPages[i];
        if (FieldView(page.name, sizeof page.name) == name)
            return i;
    }
    return -1;
}

namespace {

// A stored slot never keeps the two state bits a strip may hold but the page does not.
void ClearUnstoredSlotBits(SubMasterPage& page)
{
    for (SubMasterSlot& slot : page.slots)
        slot.state &= ~static_cast<uint32_t>(SUBSTATE_NEVER_STORED);
}

}  // namespace

int AddSubMasterPage(ShowObject& show, const SubMasterPage& page)
{
    const int count = show.subMasterPageCount;
    if (!show.subMasterPages || count < 0 || count >= MAX_SUBMASTER_PAGES)
        return 0;
    std::memcpy(&show.subMasterPages[count], &page, sizeof page);
    ClearUnstoredSlotBits(show.subMasterPages[count]);
    show.subMasterPageCount = count + 1;
    MarkShowModified(show);
    return 1;
}

int ReplaceSubMasterPage(ShowObject& show, int index, const SubMasterPage& page)
{
    if (!show.subMasterPages || index < 0 || index >= show.subMasterPageCount)
        return 0;
    std::memmove(&show.subMasterPages[index], &page, sizeof page);
    ClearUnstoredSlotBits(show.subMasterPages[index]);
    MarkShowModified(show);
    return 1;
}
