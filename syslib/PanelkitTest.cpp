/*
 * Loads the built library as a resource module and checks its exports from outside, by symbol
 * name, in a running user interface. The fixture gives each test a freshly loaded library set up
 * with a caption, no main window and size class 0. A box export blocks until its box closes, so a
 * test first queues a driver with DriveNextModal and then calls the export; the driver finds the
 * open dialog, lets the test inspect it and ends it by key or close box. Other tests count
 * windows, handles and drawing objects before and after to find leaks.
 */
#include "syslib/Panelkit.h"
#include "syslib/PanelkitIds.h"

#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/OwnerDraw.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include "platform/PumpedWait.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/dcmemory.h>
#include <wx/statbmp.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

namespace {

using ui::testing::GuiTest;

std::string LibraryPath()
{
    return ui::testing::LibraryDir() + "/libPanelkit.so";
}

// The library's exports, found by name as the console finds them.
struct Panelkit {
    // Pointers taken with Get are good only while this module stays loaded; after an unload and
    // reload they must be fetched again.
    ui::ResourceModule module;
    // The cast is unchecked, so Fn has to match the export's real signature. Tests take it from
    // the declaration with decltype where they can.
    template <class Fn> Fn Get(const char* name) { return reinterpret_cast<Fn>(module.Symbol(name)); }
};

// Returns the first modal dialog in the list of top-level windows, which is enough because the
// tests open one box at a time.
wxDialog* FindModalDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

enum class Action { Enter, Esc, CloseBox };

// Hands the key straight to the window's event handler, so the test needs neither keyboard focus
// nor a real key press. The event is processed before the function returns.
void PressKey(wxWindow* window, int key)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

// Acts on the next modal box once it runs; inspect sees it first.
void DriveNextModal(Action action, std::function<void(wxDialog*)> inspect = {}, int triesLeft = 400)
{
    // The lambda copies its arguments because it runs after this call has returned. If no modal
    // dialog is up yet it queues itself again with one try fewer; after the last try it stops
    // without reporting, and the box stays open.
    ui::RunOnUiThread([=]() {
        wxDialog* box = FindModalDialog();
        if (!box) {
            if (triesLeft > 0)
                DriveNextModal(action, inspect, triesLeft - 1);
            return;
        }
        // Inspection comes before the action, since the dialog may be gone once it has been
        // closed.
        if (inspect)
            inspect(box);
        switch (action) {
        case Action::Enter:
            PressKey(box, WXK_RETURN);
            break;
        case Action::Esc:
            PressKey(box, WXK_ESCAPE);
            break;
        case Action::CloseBox:
            box->Close();
            break;
        }
    });
}

class PanelkitTest : public GuiTest {
protected:
    // Leaves the library loaded and set up with class 0, whose resources the box tests need.
    // Passing no main window means boxes have no owner.
    void SetUp() override
    {
        GuiTest::SetUp();
        // A return inside the base SetUp leaves only that function, so a skip has to be checked
        // for here before the library is loaded.
        if (IsSkipped())
            return;
        ASSERT_TRUE(kit.module.Load(LibraryPath())) << kit.module.Error();
        init = kit.Get<decltype(&QZDC_InitQZDlgCtrl)>("QZDC_InitQZDlgCtrl");
        ASSERT_NE(init, nullptr);
        ASSERT_EQ(init("Brevantor", ui::kNoWindow, 0), 1);
    }
    void TearDown() override
    {
        // Some tests have unloaded the module themselves, so this may be a second unload. The
        // events pumped afterwards let windows waiting for deletion go before the next test counts
        // them.
        kit.module.Unload();
        ui::PumpEvents(20);
    }

    Panelkit kit;
    decltype(&QZDC_InitQZDlgCtrl) init = nullptr;
};

TEST_F(PanelkitTest, ReportsTheWidthOfItsBuild)
{
    // Eight bytes a pointer times 8 gives 64; a 32-bit build would report 32 and fail here.
    auto bits = kit.Get<decltype(&QZSYSCTRL_GetDllBits)>("QZSYSCTRL_GetDllBits");
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits(), 64);
}

