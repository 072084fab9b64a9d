/*
 * Turns one datagram into a command code with its values. ReceiveNetCommandDatagram takes the
 * bytes from the network service, ParseNetCommand lower-cases them and walks the elements between
 * slashes, and LookupNetCmdKeyword tells words from arguments. Word codes are ORed into args.code,
 * and an argument is read at once by the code gathered so far, so the order of the elements
 * decides what a number means. Nothing is kept between calls; the caller owns the packet, the text
 * and the args.
 */
#include "console/setup/NetCommand.h"

#include "console/setup/NetworkServiceLink.h"

#include <cstring>

namespace {

struct KeywordRow {
    const char* word;
    uint32_t code;
};

constexpr KeywordRow KEYWORDS[] = {
    {"brevantor", NETCMD_NONE},
    {"playback", NETCMD_PLAYBACK},
    {"grandmaster", NETCMD_GRANDMASTER},
    {"submaster", NETCMD_SUBMASTER},
    {"independent", NETCMD_INDEPENDENT},
    {"autoonlycue", NETCMD_AUTOONLYCUE},
    {"channel", NETCMD_CHANNEL},
    {"runmacro", NETCMD_RUNMACRO},
    {"wait", NETCMD_WAIT},
    {"go", NETCMD_GO},
    {"pause", NETCMD_PAUSE},
    {"back", NETCMD_BACK},
    {"seq+", NETCMD_SEQ_FORWARD},
    {"seq-", NETCMD_SEQ_BACK},
    {"restart", NETCMD_RESTART},
    {"goto", NETCMD_GOTO},
    {"next", NETCMD_NEXT},
    {"taptempo", NETCMD_TAPTEMPO},
    {"volume", NETCMD_VOLUME},
    {"blackout", NETCMD_BLACKOUT},
    {"xoblackout", NETCMD_XOBLACKOUT},
    {"freeze", NETCMD_FREEZE},
    {"clearall", NETCMD_CLEARALL},
    {"time", NETCMD_TIME},
    {"level", NETCMD_LEVEL},
    {"on", NETCMD_ON},
    {"off", NETCMD_OFF},
    {"clic", NETCMD_CLIC},
    {"level+", NETCMD_LEVEL_UP},
    {"level-", NETCMD_LEVEL_DOWN},
};

constexpr char ROOT_WORD[] = "brevantor";
// Far above every range checked, and far below what a uint32_t holds.
constexpr uint32_t SATURATED = 1000000000;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The leading decimal digits of text, saturating; digits counts them.
uint32_t LeadingNumber(const char* text, size_t length, size_t& digits)
{
    uint32_t value = 0;
    digits = 0;
    while (digits < length && IsDigit(text[digits])) {
        const uint32_t digit = static_cast<uint32_t>(text[digits] - '0');
        // From a tenth of the ceiling on, one more digit pins the value to the ceiling. 4294967308
        // would wrap to 12 in 32 bits; here it gives 1000000000 and is refused as a channel.
        value = value >= SATURATED / 10 ? SATURATED : value * 10 + digit;
        ++digits;
    }
    return value;
}

bool InRange(const char* element, size_t length, uint32_t low, uint32_t high, uint32_t& value)
{
    size_t digits = 0;
    value = LeadingNumber(element, length, digits);
    // Without a leading digit the value is 0, which a range starting at 0 would accept, so the
    // digit count is checked too.
    return digits > 0 && value >= low && value <= high;
}

// A cue number: leading digits, then "." and its fraction digits (only the first few count).
bool ParseCueNumber(const char* element, size_t length, float& number)
{
    size_t digits = 0;
    const uint32_t whole = LeadingNumber(element, length, digits);
    if (digits == 0 || whole > 9999)
        return false;
    double value = whole;
    if (digits < length && element[digits] == '.') {
        double scale = 0.1;
        // Takes at most six fraction digits, each worth a tenth of the one before: "12.5" gives 12
        // + 5 * 0.1.
        for (size_t i = digits + 1; i < length && IsDigit(element[i]) && i < digits + 7; ++i, scale /= 10)
            value += (element[i] - '0') * scale;
    }
    // The margin absorbs the rounding of the sum, so 0.1 and 9999.9 themselves pass while 0 and
    // 9999.95 do not.
    if (value < 0.1 - 1e-6 || value > 9999.9 + 1e-6)
        return false;
    number = static_cast<float>(value);
    return true;
}

bool ParseLevel(const char* element, size_t length, uint8_t& level)
{
    if (length < 2 || (element[0] != '%' && element[0] != '@'))
        return false;
    size_t digits = 0;
    const uint32_t n = LeadingNumber(element + 1, length - 1, digits);
    if (digits == 0)
        return false;
    if (element[0] == '%') {
        if (n > 100)
            return false;
        // Adding 50 before the division rounds to the nearest step: %50 gives 12800 / 100 = 128,
        // %1 gives 305 / 100 = 3, and %100 gives 255.
        level = static_cast<uint8_t>((n * 255 + 50) / 100);
        return true;
    }
    if (n > 255)
        return false;
    level = static_cast<uint8_t>(n);
    return true;
}

}  // namespace

