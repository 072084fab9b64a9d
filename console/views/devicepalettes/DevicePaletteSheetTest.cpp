// "Device Palettes" in every size class, over a show of three devices (a PAR at outputs 1-5, a Spot
// at 11-14, a device with a gap at 21, 22, 30) and a second PAR at 23-27 beside the gap: the sheet
// as it opens, the device choice's outputs, Add, Modify and Delete, the full table, the export and
// the import, and the restore at closing.
#include "console/views/devicepalettes/DevicePaletteSheet.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/screen/DevicePalettePages.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QZNXView.h"
#include "console/screen/RenameObjectDialog.h"
#include "console/screen/RgbPickerPage.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/screen/testsupport/ShotLook.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/ControlBindings.h"
#include "platform/Timer.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

namespace {

namespace fs = std::filesystem;
using namespace facepack;

// The services take plain function pointers, which can carry no state, so the two box functions
// below write to this shared list. SetUp clears it for each test.
std::vector<std::string>& Boxes()
{
    static std::vector<std::string> lines;
    return lines;
}
int ErrorBox(const char* text)
{
    Boxes().push_back(std::string("error:") + text);
    return 1;
}
int WarnBox(const char* text)
{
    Boxes().push_back(std::string("warn:") + text);
    return 1;
}

// One parameter as the tests write it: the kind a palette entry is matched by, the name listed on
// the sheet, and the output.
struct Parameter {
    uint8_t kind;
    const char* name;
    int address;  // 1-based
};

// Holds the show, the live store and the guard that the sheet works on by pointer, so they must
// outlive it: each test closes its sheet before the fixture goes.
class DevicePaletteSheets : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skipped or failed base leaves no screen to work with. The folder is still empty then,
        // which TearDown checks before it removes anything.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        store = std::make_unique<ConsoleStore>();
        devices = std::make_unique<ShowDeviceRecord[]>(MAX_SHOW_DEVICES);
        // Sized to the full table at once: the show keeps a raw pointer to these records, which a
        // growing vector would invalidate.
        palettes.assign(MAX_DEVICE_PALETTES, DevicePaletteRecord{});
        InitShowObject(&show);
        show.devices = devices.get();
        show.deviceCount = MAX_SHOW_DEVICES;
        show.palettes = palettes.data();
        // Record 0 is the blank one the sheet shows as its empty first line, so the first palette
        // a test adds gets index 1.
        show.paletteCount = 1;
        Place(1, "Acme", "PAR", {{2, "Dimmer", 1}, {4, "Red", 2}, {6, "Green", 3}, {8, "Blue", 4}, {12, "Amber", 5}});
        Place(2, "Acme", "Spot",
              {{1, "Shutter/Strobe", 11}, {2, "Dimmer", 12}, {23, "Gobos1 Select", 13}, {4, "Red", 14}});
        Place(3, "Bolt", "Gap", {{2, "Dimmer", 21}, {4, "Red", 22}, {6, "Green", 30}});
        Place(4, "Acme", "PAR",
              {{2, "Dimmer", 23}, {4, "Red", 24}, {6, "Green", 25}, {8, "Blue", 26}, {12, "Amber", 27}});
        // Indexes are one below the output: this is output 2, the first PAR's Red. Below, index 29
        // is output 30, the far end of the gap device, and index 22 is output 23, which lies in
        // the gap and belongs to the second PAR.
        Frame()[1] = 77;
        Frame()[29] = 99;
        Frame()[22] = 55;
        Boxes().clear();
        folder = ::testing::TempDir() + "/palsheet-" + std::to_string(getpid()) + GetParam().suffix;
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Sets a known start, so a test can tell that the sheet turned the keys off and on again.
        if (auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance()))
            app->SetConsoleKeysEnabled(true);
    }
    void TearDown() override
    {
        UnregisterViewWindowClasses();
        PackDialogTest::TearDown();
        if (!folder.empty())
            fs::remove_all(folder);
    }

    // Writes the device twice, as the show's record and as the store's live copy, because the
    // sheet lists devices from the first and previews on the second. Addresses are stored from
    // zero: output 11 is kept as 10.
    void Place(int channel, const char* manufacturer, const char* model, std::vector<Parameter> parameters)
    {
        ShowDeviceRecord& d = devices[channel - 1];
        d.channel = channel;
        std::snprintf(d.deviceTemplate.manufacturer, sizeof d.deviceTemplate.manufacturer, "%s", manufacturer);
        std::snprintf(d.deviceTemplate.model, sizeof d.deviceTemplate.model, "%s", model);
        d.deviceTemplate.parameterCount = static_cast<uint8_t>(parameters.size());
        LiveDeviceRecord& live = store->devices[channel - 1];
        live.channel = channel;
        live.parameterCount = static_cast<uint8_t>(parameters.size());
        for (size_t j = 0; j < parameters.size(); ++j) {
            d.deviceTemplate.parameters[j].kind = parameters[j].kind;
            d.addresses[j] = static_cast<uint16_t>(parameters[j].address - 1);
            live.parameters[j].kind = parameters[j].kind;
            std::snprintf(live.parameters[j].name, sizeof live.parameters[j].name, "%s", parameters[j].name);
            live.addresses[j] = static_cast<uint16_t>(parameters[j].address - 1);
        }
    }
    uint8_t* Frame() { return store->currentLevels.levels; }
    // Output n (1-based) of universe 1.
    int Out(int n) { return Frame()[n - 1]; }

    // The file box and the documents folder are left unset, so the tests call ExportSelected and
    // ImportFrom with a path instead of going through the menu.
    DevicePaletteSheetServices Services()
    {
        DevicePaletteSheetServices s;
        s.show = &show;
        s.store = store.get();
        s.guard = &guard;
        s.programVersionText = "4.3.5.1";
        s.errorBox = &ErrorBox;
        s.warnBox = &WarnBox;
        s.autoSaveArmed = &autoSaveArmed;
        // The value the sheet must put back at closing; the switch itself also starts at 1.
        s.autoSaveEnabled = 1;
        return s;
    }
    std::unique_ptr<CDevPaletteSheet> Open()
    {
        auto sheet = std::make_unique<CDevPaletteSheet>(Services(), pack, GetParam().sizeClass);
        EXPECT_TRUE(sheet->CreateFromTemplate(nullptr, pack, CDevPaletteSheet::TEMPLATE_ID));
        return sheet;
    }
    // Finds a device by its shown text. When it is missing the -1 makes ChooseDevice go Blind, so
    // the checks on outputs fail instead of the test crashing.
    static int ComboLine(CDevPaletteSheet& sheet, const std::string& text)
    {
        wxComboBox* combo = sheet.Devices();
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            if (combo->GetString(i).utf8_string() == text)
                return static_cast<int>(i);
        return -1;
    }
    // Destroy runs while the pointer still owns the sheet, then ownership is dropped so that the
    // window is not deleted twice. The pumping gives the toolkit the chance to carry out the
    // deletion.
    static void Close(std::unique_ptr<CDevPaletteSheet>& sheet)
    {
        sheet->Destroy();
        sheet.release();  // the toolkit deletes the window
        ui::PumpEvents(10);
    }

    std::unique_ptr<ConsoleStore> store;
    std::unique_ptr<ShowDeviceRecord[]> devices;
    std::vector<DevicePaletteRecord> palettes;
    ShowObject show;
    PlaybackGuard guard;
    std::atomic<int32_t> autoSaveArmed{1};
    std::string folder;
};

