// The tools' shared dialogs under Xvfb, driven from the keyboard: the configurators' boxes and the
// tools' message dialog in each kind's colours, answered with Enter or Escape; the four-field
// address entry stepping through its fields as the operator types, inside a framed configurator
// dialog whose Return still reaches the dialog's default button.
#include "toolshared/dialogs/ConfiguratorDialog.h"
#include "toolshared/dialogs/IPAddr4Ctrl.h"
#include "toolshared/dialogs/ToolDialogResources.h"
#include "toolshared/dialogs/ToolMessageDialog.h"
#include "toolshared/dialogs/ZorqMessageBox.h"

#include "console/screen/ColorBrushTable.h"
#include "platform/PumpedWait.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace tooldialogs;

// Null while no modal dialog is up, which WhenModal takes as the sign to try again.
wxDialog* FindModalDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

wxColour PixelAt(const wxImage& image, wxPoint p)
{
    // A point off the shot gives an invalid colour, which equals none of the expected ones, so a
    // dialog partly off the screen fails the check instead of reading outside the image.
    if (p.x < 0 || p.y < 0 || p.x >= image.GetWidth() || p.y >= image.GetHeight())
        return wxColour();
    return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
}

bool RectHolds(const wxImage& image, const wxRect& rect, const wxColour& colour)
{
    // GetBottom and GetRight name the last pixel inside the rectangle, hence the inclusive
    // comparisons.
    for (int y = rect.y; y <= rect.GetBottom(); ++y)
        for (int x = rect.x; x <= rect.GetRight(); ++x)
            if (PixelAt(image, {x, y}) == colour)
                return true;
    return false;
}

// True when some pixel of the rectangle is the colour or the colour darkened to no less than 70 %:
// small text is drawn antialiased, so its exact colour may never appear.
bool RectHoldsShade(const wxImage& image, const wxRect& rect, const wxColour& colour)
{
    // The brightest channel serves as the measure of darkening. It is a divisor below, so the
    // colour asked for must not be black.
    const int peak = std::max({colour.Red(), colour.Green(), colour.Blue()});
    for (int y = rect.y; y <= rect.GetBottom(); ++y)
        for (int x = rect.x; x <= rect.GetRight(); ++x) {
            const wxColour p = PixelAt(image, {x, y});
            // For RGB(232, 0, 0) a pixel (180, 4, 4) gives 180 / 232, about 0.78; the scaled
            // colour is then (180, 0, 0) and each channel lies within 10, so it counts.
            const double a = double(std::max({p.Red(), p.Green(), p.Blue()})) / peak;
            // The small margin above 1 lets rounding pass but keeps out brighter pixels, such as
            // white beside a grey text.
            if (a < 0.7 || a > 1.01)
                continue;
            if (std::abs(p.Red() - a * colour.Red()) <= 10 && std::abs(p.Green() - a * colour.Green()) <= 10 &&
                std::abs(p.Blue() - a * colour.Blue()) <= 10)
                return true;
        }
    return false;
}

// The process id and the counter keep names apart, also between this program and the copies of
// itself that the screen size test starts.
std::string ShotFile()
{
    static int n = 0;
    return "/tmp/bv-tooldialogs-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".png";
}

// Runs look on the UI thread once a modal dialog is up (inside the modal loop the caller starts).
void WhenModal(std::function<void(wxDialog*)> look, int triesLeft = 400)
{
    // Each try is a new request to the UI thread rather than a loop, so the caller can go on to
    // open its dialog between tries. When the tries run out the look is dropped, and the caller's
    // results keep their starting values. Looks capture locals by reference, so the modal call
    // must return before those go out of scope.
    ui::RunOnUiThread([look = std::move(look), triesLeft]() mutable {
        if (wxDialog* d = FindModalDialog()) {
            look(d);
            return;
        }
        if (triesLeft > 0)
            WhenModal(std::move(look), triesLeft - 1);
    });
}

