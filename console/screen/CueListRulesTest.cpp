// What the cue list and its header show for a transport snapshot, without a window: the XF cell and
// the transport rows by state, the cue cells, and the places of the columns and indicators.
#include "console/screen/CueListRules.h"

#include "console/records/LiveOutputState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Cues 0 to 3: in times 10, 20, 30, 40 tenths, out times 11, 21, 31, 41, waits 0.
std::vector<CueRecord> FourCues()
{
    // Each cue's out time is one tenth more than its in time, so a text shows which field it came
    // from: at i = 2 the cue gets 30 and 31, drawn as 3.0 and 3.1.
    std::vector<CueRecord> cues(4);
    for (int i = 0; i < 4; ++i) {
        cues[i] = CueRecord{};
        cues[i].number = float(i);
        cues[i].defaultInTime = uint16_t(10 * (i + 1));
        cues[i].defaultOutTime = uint16_t(10 * (i + 1) + 1);
    }
    return cues;
}

// The snapshot only points into the vector, so the caller's cues must outlive it and must not be
// resized while it is in use.
CueListSnapshot SnapshotOf(const std::vector<CueRecord>& cues, int active, int next, int32_t state)
{
    CueListSnapshot s;
    s.cues = cues.data();
    s.cueCount = int32_t(cues.size());
    s.transportState = state;
    // Places 1 and 2 are the active and the next cue, and the rest follow from them. With active 1
    // and next 2 the rows are 0, 1, 2, 3, 4, 5, and with four cues the last two are past the end.
    const int32_t rows[CUE_LIST_ROWS] = {active - 1, active, next, next + 1, next + 2, next + 3};
    for (int r = 0; r < CUE_LIST_ROWS; ++r)
        s.rows[r] = rows[r];
    return s;
}

}  // namespace

