// The device palette pages on a sheet of the test's own, in every size class: kinds chosen, values
// spun, typed and cleared, previewed on a device's outputs; the RGB picker's clicks, presets, record
// and pictures, checked in its back buffers and on screen at computed pixels.
#include "console/screen/DevicePalettePages.h"

#include "console/devices/DeviceTemplates.h"
#include "console/screen/RgbPickerPage.h"
#include "console/screen/SliderControls.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/OwnerDraw.h"
#include "ui/PumpWait.h"

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;

int KindNamed(const char* name)
{
    for (int kind = 0; kind < PARAMETER_KINDS; ++kind)
        if (std::strcmp(ParameterKindTable[kind].name, name) == 0)
            return kind;
    return -1;
}

// A sheet as the pages see it: Live on one device, whose parameters (kind, output) it writes in a
// frame of 512 outputs; a sent preview applies at once, a posted set when the queue reaches it.
struct TestSheet : wxFrame, DevicePalettePageHost {
    explicit TestSheet(double scale) : wxFrame(nullptr, wxID_ANY, "Palette pages"), m_scale(scale) {}

    PalettePreviewPair& PalettePreviewEntry() override { return pair; }
    PalettePreviewBlock& PalettePreviewBuffer() override { return block; }
    void SendPaletteCommand(int code, int lParam) override
    {
        if (code != CONSOLE_CMD_PAL_PREVIEW_ONE)
            return;
        ++sent;
        if (lParam == PALETTE_PREVIEW_OPEN_INTENSITY)
            OpenIntensity();
        Apply(pair.kind, pair.value);
    }
    void PostPaletteCommand(int code, int lParam) override
    {
        posted.push_back(code);
        if (code == CONSOLE_CMD_PAL_PREVIEW_SET)
            CallAfter([this, lParam] {
                if (lParam == PALETTE_PREVIEW_OPEN_INTENSITY)
                    OpenIntensity();
                for (int i = 0; i < PALETTE_MAX_ENTRIES; ++i)
                    Apply(block.kind[i], block.value[i]);
                ++setsApplied;
            });
    }
    double DialogScale() const override { return m_scale; }
    void ShowWarningBox(const char* text) override { warnings.push_back(text); }

    void OpenIntensity()
    {
        for (int kind : {1, 2, 3})
            Apply(static_cast<uint8_t>(kind), 255);
    }
    void Apply(uint8_t kind, uint8_t value)
    {
        if (kind == 0)
            return;
        for (auto [k, output] : device)
            if (k == kind)
                frame[output] = value;
    }

    PalettePreviewPair pair{};
    PalettePreviewBlock block{};
    std::array<uint8_t, 512> frame{};
    std::vector<std::pair<int, int>> device;  // (kind, output - 1)
    std::vector<std::string> warnings;
    std::vector<int> posted;
    int sent = 0;
    int setsApplied = 0;

private:
    double m_scale;
};

constexpr double kScale[4] = {1.0, 1.125, 1.25, 1.375};

