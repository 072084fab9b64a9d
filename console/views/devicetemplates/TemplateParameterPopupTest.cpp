// "Device Template Parameters" as an operator meets it, in every size class, through the X server:
// a new parameter takes its kind's defaults, a 16-bit size shows the fine and word columns kept in
// step while typing, OK writes both halves of the pair; a 16-bit size without a partner's place is
// refused; the sub-functions are named, valued and given their home in place, added up to 96 and
// deleted, and stay when the popup is cancelled.
#include "console/views/devicetemplates/TemplateParameterPopup.h"

#include "console/devices/testsupport/TestTemplates.h"
#include "console/screen/CellPopups.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/setup/DeviceAddressing.h"
#include "console/views/devicetemplates/TemplateLibraryEditing.h"
#include "console/views/devicetemplates/testsupport/TemplateWindowInput.h"
#include "screenpack/FacepackIds.h"
#include "ui/GuiTestMain.h"

#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;
using namespace templatetest;
using Script = screentest::ModalScript;

// Tests on this fixture take one path: build a record, create the popup over it from the pack,
// queue steps in a script, start the script, then block in RunModal until a step's Enter or Escape
// ends the loop. The steps run inside that modal loop, so what they see is copied into locals and
// compared after it has returned. The record must outlive the popup, which edits it through a
// reference.
class ParameterPopups : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // The box lines are static and outlive a test. A line left by an earlier one would satisfy
        // the refusal test's wait for a box at once and break its comparison of the whole list.
        TestTemplateBoxes::Lines().clear();
    }

    // A template of three empty parameters.
    static DeviceTemplateRecord Spot()
    {
        // The braces zero the whole record, so each parameter starts with kind 0, the state the
        // popup reports as a new parameter.
        DeviceTemplateRecord t{};
        std::strcpy(t.manufacturer, "Acme");
        std::strcpy(t.model, "Spot");
        // Three places give the first parameter a neighbour for its fine byte and leave a third
        // that must stay untouched.
        t.parameterCount = 3;
        return t;
    }
};

std::string FieldText(CPopupDevTemplParam& popup, int id)
{
    return Text(popup.Field(id));
}

// Reads one column of the value table. The order is min, max, home, and the expected lists follow
// it.
std::vector<std::string> Column(CPopupDevTemplParam& popup, int min, int max, int home)
{
    return {FieldText(popup, min), FieldText(popup, max), FieldText(popup, home)};
}

// The cell popup open above the parameter popup, if any.
template <class Popup> Popup* OpenCellPopup()
{
    // Being in the list is not enough: a popup that has closed can still be listed while hidden,
    // so it must also be on screen.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* popup = dynamic_cast<Popup*>(window); popup && popup->IsShownOnScreen())
            return popup;
    return nullptr;
}

// Types into the open cell popup and presses Enter; true once done holds (the popup's modal loop
// returns only after the step).
template <class Popup> bool TypeInCellPopup(const std::string& text, const std::function<bool()>& done)
{
    // Asked first because an unfinished step is run again: once the value has been taken, the
    // popup may be gone and nothing more must be typed.
    if (done())
        return true;
    Popup* popup = OpenCellPopup<Popup>();
    // Enter is sent only when the edit shows the whole text. Otherwise a half-typed value could be
    // taken, so the caller's next round types it afresh.
    if (!popup || !Retype(*popup, popup->Edit(), text))
        return false;
    wxUIActionSimulator().Char(WXK_RETURN);
    ui::PumpEvents(20);
    return done();
}

