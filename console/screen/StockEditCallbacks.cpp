/*
 * Converts operator text to stored values and back, and tells the caller whether to accept each
 * one. The integer and time callbacks unpack their limits from a PackedRange and refuse everything
 * when it is unsound. The link parsers share ReadLinkField, which splits a text into a value and a
 * kind, and then look that value up in the show. The show is reached through EditShow, so a source
 * has to be installed with SetEditShowSource before cue, device cue or macro links can be
 * accepted. Free numbers and group names are simply not checked against a show that is absent.
 */
#include "console/screen/StockEditCallbacks.h"

#include "console/records/ShowObject.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<EditShowSource> g_showSource{nullptr};

// Every formatter passes this size to snprintf whatever buffer it was given, so each out buffer
// must hold at least 256 bytes.
constexpr int TEXT_OUT = 256;

// Both ends are inclusive. Limits unpack as 0 to 65535, so a negative value is always below the
// minimum.
bool InRange(int32_t value, intptr_t range)
{
    return PackedRange::Sound(range) && value >= PackedRange::Min(range) && value <= PackedRange::Max(range);
}

// A signed decimal read from the start of the text: leading blanks and a sign, then digits up to
// the first other character; no digits give 0. Large numbers saturate rather than wrap.
int32_t ReadLeadingInt(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t value = 0;
    // Digits stop accumulating once the value reaches 2^32, which keeps the 64-bit product far
    // from overflow. "99999999999" stops at 9999999999 and is then clamped to INT32_MAX.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < INT64_C(0x100000000))
            value = value * 10 + (*p - '0');
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

bool IsControl(unsigned char c)
{
    return c >= 1 && c <= 31;
}

// Stops at the terminator as well as at count, so count may be larger than the text.
bool HasControlIn(const char* text, std::size_t count)
{
    for (std::size_t i = 0; i < count && text[i]; ++i)
        if (IsControl(static_cast<unsigned char>(text[i])))
            return true;
    return false;
}

// A maximum above TIME_TEXT_MAX makes the whole range unsound instead of being clamped: under 0 to
// 36000 even "5" is refused.
bool TimeRangeSound(intptr_t range)
{
    return PackedRange::Sound(range) && PackedRange::Max(range) != 0 && PackedRange::Max(range) <= TIME_TEXT_MAX;
}

int AtoiOfPiece(const std::string& piece)
{
    return piece.empty() ? 0 : std::atoi(piece.c_str());
}

// Gives the index of the first cue whose number is exactly equal as a float, or -1, which also
// covers a null show and a null table.
int FindCueNumber(const ShowObject* show, float number)
{
    if (!show)
        return -1;
    const CueRecord* cues = show->cues.load();
    const int32_t count = show->cueCount.load();
    for (int32_t i = 0; cues && i < count; ++i)
        if (cues[i].number == number)
            return i;
    return -1;
}

int FindDeviceCueNumber(const ShowObject* show, float number)
{
    if (!show)
        return -1;
    const DeviceCueRecord* cues = show->deviceCues.load();
    const int32_t count = show->deviceCueCount.load();
    for (int32_t i = 0; cues && i < count; ++i)
        if (cues[i].number == number)
            return i;
    return -1;
}

}  // namespace

void SetEditShowSource(EditShowSource source)
{
    g_showSource.store(source);
}

// The source is loaded once, so the null test and the call use the same pointer. It is asked again
// on every call, so a change of show is seen by the next callback.
const ShowObject* EditShow()
{
    EditShowSource source = g_showSource.load();
    return source ? source() : nullptr;
}

int FormatIntInRange(char* out256, int32_t value, intptr_t range, intptr_t)
{
    if (!InRange(value, range))
        return 0;
    std::snprintf(out256, TEXT_OUT, "%d", value);
    return 1;
}

int FormatIntInRangeBlankAtMin(char* out256, int32_t value, intptr_t range, intptr_t)
{
    if (!InRange(value, range))
        return 0;
    // The minimum stands for "nothing entered". With a minimum of 0 the blank text reads back
    // through ParseIntInRange as 0.
    if (value == PackedRange::Min(range))
        out256[0] = '\0';
    else
        std::snprintf(out256, TEXT_OUT, "%d", value);
    return 1;
}

