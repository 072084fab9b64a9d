/*
 * Runs the dialog that builds or modifies an effect as a list of timed steps, each holding one
 * level per effect channel. Edits go to the working record m_working; the show changes when Record
 * hands that record over. Most step edits change the record, redraw the list, select a row and
 * write its levels to the edit layer, so the console shows the selected step. Opening saves the
 * edit layer and marks channels, and OnDestroy must undo both, whichever way the window ends. The
 * free functions at the top hold the step and mode arithmetic and need no window.
 */
#include "console/views/effects/EffectEditDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/EffectPlayer.h"
#include "console/core/UiWait.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/CueTimeText.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowObject.h"
#include "console/screen/ChannelGridRules.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EffectDialogs.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/SliderControls.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/showfile/EffectPrimitives.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/ListControls.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/menu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace facepack;

const int CEffectEditDialog::TEMPLATE_ENTRY = IDD_EDIT_EFFECT_ENTRY;

namespace {

// The message texts are Cp1252 bytes, so \xE9 is one accented letter and not UTF-8.
constexpr const char kDevicesRefused[] = "\nDevices non support\xE9s dans les effets.";
// The literal is split after \xE9 because a hex escape takes every hex digit that follows: the "a"
// of "ation" would otherwise be read as part of the character code.
constexpr const char kCreateFailed[] = "Erreur.\nCr\xE9"
                                       "ation d'effet.";
constexpr const char kModifyFailed[] = "Erreur.\nModification d'effet.";

// Every control Set EFF Channels and a modified effect's opening enable.
constexpr int kEditControls[] = {
    IDC_EFFECT_REC_STEP,  IDC_EFFECT_INSERT_STEP, IDC_EFFECT_DELETE_STEP, IDC_EFFECT_STEP_UP, IDC_EFFECT_STEP_DOWN,
    IDC_EFFECT_CLEAR_ALL, IDC_EFFECT_TYPE,        IDC_EFFECT_MODE,        IDC_EFFECT_START,   IDC_EFFECT_STOP,
    IDC_EFFECT_SPEED,     IDC_EFFECT_TRIGGER,     IDC_EFFECT_RECORD,      IDC_EFFECT_STEPS};

// The steady clock keeps the held time of the speed control independent of changes to the system
// time.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes one line to stderr, and only when the environment variable exists; its value is not
// looked at.
void TellTestMode(const std::string& line)
{
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "effect-editor:%s\n", line.c_str());
}

// Caps the stored count at the array size, so loops over channels and stepLevels stay in bounds
// even if a record carries a larger count.
int ChannelsOf(const EffectRecord& effect)
{
    return std::min<int>(effect.channelCount, EFFECT_MAX_CHANNELS);
}

// Swaps the full row width, not just the channels in use, so nothing of one step stays behind in
// the other.
void SwapSteps(EffectRecord& effect, int a, int b)
{
    std::swap_ranges(effect.stepLevels[a], effect.stepLevels[a] + EFFECT_MAX_CHANNELS, effect.stepLevels[b]);
    std::swap(effect.stepTimes[a], effect.stepTimes[b]);
}

// Returns -1 when nothing is selected, when the control is missing or when it holds no items.
// Callers that need an index raise it to 0 themselves.
int ChoiceSelection(wxWindow* control)
{
    if (auto* choice = dynamic_cast<wxChoice*>(control))
        return choice->GetSelection();
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
        return combo->GetSelection();
    if (auto* owner = dynamic_cast<wxItemContainer*>(control))
        return owner->GetSelection();
    return -1;
}

// A selection outside the items falls back to the first one. SetSelection sends no selection
// event, so whatever depends on the choice has to be updated by the caller.
void FillChoice(wxWindow* control, std::initializer_list<const char*> items, int selection)
{
    auto* container = dynamic_cast<wxItemContainer*>(control);
    if (container == nullptr)
        return;
    container->Clear();
    for (const char* item : items)
        container->Append(wxString::FromUTF8(item));
    container->SetSelection(selection >= 0 && selection < static_cast<int>(items.size()) ? selection : 0);
}

}  // namespace

// Widens a column by an eighth per size class, with the class held to 0 to 3. A base of 80 at
// class 2 gives 80 * 1.25 = 100; class 7 counts as 3 and gives 110.
int ScreenSizeColumnWidth(int basePixels, int screenSizeClass)
{
    const int sizeClass = std::clamp(screenSizeClass, 0, 3);
    const double factor = 1.0 + 0.125 * sizeClass;
    return static_cast<int>(std::lround(basePixels * factor));
}

