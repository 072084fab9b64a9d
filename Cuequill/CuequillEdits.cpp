/*
 * Finds text and rewrites numbers for the edit view without touching any window. FindKeyword
 * decides where to start and leaves the search to FindNext; both conversions read the selection
 * through ReadNumber.
 */
#include "Cuequill/CuequillEdits.h"

#include <cstdio>

namespace cuequill {

std::optional<TextRange> FindNext(const wxString& text, long from, const wxString& what)
{
    if (what.empty() || from < 0 || static_cast<std::size_t>(from) > text.length())
        return std::nullopt;
    // Both sides are lowered for the comparison, and the position found is used for the original
    // text.
    const wxString haystack = text.Lower();
    const std::size_t at = haystack.find(what.Lower(), static_cast<std::size_t>(from));
    if (at == wxString::npos)
        return std::nullopt;
    return TextRange{static_cast<long>(at), static_cast<long>(at + what.length())};
}

std::optional<TextRange> FindKeyword(const wxString& text, TextRange selection, const wxString& keyword)
{
    long from = selection.from;
    const wxString selected =
        text.Mid(static_cast<std::size_t>(selection.from), static_cast<std::size_t>(selection.to - selection.from));
    // Without this step a repeated search would stay on the selected match. In "SUB 1\nSUB 2" with
    // the first SUB selected, the search starts at 1 and finds 6.
    if (selected.IsSameAs(keyword, false))
        ++from;
    return FindNext(text, from, keyword);
}

namespace {

// strtoul's reading of an unsigned number: leading blanks, for base 16 an optional 0x, then the
// digits up to the first other character; none gives 0.
unsigned long ReadNumber(const wxString& selected, int base)
{
    const std::string text = selected.ToStdString();
    return std::strtoul(text.c_str(), nullptr, base);
}

}  // namespace

wxString HexToDecimalText(const wxString& selected)
{
    char out[32];
    // Two digits at least: "5" gives "05". "H80" gives "00", since H is not a hexadecimal digit.
    std::snprintf(out, sizeof out, "%02d", static_cast<int>(ReadNumber(selected, 16)));
    return out;
}

wxString DecimalToHexText(const wxString& selected)
{
    char out[32];
    std::snprintf(out, sizeof out, "H%02X", static_cast<unsigned>(ReadNumber(selected, 10)));
    return out;
}

}  // namespace cuequill
