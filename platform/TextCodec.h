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