// Row 1 shows the outgoing side of the loaded crossfade and row 2 the incoming side. A non-zero
// delay is shown instead of its time, and on the incoming side a wait comes before the delay.
TEST(CueListRules, TransportRowsTakeTheirFillTextAndCrossfadeByState)
{
    struct Case {
        const char* name;
        int32_t state;
        uint16_t outTime, outDelay, inTime, inDelay, wait;
        int32_t activeFill, nextFill;
        uint32_t activeText, nextText;
        const char *activeXf, *nextXf;
        int32_t activeXfFill, nextXfFill;
        uint32_t activeXfColour, nextXfColour;
    };
    // In the second case the active row shows the out delay 7 as 0.7, not the time 30, and the
    // next row shows the wait 9 as 0.9, ahead of both the in delay 8 and the time 50. While idle,
    // a delay or wait is marked by the text colour; while running, by the fill under the text.
    const Case cases[] = {
        {"idle", 0, 30, 0, 50, 0, 0, CUE_FILL_ACTIVE, CUE_FILL_NEXT, 0xD0D0D0, 0xFF8050, "  3.0", "  5.0",
         CUE_FILL_NONE, CUE_FILL_NONE, 0xD0D0D0, 0xFF8050},
        {"idle with delays and a wait", 0, 30, 7, 50, 8, 9, CUE_FILL_ACTIVE, CUE_FILL_NEXT, 0xD0D0D0, 0xFF8050, "  0.7",
         "  0.9", CUE_FILL_NONE, CUE_FILL_NONE, 0x00C0FF, 0x0000D0},
        {"idle with an in delay", 0, 30, 0, 50, 8, 0, CUE_FILL_ACTIVE, CUE_FILL_NEXT, 0xD0D0D0, 0xFF8050, "  3.0",
         "  0.8", CUE_FILL_NONE, CUE_FILL_NONE, 0xD0D0D0, 0x00B8D0},
        {"GO", 1, 30, 0, 50, 0, 0, CUE_FILL_GO, CUE_FILL_GO, 0x00FFFF, 0x00FFFF, "  3.0", "  5.0", CUE_FILL_NONE,
         CUE_FILL_NONE, 0x00FFFF, 0x00FFFF},
        {"GO with delays and a wait", 1, 30, 7, 50, 8, 9, CUE_FILL_GO, CUE_FILL_GO, 0x00FFFF, 0x00FFFF, "  0.7",
         "  0.9", CUE_FILL_DELAY, CUE_FILL_WAIT, 0x00FFFF, 0x00FFFF},
        {"GO paused", 3, 30, 0, 50, 8, 0, CUE_FILL_PAUSED_GO, CUE_FILL_PAUSED_GO, 0x00FFFF, 0x00FFFF, "  3.0", "  0.8",
         CUE_FILL_NONE, CUE_FILL_DELAY, 0x00FFFF, 0x00FFFF},
        {"BACK", 4, 600, 0, 35990, 0, 0, CUE_FILL_BACK, CUE_FILL_BACK, 0x00FFFF, 0x00FFFF, " 1:00", "59:59",
         CUE_FILL_NONE, CUE_FILL_NONE, 0x00FFFF, 0x00FFFF},
        {"BACK paused", 6, 599, 0, 0, 0, 0, CUE_FILL_PAUSED_BACK, CUE_FILL_PAUSED_BACK, 0x00FFFF, 0x00FFFF, " 59.9",
         "     ", CUE_FILL_NONE, CUE_FILL_NONE, 0x00FFFF, 0x00FFFF},
    };
    const std::vector<CueRecord> cues = FourCues();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The XF texts must come from the snapshot's loaded crossfade and not from the cue
        // records: cue 1's own out time is 21, yet the idle case expects 3.0 from the 30 set
        // below.
        CueListSnapshot s = SnapshotOf(cues, 1, 2, c.state);
        s.outTime = c.outTime;
        s.outDelay = c.outDelay;
        s.inTime = c.inTime;
        s.inDelay = c.inDelay;
        s.wait = c.wait;
        // A new picture for each case keeps a fill or text left by the case before from passing
        // for this one's result.
        auto picture = std::make_unique<CueListPicture>();
        ComposeCueList(s, *picture);
        const CueRowPicture& active = picture->rows[1];
        const CueRowPicture& next = picture->rows[2];
        EXPECT_EQ(active.fill, c.activeFill);
        EXPECT_EQ(next.fill, c.nextFill);
        EXPECT_EQ(active.textColour, c.activeText);
        EXPECT_EQ(next.textColour, c.nextText);
        EXPECT_STREQ(active.xf, c.activeXf);
        EXPECT_STREQ(next.xf, c.nextXf);
        EXPECT_EQ(active.xfFill, c.activeXfFill);
        EXPECT_EQ(next.xfFill, c.nextXfFill);
        EXPECT_EQ(active.xfColour, c.activeXfColour);
        EXPECT_EQ(next.xfColour, c.nextXfColour);
        EXPECT_STREQ(active.label, "Xo");
        EXPECT_STREQ(next.label, "Xi");
        // The other rows keep the defaults of CueRowPicture whatever the state, row 3 included,
        // although it holds a real cue.
        for (int r : {0, 3, 4, 5}) {
            EXPECT_EQ(picture->rows[r].fill, CUE_FILL_NONE) << r;
            EXPECT_EQ(picture->rows[r].textColour, 0xA0A0A0u) << r;
            EXPECT_STREQ(picture->rows[r].xf, "") << r;
        }
    }
}