class PalettePages : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        sheet = new TestSheet(kScale[GetParam().sizeClass]);
        // The PAR of outputs 1-5 and the Spot of outputs 11-14.
        sheet->device = {{KindNamed("Dimmer"), 0},  {KindNamed("Red"), 1},
                         {KindNamed("Green"), 2},   {KindNamed("Blue"), 3},
                         {KindNamed("Amber"), 4},   {KindNamed("Shutter/Strobe"), 10},
                         {KindNamed("Dimmer"), 11}, {KindNamed("Gobos1 Select"), 12},
                         {KindNamed("Red"), 13}};
        sheet->SetClientSize(700, 520);
        const wxSize screen = wxGetDisplaySize();
        sheet->Move(screen.x - 740, screen.y - 580);
        sheet->Show();
    }
    void TearDown() override
    {
        if (sheet)
            sheet->Destroy();
        UnregisterViewWindowClasses();
        PackDialogTest::TearDown();
    }

    template <class Page> Page* Make(Page* page)
    {
        if (!page->Create(sheet, pack, wxPoint(8, 8))) {
            ADD_FAILURE() << "the page was not made";
            return nullptr;
        }
        page->Show();
        ui::testing::PumpUntil([&] { return page->IsShownOnScreen(); });
        ui::PumpEvents(20);
        return page;
    }

    static void ClickAt(wxWindow* window, wxPoint client, int button = wxMOUSE_BTN_LEFT)
    {
        wxUIActionSimulator input;
        input.MouseMove(window->ClientToScreen(client));
        ui::PumpEvents(20);
        input.MouseClick(button);
    }

    static int ComboIndexOf(CDevPalPageList& page, const char* name)
    {
        return page.KindCombo()->FindString(wxString::FromUTF8(name));
    }

    // A real click on a row of the entry list.
    static bool ClickRow(CDevPalPageList& page, long row)
    {
        wxRect rect;
        page.EntryList()->GetItemRect(row, rect);
        ClickAt(page.EntryList(), rect.GetPosition() + wxPoint(10, rect.height / 2));
        return ui::testing::PumpUntil([&] { return page.EntryList()->SelectedRow() == row; });
    }

    // Typed into the value field, then Enter, as the keyboard gives them.
    static void TypeValue(CDevPalPageList& page, const std::string& text)
    {
        std::system(
            ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(page.GetParent())) + " 2>/dev/null")
                .c_str());
        page.ValueField()->SetFocus();
        ui::testing::PumpUntil([&] { return wxWindow::FindFocus() == page.ValueField(); }, 3000);
        ui::PumpEvents(30);
        page.ValueField()->SelectAll();
        std::system(("xdotool type --delay 30 '" + text + "'").c_str());
        EXPECT_TRUE(ui::testing::PumpUntil([&] { return page.ValueField()->GetValue().utf8_string() == text; }, 3000))
            << page.ValueField()->GetValue().utf8_string();
        wxUIActionSimulator().Char(WXK_RETURN);
        ui::PumpEvents(50);
    }

    TestSheet* sheet = nullptr;
};

