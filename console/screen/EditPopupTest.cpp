// The typed-entry popups and linked byte fields as an operator meets them: real keys through the X
// server (wxUIActionSimulator), then the state, then the screen at computed pixels, in every size
// class.
#include "console/screen/BytePairFields.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "console/screen/EditPopups.h"
#include "console/screen/StockEditCallbacks.h"

#include "screenpack/Facepack.h"
#include "console/screen/testsupport/ToolkitAnimations.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/PumpWait.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"
#include "ui/WindowMessages.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;

bool ConsoleKeysOn()
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    return app && app->ConsoleKeysEnabled();
}

// Pumps until the condition holds, at most five seconds.
bool PumpUntil(const std::function<bool()>& done)
{
    return ui::testing::PumpUntil(done, 5000);
}

std::string TextOf(wxTextCtrl* edit)
{
    return edit ? edit->wxTextCtrl::GetValue().utf8_string() : "<none>";
}

// Types into the field as the keyboard would, once it has the focus (and its window the X
// server's, where xdotool can give it).
void TypeInto(wxTextCtrl* field, const char* text, bool replaceAll = true)
{
    if (ui::testing::ProgramOnPath("xdotool"))
        std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(wxGetTopLevelParent(field))) +
                     " 2>/dev/null")
                        .c_str());
    field->SetFocus();
    PumpUntil([&] { return wxWindow::FindFocus() == field; });
    if (replaceAll)
        field->SelectAll();
    wxUIActionSimulator().Text(text);
}

void PressKey(int key)
{
    wxUIActionSimulator().Char(key);
}

// The host of a popup: a frame with a cell to edit and the owner told of the popup's end.
class PopupHost {
public:
    PopupHost(int sizeClass)
    {
        frame = new wxFrame(nullptr, wxID_ANY, "popup host", wxDefaultPosition, wxSize(320, 200));
        const wxSize screen = wxGetDisplaySize();
        frame->Move(screen.x - 340 - 40 * sizeClass, screen.y - 240);
        cell = new wxWindow(frame, wxID_ANY, wxPoint(37, 41), wxSize(60 + 8 * sizeClass, 22 + 2 * sizeClass));
        ownerWindow = new wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(1, 1));
        ownerWindow->Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            if (event.Id() == ui::WM_CONSOLE_COMMAND)
                posts.push_back({event.WParam(), event.LParam()});
        });
        frame->Show();
        frame->Raise();
        PumpUntil([&] { return frame->IsShownOnScreen(); });
        ui::PumpEvents(50);
    }
    ~PopupHost() { frame->Destroy(); }
    EditRect CellPlacement() const
    {
        const wxRect r = cell->GetScreenRect();
        return EditRect{r.x, r.y, r.x + r.width, r.y + r.height};
    }

    struct Post {
        uint64_t subCode;
        int64_t mode;
        bool operator==(const Post&) const = default;
    };
    wxFrame* frame;
    wxWindow* cell;
    wxWindow* ownerWindow;
    std::vector<Post> posts;
};

class EditPopups : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(LoadPackWithIds(pack, GetParam().suffix, dialogIds.data(), nullptr, nullptr), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        SetListFontForClass(GetParam().sizeClass);
        screentest::TurnToolkitAnimationsOff();
        if (auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance()))
            app->SetConsoleKeysEnabled(true);
    }
    void TearDown() override
    {
        ui::PumpEvents(10);
        pack.Unload();
    }
    // A popup over the host's cell, a time field, showing the value.
    void OpenTimePopup(CXPOPUPTextCtrlChild& popup, PopupHost& host, int32_t value)
    {
        popup.placement = host.CellPlacement();
        popup.spec = StockEditFieldSpecs[EDITSPEC_TIME];
        popup.intValue = value;
        popup.owner = ui::HandleOf(host.ownerWindow);
        ASSERT_TRUE(popup.Create(host.frame, pack, dialogIds[IDD_EDIT_POPUP_CHILD_ENTRY]));
        ASSERT_NE(popup.Edit(), nullptr);
    }

    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
};

