/*
 * Runs the modal editor in which a move is drawn on a pad, named, timed, previewed on the device
 * and stored in the show. Controls and the pad share one working move inside m_model: drawing and
 * Clear change it, list selection loads it, and Add and Mod store it. Button commands come through
 * OnCommand, which refuses most of them while the model is busy; Play and Stop come through
 * OnMessage as console commands. The dialog needs its control classes set before the template is
 * created, and the pad has to go before the model does.
 */
#include "console/views/devchaneditor/moveeditor/MoverEditorDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackClock.h"
#include "console/core/UiWait.h"
#include "console/records/ConsoleStore.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/views/devchaneditor/moveeditor/MoveEditor.h"
#include "console/views/devchaneditor/moveeditor/MoverView.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <cstring>
#include <string>

using namespace facepack;

namespace {

// Command value that reports the end of a preview from the pad's side, so the Play button has not
// been pressed and must be set back by the dialog.
constexpr uint64_t kSyncButton = 40962;

// The size bounds the scan for the terminator, so a name that fills its buffer is not read past
// the end.
wxString FromCp1252(const char* text, std::size_t size)
{
    return wxString(text, wxCSConv(wxFONTENCODING_CP1252), strnlen(text, size));
}

}  // namespace

CMoverEditorDialog::CMoverEditorDialog(MoveEditorHost& host, const MoveDeviceBlock& block) : m_model(host, block)
{
    // Field() and PlayButton() fetch these controls by their special types, so the classes are
    // registered here, before the template creates the controls.
    for (int id : {IDC_MOVE_NAME, IDC_MOVE_TIME}) {
        SetControlClass(id, ConsoleControlClass<CXPOPUPEditTextCtrl>());
    }
    SetControlClass(IDC_MOVE_PLAY, ConsoleControlClass<CBiStableButton>());
}

CMoverEditorDialog::~CMoverEditorDialog()
{
    // The pad works on the model, which goes before the toolkit destroys the dialog's children:
    // the pad goes first, releasing what its stroke and the preview held.
    if (m_pad != nullptr) {
        m_pad->Destroy();
        m_pad = nullptr;
    }
    // Also covers a dialog destroyed without the cancel command, which would otherwise leave the
    // device's outputs held.
    m_model.ReleaseOutputs();
}

CXPOPUPEditTextCtrl* CMoverEditorDialog::Field(int id) const
{
    return Control<CXPOPUPEditTextCtrl>(id);
}

CBiStableButton* CMoverEditorDialog::PlayButton() const
{
    return Control<CBiStableButton>(IDC_MOVE_PLAY);
}

