#pragma once
// The start block the console's splash hands to the detection process: a named shared block of
// 256 bytes that exists only while Linkscout runs. The console zeroes the first 64 bytes and
// writes the owner window of the choice dialog and the screen-size class of the console.
#include <cstddef>
#include <cstdint>

inline constexpr const char* DETECT_PROC_INIT_BLOCK_NAME = "BREVANTOR_LINKSCOUT_PROCINIT_MAP_BUFFER";
inline constexpr size_t DETECT_PROC_INIT_BLOCK_SIZE = 256;
// The part of the block the detection process maps and reads.
inline constexpr size_t DETECT_PROC_INIT_READ_SIZE = 64;

#pragma pack(push, 1)
struct DetectProcInitBlock {
    uint64_t ownerWindow;     // the splash dialog's window (an X11 window id); 0: none
    int32_t screenSizeClass;  // ScreenSizeClass, 0 to 3
    uint8_t reserved[244];    // zero
};
#pragma pack(pop)
static_assert(sizeof(DetectProcInitBlock) == DETECT_PROC_INIT_BLOCK_SIZE);
static_assert(offsetof(DetectProcInitBlock, screenSizeClass) == 8);
