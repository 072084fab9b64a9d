/*
 * Keeps the cues' network message lists in step with the message table. Both public functions pass
 * each cue through one filter, giving it a test for the entries that stay and a rule for their new
 * index, and count the cues it reports as changed.
 */
#include "console/setup/OscMessageCues.h"

#include <cstring>

namespace {

// Keeps the entries keep() accepts, each renamed by rename(); true when the cue changed.
template <class Keep, class Rename> bool FilterCueEntries(CueRecord& cue, Keep keep, Rename rename)
{
    if (cue.netMessageCount < 0 || cue.netMessageCount > CUE_NET_MESSAGES)
        return false;
    // Starts zeroed and is copied back whole, which is what clears the slots freed at the end.
    CueNetMessage kept[CUE_NET_MESSAGES] = {};
    int count = 0;
    bool changed = false;
    for (int i = 0; i < cue.netMessageCount; ++i) {
        CueNetMessage entry = cue.netMessages[i];
        if (!keep(entry)) {
            changed = true;
            continue;
        }
        const uint16_t index = rename(entry);
        // Compared before the index is overwritten, so a cue whose entries all keep their index
        // does not count as changed.
        changed = changed || index != entry.oscIndex;
        entry.oscIndex = index;
        kept[count++] = entry;
    }
    if (!changed)
        return false;
    std::memcpy(cue.netMessages, kept, sizeof kept);
    cue.netMessageCount = count;
    return true;
}

}  // namespace

int RemoveOscMessageFromCues(CueRecord* cues, int cueCount, int removed)
{
    if (cues == nullptr || removed < 0)
        return 0;
    int changed = 0;
    for (int c = 0; c < cueCount; ++c)
        changed += FilterCueEntries(
            cues[c], [removed](const CueNetMessage& e) { return e.kind != CUE_NET_KIND_OSC || e.oscIndex != removed; },
            [removed](const CueNetMessage& e) {
                // An entry equal to removed was already dropped by the first function, so the
                // subtraction cannot go below 0.
                return e.kind == CUE_NET_KIND_OSC && e.oscIndex > removed ? uint16_t(e.oscIndex - 1) : e.oscIndex;
            });
    return changed;
}

int RemoveAllOscMessagesFromCues(CueRecord* cues, int cueCount)
{
    if (cues == nullptr)
        return 0;
    int changed = 0;
    for (int c = 0; c < cueCount; ++c)
        changed += FilterCueEntries(
            cues[c], [](const CueNetMessage& e) { return e.kind != CUE_NET_KIND_OSC; },
            [](const CueNetMessage& e) { return e.oscIndex; });
    return changed;
}
