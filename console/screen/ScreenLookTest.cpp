/*
 * Tests the console's colour tables, dialog colouring and frames, cell layouts, extended edit
 * fields and placeholder views. Tests of plain data run without a window, while those on a GuiTest
 * fixture put real controls into a frame or dialog. The brush table, grid paint table and cell
 * layouts are shared by the whole program, so a test creates or resets what it reads from them.
 * Hexadecimal colours are colour references with red in the low byte and blue in the high one:
 * 0x400000 is a dark blue.
 */
#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QZNXView.h"

#include "platform/PumpedWait.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

namespace {

using ui::testing::GuiTest;

wxColour PixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Live drawing objects are compared as differences, since other code may hold some too. The brush
// table must be empty at the start: a set left in it would make the first difference 0 instead of
// 42.
TEST(ColorBrushTableTest, CreatingTwiceLeavesOneSetOfBrushes)
{
    std::size_t before = ui::LiveDrawingObjects();
    ASSERT_EQ(CreateColorBrushes(), 1);
    std::size_t once = ui::LiveDrawingObjects();
    EXPECT_EQ(once - before, 42u);
    ASSERT_EQ(CreateColorBrushes(), 1);
    EXPECT_EQ(ui::LiveDrawingObjects(), once);
    TheColorBrushTable().Release();
    EXPECT_EQ(ui::LiveDrawingObjects(), before);
    // A second Release finds nothing left to free, so the count must stay where it is and not drop
    // below the start.
    TheColorBrushTable().Release();
    EXPECT_EQ(ui::LiveDrawingObjects(), before);
}

TEST(ColorBrushTableTest, SchemesHoldTheirDesignedColours)
{
    ASSERT_EQ(CreateColorBrushes(), 1);
    const ColorBrushTable& t = TheColorBrushTable();
    struct Row {
        int scheme, entry;
        uint32_t back, text;
    } rows[] = {{0, SCHEME_BUTTON, 0x808080, 0xA0A0A0}, {0, SCHEME_EDIT, 0x400000, 0xA0A0A0},
                {0, SCHEME_DIALOG, 0x000000, 0xA0A0A0}, {1, SCHEME_LISTBOX, 0x480000, 0xA8A8A8},
                {2, SCHEME_STATIC, 0x202020, 0xB8B8B8}, {3, SCHEME_BUTTON, 0xB0B0B0, 0xC0C0C0},
                {4, SCHEME_EDIT, 0x700000, 0xC0C0C0},   {4, SCHEME_SCROLLBAR, 0x404040, 0xC0C0C0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "scheme " << r.scheme << " entry " << r.entry);
        EXPECT_EQ(t.At(r.scheme, r.entry).back, r.back);
        EXPECT_EQ(t.At(r.scheme, r.entry).text, r.text);
        EXPECT_TRUE(t.At(r.scheme, r.entry).brush);
        // The flat index runs through the seven entries of a scheme before the next one begins, so
        // entry e of scheme 4 sits at 28 + e.
        EXPECT_EQ(t.Entry(r.scheme * 7 + r.entry).back, r.back);
    }
    EXPECT_EQ(t.Prompt(SCHEME_EDIT).back, 0x500000u);
    EXPECT_EQ(t.Prompt(SCHEME_STATIC).text, 0x00C0D0u);
}

TEST(ColorBrushTableTest, GridPaintTableMakesEveryBrushAndPen)
{
    // As with the brushes, the count is right only if the grid paint table is empty when the test
    // starts.
    std::size_t before = ui::LiveDrawingObjects();
    ASSERT_EQ(CreateGridPaintObjects(), 1);
    EXPECT_EQ(ui::LiveDrawingObjects() - before, 30u);  // disabled + 3 x 7 fills + 8 pens
    EXPECT_EQ(TheGridPaintTable().fill[SHADE_HIGHLIGHTED][3], 0x700000u);
    EXPECT_EQ(TheGridPaintTable().frameHighlighted, 0xD0D0D0u);
    TheGridPaintTable().Release();
    EXPECT_EQ(ui::LiveDrawingObjects(), before);
}

TEST(DialogLookTest, DefaultColourAnswerTakesTheEntryOfEachControlKind)
{
    // The console's own table repeats colours between kinds, so the test gives scheme 0 a table
    // in which every entry has a background (the brush the control is painted with) and a text
    // colour of its own: an answer taken from the wrong entry then shows.
    ASSERT_EQ(CreateColorBrushes(), 1);
    ColorBrushTable& table = TheColorBrushTable();
    for (int entry = 0; entry < ColorBrushTable::kEntriesPerScheme; ++entry) {
        ColorBrush& e = table.At(0, entry);
        // Entry 2, for example, gets the background 0x30000A and the text 0x0030B0. The brush is
        // replaced together with the colour, because the answer is checked against both.
        e.back = 0x100000u * static_cast<uint32_t>(entry + 1) + 0x0A;
        e.text = 0x001000u * static_cast<uint32_t>(entry + 1) + 0xB0;
        ASSERT_TRUE(e.brush.Reset(wxBrush(ui::FromColorRef(e.back))));
    }
    struct Row {
        int kind;
        int entry;
    } rows[] = {{ui::CTLCOLOR_MSGBOX, SCHEME_MSGBOX},   {ui::CTLCOLOR_EDIT, SCHEME_EDIT},
                {ui::CTLCOLOR_LISTBOX, SCHEME_LISTBOX}, {ui::CTLCOLOR_BTN, SCHEME_BUTTON},
                {ui::CTLCOLOR_DLG, SCHEME_DIALOG},      {ui::CTLCOLOR_SCROLLBAR, SCHEME_SCROLLBAR},
                {ui::CTLCOLOR_STATIC, SCHEME_STATIC}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "kind " << r.kind);
        ui::CtlColors colors;
        ASSERT_TRUE(DefaultDialogCtlColor(colors, r.kind));
        // The colour is worked out again from the entry number, so the check does not rest on the
        // table alone.
        const uint32_t expectedBack = 0x100000u * static_cast<uint32_t>(r.entry + 1) + 0x0A;
        EXPECT_EQ(ui::ToColorRef(colors.back), expectedBack) << "the brush";
        EXPECT_EQ(ui::ToColorRef(colors.back), ui::ToColorRef(table.At(0, r.entry).brush->GetColour()));
        EXPECT_EQ(ui::ToColorRef(colors.text), 0x001000u * static_cast<uint32_t>(r.entry + 1) + 0xB0) << "the text";
    }
    ui::CtlColors colors;
    EXPECT_FALSE(DefaultDialogCtlColor(colors, 7));
    // The table outlives the test, so scheme 0 gets its own colours back before another test reads
    // it.
    ASSERT_EQ(CreateColorBrushes(), 1) << "the console's own table again";
}