TEST_P(EditPopups, ChildPopupOverACellRefusesFlashesAndReportsItsEnd)
{
    if (!ui::testing::ProgramOnPath("import"))
        GTEST_SKIP() << "ImageMagick's import is not installed";
    if (wxDisplayDepth() < 24)
        GTEST_SKIP() << "the display has " << wxDisplayDepth() << " bits per pixel; exact colours need 24";
    PopupHost host(GetParam().sizeClass);
    CXPOPUPTextCtrlChild popup;
    OpenTimePopup(popup, host, 125);
    // Over the cell exactly, in the parent's coordinates; the field fills it.
    EXPECT_EQ(popup.Window()->GetScreenRect(), host.cell->GetScreenRect());
    EXPECT_EQ(popup.Edit()->GetSize(), host.cell->GetSize());
    EXPECT_EQ(popup.Parent(), host.frame);
    EXPECT_EQ(TextOf(popup.Edit()), "12.5");
    EXPECT_FALSE(ConsoleKeysOn());

    // "60" has no time: Enter flashes the field red and the popup stays. The screen is taken while
    // the field is red (the flash pumps; the grab holds the UI thread, so the red stays meanwhile).
    TypeInto(popup.Edit(), "60");
    ASSERT_TRUE(PumpUntil([&] { return TextOf(popup.Edit()) == "60"; })) << TextOf(popup.Edit());
    const wxColour red(0xE0, 0x00, 0x00);
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brv-popup-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                 .string();
    wxImage shot;
    wxPoint probe;
    // The toolkit draws at its next frame: the grab waits until the red has been set for 60 ms of
    // the flash's 150.
    std::chrono::steady_clock::time_point redSince{};
    ui::CallbackTimer watch([&] {
        CXPOPUPEditTextCtrl* edit = popup.Edit();
        if (shot.IsOk() || !edit)
            return;
        if (edit->GetBackgroundColour() != red) {
            redSince = {};
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (redSince == std::chrono::steady_clock::time_point{})
            redSince = now;
        if (now - redSince < std::chrono::milliseconds(60))
            return;
        probe = edit->GetScreenPosition() + wxPoint(4, edit->GetSize().y / 2);
        shot = ui::testing::GrabScreen(file);
    });
    watch.StartEvery(10);
    PressKey(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return shot.IsOk(); })) << "the field never turned red";
    watch.Stop();
    ASSERT_TRUE(popup.IsOpen());
    EXPECT_EQ(wxColour(shot.GetRed(probe.x, probe.y), shot.GetGreen(probe.x, probe.y), shot.GetBlue(probe.x, probe.y))
                  .GetAsString(wxC2S_HTML_SYNTAX),
              red.GetAsString(wxC2S_HTML_SYNTAX))
        << "at " << probe.x << "," << probe.y;
    if (const char* keep = std::getenv("BREVANTOR_KEEP_SHOTS"); keep && *keep)
        shot.SaveFile(std::string(keep) + "/popup-flash-" + GetParam().suffix + ".png", wxBITMAP_TYPE_PNG);
    ui::PumpEvents(500);
    EXPECT_TRUE(popup.IsOpen());
    EXPECT_TRUE(host.posts.empty());

    // Escape: 4162 with the mode, the window gone, the keys back.
    const ui::WindowHandle first = ui::HandleOf(popup.Window());
    PressKey(WXK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return !host.posts.empty(); }));
    EXPECT_EQ(host.posts[0], (PopupHost::Post{CONSOLE_CMD_POPUP_CANCELLED, EDITPOPUP_INT}));
    EXPECT_FALSE(popup.IsOpen());
    EXPECT_EQ(popup.Parent(), nullptr);
    EXPECT_EQ(ui::WindowFromHandle(first), nullptr);
    EXPECT_TRUE(ConsoleKeysOn());

    // Again for the next cell: Enter accepts, 4161 with the mode, the value in the mode's member.
    OpenTimePopup(popup, host, 0);
    EXPECT_EQ(TextOf(popup.Edit()), "");
    TypeInto(popup.Edit(), "5959");
    ASSERT_TRUE(PumpUntil([&] { return TextOf(popup.Edit()) == "5959"; })) << TextOf(popup.Edit());
    PressKey(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return host.posts.size() == 2; }));
    EXPECT_EQ(host.posts[1], (PopupHost::Post{CONSOLE_CMD_POPUP_APPLIED, EDITPOPUP_INT}));
    EXPECT_EQ(popup.intValue, 35990);
    EXPECT_FALSE(popup.IsOpen());
}

