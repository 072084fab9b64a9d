// The submaster pages as the main dialog runs them: the "<<" and ">>" buttons clicked through the
// X server, the page header's click storing the strips, the page menu's commands (its dialog
// answered by the test), the page delete, and the stores of a save. The strips are sixteen slots
// of the test standing in for the strips panel.
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/maindialog/testsupport/RecordedBoxes.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/SubPageDialog.h"
#include "console/screen/SubPageHeader.h"
#include "console/showfile/CuePagePrimitives.h"
#include "console/showfile/SubMasterPages.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"

#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace facepack;
using ui::testing::PumpUntil;

// One list shared by the whole test program, so SetUp clears it before each test. The error
// recorder's entries carry an "error:" prefix, and an empty list means no box was raised.
std::vector<std::string>& g_boxes = maindialog::test::RecordedBoxes();

// The pages module reaches the strips through three calls that read and write the strips array
// here. A test therefore plays an operator's edit by writing to the array, and sees what a page
// load did by reading it. Writing to the array tells the module nothing, so tests that need the
// edited mark set it themselves.
class SubMasterPagesTest : public maindialog::test::MainDialogFixture {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip or a fatal failure inside a called set-up function returns only from that
        // function, so both are tested here before the dialog is used.
        if (IsSkipped())
            return;
        g_boxes.clear();
        boxes = {&maindialog::test::RecordErrorBox, &maindialog::test::RecordQuestionAnsweredNo};
        transportKeys = false;
        Start("ML", 1);
        if (HasFatalFailure())
            return;
        // Runs before the strip calls are replaced. It also sets StartupShowDone, which the grid
        // edit test asserts before it edits.
        dialog->FinishShowOpening();
        SubMasterStripCalls calls;
        // The calls capture the fixture and take strip numbers from 0 without a range check, so
        // strip must stay below SUBMASTER_STRIPS.
        calls.loadSlot = [this](int strip, const SubMasterSlot& slot) { strips[strip] = slot; };
        calls.saveSlot = [this](int strip, SubMasterSlot& slot) { slot = strips[strip]; };
        calls.clearAllStrips = [this] {
            for (SubMasterSlot& slot : strips)
                slot = SubMasterSlot{};
        };
        dialog->SubPages().SetStripCalls(std::move(calls));
        PumpUntil([&] { return dialog->SubPages().Header() != nullptr; }, 5000);
    }

    // Page 0 unnamed, then the named pages; strip 1 of page i holds level 10 * i on channel 1.
    void MakePages(std::initializer_list<const char*> names, int current)
    {
        // Held to the end of the function, so the emptied table, the new pages and the current
        // index all change under one access.
        TransportAccess access(console->Transport().Guard());
        ShowObject& show = Show();
        show.subMasterPageCount = 0;
        int index = 0;
        auto add = [&](const char* name) {
            SubMasterPage page{};
            std::snprintf(page.name, sizeof page.name, "%s", name);
            // The level identifies the page a strip was loaded from: page 0 gets 0, page 1 gets
            // 10, page 3 gets 30. It fits the byte up to page 25 (250); page 26 would wrap to 4.
            page.slots[0].levels[0] = static_cast<uint8_t>(10 * index++);
            AddSubMasterPage(show, page);
        };
        add("");
        for (const char* name : names)
            add(name);
        // Only the index is set. The strips array keeps its old content until a test loads the
        // page.
        show.setup.currentSubMasterPage = current;
    }
    int Current() { return Show().setup.currentSubMasterPage; }
    // Runs the test's steps and returns what the dialog printed meanwhile.
    std::string Printed(const std::function<void()>& steps)
    {
        ::testing::internal::CaptureStderr();
        // The steps must themselves wait for the output they expect, since anything printed after
        // they return is not in the result.
        steps();
        return ::testing::internal::GetCapturedStderr();
    }
    // Clicks the middle of the header with real input. The effect comes through the event loop, so
    // callers pump until they see it.
    void ClickHeader(bool right)
    {
        wxWindow* header = dialog->SubPages().Header();
        ASSERT_NE(header, nullptr);
        wxUIActionSimulator sim;
        const wxRect rect = header->GetScreenRect();
        sim.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        Settle(30);
        sim.MouseClick(right ? wxMOUSE_BTN_RIGHT : wxMOUSE_BTN_LEFT);
    }
    // The menu's command and the dialog's answer, as the operator would give them.
    void AnswerMenu(int command, std::string name = {}, int index = -1)
    {
        // Both runners hold copies of the answer and stay in place until the next AnswerMenu, so
        // this must be called before the click that opens the menu. Each opening adds one entry to
        // pasteShown, which also lets a test count the openings.
        SubMastersModule& pages = dialog->SubPages();
        pages.pageMenuRunner = [this, command](bool pasteEnabled) {
            pasteShown.push_back(pasteEnabled);
            return command;
        };
        pages.pageDialogRunner = [name, index](int, std::string& typed, int& chosen) {
            typed = name;
            chosen = index;
            return true;
        };
    }

    SubMasterSlot strips[SUBMASTER_STRIPS]{};
    std::vector<bool> pasteShown;
};

