#pragma once
// A cue's channel time groups, free of any window: the direction rule of a channel selection, the
// checks of an Add or a Modify in the order the ChannelsTime page reports them, and the three
// operations that change a cue's groups and the per-channel times they stand for.
//
// A group of cue k gives its channels in time and in delay in cue k's arrays and out time and out
// delay in the previous cue p's arrays; its four values are always written together, zeros
// included.
//
// Threads: the playback tick reads the per-channel time arrays of the cues it fades, so every
// operation that writes them (AddTimeGroup, ModifyTimeGroup, DeleteTimeGroup, ApplyTimeGroupEdit)
// runs on the user-interface thread inside the transport's guard, whole:
//
//     int changed;
//     {
//         TransportAccess access(transport.Guard());
//         changed = ApplyTimeGroupEdit(show, edit);
//         if (changed && live.transportState.load() == TRANSPORT_IDLE)
//             transport.ReloadCuePair();
//     }
//
// (the crossfade pair is reloaded while the transport is idle only: a reload during a fade
// restarts the fade's times, so a burst of edits would hold it from ever ending).
// The cues are looked up by index inside each call, so a caller keeps indexes, never record
// pointers: a cue recorded or deleted in between moves the records, and a call looks them up again
// (an index that fell outside the list is refused). The checks and the direction rule only read.
#include <cstdint>

#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"

inline constexpr int TIME_GROUP_NAME_MAX = 24;         // characters of a group name
inline constexpr int32_t TIME_GROUP_TIME_MAX = 35990;  // tenths, the time fields' range

// The direction of a selection: which pair of times a group of it carries.
enum TimeGroupDirection : int32_t {
    TIME_GROUP_MIXED = 0,  // no channel, or rising, falling and unchanged channels mixed
    TIME_GROUP_IN = 1,     // every channel rises from cue k-1 to cue k: in time and in delay
    TIME_GROUP_OUT = 2,    // every channel falls: out time and out delay
};

// What the direction rule found in the live selection.
struct TimeGroupSelection {
    uint8_t mask[CONSOLE_CHANNELS];  // 1 = the channel is taken
    int32_t direction;               // TimeGroupDirection
    int32_t count;                   // channels of the mask
    bool deviceSelected;             // a selected channel drives a device; the mask is empty then
};

// Why a command stops, in the order the page checks; each is one report of the page.
enum TimeGroupRefusal : int32_t {
    TIME_GROUP_ACCEPTED = 0,
    TIME_GROUP_NO_CUE_PAIR,        // box: cue k or cue k-1 does not exist
    TIME_GROUP_DEVICE_SELECTED,    // box: a selected channel drives a device
    TIME_GROUP_BAD_SELECTION,      // box: no channel, or mixed directions
    TIME_GROUP_NO_LIST_SELECTION,  // the list box's frame flashes (Modify, Delete)
    TIME_GROUP_BAD_NAME,           // the name field flashes
    TIME_GROUP_NAME_USED,          // box: another group of the cue has that name
    TIME_GROUP_BAD_TIME,           // the time field flashes
    TIME_GROUP_BAD_DELAY,          // the delay field flashes
    TIME_GROUP_NO_TIMES,           // time and delay both 0: the delay field, then the time field flash
    TIME_GROUP_CHANNEL_TAKEN,      // box: a channel is in another group of the cue
    TIME_GROUP_OPERATION_REFUSED,  // the list box's frame flashes (128 groups, a group gone)
};

// The warning box's text of a refusal (shown as it stands, through the console's warning box),
// null for the refusals that flash a control instead.
const char* TimeGroupWarningText(TimeGroupRefusal refusal);

// The texts of the time and delay labels for a direction ("Time : " / "Delay : " for a mixed one).
const char* TimeGroupTimeLabel(int32_t direction);
const char* TimeGroupDelayLabel(int32_t direction);

// True when cue k and cue k - 1 both exist (1 <= k < cue count).
bool TimeGroupCuePairExists(const ShowObject& show, int k);

