#pragma once
// Texts inside records and files are 8-bit Windows-1252; UTF-8 only for display and file names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string Cp1252ToUtf8(std::string_view cp1252);
// Characters with no Windows-1252 form become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// The upper-case form of one Windows-1252 character (a-z, the accented small letters, s and z
// caron, oe, y diaeresis); every other byte stands as it is. The one fold of every case-blind
// comparison of names (show names, template names).
unsigned char Cp1252Upper(unsigned char c);

// UTF-16 forms for the exports that take wide texts (char16_t: wchar_t is four bytes here).
// Every Windows-1252 byte has a UTF-16 form; the reverse is strict: false, out cleared, when a unit
// has no Windows-1252 form (a lone or paired surrogate included).
std::u16string Cp1252ToUtf16(std::string_view cp1252);
bool Utf16ToCp1252(std::u16string_view utf16, std::string& out);

// UTF-8 and UTF-16 (file names inside archives, paths of the wide exports). A malformed UTF-8
// sequence or a lone surrogate becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Copies text into a fixed record field, truncating, always NUL-terminated and zero-padded.
void CopyToField(char* field, std::size_t fieldSize, std::string_view text);
// Reads a fixed record field up to its first NUL or its end (a missing terminator is tolerated).
std::string FieldText(const char* field, std::size_t fieldSize);

// The value of one hexadecimal digit (either case), or -1.
int HexDigitValue(char c);
// Lower-case hex pairs of the bytes, appended to out.
void AppendHexBytes(std::string& out, const uint8_t* data, std::size_t size);
// Reads hex pairs (either case) into out; false, out left cleared, on an odd length or a non-hex digit.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& out);

}  // namespace platform
