// The ChannelsTime page alone on a host window of the test's own, in every size class, driven by
// the mouse and the keyboard: groups made from the live selection, the refusals in the page's
// order, the device check on a field's focus, a group chosen in the list, Escape; and its commands
// beside GO and BACK fades in the running tick.
#include "console/views/cuestepeditor/CueSheetChanTimePage.h"

#include "console/context/ConsoleContext.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/DialogLook.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/showfile/TimeGroupOps.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "platform/Timer.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;

std::vector<std::string> g_boxes;
int RecordWarnBox(const char* text)
{
    g_boxes.push_back(text);
    return 1;
}

std::string Text(TimeGroupRefusal refusal)
{
    return TimeGroupWarningText(refusal);
}

// The panel as the page sees it: the show, the guard, the console's boxes, and a grid selection
// kept in the live flags the way the main dialog's grid keeps it.
struct TestPanel : wxFrame {
    TestPanel() : wxFrame(nullptr, wxID_ANY, "ChannelsTime") {}
};

class ChanTimePage : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        g_boxes.clear();
        ASSERT_EQ(InitLiveOutputState(*live), 1);
        // Cues 0, 1, 2: channels 1-4 rise from cue 1 to cue 2, channel 5 falls, channel 6 stays;
        // channel 9 drives a device.
        show->cueCount.store(3);
        for (int i = 0; i < 3; ++i)
            Cue(i).number = float(i);
        for (int c = 0; c < 4; ++c) {
            Cue(1).levels[c] = 100;
            Cue(2).levels[c] = 255;
            // Out values a group of rising channels must clear.
            Cue(1).outTimes[c] = 77;
            Cue(1).outDelays[c] = 33;
        }
        Cue(1).levels[4] = 200;
        Cue(2).levels[4] = 50;
        Cue(1).levels[5] = Cue(2).levels[5] = 80;
        Cue(1).levels[8] = 10;
        Cue(2).levels[8] = 90;
        live->channelFlags[8].fetch_or(CHF_DEVICE);
        context.live = live.get();
        context.boxes.warnBox = RecordWarnBox;
        context.ChannelSelection.selectChannelsFromMask = [this](const uint8_t* mask) {
            ++selections;
            for (int c = 0; c < CONSOLE_CHANNELS; ++c)
                if (mask[c] != 0)
                    live->channelFlags[c].fetch_or(CHF_SELECTED);
                else
                    live->channelFlags[c].fetch_and(~CHF_SELECTED);
        };
        context.ChannelSelection.reloadCurrentCueLevels = [this] { ++reloads; };
        host = new TestPanel();
        host->SetClientSize(820, 150);
        screentest::MoveToBottomRightCorner(*host, GetParam().sizeClass);
        host->Show();
    }
    void TearDown() override
    {
        if (host)
            host->Destroy();
        ui::PumpEvents(20);
        PackDialogTest::TearDown();
    }

    CueRecord& Cue(int i) { return show->cues.load()[i]; }

    CXCueViewParamSheetPageChanTime* MakePage(int cue = 2)
    {
        page = new CXCueViewParamSheetPageChanTime();
        page->cueIndex = cue;
        page->context = &context;
        page->env.show = show.get();
        page->env.guard = &guard;
        page->env.applyHost = [this] { ++applied; };
        page->env.cancelHost = [this] { ++cancelled; };
        if (!page->CreateFromTemplate(host, pack, IDD_STEP_PAGE2, wxPoint(4, 4))) {
            ADD_FAILURE() << "the page was not made";
            return nullptr;
        }
        page->Show();
        ui::testing::PumpUntil([&] { return page->IsShownOnScreen(); });
        std::system(
            ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(host)) + " 2>/dev/null").c_str());
        ui::PumpEvents(30);
        return page;
    }

    void Select(std::initializer_list<int> channels)
    {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            live->channelFlags[c].fetch_and(~CHF_SELECTED);
        for (int ch : channels)
            live->channelFlags[ch - 1].fetch_or(CHF_SELECTED);
    }
    std::vector<int> Selected() const
    {
        std::vector<int> channels;
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            if ((live->channelFlags[c].load() & CHF_SELECTED) != 0)
                channels.push_back(c + 1);
        return channels;
    }

    static void ClickAt(wxWindow* window, wxPoint client)
    {
        wxUIActionSimulator input;
        input.MouseMove(window->ClientToScreen(client));
        ui::PumpEvents(20);
        input.MouseClick();
        ui::PumpEvents(20);
    }
    void Click(int id)
    {
        wxWindow* control = page->Control(id);
        ClickAt(control, wxPoint(control->GetClientSize().x / 2, control->GetClientSize().y / 2));
    }
    void ClickRow(int row)
    {
        CListBoxExtend* list = page->GroupList();
        const wxRect rect = list->GetItemRect(size_t(row));
        ClickAt(list, wxPoint(rect.x + 10, rect.y + rect.height / 2));
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return list->GetSelection() == row; }, 3000));
    }
    // The field clicked, its text replaced by text typed on the keyboard.
    void Type(int id, const std::string& text)
    {
        CXPOPUPEditTextCtrl* field = page->Field(id);
        Click(id);
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return wxWindow::FindFocus() == field; }, 3000));
        field->SelectAll();
        std::system(("xdotool type --delay 30 '" + text + "'").c_str());
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return field->GetValue().utf8_string() == text; }, 3000))
            << field->GetValue().utf8_string();
    }
    std::string Label(int id) const { return page->Control(id)->GetLabel().utf8_string(); }
    std::vector<std::string> ListNames() const
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < page->GroupList()->Count(); ++i)
            names.push_back(page->GroupList()->ItemText(i).utf8_string());
        return names;
    }

    std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::atomic<int32_t> quit{0};
    ConsoleContext context{quit};
    PlaybackGuard guard;
    TestPanel* host = nullptr;
    CXCueViewParamSheetPageChanTime* page = nullptr;
    int selections = 0;
    int reloads = 0;
    int applied = 0;
    int cancelled = 0;
};

