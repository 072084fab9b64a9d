#pragma once
// The byte patterns that the platform tests and their peer process write into a shared block.
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr std::size_t PEER_BLOCK_SIZE = 4096;
inline uint8_t TestPattern(std::size_t i)
{
    return static_cast<uint8_t>(i * 7 + 1);
}
inline uint8_t PeerPattern(std::size_t i)
{
    return static_cast<uint8_t>((i * 13) ^ 0x5A);
}

}  // namespace platform
