/*
 * Runs the panel where the operator types, steps or picks a level for the selected channels,
 * together with its preset buttons and two small popups. m_level keeps the exact level from 0 to
 * 255 while the field shows it in percent or DMX units, and m_fieldTouched decides which of the
 * two an apply uses. Button clicks come in through OnCommand, grid, wheel and spin notices through
 * OnConsoleCommand, and typed commands through OnLevelFieldChange. Edits of the live output are
 * made under a short TransportAccess, and the host is notified after it ends. Paste and cue
 * loading set m_skipNextApply before they post a refresh, because the refresh ends in an apply.
 * The popups run modally, so the window handles and the show are looked up again once they close.
 */
#include "console/screen/ChannelsEditorDialog.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/core/ChannelLevelOps.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/SliderControls.h"
#include "console/screen/StaticListControls.h"
#include "platform/TestMode.h"
#include "platform/Timer.h"
#include "screenpack/FacepackIds.h"
#include "ui/PostQueue.h"
#include "ui/UiThread.h"

using namespace facepack;

const int CNXChannelsEditorDialog::TEMPLATE_ID = IDD_CHANNELS_EDITOR;
const int CNXChanLevelButtonPopup::TEMPLATE_ID = IDD_CHAN_LEVEL_BUTTON_POPUP;
const int CChanCCCDialog::TEMPLATE_ID = IDD_CHAN_CCC_POPUP;
// The controls that the enable and disable commands switch together. A control added to the
// template stays usable in a disabled editor unless its id is listed here.
const int CNXChannelsEditorDialog::kControlled[kControlledCount] = {
    IDC_CHANED_FULL,  IDC_CHANED_DEFAULT, IDC_CHANED_ZERO,    IDC_CHANED_MINUS,    IDC_CHANED_PLUS,    IDC_CHANED_LEVEL,
    IDC_CHANED_APPLY, IDC_CHANED_PRESET1, IDC_CHANED_PRESET2, IDC_CHANED_PRESET3,  IDC_CHANED_PRESET4, IDC_CHANED_CUT,
    IDC_CHANED_COPY,  IDC_CHANED_PASTE,   IDC_CHANED_CCC,     IDC_CHANED_DMX_UNIT, IDC_CHANED_SPIN};

namespace {

// These colours have red in the lowest byte: 0x00FFFF is full red and full green, so yellow, and
// 0x0000A0 is a dark red. They go through ui::FromColorRef before the toolkit uses them.
constexpr uint32_t YELLOW = 0x00FFFF;
constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t FLASH_COLOUR = 0x0000A0;
constexpr int PRESETS = 4;
constexpr int PRESET_IDS[PRESETS] = {IDC_CHANED_PRESET1, IDC_CHANED_PRESET2, IDC_CHANED_PRESET3, IDC_CHANED_PRESET4};
// The paste button's three brushes.
constexpr int PASTE_FILLED = 0;
// The index follows the order of the MakeBrushes call in OnInitPage: yellow is 0, black is 1 and
// the scheme's button colour is 2. Changing that order means changing these constants too.
constexpr int PASTE_EMPTY = 2;

uint32_t Scheme3ButtonColour()
{
    return TheColorBrushTable().At(3, SCHEME_BUTTON).back;
}

// The clock is monotonic, so setting the wall clock cannot make a held spin button look held for
// hours or for a negative time.
int64_t NowMs()
{
    return static_cast<int64_t>(platform::MonotonicNanos() / 1'000'000);
}

// Holds the console keys off while a popup of the editor is open; they come back however the
// popup ends.
class ConsoleKeysOff {
public:
    // The destructor stores true whatever the flag held before, so two of these must not be
    // nested: the inner one would bring the keys back while the outer popup is still open.
    explicit ConsoleKeysOff(std::atomic<bool>& keys) : m_keys(keys) { m_keys.store(false); }
    ~ConsoleKeysOff() { m_keys.store(true); }
    ConsoleKeysOff(const ConsoleKeysOff&) = delete;
    ConsoleKeysOff& operator=(const ConsoleKeysOff&) = delete;

private:
    // The flag is reached by reference and not through the editor, which may already be destroyed
    // when the popup returns and this object goes out of scope.
    std::atomic<bool>& m_keys;
};

// The level field: the wheel told to the editor, Enter applies.
ui::ControlFactory LevelFieldClass()
{
    // The caller gets a created control or null. A field whose Create failed has no parent that
    // would delete it, so it is deleted here.
    return [](const ui::ControlPlace& place) -> wxWindow* {
        auto* field = new CWheelEdit();
        if (!field->Create(place.host, place.tmpl.id, place.pos, place.size)) {
            delete field;
            return nullptr;
        }
        field->SetWindowStyleFlag(field->GetWindowStyleFlag() | wxTE_CENTRE);
        return field;
    };
}

std::string UpperCase(std::string text)
{
    // The cast to unsigned char is required: std::toupper is undefined for a negative char, which
    // an accented letter can be.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The preset button

bool CNXChanLevelButton::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!ui::OwnerDrawButton::Create(parent, id, pos, size))
        return false;
    // A disabled button ignores the right button as well, so a preset cannot be edited while the
    // editor is disabled.
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& event) {
        if (m_onRightUp && IsEnabled())
            m_onRightUp(*this);
        // Past the handler only the event is touched, not the button: the handler runs a modal
        // popup, and the button may be gone when it returns.
        event.Skip();
    });
    return true;
}

// Both brushes are tried even when the first one fails, and 1 is returned only when both were
// made. DrawButton copes with a missing brush, so a 0 does not stop the button from working.
int CNXChanLevelButton::InitBrushes(uint32_t emptyColour)
{
    m_emptyColour = emptyColour;
    const bool set = m_set.Reset(wxBrush(ui::FromColorRef(YELLOW)));
    const bool empty = m_empty.Reset(wxBrush(ui::FromColorRef(emptyColour)));
    return set && empty ? 1 : 0;
}