TEST_P(ParameterPopups, NewParameterTakesItsKindsDefaultsAndOkWritesTheWholePair)
{
    DeviceTemplateRecord t = Spot();
    CPopupDevTemplParam popup(t, 0, GetParam().sizeClass, &pack, TestTemplateBoxes::Boxes());
    ASSERT_TRUE(popup.CreateFromTemplate(nullptr, pack, CPopupDevTemplParam::TEMPLATE_ID));
    EXPECT_EQ(popup.GetTitle().utf8_string(), "Device Template Parameters");
    EXPECT_TRUE(popup.NewParameter());
    EXPECT_EQ(popup.List(IDC_PARAM_KIND)->GetCount(), unsigned(PARAMETER_KINDS));
    std::vector<int> widths, expected;
    for (std::size_t c = 0; c < CPopupDevTemplParam::COLUMN_WIDTHS.size(); ++c) {
        widths.push_back(popup.SubFunctions()->GetColumnWidth(int(c)));
        // The widths are declared at scale 1, so the expected ones go through the same scaling for
        // the size class under test.
        expected.push_back(ScaleDialogWidth(CPopupDevTemplParam::COLUMN_WIDTHS[c], GetParam().sizeClass));
    }
    EXPECT_EQ(widths, expected);
    EXPECT_FALSE(popup.Field(IDC_PARAM_FINE_MIN)->IsShown());

    std::vector<int> modes;
    std::vector<std::string> proposed, coarseAfterWords, fineAfterWords;
    std::string wordAfterBytes, wordAfterRefusal, fineAfterRefusal, firstHeading, label;
    // Precedence, fade and size as list positions, in the order of the expected modes checked
    // after the run.
    auto modesShown = [&] {
        return std::vector<int>{popup.List(IDC_PARAM_PRECEDENCE)->GetSelection(),
                                popup.List(IDC_PARAM_FADE)->GetSelection(), popup.List(IDC_PARAM_SIZE)->GetSelection()};
    };
    Script script;
    script.Then([&] { return popup.IsShownOnScreen(); },
                [&] {
                    // The precedence list reaching entry 2 is the sign that the dialog has handled
                    // the new kind and filled in its defaults, so the next step can read them.
                    return ChooseEntry(popup, *popup.List(IDC_PARAM_KIND), PARAM_KIND_PAN,
                                       [&] { return popup.List(IDC_PARAM_PRECEDENCE)->GetSelection() == 2; });
                });
    script.Then([] { return true; },
                [&] {
                    // Modes and values are read before the size is changed below, so they show
                    // what the kind alone proposed.
                    modes = modesShown();
                    proposed = Column(popup, IDC_PARAM_MIN, IDC_PARAM_MAX, IDC_PARAM_HOME);
                    return ChooseEntry(popup, *popup.List(IDC_PARAM_SIZE), SIZE_16BIT_COARSE,
                                       [&] { return popup.Field(IDC_PARAM_WORD_MIN)->IsShown(); });
                });
    script.Then([] { return true; },
                [&] {
                    // Read only now, because the previous step ended when the word field appeared,
                    // and the heading and label change with the 16-bit size.
                    firstHeading = popup.Control(IDC_PARAM_FIRST_HEADING)->GetLabel().utf8_string();
                    label = popup.Control(IDC_PARAM_LABEL)->GetLabel().utf8_string();
                    return Retype(popup, popup.Field(IDC_PARAM_WORD_MIN), "0");
                });
    script.Then([] { return true; }, [&] { return Retype(popup, popup.Field(IDC_PARAM_WORD_MAX), "65535"); });
    script.Then([] { return true; },
                [&] {
                    // Each keystroke updates the bytes, so the coarse field passes through other
                    // values (327 gives 1) before 32768 gives 128. The wait is for that last one.
                    return Retype(popup, popup.Field(IDC_PARAM_WORD_HOME), "32768") &&
                           Reached([&] { return FieldText(popup, IDC_PARAM_HOME) == "128"; });
                });
    script.Then([] { return true; },
                [&] {
                    coarseAfterWords = Column(popup, IDC_PARAM_MIN, IDC_PARAM_MAX, IDC_PARAM_HOME);
                    fineAfterWords = Column(popup, IDC_PARAM_FINE_MIN, IDC_PARAM_FINE_MAX, IDC_PARAM_FINE_HOME);
                    // Now the other direction: the bytes are typed and the word must follow.
                    // Coarse 1 with fine 44 makes 1 x 256 + 44 = 300.
                    return Retype(popup, popup.Field(IDC_PARAM_HOME), "1");
                });
    script.Then([] { return true; },
                [&] {
                    return Retype(popup, popup.Field(IDC_PARAM_FINE_HOME), "44") &&
                           Reached([&] { return FieldText(popup, IDC_PARAM_WORD_HOME) == "300"; });
                });
    script.Then([] { return true; },
                [&] {
                    wordAfterBytes = FieldText(popup, IDC_PARAM_WORD_HOME);
                    // A byte of 300 is refused: the field flashes and the others keep their values.
                    return Retype(popup, popup.Field(IDC_PARAM_HOME), "300");
                });
    script.Then([] { return true; },
                [&] {
                    // Lets the dialog handle the last key before the neighbouring fields are read.
                    // Without it, an unchanged field might only mean that the change had not
                    // arrived yet.
                    ui::PumpEvents(20);
                    wordAfterRefusal = FieldText(popup, IDC_PARAM_WORD_HOME);
                    fineAfterRefusal = FieldText(popup, IDC_PARAM_FINE_HOME);
                    // Replaces the refused 300 still standing in the coarse Home. The word 32768
                    // writes coarse 128 and fine 0 again, the pair the record is expected to hold
                    // after OK.
                    return Retype(popup, popup.Field(IDC_PARAM_WORD_HOME), "32768") &&
                           Reached([&] { return FieldText(popup, IDC_PARAM_HOME) == "128"; });
                });
    script.Then([] { return true; },
                [&] {
                    wxUIActionSimulator().Char(WXK_RETURN);
                    return Reached([&] { return popup.HasEnded(); });
                });
    script.Start(popup);
    const int result = popup.RunModal();
    script.Stop();

    // The count of finished steps shows that the script ran to its end. If a step had stalled, the
    // locals below could still hold their initial values.
    EXPECT_EQ(script.Done(), 10u);
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(modes, (std::vector<int>{PRECEDENCE_LTP, FADE_FADE, SIZE_8BIT}));
    EXPECT_EQ(proposed, (std::vector<std::string>{"0", "255", "128"}));
    EXPECT_EQ(firstHeading, "Crse");
    // The label counts from 1: index 0 is the coarse parameter "1" and index 1 its fine partner
    // "2".
    EXPECT_EQ(label, " c 1 (f 2)");
    // The typed words split as value / 256 and value % 256: 0 gives 0 and 0, 65535 gives 255 and
    // 255, 32768 gives 128 and 0.
    EXPECT_EQ(coarseAfterWords, (std::vector<std::string>{"0", "255", "128"}));
    EXPECT_EQ(fineAfterWords, (std::vector<std::string>{"0", "255", "0"}));
    EXPECT_EQ(wordAfterBytes, "300");
    // "30" was taken as it was typed (30 x 256 + 44); its refused "300" changed nothing.
    EXPECT_EQ(wordAfterRefusal, std::to_string(30 * 256 + 44));
    EXPECT_EQ(fineAfterRefusal, "44");
    const DeviceParameterRecord& coarse = t.parameters[0];
    const DeviceParameterRecord& fine = t.parameters[1];
    EXPECT_EQ(coarse.kind, PARAM_KIND_PAN);
    EXPECT_STREQ(coarse.name, "Pan");
    // The flags are compared as a whole, so a bit left over from the earlier 8-bit choice would
    // fail here.
    EXPECT_EQ(coarse.flags, uint32_t(DEVPARAM_LTP | DEVPARAM_FADE | DEVPARAM_16BIT_COARSE));
    EXPECT_EQ((std::vector<int>{coarse.minValue, coarse.maxValue, coarse.homeValue}), (std::vector<int>{0, 255, 128}));
    // The popup was opened on index 0 only. OK turned the empty neighbour into the fine half, with
    // its own kind, name and default flags and the fine column's values.
    EXPECT_EQ(fine.kind, PARAM_KIND_PAN_FINE);
    EXPECT_STREQ(fine.name, "Pan Fine");
    EXPECT_EQ(fine.flags, ParameterKindTable[PARAM_KIND_PAN_FINE].defaultFlags);
    EXPECT_EQ((std::vector<int>{fine.minValue, fine.maxValue, fine.homeValue}), (std::vector<int>{0, 255, 0}));
    // The pair takes two places, and the third parameter must still be empty.
    EXPECT_EQ(t.parameters[2].kind, 0);
}

