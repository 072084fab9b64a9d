/*
 * Turns the edited levels into stored cues and stored cues back into edited levels, and keeps the
 * transport's indexes, crossfade pair and displayed rows in step with the tables. A record call
 * allocates its record first, then under the guard fills it, overwrites or inserts, and re-aims
 * the sequence. At the stage and blind targets the recorded cue becomes the current one; at the
 * capture target the indexes only follow the records they named. Cue and device cue are recorded
 * by separate calls, and linking them afterwards takes the indexes both returned.
 */
#include "console/maindialog/CueRecording.h"

#include "console/core/CueCrossfade.h"
#include "console/core/CueTransport.h"
#include "console/core/OutputFrame.h"
#include "console/core/PlaybackGuard.h"
#include "console/devices/DeviceCrossfade.h"
#include "console/devices/DeviceCueTransport.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/showfile/CuePagePrimitives.h"

#include <cstring>
#include <memory>

namespace {

bool RecordableTarget(int target)
{
    return target == EDIT_TARGET_STAGE || target == EDIT_TARGET_BLIND || target == EDIT_TARGET_CAPTURE;
}

bool PlaybackTarget(int target)
{
    return target == EDIT_TARGET_STAGE || target == EDIT_TARGET_BLIND;
}

// The index of the record an insert of number made: behind every record whose number is not
// greater (the insert's own rule), so the last one of that number from first on.
template <class Record> int32_t InsertedAt(const Record* records, int32_t count, int32_t first, float number)
{
    // With numbers 1, 2, 2, 3 and first at 1, the walk stops at 2, the last record numbered 2.
    // Without a duplicate behind it, first comes back unchanged. Exact comparison works here
    // because the inserted record holds a copy of this same number.
    int32_t at = first;
    while (at + 1 < count && records[at + 1].number == number)
        ++at;
    return at;
}

// Moves an index that stood at or behind place one on (a record was inserted at place).
void FollowInsert(std::atomic<int32_t>& index, int32_t place)
{
    // An index of 4 becomes 5 for an insert at 3 or 4 and stays 4 for an insert at 5; -1, meaning
    // none, stays -1. Load and store are separate steps, so the caller must hold the guard.
    const int32_t at = index.load(std::memory_order_relaxed);
    if (at >= 0 && at >= place)
        index.store(at + 1, std::memory_order_relaxed);
}

// Publishes the six cue indexes the display shows: one before the current cue, the current one,
// then four from the next cue on. Current 4 and next 9 give 3, 4, 9, 10, 11, 12. The values are
// not clipped to the list, so current 0 puts -1 in the first row.
void SetCueRowsFrom(TransportViews& views, const ShowObject& show)
{
    const int32_t current = show.currentCue.load(std::memory_order_relaxed);
    const int32_t next = show.nextCue.load(std::memory_order_relaxed);
    const int32_t rows[CUE_ROWS] = {current - 1, current, next, next + 1, next + 2, next + 3};
    for (int i = 0; i < CUE_ROWS; ++i)
        views.cueRows[i].store(rows[i], std::memory_order_relaxed);
}

// The number is copied out rather than the record's pointer, so a reader of the view needs no
// access to the table; 0 stands for no active cue.
void ShowOutgoing(CueTransport& transport, ShowObject& show)
{
    const CueRecord* outgoing = GetActiveCue(show);
    transport.Views().outgoingCueNumber.store(outgoing ? outgoing->number : 0.0f, std::memory_order_relaxed);
}

// The saved copies and both percentages are zeroed with the live levels, so nothing of the earlier
// contents can be restored into the layer later.
void ClearLayer(LevelLayer& layer)
{
    std::memset(layer.output, 0, sizeof layer.output);
    std::memset(layer.source, 0, sizeof layer.source);
    std::memset(layer.savedOutput, 0, sizeof layer.savedOutput);
    std::memset(layer.savedSource, 0, sizeof layer.savedSource);
    layer.percent = 0.0;
    layer.savedPercent = 0.0;
}

// A scaled layer contributes its output and an unscaled one its source, so a scaled layer gets
// both arrays. Contributed reads by the same rule, and the two must stay matched or a recorded cue
// would not load back with the same levels.
void PutContributed(LevelLayer& layer, const uint8_t* levels)
{
    std::memcpy(layer.source, levels, CONSOLE_CHANNELS);
    if (layer.scaled)
        std::memcpy(layer.output, levels, CONSOLE_CHANNELS);
}

const uint8_t* Contributed(const LevelLayer& layer)
{
    return layer.scaled ? layer.output : layer.source;
}

}  // namespace

