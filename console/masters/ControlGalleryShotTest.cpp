// The shared controls as an operator sees them, in every size class: the gallery dialog is shot from
// the X server and each control is checked at pixels computed from its template rectangle.
#include "console/masters/testsupport/ControlGallery.h"
#include "console/masters/testsupport/ScreenShot.h"
#include "console/screen/ColorBrushTable.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gallery;

// Indexed by the test parameter, so the order has to follow the size class numbers: parameter 1
// turns Name("gallery") into "galleryML".
const char* const kClassNames[] = {"LO", "ML", "MH", "HI"};

// The parameter is the size class. SetUp makes the paint objects and the font, each test calls
// Open itself, and TearDown destroys the dialog that is still there.
class GalleryShots : public ui::testing::GuiTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base class returns only from the base's SetUp, so it has to be asked for
        // here.
        if (IsSkipped())
            return;
        if (!CanShoot())
            GTEST_SKIP() << "ImageMagick's import or a 24-bit display is missing";
        ASSERT_EQ(CreateColorBrushes(), 1);
        ASSERT_EQ(CreateGridPaintObjects(), 1);
        SetListFontForClass(GetParam());
    }
    void TearDown() override
    {
        // Still set when a test ended early on a failed ASSERT; a test that destroys the dialog
        // itself clears the pointer first, so it is not destroyed twice.
        if (dialog)
            dialog->Destroy();
        ui::PumpEvents(20);
    }

    void Open()
    {
        dialog = new ControlGallery(GalleryKind::Showcase, GetParam());
        ASSERT_TRUE(dialog->Make());
        // Other window programs share the display one after another; keep to the bottom-left.
        const wxSize screen = wxGetDisplaySize();
        // With a screen 1080 high and a dialog 400 high, the top lands at 650, leaving 30 pixels
        // free below.
        dialog->Move(10, screen.y - dialog->GetSize().y - 30);
        dialog->Show();
        Settle(200);
    }
    void Settle(int ms)
    {
        // Shots come from the X server, so a window lying over the dialog would be in them;
        // raising comes before each wait.
        dialog->Raise();
        ui::PumpEvents(ms);
    }
    std::string Name(const char* what) const { return std::string(what) + kClassNames[GetParam()]; }

    ControlGallery* dialog = nullptr;
};

// Works on a copy; used to bring a control's own coordinates into the dialog's and to shift a text
// box for comparison.
wxRect Moved(wxRect r, int dx, int dy)
{
    r.Offset(dx, dy);
    return r;
}

// Collects the pixels that are not what they should be, as readable lines.
struct PixelFaults {
    // Only a reference: the image has to outlive this object.
    const wxImage& shot;
    // Empty means that no check failed; the retry loops of the tests run until it is.
    std::string text;
    // Compares text exactly, with no tolerance, so the expected colour must be six upper-case
    // digits as Hex writes them.
    void Expect(const std::string& what, int x, int y, const std::string& hex)
    {
        const std::string seen = Hex(shot, x, y);
        if (seen != hex)
            text += what + " at (" + std::to_string(x) + "," + std::to_string(y) + "): " + seen + ", not " + hex + "\n";
    }
    void Check(const std::string& what, bool ok)
    {
        if (!ok)
            text += what + "\n";
    }
};

// Columns (or rows) of one colour along a line: how many separate runs there are.
int RunsOf(const wxImage& shot, wxPoint from, wxPoint step, int count, const std::string& hex)
{
    // Counts the changes from off to on, so a run's thickness does not matter: off, on, on, off,
    // on gives 2. A run that begins at the first pixel counts too.
    int runs = 0;
    bool inRun = false;
    for (int i = 0; i < count; ++i, from += step) {
        const bool on = Hex(shot, from.x, from.y) == hex;
        if (on && !inRun)
            ++runs;
        inRun = on;
    }
    return runs;
}

