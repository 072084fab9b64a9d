// The Groups Editor over a frame of the test's own, on a console core of its own (live state,
// store, transport, show): its rows in each screen pack, its commands through real clicks and
// typing, the errors of a full table, a device and a group gone from the table, the refill at a
// show change, and its end.
#include "console/views/groups/GroupDialog.h"
#include "console/views/groups/GroupsModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/screen/EditPopups.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace facepack;

bool Reached(const std::function<bool()>& done, int rounds = 250)
{
    for (int i = 0; i < rounds && !done(); ++i)
        ui::PumpEvents(20);
    return done();
}

void FocusWindow(wxWindow& window)
{
    window.Raise();
    std::system(
        ("timeout 10 xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&window)) + " 2>/dev/null")
            .c_str());
}

// A real click at a screen point, again (bounded) until done holds.
bool ClickAtUntil(wxWindow& window, const std::function<wxPoint()>& where, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        FocusWindow(window);
        wxUIActionSimulator sim;
        sim.MouseMove(where());
        ui::PumpEvents(30);
        sim.MouseClick();
        if (Reached(done, 100))
            return true;
    }
    return false;
}

bool ClickControlUntil(CGroupDialog& dialog, int id, const std::function<bool()>& done)
{
    wxWindow* control = dialog.Control(id);
    if (control == nullptr)
        return false;
    return ClickAtUntil(
        dialog, [control] { return control->GetScreenRect().GetPosition() + control->GetSize() / 2; }, done);
}

// A click that does not wait: what it opens runs a loop of its own.
void ClickControl(CGroupDialog& dialog, int id)
{
    wxWindow* control = dialog.Control(id);
    FocusWindow(dialog);
    wxUIActionSimulator sim;
    sim.MouseMove(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
    ui::PumpEvents(30);
    sim.MouseClick();
}

wxPoint RowPoint(CXReportList& list, long row)
{
    wxRect rect;
    list.GetItemRect(row, rect);
    return list.ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2));
}

CXPOPUPTextCtrlModal* OpenNamePopup()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* popup = dynamic_cast<CXPOPUPTextCtrlModal*>(window); popup && popup->IsModal() && popup->IsShown())
            return popup;
    return nullptr;
}

std::vector<std::string> g_boxes;
int ErrorBox(const char* text)
{
    g_boxes.push_back("error:" + platform::Cp1252ToUtf8(text));
    return 1;
}
int WarnBox(const char* text)
{
    g_boxes.push_back("warn:" + platform::Cp1252ToUtf8(text));
    return 1;
}
int InfoBox(const char* text)
{
    g_boxes.push_back("info:" + platform::Cp1252ToUtf8(text));
    return 1;
}
std::vector<int> g_helpPages;

// The window the editor posts to: every console command it is sent.
class Receiver : public wxFrame {
public:
    Receiver() : wxFrame(nullptr, wxID_ANY, "receiver", wxPoint(0, 0), wxSize(10, 10))
    {
        Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            if (event.Id() == WM_CONSOLE_COMMAND)
                commands.push_back({event.WParam(), event.LParam()});
        });
    }
    bool Got(uint64_t subCode, int64_t lParam) const
    {
        for (const auto& c : commands)
            if (c.first == subCode && c.second == lParam)
                return true;
        return false;
    }
    std::vector<std::pair<uint64_t, int64_t>> commands;
};

