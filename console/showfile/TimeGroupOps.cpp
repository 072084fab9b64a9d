/*
 * Turns a channel selection into a group of fade times for one cue and writes it to the show. Live
 * flags become a mask with a direction, the command check builds a record from them and the typed
 * values, and the edit dispatcher passes a record to an add, modify or delete. Those three check
 * indexes and channel ownership again and finish before their first write, so a refusal changes
 * nothing. A channel stores its group index plus one, 0 meaning none; the table, these numbers and
 * the copied times must change together.
 */
#include "console/showfile/TimeGroupOps.h"

#include <algorithm>
#include <cstring>

namespace {

// Cue index of the show's list, null outside it.
CueRecord* CueAt(const ShowObject& show, int index)
{
    CueRecord* const cues = show.cues.load(std::memory_order_relaxed);
    const int count = std::min(show.cueCount.load(std::memory_order_relaxed), MAX_CUES);
    if (cues == nullptr || index < 0 || index >= count)
        return nullptr;
    return cues + index;
}

int GroupCount(const CueRecord& cue)
{
    // The stored count can exceed the table, so loops and index checks go through this cap: a
    // stored 255 is read as 128.
    return std::min<int>(cue.timeGroupCount, CUE_TIME_GROUPS);
}

// The pair an operation writes: cue k and its previous cue p, both in the list and apart.
bool LookUpPair(const ShowObject& show, int k, int p, CueRecord*& cue, CueRecord*& previous)
{
    // With k equal to p, the in and out times would land in one record. Whether p is k - 1 is not
    // tested here.
    if (k == p)
        return false;
    cue = CueAt(show, k);
    previous = CueAt(show, p);
    return cue != nullptr && previous != nullptr;
}

bool SameName(const char (&a)[26], const char* b)
{
    return std::strncmp(a, b, sizeof a) == 0;
}

// A channel of mask that belongs to a group of cue other than keep (a group number, 0 for none).
bool MaskTakesAnotherGroup(const CueRecord& cue, const uint8_t (&mask)[CONSOLE_CHANNELS], int keep)
{
    // With keep 0 any grouped channel counts as taken. With keep 2, channels numbered 2 pass and
    // one numbered 1 or 3 is refused.
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        if (mask[c] != 0 && cue.timeGroupOf[c] != 0 && cue.timeGroupOf[c] != keep)
            return true;
    return false;
}

// All four values are written even when zero, which wipes older ones: an out time of 77 left in
// the previous cue becomes 0 under a group that carries only in times.
void SetChannelTimes(CueRecord& cue, CueRecord& previous, int c, const TimeGroup& group)
{
    cue.inTimes[c] = group.inTime;
    cue.inDelays[c] = group.inDelay;
    previous.outTimes[c] = group.outTime;
    previous.outDelays[c] = group.outDelay;
}

void ClearChannelTimes(CueRecord& cue, CueRecord& previous, int c)
{
    cue.inTimes[c] = 0;
    cue.inDelays[c] = 0;
    previous.outTimes[c] = 0;
    previous.outDelays[c] = 0;
}

// The group as stored: the name cut at its 24 characters and zero-filled behind its end.
TimeGroup StoredGroup(const TimeGroup& group)
{
    TimeGroup stored{};
    // strnlen stops at 24 bytes, so a name without a terminator is read within bounds. The record
    // starts zeroed, which leaves bytes 24 and 25 at 0 whatever the length.
    const std::size_t length = strnlen(group.name, TIME_GROUP_NAME_MAX);
    std::memcpy(stored.name, group.name, length);
    stored.inTime = group.inTime;
    stored.outTime = group.outTime;
    stored.inDelay = group.inDelay;
    stored.outDelay = group.outDelay;
    return stored;
}

}  // namespace

const char* TimeGroupWarningText(TimeGroupRefusal refusal)
{
    // Refusals not named here give null, so callers test the pointer. Accented letters are single
    // bytes, not UTF-8.
    switch (refusal) {
    case TIME_GROUP_NO_CUE_PAIR:
        return "\nChannel Times impossibles ici.";
    case TIME_GROUP_DEVICE_SELECTED:
        return "\nChannelTime indisponible pou les devices.";
    case TIME_GROUP_BAD_SELECTION:
        return "Pas de circuits s\xE9lectionn\xE9s valides, ou\ncircuits avec diff\xE9rentes directions.";
    case TIME_GROUP_NAME_USED:
        return "Ce nom est d\xE9j\xE0 utilis\xE9.\nEntrez un nouveau nom.";
    case TIME_GROUP_CHANNEL_TAKEN:
        // The literal is cut after \xE9 because a hex escape takes every hex digit that follows,
        // and the a of ation is one.
        return "Erreur de cr\xE9"
               "ation.\nUn/des circuit(s) d\xE9j\xE0 utilis\xE9s dans un TimeGroup.";
    default:
        return nullptr;
    }
}

const char* TimeGroupTimeLabel(int32_t direction)
{
    return direction == TIME_GROUP_IN ? "Tin : " : direction == TIME_GROUP_OUT ? "Tout : " : "Time : ";
}