// Channels 1-4, "A", Tin 5, Add: the cue's in times, the previous cue's out values cleared, the
// group listed and chosen; the page at its template's pixels, its ground and list on screen.
TEST_P(ChanTimePage, AddsAGroupOfRisingChannelsTypedAndClicked)
{
    ASSERT_NE(MakePage(), nullptr);
    // Opening empties the grid's selection.
    EXPECT_GE(selections, 1);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Label(IDC_CHANTIME_TIME_LABEL), "Time : ");
    Select({1, 2, 3, 4});
    Type(IDC_CHANTIME_NAME, "A");
    Type(IDC_CHANTIME_TIME, "5");
    // The focus analysed the selection: rising channels.
    EXPECT_EQ(page->Direction(), TIME_GROUP_IN);
    EXPECT_EQ(Label(IDC_CHANTIME_TIME_LABEL), "Tin : ");
    Click(IDC_CHANTIME_ADD);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Cue(2).timeGroupCount == 1; }, 3000));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_STREQ(Cue(2).timeGroups[0].name, "A");
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Cue(2).inTimes[c], 50) << c;
        EXPECT_EQ(Cue(2).inDelays[c], 0) << c;
        EXPECT_EQ(Cue(2).timeGroupOf[c], 1) << c;
        EXPECT_EQ(Cue(1).outTimes[c], 0) << c;
        EXPECT_EQ(Cue(1).outDelays[c], 0) << c;
    }
    EXPECT_EQ(Cue(2).inTimes[4], 0);
    EXPECT_EQ(show->modified.load(), 1);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(ListNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(page->GroupList()->GetSelection(), 0);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(page->Field(IDC_CHANTIME_TIME)->GetIntValue(), 50);

    // Every control at its template's place, in this class's dialog units.
    const struct {
        int id, x, y, cx, cy;
    } places[] = {{IDC_CHANTIME_NAME, 12, 12, 102, 12},   {IDC_CHANTIME_TIME, 38, 28, 24, 12},
                  {IDC_CHANTIME_DELAY, 90, 28, 24, 12},   {IDC_CHANTIME_ADD, 146, 2, 30, 12},
                  {IDC_CHANTIME_MODIFY, 146, 14, 30, 12}, {IDC_CHANTIME_DELETE, 146, 26, 30, 12},
                  {IDC_CHANTIME_LIST, 178, 2, 144, 38}};
    const ui::DialogTemplate& tmpl = *page->Template();
    for (const auto& p : places) {
        const ui::ControlTemplate* made = nullptr;
        for (int i = 0; i < tmpl.controlCount; ++i)
            if (tmpl.controls[i].id == p.id)
                made = &tmpl.controls[i];
        ASSERT_NE(made, nullptr) << p.id;
        // The small class's Modify button is a unit lower, so that its rounded pixels stay off Delete.
        const int cy = p.id == IDC_CHANTIME_MODIFY && GetParam().sizeClass == 0 ? 11 : p.cy;
        EXPECT_EQ((std::array<int, 4>{made->x, made->y, made->cx, made->cy}), (std::array<int, 4>{p.x, p.y, p.cx, cy}))
            << p.id;
        EXPECT_EQ(page->Control(p.id)->GetRect(), ui::TemplateRectToPixels(page->Units(), p.x, p.y, p.cx, cy)) << p.id;
    }
    const wxRect list = ui::TemplateRectToPixels(page->Units(), 178, 2, 144, 38);
    const wxRect row = page->GroupList()->GetItemRect(0);
    // The page's ground between the fields and the buttons, and the list's own ground below its row.
    ui::CtlColors ground;
    ASSERT_TRUE(DefaultDialogCtlColor(ground, ui::CTLCOLOR_DLG));
    const wxPoint groundAt = page->ClientToScreen(wxPoint(page->Units().ToPixelsX(130), page->Units().ToPixelsY(20)));
    const wxPoint listAt = page->ClientToScreen(list.GetPosition() + wxPoint(list.width / 2, row.GetBottom() + 8));
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brv-chantime-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                 .string();
    wxColour seenGround, seenList;
    ui::testing::PumpUntil([&] {
        const wxImage shot = ui::testing::GrabScreen(file);
        if (!shot.IsOk())
            return false;
        seenGround = wxColour(shot.GetRed(groundAt.x, groundAt.y), shot.GetGreen(groundAt.x, groundAt.y),
                              shot.GetBlue(groundAt.x, groundAt.y));
        seenList = wxColour(shot.GetRed(listAt.x, listAt.y), shot.GetGreen(listAt.x, listAt.y),
                            shot.GetBlue(listAt.x, listAt.y));
        return seenGround == ground.back && seenList == window;
    });
    EXPECT_EQ(seenGround.GetAsString(wxC2S_HTML_SYNTAX), ground.back.GetAsString(wxC2S_HTML_SYNTAX));
    EXPECT_EQ(seenList.GetAsString(wxC2S_HTML_SYNTAX), window.GetAsString(wxC2S_HTML_SYNTAX));
}

