/*
 * Writes a time as blanks, seconds with tenths, or minutes with seconds, choosing by size.
 */
#include "CueTimeText.h"

#include <cstdio>

char* FormatCueTimeCell(uint16_t tenths, char (&text)[CUE_TIME_TEXT_SIZE])
{
    // The largest input, 65535, gives 6553 seconds and "109:13", which with its terminator takes
    // seven of the eight bytes.
    const unsigned seconds = tenths / 10u;
    if (tenths == 0)
        std::snprintf(text, sizeof text, "     ");
    else if (seconds < 60)
        std::snprintf(text, sizeof text, "%3u.%u", seconds, tenths % 10u);
    else
        std::snprintf(text, sizeof text, "%2u:%02u", seconds / 60, seconds % 60);
    return text;
}
