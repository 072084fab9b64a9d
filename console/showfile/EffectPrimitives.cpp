/*
 * Keeps the show's effect table a packed array: records 0 to count - 1 are in use, additions go to
 * the end, and a deletion closes its gap. Because submaster slots refer to effects by index,
 * DeleteEffect also walks the stored pages to correct those numbers before it marks the show
 * modified. The page walk is shared between content kinds, and the effect version only picks its
 * kind.
 */
#include "console/showfile/EffectPrimitives.h"

#include <cstdio>
#include <cstring>

#include "console/showfile/ShowPaths.h"

namespace {

// Clamps the stored count to 0..MAX_EFFECTS, so loops and index checks built on it stay inside the
// table even if the count itself is out of range.
int EffectCount(const ShowObject& show)
{
    const int count = show.effectCount.load(std::memory_order_relaxed);
    return count < 0 ? 0 : (count > MAX_EFFECTS ? MAX_EFFECTS : count);
}

}  // namespace

int AddEffect(ShowObject& show, const EffectRecord& effect, int& added)
{
    added = 0;
    const int count = show.effectCount.load(std::memory_order_relaxed);
    if (!show.effects || count < 0 || count >= MAX_EFFECTS)
        return 0;
    // The record may lie in the table itself.
    std::memmove(&show.effects[count], &effect, sizeof effect);
    // Stored after the record is copied, with release order, so a reader that loads the count with
    // acquire finds the new record complete.
    show.effectCount.store(count + 1, std::memory_order_release);
    added = 1;
    return 1;
}

int ReplaceEffect(ShowObject& show, int index, const EffectRecord& effect)
{
    if (!show.effects || index < 0 || index >= EffectCount(show))
        return 0;
    std::memmove(&show.effects[index], &effect, sizeof effect);
    MarkShowModified(show);
    return 1;
}

int FindEffectByName(const ShowObject& show, const char* name)
{
    if (!show.effects || !name)
        return -1;
    // Reads at most the width of the name field, so name needs no terminator within that width and
    // a longer one is compared by its first bytes.
    const std::string_view wanted(name, strnlen(name, sizeof show.effects[0].name));
    const int count = EffectCount(show);
    for (int i = 0; i < count; ++i) {
        const EffectRecord& effect = show.effects[i];
        if (FieldView(effect.name, sizeof effect.name) == wanted)
            return i;
    }
    return -1;
}

int DeleteEffect(ShowObject& show, int index)
{
    const int count = EffectCount(show);
    if (!show.effects || index < 0 || index >= count)
        return 0;
    // With five effects and index 2, 5 - 2 - 1 = 2 records move down and record 4 is zeroed;
    // deleting the last effect moves none.
    std::memmove(&show.effects[index], &show.effects[index + 1],
                 sizeof(EffectRecord) * static_cast<size_t>(count - index - 1));
    std::memset(&show.effects[count - 1], 0, sizeof(EffectRecord));
    show.effectCount.store(count - 1, std::memory_order_release);
    RenumberStoredEffectSlots(show, index);
    MarkShowModified(show);
    return 1;
}

void ResetSubMasterSlot(SubMasterSlot& slot, int stripNumber)
{
    std::memset(&slot, 0, sizeof slot);
    std::snprintf(slot.name, sizeof slot.name, "Sub %d", stripNumber);
    slot.presetLevel = 100;
}

int RenumberStoredEffectSlots(ShowObject& show, int removed)
{
    return RenumberStoredSlots(show, removed, SUBSTATE_EFFECT);
}

int RenumberStoredSlots(ShowObject& show, int removed, uint32_t contentKind)
{
    if (!show.subMasterPages || removed < 0)
        return 0;
    int pages = show.subMasterPageCount;
    if (pages > MAX_SUBMASTER_PAGES)
        pages = MAX_SUBMASTER_PAGES;
    int written = 0;
    for (int p = 0; p < pages; ++p) {
        SubMasterPage& page = show.subMasterPages[p];
        for (int k = 0; k < SUBMASTER_STRIPS; ++k) {
            SubMasterSlot& slot = page.slots[k];
            // A slot with neither bit gets kind 0 and is skipped, so its number is left alone.
            const uint32_t kind = (slot.state & SUBSTATE_EFFECT) ? uint32_t(SUBSTATE_EFFECT)
                                  : (slot.state & SUBSTATE_VSEQ) ? uint32_t(SUBSTATE_VSEQ)
                                                                 : 0u;
            if (kind != contentKind)
                continue;
            // With removed 2, a slot holding 2 is emptied, 3 becomes 2, and 1 stays and is not
            // counted.
            if (slot.contentNumber == removed) {
                ResetSubMasterSlot(slot, k + 1);
                ++written;
            } else if (slot.contentNumber > removed) {
                --slot.contentNumber;
                slot.state &= ~static_cast<uint32_t>(SUBSTATE_NEVER_STORED);
                ++written;
            }
        }
    }
    return written;
}
