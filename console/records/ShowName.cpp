/*
 * Decides which texts may name a show and compares names without regard to case. IsValidShowName
 * strips its argument in place and then refuses at the first broken rule; IsUsableShowName runs it
 * on a copy and also demands that nothing was stripped. Reserved names and the last-backup name
 * are matched through SameShowName.
 */
#include "console/records/ShowName.h"

#include <algorithm>
#include <array>

#include "platform/TextCodec.h"

namespace {

constexpr std::array<std::string_view, 22> RESERVED_DEVICE_NAMES = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

constexpr std::string_view FORBIDDEN_CHARACTERS = "<>:/\\|?*\"";

bool IsForbiddenCharacter(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return (code >= 1 && code <= 31) || FORBIDDEN_CHARACTERS.find(c) != std::string_view::npos;
}

}  // namespace

bool SameShowName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return platform::Cp1252Upper(static_cast<unsigned char>(x)) ==
                      platform::Cp1252Upper(static_cast<unsigned char>(y));
           });
}

bool IsValidShowName(std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    // Empty or all-blank text must leave here, since back() below needs at least one character.
    if (first == std::string::npos) {
        text.clear();
        return false;
    }
    // With two blanks on each side of "Hamlet act 2", first is 2 and the last kept index 13, so 12
    // characters stay.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // A NUL inside the text would cut the name short wherever it is used as a C string.
    if (text.back() == '.' || text.find('\0') != std::string::npos)
        return false;
    if (std::any_of(text.begin(), text.end(), IsForbiddenCharacter))
        return false;
    return std::none_of(RESERVED_DEVICE_NAMES.begin(), RESERVED_DEVICE_NAMES.end(),
                        [&](std::string_view reserved) { return SameShowName(text, reserved); });
}

bool IsLastBackupShowName(std::string_view text)
{
    return SameShowName(text, "[LastBackup]");
}

bool IsUsableShowName(std::string_view text)
{
    std::string stripped(text);
    return IsValidShowName(stripped) && stripped == text;
}