// The direction rule over the live selection for cue k: the mask takes the selected channels
// (ChannelFlags bit CHF_SELECTED), unless one of them drives a device (CHF_DEVICE too), which
// leaves it empty and sets deviceSelected. Up = channels whose level in cue k is above the one in
// cue k-1, down = below (equal levels count in neither); the direction is IN when every channel
// of the mask rises, OUT when every one falls, else MIXED. Without the cue pair the mask is kept
// and the direction is MIXED.
void AnalyseTimeGroupSelection(const ShowObject& show, const LiveOutputState& live, int k, TimeGroupSelection& out);
// The same rule on a mask of the caller's (no device check).
int32_t TimeGroupDirectionOf(const ShowObject& show, int k, const uint8_t (&mask)[CONSOLE_CHANNELS]);

// The checks of an Add (selected < 0) or a Modify of group selected of cue k, in the page's order:
// the direction, the list selection (Modify), the name (1 to 24 bytes; the window runs its own
// validator first), a name used by another group (byte for byte; a Modify may keep its own), the
// time and the delay (0 to 35990; a negative value is a field the window could not read), both
// zero, a channel of the mask in another group. A device selection is reported by the caller
// from selection.deviceSelected before these (its mask is empty, so the direction refusal
// follows). On acceptance group is the new record: the name zero-filled, the time and the delay
// as in or out values by the direction, the other two 0.
TimeGroupRefusal CheckTimeGroupCommand(const ShowObject& show, int k, int selected, const TimeGroupSelection& selection,
                                       const char* name, int32_t time, int32_t delay, TimeGroup& group);

// The number of groups of cue k as the table holds them (a damaged count is read as 128), 0 for
// a cue outside the list.
int TimeGroupCountOf(const ShowObject& show, int k);
// Index of the group of cue k whose name equals name byte for byte, -1 when none (or no cue).
int FindTimeGroupByName(const ShowObject& show, int k, const char* name);
// The mask (1 = member) of the channels of group g of cue k; false (mask cleared) when there is no
// such group.
bool TimeGroupMembers(const ShowObject& show, int k, int g, uint8_t (&mask)[CONSOLE_CHANNELS]);

// The operations. k is the cue, p the previous cue (k - 1), g a group index from 0. Each returns 1
// when it changed the show (which is then marked modified, its notify window told), 0 when it
// changed nothing: k or p outside the cue list or equal, g not below the cue's group count, a
// full table (Add), or a channel of the mask already in another group of the cue.
// Run inside TransportAccess (see above).
//
// Appends group and gives it the channels of mask: their group number, cue k's in time and in
// delay, cue p's out time and out delay.
int AddTimeGroup(ShowObject& show, int k, int p, const TimeGroup& group, const uint8_t (&mask)[CONSOLE_CHANNELS]);
// Replaces group g and its channel set: the channels that leave it get all four times 0 (the
// cue's defaults), the channels of mask take the group's values.
int ModifyTimeGroup(ShowObject& show, int k, int p, int g, const TimeGroup& group,
                    const uint8_t (&mask)[CONSOLE_CHANNELS]);
// Removes group g: the groups behind it move down one place, the last slot is zeroed, its channels
// get all four times 0 and the group numbers above g + 1 drop by one.
int DeleteTimeGroup(ShowObject& show, int k, int p, int g);

// One of the three operations as a value, so that a window builds it outside the guard and runs it
// with one call inside.
enum TimeGroupEditKind : int32_t { TIME_GROUP_EDIT_ADD = 1, TIME_GROUP_EDIT_MODIFY = 2, TIME_GROUP_EDIT_DELETE = 3 };
struct TimeGroupEdit {
    int32_t kind;   // TimeGroupEditKind
    int32_t cue;    // k
    int32_t group;  // g (Modify, Delete)
    TimeGroup record;
    uint8_t mask[CONSOLE_CHANNELS];
};
// Runs edit on cue k and cue k - 1; what the operation returned (0 for an unknown kind).
int ApplyTimeGroupEdit(ShowObject& show, const TimeGroupEdit& edit);