// A null table ends the loop at once and gives -1, whatever the count says. Numbers are compared
// exactly, so the caller must pass the number as it was stored.
int32_t FindDeviceCueByNumber(const ShowObject& show, float number)
{
    const DeviceCueRecord* cues = show.deviceCues.load(std::memory_order_relaxed);
    const int32_t count = show.deviceCueCount.load(std::memory_order_relaxed);
    for (int32_t i = 0; cues != nullptr && i < count; ++i)
        if (cues[i].number == number)
            return i;
    return -1;
}

RecordOutcome RecordCueLevels(CueTransport& transport, float number, int32_t kind, int update, uint16_t excludedStrips)
{
    RecordOutcome outcome;
    LiveOutputState& live = transport.Live();
    ShowObject* show = transport.Show();
    // The target is read once and used for the whole call, so a change of target meanwhile cannot
    // mix the levels of one with the sequence handling of another.
    const int target = live.editTarget.load();
    // Refusal here leaves index -1 with creationFailed false, so the caller can tell that nothing
    // was recorded from a table that took no more records.
    if (show == nullptr || !RecordableTarget(target))
        return outcome;
    // Built before the guard is taken: a tick waits only for the table's change itself.
    auto cue = std::make_unique<CueRecord>();
    std::memset(cue.get(), 0, sizeof(CueRecord));
    cue->number = number;
    cue->kind = kind;

    // Held until the function returns, early returns included, so levels, table, indexes and
    // displayed rows change as one step for the tick.
    TransportAccess access(transport.Guard());
    if (target == EDIT_TARGET_STAGE) {
        // The stage has no single layer to copy, so each channel is merged from the stage and the
        // submaster strips not excluded. The other targets copy one layer, and if that layer is
        // missing the levels stay at the zeros set above.
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            cue->levels[c] = MergeStageAndSubmasters(live, c, excludedStrips);
    } else if (const LevelLayer* layer = EditTargetLayer(live, target)) {
        std::memcpy(cue->levels, Contributed(*layer), CONSOLE_CHANNELS);
    }

    int32_t index;
    if (update) {
        index = FindCueByNumber(*show, number);
        // The found index is noted in the show even when it is -1, before the early return.
        RecordCueIndex(*show) = index;
        if (index < 0)
            return outcome;
        // Cue 0 holds the stage's start: the record path never writes it.
        if (index == 0) {
            outcome.index = 0;
            return outcome;
        }
        // Only the levels are replaced. The stored cue keeps its times, its kind and its link to a
        // device cue, so the kind argument has no effect on an update.
        std::memcpy(show->cues.load()[index].levels, cue->levels, CONSOLE_CHANNELS);
        MarkShowModified(*show);
    } else {
        index = InsertCue(*show, *cue);
        if (index < 0) {
            outcome.creationFailed = true;
            return outcome;
        }
        // Table and count are read after the insert, so they describe the list with the new cue in
        // it.
        CueRecord* cues = show->cues.load();
        const int32_t count = show->cueCount.load();
        // The new cue takes over the default out time and delay of the cue before it, whose own
        // become 0: 5 and 1 there end up as 5 and 1 here and 0 and 0 there. A cue inserted at
        // index 0 has no predecessor to take from.
        if (index >= 1) {
            CueRecord& before = cues[index - 1];
            cues[index].defaultOutTime = before.defaultOutTime;
            cues[index].defaultOutDelay = before.defaultOutDelay;
            before.defaultOutTime = 0;
            before.defaultOutDelay = 0;
        }
        if (!PlaybackTarget(target)) {
            // The capture keeps the sequence where it is: the indexes follow the records they named.
            const int32_t place = InsertedAt(cues, count, index, number);
            FollowInsert(show->currentCue, place);
            FollowInsert(show->nextCue, place);
            transport.ReloadCuePair();
        }
    }
    outcome.index = index;

    // The recorded cue becomes the current one and the record behind it the next. With 8 cues,
    // index 3 gives next 4, while index 7 gives next -1. The pair is reloaded only after both
    // indexes are stored, because it is loaded from them.
    if (PlaybackTarget(target)) {
        const int32_t count = show->cueCount.load();
        show->currentCue.store(index);
        show->nextCue.store(index + 1 < count ? index + 1 : -1);
        transport.ReloadCuePair();
        const int32_t next = show->nextCue.load();
        CueRecord* cues = show->cues.load();
        // Applies when the following record has the very same number, such as two cues 5 at
        // indexes 3 and 4; that record is then loaded as the incoming cue.
        if (next >= 0 && index >= 1 && index < count && cues[next].number == cues[index].number)
            LoadIncomingCue(live, &cues[next], show->setup);
    }
    SetCueRowsFrom(transport.Views(), *show);
    ShowOutgoing(transport, *show);
    return outcome;
}