// The refusals of Add, each with its box (or its flash) and the show left as it was.
TEST_P(ChanTimePage, RefusalsComeInThePagesOrderAndChangeNothing)
{
    ASSERT_NE(MakePage(), nullptr);
    Select({1, 2, 3, 4});
    Type(IDC_CHANTIME_NAME, "A");
    Type(IDC_CHANTIME_TIME, "5");
    Click(IDC_CHANTIME_ADD);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Cue(2).timeGroupCount == 1; }, 3000));
    const struct {
        std::initializer_list<int> channels;
        const char* name;
        const char* time;
        const char* delay;
        std::string box;  // empty: no box
        int focusAfter;   // the field a flash leaves the focus in, 0 for none
    } cases[] = {
        {{1, 5}, "B", "5", "0", Text(TIME_GROUP_BAD_SELECTION), 0},
        {{6}, "B", "5", "0", Text(TIME_GROUP_BAD_SELECTION), 0},
        {{5}, "A", "5", "0", Text(TIME_GROUP_NAME_USED), 0},
        {{1}, "C", "5", "0", Text(TIME_GROUP_CHANNEL_TAKEN), 0},
        {{5}, "C", "0", "0", "", IDC_CHANTIME_TIME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->GroupList()->SetSelection(wxNOT_FOUND);
        Select(c.channels);
        Type(IDC_CHANTIME_NAME, c.name);
        Type(IDC_CHANTIME_TIME, c.time);
        Type(IDC_CHANTIME_DELAY, c.delay);
        g_boxes.clear();
        const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&Cue(1)), reinterpret_cast<uint8_t*>(&Cue(3)));
        Click(IDC_CHANTIME_ADD);
        if (c.box.empty())
            EXPECT_TRUE(g_boxes.empty());
        else
            EXPECT_EQ(g_boxes, std::vector<std::string>{c.box});
        if (c.focusAfter != 0)
            EXPECT_TRUE(ui::testing::PumpUntil([&] { return wxWindow::FindFocus() == page->Field(c.focusAfter); }));
        const std::vector<uint8_t> after(reinterpret_cast<uint8_t*>(&Cue(1)), reinterpret_cast<uint8_t*>(&Cue(3)));
        EXPECT_TRUE(before == after);
    }
    EXPECT_EQ(reloads, 1);
    // A name that differs only in case is another name.
    Select({5});
    Type(IDC_CHANTIME_NAME, "a");
    Type(IDC_CHANTIME_TIME, "2");
    g_boxes.clear();
    Click(IDC_CHANTIME_ADD);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Cue(2).timeGroupCount == 2; }, 3000));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(Cue(1).outTimes[4], 20);
    EXPECT_EQ(Cue(2).inTimes[4], 0);
    EXPECT_EQ(Label(IDC_CHANTIME_TIME_LABEL), "Tout : ");
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "a"}));
}

