/*
 * Reads the leading record of a file and writes a whole file, turning failures into a result plus
 * a stored error text. Reading goes from open to length check to buffer, and the caller's memory
 * is touched last.
 */
#include "fleetscope/records/RecordBytes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/LastError.h"

namespace fleetscope {

RecordFileRead ReadFirstRecord(const std::string& path, void* out, std::size_t size)
{
    const platform::FileDescriptor fd(platform::OpenRegularFileForReading(path));
    if (!fd.IsOpen())
        return RecordFileRead::Corrupt;
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) {
        platform::FailErrno("fstat", path);
        return RecordFileRead::Corrupt;
    }
    const auto length = static_cast<uint64_t>(st.st_size);
    // A zero size must be caught before the modulo, which would otherwise divide by zero.
    if (size == 0 || length == 0 || length % size != 0) {
        platform::FailBecause("read", path,
                              std::to_string(length) + " bytes are no whole number of " + std::to_string(size) +
                                  "-byte records");
        return RecordFileRead::Corrupt;
    }
    // Reading into a buffer first keeps a short read from leaving out half overwritten.
    std::vector<uint8_t> record(size);
    if (!platform::ReadAll(fd.Get(), record.data(), size)) {
        // An errno of 0 is taken as an early end of file, not a system error.
        if (errno != 0)
            platform::FailErrno("read", path);
        else
            platform::FailBecause("read", path, "the file ended before its first record");
        return RecordFileRead::Corrupt;
    }
    std::memcpy(out, record.data(), size);
    return RecordFileRead::Loaded;
}

bool WriteRecordFile(const std::string& path, const void* data, std::size_t size)
{
    return platform::WriteFileAtomically(path, data, size);
}

}  // namespace fleetscope