TEST_P(EditPopups, ModalPopupTakesACueNumber)
{
    PopupHost host(GetParam().sizeClass);
    CXPOPUPTextCtrlModal popup;
    popup.placement = host.CellPlacement();
    popup.spec = StockEditFieldSpecs[EDITSPEC_CUE_NUMBER];
    popup.floatValue = 7.5f;
    std::string shown;
    bool keysWhileOpen = true;
    int step = 0;
    ui::CallbackTimer script([&] {
        CXPOPUPEditTextCtrl* edit = popup.Edit();
        if (!edit || !popup.IsShownOnScreen())
            return;
        if (step == 0) {
            shown = TextOf(edit);
            keysWhileOpen = ConsoleKeysOn();
            step = 1;
            TypeInto(edit, "12.5");
        } else if (step == 1 && TextOf(edit) == "12.5") {
            step = 2;
            PressKey(WXK_RETURN);
        }
    });
    script.StartEvery(40);
    std::string last;
    ui::CallbackTimer limit([&] {
        last = TextOf(popup.Edit()) + " step " + std::to_string(step) + " focus " +
               std::to_string(wxWindow::FindFocus() == popup.Edit());
        popup.EndDialog(ui::IDCANCEL);
    });
    limit.StartOnce(20000);
    EXPECT_EQ(popup.DoModal(host.frame, pack, dialogIds[IDD_EDIT_POPUP_MODAL_ENTRY]), ui::IDOK) << last;
    script.Stop();
    limit.Stop();
    EXPECT_EQ(shown, "7.5");
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(popup.floatValue, 12.5f);
    EXPECT_EQ(popup.GetScreenPosition(), host.cell->GetScreenPosition());
    popup.Destroy();
}

TEST_P(EditPopups, ANameFieldOfKind32TakesNoMoreThanItsValidatorAllows)
{
    PopupHost host(GetParam().sizeClass);
    auto* edit = new CXPOPUPEditTextCtrl();
    ASSERT_TRUE(edit->Create(host.frame, IDC_EDIT_POPUP_FIELD, wxPoint(10, 100), wxSize(200, 24)));
    edit->SetKindWord(32);
    EditFieldSpec spec = StockEditFieldSpecs[EDITSPEC_NAME];
    spec.callbacks.validatorC1 = 16;
    ApplyEditFieldSpec(*edit, spec);
    TypeInto(edit, "abcdefghijklmnopqrst");
    PumpUntil([&] { return TextOf(edit).size() >= 16; });
    ui::PumpEvents(300);
    EXPECT_EQ(TextOf(edit), "abcdefghijklmnop");
}

TEST_P(EditPopups, ATimeFieldGivesBackEveryValueItShows)
{
    PopupHost host(GetParam().sizeClass);
    auto* edit = new CXPOPUPEditTextCtrl();
    ASSERT_TRUE(edit->Create(host.frame, IDC_EDIT_POPUP_FIELD, wxPoint(10, 100), wxSize(80, 24)));
    ApplyEditFieldSpec(*edit, StockEditFieldSpecs[EDITSPEC_TIME]);
    // Every value shown through a field costs the toolkit a redraw: a stride through the range
    // (every text form, every tenth digit) and the edges; the callbacks' own test walks them all.
    std::vector<int32_t> values = {0, 5, 599, 600, 605, 609, 35981, 35989, TIME_TEXT_MAX};
    for (int32_t value = 0; value <= TIME_TEXT_MAX; value += 37)
        values.push_back(value);
    for (int32_t value : values) {
        ASSERT_EQ(edit->SetValue(value), 1) << value;
        ASSERT_EQ(edit->GetIntValue(), value) << "'" << TextOf(edit) << "'";
    }
    // 605 shows its minutes form; typed over, the field reads what was typed.
    ASSERT_EQ(edit->SetValue(int32_t(605)), 1);
    EXPECT_EQ(TextOf(edit), "100");
    TypeInto(edit, "101");
    ASSERT_TRUE(PumpUntil([&] { return TextOf(edit) == "101"; })) << TextOf(edit);
    EXPECT_EQ(edit->GetIntValue(), 610);
}

