// The cue picker in each screen pack, opened as its callers will: its lines, its two modes, a pick
// by double click and by OK, the console keys held while it is open, and its frame on the screen.
#include "console/screen/CueLoadDialog.h"

#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/ControlBindings.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace facepack;

// The rows cover rounding to one decimal (12.34 becomes 12.3), the first number too large to print
// (10000.0 leaves its column blank) and a name cut after 24 characters. Each expected line is 38
// characters long: 4 + 2 + 6 + 2 + 24.
TEST(CueLoadLine, IndexNumberAndNameStandInTheirColumns)
{
    const struct {
        int index;
        float number;
        const char* name;
        const char* line;
    } rows[] = {
        {5, 7.5f, "Intro", "   5     7.5  Intro                   "},
        {12, 12.34f, "Act 1 scene 2", "  12    12.3  Act 1 scene 2           "},
        {3, 10000.0f, "", "   3                                  "},
        {1000, 9999.9f, "A name longer than the twenty-four columns", "1000  9999.9  A name longer than the t"},
    };
    // The size passed includes the terminator, as the size of a record's text field would.
    for (const auto& row : rows)
        EXPECT_EQ(CueLoadLine(row.index, row.number, row.name, std::strlen(row.name) + 1), row.line) << row.name;
}

// Also false when the running application is not a ui::UiApp, so an expectation of true proves
// that the cast worked too.
bool ConsoleKeysOn()
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    return app && app->ConsoleKeysEnabled();
}

void SetConsoleKeysOn(bool on)
{
    if (auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance()))
        app->SetConsoleKeysEnabled(on);
}

// Gives each test a loaded pack, the list font of its size class and a show of four cues, of which
// cue 0 is the blank one that the picker leaves out. Run opens a picker on them and plays a script
// against it.
class CueLoadInEachSize : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip raised in the base SetUp does not leave this function by itself, so it is tested
        // before the pack is touched.
        if (IsSkipped())
            return;
        ASSERT_TRUE(pack.Load(PackPath(GetParam().suffix))) << pack.Error();
        ASSERT_EQ(CreateColorBrushes(), 1);
        // The list font is set before a dialog opens, because FillList asks for it through
        // MakeListFont.
        SetListFontForClass(GetParam().sizeClass);
        cues = std::make_unique<CueRecord[]>(4);
        std::memset(cues.get(), 0, sizeof(CueRecord) * 4);
        const float numbers[] = {0.0f, 1.0f, 7.5f, 12.34f};
        const char* names[] = {"", "House", "Intro", "Storm"};
        for (int i = 0; i < 4; ++i) {
            cues[i].number = numbers[i];
            std::snprintf(cues[i].text, sizeof cues[i].text, "%s", names[i]);
            cues[i].levels[0] = uint8_t(i * 10);
        }
        // The show holds only a raw pointer; the array belongs to the fixture's cues and has to
        // live as long as a dialog reads the show.
        show.cues.store(cues.get());
        show.cueCount.store(4);
        // The keys start on, so that finding them off while a dialog is open shows that the dialog
        // turned them off.
        SetConsoleKeysOn(true);
    }
    void TearDown() override
    {
        // Events still queued after the dialog are handled before the pack they may draw from is
        // unloaded.
        ui::PumpEvents(10);
        pack.Unload();
    }

    // Runs the picker modally; script acts on it once it is on screen.
    int Run(CCueLoadDialog& dialog, std::function<void(CCueLoadDialog&)> script)
    {
        EXPECT_TRUE(dialog.CreateFromTemplate(nullptr, pack, IDD_LOAD_CUE));
        // Read between creation and RunModal, when OnInitDialog has already taken the keys.
        keysWhileOpen = ConsoleKeysOn();
        ui::CallbackTimer timer([&] {
            if (dialog.IsShownOnScreen() && script) {
                // The script is moved out and cleared before it runs: scripts pump events, so the
                // timer can fire again in the middle of one, and it must then find nothing to
                // start.
                auto once = std::move(script);
                script = nullptr;
                once(dialog);
            }
        });
        timer.StartEvery(50);
        const int result = dialog.RunModal();
        timer.Stop();
        ui::PumpEvents(20);
        return result;
    }
    // The row's rectangle is in the list's own coordinates, while the simulated mouse moves in
    // screen coordinates.
    static wxPoint LineCentre(CCueLoadDialog& dialog, int line)
    {
        auto* list = dialog.Control<CListBoxExtend>(IDC_LOAD_CUE_LIST);
        const wxRect row = list->GetItemRect(line);
        return list->ClientToScreen(wxPoint(row.x + row.width / 2, row.y + row.height / 2));
    }

    ui::ResourceModule pack;
    ShowObject show{};
    std::unique_ptr<CueRecord[]> cues;
    // Starts true, so a test that expects false fails if Run never stored a reading.
    bool keysWhileOpen = true;
};