// Gives the time without its padding, or an empty text for a time of zero.
std::string EffectStepTimeText(uint32_t tenths)
{
    if (tenths == 0)
        return {};
    char cell[CUE_TIME_TEXT_SIZE];
    // The formatter takes 16 bits. Capping first shows 65535 for a larger time, where a plain cast
    // would turn 70000 into 4464.
    std::string text = FormatCueTimeCell(static_cast<uint16_t>(std::min<uint32_t>(tenths, UINT16_MAX)), cell);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Packs the three choices into the record's mode byte: the order in the low bits, then a flag for
// soft and at most one trigger flag. An order of -1, meaning no selection, becomes 0.
uint8_t EffectModeByte(int order, int soft, int trigger)
{
    uint8_t mode = static_cast<uint8_t>(std::clamp(order, 0, 3));
    if (soft != 0)
        mode |= EFFECT_MODE_SOFT;
    if (trigger == 1)
        mode |= EFFECT_MODE_TAP_TEMPO;
    else if (trigger == 2)
        mode |= EFFECT_MODE_AUDIO;
    return mode;
}

// The reverse of EffectModeByte for the trigger, giving the index in the trigger choice. If both
// flags are set, tap tempo wins because it is tested first.
int EffectTriggerOfMode(uint8_t mode)
{
    if (mode & EFFECT_MODE_TAP_TEMPO)
        return 1;
    if (mode & EFFECT_MODE_AUDIO)
        return 2;
    return 0;
}

// Opens a blank step at row and moves the later ones down: steps A, B, C with row 1 become A,
// blank, B, C and the count goes from 3 to 4. Only a recorded row is accepted, so an empty effect
// returns -1. With the table full, the last step drops off and the count stays at the maximum.
int InsertEffectStep(EffectRecord& effect, int row)
{
    const int count = std::min<int>(effect.stepCount, EFFECT_MAX_STEPS);
    if (row < 0 || row >= count)
        return -1;
    // Runs from the end upward in the list, so each row is copied on before its own place is
    // overwritten.
    for (int r = EFFECT_MAX_STEPS - 1; r > row; --r) {
        std::memcpy(effect.stepLevels[r], effect.stepLevels[r - 1], EFFECT_MAX_CHANNELS);
        effect.stepTimes[r] = effect.stepTimes[r - 1];
    }
    std::memset(effect.stepLevels[row], 0, EFFECT_MAX_CHANNELS);
    // The new step starts with zero levels and the shortest allowed time, the same time RecStep
    // gives a row recorded for the first time.
    effect.stepTimes[row] = EFFECT_STEP_TIME_MIN;
    effect.stepCount = static_cast<uint8_t>(std::min(count + 1, EFFECT_MAX_STEPS));
    return row;
}

// Closes the gap left by the step: A, B, C with row 1 become A, C and the count goes from 3 to 2.
// Returns -1 and changes nothing when row is not recorded.
int DeleteEffectStep(EffectRecord& effect, int row)
{
    const int count = std::min<int>(effect.stepCount, EFFECT_MAX_STEPS);
    if (row < 0 || row >= count)
        return -1;
    for (int r = row; r < EFFECT_MAX_STEPS - 1; ++r) {
        std::memcpy(effect.stepLevels[r], effect.stepLevels[r + 1], EFFECT_MAX_CHANNELS);
        effect.stepTimes[r] = effect.stepTimes[r + 1];
    }
    // The last row has no successor to copy from; without this a full table would keep its last
    // step twice.
    std::memset(effect.stepLevels[EFFECT_MAX_STEPS - 1], 0, EFFECT_MAX_CHANNELS);
    effect.stepTimes[EFFECT_MAX_STEPS - 1] = 0;
    effect.stepCount = static_cast<uint8_t>(count - 1);
    return row;
}

// Returns the row the step now stands on, so that the selection can follow it, or -1 for the first
// row and for unrecorded ones.
int MoveEffectStepUp(EffectRecord& effect, int row)
{
    const int count = std::min<int>(effect.stepCount, EFFECT_MAX_STEPS);
    if (row <= 0 || row >= count)
        return -1;
    SwapSteps(effect, row, row - 1);
    return row - 1;
}

// The last recorded step is refused: moving it down would swap an unrecorded row into the counted
// range.
int MoveEffectStepDown(EffectRecord& effect, int row)
{
    const int count = std::min<int>(effect.stepCount, EFFECT_MAX_STEPS);
    if (row < 0 || row >= count - 1)
        return -1;
    SwapSteps(effect, row, row + 1);
    return row + 1;
}

// A count of zero is what makes the list rows read as unrecorded; the channels, mode and speed of
// the effect stay.
void ClearEffectSteps(EffectRecord& effect)
{
    std::memset(effect.stepLevels, 0, sizeof effect.stepLevels);
    effect.stepCount = 0;
}

// ---------------------------------------------------------------------------------------------
// The window

CEffectEditDialog::CEffectEditDialog(const EffectEditorSetting& setting) : CConsoleDialog(2, 12), m_setting(setting)
{
    // The classes must be known before Create builds the controls from the template, because List
    // and PlaceSpeedControl look for exactly these types.
    SetControlClass(IDC_EFFECT_STEPS, ConsoleControlClass<CXReportList>());
    SetControlClass(IDC_EFFECT_SPEED, ConsoleControlClass<CNXSpinButtonCtrl>());
    // Gives SpeedStep a table to read even when there is no program setup to choose one from.
    m_acceleration = SpinAccelTables[0];
}

// The toolkit sends the destroy event from its own destructor: an editor destroyed with its
// frame ends here.
CEffectEditDialog::~CEffectEditDialog()
{
    // Once this destructor is over, the dialog's own members are gone, so the handler must not be
    // reached from the base destructor. OnDestroy does nothing if the end has already run.
    Unbind(wxEVT_DESTROY, &CEffectEditDialog::OnDestroyEvent, this);
    OnDestroy();
}

// Returns false without a context or a template pack, and also when the dialog ended itself while
// it was being created.
bool CEffectEditDialog::Create(wxWindow* owner)
{
    if (m_setting.context == nullptr || m_setting.pack == nullptr)
        return false;
    if (!CreateFromTemplate(owner, *m_setting.pack, IDD_EDIT_EFFECT) || HasEnded())
        return false;
    Bind(wxEVT_CLOSE_WINDOW, &CEffectEditDialog::OnCloseBox, this);
    Show();
    Raise();
    SetFocus();
    // The list takes the focus only if it is enabled. For a new effect it is still disabled, and
    // the focus stays where the line above put it.
    FocusList();
    TellTestMode("open:" + std::to_string(GetScreenRect().GetRight()) + ":" +
                 std::to_string(GetScreenRect().GetBottom()));
    TellPlacesInTestMode();
    return true;
}

// In test mode the places of the buttons and of the first rows' cells on the screen, for the
// tests that click them from outside: "button:<id>:x:y:w:h", "cell:<row>:<column>:x:y:w:h".
void CEffectEditDialog::TellPlacesInTestMode() const
{
    if (!std::getenv("BREVANTOR_TEST_MODE"))
        return;
    const auto place = [](const wxRect& r) {
        return std::to_string(r.x) + ":" + std::to_string(r.y) + ":" + std::to_string(r.width) + ":" +
               std::to_string(r.height);
    };
    for (int id : {IDC_EFFECT_SET_CHANNELS, IDC_EFFECT_REC_STEP, IDC_EFFECT_INSERT_STEP, IDC_EFFECT_DELETE_STEP,
                   IDC_EFFECT_STEP_UP, IDC_EFFECT_STEP_DOWN, IDC_EFFECT_CLEAR_ALL, IDC_EFFECT_START, IDC_EFFECT_STOP,
                   IDC_EFFECT_RECORD})
        if (const wxWindow* button = Control(id))
            TellTestMode("button:" + std::to_string(id) + ":" + place(button->GetScreenRect()));
    if (const CXReportList* list = List())
        for (int row = 0; row < 4 && row < list->GetItemCount(); ++row)
            for (int column : {EFFECT_COLUMN_STEP, EFFECT_COLUMN_TIME})
                TellTestMode("cell:" + std::to_string(row) + ":" + std::to_string(column) + ":" +
                             place(ReportCellOnScreen(*list, row, column)));
}

CXReportList* CEffectEditDialog::List() const
{
    return Control<CXReportList>(IDC_EFFECT_STEPS);
}

// The order of the steps matters: the working record comes first, since the choices, the list, the
// speed and the edit layer are all filled from it.
bool CEffectEditDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    ConsoleContext& context = *m_setting.context;
    m_open = true;
    Bind(wxEVT_DESTROY, &CEffectEditDialog::OnDestroyEvent, this);
    // Ends the name inside its array, so that the caption's %s cannot read past it.
    name[sizeof name - 1] = 0;
    // 1. No test run, a blank working record, the edit layer's levels kept for the end.
    context.EffectTestRun.Stop();
    m_working = EffectRecord{};
    // The top of the 1 to 100 range is the starting speed of a new effect.
    m_working.speed = 100;
    // The test run reports reached steps to this window as a command message, which OnMessage
    // turns into a row selection.
    context.EffectTestRun.SetStepWindow(reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(Handle())),
                                        WM_CONSOLE_COMMAND, CONSOLE_CMD_EFFECT_STEP_REACHED);
    // Must come before WriteSelectedRow below, or the levels saved for the end would be those of a
    // step.
    context.EffectTestRun.SaveEditLayer();
    // 2. An effect of the show: its copy, its channels marked on the grid.
    ShowObject* show = context.Show();
    // The index is checked against the show as it is now. If it no longer fits, the record stays
    // blank and the controls stay disabled, Set EFF Channels included, because EnableControls
    // refuses that button in modify mode.
    const bool modify = mode == EFFECT_EDIT_MODIFY && show != nullptr && show->effects != nullptr && effectIndex >= 0 &&
                        effectIndex < show->effectCount.load();
    EnableControls(false);
    if (modify) {
        // Works on a copy, so closing without Record leaves the show's effect as it was.
        m_working = show->effects[effectIndex];
        for (int c = 0; c < ChannelsOf(m_working); ++c)
            if (m_working.channels[c] < CONSOLE_CHANNELS)
                SetChannelFlagBits(*context.live, m_working.channels[c], CHF_EFFECT_CHANNEL);
        EnableControls(true);
    }
    // 3. The bottom-right corner on the owner's.
    if (!ownerRect.IsEmpty()) {
        const wxSize size = GetSize();
        // GetRight and GetBottom give the last pixel inside, hence the + 1. An owner at x 100 and
        // 800 wide has its right at 899; a dialog 300 wide then starts at 900 - 300 = 600.
        Move(ownerRect.GetRight() + 1 - size.x, ownerRect.GetBottom() + 1 - size.y);
    }
    // 4. Type and order.
    FillChoice(Control(IDC_EFFECT_TYPE), {"Hard", "Soft"}, (m_working.mode & EFFECT_MODE_SOFT) ? 1 : 0);
    // The low three bits hold the order. A stored value of 4 to 7 has no item and shows as Normal
    // through FillChoice.
    FillChoice(Control(IDC_EFFECT_MODE), {"Normal", "Inverted", "Up-Down", "Random"}, m_working.mode & 0x07);
    // 5. The step list.
    PrepareList();
    FillList();
    SelectRow(0);
    WriteSelectedRow();
    // 6. The speed control on its placeholder, with the creation table every speed control takes.
    m_speed = std::clamp<int>(m_working.speed, 1, 100);
    if (context.programSetup != nullptr)
        m_acceleration = SpinAccelTableOf(context.programSetup->channelEditorSpeed);
    PlaceSpeedControl();
    ShowSpeed();
    // 7. The trigger.
    FillChoice(Control(IDC_EFFECT_TRIGGER), {"(Disabled)", "TapTempo", "VUmeter"}, EffectTriggerOfMode(m_working.mode));
    // Needed again here: for a modified effect EnableControls applied the rule before the trigger
    // choice had been filled.
    ApplyTriggerRule();
    // 8. The caption.
    char caption[64];
    std::snprintf(caption, sizeof caption, "Edit Effect - %s", name);
    // The name is in Cp1252 and has to be converted before the toolkit can take it as UTF-8.
    SetLabel(wxString::FromUTF8(platform::Cp1252ToUtf8(caption)));
    // Bound last, so that filling the list and selecting the first row above do not run the
    // selection handler.
    BindListEvents();
    BindQuickHelpKey(this, EFFECT_DIALOGS_HELP_PAGE);
    return true;
}