// Zero means an empty preset: it has no text and takes the empty brush, and OnLevelButton does
// nothing with it. Other levels are shown in percent whatever unit the field uses, so a level of
// 100 reads "39 %".
void CNXChanLevelButton::SetLevel(uint8_t level)
{
    m_level = level;
    m_text = level != 0 ? wxString::Format("%d %%", PercentOfLevel(level)) : wxString();
    Refresh(false);
}

void CNXChanLevelButton::DrawButton(wxDC& dc, unsigned state)
{
    // The rectangle covers the whole client area, which is why SetLevel can refresh without
    // erasing the background first.
    const wxRect r(GetClientSize());
    const ui::OwnedBrush& brush = m_level != 0 ? m_set : m_empty;
    dc.SetPen(wxPen(ui::FromColorRef((state & ui::BUTTON_PRESSED) ? 0xFFFFFF : 0x808080)));
    // A brush that could not be made is replaced by the stock black one, so the button is still
    // painted.
    dc.SetBrush(brush.IsOk() ? brush.Get() : *wxBLACK_BRUSH);
    dc.DrawRectangle(r);
    if (m_text.empty())
        return;
    dc.SetTextForeground(ui::FromColorRef(m_level != 0 ? BLACK : 0xE0E0E0));
    dc.SetFont(GetFont());
    const wxSize extent = dc.GetTextExtent(m_text);
    // Half of the space left over goes before the text: in a button 60 wide, a text 30 wide starts
    // at 15.
    dc.DrawText(m_text, r.x + (r.width - extent.x) / 2, r.y + (r.height - extent.y) / 2);
}

// ---------------------------------------------------------------------------------------------
// The two popups

CNXChanLevelButtonPopup::CNXChanLevelButtonPopup(uint8_t level, const wxRect& buttonOnScreen)
    : CPopupCellField(IDC_CHAN_PRESET_FIELD, buttonOnScreen), m_level(level)
{
}

EditFieldSpec CNXChanLevelButtonPopup::Rules() const
{
    // The stock rules are copied before the limit is changed, so other percent fields keep theirs.
    // Three characters are enough for 100.
    EditFieldSpec spec = StockEditFieldSpecs[EDITSPEC_PERCENT];
    spec.textLimit = 3;
    return spec;
}

void CNXChanLevelButtonPopup::Start(CXPOPUPEditTextCtrl& edit)
{
    edit.ChangeValue(std::to_string(PercentOfLevel(m_level)));
}

// A number above 100 is refused: keeping its low 8 bits would make 110 a level of 25.
bool CNXChanLevelButtonPopup::Take(const CXPOPUPEditTextCtrl& edit)
{
    // The false asks for a reading in percent. A negative result is a refusal, and m_level then
    // keeps the level the popup was opened with.
    const int level = ReadLevelField(edit.GetValue().ToStdString(), false);
    if (level < 0)
        return false;
    m_level = static_cast<uint8_t>(level);
    return true;
}

// Returns the index of the first cue with exactly this number, or -1. Index 0 is never searched,
// so a caller can test for a result above 0. The range is tested as a negated condition so that
// NaN, which fails every comparison, is refused as well.
int FindCueByNumber(const ShowObject* show, float number)
{
    if (show == nullptr || !(number > 0.0f && number < 10000.0f))
        return -1;
    const CueRecord* cues = show->cues.load();
    const int count = show->cueCount.load();
    for (int i = 1; cues != nullptr && i < count; ++i)
        if (cues[i].number == number)
            return i;
    return -1;
}

CChanCCCDialog::CChanCCCDialog(const ShowObject* show, const wxRect& place)
    : CPopupCellField(IDC_CHAN_CCC_FIELD, place), m_show(show)
{
}

EditFieldSpec CChanCCCDialog::Rules() const
{
    return StockEditFieldSpecs[EDITSPEC_CUE_NUMBER];
}

void CChanCCCDialog::Start(CXPOPUPEditTextCtrl& edit)
{
    edit.SetFloatValue(m_number);
}

bool CChanCCCDialog::Take(const CXPOPUPEditTextCtrl& edit)
{
    const float number = edit.GetFloatValue();
    // The index found is dropped and only the number is kept: OnLevelsFromCue searches again after
    // the popup has closed, in the show open at that moment.
    if (FindCueByNumber(m_show, number) < 0)
        return false;
    m_number = number;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The editor

CNXChannelsEditorDialog::CNXChannelsEditorDialog(ChannelsEditorHost& host) : m_host(host)
{
    // The classes must be registered before CreateFromTemplate makes the controls. LevelField,
    // Preset, PasteButton and Spin cast to these types, so a missing registration would give null
    // there and make OnInitPage fail.
    SetControlClass(IDC_CHANED_LEVEL, LevelFieldClass());
    SetControlClass(IDC_CHANED_SPIN, ConsoleControlClass<CNXSpinButtonCtrl>());
    SetControlClass(IDC_CHANED_PASTE, ConsoleControlClass<CXFramedButton>());
    for (int id : PRESET_IDS)
        SetControlClass(id, ConsoleControlClass<CNXChanLevelButton>());
    for (int id : {IDC_CHANED_APPLY, IDC_CHANED_FULL, IDC_CHANED_DEFAULT, IDC_CHANED_ZERO, IDC_CHANED_MINUS,
                   IDC_CHANED_PLUS, IDC_CHANED_CUT, IDC_CHANED_COPY, IDC_CHANED_CCC})
        SetControlClass(id, ConsoleControlClass<CXOwnerDrawButton>());
}

bool CNXChannelsEditorDialog::Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& position,
                                     const wxSize& size)
{
    // Only the address is kept, for the popups opened later, so the pack must live as long as the
    // editor does. It is set before the template is built.
    m_pack = &pack;
    if (!CreateFromTemplate(parent, pack, TEMPLATE_ID, position))
        return false;
    // The panel covers its place in the main dialog whole.
    SetSize(size);
    return true;
}

