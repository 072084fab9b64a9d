// The looks the shared statics and lists take from their owners: the list font, the dark report
// list, the static's and the list box's text styles.
#include "console/screen/ColorBrushTable.h"
#include "console/screen/StaticListControls.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <wx/frame.h>
#include <wx/settings.h>

#include <gtest/gtest.h>

namespace {

// Gives each test a parent frame; the controls made with new become its children, so destroying
// the frame deletes them too.
class SharedControls : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The base may skip the test, yet gtest still calls TearDown: frame then stays null, which
        // the check there covers.
        if (IsSkipped())
            return;
        frame = new wxFrame(nullptr, wxID_ANY, "controls");
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        // wxWidgets puts off deleting a top-level window until events are processed, so the queue
        // is run here before the next test.
        ui::PumpEvents(10);
        // The list font class outlives the fixture; without this the next test would start with
        // the font of this one.
        SetListFontForClass(-1);
    }
    wxFrame* frame = nullptr;
};

TEST_F(SharedControls, ReportListsTakeTheListFontOrTheStockFixedFont)
{
    auto* list = new CListCtrlExtend();
    ASSERT_TRUE(list->Create(frame, 10, wxPoint(0, 0), wxSize(200, 100)));
    // points is the size expected for the class; 0 means no size is checked and the font must be
    // fixed-width instead.
    struct Row {
        const char* name;
        int sizeClass;
        int points;
    } rows[] = {{"MH", 2, 10}, {"HI", 3, 11}, {"none: the stock fixed font", -1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetListFontForClass(row.sizeClass);
        list->ApplyListFont();
        ASSERT_TRUE(list->ListFontUsed().IsOk());
        EXPECT_TRUE(list->GetFont() == list->ListFontUsed());
        if (row.points)
            EXPECT_EQ(list->ListFontUsed().GetPointSize(), row.points);
        else
            EXPECT_TRUE(list->ListFontUsed().IsFixedWidth());
    }
}

TEST_F(SharedControls, TheDarkReportLookKeepsOrSetsTheFontByMode)
{
    auto* report = new CXReportList();
    ASSERT_TRUE(report->Create(frame, 11, wxPoint(0, 0), wxSize(200, 100)));
    report->InsertColumn(0, "Cue");
    report->InsertItem(0, "1");
    report->InsertItem(1, "2");
    // Taken before the class is set, to show that mode 0 ignores the 11-point font now on offer.
    const wxFont before = report->GetFont();
    SetListFontForClass(3);
    // Mode 0: the font stays, the colours and whole-row selection come all the same.
    report->ApplyListLook(0, 0x4);
    EXPECT_TRUE(report->GetFont() == before);
    EXPECT_FALSE(report->HasOwnFont());
    // The caller's 0x4 is kept and ApplyListLook adds 0x20, which makes 0x24.
    EXPECT_EQ(report->ExtendedStyles(), 0x4u | 0x20u);
    EXPECT_EQ(ui::ToColorRef(report->GetBackgroundColour()), REPORT_BACK);
    EXPECT_EQ(ui::ToColorRef(report->GetTextColour()), REPORT_TEXT);
    // Mode 2: the list font; without one, no font of its own.
    report->ApplyListLook(2, 0);
    EXPECT_TRUE(report->HasOwnFont());
    EXPECT_EQ(report->GetFont().GetPointSize(), 11);
    SetListFontForClass(-1);
    // A second list is needed because the first already has its own font from the mode 2 call
    // above.
    auto* plain = new CXReportList();
    ASSERT_TRUE(plain->Create(frame, 12, wxPoint(0, 100), wxSize(200, 100)));
    plain->ApplyListLook(2, 0);
    EXPECT_FALSE(plain->HasOwnFont());
    // The selected row in the console's colours, the one before back in the plain ones.
    report->SelectRow(1);
    // Row 1 was selected first so that this call has an earlier row to put back into the plain
    // colours.
    report->SelectRow(0);
    EXPECT_EQ(report->SelectedRow(), 0);
    EXPECT_EQ(ui::ToColorRef(report->GetItemTextColour(0)), REPORT_SELECTED_TEXT);
    EXPECT_EQ(ui::ToColorRef(report->GetItemBackgroundColour(0)), REPORT_SELECTED_BACK);
    EXPECT_EQ(ui::ToColorRef(report->GetItemTextColour(1)), REPORT_TEXT);
    EXPECT_EQ(report->GetSelectedItemCount(), 0) << "the toolkit's own selection is handed over";
}

TEST_F(SharedControls, TheStaticsStyleTakesTheListFontAndTheButtonFace)
{
    auto* text = new CStaticTextExtend();
    ASSERT_TRUE(text->Create(frame, 13, wxPoint(0, 0), wxSize(100, 20)));
    SetListFontForClass(1);
    // back and text are the colours expected afterwards; they are also the ones passed in, unless
    // the row has the system flags.
    struct Row {
        const char* name;
        int flags;
        uint32_t back, text;
        bool bold;
    } rows[] = {
        {"given font, own colours", TEXT_STYLE_GIVEN_FONT, 0x000000, 0x00C0D0, false},
        {"bold", TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_BOLD, 0x101010, 0xA0A0A0, true},
        {"system colours", TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT,
         ui::ToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)),
         ui::ToColorRef(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With the system flags the colours passed in are not taken.
        const bool system = row.flags & TEXT_STYLE_SYS_BACK;
        // The table sets both system flags or neither, so testing one is enough. The colours
        // passed in their place would fail the checks below if they were used.
        text->SetTextStyle(row.flags, system ? 0x123456 : row.back, system ? 0x654321 : row.text);
        EXPECT_EQ(text->Style().back, row.back);
        EXPECT_EQ(text->Style().text, row.text);
        EXPECT_EQ(text->Style().effective.GetPointSize(), 9);
        EXPECT_EQ(text->Style().effective.GetWeight() == wxFONTWEIGHT_BOLD, row.bold);
    }
}

TEST_F(SharedControls, AListBoxStyledAgainKeepsOneSetOfBrushes)
{
    auto* list = new CListBoxExtend(frame, 14, wxPoint(0, 0), wxSize(100, 80));
    list->Append("Cue 1");
    list->SetTextStyle(TEXT_STYLE_GIVEN_FONT, 0x400000, 0xA0A0A0, nullptr);
    // Counted after the first styling, so its brushes are in the figure; the second styling must
    // release as many objects as it creates.
    const size_t objects = ui::LiveDrawingObjects();
    list->SetTextStyle(TEXT_STYLE_KEEP_FONT | TEXT_STYLE_BOLD, 0x480000, 0xC0C0C0, nullptr);
    EXPECT_EQ(ui::LiveDrawingObjects(), objects);
    EXPECT_EQ(list->Style().back, 0x480000u);
    EXPECT_EQ(list->ItemText(0), "Cue 1");
}

}  // namespace