TEST_F(SubMasterPagesTest, ThePagesModuleOwnsThePageCommandsAndButtons)
{
    const CommandTable& table = dialog->Commands();
    EXPECT_TRUE(table.Clashes().empty()) << ::testing::PrintToString(table.Clashes());
    for (uint64_t subCode : {CONSOLE_CMD_STORE_SUBPAGE, CONSOLE_CMD_SUBPAGE_MENU, CONSOLE_CMD_SUBPAGE_MARK_CLEAR})
        EXPECT_EQ(table.SubCodeOwner(subCode)->Name(), "Submaster pages") << subCode;
    for (int id : {IDC_MAIN_PAGE_PREVIOUS, IDC_MAIN_PAGE_RELOAD, IDC_MAIN_PAGE_NEXT})
        EXPECT_EQ(table.ButtonOwner(id)->Name(), "Submaster pages") << id;
}

TEST_F(SubMasterPagesTest, TheButtonsStepThroughPagesOneOnward)
{
    // Four pages with page 0, the last being current. Next from 3 wraps to 1 and Previous from 1
    // goes back to 3, so the unnamed page 0 is skipped both ways.
    MakePages({"SubMPage Main", "A", "B"}, 3);
    dialog->SubPages().LoadSubMasterPage(3);
    const std::string printed = Printed([&] {
        Click(IDC_MAIN_PAGE_NEXT);
        PumpUntil([&] { return Current() == 1; });
    });
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(strips[0].levels[0], 10);
    EXPECT_NE(printed.find("subpage:1:0:SubMPage Main"), std::string::npos) << printed;
    Click(IDC_MAIN_PAGE_PREVIOUS);
    EXPECT_TRUE(PumpUntil([&] { return Current() == 3; }));
    EXPECT_EQ(strips[0].levels[0], 30);
    EXPECT_EQ(dialog->SubPages().PageCaption(), "B");

    // The reload drops the strips' changes.
    strips[0].levels[0] = 99;
    // The 99 was never stored, so the reload brings back page 3's own level, 10 * 3 = 30.
    Click(IDC_MAIN_PAGE_RELOAD);
    EXPECT_TRUE(PumpUntil([&] { return strips[0].levels[0] == 30; }));
}

TEST_F(SubMasterPagesTest, PageZeroAloneIsLoadedByPreviousAndNextDoesNothing)
{
    MakePages({}, 0);
    // The index stays 0 whatever happens here, so the mark is what shows a load: it remains edited
    // after Next and turns to stored after Previous.
    dialog->Context().SubPageChanged.store(SUBPAGE_EDITED);
    Click(IDC_MAIN_PAGE_NEXT);
    EXPECT_EQ(dialog->SubPageChangedMark(), SUBPAGE_EDITED);
    Click(IDC_MAIN_PAGE_PREVIOUS);
    EXPECT_TRUE(PumpUntil([&] { return dialog->SubPageChangedMark() == SUBPAGE_STORED; }));
    EXPECT_EQ(Current(), 0);
}

TEST_F(SubMasterPagesTest, AClickOnTheHeaderStoresTheStripsAndFlashesIt)
{
    MakePages({"SubMPage Main", "A"}, 2);
    dialog->SubPages().LoadSubMasterPage(2);
    strips[3].levels[7] = 200;
    dialog->Context().SubPageChanged.store(SUBPAGE_EDITED);
    ClickHeader(false);
    EXPECT_TRUE(PumpUntil([&] { return Show().subMasterPages[2].slots[3].levels[7] == 200; }));
    // The flash ends by itself, so it is checked as soon as the store is seen, and its end is
    // awaited afterwards.
    EXPECT_TRUE(dialog->SubPages().Header()->Flashing());
    EXPECT_EQ(dialog->SubPageChangedMark(), SUBPAGE_STORED);
    EXPECT_TRUE(PumpUntil([&] { return !dialog->SubPages().Header()->Flashing(); }));
    EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
}

TEST_F(SubMasterPagesTest, AFullTableRefusesANewPage)
{
    MakePages({}, 0);
    {
        TransportAccess access(console->Transport().Guard());
        // Page 0 already takes one place, so starting at 1 fills the table to exactly
        // MAX_SUBMASTER_PAGES. The block then ends the access before the menu command runs.
        for (int i = 1; i < MAX_SUBMASTER_PAGES; ++i) {
            SubMasterPage page{};
            std::snprintf(page.name, sizeof page.name, "P%d", i);
            AddSubMasterPage(Show(), page);
        }
    }
    AnswerMenu(SUBPAGE_MENU_ADD, "new");
    ClickHeader(true);
    EXPECT_TRUE(PumpUntil([&] { return !g_boxes.empty(); }));
    EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("error:") + SUBPAGE_CREATE_ERROR});
    EXPECT_EQ(Show().subMasterPageCount, MAX_SUBMASTER_PAGES);
}