wxTextCtrl* CNXChannelsEditorDialog::LevelField() const
{
    // Null when the control is missing or of another type, as with the other accessors below, so
    // callers test the result before they use it.
    return dynamic_cast<wxTextCtrl*>(Control(IDC_CHANED_LEVEL));
}

CNXChanLevelButton* CNXChannelsEditorDialog::Preset(int index) const
{
    // An index outside 0 to 3 gives null instead of reading past PRESET_IDS.
    return index >= 0 && index < PRESETS ? dynamic_cast<CNXChanLevelButton*>(Control(PRESET_IDS[index])) : nullptr;
}

CXFramedButton* CNXChannelsEditorDialog::PasteButton() const
{
    return dynamic_cast<CXFramedButton*>(Control(IDC_CHANED_PASTE));
}

CNXSpinButtonCtrl* CNXChannelsEditorDialog::Spin() const
{
    return dynamic_cast<CNXSpinButtonCtrl*>(Control(IDC_CHANED_SPIN));
}

bool CNXChannelsEditorDialog::DmxUnit() const
{
    // Without the check box the editor works in percent.
    const auto* check = dynamic_cast<const wxCheckBox*>(Control(IDC_CHANED_DMX_UNIT));
    return check != nullptr && check->GetValue();
}

void CNXChannelsEditorDialog::TellTestMode(const std::string& line) const
{
    if (std::getenv("BREVANTOR_TEST_MODE"))
        platform::WriteTestLine("editor:" + line);
}

// Fails when the field, the paste button, the spin or one of the presets is missing. The code
// after these tests can therefore bind to the field and colour the paste button without testing
// them again.
bool CNXChannelsEditorDialog::OnInitPage()
{
    wxTextCtrl* field = LevelField();
    CXFramedButton* paste = PasteButton();
    if (field == nullptr || paste == nullptr || Spin() == nullptr)
        return false;
    for (int i = 0; i < PRESETS; ++i) {
        CNXChanLevelButton* preset = Preset(i);
        if (preset == nullptr)
            return false;
        preset->InitBrushes(Scheme3ButtonColour());
        preset->SetRightReleaseHandler([this](CNXChanLevelButton& button) { OnPresetRightUp(button); });
    }
    // The placeholder is optional: without it m_spinPlacement keeps its earlier value, and
    // MoveSpinToPlacement leaves the spin where it is when that is empty.
    if (wxWindow* place = Control(IDC_CHANED_SPIN_PLACE))
        m_spinPlacement = place->GetRect();
    paste->FreeBrushes();
    paste->MakeBrushes(YELLOW, BLACK, Scheme3ButtonColour());
    m_skipNextApply = 0;
    ShowLevel(m_level);
    LoadLevelButtons();
    ShowPasteBrush();
    MoveSpinToPlacement();
    // The timer gets an id of its own and the handler is bound to that id, so another timer of
    // this window would not advance the flash.
    m_flashTimer.SetOwner(this, wxWindow::NewControlId());
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnFlashTimer(); }, m_flashTimer.GetId());
    // ShowFieldText writes with ChangeValue, which sends no wxEVT_TEXT. The handler therefore runs
    // for what the operator types and not for a level the editor shows.
    field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnLevelFieldChange(); });
    // Enter is taken on its way up, before the window holding the panel makes it its default
    // command.
    field->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Input is handled ahead of posted messages: the channel notice a selection posted (a
        // double click into the grid or a typed command) may still be waiting when the operator
        // types at once. Delivered first, it shows its level before the key lands instead of
        // replacing what was typed.
        wxWeakRef<wxWindow> self(this);
        // A message delivered here may destroy the panel, so the weak reference is tested before a
        // member is used again.
        ui::detail::DispatchPosts();
        if (!self)
            return;
        if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
            OnApplyLevel();
            return;
        }
        event.Skip();
    });
    // A click on the bare panel gives the keyboard back to the level field, so typing can go on at
    // once.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        FocusField();
        event.Skip();
    });
    // The toolkit's text entry does not ask for wheel events: a notch over the field reaches the
    // panel behind it.
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& event) {
        // The event's position is relative to the panel and the field's rectangle is taken on the
        // screen, so the point is converted before the two are compared.
        wxTextCtrl* levelField = LevelField();
        if (levelField != nullptr && levelField->GetScreenRect().Contains(ClientToScreen(event.GetPosition())))
            PostEditWheel(levelField, event);
        else
            event.Skip();
    });
    return true;
}

bool CNXChannelsEditorDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    // The presets and the paste button keep their own colours.
    if (control != nullptr) {
        // The range test needs the four preset ids to be consecutive and in order, as does the
        // subtraction in OnCommand.
        const int id = control->GetId();
        if ((id >= IDC_CHANED_PRESET1 && id <= IDC_CHANED_PRESET4) || id == IDC_CHANED_PASTE)
            return false;
    }
    return SelectCtlColorBrush(colors, kind, CTLFLAG_ALL);
}

void CNXChannelsEditorDialog::FocusField()
{
    if (wxTextCtrl* field = LevelField())
        field->SetFocus();
}

std::string CNXChannelsEditorDialog::FieldText() const
{
    wxTextCtrl* field = LevelField();
    return field != nullptr ? field->GetValue().ToStdString() : std::string();
}

