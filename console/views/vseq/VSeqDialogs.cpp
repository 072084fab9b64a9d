/*
 * Runs the two windows of the virtual sequences. The setup window lists the show's sequences,
 * deletes them itself, and for the other actions leaves its choice in name, type and listIndex
 * before it ends with a result code. The recorder only posts start, stop and cancel to the main
 * dialog and shows a clock fed through the context. Each window undoes its opening state in
 * OnDestroy, reached from the destroy event or the destructor and guarded by m_open so that it
 * runs once.
 */
#include "console/views/vseq/VSeqDialogs.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/RenameObjectDialog.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditFields.h"
#include "console/screen/UiImageTable.h"
#include "console/views/vseq/VSeqTable.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"

#include <optional>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/stattext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace facepack;

namespace {

// The texts are Windows-1252 bytes. A hex escape takes in every hex digit that follows it, so a
// letter from a to f right after one would need the literal split.
constexpr const char kNameInUse[] = "Ce nom est d\xE9j\xE0 utilis\xE9.\nEntrez un autre nom.";
constexpr const char kDeleteFailed[] = "Erreur : suppression de s\xE9quence virtuelle.";

// Converts console text for wxWidgets: the single byte E9 becomes the UTF-8 pair C3 A9.
wxString Shown(const char* cp1252)
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252));
}

constexpr char TEST_LINE_PREFIX[] = "vseq:";

// Writes to stderr only when BREVANTOR_TEST_MODE is set, whatever its value. The prefix tells
// these lines from other output.
void TellTestMode(const std::string& line)
{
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

// ---------------------------------------------------------------------------------------------
// The setup

CVSeqSetupDialog::CVSeqSetupDialog(ConsoleContext& context) : CConsoleDialog(2, 12), m_context(context)
{
    // Both classes are named before the template's controls are made. NameField and FillList ask
    // for exactly these types and would otherwise get null.
    SetControlClass(IDC_VSEQ_SETUP_NAME, ui::CreatedAs<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_VSEQ_SETUP_LIST, CListBoxExtend::Class());
}

CVSeqSetupDialog::~CVSeqSetupDialog()
{
    // The handler is taken off first, so that the destroy event sent by the base destructors
    // cannot call into an object already half gone.
    Unbind(wxEVT_DESTROY, &CVSeqSetupDialog::OnDestroyEvent, this);
    OnDestroy();
}

ShowObject* CVSeqSetupDialog::Show() const
{
    return m_context.Show();
}

CXPOPUPEditTextCtrl* CVSeqSetupDialog::NameField() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_VSEQ_SETUP_NAME);
}

bool CVSeqSetupDialog::OnInitDialog()
{
    // The console keys go off and m_open goes on before anything can fail, so OnDestroy turns the
    // keys back on even after a failed start.
    ui::ExchangeConsoleKeysEnabled(false);
    m_open = true;
    Bind(wxEVT_DESTROY, &CVSeqSetupDialog::OnDestroyEvent, this);
    if (!CConsoleDialog::OnInitDialog())
        return false;
    CXPOPUPEditTextCtrl* field = NameField();
    if (field == nullptr || Show() == nullptr)
        return false;
    // Works on a copy of the stock specification, so the name limit applies to this field only.
    EditFieldSpec spec = StockEditFieldSpecs[EDITSPEC_NAME];
    spec.textLimit = VSEQ_NAME_CHARS;
    spec.callbacks.validatorC1 = VSEQ_NAME_CHARS;
    ApplyEditFieldSpec(*field, spec);
    // The type list may be a wxChoice or a wxComboBox, so both are tried. The row number is the
    // type itself: 0 Normal, 1 Loop.
    if (auto* combo = Control<wxChoice>(IDC_VSEQ_SETUP_TYPE)) {
        combo->Clear();
        combo->Append("Normal");
        combo->Append("Loop");
        combo->SetSelection(0);
    } else if (auto* box = Control<wxComboBox>(IDC_VSEQ_SETUP_TYPE)) {
        box->Clear();
        box->Append("Normal");
        box->Append("Loop");
        box->SetSelection(0);
    }
    FillList();
    OnSelectionChanged();
    BindQuickHelpKey(this, VSEQ_HELP_PAGE);
    // The places are the shown window's: told once the modal loop runs.
    CallAfter([this] {
        for (int id : {IDC_VSEQ_SETUP_NAME, IDC_VSEQ_SETUP_NEW, IDC_VSEQ_SETUP_EDIT, IDC_VSEQ_SETUP_DELETE})
            TellPlace(Control(id));
        TellTestMode("setup:open");
    });
    return true;
}

