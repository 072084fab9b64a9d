// Every template of every screen pack, built as the console builds it in all four size classes: no
// control covers another (outside the overlays the templates mean) and none leaves its window.
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"

#include "ui/FontSubstitutes.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <wx/frame.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace facepack;

// Controls laid over others on purpose: (template, control drawn over, control underneath, why).
struct Overlay {
    int32_t templateId;
    int32_t over;
    int32_t under;
    const char* reason;
};

const Overlay kDeliberateOverlays[] = {
    {IDD_START, IDC_START_RUN, IDC_START_RUN_FRAME, "the coloured frame behind a hover button lights up around it"},
    {IDD_START, IDC_START_RUN_OPTIONS, IDC_START_RUN_FRAME, "the run options key shares the run key's frame"},
    {IDD_START, IDC_START_MANUAL, IDC_START_MANUAL_FRAME, "the coloured frame behind a hover button"},
    {IDD_START, IDC_START_DMX_SETUP, IDC_START_SETUP_FRAME, "one frame behind both setup keys"},
    {IDD_START, IDC_START_SACN_SETUP, IDC_START_SETUP_FRAME, "one frame behind both setup keys"},
    {IDD_START, IDC_START_TOOLS, IDC_START_TOOLS_FRAME, "the coloured frame behind a hover button"},
    {IDD_START, IDC_START_QUIT, IDC_START_QUIT_FRAME, "the coloured frame behind a hover button"},
    {IDD_OPEN_PARTIAL_SHOW, IDC_PART_SHOW_BROWSE, IDC_PART_SHOW_LIST,
     "with shows taken from any folder the browse key stands in the list's place"},
    {IDD_OUTPUTS, IDC_OUT_DIMM_SPIN, IDC_OUT_DIMM_SPIN_PLACE, "the level spin stands on its hidden placeholder"},
    {IDD_EDIT_EFFECT, IDC_EFFECT_SPEED, IDC_EFFECT_SPEED_PLACE, "the speed spin stands on its hidden placeholder"},
    {IDD_CHANNELS_EDITOR, IDC_CHANED_SPIN, IDC_CHANED_SPIN_PLACE, "the level spin stands on its hidden placeholder"},
    {IDD_ENTRY66_PAGE, IDC_SUB_STRIP_SPEED, IDC_SUB_STRIP_SPEED_PLACE,
     "the speed spin stands on its hidden placeholder"},
    {IDD_DEVICE_PARAMS_PANEL, IDC_DEVED_SPIN1, IDC_DEVED_SPIN_PLACE1,
     "each row's spin stands on its hidden placeholder"},
    {IDD_DEVICE_PARAMS_PANEL, IDC_DEVED_SPIN2, IDC_DEVED_SPIN_PLACE2,
     "each row's spin stands on its hidden placeholder"},
    {IDD_DEVICE_PARAMS_PANEL, IDC_DEVED_SPIN3, IDC_DEVED_SPIN_PLACE3,
     "each row's spin stands on its hidden placeholder"},
    {IDD_DEVICE_PARAMS_PANEL, IDC_DEVED_SPIN4, IDC_DEVED_SPIN_PLACE4,
     "each row's spin stands on its hidden placeholder"},
    // The cue action pages and popups keep their controls on 10- and 12-unit rows: the toolkit's
    // drop-down lists and buttons are a few pixels taller than a row, and cover the top edge of the
    // control on the next row.
    {IDD_STEP_PAGE1, IDC_CUEACT_ACTION, IDC_CUEACT_PAGE, "stacked drop-down lists on 12-unit rows"},
    {IDD_STEP_PAGE1, IDC_CUEACT_PAGE, IDC_CUEACT_SLOT, "stacked drop-down lists on 12-unit rows"},
    {IDD_CUE_PANE1, IDC_CUEACT_ACTION, IDC_CUEACT_PAGE, "stacked drop-down lists on 13-unit rows"},
    {IDD_CUE_PANE1, IDC_CUEACT_PAGE, IDC_CUEACT_SLOT, "stacked drop-down lists on 13-unit rows"},
    {IDD_STEP_PAGE5, IDC_CUEMIDI_MODIFY, IDC_CUEMIDI_DELETE, "stacked buttons on 12-unit rows"},
    {IDD_STEP_PAGE6, IDC_CUENET_MODIFY, IDC_CUENET_DELETE, "stacked buttons on 12-unit rows"},
    {IDD_CUE_PANE1, IDC_CUEACT_ACTION, IDC_CUEACT_ENABLED, "the action list right under the check"},
    {IDD_CUE_PANE2, IDC_CUEMIDI_STATUS, IDC_CUEMIDI_DATA1, "the status list above the data row"},
    {IDD_STEP_PAGE6, IDC_CUENET_MESSAGE, IDC_CUENET_EDIT_MESSAGES, "the message list above its button"},
    {IDD_CUE_PANE3, IDC_CUENET_MESSAGE, IDC_CUENET_EDIT_MESSAGES, "the message list above its button"},
    {IDD_AUTO_SUB_POPUP, IDC_AUTOPOP_SUBM, IDC_AUTOPOP_MIDI, "the pane buttons side by side"},
    {IDD_AUTO_SUB_POPUP, IDC_AUTOPOP_MIDI, IDC_AUTOPOP_NETWORK, "the pane buttons side by side"},
    {IDD_CHAN_TIME_POPUP, IDC_CTPOP_LIST, IDC_CTPOP_ADD, "the buttons right under the group list"},
    {IDD_CHAN_TIME_POPUP, IDC_CTPOP_LIST, IDC_CTPOP_MODIFY, "the buttons right under the group list"},
    {IDD_CHAN_TIME_POPUP, IDC_CTPOP_LIST, IDC_CTPOP_DELETE, "the buttons right under the group list"},
};