// A colour is given when the flag of the control's kind is set. The edit kind is refused once
// CTLFLAG_EDIT is taken out of the full set, and kind 9 is refused even with the full set.
TEST(DialogLookTest, HandleDialogCtlColorHonoursFlagsAndExclusions)
{
    ASSERT_EQ(CreateColorBrushes(), 1);
    ui::CtlColors colors;
    EXPECT_TRUE(HandleDialogCtlColor(colors, nullptr, ui::CTLCOLOR_EDIT, CTLFLAG_EDIT, nullptr));
    EXPECT_EQ(ui::ToColorRef(colors.back), 0x400000u);
    EXPECT_FALSE(HandleDialogCtlColor(colors, nullptr, ui::CTLCOLOR_EDIT, CTLFLAG_ALL & ~CTLFLAG_EDIT, nullptr));
    EXPECT_FALSE(HandleDialogCtlColor(colors, nullptr, 9, CTLFLAG_ALL, nullptr));
    EXPECT_TRUE(SelectCtlColorBrush(colors, ui::CTLCOLOR_DLG, CTLFLAG_DIALOG));
    // These differ from scheme 0's dialog colours, 0x000000 and 0xA0A0A0, so a call that answered
    // from scheme 0 would fail here.
    EXPECT_EQ(ui::ToColorRef(colors.back), 0x101010u);
    EXPECT_EQ(ui::ToColorRef(colors.text), 0xA8A8A8u);
}

