// The cue step editor in the running console: opened from the cue list's Seq and A cells at the
// clicked row's anchor, its Main page's edits written into the step's cues and device cues on
// OK / Apply, refused times flashed, Escape's Error page, Cancel, a reopening, and the panel's end
// when the cue list changes under it; the writes go in between ticks while fades run.
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/DeviceRecords.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/CueView.h"
#include "console/screen/DialogLook.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/showfile/CuePagePrimitives.h"
#include "console/views/cuestepeditor/testsupport/CueStepEditorParts.h"
#include "console/views/cuestepeditor/CueStepEditorModule.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace facepack;
using ui::testing::PumpUntil;
using Clock = std::chrono::steady_clock;

bool Xdo(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string At(const wxPoint& p)
{
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

wxPoint CentreOnScreen(wxWindow* window)
{
    return window->ClientToScreen(wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2));
}

bool ConsoleKeysOn()
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    return app != nullptr && app->ConsoleKeysEnabled();
}

std::vector<uint8_t> Bytes(const void* data, std::size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

class CueStepEditorInConsole : public maindialog::test::MainDialogFixture {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        if (!ui::testing::ProgramOnPath("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        const PackCase pack = Pack();
        Start(pack.suffix, pack.sizeClass);
        if (dialog == nullptr)
            return;
        dialog->FinishShowOpening();
    }
    // Cues 1, 2, 3 of 3.0 s; cue 1 with channels 1-4 at 100, cue 2 with them at 255; device cues
    // 1, 2, 3 beside them.
    void AddCues() override
    {
        for (int i = 1; i <= 3; ++i) {
            CueRecord* cue = console->AddCue(float(i), 30);
            ASSERT_NE(cue, nullptr);
            for (int c = 0; c < 4; ++c)
                cue->levels[c] = i == 1 ? 100 : 255;
        }
        ShowObject& show = Show();
        DeviceCueRecord* devices = show.deviceCues.load();
        ASSERT_NE(devices, nullptr);
        for (int i = 1; i <= 3; ++i) {
            std::memset(&devices[i], 0, sizeof devices[i]);
            devices[i].number = float(i);
            devices[i].inTime = devices[i].outTime = 30;
            devices[i].link = 0.0f;
        }
        show.deviceCueCount.store(4);
    }
    virtual PackCase Pack() const { return kPackCases[1]; }

    CXCueViewParamSheet* Panel() const { return dialog->CueStepEditor().Panel(); }
    CueRecord& Cue(int index) { return Show().cues.load()[index]; }
    DeviceCueRecord& DeviceCue(int index) { return Show().deviceCues.load()[index]; }
    CXPOPUPEditTextCtrl* Field(int id) const { return Panel()->MainPage()->Field(id); }

    // The panel as the cue list's double click on the cue's cell opens it.
    bool OpenByDoubleClick(int cueIndex, int column)
    {
        CQZNXCueView* list = dialog->CueList().List();
        if (list == nullptr)
            return false;
        int row = -1;
        for (int r = 0; r < CUE_ROWS; ++r)
            if (console->Transport().Views().cueRows[r].load() == cueIndex)
                row = r;
        if (row < 0)
            return false;
        const CellRect cell = list->Cell(row, column);
        const wxPoint at = list->ClientToScreen(wxPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
        if (!Xdo("xdotool mousemove " + At(at)))
            return false;
        PumpUntil([&] { return wxGetMousePosition() == at; }, 2000);
        ui::PumpEvents(20);
        return Xdo("xdotool click --repeat 2 --delay 60 1") &&
               PumpUntil([&] { return Panel() != nullptr && Panel()->IsShownOnScreen(); });
    }
    // The panel on cue index as 4224 (or 4225) opens it, without the pointer.
    CXCueViewParamSheet* OpenOn(int cueIndex, uint64_t subCode = CONSOLE_CMD_CUE_SHEET)
    {
        console->Transport().Views().clickedCueIndex.store(cueIndex);
        dialog->OnConsoleCommand(subCode, 0);
        PumpUntil([&] { return Panel() != nullptr && Panel()->IsShownOnScreen(); }, 3000);
        return Panel();
    }
    bool FocusPanel()
    {
        // No window manager runs on the test display: the keyboard focus is given to the panel.
        Xdo("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(Panel())));
        ui::PumpEvents(20);
        return true;
    }
    // Types text into a field of the Main page, replacing what it shows.
    bool Type(int id, const std::string& text)
    {
        if (!FocusPanel())
            return false;
        CXPOPUPEditTextCtrl* field = Field(id);
        field->SetFocus();
        if (!PumpUntil([&] { return wxWindow::FindFocus() == field; }, 3000)) {
            ADD_FAILURE() << "the field did not take the focus";
            return false;
        }
        field->SelectAll();
        wxUIActionSimulator sim;
        if (text.empty())
            sim.Char(WXK_DELETE);
        else
            sim.Text(text.c_str());
        const bool typed = PumpUntil([&] { return field->GetValue().utf8_string() == text; }, 5000);
        EXPECT_TRUE(typed) << "the field shows \"" << field->GetValue().utf8_string() << "\"";
        return typed;
    }
    // A click at the control's centre, once the pointer is there (and past the double-click
    // interval of an earlier click).
    bool Press(wxWindow* control)
    {
        if (control == nullptr)
            return false;
        const wxPoint at = CentreOnScreen(control);
        if (!Xdo("xdotool mousemove " + At(at)))
            return false;
        PumpUntil([&] { return wxGetMousePosition() == at; }, 2000);
        ui::PumpEvents(300);
        return Xdo("xdotool click 1");
    }
    bool Key(const char* key) { return Xdo(std::string("xdotool key ") + key); }
    bool PanelGone()
    {
        return PumpUntil([&] { return Panel() == nullptr; });
    }
};

class CueStepEditorInEachSize : public CueStepEditorInConsole, public ::testing::WithParamInterface<PackCase> {
protected:
    PackCase Pack() const override { return GetParam(); }
};

bool SameColour(const wxImage& shot, const wxPoint& p, const wxColour& colour)
{
    return p.x >= 0 && p.y >= 0 && p.x < shot.GetWidth() && p.y < shot.GetHeight() &&
           wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y)) == colour;
}

TEST_P(CueStepEditorInEachSize, SeqOpensTheStepAtTheAnchorAndEscapeLeavesTheErrorPageInItsPlace)
{
    if (!wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(dialog->GetScreenRect())) {
        ASSERT_EQ(screentest::OwnScreen(), nullptr) << "the page of this class is larger than its own screen";
        screentest::RunThisTestOnItsOwnScreen(GetParam().suffix);
        return;
    }
    Cue(1).defaultOutTime = 25;
    Cue(1).defaultOutDelay = 4;
    ASSERT_TRUE(OpenByDoubleClick(2, CUE_COL_SEQ));
    CXCueViewParamSheet* panel = Panel();
    EXPECT_EQ(panel->GetTitle(), "Sequence/Cue Step Editor  [ CUE 2.0 ]  -  Main");
    EXPECT_EQ(panel->GetPosition(), dialog->CueList().List()->AnchorRect().GetTopLeft());
    EXPECT_EQ(panel->ShownPage(), CXCueViewParamSheet::PAGE_MAIN);
    // The out values shown are the cue's before it.
    EXPECT_EQ(Field(IDC_STEP_OUT_TIME)->GetIntValue(), 25);
    EXPECT_EQ(Field(IDC_STEP_OUT_DELAY)->GetIntValue(), 4);
    EXPECT_EQ(Field(IDC_STEP_IN_TIME)->GetIntValue(), 30);
    EXPECT_EQ(IsAnyEditorOpen(dialog), 1);
    EXPECT_FALSE(ConsoleKeysOn());
    // The page sits on the placeholder.
    EXPECT_EQ(panel->MainPage()->GetPosition(), panel->Control(IDC_STEP_PAGE_PLACE)->GetPosition());

    // Escape in the Main page, then Midi, then Main: the Error page in its place, the title Main's.
    ASSERT_TRUE(FocusPanel());
    Field(IDC_STEP_IN_TIME)->SetFocus();
    ui::PumpEvents(20);
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(PumpUntil([&] { return panel->MainPage()->unavailable == 1; }));
    EXPECT_EQ(Panel(), panel) << "Escape in a page keeps the panel";
    ASSERT_TRUE(Press(panel->Control(IDC_STEP_SHOW_MIDI)));
    ASSERT_TRUE(PumpUntil([&] { return panel->GetTitle().EndsWith("-  Midi"); }));
    ASSERT_TRUE(Press(panel->Control(IDC_STEP_SHOW_MAIN)));
    ASSERT_TRUE(PumpUntil([&] { return panel->ShownPage() == CXCueViewParamSheet::PAGE_ERROR; }))
        << panel->ShownPage() << " " << panel->GetTitle().utf8_string();
    EXPECT_EQ(panel->GetTitle(), "Sequence/Cue Step Editor  [ CUE 2.0 ]  -  Main");
    // The shown page's button again changes nothing.
    ASSERT_TRUE(Press(panel->Control(IDC_STEP_SHOW_MAIN)));
    ui::PumpEvents(100);
    EXPECT_EQ(panel->ShownPage(), CXCueViewParamSheet::PAGE_ERROR);
    EXPECT_EQ(panel->GetTitle(), "Sequence/Cue Step Editor  [ CUE 2.0 ]  -  Main");

    if (ui::testing::ProgramOnPath("import")) {
        panel->Raise();
        panel->Refresh();
        panel->Update();
        ui::PumpEvents(50);
        const wxImage shot = ui::testing::GrabScreen("cue-step-" + std::string(GetParam().suffix) + ".png");
        ASSERT_TRUE(shot.IsOk());
        // The frame of palette entry 0 inside the client area, at its second pixel from each edge
        // (the pages and buttons sit from two dialog units on, which is three pixels in LO).
        const wxPoint client = panel->ClientToScreen(wxPoint(0, 0));
        const wxSize size = panel->GetClientSize();
        const uint32_t bgr = FramePalette[0];
        const wxColour frame(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
        for (const wxPoint& p : {client + wxPoint(1, size.y / 2), client + wxPoint(size.x / 2, 1),
                                 client + wxPoint(size.x - 2, size.y / 3), client + wxPoint(size.x / 3, size.y - 2)})
            EXPECT_TRUE(SameColour(shot, p, frame)) << p.x << "," << p.y;
        // The error text in A0 00 00 inside its static's rectangle.
        wxWindow* text = panel->PageWindow(CXCueViewParamSheet::PAGE_ERROR)->Control(IDC_STEP_ERROR_TEXT);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetLabel(), "Erreur - Fonction indisponible");
        const wxRect r = text->GetScreenRect();
        int red = 0;
        for (int y = r.GetTop(); y <= r.GetBottom(); ++y)
            for (int x = r.GetLeft(); x <= r.GetRight(); ++x)
                red += SameColour(shot, wxPoint(x, y), wxColour(0xA0, 0, 0));
        EXPECT_GT(red, 10) << "no text in A0 00 00 in " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }

    // Escape on the panel itself (its radio buttons) cancels it: keys back, nothing written.
    const std::vector<uint8_t> before = Bytes(&Cue(2), sizeof(CueRecord));
    ASSERT_TRUE(FocusPanel());
    panel->Control(IDC_STEP_SHOW_MAIN)->SetFocus();
    ui::PumpEvents(20);
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(PanelGone());
    EXPECT_TRUE(PumpUntil([] { return ConsoleKeysOn(); }));
    EXPECT_EQ(Bytes(&Cue(2), sizeof(CueRecord)), before);
    EXPECT_EQ(IsAnyEditorOpen(dialog), 0);
}

INSTANTIATE_TEST_SUITE_P(EachPack, CueStepEditorInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

TEST_F(CueStepEditorInConsole, TheActionsCellOpensThePageOfTheCuesActions)
{
    Cue(2).midiMessageCount = 1;
    Cue(2).netMessageCount = 1;
    ASSERT_TRUE(OpenByDoubleClick(2, CUE_COL_ACTIONS));
    EXPECT_EQ(Panel()->GetTitle(), "Sequence/Cue Step Editor  [ CUE 2.0 ]  -  Midi");
    EXPECT_EQ(Panel()->ShownPage(), CXCueViewParamSheet::PAGE_MIDI);
    // The error command puts the Error page up under its own title.
    ui::SendUiMessage(ui::HandleOf(Panel()), WM_CONSOLE_COMMAND, CONSOLE_CMD_STEP_EDITOR_ERROR, 0);
    EXPECT_EQ(Panel()->ShownPage(), CXCueViewParamSheet::PAGE_ERROR);
    EXPECT_EQ(Panel()->GetTitle(), "Sequence/Cue Step Editor  -  Error");
}

TEST_F(CueStepEditorInConsole, OKWritesTheStepIntoTheCuesAndTheDeviceCues)
{
    DeviceCue(2).link = 3.0f;
    ASSERT_NE(OpenOn(2), nullptr);
    ASSERT_TRUE(Type(IDC_STEP_IN_TIME, "4"));
    ASSERT_TRUE(Type(IDC_STEP_OUT_TIME, "2"));
    ASSERT_TRUE(Type(IDC_STEP_LINK, "V"));
    ASSERT_TRUE(Type(IDC_STEP_TEXT, "Scene"));
    ASSERT_TRUE(Press(Panel()->Control(ui::IDOK)));
    ASSERT_TRUE(PanelGone());
    EXPECT_EQ(Cue(2).defaultInTime, 40);
    EXPECT_EQ(DeviceCue(2).inTime, 40);
    EXPECT_EQ(Cue(1).defaultOutTime, 20);
    EXPECT_EQ(DeviceCue(1).outTime, 20);
    EXPECT_EQ(Cue(2).defaultOutTime, 30) << "the step's out time is the cue's before it";
    EXPECT_EQ(Cue(1).defaultInTime, 30);
    EXPECT_EQ(Cue(3).defaultInTime, 30);
    EXPECT_FLOAT_EQ(Cue(2).link, 400000.0f);
    EXPECT_FLOAT_EQ(DeviceCue(2).link, 3.0f) << "a device cue keeps its link for a V";
    EXPECT_STREQ(Cue(2).text, "Scene");
    EXPECT_STREQ(DeviceCue(2).name, "Scene");
    EXPECT_EQ(Show().modified.load(), 1);
    EXPECT_TRUE(PumpUntil([] { return ConsoleKeysOn(); }));
    // The cue list shows the new in time at rest: no tick comes to draw it again.
    EXPECT_TRUE(PumpUntil([&] {
        const CQZNXCueView* list = dialog->CueList().List();
        for (int r = 0; list != nullptr && r < CUE_ROWS; ++r)
            if (console->Transport().Views().cueRows[r].load() == 2)
                return std::string(list->ShownPicture().rows[r].in) == "  4.0";
        return false;
    })) <<
        [&] {
            std::string rows;
            if (const CQZNXCueView* list = dialog->CueList().List())
                for (int r = 0; r < CUE_ROWS; ++r)
                    rows += std::to_string(console->Transport().Views().cueRows[r].load()) + ":'" +
                            list->ShownPicture().rows[r].in + "' ";
            return rows;
        }();

    // Clear All, OK: no link and no text in the cue and its device cue.
    ASSERT_NE(OpenOn(2), nullptr);
    ASSERT_TRUE(FocusPanel());
    ASSERT_TRUE(Press(Panel()->MainPage()->Control(IDC_STEP_CLEAR_ALL)));
    ASSERT_TRUE(PumpUntil([&] { return Field(IDC_STEP_TEXT)->GetValue().empty(); }));
    EXPECT_EQ(Field(IDC_STEP_IN_TIME)->GetIntValue(), 0);
    // Enter in the page applies the panel.
    Field(IDC_STEP_IN_TIME)->SetFocus();
    ui::PumpEvents(20);
    ASSERT_TRUE(Key("Return"));
    ASSERT_TRUE(PanelGone());
    EXPECT_FLOAT_EQ(Cue(2).link, 0.0f);
    EXPECT_EQ(Cue(2).text[0], 0);
    EXPECT_EQ(DeviceCue(2).name[0], 0);
    EXPECT_FLOAT_EQ(DeviceCue(2).link, 0.0f);
    EXPECT_EQ(Cue(2).defaultInTime, 0);
    EXPECT_EQ(Cue(1).defaultOutTime, 0);
}

TEST_F(CueStepEditorInConsole, ARefusedTimeFlashesAndNothingIsWritten)
{
    ASSERT_NE(OpenOn(2), nullptr);
    const std::vector<uint8_t> cue1 = Bytes(&Cue(1), sizeof(CueRecord));
    const std::vector<uint8_t> cue2 = Bytes(&Cue(2), sizeof(CueRecord));
    ASSERT_TRUE(Type(IDC_STEP_WAIT, "5"));
    ASSERT_TRUE(Type(IDC_STEP_IN_TIME, "75"));
    ASSERT_TRUE(Press(Panel()->Control(ui::IDOK)));
    // The field flashes and takes the focus; the panel stays with its edits.
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == Field(IDC_STEP_IN_TIME); }));
    ui::PumpEvents(500);
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Field(IDC_STEP_WAIT)->GetValue(), "5");
    EXPECT_EQ(Bytes(&Cue(1), sizeof(CueRecord)), cue1);
    EXPECT_EQ(Bytes(&Cue(2), sizeof(CueRecord)), cue2);
}