// Grabs the screen until check passes on a shot (the toolkit paints late), at most tries times.
bool CheckShot(wxDialog* dialog, const std::function<bool(const wxImage&)>& check, int tries = 40)
{
    // Checks write their findings on each round, so what remains afterwards describes the last
    // shot. That is why callers can ignore the result and test the single findings, which tell
    // more than one false. A shot that cannot be taken ends the rounds at once.
    for (int i = 0; i < tries; ++i) {
        dialog->Raise();
        ui::PumpEvents(30);
        const wxImage shot = ui::testing::GrabScreen(ShotFile());
        if (!shot.IsOk())
            return false;
        if (check(shot))
            return true;
    }
    return false;
}

// Events go on being handled during the wait, which a plain sleep inside the modal loop would
// prevent. Callers mostly read the state again afterwards, so a time-out shows up as a wrong value
// in a later expectation.
bool WaitFor(const std::function<bool()>& done)
{
    return platform::WaitPumping(5000, done, 10);
}

void Press(wxDialog* dialog, int key)
{
    // The simulated key goes to whichever window has the focus, not to a window named in the call,
    // so the dialog is brought to the front first.
    dialog->Raise();
    wxUIActionSimulator input;
    input.Char(key);
}

// Sets up what the dialog tests share: a way to take screen shots and the colour table from which
// controls are coloured. Without the screen shot program the tests are skipped, but a screen of
// the wrong size is a failure, because the rerun was started for just that size.
class ToolDialogsTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be looked for
        // here before going on.
        if (IsSkipped())
            return;
        if (!ui::testing::ProgramOnPath("import"))
            GTEST_SKIP() << "ImageMagick's import is not installed";
        // Run again on a screen of another size (below): that screen, or the run proves nothing.
        if (const char* screen = std::getenv("TOOL_DIALOGS_SCREEN")) {
            const wxSize size = wxGetDisplaySize();
            ASSERT_EQ(std::to_string(size.x) + "x" + std::to_string(size.y), screen);
        }
        // Repeated for each test, and TearDown does not undo it, so the call must answer 1 again
        // when the table already exists in this process.
        ASSERT_EQ(CreateColorBrushes(), 1);
    }
    void TearDown() override { ui::PumpEvents(10); }
};

// Frame and text have separate colours because they differ slightly within a kind: the error box
// has 0xE0 red in its frame and 0xE8 in its text.
struct BoxCase {
    const char* name;
    int kind;
    int key;
    int result;
    wxColour frame;
    wxColour text;
};

