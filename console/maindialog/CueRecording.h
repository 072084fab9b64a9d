#pragma once
// What "Record ...", "Load ..." and the cue-deletion notice do to the show and the live levels:
// the edited levels recorded as a cue and a device cue, a stored cue brought back into the
// edited layer, a cue made into a group, and the transport re-aimed after a deletion. The main
// dialog runs its dialogs and calls these with their answers.
//
// Threads. The playback tick reads the cue tables, the crossfade pair and the levels written
// here: every operation holds the transport's side of the guard (TransportAccess) while it
// writes, so a tick never sees a half-moved cue table or a half-loaded layer.
#include <cstdint>

class CueTransport;
struct GroupRecord;
struct ShowObject;

// What a record call came to: the index recorded (-1 none) and whether the table refused a new
// record (full), which the caller reports with its error box.
struct RecordOutcome {
    int32_t index = -1;
    bool creationFailed = false;
};

// The edited levels as a cue numbered number (kind at 9592). update 1 overwrites the levels of
// the cue of that number (never cue 0), update 0 inserts a new cue. excludedStrips: bit k set
// leaves submaster strip k out of a record at the stage.
RecordOutcome RecordCueLevels(CueTransport& transport, float number, int32_t kind, int update, uint16_t excludedStrips);
// The same for the device cues: the device edit frame and the move-in-black marks.
RecordOutcome RecordDeviceCueLevels(CueTransport& transport, float number, int32_t kind, int update);
// After both records: the cue's link to its device cue (when both exist past index 0); true when
// it was made (the show is then marked modified).
bool LinkRecordedCues(CueTransport& transport, int32_t cueIndex, int32_t deviceCueIndex);

// Cue index c (the pick dialog's answer) into the edited layer: the current-cue layer at the
// stage and the blind stage (with the device side), the capture layer at 19; an index outside the
// lists clears what it would have filled.
void LoadCueIntoEditTarget(CueTransport& transport, int32_t c);
// Cue c as a group: its levels, and a member mark on every lit channel; false for no such cue.
bool CueAsGroup(const ShowObject& show, int32_t c, GroupRecord& group);
// The cue at list index deleted is gone: the current and next indexes follow it and the pair is
// loaded again. An index outside the list (below 0, or past the cues that were there) changes
// nothing. deviceCuesWindow: the device-cue transport follows too.
void FollowCueDeletion(CueTransport& transport, int32_t deleted, bool deviceCuesWindow);

// The first device cue whose number equals number, or -1.
int32_t FindDeviceCueByNumber(const ShowObject& show, float number);