// Pixel (0,0) of the shot is the dialog's client origin, so template rectangles serve as shot
// coordinates unchanged. Faults are gathered rather than stopping at the first, and an empty
// result means a full match.
std::string FaultsOfShot(ControlGallery& g, const wxImage& shot)
{
    PixelFaults f{shot, ""};
    auto rect = [&](int id) { return g.TemplateRect(id); };
    auto midY = [](const wxRect& r) { return r.y + r.height / 2; };
    auto midX = [](const wxRect& r) { return r.x + r.width / 2; };

    // Owner-drawn buttons: fill by state, raised edges, readable text.
    const struct {
        int id;
        const char* fill;
    } buttons[] = {{IDC_BUTTON_NORMAL, "000050"},
                   {IDC_BUTTON_FOCUSED, "000070"},
                   {IDC_BUTTON_HOVER, "000070"},
                   {IDC_BUTTON_RED, "500000"}};
    for (const auto& b : buttons) {
        const wxRect r = rect(b.id);
        const std::string name = "button " + std::to_string(b.id);
        // The edges are probed at x + 1, y + 1, GetRight() and GetBottom(), so two pixels in is
        // already fill. For x 10 and width 50 the probes are 11 for the left edge, 12 for the fill
        // and 59 for the right edge.
        f.Expect(name + " fill", r.x + 2, r.y + 2, b.fill);
        f.Expect(name + " left edge", r.x + 1, midY(r), "A0A0A0");
        f.Expect(name + " top edge", midX(r), r.y + 1, "A0A0A0");
        f.Expect(name + " right edge", r.GetRight(), midY(r), "606060");
        f.Expect(name + " bottom edge", midX(r), r.GetBottom(), "606060");
        // Shrinking by 2 keeps the edges from counting as ink, and the ground is read from the
        // shot itself, so the contrast is that of the colours really drawn.
        const Ink ink = InkOn(shot, wxRect(r).Deflate(2), ColourAt(shot, r.x + 2, r.y + 2));
        f.Check(name + " text contrast " + std::to_string(ink.contrast) + " below 4.5:1", ink.contrast >= 4.5);
    }
    {
        const wxRect r = rect(IDC_BUTTON_DISABLED);
        f.Expect("disabled fill", r.x + 2, r.y + 2, "606060");
        // Left, right and bottom share one grey: a disabled button does not look raised.
        f.Expect("disabled left edge", r.x + 1, midY(r), "909090");
        f.Expect("disabled right edge", r.GetRight(), midY(r), "909090");
        f.Expect("disabled bottom edge", midX(r), r.GetBottom(), "909090");
        const Ink ink = InkOn(shot, wxRect(r).Deflate(2), ColourAt(shot, r.x + 2, r.y + 2));
        f.Check("disabled text is " + ink.strongest.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() + ", not 909090",
                ink.strongest == wxColour(0x90, 0x90, 0x90));
    }
    {
        // The frame one pixel outside, in the highlight colour; the column between stays the dialog's.
        const wxRect r = rect(IDC_BUTTON_FRAMED);
        // GetRight() is the last column inside the control. For x 100 and width 40 it is 139, so
        // the frame is expected at 99 and 141 and the gap at 140.
        f.Expect("frame left", r.x - 1, midY(r), "D0D0D0");
        f.Expect("frame right", r.GetRight() + 2, midY(r), "D0D0D0");
        f.Expect("frame top", midX(r), r.y - 1, "D0D0D0");
        f.Expect("frame bottom", midX(r), r.GetBottom() + 2, "D0D0D0");
        f.Expect("gap inside the frame", r.GetRight() + 1, midY(r), "000000");
    }
    // Checks: fill, frame and the crossing of the diagonals.
    const struct {
        int id;
        const char* fill;
        const char* frame;
        const char* centre;
    } checks[] = {{IDC_CHECK_OFF, "000050", "A0A0A0", "000050"},
                  {IDC_CHECK_ON, "000050", "A0A0A0", "C0C0C0"},
                  {IDC_CHECK_DISABLED, "606060", "909090", "909090"}};
    for (const auto& c : checks) {
        const wxRect r = rect(c.id);
        const std::string name = "check " + std::to_string(c.id);
        f.Expect(name + " fill", r.x + 3, r.y + 3, c.fill);
        f.Expect(name + " frame", r.x + 1, midY(r), c.frame);
        f.Expect(name + " frame bottom", midX(r), r.GetBottom(), c.frame);
        // An unchecked box must show its plain fill where the diagonals would cross; the disabled
        // one carries a mark in the grey of its frame.
        f.Expect(name + " mark centre", midX(r), midY(r), c.centre);
    }
    f.Expect("brush button", rect(IDC_FRAMED_BUTTON).x + 3, rect(IDC_FRAMED_BUTTON).y + 3, "000080");
    const char* lamps[] = {"000000", "808080", "FFFF00", "00FF00", "FF0000"};
    // The lamps' ids run on from IDC_LAMP_FIRST in the order of the array; the masters below are
    // numbered the same way.
    for (int i = 0; i < 5; ++i)
        f.Expect("lamp " + std::to_string(i), rect(IDC_LAMP_FIRST + i).x + 3, rect(IDC_LAMP_FIRST + i).y + 3, lamps[i]);
    const char* masters[] = {"606060", "FFFF00", "FF0000", "00FF00", "FFC0FF"};
    for (int i = 0; i < 5; ++i) {
        const wxRect r = rect(IDC_MASTER_FIRST + i);
        f.Expect("master " + std::to_string(i), r.x + 2, r.y + 2, masters[i]);
        // Captions count from 1, so master 0 must read "1".
        f.Check("master caption",
                g.Control<CMasterXButton>(IDC_MASTER_FIRST + i)->GetLabel() == wxString::Format("%d", i + 1));
    }
    {
        const wxRect r = rect(IDC_FRAME_COLOR);
        // This frame is probed on the very first column of the rectangle, not one pixel in as for
        // the buttons.
        f.Expect("colour frame", r.x, midY(r), "C00000");
        f.Expect("colour frame inside", r.x + 2, midY(r), "000000");
    }
    // Faders at minimum, middle and maximum: the thumb where its position says, a tick per position.
    for (int i = 0; i < 6; ++i) {
        // The first three ids are horizontal faders and the last three vertical, each group in the
        // order minimum, middle, maximum. For i = 4, i >= 3 makes it vertical and i % 3 = 1 the
        // middle one.
        const int id = IDC_FADER_FIRST + i;
        auto* fader = g.Control<CFxSlider>(id);
        const wxRect r = rect(id);
        const bool vertical = i >= 3;
        // GetThumbRect is relative to the fader, so it is moved by the fader's corner to be looked
        // up in the shot.
        const wxRect thumb = Moved(fader->GetThumbRect(), r.x, r.y);
        const std::string name = "fader " + std::to_string(id);
        f.Expect(name + " thumb", midX(thumb), midY(thumb), "C0C0C0");
        const int along = vertical ? midY(thumb) - r.y : midX(thumb) - r.x;
        const int length = vertical ? r.height : r.width;
        const int at = i % 3;
        // For a fader 200 long, the thumb's centre must lie below 50 at the minimum, above 150 at
        // the maximum, and from 98 to 102 in the middle.
        f.Check(name + " thumb at " + std::to_string(along) + " of " + std::to_string(length),
                at == 0   ? along < length / 4
                : at == 2 ? along > length * 3 / 4
                          : std::abs(along - length / 2) <= 2);
        // The offset across the fader at which the ticks are drawn; the scan then follows that
        // line over the whole length.
        const int tickLine = fader->TickSpan().first;
        const int runs = vertical ? RunsOf(shot, wxPoint(r.x + tickLine, r.y), wxPoint(0, 1), r.height, "909090")
                                  : RunsOf(shot, wxPoint(r.x, r.y + tickLine), wxPoint(1, 0), r.width, "909090");
        f.Check(name + " shows " + std::to_string(runs) + " ticks, not 11", runs == 11);
    }
    // Report rows: the selected row light on grey, the others grey on dark.
    {
        auto* report = g.Control<CXReportList>(IDC_REPORT);
        const wxRect r = rect(IDC_REPORT);
        int selectedRows = 0, plainRows = 0;
        Ink selectedInk, plainInk;
        // Black lets any brighter grey replace it, and if no row of that kind is found it fails
        // the brightness ranges below.
        selectedInk.strongest = plainInk.strongest = *wxBLACK;
        for (int y = r.y + 1; y < r.GetBottom(); ++y) {
            std::map<std::string, int> counts;
            for (int x = r.x + 1; x < r.GetRight(); ++x)
                ++counts[Hex(shot, x, y)];
            // The commonest colour on a pixel line is taken as its background, since text covers
            // less of it than the ground does. Lines with neither row colour, such as separators,
            // are passed over.
            const std::string face = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                         return a.second < b.second;
                                     })->first;
            Ink* best = face == "808080" ? &selectedInk : face == "303030" ? &plainInk : nullptr;
            if (!best)
                continue;
            // These count pixel lines, not report rows: with a character height of 14, at least 7
            // selected and 14 plain lines are wanted.
            ++(face == "808080" ? selectedRows : plainRows);
            // The brightest ink of the row: small fonts may leave no pixel of full coverage, so the
            // text is the brightest grey, at most its colour.
            for (int x = r.x + 1; x < r.GetRight(); ++x) {
                const wxColour c = ColourAt(shot, x, y);
                // Only neutral greys qualify, so a coloured pixel cannot be mistaken for the text.
                if (c.Red() == c.Green() && c.Green() == c.Blue() && c.Red() > best->strongest.Red())
                    best->strongest = c;
            }
        }
        f.Check("no selected row band", selectedRows >= report->GetCharHeight() / 2);
        f.Check("no plain rows", plainRows >= report->GetCharHeight());
        f.Check("selected row text is " + selectedInk.strongest.GetAsString(wxC2S_HTML_SYNTAX).utf8_string(),
                selectedInk.strongest.Red() >= 0xE0 && selectedInk.strongest.Red() <= 0xF0);
        f.Check("row text is " + plainInk.strongest.GetAsString(wxC2S_HTML_SYNTAX).utf8_string(),
                plainInk.strongest.Red() >= 0x90 && plainInk.strongest.Red() <= 0xA0);
        // The shot allows a range of brightness, so the exact colours are asked of the control:
        // row 1 is the selected one, row 0 a plain one.
        f.Check("the selected row's text colour", report->GetItemTextColour(1) == wxColour(0xF0, 0xF0, 0xF0));
        f.Check("a row's text colour", report->GetItemTextColour(0) == wxColour(0xA0, 0xA0, 0xA0));
    }
    // Every control stands at its template rectangle and nothing of it lies outside: one pixel out
    // from each side's middle is the dialog's ground, unless another control (or a frame) is there.
    const auto& controls = g.Gallery().Controls();
    for (const ui::ControlTemplate& ct : controls) {
        const wxRect r = rect(ct.id);
        wxWindow* control = g.Control(ct.id);
        if (!control) {
            f.Check("control " + std::to_string(ct.id) + " missing", false);
            // The checks below use the control's pointer, so a missing control is noted and left.
            continue;
        }
        f.Check("control " + std::to_string(ct.id) + " not at its template rectangle", control->GetRect() == r);
        // Each pair is met from both sides, so one overlap is reported twice.
        for (const ui::ControlTemplate& other : controls)
            if (other.id != ct.id && rect(other.id).Intersects(r))
                f.Check("controls " + std::to_string(ct.id) + " and " + std::to_string(other.id) + " overlap", false);
        const wxPoint outside[] = {
            {r.x - 1, midY(r)}, {r.GetRight() + 1, midY(r)}, {midX(r), r.y - 1}, {midX(r), r.GetBottom() + 1}};
        for (const wxPoint& p : outside) {
            // Grown by two pixels, the rectangle takes in the lit frame, which would otherwise be
            // read as something drawn outside a control.
            const wxRect framed = wxRect(rect(IDC_BUTTON_FRAMED)).Inflate(2);
            if (framed.Contains(p))
                continue;
            f.Expect("beside control " + std::to_string(ct.id), p.x, p.y, "000000");
        }
    }
    return f.text;
}