TEST_F(CueStepEditorInConsole, AReopeningDropsTheOpenPanelsEdits)
{
    CXCueViewParamSheet* first = OpenOn(2);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Type(IDC_STEP_IN_TIME, "9"));
    const ui::WindowHandle firstHandle = ui::HandleOf(first);
    dialog->PostConsoleCommand(CONSOLE_CMD_CUE_SHEET, 0);
    ASSERT_TRUE(PumpUntil([&] { return ui::WindowFromHandle(firstHandle) == nullptr && Panel() != nullptr; }));
    EXPECT_EQ(Field(IDC_STEP_IN_TIME)->GetIntValue(), 30);
    EXPECT_EQ(Cue(2).defaultInTime, 30);
}

TEST_F(CueStepEditorInConsole, NothingOpensDuringAFadeOrOnCueZero)
{
    console->Transport().Views().clickedCueIndex.store(0);
    dialog->OnConsoleCommand(CONSOLE_CMD_CUE_SHEET, 0);
    console->Transport().Views().clickedCueIndex.store(4);
    dialog->OnConsoleCommand(CONSOLE_CMD_CUE_SHEET_ACTIONS, 0);
    ui::PumpEvents(100);
    EXPECT_EQ(Panel(), nullptr);
    // A long fade: the transport is not idle while it runs.
    Cue(1).defaultInTime = 600;
    console->Transport().PostCommand({TransportOp::Go, 0.0f, 0, 0});
    ASSERT_TRUE(PumpUntil([&] { return State() != 0; }));
    console->Transport().Views().clickedCueIndex.store(2);
    dialog->OnConsoleCommand(CONSOLE_CMD_CUE_SHEET, 0);
    ui::PumpEvents(100);
    EXPECT_EQ(Panel(), nullptr);
}