// From entry 8 on, entry i belongs to ramp (i - 8) / 8 at place (i - 8) % 8. Entry 36 is thus ramp
// 3, place 4, and has the level 0xC0 that entry 12 has at place 4 of ramp 0.
TEST(DialogLookTest, FramePaletteHoldsTheBaseColoursAndSevenRamps)
{
    EXPECT_EQ(FramePalette[0], 0xA04000u);
    EXPECT_EQ(FramePalette[7], 0x00FFFFu);
    EXPECT_EQ(FramePalette[8], 0x000060u);
    EXPECT_EQ(FramePalette[12], 0x0000C0u);
    EXPECT_EQ(FramePalette[15], 0x0000F0u);
    EXPECT_EQ(FramePalette[16], 0x006000u);
    EXPECT_EQ(FramePalette[24], 0x600000u);
    EXPECT_EQ(FramePalette[36], 0x00C0C0u);
    EXPECT_EQ(FramePalette[47], 0xF000F0u);
    EXPECT_EQ(FramePalette[55], 0xF0F000u);
    EXPECT_EQ(FramePalette[63], 0xF0F0F0u);
}

// The width less 4 on both sides is 592, or 16 columns of 37. The last cell ends at 4 + 15 x 37 +
// 33 = 592, which is 4 short of 596, and half of that is the shift of 2 in the expected values.
TEST(CellLayoutTest, SixHundredPixelTemplateMovesEveryCellRightByTwo)
{
    CellLayouts layouts{};
    // 600 wide with an 8-pixel "0": hx 4, columns of 37, cells of 33, 4 pixels left over on the right.
    ApplyCellRectTemplate(CellTemplateKind::Channel, CellRect{0, 0, 600, 400}, 8, 16, layouts);
    EXPECT_EQ(layouts.ChanCellRect[0].left, 4 + 2);
    EXPECT_EQ(layouts.ChanCellRect[0].right - layouts.ChanCellRect[0].left, 33);
    EXPECT_EQ(layouts.ChanCellRect[1].left - layouts.ChanCellRect[0].left, 37);
    // Cells are numbered row by row, 16 to a row, so 15 ends the first row and 16 starts the
    // second.
    EXPECT_EQ(layouts.ChanCellRect[15].right, 4 + 15 * 37 + 33 + 2);
    // Rows: vy 4, deflated height 392 gives rows of 49 and cells of 45; the last row ends 4 pixels
    // short of the deflated bottom, so everything also moves down by 2.
    EXPECT_EQ(layouts.ChanCellRect[16].top - layouts.ChanCellRect[0].top, 49);
    EXPECT_EQ(layouts.ChanCellRect[0].top, 4 + 2);
    // Inner lines: inset by round(8 / 3) = 3 and round(16 x 0.25) = 4, one "0" high.
    EXPECT_EQ(layouts.ChanCellText[0], (CellRect{6 + 3, 6 + 4, 6 + 33 - 3, 6 + 4 + 16}));
    // The bottom line is measured up from the cell's lower edge at 51: less the inset of 4 it ends
    // at 47, and it starts one text height higher, at 31.
    EXPECT_EQ(layouts.ChanCellBottomText[0].bottom, 6 + 45 - 4);
    EXPECT_EQ(layouts.ChanCellBottomText[0].top, 6 + 45 - 4 - 16);
    // Other templates' arrays are untouched.
    EXPECT_EQ(layouts.PatchCellRect[0], CellRect{});
}