// With the device's channel selected a field's focus shows no box, however often it comes back;
// Add reports the device once, then the selection.
TEST_P(ChanTimePage, DeviceSelectionWarnsFromAddNeverFromAFocus)
{
    ASSERT_NE(MakePage(), nullptr);
    Select({9});
    for (int id : {IDC_CHANTIME_TIME, IDC_CHANTIME_NAME, IDC_CHANTIME_TIME, IDC_CHANTIME_DELAY}) {
        Click(id);
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return wxWindow::FindFocus() == page->Field(id); }, 3000));
    }
    ui::PumpEvents(50);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(page->Direction(), TIME_GROUP_MIXED);
    Type(IDC_CHANTIME_NAME, "D");
    Type(IDC_CHANTIME_TIME, "5");
    Click(IDC_CHANTIME_ADD);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{Text(TIME_GROUP_DEVICE_SELECTED), Text(TIME_GROUP_BAD_SELECTION)}));
    EXPECT_EQ(Cue(2).timeGroupCount, 0);
}

// A group chosen in the list selects its channels and shows its values; Modify with fewer channels
// clears the leavers; Delete of the first of three renumbers the rest; Escape cancels the panel.
TEST_P(ChanTimePage, ListChoiceModifyDeleteAndEscape)
{
    uint8_t mask[CONSOLE_CHANNELS]{};
    const auto group = [](const char* name, uint16_t in, uint16_t out) {
        TimeGroup g{};
        std::strcpy(g.name, name);
        g.inTime = in;
        g.outTime = out;
        return g;
    };
    std::memset(mask, 1, 4);
    ASSERT_EQ(AddTimeGroup(*show, 2, 1, group("A", 50, 0), mask), 1);
    std::memset(mask, 0, sizeof mask);
    mask[4] = 1;
    ASSERT_EQ(AddTimeGroup(*show, 2, 1, group("B", 0, 30), mask), 1);
    ASSERT_NE(MakePage(), nullptr);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"A", "B"}));
    ClickRow(0);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Label(IDC_CHANTIME_TIME_LABEL), "Tin : ");
    EXPECT_EQ(Label(IDC_CHANTIME_DELAY_LABEL), "Din : ");
    EXPECT_EQ(page->Field(IDC_CHANTIME_NAME)->GetValue().utf8_string(), "A");
    EXPECT_EQ(page->Field(IDC_CHANTIME_TIME)->GetIntValue(), 50);

    // Modify: channels 1-2 only, in 3.
    Select({1, 2});
    Type(IDC_CHANTIME_TIME, "3");
    Click(IDC_CHANTIME_MODIFY);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Cue(2).inTimes[0] == 30; }, 3000));
    EXPECT_EQ(Cue(2).inTimes[2], 0);
    EXPECT_EQ(Cue(2).timeGroupOf[2], 0);
    EXPECT_EQ(page->GroupList()->GetSelection(), 0);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));

    // A third group, then the first deleted: "B", "C" numbered 1 and 2.
    page->GroupList()->SetSelection(wxNOT_FOUND);
    Select({3, 4});
    Type(IDC_CHANTIME_NAME, "C");
    Type(IDC_CHANTIME_TIME, "1");
    Click(IDC_CHANTIME_ADD);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Cue(2).timeGroupCount == 3; }, 3000));
    ClickRow(0);
    Click(IDC_CHANTIME_DELETE);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Cue(2).timeGroupCount == 2; }, 3000));
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(Cue(2).timeGroupOf[4], 1);
    EXPECT_EQ(Cue(2).timeGroupOf[2], 2);
    EXPECT_EQ(Cue(2).timeGroupOf[0], 0);
    EXPECT_EQ(Cue(2).inTimes[0], 0);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(page->GroupList()->GetSelection(), wxNOT_FOUND);
    // Modify and Delete without a list selection flash the list and change nothing.
    Click(IDC_CHANTIME_DELETE);
    EXPECT_EQ(Cue(2).timeGroupCount, 2);
    EXPECT_TRUE(g_boxes.empty());

    // Enter applies the panel; Escape makes the page unavailable and cancels it.
    Click(IDC_CHANTIME_NAME);
    wxUIActionSimulator().Char(WXK_RETURN);
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return applied == 1; }, 3000));
    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return cancelled == 1; }, 3000));
    EXPECT_EQ(page->unavailable, 1);
}