TEST_F(PanelkitTest, EveryExportOfTheBoxesAndMaskLayerIsPresent)
{
    // EXPECT lets the loop go on after a missing name, and the trace names the row, so one run
    // lists the missing exports together.
    for (const PanelkitOrdinal& row : PanelkitOrdinals) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(kit.module.Symbol(row.name), nullptr);
    }
}

TEST_F(PanelkitTest, LoadingAndUnloadingReleasesEveryBrushAndLeavesNoWindow)
{
    // The fixture's copy goes first so that the counts are taken with no library loaded.
    kit.module.Unload();
    ui::PumpEvents(20);
    std::size_t objects = ui::LiveDrawingObjects();
    std::size_t windows = wxTopLevelWindows.GetCount();
    ui::ResourceModule again;
    ASSERT_TRUE(again.Load(LibraryPath()));
    // Attaching alone builds the theme's 6 + 5 + 7 + 1 = 19 brushes, so the count must rise even
    // though no size class has been loaded. Without this check the equality after the unload would
    // prove little.
    EXPECT_GT(ui::LiveDrawingObjects(), objects);
    again.Unload();
    EXPECT_EQ(ui::LiveDrawingObjects(), objects);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
}

// Class 4 is refused, class 2 is loaded, and 0xFFFF then changes the caption but must leave class
// 2 in place. The box shows both: its title is the new caption and its text control is taller than
// that of class 0.
TEST_F(PanelkitTest, SizeClassOutOfRangeIsRefusedAndFFFFKeepsTheClass)
{
    EXPECT_EQ(init("Brevantor", ui::kNoWindow, 4), 0);
    EXPECT_EQ(init("Brevantor", ui::kNoWindow, 2), 1);
    EXPECT_EQ(init("Other caption", ui::kNoWindow, 0xFFFF), 1);
    auto info = kit.Get<decltype(&QZDC_InfoBox)>("QZDC_InfoBox");
    int textHeight = 0;
    std::string title;
    // Capturing locals by reference works because info does not return until the box has closed,
    // and the driver has run by then.
    DriveNextModal(Action::Enter, [&](wxDialog* box) {
        textHeight = box->FindWindow(panelkit::IDC_BOX_TEXT)->GetSize().y;
        title = box->GetTitle().utf8_string();
    });
    EXPECT_EQ(info("Fin"), ui::IDOK);
    EXPECT_EQ(title, "Other caption");
    // Class 2 uses a 10-point font: its text control is taller than class 0's 8-point one.
    init("Brevantor", ui::kNoWindow, 0);
    int smallHeight = 0;
    DriveNextModal(Action::Enter,
                   [&](wxDialog* box) { smallHeight = box->FindWindow(panelkit::IDC_BOX_TEXT)->GetSize().y; });
    info("Fin");
    EXPECT_GT(textHeight, smallHeight);
}

// One box export, the way its box is ended and the exact value it must return; name becomes the
// suffix of the test's name.
struct BoxCase {
    const char* name;
    const char* exportName;
    Action action;
    int expected;
};

// googletest finds this overload through the type's namespace and prints the case in readable form
// when it fails.
void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.exportName << " returns " << c.expected << ")";
}

class BoxResults : public PanelkitTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxResults, BoxReturnsTheDesignedResult)
{
    // The seven box exports share one signature, so a single test can call any of them by the name
    // in its parameter.
    auto box = kit.Get<int (*)(const char*)>(GetParam().exportName);
    ASSERT_NE(box, nullptr);
    DriveNextModal(GetParam().action);
    EXPECT_EQ(box("Erreur.\nFichier introuvable."), GetParam().expected);
}