TEST_F(ToolDialogsTest, ZorqBoxesShowTheirKindsColoursAndAnswerTheKey)
{
    const BoxCase cases[] = {
        {"information", ZORQ_INFO, WXK_RETURN, ui::IDOK, wxColour(0xA0, 0xA0, 0xA0), wxColour(0xC0, 0xC0, 0xC0)},
        {"error", ZORQ_ERROR, WXK_RETURN, ui::IDOK, wxColour(0xE0, 0, 0), wxColour(0xE8, 0, 0)},
        {"warning question kept", ZORQ_QUESTION_WARNING, WXK_ESCAPE, ui::IDCANCEL, wxColour(0xC8, 0xB8, 0),
         wxColour(0xD0, 0xC0, 0)},
        {"warning question confirmed", ZORQ_QUESTION_WARNING, WXK_RETURN, ui::IDOK, wxColour(0xC8, 0xB8, 0),
         wxColour(0xD0, 0xC0, 0)},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled in while the box is up and judged after it has closed, so a failed expectation
        // cannot leave a box waiting for an answer.
        struct Seen {
            wxString caption, text;
            bool frame = false, textColour = false, black = false, cancelShown = false;
        } seen;
        WhenModal([&](wxDialog* box) {
            seen.caption = box->GetTitle();
            if (wxWindow* t = box->FindWindow(IDC_ZORQ_TEXT))
                seen.text = t->GetLabel();
            seen.cancelShown = box->FindWindow(ui::IDCANCEL) != nullptr;
            // The screen position is that of the whole window; adding the client origin steps past
            // any title bar and border to the first client pixel, from which the frame is
            // measured.
            const wxPoint origin = box->GetScreenPosition() + box->GetClientAreaOrigin();
            const wxSize client = box->GetClientSize();
            wxWindow* text = box->FindWindow(IDC_ZORQ_TEXT);
            CheckShot(box, [&](const wxImage& shot) {
                seen.frame = PixelAt(shot, origin) == c.frame && PixelAt(shot, origin + wxPoint(1, 1)) == c.frame &&
                             PixelAt(shot, origin + wxPoint(client.x - 1, client.y - 1)) == c.frame;
                // A two-pixel frame covers columns 0 and 1, so column 3 at half height is already
                // the ground inside it.
                seen.black = PixelAt(shot, origin + wxPoint(3, client.y / 2)) == *wxBLACK;
                seen.textColour =
                    text && RectHoldsShade(shot, wxRect(text->GetScreenPosition(), text->GetSize()), c.text);
                return seen.frame && seen.black && seen.textColour;
            });
            // Comes after the shots, since the key ends the box and there would be nothing left to
            // look at.
            Press(box, c.key);
            // If the key has no effect the box is closed from here. The call below then returns
            // and the test goes on to its expectations instead of hanging.
            if (!WaitFor([&] { return !box->IsModal() || static_cast<ui::TemplateDialog*>(box)->HasEnded(); }))
                box->Close();
        });
        EXPECT_EQ(ShowZorqMessage(nullptr, "\nErreur de Paramètres", c.kind), c.result);
        EXPECT_EQ(seen.caption, "Art-Net Configurator");
        EXPECT_EQ(seen.text, wxString::FromUTF8("\nErreur de Paramètres"));
        // Rests on the order of the kind constants: the question comes after the error kind, and
        // only it is expected to offer Cancel.
        EXPECT_EQ(seen.cancelShown, c.kind > ZORQ_ERROR);
        EXPECT_TRUE(seen.frame) << "two-pixel frame in the kind's frame colour";
        EXPECT_TRUE(seen.black) << "black ground";
        EXPECT_TRUE(seen.textColour) << "text in the kind's colour";
    }
}

// The boxes and the message dialog on every screen size a console meets: the two tests above, run
// again by this program on a display of its own of that size, the colours read at the same
// computed pixels.
TEST(ToolDialogsScreensTest, BoxesAndMessagesShowTheirColoursOnEveryScreenSize)
{
    const char* source = std::getenv("BREVANTOR_SOURCE");
    if (!source || !ui::testing::ProgramOnPath("Xvfb") || !ui::testing::ProgramOnPath("import"))
        GTEST_SKIP() << "the source folder, Xvfb and import are needed";
    // The link is resolved here because inside the shell command /proc/self would name another
    // process than this one.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const char* size : {"1280x800", "1440x900", "1280x1024", "1920x1080"}) {
        SCOPED_TRACE(size);
        const std::string log = ShotFile() + ".log";
        // The display gets a colour depth appended, while TOOL_DIALOGS_SCREEN stays as plain width
        // and height, the form SetUp builds for its comparison. The filter spells out two test
        // names, so renaming either test means changing it here as well. The timeout keeps a stuck
        // run from blocking this one.
        const std::string command = "OWN_DISPLAY_SCREEN=" + std::string(size) + "x24 TOOL_DIALOGS_SCREEN=" + size +
                                    " timeout 300 '" + source + "/scripts/own-display' '" + self +
                                    "' --gtest_filter='ToolDialogsTest.ZorqBoxesShowTheirKindsColoursAndAnswerTheKey:"
                                    "ToolDialogsTest.TheToolMessageDialogShowsEachKindsColourOnBlack' >'" +
                                    log + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(log);
        // Read whole before the log is deleted, so the output of the inner run can be printed with
        // a failure.
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(log.c_str());
        EXPECT_EQ(status, 0) << output;
        // The exit status is also 0 when tests are skipped or the filter matches nothing, so the
        // count of two passed tests is what proves that both ran.
        EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
    }
}

