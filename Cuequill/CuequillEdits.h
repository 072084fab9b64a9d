#pragma once
// The view's own edits, free of windows: the keyword search and the level conversions between
// hexadecimal and decimal, on the view's text (one character a position, lines ended by LF).
#include <cstddef>
#include <optional>
#include <string>

#include <wx/string.h>

namespace cuequill {

struct TextRange {
    long from = 0;
    long to = 0;
};

// The next match of keyword, ignoring case, anywhere (also inside longer words), from the start of
// the selection, one character further when the selection already is the keyword; none: no match
// up to the end (no wrap-around).
std::optional<TextRange> FindKeyword(const wxString& text, TextRange selection, const wxString& keyword);

// The selected text read as an unsigned hexadecimal number (leading blanks, an optional 0x, then
// hexadecimal digits up to the first other character; none gives 0) and formatted as "%02d".
wxString HexToDecimalText(const wxString& selected);
// The same read as a decimal number, formatted as "H%02X".
wxString DecimalToHexText(const wxString& selected);

// The next occurrence of what, ignoring case, from position from; none when it is not found.
std::optional<TextRange> FindNext(const wxString& text, long from, const wxString& what);

}  // namespace cuequill