namespace {

// No selection (-1) counts as 0, Normal, and so does a missing control.
int TypeSelection(ui::TemplateDialog& dialog)
{
    if (auto* combo = dialog.Control<wxChoice>(IDC_VSEQ_SETUP_TYPE))
        return combo->GetSelection() < 0 ? 0 : combo->GetSelection();
    if (auto* box = dialog.Control<wxComboBox>(IDC_VSEQ_SETUP_TYPE))
        return box->GetSelection() < 0 ? 0 : box->GetSelection();
    return 0;
}

void SetTypeSelection(ui::TemplateDialog& dialog, int type)
{
    // Any mode other than 1 is shown as Normal, so an unknown value such as 5 selects row 0 and
    // not a row that does not exist.
    const int shown = type == 1 ? 1 : 0;
    if (auto* combo = dialog.Control<wxChoice>(IDC_VSEQ_SETUP_TYPE))
        combo->SetSelection(shown);
    else if (auto* box = dialog.Control<wxComboBox>(IDC_VSEQ_SETUP_TYPE))
        box->SetSelection(shown);
}

}  // namespace

void CVSeqSetupDialog::FillList()
{
    auto* list = Control<CListBoxExtend>(IDC_VSEQ_SETUP_LIST);
    ShowObject* show = Show();
    if (list == nullptr || show == nullptr)
        return;
    const wxFont font = MakeListFont();
    list->SetTextStyle(TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, &font);
    list->Clear();
    const int count = VirtualSeqCountOf(*show);
    // Row i of the list is virtualSeqs[i]. The selection, edit and delete handlers use the row
    // number as the table index, so the list must not be sorted or filtered.
    for (int i = 0; i < count; ++i) {
        char text[26];
        list->Append(Shown(VSeqNameOf(show->virtualSeqs[i], text)));
    }
    if (list->Count() > 0)
        list->SetSelection(0);
    list->Refresh();
}

// Empties the name and sets Normal first, then fills in the selected sequence. With an empty list
// or no selection the fields therefore stay blank and keep nothing from the row before.
void CVSeqSetupDialog::OnSelectionChanged()
{
    CXPOPUPEditTextCtrl* field = NameField();
    if (field != nullptr)
        field->SetValidatedText("");
    SetTypeSelection(*this, 0);
    auto* list = Control<CListBoxExtend>(IDC_VSEQ_SETUP_LIST);
    ShowObject* show = Show();
    if (list == nullptr || show == nullptr)
        return;
    const int line = list->GetSelection();
    if (line < 0 || line >= VirtualSeqCountOf(*show))
        return;
    const VirtualSeqRecord& sequence = show->virtualSeqs[line];
    char text[26];
    if (field != nullptr)
        field->SetValidatedText(VSeqNameOf(sequence, text));
    SetTypeSelection(*this, sequence.mode);
}

void CVSeqSetupDialog::OnCommand(int id, int code)
{
    if (id == IDC_VSEQ_SETUP_LIST && code == ui::LBN_SELCHANGE) {
        OnSelectionChanged();
        return;
    }
    if (code == ui::BN_CLICKED) {
        switch (id) {
        case IDC_VSEQ_SETUP_NEW:
            OnNew();
            return;
        case IDC_VSEQ_SETUP_MODIFY:
            OnModifyOrEdit(VSEQ_SETUP_RECORD_AGAIN);
            return;
        case IDC_VSEQ_SETUP_EDIT:
            OnModifyOrEdit(VSEQ_SETUP_EDIT);
            return;
        case IDC_VSEQ_SETUP_DELETE:
            OnDelete();
            return;
        default:
            break;
        }
    }
    CConsoleDialog::OnCommand(id, code);
}

