#pragma once
// The note chart's content, without a window: the note names under each middle-C convention, the
// console's MIDI functions of both function sets, and the rows each entry of the convention list
// shows. Devices disagree on the octave of middle C (note 60): a key one calls C4 sends 72 on another.
#include <array>
#include <string>
#include <vector>

namespace tonepeg {

inline constexpr int NOTE_COUNT = 128;

// The entries of the convention list, by index.
enum ConventionEntry {
    ENTRY_NONE = 0,
    ENTRY_MIDDLE_C3 = 1,
    ENTRY_MIDDLE_C4 = 2,
    ENTRY_MIDDLE_C2 = 3,
    ENTRY_MIDDLE_C5 = 4,
    ENTRY_UNDEFINED = 5,
    ENTRY_CONTROL_CHANGE = 6,
    ENTRY_COUNT = 7
};
extern const std::array<const char*, ENTRY_COUNT> CONVENTION_ENTRY_TEXTS;

// The note a device of the entry's convention sends for the key it calls C4 (72, 60, 84, 48); -1
// for the entries without one.
int ReferenceNoteOfEntry(int entry);
// The entry a played reference note selects: 72, 60, 84, 48 their convention, any other note
// "Indéfini".
int EntryOfPlayedNote(int note);
// "C   3": the name of note n (0-127) under the convention of the reference note.
std::string NoteName(int note, int referenceNote);

// The two function sets, each with the function of every note and of every controller number.
struct FunctionSet {
    const char* title;
    std::array<std::string, NOTE_COUNT> notes;
    std::array<std::string, NOTE_COUNT> controllers;
};
inline constexpr int FUNCTION_SET_COUNT = 2;
const FunctionSet& FunctionSetOf(int set);

struct ChartRow {
    std::string note;      // column 1
    std::string code;      // column 2
    std::string function;  // column 3
};
// The rows the entry shows under the function set: the 128 notes for a convention, the 128
// controllers for the control-change entry, none for the empty and the undefined entries.
std::vector<ChartRow> RowsOfEntry(int entry, int set);
// The row selected and scrolled into view after a fill: 60 for the notes, 0 for the controllers, -1
// for an empty list.
int SelectedRowOfEntry(int entry);

}  // namespace tonepeg