bool CMoverEditorDialog::OnInitDialog()
{
    HoldConsoleKeys();
    // A template without a usable Play button stops the opening here, since later code uses
    // PlayButton() unchecked.
    if (!CKeysOffDialog::OnInitDialog() || PlayButton() == nullptr) {
        return false;
    }
    m_pad = new CQZNX_MoverView(m_model);
    if (!m_pad->CreateOverPlaceholder(this, IDC_MOVE_PAD)) {
        // No window came into being, so the object is deleted directly; the null pointer keeps the
        // destructor from touching it.
        delete m_pad;
        m_pad = nullptr;
        return false;
    }
    // The toolkit can destroy the pad before this dialog's destructor runs. Destroy events travel
    // up from child windows too, hence the check that it is the pad itself that goes.
    m_pad->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == m_pad) {
            m_pad = nullptr;
        }
        event.Skip();
    });
    EditCallbacks name;
    name.validator = ValidateNameText;
    // The same 30 limits the validator, the typed text, ReadName and the copy in SelectMove;
    // change them together.
    name.validatorC1 = 30;
    Field(IDC_MOVE_NAME)->SetCallbacks(name);
    Field(IDC_MOVE_NAME)->SetMaxLength(30);
    EditCallbacks time;
    time.intParser = ParseTimeText;
    // Parser and formatter must share one range, so that what is shown can be read back. The value
    // counts tenths: 254 shows as 25.4, which fills the four characters allowed below.
    time.intParserC1 = PackedRange::Pack(0, TIME_TEXT_MAX);
    time.intFormatter = FormatTimeText;
    time.intFormatterC1 = PackedRange::Pack(0, TIME_TEXT_MAX);
    Field(IDC_MOVE_TIME)->SetCallbacks(time);
    Field(IDC_MOVE_TIME)->SetMaxLength(4);
    MoverViewWindows windows;
    windows.pan = Control<wxStaticText>(IDC_MOVE_PAN);
    windows.tilt = Control<wxStaticText>(IDC_MOVE_TILT);
    windows.status = Control<wxStaticText>(IDC_MOVE_STATUS);
    windows.hover = Control<wxStaticText>(IDC_MOVE_HOVER);
    windows.instructions = Control<wxListBox>(IDC_MOVE_STEPS);
    windows.time = Field(IDC_MOVE_TIME);
    windows.owner = this;
    m_pad->SetWindows(windows);
    windows.pan->SetLabel("Pan");
    windows.tilt->SetLabel("Tilt");
    windows.status->SetLabel("STOP");
    windows.hover->SetLabel("");
    Field(IDC_MOVE_TIME)->SetValue(int32_t{0});

    PlayButton()->SetTexts("Play", "Stop");
    // State 1 means stopped and offers Play; state 0 means playing. The bound window receives the
    // button's notices, which OnMessage turns into Play and StopPreview.
    PlayButton()->SetStateValue(1);
    PlayButton()->SetBoundWindow(this);
    Control(IDC_MOVE_BITS)->SetLabel((m_model.Block().flags & MOVE_FLAG_16BIT) ? "16 bits" : "8 bits");
    auto* modes = Control<wxComboBox>(IDC_MOVE_MODE);
    // The order matters: the entry's index is what WithMode and ListEntryOfFlags translate to and
    // from the flags.
    for (const char* m : {"Single", "ForRev", "Sloop", "FRloop"}) {
        modes->Append(m);
    }
    modes->SetSelection(0);
    auto* shapes = Control<wxComboBox>(IDC_MOVE_SHAPE);
    // The entry's index goes to the pad as the shape number, so this order must match the shape
    // constants.
    for (const char* s : {"Free", "Line", "Sine", "Circle", "Ellipse"}) {
        shapes->Append(s);
    }
    shapes->SetSelection(0);
    // Clear reads the shape box and writes to the pad, so both must be set up by now. Selecting
    // the first move afterwards replaces the empty working move, if the show has one.
    Clear();
    m_model.Load(-1);
    RefillMoveList();
    SelectMove();
    return true;
}

// Row i is move i, and the other methods use the row as the move's index. Selecting from code
// sends no selection event, so callers that want the move loaded call SelectMove themselves.
void CMoverEditorDialog::RefillMoveList()
{
    auto* list = Control<wxListBox>(IDC_MOVE_LIST);
    list->Clear();
    const int n = m_model.MoveCount();
    for (int i = 0; i < n; ++i) {
        char name[32];
        m_model.MoveName(i, name);
        list->Append(FromCp1252(name, sizeof name));
    }
    if (n > 0) {
        list->SetSelection(0);
    }
}

void CMoverEditorDialog::SelectMove()
{
    const int selection = Control<wxListBox>(IDC_MOVE_LIST)->GetSelection();
    // With no row selected the model gets -1. If the load fails, the pad and the fields stay as
    // they were.
    if (!m_model.Load(selection == wxNOT_FOUND ? -1 : selection)) {
        return;
    }
    const MoveTableRecord& move = m_model.Working();
    m_pad->RedrawWithPoints();
    char name[32] = {};
    // A stored name may use all 30 bytes without a terminator; the zeroed 32-byte buffer supplies
    // one.
    std::memcpy(name, move.name, 30);
    if (name[0] != 0) {
        Field(IDC_MOVE_NAME)->SetValidatedText(name);
    } else {
        // The name validator refuses an empty text, so an unnamed move empties the field directly.
        Field(IDC_MOVE_NAME)->ChangeValue("");
    }
    Control<wxComboBox>(IDC_MOVE_MODE)->SetSelection(ListEntryOfFlags(move.flags));
    Field(IDC_MOVE_TIME)->SetValue(int32_t{move.time});
}

void CMoverEditorDialog::Clear()
{
    MoveTableRecord& move = m_model.Working();
    move.pointCount = 0;
    move.time = 0;
    std::memset(move.pan, 0, sizeof move.pan);
    std::memset(move.tilt, 0, sizeof move.tilt);
    Field(IDC_MOVE_TIME)->SetValue(int32_t{0});
    Control<wxComboBox>(IDC_MOVE_MODE)->SetSelection(0);
    m_pad->ClearFor(Control<wxComboBox>(IDC_MOVE_SHAPE)->GetSelection());
}