// Under the manual crossfade the two XF cells show fader positions in place of times. 0 and 100
// are both valid and padded to the same width; 101 and 255 are past the range and give an empty
// text.
TEST(CueListRules, ManualCrossfadeShowsTheFadersInPercent)
{
    struct Case {
        uint8_t out, in;
        const char *outText, *inText;
    };
    const Case cases[] = {{0, 100, "  0%", "100%"}, {100, 0, "100%", "  0%"}, {101, 255, "", ""}};
    const std::vector<CueRecord> cues = FourCues();
    for (const Case& c : cases) {
        CueListSnapshot s = SnapshotOf(cues, 1, 2, TRANSPORT_MANUAL_XF);
        s.manualOutPercent = c.out;
        s.manualInPercent = c.in;
        s.outDelay = 5;  // a delay does not show under the faders
        auto picture = std::make_unique<CueListPicture>();
        ComposeCueList(s, *picture);
        EXPECT_STREQ(picture->rows[1].xf, c.outText) << int(c.out);
        EXPECT_STREQ(picture->rows[2].xf, c.inText) << int(c.in);
        // The rows take the GO fill here too, and the out delay of 5 leaves no delay fill behind
        // the percentage.
        EXPECT_EQ(picture->rows[1].fill, CUE_FILL_GO);
        EXPECT_EQ(picture->rows[1].xfFill, CUE_FILL_NONE);
    }
}

// With cue 0 active and cue 1 next, the rows are -1, 0, 1, 2, 3, 4, so one picture covers an index
// before the list, the hidden cue 0, three visible cues and an index past the end.
TEST(CueListRules, FirstCueNextShowsCueZeroAsXoAloneAndRowsPastTheListEmpty)
{
    const std::vector<CueRecord> cues = FourCues();
    CueListSnapshot s = SnapshotOf(cues, 0, 1, TRANSPORT_IDLE);
    s.outTime = 30;
    auto picture = std::make_unique<CueListPicture>();
    ComposeCueList(s, *picture);
    const CueRowPicture& before = picture->rows[0];
    EXPECT_STREQ(before.seq, "");
    EXPECT_STREQ(before.number, "");
    EXPECT_EQ(before.fill, CUE_FILL_NONE);
    // Cue 0 is never drawn: its row keeps only the label and the crossfade.
    const CueRowPicture& active = picture->rows[1];
    EXPECT_STREQ(active.label, "Xo");
    EXPECT_STREQ(active.xf, "  3.0");
    EXPECT_STREQ(active.number, "");
    EXPECT_STREQ(active.in, "");
    const CueRowPicture& next = picture->rows[2];
    // Seq is the index in the list, padded to four places, while the Cue cell is the record's own
    // number.
    EXPECT_STREQ(next.seq, "   1");
    EXPECT_STREQ(next.number, "1.0");
    EXPECT_STREQ(next.in, "  2.0");
    EXPECT_STREQ(next.out, "  1.1");  // cue 0's out time: the cue before it in the list
    // Rows 4 and 5 lie past cue 3.
    EXPECT_STREQ(picture->rows[3].number, "2.0");
    // Row 4 has index 3, the last of the four cues. Row 5 has index 4, which equals cueCount and
    // is the first index that shows nothing.
    EXPECT_STREQ(picture->rows[4].number, "3.0");
    EXPECT_STREQ(picture->rows[5].number, "");
    EXPECT_STREQ(picture->rows[5].seq, "");
}

