/*
 * Works out what the cue list and its header show, without a window or any drawing. ComposeCueList
 * turns a snapshot of the transport and cues into a picture of rows: the active and next rows
 * first get colours, fill and an XF time from the transport state, then each row with a valid
 * index gets its cue's cells. The layout functions compute the column and indicator rectangles
 * from pixel sizes, and CueHeaderXfFor chooses the header's XF fill and hatch. Results depend only
 * on the arguments, so the caller must carry over the previous header fill.
 */
#include "console/screen/CueListRules.h"

#include "console/records/LiveOutputState.h"
#include "console/screen/StockEditCallbacks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Text colours of the rows (COLORREF).
constexpr uint32_t kOtherRowText = 0xA0A0A0;
constexpr uint32_t kActiveIdleText = 0xD0D0D0;
constexpr uint32_t kNextIdleText = 0xFF8050;
constexpr uint32_t kFadingText = 0x00FFFF;
constexpr uint32_t kOutDelayText = 0x00C0FF;
constexpr uint32_t kInDelayText = 0x00B8D0;
constexpr uint32_t kWaitText = 0x0000D0;

// The middle eight columns count as 54 "0"s in the gap rule, one less than they are: the last gap
// comes out narrower by about a "0", in the header and the list alike.
constexpr int kGapRuleMiddleWidth = 54;

bool Paused(int32_t t)
{
    return (t & TRANSPORT_PAUSED) != 0;
}

// A transport row's fill while a fade runs, is paused or is under manual control; last when none
// of the states gives one.
int32_t FadingRowFill(int32_t t, int32_t last)
{
    // The paused tests come first because a paused fade still has its GO or BACK bit and would
    // otherwise get the running fill.
    if (Paused(t) && (t & TRANSPORT_GO))
        return CUE_FILL_PAUSED_GO;
    if (Paused(t) && (t & TRANSPORT_BACK))
        return CUE_FILL_PAUSED_BACK;
    if (t & TRANSPORT_GO)
        return CUE_FILL_GO;
    if (t & TRANSPORT_BACK)
        return CUE_FILL_BACK;
    if (t == TRANSPORT_MANUAL_XF)
        return CUE_FILL_GO;
    return last;
}

// Compares whole values, so a combination that is neither paused nor exactly one of the three
// running states is shown as idle.
bool TransportIdle(int32_t t)
{
    return t != TRANSPORT_GO && t != TRANSPORT_BACK && t != TRANSPORT_MANUAL_XF && !Paused(t);
}

void SetTime(char (&text)[CUE_TIME_TEXT_SIZE], uint32_t tenths)
{
    FormatCueTimeCell(tenths, text);
}

void SetPercent(char (&text)[CUE_TIME_TEXT_SIZE], uint8_t percent)
{
    // 50 gives " 50%", padded so that the figures line up; a value above 100 blanks the cell.
    if (percent <= 100)
        std::snprintf(text, sizeof text, "%3d%%", int(percent));
    else
        text[0] = '\0';
}

// Colour and fill are set even when the row has no cue, so the row still shows the transport
// state; only the XF cell needs a cue.
void ComposeActiveRow(const CueListSnapshot& s, bool inList, CueRowPicture& row)
{
    const int32_t t = s.transportState;
    if (TransportIdle(t)) {
        row.textColour = kActiveIdleText;
        row.fill = CUE_FILL_ACTIVE;
        if (!inList)
            return;
        // While idle, a delay is told from the out time by text colour alone; the cell gets a fill
        // of its own only during a fade.
        row.xfColour = s.outDelay != 0 ? kOutDelayText : kActiveIdleText;
        SetTime(row.xf, s.outDelay != 0 ? s.outDelay : s.outTime);
        return;
    }
    row.textColour = kFadingText;
    row.fill = FadingRowFill(t, CUE_FILL_ACTIVE);
    if (!inList)
        return;
    row.xfColour = kFadingText;
    // Under manual control the operator sets the progress, so a percentage replaces the times.
    if (t == TRANSPORT_MANUAL_XF) {
        SetPercent(row.xf, s.manualOutPercent);
    } else if (s.outDelay != 0) {
        row.xfFill = CUE_FILL_DELAY;
        SetTime(row.xf, s.outDelay);
    } else {
        SetTime(row.xf, s.outTime);
    }
}