bool ConsoleKeysOn()
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    return app && app->ConsoleKeysEnabled();
}

TEST_P(DevicePaletteSheets, OpensOnTheEmptyPageWithTheDevicesListedAndKeysAndAutoSaveOff)
{
    auto sheet = Open();
    EXPECT_EQ(sheet->GetTitle().utf8_string(), "Device Palettes");
    EXPECT_TRUE(sheet->NullPageShown());
    EXPECT_EQ(sheet->CurrentPage(), 0);
    // The ten page buttons have consecutive ids, and with page 0 current none may be checked.
    for (int id = 1079; id <= 1088; ++id)
        EXPECT_FALSE(ui::IsControlChecked(sheet->Control(id))) << id;
    ASSERT_EQ(sheet->Palettes()->GetCount(), 1u);
    EXPECT_EQ(sheet->Palettes()->GetString(0).utf8_string(), "");
    // The blank line and the four devices SetUp places.
    ASSERT_EQ(sheet->Devices()->GetCount(), 5u);
    EXPECT_EQ(sheet->Devices()->GetString(0).utf8_string(), "");
    EXPECT_EQ(sheet->Devices()->GetString(1).utf8_string(), "[1]Acme < PAR");
    EXPECT_EQ(sheet->Control(IDC_DEVPAL_MODE)->GetLabel().utf8_string(), " Mode : Blind");
    EXPECT_NE(sheet->RgbPage(), nullptr);
    EXPECT_FALSE(ConsoleKeysOn());
    EXPECT_EQ(autoSaveArmed.load(), 0);
    Close(sheet);
    EXPECT_TRUE(ConsoleKeysOn());
    // Back from the enabled setting in the services, not from what the switch held before.
    EXPECT_EQ(autoSaveArmed.load(), 1);
}