TEST(CellLayoutTest, LeftoverHeightIsSplitDownward)
{
    CellLayouts layouts{};
    ApplyCellRectTemplate(CellTemplateKind::Output, CellRect{0, 0, 592 + 8, 420}, 8, 12, layouts);
    // vy 3, deflated height 414: rows of round(51.75) = 52, cells of 49; last ends at 3 + 7 x 52 + 49 = 416,
    // 1 short of 417: moved down by round(0.5) = 1.
    EXPECT_EQ(layouts.OutCellRect[0].top, 3 + 1);
    // The three lines of an output cell follow one another at the text height of 12, so the third
    // lies 24 below the first.
    EXPECT_EQ(layouts.OutCellLine2[0].top, layouts.OutCellLine1[0].top + 12);
    EXPECT_EQ(layouts.OutCellLine3[0].bottom, layouts.OutCellLine1[0].bottom + 24);
    EXPECT_LE(layouts.OutCellInner[0].bottom, layouts.OutCellLine3[0].bottom);
}

// -120 in sixteen bits is 65536 - 120 = 0xFF88. Cutting it to sixteen bits keeps the sign out of
// bit 16, where Ctrl adds 0x10000.
TEST(EditTextExtendTest, WheelReportsTheDeltaAsSixteenBitsWithCtrlAsBitSixteen)
{
    EXPECT_EQ(EditWheelParam(-120, false), 0xFF88);
    EXPECT_EQ(EditWheelParam(120, false), 0x0078);
    EXPECT_EQ(EditWheelParam(-120, true), 0x1FF88);
}

class ScreenWindows : public GuiTest {};

// A setup with thickness 5 or without a window is refused with 0. The accepted one is then
// painted, to see which pixels a thickness of 4 covers.
TEST_F(ScreenWindows, FrameThicknessOutsideOneToFourDrawsNothing)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "dialog", wxDefaultPosition, wxSize(120, 80));
    DialogFrame f;
    EXPECT_EQ(InitDialogFrame(&f, frame, 5, 12), 0);
    // RepaintDialogFrame returns early for a thickness below 1, so this 0 also keeps a refused
    // frame from being painted there.
    EXPECT_EQ(f.thickness, 0);
    EXPECT_EQ(InitDialogFrame(&f, nullptr, 2, 12), 0);
    ASSERT_EQ(InitDialogFrame(&f, frame, 4, 12), 1);
    wxSize size = frame->GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The DC lives in its own block because the toolkit wants a bitmap released from its DC
        // before the bitmap is read.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        PaintDialogFrame(&f, dc);
    }
    wxImage image = bitmap.ConvertToImage();
    // The setup asks for palette entry 12, which is 0x0000C0: red 0xC0, with no green or blue.
    const wxColour red(0xC0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        // Halfway down, a row of pixels crosses just the left and right sides, one pixel for each
        // of the four nested rectangles.
        EXPECT_EQ(PixelAt(image, i, size.y / 2), red) << i;
        EXPECT_EQ(PixelAt(image, size.x - 1 - i, size.y / 2), red) << i;
    }
    // Pixel 4 is the first one inside the innermost rectangle, so it must still show the cleared
    // background.
    EXPECT_EQ(PixelAt(image, 4, size.y / 2), *wxBLACK);
    frame->Destroy();
}

TEST_F(ScreenWindows, ExcludedControlKeepsItsDefaultColours)
{
    ASSERT_EQ(CreateColorBrushes(), 1);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "dialog");
    auto* field = new wxWindow(frame, facepack::IDC_GOTO_CUE_NUMBER);
    auto* other = new wxWindow(frame, facepack::IDC_GOTO_CUE_LIST);
    // A count, then the excluded ids (an id of no control here, then the field).
    constexpr int32_t kIdOfNoControl = 1300;
    // The matching id stands second, so a search that gave up after the first one would wrongly
    // colour the field.
    const int32_t exclusions[] = {2, kIdOfNoControl, facepack::IDC_GOTO_CUE_NUMBER};
    ui::CtlColors colors;
    EXPECT_FALSE(HandleDialogCtlColor(colors, field, ui::CTLCOLOR_EDIT, CTLFLAG_ALL, exclusions));
    // This control is not on the list, so the same exclusions must let its colours through.
    EXPECT_TRUE(HandleDialogCtlColor(colors, other, ui::CTLCOLOR_LISTBOX, CTLFLAG_ALL, exclusions));
    EXPECT_EQ(ui::ToColorRef(colors.back), 0x400000u);
    frame->Destroy();
}