const char* TimeGroupDelayLabel(int32_t direction)
{
    return direction == TIME_GROUP_IN ? "Din : " : direction == TIME_GROUP_OUT ? "Dout : " : "Delay : ";
}

bool TimeGroupCuePairExists(const ShowObject& show, int k)
{
    // With k at least 1 and below the count, k - 1 is in the list as well, so one lookup proves
    // both cues.
    return k >= 1 && CueAt(show, k) != nullptr;
}

int32_t TimeGroupDirectionOf(const ShowObject& show, int k, const uint8_t (&mask)[CONSOLE_CHANNELS])
{
    if (!TimeGroupCuePairExists(show, k))
        return TIME_GROUP_MIXED;
    const CueRecord& cue = *CueAt(show, k);
    const CueRecord& previous = *CueAt(show, k - 1);
    int n = 0;
    int up = 0;
    int down = 0;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        if (mask[c] == 0)
            continue;
        ++n;
        // Each comparison adds 1 or 0. With channel 1 going from 100 to 255 and channel 6 staying
        // at 80, n is 2, up is 1 and down is 0, so neither total reaches n and the result is
        // mixed.
        up += cue.levels[c] > previous.levels[c];
        down += cue.levels[c] < previous.levels[c];
    }
    // Without this return an empty mask would pass the up == n test as 0 == 0 and count as rising.
    if (n == 0)
        return TIME_GROUP_MIXED;
    return up == n ? TIME_GROUP_IN : down == n ? TIME_GROUP_OUT : TIME_GROUP_MIXED;
}

void AnalyseTimeGroupSelection(const ShowObject& show, const LiveOutputState& live, int k, TimeGroupSelection& out)
{
    std::memset(out.mask, 0, sizeof out.mask);
    out.deviceSelected = false;
    // Devices are searched for in a pass of their own, because one on a high channel must also
    // keep the lower channels out of the mask.
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const int32_t flags = LoadChannelFlags(live, c);
        if ((flags & CHF_SELECTED) != 0 && (flags & CHF_DEVICE) != 0)
            out.deviceSelected = true;
    }
    out.count = 0;
    if (!out.deviceSelected)
        for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
            out.mask[c] = (LoadChannelFlags(live, c) & CHF_SELECTED) != 0 ? 1 : 0;
            out.count += out.mask[c];
        }
    out.direction = TimeGroupDirectionOf(show, k, out.mask);
}

TimeGroupRefusal CheckTimeGroupCommand(const ShowObject& show, int k, int selected, const TimeGroupSelection& selection,
                                       const char* name, int32_t time, int32_t delay, TimeGroup& group)
{
    if (!TimeGroupCuePairExists(show, k))
        return TIME_GROUP_NO_CUE_PAIR;
    const CueRecord& cue = *CueAt(show, k);
    const int count = GroupCount(cue);
    const bool modify = selected >= 0;
    if (selection.direction != TIME_GROUP_IN && selection.direction != TIME_GROUP_OUT)
        return TIME_GROUP_BAD_SELECTION;
    if (modify && selected >= count)
        return TIME_GROUP_NO_LIST_SELECTION;
    // Reading up to 25 bytes is enough to tell a full 24-character name from one that is too long.
    const std::size_t length = name == nullptr ? 0 : strnlen(name, TIME_GROUP_NAME_MAX + 1);
    if (length == 0 || length > std::size_t(TIME_GROUP_NAME_MAX))
        return TIME_GROUP_BAD_NAME;
    for (int i = 0; i < count; ++i)
        if (i != selected && SameName(cue.timeGroups[i].name, name))
            return TIME_GROUP_NAME_USED;
    if (time < 0 || time > TIME_GROUP_TIME_MAX)
        return TIME_GROUP_BAD_TIME;
    if (delay < 0 || delay > TIME_GROUP_TIME_MAX)
        return TIME_GROUP_BAD_DELAY;
    if (time == 0 && delay == 0)
        return TIME_GROUP_NO_TIMES;
    group = TimeGroup{};
    std::memcpy(group.name, name, length);
    if (selection.direction == TIME_GROUP_IN) {
        group.inTime = static_cast<uint16_t>(time);
        group.inDelay = static_cast<uint16_t>(delay);
    } else {
        group.outTime = static_cast<uint16_t>(time);
        group.outDelay = static_cast<uint16_t>(delay);
    }
    // The record is already filled at this point, so group holds new values even when this refusal
    // is returned; use it only on TIME_GROUP_ACCEPTED.
    if (MaskTakesAnotherGroup(cue, selection.mask, modify ? selected + 1 : 0))
        return TIME_GROUP_CHANNEL_TAKEN;
    return TIME_GROUP_ACCEPTED;
}

int TimeGroupCountOf(const ShowObject& show, int k)
{
    const CueRecord* const cue = CueAt(show, k);
    return cue == nullptr ? 0 : GroupCount(*cue);
}

