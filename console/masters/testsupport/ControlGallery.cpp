/*
 * Builds a dialog full of the console's custom controls, either a showcase of many control kinds
 * put into set states or a bench of 72 controls in plain rows, and records what comes back from
 * them. GalleryTemplate produces the layout data; the ControlGallery constructor walks it to bind
 * a control class to each id, Make creates the dialog from it, and OnInitDialog then gives the
 * controls their starting state. Control ids tie these steps together, so an id range has to agree
 * in the layout, the class lookup and the setup. Incoming messages and commands are logged first,
 * then handed to optional callbacks, then to the base dialog.
 */
#include "console/masters/testsupport/ControlGallery.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"

namespace gallery {

using ui::ControlKind;

// Adds the controls for the chosen layout first and fills the template header last, because the
// header holds a pointer to the finished control array and its length.
GalleryTemplate::GalleryTemplate(GalleryKind layout, int sizeClass)
{
    if (layout == GalleryKind::Showcase) {
        // The array is local, but the string literals it points to last for the whole program, so
        // the pointers handed to Add stay valid after the constructor returns.
        const char* buttons[] = {"Go", "Focus", "Hover", "Held", "Off", "Red", "Frame"};
        for (int i = 0; i < 7; ++i)
            Add(ControlKind::PushButton, IDC_BUTTON_NORMAL + i, 8 + i * 44, 8, 40, 14, buttons[i]);
        for (int i = 0; i < 4; ++i)
            Add(ControlKind::CheckBox, IDC_CHECK_OFF + i, 8 + i * 20, 28, 16, 14, nullptr);
        Add(ControlKind::PushButton, IDC_FRAMED_BUTTON, 92, 28, 40, 14, "Brush");
        for (int i = 0; i < 5; ++i)
            Add(ControlKind::PushButton, IDC_LAMP_FIRST + i, 136 + i * 24, 28, 20, 14, nullptr);
        Add(ControlKind::PushButton, IDC_BISTABLE, 8, 48, 50, 14, "Armed");
        Add(ControlKind::PushButton, IDC_PLAYPAUSE, 62, 48, 24, 14, nullptr);
        Add(ControlKind::PushButton, IDC_HOVER, 90, 48, 40, 14, "Hover");
        Add(ControlKind::Text, IDC_FRAME_COLOR, 134, 48, 40, 14, nullptr);
        Add(ControlKind::Text, IDC_STATIC_FRAMED, 178, 48, 40, 14, "Framed");
        Add(ControlKind::Text, IDC_STATIC_TEXT, 222, 48, 50, 14, "Level 50");
        Add(ControlKind::Text, IDC_FIT_TEXT, 276, 48, 46, 14, "  Fit  ");
        for (int i = 0; i < 5; ++i)
            Add(ControlKind::PushButton, IDC_MASTER_FIRST + i, 8 + i * 22, 68, 18, 18, nullptr);
        Add(ControlKind::Spin, IDC_SPIN, 120, 68, 10, 18, nullptr, ui::STYLE_VERTICAL);
        Add(ControlKind::Edit, IDC_WHEEL_EDIT, 136, 70, 40, 14, "12");
        for (int i = 0; i < 3; ++i)
            Add(ControlKind::Slider, IDC_FADER_FIRST + i, 8 + i * 76, 92, 70, 18, nullptr);
        Add(ControlKind::Slider, IDC_SPEED, 236, 92, 86, 18, nullptr);
        for (int i = 0; i < 3; ++i)
            Add(ControlKind::Slider, IDC_VFADER_FIRST + i, 8 + i * 20, 116, 16, 60, nullptr, ui::STYLE_VERTICAL);
        Add(ControlKind::Slider, IDC_SLIDER_LABEL, 70, 116, 90, 18, nullptr);
        Add(ControlKind::Text, IDC_SLIDER_VALUE, 70, 140, 28, 10, nullptr);
        Add(ControlKind::Text, IDC_SLIDER_MIN, 102, 140, 28, 10, nullptr);
        Add(ControlKind::Text, IDC_SLIDER_MAX, 134, 140, 28, 10, nullptr);
        Add(ControlKind::ListBox, IDC_LIST, 170, 116, 70, 60, nullptr);
        Add(ControlKind::ReportList, IDC_REPORT, 244, 116, 80, 60, nullptr, ui::STYLE_BORDER);
    } else {
        static const char* const kButtonTexts[] = {"Go", "Back", "Pause", "Rec", "Load", "Chk", "Bal", "Fx"};
        // Bench ids run on without gaps through all four loops: offsets 0-31 are push buttons,
        // 32-47 square buttons, 48-63 sliders and 64-71 check boxes. BenchClass and SetUpBench
        // repeat these boundaries, so changing a loop count here means changing them as well.
        int id = IDC_BENCH_FIRST;
        // Eight buttons to a row: i = 13 falls in column 5 of row 1, giving x = 8 + 5 * 40 = 208
        // and y = 8 + 18 = 26.
        for (int i = 0; i < 32; ++i)
            Add(ControlKind::PushButton, id++, 8 + (i % 8) * 40, 8 + (i / 8) * 18, 36, 14, kButtonTexts[i % 8]);
        for (int i = 0; i < 16; ++i)
            Add(ControlKind::PushButton, id++, 8 + i * 20, 84, 16, 16, nullptr);
        for (int i = 0; i < 16; ++i)
            Add(ControlKind::Slider, id++, 8 + i * 20, 106, 16, 60, nullptr, ui::STYLE_VERTICAL);
        for (int i = 0; i < 8; ++i)
            Add(ControlKind::CheckBox, id++, 8 + i * 20, 172, 16, 14, nullptr);
    }
    m_template.id = layout == GalleryKind::Showcase ? 9100 : 9101;
    m_template.caption = "Controls";
    m_template.fontFace = "Microsoft Sans Serif";
    // Each size class adds one point, so class 2 gives a 10 point font. The control coordinates
    // stay the same for every class.
    m_template.pointSize = static_cast<int16_t>(8 + sizeClass);
    // The dialog has to enclose its outermost controls. In the showcase the report list ends at x
    // = 244 + 80 = 324 and y = 116 + 60 = 176; in the bench the check boxes end at y = 172 + 14 =
    // 186. Moving or adding a row may need a new size here.
    m_template.cx = layout == GalleryKind::Showcase ? 330 : 336;
    m_template.cy = layout == GalleryKind::Showcase ? 184 : 192;
    m_template.style = ui::STYLE_CAPTION | ui::STYLE_SYSMENU | ui::STYLE_VISIBLE;
    // Taken only after the last Add, since a later push_back could reallocate the vector and leave
    // this pointer dangling.
    m_template.controls = m_controls.data();
    m_template.controlCount = static_cast<uint16_t>(m_controls.size());
}

// Adds the visible style to whatever the caller passes, so callers name only the extra styles.
// Coordinates are narrowed to 16 bits without a range check and must fit.
void GalleryTemplate::Add(ControlKind kind, int id, int x, int y, int cx, int cy, const char* text, uint32_t style)
{
    m_controls.push_back(
        {kind, id, int16_t(x), int16_t(y), int16_t(cx), int16_t(cy), style | ui::STYLE_VISIBLE, text, 0});
}

// Linear search that returns the first control with this id, or null when there is none. The
// pointer refers into m_controls and is valid only while that vector is unchanged.
const ui::ControlTemplate* GalleryTemplate::Find(int id) const
{
    for (const ui::ControlTemplate& ct : m_controls)
        if (ct.id == id)
            return &ct;
    return nullptr;
}

namespace {

// Half-open test: with count 5 it accepts first to first + 4 and rejects first + 5.
bool Between(int id, int first, int count)
{
    return id >= first && id < first + count;
}

// Chooses the class for a showcase id. Runs of consecutive ids are tested as ranges, single ids in
// the switch; an unlisted id yields an empty factory, which makes the constructor skip
// SetControlClass for it.
ui::ControlFactory ShowcaseClass(int id)
{
    if (Between(id, IDC_BUTTON_NORMAL, 7))
        return ConsoleControlClass<CXOwnerDrawButton>();
    if (Between(id, IDC_CHECK_OFF, 4))
        return ConsoleControlClass<CXOwnerDrawCheck>();
    if (Between(id, IDC_LAMP_FIRST, 5))
        return ConsoleControlClass<CXLightButton>();
    if (Between(id, IDC_MASTER_FIRST, 5))
        return ConsoleControlClass<CMasterXButton>();
    // Six ids cover both the three horizontal and the three vertical faders, which relies on
    // IDC_VFADER_FIRST coming directly after the horizontal run. SetUpShowcase counts on the same
    // numbering.
    if (Between(id, IDC_FADER_FIRST, 6))
        return ConsoleControlClass<CFxSlider>();
    switch (id) {
    case IDC_FRAMED_BUTTON:
        return ConsoleControlClass<CXFramedButton>();
    case IDC_BISTABLE:
        return ConsoleControlClass<CBiStableButton>();
    case IDC_PLAYPAUSE:
        return ConsoleControlClass<CPlayPauseButton>();
    case IDC_HOVER:
        return ConsoleControlClass<CHoverButton>();
    case IDC_FRAME_COLOR:
        return ConsoleControlClass<CFrameColor>();
    case IDC_STATIC_FRAMED:
        return ConsoleControlClass<CStaticFramed>();
    case IDC_STATIC_TEXT:
    case IDC_FIT_TEXT:
        return ConsoleControlClass<CStaticTextExtend>();
    case IDC_SPIN:
        return ConsoleControlClass<CNXSpinButtonCtrl>();
    case IDC_SLIDER_LABEL:
        return ConsoleControlClass<CSliderLabel>();
    case IDC_SPEED:
        return ConsoleControlClass<CSpeedCtrl>();
    case IDC_LIST:
        return CListBoxExtend::Class();
    case IDC_REPORT:
        return ConsoleControlClass<CXReportList>();
    case IDC_WHEEL_EDIT:
        return ConsoleControlClass<CWheelEdit>();
    default:
        return {};
    }
}

// Maps an id to its class by its offset from IDC_BENCH_FIRST; offset 40, for example, gives a
// CMasterXButton. There is no bounds check: any offset from 64 up counts as a check box, so only
// bench ids should be passed.
ui::ControlFactory BenchClass(int id)
{
    const int i = id - IDC_BENCH_FIRST;
    if (i < 32)
        return ConsoleControlClass<CXOwnerDrawButton>();
    if (i < 48)
        return ConsoleControlClass<CMasterXButton>();
    if (i < 64)
        return ConsoleControlClass<CFxSlider>();
    return ConsoleControlClass<CXOwnerDrawCheck>();
}

}  // namespace

// Classes are registered here, ahead of Make, so that they are known when the template is turned
// into controls. The setup methods later fetch the controls by these same types.
ControlGallery::ControlGallery(GalleryKind layout, int sizeClass)
    : CConsoleDialog(2, 12), m_layout(layout, sizeClass), m_kind(layout)
{
    for (const ui::ControlTemplate& ct : m_layout.Controls())
        if (auto factory = layout == GalleryKind::Showcase ? ShowcaseClass(ct.id) : BenchClass(ct.id))
            SetControlClass(ct.id, std::move(factory));
}

bool ControlGallery::Make(wxWindow* parent)
{
    return CreateFromTemplate(parent, m_layout.Template());
}

// Converts the template rectangle to pixels with the dialog's current units. An unknown id gives a
// default, empty rectangle.
wxRect ControlGallery::TemplateRect(int id) const
{
    const ui::ControlTemplate* ct = m_layout.Find(id);
    return ct ? ui::TemplateRectToPixels(Units(), ct->x, ct->y, ct->cx, ct->cy) : wxRect();
}

// The base class goes first, and its failure ends initialisation before any control is touched, as
// the setup methods use the controls without null checks.
bool ControlGallery::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    if (m_kind == GalleryKind::Showcase)
        SetUpShowcase();
    else
        SetUpBench();
    return true;
}

