/*
 * Builds windows and images from the facepack of each size class and checks them against the
 * pack's own templates. The fixture loads the pack first, which fills the id tables, so a test
 * goes from a table entry to the id it has in this pack and from there to a built window. Geometry
 * is compared through the window's own dialog units, while colours are read back either from a
 * grab of the X screen or from a button drawn into memory. Windows are destroyed before the pack
 * is unloaded, and objects the tests load into shared tables are released by calls of their own.
 */
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/DialogLook.h"
#include "console/screen/QZNXView.h"
#include "console/screen/UiImageTable.h"
#include "console/screen/testsupport/PackDialogTest.h"

#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/UiThread.h"

#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace facepack;

// A fresh fixture is made for each test and each case, so the tables start out zeroed and no id
// carries over from another pack.
class PackDialogs : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked about
        // here before anything is loaded.
        if (IsSkipped())
            return;
        ASSERT_EQ(LoadPackWithIds(pack, GetParam().suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        SetListFontForClass(GetParam().sizeClass);
    }
    void TearDown() override
    {
        // Destroying a top-level wx window only queues its deletion; the events run here so that
        // it can finish while the pack is still loaded.
        ui::PumpEvents(10);
        pack.Unload();
    }

    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::vector<int32_t> bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> iconIds = std::vector<int32_t>(kIconIdTableSize, 0);
};

// Grabs the whole X screen, as an operator's screenshot would show it.
wxImage GrabScreen(const std::string& file)
{
    // The quotes keep a path with spaces one argument. A failing command gives an invalid image,
    // which callers must test with IsOk.
    std::string command = "import -window root '" + file + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return wxImage();
    wxImage image(file, wxBITMAP_TYPE_PNG);
    // The pixels are already in memory, and removing the file keeps a later grab from reading an
    // old shot.
    std::filesystem::remove(file);
    return image;
}

// The point counts from the image's own corner: screen coordinates for a full grab, client
// coordinates for a drawn button. It must lie inside the image.
wxColour PixelAt(const wxImage& image, wxPoint p)
{
    return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
}

TEST_P(PackDialogs, GoToCueDialogShowsTheFrameAndColoursOfTheConsole)
{
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is not installed";
    // Fewer bits round the colours: with five bits of blue, 0x40 (64) is stored as 8 of 31 and
    // comes back as 66, so an exact comparison fails.
    if (wxDisplayDepth() < 24)
        GTEST_SKIP() << "the display has " << wxDisplayDepth() << " bits per pixel; exact colours need 24";
    CConsoleDialog dialog(2, 12);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[IDD_GOTO_CUE_ENTRY]));
    // Other window tests share the X server: keep to the bottom-right corner, where none of ours go,
    // and come to the top before every look.
    screentest::MoveToBottomRightCorner(dialog, GetParam().sizeClass);
    dialog.Show();
    wxWindow* field = dialog.Control(IDC_GOTO_CUE_NUMBER);
    ASSERT_NE(field, nullptr);

    // The computed pixels: the client origin, the frame's two rows, the dialog ground inside it and
    // the middle of the cue-number field.
    const ui::DialogUnits& units = dialog.Units();
    EXPECT_EQ(field->GetPosition(), wxPoint(units.ToPixelsX(4), units.ToPixelsY(4)));
    EXPECT_EQ(dialog.GetClientSize(), wxSize(units.ToPixelsX(120), units.ToPixelsY(140)));
    // Process id and suffix keep test processes running side by side from overwriting each other's
    // shots.
    std::string file = (std::filesystem::temp_directory_path() /
                        ("brv-shot-" + std::to_string(getpid()) + "-" + GetParam().suffix + ".png"))
                           .string();
    wxImage shot;
    wxPoint origin, fieldMiddle;
    const wxColour frameRed(0xC0, 0x00, 0x00), ground(0, 0, 0), fieldBlue(0, 0, 0x40);
    // The X server draws when it gets to it: look again until the window is on screen (at most 5 s).
    for (int attempt = 0; attempt < 50; ++attempt) {
        dialog.Raise();
        ui::PumpEvents(20);
        // Read anew on each pass, since a window manager may still move the window after Show.
        origin = dialog.ClientToScreen(wxPoint(0, 0));
        fieldMiddle = field->GetScreenPosition() + wxPoint(field->GetSize().x / 2, field->GetSize().y / 2);
        shot = GrabScreen(file);
        ASSERT_TRUE(shot.IsOk());
        // Two pixels decide that drawing is done. If they never match, the last shot goes on to
        // the expectations below, which then report the colours found.
        if (PixelAt(shot, origin) == frameRed && PixelAt(shot, fieldMiddle) == fieldBlue)
            break;
    }
    EXPECT_EQ(PixelAt(shot, origin), frameRed);
    EXPECT_EQ(PixelAt(shot, origin + wxPoint(1, 1)), frameRed);
    // The frame is two pixels wide: with a client width of 300 it covers columns 298 and 299, and
    // 298 is the inner one. Likewise height - 3 is the last ground row above the bottom frame.
    EXPECT_EQ(PixelAt(shot, origin + wxPoint(dialog.GetClientSize().x - 2, 30)), frameRed);
    EXPECT_EQ(PixelAt(shot, origin + wxPoint(2, 2)), ground);
    EXPECT_EQ(PixelAt(shot, origin + wxPoint(2, dialog.GetClientSize().y - 3)), ground);
    EXPECT_EQ(PixelAt(shot, fieldMiddle), fieldBlue);
    dialog.Destroy();
}