TEST_P(DevicePaletteSheets, ChoosingADeviceDarkensItsOwnOutputsAndTheEmptyEntryOrClosingGivesThemBack)
{
    auto sheet = Open();
    sheet->ChooseDevice(ComboLine(*sheet, "[1]Acme < PAR"));
    EXPECT_TRUE(sheet->Live());
    // The PAR covers outputs 1 to 5. Output 2 stood at 77, so its zero shows that the device was
    // darkened.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(Out(n), 0) << n;
    EXPECT_EQ(sheet->Control(IDC_DEVPAL_MODE)->GetLabel().utf8_string(), " Mode : Live");
    EXPECT_EQ(sheet->Control<wxListBox>(IDC_DEVPAL_PARAMETERS)->GetCount(), 5u);
    sheet->ChooseDevice(0);
    EXPECT_EQ(Out(2), 77);
    EXPECT_FALSE(sheet->Live());

    sheet->ChooseDevice(ComboLine(*sheet, "[3]Bolt < Gap"));
    EXPECT_EQ(Out(21), 0);
    EXPECT_EQ(Out(22), 0);
    EXPECT_EQ(Out(30), 0);
    // The Gap device uses 21, 22 and 30. Darkening the whole span from 21 to 30 would also put out
    // 23, which belongs to the second PAR.
    EXPECT_EQ(Out(23), 55);  // the neighbour in the gap
    // Changes from one Live device to another without going Blind between: the first must get
    // output 30 back at 99 as the second is taken.
    sheet->ChooseDevice(ComboLine(*sheet, "[2]Acme < Spot"));
    EXPECT_EQ(Out(30), 99);
    Close(sheet);
    EXPECT_EQ(Out(2), 77);
    EXPECT_EQ(Out(30), 99);
    EXPECT_EQ(Out(23), 55);
}

TEST_P(DevicePaletteSheets, AddModifyAndDeleteGoThroughTheTableAndLivePreviewsTheSelection)
{
    auto sheet = Open();
    sheet->Add();  // the empty page: nothing
    EXPECT_EQ(show.paletteCount, 1);
    sheet->ChooseDevice(ComboLine(*sheet, "[1]Acme < PAR"));
    sheet->ShowPage(1080);
    EXPECT_EQ(sheet->CurrentPage(), 1080);
    CDevPalPageList* color = sheet->ListPage(1080);
    ASSERT_NE(color, nullptr);
    // A reference to the page's own record. SelectPalette copies into that record and does not
    // replace it, so the reference still works for the Modify step below.
    DevicePaletteRecord& working = color->PalettePageRecord();
    working.entryCount = 1;
    // Kind 4 is Red in the devices SetUp places, at output 2 on the PAR.
    working.entryKind[0] = 4;
    working.entryValue[0] = 200;
    sheet->NameField()->SetValidatedText(" bad");
    sheet->Add();
    EXPECT_EQ(show.paletteCount, 1);  // a leading blank is refused
    sheet->NameField()->SetValidatedText("Red");
    sheet->Add();
    ASSERT_EQ(show.paletteCount, 2);
    EXPECT_EQ(show.palettes[1].family, 2);
    // The list form's mark, set as the record is built; a palette from the picker carries 0x81
    // instead.
    EXPECT_EQ(show.palettes[1].colorOptions, 0x80);
    EXPECT_EQ(sheet->Palettes()->GetSelection(), 1);

    // Selected: cleared and applied, the intensity opened.
    sheet->SelectPalette(0);
    // Selecting from code raises no event, so the palette is loaded by the call after it.
    sheet->Palettes()->SetSelection(1);
    sheet->SelectPalette(1);
    EXPECT_EQ(sheet->CurrentPage(), 1080);
    EXPECT_TRUE(ui::IsControlChecked(sheet->Control(1080)));
    // Output 1 is the PAR's Dimmer. The palette holds no entry for it, so the 255 comes from
    // opening the intensity, while Red at output 2 takes the palette's 200.
    EXPECT_EQ(Out(1), 255);
    EXPECT_EQ(Out(2), 200);

    working.entryValue[0] = 90;
    sheet->Modify();
    EXPECT_EQ(show.palettes[1].entryValue[0], 90);
    EXPECT_EQ(sheet->Palettes()->GetSelection(), 1);
    EXPECT_EQ(Out(2), 90);

    sheet->Delete();
    EXPECT_EQ(show.paletteCount, 1);
    EXPECT_TRUE(sheet->NullPageShown());
    Close(sheet);
    // The level from before the preview, not the last previewed 90.
    EXPECT_EQ(Out(2), 77);
}