void CNXChannelsEditorDialog::ShowFieldText(const std::string& text)
{
    // A text put in by the editor counts as untouched, so the next apply uses m_level and not the
    // rounded number shown. A caller that wants the text itself to count sets the mark again
    // afterwards.
    m_fieldTouched = false;
    if (wxTextCtrl* field = LevelField())
        field->ChangeValue(text);
}

void CNXChannelsEditorDialog::ShowLevel(uint8_t level)
{
    // The exact level is stored before it is turned into text, since the percent text alone cannot
    // give every level back.
    m_level = level;
    ShowFieldText(std::to_string(DmxUnit() ? level : PercentOfLevel(level)));
}

void CNXChannelsEditorDialog::ResetLevelField()
{
    // Only the editor's own level and text go to 0. The channels keep their levels, unlike with
    // OnLevelZero.
    ShowLevel(0);
    FocusField();
}

// The four presets are packed in one 32-bit word, the first in the lowest byte: 0x40FF8000 gives
// 0, 128, 255 and 64. With no show open the word is 0 and all four buttons become empty.
void CNXChannelsEditorDialog::LoadLevelButtons()
{
    const ShowObject* show = m_host.OpenShow();
    const uint32_t word = show != nullptr ? static_cast<uint32_t>(show->setup.levelPresets) : 0;
    for (int i = 0; i < PRESETS; ++i)
        if (CNXChanLevelButton* preset = Preset(i))
            preset->SetLevel(static_cast<uint8_t>(word >> (8 * i)));
}

void CNXChannelsEditorDialog::SavePresets(ShowObject& show) const
{
    // The reverse of LoadLevelButtons. The word is unsigned because a fourth preset of 128 or
    // more, shifted by 24, reaches the top bit. A missing button leaves its byte 0.
    uint32_t word = 0;
    for (int i = 0; i < PRESETS; ++i)
        if (const CNXChanLevelButton* preset = Preset(i))
            word |= static_cast<uint32_t>(preset->Level()) << (8 * i);
    show.setup.levelPresets = static_cast<int32_t>(word);
}

namespace {

// The flash: the field filled, drawn again, filled, each for its time; then drawn again.
constexpr struct {
    bool flash;
    // How long the step stays before the timer moves on. The three times make a flash of 500 ms.
    int ms;
} kFlashSteps[] = {{true, 200}, {false, 100}, {true, 200}};

}  // namespace

// Two fills of the field in the flash colour, each followed by a redraw, paced by a one-shot
// timer: the flash waits for nothing, so the input that comes meanwhile (a quit included) never
// runs inside it.
void CNXChannelsEditorDialog::FlashLevelField()
{
    UI_ASSERT_THREAD();
    ++m_flashes;
    TellTestMode("flash");
    // A refusal during a flash is counted and told to the test mode, but it neither restarts nor
    // lengthens the flash: one coming at 250 ms still sees it end at 500 ms.
    if (m_flashing)
        return;
    m_flashing = true;
    m_flashStep = 0;
    // OnLevelFieldChange sets this when the text changes during the flash, and the end of the
    // flash reads it to decide whether to select the field.
    m_typedInFlash = false;
    PaintFlashStep(kFlashSteps[0].flash);
    m_flashTimer.StartOnce(kFlashSteps[0].ms);
}

void CNXChannelsEditorDialog::PaintFlashStep(bool flash)
{
    wxTextCtrl* field = LevelField();
    if (field == nullptr)
        return;
    if (flash) {
        // This paints over the control from outside its own paint handler, so the fill lasts only
        // until the field next redraws itself. The two pixels taken off each side leave its border
        // visible.
        wxClientDC dc(field);
        wxRect r(field->GetClientSize());
        r.Deflate(2);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(ui::FromColorRef(FLASH_COLOUR)));
        dc.DrawRectangle(r);
    } else {
        field->Refresh();
        // Update repaints at once. With Refresh alone the repaint could come late and eat into the
        // short gap between the two fills.
        field->Update();
    }
}

void CNXChannelsEditorDialog::OnFlashTimer()
{
    if (!m_flashing)
        return;
    // Step 0 was painted by FlashLevelField. The timer then paints step 1 at 200 ms and step 2 at
    // 300 ms, and at 500 ms the count reaches 3 and the flash ends.
    if (++m_flashStep < static_cast<int>(std::size(kFlashSteps))) {
        PaintFlashStep(kFlashSteps[m_flashStep].flash);
        m_flashTimer.StartOnce(kFlashSteps[m_flashStep].ms);
        return;
    }
    m_flashing = false;
    PaintFlashStep(false);
    // What the operator typed meanwhile stays as typed; otherwise the field is selected whole
    // for the next entry.
    if (wxTextCtrl* field = LevelField(); field != nullptr && !m_typedInFlash) {
        // With the whole text selected, the next key replaces the refused entry. Doing this after
        // typing would make the following key wipe out what was just entered.
        field->SelectAll();
        field->SetFocus();
    }
}

void CNXChannelsEditorDialog::SetLevels(uint8_t level)
{
    {
        // The block ends the access before the host is notified, so the transport is held for the
        // edit alone and not for whatever the host does in response.
        TransportAccess access(m_host.Transport().Guard());
        SetSelectedChannelLevels(m_host.Transport().Live(), level);
    }
    m_host.NotifyLevelsEdited();
    TellTestMode("levels:" + std::to_string(level));
}

void CNXChannelsEditorDialog::OnLevelFull()
{
    // The field is set first and the channels second, and the focus then returns from the button
    // to the field. The zero, default and preset buttons follow the same order.
    ShowLevel(255);
    SetLevels(255);
    FocusField();
}

