/*
 * Shows the macros in pages of eight buttons, starts a ready one when it is clicked and edits one
 * in a modal window opened with the right mouse button. Both windows fetch the records through a
 * callback at the moment of use instead of keeping a pointer to them. The editor works on its own
 * copy and writes the record on OK or Delete, after which the panel is posted a refresh. A macro
 * can run on another thread, so its state word goes through the load and store helpers.
 */
#include "console/views/macros/MacroDialogs.h"

#include "console/records/ConsoleMessages.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/QuickHelpRoute.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace facepack;

namespace {

// The position in this table is the button's index on the page, and the label table below follows
// the same order.
constexpr int kButtonIds[MACRO_PAGE_BUTTONS] = {IDC_MACRO_BUTTON1, IDC_MACRO_BUTTON2, IDC_MACRO_BUTTON3,
                                                IDC_MACRO_BUTTON4, IDC_MACRO_BUTTON5, IDC_MACRO_BUTTON6,
                                                IDC_MACRO_BUTTON7, IDC_MACRO_BUTTON8};
constexpr int kLabelIds[MACRO_PAGE_BUTTONS] = {IDC_MACRO_LABEL1, IDC_MACRO_LABEL2, IDC_MACRO_LABEL3, IDC_MACRO_LABEL4,
                                               IDC_MACRO_LABEL5, IDC_MACRO_LABEL6, IDC_MACRO_LABEL7, IDC_MACRO_LABEL8};
// Entry 0 means no key; entries 1 to 4 follow the order of consecutive key codes from
// MACRO_KEY_F9, which the conversions between entry and key count on.
constexpr const char* kKeyTexts[] = {"", "[F9]", "[F10]", "[F11]", "[F12]"};
constexpr int kKeyEntries = static_cast<int>(std::size(kKeyTexts));

// For the tests that drive the console from outside: what the windows show and where their
// controls are, on standard error.
bool TestMode()
{
    return std::getenv("BREVANTOR_TEST_MODE") != nullptr;
}

void SayPlace(const char* prefix, wxWindow* control, int id)
{
    if (control == nullptr)
        return;
    const wxRect r = control->GetScreenRect();
    std::fprintf(stderr, "%s:place:%d:%d:%d:%d:%d\n", prefix, id, r.x, r.y, r.width, r.height);
}

int ButtonOfId(int id)
{
    for (int i = 0; i < MACRO_PAGE_BUTTONS; ++i)
        if (kButtonIds[i] == id)
            return i;
    return -1;
}

wxColour ColourOf(uint32_t bgr)
{
    // The lowest byte is red: 0xFF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// A record's text field as the window shows it: UTF-8, one newline per line.
wxString Shown(const char* field, size_t size)
{
    std::string text = platform::Cp1252ToUtf8(platform::FieldText(field, size));
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped, so "A\r\nB" becomes "A\nB" and a lone CR
        // stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    return wxString::FromUTF8(lines);
}

// A field's text as the record keeps it: Windows-1252, lines ended by CR LF, at most limit bytes.
std::string FieldOf(const wxString& text, size_t limit)
{
    const std::string cp1252 = platform::Utf8ToCp1252(text.utf8_string());
    std::string out;
    out.reserve(cp1252.size() + 16);
    for (size_t i = 0; i < cp1252.size(); ++i) {
        const char c = cp1252[i];
        // Dropped here and written again before each LF, so text that already has CR LF does not
        // get a second CR.
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    // Counted after the line ends have grown, so "A\nB" takes four bytes. The cut is what keeps
    // the callers' copies inside the record's fields.
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

}  // namespace

std::string MacroKeyText(int32_t key)
{
    const int entry = MacroEntryOfKey(key);
    return entry == 0 ? std::string() : std::string(kKeyTexts[entry]);
}

int32_t MacroKeyOfEntry(int entry)
{
    // Entry 1 gives F9 and 4 gives F12. Entry 0, and the -1 of a combo box without a selection,
    // give 0, no key.
    return entry >= 1 && entry < kKeyEntries ? MACRO_KEY_F9 + entry - 1 : 0;
}

int MacroEntryOfKey(int32_t key)
{
    // The inverse: a key outside F9 to F12 falls back to entry 0, so an unknown stored code shows
    // as no key.
    return key >= MACRO_KEY_F9 && key < MACRO_KEY_F9 + kKeyEntries - 1 ? key - MACRO_KEY_F9 + 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The macro button

void CMacroButton::SetState(int32_t state)
{
    UI_ASSERT_THREAD();
    const int32_t shown = state == MACRO_READY || state == MACRO_RUNNING ? state : MACRO_OFF;
    if (shown == m_state)
        return;
    m_state = shown;
    Refresh(false);
}

// The 64-bit result leaves -1 free to mean no lit face, beside every 32-bit colour.
int64_t CMacroButton::FaceColour() const
{
    if (m_state == MACRO_READY)
        return MACRO_READY_COLOUR;
    if (m_state == MACRO_RUNNING)
        return MACRO_RUNNING_COLOUR;
    return -1;
}

void CMacroButton::DrawButton(wxDC& dc, unsigned state)
{
    const int64_t face = FaceColour();
    if (face < 0) {
        ui::OwnerDrawButton::DrawButton(dc, state);
        return;
    }
    // A lit face keeps its colour whatever the mouse does: the colour is what the operator reads.
    const wxSize size = GetClientSize();
    dc.SetBrush(wxBrush(ColourOf(static_cast<uint32_t>(face))));
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // Pressing moves the text by one pixel: a 40 pixel label on a 100 pixel button starts at 30,
    // or at 31 when pressed.
    const int offset = (state & ui::BUTTON_PRESSED) ? 1 : 0;
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxBLACK);
    const wxSize text = dc.GetTextExtent(GetLabel());
    dc.DrawText(GetLabel(), (size.x - text.x) / 2 + offset, (size.y - text.y) / 2 + offset);
}

// ---------------------------------------------------------------------------------------------
// The panel

CMacroDialog::CMacroDialog(MacroCalls calls, int* firstIndex)
    : CConsoleDialog(4, 0), m_calls(std::move(calls)), m_firstIndex(firstIndex)
{
}

CMacroDialog::~CMacroDialog()
{
    // Unbound first, so that a destroy event sent while the base classes are torn down cannot call
    // into a part already destroyed. The closing work is then called directly and does nothing if
    // the event has already done it.
    Unbind(wxEVT_DESTROY, &CMacroDialog::OnDestroyEvent, this);
    OnDestroy();
}

bool CMacroDialog::Create(wxWindow* owner, const ui::ResourceSource& pack, const wxRect& ownerRect)
{
    // Stored before creation, because OnInitDialog places the window by this rectangle. The pack
    // is kept as a pointer for the editor opened later, so it must outlive the panel.
    m_ownerRect = ownerRect;
    m_pack = &pack;
    // Set before the template is read, so that the template's buttons are made as CMacroButton.
    for (int id : kButtonIds)
        SetControlClass(id, ConsoleControlClass<CMacroButton>());
    if (!CreateFromTemplate(owner, pack, IDD_MACROS))
        return false;
    if (HasEnded())
        return false;
    Bind(wxEVT_DESTROY, &CMacroDialog::OnDestroyEvent, this);
    return true;
}

CMacroButton* CMacroDialog::Button(int i) const
{
    if (i < 0 || i >= MACRO_PAGE_BUTTONS)
        return nullptr;
    return Control<CMacroButton>(kButtonIds[i]);
}

MacroRecord* CMacroDialog::MacroAt(int index) const
{
    // The index counts from zero over all macros, not on the page. Out of range or without a table
    // the result is null, and the table is asked for again on each call, so callers should not
    // hold on to the pointer.
    if (index < 0 || index >= MACRO_COUNT || !m_calls.macros)
        return nullptr;
    MacroRecord* macros = m_calls.macros();
    return macros != nullptr ? &macros[index] : nullptr;
}

// Also brings the caller's page start to a multiple of eight: 13 / 8 * 8 gives 8. ShowRunningMacro
// counts on that to find its button.
bool CMacroDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    *m_firstIndex = std::clamp(*m_firstIndex / MACRO_PAGE_BUTTONS * MACRO_PAGE_BUTTONS, 0, MACRO_LAST_PAGE_INDEX);
    // The bottom-right corner on the owner's.
    if (!m_ownerRect.IsEmpty())
        Move(m_ownerRect.GetRight() + 1 - GetSize().x, m_ownerRect.GetBottom() + 1 - GetSize().y);
    wxToolTip::Enable(true);
    wxToolTip::SetDelay(MACRO_TOOLTIP_INITIAL_MS);
    wxToolTip::SetAutoPop(MACRO_TOOLTIP_POP_MS);
    for (int i = 0; i < MACRO_PAGE_BUTTONS; ++i) {
        CMacroButton* button = Button(i);
        if (button == nullptr)
            return false;
        m_buttonRects[static_cast<size_t>(i)] = button->GetRect();
        button->Bind(wxEVT_RIGHT_UP, [this, i](wxMouseEvent&) {
            // The editor runs after this handler has returned: the button is not on the stack of
            // the modal loop.
            const ui::WindowHandle self = Handle();
            // The handle is looked up again when the call runs, so a panel gone in the meantime is
            // not touched.
            CallAfter([self, i] {
                if (auto* panel = dynamic_cast<CMacroDialog*>(ui::WindowFromHandle(self)))
                    panel->EditMacro(i);
            });
        });
        // The tooltip asks for its text where the mouse is.
        button->Bind(wxEVT_MOTION, [this, button](wxMouseEvent& event) {
            // The event's position is relative to the button; adding the button's own gives panel
            // coordinates, which the kept rectangles use.
            UpdateToolTip(button->GetPosition() + event.GetPosition());
            event.Skip();
        });
    }
    Renumber();
    if (TestMode()) {
        // The places once the window stands where it opens.
        CallAfter([this] {
            for (int id : kButtonIds)
                SayPlace("macros", Control(id), id);
            SayPlace("macros", Control(IDC_MACRO_PREVIOUS), IDC_MACRO_PREVIOUS);
            SayPlace("macros", Control(IDC_MACRO_NEXT), IDC_MACRO_NEXT);
        });
    }
    return true;
}

void CMacroDialog::Renumber()
{
    const int first = *m_firstIndex;
    for (int i = 0; i < MACRO_PAGE_BUTTONS; ++i) {
        if (CMacroButton* button = Button(i))
            button->SetMacro(first + 1 + i);
        if (auto* label = Control<wxStaticText>(kLabelIds[i]))
            label->SetLabel(wxString::Format("%d", first + 1 + i));
    }
    // -2 is neither a button nor the -1 for no button, so the next mouse move sets the tooltip
    // afresh even over the same button.
    m_toolButton = -2;
    RefreshButtons();
}

void CMacroDialog::RefreshButtons()
{
    UI_ASSERT_THREAD();
    const int first = *m_firstIndex;
    for (int i = 0; i < MACRO_PAGE_BUTTONS; ++i) {
        CMacroButton* button = Button(i);
        if (button == nullptr)
            continue;
        const MacroRecord* macro = MacroAt(first + i);
        const wxString name = macro != nullptr ? Shown(macro->name, sizeof macro->name) : wxString();
        if (button->GetLabel() != name)
            button->SetLabel(name);
        button->SetState(macro != nullptr ? LoadMacroState(*macro) : MACRO_OFF);
        button->Refresh(false);
    }
    m_toolButton = -2;
}

void CMacroDialog::ShowRunningMacro(const MacroRecord* macro)
{
    UI_ASSERT_THREAD();
    MacroRecord* macros = m_calls.macros ? m_calls.macros() : nullptr;
    // A record outside the table is ignored, such as the copy the main dialog makes for a run from
    // the editor, which has no button.
    if (macro == nullptr || macros == nullptr || macro < macros || macro >= macros + MACRO_COUNT)
        return;
    const int index = static_cast<int>(macro - macros);
    const int first = *m_firstIndex;
    if (index < first || index >= first + MACRO_PAGE_BUTTONS)
        return;
    // Page starts are multiples of eight, so the remainder is the place on the page: index 19 on
    // the page from 16 is button 3.
    if (CMacroButton* button = Button(index % MACRO_PAGE_BUTTONS)) {
        button->SetState(LoadMacroState(*macro));
        button->Update();
    }
}

std::string CMacroDialog::ToolTipText(int button) const
{
    const MacroRecord* macro = MacroAt(*m_firstIndex + button);
    // An off macro has no tooltip, even if a key is stored for it.
    if (button < 0 || button >= MACRO_PAGE_BUTTONS || macro == nullptr || LoadMacroState(*macro) == MACRO_OFF)
        return {};
    return MacroKeyText(macro->shortcutKey);
}

void CMacroDialog::UpdateToolTip(const wxPoint& at)
{
    int under = -1;
    for (int i = 0; i < MACRO_PAGE_BUTTONS; ++i)
        if (m_buttonRects[static_cast<size_t>(i)].Contains(at))
            under = i;
    if (under == m_toolButton)
        return;
    m_toolButton = under;
    for (int i = 0; i < MACRO_PAGE_BUTTONS; ++i)
        if (CMacroButton* button = Button(i); button != nullptr && i != under)
            button->UnsetToolTip();
    if (under < 0)
        return;
    const std::string text = ToolTipText(under);
    if (CMacroButton* button = Button(under)) {
        if (text.empty())
            button->UnsetToolTip();
        else
            button->SetToolTip(wxString::FromUTF8(text));
    }
}

void CMacroDialog::Page(int step)
{
    const int first = *m_firstIndex;
    if ((step < 0 && first <= 0) || (step > 0 && first >= MACRO_LAST_PAGE_INDEX))
        return;
    *m_firstIndex = std::clamp(first + step, 0, MACRO_LAST_PAGE_INDEX);
    Renumber();
}

int CMacroDialog::EditMacro(int button)
{
    CMacroButton* control = Button(button);
    if (control == nullptr || m_pack == nullptr || MacroAt(control->Macro() - 1) == nullptr)
        return ui::IDCANCEL;
    // Taken before the modal loop, since the panel may be gone when it ends; the post below then
    // goes by handle, not through this object.
    const ui::WindowHandle self = Handle();
    CMacroEditDialog editor(m_calls, control->Macro());
    if (!editor.CreateFromTemplate(this, *m_pack, CMacroEditDialog::TEMPLATE_ID))
        return ui::IDCANCEL;
    const int result = editor.RunModal();
    if (TestMode())
        std::fprintf(stderr, "macro-editor:end:%d\n", result);
    // OK comes from saving as well as from Delete, and both change what a button shows.
    if (result == ui::IDOK)
        ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_MACRO_PANEL_REFRESH, 0);
    return result;
}

void CMacroDialog::OnCommand(int id, int code)
{
    if (code == ui::BN_CLICKED) {
        if (const int button = ButtonOfId(id); button >= 0) {
            // Only a ready macro starts, and only when no other is waiting to.
            MacroRecord* macro = MacroAt(*m_firstIndex + button);
            // The start call comes last, after the record and its state have been checked; its
            // answer tells whether the macro was taken.
            const bool started =
                macro != nullptr && LoadMacroState(*macro) == MACRO_READY && m_calls.start && m_calls.start(macro);
            if (TestMode())
                std::fprintf(stderr, "macros:start:%d:%d\n", *m_firstIndex + button + 1, started ? 1 : 0);
            return;
        }
        if (id == IDC_MACRO_PREVIOUS) {
            Page(-MACRO_PAGE_BUTTONS);
            return;
        }
        if (id == IDC_MACRO_NEXT) {
            Page(MACRO_PAGE_BUTTONS);
            return;
        }
    }
    CConsoleDialog::OnCommand(id, code);
}

void CMacroDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND && event.WParam() == CONSOLE_CMD_MACRO_PANEL_REFRESH) {
        RefreshButtons();
        return;
    }
    CConsoleDialog::OnMessage(event);
}

