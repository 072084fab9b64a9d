/*
 * Edits a recorded sequence in place and formats the numbers shown for it, without keeping state
 * of its own. The operations read count and index through the two clamps first, so they can be
 * called in whatever order and on a damaged record. Deleting and trimming move the kept frames
 * down and zero the slots this frees.
 */
#include "console/screen/VSeqFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

int ClampedFrameCount(const VirtualSeqRecord& record)
{
    return std::clamp<int32_t>(record.frameCount, 0, VSEQ_MAX_FRAMES);
}

int ClampedFrameIndex(const VirtualSeqRecord& record)
{
    return std::clamp<int32_t>(record.frameIndex, 0, VSEQ_MAX_FRAMES - 1);
}

void ClampFrameFields(VirtualSeqRecord& record)
{
    record.frameCount = ClampedFrameCount(record);
    record.frameIndex = ClampedFrameIndex(record);
}

bool IsEmptyFrame(const uint8_t* levels)
{
    return std::all_of(levels, levels + VSEQ_FRAME_LEVELS, [](uint8_t level) { return level == 0; });
}

void StepFrame(VirtualSeqRecord& record, FrameStep step)
{
    const int count = ClampedFrameCount(record);
    const int index = ClampedFrameIndex(record);
    switch (step) {
    case FrameStep::First:
        record.frameIndex = 0;
        break;
    case FrameStep::Previous:
        record.frameIndex = index > 0 ? index - 1 : 0;
        break;
    case FrameStep::Next:
        // An index already at or past the last frame stays where it is: with 3 frames, 1 goes to
        // 2, while 2 and 3 stay.
        record.frameIndex = count > 0 && index < count - 1 ? index + 1 : index;
        break;
    case FrameStep::Last:
        record.frameIndex = count > 0 ? count - 1 : 0;
        break;
    }
}

bool DeleteShownFrame(VirtualSeqRecord& record)
{
    const int count = ClampedFrameCount(record);
    const int index = ClampedFrameIndex(record);
    if (count <= 0 || index >= count)
        return false;
    // The ranges overlap, hence memmove. For the last frame the length is 0 and nothing is copied.
    std::memmove(record.frames[index], record.frames[index + 1], std::size_t(count - 1 - index) * VSEQ_FRAME_LEVELS);
    std::memset(record.frames[count - 1], 0, VSEQ_FRAME_LEVELS);
    record.frameCount = count - 1;
    record.frameIndex = index;
    return true;
}

void TrimLeadingEmptyFrames(VirtualSeqRecord& record)
{
    const int count = ClampedFrameCount(record);
    if (count <= 0)
        return;
    int first = 0;
    while (first < count && IsEmptyFrame(record.frames[first]))
        ++first;
    if (first == count) {
        record.frameCount = 0;
    } else if (first > 0) {
        std::memmove(record.frames[0], record.frames[first], std::size_t(count - first) * VSEQ_FRAME_LEVELS);
        // With 7 frames of which 2 lead empty, 5 move down and slots 5 and 6 are cleared.
        std::memset(record.frames[count - first], 0, std::size_t(first) * VSEQ_FRAME_LEVELS);
        record.frameCount = count - first;
    }
    record.frameIndex = 0;
}

void TrimTrailingEmptyFrames(VirtualSeqRecord& record)
{
    const int count = ClampedFrameCount(record);
    if (count <= 0)
        return;
    int last = count - 1;
    while (last >= 0 && IsEmptyFrame(record.frames[last]))
        --last;
    if (last < 0) {
        record.frameCount = 0;
        record.frameIndex = 0;
        return;
    }
    std::memset(record.frames[last + 1], 0, std::size_t(count - 1 - last) * VSEQ_FRAME_LEVELS);
    record.frameCount = last + 1;
    record.frameIndex = last;
}

int NextGridPage(int pageStart)
{
    // Whole division rounds down to a page first, so 200 goes to 256.
    return pageStart >= 384 || pageStart < 0 ? 0 : (pageStart / 128 + 1) * 128;
}

int PreviousGridPage(int pageStart)
{
    // Positions outside 0 to 384 also land on 384.
    return pageStart <= 0 || pageStart > 384 ? 384 : (pageStart / 128 - 1) * 128;
}

void FormatVSeqLevel(uint8_t level, bool dmxValues, char (&text)[8])
{
    text[0] = '\0';
    if (level == 0)
        return;
    if (dmxValues) {
        std::snprintf(text, sizeof text, "%03u", unsigned(level));
        return;
    }
    // Rounded to the nearest percent: 1 gives 0.39 and so no text, 2 gives 0.78 and "01", 254
    // gives 99.6 and "FF".
    const unsigned percent = unsigned(std::lround(level * 100.0 / 255.0)) % 101u;
    if (percent == 0)
        return;
    if (percent >= 100)
        std::snprintf(text, sizeof text, "FF");
    else
        std::snprintf(text, sizeof text, "%02u", percent);
}

void FormatVSeqTime(int frames, char (&text)[24])
{
    const int count = std::clamp(frames, 0, VSEQ_MAX_FRAMES);
    // 600 frames make a minute: 612 gives 1 minute, 61 % 60 = 1 second and 2 tenths, "1:01.2".
    std::snprintf(text, sizeof text, "%d:%02d.%d", count / 600, (count / 10) % 60, count % 10);
}