// Returns 1 after storing the time in the working move. An out-of-range value flashes the field,
// returns 0 and leaves the working time unchanged.
int CMoverEditorDialog::ReadTimeField()
{
    CXPOPUPEditTextCtrl* field = Field(IDC_MOVE_TIME);
    const int32_t value = field->GetIntValue();
    if (value < 0 || value > TIME_TEXT_MAX) {
        FlashInvalidField(field);
        return 0;
    }
    m_model.Working().time = static_cast<uint16_t>(value);
    return 1;
}

bool CMoverEditorDialog::ReadName(char (&name)[32])
{
    std::memset(name, 0, sizeof name);
    CXPOPUPEditTextCtrl* field = Field(IDC_MOVE_NAME);
    const wxCharBuffer text = field->GetValue().mb_str(wxCSConv(wxFONTENCODING_CP1252));
    // At most 30 bytes go into 32 zeroed ones, so the name stays terminated. A failed conversion
    // counts as an empty name, which the validation below refuses.
    std::strncpy(name, text.data() != nullptr ? text.data() : "", 30);
    if (!ValidateNameText(name, 30, 0)) {
        FlashInvalidField(field);
        return false;
    }
    return true;
}

void CMoverEditorDialog::Add()
{
    char name[32];
    if (!ReadTimeField() || !ReadName(name)) {
        return;
    }
    const int index = m_model.Add(name);
    if (index >= 0) {
        auto* list = Control<wxListBox>(IDC_MOVE_LIST);
        list->Append(FromCp1252(name, sizeof name));
        // The new move is the last in the table, so the appended row and the returned index agree.
        // A negative index means nothing was stored, and the list stays as it is.
        list->SetSelection(index);
    }
}

void CMoverEditorDialog::Modify()
{
    auto* list = Control<wxListBox>(IDC_MOVE_LIST);
    const int index = list->GetSelection();
    char name[32];
    if (index == wxNOT_FOUND || !ReadTimeField() || !ReadName(name)) {
        return;
    }
    if (!m_model.Modify(index, name)) {
        return;
    }
    // The wait below pumps messages, so the editor can be closed and destroyed during it. The
    // handle is looked up afterwards, before any member or control is touched again.
    const ui::WindowHandle self = ui::HandleOf(this);
    RefillMoveList();
    // Dropping the selection for 150 ms makes the row blink, showing the user that the move was
    // stored.
    list->SetSelection(wxNOT_FOUND);
    WaitPumpingMessages(150);
    if (ui::WindowFromHandle(self) == nullptr) {
        return;
    }
    list->SetSelection(index);
    SelectMove();
}

void CMoverEditorDialog::Delete()
{
    auto* list = Control<wxListBox>(IDC_MOVE_LIST);
    const int index = list->GetSelection();
    const int next = m_model.Delete(index == wxNOT_FOUND ? -1 : index);
    // -2 means nothing was deleted. Another negative value means no move is left to select;
    // otherwise it is the row to select next.
    if (next == -2) {
        return;
    }
    RefillMoveList();
    list->SetSelection(next < 0 ? wxNOT_FOUND : next);
    SelectMove();
}

void CMoverEditorDialog::Reverse()
{
    ReverseMovePoints(m_model.Working());
}

void CMoverEditorDialog::TimeFromPoints()
{
    if (m_model.Working().pointCount > 0) {
        // Eleven points have ten steps between them, so the time becomes 10. Only the field
        // changes here; Play, Add, Mod or Enter carries it to the working move.
        Field(IDC_MOVE_TIME)->SetValue(int32_t{m_model.Working().pointCount - 1});
    }
}

void CMoverEditorDialog::Play()
{
    if (m_model.Busy()) {
        // The button has already flipped to its playing state when this runs, so each refusal must
        // flip it back.
        PlayButton()->SetStateValue(1);
        return;
    }
    // A bad time flashes but does not stop the preview, which then uses the time already in the
    // working move.
    ReadTimeField();
    // Read again because Clear resets the mode box without touching the flags.
    m_model.Working().flags = WithMode(m_model.Working().flags, Control<wxComboBox>(IDC_MOVE_MODE)->GetSelection());
    m_pad->RedrawBackground();
    if (!m_model.Play()) {
        PlayButton()->SetStateValue(1);
        return;
    }
    Control(IDC_MOVE_STATUS)->SetLabel("PLAY");
}

