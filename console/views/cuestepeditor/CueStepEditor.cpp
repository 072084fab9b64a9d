/*
 * Runs the cue step editor: a panel that edits one cue through five pages picked by buttons, with
 * a sixth page shown in place of an unavailable one. Create notes the show and its cue count, then
 * builds the panel, which makes each page with the cue index, the show and the playback guard. OK
 * takes the main page's fields and stores the whole step under one hold of the guard; Cancel, or a
 * cue list that has changed meanwhile, closes without writing. Either way Close posts the outcome
 * to the main dialog and destroys the panel. Console keys stay off from the panel's initialisation
 * until its destruction.
 */
#include "console/views/cuestepeditor/CueStepEditor.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/RenameObjectDialog.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditFields.h"
#include "console/screen/ControlCodes.h"
#include "console/showfile/CueEditOps.h"
#include "screenpack/FacepackIds.h"
#include "ui/ControlBindings.h"
#include "ui/WindowMessages.h"

#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace facepack;

const char* const CXCueViewParamSheet::TITLE = "Sequence/Cue Step Editor";

namespace {

// The order is shared with the times arrays in ShowValues and TakeFields: in, out, in delay, out
// delay, wait. Moving an id here without moving its value there swaps two times silently.
constexpr int TIME_FIELDS[] = {IDC_STEP_IN_TIME, IDC_STEP_OUT_TIME, IDC_STEP_IN_DELAY, IDC_STEP_OUT_DELAY,
                               IDC_STEP_WAIT};
// The index is the page number: OnCommand hands it straight to ShowPage, which also uses it for
// PAGE_NAMES. The error page has neither a button nor a name, hence five entries against six
// templates.
constexpr int PAGE_BUTTONS[] = {IDC_STEP_SHOW_MAIN, IDC_STEP_SHOW_CHANTIME, IDC_STEP_SHOW_AUTOSUB, IDC_STEP_SHOW_MIDI,
                                IDC_STEP_SHOW_NETWORK};
constexpr const char* PAGE_NAMES[] = {"Main", "ChannelsTime", "AutoSubMasters", "Midi", "Network"};
// The page templates, in the order of the pages.
constexpr int PAGE_TEMPLATES[CXCueViewParamSheet::PAGE_COUNT] = {
    IDD_STEP_PAGE4,  // 711 Main
    IDD_STEP_PAGE2,  // 712 ChannelsTime
    IDD_STEP_PAGE1,  // 713 AutoSubMasters
    IDD_STEP_PAGE5,  // 714 Midi
    IDD_STEP_PAGE6,  // 715 Network
    IDD_STEP_PAGE3,  // 716 Error
};
constexpr uint32_t ERROR_TEXT_COLOUR = 0x0000A0;  // COLORREF: A0 00 00
constexpr uint32_t ERROR_BACK_COLOUR = 0x000000;

// Asks the field's own formatter whether the value is in range: the text goes to a scratch buffer
// and only the zero or nonzero result counts. A field with no integer formatter accepts nothing.
bool Accepted(const CXPOPUPEditTextCtrl& field, int32_t value)
{
    const EditCallbacks& c = field.Callbacks();
    char out[256] = {};
    return c.intFormatter != nullptr && c.intFormatter(out, value, c.intFormatterC1, c.intFormatterC2) != 0;
}

// The same check through the float formatter, used for the link.
bool Accepted(const CXPOPUPEditTextCtrl& field, float value)
{
    const EditCallbacks& c = field.Callbacks();
    char out[256] = {};
    return c.floatFormatter != nullptr && c.floatFormatter(out, value, c.floatFormatterC1, c.floatFormatterC2) != 0;
}

// Strips spaces and tabs from both ends only; null and all-blank texts give an empty string. For "
// 12.5 " first is 2 and last is 5, so four characters from index 2 remain: "12.5".
std::string Trimmed(const char* text)
{
    std::string s(text != nullptr ? text : "");
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

}  // namespace

// ---- Main page ------------------------------------------------------------------------------

CXCueViewParamSheetPageMain::CXCueViewParamSheetPageMain()
{
    // The classes are registered in the constructor because the template creates the controls
    // later, and Field looks them up as this type.
    for (int id : TIME_FIELDS)
        SetControlClass(id, ui::CreatedAs<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_STEP_LINK, ui::CreatedAs<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_STEP_TEXT, ui::CreatedAs<CXPOPUPEditTextCtrl>());
}

CXPOPUPEditTextCtrl* CXCueViewParamSheetPageMain::Field(int id) const
{
    return Control<CXPOPUPEditTextCtrl>(id);
}

// The specs go on before LoadFields puts values in, and the focus is set last. A missing edit
// field makes the method return false.
bool CXCueViewParamSheetPageMain::OnInitPage()
{
    if (!CueSheetPage::OnInitPage())
        return false;
    unavailable = 0;
    for (int id : TIME_FIELDS) {
        CXPOPUPEditTextCtrl* field = Field(id);
        if (field == nullptr)
            return false;
        ApplyEditFieldSpec(*field, StockEditFieldSpecs[EDITSPEC_TIME]);
    }
    CXPOPUPEditTextCtrl* link = Field(IDC_STEP_LINK);
    CXPOPUPEditTextCtrl* text = Field(IDC_STEP_TEXT);
    if (link == nullptr || text == nullptr)
        return false;
    ApplyEditFieldSpec(*link, StockEditFieldSpecs[EDITSPEC_CUE_LINK]);
    ApplyEditFieldSpec(*text, StockEditFieldSpecs[EDITSPEC_CUE_TEXT]);
    LoadFields();
    return true;
}

// Without a show m_values keeps what it held, and that is what the fields display.
void CXCueViewParamSheetPageMain::LoadFields()
{
    if (env.show != nullptr)
        LoadCueStepMain(*env.show, cueIndex, m_values);
    ShowValues();
    FocusFirstField();
}

// Fills the fields from m_values alone, skipping a field that does not exist. The text length is
// bounded by the array, so a text that fills it without a terminator is not read past its end.
void CXCueViewParamSheetPageMain::ShowValues()
{
    const uint16_t times[] = {m_values.inTime, m_values.outTime, m_values.inDelay, m_values.outDelay, m_values.wait};
    for (int i = 0; i < 5; ++i)
        if (CXPOPUPEditTextCtrl* field = Field(TIME_FIELDS[i]))
            field->SetValue(int32_t(times[i]));
    if (CXPOPUPEditTextCtrl* link = Field(IDC_STEP_LINK))
        link->SetFloatValue(m_values.link);
    if (CXPOPUPEditTextCtrl* text = Field(IDC_STEP_TEXT))
        text->SetValidatedText(std::string(m_values.text, strnlen(m_values.text, sizeof m_values.text)));
}

// The whole text is selected so that the first key typed replaces it.
void CXCueViewParamSheetPageMain::FocusFirstField()
{
    if (CXPOPUPEditTextCtrl* field = Field(IDC_STEP_IN_TIME)) {
        field->SetFocus();
        field->SelectAll();
    }
}

// Clears the page's copy and its fields only; the show keeps its times until Commit or the panel's
// Apply writes them.
void CXCueViewParamSheetPageMain::ClearTimes()
{
    m_values.inTime = m_values.outTime = m_values.inDelay = m_values.outDelay = m_values.wait = 0;
    for (int id : TIME_FIELDS)
        if (CXPOPUPEditTextCtrl* field = Field(id))
            field->SetValue(int32_t(0));
    FocusFirstField();
}

// Clears link and text itself and leaves the five times and the focus to ClearTimes.
void CXCueViewParamSheetPageMain::ClearAll()
{
    m_values.link = 0.0f;
    if (CXPOPUPEditTextCtrl* link = Field(IDC_STEP_LINK))
        link->SetFloatValue(0.0f);
    std::memset(m_values.text, 0, sizeof m_values.text);
    if (CXPOPUPEditTextCtrl* text = Field(IDC_STEP_TEXT))
        text->SetValidatedText(std::string());
    ClearTimes();
}

// Reads the times, then the link, then the text, and stops at the first refused one, which is
// flashed. Values gather in a local, so neither m_values nor out changes unless every field
// passes.
bool CXCueViewParamSheetPageMain::TakeFields(CueStepMainValues& out)
{
    CueStepMainValues values;
    uint16_t* times[] = {&values.inTime, &values.outTime, &values.inDelay, &values.outDelay, &values.wait};
    for (int i = 0; i < 5; ++i) {
        CXPOPUPEditTextCtrl* field = Field(TIME_FIELDS[i]);
        if (field == nullptr)
            return false;
        // A refused text reads -1, kept in 16 bits: 0xFFFF, which the time range refuses.
        const auto value = static_cast<uint16_t>(field->GetIntValue());
        if (!Accepted(*field, int32_t(value))) {
            FlashInvalidField(field);
            return false;
        }
        *times[i] = value;
    }
    CXPOPUPEditTextCtrl* link = Field(IDC_STEP_LINK);
    if (link == nullptr)
        return false;
    values.link = link->GetFloatValue();
    if (!Accepted(*link, values.link)) {
        FlashInvalidField(link);
        return false;
    }
    CXPOPUPEditTextCtrl* text = Field(IDC_STEP_TEXT);
    std::string taken;
    if (text == nullptr || !TakeValidatedText(*text, CUE_STEP_TEXT_CHARS, sizeof values.text, taken)) {
        if (text != nullptr)
            FlashInvalidField(text);
        return false;
    }
    // The copy is capped one byte short of the array, so the last byte is never taken by the text.
    std::memcpy(values.text, taken.data(), std::min(taken.size(), sizeof values.text - 1));
    m_values = values;
    out = values;
    return true;
}

// Writes this page alone and returns 1 only if the write succeeded. Fields are read before the
// guard is taken, so it is held for the write and not for the flash of a refused field. The
// panel's Apply calls TakeFields instead, to store all pages under a single hold.
int CXCueViewParamSheetPageMain::Commit()
{
    CueStepMainValues values;
    if (!TakeFields(values))
        return 0;
    if (env.show == nullptr || env.guard == nullptr)
        return 0;
    TransportAccess access(*env.guard);
    return WriteCueStepMain(*env.show, cueIndex, values) ? 1 : 0;
}

void CXCueViewParamSheetPageMain::OnCommand(int id, int code)
{
    if (code != ui::BN_CLICKED)
        return CueSheetPage::OnCommand(id, code);
    if (id == IDC_STEP_CLEAR_TIMES)
        ClearTimes();
    else if (id == IDC_STEP_CLEAR_ALL)
        ClearAll();
    else
        CueSheetPage::OnCommand(id, code);
}

// The fields keep the system window colours of their text style; everything else takes the
// dialogs' scheme.
bool CXCueViewParamSheetPageMain::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    if (kind == ui::CTLCOLOR_EDIT)
        return false;
    return DefaultDialogCtlColor(colors, kind);
}

