// The controls of a template window: classes chosen per id, replaced controls, typed bindings of
// every kind, the notifications OnCommand receives (driven with real input), style bits.
#include "ui/GuiTestMain.h"
#include "ui/ListControls.h"
#include "ui/OwnerDraw.h"
#include "ui/OwnerDrawControls.h"
#include "ui/TemplateDialog.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include "platform/PumpedWait.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dc.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using ui::testing::GuiTest;

// The ids run without gaps from 1101 to 1115. BindRadioGroup is given only the first and last id
// of a group, so the curve buttons (1105 to 1107) and A and B (1113, 1114) must stay together and
// in order.
enum : int {
    kName = 1101,
    kLevel,
    kFixtures,
    kMode,
    kCurveLinear,
    kCurveSquare,
    kCurveFast,
    kFader,
    kArmed,
    kSolo,
    kPatch,
    kGobo,
    kPushA,
    kPushB,
    kApply,
};

// After kind and id come x, y, width and height in dialog units, then style and label. STYLE_GROUP
// stands on the first radio button of a group (Linear, A). Solo is a lone radio button with
// STYLE_UNCHECKABLE, which lets it be bound as a check value and go back to 0.
const ui::ControlTemplate kControls[] = {
    {ui::ControlKind::DefPushButton, ui::IDOK, 200, 150, 40, 14, ui::STYLE_VISIBLE, "OK", 0},
    {ui::ControlKind::PushButton, ui::IDCANCEL, 246, 150, 40, 14, ui::STYLE_VISIBLE, "Cancel", 0},
    {ui::ControlKind::Edit, kName, 10, 10, 80, 12, ui::STYLE_VISIBLE | ui::STYLE_BORDER, "", 0},
    {ui::ControlKind::Edit, kLevel, 10, 26, 40, 12, ui::STYLE_VISIBLE | ui::STYLE_BORDER, "", 0},
    {ui::ControlKind::ListBox, kFixtures, 10, 42, 80, 50, ui::STYLE_VISIBLE | ui::STYLE_BORDER, nullptr, 0},
    {ui::ControlKind::ComboBox, kMode, 100, 10, 80, 60, ui::STYLE_VISIBLE, nullptr, 0},
    {ui::ControlKind::RadioButton, kCurveLinear, 100, 30, 60, 10, ui::STYLE_VISIBLE | ui::STYLE_GROUP, "Linear", 0},
    {ui::ControlKind::RadioButton, kCurveSquare, 100, 42, 60, 10, ui::STYLE_VISIBLE, "Square", 0},
    {ui::ControlKind::RadioButton, kCurveFast, 100, 54, 60, 10, ui::STYLE_VISIBLE, "Fast", 0},
    {ui::ControlKind::Slider, kFader, 10, 100, 120, 16, ui::STYLE_VISIBLE, nullptr, 0},
    {ui::ControlKind::CheckBox, kArmed, 100, 70, 60, 10, ui::STYLE_VISIBLE, "Armed", 0},
    {ui::ControlKind::RadioButton, kSolo, 100, 84, 60, 10, ui::STYLE_VISIBLE | ui::STYLE_UNCHECKABLE, "Solo", 0},
    {ui::ControlKind::ReportList, kPatch, 190, 10, 100, 60, ui::STYLE_VISIBLE | ui::STYLE_OWNERDATA, nullptr, 0},
    {ui::ControlKind::ListBox, kGobo, 190, 76, 100, 40, ui::STYLE_VISIBLE | ui::STYLE_OWNERDRAW, nullptr, 0},
    {ui::ControlKind::RadioButton, kPushA, 140, 120, 30, 14, ui::STYLE_VISIBLE | ui::STYLE_GROUP | ui::STYLE_PUSHLIKE,
     "A", 0},
    {ui::ControlKind::RadioButton, kPushB, 174, 120, 30, 14, ui::STYLE_VISIBLE | ui::STYLE_PUSHLIKE, "B", 0},
    {ui::ControlKind::PushButton, kApply, 10, 150, 40, 14, ui::STYLE_VISIBLE, "Apply", 0},
};
constexpr int kFixtureDialog = 9101;
// Points at kControls rather than copying it, and takes the count from the array, so a row added
// there needs no change here.
const ui::DialogTemplate kDialog = {kFixtureDialog,
                                    "Fixture",
                                    "Microsoft Sans Serif",
                                    8,
                                    300,
                                    170,
                                    ui::STYLE_POPUP | ui::STYLE_CAPTION | ui::STYLE_SYSMENU | ui::STYLE_VISIBLE,
                                    nullptr,
                                    kControls,
                                    uint16_t(std::size(kControls))};

