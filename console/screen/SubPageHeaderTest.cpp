// The page header drawn in each of its states: the fill of its text rectangle and the colour of
// the name, the green of a store that goes again by itself, a long name cut with an ellipsis, and
// its two clicks posted to the main dialog.
#include "console/screen/SubPageHeader.h"

#include "console/records/ConsoleMessages.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/PumpWait.h"
#include "ui/WindowHandle.h"

#include <wx/frame.h>
#include <wx/image.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned kPlaceholder = 1046;

// The colours inside a rectangle of the drawn header (0xRRGGBB).
std::set<uint32_t> ColoursIn(const wxImage& image, const wxRect& rect)
{
    // GetBottom and GetRight are the last row and column inside the rectangle, so both loops stop
    // one short: with y 3 and height 16, rows 3 to 17 are read and row 18 is not.
    std::set<uint32_t> colours;
    for (int y = rect.y; y < rect.GetBottom(); ++y)
        for (int x = rect.x; x < rect.GetRight(); ++x)
            colours.insert(static_cast<uint32_t>(image.GetRed(x, y)) << 16 | image.GetGreen(x, y) << 8 |
                           image.GetBlue(x, y));
    return colours;
}

// The name's ink: the brightest colour of the rectangle. The glyphs are smoothed into the fill,
// so a small font's strokes come within a few steps of the text colour.
uint32_t Ink(const std::set<uint32_t>& colours)
{
    uint32_t brightest = 0;
    // Starts below any possible sum, so black alone still counts as a colour; an empty set returns
    // 0.
    int most = -1;
    for (uint32_t c : colours) {
        const int sum = int(c >> 16) + int((c >> 8) & 0xFF) + int(c & 0xFF);
        if (sum > most) {
            most = sum;
            brightest = c;
        }
    }
    return brightest;
}

bool NearColour(uint32_t seen, uint32_t wanted)
{
    // Compares channel by channel: 0x989898 still passes for 0xA0A0A0, being 8 off in each, while
    // 0x979797 does not.
    for (int shift : {0, 8, 16})
        if (std::abs(int((seen >> shift) & 0xFF) - int((wanted >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

class PageHeader : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skipped test leaves frame null, which TearDown allows for.
        if (IsSkipped())
            return;
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        frame = new wxFrame(nullptr, wxID_ANY, "page header", wxPoint(0, 0), wxSize(400, 100));
        // Only marks the place and carries the id that the header looks up.
        new wxWindow(frame, kPlaceholder, wxPoint(10, 10), wxSize(240, 22));
        header = new CQZNXSubPageHeader();
        ASSERT_TRUE(header->CreateOverPlaceholder(frame, kPlaceholder, state, caption, ui::HandleOf(frame)));
    }
    void TearDown() override
    {
        if (frame != nullptr)
            frame->Destroy();
        // Destroying a frame is deferred to the event loop, so events are pumped before the window
        // classes go.
        ui::PumpEvents(10);
        UnregisterViewWindowClasses();
    }
    wxImage Drawn() { return ui::RenderToBitmap(*header).ConvertToImage(); }

    // The header points at these two, so they live in the fixture and last until TearDown has
    // destroyed the frame.
    std::atomic<int32_t> state{SUBPAGE_EDITED};
    char caption[20] = {};
    wxFrame* frame = nullptr;
    CQZNXSubPageHeader* header = nullptr;
};

TEST_F(PageHeader, EachStateFillsTheTextRectangleAndColoursTheName)
{
    // The colours are written out here, not shared with the drawing code, so a changed constant
    // there fails the test. For the hatch the expected fill is its line colour, which only has to
    // occur somewhere in the rectangle.
    struct Row {
        uint8_t state;
        uint32_t fill, text;
    } rows[] = {
        {SUBPAGE_STORED, 0x404040, 0xC0C0C0},
        {SUBPAGE_EDITED, 0x000000, 0xA0A0A0},
        {SUBPAGE_CUE_CHANGED, 0x505050, 0xC0C0C0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "state " << int(row.state));
        header->SetPage("A", row.state);
        // Drawn runs Draw, which sets both the text rectangle and the shown text. In this call the
        // arguments may be evaluated in either order, but TextRect returns a reference, so
        // ColoursIn reads the rectangle after the paint.
        const std::set<uint32_t> colours = ColoursIn(Drawn(), header->TextRect());
        EXPECT_TRUE(colours.count(row.fill)) << "no fill";
        EXPECT_TRUE(NearColour(Ink(colours), row.text)) << std::hex << Ink(colours);
        EXPECT_EQ(header->ShownText(), "A");
    }
}

TEST_F(PageHeader, AStoreFlashesGreenUntilItsTimeIsUp)
{
    // Stored is chosen so that its grey, checked at the end, proves that the state fill came back.
    header->SetPage("A", SUBPAGE_STORED);
    header->FlashStored();
    const std::set<uint32_t> flashed = ColoursIn(Drawn(), header->TextRect());
    EXPECT_TRUE(flashed.count(0x006000));
    EXPECT_TRUE(NearColour(Ink(flashed), 0xFFFFFF)) << std::hex << Ink(flashed);
    // The timer fires only while events are pumped; 5000 ms leaves ample room over the 500 of the
    // flash.
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return !header->Flashing(); }, 5000));
    EXPECT_TRUE(ColoursIn(Drawn(), header->TextRect()).count(0x404040));
}

TEST_F(PageHeader, ALongNameEndsInAnEllipsisAndAClearedOneShowsNothing)
{
    // Exactly 19 characters, the most the caption holds, so SetPage cuts nothing and the
    // shortening checked below comes from the width alone.
    header->SetPage("Nineteen characters", SUBPAGE_STORED);
    header->SetSize(header->GetSize().x / 4, header->GetSize().y);
    // ShownText changes only when Draw runs, so each check needs a paint first.
    Drawn();
    const std::string shown = header->ShownText();
    EXPECT_NE(shown, "Nineteen characters");
    // Accepts three dots or the single ellipsis character in its UTF-8 bytes.
    EXPECT_TRUE(shown.size() >= 3 && (shown.ends_with("...") || shown.ends_with("\xE2\x80\xA6"))) << shown;
    header->ClearPageName();
    Drawn();
    EXPECT_EQ(header->ShownText(), "");
    EXPECT_EQ(caption[0], '\0');
}

TEST_F(PageHeader, ClicksAskTheMainDialogToStoreOrForTheMenu)
{
    std::vector<uint64_t> asked;
    frame->Bind(ui::EVT_UI_MESSAGE, [&](ui::UiMessageEvent& event) {
        if (event.Id() == WM_CONSOLE_COMMAND)
            asked.push_back(event.WParam());
    });
    // The double click stands for a second quick press and must ask for the menu again.
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_DCLICK}) {
        wxMouseEvent click(type);
        click.SetEventObject(header);
        header->ProcessWindowEvent(click);
    }
    // The handlers run at once but only post, so the commands arrive while events are pumped.
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return asked.size() == 3; }, 5000));
    EXPECT_EQ(asked,
              (std::vector<uint64_t>{CONSOLE_CMD_STORE_SUBPAGE, CONSOLE_CMD_SUBPAGE_MENU, CONSOLE_CMD_SUBPAGE_MENU}));
}

}  // namespace