// ---- Error page -----------------------------------------------------------------------------

CXCueViewParamSheetPageError::CXCueViewParamSheetPageError()
{
    // The extended static text is needed for the SetTextStyle call in OnInitPage.
    SetControlClass(IDC_STEP_ERROR_TEXT, ConsoleControlClass<CStaticTextExtend>());
}

bool CXCueViewParamSheetPageError::OnInitPage()
{
    if (!CueSheetPage::OnInitPage())
        return false;
    unavailable = 0;
    if (auto* text = Control<CStaticTextExtend>(IDC_STEP_ERROR_TEXT))
        text->SetTextStyle(TEXT_STYLE_KEEP_FONT | TEXT_STYLE_BOLD, ERROR_BACK_COLOUR, ERROR_TEXT_COLOUR);
    ApplyCtlColors();
    return true;
}

// Returning false for the error text keeps the dialogs' scheme off it, so the colours given in
// OnInitPage stay.
bool CXCueViewParamSheetPageError::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    if (control != nullptr && control->GetId() == IDC_STEP_ERROR_TEXT)
        return false;
    return DefaultDialogCtlColor(colors, kind);
}

// ---- The panel ------------------------------------------------------------------------------

CXCueViewParamSheet::CXCueViewParamSheet(ConsoleContext& context, const ui::ResourceSource& pack,
                                         const wxRect& position, int startPage, int cueIndex)
    : CConsoleDialog(4, 0), m_context(context), m_pack(pack), m_position(position), m_startPage(startPage),
      m_cueIndex(cueIndex)
{
    // These are objects without windows until OnInitDialog makes them from their templates. From
    // then on the panel is their parent and wx deletes them with it; the destructor deletes only
    // those that never got that far.
    m_main = new CXCueViewParamSheetPageMain();
    m_chanTime = new CXCueViewParamSheetPageChanTime();
    m_autoSub = new CXCueViewParamSheetPageAutoSubM();
    m_midi = new CXCueViewParamSheetPageMidi();
    m_network = new CXCueViewParamSheetPageNetwork();
    m_error = new CXCueViewParamSheetPageError();
}