TEST_F(SubMasterPagesTest, PasteIsGreyUntilACopyAndMarksThePageEdited)
{
    MakePages({"SubMPage Main", "A", "B"}, 2);
    // Command 0 chooses nothing; this opening only records whether Paste was enabled.
    AnswerMenu(0);
    ClickHeader(true);
    ASSERT_TRUE(PumpUntil([&] { return pasteShown.size() == 1; }));
    AnswerMenu(SUBPAGE_MENU_COPY);
    ClickHeader(true);
    ASSERT_TRUE(PumpUntil([&] { return pasteShown.size() == 2; }));
    dialog->SubPages().LoadSubMasterPage(3);
    AnswerMenu(SUBPAGE_MENU_PASTE);
    ClickHeader(true);
    ASSERT_TRUE(PumpUntil([&] { return pasteShown.size() == 3; }));
    // The second entry is still false because the menu learns the paste state before its Copy is
    // carried out.
    EXPECT_EQ(pasteShown, (std::vector<bool>{false, false, true}));
    // 20 is page 2's level (10 * 2). The paste has replaced page 3's 30 both in the show and in
    // the strips.
    EXPECT_EQ(Show().subMasterPages[3].slots[0].levels[0], 20);
    EXPECT_EQ(strips[0].levels[0], 20);
    EXPECT_EQ(dialog->SubPageChangedMark(), SUBPAGE_EDITED);
}

TEST_F(SubMasterPagesTest, DeletingAnEarlierPageKeepsTheCurrentPageAndTheCuesFollowIt)
{
    MakePages({"SubMPage Main", "A", "B"}, 3);
    dialog->SubPages().LoadSubMasterPage(3);
    {
        TransportAccess access(console->Transport().Guard());
        CueRecord& cue = Show().cues.load()[1];
        cue.autoSubMask = 1;
        // The action names page 3, which becomes page 2 once the page before it is deleted.
        cue.autoSubActions[0] = {3, 0x83, 1};
    }
    // A change not yet stored in the page. It must survive the delete, which shows that the strips
    // are not reloaded when the current page only moves.
    strips[5].levels[2] = 44;
    // Index 2 is the page chosen in the dialog, "A", not the current one. "B" then moves from 3 to
    // 2, and the count with page 0 falls from 4 to 3.
    AnswerMenu(SUBPAGE_MENU_DELETE, {}, 2);
    const std::string printed = Printed([&] {
        ClickHeader(true);
        PumpUntil([&] { return Show().subMasterPageCount == 3; });
    });
    EXPECT_EQ(Show().subMasterPageCount, 3);
    EXPECT_NE(printed.find("subpage:2:0:B"), std::string::npos) << printed;
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(strips[5].levels[2], 44);
    EXPECT_EQ(Show().cues.load()[1].autoSubActions[0].page, 2);
    EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
}

TEST_F(SubMasterPagesTest, TheStoreBeforeASaveWritesTheStripsWithoutAFlash)
{
    MakePages({"SubMPage Main", "A"}, 2);
    dialog->SubPages().LoadSubMasterPage(2);
    strips[0].levels[0] = 123;
    dialog->Context().SubPageChanged.store(SUBPAGE_EDITED);
    // Called directly, so the results can be checked without pumping. It returns early unless a
    // show is open and the module has strips.
    dialog->StoreSubMasterPage();
    EXPECT_EQ(Show().subMasterPages[2].slots[0].levels[0], 123);
    EXPECT_EQ(dialog->SubPageChangedMark(), SUBPAGE_STORED);
    EXPECT_FALSE(dialog->SubPages().Header()->Flashing());
    EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
}

TEST_F(SubMasterPagesTest, AGridEditOnAStripMarksThePageEditedOnce)
{
    MakePages({"SubMPage Main", "A"}, 2);
    dialog->SubPages().LoadSubMasterPage(2);
    ASSERT_EQ(dialog->Context().StartupShowDone.load(), 1);
    dialog->SetEditTarget(EDIT_TARGET_SUBMASTER_FIRST, 0);
    Show().modified.store(0);
    // Cue actions changed the strips before: the operator's edit still counts.
    dialog->SubPages().MarkPage(SUBPAGE_CUE_CHANGED);
    const std::string printed = Printed([&] {
        // Two notices but one expected line: once the page is marked edited, the second prints
        // nothing. The comparison is exact, so any other output to stderr during the steps would
        // fail it too.
        dialog->NotifyLevelsEdited();
        dialog->NotifyLevelsEdited();
    });
    EXPECT_EQ(dialog->SubPageChangedMark(), SUBPAGE_EDITED);
    EXPECT_EQ(Show().modified.load(), 1);
    EXPECT_EQ(printed, "subpage:2:1:A\n");
}

}  // namespace