void CMoverEditorDialog::StopPreview(bool fromPad)
{
    m_model.Stop();
    Control(IDC_MOVE_STATUS)->SetLabel("STOP");
    // A time of 0 leaves the field's text alone.
    if (m_model.Working().time != 0) {
        Field(IDC_MOVE_TIME)->SetValue(int32_t{m_model.Working().time});
    }
    // When the user pressed the button it has changed its own state; when the pad reports the end,
    // the dialog has to do it.
    if (fromPad) {
        PlayButton()->SetStateValue(1);
    }
}

void CMoverEditorDialog::OnCommand(int id, int code)
{
    // List, mode and cancel are handled ahead of the busy check, so Escape can close the editor in
    // the middle of a stroke or preview.
    if (id == IDC_MOVE_LIST && code == ui::LBN_SELCHANGE) {
        SelectMove();
        return;
    }
    if (id == IDC_MOVE_MODE && code == ui::CBN_SELCHANGE) {
        m_model.Working().flags = WithMode(m_model.Working().flags, Control<wxComboBox>(IDC_MOVE_MODE)->GetSelection());
        return;
    }
    if (id == ui::IDCANCEL) {
        // Closing ends a stroke whole; the pad's end releases what it and the preview held.
        m_pad->EndStroke();
        m_model.ReleaseOutputs();
        EndDialog(ui::IDCANCEL);
        return;
    }
    // The busy rule: nothing else while a preview plays or a stroke records.
    if (m_model.Busy()) {
        return;
    }
    switch (id) {
    // Enter commits the time field and leaves the editor open.
    case ui::IDOK:
        ReadTimeField();
        break;
    case IDC_MOVE_SHAPE:
        if (code == ui::CBN_SELCHANGE) {
            Clear();
        }
        break;
    case IDC_MOVE_CLEAR:
        Clear();
        break;
    case IDC_MOVE_ADD:
        Add();
        break;
    case IDC_MOVE_MOD:
        Modify();
        break;
    case IDC_MOVE_DEL:
        Delete();
        break;
    case IDC_MOVE_REVERSE:
        Reverse();
        break;
    case IDC_MOVE_EQUAL:
        TimeFromPoints();
        break;
    default:
        CKeysOffDialog::OnCommand(id, code);
        break;
    }
}

void CMoverEditorDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CKeysOffDialog::OnMessage(event);
        return;
    }
    switch (event.WParam()) {
    // The button's cleared state, 0, is the playing one, so "clear" starts the preview and "set"
    // stops it.
    case CONSOLE_CMD_BISTABLE_CLEAR:
        Play();
        break;
    case CONSOLE_CMD_BISTABLE_SET:
        StopPreview(false);
        break;
    case kSyncButton:
        StopPreview(true);
        break;
    default:
        CKeysOffDialog::OnMessage(event);
        return;
    }
    event.SetResult(0);
}

namespace {

// Reads store, transport and clock unchecked; RunMoveEditor tests them for null first. PadState
// hands out the clock's own atomic, so editor and playback see the same state.
class ContextMoveHost : public MoveEditorHost {
public:
    explicit ContextMoveHost(ConsoleContext& context) : m_context(context) {}
    ConsoleStore& Store() override { return *m_context.store; }
    ShowObject* Show() override { return m_context.Show(); }
    PlaybackGuard& Guard() override { return m_context.transport->Guard(); }
    std::atomic<int32_t>& PadState() override { return m_context.clock->moverPadState; }
    void ErrorBox(const char* text) override { m_context.ErrorBox(text); }
    void WarnBox(const char* text) override { m_context.WarnBox(text); }

private:
    ConsoleContext& m_context;
};

}  // namespace

void RunMoveEditor(wxWindow* parent, ConsoleContext& context, const ui::ResourceSource& pack,
                   const MoveDeviceBlock& block)
{
    if (context.store == nullptr || context.transport == nullptr || context.clock == nullptr) {
        return;
    }
    // Declared before the dialog and so destroyed after it: the dialog's destructor still releases
    // outputs through the model that was given this host.
    ContextMoveHost host(context);
    CMoverEditorDialog dialog(host, block);
    if (!dialog.CreateFromTemplate(parent, pack, IDD_DEVICE_MOVE_EDITOR)) {
        return;
    }
    dialog.RunModal();
}