void CMacroDialog::OnOK()
{
    EndDialog(ui::IDOK);
}

void CMacroDialog::OnCancel()
{
    EndDialog(ui::IDCANCEL);
}

void CMacroDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child windows travel up to here as well; without this test the first
    // control to go would run the closing work.
    if (event.GetEventObject() == this)
        OnDestroy();
}

void CMacroDialog::OnDestroy()
{
    // Reached from the destroy event and from the destructor; the flag lets the work run once.
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_frame = DialogFrame{};
    ui::PostUiMessage(m_calls.mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
    if (TestMode())
        std::fprintf(stderr, "macros:closed\n");
}

// ---------------------------------------------------------------------------------------------
// The editor

const int CMacroEditDialog::TEMPLATE_ID = IDD_MACRO_EDITOR;

// The number counts from one. Clamping keeps m_macro - 1 a valid index in Stored.
CMacroEditDialog::CMacroEditDialog(MacroCalls calls, int macro)
    : CKeysOffDialog(2, 12), m_calls(std::move(calls)), m_macro(std::clamp(macro, 1, MACRO_COUNT))
{
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == this)
            ui::PostUiMessage(m_calls.mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
    });
}

MacroRecord* CMacroEditDialog::Stored() const
{
    MacroRecord* macros = m_calls.macros ? m_calls.macros() : nullptr;
    return macros != nullptr ? &macros[m_macro - 1] : nullptr;
}