TEST(PaletteValueText, ReadsAtMostThreeCharactersAsADecimal)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {{"200", 200}, {"300", 300}, {"abc", 0}, {"", 0}, {" 42", 42}, {"-5", -5}, {"1234", 123}, {"7x9", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(ParsePaletteValueText(c.text), c.value) << c.text;
}

TEST(PaletteFamilies, EachPageOffersItsFamilysKindsAndRefusesTheSixteenBitOnes)
{
    const struct {
        int family;
        std::size_t count;
    } cases[] = {{1, 3}, {2, 35}, {3, 12}, {4, 4}, {5, 9}, {6, 4}, {7, 19}, {8, 17}, {9, 32}, {255, 135}};
    for (const auto& c : cases)
        EXPECT_EQ(PaletteKindsOfFamily(c.family).size(), c.count) << c.family;
    EXPECT_TRUE(PaletteRefusesKind(KindNamed("Dimmer Fine")));
    EXPECT_TRUE(PaletteRefusesKind(0));
    EXPECT_TRUE(PaletteRefusesKind(136));
    EXPECT_FALSE(PaletteRefusesKind(KindNamed("Red")));
    EXPECT_EQ(ScaledColumnWidth(144, 1.125), 162);
    EXPECT_EQ(ScaledColumnWidth(60, 1.125), 68);  // 67.5, half upwards
}

TEST(RgbPictures, FieldStripWhiteAndSwatchPixels)
{
    const struct {
        int mode, x, y, n;
        RgbTriple colour;
    } field[] = {{0, 10, 20, 0, {10, 20, 0}},  {1, 10, 20, 7, {7, 10, 20}},        {2, 10, 20, 5, {20, 5, 10}},
                 {3, 0, 30, 80, {30, 30, 80}}, {4, 99, 100, 150, {150, 100, 100}}, {5, 3, 200, 10, {200, 200, 200}},
                 {6, 0, 90, 40, {90, 90, 40}}, {7, 0, 20, 40, {20, 20, 20}},       {8, 0, 200, 40, {200, 40, 200}}};
    for (const auto& c : field)
        EXPECT_EQ(RgbFieldPixel(c.mode, c.x, c.y, c.n), c.colour) << c.mode;
    EXPECT_EQ(RgbWhitePixel(RGBVIEW_AMBER, 128), (RgbTriple{128, 109, 96}));
    EXPECT_EQ(RgbSwatchBlend({0, 0, 0}, RgbWhitePresetColour(RGBVIEW_WARM_WHITE), 128), (RgbTriple{126, 117, 107}));
    EXPECT_EQ(RgbStripPixel(1, 200), (RgbTriple{200, 0, 0}));
}

TEST_P(PalettePages, ColorPageSpinAndTypedValuesPreviewOnTheDevice)
{
    CDevPalPageColor* page = Make(new CDevPalPageColor(*sheet));
    ASSERT_NE(page, nullptr);
    // The columns follow the class's dialog scale.
    const int widths[4][2] = {{144, 60}, {162, 68}, {180, 75}, {198, 83}};
    EXPECT_EQ(page->EntryList()->GetColumnWidth(0), widths[GetParam().sizeClass][0]);
    EXPECT_EQ(page->EntryList()->GetColumnWidth(1), widths[GetParam().sizeClass][1]);

    page->ChooseKind(ComboIndexOf(*page, "Red"));
    ASSERT_EQ(page->PalettePageRecord().entryCount, 1);
    EXPECT_EQ(sheet->sent, 0);  // a new entry shows nothing yet
    ASSERT_TRUE(ClickRow(*page, 0));
    TypeValue(*page, "199");
    EXPECT_EQ(page->PalettePageRecord().entryValue[0], 199);
    // One real step up: 200, and the device lit.
    CNXSpinButtonCtrl* spin = page->Spin();
    ClickAt(spin, spin->UpRect().GetPosition() + wxPoint(spin->UpRect().width / 2, spin->UpRect().height / 2));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return sheet->frame[1] == 200; }));
    EXPECT_EQ(sheet->frame[0], 255);
    EXPECT_EQ(sheet->frame[10], 255);  // the Spot's Shutter/Strobe too
    EXPECT_EQ(page->EntryList()->GetItemText(0, 1), "200");

    // 300 is ignored, a text without digits gives 0.
    TypeValue(*page, "300");
    EXPECT_EQ(page->PalettePageRecord().entryValue[0], 200);
    ASSERT_TRUE(ClickRow(*page, 0));
    page->ValueField()->ChangeValue("abc");
    page->ValueField()->SetFocus();
    ui::testing::PumpUntil([&] { return wxWindow::FindFocus() == page->ValueField(); }, 3000);
    wxUIActionSimulator().Char(WXK_RETURN);
    ui::testing::PumpUntil([&] { return page->PalettePageRecord().entryValue[0] == 0; }, 3000);
    EXPECT_EQ(page->PalettePageRecord().entryValue[0], 0);
    EXPECT_EQ(sheet->frame[1], 0);

    // "Dimmer Fine" is not a colour kind; "Red Fine" is refused as 16-bit, entries unchanged.
    page->ChooseKind(ComboIndexOf(*page, "Red Fine"));
    EXPECT_EQ(sheet->warnings, std::vector<std::string>{"\nPalettes 16 bits non support\xC3\xA9"
                                                        "es."});
    EXPECT_EQ(page->KindCombo()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(page->PalettePageRecord().entryCount, 1);

    // Clear All: the colours go dark, the intensity stays lit.
    page->EntryList()->SelectRow(-1);
    page->ChooseKind(ComboIndexOf(*page, "Green"));
    ASSERT_TRUE(ClickRow(*page, 1));
    TypeValue(*page, "90");
    EXPECT_EQ(sheet->frame[2], 90);
    page->ClearAll();
    EXPECT_EQ(page->PalettePageRecord().entryCount, 0);
    EXPECT_EQ(page->EntryList()->GetItemCount(), 0);
    EXPECT_EQ(sheet->frame[1], 0);
    EXPECT_EQ(sheet->frame[2], 0);
    EXPECT_EQ(sheet->frame[0], 255);

    // The ">>" button asks for the picker.
    wxWindow* toRgb = page->Control(IDC_DEVPAL_TO_RGB);
    ASSERT_NE(toRgb, nullptr);
    ClickAt(toRgb, wxPoint(toRgb->GetClientSize().x / 2, toRgb->GetClientSize().y / 2));
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return !sheet->posted.empty(); }));
    EXPECT_EQ(sheet->posted, std::vector<int>{CONSOLE_CMD_PAL_COLOR_RGB});
}