// "Dimmer Fine" proposes the fine byte, which the first parameter has no coarse partner for.
TEST_P(ParameterPopups, AFineKindOnTheFirstParameterIsRefusedAndTheKindEmptied)
{
    DeviceTemplateRecord t = Spot();
    // Copied before the popup exists, so the comparison at the end covers creation, the refusal
    // and the ignored Enter.
    const DeviceTemplateRecord before = t;
    CPopupDevTemplParam popup(t, 0, GetParam().sizeClass, &pack, TestTemplateBoxes::Boxes());
    ASSERT_TRUE(popup.CreateFromTemplate(nullptr, pack, CPopupDevTemplParam::TEMPLATE_ID));
    int kindAfter = -1;
    bool stillNew = false;
    Script script;
    script.Then([&] { return popup.IsShownOnScreen(); },
                [&] {
                    // The wait is for the box and not for the chosen entry, because the refusal
                    // sets the list back to empty and the entry would not stay to be seen.
                    return ChooseEntry(popup, *popup.List(IDC_PARAM_KIND), PARAM_KIND_DIMMER_FINE,
                                       [&] { return !TestTemplateBoxes::Lines().empty(); });
                });
    script.Then([] { return true; },
                [&] {
                    kindAfter = popup.List(IDC_PARAM_KIND)->GetSelection();
                    stillNew = popup.NewParameter();
                    // OK with the empty kind does nothing.
                    wxUIActionSimulator().Char(WXK_RETURN);
                    // Gives Enter time to take effect, so that a popup it closed by mistake would
                    // be seen as ended by the next step's condition.
                    ui::PumpEvents(100);
                });
    // If Enter had ended the popup, this step would not start and both the step count and the
    // IDCANCEL result would fail.
    script.Then([&] { return !popup.HasEnded(); }, [&] { wxUIActionSimulator().Char(WXK_ESCAPE); });
    script.Start(popup);
    const int result = popup.RunModal();
    script.Stop();
    EXPECT_EQ(script.Done(), 3u);
    EXPECT_EQ(result, ui::IDCANCEL);
    // Comparing the whole list also proves that the box came up once and that Enter added no
    // second one. The text holds a backslash and an n, not a line break, and \xE8 is a single
    // byte.
    EXPECT_EQ(TestTemplateBoxes::Lines(), std::vector<std::string>{"box:error:\\nErreur de Param\xE8tre"});
    EXPECT_EQ(kindAfter, 0);
    EXPECT_TRUE(stillNew);
    // A byte comparison covers each field of the record, names and flags included, without listing
    // them.
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
}