int FindTimeGroupByName(const ShowObject& show, int k, const char* name)
{
    const CueRecord* const cue = CueAt(show, k);
    if (cue == nullptr || name == nullptr)
        return -1;
    for (int i = 0; i < GroupCount(*cue); ++i)
        if (SameName(cue->timeGroups[i].name, name))
            return i;
    return -1;
}

bool TimeGroupMembers(const ShowObject& show, int k, int g, uint8_t (&mask)[CONSOLE_CHANNELS])
{
    std::memset(mask, 0, sizeof mask);
    const CueRecord* const cue = CueAt(show, k);
    if (cue == nullptr || g < 0 || g >= GroupCount(*cue))
        return false;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        mask[c] = cue->timeGroupOf[c] == g + 1 ? 1 : 0;
    return true;
}

int AddTimeGroup(ShowObject& show, int k, int p, const TimeGroup& group, const uint8_t (&mask)[CONSOLE_CHANNELS])
{
    CueRecord* cue = nullptr;
    CueRecord* previous = nullptr;
    if (!LookUpPair(show, k, p, cue, previous))
        return 0;
    // The raw count is enough here, as 128 and a damaged 255 both fail the test below. Otherwise
    // it is the first free slot: with two groups present the new one takes slot 2 and number 3.
    const int n = cue->timeGroupCount;
    if (n >= CUE_TIME_GROUPS || MaskTakesAnotherGroup(*cue, mask, 0))
        return 0;
    const TimeGroup stored = StoredGroup(group);
    cue->timeGroups[n] = stored;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        if (mask[c] == 0)
            continue;
        cue->timeGroupOf[c] = static_cast<uint8_t>(n + 1);
        SetChannelTimes(*cue, *previous, c, stored);
    }
    cue->timeGroupCount = static_cast<uint8_t>(n + 1);
    MarkShowModified(show);
    return 1;
}

int ModifyTimeGroup(ShowObject& show, int k, int p, int g, const TimeGroup& group,
                    const uint8_t (&mask)[CONSOLE_CHANNELS])
{
    CueRecord* cue = nullptr;
    CueRecord* previous = nullptr;
    if (!LookUpPair(show, k, p, cue, previous) || g < 0 || g >= GroupCount(*cue) ||
        MaskTakesAnotherGroup(*cue, mask, g + 1))
        return 0;
    const TimeGroup stored = StoredGroup(group);
    cue->timeGroups[g] = stored;
    const uint8_t number = static_cast<uint8_t>(g + 1);
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        // Clearing comes before setting. When channels 1-4 shrink to 2 and 3, channels 1 and 4 end
        // at zero while 2 and 3 are zeroed and then refilled; in the opposite order they would end
        // up cleared.
        if (cue->timeGroupOf[c] == number) {
            cue->timeGroupOf[c] = 0;
            ClearChannelTimes(*cue, *previous, c);
        }
        if (mask[c] != 0) {
            cue->timeGroupOf[c] = number;
            SetChannelTimes(*cue, *previous, c, stored);
        }
    }
    MarkShowModified(show);
    return 1;
}

int DeleteTimeGroup(ShowObject& show, int k, int p, int g)
{
    CueRecord* cue = nullptr;
    CueRecord* previous = nullptr;
    if (!LookUpPair(show, k, p, cue, previous))
        return 0;
    const int count = GroupCount(*cue);
    if (g < 0 || g >= count)
        return 0;
    // The ranges overlap, so memmove is needed. For the last slot, g 127, the size is 0 and
    // nothing moves.
    std::memmove(cue->timeGroups + g, cue->timeGroups + g + 1,
                 sizeof(TimeGroup) * static_cast<std::size_t>(CUE_TIME_GROUPS - g - 1));
    // After the shift the last slot still holds its old record, which in a full table would be a
    // second copy of the one before it.
    std::memset(&cue->timeGroups[CUE_TIME_GROUPS - 1], 0, sizeof(TimeGroup));
    cue->timeGroupCount = static_cast<uint8_t>(count - 1);
    const int number = g + 1;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        // The numbers follow the shifted table: deleting group 0 turns 1, 2, 2, 3 into 0, 1, 1, 2.
        if (cue->timeGroupOf[c] == number) {
            cue->timeGroupOf[c] = 0;
            ClearChannelTimes(*cue, *previous, c);
        } else if (cue->timeGroupOf[c] > number) {
            --cue->timeGroupOf[c];
        }
    }
    MarkShowModified(show);
    return 1;
}

int ApplyTimeGroupEdit(ShowObject& show, const TimeGroupEdit& edit)
{
    const int k = edit.cue;
    switch (edit.kind) {
    case TIME_GROUP_EDIT_ADD:
        // The previous cue is derived here and not stored in the edit. For cue 0 it is -1, which
        // the lookup refuses.
        return AddTimeGroup(show, k, k - 1, edit.record, edit.mask);
    case TIME_GROUP_EDIT_MODIFY:
        return ModifyTimeGroup(show, k, k - 1, edit.group, edit.record, edit.mask);
    case TIME_GROUP_EDIT_DELETE:
        return DeleteTimeGroup(show, k, k - 1, edit.group);
    default:
        return 0;
    }
}