RecordOutcome RecordDeviceCueLevels(CueTransport& transport, float number, int32_t kind, int update)
{
    RecordOutcome outcome;
    LiveOutputState& live = transport.Live();
    ConsoleStore& store = transport.Store();
    ShowObject* show = transport.Show();
    const int target = live.editTarget.load();
    if (show == nullptr || !RecordableTarget(target))
        return outcome;
    auto cue = std::make_unique<DeviceCueRecord>();
    std::memset(cue.get(), 0, sizeof(DeviceCueRecord));
    cue->number = number;
    cue->recordMode = kind;

    TransportAccess access(transport.Guard());
    // Without an edit frame the levels stay zero and the record is still made.
    if (const uint8_t* frame = store.editFrame.load())
        std::memcpy(cue->levels, frame, DEVICE_OUTPUTS);
    bool anyMark = false;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        // Each channel's flag bit becomes a plain 0 or 1 in the record, and moveInBlackUsed sums
        // them up: one marked channel is enough to make it 1.
        cue->moveInBlack[c] = (LoadChannelFlags(live, c) & CHF_MOVE_IN_BLACK) ? 1 : 0;
        anyMark = anyMark || cue->moveInBlack[c] != 0;
    }
    cue->moveInBlackUsed = anyMark ? 1 : 0;

    int32_t index;
    if (update) {
        index = FindDeviceCueByNumber(*show, number);
        RecordDeviceCueIndex(*show) = index;
        if (index < 0)
            return outcome;
        // Device cue 0 is never overwritten either; returning here also leaves the current and
        // next indexes alone.
        if (index == 0) {
            outcome.index = 0;
            return outcome;
        }
        DeviceCueRecord& existing = show->deviceCues.load()[index];
        // Levels, marks and the summary flag are replaced together, since the flag must agree with
        // the marks. The record mode and the times keep their stored values.
        std::memcpy(existing.levels, cue->levels, sizeof existing.levels);
        std::memcpy(existing.moveInBlack, cue->moveInBlack, sizeof existing.moveInBlack);
        existing.moveInBlackUsed = cue->moveInBlackUsed;
        MarkShowModified(*show);
    } else {
        index = InsertDeviceCue(*show, *cue);
        if (index < 0) {
            outcome.creationFailed = true;
            return outcome;
        }
        DeviceCueRecord* cues = show->deviceCues.load();
        const int32_t count = show->deviceCueCount.load();
        if (index >= 1) {
            DeviceCueRecord& before = cues[index - 1];
            cues[index].outTime = before.outTime;
            cues[index].outDelay = before.outDelay;
            before.outTime = 0;
            before.outDelay = 0;
        }
        if (!PlaybackTarget(target)) {
            const int32_t place = InsertedAt(cues, count, index, number);
            FollowInsert(show->currentDeviceCue, place);
            FollowInsert(show->nextDeviceCue, place);
            // The outgoing device cue is held by pointer into the table. The insert shifts the
            // records behind it, so the pointer is fetched again; the old one could name a
            // neighbour.
            store.outgoingDeviceCue.store(GetActiveDeviceCue(*show));
        }
    }
    outcome.index = index;

    if (PlaybackTarget(target)) {
        const int32_t count = show->deviceCueCount.load();
        show->currentDeviceCue.store(index);
        show->nextDeviceCue.store(index + 1 < count ? index + 1 : -1);
        DeviceCueRecord* cues = show->deviceCues.load();
        const int32_t next = show->nextDeviceCue.load();
        // Unlike the cue side, the device pair is handed over explicitly, with null for the
        // incoming side when the recorded cue is the last one.
        LoadDeviceCueCrossfade(store, &cues[index], next >= 0 ? &cues[next] : nullptr, show->setup);
        if (next >= 0 && cues[next].number == cues[index].number)
            LoadIncomingDeviceCue(store, &cues[next], show->setup);
    }
    SetDeviceCueRows(transport.Views().deviceCueRows, *show);
    return outcome;
}

bool LinkRecordedCues(CueTransport& transport, int32_t cueIndex, int32_t deviceCueIndex)
{
    ShowObject* show = transport.Show();
    if (show == nullptr || cueIndex <= 0 || deviceCueIndex < 0)
        return false;
    TransportAccess access(transport.Guard());
    // The counts are checked under the guard, so the indexes are still valid when the records are
    // reached a few lines on.
    if (cueIndex >= show->cueCount.load() || deviceCueIndex >= show->deviceCueCount.load())
        return false;
    CueRecord& cue = show->cues.load()[cueIndex];
    const DeviceCueRecord& deviceCue = show->deviceCues.load()[deviceCueIndex];
    // Written as a negated comparison so that a number that is not a number is refused along with
    // 0 and negative ones.
    if (!(cue.number > 0.0f) || !(deviceCue.number > 0.0f))
        return false;
    // The link is the device cue's number, not its index, so it survives inserts and deletions
    // elsewhere in the device table.
    cue.deviceCueNumber = deviceCue.number;
    MarkShowModified(*show);
    return true;
}