// The wheel of the test wash: "Open" 0 and "Red" 20, home the second.
TEST_P(ParameterPopups, SubFunctionsAreEditedInPlaceAndStayWhenCancelled)
{
    DeviceTemplateRecord t = TestWash("Acme", "Wash");
    // A reference into the record the popup edits, so the steps can see a sub-function change as
    // soon as it is made, before the popup closes.
    DeviceParameterRecord& wheel = t.parameters[3];
    CPopupDevTemplParam popup(t, 3, GetParam().sizeClass, &pack, TestTemplateBoxes::Boxes());
    ASSERT_TRUE(popup.CreateFromTemplate(nullptr, pack, CPopupDevTemplParam::TEMPLATE_ID));
    CXReportList& list = *popup.SubFunctions();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(Cell(list, 1, CPopupDevTemplParam::SUB_HOME), "x");
    EXPECT_EQ(Cell(list, 0, CPopupDevTemplParam::SUB_HOME), "");
    // The Home field shows the value of the home sub-function: "Red" is marked, and its value is
    // 20.
    EXPECT_EQ(FieldText(popup, IDC_PARAM_HOME), "20");

    wxRect nameCell, nameCellOnScreen, valuePopupRect;
    bool valueRefused = false;
    std::string homeFieldAfter;
    auto selected = [&](long row) { return [&list, row] { return list.SelectedRow() == row; }; };
    // The returned closure runs after this call has ended, so row and column are captured by copy.
    // References to them would dangle.
    auto doubleClick = [&](long row, int column) {
        return [&, row, column] { DoubleClickCell(popup, list, row, column, selected(row)); };
    };
    // One timer for each repeated input, declared outside the steps so that it lasts from round to
    // round. A shared one could make a new input wait out the rest of the previous one's two
    // seconds.
    Retried nameTries, valueTries, homeTries, pickTries;
    Script script;
    script.Then([&] { return popup.IsShownOnScreen(); },
                [&] {
                    // If the row is not selected yet, the first try only selects it, and a later
                    // try sends the double click that opens the popup.
                    return nameTries.Until([] { return OpenCellPopup<CPopupDmxText>() != nullptr; },
                                           doubleClick(0, CPopupDevTemplParam::SUB_NAME));
                });
    script.Then([] { return true; },
                [&] {
                    // Recorded once, before any typing. The popup's place and the cell's are taken
                    // in the same round so that they can be compared.
                    if (CPopupDmxText* open = OpenCellPopup<CPopupDmxText>(); open && nameCell.IsEmpty()) {
                        nameCell = open->GetScreenRect();
                        nameCellOnScreen = ReportCellOnScreen(list, 0, CPopupDevTemplParam::SUB_NAME);
                    }
                    return TypeInCellPopup<CPopupDmxText>(
                        "White", [&] { return std::strcmp(wheel.subFunctionNames[0], "White") == 0; });
                });
    // Waits for the cell popup to close before typing into the parent. The new limits 10 and 200
    // go into the fields only, while the record keeps 0 and 255.
    script.Then([&] { return OpenCellPopup<CPopupDmxText>() == nullptr; },
                [&] { return Retype(popup, popup.Field(IDC_PARAM_MIN), "10"); });
    script.Then([] { return true; }, [&] { return Retype(popup, popup.Field(IDC_PARAM_MAX), "200"); });
    script.Then([] { return true; },
                [&] {
                    return valueTries.Until([] { return OpenCellPopup<CPopupDmxVal>() != nullptr; },
                                            doubleClick(0, CPopupDevTemplParam::SUB_VALUE));
                });
    script.Then([] { return true; },
                [&] {
                    // The previous step ended only when this popup was open, so it is used without
                    // a null check.
                    valuePopupRect = OpenCellPopup<CPopupDmxVal>()->GetScreenRect();
                    // 5 lies below the parameter's Min: refused, the cell popup stays.
                    TypeInCellPopup<CPopupDmxVal>("5", [] { return false; });
                    // Time for the popup to close, had it accepted the value. 5 fits the record's
                    // 0 to 255 but not the 10 typed into Min, so the refusal shows that the
                    // field's limit counts.
                    ui::PumpEvents(50);
                    // Both halves are needed: the popup is still open, and the record still holds
                    // the old 0.
                    valueRefused = OpenCellPopup<CPopupDmxVal>() != nullptr && wheel.subFunctionValues[0] == 0;
                });
    // The popup left open by the refusal is used again; 50 lies within 10 to 200 and is taken.
    script.Then([] { return true; },
                [&] { return TypeInCellPopup<CPopupDmxVal>("50", [&] { return wheel.subFunctionValues[0] == 50; }); });
    script.Then([&] { return OpenCellPopup<CPopupDmxVal>() == nullptr; },
                [&] {
                    // On the home column the double click opens no popup but marks the row, so the
                    // wait is on the record itself.
                    return homeTries.Until([&] { return HomeSubFunctionOf(wheel) == 0; },
                                           doubleClick(0, CPopupDevTemplParam::SUB_HOME));
                });
    script.Then([] { return true; },
                [&] {
                    homeFieldAfter = FieldText(popup, IDC_PARAM_HOME);
                    return ClickUntil(popup, IDC_PARAM_SUB_ADD, [&] { return wheel.subFunctionCount == 3; });
                });
    script.Then([] { return true; },
                [&] {
                    // Row 1 ("Red") selected by a click, then deleted: its place is taken by the next.
                    if (list.SelectedRow() != 1) {
                        // Only selects the row and then gives up the round. The delete is clicked
                        // in a later round, when row 1 is seen to be selected, so it cannot hit
                        // another row.
                        pickTries.Until(selected(1), [&] {
                            wxRect cell;
                            list.GetSubItemRect(1, CPopupDevTemplParam::SUB_NUMBER, cell);
                            FocusWindow(popup);
                            wxUIActionSimulator sim;
                            // A point 6 pixels into the cell and halfway down, so the click lands
                            // inside row 1 at each scale.
                            sim.MouseMove(list.ClientToScreen(cell.GetPosition() + wxPoint(6, cell.height / 2)));
                            ui::PumpEvents(30);
                            sim.MouseClick();
                        });
                        return false;
                    }
                    return ClickUntil(popup, IDC_PARAM_SUB_DELETE, [&] { return wheel.subFunctionCount == 2; });
                });
    script.Then([] { return true; }, [&] { wxUIActionSimulator().Char(WXK_ESCAPE); });
    script.Start(popup);
    const int result = popup.RunModal();
    script.Stop();

    EXPECT_EQ(script.Done(), 11u);
    EXPECT_EQ(result, ui::IDCANCEL);
    // The name popup must cover exactly the cell it edits.
    EXPECT_EQ(nameCell, nameCellOnScreen);
    EXPECT_EQ(valuePopupRect, ReportCellOnScreen(list, 0, CPopupDevTemplParam::SUB_VALUE));
    EXPECT_TRUE(valueRefused);
    // Marking row 0 as home carried its value, 50, into the Home field.
    EXPECT_EQ(homeFieldAfter, "50");
    // The sub-functions stay though the popup was cancelled; the values did not reach the record.
    EXPECT_EQ(wheel.subFunctionCount, 2);
    EXPECT_STREQ(wheel.subFunctionNames[0], "White");
    EXPECT_EQ(wheel.subFunctionValues[0], 50);
    // Three rows were "White", "Red" and the unnamed addition. With "Red" gone, the unnamed one
    // has moved up to index 1.
    EXPECT_STREQ(wheel.subFunctionNames[1], "");
    // The deleted row lay below the home row, so the home index stays 0.
    EXPECT_EQ(HomeSubFunctionOf(wheel), 0);
    // The 10 and 200 typed into Min and Max were dropped by the cancel.
    EXPECT_EQ(wheel.minValue, 0);
    EXPECT_EQ(wheel.maxValue, 255);
}