TEST_F(ScreenWindows, WheelOverAnEditReachesItsDialogAsACommand)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "dialog");
    auto* edit = new CEditTextExtend();
    ASSERT_TRUE(edit->Create(frame, facepack::IDC_GOTO_CUE_NUMBER, wxPoint(0, 0), wxSize(100, 24)));
    // The value stays at -1 if no command arrives, which tells a lost message from a wrong
    // parameter.
    int64_t received = -1;
    frame->Bind(ui::EVT_UI_MESSAGE, [&](ui::UiMessageEvent& event) {
        if (event.Id() == ui::WM_CONSOLE_COMMAND && event.WParam() == CONSOLE_CMD_EDIT_WHEEL)
            received = event.LParam();
    });
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // The event is built by hand with Ctrl held, so the expected parameter is the one
    // EditWheelParam(-120, true) gives.
    wheel.m_wheelRotation = -120;
    wheel.m_controlDown = true;
    wheel.SetEventObject(edit);
    edit->GetEventHandler()->ProcessEvent(wheel);
    // The command may come as a posted message, so events are pumped before the check.
    ui::PumpEvents(20);
    EXPECT_EQ(received, 0x1FF88);
    frame->Destroy();
}

// The bold flag works on top of the given font: its 13 points stay, while the weight, which the
// given font does not ask for, becomes bold.
TEST_F(ScreenWindows, TextStyleWithBothFontFlagsUsesTheGivenFont)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "dialog");
    auto* edit = new CEditTextExtend();
    ASSERT_TRUE(edit->Create(frame, facepack::IDC_GOTO_CUE_NUMBER, wxPoint(0, 0), wxSize(100, 24)));
    wxFont given(wxFontInfo(13).Family(wxFONTFAMILY_TELETYPE));
    edit->SetTextStyle(TEXT_STYLE_KEEP_FONT | TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_BOLD, 0x400000, 0xA0A0A0, &given);
    EXPECT_EQ(edit->EffectiveFont().GetPointSize(), 13);
    EXPECT_EQ(edit->EffectiveFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(ui::ToColorRef(edit->GetBackgroundColour()), 0x400000u);
    ui::CtlColors colors;
    ASSERT_TRUE(edit->AnswerCtlColor(ui::CTLCOLOR_EDIT, colors));
    EXPECT_EQ(ui::ToColorRef(colors.text), 0xA0A0A0u);
    frame->Destroy();
}

// The validator of the popup edit test, where 1 accepts. An empty text has no character to refuse,
// so it passes.
int AcceptDigits(const char* text, intptr_t, intptr_t)
{
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9')
            return 0;
    return 1;
}
// The number is stored before the limit is checked, so the result has to be looked at: for 600 the
// value is written and 0 returned.
int ParseDecimal(const char* text, int32_t* value, intptr_t, intptr_t)
{
    *value = std::atoi(text);
    return *value <= 512;
}
// Writes at most 256 bytes, so out must have room for that many. A negative value is written too,
// but the result 0 refuses it.
int FormatDecimal(char* out, int32_t value, intptr_t, intptr_t)
{
    std::snprintf(out, 256, "%d", value);
    return value >= 0;
}