// An invalid name flashes the field and a name in use shows the warning; in both cases the dialog
// stays open. EndDialog comes last, once the results are set.
void CVSeqSetupDialog::OnNew()
{
    CXPOPUPEditTextCtrl* field = NameField();
    ShowObject* show = Show();
    if (field == nullptr || show == nullptr)
        return;
    std::string text;
    if (!TakeValidatedText(*field, VSEQ_NAME_CHARS, sizeof name, text)) {
        FlashInvalidField(field);
        return;
    }
    if (FindVirtualSeqByName(*show, text.c_str()) >= 0) {
        m_context.WarnBox(kNameInUse);
        return;
    }
    std::snprintf(name, sizeof name, "%s", text.c_str());
    type = TypeSelection(*this);
    // -1 tells the caller that no existing row is meant.
    listIndex = -1;
    EndDialog(VSEQ_SETUP_NEW);
}

// Serves both recording again and editing, which differ only in the result. The name comes from
// the table, so text typed into the name field is ignored, while the type is the one chosen in the
// dialog.
void CVSeqSetupDialog::OnModifyOrEdit(int result)
{
    auto* list = Control<CListBoxExtend>(IDC_VSEQ_SETUP_LIST);
    ShowObject* show = Show();
    if (list == nullptr || show == nullptr)
        return;
    const int line = list->GetSelection();
    if (line < 0 || line >= VirtualSeqCountOf(*show))
        return;
    char text[26];
    std::snprintf(name, sizeof name, "%s", VSeqNameOf(show->virtualSeqs[line], text));
    type = TypeSelection(*this);
    listIndex = line;
    EndDialog(result);
}

void CVSeqSetupDialog::OnDelete()
{
    auto* list = Control<CListBoxExtend>(IDC_VSEQ_SETUP_LIST);
    ShowObject* show = Show();
    if (list == nullptr || show == nullptr)
        return;
    const int line = list->GetSelection();
    if (line < 0)
        return;
    // Declared outside the block so that the guard is released before the error box, the post and
    // the refill.
    int deleted = 0;
    {
        // A submaster strip may be playing a sequence of the table on the tick: the table closes up
        // between two ticks.
        std::optional<TransportAccess> access;
        if (m_context.transport)
            access.emplace(m_context.transport->Guard());
        deleted = DeleteVirtualSeq(*show, line);
    }
    if (deleted == 0) {
        m_context.ErrorBox(kDeleteFailed);
        return;
    }
    // The strips that play sequences are the main dialog's (the show's notify window is the status
    // line's).
    if (ui::TemplatePage* mainDialog = m_context.TheMainDialog)
        ui::PostUiMessage(ui::HandleOf(mainDialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_VSEQ_DELETED, line);
    // Deleting row 2 of 5 moves the old row 3 to index 2, so the list is rebuilt from the table;
    // the selection returns to the first row.
    FillList();
    OnSelectionChanged();
}

void CVSeqSetupDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child controls travel up to their parents, so only the window's own event
    // may end it.
    if (event.GetEventObject() == this)
        OnDestroy();
}

void CVSeqSetupDialog::OnDestroy()
{
    if (!m_open)
        return;
    m_open = false;
    ui::ExchangeConsoleKeysEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// The recorder

CVSRecDialog::CVSRecDialog(ConsoleContext& context, VirtualSeqRecord* buffer)
    : CConsoleDialog(4, 0), m_context(context), m_buffer(buffer)
{
}

CVSRecDialog::~CVSRecDialog()
{
    Unbind(wxEVT_DESTROY, &CVSRecDialog::OnDestroyEvent, this);
    OnDestroy();
}

bool CVSRecDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    // Set only after the base start has succeeded, so a window that failed there neither touches
    // the clock feed nor posts when it goes.
    m_open = true;
    Bind(wxEVT_DESTROY, &CVSRecDialog::OnDestroyEvent, this);
    if (wxWindow* text = Control(IDC_VSREC_NAME)) {
        char shown[26] = {};
        if (m_buffer != nullptr)
            VSeqNameOf(*m_buffer, shown);
        text->SetLabel(Shown(shown));
    }
    m_recording = 0;
    m_counter = -1;
    // The counters are reset before the handle is published, so whoever finds the handle also
    // finds a clock at zero and no post pending.
    ConsoleContext::RecorderClockFeed& feed = m_context.RecorderClock;
    feed.ticks.store(0);
    feed.postPending.store(0);
    feed.window.store(ui::HandleOf(this));
    TickRecordClock();
    ShowButtonState();
    BindQuickHelpKey(this, VSEQ_HELP_PAGE);
    CallAfter([this] {
        if (const wxWindow* start = Control(IDC_VSREC_START)) {
            const wxRect r = start->GetScreenRect();
            TellTestMode("recorder:start-button:" + std::to_string(r.x) + ":" + std::to_string(r.y) + ":" +
                         std::to_string(r.width) + ":" + std::to_string(r.height));
        }
        if (const wxWindow* text = Control(IDC_VSREC_NAME))
            TellTestMode("recorder:open:" + text->GetLabel().utf8_string() + ":" + m_clockText);
    });
    return true;
}

