/*
 * Edits one packed 32-bit word that says what the tap tempo and the VU meter drive, which source
 * the meter takes and at what threshold. A click or a combo choice reaches OnCommand, whose
 * handlers read the row and change bits of that word; the fader instead posts its position to the
 * window, where OnMessage hands it to SetThreshold. Changes go to the live word at once, and only
 * OnRecord copies it into the show. The two target handlers look at each other's bits before
 * taking Sequence. OnInitDialog runs the same handlers by hand, so a stored word passes the same
 * checks as a user's choice.
 */
#include "console/views/taptempo/TapTempoDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/core/PlaybackClock.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/UiImageTable.h"
#include "screenpack/FacepackIds.h"
#include "ui/OwnerDrawControls.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/statbmp.h>

using namespace facepack;

namespace {

// A quick second press arrives as a double-click event instead of a second button-down, so both
// have to count or that press could not start a drag.
bool IsPress(const wxMouseEvent& event)
{
    return event.GetEventType() == wxEVT_LEFT_DOWN || event.GetEventType() == wxEVT_LEFT_DCLICK;
}

// The row number is also the value kept in the tap target bits (0, 1 or 2), so the order must not
// change.
constexpr const char* TAP_TARGETS[] = {"(No Control)", "Chasers", "Sequence"};
// Runs parallel to VU_TARGET_OF_ROW: a new or moved row needs the same change there and in the row
// tests of OnVuTarget.
constexpr const char* VU_TARGETS[] = {"(No Control)", "Chasers", "Sequence", "Modulator"};
constexpr const char* SOURCES[] = {"(No Source)", "Output", "Input"};
// The VU target's bits by the combo's row.
constexpr int32_t VU_TARGET_OF_ROW[] = {0, 0x4, 0x8, 0x10};
// The audio control mode the main dialog takes after a VU-target choice: 17 also drops the
// audio-driven strips to 0; the Modulator keeps them.
constexpr int64_t AUDIO_MODE_RELEASE = 17;
constexpr int64_t AUDIO_MODE_KEEP = 16;

// Shown and hidden as one group with the VU check box; OnVuTarget then decides about the trigger
// and its label alone.
constexpr int VU_CONTROLS[] = {IDC_VUMETER_TARGET_LABEL, IDC_VUMETER_SOURCE_LABEL, IDC_VUMETER_TRIGGER_LABEL,
                               IDC_VUMETER_TARGET,       IDC_VUMETER_SOURCE,       IDC_VUMETER_TRIGGER,
                               IDC_VUMETER_LEVEL};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The trigger fader

bool CVUThresholdSlider::BeforeMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (IsPress(event)) {
        // Beside the thumb a press does nothing: the threshold never jumps a page.
        if (!GetThumbRect().Contains(event.GetPosition()))
            return false;
        // Set only by a press on the thumb, so moves and releases that began elsewhere post
        // nothing.
        m_dragging = 1;
    } else if (type == wxEVT_LEFT_UP) {
        if (m_dragging)
            PostThreshold();
        // Cleared after the final post, since PostThreshold is reached only while a drag is on.
        m_dragging = 0;
    }
    return true;
}

// The threshold follows the thumb where the move has put it.
void CVUThresholdSlider::AfterMouse(wxMouseEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (m_dragging && (type == wxEVT_MOTION || type == wxEVT_LEAVE_WINDOW))
        PostThreshold();
}

void CVUThresholdSlider::PostThreshold()
{
    // Queued rather than called: the word changes when the dialog's OnMessage gets to it, not
    // during the mouse event.
    ui::PostUiMessage(m_owner, WM_CONSOLE_COMMAND, VU_CMD_THRESHOLD, GetPos());
}

// ---------------------------------------------------------------------------------------------
// The window

CTapTempoVUDialog::CTapTempoVUDialog(ConsoleContext& context, ui::WindowHandle mainDialog, int32_t meterFlags)
    : CConsoleDialog(4, 0), m_context(context), m_mainDialog(mainDialog), m_meterFlags(meterFlags)
{
}

CTapTempoVUDialog::~CTapTempoVUDialog()
{
    // The handler goes first, so a destroy event sent by the base destructors cannot call into
    // this half-destroyed object; OnDestroy is then called directly and its flag keeps it from
    // running twice.
    Unbind(wxEVT_DESTROY, &CTapTempoVUDialog::OnDestroyEvent, this);
    OnDestroy();
}