void CEffectEditDialog::PrepareList()
{
    CXReportList* list = List();
    if (list == nullptr)
        return;
    list->ApplyListLook(2, 0);
    const int width = ScreenSizeColumnWidth(EFFECT_LIST_COLUMN_PIXELS, m_setting.screenSizeClass);
    list->AppendColumn("Step", wxLIST_FORMAT_LEFT, width);
    list->AppendColumn("Time", wxLIST_FORMAT_CENTRE, width);
    list->AppendColumn("Rec", wxLIST_FORMAT_CENTRE, width);
    // The rows are made once with their numbers; later changes only rewrite the Time and Rec cells
    // through ShowRow.
    for (int r = 0; r < EFFECT_LIST_ROWS; ++r)
        list->InsertItem(r, wxString::Format("%d", r + 1));
}

void CEffectEditDialog::FillList()
{
    for (int r = 0; r < EFFECT_LIST_ROWS; ++r)
        ShowRow(r);
}

void CEffectEditDialog::ShowRow(int row)
{
    CXReportList* list = List();
    if (list == nullptr || row < 0 || row >= list->GetItemCount())
        return;
    // stepCount alone decides whether a row is recorded. Whatever the arrays hold past it stays
    // hidden.
    const bool recorded = row < m_working.stepCount;
    list->SetItem(row, EFFECT_COLUMN_TIME,
                  recorded ? wxString::FromUTF8(EffectStepTimeText(m_working.stepTimes[row])) : wxString());
    list->SetItem(row, EFFECT_COLUMN_REC, recorded ? "R" : "");
}

