#pragma once
// What the device template and device palette files share: a header of a terminated text and a
// terminated version, compared ignoring ASCII letter case, and a whole file read only when it is
// a regular file of a bounded size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"

namespace devicefile {

inline char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// The text of a field when it is terminated inside it.
inline bool FieldText(const char* field, std::size_t size, std::string_view& text)
{
    const void* end = std::memchr(field, 0, size);
    if (!end)
        return false;
    text = std::string_view(field, static_cast<const char*>(end) - field);
    return true;
}

// The program's version text as a header stores it: at most chars characters.
inline std::string_view StoredVersion(const char* programVersionText, std::size_t chars)
{
    const std::string_view version = programVersionText ? programVersionText : "";
    return version.substr(0, chars);
}

// A header of the two fields text and version, for fileText and the program's version.
template <class Header> Header BuildHeader(std::string_view fileText, const char* programVersionText)
{
    Header header{};
    std::memcpy(header.text, fileText.data(), std::min(fileText.size(), sizeof header.text - 1));
    const std::string_view version = StoredVersion(programVersionText, sizeof header.version - 1);
    std::memcpy(header.version, version.data(), version.size());
    return header;
}

// Whether a header names fileText and the program's version, both terminated in their fields.
template <class Header>
bool CheckHeader(const Header& header, std::string_view fileText, const char* programVersionText)
{
    std::string_view text;
    std::string_view version;
    return FieldText(header.text, sizeof header.text, text) &&
           FieldText(header.version, sizeof header.version, version) && EqualIgnoringCase(text, fileText) &&
           EqualIgnoringCase(version, StoredVersion(programVersionText, sizeof header.version - 1));
}

// The bytes of the file at path when it is a regular file of at most maxSize bytes (opened
// without blocking, so a FIFO is refused at once); false otherwise.
inline bool ReadWholeSmallFile(const std::string& path, std::size_t maxSize, std::vector<uint8_t>& bytes)
{
    const platform::FileDescriptor fd(platform::OpenRegularFileForReading(path));
    struct stat st {};
    if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > maxSize)
        return false;
    // One byte past a whole file tells a file that grew since the stat.
    bytes.resize(maxSize + 1);
    const ssize_t got = platform::ReadUpTo(fd.Get(), bytes.data(), bytes.size());
    if (got < 0)
        return false;
    bytes.resize(static_cast<std::size_t>(got));
    return true;
}

}  // namespace devicefile