// The 129th group is refused with the list's flash and no box.
TEST_P(ChanTimePage, TheHundredAndTwentyNinthGroupIsRefused)
{
    uint8_t none[CONSOLE_CHANNELS]{};
    for (int g = 0; g < CUE_TIME_GROUPS; ++g) {
        TimeGroup group{};
        std::snprintf(group.name, sizeof group.name, "G%d", g);
        group.inTime = 10;
        ASSERT_EQ(AddTimeGroup(*show, 2, 1, group, none), 1);
    }
    ASSERT_NE(MakePage(), nullptr);
    EXPECT_EQ(page->GroupList()->Count(), size_t(CUE_TIME_GROUPS));
    Select({1, 2, 3, 4});
    Type(IDC_CHANTIME_NAME, "Z");
    Type(IDC_CHANTIME_TIME, "5");
    Click(IDC_CHANTIME_ADD);
    ui::PumpEvents(100);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(Cue(2).timeGroupCount, CUE_TIME_GROUPS);
    EXPECT_EQ(Cue(2).timeGroupOf[0], 0);
    EXPECT_EQ(reloads, 0);
}

// Without the cue pair the page reports once, becomes unavailable and cancels the panel.
TEST_P(ChanTimePage, NoCuePairCancelsThePanel)
{
    ASSERT_NE(MakePage(0), nullptr);
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return cancelled == 1; }, 3000));
    EXPECT_EQ(g_boxes, std::vector<std::string>{Text(TIME_GROUP_NO_CUE_PAIR)});
    EXPECT_EQ(page->unavailable, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, ChanTimePage, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

// The page's commands beside the running tick: GO and BACK fades between cues 1, 2 and 3 while the
// page adds, modifies and deletes groups of cue 2 and cue 3 (the pairs the fades' ends load). Only
// the guard keeps them apart; the thread check runs this.
class ChanTimePageTick : public ui::testing::GuiTest {};

TEST_F(ChanTimePageTick, FiveHundredCommandsBesideGoAndBackFades)
{
    HeadlessConsole console;
    ASSERT_TRUE(console.Ready());
    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds(kDialogIdTableSize, 0);
    ASSERT_EQ(LoadPackWithIds(pack, "LO", dialogIds.data(), nullptr, nullptr), "");
    ASSERT_EQ(CreateColorBrushes(), 1);
    SetListFontForClass(0);
    ASSERT_TRUE(CreateUiWaitTimer());
    CueRecord* cues[3] = {console.AddCue(1.0f, 3), console.AddCue(2.0f, 3), console.AddCue(3.0f, 3)};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(cues[i], nullptr);
        std::memset(cues[i]->levels, 80 * (i + 1), 64);
    }
    console.Restart();
    SetTickSpeedPosition(console.Clock().tickDivider, 0);
    CueTransport& transport = console.Transport();
    LiveOutputState& live = console.Live();
    std::atomic<int32_t> quit{0};
    ConsoleContext context(quit);
    context.live = &live;
    int boxes = 0;
    static int* boxCount = nullptr;
    boxCount = &boxes;
    context.boxes.warnBox = [](const char*) { return ++*boxCount; };
    context.ChannelSelection.selectChannelsFromMask = [&](const uint8_t* mask) {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            if (mask[c] != 0)
                live.channelFlags[c].fetch_or(CHF_SELECTED);
            else
                live.channelFlags[c].fetch_and(~CHF_SELECTED);
    };
    // As the main dialog reloads: the pair only while the transport is idle.
    context.ChannelSelection.reloadCurrentCueLevels = [&] {
        if (live.transportState.load() == TRANSPORT_IDLE)
            transport.ReloadCuePair();
    };
    auto* host = new wxFrame(nullptr, wxID_ANY, "ChannelsTime");
    host->SetClientSize(600, 120);
    host->Show();
    CXCueViewParamSheetPageChanTime* pages[2] = {};
    for (int i = 0; i < 2; ++i) {
        pages[i] = new CXCueViewParamSheetPageChanTime();
        pages[i]->cueIndex = 2 + i;
        pages[i]->context = &context;
        pages[i]->env.show = &console.Show();
        pages[i]->env.guard = &transport.Guard();
        ASSERT_TRUE(pages[i]->CreateFromTemplate(host, pack, IDD_STEP_PAGE2, wxPoint(0, 50 * i)));
    }
    ASSERT_TRUE(console.StartThreads());

    int fades = 0;
    int besideAFade = 0;
    const uint64_t deadline = platform::MonotonicMicros() + 60'000'000;
    int i = 0;
    for (; (i < 500 || fades < 8 || i % 6 != 0) && platform::MonotonicMicros() < deadline; ++i) {
        if (live.transportState.load() == TRANSPORT_IDLE) {
            const int current = console.Show().currentCue.load();
            if (current <= 1 || (fades % 4 < 2 && current < 3))
                transport.OnGo();
            else
                transport.OnBack();
            ++fades;
        } else {
            ++besideAFade;
        }
        CXCueViewParamSheetPageChanTime& page = *pages[(i / 3) % 2];
        const int block = (i / 6) % 4;
        for (int c = 0; c < 64; ++c)
            live.channelFlags[c].fetch_and(~CHF_SELECTED);
        for (int c = block * 16; c < block * 16 + (i % 3 == 1 ? 8 : 16); ++c)
            live.channelFlags[c].fetch_or(CHF_SELECTED);
        switch (i % 3) {
        case 0:
            page.GroupList()->SetSelection(wxNOT_FOUND);
            page.Field(IDC_CHANTIME_NAME)->ChangeValue("Stress");
            page.Field(IDC_CHANTIME_TIME)->SetValue(int32_t(1 + i % 7));
            page.AddGroup();
            break;
        case 1:
            page.GroupList()->SetSelection(0);
            page.Field(IDC_CHANTIME_NAME)->ChangeValue("Stress");
            page.Field(IDC_CHANTIME_TIME)->SetValue(int32_t(1 + i % 7));
            page.ModifyGroup();
            break;
        default:
            page.GroupList()->SetSelection(0);
            page.DeleteGroup();
            break;
        }
        if (i % 50 == 0)
            console.PumpMessages(0);
    }
    console.StopThreads();
    console.PumpMessages(0);
    host->Destroy();
    ui::PumpEvents(10);
    DestroyUiWaitTimer();
    pack.Unload();

    EXPECT_GE(i, 500);
    EXPECT_EQ(boxes, 0);
    EXPECT_GE(fades, 8);
    EXPECT_GT(besideAFade, 0) << "no command ran while a fade did";
    for (int k = 2; k <= 3; ++k) {
        const CueRecord& cue = console.Show().cues.load()[k];
        EXPECT_EQ(cue.timeGroupCount, 0) << k;
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            EXPECT_EQ(cue.inTimes[c], 0) << k << ":" << c;
    }
}

}  // namespace