class GroupEditor : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(pack.Load(PackPath(PackSuffix()))) << pack.Error();
        ASSERT_EQ(InitLiveOutputState(*live), 1);
        ASSERT_EQ(InitConsoleStore(*store), 1);
        SelectLiveEditTarget(*live, EDIT_TARGET_STAGE, 0);
        transport = std::make_unique<CueTransport>(*live, *store);
        transport->AttachShow(show.get());
        context.live = live.get();
        context.store = store.get();
        context.transport = transport.get();
        context.boxes.errorBox = &ErrorBox;
        context.boxes.warnBox = &WarnBox;
        context.boxes.infoBox = &InfoBox;
        context.ConsoleKeysEnabled.store(true);
        g_boxes.clear();
        g_helpPages.clear();
        link = std::make_shared<GroupEditorLink>(GroupEditorLink{context, pack, Calls()});
        frame = new wxFrame(nullptr, wxID_ANY, "Brevantor frame", wxPoint(40, 30), wxSize(900, 640));
        frame->Show();
        receiver = new Receiver();
    }
    void TearDown() override
    {
        if (wxWindow* window = ui::WindowFromHandle(editor))
            window->Destroy();
        if (frame)
            frame->Destroy();
        if (receiver)
            receiver->Destroy();
        ui::PumpEvents(20);
        transport.reset();
        pack.Unload();
    }
    virtual const char* PackSuffix() const { return "LO"; }

    GroupEditorCalls Calls()
    {
        GroupEditorCalls calls;
        calls.selectGroup = [this](const GroupRecord& group, int add) {
            log.push_back("select:" + std::to_string(add));
            for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
                if (group.members[ch] & 1)
                    SetChannelFlagBits(*live, ch, CHF_SELECTED);
        };
        calls.loadGroupLevels = [this](const GroupRecord& group, int add) {
            log.push_back("load:" + std::to_string(add));
            LevelLayer* layer = live->editLayer.load();
            for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
                if (group.members[ch] & 1) {
                    SetChannelFlagBits(*live, ch, CHF_SELECTED);
                    layer->source[ch] = group.levels[ch];
                }
        };
        calls.deselectGroupChannels = [this](const GroupRecord& group) {
            log.push_back(std::string("deselect:") + group.name);
            for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
                if (group.members[ch] & 1)
                    ClearChannelFlagBits(*live, ch, CHF_SELECTED);
        };
        calls.refreshLevelEditor = [this] { log.push_back("refresh"); };
        calls.skipNextLevelApply = [this] { log.push_back("skip"); };
        return calls;
    }

    // Groups by name, each with its member channels at its level.
    struct GroupRow {
        const char* name;
        std::vector<std::pair<int, uint8_t>> members;
    };
    void SetGroups(const std::vector<GroupRow>& rows)
    {
        show->groupCount = 0;
        for (const GroupRow& row : rows) {
            GroupRecord& group = show->groups[show->groupCount++];
            std::memset(&group, 0, sizeof group);
            std::strncpy(group.name, row.name, 24);
            for (auto [channel, level] : row.members) {
                group.members[channel] = 1;
                group.levels[channel] = level;
            }
        }
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < show->groupCount; ++i)
            names.emplace_back(show->groups[i].name);
        return names;
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        CXReportList* list = Editor()->List();
        for (long row = 0; row < list->GetItemCount(); ++row)
            rows.push_back(list->GetItemText(row).utf8_string());
        return rows;
    }
    bool Selected(int channel) const { return (LoadChannelFlags(*live, channel) & CHF_SELECTED) != 0; }

    CGroupDialog* Open()
    {
        auto* dialog = new CGroupDialog(link, ui::HandleOf(receiver), frame->GetScreenRect());
        EXPECT_TRUE(dialog->Create(frame));
        editor = ui::HandleOf(dialog);
        FocusWindow(*dialog);
        return dialog;
    }
    CGroupDialog* Editor() const { return dynamic_cast<CGroupDialog*>(ui::WindowFromHandle(editor)); }
    bool Gone() const
    {
        CGroupDialog* dialog = Editor();
        return dialog == nullptr || dialog->IsBeingDeleted() || ui::IsDestructionPending(dialog) || !dialog->IsShown();
    }
    void ClickRow(long row)
    {
        CXReportList* list = Editor()->List();
        ASSERT_TRUE(ClickAtUntil(
            *Editor(), [list, row] { return RowPoint(*list, row); },
            [list, row] { return list->SelectedRow() == row; }));
    }
    // Types name into the name popup once it is open, then Enter; keysWhileOpen takes the console's
    // keys as the popup had them.
    void TypeNameWhenAsked(screentest::ModalScript& script, const std::string& name, bool* keysWhileOpen = nullptr)
    {
        script.Then([] { return OpenNamePopup() != nullptr; },
                    [this, name, keysWhileOpen] {
                        CXPOPUPTextCtrlModal* popup = OpenNamePopup();
                        if (keysWhileOpen != nullptr)
                            *keysWhileOpen = context.ConsoleKeysEnabled.load();
                        FocusWindow(*popup);
                        popup->Edit()->SetFocus();
                        wxUIActionSimulator sim;
                        sim.Text(name.c_str());
                        if (!Reached([popup, name] { return popup->Edit()->GetValue().utf8_string() == name; }, 100))
                            return false;
                        sim.Char(WXK_RETURN);
                        return true;
                    });
    }

    ui::ResourceModule pack;
    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<CueTransport> transport;
    std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
    std::atomic<int32_t> quit{0};
    ConsoleContext context{quit};
    std::shared_ptr<GroupEditorLink> link;
    std::vector<std::string> log;
    wxFrame* frame = nullptr;
    Receiver* receiver = nullptr;
    ui::WindowHandle editor = ui::kNoWindow;
};