bool CTapTempoVUDialog::Create(wxWindow* owner, const ui::ResourceSource& pack)
{
    // Has to come before the template is created, so that the trigger is built as the class
    // Fader() looks for.
    SetControlClass(IDC_VUMETER_TRIGGER, ConsoleControlClass<CVUThresholdSlider>());
    if (!CreateFromTemplate(owner, pack, IDD_TAPTEMPO))
        return false;
    if (HasEnded())
        return false;
    Bind(wxEVT_DESTROY, &CTapTempoVUDialog::OnDestroyEvent, this);
    BindQuickHelpKey(this, TAP_TEMPO_HELP_PAGE);
    return true;
}

CVUThresholdSlider* CTapTempoVUDialog::Fader() const
{
    return Control<CVUThresholdSlider>(IDC_VUMETER_TRIGGER);
}

int32_t CTapTempoVUDialog::Word() const
{
    // The clock's copy is preferred when there is a clock; SetWord writes both, so either gives
    // the same value after a change made here.
    return m_context.clock != nullptr ? m_context.clock->audioControl.load(std::memory_order_relaxed)
                                      : m_context.AudioControlSetting.load(std::memory_order_relaxed);
}

// The console's word and the clock's copy that the meter and the beats read.
void CTapTempoVUDialog::SetWord(int32_t word)
{
    m_context.AudioControlSetting.store(word, std::memory_order_relaxed);
    if (m_context.clock != nullptr)
        m_context.clock->audioControl.store(word, std::memory_order_relaxed);
}

void CTapTempoVUDialog::PostToMain(uint64_t subCode, int64_t lParam)
{
    ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, subCode, lParam);
}

int CTapTempoVUDialog::Selection(int id) const
{
    // A missing combo and an empty selection both give wxNOT_FOUND, on which the handlers return
    // without touching the word.
    auto* combo = Control<wxComboBox>(id);
    return combo != nullptr ? combo->GetSelection() : wxNOT_FOUND;
}

void CTapTempoVUDialog::Select(int id, int index)
{
    // SetSelection sends no change event, so callers run the target or source handler themselves,
    // and a fallback to row 0 does not re-enter it.
    if (auto* combo = Control<wxComboBox>(id))
        combo->SetSelection(index);
}

void CTapTempoVUDialog::ShowControl(int id, bool show)
{
    if (wxWindow* control = Control(id))
        control->Show(show);
}

bool CTapTempoVUDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    CVUThresholdSlider* fader = Fader();
    if (fader == nullptr)
        return false;
    fader->SetOwner(Handle());
    fader->SetRange(0, 100, false);
    fader->SetPos(0, false);
    fader->SetTicFreq(10);
    // The threshold is the word's second byte: 0x3204 gives 0x32, so the fader starts at 50.
    const int threshold = (Word() >> 8) & 0xFF;
    fader->SetPos(threshold);
    if (auto* bar = Control<ui::ProgressBar>(IDC_VUMETER_LEVEL))
        bar->SetRange(100);
    struct List {
        int id;
        std::span<const char* const> texts;
    };
    // The rows must exist before OnTapEnable and OnVuEnable below select among them.
    for (const List& list : {List{IDC_TAPTEMPO_TARGET, TAP_TARGETS}, List{IDC_VUMETER_TARGET, VU_TARGETS},
                             List{IDC_VUMETER_SOURCE, SOURCES}}) {
        if (auto* combo = Control<wxComboBox>(list.id))
            for (const char* text : list.texts)
                combo->Append(wxString::FromUTF8(text));
    }
    ShowControl(IDC_TAPTEMPO_TARGET_LABEL, false);
    ShowControl(IDC_TAPTEMPO_TARGET, false);
    if (auto* tap = Control<wxCheckBox>(IDC_TAPTEMPO_ENABLE))
        tap->SetValue((Word() & TAP_ENABLED_BIT) != 0);
    // Setting the check box from code sends no click, so the handler is called here. Tap runs
    // before VU: if a stored word has both driving the sequence with the VU enabled, the tap
    // target is the one that gets dropped.
    OnTapEnable();
    HideVuControls();
    if (m_meterFlags != 0) {
        if (auto* vu = Control<wxCheckBox>(IDC_VUMETER_ENABLE))
            vu->SetValue((Word() & VU_ENABLED_BIT) != 0);
        OnVuEnable();
    } else {
        // With no meter flags the VU part is only hidden; its bits in the word stay as they were.
        ShowControl(IDC_VUMETER_ENABLE, false);
        ShowControl(IDC_VUMETER_ENABLE_LABEL, false);
    }
    RefreshModePicture();
    return true;
}