CXCueViewParamSheet::~CXCueViewParamSheet()
{
    // The base destructors can still send a destroy event, which must not reach a method of a
    // panel already torn down. OnDestroy is therefore called directly, and does nothing if the
    // event came first.
    Unbind(wxEVT_DESTROY, &CXCueViewParamSheet::OnDestroyEvent, this);
    OnDestroy();
    // Pages never made into windows are the panel's own to delete.
    for (int page = 0; page < PAGE_COUNT; ++page)
        if (CueSheetPage* window = PageWindow(page);
            window != nullptr && window->GetHandle() == nullptr && window->GetParent() == nullptr)
            delete window;
}

// The page numbers also index PAGE_TEMPLATES, so the loops over PAGE_COUNT reach every page
// through here. Any other number gives null.
CueSheetPage* CXCueViewParamSheet::PageWindow(int page) const
{
    switch (page) {
    case PAGE_MAIN:
        return m_main;
    case PAGE_CHANTIME:
        return m_chanTime;
    case PAGE_AUTOSUB:
        return m_autoSub;
    case PAGE_MIDI:
        return m_midi;
    case PAGE_NETWORK:
        return m_network;
    case PAGE_ERROR:
        return m_error;
    default:
        return nullptr;
    }
}

// Gives PAGE_ERROR when the error page stands in for another, and -1 when all pages are hidden.
int CXCueViewParamSheet::ShownPage() const
{
    for (int page = 0; page < PAGE_COUNT; ++page)
        if (CueSheetPage* window = PageWindow(page);
            window != nullptr && window->GetParent() == this && window->IsShown())
            return page;
    return -1;
}