TEST_P(DevicePaletteSheets, TheFullTableRefusesTheNextAddWithItsErrorBox)
{
    const DevicePaletteRecord one{"x", 1, 0, 0, {}, {}, {}, {}};
    // Index 0 is taken by the blank record, so the appends fill 1 to MAX_DEVICE_PALETTES - 1 and
    // the table is full.
    for (int i = 1; i < MAX_DEVICE_PALETTES; ++i)
        ASSERT_EQ(AppendDevicePalette(show, one), i);
    auto sheet = Open();
    EXPECT_EQ(sheet->Palettes()->GetCount(), static_cast<unsigned>(MAX_DEVICE_PALETTES));
    sheet->ShowPage(1079);
    sheet->NameField()->SetValidatedText("More");
    sheet->Add();
    // The literal is split after \xE9 because a hex escape takes as many hex digits as follow, and
    // the "a" of "ation" is one. The byte stays Windows-1252, as ErrorBox passes its text on
    // unchanged.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"error:Erreur\nCr\xE9"
                                                 "ation de palette."}));
    EXPECT_EQ(show.paletteCount, MAX_DEVICE_PALETTES);
    Close(sheet);
}

TEST_P(DevicePaletteSheets, ExportAndImportGoThroughTheFileAndTheImportedPaletteIsShown)
{
    // Zeroed first, because the record is compared byte by byte after the import, unused entries
    // and the rest of the name included.
    DevicePaletteRecord gobo{};
    std::snprintf(gobo.paletteName, sizeof gobo.paletteName, "Gobo 3");
    gobo.family = 3;
    gobo.entryCount = 1;
    gobo.entryKind[0] = 23;
    gobo.entryValue[0] = 64;
    ASSERT_EQ(AppendDevicePalette(show, gobo), 1);
    auto sheet = Open();
    const std::string file = folder + "/g.dvp";
    // The list has no selection yet, so -1 reaches the export, which reports it and writes no
    // file.
    sheet->ExportSelected(file);  // nothing selected
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"error:Erreur.\nS\xE9lection de Palette."}));
    EXPECT_FALSE(fs::exists(file));
    sheet->Palettes()->SetSelection(1);
    sheet->ExportSelected(file);
    EXPECT_EQ(fs::file_size(file), 348u);
    // Removes the original, so the import below meets no palette of that name and runs without the
    // rename prompt.
    sheet->Delete();
    ASSERT_EQ(sheet->Palettes()->GetCount(), 1u);
    sheet->ImportFrom(file);
    ASSERT_EQ(show.paletteCount, 2);
    EXPECT_EQ(std::memcmp(&show.palettes[1], &gobo, sizeof gobo), 0);
    // Family 3 belongs to page 1087: the import has also loaded the palette into its page.
    EXPECT_EQ(sheet->CurrentPage(), 1087);
    EXPECT_EQ(sheet->Palettes()->GetSelection(), 1);
    Close(sheet);
}