void CEffectEditDialog::SelectRow(int row)
{
    CXReportList* list = List();
    if (list == nullptr || row < 0 || row >= EFFECT_LIST_ROWS)
        return;
    // Stored before the list is told, so the selection event finds the row already current and
    // returns early. Selecting from code therefore does not write the edit layer; callers that
    // want the levels there call WriteSelectedRow.
    m_selected = row;
    list->SelectRow(row);
    list->EnsureVisible(row);
}

// The selected row's levels into the edit layer (zero levels for an unrecorded row).
void CEffectEditDialog::WriteSelectedRow()
{
    ConsoleContext& context = *m_setting.context;
    const bool recorded = m_selected >= 0 && m_selected < m_working.stepCount;
    context.EffectTestRun.WriteToEditLayer(m_working, recorded ? m_working.stepLevels[m_selected] : nullptr);
}

// Switches between two states: with on false only Set EFF Channels can be used, and with on true
// everything but that button.
void CEffectEditDialog::EnableControls(bool on)
{
    for (int id : kEditControls)
        if (wxWindow* control = Control(id))
            control->Enable(on);
    // The channels can be taken only once for a new effect. The button reads
    // m_working.channelCount, so the count must be stored before this is called.
    if (wxWindow* set = Control(IDC_EFFECT_SET_CHANNELS))
        set->Enable(!on && mode != EFFECT_EDIT_MODIFY && m_working.channelCount == 0);
    // The loop above has just enabled the speed control as well; the trigger rule may have to
    // disable it again.
    if (on)
        ApplyTriggerRule();
}

// The speed steps by time only while no trigger drives the effect.
void CEffectEditDialog::ApplyTriggerRule()
{
    wxWindow* trigger = Control(IDC_EFFECT_TRIGGER);
    wxWindow* speed = Control(IDC_EFFECT_SPEED);
    // While the trigger itself is disabled, the whole editor is, and the speed control must stay
    // as EnableControls left it.
    if (trigger == nullptr || speed == nullptr || !trigger->IsEnabled())
        return;
    speed->Enable(ChoiceSelection(trigger) == 0);
}

// The template holds a placeholder for the position, and the spin control takes over its
// rectangle. Runs at opening and again on CONSOLE_CMD_MINIMIZE_STATE.
void CEffectEditDialog::PlaceSpeedControl()
{
    wxWindow* place = Control(IDC_EFFECT_SPEED_PLACE);
    auto* spin = dynamic_cast<CNXSpinButtonCtrl*>(Control(IDC_EFFECT_SPEED));
    if (place == nullptr || spin == nullptr)
        return;
    spin->SetVertical(false);
    spin->SetSize(place->GetRect());
    spin->Refresh();
}

void CEffectEditDialog::ShowSpeed()
{
    if (wxWindow* value = Control(IDC_EFFECT_SPEED_VALUE)) {
        value->SetLabel(wxString::Format("%d", m_speed));
        value->Refresh();
    }
}

// One step of the speed control: held, each repeat steps by the acceleration of the seconds it
// has been held.
void CEffectEditDialog::SpeedStep(int64_t delta)
{
    const int64_t now = NowMs();
    // A negative start means the control was not being held: the first step starts the clock, and
    // the release message sets it back to -1.
    if (m_spinHeldSinceMs < 0)
        m_spinHeldSinceMs = now;
    // Whole seconds: 1999 ms of holding still counts as 1.
    const uint32_t held = static_cast<uint32_t>((now - m_spinHeldSinceMs) / 1000);
    uint32_t increment = m_acceleration[0].increment;
    // Takes the last entry whose time has been reached, and relies on the table being sorted by
    // seconds.
    for (int k = 0; k < SPIN_ACCEL_STEPS && m_acceleration[k].seconds <= held; ++k)
        increment = m_acceleration[k].increment;
    // A delta of -1 with an increment of 5 at speed 3 gives -2, which is held at 1.
    m_speed = std::clamp(m_speed + static_cast<int>(delta) * static_cast<int>(increment), 1, 100);
    ShowSpeed();
}

