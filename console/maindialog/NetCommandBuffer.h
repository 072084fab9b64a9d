#pragma once
// The main dialog's network command buffer (the remote commands' text): 256 bytes of text and the
// parsed command.
#include <cstring>

struct NetCommandBuffer {
    char text[256];
    const char* parsed;
};

inline void ClearNetCommandBuffer(NetCommandBuffer& buffer)
{
    std::memset(buffer.text, 0, sizeof buffer.text);
    buffer.parsed = nullptr;
}
