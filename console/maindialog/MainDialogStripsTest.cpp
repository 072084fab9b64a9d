// The 16 submaster strips in the running console: the panel over the main dialog's place for it
// in each screen pack, a fader dragged by real input reaching the output frame the tick sends,
// the page buttons loading the strips, a show close emptying them, and a cue's automatic
// submaster action loading a strip after GO.
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/ChildPanel.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/SliderControls.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/showfile/CuePagePrimitives.h"
#include "console/views/submasters/SubMastersModule.h"
#include "console/views/submasters/testsupport/StripsTestKit.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace facepack;
using ui::testing::PumpUntil;

bool WaitFor(const std::function<bool()>& done)
{
    return PumpUntil(done, 20000);
}

SubMasterSlot LevelSlot(const char* name, int channel, uint8_t level)
{
    SubMasterSlot slot{};
    std::snprintf(slot.name, sizeof slot.name, "%s", name);
    slot.levels[channel - 1] = level;
    slot.presetLevel = 100;
    return slot;
}

class StripsInConsole : public maindialog::test::MainDialogFixture {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        transportKeys = false;
        const PackCase pack = Pack();
        Start(pack.suffix, pack.sizeClass);
        if (HasFatalFailure() || dialog == nullptr)
            return;
        dialog->FinishShowOpening();
        ASSERT_NE(Panel(), nullptr);
    }
    // Both cues load slot 1 of page 1 into strip 1 (Load, the first automatic action).
    void AddCues() override
    {
        for (float number : {1.0f, 2.0f}) {
            CueRecord* cue = console->AddCue(number, 0);
            ASSERT_NE(cue, nullptr);
            cue->autoSubMask = 1;
            cue->autoSubActions[0] = {1, 0x00, 1};
        }
    }
    virtual PackCase Pack() const { return kPackCases[1]; }

    CSubMasterXMainView* Panel() const { return dialog->SubPages().Strips(); }
    CSubMasterX& Strip(int i) const { return *Panel()->Strip(i); }
    SubMasterStripView View(int i) const
    {
        SubMasterStripView view{};
        dialog->SubPages().Bank()->Strip(i).ReadView(view);
        return view;
    }
    // Page 0 unnamed, then pages whose first slot is "P<i>" with channel i at 255.
    void MakePages(int named, int current)
    {
        TransportAccess access(console->Transport().Guard());
        ShowObject& show = Show();
        show.subMasterPageCount = 0;
        for (int i = 0; i <= named; ++i) {
            SubMasterPage page{};
            if (i > 0) {
                std::snprintf(page.name, sizeof page.name, "Page %d", i);
                page.slots[0] = LevelSlot(("P" + std::to_string(i)).c_str(), i, 255);
            }
            AddSubMasterPage(show, page);
        }
        show.setup.currentSubMasterPage = current;
    }
    std::vector<uint8_t> Frame()
    {
        TransportAccess access(console->Transport().Guard());
        return std::vector<uint8_t>(console->Live().outputFrame, console->Live().outputFrame + DMX_FRAME_OUTPUTS);
    }
    void DragFader(int strip, int position)
    {
        wxUIActionSimulator sim;
        stripstest::DragFader(Strip(strip), position, sim);
    }
};

class StripsInEachSize : public StripsInConsole, public ::testing::WithParamInterface<PackCase> {
protected:
    PackCase Pack() const override { return GetParam(); }
};

std::string Hex(const wxImage& shot, const wxPoint& p)
{
    if (p.x < 0 || p.y < 0 || p.x >= shot.GetWidth() || p.y >= shot.GetHeight())
        return "outside";
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y),
                  shot.GetBlue(p.x, p.y));
    return text;
}