void CEffectEditDialog::ShowSpeedMenu()
{
    // The toolkit takes menu ids below 0x7FFF: the items carry their offset from Slow.
    constexpr int kFirstItem = wxID_HIGHEST + 1;
    wxMenu menu;
    menu.AppendCheckItem(kFirstItem, "Slow");
    menu.AppendCheckItem(kFirstItem + 1, "Medium");
    menu.AppendCheckItem(kFirstItem + 2, "Fast");
    const ProgramSetup2035* setup = m_setting.context->programSetup;
    const int checked = setup != nullptr ? SpinSpeedOfByte(setup->effectSubmasterSpeed) : 0;
    menu.Check(kFirstItem + checked, true);
    TellTestMode("speed-menu:" + std::to_string(checked));
    m_menuOpen = true;
    // The call returns once the menu has closed, with the chosen item's id; anything outside the
    // three items changes nothing.
    const int chosen = ui::PopupMenuCommand(this, menu, ScreenToClient(wxGetMousePosition()));
    m_menuOpen = false;
    // Turns the menu's offset back into the command id: the third item gives ID_SPIN_SPEED_SLOW +
    // 2.
    if (chosen >= kFirstItem && chosen <= kFirstItem + 2)
        ChooseSpeed(ID_SPIN_SPEED_SLOW + chosen - kFirstItem);
}

// Sets how fast a held speed control accelerates, not the speed of the effect. The preset takes
// effect at once, is stored in the program setup and is announced to the main dialog.
void CEffectEditDialog::ChooseSpeed(int commandId)
{
    ProgramSetup2035* setup = m_setting.context->programSetup;
    if (setup == nullptr || commandId < ID_SPIN_SPEED_SLOW || commandId > ID_SPIN_SPEED_FAST)
        return;
    const int preset = commandId - ID_SPIN_SPEED_SLOW;
    m_acceleration = SpinAccelTables[preset];
    setup->effectSubmasterSpeed = static_cast<uint8_t>(preset);
    PostToMain(CONSOLE_CMD_SETUP_CHANGED, 1);
    TellTestMode("speed:" + std::to_string(preset));
}

// ---------------------------------------------------------------------------------------------
// The buttons

void CEffectEditDialog::SetEffectChannels()
{
    ConsoleContext& context = *m_setting.context;
    LiveOutputState& live = *context.live;
    // A pass of its own before anything is changed: one selected device refuses the whole request
    // and leaves the marks, the selection and the record as they were.
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const int32_t flags = LoadChannelFlags(live, c);
        if ((flags & CHF_SELECTED) && (flags & CHF_DEVICE)) {
            context.WarnBox(kDevicesRefused);
            TellTestMode("channels:refused");
            return;
        }
    }
    int taken = 0;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        // Removes the mark of an earlier choice from each channel, selected or not, before the new
        // ones are marked.
        ClearChannelFlagBits(live, c, CHF_EFFECT_CHANNEL);
        if (!(LoadChannelFlags(live, c) & CHF_SELECTED))
            continue;
        // Channels are taken in ascending order until the record is full. Further selected
        // channels lose their selection like the others, but get no slot and no mark.
        if (taken < EFFECT_MAX_CHANNELS) {
            m_working.channels[taken++] = static_cast<uint16_t>(c);
            SetChannelFlagBits(live, c, CHF_EFFECT_CHANNEL);
        }
        ClearChannelFlagBits(live, c, CHF_SELECTED);
    }
    // Has to be stored before EnableControls, which reads it to decide on the Set EFF Channels
    // button.
    m_working.channelCount = static_cast<uint8_t>(taken);
    EnableControls(taken > 0);
    // With nothing selected the button stays usable, so the operator can select channels and try
    // again.
    if (taken == 0)
        if (wxWindow* set = Control(IDC_EFFECT_SET_CHANNELS))
            set->Enable(true);
    TellTestMode("channels:" + std::to_string(taken));
    PostToMain(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}

// Each effect channel's current level: on the stage its parked level or the grand master
// layer's output, elsewhere the edit layer's source. The tick writes both layers: read between
// ticks.
void CEffectEditDialog::CaptureLevels(uint8_t* levels) const
{
    ConsoleContext& context = *m_setting.context;
    LiveOutputState& live = *context.live;
    // Holds the transport's guard until the method returns, so that all the levels come from the
    // same moment.
    TransportAccess access(context.transport->Guard());
    const bool stage = live.editTarget.load() == EDIT_TARGET_STAGE;
    const LevelLayer* edit = live.editLayer.load();
    const LevelLayer& master = live.grandMasterLayer;
    for (int c = 0; c < ChannelsOf(m_working); ++c) {
        const int channel = m_working.channels[c];
        // A channel number outside the console would index past the layers, so it records as zero.
        if (channel >= CONSOLE_CHANNELS) {
            levels[c] = 0;
        } else if (!stage) {
            levels[c] = edit != nullptr ? edit->source[channel] : 0;
        } else if (LoadChannelFlags(live, channel) & CHF_PARKED) {
            levels[c] = live.parkLevels[channel];
        } else {
            levels[c] = master.scaled ? master.output[channel] : master.source[channel];
        }
    }
}