// The show, the cue count and the main dialog's handle are stored before the template is created,
// since the pages are made during creation and may already call Cancel, which posts to that
// handle. When false comes back because of such a cancel, Close has already posted its message and
// called Destroy.
bool CXCueViewParamSheet::Create(wxWindow* parent)
{
    m_show = m_context.Show();
    m_cueCount = m_show != nullptr ? m_show->cueCount.load() : 0;
    if (parent != nullptr)
        m_mainDialog = ui::HandleOf(parent);
    if (!CreateFromTemplate(parent, m_pack, IDD_STEP_EDITOR))
        return false;
    Bind(wxEVT_DESTROY, &CXCueViewParamSheet::OnDestroyEvent, this);
    // A page may have cancelled the panel while it was made (ChannelsTime without its cue).
    if (HasEnded() || m_closing)
        return false;
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        CheckCueList();
    });
    // Also when nothing else happens: a one-shot look, armed again after each.
    m_cueListWatch.SetOwner(this);
    // The timer is armed again only while the panel is open, so the watch ends by itself once
    // Close has run.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        CheckCueList();
        if (!m_closing && !m_destroyed)
            m_cueListWatch.StartOnce(CUE_LIST_WATCH_MS);
    });
    m_cueListWatch.StartOnce(CUE_LIST_WATCH_MS);
    Show();
    return true;
}

// The cue index and env must be set before CreateFromTemplate, because a page loads its fields
// from them as it initialises. Without a transport the guard is null, and the main page's Commit
// then returns 0. Each page starts hidden; ShowPage brings one up.
bool CXCueViewParamSheet::MakePage(CueSheetPage& page, int templateId, const wxPoint& place)
{
    page.cueIndex = m_cueIndex;
    page.env.show = m_show;
    page.env.guard = m_context.transport != nullptr ? &m_context.transport->Guard() : nullptr;
    page.env.applyHost = [this] { Apply(); };
    page.env.cancelHost = [this] { Cancel(); };
    page.env.warnBox = m_context.boxes.warnBox;
    if (!page.CreateFromTemplate(this, m_pack, templateId, place))
        return false;
    page.Move(place);
    page.Hide();
    return true;
}