TEST_P(CueLoadInEachSize, ModeOneListsEveryCueButZeroAndADoubleClickPicksOne)
{
    CCueLoadDialog dialog(show);
    dialog.PickMode = CUE_PICK_LOAD;
    std::vector<std::string> lines;
    std::string caption, okText;
    bool levelsShown = true;
    const int result = Run(dialog, [&](CCueLoadDialog& d) {
        auto* list = d.Control<CListBoxExtend>(IDC_LOAD_CUE_LIST);
        for (size_t i = 0; i < list->Count(); ++i)
            lines.push_back(list->ItemText(i).utf8_string());
        caption = d.GetTitle().utf8_string();
        okText = d.Control(ui::IDOK)->GetLabel().utf8_string();
        levelsShown = d.Control(IDC_LOAD_CUE_LEVELS)->IsShown();
        wxUIActionSimulator mouse;
        mouse.MouseMove(LineCentre(d, 1));
        mouse.MouseDblClick();
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(caption, "Load Cue ...");
    EXPECT_EQ(okText, "Load");
    EXPECT_FALSE(levelsShown);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "   2     7.5  Intro                   ");
    EXPECT_EQ(lines[2], "   3    12.3  Storm                   ");
    EXPECT_EQ(dialog.PickedCue, 2);
    EXPECT_FLOAT_EQ(dialog.PickedNumber, 7.5f);
    EXPECT_EQ(dialog.PickedLevels, cues[2].levels);
    EXPECT_EQ(dialog.LoadWithLevels, 0);
}

// The first picker is closed by real mouse clicks on the check box and on OK; the second has its
// selection removed and still ends with IDOK, so the caller has to look at PickedCue and not at
// the result alone.
TEST_P(CueLoadInEachSize, ModeThreeCheckedGivesTheLevelsAndNothingSelectedGivesMinusOne)
{
    {
        CCueLoadDialog dialog(show);
        dialog.PickMode = CUE_PICK_LOAD_AS_GROUP;
        std::string caption, okText;
        const int result = Run(dialog, [&](CCueLoadDialog& d) {
            caption = d.GetTitle().utf8_string();
            okText = d.Control(ui::IDOK)->GetLabel().utf8_string();
            wxWindow* check = d.Control(IDC_LOAD_CUE_LEVELS);
            wxUIActionSimulator mouse;
            mouse.MouseMove(check->GetScreenPosition() + wxPoint(check->GetSize().x / 2, check->GetSize().y / 2));
            mouse.MouseClick();
            // The click has to reach the check box before OK is pressed, since OnOK reads its
            // state at that moment.
            ui::PumpEvents(50);
            wxWindow* ok = d.Control(ui::IDOK);
            mouse.MouseMove(ok->GetScreenPosition() + wxPoint(ok->GetSize().x / 2, ok->GetSize().y / 2));
            mouse.MouseClick();
        });
        EXPECT_EQ(result, ui::IDOK);
        EXPECT_EQ(caption, "Load Cue as Group ...");
        EXPECT_EQ(okText, "Select");
        EXPECT_EQ(dialog.LoadWithLevels, 1);
        // No line was chosen here: cue 1 comes from the line that FillList selects.
        EXPECT_EQ(dialog.PickedCue, 1);
        EXPECT_EQ(dialog.PickedLevels, cues[1].levels);
    }
    {
        CCueLoadDialog dialog(show);
        const int result = Run(dialog, [](CCueLoadDialog& d) {
            d.Control<CListBoxExtend>(IDC_LOAD_CUE_LIST)->SetSelection(wxNOT_FOUND);
            d.RunCommand(ui::IDOK);
        });
        EXPECT_EQ(result, ui::IDOK);
        EXPECT_EQ(dialog.PickedCue, -1);
        EXPECT_FLOAT_EQ(dialog.PickedNumber, -1.0f);
        EXPECT_EQ(dialog.PickedLevels, nullptr);
    }
    // Both dialogs have been destroyed by the end of their blocks, so the keys must be on again.
    EXPECT_TRUE(ConsoleKeysOn()) << "the keys come back when the picker goes";
}

// Global because the route's lambda captures nothing; -1 means that no page has been asked for.
int g_helpPage = -1;

TEST_P(CueLoadInEachSize, FOneAsksForQuickHelpPageFive)
{
    g_helpPage = -1;
    SetQuickHelpRoute([](wxWindow*, int page) { g_helpPage = page; });
    CCueLoadDialog dialog(show);
    Run(dialog, [](CCueLoadDialog& d) {
        d.Raise();
        d.SetFocus();
        wxUIActionSimulator keys;
        keys.Char(WXK_F1);
        // The key press arrives through the event queue, so the loop pumps up to 100 times and
        // stops as soon as a page is reported.
        for (int i = 0; i < 100 && g_helpPage < 0; ++i)
            ui::PumpEvents(20);
        d.RunCommand(ui::IDCANCEL);
    });
    // The route is cleared so that later tests do not reach this lambda.
    SetQuickHelpRoute(nullptr);
    EXPECT_EQ(g_helpPage, CUE_DIALOGS_HELP_PAGE);
}

// Returns an invalid image when the capture command fails, which callers detect with IsOk. The
// file is deleted once it has been loaded.
wxImage GrabScreen(const std::string& file)
{
    if (std::system(("import -window root '" + file + "' 2>/dev/null").c_str()) != 0)
        return wxImage();
    wxImage image(file, wxBITMAP_TYPE_PNG);
    std::filesystem::remove(file);
    return image;
}

TEST_P(CueLoadInEachSize, TheFrameOfEntryTwelveShowsOnTheScreen)
{
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed";
    if (wxDisplayDepth() < 24)
        GTEST_SKIP() << "exact colours need 24 bits per pixel";
    const uint32_t colour = FramePalette[12];
    // The lowest byte is red and the third is blue: 0x0000C0 would be red 192, green 0, blue 0.
    const wxColour frame(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    // Process id and pack suffix keep test runs in parallel from overwriting each other's picture.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brv-cueload-" + std::to_string(getpid()) + "-" + GetParam().suffix + ".png"))
                                 .string();
    CCueLoadDialog dialog(show);
    // Both start as invalid colours, so the comparisons at the end fail if no picture could be
    // taken.
    wxColour seen[2];
    Run(dialog, [&](CCueLoadDialog& d) {
        const wxPoint origin = d.ClientToScreen(wxPoint(0, 0));
        // The two samples lie in the client area's corner and one pixel in from the left edge at
        // half height, so the frame must be two pixels wide there.
        const wxPoint inner = origin + wxPoint(1, d.GetClientSize().y / 2);
        // The window may not be painted or on top at once, so it is raised and captured again, up
        // to 50 times, until both pixels match.
        for (int attempt = 0; attempt < 50; ++attempt) {
            d.Raise();
            ui::PumpEvents(20);
            const wxImage shot = GrabScreen(file);
            if (!shot.IsOk())
                break;
            seen[0] = wxColour(shot.GetRed(origin.x, origin.y), shot.GetGreen(origin.x, origin.y),
                               shot.GetBlue(origin.x, origin.y));
            seen[1] = wxColour(shot.GetRed(inner.x, inner.y), shot.GetGreen(inner.x, inner.y),
                               shot.GetBlue(inner.x, inner.y));
            if (seen[0] == frame && seen[1] == frame)
                break;
        }
        // The dialog is closed whatever was seen, or RunModal would not return.
        d.RunCommand(ui::IDCANCEL);
    });
    EXPECT_EQ(seen[0], frame);
    EXPECT_EQ(seen[1], frame);
}

INSTANTIATE_TEST_SUITE_P(Packs, CueLoadInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