uint32_t LookupNetCmdKeyword(const char* element, size_t length)
{
    if (length == 0)
        return 0;
    // A time may begin with its "." (".5"): read as an argument too, not skipped as a word, so
    // that the command never runs with a time it was not given.
    if (std::strchr("%@0123456789.", element[0]) != nullptr)
        return NET_CMD_ARGUMENT;
    for (const KeywordRow& row : KEYWORDS) {
        // The element is a slice of a longer text with no NUL of its own. Comparing lengths first
        // keeps "go" from matching the start of "goto".
        const size_t wordLength = std::strlen(row.word);
        if (wordLength != length)
            continue;
        size_t i = 0;
        while (i < length && Lower(element[i]) == row.word[i])
            ++i;
        if (i == length)
            return row.code;
    }
    return 0;
}

bool ParseNetCommandTime(const char* text, size_t length, uint16_t& timeTenths)
{
    constexpr size_t TAKEN = 12;
    constexpr size_t FIELD = 7;  // the integer part and the minutes each fit 7 characters
    size_t begin = 0;
    size_t end = length < TAKEN ? length : TAKEN;
    // Moving end to the NUL also stops this loop, so the first NUL counts.
    for (size_t i = 0; i < end; ++i)
        if (text[i] == '\0')
            end = i;
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    if (begin == end)
        return false;
    for (size_t i = begin; i < end; ++i)
        if (!IsDigit(text[i]) && text[i] != '.')
            return false;
    // The integer part runs to the first "."; a leading "." reads as "0.".
    size_t dot = begin;
    while (dot < end && text[dot] != '.')
        ++dot;
    const size_t integerDigits = dot - begin;
    if (integerDigits > FIELD)
        return false;
    uint32_t integer = 0;
    for (size_t i = begin; i < dot; ++i)
        integer = integer * 10 + static_cast<uint32_t>(text[i] - '0');
    // Only the first digit after the dot counts, so "12.57" is 12.5 seconds; "5." has none and is
    // read as plain seconds.
    const bool hasTenths = dot < end && dot + 1 < end && IsDigit(text[dot + 1]);
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    uint32_t tenths = 0;
    if (hasTenths) {
        // With tenths the integer part is all seconds: "130.5" means 130 seconds and is refused
        // below, not read as 1:30.
        seconds = integer;
        tenths = static_cast<uint32_t>(text[dot + 1] - '0');
    } else if (integerDigits <= 2) {
        seconds = integer;
    } else {
        // From three digits on, the last two are seconds and the rest minutes: "130" is 1 minute
        // 30, or 900 tenths.
        seconds = integer % 100;
        minutes = integer / 100;
    }
    if (tenths > 9 || seconds > 59 || minutes > 59)
        return false;
    const uint32_t total = (minutes * 60 + seconds) * 10 + tenths;
    if (total > 35990)
        return false;
    timeTenths = static_cast<uint16_t>(total);
    return true;
}