bool CMacroEditDialog::OnInitDialog()
{
    HoldConsoleKeys();
    if (!CConsoleDialog::OnInitDialog())
        return false;
    const MacroRecord* stored = Stored();
    auto* label = Control<wxStaticText>(IDC_MACRO_EDIT_LABEL);
    auto* name = Control<wxTextCtrl>(IDC_MACRO_NAME);
    auto* text = Control<wxTextCtrl>(IDC_MACRO_TEXT);
    auto* keys = Control<wxComboBox>(IDC_MACRO_KEY);
    auto* enabled = Control<wxCheckBox>(IDC_MACRO_ENABLED);
    if (stored == nullptr || label == nullptr || name == nullptr || text == nullptr || keys == nullptr ||
        enabled == nullptr)
        return false;
    // The editor changes this copy only, so Cancel leaves the record alone. The state is read
    // again through its helper, since a macro may end on the other thread during the plain copy.
    std::memcpy(&m_working, stored, sizeof m_working);
    m_working.state = LoadMacroState(*stored);
    label->SetLabel(wxString::Format("Macro %d  Name : ", m_macro));
    name->SetMaxLength(MACRO_NAME_CHARS);
    const wxString shownName = Shown(m_working.name, sizeof m_working.name);
    // An unnamed macro is offered "Macro  7" for number 7, and OK stores that name if it is left
    // as it is.
    name->ChangeValue(shownName.empty() ? wxString::Format("Macro  %d", m_macro) : shownName);
    keys->Clear();
    for (const char* key : kKeyTexts)
        keys->Append(key);
    keys->SetSelection(MacroEntryOfKey(m_working.shortcutKey));
    // A multi-line field has no length limit of its own here: a longer text is cut back as typed.
    text->Bind(wxEVT_TEXT, [text](wxCommandEvent& event) {
        event.Skip();
        if (text->GetLastPosition() > MACRO_TEXT_CHARS) {
            // ChangeValue raises no text event, so cutting the text back does not call this
            // handler again.
            text->ChangeValue(text->GetValue().Left(MACRO_TEXT_CHARS));
            text->SetInsertionPointEnd();
        }
    });
    text->ChangeValue(Shown(m_working.text, sizeof m_working.text));
    enabled->SetValue(m_working.state != MACRO_OFF);
    ApplyEnabledRule();
    BindQuickHelpKey(this, MACRO_HELP_PAGE);
    if (TestMode()) {
        CallAfter([this] {
            for (int id : {IDC_MACRO_NAME, IDC_MACRO_TEXT, IDC_MACRO_ENABLED, IDC_MACRO_EXECUTE,
                           static_cast<int>(ui::IDOK), IDC_MACRO_DELETE, static_cast<int>(ui::IDCANCEL)})
                SayPlace("macro-editor", Control(id), id);
            std::fprintf(stderr, "macro-editor:open:%d\n", m_macro);
        });
    }
    return true;
}