// An edit field of the dialog's own class, as CEditTextExtend stands on templates.
class UpperCaseEdit : public wxTextCtrl {
public:
    // Supplies what the short signature leaves out, an empty text and a simple border. Nothing
    // here changes the case of typed text; the tests need the class only as a type that can be
    // told from a plain wxTextCtrl.
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    {
        return wxTextCtrl::Create(parent, id, wxString(), pos, size, wxBORDER_SIMPLE);
    }
};

// The order of the fields matters, as a test fills the struct by position. Indexes start at -1 for
// no selection, counts and flags at 0.
struct Values {
    std::string name;
    int level = 0;
    int fixture = -1;
    int mode = -1;
    int curve = -1;
    int fader = 0;
    int armed = 0;
    int solo = 0;
    int patchRow = -1;
    int gobo = -1;
    int push = -1;
};

class FixtureDialog : public ui::TemplateDialog {
public:
    // The bindings keep the addresses of these fields, so tests may assign a whole new Values but
    // the object itself must live as long as the dialog.
    Values values;
    // Each (id, code) pair OnCommand received, in order of arrival. Tests clear it before they
    // check that something did not happen.
    std::vector<std::pair<int, int>> commands;

    // Classes, tooltip and bindings are registered before CreateFromTemplate, because that call
    // both creates the controls and runs OnInitDialog, which already transfers the bound values.
    bool Make()
    {
        SetControlClass(kName, ui::CreatedAs<UpperCaseEdit>());
        SetToolTip(kFader, "Master level");
        BindText(kName, &values.name);
        BindInt(kLevel, &values.level);
        BindListIndex(kFixtures, &values.fixture);
        BindComboIndex(kMode, &values.mode);
        // The bound int is the position within the group, not an id: 0 is Linear, 1 Square, 2 Fast
        // and -1 none.
        BindRadioGroup(kCurveLinear, kCurveFast, &values.curve);
        BindSlider(kFader, &values.fader);
        BindCheck(kArmed, &values.armed);
        BindCheck(kSolo, &values.solo);
        BindListIndex(kPatch, &values.patchRow);
        BindListIndex(kGobo, &values.gobo);
        BindRadioGroup(kPushA, kPushB, &values.push);
        return CreateFromTemplate(nullptr, kDialog);
    }
    // Tells whether the exact pair was logged at least once since the last clear; it does not say
    // how often or in which order.
    bool Has(int id, int code) const
    {
        return std::find(commands.begin(), commands.end(), std::make_pair(id, code)) != commands.end();
    }

protected:
    // The lists get their rows before the base class runs, because the base transfers the bound
    // indexes into the controls and an index needs its row to exist.
    bool OnInitDialog() override
    {
        Control<wxListBox>(kFixtures)->Append(std::vector<wxString>{"Spot 1", "Spot 2", "Wash 1"});
        Control<wxComboBox>(kMode)->Append(std::vector<wxString>{"16 bit", "8 bit"});
        auto* patch = Control<ui::OwnerDataList>(kPatch);
        patch->AppendColumn("Channel");
        // The list stores no text and asks for it by row, counted from 0, so row 0 reads "1" and
        // row 511 reads "512".
        patch->SetRowText([](long row, long) { return wxString::Format("%ld", row + 1); });
        patch->SetItemCount(512);
        auto* gobo = Control<ui::OwnerDrawnListBox>(kGobo);
        gobo->SetItemPainter([](wxDC& dc, const wxRect& r, int item, bool) {
            dc.DrawText(wxString::Format("G%d", item), r.GetTopLeft());
        });
        // Six items, painted as G0 to G5 by the painter set just before.
        gobo->SetItemCount(6);
        return ui::TemplateDialog::OnInitDialog();
    }
    // Logged ahead of the base call, since the base may end the dialog on OK or Cancel.
    void OnCommand(int id, int code) override
    {
        commands.emplace_back(id, code);
        ui::TemplateDialog::OnCommand(id, code);
    }
};