void CNXChannelsEditorDialog::SetLevelFromRemote(uint8_t level)
{
    // Every level received reaches the channels at once, and only the display is put off. If 10,
    // 20 and 30 arrive before the queued call runs, SetLevels runs three times and the field is
    // redrawn once, with 30.
    m_level = level;
    SetLevels(level);
    // A peer may send levels faster than the field can be redrawn: the field shows the latest
    // once, after the messages waiting are handled.
    if (m_remoteShowPending)
        return;
    m_remoteShowPending = true;
    CallAfter([this] {
        // Cleared before the field is shown, so that a level arriving from here on queues a new
        // redraw.
        m_remoteShowPending = false;
        ShowLevel(m_level);
        if (wxWindow::FindFocus() != LevelField())
            FocusField();
    });
}

void CNXChannelsEditorDialog::OnLevelZero()
{
    ShowLevel(0);
    SetLevels(0);
    FocusField();
}

void CNXChannelsEditorDialog::OnLevelDefault()
{
    const ShowObject* show = m_host.OpenShow();
    const uint8_t level = show != nullptr ? show->setup.defaultLevel : 0;
    const int shown = DmxUnit() ? level : PercentOfLevel(level);
    // A second press goes to full. With a default of 128 in DMX units the first press shows 128,
    // the second finds it there and sets 255, and the third goes back to 128. The text is compared
    // as well as its value, so a typed "0128" still counts as a first press.
    if (ReadLevelField(FieldText(), true) == shown && FieldText() == std::to_string(shown)) {
        OnLevelFull();
        return;
    }
    ShowLevel(level);
    SetLevels(level);
    FocusField();
}

void CNXChannelsEditorDialog::OnLevelButton(int index)
{
    CNXChanLevelButton* preset = Preset(index);
    // An empty preset changes no channel. To set the channels to 0 there is the zero button.
    if (preset == nullptr || preset->Level() == 0) {
        FocusField();
        return;
    }
    ShowLevel(preset->Level());
    SetLevels(preset->Level());
    FocusField();
}

// An untouched field applies the level the editor showed in it: a percent field showing 39 for a
// level of 100 would otherwise apply 99.
void CNXChannelsEditorDialog::OnApplyLevel()
{
    // Paste and cue loading give the selected channels different levels and then post a refresh,
    // which ends here. Without this skip, the cursor channel's level would be applied to the whole
    // selection: channels pasted at 10 and 200 would both end at 10. The mark is used up by one
    // call.
    if (m_skipNextApply == 1) {
        m_skipNextApply = 0;
        return;
    }
    const std::string text = FieldText();
    const int level = !m_fieldTouched ? m_level : ReadLevelField(text, DmxUnit());
    // A text that cannot be read changes neither m_level nor a channel, and it stays in the field
    // to be corrected.
    if (level < 0) {
        FlashLevelField();
        return;
    }
    m_level = static_cast<uint8_t>(level);
    SetLevels(m_level);
}

// Read between two ticks: a fade's tick writes the stage's layer.
uint8_t CNXChannelsEditorDialog::EditLevelOfChannel()
{
    TransportAccess access(m_host.Transport().Guard());
    const LevelLayer* layer = m_host.Transport().Live().editLayer.load();
    // With no edit layer, or a channel outside the table, the level is 0, so callers need no test
    // of their own.
    return layer != nullptr && m_channel >= 0 && m_channel < CONSOLE_CHANNELS ? layer->source[m_channel] : 0;
}

void CNXChannelsEditorDialog::ShowEditLevelOfChannel()
{
    ShowLevel(EditLevelOfChannel());
    m_host.NotifyLevelsEdited();
}

// Moves the selected channels by delta and then reads the cursor channel's level back from the
// edit layer, so the field shows what the transport now holds and not a sum worked out here.
void CNXChannelsEditorDialog::Shift(int delta)
{
    {
        TransportAccess access(m_host.Transport().Guard());
        // Clamped before it is narrowed to 16 bits: 40000 becomes 32767, where a bare cast would
        // turn it into -25536 and reverse the direction.
        ShiftSelectedChannelLevels(m_host.Transport().Live(), static_cast<int16_t>(std::clamp(delta, -32768, 32767)));
    }
    ShowEditLevelOfChannel();
    TellTestMode("shift:" + std::to_string(delta));
}

void CNXChannelsEditorDialog::OnLevelMinus()
{
    const ShowObject* show = m_host.OpenShow();
    // With no show open the step is 0, so no level moves, but the field is still loaded again from
    // the cursor channel.
    Shift(-(show != nullptr ? show->setup.defaultLevelStep : 0));
    FocusField();
}

void CNXChannelsEditorDialog::OnLevelPlus()
{
    const ShowObject* show = m_host.OpenShow();
    Shift(show != nullptr ? show->setup.defaultLevelStep : 0);
    FocusField();
}

void CNXChannelsEditorDialog::ShowPasteBrush()
{
    if (CXFramedButton* paste = PasteButton()) {
        paste->SelectBrush(TheChannelClipboard().filled == 1 ? PASTE_FILLED : PASTE_EMPTY);
        paste->Refresh(false);
    }
}

// Copying changes no level, so unlike cutting it does not notify the host. The paste button is
// updated because the clipboard may now be filled.
void CNXChannelsEditorDialog::OnCopyChannels()
{
    {
        TransportAccess access(m_host.Transport().Guard());
        CopySelectedChannels(m_host.Transport().Live(), TheChannelClipboard());
    }
    ShowPasteBrush();
    FocusField();
}

void CNXChannelsEditorDialog::OnCutChannels()
{
    {
        TransportAccess access(m_host.Transport().Guard());
        CutSelectedChannels(m_host.Transport().Live(), TheChannelClipboard());
    }
    m_host.NotifyLevelsEdited();
    ShowPasteBrush();
    FocusField();
}

