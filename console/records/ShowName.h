#pragma once
// The rule every show name passes before it names a file: the dialogs apply it to what the operator
// types, and the show file operations apply it again to every name that comes from a file (the
// previous-session record, a show's identity, the program settings) before it becomes a path.
#include <string>
#include <string_view>

inline constexpr std::size_t SHOW_NAME_MAX_CHARS = 63;  // the name edit controls hold 64 bytes

// Whether two names (Windows-1252 text) are the same but for the case of their letters. A name
// of plain ASCII matches only names of plain ASCII.
bool SameShowName(std::string_view a, std::string_view b);

// Strips leading and trailing blanks from text in place, then accepts it when it is not empty, does
// not end with a full stop, holds no control character (1 to 31), none of < > : / \ | ? * and no
// double quote, and is not a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case).
bool IsValidShowName(std::string& text);

// The previous-session files use this name; the dialogs refuse it for a show of the operator.
bool IsLastBackupShowName(std::string_view text);

// A name that may become part of a path as it stands: valid, and already free of surrounding blanks
// (a name that would change when stripped names some other file than the one asked for).
bool IsUsableShowName(std::string_view text);