// Text after the digits is ignored, and a refusal leaves the caller's value as it was.
int ParseIntInRange(const char* text, int32_t* value, intptr_t range, intptr_t)
{
    const int32_t read = ReadLeadingInt(text);
    if (!InRange(read, range))
        return 0;
    *value = read;
    return 1;
}

int ParseFreeNumberInRange(const char* text, int32_t* value, intptr_t range, intptr_t)
{
    // Read into a local first, so a number that is in range but already linked does not reach the
    // caller's value.
    int32_t read = 0;
    if (!ParseIntInRange(text, &read, range, 0))
        return 0;
    // Links are compared with the number less one: 7 is refused when some link holds 6. Zero skips
    // the search because it would otherwise match a link of -1.
    if (const ShowObject* show = EditShow(); show && read != 0)
        for (int16_t link : show->channelLinks)
            if (link == read - 1)
                return 0;
    *value = read;
    return 1;
}

int ParseTimeText(const char* text, int32_t* value, intptr_t range, intptr_t)
{
    if (!TimeRangeSound(range))
        return 0;
    std::string t(text, strnlen(text, 12));
    const std::size_t first = t.find_first_not_of(' ');
    // Only blanks are trimmed, so a tab fails the digit test below. From here on a refusal leaves
    // 0 in the caller's value, unlike the range parsers, which leave it alone.
    t = first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(' ') - first + 1);
    *value = 0;
    for (char c : t)
        if (!(c >= '0' && c <= '9') && c != '.')
            return 0;
    // Without the added zero ".5" would split into the single piece "5" and be read as five
    // seconds instead of five tenths.
    if (!t.empty() && t[0] == '.')
        t.insert(t.begin(), '0');
    // Runs of points are one separator; only the first two pieces count.
    std::string pieces[2];
    int count = 0;
    // "5..5" gives the pieces "5" and "5", "5." gives only one piece, and in "1.2.3" the last
    // piece is never reached.
    for (std::size_t i = 0; i < t.size() && count < 2;) {
        if (t[i] == '.') {
            ++i;
            continue;
        }
        const std::size_t end = t.find('.', i);
        pieces[count++] = t.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? t.size() : end;
    }
    // Seven digits at most keep atoi within the range of int.
    if (pieces[0].size() > 7 || pieces[1].size() > 7)
        return 0;
    int minutes = 0, seconds = 0, tenths = 0;
    if (count == 2) {
        seconds = AtoiOfPiece(pieces[0]);
        // A piece starts at a character that is not a point, so it has a first digit. Later digits
        // are dropped, not rounded: "1.25" is 12 tenths.
        tenths = pieces[1][0] - '0';
    } else if (pieces[0].size() <= 2) {
        // The empty text also comes here, with no pieces, and gives 0.
        seconds = AtoiOfPiece(pieces[0]);
    } else {
        // The last two digits are seconds and the rest minutes: "123" is 1 minute 23 seconds, (60
        // + 23) * 10 = 830.
        const std::size_t split = pieces[0].size() - 2;
        seconds = AtoiOfPiece(pieces[0].substr(split));
        minutes = AtoiOfPiece(pieces[0].substr(0, split));
    }
    if (tenths > 9 || seconds > 59 || minutes > 59)
        return 0;
    const int32_t result = (minutes * 60 + seconds) * 10 + tenths;
    if (result < PackedRange::Min(range) || result > PackedRange::Max(range))
        return 0;
    *value = result;
    return 1;
}