bool IsDeliberate(int32_t templateId, int32_t a, int32_t b)
{
    for (const Overlay& o : kDeliberateOverlays)
        if (o.templateId == templateId && ((o.over == a && o.under == b) || (o.over == b && o.under == a)))
            return true;
    return false;
}

// The device control window's 16 master frames stand side by side, each touching the next: where
// the units round, two neighbours may share one pixel column, never more.
bool AbuttingDevicePanels(int32_t templateId, int32_t a, int32_t b, const wxRect& ra, const wxRect& rb)
{
    const auto panel = [](int32_t id) { return id >= IDC_DEVCUES_PANEL1 && id <= IDC_DEVCUES_PANEL16; };
    return templateId == IDD_DEVICE_CUES && panel(a) && panel(b) && (a - b == 1 || b - a == 1) &&
           ra.Intersect(rb).width <= 1;
}

std::string Describe(const ui::ControlTemplate& ct, const wxRect& r)
{
    std::string s = ct.id == -1 ? std::string("unnamed ") : "control " + std::to_string(ct.id) + " ";
    if (ct.text && *ct.text)
        s += std::string("\"") + ct.text + "\" ";
    return s + "at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

class PackLayouts : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(LoadPackWithIds(pack, GetParam().suffix, dialogIds.data(), nullptr, nullptr), "");
    }
    void TearDown() override
    {
        ui::PumpEvents(10);
        pack.Unload();
    }

    // The controls of one built window, in template order, with the rectangles the toolkit gave them.
    void CheckLayout(wxWindow* host, const ui::DialogTemplate& tmpl)
    {
        // The hidden member the layer gives each radio group (so that none may show checked) is no
        // template control.
        std::vector<wxRect> rects;
        for (wxWindow* child : host->GetChildren())
            if (child->GetName() != ui::kHiddenRadioName)
                rects.push_back(child->GetRect());
        ASSERT_EQ(rects.size(), tmpl.controlCount);
        const wxRect client(wxPoint(0, 0), host->GetClientSize());
        for (uint16_t i = 0; i < tmpl.controlCount; ++i) {
            const ui::ControlTemplate& a = tmpl.controls[i];
            EXPECT_TRUE(client.Contains(rects[i]))
                << Describe(a, rects[i]) << " leaves its window of " << client.width << "x" << client.height;
            for (uint16_t j = i + 1; j < tmpl.controlCount; ++j) {
                const ui::ControlTemplate& b = tmpl.controls[j];
                if (!rects[i].Intersects(rects[j]))
                    continue;
                // A group box frames the controls inside it: holding one whole is what it is for.
                bool framed = (a.kind == ui::ControlKind::GroupBox && rects[i].Contains(rects[j])) ||
                              (b.kind == ui::ControlKind::GroupBox && rects[j].Contains(rects[i]));
                if (framed || IsDeliberate(tmpl.id, a.id, b.id) ||
                    AbuttingDevicePanels(tmpl.id, a.id, b.id, rects[i], rects[j]))
                    continue;
                ADD_FAILURE() << Describe(a, rects[i]) << " overlaps " << Describe(b, rects[j]);
            }
        }
    }

    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
};