TEST_P(PalettePages, IntensityLightsOnlyItsKindAndGobosKeepColours)
{
    CDevPalPageIntensity* intensity = Make(new CDevPalPageIntensity(*sheet));
    ASSERT_NE(intensity, nullptr);
    intensity->ChooseKind(ComboIndexOf(*intensity, "Dimmer Fine"));
    EXPECT_EQ(sheet->warnings.size(), 1u);
    EXPECT_EQ(intensity->PalettePageRecord().entryCount, 0);
    intensity->ChooseKind(ComboIndexOf(*intensity, "Dimmer"));
    ASSERT_TRUE(ClickRow(*intensity, 0));
    TypeValue(*intensity, "128");
    EXPECT_EQ(sheet->frame[0], 128);
    EXPECT_EQ(sheet->frame[11], 128);
    EXPECT_EQ(sheet->frame[10], 0);  // no forced Shutter/Strobe on the Intensity page
    intensity->Hide();

    // A colour on the Color page, then a gobo: the colour bytes stay.
    CDevPalPageColor* color = Make(new CDevPalPageColor(*sheet));
    ASSERT_NE(color, nullptr);
    color->ChooseKind(ComboIndexOf(*color, "Red"));
    ASSERT_TRUE(ClickRow(*color, 0));
    TypeValue(*color, "77");
    color->Hide();
    CDevPalPageGobos* gobos = Make(new CDevPalPageGobos(*sheet));
    ASSERT_NE(gobos, nullptr);
    gobos->ChooseKind(ComboIndexOf(*gobos, "Gobos1 Select"));
    ASSERT_TRUE(ClickRow(*gobos, 0));
    TypeValue(*gobos, "33");
    EXPECT_EQ(sheet->frame[12], 33);
    EXPECT_EQ(sheet->frame[1], 77);
    EXPECT_EQ(sheet->frame[13], 77);

    // Replacing the selected entry's kind darkens the old one; Delete keeps the others' order.
    gobos->ChooseKind(ComboIndexOf(*gobos, "Gobos2 Select"));
    EXPECT_EQ(sheet->frame[12], 0);
    EXPECT_EQ(gobos->PalettePageRecord().entryKind[0], KindNamed("Gobos2 Select"));
}

TEST_P(PalettePages, DeleteMovesTheLaterEntriesUp)
{
    CDevPalPageAll* page = Make(new CDevPalPageAll(*sheet));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->KindCombo()->GetCount(), 135u);
    for (const char* kind : {"Red", "Green", "Blue"})
        page->ChooseKind(ComboIndexOf(*page, kind));
    ASSERT_TRUE(ClickRow(*page, 0));
    page->DeleteEntry();
    const DevicePaletteRecord& rec = page->PalettePageRecord();
    EXPECT_EQ(rec.entryCount, 2);
    EXPECT_EQ(rec.entryKind[0], KindNamed("Green"));
    EXPECT_EQ(rec.entryKind[1], KindNamed("Blue"));
    EXPECT_EQ(rec.entryKind[2], 0);
    EXPECT_EQ(page->EntryList()->GetItemCount(), 2);
    // After the refill no row is selected: Enter changes nothing.
    TypeValue(*page, "50");
    EXPECT_EQ(rec.entryValue[0], 0);
    EXPECT_EQ(rec.entryValue[1], 0);
    // 64 entries at most.
    page->EntryList()->SelectRow(-1);
    for (int i = 0; i < 70; ++i)
        page->ChooseKind(ComboIndexOf(*page, "Red"));
    EXPECT_EQ(rec.entryCount, PALETTE_MAX_ENTRIES);
}

// A list page as the screen shows it: every control inside the page, the entry list dark.
TEST_P(PalettePages, ListPageOnScreenAtComputedPixels)
{
    CDevPalPageExtra* page = Make(new CDevPalPageExtra(*sheet));
    ASSERT_NE(page, nullptr);
    page->ChooseKind(0);
    const wxRect inside(wxPoint(0, 0), page->GetClientSize());
    for (int id : {IDC_DEVPAL_KIND, IDC_DEVPAL_ENTRIES, IDC_DEVPAL_VALUE, IDC_DEVPAL_SPIN, IDC_DEVPAL_DELETE,
                   IDC_DEVPAL_CLEAR_ALL})
        EXPECT_TRUE(inside.Contains(page->Control(id)->GetRect())) << id;
    EXPECT_EQ(page->Spin()->GetRect().width, page->ValueField()->GetRect().width);
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brv-palpageshot-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                 .string();
    CXReportList* list = page->EntryList();
    // Below the one row, inside the list: its background.
    wxRect row;
    list->GetItemRect(0, row);
    const wxPoint at = list->ClientToScreen(wxPoint(list->GetClientSize().x / 2, row.GetBottom() + 20));
    wxColour seen;
    ui::testing::PumpUntil([&] {
        const wxImage shot = ui::testing::GrabScreen(file);
        if (shot.IsOk())
            seen = wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y));
        return seen == wxColour(0x30, 0x30, 0x30);
    });
    std::filesystem::remove(file);
    EXPECT_EQ(seen.GetAsString(wxC2S_HTML_SYNTAX), "#303030");
}

