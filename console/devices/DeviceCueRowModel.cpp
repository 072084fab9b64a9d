/*
 * Turns the transport state, the open show's device cues and the stored row indexes into finished
 * texts and styles, ready to paint. BuildDeviceCueRowModel reads the state and the cue count once,
 * checks each row's index against that count and derives the row's style from the state. The style
 * then decides where the five times come from: a live row takes the store's countdowns, another
 * row the times recorded in the cues. FillRow formats the result into fixed-size cells.
 */
#include "console/devices/DeviceCueRowModel.h"

#include <cstdio>
#include <cstring>

char* FormatDeviceCueTime(uint32_t tenths, char (&text)[CUE_TIME_TEXT_SIZE])
{
    return FormatCueTimeCell(tenths, text);
}

namespace {

constexpr int ACTIVE_ROW = 1;
constexpr int NEXT_ROW = 2;

bool Fading(int32_t state)
{
    // Bits above the low byte are ignored; 0, 2 and 5 don't count as a fade.
    const int32_t low = state & 0xFF;
    return low == 1 || low == 3 || low == 4 || low == 6;
}

// The fill of the active and next rows while a fade runs or is paused; idle when the state has
// neither direction bit.
DeviceCueRowFill FadeFill(int32_t state, DeviceCueRowFill idle)
{
    const bool paused = (state & DEVCUE_PAUSED) != 0;
    if (state & DEVCUE_GO)
        return paused ? DeviceCueRowFill::GoPaused : DeviceCueRowFill::Go;
    if (state & DEVCUE_BACK)
        return paused ? DeviceCueRowFill::BackPaused : DeviceCueRowFill::Back;
    return idle;
}

struct RowTimes {
    // Wait, in-delay, in-time, out-delay, out-time: FillRow blanks cells 3 and 4 by number, so
    // this order has to stay.
    uint32_t values[DEVICE_CUE_TIME_COLUMNS];
};

RowTimes OwnTimes(const DeviceCueRecord& cue, const DeviceCueRecord* previous)
{
    // The out-times come from the cue before, the one that leaves while this cue comes in.
    return {
        {cue.waitTime, cue.inDelay, cue.inTime, previous ? previous->outDelay : 0u, previous ? previous->outTime : 0u}};
}

// The running crossfade's countdowns; the tick writes them, the caller holds the guard.
RowTimes Countdowns(const ConsoleStore& store)
{
    return {{store.waitLeft, store.inDelayLeft, store.inTimeLeft, store.outDelayLeft, store.outTimeLeft}};
}

void FillRow(const DeviceCueRecord& cue, const DeviceCueRecord* previous, const RowTimes& times,
             CueLinkFormatter formatLink, DeviceCueRowText& row)
{
    std::snprintf(row.number, sizeof row.number, "%6.1f", double(cue.number));
    static_assert(sizeof cue.name + 1 == sizeof row.name);
    // The record's name may use its full size without a terminator, so a fixed number of bytes is
    // copied and the terminator added after it.
    std::memcpy(row.name, cue.name, sizeof cue.name);
    row.name[sizeof cue.name] = '\0';
    row.moveInBlack[0] = cue.moveInBlackUsed ? 'x' : ' ';
    row.moveInBlack[1] = '\0';
    if (cue.link == 0.0f) {
        std::memcpy(row.link, "      ", 7);
    } else {
        char text[256];
        text[0] = '\0';
        if (formatLink)
            formatLink(cue.link, text);
        // A longer link is cut to fit the cell; without a formatter the cell stays empty.
        std::snprintf(row.link, sizeof row.link, "%s", text);
    }
    for (int c = 0; c < DEVICE_CUE_TIME_COLUMNS; ++c)
        FormatDeviceCueTime(times.values[c], row.times[c]);
    if (!previous) {
        // No device cue before this one: its out-times are blank, not zero.
        std::memcpy(row.times[3], "     ", 6);
        std::memcpy(row.times[4], "     ", 6);
    }
}

}  // namespace

DeviceCueRowStyle DeviceCueRowStyleOf(int row, int32_t state)
{
    DeviceCueRowStyle style;
    const bool fading = Fading(state);
    if (row == ACTIVE_ROW) {
        style.ink = fading ? DeviceCueRowInk::Running : DeviceCueRowInk::ActiveIdle;
        style.fill = fading ? FadeFill(state, DeviceCueRowFill::ActiveIdle) : DeviceCueRowFill::ActiveIdle;
    } else if (row == NEXT_ROW) {
        if (fading) {
            style.ink = DeviceCueRowInk::Running;
            style.fill = FadeFill(state, DeviceCueRowFill::NextIdle);
            style.live = true;
        } else {
            style.ink = state == DEVCUE_MIB_FADE ? DeviceCueRowInk::MoveInBlack : DeviceCueRowInk::NextIdle;
            style.fill = DeviceCueRowFill::NextIdle;
        }
    }
    return style;
}

void BuildDeviceCueRowModel(const ConsoleStore& store, const ShowObject* show, const DeviceCueRows& rows,
                            CueLinkFormatter formatLink, DeviceCueRowModel& model)
{
    model.showOpen = show != nullptr;
    model.state = store.transportState.load(std::memory_order_relaxed);
    const DeviceCueRecord* cues = show ? show->deviceCues.load(std::memory_order_acquire) : nullptr;
    int32_t count = show ? show->deviceCueCount.load(std::memory_order_acquire) : 0;
    // With a count of 0 each row index below fails its check, so all rows come out empty.
    if (!cues || count < 0)
        count = 0;
    if (count > MAX_DEVICE_CUES)
        count = MAX_DEVICE_CUES;  // a damaged count never reaches past the table
    model.count = count;
    const RowTimes countdowns = Countdowns(store);
    for (int r = 0; r < DEVICE_CUE_ROWS; ++r) {
        DeviceCueRowText& row = model.rows[r];
        const int32_t index = rows.rows[r].load(std::memory_order_relaxed);
        model.indexes[r] = index;
        row.style = DeviceCueRowStyleOf(r, model.state);
        // An empty row keeps the texts of an earlier fill, so whoever paints it has to look at
        // shown first.
        row.shown = false;
        if (index < 0 || index >= count || cues[index].number == 0.0f)
            continue;
        const DeviceCueRecord* previous = index > 0 ? &cues[index - 1] : nullptr;
        const RowTimes times = row.style.live ? countdowns : OwnTimes(cues[index], previous);
        FillRow(cues[index], previous, times, formatLink, row);
        row.shown = true;
    }
}