TEST_P(EditPopups, AThousandPopupsLeaveNoWindowOrDrawingObjectBehind)
{
    PopupHost host(GetParam().sizeClass);
    CXPOPUPTextCtrlChild popup;
    OpenTimePopup(popup, host, 50);
    popup.OnCancel();
    ui::PumpEvents(50);
    const std::size_t windows = ui::LiveHandleCount();
    const std::size_t objects = ui::LiveDrawingObjects();
    for (int i = 0; i < 1000; ++i) {
        OpenTimePopup(popup, host, i);
        if (i % 2)
            popup.OnCancel();
        else
            popup.OnOK();
        ui::PumpEvents(0);
    }
    ui::PumpEvents(100);
    EXPECT_FALSE(popup.IsOpen());
    EXPECT_EQ(ui::LiveHandleCount(), windows);
    EXPECT_EQ(ui::LiveDrawingObjects(), objects);
    EXPECT_EQ(host.posts.size(), 1001u);
}

// What a child popup's field looks like for its description: the template's font where the
// description keeps the field's own (or gives none, as a plain text has), the fields' font where it
// gives one; the dialogs' edit colours for a plain text; centred as the description says.
struct PopupLookCase {
    const char* name;
    EditFieldSpec spec;
    bool templateFont;
    bool dialogColours;
    bool centred;
};

TEST_P(EditPopups, AChildPopupsFieldHasTheLookOfItsDescription)
{
    const PopupLookCase cases[] = {
        {"PlainText", EditFieldSpec{}, true, true, false},
        {"DmxAddressKeepsItsFont", StockEditFieldSpecs[EDITSPEC_DMX_ADDRESS], true, false, true},
        {"NameKeepsItsFont", StockEditFieldSpecs[EDITSPEC_NAME30], true, false, false},
        {"TimeTakesTheFieldsFont", StockEditFieldSpecs[EDITSPEC_TIME], false, false, true},
    };
    const ui::DialogTemplate* tmpl = pack.FindTemplate(dialogIds[IDD_EDIT_POPUP_CHILD_ENTRY]);
    ASSERT_NE(tmpl, nullptr);
    const wxFont templateFont = ui::TemplateFont(*tmpl);
    ui::CtlColors dialogColours;
    ASSERT_TRUE(DefaultDialogCtlColor(dialogColours, ui::CTLCOLOR_EDIT));
    PopupHost host(GetParam().sizeClass);
    for (const PopupLookCase& c : cases) {
        SCOPED_TRACE(c.name);
        CXPOPUPTextCtrlChild popup;
        popup.placement = host.CellPlacement();
        popup.spec = c.spec;
        popup.plainText = "Intro";
        popup.owner = ui::HandleOf(host.ownerWindow);
        ASSERT_TRUE(popup.Create(host.frame, pack, dialogIds[IDD_EDIT_POPUP_CHILD_ENTRY]));
        CXPOPUPEditTextCtrl* edit = popup.Edit();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetScreenRect(), host.cell->GetScreenRect());
        const wxFont expected = c.templateFont ? templateFont : MakeListFont();
        EXPECT_EQ(edit->GetFont().GetFaceName(), expected.GetFaceName());
        EXPECT_EQ(edit->GetFont().GetPointSize(), expected.GetPointSize());
        if (c.dialogColours) {
            EXPECT_EQ(edit->GetBackgroundColour(), dialogColours.back);
            EXPECT_EQ(edit->GetForegroundColour(), dialogColours.text);
        }
        EXPECT_EQ((edit->GetWindowStyleFlag() & wxTE_CENTRE) == wxTE_CENTRE, c.centred);
        if (c.spec.mode == EDITPOPUP_TEXT) {
            EXPECT_EQ(TextOf(edit), "Intro");
            // Selected whole, as a dialog's field taking the focus is: what the operator types
            // replaces it.
            long from = -1, to = -1;
            edit->GetSelection(&from, &to);
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, 5);
        }
        popup.OnCancel();
        ui::PumpEvents(0);
        EXPECT_FALSE(popup.IsOpen());
    }
}