bool CXCueViewParamSheet::OnInitDialog()
{
    // Keys are turned off before any step that can fail, and m_keysTaken records it so that
    // OnDestroy turns them on again even after a failed start.
    m_context.ConsoleKeysEnabled.store(false);
    m_keysTaken = true;
    if (!CConsoleDialog::OnInitDialog())
        return false;
    wxPoint place(0, 0);
    // The placeholder control marks where the pages go; without it they sit at the panel's origin.
    if (wxWindow* holder = Control(IDC_STEP_PAGE_PLACE))
        place = holder->GetPosition();
    std::snprintf(m_cueText, sizeof m_cueText, "%s",
                  Trimmed(m_show != nullptr ? FormatCueNumberAt(*m_show, m_cueIndex) : "").c_str());

    // The context has to be in place before the loop below creates the ChannelsTime page.
    m_chanTime->context = &m_context;
    m_midi->openMidiSetup = [this] {
        if (m_context.SetupDialogs.midiNoteChart)
            m_context.SetupDialogs.midiNoteChart(Handle());
    };
    m_network->openMessageManager = [this] {
        if (m_context.SetupDialogs.oscMessageManager)
            m_context.SetupDialogs.oscMessageManager(Handle());
    };
    for (int page = 0; page < PAGE_COUNT; ++page) {
        CueSheetPage* window = PageWindow(page);
        if (!MakePage(*window, PAGE_TEMPLATES[page], place))
            return false;
        // Escape reaches the page that has the focus before the panel.
        window->Bind(wxEVT_CHAR_HOOK, [this, page](wxKeyEvent& event) {
            // Escape is consumed here and not skipped, so OnPageEscape alone decides what it does.
            // Enter is swallowed on the error page; other keys go on to their usual handling.
            const int key = event.GetKeyCode();
            if (key == WXK_ESCAPE) {
                OnPageEscape(page);
                return;
            }
            if (page == PAGE_ERROR && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER))
                return;
            event.Skip();
        });
    }
    BindQuickHelpKey(this, HELP_PAGE);
    // A start page outside 0 to 4 leaves every page hidden until a button is clicked.
    if (m_startPage >= 0 && m_startPage < 5)
        ShowPage(m_startPage);
    // Only the corner is used, never the size. An all-zero rectangle means no position: (0,0,0,0)
    // leaves the panel where it is, while (0,0,300,200) moves it to the origin.
    if (m_position.x != 0 || m_position.y != 0 || !m_position.IsEmpty())
        Move(m_position.GetLeft(), m_position.GetTop());
    return true;
}

void CXCueViewParamSheet::HideAllPages()
{
    for (int page = 0; page < PAGE_COUNT; ++page)
        if (CueSheetPage* window = PageWindow(page); window != nullptr && window->GetParent() == this)
            window->Hide();
}

// Asking for page 3 of cue 12 checks the fourth button, hides the rest and ends the title in "[
// CUE 12 ]  -  Midi". If that page is unavailable the error page appears instead, though button
// and title still name Midi.
void CXCueViewParamSheet::ShowPage(int page)
{
    CueSheetPage* window = PageWindow(page);
    if (window == nullptr || page == PAGE_ERROR || window->GetParent() != this)
        return;
    // The page's button is the checked one of the five, whichever way the page was asked for.
    for (int i = 0; i < 5; ++i)
        if (wxWindow* radio = Control(PAGE_BUTTONS[i]))
            ui::SetControlChecked(radio, i == page);
    // The buttons are set before this return, so they are right even when the page is already up.
    if (window->IsShown())
        return;
    HideAllPages();
    if (window->unavailable != 0)
        m_error->Show();
    else
        window->Show();
    SetLabel(wxString::Format("%s  [ CUE %s ]  -  %s", TITLE, m_cueText, PAGE_NAMES[page]));
}

// On four pages Escape only sets the mark; the page stays visible, and the error page replaces it
// when ShowPage next has to bring it up. On ChannelsTime it closes the panel, and on the error
// page it does nothing.
void CXCueViewParamSheet::OnPageEscape(int page)
{
    switch (page) {
    case PAGE_MAIN:
    case PAGE_AUTOSUB:
    case PAGE_MIDI:
    case PAGE_NETWORK:
        PageWindow(page)->unavailable = 1;
        return;
    case PAGE_CHANTIME:
        m_chanTime->unavailable = 1;
        Cancel();
        return;
    default:
        return;
    }
}