TEST_P(PackDialogs, CellTemplateDialogComputesTheLayoutsAndEndsWithOk)
{
    ASSERT_EQ(RegisterViewWindowClasses(), 1);
    CCellRectTemplate cells;
    ASSERT_TRUE(cells.CreateFromTemplate(nullptr, pack, dialogIds[IDD_CELL_RECT_TEMPLATE_ENTRY]));
    // Nothing here presses a button: the dialog has to end itself with OK, leaving its results in
    // the shared layouts read next.
    EXPECT_EQ(cells.RunModal(), ui::IDOK);
    const CellLayouts& layouts = TheCellLayouts();
    wxSize chan = cells.Control(IDC_CELL_CHAN_TEMPLATE)->GetSize();
    EXPECT_GT(layouts.ChanCellRect[0].right, layouts.ChanCellRect[0].left);
    // Strictly less, so cell 127 ends before the control's far edges instead of touching them.
    EXPECT_LT(layouts.ChanCellRect[127].right, chan.x);
    EXPECT_LT(layouts.ChanCellRect[127].bottom, chan.y);
    EXPECT_GT(layouts.PatchCellText[127].right, 0);
    EXPECT_GT(layouts.OutCellLine3[127].bottom, layouts.OutCellLine1[127].bottom);
    cells.Destroy();
    UnregisterViewWindowClasses();
}

TEST_P(PackDialogs, ImageTableLoadsFromThePackAndReleasesEverything)
{
    // Counted after SetUp, so the fixture's brushes are in both counts and only what the image
    // table makes can differ.
    std::size_t before = ui::LiveDrawingObjects();
    EXPECT_EQ(LoadUiImages(pack, bitmapIds.data(), iconIds.data()), 1);
    EXPECT_TRUE(TheUiImageTable().dmxStatus[0]);
    EXPECT_TRUE(TheUiImageTable().viewIcons[58]);
    EXPECT_EQ(TheUiImageTable().asciiBuffer.size(), 64000u);
    FreeUiImages();
    EXPECT_FALSE(TheUiImageTable().viewIcons[0]);
    ReleaseUiImages();
    EXPECT_EQ(ui::LiveDrawingObjects(), before);
}

TEST_P(PackDialogs, MainConsolePageBuildsItsViewsPlaceholders)
{
    // The page is a child of the frame, so destroying the frame deletes it too.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Brevantor");
    auto* page = new ui::TemplatePage();
    ASSERT_TRUE(page->CreateFromTemplate(frame, pack, dialogIds[IDD_MAIN_CONSOLE_ENTRY]));
    for (int id :
         {IDC_MAIN_CHANNEL_HEADER, IDC_MAIN_CHANNEL_GRID, IDC_MAIN_CUE_HEADER, IDC_MAIN_CUE_LIST, IDC_MAIN_STATUS_LINE,
          IDC_MAIN_SUB_HEADER, IDC_MAIN_SUB_STRIPS, IDC_MAIN_LEVEL_EDITOR, IDC_MAIN_GO, IDC_MAIN_CROSSFADE})
        EXPECT_NE(page->Control(id), nullptr) << id;
    // Each class's page fits the smallest screen of its class: 1024 x 768, 1440 x 900, 1280 x 1024
    // and 1920 x 1080.
    const wxSize screens[4] = {{1024, 768}, {1440, 900}, {1280, 1024}, {1920, 1080}};
    // The size class indexes the array unchecked and must be 0 to 3; class 1, for example, is held
    // to 1440 x 900.
    EXPECT_LE(page->GetSize().x, screens[GetParam().sizeClass].x);
    EXPECT_LE(page->GetSize().y, screens[GetParam().sizeClass].y);
    frame->Destroy();
}