TEST_F(ToolDialogsTest, ABoxOfAnUnknownKindCancelsItself)
{
    // No look is queued here: the call must return by itself, as nothing would answer a box that
    // opened.
    EXPECT_EQ(ShowZorqMessage(nullptr, "x", 7), ui::IDCANCEL);
    EXPECT_EQ(ShowZorqMessage(nullptr, "x", 0), ui::IDCANCEL);
}

// One colour serves for two checks, the text and the picture, because both are expected to share
// it.
struct MessageCase {
    const char* name;
    int kind;
    wxColour text;
};

TEST_F(ToolDialogsTest, TheToolMessageDialogShowsEachKindsColourOnBlack)
{
    const MessageCase cases[] = {
        {"information", TOOLMSG_INFO, wxColour(192, 192, 192)},
        {"warning", TOOLMSG_WARNING, wxColour(208, 192, 0)},
        {"error", TOOLMSG_ERROR, wxColour(232, 0, 0)},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolMessageRequest request;
        request.text = "\nErreur Système.";
        request.caption = "Kitbench";
        request.kind = c.kind;
        struct Seen {
            wxString caption;
            bool textColour = false, black = false, picture = false;
        } seen;
        WhenModal([&](wxDialog* box) {
            seen.caption = box->GetTitle();
            wxWindow* text = box->FindWindow(IDC_TOOLMSG_TEXT);
            wxWindow* picture = box->FindWindow(IDC_TOOLMSG_PICTURE);
            const wxPoint origin = box->GetScreenPosition() + box->GetClientAreaOrigin();
            CheckShot(box, [&](const wxImage& shot) {
                seen.textColour =
                    text && RectHoldsShade(shot, wxRect(text->GetScreenPosition(), text->GetSize()), c.text);
                seen.black = PixelAt(shot, origin + wxPoint(2, 2)) == *wxBLACK;
                // The sign is drawn in solid shapes, so the exact colour is sought here, while the
                // text needs the looser shade test. For the warning, the table entry 0x00C0D0 is
                // the same RGB(208, 192, 0) as the case.
                seen.picture =
                    picture && RectHolds(shot, wxRect(picture->GetScreenPosition(), picture->GetSize()), c.text);
                return seen.textColour && seen.black && seen.picture;
            });
            Press(box, WXK_RETURN);
        });
        EXPECT_EQ(RunToolMessageDialog(nullptr, request), ui::IDOK);
        EXPECT_EQ(seen.caption, "Kitbench");
        EXPECT_TRUE(seen.textColour);
        EXPECT_TRUE(seen.black);
        EXPECT_TRUE(seen.picture) << "the kind's picture in the kind's colour";
    }
}

TEST_F(ToolDialogsTest, EscapeEndsTheToolMessageDialogWithTwo)
{
    ToolMessageRequest request{"Texte", "Kitbench", TOOLMSG_INFO};
    WhenModal([](wxDialog* box) {
        // Gives the new dialog time to appear and take the focus before the key is sent.
        ui::PumpEvents(50);
        Press(box, WXK_ESCAPE);
    });
    EXPECT_EQ(RunToolMessageDialog(nullptr, request), ui::IDCANCEL);
}