// Three rows of a 16-bit parameter, as the device-template parameter popup lays them out.
class BytePairHost {
public:
    explicit BytePairHost(wxWindow* parent)
    {
        for (int r = 0; r < 3; ++r) {
            BytePairRow& row = rows[r];
            row.high = Field(parent, r, 0, EDITSPEC_LEVEL255);
            row.low = Field(parent, r, 1, EDITSPEC_LEVEL255);
            row.word = Field(parent, r, 2, EDITSPEC_WORD);
            row.word->SetValue(int32_t(0x0102 * (r + 1)));
            row.high->SetValue(int32_t(0x01 * (r + 1)));
            row.low->SetValue(int32_t(0x02 * (r + 1)));
            BindBytePairRow(row);
        }
    }
    BytePairRow rows[3];

private:
    static CXPOPUPEditTextCtrl* Field(wxWindow* parent, int row, int column, int spec)
    {
        auto* edit = new CXPOPUPEditTextCtrl();
        edit->Create(parent, wxID_ANY, wxPoint(100 + 70 * column, 60 + 30 * row), wxSize(64, 24));
        ApplyEditFieldSpec(*edit, StockEditFieldSpecs[spec]);
        return edit;
    }
};

TEST_P(EditPopups, ByteFieldsFollowEachOtherAndARefusedOneChangesNothing)
{
    PopupHost host(GetParam().sizeClass);
    host.frame->SetSize(wxSize(340, 200));
    BytePairHost pairs(host.frame);
    BytePairRow& row = pairs.rows[1];
    TypeInto(row.word, "4660");  // 0x1234
    ASSERT_TRUE(PumpUntil([&] { return TextOf(row.word) == "4660"; }));
    EXPECT_EQ(TextOf(row.high), "18");
    EXPECT_EQ(TextOf(row.low), "52");

    TypeInto(row.high, "171");  // 0xAB
    ASSERT_TRUE(PumpUntil([&] { return TextOf(row.high) == "171"; }));
    EXPECT_EQ(TextOf(row.word), std::to_string(0xAB34));

    // "300" is no byte: the low field flashes, and the word keeps what "30" gave it, never the
    // 255 that a refused field's -1 would carry.
    TypeInto(row.low, "300");
    ASSERT_TRUE(PumpUntil([&] { return TextOf(row.low) == "300"; }));
    ui::PumpEvents(600);
    EXPECT_EQ(TextOf(row.word), std::to_string(0xAB00 | 30));
    EXPECT_EQ(TextOf(row.high), "171");

    TypeInto(row.word, "70000");
    ASSERT_TRUE(PumpUntil([&] { return TextOf(row.word) == "70000"; }));
    ui::PumpEvents(600);
    EXPECT_EQ(TextOf(row.high), std::to_string(7000 >> 8));
    EXPECT_EQ(TextOf(row.low), std::to_string(7000 & 0xFF));

    // The other rows never moved.
    EXPECT_EQ(TextOf(pairs.rows[0].word), "258");
    EXPECT_EQ(TextOf(pairs.rows[2].low), "6");
}

INSTANTIATE_TEST_SUITE_P(EveryClass, EditPopups, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace

namespace {

// The owner's side of a child popup's end: which of its two handlers a message runs, and which
// messages it leaves to the owner.
TEST(ChildPopupEnds, AppliedAndCancelledRunTheirHandlerAndOtherMessagesAreTheOwners)
{
    const struct {
        ui::MessageId id;
        uint64_t subCode;
        bool handled;
        int applied, cancelled;
    } rows[] = {
        {ui::WM_CONSOLE_COMMAND, CONSOLE_CMD_POPUP_APPLIED, true, 1, 0},
        {ui::WM_CONSOLE_COMMAND, CONSOLE_CMD_POPUP_CANCELLED, true, 0, 1},
        {ui::WM_CONSOLE_COMMAND, CONSOLE_CMD_POPUP_CANCELLED + 1, false, 0, 0},
        {ui::WM_CONSOLE_COMMAND + 1, CONSOLE_CMD_POPUP_APPLIED, false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + ":" + std::to_string(row.subCode));
        int applied = 0, cancelled = 0;
        const ui::UiMessageEvent event(row.id, row.subCode, 1);
        EXPECT_EQ(HandleChildPopupEnd(
                      event, nullptr, [&] { ++applied; }, [&] { ++cancelled; }),
                  row.handled);
        EXPECT_EQ(applied, row.applied);
        EXPECT_EQ(cancelled, row.cancelled);
    }
}

}  // namespace