// The panel stands where the main page keeps its place, the 16 strips over it in a row, and
// on screen each strip's header shows its grey frame around a black bar.
TEST_P(StripsInEachSize, TheStripsStandOverTheirPlaceOnTheMainPage)
{
    CSubMasterXMainView* panel = Panel();
    EXPECT_EQ(dialog->Slot(SLOT_SUB_VIEW), panel);
    EXPECT_EQ(panel->GetScreenPosition(), panel->Placement().GetPosition());
    EXPECT_TRUE(dialog->GetScreenRect().Contains(panel->GetScreenRect()));
    stripstest::ExpectStripsPlaced(*panel);
    for (int i = 0; i < SUBMASTER_STRIPS; ++i)
        EXPECT_EQ(View(i).faderPosition, 100) << i;

    // A page larger than this display is looked at again on its class's own screen.
    if (!wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(dialog->GetScreenRect())) {
        ASSERT_EQ(screentest::OwnScreen(), nullptr) << "the page of this class is larger than its own screen";
        screentest::RunThisTestOnItsOwnScreen(GetParam().suffix);
        return;
    }
    if (!ui::testing::ProgramOnPath("import"))
        GTEST_SKIP() << "no screen grabber";
    dialog->Raise();
    panel->Refresh();
    panel->Update();
    ui::PumpEvents(50);
    const wxImage shot = ui::testing::GrabScreen("/tmp/brv-console-strips-" + std::string(GetParam().suffix) + ".png");
    ASSERT_TRUE(shot.IsOk());
    const wxColour grey = ui::FromColorRef(SUBHEADER_FRAME);
    char frame[8];
    std::snprintf(frame, sizeof frame, "%02X%02X%02X", grey.Red(), grey.Green(), grey.Blue());
    for (int i : {0, 7, 8, 15}) {
        SCOPED_TRACE(i);
        CQZNXSubMasterXHeader* header = Strip(i).Header();
        const wxPoint at = header->GetScreenPosition();
        const wxSize size = header->GetClientSize();
        EXPECT_EQ(Hex(shot, at + wxPoint(0, size.y / 2)), frame);
        EXPECT_EQ(Hex(shot, at + wxPoint(size.x - 1, size.y / 2)), frame);
        EXPECT_EQ(Hex(shot, at + wxPoint(2, 2)), "000000");
    }
}