// ---------------------------------------------------------------------------------------------
// The rows in each screen pack

class GroupEditorInEachSize : public GroupEditor, public ::testing::WithParamInterface<PackCase> {
protected:
    const char* PackSuffix() const override { return GetParam().suffix; }
};

// The text of the smallest pack is drawn anti-aliased: its strokes come near the text colour.
constexpr int TEXT_TOLERANCE = 0x20;
bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Whether the window's shot holds, inside screenRect, the first colour exactly and each other one
// within the text tolerance.
bool ShotHolds(wxWindow& window, const wxRect& screenRect, const std::vector<uint32_t>& colours, std::string& seen)
{
    const std::string file =
        (std::filesystem::temp_directory_path() / ("brv-groups-shot-" + std::to_string(getpid()) + ".png")).string();
    for (int attempt = 0; attempt < 30; ++attempt) {
        window.Update();
        ui::PumpEvents(40);
        const std::string id = std::to_string(ui::NativeWindowId(&window));
        if (std::system(("timeout 10 import -window " + id + " '" + file + "' 2>/dev/null").c_str()) != 0)
            continue;
        const wxImage shot(file, wxBITMAP_TYPE_PNG);
        std::filesystem::remove(file);
        if (!shot.IsOk())
            continue;
        const wxRect at(screenRect.GetPosition() - window.GetScreenPosition(), screenRect.GetSize());
        std::vector<bool> found(colours.size(), false);
        for (int y = std::max(0, at.y); y <= std::min(at.GetBottom(), shot.GetHeight() - 1); ++y)
            for (int x = std::max(0, at.x); x <= std::min(at.GetRight(), shot.GetWidth() - 1); ++x) {
                const uint32_t rgb = uint32_t(shot.GetRed(x, y)) << 16 | shot.GetGreen(x, y) << 8 | shot.GetBlue(x, y);
                for (size_t c = 0; c < colours.size(); ++c)
                    found[c] = found[c] || Near(rgb, colours[c], c == 0 ? 0 : TEXT_TOLERANCE);
            }
        if (std::find(found.begin(), found.end(), false) == found.end())
            return true;
        const int cx = std::clamp(at.x + 4, 0, shot.GetWidth() - 1),
                  cy = std::clamp(at.y + at.height / 2, 0, shot.GetHeight() - 1);
        char text[32];
        std::snprintf(text, sizeof text, "%02X%02X%02X", shot.GetRed(cx, cy), shot.GetGreen(cx, cy),
                      shot.GetBlue(cx, cy));
        seen = text;
    }
    return false;
}

