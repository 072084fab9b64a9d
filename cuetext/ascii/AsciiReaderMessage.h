#pragma once
// The numbered messages of the USITT ASCII format, with their severity letter and text, and the
// result each asks of a parse.

struct AsciiReaderMessage {
    int code;
    char severity;  // 'I', 'W' or 'E'
    const char* text;
};

inline constexpr int ASCII_MESSAGE_COUNT = 38;
extern const AsciiReaderMessage ASCII_READER_MESSAGES[ASCII_MESSAGE_COUNT];

// The message of code, or null for a code outside the table.
const AsciiReaderMessage* FindAsciiReaderMessage(int code);
// The result rule: code 0 gives 0 (nothing listed), an 'I' of code 1000 gives 4 (end of data), a 'W'
// gives 1, an 'E' and any code outside the table give 2.
int AsciiMessageResult(int code);