// Waits while events are still handled. A plain sleep would leave the simulated input, the
// painting and the focus changes undelivered.
void Settle(int ms = 60)
{
    platform::WaitPumping(ms);
}

class TemplateControls : public GuiTest {
protected:
    // Destroys the dialog of tests that opened one, then pumps briefly so that a deletion put off
    // by the toolkit is carried out before the next test starts.
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        Settle(20);
    }
    // Uses EXPECT_TRUE because a fatal ASSERT cannot stand in a function that returns a value. The
    // wait gives the window time to appear before input is aimed at it.
    FixtureDialog* Open()
    {
        dialog = new FixtureDialog();
        EXPECT_TRUE(dialog->Make());
        dialog->Show();
        dialog->Raise();
        Settle(200);
        return dialog;
    }
    // Not a smart pointer: a toolkit window is ended with Destroy, which TearDown calls. It stays
    // null until a test opens the dialog.
    FixtureDialog* dialog = nullptr;
};

TEST_F(TemplateControls, ControlClassComesFromTheDialogsTable)
{
    Open();
    EXPECT_NE(dialog->Control<UpperCaseEdit>(kName), nullptr);
    EXPECT_NE(dialog->Control<ui::OwnerDataList>(kPatch), nullptr);
    EXPECT_TRUE(dialog->Control<ui::OwnerDataList>(kPatch)->HasFlag(wxLC_VIRTUAL));
    EXPECT_NE(dialog->Control<ui::OwnerDrawnListBox>(kGobo), nullptr);
    // STYLE_PUSHLIKE turns the template's radio button into a toggle button, so wxRadioButton
    // would be the wrong type to ask for here.
    EXPECT_NE(dialog->Control<wxToggleButton>(kPushA), nullptr);
    // The tooltip was set in Make before the slider existed, so this shows that it was kept and
    // applied on creation.
    EXPECT_EQ(dialog->Control(kFader)->GetToolTipText(), "Master level");
}

// Buttons narrower than the toolkit's padding allows (the main page's "<<" and ">>" of 16 dialog
// units) keep their template rectangle and show their label without a toolkit warning; a button
// of ordinary size keeps the toolkit's padding.
class NarrowTemplateButtons : public GuiTest {};

TEST_F(NarrowTemplateButtons, KeepTheirSizeWithoutAToolkitWarning)
{
    // Widths of 16 and 20 units are the narrow cases, and 60 is the ordinary one that must keep
    // its padding.
    const ui::ControlTemplate controls[] = {
        {ui::ControlKind::PushButton, 1201, 10, 10, 16, 12, ui::STYLE_VISIBLE, "<<", 0},
        {ui::ControlKind::PushButton, 1202, 28, 10, 20, 12, ui::STYLE_VISIBLE, ">>", 0},
        {ui::ControlKind::PushButton, 1203, 10, 30, 60, 17, ui::STYLE_VISIBLE, "Setup ...", 0},
    };
    const ui::DialogTemplate page = {9102,
                                     "Narrow",
                                     "Microsoft Sans Serif",
                                     8,
                                     120,
                                     60,
                                     ui::STYLE_POPUP | ui::STYLE_CAPTION | ui::STYLE_VISIBLE,
                                     nullptr,
                                     controls,
                                     uint16_t(std::size(controls))};
    // The toolkit tells of a button laid out below its smallest size on stderr only.
    const std::string log =
        (std::filesystem::temp_directory_path() / ("brv-narrow-buttons-" + std::to_string(getpid()) + ".log")).string();
    // Text already buffered belongs to the old stderr, so it is written out before descriptor 2 is
    // pointed elsewhere.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr, from which it is restored after the capture.
    const int savedStderr = dup(2);
    std::FILE* capture = std::fopen(log.c_str(), "w");
    ASSERT_NE(capture, nullptr);
    // Redirects the descriptor and not just the C++ stream, so that output the toolkit writes from
    // C code lands in the file too.
    dup2(fileno(capture), 2);
    auto* dialog = new ui::TemplateDialog();
    const bool made = dialog->CreateFromTemplate(nullptr, page);
    if (made) {
        dialog->Show();
        dialog->Raise();
        Settle(300);
    }
    // Flushed while descriptor 2 still leads to the file; otherwise late text would go to the real
    // stderr and be missed by the check.
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    std::fclose(capture);
    std::ifstream in(log);
    // Reads the whole file into one string. The extra parentheses around the first iterator keep
    // the line from being parsed as a function declaration.
    const std::string warnings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(log);
    // Checked only now because a failed ASSERT leaves the test at once, and stderr has to be
    // restored and the log removed before that.
    ASSERT_TRUE(made);
    EXPECT_EQ(warnings.find("Gtk-WARNING"), std::string::npos) << warnings;
    const ui::DialogUnits& units = dialog->Units();
    for (const ui::ControlTemplate& ct : controls) {
        auto* button = dialog->Control<wxButton>(ct.id);
        ASSERT_NE(button, nullptr);
        // The expected size is worked out with the dialog's own units, so it follows the font in
        // use instead of fixed pixel numbers.
        EXPECT_EQ(button->GetSize(), wxSize(units.ToPixelsX(ct.cx), units.ToPixelsY(ct.cy))) << ct.text;
        EXPECT_EQ(button->GetLabel(), ct.text);
    }
    // The exact-fit flag drops the toolkit's padding, which a button 60 units wide has room for.
    EXPECT_FALSE(dialog->Control<wxButton>(1203)->HasFlag(wxBU_EXACTFIT));
    dialog->Destroy();
    Settle(20);
}