// The editor opens on the corner of the rectangle it is given; a real click on a row selects the
// group's channels and makes it the show's current group; the rows show A0 A0 A0 on 30 30 30, the
// selected one F0 F0 F0 on 80 80 80.
TEST_P(GroupEditorInEachSize, ARowClickedSelectsItsGroupAndTheRowsShowTheDarkList)
{
    SetGroups({{"Front", {{1, 100}}}, {"Back", {{2, 50}, {3, 60}}}, {"Side", {{4, 10}}}});
    CGroupDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const wxRect place = frame->GetScreenRect();
    EXPECT_EQ(dialog->GetScreenRect().GetBottomLeft(), place.GetBottomLeft());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Front", "Back", "Side"}));
    EXPECT_EQ(dialog->List()->GetColumnWidth(0), CGroupDialog::LIST_COLUMN_WIDTH);
    ClickRow(1);
    EXPECT_TRUE(Reached([&] { return Selected(2) && Selected(3); }));
    EXPECT_FALSE(Selected(1));
    EXPECT_EQ(show->currentGroup, 1);
    EXPECT_EQ(dialog->CurrentItem(), 1);

    CXReportList* list = dialog->List();
    auto rowOnScreen = [list](long row) {
        wxRect rect;
        list->GetItemRect(row, rect);
        rect.width = CGroupDialog::LIST_COLUMN_WIDTH - 4;
        return wxRect(list->ClientToScreen(rect.GetPosition()), rect.GetSize());
    };
    std::string seen;
    EXPECT_TRUE(ShotHolds(*dialog, rowOnScreen(0), {REPORT_BACK, REPORT_TEXT}, seen)) << "row 0 shows " << seen;
    EXPECT_TRUE(ShotHolds(*dialog, rowOnScreen(1), {REPORT_SELECTED_BACK, REPORT_SELECTED_TEXT}, seen))
        << "row 1 shows " << seen;
    // The console's frame: its outermost line along the client area's top edge.
    const uint32_t frame = dialog->Frame().colour;
    const uint32_t frameRgb = (frame & 0xFF) << 16 | (frame & 0xFF00) | (frame >> 16 & 0xFF);
    const wxRect topLine(dialog->ClientToScreen(wxPoint(0, 0)), wxSize(dialog->GetClientSize().x, 1));
    EXPECT_TRUE(ShotHolds(*dialog, topLine, {frameRgb}, seen)) << "the frame shows " << seen;
}