void CTapTempoVUDialog::OnCommand(int id, int code)
{
    if (code == ui::BN_CLICKED) {
        switch (id) {
        case IDC_TAPTEMPO_ENABLE:
            OnTapEnable();
            return;
        case IDC_VUMETER_ENABLE:
            OnVuEnable();
            return;
        case IDC_TAPTEMPO_RECORD:
            OnRecord();
            return;
        default:
            break;
        }
    }
    if (code == ui::CBN_SELCHANGE) {
        switch (id) {
        case IDC_TAPTEMPO_TARGET:
            OnTapTarget();
            return;
        case IDC_VUMETER_TARGET:
            OnVuTarget();
            return;
        case IDC_VUMETER_SOURCE:
            OnSource();
            return;
        default:
            break;
        }
    }
    // Enter and Escape leave the window as it is: it closes by its close box.
    if (id == ui::IDOK)
        return;
    CConsoleDialog::OnCommand(id, code);
}

void CTapTempoVUDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND && event.WParam() == VU_CMD_THRESHOLD) {
        SetThreshold(static_cast<int>(event.LParam()));
        return;
    }
    CConsoleDialog::OnMessage(event);
}

void CTapTempoVUDialog::OnTapEnable()
{
    auto* check = Control<wxCheckBox>(IDC_TAPTEMPO_ENABLE);
    if (check != nullptr && check->GetValue()) {
        SetBits(0, TAP_ENABLED_BIT);
        ShowControl(IDC_TAPTEMPO_TARGET_LABEL, true);
        ShowControl(IDC_TAPTEMPO_TARGET, true);
        const int target = Word() & TAP_TARGET_BITS;
        // A stored value above 2 has no row and shows as "(No Control)"; OnTapTarget then clears
        // it from the word.
        Select(IDC_TAPTEMPO_TARGET, target <= 2 ? target : 0);
        OnTapTarget();
    } else {
        // The target stays: checked again, the same choice comes back.
        SetBits(TAP_ENABLED_BIT, 0);
        ShowControl(IDC_TAPTEMPO_TARGET_LABEL, false);
        ShowControl(IDC_TAPTEMPO_TARGET, false);
    }
    RefreshModePicture();
}

void CTapTempoVUDialog::OnTapTarget()
{
    const int row = Selection(IDC_TAPTEMPO_TARGET);
    if (row == wxNOT_FOUND)
        return;
    // Cleared first, so row 0 and the refused Sequence both end with no tap target.
    SetBits(TAP_TARGET_BITS, 0);
    if (row == 1) {
        SetBits(0, 1);
    } else if (row == 2) {
        const int32_t word = Word();
        // A VU target of Sequence blocks the tap only while the VU is enabled. If it is off, the
        // tap may take the sequence, and checking the VU box later meets the opposite test in
        // OnVuTarget.
        if ((word & VU_ENABLED_BIT) && (word & VU_TARGET_BITS) == VU_TARGET_SEQUENCE) {
            m_context.WarnBox(ONE_SEQUENCE_DRIVER_WARNING);
            Select(IDC_TAPTEMPO_TARGET, 0);
        } else {
            SetBits(0, 2);
        }
    }
}

void CTapTempoVUDialog::OnVuEnable()
{
    auto* check = Control<wxCheckBox>(IDC_VUMETER_ENABLE);
    if (check != nullptr && check->GetValue()) {
        SetBits(0, VU_ENABLED_BIT);
        for (int id : VU_CONTROLS)
            ShowControl(id, true);
        // Read once, before OnVuTarget and OnSource rewrite these bits. A target of 0x8 finds row
        // 2, Sequence; a value that matches no row leaves row 0.
        const int32_t word = Word();
        int row = 0;
        for (int r = 1; r < 4; ++r)
            if ((word & VU_TARGET_BITS) == VU_TARGET_OF_ROW[r])
                row = r;
        Select(IDC_VUMETER_TARGET, row);
        // Output wins if both source bits are set, and OnSource then stores just the one.
        Select(IDC_VUMETER_SOURCE, (word & SOURCE_OUTPUT_BIT) ? 1 : (word & SOURCE_INPUT_BIT) ? 2 : 0);
        // Must follow the loop that shows the whole group, because it hides the trigger again for
        // "(No Control)" and Modulator.
        OnVuTarget();
        OnSource();
    } else {
        // Target, source and threshold stay for the next time it is checked.
        SetBits(VU_ENABLED_BIT, 0);
        HideVuControls();
    }
    RefreshModePicture();
}