// Follows a value both ways: a text passes the validator and the parser to become a number, and a
// number passes the formatter to become a text.
TEST_F(ScreenWindows, PopupEditConvertsThroughItsCallbacksAndReportsOnlyTyping)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "dialog");
    auto* edit = new CXPOPUPEditTextCtrl();
    ASSERT_TRUE(edit->Create(frame, facepack::IDC_EDIT_POPUP_FIELD, wxPoint(0, 0), wxSize(100, 24)));
    int changes = 0;
    edit->SetChangeCallback([](void* data) { ++*static_cast<int*>(data); }, &changes);
    // Without callbacks there is nothing to convert with, so reading gives -1 and setting is
    // refused with 0.
    EXPECT_EQ(edit->GetIntValue(), -1);
    EXPECT_EQ(edit->SetValue(int32_t(12)), 0);
    EditCallbacks callbacks;
    callbacks.validator = AcceptDigits;
    callbacks.intParser = ParseDecimal;
    callbacks.intFormatter = FormatDecimal;
    edit->SetCallbacks(callbacks);
    EXPECT_EQ(edit->SetValidatedText("12a"), 0);
    EXPECT_EQ(edit->SetValidatedText("120"), 1);
    EXPECT_EQ(edit->GetIntValue(), 120);
    // FormatDecimal returns 0 for a negative value, and the field passes that refusal on.
    EXPECT_EQ(edit->SetValue(int32_t(-4)), 0);
    EXPECT_EQ(edit->SetValue(int32_t(48)), 1);
    EXPECT_EQ(edit->wxTextCtrl::GetValue(), "48");
    // The accepted sets, 120 and 48, changed the text without calling back, so a dialog does not
    // take its own updates for typing.
    EXPECT_EQ(changes, 0);
    // The base class's SetValue sends a text event, as typing does. 600 is above ParseDecimal's
    // limit of 512, so the change is reported although no number can be read.
    edit->wxTextCtrl::SetValue("600");  // as if typed
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit->GetIntValue(), -1);
    frame->Destroy();
}

TEST_F(ScreenWindows, FlashedFieldEndsSelectedWithItsColoursBack)
{
    ASSERT_EQ(CreateColorBrushes(), 1);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "dialog");
    auto* edit = new CEditTextExtend();
    ASSERT_TRUE(edit->Create(frame, facepack::IDC_GOTO_CUE_NUMBER, wxPoint(0, 0), wxSize(100, 24)));
    edit->SetTextStyle(TEXT_STYLE_KEEP_FONT, 0x400000, 0xA0A0A0, nullptr);
    // ChangeValue sends no text event, so the field is filled quietly before the flash.
    edit->ChangeValue("99999");
    frame->Show();
    int ticks = 0;
    ui::CallbackTimer timer([&]() { ++ticks; });
    timer.StartEvery(20);
    // The call returns when the flash is over, so the field can be checked right after it. Timer
    // ticks counted meanwhile show that it pumps events while it waits.
    FlashInvalidField(edit);
    timer.Stop();
    EXPECT_GE(ticks, 2);  // other windows kept working during the flash
    EXPECT_EQ(ui::ToColorRef(edit->GetBackgroundColour()), 0x400000u);
    long from = -1, to = -1;
    edit->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    // The selection runs over the five characters of 99999, so the next key typed would replace
    // the refused entry.
    EXPECT_EQ(to, 5);
    frame->Destroy();
}