void CEffectEditDialog::RecStep()
{
    if (m_selected < 0 || m_selected >= EFFECT_MAX_STEPS)
        return;
    // Starts at zero because CaptureLevels fills only the effect's own channels.
    uint8_t levels[EFFECT_MAX_CHANNELS] = {};
    CaptureLevels(levels);
    const bool recorded = m_selected < m_working.stepCount;
    // Recording over an existing step replaces its levels but keeps its time.
    const uint32_t time = recorded ? m_working.stepTimes[m_selected] : EFFECT_STEP_TIME_MIN;
    const int before = m_working.stepCount;
    RecordEffectStep(m_working, m_selected, levels, ChannelsOf(m_working), time);
    // Recording beyond the end can bring the rows in between into the count, so they are redrawn
    // too. With 2 steps before and row 5 selected, rows 2 to 5 are shown again; with 5 steps and
    // row 2, only row 2.
    for (int r = std::min(before, m_selected); r <= m_selected; ++r)
        ShowRow(r);
    TellTestMode("rec:" + std::to_string(m_selected) + ":" + std::to_string(m_working.stepCount));
    // Moves on to the next row, ready for the next recording, and from the last row back to the
    // first.
    SelectRow((m_selected + 1) % EFFECT_LIST_ROWS);
    WriteSelectedRow();
    PostToMain(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}

void CEffectEditDialog::InsertStep()
{
    if (InsertEffectStep(m_working, m_selected) < 0)
        return;
    FillList();
    SelectRow(m_selected);
    WriteSelectedRow();
    PostToMain(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}

void CEffectEditDialog::DeleteStep()
{
    // The same row stays selected and now shows the step that moved up, or an unrecorded row if
    // the last step was deleted.
    if (DeleteEffectStep(m_working, m_selected) >= 0)
        ShowStepsChangedAt(m_selected);
}

// After a change of the steps: the list again, row selected and its levels written (nothing when
// the change was refused, row < 0).
void CEffectEditDialog::ShowStepsChangedAt(int row)
{
    if (row < 0)
        return;
    FillList();
    SelectRow(row);
    WriteSelectedRow();
    PostToMain(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}

void CEffectEditDialog::StepUp()
{
    ShowStepsChangedAt(MoveEffectStepUp(m_working, m_selected));
}

void CEffectEditDialog::StepDown()
{
    ShowStepsChangedAt(MoveEffectStepDown(m_working, m_selected));
}

void CEffectEditDialog::ClearAll()
{
    ClearEffectSteps(m_working);
    FillList();
    SelectRow(0);
    WriteSelectedRow();
    PostToMain(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}

void CEffectEditDialog::Start()
{
    const int count = std::min<int>(m_working.stepCount, EFFECT_MAX_STEPS);
    if (count == 0)
        return;
    // Selects the first unrecorded row, so that the write below puts zero levels in the edit layer
    // before the run. With 3 steps that is index 3. When the list is full there is no such row,
    // and the selection stays.
    if (count < EFFECT_LIST_ROWS)
        SelectRow(count);
    WriteSelectedRow();
    EffectTestSettings settings;
    // The run uses what the controls show now. The record's mode and speed are not updated until
    // Record.
    settings.order = static_cast<uint8_t>(std::max(0, ChoiceSelection(Control(IDC_EFFECT_MODE))));
    settings.soft = ChoiceSelection(Control(IDC_EFFECT_TYPE)) == 1 ? 1 : 0;
    settings.stepCount = static_cast<uint16_t>(count);
    settings.speed = static_cast<uint16_t>(m_speed);
    ConsoleContext& context = *m_setting.context;
    if (!context.EffectTestRun.Start(m_working, settings))
        return;
    // The run may already have reached a step by now. A waiting step is taken first, then the
    // published one; if both are negative, the selection stays.
    const int step = context.EffectTestRun.TakeStepToSelect();
    const int shown = step >= 0 ? step : context.EffectTestRun.PublishedStep();
    if (shown >= 0)
        SelectRow(shown);
    TellTestMode("start:" + std::to_string(count));
    FocusList();
}

void CEffectEditDialog::Stop()
{
    m_setting.context->EffectTestRun.Stop();
    // Puts the selected step's levels back in the edit layer after the run has been using it.
    WriteSelectedRow();
    TellTestMode("stop");
    FocusList();
}

void CEffectEditDialog::Record()
{
    ConsoleContext& context = *m_setting.context;
    ShowObject* show = context.Show();
    if (show == nullptr)
        return;
    // Clearing first and copying at most one byte less than the field leaves the name ended, with
    // zeros behind it.
    std::memset(m_working.name, 0, sizeof m_working.name);
    std::memcpy(m_working.name, name, strnlen(name, sizeof m_working.name - 1));
    m_working.mode =
        EffectModeByte(std::max(0, ChoiceSelection(Control(IDC_EFFECT_MODE))),
                       ChoiceSelection(Control(IDC_EFFECT_TYPE)) == 1, ChoiceSelection(Control(IDC_EFFECT_TRIGGER)));
    m_working.speed = static_cast<uint16_t>(m_speed);
    if (mode == EFFECT_EDIT_MODIFY) {
        // On failure the dialog stays open with the working record intact, so the operator can try
        // again.
        if (ReplaceEffect(*show, effectIndex, m_working) == 0) {
            context.ErrorBox(kModifyFailed);
            return;
        }
    } else {
        int added = 0;
        if (AddEffect(*show, m_working, added) == 0 || added == 0) {
            context.ErrorBox(kCreateFailed);
            return;
        }
        MarkShowModified(*show);
    }
    // One flash of the caption, then a moment for the operator to see it. The toolkit's request
    // yields through the running event loop: a host pumping events without one shows none.
    if (wxEventLoopBase::GetActive() != nullptr)
        RequestUserAttention(wxUSER_ATTENTION_INFO);
    TellTestMode("recorded");
    // The wait pumps messages, so this window can be destroyed before it returns. The handle is
    // kept in a local variable because no member may be touched until the check has passed.
    const ui::WindowHandle self = Handle();
    WaitPumpingMessages(EFFECT_RECORD_WAIT_MS);
    if (ui::WindowFromHandle(self) == nullptr)
        return;
    // Sent before the end below, so the main dialog gets the changed effect's index ahead of the
    // refresh that OnDestroy posts.
    PostToMain(CONSOLE_CMD_EFFECT_CHANGED, FindEffectByName(*show, m_working.name));
    OnDestroy();
    Destroy();
}

// ---------------------------------------------------------------------------------------------
// The step list's mouse and the time editor

void CEffectEditDialog::BindListEvents()
{
    CXReportList* list = List();
    if (list == nullptr)
        return;
    list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        event.Skip();
        const int row = static_cast<int>(event.GetIndex());
        // Skips the events that SelectRow causes itself; only a row picked by the user gets its
        // levels written here.
        if (row < 0 || row == m_selected)
            return;
        m_selected = row;
        WriteSelectedRow();
    });
    // The toolkit's list takes its clicks in a window of its own: a double click arrives as the
    // row's activation, and the column is the one under the pointer.
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        const int row = static_cast<int>(event.GetIndex());
        if (row < 0 || row >= m_working.stepCount)
            return;
        m_selected = row;
        WriteSelectedRow();
        const int column = ReportColumnAt(*List(), row, wxGetMousePosition());
        m_clickedRow = row;
        m_clickedColumn = column;
        // Opened after the list has finished with the click. OpenTimeEditor checks the row again,
        // because the steps may have changed by then.
        if (column == EFFECT_COLUMN_TIME)
            CallAfter([this, row] { OpenTimeEditor(row); });
    });
    list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& event) {
        const int row = static_cast<int>(event.GetIndex());
        if (row >= 0 && row < m_working.stepCount &&
            ReportColumnAt(*List(), row, wxGetMousePosition()) == EFFECT_COLUMN_TIME)
            PasteTime(row);
    });
    // A scroll moves the cell away from under the time editor.
    const auto scrolled = [this](wxEvent& event) {
        CloseTimeEditor();
        event.Skip();
    };
    OnListScrolls(list, scrolled);
}

