/*
 * Runs the modal editor around the channel strip: buttons and typed number lists become calls on
 * the strip, and the strip's selection messages come back as text in the entry field. The strip
 * holds the edited layer, and only OnOK writes it to the show. Console keys are switched off while
 * the dialog is up, with m_keysTaken recording that they still have to be given back.
 */
#include "console/views/layers/LayerEditorDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"

#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>

using namespace facepack;

const int CLayerEditorDialog::TEMPLATE_ENTRY = IDD_LAYER_EDITOR_ENTRY;

CLayerEditorDialog::CLayerEditorDialog(ConsoleContext& context) : CConsoleDialog(2, 12), m_context(context)
{
}

// Covers the case where OnDestroyWindow did not run, such as a strip creation that fails before
// that handler is bound.
CLayerEditorDialog::~CLayerEditorDialog()
{
    if (m_keysTaken)
        ui::ExchangeConsoleKeysEnabled(m_keysWereEnabled);
}

wxTextCtrl* CLayerEditorDialog::Entry() const
{
    return Control<wxTextCtrl>(IDC_LAYER_COMMAND);
}

wxString CLayerEditorDialog::CountText() const
{
    wxWindow* count = Control(IDC_LAYER_COUNT);
    return count != nullptr ? count->GetLabel() : wxString();
}

void CLayerEditorDialog::Warn(const char* text)
{
    // During an insert or delete command a text already in the set is dropped, so a list with
    // twenty placed channels shows that warning once. Outside a command the pointer is null and
    // the box is shown directly.
    if (m_commandWarnings != nullptr && !m_commandWarnings->insert(text).second)
        return;
    m_context.WarnBox(text);
}

bool CLayerEditorDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    m_keysWereEnabled = ui::ExchangeConsoleKeysEnabled(false);
    m_keysTaken = true;
    if (m_strip != nullptr) {
        m_strip->Destroy();
        m_strip = nullptr;
    }
    m_strip = new CQZNXLayerChannelView(m_context.Show(), m_context.live, [this](const char* text) { Warn(text); });
    if (!m_strip->CreateOverPlaceholder(this, IDC_LAYER_GRID)) {
        // The null pointer matters as much as the delete: the other handlers test m_strip before
        // using it.
        delete m_strip;
        m_strip = nullptr;
        return false;
    }
    if (wxWindow* count = Control(IDC_LAYER_COUNT))
        InsetWindowByOnePixel(count);
    if (wxTextCtrl* entry = Entry())
        entry->SetMaxLength(LAYER_ENTRY_TEXT_LIMIT);
    // Creation has already loaded the stored layer, so this first count is the show's own.
    ShowCount();
    BindQuickHelpKey(this, LAYER_EDITOR_HELP_PAGE);
    Bind(wxEVT_DESTROY, &CLayerEditorDialog::OnDestroyWindow, this);
    return true;
}

void CLayerEditorDialog::OnDestroyWindow(wxWindowDestroyEvent& event)
{
    // Children's destroy events also arrive here, the strip's among them, and must not end the
    // dialog's state.
    if (event.GetEventObject() == this) {
        m_strip = nullptr;  // a child: it goes with the window
        if (m_keysTaken) {
            ui::ExchangeConsoleKeysEnabled(true);
            m_keysTaken = false;
        }
    }
    event.Skip();
}

void CLayerEditorDialog::ShowCount()
{
    char text[32];
    std::snprintf(text, sizeof text, "%d  Channels", m_strip != nullptr ? m_strip->Count() : 0);
    if (wxWindow* count = Control(IDC_LAYER_COUNT))
        count->SetLabel(text);
}

void CLayerEditorDialog::SelectEntry()
{
    if (wxTextCtrl* entry = Entry()) {
        entry->SetFocus();
        // The whole text selected (its start is what the field then shows).
        entry->SetSelection(-1, -1);
    }
}