TEST(PalettePageScreens, ListPageOnEachSizeClasssOwnScreen)
{
    screentest::RunOnEachOwnScreen("PalettePages.ListPageOnScreenAtComputedPixels");
}

class RgbPicker : public PalettePages {
protected:
    // A real click at a point of a view's picture.
    void ClickView(CQZNXRGBView* view, wxPoint at, int button = wxMOUSE_BTN_LEFT)
    {
        // Every set posted so far applied first, so that the one awaited is the click's.
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return sheet->setsApplied == SetsPosted(); }));
        const int before = sheet->setsApplied;
        ClickAt(view, at, button);
        if (button == wxMOUSE_BTN_LEFT && view->Role() != RGBVIEW_SWATCH)
            ASSERT_TRUE(ui::testing::PumpUntil(
                [&] { return sheet->setsApplied > before && sheet->setsApplied == SetsPosted(); }));
    }
    int SetsPosted() const
    {
        return static_cast<int>(std::count(sheet->posted.begin(), sheet->posted.end(), CONSOLE_CMD_PAL_PREVIEW_SET));
    }
    std::array<uint8_t, 5> Outputs() const
    {
        return {sheet->frame[0], sheet->frame[1], sheet->frame[2], sheet->frame[3], sheet->frame[4]};
    }
    static RgbTriple BackPixel(const CQZNXRGBView* view, int x, int y)
    {
        const wxImage image = view->BackBuffer().ConvertToImage();
        return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
    }
};

TEST_P(RgbPicker, FieldAndStripClicksSetTheColourOnTheDevice)
{
    CDevPalPageColorRGB* page = Make(new CDevPalPageColorRGB(*sheet));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return sheet->setsApplied >= 1; }));
    // Mode 0, n 0: (10, 20) gives red 10, green 20, blue 0, the dimmer lit.
    ClickView(page->Field(), {10, 20});
    EXPECT_EQ(Outputs(), (std::array<uint8_t, 5>{255, 10, 20, 0, 0}));

    // Mode 2, strip level 5 (green), then the same point: (20, 5, 10).
    page->ModeCombo()->SetSelection(2);
    page->ChangeMode(2);
    ClickView(page->Strip(), {4, 5});
    EXPECT_EQ(page->Field()->FixedLevel(), 5);
    ClickView(page->Field(), {10, 20});
    EXPECT_EQ(Outputs(), (std::array<uint8_t, 5>{255, 20, 5, 10, 0}));

    // Mode 4, n 150 by the strip (red), any pixel of row 100: (150, 100, 100).
    page->ChangeMode(4);
    ClickView(page->Strip(), {4, 150});
    ClickView(page->Field(), {37, 100});
    EXPECT_EQ(Outputs(), (std::array<uint8_t, 5>{255, 150, 100, 100, 0}));

    // A right click on the field puts the cursor at the last click's colour (mode 4: x green, y blue).
    ClickView(page->Field(), {0, 0}, wxMOUSE_BTN_RIGHT);
    const wxPoint expected = page->Field()->ClientToScreen(wxPoint(100, 100));
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return wxGetMousePosition() == expected; }, 3000));

    // The white strip row 60: white and amber both 60.
    ClickView(page->WhiteStrip(), {4, 60});
    EXPECT_EQ(page->White(), 60);
    EXPECT_EQ(sheet->frame[4], 60);
}