void LoadCueIntoEditTarget(CueTransport& transport, int32_t c)
{
    LiveOutputState& live = transport.Live();
    ConsoleStore& store = transport.Store();
    ShowObject* show = transport.Show();
    const int target = live.editTarget.load();
    if (show == nullptr || target <= EDIT_TARGET_SUBMASTER_LAST)
        return;
    TransportAccess access(transport.Guard());
    CueRecord* cues = show->cues.load();
    // An index outside the list gives a null cue rather than an early return, so the playback
    // branch still runs and clears its layer.
    const CueRecord* cue = cues != nullptr && c >= 0 && c < show->cueCount.load() ? &cues[c] : nullptr;
    if (PlaybackTarget(target)) {
        live.outgoingCue.store(cue);
        ClearLayer(live.currentCueLayer);
        if (cue != nullptr) {
            PutContributed(live.currentCueLayer, cue->levels);
            // The channel flags mirror the cue's own times: a nonzero out time or out delay sets
            // the bit and 0 clears it. Clearing matters, since the bits may still stand from the
            // cue loaded before.
            for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
                if (cue->outTimes[ch] != 0)
                    SetChannelFlagBits(live, ch, CHF_OWN_TIME);
                else
                    ClearChannelFlagBits(live, ch, CHF_OWN_TIME);
                if (cue->outDelays[ch] != 0)
                    SetChannelFlagBits(live, ch, CHF_OWN_DELAY);
                else
                    ClearChannelFlagBits(live, ch, CHF_OWN_DELAY);
            }
        }
        DeviceCueRecord* deviceCues = show->deviceCues.load();
        // The device side is taken at the same list index c, checked against its own count, as the
        // two lists can differ in length.
        const DeviceCueRecord* deviceCue =
            deviceCues != nullptr && c >= 0 && c < show->deviceCueCount.load() ? &deviceCues[c] : nullptr;
        store.outgoingDeviceCue.store(deviceCue);
        std::memset(&store.currentLevels, 0, sizeof store.currentLevels);
        if (deviceCue != nullptr)
            for (int i = 0; i < DEVICE_OUTPUTS; ++i)
                store.currentLevels.levels[i] =
                    (store.devicesState[i].load() & DEVSTATE_PARKED) ? store.deviceParkLevels[i] : deviceCue->levels[i];
        transport.Views().clickedCueIndex.store(c);
        transport.Views().outgoingCueNumber.store(cue ? cue->number : 0.0f);
    } else if (target == EDIT_TARGET_CAPTURE) {
        live.outgoingCue.store(cue);
        if (cue != nullptr)
            PutContributed(live.captureLayer, cue->levels);
    }
}

bool CueAsGroup(const ShowObject& show, int32_t c, GroupRecord& group)
{
    // Zeroed before the checks, so a refused index leaves the caller an empty group and no remains
    // of an earlier one.
    std::memset(&group, 0, sizeof group);
    const CueRecord* cues = show.cues.load();
    if (cues == nullptr || c <= 0 || c >= show.cueCount.load())
        return false;
    std::memcpy(group.levels, cues[c].levels, CONSOLE_CHANNELS);
    // Membership follows from the level alone: 0 gives no mark, while 1 and 255 both give 1.
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        group.members[ch] = group.levels[ch] != 0 ? 1 : 0;
    return true;
}

void FollowCueDeletion(CueTransport& transport, int32_t deleted, bool deviceCuesWindow)
{
    ShowObject* show = transport.Show();
    if (show == nullptr)
        return;
    TransportAccess access(transport.Guard());
    // The list has already lost the cue: its index lay inside the list as it was, one longer.
    if (deleted < 0 || deleted > show->cueCount.load())
        return;
    const int32_t current = show->currentCue.load();
    const int32_t next = show->nextCue.load();
    // A deletion in front of the current cue moves it one down: current 5 with cue 2 deleted
    // becomes 4, and next becomes 5 if the shorter list still reaches that far, else -1. A
    // deletion at the current or next index leaves the numbers alone, but another record now lies
    // there, so the pair is reloaded.
    if (deleted < current) {
        show->currentCue.store(current - 1);
        show->nextCue.store(current - 1 + 1 < show->cueCount.load() ? current : -1);
        transport.ReloadCuePair();
    } else if (deleted == current || deleted == next) {
        transport.ReloadCuePair();
    }
    SetCueRowsFrom(transport.Views(), *show);
    ShowOutgoing(transport, *show);
    if (deviceCuesWindow)
        transport.AdjustDeviceCuesAfterDelete(deleted);
}