INSTANTIATE_TEST_SUITE_P(Packs, GroupEditorInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

// ---------------------------------------------------------------------------------------------
// The commands

// "Level Select" asks the level editor to skip its next apply just before its refresh, so that
// the refresh keeps 10 and 200: a group deselected on the way refreshes the editor as well, and
// an earlier skip would be taken by that refresh instead.
TEST_F(GroupEditor, LevelSelectSkipsTheNextApplyThenWritesTheGroupsLevels)
{
    SetGroups({{"Pair", {{1, 10}, {2, 200}}}});
    CGroupDialog* dialog = Open();
    ClickRow(0);
    log.clear();
    receiver->commands.clear();
    ASSERT_TRUE(ClickControlUntil(*dialog, IDC_GROUPS_LEVEL_SELECT, [&] { return !log.empty(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"deselect:Pair", "load:1", "skip", "refresh"}));
    LevelLayer* layer = live->editLayer.load();
    EXPECT_EQ(layer->source[1], 10);
    EXPECT_EQ(layer->source[2], 200);
    EXPECT_TRUE(Reached([&] { return receiver->Got(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, 0xFFFFFFFF); }));
}

// "Add ..." over a submaster layer: the name typed in the popup (the console's keys off while it
// is open), the selected dimmers as members with Sub 2's levels, the new row the only selected one.
TEST_F(GroupEditor, AddMakesAGroupOfTheSelectionWithTheEditedLayersLevels)
{
    SetGroups({{"Front", {{1, 100}}}});
    CGroupDialog* dialog = Open();
    SelectLiveEditTarget(*live, 2, 0);
    LevelLayer* sub2 = live->editLayer.load();
    ASSERT_EQ(sub2, &live->subMasterLayers[1]);
    // A submaster layer gives the merge its output: the source scaled by the fader.
    sub2->scaled = 1;
    sub2->source[5] = 154;
    sub2->output[5] = 77;
    sub2->source[6] = 176;
    sub2->output[6] = 88;
    live->currentCueLayer.source[5] = 1;
    SetChannelFlagBits(*live, 5, CHF_SELECTED);
    SetChannelFlagBits(*live, 6, CHF_SELECTED);
    screentest::ModalScript script;
    bool keysWhileOpen = true;
    TypeNameWhenAsked(script, "Sub two", &keysWhileOpen);
    script.Start(*dialog);
    ClickControl(*dialog, IDC_GROUPS_ADD);
    ASSERT_TRUE(Reached([&] { return show->groupCount == 2; }, 1500)) << ::testing::PrintToString(g_boxes);
    script.Stop();
    const GroupRecord& group = show->groups[1];
    EXPECT_STREQ(group.name, "Sub two");
    EXPECT_EQ(group.members[5], 1);
    EXPECT_EQ(group.levels[5], 77);
    EXPECT_EQ(group.levels[6], 88);
    EXPECT_EQ(group.members[1], 0);
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_TRUE(context.ConsoleKeysEnabled.load());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Front", "Sub two"}));
    EXPECT_EQ(dialog->List()->SelectedRow(), 1);
    EXPECT_EQ(show->currentGroup, 1);
    EXPECT_TRUE(Selected(5) && Selected(6));
    EXPECT_TRUE(g_boxes.empty());
}

// Escape in the name popup makes nothing, and the console's keys come back.
TEST_F(GroupEditor, EscapeInTheNamePopupMakesNoGroupAndGivesTheKeysBack)
{
    SetGroups({{"Front", {{1, 100}}}});
    CGroupDialog* dialog = Open();
    SetChannelFlagBits(*live, 5, CHF_SELECTED);
    screentest::ModalScript script;
    bool keysWhileOpen = true;
    script.Then([] { return OpenNamePopup() != nullptr; },
                [&] {
                    CXPOPUPTextCtrlModal* popup = OpenNamePopup();
                    keysWhileOpen = context.ConsoleKeysEnabled.load();
                    FocusWindow(*popup);
                    popup->Edit()->SetFocus();
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    script.Start(*dialog);
    ClickControl(*dialog, IDC_GROUPS_ADD);
    ASSERT_TRUE(Reached([&] { return script.Done() == 1 && OpenNamePopup() == nullptr; }, 1500));
    script.Stop();
    ui::PumpEvents(50);
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_TRUE(context.ConsoleKeysEnabled.load());
    EXPECT_EQ(show->groupCount, 1);
    EXPECT_EQ(Rows(), std::vector<std::string>{"Front"});
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(GroupEditor, TheFullTableAndADeviceRefuseTheGroupWithTheirBoxes)
{
    struct Row {
        const char* name;
        int groups;
        int32_t flags;
        bool asksName;
        const char* box;
    };
    const Row rows[] = {
        {"The513th", MAX_GROUPS, CHF_SELECTED, true, "error:Erreur.\nCr\u00e9ation de groupe."},
        {"ADeviceSelected", 3, CHF_SELECTED | CHF_DEVICE, false, "warn:\nImpossible de grouper des Devices."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        show->groupCount = row.groups;
        for (int i = 0; i < row.groups; ++i)
            std::snprintf(show->groups[i].name, 25, "G%d", i);
        SetChannelFlagBits(*live, 8, CHF_SELECTED);
        SetChannelFlagBits(*live, 9, row.flags);
        CGroupDialog* dialog = Open();
        // Opening runs "Select" once: the selection is made again after it.
        SetChannelFlagBits(*live, 8, CHF_SELECTED);
        SetChannelFlagBits(*live, 9, row.flags);
        g_boxes.clear();
        screentest::ModalScript script;
        if (row.asksName)
            TypeNameWhenAsked(script, "x");
        script.Start(*dialog);
        ClickControl(*dialog, IDC_GROUPS_ADD);
        ASSERT_TRUE(Reached([&] { return !g_boxes.empty(); }, 1500));
        script.Stop();
        EXPECT_EQ(g_boxes, std::vector<std::string>{row.box});
        EXPECT_EQ(script.Done(), row.asksName ? 1u : 0u);
        EXPECT_EQ(show->groupCount, row.groups);
        EXPECT_EQ(dialog->List()->GetItemCount(), row.groups);
        dialog->Destroy();
        ui::PumpEvents(20);
        ClearChannelFlagBits(*live, 9, CHF_DEVICE);
    }
}

// The item keeps its group's address: a table that shrank behind the editor's back leaves the item
// naming no group, and Modify and Delete give their error boxes and change nothing.
TEST_F(GroupEditor, ModifyAndDeleteOfAGroupGoneFromTheTableGiveTheirErrors)
{
    SetGroups({{"A", {{1, 1}}}, {"B", {{2, 2}}}, {"C", {{3, 3}}}});
    CGroupDialog* dialog = Open();
    ClickRow(2);
    show->groupCount = 2;
    g_boxes.clear();
    ASSERT_TRUE(ClickControlUntil(*dialog, IDC_GROUPS_MODIFY, [&] { return !g_boxes.empty(); }));
    ASSERT_TRUE(ClickControlUntil(*dialog, IDC_GROUPS_DELETE, [&] { return g_boxes.size() == 2; }));
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"error:Erreur.\nModification de groupe.",
                                                 "error:Erreur.\nSuppression de groupe."}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B", "C"})) << "the list stays";
}

// Modify keeps the name and takes the selection as it is now, devices left out; then the box.
TEST_F(GroupEditor, ModifyTakesTheSelectionWithoutDevicesAndSaysSo)
{
    SetGroups({{"A", {{1, 1}}}, {"B", {{2, 2}}}});
    CGroupDialog* dialog = Open();
    ClickRow(1);
    live->currentCueLayer.source[7] = 99;
    SetChannelFlagBits(*live, 7, CHF_SELECTED);
    SetChannelFlagBits(*live, 8, CHF_SELECTED | CHF_DEVICE);
    g_boxes.clear();
    ASSERT_TRUE(ClickControlUntil(*dialog, IDC_GROUPS_MODIFY, [&] { return !g_boxes.empty(); }));
    EXPECT_EQ(g_boxes, std::vector<std::string>{"info:\nGroupe modifi\u00e9."});
    const GroupRecord& b = show->groups[1];
    EXPECT_STREQ(b.name, "B");
    EXPECT_EQ(b.members[2], 1);
    EXPECT_EQ(b.members[7], 1);
    EXPECT_EQ(b.levels[7], 99);
    EXPECT_EQ(b.members[8], 0);
    EXPECT_EQ(show->currentGroup, 1);
}

// Delete: the next row takes the deleted one's place, the last row's place falls back to the new
// last, and deleting the only group leaves nothing selected anywhere.
TEST_F(GroupEditor, DeleteSelectsTheRowInItsPlaceOrTheNewLast)
{
    struct Row {
        const char* name;
        std::vector<GroupRow> groups;
        long clicked;
        std::vector<std::string> left;
        int current;
    };
    const std::vector<Row> rows = {
        {"Middle", {{"A", {{1, 1}}}, {"B", {{2, 2}}}, {"C", {{3, 3}}}}, 1, {"A", "C"}, 1},
        {"Last", {{"A", {{1, 1}}}, {"B", {{2, 2}}}, {"C", {{3, 3}}}}, 2, {"A", "B"}, 1},
        {"Only", {{"A", {{1, 1}}}}, 0, {}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetGroups(row.groups);
        CGroupDialog* dialog = Open();
        ClickRow(row.clicked);
        ASSERT_TRUE(
            ClickControlUntil(*dialog, IDC_GROUPS_DELETE, [&] { return int(Names().size()) == int(row.left.size()); }));
        EXPECT_EQ(Names(), row.left);
        EXPECT_EQ(Rows(), row.left);
        EXPECT_EQ(dialog->CurrentItem(), row.current);
        EXPECT_EQ(dialog->List()->SelectedRow(), row.current);
        EXPECT_EQ(show->currentGroup, row.current);
        for (int ch = 1; ch <= 3; ++ch)
            EXPECT_EQ(Selected(ch), row.current >= 0 && show->groups[row.current].members[ch] == 1) << ch;
        EXPECT_TRUE(g_boxes.empty());
        dialog->Destroy();
        ui::PumpEvents(20);
    }
}

// With AutoClose checked a click on a group selects it and closes the window; the box's state goes
// back into the show and the main dialog hears of the end (64).
TEST_F(GroupEditor, AutoCloseClosesAfterAClickAndIsKeptInTheShow)
{
    SetGroups({{"A", {{1, 1}}}, {"B", {{2, 2}}}});
    CGroupDialog* dialog = Open();
    auto* autoClose = dialog->Control<wxCheckBox>(IDC_GROUPS_AUTOCLOSE);
    ASSERT_TRUE(ClickControlUntil(*dialog, IDC_GROUPS_AUTOCLOSE, [&] { return autoClose->GetValue(); }));
    CXReportList* list = dialog->List();
    ASSERT_TRUE(ClickAtUntil(
        *dialog, [list] { return RowPoint(*list, 1); }, [&] { return Gone(); }));
    EXPECT_TRUE(Selected(2));
    // 64 is posted as the window is finally destroyed, after the box went back into the show.
    EXPECT_TRUE(Reached([&] { return receiver->Got(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0); }));
    EXPECT_EQ(show->groupAutoClose, 1);
    // The next editor starts with the box as it was left.
    EXPECT_TRUE(Open()->Control<wxCheckBox>(IDC_GROUPS_AUTOCLOSE)->GetValue());
}

TEST_F(GroupEditor, CueAsGroupAsksTheMainDialogForTheCuePickAndCloses)
{
    CGroupDialog* dialog = Open();
    ASSERT_TRUE(ClickControlUntil(*dialog, IDC_GROUPS_CUE_AS_GROUP, [&] { return Gone(); }));
    EXPECT_TRUE(Reached([&] { return receiver->Got(CONSOLE_CMD_LOAD_CUE, 0); }));
}

TEST_F(GroupEditor, F1OpensQuickHelpTopicFour)
{
    SetQuickHelpRoute([](wxWindow*, int page) { g_helpPages.push_back(page); });
    CGroupDialog* dialog = Open();
    for (int attempt = 0; attempt < 5 && g_helpPages.empty(); ++attempt) {
        FocusWindow(*dialog);
        dialog->Control(IDC_GROUPS_SELECT)->SetFocus();
        wxUIActionSimulator().Char(WXK_F1);
        Reached([] { return !g_helpPages.empty(); }, 100);
    }
    SetQuickHelpRoute(nullptr);
    EXPECT_EQ(g_helpPages, std::vector<int>{4});
}

// The tick merges and writes the edited layer while "Level Select" writes the group's levels into
// it and "Modify" reads it: both go between ticks, through the transport's guard.
TEST_F(GroupEditor, LevelSelectAndModifyKeepOutOfTheTick)
{
    SetGroups({{"Pair", {{1, 10}, {2, 200}}}});
    CGroupDialog* dialog = Open();
    dialog->OnListClick(0, false);
    PlaybackGuard& guard = transport->Guard();
    LevelLayer& stage = live->currentCueLayer;
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    std::thread tick([&] {
        uint32_t sum = 0;
        while (!stop.load()) {
            if (!guard.EnterTick())
                continue;
            for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
                sum += stage.source[ch];
            stage.source[7] = uint8_t(sum);
            guard.LeaveTick();
            ticks.fetch_add(1);
        }
    });
    while (ticks.load() == 0)
        std::this_thread::yield();
    for (int round = 0; round < 200; ++round) {
        dialog->Select(true);
        SetChannelFlagBits(*live, 7, CHF_SELECTED);
        dialog->Modify();
    }
    stop.store(true);
    tick.join();
    EXPECT_EQ(stage.source[1], 10);
    EXPECT_EQ(stage.source[2], 200);
    EXPECT_EQ(show->groups[0].members[7], 1);
    EXPECT_EQ(g_boxes.size(), 200u);
}

// ---------------------------------------------------------------------------------------------
// The module: show changes and the editor's end

class GroupEditorModule : public GroupEditor {
protected:
    void SetUp() override
    {
        GroupEditor::SetUp();
        if (IsSkipped())
            return;
        packPointer = &pack;
        module = std::make_unique<GroupsModule>(context, packPointer);
        module->SetCalls(Calls());
    }
    void TearDown() override
    {
        module.reset();
        GroupEditor::TearDown();
    }
    CGroupDialog* MakeEditor()
    {
        wxWindow* window = module->Make({frame, wxID_ANY, frame->GetScreenPosition(), frame->GetSize()});
        editor = window != nullptr ? ui::HandleOf(window) : ui::kNoWindow;
        return Editor();
    }

    const ui::ResourceSource* packPointer = nullptr;
    std::unique_ptr<GroupsModule> module;
};

// A show opened while the editor is up (its table in the same memory as the last one's) fills the
// list again: Delete then removes the new show's group, never a row of the old list.
TEST_F(GroupEditorModule, ANewShowRefillsTheListSoDeleteActsOnTheNewTable)
{
    SetGroups({{"A", {{1, 1}}}, {"B", {{2, 2}}}, {"C", {{3, 3}}}});
    CGroupDialog* dialog = MakeEditor();
    ASSERT_NE(dialog, nullptr);
    ClickRow(2);
    module->OnShowClosed();
    EXPECT_TRUE(Rows().empty());
    showfile_test::ResetToEmptyShow(*show);
    SetGroups({{"X", {{9, 9}}}});
    module->OnShowSetUp();
    EXPECT_EQ(Rows(), std::vector<std::string>{"X"});
    EXPECT_EQ(dialog->CurrentItem(), -1);
    ClickRow(0);
    ASSERT_TRUE(ClickControlUntil(*dialog, IDC_GROUPS_DELETE, [&] { return show->groupCount == 0; }));
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(g_boxes.empty());
}

// The module goes (the main dialog's end) with its editor still open: the editor goes with it, and
// one already on its way out reads neither the show nor the host again.
TEST_F(GroupEditorModule, TheEditorNeverOutlivesItsModule)
{
    SetGroups({{"A", {{1, 1}}}});
    ASSERT_NE(MakeEditor(), nullptr);
    const ui::WindowHandle first = editor;
    module.reset();
    EXPECT_TRUE(Reached([&] { return ui::WindowFromHandle(first) == nullptr; }));

    module = std::make_unique<GroupsModule>(context, packPointer);
    module->SetCalls(Calls());
    CGroupDialog* dialog = MakeEditor();
    ASSERT_NE(dialog, nullptr);
    // Destroyed inside a pumped wait (as under a modal box) the editor waits for the pump to unwind;
    // its module goes meanwhile.
    bool ran = false;
    ui::RunOnUiThread([&] {
        ui::DestroyWindow(dialog);
        module.reset();
        show->groupAutoClose = 7;
        log.clear();
        dialog->Select(true);
        ran = true;
    });
    ASSERT_TRUE(Reached([&] { return ran; }));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(Reached([&] { return !ui::IsDestructionPending(dialog) && ui::WindowFromHandle(editor) == nullptr; }));
    EXPECT_EQ(show->groupAutoClose, 7) << "an editor whose module went leaves the show alone";
}

}  // namespace