TEST(CueListRules, CueCellsShowTheirTextsAndEmptyOutsideTheirRange)
{
    struct Case {
        const char* name;
        float number;
        float link;
        int32_t midi;
        const char *numberText, *linkText, *actions;
    };
    // A link's range decides its letter: 10001 to 10064 give M1 to M64, and 100001.5 gives D1.5
    // after 100000 is taken off. The base 100000 itself gives no text, nor do 10064.5 and 10065. A
    // half is exact in a float of this size, so D1.5 needs no rounding allowance.
    const Case cases[] = {
        {"plain cue", 2.5f, 0.0f, 0, "2.5", "", " "},
        {"macro link", 2.0f, 10001.0f, 1, "2.0", "M1", "A"},
        {"last macro", 2.0f, 10064.0f, 0, "2.0", "M64", " "},
        {"between macros", 2.0f, 10064.5f, 0, "2.0", "", " "},
        {"past the macros", 2.0f, 10065.0f, 0, "2.0", "", " "},
        {"device base", 2.0f, 100000.0f, 0, "2.0", "", " "},
        {"device link", 2.0f, 100001.5f, 0, "2.0", "D1.5", " "},
        {"V link", 2.0f, 400000.0f, 0, "2.0", "V", " "},
        {"number past the list", 10000.0f, 0.0f, 0, "", "", " "},
        {"negative number", -1.0f, -3.0f, 0, "", "", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tout belongs to the cue before. The cue's own out time stays 0, so the 1:00 expected
        // below can only come from these 600 tenths.
        CueRecord previous{};
        previous.defaultOutTime = 600;
        CueRecord cue{};
        cue.number = c.number;
        cue.link = c.link;
        cue.midiMessageCount = c.midi;
        cue.defaultInTime = 599;
        cue.wait = 35990;
        // Ten bytes are the nine letters and the terminator.
        std::memcpy(cue.text, "Ouverture", 10);
        CueRowPicture row;
        ComposeCueCells(7, cue, &previous, row);
        EXPECT_STREQ(row.number, c.numberText);
        EXPECT_STREQ(row.link, c.linkText);
        // A cue without MIDI messages gives a single space here, not an empty text.
        EXPECT_STREQ(row.actions, c.actions);
        EXPECT_STREQ(row.seq, "   7");
        EXPECT_STREQ(row.in, " 59.9");
        EXPECT_STREQ(row.out, " 1:00");
        EXPECT_STREQ(row.wait, "59:59");
        EXPECT_STREQ(row.name, "Ouverture");
    }
}

// The name field has no terminator, so the copy has to stop at the field's size and add its own.
// Reading row.name back as a string of exactly that length shows both.
TEST(CueListRules, ADamagedNameIsCutAtItsField)
{
    CueRecord cue{};
    cue.number = 1.0f;
    std::memset(cue.text, 'x', sizeof cue.text);  // no terminator
    CueRowPicture row;
    // Without a cue before it there is no out time to show, so Tout stays empty.
    ComposeCueCells(1, cue, nullptr, row);
    EXPECT_EQ(std::string(row.name), std::string(sizeof cue.text, 'x'));
    EXPECT_STREQ(row.out, "");
}

// 4 is the first index past the four cues, and the extremes would overflow a check that adds to or
// subtracts from the index before comparing. The active and next rows are among them, and unlike
// cue 0 they lose their crossfade text as well.
TEST(CueListRules, RowIndexesOutsideTheListShowNoCue)
{
    const std::vector<CueRecord> cues = FourCues();
    CueListSnapshot s = SnapshotOf(cues, 1, 2, TRANSPORT_IDLE);
    const int32_t wild[CUE_LIST_ROWS] = {-7, 4, 1 << 30, -1, INT32_MIN, INT32_MAX};
    std::copy(std::begin(wild), std::end(wild), s.rows);
    auto picture = std::make_unique<CueListPicture>();
    ComposeCueList(s, *picture);
    for (const CueRowPicture& row : picture->rows) {
        EXPECT_STREQ(row.number, "");
        EXPECT_STREQ(row.xf, "");
    }
    // Without a show, or with the rows off, nothing but the background.
    s.cues = nullptr;
    // cueCount is still 4 here, so the null pointer alone must stop the rows. The picture is
    // reused, so the call has to write rowsShown itself.
    ComposeCueList(s, *picture);
    EXPECT_FALSE(picture->rowsShown);
    s.cues = cues.data();
    s.rowsEnabled = false;
    ComposeCueList(s, *picture);
    EXPECT_FALSE(picture->rowsShown);
}

TEST(CueListRules, HeaderXfCellByTransportState)
{
    struct Case {
        int32_t state;
        int32_t previous;
        int32_t fill, hatch;
    };
    // States 0, 1, 4 and 8 start from a different fill, which shows that they set their own; 2, 3
    // and 6 must hand back the fill they were given and add a hatch.
    const Case cases[] = {
        {0, CUE_FILL_GO, CUE_FILL_ACTIVE, CUE_FILL_NONE},        {1, CUE_FILL_ACTIVE, CUE_FILL_GO, CUE_FILL_NONE},
        {3, CUE_FILL_GO, CUE_FILL_GO, CUE_FILL_PAUSED_GO},       {4, CUE_FILL_ACTIVE, CUE_FILL_BACK, CUE_FILL_NONE},
        {6, CUE_FILL_BACK, CUE_FILL_BACK, CUE_FILL_PAUSED_BACK}, {8, CUE_FILL_ACTIVE, CUE_FILL_GO, CUE_FILL_NONE},
        {2, CUE_FILL_BACK, CUE_FILL_BACK, CUE_FILL_PAUSED_BACK},
    };
    for (const Case& c : cases) {
        const CueHeaderXf xf = CueHeaderXfFor(c.state, c.previous);
        EXPECT_EQ(xf.fill, c.fill) << c.state;
        EXPECT_EQ(xf.hatch, c.hatch) << c.state;
    }
}

TEST(CueListRules, ColumnsFollowTheEqualGapRule)
{
    struct Case {
        int cx, left, right;
    };
    // The margins on the left are half a character rounded down, as the views use: 7 gives 3.
    const Case cases[] = {{6, 3, 637}, {7, 3, 760}, {9, 4, 950}, {11, 5, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        CellRect columns[CUE_LIST_COLUMNS];
        LayOutCueColumns(c.left, 2, c.right, 20, c.cx, columns);
        EXPECT_EQ(columns[CUE_COL_LABEL].left, c.left);
        EXPECT_EQ(columns[CUE_COL_XF].right, c.right);
        // For a character width of 6 the label ends at 27 and XF starts at 607, so the gap is (607
        // - 324 - 27) / 9 = 28.
        const int gap = (columns[CUE_COL_XF].left - 54 * c.cx - columns[CUE_COL_LABEL].right) / 9;
        for (int col = 0; col < CUE_LIST_COLUMNS; ++col)
            EXPECT_EQ(columns[col].right - columns[col].left, CueColumnWidths[col] * c.cx) << col;
        // The gaps up to Tout must be equal. The one before XF takes what is left, 26 where the
        // others are 28, so below it is only required that the two columns do not overlap.
        for (int col = CUE_COL_SEQ; col <= CUE_COL_OUT; ++col)
            EXPECT_EQ(columns[col].left - columns[col - 1].right, gap) << col;
        EXPECT_LE(columns[CUE_COL_OUT].right, columns[CUE_COL_XF].left);
    }
}

TEST(CueListRules, IndicatorsStayInsideTheLabelColumn)
{
    struct Case {
        int cx;
        int height;
        int iconSize;
        int slotWidth;
    };
    // A 16-pixel icon fits three times in 4 "0"s only from cx 14; below, the icons shrink.
    const Case cases[] = {{6, 20, 16, 6}, {7, 20, 16, 8}, {9, 24, 16, 10}, {14, 24, 16, 16}, {20, 12, 16, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        const CellRect label{c.cx / 2, 0, c.cx / 2 + 4 * c.cx, c.height};
        CellRect slots[3];
        LayOutCueIndicators(label, c.height, c.iconSize, c.iconSize, slots);
        EXPECT_EQ(slots[0].left, label.left);
        EXPECT_LE(slots[2].right, label.right);
        EXPECT_EQ(slots[0].right - slots[0].left, c.slotWidth);
        EXPECT_LE(slots[0].bottom - slots[0].top, c.height);
        EXPECT_GE(slots[0].top, 0);
        // Right is exclusive, so a strict comparison asks for at least one free pixel between
        // neighbouring slots.
        EXPECT_LT(slots[0].right, slots[1].left);
        EXPECT_LT(slots[1].right, slots[2].left);
    }
}