INSTANTIATE_TEST_SUITE_P(EachPack, StripsInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

// The effects' and sequences' changes reach the strips' owner, not a slot.
TEST_F(StripsInConsole, TheStripsOwnerTakesTheEffectAndSequenceChanges)
{
    const CommandTable& table = dialog->Commands();
    EXPECT_TRUE(table.Clashes().empty()) << ::testing::PrintToString(table.Clashes());
    for (uint64_t subCode :
         {CONSOLE_CMD_EFFECT_CHANGED, CONSOLE_CMD_EFFECT_DELETED, CONSOLE_CMD_VSEQ_CHANGED, CONSOLE_CMD_VSEQ_DELETED})
        EXPECT_EQ(table.SubCodeOwner(subCode)->Name(), "Submaster pages") << subCode;
}

// Strip 1 holding channel 1 at full, its fader dragged to 60 %: channel 1 goes out at 153.
TEST_F(StripsInConsole, AFaderDraggedToSixtyPercentSendsChannelOneAt153)
{
    dialog->SubPages().LoadStrip(0, LevelSlot("One", 1, 255));
    ASSERT_TRUE(WaitFor([&] { return std::string(Strip(0).View().name) == "One"; }));
    DragFader(0, 40);
    EXPECT_TRUE(WaitFor([&] { return Frame()[0] == 153; })) << int(Frame()[0]);
    EXPECT_EQ(View(0).level, 60);
}

// ">>" from the last page comes round to page 1, whose first slot strip 1 then holds.
TEST_F(StripsInConsole, TheNextPageButtonLoadsThePagesSlotIntoStripOne)
{
    MakePages(2, 2);
    dialog->LoadSubMasterPage(2);
    ASSERT_TRUE(WaitFor([&] { return std::string(View(0).name) == "P2"; }));
    Click(IDC_MAIN_PAGE_NEXT);
    EXPECT_TRUE(WaitFor([&] { return Show().setup.currentSubMasterPage == 1; }));
    EXPECT_TRUE(WaitFor([&] { return std::string(View(0).name) == "P1"; })) << View(0).name;
    EXPECT_TRUE(WaitFor([&] { return std::string(Strip(0).View().name) == "P1"; }));
    SubMasterSlot saved{};
    dialog->SubPages().Bank()->Strip(0).SaveSlot(saved);
    EXPECT_EQ(saved.levels[0], 255);
}

// A show closed leaves every strip empty with its default name, before the show's tables go.
TEST_F(StripsInConsole, AClosedShowLeavesTheStripsEmpty)
{
    dialog->SubPages().LoadStrip(0, LevelSlot("One", 1, 255));
    dialog->SubPages().LoadStrip(5, LevelSlot("Six", 6, 200));
    ASSERT_TRUE(WaitFor([&] { return std::string(View(5).name) == "Six"; }));
    dialog->CloseShow();
    for (int i = 0; i < SUBMASTER_STRIPS; ++i) {
        SCOPED_TRACE(i);
        const SubMasterStripView view = View(i);
        EXPECT_EQ(std::string(view.name), "Sub " + std::to_string(i + 1));
        SubMasterSlot saved{};
        dialog->SubPages().Bank()->Strip(i).SaveSlot(saved);
        EXPECT_EQ(std::count_if(std::begin(saved.levels), std::end(saved.levels), [](uint8_t l) { return l != 0; }), 0);
    }
    EXPECT_TRUE(WaitFor([&] { return std::string(Strip(5).View().name) == "Sub 6"; }));
}

// GO to a cue whose automatic action loads page 1's first slot into strip 1: the strip holds it
// and the page header says the cue changed the strips.
TEST_F(StripsInConsole, GoToACueWithAnAutomaticLoadFillsTheStrip)
{
    MakePages(1, 1);
    EXPECT_NE(std::string(View(0).name), "P1");
    console->Transport().PostCommand({TransportOp::Go, 0.0f, 0, 0});
    EXPECT_TRUE(WaitFor([&] { return std::string(View(0).name) == "P1"; })) << View(0).name;
    EXPECT_TRUE(WaitFor([&] { return std::string(Strip(0).View().name) == "P1"; }));
    EXPECT_TRUE(WaitFor([&] { return dialog->SubPages().PageState() == SUBPAGE_CUE_CHANGED; }));
}

// A fader move changes no show data: the show stays saved and SAVE keeps its normal frame. An
// edit of a strip's content (a clear, or levels taken out of its layer in the grid) marks the
// show modified, and SAVE shows it in its highlight frame.
TEST_F(StripsInConsole, AStripEditMarksTheShowModifiedAndAFaderMoveDoesNot)
{
    const int64_t normal = TheGridPaintTable().frameNormal;
    const int64_t highlighted = TheGridPaintTable().frameHighlighted;
    auto saveFrame = [&] { return dialog->Button(IDC_MAIN_SAVE)->FrameColour(); };
    // The show as just saved: flag cleared, the status line told.
    auto markSaved = [&] {
        Show().modified.store(0);
        dialog->SubPages().MarkPage(SUBPAGE_STORED);
        PostConsoleMessage(Show().notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED,
                           DATA_CHANGED_SAVED);
        return WaitFor([&] { return saveFrame() == normal; });
    };
    // Every notice posted so far has been taken: one posted now comes back after them.
    auto settle = [&] {
        bool back = false;
        wxTheApp->CallAfter([&] { back = true; });
        return WaitFor([&] { return back; });
    };

    // The show's changes are told to the status line, as in the console a show opened there.
    Show().notifyWindow.store(AsConsoleWindow(ui::HandleOf(dialog->Slot(SLOT_STATUS_LINE))));
    dialog->SubPages().LoadStrip(0, LevelSlot("One", 1, 255));
    dialog->SubPages().LoadStrip(1, LevelSlot("", 2, 200));
    ASSERT_TRUE(WaitFor([&] { return std::string(Strip(0).View().name) == "One"; }));
    ASSERT_TRUE(markSaved());

    DragFader(0, 40);
    ASSERT_TRUE(WaitFor([&] { return View(0).level == 60; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(Show().modified.load(), 0);
    EXPECT_EQ(saveFrame(), normal);

    struct Edit {
        const char* what;
        std::function<void()> run;
    };
    const Edit edits[] = {
        {"clear", [&] { dialog->SubPages().Bank()->Strip(0).ClearSlot(); }},
        {"levels taken out in the grid",
         [&] {
             {
                 TransportAccess access(console->Transport().Guard());
                 console->Live().subMasterLayers[1].source[1] = 0;
             }
             Panel()->RefreshStripLabels();
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        ASSERT_TRUE(markSaved());
        edit.run();
        EXPECT_TRUE(WaitFor([&] { return saveFrame() == highlighted; })) << saveFrame();
        EXPECT_EQ(Show().modified.load(), 1);
        EXPECT_EQ(dialog->SubPages().PageState(), SUBPAGE_EDITED);
    }
}

}  // namespace
