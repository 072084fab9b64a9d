#pragma once
// An archive checked whole before any of it reaches the disk: for restores that must either take
// every entry or change nothing. Only the archive's own bytes are read; nothing is written.
#include <cstdint>
#include <string>

struct ZipArchiveLimits {
    uint64_t maxEntries;
    // The most all entries may hold unpacked, together, as their directory declares them.
    uint64_t maxTotalBytes;
    // An entry may unpack to at most maxRatio times its packed size once it passes ratioFloorBytes:
    // small records of zeros pack far tighter than any real file of size does.
    uint64_t maxRatio;
    uint64_t ratioFloorBytes;
};

struct ZipArchiveSummary {
    uint64_t entries = 0;
    uint64_t totalBytes = 0;  // unpacked, as declared and as found
};

// True when every entry of the archive of length bytes is one a restore may write as it stands:
// a clean relative name (no drive, no leading separator, no "..", no backslash) met once, no link,
// not encrypted, stored or deflated; the counts and sizes within limits, checked from the
// directory first; every entry's data inside the archive and apart from every other entry's; and
// each entry unpacked in memory to its end at exactly its declared size and CRC. Otherwise false
// with the reason in why.
bool CheckZipArchive(const void* bytes, uint64_t length, const ZipArchiveLimits& limits, ZipArchiveSummary& summary,
                     std::string& why);