TEST_P(RgbPicker, AmberPresetRecordAndItsReload)
{
    CDevPalPageColorRGB* page = Make(new CDevPalPageColorRGB(*sheet));
    ASSERT_NE(page, nullptr);
    page->ChoosePreset(ID_RGB_PRESET_AMBER);
    EXPECT_EQ(page->Control(IDC_RGB_PRESET)->GetLabel(), "A");
    EXPECT_EQ(page->WhiteStrip()->Role(), RGBVIEW_AMBER);
    page->ChangeMode(3);
    page->SetColour(ColorRefOf({200, 90, 30}));
    ClickView(page->WhiteStrip(), {4, 140});
    DevicePaletteRecord rec{};
    page->BuildRecord(rec);
    EXPECT_EQ(rec.family, 2);
    EXPECT_EQ(rec.entryCount, 4);
    EXPECT_EQ((std::vector<int>{rec.entryKind[0], rec.entryKind[1], rec.entryKind[2], rec.entryKind[3]}),
              (std::vector<int>{4, 6, 8, 12}));
    EXPECT_EQ((std::vector<int>{rec.entryValue[0], rec.entryValue[1], rec.entryValue[2], rec.entryValue[3]}),
              (std::vector<int>{200, 90, 30, 140}));
    EXPECT_EQ(rec.colorOptions, 0x481 | (3 << 16));

    // Loaded into a fresh picker: the same levels, preset and mode.
    page->Hide();
    CDevPalPageColorRGB* other = Make(new CDevPalPageColorRGB(*sheet));
    ASSERT_NE(other, nullptr);
    other->LoadRecord(rec);
    EXPECT_EQ((std::vector<int>{other->Red(), other->Green(), other->Blue(), other->White(), other->Mode(),
                                other->PresetCode()}),
              (std::vector<int>{200, 90, 30, 140, 3, 4}));
    // Cold White keeps kind 10 and code 3; an entry 3 of another kind keeps the white level.
    other->ChoosePreset(ID_RGB_PRESET_COLD_WHITE);
    DevicePaletteRecord cold{};
    other->BuildRecord(cold);
    EXPECT_EQ(cold.entryKind[3], 10);
    EXPECT_EQ((cold.colorOptions >> 8) & 0xFF, 3);
    cold.entryKind[3] = 14;
    cold.entryValue[3] = 9;
    cold.colorOptions = 0x81 | (9 << 16);  // a mode past 8 keeps the current one
    other->LoadRecord(cold);
    EXPECT_EQ(other->White(), 140);
    EXPECT_EQ(other->Mode(), 3);
}

// The white preset menu of 1101 by real input: opened by a click, "Amber" chosen by the keyboard.
TEST_P(RgbPicker, PresetMenuChoosesAmber)
{
    CDevPalPageColorRGB* page = Make(new CDevPalPageColorRGB(*sheet));
    ASSERT_NE(page, nullptr);
    wxWindow* button = page->Control(IDC_RGB_PRESET);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "W");
    // While the menu runs its own loop, the keys reach it; one try, re-armed until the preset moved.
    ui::CallbackTimer keys;
    keys.SetCallback([&] {
        std::system("xdotool key --delay 60 Down Down Down Down Return 2>/dev/null");
        if (page->PresetCode() != 4)
            keys.StartOnce(400);
    });
    keys.StartOnce(400);
    ClickAt(button, wxPoint(button->GetClientSize().x / 2, button->GetClientSize().y / 2));
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return page->PresetCode() == 4; }));
    keys.Stop();
    EXPECT_EQ(button->GetLabel(), "A");
    EXPECT_EQ(page->Control(IDC_RGB_WHITE_LABEL)->GetLabel(), "A");
    EXPECT_EQ(page->WhiteStrip()->Role(), RGBVIEW_AMBER);
    EXPECT_EQ(BackPixel(page->WhiteStrip(), 2, 128), RgbWhitePixel(RGBVIEW_AMBER, 128));
}

// The up-down controls: a real step on each; the primaries redraw the swatch without the white,
// the white only previews, H only moves.
TEST_P(RgbPicker, SpinStepsOfTheFiveLevels)
{
    CDevPalPageColorRGB* page = Make(new CDevPalPageColorRGB(*sheet));
    ASSERT_NE(page, nullptr);
    page->ViewClicked(RGBVIEW_AMBER, 100);  // white 100: the swatch blended
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return sheet->setsApplied == SetsPosted(); }));
    const auto stepUp = [&](int id) {
        auto* spin = dynamic_cast<CNXSpinButtonCtrl*>(page->Control(id));
        ASSERT_NE(spin, nullptr);
        const int before = static_cast<int>(sheet->posted.size());
        const wxRect up = spin->UpRect();
        ClickAt(spin, up.GetPosition() + wxPoint(up.width / 2, up.height / 2));
        if (id != IDC_RGB_H_SPIN)
            ASSERT_TRUE(ui::testing::PumpUntil(
                [&] { return static_cast<int>(sheet->posted.size()) > before && sheet->setsApplied == SetsPosted(); }));
        else
            ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->H() == 1; }));
    };
    stepUp(IDC_RGB_RED_SPIN);
    EXPECT_EQ(page->Red(), 1);
    EXPECT_EQ(sheet->frame[1], 1);
    EXPECT_EQ(BackPixel(page->Swatch(), 2, 2), (RgbTriple{1, 0, 0}));  // no white in it
    EXPECT_EQ(page->Control(IDC_RGB_RED_TEXT)->GetLabel(), "1");
    stepUp(IDC_RGB_WHITE_SPIN);
    EXPECT_EQ(page->White(), 101);
    EXPECT_EQ(sheet->frame[4], 101);
    EXPECT_EQ(BackPixel(page->Swatch(), 2, 2), (RgbTriple{1, 0, 0}));  // not redrawn
    const std::size_t posted = sheet->posted.size();
    stepUp(IDC_RGB_H_SPIN);
    EXPECT_EQ(sheet->posted.size(), posted);
    DevicePaletteRecord rec{};
    page->BuildRecord(rec);
    EXPECT_EQ((std::vector<int>{rec.entryAux[0], rec.entryAux[3], rec.entryAux[4]}), (std::vector<int>{1, 1, 0}));
}

