/*
 * Judges archive entries by name and by header numbers. One routine cuts a name until no step out
 * of its folder is left; the clean-name test refuses whatever that routine would change and then
 * looks at each level itself.
 */
#include "toolshared/ZipEntryCheck.h"

namespace {

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// The host is the high byte: 0x031E gives 3, which is not in the list.
bool IsDosHost(unsigned long versionMadeBy)
{
    const unsigned long host = versionMadeBy >> 8;
    return host == 0 || host == 7 || host == 11 || host == 14;
}

}  // namespace

std::u16string MakeZipNameSafe(std::u16string name)
{
    static const std::u16string STEPS[] = {u"\\..\\", u"\\../", u"/../", u"/..\\"};
    // Each cut can expose another prefix, so the tests start over: "C:/../x" becomes "/../x",
    // "../x" and then "x". Every change shortens the name, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        if (name.size() >= 2 && name[1] == u':') {
            name.erase(0, 2);
            changed = true;
        } else if (!name.empty() && IsSeparator(name[0])) {
            name.erase(0, 1);
            changed = true;
        } else if (name.size() >= 3 && name[0] == u'.' && name[1] == u'.' && IsSeparator(name[2])) {
            name.erase(0, 3);
            changed = true;
        } else {
            std::size_t cut = std::u16string::npos;
            // Keeps the furthest end among the first match of each spelling: "a/../b\..\c" is cut
            // at 10 and leaves "c".
            for (const std::u16string& step : STEPS) {
                const std::size_t at = name.find(step);
                if (at != std::u16string::npos && (cut == std::u16string::npos || at + step.size() > cut))
                    cut = at + step.size();
            }
            if (cut != std::u16string::npos) {
                name.erase(0, cut);
                changed = true;
            }
        }
    }
    return name;
}

bool IsZipNameClean(std::u16string_view name)
{
    if (name.empty() || MakeZipNameSafe(std::u16string(name)) != name)
        return false;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find(u'/', start);
        if (end == std::u16string_view::npos)
            end = name.size();
        const std::u16string_view level = name.substr(start, end - start);
        // Catches a final ".." as in "a/..", which the cutting routine leaves because no separator
        // follows it.
        if (level.empty() || level == u"." || level == u"..")
            return false;
        for (char16_t c : level)
            if (c < 0x20 || c == 0x7F || c == u'\\' || c == u':')
                return false;
        start = end + 1;  // a final "/" leaves start at the end: a folder entry
    }
    return true;
}

bool IsZipLinkEntry(unsigned long versionMadeBy, unsigned long externalAttributes)
{
    // The Unix mode sits in the upper 16 bits; a mode of 0xA1FF masks to 0xA000, a link.
    return !IsDosHost(versionMadeBy) && ((externalAttributes >> 16) & 0xF000) == 0xA000;
}