int FormatTimeText(char* out256, int32_t value, intptr_t range, intptr_t)
{
    // Only the low 16 bits count, so -1 becomes 65535 and is refused as above the largest sound
    // maximum.
    const int32_t tenthsValue = int32_t(uint16_t(value));
    if (!TimeRangeSound(range) || tenthsValue < PackedRange::Min(range) || tenthsValue > PackedRange::Max(range))
        return 0;
    const int tenths = tenthsValue % 10;
    const int totalSeconds = tenthsValue / 10;
    const int minutes = totalSeconds / 60;
    const int seconds = totalSeconds % 60;
    if (minutes == 0 && tenths != 0)
        std::snprintf(out256, TEXT_OUT, "%d.%d", seconds, tenths);
    else if (minutes != 0)
        std::snprintf(out256, TEXT_OUT, "%d%02d", minutes, seconds);
    else
        std::snprintf(out256, TEXT_OUT, "%d", seconds);
    // A zero time is shown blank, which ParseTimeText reads back as 0.
    if (std::strcmp(out256, "0") == 0 || std::strcmp(out256, "00") == 0)
        out256[0] = '\0';
    return 1;
}

int FormatCueNumberText(char* out256, float value, intptr_t, intptr_t)
{
    // Written as a negated acceptance test so that a NaN, which fails every comparison, is
    // refused.
    if (!(value == 0.0f || (value > 0.0f && value < 10000.0f)))
        return 0;
    std::snprintf(out256, TEXT_OUT, "%.1f", double(value));
    return 1;
}

int ParseCueNumberText(const char* text, float* value, intptr_t, intptr_t)
{
    if (text[0] == '\0') {
        *value = 0.0f;
        return 1;
    }
    // atof gives 0 when it finds no number, so "abc" is refused along with "0"; only the empty
    // text can store 0.
    const float read = float(std::atof(text));
    if (!(read > 0.0f && read < 10000.0f))
        return 0;
    *value = read;
    return 1;
}

float ParseCueLinkText(const char* text, int* kind)
{
    // Works on an upper-case copy of at most ten characters, so "m5" and "M5" are the same link.
    // Each kind then limits how much it reads: "M123" keeps two characters and gives 10012.
    std::string t(text, strnlen(text, 10));
    for (char& c : t)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const char first = t.empty() ? '\0' : t[0];
    if (first == 'D') {
        *kind = CUE_LINK_KIND_DEVICE;
        return CUE_LINK_DEVICE_BASE + float(std::atof(t.substr(1, 6).c_str()));
    }
    if (first == 'M') {
        *kind = CUE_LINK_KIND_MACRO;
        return CUE_LINK_MACRO_BASE + float(std::atof(t.substr(1, 2).c_str()));
    }
    if (first == 'V') {
        *kind = CUE_LINK_KIND_V;
        return CUE_LINK_V;
    }
    *kind = CUE_LINK_KIND_CUE;
    return float(std::atof(t.substr(0, 6).c_str()));
}

char* FormatCueLinkText(float link, char* out)
{
    // Cleared first because values between the bands, such as exactly 10000, match no branch and
    // must come out empty.
    out[0] = '\0';
    if (link > 0.0f && link < 10000.0f)
        std::snprintf(out, TEXT_OUT, "%.1f", double(link));
    else if (link > CUE_LINK_MACRO_BASE && link <= CUE_LINK_MACRO_LAST)
        std::snprintf(out, TEXT_OUT, "M%d", int(link) - 10000);
    else if (link > CUE_LINK_DEVICE_BASE && link < 110000.0f)
        std::snprintf(out, TEXT_OUT, "D%.1f", double(link - CUE_LINK_DEVICE_BASE));
    else if (link == CUE_LINK_V)
        std::snprintf(out, TEXT_OUT, "V");
    return out;
}

int FormatCueLinkField(char* out256, float value, intptr_t, intptr_t)
{
    FormatCueLinkText(value, out256);
    // Zero means no link and has no text, so it is accepted by its value; for other values an
    // empty text means the link is unknown.
    return value == 0.0f || out256[0] != '\0';
}

namespace {

// What both link fields read first: the empty text is 0 (accepted, kind 0); else the link's value
// is stored and its kind given, a value of 0 or below refused (kind 0, false).
bool ReadLinkField(const char* text, float* value, int* kind)
{
    *kind = 0;
    if (text[0] == '\0') {
        *value = 0.0f;
        return true;
    }
    int read = 0;
    *value = ParseCueLinkText(text, &read);
    // The value is already stored by now, so "-1" leaves -1 with the caller, who must go by the
    // result.
    if (*value <= 0.0f)
        return false;
    *kind = read;
    return true;
}

}  // namespace

