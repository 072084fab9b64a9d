/*
 * Edits a working copy of one stored sequence and writes it back only at OK. OnInitDialog builds
 * the grid view, then fills the copy; OnCommand changes the copy through the frame functions, and
 * UpdateShownFrame carries the result to the grid and the labels. OnOK adds the name and the type,
 * replaces the stored sequence under the playback guard and posts a change notice. A null m_record
 * means that the copy was not made, and the methods that use it check for that first.
 */
#include "console/screen/VSeqEditorDialog.h"

#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/VSeqFrames.h"
#include "console/screen/VSeqView.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/ControlBindings.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

#include <wx/ctrlsub.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using namespace facepack;

namespace {

constexpr char TEST_LINE_PREFIX[] = "vseq-editor:";

void TellTestMode(const std::string& line)
{
    // Only the variable's presence counts, so even an empty value turns the lines on.
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "%s%s\n", TEST_LINE_PREFIX, line.c_str());
}

// "place:<id>:x:y:w:h", the control's rectangle on the screen, for the tests that click it from
// outside.
void TellPlace(const wxWindow* control)
{
    if (control == nullptr || !std::getenv("BREVANTOR_TEST_MODE"))
        return;
    const wxRect r = control->GetScreenRect();
    TellTestMode("place:" + std::to_string(control->GetId()) + ":" + std::to_string(r.x) + ":" + std::to_string(r.y) +
                 ":" + std::to_string(r.width) + ":" + std::to_string(r.height));
}

}  // namespace

const int CVSeqEditorDialog::TEMPLATE_ENTRY = IDD_VSEQ_EDITOR_ENTRY;

namespace {

constexpr int NAME_CHARS = 24;
// The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
// final "e" would be read as part of \xE9.
constexpr const char kModified[] = "Modification de s\xE9quence virtuelle termin\xE9"
                                   "e.";
constexpr const char kModifyFailed[] = "Erreur de modification de s\xE9quence virtuelle.";

void FillTypes(wxWindow* control, int mode)
{
    // Any control with an item list will do; a missing one or another kind is left alone.
    auto* container = dynamic_cast<wxItemContainer*>(control);
    if (container == nullptr)
        return;
    container->Clear();
    container->Append("Normal");
    container->Append("Loop");
    // The items are added in the order of the mode values, so the selection is the mode; a mode
    // other than 1 shows as Normal.
    container->SetSelection(mode == 1 ? 1 : 0);
}

int TypeSelection(wxWindow* control)
{
    auto* container = dynamic_cast<wxItemContainer*>(control);
    const int selection = container != nullptr ? container->GetSelection() : 0;
    // No selection is reported as -1 and becomes 0, Normal.
    return selection == 1 ? 1 : 0;
}

}  // namespace

CVSeqEditorDialog::CVSeqEditorDialog(ShowObject& show, int sequenceIndex, const LiveOutputState* live)
    : CKeysOffDialog(2, 12), m_show(show), m_live(live), m_sequence(sequenceIndex)
{
}

int CVSeqEditorDialog::FrameIndex() const
{
    return m_record != nullptr ? ClampedFrameIndex(*m_record) : 0;
}

int CVSeqEditorDialog::FrameCount() const
{
    return m_record != nullptr ? ClampedFrameCount(*m_record) : 0;
}

