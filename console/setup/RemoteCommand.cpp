/*
 * Turns short keypad texts into result codes and selection marks, and tests whether one IPv4
 * address shares another's subnet. A text gets its operator from the first non-digit and its
 * number from the first run between operator characters, so "5." and ".5" both select channel 5.
 * What a level applies to depends on lastResult, which the parser reads but leaves to its caller
 * to store after each text. The subnet test on texts parses all three into host-order numbers and
 * hands them to the numeric overload.
 */
#include "console/setup/RemoteCommand.h"

#include <cstring>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNumberSeparator(char c)
{
    // strchr also matches the terminating NUL, so that character must be ruled out first.
    return c != '\0' && std::strchr("./-@MmIi", c) != nullptr;
}

// The leading digits of text, saturating at a value no range takes.
int64_t ReadSaturating(const char* text, size_t length)
{
    constexpr int64_t LIMIT = 1'000'000'000;
    int64_t value = 0;
    for (size_t i = 0; i < length && IsDigit(text[i]); ++i) {
        // value is at most LIMIT here, so the product fits in 64 bits however many digits follow.
        value = value * 10 + (text[i] - '0');
        if (value > LIMIT)
            value = LIMIT;
    }
    return value;
}

}  // namespace

void RemoteCommandState::Clear()
{
    std::memset(this, 0, sizeof *this);
    // Index 0 is channel 1, so the zero fill alone would leave a valid start for a range.
    lastChannel = -1;
}

bool RemoteCommandState::AnySelected() const
{
    for (uint8_t mark : selection)
        if (mark != 0)
            return true;
    return false;
}

int32_t RemoteCommandState::ParseRemoteChannelCommand(const char* text)
{
    if (text == nullptr)
        return REMOTE_NOTHING;
    size_t length = 0;
    while (length < REMOTE_COMMAND_MAX_TEXT && text[length] != '\0')
        ++length;

    // The operator: the first character that is not a digit.
    size_t at = 0;
    while (at < length && IsDigit(text[at]))
        ++at;
    if (at == length)
        return REMOTE_NOTHING;
    const char op = text[at];

    // The number: the first run of characters that are not operators, read by its leading digits.
    size_t from = 0;
    while (from < length && IsNumberSeparator(text[from]))
        ++from;
    if (from == length)
        return REMOTE_NOTHING;
    size_t to = from;
    while (to < length && !IsNumberSeparator(text[to]))
        ++to;
    const int64_t n = ReadSaturating(text + from, to - from);
    const bool isChannel = n >= 1 && n <= REMOTE_CHANNELS;

    switch (op) {
    case '.':
        if (isChannel) {
            selection[n - 1] = 1;
            lastChannel = static_cast<int32_t>(n - 1);
        }
        return REMOTE_SELECTION_CHANGED;
    case '-':
        if (isChannel) {
            selection[n - 1] = 0;
            lastChannel = static_cast<int32_t>(n - 1);
        }
        return REMOTE_SELECTION_CHANGED;
    case '/':
        // A range needs an earlier channel: after "5." the text "9/" marks indexes 4 to 8 and
        // leaves lastChannel at 8. A lower end works too, since the bounds are sorted.
        if (isChannel && lastChannel >= 0 && lastChannel < REMOTE_CHANNELS && lastChannel != n - 1) {
            const int32_t end = static_cast<int32_t>(n - 1);
            const int32_t low = lastChannel < end ? lastChannel : end;
            const int32_t high = lastChannel < end ? end : lastChannel;
            for (int32_t channel = low; channel <= high; ++channel)
                selection[channel] = 1;
            lastChannel = end;
        }
        return REMOTE_SELECTION_CHANGED;
    case '@':
        levelPercent = static_cast<int32_t>(n > 100 ? 100 : n);
        // With 163 stored after "m3", "@50" gives 161. The selection marks are consulted only when
        // lastResult is none of the four master codes.
        if (lastResult == REMOTE_SUBMASTER_CHOSEN)
            return REMOTE_SUBMASTER_LEVEL;
        if (lastResult == REMOTE_INDEPENDENT_CHOSEN)
            return REMOTE_INDEPENDENT_LEVEL;
        if (lastResult == REMOTE_SUBMASTER_LEVEL || lastResult == REMOTE_INDEPENDENT_LEVEL)
            return REMOTE_LEVEL_SELECTION;
        return AnySelected() ? REMOTE_LEVEL_SELECTION : REMOTE_LEVEL_CONSOLE;
    case 'M':
    case 'm':
        if (n < 1 || n > 16)
            return REMOTE_NOTHING;
        chosenMaster = static_cast<int32_t>(n);
        return REMOTE_SUBMASTER_CHOSEN;
    case 'I':
    case 'i':
        if (n < 1 || n > 8)
            return REMOTE_NOTHING;
        chosenMaster = static_cast<int32_t>(n);
        return REMOTE_INDEPENDENT_CHOSEN;
    default:
        return REMOTE_NOTHING;
    }
}

bool ParseIpv4Text(const char* text, uint32_t& address)
{
    if (text == nullptr)
        return false;
    uint32_t value = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.')
                return false;
            ++p;
        }
        int digits = 0;
        uint32_t byte = 0;
        // A fourth digit is let in so that the check below can refuse 1234; byte stays under
        // 10000.
        while (IsDigit(*p) && digits < 4) {
            byte = byte * 10 + static_cast<uint32_t>(*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > 3 || byte > 255)
            return false;
        value = (value << 8) | byte;
    }
    if (*p != '\0')
        return false;
    // Written only on success, so a refused text leaves the caller's value alone.
    address = value;
    return true;
}

bool IsSameSubnet(uint32_t address, uint32_t local, uint32_t mask)
{
    if ((address & mask) != (local & mask))
        return false;
    const uint32_t network = local & mask;
    const uint32_t broadcast = local | ~mask;
    // Under a mask of 24 one bits this refuses a last byte of 0 or 255.
    return address != network && address != broadcast;
}

bool IsSameSubnet(const char* address, const char* local, const char* mask)
{
    uint32_t a = 0;
    uint32_t l = 0;
    uint32_t m = 0;
    if (!ParseIpv4Text(address, a) || !ParseIpv4Text(local, l) || !ParseIpv4Text(mask, m))
        return false;
    return IsSameSubnet(a, l, m);
}