TEST_P(DevicePaletteSheets, AnRgbPaletteIsBuiltByThePickerAndReselectedOnIt)
{
    auto sheet = Open();
    ASSERT_NE(sheet->RgbPage(), nullptr);
    sheet->ShowPage(1080);
    // Posted, so the form changes only when the message is handled. The loop pumps events for at
    // most five seconds, and the assertion after it reports a change that did not come.
    sheet->PostPaletteCommand(CONSOLE_CMD_PAL_COLOR_RGB, 0);
    const uint64_t deadline = platform::MonotonicMicros() + 5'000'000;
    while (!sheet->RgbForm() && platform::MonotonicMicros() < deadline)
        ui::PumpEvents(5);
    ASSERT_TRUE(sheet->RgbForm());
    EXPECT_TRUE(sheet->RgbPage()->IsShown());
    EXPECT_FALSE(sheet->ListPage(1080)->IsShown());
    sheet->NameField()->SetValidatedText("Sunset");
    // The current page is still 1080 and the picker is up, so the record is built by the picker
    // and the colour list's record is not used.
    sheet->Add();
    ASSERT_EQ(show.paletteCount, 2);
    const DevicePaletteRecord& sunset = show.palettes[1];
    EXPECT_STREQ(sunset.paletteName, "Sunset");
    EXPECT_EQ(sunset.family, 2);
    // Compares the low byte only: 0x81 tells a picker palette from the 0x80 of the list form,
    // whatever the higher bits hold.
    EXPECT_EQ(sunset.colorOptions & 0xFF, 0x81);
    EXPECT_EQ(sunset.entryCount, 4);

    sheet->ShowPage(1079);  // every page hidden: the colour form is the list again
    EXPECT_FALSE(sheet->RgbForm());
    sheet->Palettes()->SetSelection(1);
    sheet->SelectPalette(1);
    // The record alone decides the form: selecting it brings the picker back although the list
    // form was current just before.
    EXPECT_TRUE(sheet->RgbForm());
    EXPECT_EQ(sheet->CurrentPage(), 1080);
    EXPECT_TRUE(sheet->RgbPage()->IsShown());
    EXPECT_TRUE(ui::IsControlChecked(sheet->Control(1080)));
    Close(sheet);
}

// A palette as a damaged show may hold it: 200 entries, a kind past the table, a family no page has.
TEST_P(DevicePaletteSheets, APaletteFromAShowIsSelectedAndAppliedBounded)
{
    DevicePaletteRecord damaged{};
    std::snprintf(damaged.paletteName, sizeof damaged.paletteName, "Damaged");
    damaged.family = 2;
    damaged.colorOptions = 0x80;
    // Above the 64 entries the arrays hold, so reading must stop at 64.
    damaged.entryCount = 200;
    // Entry 1 has the kind that fits no parameter. Entry 0 becomes Red just below and the others
    // are Green, at output 3 on the PAR. Of the Green entries only the last has a value, 45, so
    // output 3 shows 45 only if reading gets as far as entry 63.
    for (int i = 0; i < 64; ++i)
        damaged.entryKind[i] = i == 1 ? 200 : 6;
    damaged.entryKind[0] = 4;
    damaged.entryValue[0] = 123;
    damaged.entryValue[63] = 45;
    DevicePaletteRecord stray = damaged;
    stray.family = 42;
    ASSERT_EQ(AppendDevicePalette(show, damaged), 1);
    ASSERT_EQ(AppendDevicePalette(show, stray), 2);
    auto sheet = Open();
    sheet->ChooseDevice(ComboLine(*sheet, "[1]Acme < PAR"));
    sheet->Palettes()->SetSelection(1);
    sheet->SelectPalette(1);
    EXPECT_EQ(sheet->CurrentPage(), 1080);
    EXPECT_EQ(Out(2), 123);
    EXPECT_EQ(Out(3), 45);  // the last of the 64 entries read
    sheet->Palettes()->SetSelection(2);
    sheet->SelectPalette(2);  // no page for the family: nothing changes
    EXPECT_EQ(sheet->CurrentPage(), 1080);
    Close(sheet);
    EXPECT_EQ(Out(2), 77);
}

