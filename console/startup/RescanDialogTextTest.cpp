// The rescan question in each size class: both of its three-line texts and the longest "Please
// Wait" line fit their statics, above the buttons, and the last line is drawn on screen.
#include "console/startup/DmxDevRescanDialog.h"

#include <wx/dcclient.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "console/startup/StartupTestKit.h"
#include "engines/common/contract/DetectResult.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/DrawingObjects.h"

namespace {

using namespace facepack;

// Loads the pack of one size class and the colour brushes, which is all a dialog needs to be built
// from its template. The bitmap and icon id tables are passed as null because the test uses
// neither.
class RescanTextInEachSize : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(LoadPackWithIds(pack, GetParam().suffix, dialogIds.data(), nullptr, nullptr), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
    }
    void TearDown() override
    {
        // The event loop runs briefly while the pack is still loaded, so that events left over
        // from the test are handled before its resources go.
        ui::PumpEvents(20);
        pack.Unload();
        GuiTest::TearDown();
    }

    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
};

// The size the text takes in the control's font.
wxSize TextSize(wxWindow* control, const wxString& text)
{
    wxClientDC dc(control);
    // The font must be set before measuring, or the extent would be that of the context's own
    // font.
    dc.SetFont(control->GetFont());
    wxCoord w = 0, h = 0;
    dc.GetMultiLineTextExtent(text, &w, &h);
    return wxSize(w, h);
}

TEST_P(RescanTextInEachSize, BothTextsAndTheWaitLineFitAboveTheButtons)
{
    if (!startuptest::ScreenshotToolsPresent())
        GTEST_SKIP() << "screenshots need Xvfb and ImageMagick's import";
    ui::CtlColors look;
    ASSERT_TRUE(DefaultDialogCtlColor(look, ui::CTLCOLOR_STATIC));
    for (int result : {DETECT_RESULT_SEVERAL, DETECT_RESULT_FAILED}) {
        SCOPED_TRACE(result);
        CDmxDevRescanDialog dialog(result);
        ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CDmxDevRescanDialog::TEMPLATE_ENTRY]));
        wxWindow* text = dialog.Control(IDC_DMX_SCAN_LINE1);
        wxWindow* wait = dialog.Control(IDC_DMX_SCAN_LINE2);
        wxWindow* ok = dialog.Control(ui::IDOK);
        ASSERT_TRUE(text && wait && ok);
        const wxString label = text->GetLabel();
        // Two line breaks make three lines; the line height computed further down divides by three
        // and relies on this.
        ASSERT_EQ(label.Freq('\n'), 2) << "three lines";
        const wxSize needed = TextSize(text, label);
        EXPECT_LE(needed.x, text->GetSize().x) << label;
        EXPECT_LE(needed.y, text->GetSize().y) << label;
        wxString longestWait = "Please Wait";
        // Each round adds five characters, so seven dots would give 11 + 7 * 5 = 46.
        for (int i = 0; i < CDmxDevRescanDialog::DOT_COUNT; ++i)
            longestWait += "    .";
        EXPECT_LE(TextSize(wait, longestWait).x, wait->GetSize().x);
        EXPECT_LE(TextSize(wait, longestWait).y, wait->GetSize().y);
        EXPECT_LE(text->GetRect().GetBottom(), wait->GetRect().y);
        EXPECT_LE(wait->GetRect().GetBottom(), ok->GetRect().y);
        EXPECT_LE(ok->GetRect().GetRight(), dialog.GetClientSize().x);

        // The third line on screen: some pixel of its band, inside the static, in another colour
        // than the dialog's ground.
        dialog.Show();
        ui::PumpEvents(300);
        // The process id in the name keeps test processes running at the same time from
        // overwriting each other's picture.
        const wxImage shot = startuptest::ShootWindow(&dialog, "/tmp/bv-rescan-" + std::to_string(getpid()) + ".png");
        ASSERT_TRUE(shot.IsOk());
        // For a text 39 pixels high a line is 13, and the band of the third line starts 26 below
        // the top of the static.
        const int lineHeight = needed.y / 3;
        const wxRect band(text->GetPosition().x, text->GetPosition().y + 2 * lineHeight, text->GetSize().x, lineHeight);
        int drawn = 0;
        // Both loops also stop at the edge of the screenshot, since reading a pixel outside the
        // image is not allowed.
        for (int y = band.y; y < band.GetBottom() && y < shot.GetHeight(); ++y)
            for (int x = band.x; x < band.GetRight() && x < shot.GetWidth(); ++x)
                drawn += wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)) != look.back ? 1 : 0;
        EXPECT_GT(drawn, 20) << "the third line is not drawn";
        // The dialog is a local of this round, so it is hidden and its events are run before it is
        // destroyed and the next one is built.
        dialog.Hide();
        ui::PumpEvents(50);
    }
}

INSTANTIATE_TEST_SUITE_P(Packs, RescanTextInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