void CXCueViewParamSheet::OnCommand(int id, int code)
{
    for (int i = 0; i < 5; ++i)
        if (id == PAGE_BUTTONS[i]) {
            if (code == ui::BN_CLICKED)
                ShowPage(i);
            // Other notifications from the page buttons end here too and never reach the base
            // class.
            return;
        }
    CConsoleDialog::OnCommand(id, code);
}

void CXCueViewParamSheet::OnOK()
{
    Apply();
}

void CXCueViewParamSheet::OnCancel()
{
    Cancel();
}

// Compares the current show and cue count with those noted in Create: 12 cues then and 13 now is a
// change. m_cueIndex is a plain index, so after an insertion or deletion it may point at another
// cue.
bool CXCueViewParamSheet::CueListChanged() const
{
    if (m_context.Show() != m_show)
        return true;
    return m_show != nullptr && m_show->cueCount.load() != m_cueCount;
}

void CXCueViewParamSheet::CheckCueList()
{
    if (!m_closing && !m_destroyed && CueListChanged())
        Close(0);
}

// A refused field returns with the panel still open so the user can correct it. The fields are
// taken before the guard, which is held only while the step is stored and the pair reloaded.
void CXCueViewParamSheet::Apply()
{
    if (m_closing || m_destroyed)
        return;
    // The cue the panel holds by index may now be another: nothing is written.
    if (CueListChanged() || m_show == nullptr || m_context.transport == nullptr) {
        Close(0);
        return;
    }
    CueStepMainValues values;
    if (!m_main->TakeFields(values))
        return;
    {
        // The tick reads cues k and k-1 at a fade's end: the whole step goes in between two ticks.
        TransportAccess access(m_context.transport->Guard());
        // The main values go first, and the other pages are stored only if that write succeeds.
        if (WriteCueStepMain(*m_show, m_cueIndex, values)) {
            CueRecord* cue = &m_show->cues.load()[m_cueIndex];
            m_autoSub->StoreInto(*cue);
            MarkShowModified(*m_show);
            m_midi->StoreInto(*cue);
            MarkShowModified(*m_show);
            m_network->StoreInto(*cue);
            MarkShowModified(*m_show);
            // At rest GO starts from the pair loaded beforehand: loaded again here, a GO taken
            // before the console reads the closing message fades with the new times.
            if (m_context.live != nullptr && m_context.live->transportState.load() == 0)
                m_context.transport->ReloadCuePair();
        }
    }
    Close(1);
}

// The flags let the panel close once; a second request would post a second message to the main
// dialog.
void CXCueViewParamSheet::Cancel()
{
    if (!m_closing && !m_destroyed)
        Close(0);
}

// The flag is set first because wx deletes a top-level window later, and idle, timer or key events
// may still arrive after Destroy. The main dialog receives 1 for an applied step and 0 for a
// cancelled one.
void CXCueViewParamSheet::Close(int64_t edited)
{
    m_closing = true;
    ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_CUE_EDITED, edited);
    Destroy();
}

void CXCueViewParamSheet::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND && event.WParam() == CONSOLE_CMD_STEP_EDITOR_ERROR) {
        // No page is marked unavailable here, so clicking a page button brings that page and the
        // usual title back.
        HideAllPages();
        m_error->Show();
        SetLabel(wxString::Format("%s  -  Error", TITLE));
        return;
    }
    CConsoleDialog::OnMessage(event);
}

void CXCueViewParamSheet::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child windows travel up to the panel as well; only its own may trigger the
    // clean-up.
    if (event.GetEventObject() == this)
        OnDestroy();
}

// Reached from the destroy event and from the destructor, whichever comes first; m_destroyed makes
// the second call empty. Keys are given back only if OnInitDialog took them.
void CXCueViewParamSheet::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_cueListWatch.Stop();
    if (m_keysTaken) {
        m_keysTaken = false;
        m_context.ConsoleKeysEnabled.store(true);
        ui::PostUiMessage(m_mainDialog, WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
    }
}
