#pragma once
// The level operations on the channel selection that the level editor, the console keys, MIDI
// and the network commands share, the channel clipboard, and the two device-frame writers of the
// device channel editor.
//
// They write levels the playback tick merges (the edit layer, the channel flags, the device
// frame): a caller on the user-interface thread holds TransportAccess on the transport's guard
// around each call, so that the write falls between two ticks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"

// The selection cut or copied with its levels. One record for the whole run of the program: a
// change of show keeps it.
struct ChannelClipboard {
    int32_t flags[CONSOLE_CHANNELS];   // every channel's flags at the time of the cut or copy
    uint8_t levels[CONSOLE_CHANNELS];  // the edit layer's source levels then
    int32_t filled;                    // 1 when a channel was selected then
};
static_assert(sizeof(ChannelClipboard) == 2564 && offsetof(ChannelClipboard, levels) == 2048 &&
              offsetof(ChannelClipboard, filled) == 2560);

// The program's one clipboard (empty at start).
ChannelClipboard& TheChannelClipboard();
// Empties it (a new console context).
void ClearChannelClipboard(ChannelClipboard& clipboard);

// May a channel with these flags be selected while target is edited? Not when it plays an
// independent (below the independents' targets) or is parked (at them); a device channel only at
// the stage.
bool ChannelSelectableFor(int32_t flags, int editTarget);
// Reloads the selection level copy from the edit layer and finds the highest-level and
// lowest-level selected channels (a later channel wins a tie; -1 when none is selected).
void ReloadSelectionLevelExtremes(LiveOutputState& live);

// The selection level copy of a channel (int16, unclipped).
int16_t SelectionCopy(const LiveOutputState& live, int channel);
// v clipped to 0..255 as the channel's source level, and its output when the layer is scaled.
void WriteEditLevel(LevelLayer& layer, int channel, int v);

// Every selected channel at level (its copy unclipped, its edit level clipped); the extremes from
// the copy (highest from 0, lowest from 255).
void SetSelectedChannelLevels(LiveOutputState& live, int16_t level);
// The relative change that keeps the selection's shape: the copies move together and are not
// clipped, so channels that met 0 or 255 keep their distance to the others. Raising stops when
// the lowest channel reaches 255, lowering when the highest reaches 0.
void ShiftSelectedChannelLevels(LiveOutputState& live, int16_t delta);
// The flags, the levels and whether a channel is selected, into the clipboard; returns filled.
int CopySelectedChannels(const LiveOutputState& live, ChannelClipboard& clipboard);
// The copy, then every selected channel at 0 and deselected (its touched mark stays).
int CutSelectedChannels(LiveOutputState& live, ChannelClipboard& clipboard);
// A filled clipboard's channels get their levels back; those selectable now are selected.
void PasteClipboardLevels(LiveOutputState& live, const ChannelClipboard& clipboard);
// A cue's levels onto the selection; with nothing selected, onto every channel the cue lights,
// which are selected where they may be.
void LoadCueLevelsIntoSelection(LiveOutputState& live, const uint8_t* cueLevels);

// For every device whose flag has bit 0x1: first at its parameter k's output and second at
// k + 1's, in the store's device edit frame. A parameter past the device's count or an output
// outside the two universes is skipped.
void WriteSelectedDevicesParamPair(ConsoleStore& store, const int32_t* flags, uint8_t k, uint8_t first, uint8_t second);
// Every parameter's home value of every flagged device, in the device edit frame.
void WriteSelectedDevicesHome(ConsoleStore& store, const int32_t* flags);
// For every device whose flag has bit 0x1: value at its parameter k's output in the device edit
// frame (an 8-bit row). A parameter past the device's count or an output outside is skipped.
void WriteSelectedDevicesParamByte(ConsoleStore& store, const int32_t* flags, uint8_t k, uint8_t value);

// The level editor's units.
int PercentOfLevel(int level);    // (level x 100 / 255 + 0.5), 8 bits kept
int LevelOfPercent(int percent);  // (percent x 255 / 100 + 0.5), 8 bits kept

// The field's text as a level: DMX below 256, percent 0..100. -1 (refused) for anything but
// digits, an empty text or a number past its unit's range, however long.
int ReadLevelField(std::string_view text, bool dmxUnit);

// What a typed command in the level field asks.
enum class LevelFieldCommandKind {
    Typing,      // a digit last: nothing yet
    Add,         // '+': add channel and make it current
    Remove,      // '-': deselect channel
    SelectOnly,  // '.' or 'C'
    Range,       // '/' or 'T'
    WithLevel,   // 'A'
    Unselect,    // 'U'
    Refused,     // anything else, or a number outside 1..512
};
struct LevelFieldCommand {
    LevelFieldCommandKind kind = LevelFieldCommandKind::Typing;
    int channel = -1;  // 0..511 for the commands that take one
};
// The command of a field text (upper-cased, at most 127 characters); the number before the last
// character is read bounded, so "4294967297+" is refused and never wraps to a channel.
LevelFieldCommand ReadLevelFieldCommand(std::string_view text);