void CLayerEditorDialog::OnCommand(int id, int code)
{
    if (code != ui::BN_CLICKED || m_strip == nullptr) {
        CConsoleDialog::OnCommand(id, code);
        return;
    }
    switch (id) {
    case IDC_LAYER_CLEAR:
        m_strip->Clear();
        ShowCount();
        break;
    case IDC_LAYER_GET_FROM_SHOW:
        if (m_strip->FillFromShow() != 0) {
            ShowCount();
        } else {
            m_context.ErrorBox(LAYER_TOO_MANY_ERROR);
            // Closing with cancel bypasses OnOK, so the show's stored layer is untouched.
            EndDialog(ui::IDCANCEL);
        }
        break;
    case IDC_LAYER_INSERT:
        RunEntry(true);
        break;
    case IDC_LAYER_DELETE:
        RunEntry(false);
        break;
    default:
        CConsoleDialog::OnCommand(id, code);
        break;
    }
}

void CLayerEditorDialog::RunEntry(bool insert)
{
    wxTextCtrl* entry = Entry();
    if (entry == nullptr)
        return;
    // The field's limit counts characters and this one counts UTF-8 bytes; for digits, slashes and
    // hyphens the two are equal.
    std::string text = entry->GetValue().utf8_string();
    text.resize(std::min<size_t>(text.size(), LAYER_ENTRY_TEXT_LIMIT));
    std::vector<LayerNumberRun> runs;
    // One bad character rejects the whole list: "1-12,20" inserts nothing. Empty text is accepted
    // and gives no runs.
    if (!ReadLayerNumberList(text, runs)) {
        m_context.WarnBox(insert ? LAYER_INSERT_TEXT_WARNING : LAYER_DELETE_TEXT_WARNING);
        SelectEntry();
        return;
    }
    std::set<std::string> shown;
    m_commandWarnings = &shown;
    if (insert)
        InsertRuns(runs);
    else
        DeleteRuns(runs);
    // The set is local, so the pointer must be cleared before this method returns.
    m_commandWarnings = nullptr;
    SelectEntry();
    ShowCount();
}

// Each run is walked only as far as a number can change anything: past 512 every number is
// refused alike, and once the layer is full every valid one is.
void CLayerEditorDialog::InsertRuns(const std::vector<LayerNumberRun>& runs)
{
    for (const LayerNumberRun& run : runs) {
        // A reversed run such as 12-1 does nothing. In 0-5 the 0 draws the invalid warning and 1
        // to 5 are still tried.
        for (int n = run.first; n <= run.last; ++n) {
            if (n > CONSOLE_CHANNELS) {
                m_strip->InsertChannel(n);
                break;
            }
            if (n >= 1 && m_strip->Count() >= MAX_LAYER_CELLS) {
                m_strip->InsertChannel(n);
                // The loop's increment makes this 513, so a run ending within 512 stops here,
                // while 1-600, read as 1-513, still gets its invalid warning too.
                n = CONSOLE_CHANNELS;
                continue;
            }
            m_strip->InsertChannel(n);
        }
    }
}

void CLayerEditorDialog::DeleteRuns(const std::vector<LayerNumberRun>& runs)
{
    for (const LayerNumberRun& run : runs) {
        for (int n = run.first; n <= run.last; ++n) {
            m_strip->DeleteChannel(n);
            // Tested after the call, so the first number past 512 is reported once. Valid numbers
            // that are not placed pass silently.
            if (n > CONSOLE_CHANNELS)
                break;
        }
    }
}

void CLayerEditorDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND && event.WParam() == CONSOLE_CMD_LAYER_SELECT) {
        // Channel index 11 shows as "12", and -1 empties the field. ChangeValue sets the text
        // without sending a text-changed event.
        if (wxTextCtrl* entry = Entry())
            entry->ChangeValue(event.LParam() < 0 ? wxString() : wxString::Format("%d", int(event.LParam() + 1)));
        return;
    }
    CConsoleDialog::OnMessage(event);
}

void CLayerEditorDialog::OnOK()
{
    if (m_strip != nullptr)
        StoreLayerToShow(*m_strip);
    EndDialog(ui::IDOK);
}