// One-button boxes pass the button on: 1 for Enter, 2 for Esc or the close box. Question boxes
// reduce it to 1 for yes and 0 for the other ways out.
INSTANTIATE_TEST_SUITE_P(AllBoxes, BoxResults,
                         ::testing::Values(BoxCase{"InfoEnter", "QZDC_InfoBox", Action::Enter, 1},
                                           BoxCase{"InfoEsc", "QZDC_InfoBox", Action::Esc, 2},
                                           BoxCase{"InfoClose", "QZDC_InfoBox", Action::CloseBox, 2},
                                           BoxCase{"WarnEnter", "QZDC_WarnBox", Action::Enter, 1},
                                           BoxCase{"WarnEsc", "QZDC_WarnBox", Action::Esc, 2},
                                           BoxCase{"ErrorEnter", "QZDC_ErrorBox", Action::Enter, 1},
                                           BoxCase{"ErrorClose", "QZDC_ErrorBox", Action::CloseBox, 2},
                                           BoxCase{"QuestEnter", "QZDC_QuestBox", Action::Enter, 1},
                                           BoxCase{"QuestEsc", "QZDC_QuestBox", Action::Esc, 0},
                                           BoxCase{"QuestInfoClose", "QZDC_QuestInfoBox", Action::CloseBox, 0},
                                           BoxCase{"QuestInfoEnter", "QZDC_QuestInfoBox", Action::Enter, 1},
                                           BoxCase{"QuestWarnEsc", "QZDC_QuestWarnBox", Action::Esc, 0},
                                           BoxCase{"QuestWarnEnter", "QZDC_QuestWarnBox", Action::Enter, 1},
                                           BoxCase{"QuestStopEnter", "QZDC_QuestStopBox", Action::Enter, 1},
                                           BoxCase{"QuestStopClose", "QZDC_QuestStopBox", Action::CloseBox, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both buttons exist in the dialog; for a single button Cancel is hidden and OK takes its place,
// so the two positions must be equal.
TEST_F(PanelkitTest, OneButtonBoxShowsOkWhereCancelStands)
{
    auto info = kit.Get<decltype(&QZDC_InfoBox)>("QZDC_InfoBox");
    wxPoint okAt, cancelAt;
    // Starts as true so that the test fails if the driver has not inspected a box.
    bool cancelShown = true;
    wxString okLabel;
    DriveNextModal(Action::Enter, [&](wxDialog* box) {
        okAt = box->FindWindow(ui::IDOK)->GetPosition();
        cancelAt = box->FindWindow(ui::IDCANCEL)->GetPosition();
        cancelShown = box->FindWindow(ui::IDCANCEL)->IsShown();
        okLabel = box->FindWindow(ui::IDOK)->GetLabel();
    });
    info("Show sauvegardé");
    EXPECT_EQ(okAt, cancelAt);
    EXPECT_FALSE(cancelShown);
    EXPECT_EQ(okLabel, "OK");
}

// The two buttons are looked up under the ids of OK and Cancel, which a question box keeps while
// it changes their labels.
TEST_F(PanelkitTest, QuestionBoxShowsYesAndNo)
{
    auto quest = kit.Get<decltype(&QZDC_QuestBox)>("QZDC_QuestBox");
    wxString yes, no;
    DriveNextModal(Action::Esc, [&](wxDialog* box) {
        yes = box->FindWindow(ui::IDOK)->GetLabel();
        no = box->FindWindow(ui::IDCANCEL)->GetLabel();
    });
    quest("Supprimer ?");
    EXPECT_EQ(yes, "Yes");
    EXPECT_EQ(no, "No");
}

TEST_F(PanelkitTest, BoxBeforeTheMainWindowHasNoOwner)
{
    auto info = kit.Get<decltype(&QZDC_InfoBox)>("QZDC_InfoBox");
    // A marker that is not null and is not dereferenced: the final check passes only if the driver
    // has run and stored a null parent.
    wxWindow* parent = reinterpret_cast<wxWindow*>(1);
    DriveNextModal(Action::Enter, [&](wxDialog* box) { parent = box->GetParent(); });
    info("Démarrage");
    EXPECT_EQ(parent, nullptr);
}

// With the variable set, a box writes its kind and text to stderr. The line break in the text must
// come out as a backslash and an n to keep the record on one line, and the byte E9 as the UTF-8
// pair C3 A9.
TEST_F(PanelkitTest, TestModeWritesOneLinePerBox)
{
    setenv("BREVANTOR_TEST_MODE", "1", 1);
    auto warn = kit.Get<decltype(&QZDC_WarnBox)>("QZDC_WarnBox");
    DriveNextModal(Action::Enter);
    ::testing::internal::CaptureStderr();
    // Windows-1252 in, as the console passes it: "Fonction indisponible pendant un transfert." with é.
    warn("\nFonction indisponible pendant un transfert. \xE9");
    std::string err = ::testing::internal::GetCapturedStderr();
    // The variable belongs to the whole process, so it is removed before the checks and later
    // tests do not run with it.
    unsetenv("BREVANTOR_TEST_MODE");
    EXPECT_NE(err.find("box:warn:\\nFonction indisponible pendant un transfert. \xC3\xA9\n"), std::string::npos) << err;
}

TEST_F(PanelkitTest, StartStopWarningReturnsAfterItsTimeWhileOtherTimersFire)
{
    auto startStop = kit.Get<decltype(&QZDC_StartStopWarnBox)>("QZDC_StartStopWarnBox");
    auto stop = kit.Get<decltype(&QZDC_StopWarnBox)>("QZDC_StopWarnBox");
    int ticks = 0;
    bool windowSeen = false;
    // Runs during the wait and looks for a visible window labelled with the caption given in
    // SetUp, which shows that the wait keeps handling events and that the warning is on screen
    // meanwhile.
    ui::CallbackTimer timer([&]() {
        ++ticks;
        for (wxWindow* w : wxTopLevelWindows)
            if (w->IsShown() && w->GetLabel() == "Brevantor")
                windowSeen = true;
    });
    timer.StartEvery(20);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_NE(startStop("Chargement du show ...", 400), 0);
    auto elapsed = std::chrono::steady_clock::now() - begin;
    timer.Stop();
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));
    // At one tick every 20 ms about 20 would fit into 400 ms; asking for 2 leaves room for a slow
    // machine.
    EXPECT_GE(ticks, 2);
    EXPECT_TRUE(windowSeen);
    // The export has closed its own window, so there is nothing left to stop.
    EXPECT_EQ(stop(), 0);
}

TEST_F(PanelkitTest, WarningWindowStaysOnEscAndStopsOnRequest)
{
    auto start = kit.Get<decltype(&QZDC_StartWarnBox)>("QZDC_StartWarnBox");
    auto stop = kit.Get<decltype(&QZDC_StopWarnBox)>("QZDC_StopWarnBox");
    EXPECT_EQ(stop(), 0);
    ASSERT_NE(start("Sauvegarde ..."), 0);
    wxTopLevelWindow* warning = nullptr;
    // The warning is not modal, so FindModalDialog would miss it; it is recognised as the visible
    // window that holds the box text control.
    for (wxWindow* w : wxTopLevelWindows)
        if (w->IsShown() && w->FindWindow(panelkit::IDC_BOX_TEXT))
            warning = static_cast<wxTopLevelWindow*>(w);
    ASSERT_NE(warning, nullptr);
    // Neither Esc nor a close request may end this window; only the stop export does. Events are
    // pumped so that a delayed close would show before the check.
    PressKey(warning, WXK_ESCAPE);
    warning->Close();
    ui::PumpEvents(20);
    EXPECT_TRUE(warning->IsShown());
    // The first stop finds the window and returns 1, the second finds none and returns 0.
    EXPECT_EQ(stop(), 1);
    EXPECT_EQ(stop(), 0);
}

// The ellipsis flags permit shortening but must not alter a text that already fits.
TEST_F(PanelkitTest, TextThatFitsIsLeftUnchanged)
{
    auto format = kit.Get<decltype(&QZDC_GetMsgBoxFormatString)>("QZDC_GetMsgBoxFormatString");
    EXPECT_STREQ(format("Show.bvw", FORMAT_PATH_ELLIPSIS | FORMAT_WORD_ELLIPSIS), "Show.bvw");
}

TEST_F(PanelkitTest, LongPathIsShortenedInTheMiddleAndKeepsItsFileName)
{
    auto format = kit.Get<decltype(&QZDC_GetMsgBoxFormatString)>("QZDC_GetMsgBoxFormatString");
    std::string path = "C:\\Users\\Regie\\Documents\\Brevantor\\Shows\\Saison 2026\\Theatre municipal\\"
                       "Repetitions generales\\Acte II\\Final.bvw";
    // Copying the result into a string keeps it independent of the buffer behind the returned
    // pointer.
    std::string result = format(path.c_str(), FORMAT_PATH_ELLIPSIS | FORMAT_WORD_ELLIPSIS);
    EXPECT_LT(result.size(), path.size());
    EXPECT_NE(result.find("..."), std::string::npos);
    // The last match must start exactly 10 characters before the end, the length of the file name
    // with its backslash, so the name is whole and nothing follows it.
    EXPECT_EQ(result.rfind("\\Final.bvw"), result.size() - std::string("\\Final.bvw").size()) << result;
    // A search from position 0 backwards can match only at the start, so this tests the prefix.
    EXPECT_EQ(result.rfind("C:\\Users", 0), 0u) << result;
}

// A request while a tip is open closes it and returns 0 without showing the new text; the request
// after that opens one again and returns 1.
TEST_F(PanelkitTest, TipRequestWhileATipShowsClosesItAndTheNextShowsAgain)
{
    auto tip = kit.Get<decltype(&QZDC_DisplayTipInfo)>("QZDC_DisplayTipInfo");
    auto destroy = kit.Get<decltype(&QZDC_DestroyTipInfo)>("QZDC_DestroyTipInfo");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(0, 0), wxSize(400, 300));
    frame->Show();
    ui::WindowHandle handle = ui::HandleOf(frame);
    EXPECT_EQ(tip("Canal 12", handle), 1);
    EXPECT_EQ(tip("Canal 13", handle), 0);
    ui::PumpEvents(10);
    EXPECT_EQ(tip("Canal 14", handle), 1);
    destroy();
    ui::PumpEvents(10);
    // The tip was destroyed above, so this 0 comes from the missing window and not from closing an
    // open tip.
    EXPECT_EQ(tip("Canal 15", ui::kNoWindow), 0);
    frame->Destroy();
}