void ComposeNextRow(const CueListSnapshot& s, bool inList, CueRowPicture& row)
{
    const int32_t t = s.transportState;
    if (TransportIdle(t)) {
        row.textColour = kNextIdleText;
        row.fill = CUE_FILL_NEXT;
        if (!inList)
            return;
        // Shows the first that is not zero, in the order wait, delay, in time: with wait 20, delay
        // 10 and in time 30, the cell shows the wait in kWaitText.
        if (s.wait != 0) {
            row.xfColour = kWaitText;
            SetTime(row.xf, s.wait);
        } else if (s.inDelay != 0) {
            row.xfColour = kInDelayText;
            SetTime(row.xf, s.inDelay);
        } else {
            row.xfColour = kNextIdleText;
            SetTime(row.xf, s.inTime);
        }
        return;
    }
    row.textColour = kFadingText;
    row.fill = FadingRowFill(t, CUE_FILL_NEXT);
    if (!inList)
        return;
    row.xfColour = kFadingText;
    if (t == TRANSPORT_MANUAL_XF) {
        SetPercent(row.xf, s.manualInPercent);
    } else if (s.wait != 0) {
        row.xfFill = CUE_FILL_WAIT;
        SetTime(row.xf, s.wait);
    } else if (s.inDelay != 0) {
        row.xfFill = CUE_FILL_DELAY;
        SetTime(row.xf, s.inDelay);
    } else {
        SetTime(row.xf, s.inTime);
    }
}

}  // namespace

void LayOutCueColumns(int left, int top, int right, int bottom, int charWidth, CellRect (&columns)[CUE_LIST_COLUMNS])
{
    const int cx = charWidth;
    columns[CUE_COL_LABEL] = CellRect{left, top, left + CueColumnWidths[CUE_COL_LABEL] * cx, bottom};
    columns[CUE_COL_XF] = CellRect{right - CueColumnWidths[CUE_COL_XF] * cx, top, right, bottom};
    // Nine gaps separate the label, the eight middle columns and XF. With 8-pixel characters, the
    // label ending at 60 and XF starting at 636, the gap is (636 - 432 - 60) / 9 = 16. The columns
    // really take 440 pixels, so the last gap is 8. A remainder of the division also falls into
    // that last gap.
    const int gap = (columns[CUE_COL_XF].left - kGapRuleMiddleWidth * cx - columns[CUE_COL_LABEL].right) / 9;
    int x = columns[CUE_COL_LABEL].right;
    for (int c = CUE_COL_SEQ; c <= CUE_COL_OUT; ++c) {
        x += gap;
        columns[c] = CellRect{x, top, x + CueColumnWidths[c] * cx, bottom};
        x = columns[c].right;
    }
}