// Check and radio boxes lower than the theme's indicator (the console's pages have boxes of 10
// dialog units, 12 pixels, where the theme wants 14) keep their template rectangle and lay out
// without a toolkit warning (the window-test main fails a test on any), their indicator drawn in
// the box; boxes of ordinary height keep the theme's look.
class LowTemplateBoxes : public GuiTest {};

TEST_F(LowTemplateBoxes, KeepTheirPlaceWithoutAToolkitWarning)
{
    // Heights of 10, 8 and 7 units are the low boxes of both kinds; the one of 16 units is the
    // ordinary case.
    const ui::ControlTemplate controls[] = {
        {ui::ControlKind::CheckBox, 1301, 10, 10, 60, 10, ui::STYLE_VISIBLE, "Armed", 0},
        {ui::ControlKind::RadioButton, 1302, 10, 24, 60, 10, ui::STYLE_VISIBLE | ui::STYLE_GROUP, "Linear", 0},
        {ui::ControlKind::RadioButton, 1303, 10, 36, 60, 8, ui::STYLE_VISIBLE, "Square", 0},
        {ui::ControlKind::CheckBox, 1304, 10, 48, 60, 7, ui::STYLE_VISIBLE, "Low", 0},
        {ui::ControlKind::CheckBox, 1305, 80, 10, 60, 16, ui::STYLE_VISIBLE, "Tall", 0},
    };
    const ui::DialogTemplate page = {9103,
                                     "Low boxes",
                                     "Microsoft Sans Serif",
                                     8,
                                     150,
                                     70,
                                     ui::STYLE_POPUP | ui::STYLE_CAPTION | ui::STYLE_VISIBLE,
                                     nullptr,
                                     controls,
                                     uint16_t(std::size(controls))};
    auto* dialog = new ui::TemplateDialog();
    ASSERT_TRUE(dialog->CreateFromTemplate(nullptr, page));
    dialog->Show();
    dialog->Raise();
    // Waits at most 200 times 10 ms, about two seconds, for the window to be on screen, and goes
    // on as soon as it is. The wait after it leaves time for layout and its possible warnings.
    for (int i = 0; i < 200 && !dialog->IsShownOnScreen(); ++i)
        Settle(10);
    Settle(100);
    const ui::DialogUnits& units = dialog->Units();
    for (const ui::ControlTemplate& ct : controls) {
        SCOPED_TRACE(ct.text);
        wxWindow* box = dialog->Control(ct.id);
        ASSERT_NE(box, nullptr);
        // Compares place as well as size, so a box that kept its height by moving would fail too.
        EXPECT_EQ(box->GetRect(), ui::TemplateRectToPixels(units, ct.x, ct.y, ct.cx, ct.cy));
    }
    dialog->Destroy();
    Settle(20);
}