void CNXChannelsEditorDialog::OnPasteChannels()
{
    const ChannelClipboard& clipboard = TheChannelClipboard();
    {
        TransportAccess access(m_host.Transport().Guard());
        PasteClipboardLevels(m_host.Transport().Live(), clipboard);
    }
    // The selection is changed after the access has ended, to the channels the clipboard has
    // flagged, so that further edits act on what was just pasted.
    m_host.SelectFlaggedChannels(clipboard.flags);
    // Must be set before the refresh posted below is handled, since that refresh calls
    // OnApplyLevel. See the skip there.
    m_skipNextApply = 1;
    ShowLevel(EditLevelOfChannel());
    m_host.NotifyLevelsEdited();
    ui::PostUiMessage(ui::HandleOf(this), WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_EDITOR, 0);
    FocusField();
}

void CNXChannelsEditorDialog::OnLevelsFromCue()
{
    wxWindow* ccc = Control(IDC_CHANED_CCC);
    ShowObject* show = m_host.OpenShow();
    if (ccc == nullptr || m_pack == nullptr)
        return;
    const wxRect button = ccc->GetScreenRect();
    wxTextCtrl* field = LevelField();
    const int height = field != nullptr ? field->GetCharHeight() : 12;
    const wxSize size(Units().ToPixelsX(36), Units().ToPixelsY(12));
    // The popup is aligned with the button's left side and lies over it, its lower edge a quarter
    // of the text height above the button's. With the button's bottom at 299, a text height of 16
    // and a popup 24 high, the top is 300 - 4 - 24 = 272.
    const wxRect place(button.x, button.GetBottom() + 1 - height / 4 - size.y, size.x, size.y);
    // Taken before the popup runs: if the editor is destroyed meanwhile, the handle can still be
    // looked up, while this can no longer be used.
    const ui::WindowHandle self = ui::HandleOf(this);
    int result = ui::IDCANCEL;
    float number = 0.0f;
    {
        ConsoleKeysOff keysOff(m_host.ConsoleKeys());
        CChanCCCDialog popup(show, place);
        TellTestMode("ccc-open");
        if (popup.CreateFromTemplate(this, *m_pack, CChanCCCDialog::TEMPLATE_ID))
            result = popup.RunModal();
        // The number is copied out while the popup exists. The popup and the key guard both end
        // with this block, before the editor's own state is used again.
        number = popup.CueNumber();
    }
    if (ui::WindowFromHandle(self) == nullptr)
        return;
    // Fetched again because the show may have been closed or replaced while the popup was open.
    // FindCueByNumber gives -1 for a null show, so show is valid wherever cue is above 0.
    show = m_host.OpenShow();
    const int cue = result == ui::IDOK ? FindCueByNumber(show, number) : -1;
    if (cue > 0) {
        {
            TransportAccess access(m_host.Transport().Guard());
            LoadCueLevelsIntoSelection(m_host.Transport().Live(), show->cues.load()[cue].levels);
        }
        // The flags are copied into an array because that is the form SelectFlaggedChannels takes.
        // The copy also stays fixed while the host changes the selection bits in the live state.
        int32_t flags[CONSOLE_CHANNELS];
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            flags[ch] = LoadChannelFlags(m_host.Transport().Live(), ch);
        m_host.SelectFlaggedChannels(flags);
        // The cue may have given the channels different levels, so the refresh posted at the end
        // must not spread the cursor channel's level over them.
        m_skipNextApply = 1;
        ShowLevel(EditLevelOfChannel());
        m_host.NotifyLevelsEdited();
    }
    ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_EDITOR, 0);
}

void CNXChannelsEditorDialog::OnPresetRightUp(CNXChanLevelButton& button)
{
    // Both handles are taken before the popup: the editor and the button are each tested
    // afterwards, since either may be gone by then.
    const ui::WindowHandle self = ui::HandleOf(this);
    const ui::WindowHandle buttonHandle = ui::HandleOf(&button);
    int result = ui::IDCANCEL;
    uint8_t level = button.Level();
    if (m_pack == nullptr)
        return;
    {
        ConsoleKeysOff keysOff(m_host.ConsoleKeys());
        CNXChanLevelButtonPopup popup(button.Level(), button.GetScreenRect());
        TellTestMode("preset-open");
        if (popup.CreateFromTemplate(this, *m_pack, CNXChanLevelButtonPopup::TEMPLATE_ID))
            result = popup.RunModal();
        level = popup.Level();
    }
    if (ui::WindowFromHandle(self) == nullptr || ui::WindowFromHandle(buttonHandle) == nullptr)
        return;
    if (result == ui::IDOK) {
        // Only the button takes the new level here. It gets into the show's record when
        // SavePresets is called.
        button.SetLevel(level);
        m_host.PostConsoleCommand(CONSOLE_CMD_SETUP_CHANGED, 21);
        TellTestMode("preset:" + std::to_string(button.GetId()) + ":" + std::to_string(level));
    }
    button.Refresh(false);
}

void CNXChannelsEditorDialog::OnUnitToggle()
{
    const int n = static_cast<int8_t>(std::atoi(FieldText().c_str()) & 0xFF);
    // The check box has already changed when this runs, so DmxUnit gives the new unit while the
    // text is still in the old one. 50 percent becomes 50 * 255 / 100 + 0.5 = 128 in DMX units. A
    // text without a number counts as 0.
    const int converted = DmxUnit() ? static_cast<int>(n * 255 / 100.0 + 0.5) : std::min(PercentOfLevel(n), 100);
    // An untouched field still stands for the level it was loaded with.
    const bool touched = m_fieldTouched;
    ShowFieldText(std::to_string(converted));
    // ShowFieldText has just cleared the mark, so it is put back. An untouched level of 100
    // switched to percent reads 39, and an apply still sends 100.
    m_fieldTouched = touched;
    FocusField();
    TellTestMode(DmxUnit() ? "unit:dmx" : "unit:percent");
}