// The field in the nine modes, the swatch at white 128 over black with Warm White: in the back
// buffers and on screen at computed pixels.
TEST_P(RgbPicker, PicturesOnScreenAtComputedPixels)
{
    CDevPalPageColorRGB* page = Make(new CDevPalPageColorRGB(*sheet));
    ASSERT_NE(page, nullptr);
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("brv-rgbshot-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                 .string();
    const wxPoint points[] = {{0, 0}, {10, 20}, {128, 64}, {255, 255}, {200, 31}};
    page->ViewClicked(RGBVIEW_STRIP, 90);  // n = 90 for every mode
    for (int mode = 0; mode < RGB_PICKER_MODES; ++mode) {
        SCOPED_TRACE(mode);
        page->ChangeMode(mode);
        page->Field()->SetFixedLevel(90);
        page->Field()->Redraw();
        const wxSize size = page->Field()->GetClientSize();
        for (wxPoint p : points)
            if (p.x < size.x && p.y < size.y)
                EXPECT_EQ(BackPixel(page->Field(), p.x, p.y), RgbFieldPixel(mode, p.x, p.y, 90));
        {
            // On screen once the repaint of the mode is there: every point as computed, or the
            // last screenshot taken reports what differs.
            wxImage shot;
            const auto allShown = [&] {
                for (wxPoint p : points) {
                    if (p.x >= size.x || p.y >= size.y)
                        continue;
                    const wxPoint at = page->Field()->ClientToScreen(p);
                    if (!(RgbTriple{shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y)} ==
                          RgbFieldPixel(mode, p.x, p.y, 90)))
                        return false;
                }
                return true;
            };
            ui::testing::PumpUntil([&] {
                shot = ui::testing::GrabScreen(file);
                return shot.IsOk() && allShown();
            });
            ASSERT_TRUE(shot.IsOk());
            for (wxPoint p : points) {
                if (p.x >= size.x || p.y >= size.y)
                    continue;
                const wxPoint at = page->Field()->ClientToScreen(p);
                const RgbTriple want = RgbFieldPixel(mode, p.x, p.y, 90);
                EXPECT_EQ((RgbTriple{shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y)}),
                          want)
                    << p.x << "," << p.y;
            }
        }
    }
    page->ChoosePreset(ID_RGB_PRESET_WARM_WHITE);
    page->ViewClicked(RGBVIEW_AMBER, 128);
    page->SetColour(0);
    const RgbTriple swatch{126, 117, 107};
    EXPECT_EQ(BackPixel(page->Swatch(), 3, 3), swatch);
    ui::PumpEvents(50);
    const wxImage shot = ui::testing::GrabScreen(file);
    std::filesystem::remove(file);
    ASSERT_TRUE(shot.IsOk());
    const wxPoint at = page->Swatch()->ClientToScreen(wxPoint(page->Swatch()->GetClientSize().x / 2, 4));
    EXPECT_EQ((RgbTriple{shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y)}), swatch);
}

TEST(RgbPickerScreens, PicturesOnEachSizeClasssOwnScreen)
{
    screentest::RunOnEachOwnScreen("RgbPicker.PicturesOnScreenAtComputedPixels");
}

INSTANTIATE_TEST_SUITE_P(EveryClass, PalettePages, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(EveryClass, RgbPicker, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
