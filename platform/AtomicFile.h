#pragma once
// Whole-file writes that never leave a damaged file: a temporary file in the same folder,
// fsync, rename over the old one, fsync of the folder. A failure leaves the old file untouched
// and is told by platform::LastError(). Each write first removes the temporary files that earlier
// writes of the same file, killed mid-way, left (see TemporaryFile.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/TemporaryFile.h"

namespace platform {

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

// Streams the content through write(fd-like sink); the sink returns false to abort.
// Used for large files (a full show) so that nothing is built twice in memory.
using ChunkWriter = std::function<bool(const void* data, std::size_t size)>;
bool WriteFileAtomically(const std::string& path, const std::function<bool(const ChunkWriter&)>& produce);

// Opens path for reading when it is a regular file (following links), without ever blocking on
// a FIFO or device put in its place; -1 otherwise. Every reader of a whole record or settings
// file opens through here.
int OpenRegularFileForReading(const std::string& path);

// Reads a record file whole into out (size bytes): only a regular file of exactly size bytes is
// read. Anything else (a missing file, a FIFO or device in its place, a file of another length, a
// failed or short read) gives false with the reason in error, and out is left untouched, so that
// no half-read record is ever used.
bool ReadRecordFile(const std::string& path, void* out, std::size_t size, std::string& error);

// ReadRecordFile for a fixed-size record.
template <class Record> bool ReadSettingsRecord(const std::string& path, Record& out, std::string& error)
{
    return ReadRecordFile(path, &out, sizeof out, error);
}

// Reads a regular file whole; false for anything else, or a file larger than maxSize.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::size_t maxSize = SIZE_MAX);
bool ReadWholeFile(const std::string& path, std::string& out, std::size_t maxSize = SIZE_MAX);

}  // namespace platform