void CNXChannelsEditorDialog::OnLevelFieldChange()
{
    m_fieldTouched = true;
    if (m_flashing)
        m_typedInFlash = true;
    // Runs on every change of the text. Commands are recognised in upper case, so the operator can
    // type them in either case, and only the first 127 characters are looked at.
    const std::string text = UpperCase(FieldText().substr(0, 127));
    const LevelFieldCommand command = ReadLevelFieldCommand(text);
    if (command.kind == LevelFieldCommandKind::Typing)
        return;
    // Cleared before the command runs: a selection the command makes reloads the field.
    ShowFieldText("");
    // Set again because ShowFieldText cleared it. If the command does not load the field, Enter
    // then reads the emptied text instead of applying an m_level the operator can no longer see.
    m_fieldTouched = true;
    LiveOutputState& live = m_host.Transport().Live();
    TellTestMode("command:" + text);
    switch (command.kind) {
    case LevelFieldCommandKind::Add:
        m_host.ApplyChannelSelection(command.channel, EDITOR_SELECT_ADD);
        break;
    case LevelFieldCommandKind::Remove:
        // Works on the flag directly, without going through the host, and writes only when the
        // channel is selected.
        if (LoadChannelFlags(live, command.channel) & CHF_SELECTED)
            ClearChannelFlagBits(live, command.channel, CHF_SELECTED);
        break;
    case LevelFieldCommandKind::SelectOnly:
        m_host.ApplyChannelSelection(command.channel, EDITOR_SELECT_ONLY);
        // A device channel gets its own view, posted so that it opens after this text event is
        // finished. For another channel the field flashes, which ends with it selected and
        // focused, ready for a level.
        if (LoadChannelFlags(live, command.channel) & CHF_DEVICE)
            m_host.PostConsoleCommand(CONSOLE_CMD_DEVICE_VIEW, command.channel);
        else
            FlashLevelField();
        break;
    case LevelFieldCommandKind::Range:
        m_host.ApplyChannelSelection(command.channel, EDITOR_SELECT_RANGE);
        break;
    case LevelFieldCommandKind::WithLevel:
        m_host.ApplyChannelSelection(0, EDITOR_SELECT_WITH_LEVEL);
        break;
    case LevelFieldCommandKind::Unselect:
        m_host.PostConsoleCommand(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, -1);
        m_host.ApplyChannelSelection(0, EDITOR_SELECT_NONE);
        break;
    // The text was complete as a command but is none of the kinds above. It has been cleared
    // already, so the flash is the only answer.
    default:
        FlashLevelField();
        break;
    }
}

void CNXChannelsEditorDialog::MoveSpinToPlacement()
{
    if (CNXSpinButtonCtrl* spin = Spin(); spin != nullptr && !m_spinPlacement.IsEmpty())
        spin->SetSize(m_spinPlacement);
}

// Held, each repeat steps by the increment of the seconds it has been held in the chosen table.
void CNXChannelsEditorDialog::SpinStep(int64_t step)
{
    const int64_t now = NowMs();
    // A negative time means the button is not held. The first step of a hold records its start,
    // and the release command sets it back to -1.
    if (m_spinHeldSinceMs < 0)
        m_spinHeldSinceMs = now;
    // Whole seconds, rounded down: 2700 ms counts as 2. The first second of a hold therefore uses
    // entry 0 of the increments.
    const uint32_t held = static_cast<uint32_t>((now - m_spinHeldSinceMs) / 1000);
    const int delta = static_cast<int>(step) * static_cast<int>(m_host.SpinIncrement(held));
    // In percent mode the increment is in percent and is turned into levels, with the fraction
    // dropped towards zero: 4 gives 1020 / 100 = 10, and -4 gives -10. In DMX mode it is used as
    // it is.
    Shift(DmxUnit() ? delta : static_cast<int>(delta * 255 / 100));
}

void CNXChannelsEditorDialog::ShowSpinSpeedMenu()
{
    // The toolkit takes menu ids below 0x7FFF: the items carry their offset from Slow.
    constexpr int kFirstItem = wxID_HIGHEST + 1;
    wxMenu menu;
    menu.AppendCheckItem(kFirstItem, "Slow");
    menu.AppendCheckItem(kFirstItem + 1, "Medium");
    menu.AppendCheckItem(kFirstItem + 2, "Fast");
    // The stored speed is brought into 0 to 2 before it is used as an offset, since Check needs an
    // item that exists.
    const int speed = std::clamp(m_host.SpinSpeed(), 0, 2);
    menu.Check(kFirstItem + speed, true);
    TellTestMode("speed-menu:" + std::to_string(speed));
    // Waits until an item is picked or the menu is dismissed. Dismissing it gives wxID_NONE and
    // leaves the speed alone.
    const int chosen = GetPopupMenuSelectionFromUser(menu, ScreenToClient(wxGetMousePosition()));
    if (chosen != wxID_NONE)
        ChooseSpinSpeed(chosen - kFirstItem);
    FocusField();
}

void CNXChannelsEditorDialog::ChooseSpinSpeed(int speed)
{
    // The host may refuse the change, and then the test mode is told nothing.
    if (speed < 0 || speed > 2 || !m_host.ChooseSpinSpeed(speed))
        return;
    TellTestMode("speed:" + std::to_string(speed));
}