void ControlGallery::SetUpShowcase()
{
    Control<CXOwnerDrawButton>(IDC_BUTTON_DISABLED)->Enable(false);
    Control<CXOwnerDrawButton>(IDC_BUTTON_RED)->SetColourIndex(1);
    const GridPaintTable& paint = TheGridPaintTable();
    auto* framed = Control<CXOwnerDrawButton>(IDC_BUTTON_FRAMED);
    framed->SetFrame(this, paint.frameNormal, paint.frameHighlighted);
    framed->MarkFrame(true);

    Control<CXOwnerDrawCheck>(IDC_CHECK_ON)->SetChecked(1);
    Control<CXOwnerDrawCheck>(IDC_CHECK_DISABLED)->SetChecked(1);
    Control<CXOwnerDrawCheck>(IDC_CHECK_DISABLED)->Enable(false);

    auto* brush = Control<CXFramedButton>(IDC_FRAMED_BUTTON);
    brush->MakeBrushes(0x404040, 0x800000, 0x008000);
    brush->SelectBrush(1);
    for (int i = 0; i < 5; ++i) {
        auto* lamp = Control<CXLightButton>(IDC_LAMP_FIRST + i);
        lamp->InitLamp();
        lamp->SetLamp(i);
    }

    auto* bistable = Control<CBiStableButton>(IDC_BISTABLE);
    bistable->SetTexts("Armed", "Safe");
    bistable->SetBoundWindow(this);
    auto* playPause = Control<CPlayPauseButton>(IDC_PLAYPAUSE);
    playPause->SetTexts("", ">>", "||");
    playPause->SetStateValue(1);
    Control<CHoverButton>(IDC_HOVER)->SetNotify(this, IDC_HOVER);

    // Grey, yellow (latched), red (alternate set, released), green (alternate, latched), pink.
    const int32_t modes[5] = {0, 0, MASTER_ALTERNATE_SET, MASTER_ALTERNATE_SET, MASTER_PINK_LATCHED};
    // Flags are set before any press, so that each press acts under the intended mode. Button 0
    // gets no latching flag and no press; button 2 is pressed twice, the second press releasing
    // what the first latched; the others are pressed once and stay latched.
    for (int i = 0; i < 5; ++i) {
        auto* master = Control<CMasterXButton>(IDC_MASTER_FIRST + i);
        master->SetupLook(this, i);
        master->SetModeFlags(modes[i] | (i > 0 ? MASTER_LATCHING : 0));
        if (i == 2) {
            master->Press(0);
            master->Press(0);
        } else if (i > 0) {
            master->Press(0);
        }
    }

    for (int i = 0; i < 6; ++i) {
        auto* fader = Control<CFxSlider>(IDC_FADER_FIRST + i);
        fader->SetRange(0, 10);
        // Both groups of three show the minimum, middle and maximum: i = 4 gives (4 % 3) * 5 = 5.
        fader->SetPos((i % 3) * 5);
        fader->SetOwner(this);
        fader->SetMaximum(10);
    }
    Control<CSliderLabel>(IDC_SLIDER_LABEL)
        ->Setup(0, 100, 37, 5, this, IDC_SLIDER_VALUE, IDC_SLIDER_MIN, IDC_SLIDER_MAX);
    auto* speed = Control<CSpeedCtrl>(IDC_SPEED);
    speed->SetRange(1, 20, false);
    speed->SetPos(CSpeedCtrl::kNormalPosition);
    // Installed after SetPos, so setting the initial position cannot reach divider through this
    // writer. The lambda captures this and must not run once the gallery is gone.
    speed->SetSpeedWriter([this](int position) { WriteTickSpeed(divider, position); });
    speed->SetMainDialog(this);

    Control<CStaticTextExtend>(IDC_STATIC_TEXT)->SetTextStyle(TEXT_STYLE_GIVEN_FONT, 0x000000, 0x00C0D0);
    auto* frame = Control<CFrameColor>(IDC_FRAME_COLOR);
    frame->MakeBrushes(0x0000C0, 0x00FF00);
    frame->SelectBrush(0);

    auto* list = Control<CListBoxExtend>(IDC_LIST);
    for (const char* item : {"Cue 1", "Cue 2", "Cue 3", "Cue 4"})
        list->Append(item);
    list->SetTextStyle(TEXT_STYLE_GIVEN_FONT, 0x400000, 0xA0A0A0, nullptr);
    auto* report = Control<CXReportList>(IDC_REPORT);
    report->InsertColumn(0, "Cue", wxLIST_FORMAT_LEFT, Units().ToPixelsX(30));
    report->InsertColumn(1, "Time", wxLIST_FORMAT_LEFT, Units().ToPixelsX(40));
    // InsertItem creates the row and fills column 0, so it has to come before SetItem writes
    // column 1. Row 2 reads "3" and "7.0".
    for (int row = 0; row < 4; ++row) {
        report->InsertItem(row, wxString::Format("%d", row + 1));
        report->SetItem(row, 1, wxString::Format("%d.0", row * 2 + 3));
    }
    report->ApplyListLook(2, 0);
    report->SelectRow(1);
}