TEST_P(PackDialogs, EveryTemplateOfTheTableBuildsItsWindow)
{
    auto* host = new wxFrame(nullptr, wxID_ANY, "Brevantor");
    for (int e = 0; e < kFacepackDialogEntries; ++e) {
        SCOPED_TRACE(::testing::Message() << "dialog entry " << e << ", template " << dialogIds[e]);
        const ui::DialogTemplate* tmpl = pack.FindTemplate(dialogIds[e]);
        ASSERT_NE(tmpl, nullptr);
        // A child template needs a parent window, so it becomes a page on the host; the others
        // stand alone as dialogs.
        if (tmpl->style & ui::STYLE_CHILD) {
            auto* page = new ui::TemplatePage();
            EXPECT_TRUE(page->CreateFromTemplate(host, *tmpl, &pack));
            page->Destroy();
        } else {
            ui::TemplateDialog dialog;
            EXPECT_TRUE(dialog.CreateFromTemplate(nullptr, *tmpl, &pack));
            // A template may have a null caption, which cannot be compared as text; it counts as
            // an empty title.
            EXPECT_EQ(dialog.GetTitle().utf8_string(), tmpl->caption ? tmpl->caption : "");
        }
    }
    host->Destroy();
}

// "Seq Restart" on the main dialog at its template rectangle, in this class's face: the button keeps
// its rectangle, and its label lies whole inside the button's edges, drawn as the screen shows it.
TEST_P(PackDialogs, SeqRestartsLabelFitsInsideItsButton)
{
    constexpr int LABEL_SIDE = 3;
    const ui::DialogTemplate* tmpl = pack.FindTemplate(dialogIds[IDD_MAIN_CONSOLE_ENTRY]);
    ASSERT_NE(tmpl, nullptr);
    // The button paints from the grid paint table, and the label colour searched for below is read
    // from the same table.
    ASSERT_EQ(CreateGridPaintObjects(), 1);
    auto* holder = new wxFrame(nullptr, wxID_ANY, "seq restart");
    auto* page = new ui::TemplatePage();
    // Set before the page is created, because that is when the controls are made.
    page->SetControlClass(IDC_MAIN_SEQ_RESTART, ConsoleControlClass<CXOwnerDrawButton>());
    ASSERT_TRUE(page->CreateFromTemplate(holder, pack, dialogIds[IDD_MAIN_CONSOLE_ENTRY]));
    auto* button = page->Control<CXOwnerDrawButton>(IDC_MAIN_SEQ_RESTART);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->GetLabel(), "Seq Restart");
    const ui::ControlTemplate* placed = nullptr;
    for (int i = 0; i < tmpl->controlCount; ++i)
        if (tmpl->controls[i].id == IDC_MAIN_SEQ_RESTART)
            placed = &tmpl->controls[i];
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(button->GetRect(), ui::TemplateRectToPixels(page->Units(), placed->x, placed->y, placed->cx, placed->cy));

    const wxSize size = button->GetClientSize();
    wxBitmap bitmap(size);
    {
        // The block ends the DC's hold on the bitmap before it is converted. Drawing into memory
        // also means the holder frame need not be shown.
        wxMemoryDC dc(bitmap);
        button->Draw(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    const wxColour text = ui::FromColorRef(TheGridPaintTable().shadeText[SHADE_NORMAL]);
    // An empty extent: the first text pixel replaces both values, and if none is found right stays
    // -1 and the assertion below stops the test.
    int left = size.x, right = -1;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            if (PixelAt(image, wxPoint(x, y)) == text) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "no label drawn";
    // The edges are the outer two columns on each side; the label keeps a column clear of them.
    EXPECT_GE(left, LABEL_SIDE);
    // With a width of 60 the last column allowed is 56: 57 stays clear, and 58 and 59 are the
    // edge.
    EXPECT_LE(right, size.x - 1 - LABEL_SIDE);
    holder->Destroy();
}

// Runs every test above once per pack case; gtest needs the generated names to be unique.
INSTANTIATE_TEST_SUITE_P(EveryClass, PackDialogs, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