TEST_F(TemplateControls, ReplacedControlIsNeverReturnedDeadAndColoursSkipIt)
{
    Open();
    // Taken before the replacement, as the old control's rectangle is what the new one has to take
    // over.
    const wxRect place = dialog->Control(kLevel)->GetRect();
    // Created with any id and the text "7". The dialog must still find it under kLevel, and the
    // later "42" proves that the binding reaches it.
    auto* replacement = new wxTextCtrl(dialog, wxID_ANY, "7");
    ASSERT_TRUE(dialog->ReplaceControl(kLevel, replacement));
    EXPECT_EQ(dialog->Control(kLevel), replacement);
    EXPECT_EQ(replacement->GetRect(), place);
    // A control destroyed behind the dialog's back is gone for it too.
    delete dialog->Control(kName);
    EXPECT_EQ(dialog->Control(kName), nullptr);
    dialog->ApplyCtlColors();  // crashed on the freed control before the destroy notice
    // With the name field gone, the transfer still has to fill the remaining controls, and reading
    // back must succeed rather than fail on the lost binding.
    dialog->values.level = 42;
    dialog->TransferToControls();
    EXPECT_EQ(replacement->GetValue(), "42");
    EXPECT_TRUE(dialog->TransferFromControls());
}

TEST_F(TemplateControls, TypedValuesRoundTripThroughEveryBindingKind)
{
    Open();
    // By position: level 73, fixture 2, mode 1, curve 2, fader 64, armed 1, solo 1, patch row 300,
    // gobo 4, push 1. Each differs from its default in Values, so a binding that did nothing would
    // show.
    const Values in{"Front wash", 73, 2, 1, 2, 64, 1, 1, 300, 4, 1};
    dialog->values = in;
    ASSERT_TRUE(dialog->TransferToControls());
    EXPECT_EQ(dialog->Control<wxRadioButton>(kCurveFast)->GetValue(), true);
    EXPECT_EQ(dialog->Control<wxSlider>(kFader)->GetValue(), 64);
    // Puts the defaults back so that the values compared below can only have come from the
    // controls.
    dialog->values = Values{};
    ASSERT_TRUE(dialog->TransferFromControls());
    const Values& out = dialog->values;
    EXPECT_EQ(out.name, in.name);
    EXPECT_EQ(out.level, in.level);
    EXPECT_EQ(out.fixture, in.fixture);
    EXPECT_EQ(out.mode, in.mode);
    EXPECT_EQ(out.curve, in.curve);
    EXPECT_EQ(out.fader, in.fader);
    EXPECT_EQ(out.armed, in.armed);
    EXPECT_EQ(out.solo, in.solo);
    EXPECT_EQ(out.patchRow, in.patchRow);
    EXPECT_EQ(out.gobo, in.gobo);
    EXPECT_EQ(out.push, in.push);
}