// Without a layer destroy still returns 0, and without an owner no layer is made. A second create
// must close the first layer, with any alpha including 0.
TEST_F(PanelkitTest, SecondMaskLayerReplacesTheFirstAndMovesToTheClientOrigin)
{
    auto create = kit.Get<decltype(&QZDC_CreateMaskLayerWnd)>("QZDC_CreateMaskLayerWnd");
    auto move = kit.Get<decltype(&QZDC_MoveMaskLayerWnd)>("QZDC_MoveMaskLayerWnd");
    auto destroy = kit.Get<decltype(&QZDC_DestroyMaskLayerWnd)>("QZDC_DestroyMaskLayerWnd");
    EXPECT_EQ(destroy(), 0);
    EXPECT_EQ(create(ui::kNoWindow, 192), ui::kNoWindow);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 30), wxSize(500, 400));
    frame->Show();
    ui::PumpEvents(50);
    ui::WindowHandle owner = ui::HandleOf(frame);
    ui::WindowHandle first = create(owner, 192);
    ASSERT_NE(first, ui::kNoWindow);
    ui::WindowHandle second = create(owner, 0);
    ASSERT_NE(second, ui::kNoWindow);
    // Gives a delayed deletion time to finish before the old handle is tested.
    ui::PumpEvents(20);
    EXPECT_FALSE(ui::IsWindowAlive(first));
    wxWindow* mask = ui::WindowFromHandle(second);
    ASSERT_NE(mask, nullptr);
    wxPoint origin = frame->ClientToScreen(wxPoint(0, 0));
    // A new layer lies one pixel inside the client area on each side, so a client of 500 by 400
    // would give a layer of 498 by 398. Moving it then puts it on the client origin itself,
    // without the inset.
    EXPECT_EQ(mask->GetPosition(), origin + wxPoint(1, 1));
    EXPECT_EQ(mask->GetSize(), frame->GetClientSize() - wxSize(2, 2));
    move();
    EXPECT_EQ(mask->GetPosition(), origin);
    EXPECT_EQ(destroy(), 0);
    ui::PumpEvents(20);
    EXPECT_FALSE(ui::IsWindowAlive(second));
    frame->Destroy();
}

