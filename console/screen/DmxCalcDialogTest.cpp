// The logo over a placeholder in each screen pack and the calculator it opens where it is
// clicked: on screen in the bottom-right corner, both conversions, and the refused entries.
#include "console/screen/DmxCalcDialog.h"

#include "console/screen/ColorBrushTable.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/DialogTemplate.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiThread.h"

#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace facepack;

// The logo takes this id over from the placeholder it covers, as the first test checks.
constexpr int PLACEHOLDER_ID = 2060;
const ui::ControlTemplate kHostControls[] = {
    {ui::ControlKind::Placeholder, PLACEHOLDER_ID, 4, 4, 40, 40, ui::STYLE_VISIBLE, nullptr, 0},
};
// The closing 1 is the length of kHostControls and has to grow with that array.
const ui::DialogTemplate kHost = {
    9001, "Logo host", "Microsoft Sans Serif", 8, 48, 48, ui::STYLE_POPUP | ui::STYLE_CAPTION, nullptr, kHostControls,
    1};

// The click gives the test no pointer to the dialog, so it is looked up among the top-level
// windows. Null until the calculator is shown, and again once it has closed.
CDmxCalcDialog* OpenCalculator()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* calc = dynamic_cast<CDmxCalcDialog*>(window); calc && calc->IsShownOnScreen())
            return calc;
    return nullptr;
}

class LogoInEachSize : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so this one has to stop
        // by itself.
        if (IsSkipped())
            return;
        ASSERT_TRUE(pack.Load(PackPath(GetParam().suffix))) << pack.Error();
        ASSERT_EQ(CreateColorBrushes(), 1);
        SetListFontForClass(GetParam().sizeClass);
        host = new ui::TemplateDialog();
        ASSERT_TRUE(host->CreateFromTemplate(nullptr, kHost));
    }
    void TearDown() override
    {
        // Still null when SetUp was skipped or failed before making the host.
        if (host)
            host->Destroy();
        // Destroying a top-level window is completed by the event loop. Pumping comes before the
        // unload because a logo keeps a pointer to the pack.
        ui::PumpEvents(20);
        pack.Unload();
    }

    ui::ResourceModule pack;
    ui::TemplateDialog* host = nullptr;
};

TEST_P(LogoInEachSize, WithoutItsBitmapTheLogoIsNotMade)
{
    auto* logo = new CDmxHlpLogo();
    EXPECT_EQ(logo->CreateOverPlaceholder(host, PLACEHOLDER_ID, 99999, pack), 0);
    // The refused logo never became a window, so no parent owns it and the test deletes it; the
    // made one below goes with the host.
    delete logo;
    auto* made = new CDmxHlpLogo();
    ASSERT_NE(made->CreateOverPlaceholder(host, PLACEHOLDER_ID, IDB_EXTRA1, pack), 0);
    EXPECT_EQ(made->GetId(), PLACEHOLDER_ID);
    EXPECT_EQ(made->GetRect(), host->Control(PLACEHOLDER_ID)->GetRect());
}

// One step of the calculator: the text entered, whether it converts, and the field, label and
// button afterwards.
struct CalcStep {
    const char* entered;
    bool refused;
    const char* field;
    const char* label;
    const char* button;
};

