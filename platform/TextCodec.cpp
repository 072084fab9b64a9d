/*
 * Converts text between Windows-1252, UTF-8 and UTF-16, and handles fixed record fields and hex
 * pairs. The conversions meet at the code point: ToCodePoint and NextCodePoint decode,
 * FromCodePoint and AppendUtf8 encode, and the public functions loop over them. Broken UTF-8 or
 * UTF-16 input becomes U+FFFD and the loop goes on; on the way to Windows-1252 that in turn
 * becomes '?'. Utf16ToCp1252 and ParseHexBytes instead refuse the whole input and empty their
 * output. No state is kept between calls.
 */
#include "platform/TextCodec.h"

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// Windows-1252 0x80..0x9F. The five unassigned codes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// C1 control of the same number, as Windows itself converts them, so every byte survives a
// round trip through UTF-8.
constexpr char32_t HIGH_CONTROLS[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

char32_t ToCodePoint(uint8_t b)
{
    return (b >= 0x80 && b <= 0x9F) ? HIGH_CONTROLS[b - 0x80] : b;
}

// Writes one to three bytes, so c must be below 0x10000; Utf16ToUtf8 writes the four-byte form
// itself. Example: 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char FromCodePoint(char32_t c)
{
    // Outside 0x80..0x9F a byte and its code point have the same number. Inside it the table
    // decides, so U+0081 is found there but U+0080 is not and ends as '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (HIGH_CONTROLS[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

// Decodes one UTF-8 sequence at text[i], advancing i; a malformed or overlong sequence gives
// U+FFFD and consumes one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i)
{
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // The lead byte's high bits tell how many continuation bytes follow; -1 marks a stray
    // continuation byte or an impossible lead.
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The last byte of the sequence sits at i + extra, so this also keeps the loop below from
    // reading past the end of a cut sequence.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps only the payload bits of the lead: mask 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const uint8_t cont = static_cast<uint8_t>(text[i + k]);
        if ((cont & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cont & 0x3F);
    }
    static constexpr char32_t MIN_FOR_LENGTH[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects a value that a shorter form could hold, one beyond Unicode, and surrogates. C0 AF
    // decodes to 0x2F, below the 0x80 that two bytes require; only C0 is consumed, so AF then
    // fails by itself.
    if (c < MIN_FOR_LENGTH[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return c;
}

}  // namespace

unsigned char Cp1252Upper(unsigned char c)
{
    // These small letters lie 0x20 above their capitals (E9 to C9). F7 is the division sign, not a
    // letter, and must not turn into D7, the multiplication sign.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A:
        return 0x8A;  // s caron
    case 0x9C:
        return 0x8C;  // oe
    case 0x9E:
        return 0x8E;  // z caron
    // Kept out of the range above, where subtracting 0x20 would give DF, the sharp s.
    case 0xFF:
        return 0x9F;  // y diaeresis
    default:
        return c;
    }
}

std::string Cp1252ToUtf8(std::string_view cp1252)
{
    std::string out;
    out.reserve(cp1252.size());
    for (char ch : cp1252)
        AppendUtf8(out, ToCodePoint(static_cast<uint8_t>(ch)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    // Enough for the result: each character, even a malformed one, takes at least one input byte
    // and gives one output byte.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
        out += FromCodePoint(NextCodePoint(utf8, i));
    return out;
}

std::u16string Cp1252ToUtf16(std::string_view cp1252)
{
    std::u16string out;
    out.reserve(cp1252.size());
    for (char ch : cp1252)
        out += static_cast<char16_t>(ToCodePoint(static_cast<uint8_t>(ch)));
    return out;
}

bool Utf16ToCp1252(std::u16string_view utf16, std::string& out)
{
    out.clear();
    out.reserve(utf16.size());
    for (char16_t unit : utf16) {
        const char c = FromCodePoint(unit);
        // '?' is also the stand-in for a character without a form: only a real '?' may give it.
        if (c == '?' && unit != u'?') {
            out.clear();
            return false;
        }
        out += c;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, i);
        if (c >= 0x10000) {
            // U+1F3AD less 0x10000 is 0xF3AD: its upper ten bits, 0x3C, give D83C and its lower
            // ten, 0x3AD, give DFAD.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // A high surrogate counts only with a low one right after it. When it stands alone the
        // next unit is not consumed, so that unit is still converted in its own right.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c >= 0x10000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

void CopyToField(char* field, std::size_t fieldSize, std::string_view text)
{
    if (!field || fieldSize == 0)
        return;
    // Leaves one byte for the NUL: a field of 8 takes at most 7 characters. The size check above
    // keeps fieldSize - 1 from wrapping round.
    std::size_t n = text.size() < fieldSize - 1 ? text.size() : fieldSize - 1;
    std::memcpy(field, text.data(), n);
    // Clears at least one byte, and with it whatever a longer earlier text left in the field.
    std::memset(field + n, 0, fieldSize - n);
}

std::string FieldText(const char* field, std::size_t fieldSize)
{
    if (!field)
        return {};
    return std::string(field, strnlen(field, fieldSize));
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendHexBytes(std::string& out, const uint8_t* data, std::size_t size)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    out.reserve(out.size() + 2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        out += DIGITS[data[i] >> 4];
        out += DIGITS[data[i] & 15];
    }
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    if (text.size() % 2 != 0)
        return false;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // The even length checked above guarantees that i + 1 is in range.
        const int hi = HexDigitValue(text[i]), lo = HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

}  // namespace platform