void CEffectEditDialog::OpenTimeEditor(int row)
{
    CXReportList* list = List();
    if (list == nullptr || row < 0 || row >= m_working.stepCount)
        return;
    CloseTimeEditor();
    // Scrolls first, since the cell's place on the screen is read on the next line.
    list->EnsureVisible(row);
    const wxRect cell = ReportCellOnScreen(*list, row, EFFECT_COLUMN_TIME);
    if (cell.IsEmpty())
        return;
    // The placement wants the edges just outside the cell, hence the + 1 on right and bottom.
    m_popup.placement = {cell.x, cell.y, cell.GetRight() + 1, cell.GetBottom() + 1};
    m_popup.spec = StockEditFieldSpecs[EDITSPEC_TIME];
    // The stock time field is copied and then narrowed to the range a step time may have.
    m_popup.spec.callbacks.intParserC1 = PackedRange::Pack(EFFECT_STEP_TIME_MIN, EFFECT_STEP_TIME_MAX);
    m_popup.spec.callbacks.intFormatterC1 = PackedRange::Pack(EFFECT_STEP_TIME_MIN, EFFECT_STEP_TIME_MAX);
    m_popup.intValue = static_cast<int32_t>(m_working.stepTimes[row]);
    m_popup.owner = Handle();
    if (m_popup.Create(list, *m_setting.pack, IDD_EDIT_POPUP_CHILD))
        TellTestMode("time-editor:" + std::to_string(row));
}

void CEffectEditDialog::CloseTimeEditor()
{
    // An editor already on its way out must not be destroyed a second time.
    if (!m_popup.IsOpen() || ui::IsDestructionPending(m_popup.Window()))
        return;
    m_popup.Window()->Destroy();
    // The editor is destroyed directly here, so the console keys are switched back on here too.
    ui::ExchangeConsoleKeysEnabled(true);
}

void CEffectEditDialog::PasteTime(int row)
{
    // The time to paste is the last one AcceptTime stored; zero or less pastes nothing.
    if (m_lastTime <= 0 || m_selected < 0 || m_selected >= m_working.stepCount)
        return;
    (void)row;
    m_working.stepTimes[m_selected] = static_cast<uint32_t>(m_lastTime);
    ShowRow(m_selected);
    TellTestMode("pasted:" + std::to_string(m_selected) + ":" + std::to_string(m_lastTime));
}

void CEffectEditDialog::AcceptTime()
{
    // Checked again because the steps may have been cleared or deleted while the editor was open.
    if (m_clickedColumn == EFFECT_COLUMN_TIME && m_selected >= 0 && m_selected < m_working.stepCount) {
        // The value is held to the allowed range before it is stored, and the clamped value is
        // also what a later paste uses.
        const int value = std::clamp<int>(m_popup.intValue, EFFECT_STEP_TIME_MIN, EFFECT_STEP_TIME_MAX);
        m_working.stepTimes[m_selected] = static_cast<uint32_t>(value);
        m_lastTime = value;
        ShowRow(m_selected);
        TellTestMode("time:" + std::to_string(m_selected) + ":" + std::to_string(value));
    }
}