// On screen: the sheet's ground between the page buttons and the palette list is the console
// dialogs' colour, at a point computed from the two controls' places.
TEST_P(DevicePaletteSheets, TheGroundBetweenTheButtonsAndTheListIsTheDialogColourOnScreen)
{
    // The expected colour comes from the dialogs' own colour function, so the test follows a
    // change of the look.
    ui::CtlColors colors;
    ASSERT_TRUE(DefaultDialogCtlColor(colors, ui::CTLCOLOR_DLG));
    auto sheet = Open();
    sheet->Show();
    const wxRect radio = sheet->Control(1079)->GetRect();
    const wxRect list = sheet->Palettes()->GetRect();
    // Makes sure there is room between the two controls; otherwise the midpoint would fall on one
    // of them.
    ASSERT_LT(radio.GetRight() + 2, list.GetLeft());
    // Halfway across the gap, at half the list's height: with the buttons ending at 100 and the
    // list starting at 120, x is 110. Control places are relative to the sheet and the picture is
    // of the screen, hence the conversion.
    const wxPoint ground =
        sheet->ClientToScreen(wxPoint((radio.GetRight() + list.GetLeft()) / 2, list.GetTop() + list.GetHeight() / 2));
    const std::string file = folder + "/shot.png";
    wxImage shot;
    const uint64_t deadline = platform::MonotonicMicros() + 10'000'000;
    // Painting takes an unknown time, so pictures are taken until the point has the colour or ten
    // seconds have passed. The last picture is kept for the checks below.
    while (platform::MonotonicMicros() < deadline) {
        ui::PumpEvents(20);
        if (!sheet->IsShownOnScreen())
            continue;
        shot = ui::testing::GrabScreen(file);
        if (shot.IsOk() && ground.x < shot.GetWidth() && ground.y < shot.GetHeight() &&
            shot_look::PixelAt(shot, ground.x, ground.y) == colors.back)
            break;
    }
    ASSERT_TRUE(shot.IsOk());
    ASSERT_LT(ground.x, shot.GetWidth());
    ASSERT_LT(ground.y, shot.GetHeight());
    // Compared as colour text, so a failure prints both colours in readable form.
    EXPECT_EQ(shot_look::PixelAt(shot, ground.x, ground.y).GetAsString(wxC2S_HTML_SYNTAX),
              colors.back.GetAsString(wxC2S_HTML_SYNTAX))
        << "at " << ground.x << "," << ground.y;
    Close(sheet);
}

// Real input: a click on a page button shows its page checked; a click on the list's first line
// shows the empty page, and the key down to a palette shows it on its page, previewed on the Live
// device.
TEST_P(DevicePaletteSheets, RealClicksAndKeysChooseThePageAndThePalette)
{
    DevicePaletteRecord gobo{};
    std::snprintf(gobo.paletteName, sizeof gobo.paletteName, "Gobo 3");
    gobo.family = 3;
    gobo.entryCount = 1;
    gobo.entryKind[0] = 23;
    gobo.entryValue[0] = 64;
    ASSERT_EQ(AppendDevicePalette(show, gobo), 1);
    auto sheet = Open();
    sheet->Show();
    sheet->ChooseDevice(ComboLine(*sheet, "[2]Acme < Spot"));
    // Pumps events until the condition holds or ten seconds pass, and returns the condition's
    // state at the end, so a caller can assert on it.
    const auto until = [&](const std::function<bool()>& done) {
        const uint64_t deadline = platform::MonotonicMicros() + 10'000'000;
        while (!done() && platform::MonotonicMicros() < deadline)
            ui::PumpEvents(10);
        return done();
    };
    ASSERT_TRUE(until([&] { return sheet->IsShownOnScreen(); }));
    wxUIActionSimulator pointer;
    // The events are pumped between moving and clicking, so the window knows the pointer is over
    // it before the button goes down.
    const auto clickAt = [&](wxWindow* window, const wxPoint& inside) {
        pointer.MouseMove(window->ClientToScreen(inside));
        ui::PumpEvents(20);
        pointer.MouseClick();
    };
    wxWindow* focus = sheet->Control(1081);
    const wxSize size = focus->GetClientSize();
    // A simulated click can get lost, so it is tried up to three times, each time waiting for the
    // page to change.
    for (int attempt = 0; attempt < 3 && sheet->CurrentPage() != 1081; ++attempt) {
        clickAt(focus, wxPoint(size.x / 2, size.y / 2));
        until([&] { return sheet->CurrentPage() == 1081; });
    }
    EXPECT_EQ(sheet->CurrentPage(), 1081);
    EXPECT_TRUE(sheet->ListPage(1081)->IsShown());

    // The first line clicked (record 0: the empty page), then the key down to the palette.
    wxListBox* list = sheet->Palettes();
    for (int attempt = 0; attempt < 3 && list->GetSelection() != 0; ++attempt) {
        // Four pixels from the top lies within the first line, whatever the size class.
        clickAt(list, wxPoint(list->GetClientSize().x / 2, 4));
        until([&] { return list->GetSelection() == 0; });
    }
    EXPECT_TRUE(sheet->NullPageShown());
    for (int attempt = 0; attempt < 3 && sheet->CurrentPage() != 1087; ++attempt) {
        pointer.Char(WXK_DOWN);
        until([&] { return sheet->CurrentPage() == 1087; });
    }
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(sheet->CurrentPage(), 1087);
    EXPECT_TRUE(ui::IsControlChecked(sheet->Control(1087)));
    // Output 13 is the Spot's Gobos1 Select, kind 23, which the palette sets to 64.
    EXPECT_EQ(Out(13), 64);   // the gobo
    EXPECT_EQ(Out(11), 255);  // the shutter opened
    Close(sheet);
}