void CMacroEditDialog::ApplyEnabledRule()
{
    auto* enabled = Control<wxCheckBox>(IDC_MACRO_ENABLED);
    const bool on = enabled != nullptr && enabled->GetValue();
    // OK, Delete, Cancel and the box itself are not in the list, so a disabled macro can still be
    // saved or enabled again.
    for (int id : {IDC_MACRO_NAME, IDC_MACRO_TEXT, IDC_MACRO_KEY, IDC_MACRO_EXECUTE})
        if (wxWindow* control = Control(id))
            control->Enable(on);
}

void CMacroEditDialog::BuildFromFields(MacroRecord& out) const
{
    // Clearing first leaves zeros after each copied text, so a shorter name does not keep the tail
    // of a longer one.
    std::memset(&out, 0, sizeof out);
    auto* name = Control<wxTextCtrl>(IDC_MACRO_NAME);
    auto* text = Control<wxTextCtrl>(IDC_MACRO_TEXT);
    auto* keys = Control<wxComboBox>(IDC_MACRO_KEY);
    auto* enabled = Control<wxCheckBox>(IDC_MACRO_ENABLED);
    if (name != nullptr) {
        const std::string typed = FieldOf(name->GetValue(), MACRO_NAME_CHARS);
        std::memcpy(out.name, typed.data(), typed.size());
    }
    if (keys != nullptr)
        out.shortcutKey = MacroKeyOfEntry(keys->GetSelection());
    if (text != nullptr) {
        const std::string typed = FieldOf(text->GetValue(), MACRO_TEXT_CHARS);
        std::memcpy(out.text, typed.data(), typed.size());
    }
    // Running is not written here: a macro saved while it runs becomes ready or off.
    out.state = enabled != nullptr && enabled->GetValue() ? MACRO_READY : MACRO_OFF;
}