void CNXChannelsEditorDialog::OnConsoleCommand(uint64_t subCode, int64_t lParam)
{
    switch (subCode) {
    case CONSOLE_CMD_MINIMIZE_STATE:
        MoveSpinToPlacement();
        break;
    case CONSOLE_CMD_REFRESH_EDITOR: {
        // A refresh is for the panel in front: one queued before the device panel came forward
        // must not bring the level editor back.
        if (!IsShown())
            break;
        // With no cursor in the grid the editor falls back to channel 0.
        const int cursor = m_host.CursorChannel();
        const int channel = cursor >= 0 ? cursor : 0;
        // Opening the editor for this channel may bring another panel forward instead, so
        // visibility is tested again before a level is applied.
        m_host.OpenChannelLevelEditor(channel);
        if (!IsShown())
            break;
        // The field takes the cursor channel's level before the apply: the channel notice the
        // opening posts comes later, and the field may still show a level of before.
        m_channel = channel;
        // ShowLevel also marks the field untouched, so the apply that follows sends the exact
        // level and not its rounded percent.
        ShowLevel(EditLevelOfChannel());
        OnApplyLevel();
        break;
    }
    case CONSOLE_CMD_ENABLE_EDITOR:
    case CONSOLE_CMD_DISABLE_EDITOR:
        // One loop serves both commands: each control present is enabled or disabled by comparing
        // the command code.
        for (int id : kControlled)
            if (wxWindow* control = Control(id))
                control->Enable(subCode == CONSOLE_CMD_ENABLE_EDITOR);
        break;
    case CONSOLE_CMD_EDITOR_CHANNEL: {
        // The grid's cursor moved: the field shows its level. Applying it here would give every
        // other selected channel the level of the one just clicked (a Ctrl click adding a dark
        // channel would darken the selection).
        const int channel = static_cast<int>((lParam >> 16) & 0xFFFF);
        // The channel is in the bits from 16 up and the level in the lowest byte: 0x00050080 is
        // channel 5 at level 128. A channel outside the table, such as 0xFFFF, becomes 0.
        m_channel = channel < CONSOLE_CHANNELS ? channel : 0;
        // A field the operator selected whole (a double click) stays selected whole, so that the
        // next key replaces the level shown rather than joining it.
        wxTextCtrl* field = LevelField();
        // The selection is read before ShowLevel, because replacing the text loses it. An empty
        // field does not count as selected whole.
        long from = 0;
        long to = 0;
        if (field != nullptr)
            field->GetSelection(&from, &to);
        const bool wholeSelected = field != nullptr && !field->IsEmpty() && from == 0 && to == field->GetLastPosition();
        ShowLevel(static_cast<uint8_t>(lParam & 0xFF));
        if (wholeSelected)
            field->SelectAll();
        break;
    }
    case CONSOLE_CMD_EDIT_WHEEL: {
        const ShowObject* show = m_host.OpenShow();
        // Bit 16 asks for a fixed step of 2 levels. Without it the show's own step is used, or 0
        // when no show is open.
        const int step = (lParam & 0x10000) ? 2 : (show != nullptr ? show->setup.defaultLevelStep : 0);
        // The low 16 bits are read as a signed number and only the sign is used: 0xFF88 is -120
        // and lowers the levels. How far the wheel turned makes no difference.
        Shift(static_cast<int16_t>(lParam & 0xFFFF) > 0 ? step : -step);
        break;
    }
    case CONSOLE_CMD_SPIN_DELTA:
        SpinStep(lParam);
        break;
    case CONSOLE_CMD_SPIN_RELEASED:
        // Ends the hold, so the next press starts again from the increment for 0 seconds. Without
        // this, a later single click would step as if the button had been held all the time.
        m_spinHeldSinceMs = -1;
        FocusField();
        break;
    case CONSOLE_CMD_SPIN_RIGHT_CLICK:
        ShowSpinSpeedMenu();
        break;
    default:
        break;
    }
}

void CNXChannelsEditorDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND) {
        OnConsoleCommand(event.WParam(), event.LParam());
        return;
    }
    ui::TemplatePage::OnMessage(event);
}

void CNXChannelsEditorDialog::OnCommand(int id, int code)
{
    // Tested before the notification code, so the check box is handled whatever code it sends. The
    // controls below act on a click alone.
    if (id == IDC_CHANED_DMX_UNIT) {
        OnUnitToggle();
        return;
    }
    if (code != ui::BN_CLICKED) {
        ui::TemplatePage::OnCommand(id, code);
        return;
    }
    switch (id) {
    case IDC_CHANED_APPLY:
        OnApplyLevel();
        // The button took the focus when it was clicked. Enter also ends in OnApplyLevel but needs
        // no such step, as the field already has the focus.
        FocusField();
        break;
    case IDC_CHANED_FULL:
        OnLevelFull();
        break;
    case IDC_CHANED_DEFAULT:
        OnLevelDefault();
        break;
    case IDC_CHANED_ZERO:
        OnLevelZero();
        break;
    case IDC_CHANED_MINUS:
        OnLevelMinus();
        break;
    case IDC_CHANED_PLUS:
        OnLevelPlus();
        break;
    case IDC_CHANED_PRESET1:
    case IDC_CHANED_PRESET2:
    case IDC_CHANED_PRESET3:
    case IDC_CHANED_PRESET4:
        // Turns the id into the index 0 to 3 that Preset expects, which holds as long as the four
        // ids are consecutive.
        OnLevelButton(id - IDC_CHANED_PRESET1);
        break;
    case IDC_CHANED_CUT:
        OnCutChannels();
        break;
    case IDC_CHANED_COPY:
        OnCopyChannels();
        break;
    case IDC_CHANED_PASTE:
        OnPasteChannels();
        break;
    case IDC_CHANED_CCC:
        OnLevelsFromCue();
        break;
    default:
        ui::TemplatePage::OnCommand(id, code);
        break;
    }
}