int ParseCueLinkField(const char* text, float* value, intptr_t, intptr_t)
{
    int kind = 0;
    if (!ReadLinkField(text, value, &kind))
        return 0;
    const float link = *value;
    const ShowObject* show = EditShow();
    switch (kind) {
    case 0:
        return 1;
    case CUE_LINK_KIND_CUE:
        return FindCueNumber(show, link) >= 0;
    case CUE_LINK_KIND_MACRO: {
        // The cast rounds toward zero, so a link just below the first macro would land on index 0;
        // the comparison with CUE_LINK_MACRO_FIRST keeps it out.
        const int index = int(link - CUE_LINK_MACRO_FIRST);
        return show && show->macros && link >= CUE_LINK_MACRO_FIRST && index >= 0 && index <= 63 &&
               LoadMacroState(show->macros[index]) != MACRO_OFF;
    }
    case CUE_LINK_KIND_DEVICE:
        return FindDeviceCueNumber(show, link - CUE_LINK_DEVICE_BASE) >= 0;
    default:
        return 1;
    }
}

// A plain number here names a device cue directly, without the D prefix or its base. Macro and D
// links are refused, while the empty text and V need no show.
int ParseDeviceCueLinkField(const char* text, float* value, intptr_t, intptr_t)
{
    int kind = 0;
    if (!ReadLinkField(text, value, &kind))
        return 0;
    if (kind == CUE_LINK_KIND_CUE)
        return FindDeviceCueNumber(EditShow(), *value) >= 0;
    return kind == 0 || kind == CUE_LINK_KIND_V;
}

int ValidateNameText(const char* text, intptr_t maximum, intptr_t)
{
    const std::size_t length = std::strlen(text);
    // Empty is refused first, which also keeps the length - 1 index below valid. The length counts
    // bytes, not characters.
    if (length == 0 || length > std::size_t(maximum) || HasControlIn(text, length))
        return 0;
    return text[0] != ' ' && text[length - 1] != ' ';
}

namespace {

// The required flag matters only for an empty text. Control characters are looked for in the first
// examined bytes alone, and the length itself is not limited.
int ValidateNameOf(const char* text, intptr_t required, std::size_t examined)
{
    if (text[0] == '\0')
        return required ? 0 : 1;
    return HasControlIn(text, examined) ? 0 : 1;
}

}  // namespace

int ValidateOptionalName(const char* text, intptr_t required, intptr_t)
{
    return ValidateNameOf(text, required, 20);
}

int ValidateNewGroupName(const char* text, intptr_t required, intptr_t)
{
    if (!ValidateNameOf(text, required, 24))
        return 0;
    const ShowObject* show = EditShow();
    if (!show || !show->groups)
        return 1;
    // Both names are cut to 24 bytes before comparing, so names that differ only beyond that count
    // as equal. strnlen also copes with a stored name that fills all 24 bytes without a
    // terminator.
    const std::string cut(text, strnlen(text, 24));
    for (int32_t i = 0; i < show->groupCount; ++i)
        if (cut == std::string(show->groups[i].name, strnlen(show->groups[i].name, 24)))
            return 0;
    return 1;
}

int ValidateNumberListText(const char* text, intptr_t, intptr_t)
{
    const std::string t(text);
    std::size_t i = 0;
    while (i < t.size()) {
        const std::size_t start = t.find_first_not_of(" ,;.", i);
        if (start == std::string::npos)
            break;
        const std::size_t end = t.find_first_of(" ,;.", start);
        const int32_t number =
            ReadLeadingInt(t.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
        // A piece without leading digits reads as 0 and passes, so "a b" is accepted. A point
        // separates too: "3.512" is 3 and 512.
        if (number < 0 || number > 512)
            return 0;
        i = end == std::string::npos ? t.size() : end;
    }
    return 1;
}