struct ColourCase {
    const char* name;
    const char* exportName;
    uint32_t colour;  // 0x00BBGGRR
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.exportName << ")";
}

class BoxColours : public PanelkitTest, public ::testing::WithParamInterface<ColourCase> {};

// Has the dialog paint itself into a bitmap and reads single pixels, so the result does not depend
// on what covers the box on screen. Text colour and picture size are read from the controls.
TEST_P(BoxColours, BoxFramesAndWritesInTheColourOfItsKind)
{
    auto box = kit.Get<int (*)(const char*)>(GetParam().exportName);
    wxColour frame, text, back;
    wxSize picture;
    DriveNextModal(Action::Esc, [&](wxDialog* dialog) {
        auto* templ = dynamic_cast<ui::TemplateDialog*>(dialog);
        // A failed ASSERT leaves only this lambda; the driver still closes the box afterwards, so
        // the test does not hang.
        ASSERT_NE(templ, nullptr);
        wxSize size = dialog->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner block ends the drawing context, which releases the bitmap before it is
            // converted.
            wxMemoryDC dc(bitmap);
            templ->RenderClient(dc);
        }
        wxImage image = bitmap.ConvertToImage();
        // Column 0 at half height lies on the frame; the pixel at 2,2 already lies inside it, on
        // the background.
        frame = wxColour(image.GetRed(0, size.y / 2), image.GetGreen(0, size.y / 2), image.GetBlue(0, size.y / 2));
        back = wxColour(image.GetRed(2, 2), image.GetGreen(2, 2), image.GetBlue(2, 2));
        text = dialog->FindWindow(panelkit::IDC_BOX_TEXT)->GetForegroundColour();
        picture = static_cast<wxStaticBitmap*>(dialog->FindWindow(panelkit::IDC_BOX_PICTURE))->GetBitmap().GetSize();
    });
    box("Couleur");
    EXPECT_EQ(ui::ToColorRef(frame), GetParam().colour);
    EXPECT_EQ(ui::ToColorRef(text), GetParam().colour);
    EXPECT_EQ(back, *wxBLACK);
    // Class 0 signs have side 48 + 6 * 0 = 48.
    EXPECT_EQ(picture, wxSize(48, 48));
}