void LayOutCueIndicators(const CellRect& labelColumn, int clientHeight, int iconWidth, int iconHeight,
                         CellRect (&slots)[3])
{
    constexpr int kSpacing = 2;
    const int columnWidth = std::max(0, labelColumn.right - labelColumn.left);
    // Three slots and two spacings across the column, and the client's height: the icons shrink to
    // fit rather than spill over "Seq_".
    const int widest = std::max(0, (columnWidth - 2 * kSpacing) / 3);
    // Icons are shrunk but never enlarged. A 40-pixel column gives (40 - 4) / 3 = 12, so 16 x 16
    // icons become 12 x 12; in a client height of 20 they start at top 4, at offsets 0, 14 and 28.
    int width = std::min(iconWidth, widest);
    int height = iconHeight;
    if (iconWidth > 0 && width < iconWidth)
        height = iconHeight * width / iconWidth;
    // The height limit works on the size already fitted to the column, keeping its proportions: 12
    // x 12 in a height of 9 becomes 9 x 9.
    if (height > clientHeight && clientHeight >= 0) {
        if (iconHeight > 0)
            width = width * clientHeight / std::max(height, 1);
        height = clientHeight;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int top = (clientHeight - height) / 2;
    int x = labelColumn.left;
    for (CellRect& slot : slots) {
        slot = CellRect{x, top, x + width, top + height};
        x += width + kSpacing;
    }
}

// The states are compared whole, so a paused GO does not match TRANSPORT_GO and keeps previousFill
// under its hatch. A paused state without the GO bit takes the BACK hatch.
CueHeaderXf CueHeaderXfFor(int32_t t, int32_t previousFill)
{
    CueHeaderXf xf;
    if (t == TRANSPORT_IDLE)
        xf.fill = CUE_FILL_ACTIVE;
    else if (t == TRANSPORT_GO || t == TRANSPORT_MANUAL_XF)
        xf.fill = CUE_FILL_GO;
    else if (t == TRANSPORT_BACK)
        xf.fill = CUE_FILL_BACK;
    else
        xf.fill = previousFill;
    if (Paused(t))
        xf.hatch = (t & TRANSPORT_GO) ? CUE_FILL_PAUSED_GO : CUE_FILL_PAUSED_BACK;
    return xf;
}

void ComposeCueCells(int index, const CueRecord& cue, const CueRecord* previous, CueRowPicture& row)
{
    const float number = cue.number;
    if (number == 0.0f)
        return;  // cue 0 is never shown
    if (index > 0)
        std::snprintf(row.seq, sizeof row.seq, "%4d", index);
    // A number outside this range leaves the cell as it was, which is blank after ComposeCueList's
    // reset.
    if (number > 0.0f && number < 10000.0f)
        std::snprintf(row.number, sizeof row.number, "%.1f", double(number));
    SetTime(row.in, cue.defaultInTime);
    // The out time belongs to the cue being left, so it comes from the record before; the first
    // cue has none and its cell stays blank.
    if (previous)
        SetTime(row.out, previous->defaultOutTime);
    SetTime(row.wait, cue.wait);
    char link[256];
    FormatCueLinkText(cue.link, link);
    // A link text is at most seven characters; a longer one is cut at the cell's field.
    std::memcpy(row.link, link, sizeof row.link - 1);
    row.link[sizeof row.link - 1] = '\0';
    const bool actions = cue.autoSubMask != 0 || cue.midiMessageCount != 0 || cue.netMessageCount != 0;
    std::snprintf(row.actions, sizeof row.actions, "%s", actions ? "A" : " ");
    // The record's text field has no terminator of its own when it is damaged.
    const std::size_t length = strnlen(cue.text, std::min(sizeof cue.text, sizeof row.name - 1));
    std::memcpy(row.name, cue.text, length);
    row.name[length] = '\0';
}

void ComposeCueList(const CueListSnapshot& s, CueListPicture& picture)
{
    picture.rowsShown = s.cues != nullptr && s.rowsEnabled;
    // Cleared even when no rows are shown: the composers write only the cells that apply, so old
    // text would otherwise remain.
    for (CueRowPicture& row : picture.rows)
        row = CueRowPicture{};
    if (!picture.rowsShown)
        return;
    for (int r = 0; r < CUE_LIST_ROWS; ++r) {
        CueRowPicture& row = picture.rows[r];
        const int32_t index = s.rows[r];
        // An index outside the list leaves the cue cells blank, but rows 1 and 2 still get their
        // colours and label.
        const bool inList = index >= 0 && index < s.cueCount;
        if (r == 1)
            ComposeActiveRow(s, inList, row);
        else if (r == 2)
            ComposeNextRow(s, inList, row);
        if (r == 1)
            std::memcpy(row.label, "Xo", 3);
        else if (r == 2)
            std::memcpy(row.label, "Xi", 3);
        if (!inList)
            continue;
        // Row index 5 shows "   5" and takes its out time from cues[4]; index 0 has no record
        // before it.
        const CueRecord* previous = index - 1 >= 0 ? &s.cues[index - 1] : nullptr;
        ComposeCueCells(index, s.cues[index], previous, row);
    }
}