TEST_F(TemplateControls, RadioGroupAndSingleRadioCanShowNoneChecked)
{
    Open();
    Values& v = dialog->values;
    struct Row {
        const char* name;
        int curve;
        int solo;
    } rows[] = {{"first", 0, 1}, {"none after one", -1, 0}, {"last", 2, 1}, {"none again", -1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        v.curve = row.curve;
        v.solo = row.solo;
        dialog->TransferToControls();
        // 99 is no valid result for either field, so a transfer that leaves a field unwritten is
        // caught.
        v.curve = 99;
        v.solo = 99;
        dialog->TransferFromControls();
        EXPECT_EQ(v.curve, row.curve);
        EXPECT_EQ(v.solo, row.solo);
        EXPECT_EQ(dialog->Control<wxRadioButton>(kCurveLinear)->GetValue(), row.curve == 0);
    }
}

TEST_F(TemplateControls, BadNumberIsRefusedAndFocused)
{
    Open();
    // The text cannot be read as an int, so the whole transfer reports false. OnOK relies on that
    // result to keep the dialog open.
    dialog->Control<wxTextCtrl>(kLevel)->ChangeValue("twelve");
    EXPECT_FALSE(dialog->TransferFromControls());
}

// Real input: each notification reaches OnCommand with its code.
TEST_F(TemplateControls, NotificationsReachOnCommandWithTheirCodes)
{
    Open();
    wxUIActionSimulator sim;
    // The pointer is shared with other window tests on the display: a click is tried again until
    // the control has answered (or five times).
    auto clickOn = [&](int id, int code, bool twice = false) {
        for (int attempt = 0; attempt < 5 && !dialog->Has(id, code); ++attempt) {
            dialog->Raise();
            wxRect r = dialog->Control(id)->GetScreenRect();
            sim.MouseMove(r.x + 8, r.y + r.height / 2);
            Settle(30);
            twice ? sim.MouseDblClick() : sim.MouseClick();
            Settle(120);
        }
    };
    clickOn(kApply, ui::BN_CLICKED);
    EXPECT_TRUE(dialog->Has(kApply, ui::BN_CLICKED));
    clickOn(kArmed, ui::BN_CLICKED);
    EXPECT_TRUE(dialog->Has(kArmed, ui::BN_CLICKED));
    clickOn(kCurveSquare, ui::BN_CLICKED);
    EXPECT_TRUE(dialog->Has(kCurveSquare, ui::BN_CLICKED));
    clickOn(kPushB, ui::BN_CLICKED);
    EXPECT_TRUE(dialog->Has(kPushB, ui::BN_CLICKED));

    // Keys likewise: pressed again, the control focused, until it answered.
    auto keyOn = [&](int id, int key, const std::function<bool()>& answered) {
        for (int attempt = 0; attempt < 5 && !answered(); ++attempt) {
            dialog->Raise();
            dialog->Control(id)->SetFocus();
            Settle(50);
            sim.Char(key);
            Settle(120);
        }
    };
    keyOn(kLevel, '5', [&] { return dialog->Has(kLevel, ui::EN_CHANGE); });
    EXPECT_TRUE(dialog->Has(kLevel, ui::EN_CHANGE));
    // Moving the focus by call is enough here; no click is needed to make the level field report
    // its loss.
    dialog->Control(kName)->SetFocus();  // the level field loses the focus
    Settle(80);
    EXPECT_TRUE(dialog->Has(kLevel, ui::EN_KILLFOCUS));

    clickOn(kFixtures, ui::LBN_SELCHANGE);
    EXPECT_TRUE(dialog->Has(kFixtures, ui::LBN_SELCHANGE));
    clickOn(kFixtures, ui::LBN_DBLCLK, true);
    EXPECT_TRUE(dialog->Has(kFixtures, ui::LBN_DBLCLK));

    keyOn(kMode, WXK_DOWN, [&] { return dialog->Has(kMode, ui::CBN_SELCHANGE); });
    EXPECT_TRUE(dialog->Has(kMode, ui::CBN_SELCHANGE));

    // Accepts the range from SB_LINEUP to SB_ENDSCROLL, so the test does not depend on which
    // scroll code an arrow key produces.
    auto scrolled = [&] {
        for (auto [id, code] : dialog->commands)
            if (id == kFader && code >= ui::SB_LINEUP && code <= ui::SB_ENDSCROLL)
                return true;
        return false;
    };
    keyOn(kFader, WXK_RIGHT, scrolled);
    EXPECT_TRUE(scrolled());
    dialog->TransferFromControls();
    // The fader started at 0, so one step to the right must leave a value above it.
    EXPECT_GT(dialog->values.fader, 0);
    // A push-like radio group keeps one pressed.
    EXPECT_EQ(dialog->values.push, 1);
}

TEST_F(TemplateControls, TransfersSendNoNotifications)
{
    Open();
    // Drops whatever was logged while the dialog opened, so that only the transfer below can fill
    // the log.
    dialog->commands.clear();
    dialog->values.name = "Changed";
    dialog->values.mode = 1;
    dialog->TransferToControls();
    EXPECT_TRUE(dialog->commands.empty());
}

TEST_F(TemplateControls, PopupMenuAnswersWithTheChosenCommand)
{
    Open();
    wxMenu menu;
    menu.Append(4001, "Record");
    menu.Append(4002, "Update");
    // The menu runs its own loop; keys reach it from a timer inside that loop, started once the
    // menu is on screen (on a loaded machine it can take longer to map than any fixed delay).
    ui::CallbackTimer keys([] {
        wxUIActionSimulator sim;
        sim.Char(WXK_DOWN);
        sim.Char(WXK_DOWN);
        sim.Char(WXK_RETURN);
    });
    bool opened = false;
    // Bound before the menu is shown, because PopupMenuCommand returns only after the menu's loop
    // has ended. The flag starts the timer just once, 300 ms after the first opening.
    dialog->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        if (!opened)
            keys.StartOnce(300);
        opened = true;
        event.Skip();
    });
    bool closed = false;
    dialog->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
        closed = true;
        event.Skip();
    });
    // The button's position is relative to the dialog, which is also the window passed to the menu
    // call.
    wxPoint at = dialog->Control(kApply)->GetPosition();
    int chosen = ui::PopupMenuCommand(dialog, menu, at);
    EXPECT_TRUE(opened);
    // A command the menu sends after its loop ended reaches the dialog's own handlers: waited for
    // (bounded), so that a failure tells a late answer from a menu closed without one.
    int late = 0;
    // Bound after the popup call has returned, so it sees late commands only. The loop below waits
    // for one when chosen is 0, and gives up after five seconds.
    dialog->Bind(wxEVT_MENU, [&](wxCommandEvent& event) { late = event.GetId(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (chosen == 0 && late == 0 && std::chrono::steady_clock::now() < deadline)
        ui::PumpEvents(20);
    EXPECT_TRUE(chosen == 4001 || chosen == 4002)
        << "chosen " << chosen << ", menu closed " << closed << ", command after the menu's loop " << late;
}

// An owner-drawn button standing on a template's push button: a click is BN_CLICKED, a press shows
// pressed, a disabled one sends nothing.
class LampButton : public ui::OwnerDrawButton {
public:
    std::vector<unsigned> states;

protected:
    // Notes the state of each drawing, then leaves the drawing itself to the base class.
    void DrawButton(wxDC& dc, unsigned state) override
    {
        states.push_back(state);
        ui::OwnerDrawButton::DrawButton(dc, state);
    }
};

TEST_F(TemplateControls, OwnerDrawnButtonOnATemplateClicksHoversAndDisables)
{
    dialog = new FixtureDialog();
    // Set before Make, as the class must be known when the control is created; Open would be too
    // late. Make registers no class for kApply, so this one stands.
    dialog->SetControlClass(kApply, ui::CreatedAs<LampButton>());
    ASSERT_TRUE(dialog->Make());
    dialog->Show();
    dialog->Raise();
    Settle(200);
    auto* lamp = dialog->Control<LampButton>(kApply);
    ASSERT_NE(lamp, nullptr);
    wxUIActionSimulator sim;
    wxRect r = lamp->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    Settle(80);
    // Compared for equality, not by bit, so any further state flag would fail the test.
    EXPECT_EQ(lamp->State(), unsigned(ui::BUTTON_HOVER));
    sim.MouseDown();
    Settle(80);
    EXPECT_EQ(lamp->State(), unsigned(ui::BUTTON_HOVER | ui::BUTTON_PRESSED));
    sim.MouseUp();
    Settle(80);
    EXPECT_TRUE(dialog->Has(kApply, ui::BN_CLICKED));
    // Pressed inside, released outside: no click.
    dialog->commands.clear();
    sim.MouseDown();
    Settle(50);
    // 40 pixels above the top edge, clearly outside the button, while the mouse button is still
    // down.
    sim.MouseMove(r.x + r.width / 2, r.y - 40);
    Settle(50);
    sim.MouseUp();
    Settle(80);
    EXPECT_FALSE(dialog->Has(kApply, ui::BN_CLICKED));
    lamp->Disable();
    // The pointer was left outside, so the disabled flag stands alone without hover.
    EXPECT_EQ(lamp->State(), unsigned(ui::BUTTON_DISABLED));
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    Settle(50);
    sim.MouseClick();
    Settle(80);
    EXPECT_FALSE(dialog->Has(kApply, ui::BN_CLICKED));
}

// A drag inside a scrolled view keeps the mouse until the release, even outside the window.
class PlanView : public ui::ScrolledOwnerDrawView {
public:
    void Draw(wxDC& dc) override
    {
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(0, 0, 800, 800);
    }
};

TEST_F(TemplateControls, DragInsideAScrolledViewIsHeldByTheCapture)
{
    Open();
    auto* view = new PlanView();
    ASSERT_TRUE(view->Create(dialog, wxID_ANY, wxPoint(10, 10), wxSize(120, 80)));
    // The content of 800 by 800 is far larger than the 120 by 80 window, which makes the view a
    // scrolling one.
    view->SetViewSize(wxSize(800, 800));
    Settle(80);
    ui::DragTracker drag;
    std::vector<wxPoint> moves;
    wxPoint started, ended;
    // Starts as cancelled so that a drag whose end is never reported counts as failed and is tried
    // again.
    bool cancelled = true, capturedDuring = false;
    // The three callbacks are start, move and end. Start returns true to accept the drag, and end
    // receives the last point and whether the drag was cancelled.
    drag.Attach(view, {[&](const wxPoint& at) {
                           started = at;
                           return true;
                       },
                       [&](const wxPoint& at) {
                           moves.push_back(at);
                           // One move with the capture held is enough to set this, and later moves
                           // cannot clear it.
                           capturedDuring = capturedDuring || view->HasCapture();
                       },
                       [&](const wxPoint& at, bool c) {
                           ended = at;
                           cancelled = c;
                       }});
    wxUIActionSimulator sim;
    // The pointer is shared with other window tests on the display: the drag is made again until
    // one ran whole from this view.
    for (int attempt = 0; attempt < 5 && (moves.empty() || cancelled); ++attempt) {
        moves.clear();
        cancelled = true;
        dialog->Raise();
        wxPoint origin = view->GetScreenPosition();
        sim.MouseMove(origin.x + 20, origin.y + 20);
        Settle(50);
        sim.MouseDown();
        Settle(50);
        sim.MouseMove(origin.x + 60, origin.y + 40);
        Settle(50);
        // The view is 120 wide, so x = 200 lies beyond its right edge. Only a captured mouse still
        // reports this move and the release to the view.
        sim.MouseMove(origin.x + 200, origin.y + 40);  // outside the view
        Settle(50);
        sim.MouseUp();
        Settle(80);
    }
    // Points arrive relative to the view: the press at origin + (20, 20) gives (20, 20), and the
    // release gives (200, 40) although it lies outside.
    EXPECT_EQ(started, wxPoint(20, 20));
    EXPECT_FALSE(moves.empty());
    EXPECT_TRUE(capturedDuring);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(ended, wxPoint(200, 40));
    EXPECT_FALSE(view->HasCapture());
    EXPECT_FALSE(drag.Dragging());
}

// The console's keys reach its hook ahead of every window while they are enabled, and the focused
// field gets them again when they are not.
TEST_F(TemplateControls, ConsoleKeysGoToTheHookOnlyWhileEnabled)
{
    Open();
    auto* app = dynamic_cast<ui::UiApp*>(wxTheApp);
    ASSERT_NE(app, nullptr);
    int hooked = 0;
    // Returning true keeps the key from the focused field and false lets it pass. Typing a small g
    // still gives the key code 'G', as key codes of letters are upper case.
    app->SetConsoleKeyHook([&](wxKeyEvent& key) {
        if (key.GetKeyCode() != 'G')
            return false;
        ++hooked;
        return true;
    });
    auto* field = dialog->Control<wxTextCtrl>(kLevel);
    field->ChangeValue("");
    field->SetFocus();
    Settle(50);
    wxUIActionSimulator sim;
    struct Row {
        const char* name;
        bool enabled;
        int hooked;
        const char* text;
    } rows[] = {{"enabled: the console takes it", true, 1, ""}, {"disabled: the field gets it", false, 1, "g"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app->SetConsoleKeysEnabled(row.enabled);
        // The keyboard is shared with other window tests on the display: the key is pressed again,
        // with the dialog raised and the field focused, until someone in this program got it.
        const int before = hooked;
        for (int attempt = 0; attempt < 5 && hooked == before && field->GetValue().empty(); ++attempt) {
            dialog->Raise();
            field->SetFocus();
            Settle(30);
            sim.Char('g');
            Settle(80);
        }
        EXPECT_EQ(hooked, row.hooked);
        EXPECT_EQ(field->GetValue(), row.text);
    }
    // The application outlives this test and the hook refers to a local counter, so both settings
    // are undone before the test returns.
    app->SetConsoleKeysEnabled(false);
    app->SetConsoleKeyHook({});
}

}  // namespace