// The label names what the next press does. A missing icon leaves the old picture, but the label
// still changes.
void CVSRecDialog::ShowButtonState()
{
    auto* button = Control<wxButton>(IDC_VSREC_START);
    if (button == nullptr)
        return;
    const ui::OwnedIcon& icon = TheUiImageTable().dialogIcons[m_recording ? 4 : 3];
    if (icon.IsOk()) {
        wxBitmap bitmap;
        bitmap.CopyFromIcon(icon.Get());
        button->SetBitmap(bitmap);
    }
    button->SetLabel(m_recording ? "Stop" : "Start");
}

void CVSRecDialog::PostToMainDialog(uint64_t subCode) const
{
    if (ui::TemplatePage* mainDialog = m_context.TheMainDialog)
        ui::PostUiMessage(ui::HandleOf(mainDialog), WM_CONSOLE_COMMAND, subCode, 0);
}

// Toggles in both directions: the first press turns 0 into 1 and posts the start, the second turns
// it back and posts the stop. The recording itself is left to the main dialog.
void CVSRecDialog::OnStopRecording()
{
    m_recording = m_recording ? 0 : 1;
    PostToMainDialog(m_recording ? CONSOLE_CMD_VSEQ_REC_START : CONSOLE_CMD_VSEQ_REC_STOP);
    ShowButtonState();
    TellTestMode(m_recording ? "recorder:start" : "recorder:stop");
}

void CVSRecDialog::TickRecordClock()
{
    ConsoleContext::RecorderClockFeed& feed = m_context.RecorderClock;
    // The flag is cleared before the count is read. The other way round, a tick that came between
    // the two and still found the flag set could stay off the display until the next post.
    feed.postPending.store(0, std::memory_order_release);
    m_counter = feed.ticks.load(std::memory_order_acquire);
    FormatVSeqTime(m_counter, m_clockText);
    if (wxWindow* clock = Control(IDC_VSREC_CLOCK))
        clock->SetLabel(m_clockText);
}

void CVSRecDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_VSREC_CLOCK) {
        TickRecordClock();
        return;
    }
    CConsoleDialog::OnMessage(event);
}

void CVSRecDialog::OnCommand(int id, int code)
{
    if (id == IDC_VSREC_START && code == ui::BN_CLICKED) {
        OnStopRecording();
        return;
    }
    CConsoleDialog::OnCommand(id, code);
}

// Cancel, Esc and the close box: the main dialog ends the recording and destroys the window.
void CVSRecDialog::OnCancel()
{
    // The base's OnCancel is not called, so the window stays until the main dialog has acted on
    // the post.
    PostToMainDialog(CONSOLE_CMD_VSEQ_REC_CANCEL);
}

void CVSRecDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    if (event.GetEventObject() == this)
        OnDestroy();
}

void CVSRecDialog::OnDestroy()
{
    if (!m_open)
        return;
    m_open = false;
    ui::WindowHandle self = ui::HandleOf(this);
    // Clears the feed only if it still names this window: if a newer recorder has stored its own
    // handle, that one stays. The exchange overwrites its expected value on a mismatch, hence the
    // local copy.
    m_context.RecorderClock.window.compare_exchange_strong(self, ui::kNoWindow);
    PostToMainDialog(CONSOLE_CMD_REFRESH_LEVEL_EDITOR);
}