TEST_P(GalleryShots, EveryControlShowsItsStateAtItsComputedPixels)
{
    // Started before Open, so that warnings written while the controls are created are caught as
    // well.
    StderrCapture warnings;
    Open();
    auto* focused = dialog->Control<CXOwnerDrawButton>(IDC_BUTTON_FOCUSED);
    auto* hover = dialog->Control<CXOwnerDrawButton>(IDC_BUTTON_HOVER);
    wxUIActionSimulator sim;
    // Not empty, so the loop runs at least once. A failed attempt leaves its reason here, and the
    // last one is what the test reports.
    std::string faults = "no shot";
    // The display is shared: look again until the shot is whole (the dialog's frame at its corner,
    // the pointer over the hover button), at most ten times.
    for (int attempt = 0; attempt < 10 && !faults.empty(); ++attempt) {
        dialog->Raise();
        // Focus and pointer are set again on each attempt, because another program may have taken
        // either since the last one.
        focused->SetFocus();
        const wxRect r = hover->GetScreenRect();
        sim.MouseMove(r.x + 3, r.y + r.height - 3);
        Settle(150);
        if (!hover->MouseOver() || !focused->HasFocus()) {
            faults = "the pointer or the focus went elsewhere";
            continue;
        }
        const wxImage shot = Shoot(dialog, Name("gallery"));
        // A shot that cannot be taken ends the test at once instead of using up the attempts.
        ASSERT_TRUE(shot.IsOk());
        if (shot.GetSize() != dialog->GetClientSize() || Hex(shot, 0, 0) != "C00000") {
            faults = "the dialog is not whole on the shot";
            continue;
        }
        faults = FaultsOfShot(*dialog, shot);
    }
    EXPECT_EQ(faults, "");
    // Nothing of the toolkit's own sliders, spin buttons or check boxes stands in the dialog.
    for (wxWindow* child : dialog->GetChildren()) {
        EXPECT_EQ(dynamic_cast<wxSlider*>(child), nullptr);
        EXPECT_EQ(dynamic_cast<wxCheckBox*>(child), nullptr);
        EXPECT_EQ(dynamic_cast<wxSpinButton*>(child), nullptr);
    }
    // Destroyed before the capture is finished, so that warnings from the teardown count too; the
    // pointer is cleared so that TearDown leaves it alone.
    dialog->Destroy();
    dialog = nullptr;
    ui::PumpEvents(50);
    const std::string written = warnings.Finish();
    EXPECT_EQ(written.find("Gtk-WARNING"), std::string::npos) << written;
    EXPECT_EQ(written.find("Gtk-CRITICAL"), std::string::npos) << written;
}

