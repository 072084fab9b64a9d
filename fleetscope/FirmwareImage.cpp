/*
 * Turns a firmware file into a checked image and a list of blocks ready to send, and holds the
 * step counts and progress limits used along the way. The bytes come from one bounded read, are
 * judged by CRC and size for the chosen procedure, then are split into a plan whose entries are
 * each filled out to a full block. The check comes before the plan, since planning looks at the
 * size alone. Nothing here keeps state between calls.
 */
#include "fleetscope/FirmwareImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fleetscope {

uint16_t FirmwareCrc(const uint8_t* bytes, std::size_t length)
{
    uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // The byte enters at the top of the register because bits leave from there, highest first.
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

bool IsValidFirmwareImage(const uint8_t* bytes, std::size_t length)
{
    return FirmwareCrc(bytes, length) == 0;
}

std::vector<FirmwareBlock> FirmwareBlockPlan(FirmwareProcedure procedure, std::size_t size)
{
    const std::size_t full = std::min(size / FIRMWARE_BLOCK_BYTES, FIRMWARE_MAX_BLOCKS);
    // For 1000 bytes, full is 3 and rest is 232, giving 4 blocks; Rev. B has its rest forced to 0
    // and gets 3. With the cap reached, count ignores whatever rest is left.
    const std::size_t rest = procedure == FirmwareProcedure::RevB ? 0 : size - full * FIRMWARE_BLOCK_BYTES;
    const std::size_t count = full + (rest != 0 && full < FIRMWARE_MAX_BLOCKS ? 1 : 0);
    std::vector<FirmwareBlock> plan;
    plan.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        FirmwareBlock block;
        block.number = static_cast<uint16_t>(i);
        block.kind = nodemanager::FirmwareBlockKind(block.number, static_cast<uint32_t>(count));
        block.offset = i * FIRMWARE_BLOCK_BYTES;
        block.length = i < full ? FIRMWARE_BLOCK_BYTES : rest;
        plan.push_back(block);
    }
    return plan;
}

std::array<uint8_t, FIRMWARE_BLOCK_BYTES> BlockData(const std::vector<uint8_t>& image, const FirmwareBlock& block)
{
    std::array<uint8_t, FIRMWARE_BLOCK_BYTES> data{};
    // Tested before the subtraction below, which would wrap to a huge length for an offset past
    // the end.
    if (block.offset < image.size()) {
        const std::size_t length = std::min({block.length, FIRMWARE_BLOCK_BYTES, image.size() - block.offset});
        std::memcpy(data.data(), image.data() + block.offset, length);
    }
    return data;
}

const FirmwareWaitEntry& WaitOf(FirmwareWait wait)
{
    for (const FirmwareWaitEntry& entry : FIRMWARE_WAITS)
        if (entry.wait == wait)
            return entry;
    return FIRMWARE_WAITS.front();
}

int WaitSteps(FirmwareWait wait, bool testMode, const char* limitText)
{
    const FirmwareWaitEntry& entry = WaitOf(wait);
    // A limit must also be below the table's steps, so it can shorten a wait but not lengthen it.
    if (!testMode || !limitText || wait == FirmwareWait::RevBPause)
        return entry.steps;
    char* end = nullptr;
    // strtol reports overflow through errno but doesn't clear an earlier error, so a stale value
    // would reject a good limit.
    errno = 0;
    const long limit = std::strtol(limitText, &end, 10);
    if (errno != 0 || end == limitText || *end != '\0' || limit < 1 || limit >= entry.steps)
        return entry.steps;
    return static_cast<int>(limit);
}

int ProgressMaximum(int maximum)
{
    return std::max(maximum, 1);
}

int ProgressValue(int value, int maximum)
{
    // std::clamp needs its upper bound to be no lower than 0, which ProgressMaximum ensures even
    // for a negative maximum.
    return std::clamp(value, 0, ProgressMaximum(maximum));
}

std::optional<std::vector<uint8_t>> ReadFirmwareFile(const std::string& path)
{
    // Opened once, without blocking on a FIFO's writer; its kind and size come from the open file,
    // and what is sent later is what was read here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // The size is bounded before the buffer is allocated, and the sign is tested before the cast
    // to unsigned.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<unsigned long long>(status.st_size) > FIRMWARE_MAX_BYTES)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + taken, bytes.size() - taken);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;  // shrunk or failed while read: not the file that was chosen
        taken += static_cast<std::size_t>(n);
    }
    // A file that grew while read is refused too: one byte more means another image.
    uint8_t extra = 0;
    if (::read(fd, &extra, 1) != 0)
        return std::nullopt;
    return bytes;
}

ImageVerdict CheckFirmwareImage(FirmwareProcedure procedure, const std::vector<uint8_t>* image)
{
    // The CRC is judged first, so a damaged image is Invalid whatever its size. An empty one
    // passes here, and only the next check stops it, for ODE and recovery.
    if (!image || !IsValidFirmwareImage(image->data(), image->size()))
        return ImageVerdict::Invalid;
    if (procedure != FirmwareProcedure::RevB && image->size() < FIRMWARE_BLOCK_BYTES)
        return ImageVerdict::Invalid;
    if (procedure == FirmwareProcedure::RevB && image->size() > REVB_IMAGE_BYTES)
        return ImageVerdict::RevBTooLarge;
    if (procedure == FirmwareProcedure::Ode && image->size() == REVB_IMAGE_BYTES)
        return ImageVerdict::RevBImageOnOde;
    return ImageVerdict::Accepted;
}

}  // namespace fleetscope