bool CVSeqEditorDialog::OnInitDialog()
{
    HoldConsoleKeys();
    if (!CConsoleDialog::OnInitDialog())
        return false;
    const int count = m_show.virtualSeqs != nullptr ? m_show.virtualSeqCount.load() : 0;
    // With 3 sequences only 0 to 2 pass. A missing table counts as 0 sequences, so every index
    // fails, and a count beyond the table's size is cut to it.
    if (m_show.recordingSeq == nullptr || m_sequence < 0 || m_sequence >= std::min(count, MAX_VIRTUAL_SEQS))
        return false;

    // Leaves no second view behind if the dialog is initialised again.
    if (m_view != nullptr)
        m_view->Destroy();
    m_view = new CQZNXVSeqView();
    if (m_live != nullptr) {
        // The flags are read once, here; the view is handed this copy, not the live state.
        int32_t flags[CONSOLE_CHANNELS];
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            flags[ch] = LoadChannelFlags(*m_live, ch);
        m_view->TakeChannelFlags(flags);
    }
    if (!m_view->CreateOverPlaceholder(this, IDC_VSEQ_EDITOR_VIEW)) {
        // The window was never created, so no parent will delete it; the null pointer keeps the
        // later checks true.
        delete m_view;
        m_view = nullptr;
        return false;
    }
    m_view->Show();

    m_layerMode = m_show.setup.layerSetting != 0 ? 1 : 0;
    m_layerCount = 0;
    // A cell count outside 0 to MAX_LAYER_CELLS is taken as no cells rather than cut to the limit.
    if (m_layerMode && m_show.layerCells != nullptr)
        m_layerCount =
            m_show.layerCellCount >= 0 && m_show.layerCellCount <= MAX_LAYER_CELLS ? m_show.layerCellCount : 0;
    m_view->SetLayer(m_layerMode, m_layerMode ? m_show.layerCells : nullptr, m_layerCount);

    // Set only after the view exists, so a record that is present implies a view as well.
    m_record = m_show.recordingSeq;
    std::memset(m_record, 0, sizeof(VirtualSeqRecord));
    std::memcpy(m_record, &m_show.virtualSeqs[m_sequence], sizeof(VirtualSeqRecord));
    // The counters and the name come from stored data, so they are brought into range and
    // terminated before anything indexes frames or reads the name.
    ClampFrameFields(*m_record);
    m_record->name[sizeof m_record->name - 1] = '\0';

    for (int id : {IDC_VSEQ_EDITOR_FRAME, IDC_VSEQ_EDITOR_COUNT, IDC_VSEQ_EDITOR_TIME})
        InsetWindowByOnePixel(Control(id));
    // The editor opens on the first frame, whatever index was stored with the sequence.
    m_record->frameIndex = 0;

    if (auto* name = dynamic_cast<wxTextCtrl*>(Control(IDC_VSEQ_EDITOR_NAME))) {
        name->SetMaxLength(NAME_CHARS);
        // ChangeValue sets the text without sending a text event, unlike SetValue.
        name->ChangeValue(wxString::FromUTF8(platform::Cp1252ToUtf8(platform::FieldText(m_record->name, NAME_CHARS))));
    }
    FillTypes(Control(IDC_VSEQ_EDITOR_TYPE), m_record->mode);

    // The hook sees a key before the focused control does. The page keys end here; Skip lets all
    // others travel on, so typing in the name field still works.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_PAGEUP || event.GetKeyCode() == WXK_NUMPAD_PAGEUP) {
            PageBy(-1);
            return;
        }
        if (event.GetKeyCode() == WXK_PAGEDOWN || event.GetKeyCode() == WXK_NUMPAD_PAGEDOWN) {
            PageBy(1);
            return;
        }
        event.Skip();
    });
    BindQuickHelpKey(this, VSEQ_HELP_PAGE);
    UpdateShownFrame();
    // Runs from the event loop after this method has returned, so the reported place and labels
    // are those of the finished dialog.
    CallAfter([this] {
        TellPlace(Control(ui::IDOK));
        const wxWindow* count = Control(IDC_VSEQ_EDITOR_COUNT);
        const wxWindow* time = Control(IDC_VSEQ_EDITOR_TIME);
        if (count != nullptr && time != nullptr)
            TellTestMode("open:" + count->GetLabel().utf8_string() + ":" + time->GetLabel().utf8_string());
    });
    return true;
}

void CVSeqEditorDialog::UpdateShownFrame()
{
    if (m_record == nullptr || m_view == nullptr)
        return;
    // The clamped index is what keeps the access to frames below inside the array.
    const int index = ClampedFrameIndex(*m_record);
    const int count = ClampedFrameCount(*m_record);
    m_view->ShowFrame(m_record->frames[index]);
    char time[24];
    // The time comes from the frame count, so it is the length of the whole sequence and does not
    // change while stepping through it.
    FormatVSeqTime(count, time);
    // The index is shown counting from zero: a sequence of one frame reads "Frame : 0000" and
    // "Count : 0001".
    const struct {
        int id;
        const char* format;
        int value;
    } statics[] = {{IDC_VSEQ_EDITOR_FRAME, "Frame : %04d", index}, {IDC_VSEQ_EDITOR_COUNT, "Count : %04d", count}};
    for (const auto& line : statics) {
        std::snprintf(m_text, sizeof m_text, line.format, line.value);
        if (wxWindow* control = Control(line.id))
            control->SetLabel(m_text);
    }
    std::snprintf(m_text, sizeof m_text, "Time : %s", time);
    if (wxWindow* control = Control(IDC_VSEQ_EDITOR_TIME))
        control->SetLabel(m_text);
}