void CTapTempoVUDialog::OnVuTarget()
{
    const int row = Selection(IDC_VUMETER_TARGET);
    if (row == wxNOT_FOUND || row > 3)
        return;
    SetBits(VU_TARGET_BITS, 0);
    if (row == 2 && (Word() & TAP_TARGET_BITS) == 2) {
        // The tap tempo drives the sequence already, enabled or not.
        m_context.WarnBox(ONE_SEQUENCE_DRIVER_WARNING);
        Select(IDC_VUMETER_TARGET, 0);
        return;
    }
    // Only Chasers and Sequence use the trigger. Row 2 shows it, sets 0x8 and posts 17; row 3
    // hides it, sets 0x10 and posts 16.
    const bool trigger = row == 1 || row == 2;
    ShowControl(IDC_VUMETER_TRIGGER_LABEL, trigger);
    ShowControl(IDC_VUMETER_TRIGGER, trigger);
    SetBits(0, VU_TARGET_OF_ROW[row]);
    PostToMain(CONSOLE_CMD_AUDIO_CONTROL, row == 3 ? AUDIO_MODE_KEEP : AUDIO_MODE_RELEASE);
}

void CTapTempoVUDialog::OnSource()
{
    const int row = Selection(IDC_VUMETER_SOURCE);
    if (row == wxNOT_FOUND)
        return;
    // A source can be chosen only if its meter flag says it is open; otherwise the source bits are
    // cleared and the combo goes back to "(No Source)".
    if ((row == 1 && !(m_meterFlags & METER_OUTPUT_OPEN)) || (row == 2 && !(m_meterFlags & METER_INPUT_OPEN))) {
        m_context.ErrorBox(row == 1 ? OUTPUT_SOURCE_ERROR : INPUT_SOURCE_ERROR);
        SetBits(SOURCE_BITS, 0);
        Select(IDC_VUMETER_SOURCE, 0);
        return;
    }
    SetBits(SOURCE_BITS, row == 1 ? SOURCE_OUTPUT_BIT : row == 2 ? SOURCE_INPUT_BIT : 0);
}

void CTapTempoVUDialog::SetThreshold(int threshold)
{
    // The threshold is kept in three places that must agree: the clock, AudioMode and the word's
    // second byte. 75 is stored as 75 in the first two and as 0x4B00 in the word. Within the
    // fader's range of 0 to 100 the mask changes nothing.
    const int32_t value = threshold & 0xFF;
    if (m_context.clock != nullptr)
        m_context.clock->audioThreshold.store(threshold, std::memory_order_relaxed);
    m_context.AudioMode.store(value, std::memory_order_relaxed);
    SetBits(VU_THRESHOLD_BITS, value << 8);
}

void CTapTempoVUDialog::OnRecord()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr)
        return;
    // Until this store the choices live only in the console's and the clock's words; without a
    // show nothing is recorded.
    __atomic_store_n(&show->setup.audioSettings, Word(), __ATOMIC_RELAXED);
    show->modified.store(1);
    PostToMain(CONSOLE_CMD_DATA_CHANGED, 1);
}

void CTapTempoVUDialog::RefreshModePicture()
{
    // Bits 5 and 6 form the picture index, 0 to 3: a word with 0x60 set gives 3. If that image is
    // missing, the former picture stays.
    m_modePicture = (Word() >> 5) & 3;
    if (auto* picture = Control<wxStaticBitmap>(IDC_TAPTEMPO_LAMP)) {
        const ui::OwnedBitmap& image = TheUiImageTable().tapTempo[m_modePicture];
        if (image && image->IsOk())
            picture->SetBitmap(image.Get());
        picture->Refresh();
    }
    // The main dialog copies the enable bits into its status item.
    PostToMain(CONSOLE_CMD_AUDIO_CONTROL, 0);
}

void CTapTempoVUDialog::HideVuControls()
{
    for (int id : VU_CONTROLS)
        ShowControl(id, false);
}

void CTapTempoVUDialog::ShowLevel(int level)
{
    // Levels outside the bar's range are pinned to its ends: 130 shows as 100, -5 as 0.
    if (auto* bar = Control<ui::ProgressBar>(IDC_VUMETER_LEVEL))
        bar->SetValue(std::clamp(level, 0, 100));
}

void CTapTempoVUDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child windows propagate up to the dialog too; without this test the first
    // control to go would run OnDestroy early.
    if (event.GetEventObject() == this)
        OnDestroy();
}

void CTapTempoVUDialog::OnDestroy()
{
    // Reached from the destroy event and again from the destructor; the flag lets the main dialog
    // get a single refresh request.
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_frame = DialogFrame{};
    PostToMain(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}