// The colours are in 0x00BBGGRR order. A question with a severity takes the colour of that
// severity; only the plain question has its own.
INSTANTIATE_TEST_SUITE_P(Kinds, BoxColours,
                         ::testing::Values(ColourCase{"Info", "QZDC_InfoBox", 0xFF9080},
                                           ColourCase{"Warn", "QZDC_WarnBox", 0x00C0D0},
                                           ColourCase{"Error", "QZDC_ErrorBox", 0x0000E8},
                                           ColourCase{"Quest", "QZDC_QuestBox", 0x00A800},
                                           ColourCase{"QuestInfo", "QZDC_QuestInfoBox", 0xFF9080},
                                           ColourCase{"QuestWarn", "QZDC_QuestWarnBox", 0x00C0D0},
                                           ColourCase{"QuestStop", "QZDC_QuestStopBox", 0x0000E8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelkitTest, ClassIconExistsOnlyOnceAClassIsLoaded)
{
    auto icon = kit.Get<decltype(&QZDC_GetDlgClassIcon)>("QZDC_GetDlgClassIcon");
    EXPECT_NE(icon(), nullptr);
    // Reloading without init leaves the theme built but no size class loaded, so there is no icon.
    // The old pointers belong to the unloaded copy and are fetched anew.
    kit.module.Unload();
    ASSERT_TRUE(kit.module.Load(LibraryPath()));
    icon = kit.Get<decltype(&QZDC_GetDlgClassIcon)>("QZDC_GetDlgClassIcon");
    EXPECT_EQ(icon(), nullptr);
    auto info = kit.Get<decltype(&QZDC_InfoBox)>("QZDC_InfoBox");
    auto quest = kit.Get<decltype(&QZDC_QuestBox)>("QZDC_QuestBox");
    // Without a class no box can be made: one-button boxes say -1, questions say no.
    EXPECT_EQ(info("Sans classe"), -1);
    EXPECT_EQ(quest("Sans classe"), 0);
}

// In the corner there is no room right of or below the pointer, so the tip must end at the pointer
// instead. With the pointer at 390,290 and a tip of 60 by 20 it would stand at 330,270.
TEST_F(PanelkitTest, TipNearTheBottomRightOpensLeftOfAndAboveThePointer)
{
    auto tip = kit.Get<decltype(&QZDC_DisplayTipInfo)>("QZDC_DisplayTipInfo");
    auto destroy = kit.Get<decltype(&QZDC_DestroyTipInfo)>("QZDC_DestroyTipInfo");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(0, 0), wxSize(400, 300));
    frame->Show();
    ui::PumpEvents(20);
    wxSize client = frame->GetClientSize();
    // The pointer is moved until the display reports it in the corner (the window tests take turns
    // on the display, so nothing else moves it).
    wxUIActionSimulator pointer;
    wxPoint at;
    bool inCorner = false;
    for (int attempt = 0; attempt < 10 && !inCorner; ++attempt) {
        pointer.MouseMove(frame->ClientToScreen(wxPoint(client.x - 3, client.y - 3)));
        ui::PumpEvents(20);
        at = frame->ScreenToClient(wxGetMousePosition());
        // Within six pixels of both edges counts as in the corner, since the display may not put
        // the pointer exactly where it was sent.
        inCorner = at.x >= client.x - 6 && at.y >= client.y - 6 && at.x < client.x && at.y < client.y;
    }
    if (!inCorner) {
        // FAIL returns from the test, so the frame has to be destroyed before it.
        frame->Destroy();
        FAIL() << "the pointer stands at " << at.x << "," << at.y << ", not in the frame's corner";
    }
    ASSERT_EQ(tip("Canal 512", ui::HandleOf(frame)), 1);
    wxWindow* shown = nullptr;
    // The tip is a child of the frame, so its position is in client coordinates, as the pointer
    // position above is.
    for (wxWindow* child : frame->GetChildren())
        if (child->FindWindow(panelkit::IDC_TIP_TEXT))
            shown = child;
    ASSERT_NE(shown, nullptr);
    wxSize size = shown->GetSize();
    EXPECT_EQ(shown->GetPosition(), wxPoint(at.x - size.x, at.y - size.y));
    destroy();
    frame->Destroy();
}

// Knows only id 5, so a text for 0x10005 proves that the upper bits were removed before the call.
extern "C" __attribute__((visibility("default"))) const char* RESMOD_FindText(unsigned id)
{
    return id == 5 ? "Aide rapide" : nullptr;
}

TEST_F(PanelkitTest, TextResourceIsFoundByItsLowSixteenBits)
{
    auto load = kit.Get<decltype(&QZDC_LoadTextResource)>("QZDC_LoadTextResource");
    // The null module makes the library search the process for RESMOD_FindText.
    EXPECT_STREQ(load(nullptr, 0x10005), "Aide rapide");
    EXPECT_EQ(load(nullptr, 6), nullptr);
}

// Opens and closes a thousand boxes, ending them in turn by Enter and Esc to cover both ways out.
// The three counts must return exactly to their start, so even a single object left behind fails
// the test.
TEST_F(PanelkitTest, ThousandBoxesLeakNoWindowAndNoDrawingObject)
{
    auto info = kit.Get<decltype(&QZDC_InfoBox)>("QZDC_InfoBox");
    ui::PumpEvents(20);
    std::size_t windows = wxTopLevelWindows.GetCount();
    std::size_t objects = ui::LiveDrawingObjects();
    std::size_t handles = ui::LiveHandleCount();
    for (int i = 0; i < 1000; ++i) {
        DriveNextModal(i % 2 ? Action::Esc : Action::Enter);
        ASSERT_EQ(info("Cycle"), i % 2 ? 2 : 1) << "cycle " << i;
    }
    // Closed dialogs may be deleted later from the event loop, so the counts are compared after it
    // has run.
    ui::PumpEvents(50);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
    EXPECT_EQ(ui::LiveDrawingObjects(), objects);
    EXPECT_EQ(ui::LiveHandleCount(), handles);
}

}  // namespace
