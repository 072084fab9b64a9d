#pragma once
// The one rule of what a device output sends: the level below it (the patched channel), replaced
// by a non-zero device level, then by the mover's level where the mover mask is set, then by the
// second override's level (the device submasters' snaps) where its mask is set, which wins. The
// output stage applies it to every output of the frame; the device output grid shows each output
// by it, so what the grid shows is what the stage gets.
//
// Written as selects, without branches, so that a loop over many outputs vectorises.
#include <cstdint>

inline uint8_t DeviceOutputLevel(uint8_t below, uint8_t device, uint8_t moverLevel, uint8_t moverMask,
                                 uint8_t secondLevel, uint8_t secondMask)
{
    const auto select = [](uint8_t mask, uint8_t taken, uint8_t kept) {
        const uint8_t take = static_cast<uint8_t>(-static_cast<int>(mask != 0));  // 0xFF or 0
        return static_cast<uint8_t>((taken & take) | (kept & ~take));
    };
    uint8_t level = select(device, device, below);
    level = select(moverMask, moverLevel, level);
    return select(secondMask, secondLevel, level);
}