TEST_P(GalleryShots, APressedButtonSinksAndMovesItsTextOnePixelDownRight)
{
    Open();
    auto* button = dialog->Control<CXOwnerDrawButton>(IDC_BUTTON_PRESSED);
    const wxRect r = dialog->TemplateRect(IDC_BUTTON_PRESSED);
    const wxRect face = wxRect(r).Deflate(2);
    wxUIActionSimulator sim;
    std::string faults = "not pressed";
    for (int attempt = 0; attempt < 8 && !faults.empty(); ++attempt) {
        const wxRect screen = button->GetScreenRect();
        sim.MouseMove(screen.x + 3, screen.y + 3);
        Settle(120);
        // The hovered shot has to come before the press: it is the reference for where the text
        // stood.
        const wxImage over = Shoot(dialog, Name("hovered"));
        sim.MouseDown();
        Settle(120);
        // Read while the mouse button is still down; after MouseUp the state would no longer show
        // the press.
        const bool pressed = (button->State() & ui::BUTTON_PRESSED) != 0;
        const wxImage held = Shoot(dialog, Name("pressed"));
        // Released before the result is judged, so that no retry starts with the mouse button
        // held.
        sim.MouseUp();
        Settle(80);
        // The hover fill in the first shot shows that the pointer reached the button, and the
        // state shows that the press did; without both the pixels prove nothing.
        if (!pressed || !over.IsOk() || !held.IsOk() || Hex(over, r.x + 2, r.y + 2) != "000070") {
            faults = "the press went elsewhere";
            continue;
        }
        PixelFaults f{held, ""};
        f.Expect("pressed fill", r.x + 2, r.y + 2, "000060");
        // The raised button's edge colours change places: the dark one is now on the left and the
        // light one on the right.
        f.Expect("sunk left edge", r.x + 1, r.y + r.height / 2, "606060");
        f.Expect("sunk right edge", r.GetRight(), r.y + r.height / 2, "A0A0A0");
        // Pressing also darkens the fill, so each shot's ink is measured against its own ground;
        // with a shared one the whole face would count as ink.
        const Ink before = InkOn(over, face, wxColour(0, 0, 0x70));
        const Ink after = InkOn(held, face, wxColour(0, 0, 0x60));
        // A text box at (12,8) must be found at (13,9) with its size unchanged. The test for an
        // empty box keeps a button without text from passing.
        f.Check("the text did not move one pixel down-right",
                after.box == Moved(before.box, 1, 1) && !before.box.IsEmpty());
        f.Check("the pressed text is " + after.strongest.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() + ", not F0F0F0",
                after.strongest == wxColour(0xF0, 0xF0, 0xF0));
        faults = f.text;
    }
    EXPECT_EQ(faults, "");
    // The commands of all attempts are searched, so one click that arrived is enough.
    bool clicked = false;
    for (auto [id, code] : dialog->commands)
        clicked = clicked || (id == IDC_BUTTON_PRESSED && code == ui::BN_CLICKED);
    EXPECT_TRUE(clicked);
}

TEST_P(GalleryShots, ARefusedListFlashesItsFrameRed)
{
    Open();
    auto* list = dialog->Control<CListBoxExtend>(IDC_LIST);
    const wxRect r = dialog->TemplateRect(IDC_LIST);
    std::string red, plain;
    // The shot is taken from a timer inside the flash's own wait, while the frame is lit.
    ui::CallbackTimer during([&] { red = Hex(Shoot(dialog, Name("flash")), r.x + 1, r.y + r.height / 2); });
    // If the timer did not fire during the flash, red would stay empty or hold the plain colour,
    // and the check below would fail.
    during.StartOnce(40);
    list->FlashInvalidList();
    Settle(50);
    // The same pixel as during the flash, so the two colours show the frame lighting up and going
    // back.
    plain = Hex(Shoot(dialog, Name("afterflash")), r.x + 1, r.y + r.height / 2);
    EXPECT_EQ(red, "C00000");
    EXPECT_EQ(plain, "000040");
    EXPECT_FALSE(list->Flashing());
}

// The values are the indexes of kClassNames, which also names the instances; a further class needs
// an entry in both.
INSTANTIATE_TEST_SUITE_P(EveryClass, GalleryShots, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return std::string(kClassNames[info.param]); });

}  // namespace