// Walks the ids in the order the template created them, with one id counter carried through all
// three loops. It starts at offset 32 because the push buttons need no setup.
void ControlGallery::SetUpBench()
{
    int id = IDC_BENCH_FIRST + 32;
    for (int i = 0; i < 16; ++i, ++id) {
        auto* master = Control<CMasterXButton>(id);
        master->SetupLook(this, i);
        // Presses every second button, so that the bench holds a mix of both.
        if (i % 2)
            master->Press(0);
    }
    for (int i = 0; i < 16; ++i, ++id) {
        auto* fader = Control<CFxSlider>(id);
        fader->SetRange(0, 100);
        fader->SetTicFreq(10);
        // The last fader lands on 15 * 6 = 90, inside the 0 to 100 range.
        fader->SetPos(i * 6);
        fader->SetOwner(this);
        fader->SetMaximum(100);
    }
    for (int i = 0; i < 8; ++i, ++id)
        Control<CXOwnerDrawCheck>(id)->SetChecked(i % 2);
}

// Returns copies of the logged messages that match both values exactly, in order of arrival; the
// result is empty if none match.
std::vector<GalleryMessage> ControlGallery::Received(uint32_t message, uint64_t wParam) const
{
    std::vector<GalleryMessage> found;
    for (const GalleryMessage& m : messages)
        if (m.message == message && m.wParam == wParam)
            found.push_back(m);
    return found;
}

