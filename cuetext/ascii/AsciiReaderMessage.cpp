/*
 * Holds the table of numbered reader messages and turns a message code into the result a parse
 * acts on. AsciiMessageResult finds the row through FindAsciiReaderMessage and decides by its
 * severity letter, so a new row takes effect without a change to either function. The table is
 * constant, so lookups have no order to keep.
 */
#include "cuetext/ascii/AsciiReaderMessage.h"

#include "cuetext/ascii/AsciiCueReader.h"

// Raise ASCII_MESSAGE_COUNT together with a new row: a surplus row does not compile, while a
// missing one leaves a zeroed entry with a null text.
const AsciiReaderMessage ASCII_READER_MESSAGES[ASCII_MESSAGE_COUNT] = {
    {0, 'I', "Data stream successfully processed"},
    {11, 'W', "Invalid field skipped"},
    {21, 'W', "Cue memory exhausted"},
    {22, 'W', "Group memory exhausted"},
    {23, 'W', "Too many submasters"},
    {24, 'W', "Too many parts"},
    {41, 'W', "Invalid cue or group number"},
    {42, 'W', "Cue or group number too large"},
    {43, 'W', "Page out of range"},
    {44, 'W', "Submaster number out of range"},
    {45, 'W', "Part number out of range"},
    {51, 'W', "Groups not supported"},
    {52, 'W', "Submasters not supported"},
    {71, 'E', "Cues and submasters not supported"},
    {91, 'E', "Encountered record longer than 80 characters"},
    {99, 'E', "Ident mismatch prohibits processing"},
    {100, 'E', "Data stream terminated without ENDDATA"},
    {111, 'E', "Unidentified error condition encountered"},
    {151, 'W', "Undefined standard keyword"},
    {152, 'W', "Wrong secondary keyword"},
    {153, 'W', "Improper manufacturer keyword"},
    {154, 'W', "CONSOLE found before first MANUFACTURER"},
    {171, 'W', "Invalid integer"},
    {172, 'W', "Invalid hexadecimal value"},
    {173, 'W', "Integer value out of range"},
    {201, 'W', "Channel out of range"},
    {203, 'W', "Dimmer out of range"},
    {221, 'W', "Invalid level"},
    {225, 'W', "Hexadecimal levels not supported"},
    {231, 'W', "Patch page skipped"},
    {241, 'W', "Invalid time"},
    {302, 'W', "SET value out of range"},
    {701, 'W', "Ignored character with high-bit set"},
    {702, 'W', "Ignored non-printing character"},
    {709, 'W', "Data stream processing interrupted"},
    {911, 'W', "Unidentified warning condition encountered"},
    {915, 'W', "Ident not found, 3:0 assumed"},
    {1000, 'I', "Data stream successfully processed - (ENDDATA)"},
};

const AsciiReaderMessage* FindAsciiReaderMessage(int code)
{
    // The reference matters: the address returned is that of the table's own row, which lives as
    // long as the program, so callers never free it.
    for (const AsciiReaderMessage& m : ASCII_READER_MESSAGES)
        if (m.code == code)
            return &m;
    return nullptr;
}

int AsciiMessageResult(int code)
{
    const AsciiReaderMessage* m = FindAsciiReaderMessage(code);
    // This test must come before the severity is read, since an unknown code has no row; such a
    // code stops the parse.
    if (m == nullptr)
        return ASCII_RESULT_STOP;
    switch (m->severity) {
    case 'I':
        // Codes 0 and 1000 share the letter 'I', so the letter alone cannot tell them apart.
        return code == 1000 ? ASCII_RESULT_END_OF_DATA : ASCII_RESULT_NONE;
    case 'W':
        return ASCII_RESULT_WARNING;
    default:
        return ASCII_RESULT_STOP;
    }
}
