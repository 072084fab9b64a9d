/*
 * Turns the text of four address entries into numbers, tests their ranges and composes dotted text
 * from the same numbers. The range tests and the composer all read through ReadEntryNumber, so the
 * text composed matches what was checked. EntriesFromAddressText goes the other way, from dotted
 * text to entries, and checks nothing.
 */
#include "fleetscope/records/AddressFields.h"

#include <cstdio>

namespace fleetscope {

namespace {

// Clamping here after each digit keeps the next step, at most 2^32 * 10 + 9, well inside int64_t,
// however long the entry is.
constexpr int64_t SATURATED = int64_t{1} << 32;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int64_t ReadEntryNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    // The sign must touch the digits: for "- 5" the digit loop stops at the blank and the result
    // is 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > SATURATED)
            value = SATURATED;
    }
    return negative ? -value : value;
}

bool AddressEntriesInRange(const AddressFields& fields, int64_t firstMin, int64_t firstMax, int64_t otherMax)
{
    const int64_t first = ReadEntryNumber(fields[0]);
    if (first < firstMin || first > firstMax)
        return false;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const int64_t n = ReadEntryNumber(fields[i]);
        if (n < 0 || n > otherMax)
            return false;
    }
    return true;
}

std::string AddressTextFromEntries(const AddressFields& fields)
{
    // The longest number is "-4294967296", 11 characters, so four of them with three dots and the
    // NUL need 48 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%lld.%lld.%lld", static_cast<long long>(ReadEntryNumber(fields[0])),
                  static_cast<long long>(ReadEntryNumber(fields[1])),
                  static_cast<long long>(ReadEntryNumber(fields[2])),
                  static_cast<long long>(ReadEntryNumber(fields[3])));
    return text;
}

AddressFields EntriesFromAddressText(std::string_view text)
{
    AddressFields fields;
    std::size_t piece = 0;
    std::size_t start = 0;
    while (piece < fields.size()) {
        const std::size_t dot = text.find('.', start);
        fields[piece++] = std::string(text.substr(start, dot == std::string_view::npos ? text.npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        // After a trailing dot, start equals text.size(), which substr accepts and answers with an
        // empty piece.
        start = dot + 1;
    }
    return fields;
}

bool CheckWingAddress(const AddressFields& fields)
{
    return AddressEntriesInRange(fields, 1, 254, 254);
}

bool CheckAddress(AddressGroup group, const AddressFields& fields, bool backupDisabled)
{
    if (group == AddressGroup::Device)
        return AddressEntriesInRange(fields, 1, 254, 254);
    return backupDisabled || AddressEntriesInRange(fields, 1, 254, 255);
}

}  // namespace fleetscope
