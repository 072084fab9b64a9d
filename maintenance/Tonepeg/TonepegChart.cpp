/*
 * Builds the rows of a chart that sets note names, numbers and function texts side by side. The
 * entry chooses an octave convention or the controller list, and the set chooses which function
 * texts are used; RowsOfEntry joins the two. REFERENCES is searched both ways, from entry to
 * reference note and from a played note back to its entry. The function tables are filled once, on
 * first use, and shared afterwards.
 */
#include "maintenance/Tonepeg/TonepegChart.h"

#include <cstdlib>

namespace tonepeg {

const std::array<const char*, ENTRY_COUNT> CONVENTION_ENTRY_TEXTS = {
    "",
    "    Middle C = C3    #Midi 60    (Yamaha)",
    "    Middle C = C4    #Midi 60    (Standard)",
    "    Middle C = C2    #Midi 60    (Rarely Ableton)",
    "    Middle C = C5    #Midi 60    (Rarely Cakewalk)",
    "    Middle C Ind\xe9"
    "fini",
    "    ControlChange Messages",
};

namespace {

struct ReferenceOfEntry {
    int entry;
    int referenceNote;
    int middleCOctave;
};
// Each reference note is the number its convention names C 4: with middle C as C3, 72 / 12 + 3 - 5
// = 4. A new row must keep this relation and use a note of its own, as EntryOfPlayedNote returns
// the first match.
constexpr ReferenceOfEntry REFERENCES[] = {
    {ENTRY_MIDDLE_C3, 72, 3}, {ENTRY_MIDDLE_C4, 60, 4}, {ENTRY_MIDDLE_C2, 84, 2}, {ENTRY_MIDDLE_C5, 48, 5}};

constexpr const char* NOTE_LETTERS[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// A run of numbers with their texts: the prefix followed by firstNumber, firstNumber + 1, ...; a
// single number with firstNumber 0 takes the prefix alone.
struct FunctionRange {
    // Both ends are inclusive, and last must stay below NOTE_COUNT because TableOf does not check
    // the index.
    int first;
    int last;
    const char* prefix;
    int firstNumber;
};

constexpr FunctionRange TRADITIONAL_NOTES[] = {
    {21, 28, "Macro ", 1},          {41, 48, "Independent Master ", 1},
    {81, 96, "SubMaster ", 1},      {101, 101, "Go", 0},
    {102, 102, "Hold / Pause", 0},  {103, 103, "Back", 0},
    {104, 104, "Seq ++", 0},        {105, 105, "Seq --", 0},
    {106, 106, "Seq Restart", 0},   {112, 112, "TapTempo", 0},
    {116, 116, "BlackOut", 0},      {117, 117, "Freeze", 0},
    {118, 118, "Xout BlackOut", 0},
};
constexpr FunctionRange DEVICE_NOTES[] = {
    {1, 16, "Button Encoder", 1},     {21, 24, "Button Encoder X", 1}, {25, 28, "Button Encoder Y", 1},
    {41, 56, "Device SubMaster ", 1}, {61, 76, "Device Mover ", 1},    {81, 84, "Select Ctrl Button ", 1},
    {91, 94, "Pad Ctrl Up ", 1},      {95, 98, "Pad Ctrl Down ", 1},
};
constexpr FunctionRange TRADITIONAL_CONTROLLERS[] = {
    {41, 48, "Independent Master ", 1},
    {61, 76, "Subm Effect ", 1},
    {81, 96, "SubMaster ", 1},
    {101, 101, "Go", 0},
    {102, 102, "Hold / Pause", 0},
    {103, 103, "Back", 0},
    {104, 104, "Seq ++", 0},
    {105, 105, "Seq --", 0},
    {106, 106, "Seq Restart", 0},
    {110, 110, "Encoder ChannelControl", 0},
    {112, 112, "TapTempo", 0},
    {115, 115, "Grand Master", 0},
    {121, 121, "Manual XF out", 0},
    {122, 122, "Manual XF in", 0},
};
constexpr FunctionRange DEVICE_CONTROLLERS[] = {
    {1, 16, "Encoder ", 1}, {21, 24, "Encoder X", 1}, {25, 28, "Encoder Y", 1},           {31, 31, "Pad X", 0},
    {32, 32, "Pad Y", 0},   {35, 35, "Pad XY", 0},    {81, 84, "Select Ctrl Button ", 1},
};

// Numbers outside the ranges keep an empty text. In {41, 48, "Independent Master ", 1}, number 43
// gets 1 + 43 - 41 = 3 and so "Independent Master 3".
template <std::size_t N> std::array<std::string, NOTE_COUNT> TableOf(const FunctionRange (&ranges)[N])
{
    std::array<std::string, NOTE_COUNT> table;
    for (const FunctionRange& r : ranges)
        for (int n = r.first; n <= r.last; ++n)
            table[n] =
                r.firstNumber == 0 ? std::string(r.prefix) : r.prefix + std::to_string(r.firstNumber + n - r.first);
    return table;
}

// Returns null for entries that have no fixed reference note, such as the controller list;
// otherwise the pointer is into the constant table and stays valid.
const ReferenceOfEntry* FindEntry(int entry)
{
    for (const ReferenceOfEntry& r : REFERENCES)
        if (r.entry == entry)
            return &r;
    return nullptr;
}

}  // namespace

int ReferenceNoteOfEntry(int entry)
{
    const ReferenceOfEntry* r = FindEntry(entry);
    return r ? r->referenceNote : -1;
}

// A note that is no convention's reference gives ENTRY_UNDEFINED; 72 gives ENTRY_MIDDLE_C3.
int EntryOfPlayedNote(int note)
{
    for (const ReferenceOfEntry& r : REFERENCES)
        if (r.referenceNote == note)
            return r.entry;
    return ENTRY_UNDEFINED;
}

std::string NoteName(int note, int referenceNote)
{
    // Stays 4 when the reference note is not in the table.
    int middleCOctave = 4;
    for (const ReferenceOfEntry& r : REFERENCES)
        if (r.referenceNote == referenceNote)
            middleCOctave = r.middleCOctave;
    // Note 60 has 60 / 12 = 5, so taking 5 off leaves middle C's own octave. Note 0 with middle C
    // as C3 gives -2. The note must not be negative, as it also indexes NOTE_LETTERS.
    const int octave = note / 12 + middleCOctave - 5;
    std::string text = NOTE_LETTERS[note % 12];
    // Letter and sign have fixed widths so that the names line up: "C  -2" and "C#  4" are both
    // five characters.
    text.resize(2, ' ');
    text += ' ';
    text += octave < 0 ? '-' : ' ';
    text += std::to_string(std::abs(octave));
    return text;
}

const FunctionSet& FunctionSetOf(int set)
{
    static const FunctionSet SETS[FUNCTION_SET_COUNT] = {
        {"Brevantor Function - Traditional", TableOf(TRADITIONAL_NOTES), TableOf(TRADITIONAL_CONTROLLERS)},
        {"Brevantor Function - Devices", TableOf(DEVICE_NOTES), TableOf(DEVICE_CONTROLLERS)},
    };
    // Any set other than 1 gets the traditional texts, so the index stays in range.
    return SETS[set == 1 ? 1 : 0];
}

std::vector<ChartRow> RowsOfEntry(int entry, int set)
{
    std::vector<ChartRow> rows;
    const FunctionSet& functions = FunctionSetOf(set);
    const int reference = ReferenceNoteOfEntry(entry);
    // The controller list has no reference note either, so it is let through by name; other
    // entries without one give no rows.
    if (reference < 0 && entry != ENTRY_CONTROL_CHANGE)
        return rows;
    rows.reserve(NOTE_COUNT);
    for (int n = 0; n < NOTE_COUNT; ++n) {
        if (entry == ENTRY_CONTROL_CHANGE)
            rows.push_back({"", std::to_string(n), functions.controllers[n]});
        else
            rows.push_back({NoteName(n, reference), std::to_string(n), functions.notes[n]});
    }
    return rows;
}

int SelectedRowOfEntry(int entry)
{
    if (entry == ENTRY_CONTROL_CHANGE)
        return 0;
    // Rows are in number order, so row 60 is middle C in each convention; -1 stands for no row.
    return ReferenceNoteOfEntry(entry) < 0 ? -1 : 60;
}

}  // namespace tonepeg