void CMacroEditDialog::OnCommand(int id, int code)
{
    if (code == ui::BN_CLICKED) {
        switch (id) {
        case IDC_MACRO_ENABLED:
            ApplyEnabledRule();
            return;
        case IDC_MACRO_DELETE:
            Delete();
            return;
        case IDC_MACRO_EXECUTE:
            ExecuteNow();
            return;
        default:
            break;
        }
    }
    CConsoleDialog::OnCommand(id, code);
}

// Replaces a record another thread may be reading: the state word through its atomic (the runner
// sets a running macro ready again only when it still is running), the rest as bytes.
static void ReplaceRecord(MacroRecord& stored, const MacroRecord& record)
{
    stored.shortcutKey = record.shortcutKey;
    std::memcpy(stored.name, record.name, sizeof stored.name);
    std::memcpy(stored.text, record.text, sizeof stored.text);
    // Last, so the new state is stored after the key, name and text it belongs to.
    StoreMacroState(stored, record.state);
}

void CMacroEditDialog::OnOK()
{
    // Fetched again, because the table may have gone while the editor was open; the edit is then
    // dropped and ends as a cancel.
    MacroRecord* stored = Stored();
    if (stored == nullptr) {
        EndDialog(ui::IDCANCEL);
        return;
    }
    BuildFromFields(m_working);
    ReplaceRecord(*stored, m_working);
    if (m_calls.markModified)
        m_calls.markModified();
    EndDialog(ui::IDOK);
}

void CMacroEditDialog::Delete()
{
    MacroRecord* stored = Stored();
    if (stored == nullptr) {
        EndDialog(ui::IDCANCEL);
        return;
    }
    // A zeroed record has no name, text or key. The end is IDOK, so the panel refreshes as after a
    // save.
    const MacroRecord empty{};
    ReplaceRecord(*stored, empty);
    if (m_calls.markModified)
        m_calls.markModified();
    EndDialog(ui::IDOK);
}

void CMacroEditDialog::ExecuteNow()
{
    // Runs what is in the fields now, without storing it or marking the show modified.
    BuildFromFields(m_working);
    // Sent, not posted: the main dialog takes its own copy before this returns, so a Close right
    // after never leaves it holding a record that went with the editor.
    ui::SendUiMessage(m_calls.mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_RUN_MACRO,
                      reinterpret_cast<intptr_t>(&m_working));
}