// Switches on the exact code at this point in the path. In submaster/3/volume/75 the 3 arrives
// under 0x3 and becomes the index, then "volume" makes the code 0xA03 and 75 becomes the volume.
// In goto/12.5/time/30 the word "time" turns 0x701 into 0x10701, so 30 is a time and not a second
// cue number.
bool ParseNetCommandArgument(const char* element, size_t length, NetCmdArgs& args)
{
    uint32_t value = 0;
    switch (args.code) {
    case NETCMD_SUBMASTER:
        if (!InRange(element, length, 1, 16, value))
            return false;
        args.index = static_cast<uint8_t>(value);
        return true;
    case NETCMD_INDEPENDENT:
        if (!InRange(element, length, 1, 8, value))
            return false;
        args.index = static_cast<uint8_t>(value);
        return true;
    case NETCMD_CHANNEL:
        if (!InRange(element, length, 1, 512, value))
            return false;
        args.channel = static_cast<uint16_t>(value);
        return true;
    case NETCMD_RUNMACRO:
        if (!InRange(element, length, 1, 64, value))
            return false;
        args.macroNumber = static_cast<uint16_t>(value);
        return true;
    case NETCODE_WAIT:
    case NETCODE_GOTO_TIMED:
    case NETCODE_NEXT_TIMED:
        return ParseNetCommandTime(element, length, args.timeTenths);
    case NETCODE_GOTO:
    case NETCODE_NEXT:
        return ParseCueNumber(element, length, args.cueNumber);
    case NETCODE_GM_VOLUME:
    case NETCODE_SUB_VOLUME:
    case NETCODE_INDEP_VOLUME:
        if (!InRange(element, length, 0, 100, value))
            return false;
        args.volume = static_cast<uint8_t>(value);
        return true;
    case NETCODE_CHANNEL_LEVEL:
        return ParseLevel(element, length, args.level);
    default:
        return false;
    }
}

bool ParseNetCommand(const uint8_t* bytes, size_t length, char (&text)[NET_COMMAND_BUFFER_BYTES], NetCmdArgs& args)
{
    // Cleared before the first check, so an early refusal also leaves code 0.
    args = NetCmdArgs{};
    std::memset(text, 0, sizeof text);
    if (bytes == nullptr || length == 0 || length > NET_COMMAND_BUFFER_BYTES)
        return false;
    size_t size = 0;
    while (size < length && bytes[size] != 0)
        ++size;
    // The limit is below the size of the zeroed buffer, so a NUL always follows the copied text
    // and the root check can compare without looking at size.
    if (size > NET_COMMAND_MAX_TEXT)
        return false;
    for (size_t i = 0; i < size; ++i)
        text[i] = Lower(static_cast<char>(bytes[i]));
    if (text[0] != '/')
        return false;
    // The root word, as the whole first element.
    const size_t rootLength = sizeof ROOT_WORD - 1;
    // The character after the root must end the element, or "/brevantorx" would pass.
    if (std::strncmp(text + 1, ROOT_WORD, rootLength) != 0 ||
        (text[1 + rootLength] != '/' && text[1 + rootLength] != 0))
        return false;
    size_t at = 1;
    while (at < size) {
        size_t stop = at;
        while (stop < size && text[stop] != '/')
            ++stop;
        const size_t elementLength = stop - at;
        if (elementLength > 0) {
            const uint32_t code = LookupNetCmdKeyword(text + at, elementLength);
            if (code == NET_CMD_ARGUMENT) {
                if (!ParseNetCommandArgument(text + at, elementLength, args)) {
                    // Words and arguments before the bad one have already been stored; they are
                    // wiped so that no half command is left.
                    args = NetCmdArgs{};
                    return false;
                }
            } else {
                // An unknown word adds 0 and changes nothing. "clic" relies on the OR: 0x4FFB8
                // with submaster's 0x3 gives 0x4FFBB.
                args.code |= code;
            }
        }
        at = stop + 1;
    }
    // True means only that no argument was refused. The code may still match no command, as 0x1
    // does for playback alone.
    return true;
}

int ReceiveNetCommandDatagram(const NetworkServiceCalls& calls, uint8_t (&packet)[NET_COMMAND_BUFFER_BYTES])
{
    std::memset(packet, 0, sizeof packet);
    // Both calls must be present before the first one is made, and the receive must succeed before
    // the get.
    if (calls.receiveOscPacket == nullptr || calls.getOscPacket == nullptr || calls.receiveOscPacket() == 0)
        return 0;
    int length = 0;
    if (calls.getOscPacket(packet, sizeof packet, &length) == 0)
        return 0;
    // An empty datagram ends here: there is no last byte to end the text at.
    if (length <= 0 || length > static_cast<int>(sizeof packet) || packet[0] == 0)
        return 0;
    // The last byte is overwritten, not the one after it, so a full 256-byte packet still gets its
    // NUL. A text sent without a spare last byte loses a character: "go" becomes "g".
    packet[length - 1] = 0;
    return length;
}