void CEffectEditDialog::FocusList()
{
    if (CXReportList* list = List(); list != nullptr && list->IsEnabled())
        list->SetFocus();
}

// ---------------------------------------------------------------------------------------------
// Commands, messages and the end

void CEffectEditDialog::OnCommand(int id, int code)
{
    if (id == IDC_EFFECT_TRIGGER && code == ui::CBN_SELCHANGE) {
        ApplyTriggerRule();
        return;
    }
    // Only clicks are handled below. Other notifications belong to the base dialog.
    if (code != ui::BN_CLICKED) {
        CConsoleDialog::OnCommand(id, code);
        return;
    }
    switch (id) {
    case IDC_EFFECT_SET_CHANNELS:
        SetEffectChannels();
        break;
    case IDC_EFFECT_REC_STEP:
        RecStep();
        break;
    case IDC_EFFECT_INSERT_STEP:
        InsertStep();
        break;
    case IDC_EFFECT_DELETE_STEP:
        DeleteStep();
        break;
    case IDC_EFFECT_STEP_UP:
        StepUp();
        break;
    case IDC_EFFECT_STEP_DOWN:
        StepDown();
        break;
    case IDC_EFFECT_CLEAR_ALL:
        ClearAll();
        break;
    case IDC_EFFECT_START:
        Start();
        break;
    case IDC_EFFECT_STOP:
        Stop();
        break;
    case IDC_EFFECT_RECORD:
        Record();
        break;
    default:
        CConsoleDialog::OnCommand(id, code);
        break;
    }
}

void CEffectEditDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CConsoleDialog::OnMessage(event);
        return;
    }
    switch (event.WParam()) {
    case CONSOLE_CMD_EFFECT_STEP_REACHED: {
        // The step is taken before the running check, so a message that arrives after Stop is used
        // up without moving the selection.
        const int step = m_setting.context->EffectTestRun.TakeStepToSelect();
        if (step >= 0 && m_setting.context->EffectTestRunning())
            SelectRow(step);
        break;
    }
    case CONSOLE_CMD_MINIMIZE_STATE:
        PlaceSpeedControl();
        break;
    case CONSOLE_CMD_SPIN_DELTA:
        SpeedStep(event.LParam());
        break;
    case CONSOLE_CMD_SPIN_RELEASED:
        // Ends the hold, so the next step starts again at the slowest acceleration time.
        m_spinHeldSinceMs = -1;
        FocusList();
        break;
    case CONSOLE_CMD_SPIN_RIGHT_CLICK:
        ShowSpeedMenu();
        break;
    case CONSOLE_CMD_POPUP_APPLIED:
        AcceptTime();
        FocusList();
        break;
    case CONSOLE_CMD_POPUP_CANCELLED:
        FocusList();
        break;
    default:
        CConsoleDialog::OnMessage(event);
        break;
    }
    // Each console command is answered with 0, including those the base class handled.
    event.SetResult(0);
}

// Enter does nothing: a time typed in the list's editor ends there.
void CEffectEditDialog::OnOK()
{
}

// The end runs at once, not when the toolkit gets round to the window: a pumped wait may hold
// its destruction back.
void CEffectEditDialog::OnCancel()
{
    OnDestroy();
    Destroy();
}

void CEffectEditDialog::OnCloseBox(wxCloseEvent&)
{
    OnDestroy();
    Destroy();
}

void CEffectEditDialog::PostToMain(uint64_t subCode, int64_t lParam) const
{
    ui::PostUiMessage(m_setting.mainDialog, WM_CONSOLE_COMMAND, subCode, lParam);
}

void CEffectEditDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child windows travel up to their parents. Without this check, closing the
    // time editor would end the whole dialog.
    if (event.GetEventObject() == this)
        OnDestroy();
}

// The end in the order the playback needs: the tick stops stepping before anything it reads goes,
// then the grid's marks, the main dialog's effect commands and the edit layer's levels come back.
void CEffectEditDialog::OnDestroy()
{
    // The end can be reached from Record, OnCancel, the close box, the destroy event and the
    // destructor; the flag lets it run once. It is set in OnInitDialog, so a dialog that never got
    // that far has nothing to undo.
    if (!m_open)
        return;
    m_open = false;
    ConsoleContext& context = *m_setting.context;
    context.EffectTestRun.Stop();
    // No more step messages are to be sent to a window that is going away.
    context.EffectTestRun.SetStepWindow(nullptr, 0, 0);
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        ClearChannelFlagBits(*context.live, c, CHF_EFFECT_CHANNEL);
    mode = 0;
    // The main dialog may already be gone when the program closes, so it is looked up by handle
    // and its buttons are touched only if it is found.
    if (wxWindow* main = ui::WindowFromHandle(m_setting.mainDialog)) {
        if (auto* page = dynamic_cast<ui::TemplatePage*>(main))
            for (int id : {IDC_MAIN_NEW, IDC_MAIN_LIST})
                if (wxWindow* button = page->Control(id))
                    button->Enable(true);
    }
    context.EffectMode.store(0);
    context.EffectTestRun.Close();
    if (m_popup.IsOpen() && m_popup.Window() != nullptr)
        m_popup.Window()->Destroy();
    ui::ExchangeConsoleKeysEnabled(true);
    context.ConsoleKeysEnabled.store(true);
    PostToMain(CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
    TellTestMode("closed");
}