TEST_P(PackLayouts, NoControlCoversAnotherOrLeavesItsWindow)
{
    auto* host = new wxFrame(nullptr, wxID_ANY, "Brevantor");
    for (int e = 0; e < kFacepackDialogEntries; ++e) {
        const ui::DialogTemplate* tmpl = pack.FindTemplate(dialogIds[e]);
        ASSERT_NE(tmpl, nullptr) << "dialog entry " << e;
        if (tmpl->controlCount == 0)
            continue;
        SCOPED_TRACE(::testing::Message() << "template " << tmpl->id << " (dialog entry " << e << ")");
        if (tmpl->style & ui::STYLE_CHILD) {
            auto* page = new ui::TemplatePage();
            ASSERT_TRUE(page->CreateFromTemplate(host, *tmpl, &pack));
            CheckLayout(page, *tmpl);
            page->Destroy();
        } else {
            ui::TemplateDialog dialog;
            ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, *tmpl, &pack));
            CheckLayout(&dialog, *tmpl);
        }
    }
    host->Destroy();
}

TEST_P(PackLayouts, ComboBoxStandsAtEditHeightWhateverItsListHeight)
{
    ui::TemplateDialog quit;
    ASSERT_TRUE(quit.CreateFromTemplate(nullptr, pack, IDD_QUIT));
    wxWindow* combo = quit.Control(IDC_QUIT_CHOICE);
    ASSERT_NE(combo, nullptr);
    // The template gives the list 80 dialog units; the closed combo is as high as an edit field.
    EXPECT_EQ(combo->GetSize().y, quit.Units().ToPixelsY(14));
    EXPECT_EQ(combo->GetSize().x, quit.Units().ToPixelsX(180));
    EXPECT_LT(combo->GetRect().GetBottom(), quit.Control(ui::IDOK)->GetRect().GetTop());
}

// The dialog units the templates were drawn for, by class: the pack's face at 8 to 11 points.
struct DesignedUnits {
    int baseX, baseY;
};
constexpr DesignedUnits kDesignedUnits[4] = {{6, 13}, {7, 14}, {8, 16}, {9, 18}};

TEST_P(PackLayouts, TheWindowsFaceIsDrawnInItsMetricTwinAndEachClassKeepsItsDesignedUnits)
{
    EXPECT_EQ(ui::MatchedFontFamily("Microsoft Sans Serif"), "Liberation Sans");
    EXPECT_EQ(ui::MatchedFontFamily("MS Shell Dlg"), "Liberation Sans");
    const ui::DialogTemplate* quit = pack.FindTemplate(IDD_QUIT);
    ASSERT_NE(quit, nullptr);
    ui::DialogUnits units = ui::MeasureDialogUnits(ui::TemplateFont(*quit));
    const DesignedUnits& designed = kDesignedUnits[GetParam().sizeClass];
    EXPECT_EQ(units.baseX, designed.baseX);
    EXPECT_EQ(units.baseY, designed.baseY);
    // The small class and the medium-low one differ in both directions: a wider screen gets a wider
    // dialog, not only a taller one (the desktop's own sans face gave both classes the same width).
    static_assert(kDesignedUnits[0].baseX < kDesignedUnits[1].baseX &&
                  kDesignedUnits[0].baseY < kDesignedUnits[1].baseY);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, PackLayouts, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