// Esc pressed while a refused entry flashes ends the modeless dialog that holds the field. The flash
// pumps messages, so the dialog's end runs inside it: the dialog is destroyed only once the flash's
// waits have returned, and the flash stops touching the field (AddressSanitizer run: no report).
TEST_F(ScreenWindows, EscDuringFlashEndsTheModelessDialogWithoutTouchingAFreedField)
{
    ASSERT_EQ(CreateColorBrushes(), 1);
    // The controls and the template are static because the template holds a pointer to this array,
    // which thus outlasts the dialog built from it.
    static const ui::ControlTemplate controls[] = {
        {ui::ControlKind::DefPushButton, ui::IDOK, 60, 30, 40, 14, ui::STYLE_VISIBLE, "OK", 0},
        {ui::ControlKind::Edit, facepack::IDC_GOTO_CUE_NUMBER, 10, 10, 60, 12, ui::STYLE_VISIBLE | ui::STYLE_BORDER,
         "99999", 0},
    };
    constexpr int kModelessGoToCue = 9301;  // this test's own template
    static const ui::DialogTemplate tmpl = {kModelessGoToCue,
                                            "Go to cue",
                                            "Microsoft Sans Serif",
                                            8,
                                            110,
                                            50,
                                            ui::STYLE_POPUP | ui::STYLE_CAPTION | ui::STYLE_VISIBLE,
                                            nullptr,
                                            controls,
                                            2};
    auto* dialog = new ui::TemplateDialog();
    ASSERT_TRUE(dialog->CreateFromTemplate(nullptr, tmpl));
    dialog->Show();
    dialog->Raise();
    dialog->Control(facepack::IDC_GOTO_CUE_NUMBER)->SetFocus();
    // Gives the display time to show the dialog and move the focus before the flash starts.
    platform::WaitPumping(150);
    // Unlike the pointer, the handle can still be asked about once the dialog is gone. The timer
    // therefore finds the dialog through it at each tick and does nothing when there is none.
    const ui::WindowHandle handle = dialog->Handle();
    // Esc is pressed again, the dialog raised and its field focused, until the dialog has ended: the
    // display's keyboard focus can lag behind the raise.
    ui::CallbackTimer esc([handle] {
        auto* live = dynamic_cast<ui::TemplateDialog*>(ui::WindowFromHandle(handle));
        if (!live)
            return;
        live->Raise();
        live->Control(facepack::IDC_GOTO_CUE_NUMBER)->SetFocus();
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    esc.StartEvery(40);
    // The dialog is expected to end inside this call, so afterwards the pointer is used only where
    // the handle says the dialog is alive.
    FlashInvalidField(dialog->Control<wxTextCtrl>(facepack::IDC_GOTO_CUE_NUMBER));
    esc.Stop();
    // The window tests take turns on the display (a CTest resource lock): no other test holds the
    // keyboard, so a dialog still alive is this one's fault.
    if (ui::IsWindowAlive(handle)) {
        dialog->Destroy();
        FAIL() << "Esc, pressed every 40 ms during the whole flash, did not end the dialog";
    }
    // The dialog ended (its handle is dead); it is freed at the next idle, so the test no longer
    // touches it either.
    EXPECT_FALSE(ui::IsWindowAlive(handle));
    // Pumping lets the pending deletion run while the test still watches, so trouble in it shows
    // here and not in a later test.
    platform::WaitPumping(50);
    EXPECT_FALSE(ui::IsWindowAlive(handle));
}

TEST_F(ScreenWindows, ViewOverPlaceholderTakesItsRectangleAndId)
{
    // The window classes are registered before a view is made and unregistered at the end of the
    // test.
    ASSERT_EQ(RegisterViewWindowClasses(), 1);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "dialog", wxDefaultPosition, wxSize(400, 300));
    auto* placeholder = new wxWindow(frame, facepack::IDC_MAIN_STATUS_LINE, wxPoint(10, 20), wxSize(200, 50));
    auto* view = new CQZNX_CCView();
    ASSERT_TRUE(view->CreateOverPlaceholder(frame, facepack::IDC_MAIN_STATUS_LINE, 7));
    // The placeholder still exists after the view has taken its place, so the two rectangles can
    // be compared directly.
    EXPECT_EQ(view->GetRect(), placeholder->GetRect());
    EXPECT_EQ(view->GetId(), facepack::IDC_MAIN_STATUS_LINE);
    EXPECT_EQ(view->Value(), 7);
    auto* missing = new CQZNX_View();
    constexpr int kNoSuchPlaceholder = 9999;
    EXPECT_FALSE(missing->CreateOverPlaceholder(frame, kNoSuchPlaceholder));
    // A view whose creation failed has no parent to delete it, so the test has to.
    delete missing;
    frame->Destroy();
    UnregisterViewWindowClasses();
}

// Each cell template view fills the layouts of its own grid from its client size and no other.
template <class View> struct TemplateKindOf;
// The three kinds together account for the ten arrays of the layouts: 3 + 2 + 5. The general
// template has no body, so a view class without its own specialisation does not compile.
template <> struct TemplateKindOf<CCRTemplateChan> {
    static constexpr CellTemplateKind kind = CellTemplateKind::Channel;
    static constexpr int filled = 3;  // ChanCellText, ChanCellBottomText, ChanCellRect
};
template <> struct TemplateKindOf<CCRTemplateChanPatch> {
    static constexpr CellTemplateKind kind = CellTemplateKind::Patch;
    static constexpr int filled = 2;  // PatchCellText, PatchCellRect
};
template <> struct TemplateKindOf<CCRTemplateOutDimm> {
    static constexpr CellTemplateKind kind = CellTemplateKind::Output;
    static constexpr int filled = 5;  // the three lines, OutCellInner, OutCellRect
};

template <class View> class CellTemplateViews : public GuiTest {
};
using TemplateViewClasses = ::testing::Types<CCRTemplateChan, CCRTemplateChanPatch, CCRTemplateOutDimm>;
// Runs the test below once for each listed view class.
TYPED_TEST_SUITE(CellTemplateViews, TemplateViewClasses);

TYPED_TEST(CellTemplateViews, ComputesOnlyTheLayoutsOfItsGrid)
{
    ASSERT_EQ(RegisterViewWindowClasses(), 1);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "cells", wxDefaultPosition, wxSize(700, 500));
    new wxWindow(frame, facepack::IDC_CELL_CHAN_TEMPLATE, wxPoint(5, 5), wxSize(600, 400));
    // The layouts are shared and the view class tested before left its own arrays filled, so they
    // are cleared to keep those out of this count.
    TheCellLayouts() = CellLayouts{};
    auto* view = new TypeParam();
    ASSERT_TRUE(view->CreateOverPlaceholder(frame, facepack::IDC_CELL_CHAN_TEMPLATE));
    EXPECT_EQ(view->Kind(), TemplateKindOf<TypeParam>::kind);

    // The same layouts, computed directly from the view's client size and the width and height
    // of a "0" in the list font.
    wxBitmap scratch(8, 8);
    // The DC is there to measure text, so the size of its bitmap does not matter.
    wxMemoryDC dc(scratch);
    if (TheLookTables().ListFont)
        dc.SetFont(MakeListFont());
    const wxSize zero = dc.GetTextExtent("0");
    // The real client size is used because a border could make it smaller than the placeholder's
    // 600 x 400.
    const wxSize client = view->GetClientSize();
    CellLayouts expected{};
    ApplyCellRectTemplate(TemplateKindOf<TypeParam>::kind, CellRect{0, 0, client.x, client.y}, zero.x, zero.y,
                          expected);

    const CellLayouts& layouts = TheCellLayouts();
    const CellRectArray CellLayouts::*arrays[] = {&CellLayouts::ChanCellText,  &CellLayouts::ChanCellBottomText,
                                                  &CellLayouts::ChanCellRect,  &CellLayouts::PatchCellText,
                                                  &CellLayouts::PatchCellRect, &CellLayouts::OutCellLine1,
                                                  &CellLayouts::OutCellLine2,  &CellLayouts::OutCellLine3,
                                                  &CellLayouts::OutCellInner,  &CellLayouts::OutCellRect};
    int filled = 0;
    // The expected layouts start empty and get one kind filled in, so comparing the ten arrays
    // also shows that the other grids were left alone.
    for (const CellRectArray CellLayouts::*array : arrays) {
        EXPECT_EQ(layouts.*array, expected.*array);
        // Cell 127 is the last of 8 rows of 16, so an array counts as filled when the layout
        // reached its end.
        filled += (layouts.*array)[127] != CellRect{};
    }
    EXPECT_EQ(filled, TemplateKindOf<TypeParam>::filled);
    frame->Destroy();
    UnregisterViewWindowClasses();
}

}  // namespace
