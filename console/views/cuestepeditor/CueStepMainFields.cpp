/*
 * Copies one step between the show's records and a CueStepMainValues. Every lookup goes through
 * CueAt or DeviceCueAt, which give null outside their list, so the callers test a pointer instead
 * of bounds. Loading reads the cues only, while writing also carries the values into the device
 * cues and marks the show modified at the end.
 */
#include "console/views/cuestepeditor/CueStepMainFields.h"

#include "console/records/DeviceRecords.h"
#include "console/records/ShowObject.h"
#include "console/records/ShowRecords.h"

#include <algorithm>
#include <cstring>

namespace {

CueRecord* CueAt(const ShowObject& show, int index)
{
    CueRecord* cues = show.cues.load(std::memory_order_acquire);
    if (cues == nullptr || index < 0 || index >= show.cueCount.load(std::memory_order_acquire))
        return nullptr;
    return &cues[index];
}

DeviceCueRecord* DeviceCueAt(const ShowObject& show, int index)
{
    DeviceCueRecord* cues = show.deviceCues.load(std::memory_order_acquire);
    if (cues == nullptr || index < 0 || index >= show.deviceCueCount.load(std::memory_order_acquire))
        return nullptr;
    return &cues[index];
}

// The text as the records keep it: at most 20 characters, NUL-filled to the end of the field.
template <std::size_t N> void StoreText(char (&field)[N], const char* text)
{
    // Clearing the whole field first ends the string and removes the tail of a longer old text. A
    // 24-letter source is measured as 24, then cut to 20.
    std::memset(field, 0, N);
    const std::size_t length = std::min<std::size_t>(strnlen(text, 24), CUE_STEP_TEXT_CHARS);
    std::memcpy(field, text, length);
}

}  // namespace

void LoadCueStepMain(const ShowObject& show, int cueIndex, CueStepMainValues& values)
{
    if (const CueRecord* cue = CueAt(show, cueIndex)) {
        values.inTime = cue->defaultInTime;
        values.inDelay = cue->defaultInDelay;
        values.wait = cue->wait;
        values.link = cue->link;
        std::memset(values.text, 0, sizeof values.text);
        std::memcpy(values.text, cue->text, strnlen(cue->text, sizeof values.text - 1));
    }
    // For cue 0 this asks for index -1 and gets null, so the out values keep what the caller had
    // put there.
    if (const CueRecord* left = CueAt(show, cueIndex - 1)) {
        values.outTime = left->defaultOutTime;
        values.outDelay = left->defaultOutDelay;
    }
}

bool WriteCueStepMain(ShowObject& show, int cueIndex, const CueStepMainValues& values)
{
    CueRecord* cue = CueAt(show, cueIndex);
    // Returns before the first store, so a refused index leaves cue k-1 untouched too.
    if (cue == nullptr)
        return false;
    cue->defaultInTime = values.inTime;
    cue->defaultInDelay = values.inDelay;
    cue->wait = values.wait;
    if (CueRecord* left = CueAt(show, cueIndex - 1)) {
        left->defaultOutTime = values.outTime;
        left->defaultOutDelay = values.outDelay;
    }
    cue->link = values.link;
    StoreText(cue->text, values.text);
    // The device list can be shorter than the cue list, so each device record has its own lookup.
    // With two device cues and k = 2, record 2 is skipped while record 1 still takes the out
    // values.
    if (DeviceCueRecord* device = DeviceCueAt(show, cueIndex)) {
        device->inTime = values.inTime;
        device->inDelay = values.inDelay;
        device->waitTime = values.wait;
        // A device cue links only to a cue number: a macro, device cue or "V" link stays the cue's.
        if (values.link >= 0.0f && values.link < 10000.0f)
            device->link = values.link;
        StoreText(device->name, values.text);
    }
    if (DeviceCueRecord* left = DeviceCueAt(show, cueIndex - 1)) {
        left->outTime = values.outTime;
        left->outDelay = values.outDelay;
    }
    MarkShowModified(show);
    return true;
}