// Both ends of the range are included, so passing the same value twice selects a single command.
// If first is greater than last, nothing matches.
std::vector<GalleryMessage> ControlGallery::ConsoleCommands(uint64_t first, uint64_t last) const
{
    std::vector<GalleryMessage> found;
    for (const GalleryMessage& m : messages)
        if (m.message == WM_CONSOLE_COMMAND && m.wParam >= first && m.wParam <= last)
            found.push_back(m);
    return found;
}

// Logs the message before calling out, so a callback that searches messages already finds the
// current one. The callbacks get a local copy rather than a reference into the vector, which stays
// valid even if a nested message makes the vector grow. A bistable set or clear command reaches
// onMessage first and then onBistable as well.
void ControlGallery::OnMessage(ui::UiMessageEvent& event)
{
    const GalleryMessage received{event.Id(), event.WParam(), event.LParam()};
    messages.push_back(received);
    if (onMessage)
        onMessage(received);
    if (received.message == WM_CONSOLE_COMMAND &&
        (received.wParam == CONSOLE_CMD_BISTABLE_SET || received.wParam == CONSOLE_CMD_BISTABLE_CLEAR) && onBistable)
        onBistable(received);
    CConsoleDialog::OnMessage(event);
}

// Follows the same order as OnMessage: log the id and code pair, call the optional callback, then
// let the base dialog handle the command.
void ControlGallery::OnCommand(int id, int code)
{
    commands.emplace_back(id, code);
    if (onCommand)
        onCommand(id, code);
    CConsoleDialog::OnCommand(id, code);
}

}  // namespace gallery
