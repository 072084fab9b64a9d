// The in-place cell popups as an operator meets them: each opens exactly over the cell's rectangle
// with the cell's entry, takes typed keys through the X server, flashes a refused entry (seen on
// screen) and stays, closes with the accepted one, and Escape leaves the entry as it was.
#include "console/screen/CellPopups.h"

#include "console/screen/EditTextExtend.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace facepack;
using Script = screentest::ModalScript;

const wxColour FLASH_RED(0xE0, 0x00, 0x00);

std::string FieldText(CPopupCellField& popup)
{
    return popup.Edit() ? popup.Edit()->wxTextCtrl::GetValue().utf8_string() : "<none>";
}

std::string Pixel(const wxImage& shot, wxPoint p)
{
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
        .GetAsString(wxC2S_HTML_SYNTAX)
        .utf8_string();
}

// Replaces the field's text as typed keys would; true once the field shows it (else typed again).
bool Retype(CPopupCellField& popup, const std::string& text, const std::string& shown)
{
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&popup)) + " 2>/dev/null").c_str());
    popup.Edit()->SetFocus();
    popup.Edit()->SelectAll();
    wxUIActionSimulator().Text(text.c_str());
    for (int i = 0; i < 100 && FieldText(popup) != shown; ++i)
        ui::PumpEvents(20);
    return FieldText(popup) == shown;
}

class CellPopups : public screentest::PackDialogTest {
protected:
    // A cell near the bottom-right corner (other window tests may share the X server).
    wxRect Cell(int width, int height) const
    {
        const wxSize screen = wxGetDisplaySize();
        return wxRect(screen.x - width - 40 - 40 * GetParam().sizeClass, screen.y - height - 40, width, height);
    }

    // Runs the popup: records its place and first text, types the refused entry (Enter must
    // flash the field, seen on screen), then the accepted one or Escape.
    int Run(CPopupCellField& popup, int templateId, const std::string& refused, const std::string& accepted,
            bool escape, const std::string& acceptedShown = {})
    {
        if (!popup.CreateFromTemplate(nullptr, pack, templateId))
            return -1;
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("brv-cellpopup-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                     .string();
        bool lookingForFlash = false;
        ui::CallbackTimer flashWatch([&] {
            CXPOPUPEditTextCtrl* edit = popup.Edit();
            if (!lookingForFlash || !edit || edit->GetBackgroundColour() != FLASH_RED)
                return;
            ui::PumpEvents(60);
            const wxImage shot = ui::testing::GrabScreen(file);
            if (shot.IsOk() && Pixel(shot, edit->GetScreenPosition() + wxPoint(3, edit->GetSize().y / 2)) ==
                                   FLASH_RED.GetAsString(wxC2S_HTML_SYNTAX)) {
                ++flashes;
                lookingForFlash = false;
            }
        });
        flashWatch.StartEvery(10);
        Script script;
        script.Then([&] { return popup.IsShownOnScreen(); },
                    [&] {
                        placed = popup.GetScreenRect();
                        fieldPlaced = wxRect(popup.Edit()->GetScreenPosition(), popup.Edit()->GetSize());
                        first = FieldText(popup);
                        return Retype(popup, refused, refused);
                    });
        script.Then([] { return true; },
                    [&] {
                        lookingForFlash = true;
                        wxUIActionSimulator().Char(WXK_RETURN);
                    });
        script.Then(
            [&] { return flashes == 1; },
            [&] { return escape || Retype(popup, accepted, acceptedShown.empty() ? accepted : acceptedShown); });
        script.Then([] { return true; }, [&] { wxUIActionSimulator().Char(escape ? WXK_ESCAPE : WXK_RETURN); });
        script.Start(popup);
        const int result = popup.RunModal();
        script.Stop();
        flashWatch.Stop();
        EXPECT_EQ(script.Done(), 4u);
        std::filesystem::remove(file);
        return result;
    }

    wxRect placed, fieldPlaced;
    std::string first;
    int flashes = 0;
};

struct NumberCase {
    const char* name;
    bool address;  // the start-address popup, else the DMX value popup
    int initial, minimum, maximum;
    const char* refused;
    const char* accepted;  // nullptr: Escape
    int expected;
};

const NumberCase NUMBER_CASES[] = {
    {"ValueAboveTheNarrowedMaximum", false, 10, 5, 200, "201", "200", 200},
    {"ValueBelowTheNarrowedMinimum", false, 10, 5, 200, "4", "5", 5},
    {"ValueOverTheLevelRange", false, 0, 0, 255, "256", "0", 0},
    {"ValueEscapedKeepsTheFirst", false, 77, 0, 255, "300", nullptr, 77},
    {"AddressZero", true, 3, 1, 510, "0", "510", 510},
};

TEST_P(CellPopups, NumberOverTheCellTakesOnlyAnEntryInItsRange)
{
    for (const NumberCase& c : NUMBER_CASES) {
        SCOPED_TRACE(c.name);
        flashes = 0;
        const wxRect cell = Cell(44, 18);
        // The popups live on their caller's stack, as the dialogs open them.
        int value = -1;
        auto run = [&](CPopupCellNumber& popup, int templateId) {
            const int result = Run(popup, templateId, c.refused, c.accepted ? c.accepted : "", c.accepted == nullptr);
            value = popup.Value();
            return result;
        };
        int result;
        if (c.address) {
            CPopupDmxAddr popup(c.initial, c.minimum, c.maximum, cell);
            result = run(popup, IDD_DMX_ADDRESS_POPUP);
        } else {
            CPopupDmxVal popup(c.initial, c.minimum, c.maximum, cell);
            result = run(popup, CPopupDmxVal::TEMPLATE_ID);
        }
        EXPECT_EQ(result, c.accepted ? ui::IDOK : ui::IDCANCEL);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(placed, cell);
        EXPECT_EQ(fieldPlaced, cell);
        EXPECT_EQ(first, std::to_string(c.initial));
        EXPECT_EQ(flashes, 1);
    }
}

TEST_P(CellPopups, NameOverTheCellKeepsItsLengthAndTheNameRules)
{
    const wxRect cell = Cell(128, 18);
    CPopupDmxText popup("Gobo 1", 22, cell);
    // A trailing blank breaks the name rules.
    const int result = Run(popup, CPopupDmxText::TEMPLATE_ID, "Open ", "Open Wide", false);
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_STREQ(popup.Text(), "Open Wide");
    EXPECT_EQ(placed, cell);
    EXPECT_EQ(fieldPlaced, cell);
    EXPECT_EQ(first, "Gobo 1");
    EXPECT_EQ(flashes, 1);
}

TEST_P(CellPopups, NameLongerThanItsLengthIsCutAndALeadingBlankRefused)
{
    const wxRect cell = Cell(128, 18);
    CPopupDmxText popup("", 22, cell);
    // 23 characters typed: the field keeps 22.
    const int result =
        Run(popup, CPopupDmxText::TEMPLATE_ID, " lead", std::string(23, 'y'), false, std::string(22, 'y'));
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(std::string(popup.Text()), std::string(22, 'y'));
    EXPECT_EQ(flashes, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, CellPopups, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
