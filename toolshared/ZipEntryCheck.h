#pragma once
// How this system's ZIP layers judge an archive entry before anything reaches the disk. One routine
// for everyone: the extraction layer makes names safe with it, and the restores refuse every entry
// it would have had to change.
#include <string>
#include <string_view>

// Drops drive prefixes, leading separators and everything up to a parent-folder step until none
// is left, so that the name stays below any base folder ("\" and "/" both separate).
std::u16string MakeZipNameSafe(std::u16string name);

// A name that may be written below a destination exactly as it stands: not empty, "/" alone
// separating, no drive, no leading separator, no backslash, no empty, "." or ".." level except the
// empty one after a folder entry's final "/", no control character, and one that MakeZipNameSafe
// leaves unchanged.
bool IsZipNameClean(std::u16string_view name);

// A symbolic link entry: a Unix host's mode bits in the external attributes say so.
bool IsZipLinkEntry(unsigned long versionMadeBy, unsigned long externalAttributes);