// The two-button forms: Enter takes the first button, Escape the second (No for Yes and No, so that
// a question is never answered Yes by leaving it).
TEST_F(ToolDialogsTest, TheTwoButtonFormsAnswerEnterWithTheFirstAndEscapeWithTheSecond)
{
    // The second button's id is kept apart from the result, because the Enter rows also check that
    // the second button is there although they expect the first one's answer.
    const struct {
        const char* name;
        int buttons;
        int key;
        int result;
        int secondId;
    } cases[] = {
        {"OK and Cancel, Enter", TOOLMSG_OK_CANCEL, WXK_RETURN, ui::IDOK, ui::IDCANCEL},
        {"OK and Cancel, Escape", TOOLMSG_OK_CANCEL, WXK_ESCAPE, ui::IDCANCEL, ui::IDCANCEL},
        {"Yes and No, Enter", TOOLMSG_YES_NO, WXK_RETURN, ui::IDYES, ui::IDNO},
        {"Yes and No, Escape", TOOLMSG_YES_NO, WXK_ESCAPE, ui::IDNO, ui::IDNO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolMessageRequest request{"Voulez-vous recommencer le test ?", "USB-DMX Device Tools", TOOLMSG_WARNING,
                                   c.buttons};
        bool secondShown = false;
        WhenModal([&](wxDialog* box) {
            ui::PumpEvents(50);
            wxWindow* second = box->FindWindow(c.secondId);
            // Being found is not enough: a button can exist in a dialog and still be hidden.
            secondShown = second && second->IsShown();
            Press(box, c.key);
        });
        EXPECT_EQ(RunToolMessageDialog(nullptr, request), c.result);
        EXPECT_TRUE(secondShown);
    }
}

// A text of many long lines gets an area that holds it whole, and the buttons stay right of it
// inside the dialog.
TEST_F(ToolDialogsTest, ALongTextGrowsTheDialog)
{
    ToolMessageRequest request{"1 device found\nType : USB Serial Converter\nManufacturer : FTDI\n"
                               "Date(s) / Version(s) :\n    ftdi_sio    /    6.1.0-18-amd64\n"
                               "L'interface USB-DMX a été correctement installée.\n\nDevice :\nFT232R USB UART\n"
                               "L'interface USB-DMX a été correctement détectée.",
                               "USB-DMX Device Tools", TOOLMSG_INFO, TOOLMSG_OK};
    wxSize needed, area, client;
    wxRect button;
    WhenModal([&](wxDialog* box) {
        ui::PumpEvents(50);
        wxWindow* text = box->FindWindow(IDC_TOOLMSG_TEXT);
        if (text) {
            // Measured with the control's own font while the window still exists; another font
            // would give an extent that says nothing about this area.
            wxClientDC dc(text);
            dc.SetFont(text->GetFont());
            dc.GetMultiLineTextExtent(text->GetLabel(), &needed.x, &needed.y);
            area = text->GetSize();
        }
        if (wxWindow* ok = box->FindWindow(ui::IDOK))
            button = wxRect(ok->GetPosition(), ok->GetSize());
        client = box->GetClientSize();
        Press(box, WXK_RETURN);
    });
    EXPECT_EQ(RunToolMessageDialog(nullptr, request), ui::IDOK);
    EXPECT_GE(area.x, needed.x);
    EXPECT_GE(area.y, needed.y);
    // Guards the two comparisons above: if the text control were not found, both sizes would stay
    // 0 and 0 >= 0 would pass.
    EXPECT_GT(needed.y, 0);
    EXPECT_LE(button.GetRight(), client.x);
    EXPECT_LE(button.GetBottom(), client.y);
}

// A framed configurator dialog holding one address entry over its placeholder.
constexpr int IDD_ENTRY_OWNER = 900;
constexpr int IDC_ENTRY_PLACE = 1007;
// The placeholder only lends its position and stays hidden; the default button is what Return in
// an address field has to reach.
const ui::ControlTemplate kOwnerControls[] = {
    {ui::ControlKind::Placeholder, IDC_ENTRY_PLACE, 10, 10, 102, 12, ui::STYLE_HIDDEN, nullptr, 0},
    {ui::ControlKind::DefPushButton, ui::IDOK, 130, 30, 50, 14, ui::STYLE_VISIBLE, "OK / Apply", 0},
};
const ui::DialogTemplate kOwnerTemplate = {IDD_ENTRY_OWNER,
                                           "Entry owner",
                                           "MS Shell Dlg",
                                           8,
                                           190,
                                           50,
                                           ui::STYLE_POPUP | ui::STYLE_CAPTION | ui::STYLE_SYSMENU | ui::STYLE_CENTER,
                                           nullptr,
                                           kOwnerControls,
                                           uint16_t(std::size(kOwnerControls))};

// Builds the entry during its own initialisation, as a configurator does. The starting value -1 of
// created tells an initialisation that did not get that far from a creation that failed with 0.
class EntryOwner : public CConfiguratorDialog {
public:
    CIPAddr4Ctrl* entry = nullptr;
    int created = -1;

protected:
    bool OnInitDialog() override
    {
        if (!CConfiguratorDialog::OnInitDialog())
            return false;
        entry = new CIPAddr4Ctrl();
        // Runs after the base initialisation has succeeded. Once created, the entry is a child
        // window of this dialog and is destroyed with it, so nothing here deletes it.
        created = entry->CreateOverPlaceholder(this, IDC_ENTRY_PLACE, *Resources().FindTemplate(IDD_IPADDR4_WIDE));
        return created == 1;
    }
};

TEST_F(ToolDialogsTest, TheAddressEntryStepsThroughItsFieldsAndReturnReachesTheOwner)
{
    EntryOwner owner;
    ASSERT_TRUE(owner.CreateFromTemplate(nullptr, kOwnerTemplate));
    struct Seen {
        int afterTyping = -1, afterLeft = -1, afterLeftAgain = -1, afterRight = -1, afterHome = -1, afterEnd = -1;
        bool emptyAtStart = false, overflowIsZero = false, frameGreen = false, insideNotGreen = false;
        std::array<uint8_t, 4> typed{};
        bool placed = false;
    } seen;
    // Queued before RunModal below, which starts the loop in which these steps run. Each key is
    // followed by a wait for its effect, because simulated input arrives later and the next key
    // depends on the field then current.
    WhenModal([&](wxDialog* dialog) {
        CIPAddr4Ctrl* entry = owner.entry;
        wxWindow* place = dialog->FindWindow(IDC_ENTRY_PLACE);
        seen.placed = place && entry->GetPosition() == place->GetPosition() && !place->IsShown();
        seen.emptyAtStart = entry->IsEmpty();
        wxUIActionSimulator input;
        dialog->Raise();
        entry->FocusFirstField();
        ui::PumpEvents(50);
        // The third digit fills the field, and the change notification moves the focus to field 1.
        input.Text("192");
        WaitFor([&] { return entry->CurrentField() == 1; });
        seen.afterTyping = entry->CurrentField();
        input.Char(WXK_LEFT);
        WaitFor([&] { return entry->CurrentField() == 0; });
        seen.afterLeft = entry->CurrentField();
        input.Char(WXK_LEFT);
        WaitFor([&] { return entry->CurrentField() == 3; });
        seen.afterLeftAgain = entry->CurrentField();
        input.Char(WXK_RIGHT);
        WaitFor([&] { return entry->CurrentField() == 0; });
        seen.afterRight = entry->CurrentField();
        input.Char(WXK_END);
        WaitFor([&] { return entry->CurrentField() == 3; });
        seen.afterEnd = entry->CurrentField();
        input.Text("300");
        // Waits for the text, not the current field: filling the last field moves the focus round
        // to the first. The 192 is still in field 0, so four zeros can come only from the 300.
        WaitFor([&] { return entry->Field(3)->GetValue() == "300"; });
        seen.overflowIsZero = entry->Value() == std::array<uint8_t, 4>{};
        input.Char(WXK_HOME);
        WaitFor([&] { return entry->CurrentField() == 0; });
        seen.afterHome = entry->CurrentField();
        // Fields 1 and 2 by hand ("x" is refused), field 3 emptied: it reads as 0.
        input.Char(WXK_RIGHT);
        WaitFor([&] { return entry->CurrentField() == 1; });
        // The 8 fills field 1 and moves on, and the x must be refused. Were it taken into field 2,
        // the 1 typed next would make that text no number and the whole value zeros.
        input.Text("168x");
        WaitFor([&] { return entry->CurrentField() == 2; });
        input.Text("1");
        input.Char(WXK_END);
        WaitFor([&] { return entry->CurrentField() == 3; });
        // Arriving by End selects the text, so one Backspace can clear it; three also clear 300
        // when the caret merely stands at its end.
        for (int i = 0; i < 3; ++i)
            input.Char(WXK_BACK);
        WaitFor([&] { return entry->Field(3)->GetValue().empty(); });
        seen.typed = entry->Value();
        const wxPoint origin = dialog->GetScreenPosition() + dialog->GetClientAreaOrigin();
        const wxColour green(0, 160, 0);
        CheckShot(dialog, [&](const wxImage& shot) {
            // Set to true anew for each shot, since the loop only ANDs into it and an early shot
            // without the frame would otherwise spoil the later ones.
            seen.frameGreen = true;
            for (int i = 0; i < 4; ++i)
                seen.frameGreen = seen.frameGreen && PixelAt(shot, origin + wxPoint(i, 20)) == green &&
                                  PixelAt(shot, origin + wxPoint(60, i)) == green;
            // Offsets 0 to 3 must be green and offset 4 must not, which fixes the thickness at
            // exactly four pixels.
            seen.insideNotGreen = PixelAt(shot, origin + wxPoint(4, 20)) != green;
            return seen.frameGreen && seen.insideNotGreen;
        });
        input.Char(WXK_RETURN);
        if (!WaitFor([&] { return owner.HasEnded(); }))
            dialog->Close();
    });
    EXPECT_EQ(owner.RunModal(), ui::IDOK) << "Return in a field runs the owner's default button";
    EXPECT_EQ(owner.created, 1);
    EXPECT_TRUE(seen.placed) << "the entry sits at the hidden placeholder's corner";
    EXPECT_TRUE(seen.emptyAtStart);
    EXPECT_EQ(seen.afterTyping, 1) << "three digits move to the next field";
    EXPECT_EQ(seen.afterLeft, 0);
    EXPECT_EQ(seen.afterLeftAgain, 3) << "Left in the first field goes to the last";
    EXPECT_EQ(seen.afterRight, 0) << "Right in the last field goes to the first";
    EXPECT_EQ(seen.afterEnd, 3);
    EXPECT_EQ(seen.afterHome, 0);
    EXPECT_TRUE(seen.overflowIsZero) << "300 makes the whole value 0.0.0.0";
    // 192 was typed at the start, 168 and 1 later, and the emptied last field counts as 0.
    EXPECT_EQ(seen.typed, (std::array<uint8_t, 4>{192, 168, 1, 0}));
    EXPECT_TRUE(seen.frameGreen) << "four pixels of RGB(0,160,0)";
    EXPECT_TRUE(seen.insideNotGreen);
}

TEST_F(ToolDialogsTest, AnEntryWithoutItsPlaceholderIsNotCreated)
{
    // A null owner makes the call return before a window is created. No parent has taken the
    // object over, so the test deletes it itself.
    CIPAddr4Ctrl* entry = new CIPAddr4Ctrl();
    EXPECT_EQ(entry->CreateOverPlaceholder(nullptr, IDC_ENTRY_PLACE, *Resources().FindTemplate(IDD_IPADDR4_WIDE)), 0);
    delete entry;
}

}  // namespace