// The import of a palette named like one of the table: "Rename Palette" asks, the same name typed
// asks again, a new one is appended, equal but the name, and shown on its page.
TEST_P(DevicePaletteSheets, AnImportedNameThatClashesIsAskedForAgainUntilItIsNew)
{
    DevicePaletteRecord gobo{};
    std::snprintf(gobo.paletteName, sizeof gobo.paletteName, "Gobo 3");
    gobo.family = 3;
    gobo.entryCount = 1;
    gobo.entryKind[0] = 23;
    gobo.entryValue[0] = 64;
    ASSERT_EQ(AppendDevicePalette(show, gobo), 1);
    const std::string file = folder + "/g.dvp";
    // Written with the same version text the services give the sheet. The palette stays in the
    // table, so importing the file must meet its own name.
    ASSERT_TRUE(WriteDevicePaletteFile(file, gobo, "4.3.5.1"));
    auto sheet = Open();
    sheet->Show();
    std::vector<std::string> asked;
    const std::vector<std::string> answers = {"Gobo 3", "Gobo 4"};
    // ImportFrom does not return while the prompt is open, so the answers have to come from a
    // timer that runs inside the prompt's own event loop.
    ui::CallbackTimer answer;
    answer.SetCallback([&] {
        CRenameObjectDialog* prompt = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* p = dynamic_cast<CRenameObjectDialog*>(window); p && p->IsShownOnScreen())
                prompt = p;
        // The number of answers given so far picks the next one; once both are used the timer
        // finds nothing more to type.
        if (prompt && asked.size() < answers.size() && prompt->Edit()) {
            const std::string text = answers[asked.size()];
            prompt->Raise();
            // Simulated keys go to the window that has the focus, so the prompt is given it first.
            // The command is cut off after ten seconds so that it cannot hold up the test.
            std::system(
                ("timeout 10 xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(prompt)) + " 2>/dev/null")
                    .c_str());
            prompt->Edit()->SetFocus();
            prompt->Edit()->SelectAll();
            wxUIActionSimulator().Text(text.c_str());
            // Waits up to 50 times 20 ms, one second, for the typed text to arrive. If it is
            // incomplete, nothing is recorded and the next tick selects the text and types it
            // again.
            for (int i = 0; i < 50 && prompt->Edit()->GetValue().utf8_string() != text; ++i)
                ui::PumpEvents(20);
            if (prompt->Edit()->GetValue().utf8_string() == text) {
                asked.push_back(prompt->GetTitle().utf8_string() + "|" + text);
                wxUIActionSimulator().Char(WXK_RETURN);
            }
        }
        // Armed again at the end of the callback, so the pumping above cannot start a second run
        // inside the first.
        answer.StartOnce(100);
    });
    answer.StartOnce(100);
    sheet->ImportFrom(file);
    answer.Stop();
    // Two prompts in this order show that the clashing name was refused and asked for again.
    EXPECT_EQ(asked, (std::vector<std::string>{"Rename Palette|Gobo 3", "Rename Palette|Gobo 4"}));
    ASSERT_EQ(show.paletteCount, 3);
    DevicePaletteRecord renamed = gobo;
    // The whole name is cleared before the new one goes in, as the comparison covers the bytes
    // behind its end too.
    std::memset(renamed.paletteName, 0, sizeof renamed.paletteName);
    std::strcpy(renamed.paletteName, "Gobo 4");
    EXPECT_EQ(std::memcmp(&show.palettes[2], &renamed, sizeof renamed), 0);
    EXPECT_EQ(sheet->Palettes()->GetSelection(), 2);
    EXPECT_EQ(sheet->CurrentPage(), 1087);
    Close(sheet);
}

// Runs the suite once for each pack case, with the case's name in the test name so that a failure
// shows its size class.
INSTANTIATE_TEST_SUITE_P(EveryClass, DevicePaletteSheets, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