TEST_P(LogoInEachSize, AClickAtTheBottomRightOpensTheCalculatorOnScreenAndItConvertsBothWays)
{
    auto* logo = new CDmxHlpLogo();
    ASSERT_NE(logo->CreateOverPlaceholder(host, PLACEHOLDER_ID, IDB_EXTRA1, pack), 0);
    const wxSize screen = wxGetDisplaySize();
    // The host's bottom-right corner meets the screen's, so a dialog opened at the click would run
    // off both edges unless it is pulled back.
    host->Move(screen.x - host->GetSize().x, screen.y - host->GetSize().y);
    host->Show();
    ui::PumpEvents(100);
    // The logo paints its bitmap at its origin: its middle on the screen is the bitmap's middle.
    if (std::system("command -v import >/dev/null 2>&1") == 0 && wxDisplayDepth() >= 24) {
        const wxImage bitmap = logo->Bitmap().ConvertToImage();
        const wxPoint middle(bitmap.GetWidth() / 2, bitmap.GetHeight() / 2);
        const wxColour expected(bitmap.GetRed(middle.x, middle.y), bitmap.GetGreen(middle.x, middle.y),
                                bitmap.GetBlue(middle.x, middle.y));
        const wxPoint onScreen = logo->ClientToScreen(middle);
        // The process id and pack suffix keep parallel runs and other packs from overwriting this
        // shot.
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("brv-logo-" + std::to_string(getpid()) + "-" + GetParam().suffix + ".png"))
                                     .string();
        wxColour seen;
        // The window may not be on top or drawn yet, so it is raised and grabbed again, up to 50
        // times, until the pixel matches. A failed grab leaves the colour unset and the check
        // below fails.
        for (int attempt = 0; attempt < 50 && seen != expected; ++attempt) {
            host->Raise();
            ui::PumpEvents(20);
            if (std::system(("import -window root '" + file + "' 2>/dev/null").c_str()) != 0)
                break;
            const wxImage shot(file, wxBITMAP_TYPE_PNG);
            std::filesystem::remove(file);
            seen = wxColour(shot.GetRed(onScreen.x, onScreen.y), shot.GetGreen(onScreen.x, onScreen.y),
                            shot.GetBlue(onScreen.x, onScreen.y));
        }
        EXPECT_EQ(seen, expected) << "the logo is not painted";
    }

    // Each step starts in the mode the one before left. 50 percent gives 128 and switches to DMX,
    // so 128 then gives 50 and switches back. 256 and 101 lie just past the limits 255 and 100:
    // text, label and button stay as they were.
    const std::vector<CalcStep> steps = {
        {"50", false, "128", "DMX :", "DMX to %"},  {"128", false, "50", "% :", "% to DMX"},
        {"100", false, "255", "DMX :", "DMX to %"}, {"256", true, "256", "DMX :", "DMX to %"},
        {"255", false, "100", "% :", "% to DMX"},   {"101", true, "101", "% :", "% to DMX"},
        {"0", false, "0", "DMX :", "DMX to %"},
    };
    std::vector<std::string> seen;
    wxRect placed;
    bool typed = false;
    size_t step = 0;
    // The click opens a modal dialog, which holds up the code that opened it, so a timer drives
    // the steps from inside the dialog's own loop.
    ui::CallbackTimer script([&] {
        CDmxCalcDialog* calc = OpenCalculator();
        if (calc == nullptr)
            return;
        CXPOPUPEditTextCtrl* field = calc->Field();
        // The first tick only types: the keys reach the field through the event loop, so the
        // result is read on a later tick.
        if (!typed) {
            placed = calc->GetScreenRect();
            typed = true;
            field->SetFocus();
            field->SetValue(wxString());
            wxUIActionSimulator keys;
            keys.Text(steps[0].entered);
            keys.Char(WXK_RETURN);
            return;
        }
        // A successful conversion from percent leaves the mode at DMX, which shows that Enter has
        // been handled.
        if (step == 0 && calc->Mode() == DMXCALC_PERCENT)
            return;  // the typed Enter not yet through
        auto record = [&] {
            seen.push_back(field->GetValue().utf8_string() + "|" +
                           calc->Control(IDC_DMX_CALC_LABEL)->GetLabel().utf8_string() + "|" +
                           calc->Control(IDC_DMX_CALC_CONVERT)->GetLabel().utf8_string());
        };
        record();
        // The remaining steps run the button's command directly, all within this one tick.
        for (step = 1; step < steps.size(); ++step) {
            field->ChangeValue(steps[step].entered);
            calc->RunCommand(IDC_DMX_CALC_CONVERT);
            record();
        }
        // Ends the modal loop, so the code that opened the calculator can go on.
        calc->RunCommand(ui::IDCANCEL);
    });
    script.StartEvery(50);
    wxUIActionSimulator mouse;
    // Two pixels in from the logo's far corner: still on the logo, yet as near the screen's corner
    // as it allows.
    mouse.MouseMove(logo->GetScreenPosition() + logo->GetSize() - wxSize(2, 2));
    mouse.MouseClick();
    // Pumps for at most 300 rounds of 20 ms, about six seconds. Stopping here on failure also
    // keeps the loop below from indexing past the recorded results.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 300 && seen.size() < steps.size(); ++i)
            ui::PumpEvents(20);
        return seen.size() == steps.size();
    }()) << "the calculator did not run its steps";
    script.Stop();
    EXPECT_GE(placed.x, 0);
    EXPECT_GE(placed.y, 0);
    // GetRight and GetBottom name the last pixel inside the rectangle, hence the screen size less
    // one.
    EXPECT_LE(placed.GetRight(), screen.x - 1);
    EXPECT_LE(placed.GetBottom(), screen.y - 1);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(seen[i], std::string(steps[i].field) + "|" + steps[i].label + "|" + steps[i].button)
            << "after " << steps[i].entered;
}

TEST(DmxCalcConvert, PercentAndDmxValuesRoundToTheNearest)
{
    // The first row tells rounding from truncation: 50 x 255 / 100 is 127.5, which must give 128,
    // not 127. 128 x 100 / 255 is about 50.2 and comes back as 50.
    const struct {
        int32_t mode, value, converted;
    } rows[] = {{DMXCALC_PERCENT, 50, 128}, {DMXCALC_DMX, 128, 50},  {DMXCALC_PERCENT, 100, 255},
                {DMXCALC_DMX, 255, 100},    {DMXCALC_PERCENT, 0, 0}, {DMXCALC_DMX, 0, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(DmxCalcConvert(row.mode, row.value), row.converted) << row.mode << " " << row.value;
}

// Runs both logo tests once for each entry of kPackCases, named after its pack.
INSTANTIATE_TEST_SUITE_P(Packs, LogoInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