TEST_P(ParameterPopups, TheNinetySeventhSubFunctionIsNotAdded)
{
    DeviceTemplateRecord t = TestWash("Acme", "Wash");
    DeviceParameterRecord& wheel = t.parameters[3];
    // Set before the popup is built, so its list starts with 95 rows and a single press of Add
    // reaches the limit.
    wheel.subFunctionCount = DEVICE_MAX_SUBFUNCTIONS - 1;
    CPopupDevTemplParam popup(t, 3, GetParam().sizeClass, &pack, TestTemplateBoxes::Boxes());
    ASSERT_TRUE(popup.CreateFromTemplate(nullptr, pack, CPopupDevTemplParam::TEMPLATE_ID));
    int rowsAtFull = 0;
    long selectedAtFull = -1;
    Script script;
    script.Then([&] { return popup.IsShownOnScreen(); },
                [&] {
                    return ClickUntil(popup, IDC_PARAM_SUB_ADD,
                                      [&] { return wheel.subFunctionCount == DEVICE_MAX_SUBFUNCTIONS; });
                });
    script.Then([] { return true; },
                [&] {
                    // Read before the second press, so a later difference in the row count can
                    // only come from that press.
                    rowsAtFull = popup.SubFunctions()->GetItemCount();
                    // The added row becomes the selected one: with 96 rows, that is index 95.
                    selectedAtFull = popup.SubFunctions()->SelectedRow();
                    // Pressed again at 96: nothing (the click is seen by the button's focus).
                    return ClickUntil(popup, IDC_PARAM_SUB_ADD,
                                      [&] { return popup.FindFocus() == popup.Control(IDC_PARAM_SUB_ADD); });
                });
    script.Then([] { return true; },
                [&] {
                    // Leaves time for an unwanted row to appear before the popup is closed.
                    ui::PumpEvents(50);
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    script.Start(popup);
    popup.RunModal();
    script.Stop();
    EXPECT_EQ(script.Done(), 3u);
    EXPECT_EQ(rowsAtFull, DEVICE_MAX_SUBFUNCTIONS);
    EXPECT_EQ(selectedAtFull, DEVICE_MAX_SUBFUNCTIONS - 1);
    EXPECT_EQ(wheel.subFunctionCount, DEVICE_MAX_SUBFUNCTIONS);
    EXPECT_EQ(popup.SubFunctions()->GetItemCount(), DEVICE_MAX_SUBFUNCTIONS);
}

// The headings put back the kind's defaults: "Crse" the coarse byte's (and the word's from both
// kinds), "Fine" the fine byte's (and the word's).
TEST_P(ParameterPopups, HeadingClicksRestoreTheKindsDefaults)
{
    DeviceTemplateRecord t = TestWash("Acme", "Wash");
    CPopupDevTemplParam popup(t, 1, GetParam().sizeClass, &pack, TestTemplateBoxes::Boxes());
    ASSERT_TRUE(popup.CreateFromTemplate(nullptr, pack, CPopupDevTemplParam::TEMPLATE_ID));
    ASSERT_FALSE(popup.NewParameter());
    // Home starts at 0 while the kind's default is 128, so a click on the first heading has a
    // visible effect to wait for.
    EXPECT_EQ(Column(popup, IDC_PARAM_MIN, IDC_PARAM_MAX, IDC_PARAM_HOME), (std::vector<std::string>{"0", "255", "0"}));
    std::vector<std::string> afterFirst, wordAfterFirst, afterFine, wordAfterFine;
    std::string ground;
    // The process number and the case's suffix keep test runs side by side from overwriting each
    // other's screenshot.
    const std::string shotFile = (std::filesystem::temp_directory_path() /
                                  ("brv-tparam-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                     .string();
    Script script;
    script.Then([&] { return popup.IsShownOnScreen(); },
                [&] {
                    // The empty sub-function list's ground on screen, polled until the list is drawn.
                    ground = ListGroundOnScreen(popup, *popup.SubFunctions(), shotFile, "#303030");
                    std::filesystem::remove(shotFile);
                });
    script.Then([] { return true; },
                [&] {
                    return ClickUntil(popup, IDC_PARAM_FIRST_HEADING,
                                      [&] { return FieldText(popup, IDC_PARAM_HOME) == "128"; });
                });
    script.Then([] { return true; },
                [&] {
                    afterFirst = Column(popup, IDC_PARAM_MIN, IDC_PARAM_MAX, IDC_PARAM_HOME);
                    // The word column follows from the restored bytes: 255 x 256 + 255 = 65535 and
                    // 128 x 256 + 0 = 32768.
                    wordAfterFirst = Column(popup, IDC_PARAM_WORD_MIN, IDC_PARAM_WORD_MAX, IDC_PARAM_WORD_HOME);
                    // The fine Home already shows its default 0, so it is first moved to 7.
                    // Otherwise the wait after the Fine heading's click would hold without the
                    // click having done anything.
                    return Retype(popup, popup.Field(IDC_PARAM_FINE_HOME), "7");
                });
    script.Then([] { return true; },
                [&] {
                    return ClickUntil(popup, IDC_PARAM_FINE_HEADING,
                                      [&] { return FieldText(popup, IDC_PARAM_FINE_HOME) == "0"; });
                });
    script.Then([] { return true; },
                [&] {
                    afterFine = Column(popup, IDC_PARAM_FINE_MIN, IDC_PARAM_FINE_MAX, IDC_PARAM_FINE_HOME);
                    // With fine back at 0, the word must have left the 32775 that the typed 7 gave
                    // and be 32768 again.
                    wordAfterFine = Column(popup, IDC_PARAM_WORD_MIN, IDC_PARAM_WORD_MAX, IDC_PARAM_WORD_HOME);
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    script.Start(popup);
    popup.RunModal();
    script.Stop();
    EXPECT_EQ(script.Done(), 5u);
    EXPECT_EQ(ground, "#303030");
    EXPECT_EQ(afterFirst, (std::vector<std::string>{"0", "255", "128"}));
    EXPECT_EQ(wordAfterFirst, (std::vector<std::string>{"0", "65535", "32768"}));
    EXPECT_EQ(afterFine, (std::vector<std::string>{"0", "255", "0"}));
    EXPECT_EQ(wordAfterFine, (std::vector<std::string>{"0", "65535", "32768"}));
    // Cancelled: the record keeps its values.
    EXPECT_EQ(t.parameters[1].homeValue, 0);
}

// The popup as its size class's own screen shows it: whole on the screen (in the own-screen runs),
// its sub-function list's ground at its computed place.
TEST_P(ParameterPopups, ShowsWholeWithItsListOnScreen)
{
    DeviceTemplateRecord t = Spot();
    CPopupDevTemplParam popup(t, 0, GetParam().sizeClass, &pack, TestTemplateBoxes::Boxes());
    ASSERT_TRUE(popup.CreateFromTemplate(nullptr, pack, CPopupDevTemplParam::TEMPLATE_ID));
    const std::string shotFile = (std::filesystem::temp_directory_path() /
                                  ("brv-paramshot-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                     .string();
    std::string ground;
    wxRect onScreen;
    Script script;
    script.Then([&] { return popup.IsShownOnScreen(); },
                [&] {
                    // Taken while the popup is shown, since after RunModal returns it is no longer
                    // on the screen.
                    onScreen = popup.GetScreenRect();
                    ground = ListGroundOnScreen(popup, *popup.SubFunctions(), shotFile, "#303030");
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    script.Start(popup);
    popup.RunModal();
    script.Stop();
    std::filesystem::remove(shotFile);
    EXPECT_EQ(script.Done(), 1u);
    // Only a run on a size class's own screen gives a name here. On any other display the popup's
    // size says nothing about whether it fits, so the bounds check is left out.
    if (const char* screen = screentest::OwnScreen()) {
        SCOPED_TRACE(screen);
        // The whole rectangle must lie inside the display; a popup that is only partly visible
        // fails, and its place and size are printed.
        EXPECT_TRUE(wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(onScreen))
            << onScreen.x << "," << onScreen.y << " " << onScreen.width << "x" << onScreen.height;
    }
    EXPECT_EQ(ground, "#303030");
}

TEST(ParameterPopupScreens, ShowsWholeOnEachSizeClasssOwnScreen)
{
    // The test above is named by a string the compiler does not check, so renaming that test means
    // changing it here too.
    screentest::RunOnEachOwnScreen("ParameterPopups.ShowsWholeWithItsListOnScreen");
}

// Runs the fixture's tests once for each pack case. The generated names must be unique and made of
// characters that googletest accepts.
INSTANTIATE_TEST_SUITE_P(EveryClass, ParameterPopups, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