// The panel holds its cue by index: a cue recorded before it moves it, and OK would write another.
TEST_F(CueStepEditorInConsole, ACueRecordedWhileItIsOpenCancelsThePanel)
{
    ASSERT_NE(OpenOn(3), nullptr);
    ASSERT_TRUE(Type(IDC_STEP_IN_TIME, "5"));
    CueRecord inserted{};
    inserted.number = 1.5f;
    {
        TransportAccess access(console->Transport().Guard());
        ASSERT_GE(InsertCue(Show(), inserted), 0);
    }
    ASSERT_TRUE(PanelGone());
    EXPECT_TRUE(PumpUntil([] { return ConsoleKeysOn(); }));
    for (int i = 1; i < Show().cueCount.load(); ++i)
        EXPECT_NE(Cue(i).defaultInTime, 50) << i;
}

// GO right after OK fades with the new times from its first tick on: whether the GO is taken before
// the panel's closing message reaches the console (a key handled at once) or after it (a posted
// command).
TEST_F(CueStepEditorInConsole, GoRightAfterOKFadesWithTheNewTimesFromTheNextTick)
{
    struct Case {
        const char* name;
        bool posted;
    };
    for (const Case& c : {Case{"taken at once", false}, Case{"posted", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(State(), 0);
        // The console rests before cue 1: GO fades to it from cue 0.
        ASSERT_NE(OpenOn(1), nullptr);
        ASSERT_TRUE(Type(IDC_STEP_IN_TIME, c.posted ? "6" : "5"));
        ASSERT_TRUE(Type(IDC_STEP_OUT_TIME, "1"));
        const int32_t ticks = c.posted ? 60 : 50;
        Panel()->Apply();
        if (c.posted)
            console->Transport().PostCommand({TransportOp::Go, 0.0f, 0, 0});
        else
            console->Transport().Go();
        LiveOutputState& live = console->Live();
        ASSERT_TRUE(PumpUntil([&] { return (State() & TRANSPORT_GO) != 0 && live.fadeTick.load() > 0; }));
        // The fade's length is the longest of cue 1's new in time and cue 0's new out time; the
        // old times gave 30.
        EXPECT_EQ(live.fadeLength.load(), ticks);
        ASSERT_TRUE(PanelGone());
        // Back before cue 1 at rest for the next case.
        ASSERT_TRUE(PumpUntil([&] { return State() == 0; }, 60000));
        console->Transport().PostCommand({TransportOp::Back, 0.0f, 0, 0});
        ASSERT_TRUE(PumpUntil([&] { return State() != 0; }));
        ASSERT_TRUE(PumpUntil([&] { return State() == 0; }, 60000));
    }
}

// OK / Apply's writes while GO and Back fades run: each between two ticks (the thread check runs
// this under the sanitizer).
TEST_F(CueStepEditorInConsole, CommitsDuringFadesGoInBetweenTicks)
{
    ASSERT_NE(OpenOn(2), nullptr);
    for (int id : {IDC_STEP_IN_TIME, IDC_STEP_OUT_TIME})
        Field(id)->SetValue(int32_t(5));
    for (int i = 0; i < 500; ++i) {
        if (i % 25 == 0)
            console->Transport().PostCommand({i % 50 == 0 ? TransportOp::Go : TransportOp::Back, 0.0f, 0, 0});
        Field(IDC_STEP_WAIT)->SetValue(int32_t(i % 100));
        ASSERT_EQ(Panel()->MainPage()->Commit(), 1) << i;
        if (i % 10 == 0)
            ui::PumpEvents(5);
    }
    EXPECT_EQ(Cue(2).wait, 99);
    EXPECT_EQ(Cue(1).defaultOutTime, 5);
}

}  // namespace
