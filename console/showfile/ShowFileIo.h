#pragma once
// The two ends a show file passes through: an open file read by position (the readers and
// SeekShowSection move through it like a file handle), and a byte sink that the writers stream into.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class ShowFileSource {
public:
    ShowFileSource() = default;
    ShowFileSource(const ShowFileSource&) = delete;
    ShowFileSource& operator=(const ShowFileSource&) = delete;
    ShowFileSource(ShowFileSource&& other) noexcept;
    ShowFileSource& operator=(ShowFileSource&& other) noexcept;
    ~ShowFileSource();

    // Opens an existing regular file for reading; a folder, a missing file or a device is refused.
    bool Open(const std::string& osPath);
    // Takes over an already open descriptor (an in-memory file for the fuzzer, a received stream).
    bool Adopt(int fd);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    uint64_t Size() const { return m_size; }
    uint64_t Position() const { return m_position; }
    void SeekTo(uint64_t position) { m_position = position; }
    uint64_t Remaining() const { return m_position < m_size ? m_size - m_position : 0; }

    // Reads exactly size bytes at the current position and moves past them; false when the file
    // ends first or the read fails (the position is then left where it was).
    bool Read(void* data, std::size_t size);
    bool ReadAt(uint64_t offset, void* data, std::size_t size) const;

    // The file's last modification time in seconds since the epoch; false when it cannot be read.
    bool LastWriteTime(int64_t& secondsSinceEpoch) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
};

// Where the writers put their bytes: one call per header and one per table, so that a whole show
// streams to disk in a short series of large writes and nothing is assembled in memory first.
using ShowByteSink = std::function<bool(const void* data, std::size_t size)>;