void CVSeqEditorDialog::PageBy(int direction)
{
    if (m_view == nullptr)
        return;
    // The view's current start is the only paging state; buttons and keys both move it through
    // here.
    m_view->SetPageStart(direction > 0 ? NextGridPage(m_view->PageStart()) : PreviousGridPage(m_view->PageStart()));
}

void CVSeqEditorDialog::OnCommand(int id, int code)
{
    // Anything but a click, or any command before the copy exists, is left to the base dialog.
    if (m_record == nullptr || code != ui::BN_CLICKED) {
        CConsoleDialog::OnCommand(id, code);
        return;
    }
    switch (id) {
    case IDC_VSEQ_EDITOR_FIRST:
        StepFrame(*m_record, FrameStep::First);
        break;
    case IDC_VSEQ_EDITOR_PREVIOUS:
        StepFrame(*m_record, FrameStep::Previous);
        break;
    case IDC_VSEQ_EDITOR_NEXT:
        StepFrame(*m_record, FrameStep::Next);
        break;
    case IDC_VSEQ_EDITOR_LAST:
        StepFrame(*m_record, FrameStep::Last);
        break;
    case IDC_VSEQ_EDITOR_DELETE:
        DeleteShownFrame(*m_record);
        break;
    case IDC_VSEQ_EDITOR_TRIM_START:
        TrimLeadingEmptyFrames(*m_record);
        break;
    case IDC_VSEQ_EDITOR_TRIM_END:
        TrimTrailingEmptyFrames(*m_record);
        break;
    // Paging and the value display touch only the view, so these cases return instead of going on
    // to the refresh below.
    case IDC_VSEQ_EDITOR_PAGE_UP:
        PageBy(-1);
        return;
    case IDC_VSEQ_EDITOR_PAGE_DOWN:
        PageBy(1);
        return;
    case IDC_VSEQ_EDITOR_DMX:
        if (m_view != nullptr)
            m_view->SetDmxValues(ui::IsControlChecked(Control(IDC_VSEQ_EDITOR_DMX)));
        return;
    default:
        CConsoleDialog::OnCommand(id, code);
        return;
    }
    // Reached only after a step, a deletion or a trim, each of which can change the index or the
    // count.
    UpdateShownFrame();
}

void CVSeqEditorDialog::OnOK()
{
    if (m_record == nullptr) {
        EndDialog(ui::IDCANCEL);
        return;
    }
    std::string name;
    // Converted before cutting: in Windows-1252 a character is one byte, so the cut to 24 bytes
    // below cannot split one, as it could in UTF-8.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(Control(IDC_VSEQ_EDITOR_NAME)))
        name = platform::Utf8ToCp1252(edit->GetValue().utf8_string());
    std::memset(m_record->name, 0, sizeof m_record->name);
    // The size passed is 25, leaving room for the closing zero after 24 characters.
    platform::CopyToField(m_record->name, NAME_CHARS + 1, name.substr(0, NAME_CHARS));
    m_record->mode = TypeSelection(Control(IDC_VSEQ_EDITOR_TYPE));
    ClampFrameFields(*m_record);
    int replaced = 0;
    {
        // The optional lets the access be taken only when there is a guard. The inner block ends
        // it right after the replacement, so playback is not held up while a message box waits for
        // an answer.
        std::optional<TransportAccess> access;
        if (playbackGuard)
            access.emplace(*playbackGuard);
        replaced = ReplaceVirtualSeq(m_show, m_sequence, *m_record);
    }
    if (replaced == 1) {
        if (infoBox)
            infoBox(kModified);
    } else if (errorBox) {
        errorBox(kModifyFailed);
    }
    // Posted after the guard is released, and it carries the index so that the receiver knows
    // which sequence changed.
    ui::PostUiMessage(changeNoticeWindow, WM_CONSOLE_COMMAND, CONSOLE_CMD_VSEQ_CHANGED, m_sequence);
    TellTestMode("ok");
    EndDialog(ui::IDOK);
}
