/*
 * Shows one device channel in four rows, each with a parameter list, a value field, a spinner and
 * a sub-function list, and turns input there into levels on the live output. LoadDevice picks the
 * channel and fills the rows from the live store; SelectRowParameter then gives a row its
 * parameter, range and position, and spun, typed or stepped values pass through WriteRowValue. The
 * live store is shared with the transport, so the output frame is read and written under a
 * TransportAccess and the controls are updated once it is let go. OnInitPage has to succeed before
 * LoadDevice, which uses the row controls unchecked.
 */
#include "console/views/devchaneditor/DevChanEditorDialog.h"

#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/context/ConsoleContext.h"
#include "console/core/ChannelLevelOps.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/devices/DeviceChannelCommands.h"
#include "console/devices/DeviceOperations.h"
#include "console/devices/DevicePalettes.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/DevicePalettePageHost.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/SliderControls.h"
#include "platform/TestMode.h"
#include "platform/Timer.h"
#include "screenpack/FacepackIds.h"
#include "ui/ListControls.h"
#include "ui/UiThread.h"

#include "console/views/devchaneditor/moveeditor/MoveEditor.h"

using namespace facepack;

const int CNXDevChanEditorDialog::TEMPLATE_ID = IDD_DEVICE_PARAMS_PANEL;
const int CPaletteSelectDialog::TEMPLATE_ID = IDD_PALETTE_SELECT;

namespace {

// Position r in each of these tables belongs to row r, so their entries have to stay in the same
// order. RowOfControl searches them the other way, from a control's id to its row.
constexpr int FRAME_IDS[4] = {IDC_DEVED_ROW1, IDC_DEVED_ROW2, IDC_DEVED_ROW3, IDC_DEVED_ROW4};
constexpr int PARAM_IDS[4] = {IDC_DEVED_PARAM1, IDC_DEVED_PARAM2, IDC_DEVED_PARAM3, IDC_DEVED_PARAM4};
constexpr int VALUE_IDS[4] = {IDC_DEVED_VALUE1, IDC_DEVED_VALUE2, IDC_DEVED_VALUE3, IDC_DEVED_VALUE4};
constexpr int SPIN_IDS[4] = {IDC_DEVED_SPIN1, IDC_DEVED_SPIN2, IDC_DEVED_SPIN3, IDC_DEVED_SPIN4};
constexpr int SUBFN_IDS[4] = {IDC_DEVED_SUBFN1, IDC_DEVED_SUBFN2, IDC_DEVED_SUBFN3, IDC_DEVED_SUBFN4};
constexpr int BIT16_IDS[4] = {IDC_DEVED_16BIT1, IDC_DEVED_16BIT2, IDC_DEVED_16BIT3, IDC_DEVED_16BIT4};
constexpr int STEP_IDS[4] = {IDC_DEVED_STEP1, IDC_DEVED_STEP2, IDC_DEVED_STEP3, IDC_DEVED_STEP4};
constexpr int PLACE_IDS[4] = {IDC_DEVED_SPIN_PLACE1, IDC_DEVED_SPIN_PLACE2, IDC_DEVED_SPIN_PLACE3,
                              IDC_DEVED_SPIN_PLACE4};

// A spinner held: from this many seconds, each step adds this much.
constexpr SpinAccelStep STANDARD_ACCEL[] = {{0, 1}, {2, 5}, {5, 20}};
// With 8192 a step, the 65536 values of a byte pair take about eight steps to cross. The seconds
// must rise from entry to entry, because SpinIncrement keeps the last one that fits.
constexpr SpinAccelStep SIXTEEN_BIT_ACCEL[] = {{0, 1},   {2, 4},     {4, 16},    {6, 64},
                                               {8, 256}, {10, 1024}, {12, 4096}, {14, 8192}};

// Kinds of the colour preview set: Red, Green, Blue from bytes 0-2, White and Amber from byte 3.
constexpr struct {
    uint8_t kind;
    // Counted from the low end of lParam: byte 2 is reached by a shift of 16 bits.
    int byte;
} PREVIEW_SET_KINDS[] = {{4, 0}, {6, 1}, {8, 2}, {10, 3}, {12, 3}};

// A name may fill its field with no closing zero. strnlen stops at the field's size, so the bytes
// behind it are not read.
std::string BoundedText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

}  // namespace

// Lists the menu in display order. An item with command 0 is a separator, and the last flag sends
// an item to the Park submenu. ShowDeviceMenu greys items by the enabled flag and RunMenuCommand
// refuses by it, so a rule changed here holds for both. With a parked device and a copied one,
// Paste is off, while Paste All Devices depends on allCopied alone.
std::array<DeviceMenuItem, DEVICE_MENU_ITEMS> DeviceMenuItems(bool parked, bool copied, bool allCopied)
{
    return {{
        {ID_DEVMENU_HOME, "Home", !parked, false},
        {ID_DEVMENU_ALL_CUES_HOME, "All Cues Home", !parked, false},
        {ID_DEVMENU_PARK, "Park", true, true},
        {ID_DEVMENU_RELEASE, "Release", true, true},
        {0, "", true, false},
        {ID_DEVMENU_COPY, "Copy", !parked, false},
        {ID_DEVMENU_PASTE, "Paste", copied && !parked, false},
        {ID_DEVMENU_COPY_ALL, "Copy All Devices", true, false},
        {ID_DEVMENU_PASTE_ALL, "Paste All Devices", allCopied, false},
        {0, "", true, false},
        {ID_DEVMENU_MOVE_TABLE, "Move Table ...", true, false},
        {ID_DEVMENU_SNAP_TABLE, "Snap Table ...", true, false},
    }};
}

// ---------------------------------------------------------------------------------------------
// The palette choice

CPaletteSelectDialog::CPaletteSelectDialog(std::vector<std::string> names, int chosen, const wxPoint& topLeftOnScreen)
    : CKeysOffDialog(2, 14), m_names(std::move(names)), m_chosen(chosen < 0 ? 0 : chosen), m_place(topLeftOnScreen)
{
}

// A control of another type gives null here, which OnInitDialog takes as a failure.
wxComboBox* CPaletteSelectDialog::List() const
{
    return dynamic_cast<wxComboBox*>(Control(IDC_PALETTE_SELECT_LIST));
}

bool CPaletteSelectDialog::OnInitDialog()
{
    HoldConsoleKeys();
    // Without its frame the popup is not shown.
    if (!CConsoleDialog::OnInitDialog() || m_frame.thickness == 0)
        return false;
    // The place is in screen coordinates; ChoosePalette passes the panel's own corner, so the
    // popup opens over it.
    SetPosition(m_place);
    wxComboBox* list = List();
    if (list == nullptr)
        return false;
    // The names go in unsorted: the list's index comes back from the popup as the palette's index,
    // and any reordering would apply the wrong palette.
    for (const std::string& name : m_names)
        list->Append(wxString::From8BitData(name.c_str()));
    // A stored choice past the end, such as 12 with 10 palettes, selects nothing. Negative choices
    // were already turned into 0 by the constructor.
    if (m_chosen >= 0 && m_chosen < static_cast<int>(m_names.size()))
        list->SetSelection(m_chosen);
    list->SetFocus();
    return true;
}

// Picking a name closes the popup at once with IDOK, so there is no separate confirmation. With no
// selection the choice falls back to 0, for which TakePalette clears the shown name and applies no
// levels.
void CPaletteSelectDialog::OnCommand(int id, int code)
{
    if (id == IDC_PALETTE_SELECT_LIST && code == ui::CBN_SELCHANGE) {
        wxComboBox* list = List();
        const int selection = list != nullptr ? list->GetSelection() : wxNOT_FOUND;
        m_chosen = selection == wxNOT_FOUND ? 0 : selection;
        EndModal(ui::IDOK);
        return;
    }
    CKeysOffDialog::OnCommand(id, code);
}

// ---------------------------------------------------------------------------------------------
// The editor

CNXDevChanEditorDialog::CNXDevChanEditorDialog(ConsoleContext& context) : m_context(context)
{
    // These classes have to be set before Create builds the controls from the template.
    // DeviceButton, PaletteButton and Spinner cast to them, and OnInitPage fails when a cast gives
    // null.
    SetControlClass(IDC_DEVED_DEVICE, ConsoleControlClass<CXLightButton>());
    SetControlClass(IDC_DEVED_PALETTE, ConsoleControlClass<CXLightButton>());
    for (int id : SPIN_IDS)
        SetControlClass(id, ConsoleControlClass<CNXSpinButtonCtrl>());
}

CNXDevChanEditorDialog::~CNXDevChanEditorDialog() = default;

// Keeps the address of pack, not a copy, so the pack has to outlive the panel: ChoosePalette and
// OpenMoveEditor use it long after this call.
bool CNXDevChanEditorDialog::Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& position,
                                    const wxSize& size)
{
    m_pack = &pack;
    if (!CreateFromTemplate(parent, pack, TEMPLATE_ID, position))
        return false;
    SetSize(size);
    return true;
}

CXLightButton* CNXDevChanEditorDialog::DeviceButton() const
{
    return dynamic_cast<CXLightButton*>(Control(IDC_DEVED_DEVICE));
}

CXLightButton* CNXDevChanEditorDialog::PaletteButton() const
{
    return dynamic_cast<CXLightButton*>(Control(IDC_DEVED_PALETTE));
}

// Null for a row outside 0 to 3 or a control of another type. Code that runs after OnInitPage can
// use the result directly for a valid row, as that method refuses to start when a row lacks one of
// its controls.
wxComboBox* CNXDevChanEditorDialog::ParameterList(int row) const
{
    return row >= 0 && row < kRows ? dynamic_cast<wxComboBox*>(Control(PARAM_IDS[row])) : nullptr;
}

wxComboBox* CNXDevChanEditorDialog::SubFunctionList(int row) const
{
    return row >= 0 && row < kRows ? dynamic_cast<wxComboBox*>(Control(SUBFN_IDS[row])) : nullptr;
}

wxTextCtrl* CNXDevChanEditorDialog::ValueField(int row) const
{
    return row >= 0 && row < kRows ? dynamic_cast<wxTextCtrl*>(Control(VALUE_IDS[row])) : nullptr;
}

CNXSpinButtonCtrl* CNXDevChanEditorDialog::Spinner(int row) const
{
    return row >= 0 && row < kRows ? dynamic_cast<CNXSpinButtonCtrl*>(Control(SPIN_IDS[row])) : nullptr;
}

// Outside test mode nothing is written. Loading channel 5 in test mode gives the line
// "devchan:load:5".
void CNXDevChanEditorDialog::TellTestMode(const std::string& line) const
{
    if (platform::TestMode())
        platform::WriteTestLine("devchan:" + line);
}

// A clock set in m_clock replaces the monotonic one, so the time a spinner is held can be driven
// without waiting.
int64_t CNXDevChanEditorDialog::NowMs() const
{
    if (m_clock)
        return m_clock();
    return static_cast<int64_t>(platform::MonotonicNanos() / 1'000'000);
}

// Null when there is no store, when no valid channel is loaded, or when the record's own channel
// is 0, which counts as no device. The pointer leads into the live store itself, so a write
// through it changes the console's state and not a copy.
LiveDeviceRecord* CNXDevChanEditorDialog::LiveDevice() const
{
    if (m_context.store == nullptr || m_channel < 0 || m_channel >= CONSOLE_CHANNELS)
        return nullptr;
    LiveDeviceRecord& device = m_context.store->devices[m_channel];
    return device.channel != 0 ? &device : nullptr;
}

// The live levels themselves, not a copy: whoever reads or writes through this pointer holds a
// TransportAccess meanwhile. Null without a store.
uint8_t* CNXDevChanEditorDialog::Frame() const
{
    return m_context.store != nullptr ? m_context.store->currentLevels.levels : nullptr;
}

// Checks the live state and the controls, ties each row's inputs to SpinRow and OnEnter, and
// leaves the rows hidden until LoadDevice shows them. A missing button or row control makes it
// return false, so that later code need not test for it.
bool CNXDevChanEditorDialog::OnInitPage()
{
    if (m_context.live == nullptr || m_context.store == nullptr || m_context.transport == nullptr) {
        // No live state: the console cannot run.
        if (m_context.TheMainDialog != nullptr)
            ui::PostUiMessage(ui::HandleOf(m_context.TheMainDialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_ABORT, 0);
        return false;
    }
    for (CXLightButton* button : {DeviceButton(), PaletteButton()}) {
        if (button == nullptr)
            return false;
        button->InitLamp();
    }
    for (int r = 0; r < kRows; ++r) {
        if (ParameterList(r) == nullptr || SubFunctionList(r) == nullptr || ValueField(r) == nullptr ||
            Spinner(r) == nullptr)
            return false;
        // The step handler is given a direction and nothing about the keys, so Shift and Ctrl are
        // read from the keyboard at that moment. The field's handler below takes them from its
        // event instead.
        Spinner(r)->SetStepHandler(
            [this, r](int direction) { SpinRow(r, direction, wxGetKeyState(WXK_SHIFT), wxGetKeyState(WXK_CONTROL)); });
        // Up and down in the value field step the spinner; Enter takes the typed value. Both are
        // taken on their way up, before the window holding the panel makes Enter its default.
        ValueField(r)->Bind(wxEVT_CHAR_HOOK, [this, r](wxKeyEvent& event) {
            const int key = event.GetKeyCode();
            if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
                OnEnter(r);
                return;
            }
            if (key == WXK_UP || key == WXK_DOWN) {
                SpinRow(r, key == WXK_UP ? 1 : -1, event.ShiftDown(), event.ControlDown());
                return;
            }
            // Without Skip the remaining keys, digits included, would stop here and never reach
            // the field.
            event.Skip();
        });
        m_rows[r] = Row{};
    }
    // SpinIncrement uses this copy for 8-bit rows and the constant table for 16-bit ones. The
    // count goes with it and has to be set together with the entries.
    std::copy(std::begin(STANDARD_ACCEL), std::end(STANDARD_ACCEL), m_standardAccel.begin());
    m_standardAccelCount = static_cast<int>(std::size(STANDARD_ACCEL));
    // Called directly so that the spinners have their size from the start, before any such command
    // arrives as a message.
    OnConsoleCommand(CONSOLE_CMD_MINIMIZE_STATE, 0);
    for (int r = 0; r < kRows; ++r) {
        SetRowStepIndex(r, 0);
        ShowRow(r, false);
    }
    if (wxWindow* lamp = Control(IDC_DEVED_LAMP))
        lamp->Hide();
    // SetDelay is static: the 250 ms hold for the program's tooltips as a whole, not for this
    // panel alone.
    wxToolTip::SetDelay(250);
    return true;
}

// The lamp gets the same red for background and text, so it shows as a plain block whatever its
// label holds. The other controls take the console's usual colours.
bool CNXDevChanEditorDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    if (control != nullptr && control->GetId() == IDC_DEVED_LAMP) {
        colors.back = LAMP_COLOURS[LAMP_RED];
        colors.text = LAMP_COLOURS[LAMP_RED];
        return true;
    }
    return SelectCtlColorBrush(colors, kind, CTLFLAG_ALL);
}

// The 16-bit label is hidden even when the row is shown, since it depends on the parameter.
// SelectRowParameter brings it back for a pair, so this has to run before it. The row is not
// checked and must be 0 to 3.
void CNXDevChanEditorDialog::ShowRow(int row, bool shown)
{
    for (const int* ids : {FRAME_IDS, PARAM_IDS, VALUE_IDS, SPIN_IDS, SUBFN_IDS, STEP_IDS})
        if (wxWindow* control = Control(ids[row]))
            control->Show(shown);
    if (wxWindow* label = Control(BIT16_IDS[row]))
        label->Hide();
}

// Makes the channel the shown one and rebuilds the panel from its live record: the panel's copy,
// the row count, the names, then each row's stored parameter. A channel out of range or a missing
// store leaves the panel as it was. A record with channel 0 has no parameters here, so the rows
// all end up hidden.
void CNXDevChanEditorDialog::LoadDevice(int channel)
{
    if (channel < 0 || channel >= CONSOLE_CHANNELS || m_context.store == nullptr)
        return;
    m_channel = channel;
    const LiveDeviceRecord& live = m_context.store->devices[channel];
    // The panel's copy in the show's layout, every count and name bounded.
    std::memset(static_cast<void*>(&m_device), 0, sizeof m_device);
    m_device.channel = live.channel;
    std::memcpy(m_device.deviceTemplate.manufacturer, live.manufacturer, sizeof live.manufacturer);
    std::memcpy(m_device.deviceTemplate.model, live.model, sizeof live.model);
    // The fields were copied whole, so the last byte is set to zero for readers of the copy that
    // expect a closed string.
    m_device.deviceTemplate.manufacturer[31] = 0;
    m_device.deviceTemplate.model[31] = 0;
    const int count = live.channel != 0 ? DeviceParameterCount(live) : 0;
    m_device.deviceTemplate.parameterCount = static_cast<uint8_t>(count);
    std::memcpy(m_device.deviceTemplate.parameters, live.parameters, sizeof live.parameters);
    m_device.universe = live.universe;
    std::memcpy(m_device.addresses, live.addresses, sizeof live.addresses);
    m_device.paletteChoice = live.paletteChoice;

    // A fine half gets no row of its own, as it is edited with its coarse half. Six parameters
    // with two fine halves make 4 rows; with more coarse parameters than rows, the rest are
    // reached through the lists.
    int rows = 0;
    for (int k = 0; k < count; ++k)
        if (!(live.parameters[k].flags & DEVPARAM_16BIT_FINE))
            ++rows;
    m_shownRows = std::min(rows, kRows);
    for (int r = 0; r < kRows; ++r) {
        ShowRow(r, r < m_shownRows);
        // Drops what the row held for the previous device, so that its old parameter and range
        // cannot be applied to the new one.
        m_rows[r] = Row{};
        SetRowStepIndex(r, 0);
        ParameterList(r)->UnsetToolTip();
        SubFunctionList(r)->UnsetToolTip();
    }
    DeviceButton()->SetLabel(wxString::Format("%d", live.channel));
    if (wxWindow* name = Control(IDC_DEVED_NAME))
        name->SetLabel(
            wxString::From8BitData((BoundedText(live.manufacturer, 32) + " < " + BoundedText(live.model, 32)).c_str()));
    // Choice 0 stands for no palette, so the name stays empty for it, as it does for a choice past
    // the show's palettes.
    const ShowObject* show = m_context.Show();
    std::string paletteName;
    if (show != nullptr && show->palettes != nullptr && live.paletteChoice > 0 &&
        live.paletteChoice < BoundedPaletteCount(*show))
        paletteName = BoundedText(show->palettes[live.paletteChoice].paletteName, 32);
    if (wxWindow* palette = Control(IDC_DEVED_PALETTE_NAME))
        palette->SetLabel(wxString::From8BitData(paletteName.c_str()));

    m_loading = true;
    for (int r = 0; r < m_shownRows; ++r) {
        wxComboBox* list = ParameterList(r);
        list->Clear();
        // Fine halves are listed too, although they cannot be chosen. This keeps the list's index
        // equal to the parameter's index; leaving them out would shift the parameters behind them.
        for (int k = 0; k < count; ++k)
            list->Append(wxString::From8BitData(BoundedText(live.parameters[k].name, 27).c_str()));
        // The selection is cleared first, so a stored index that no longer fits the device leaves
        // the list empty. A stored fine half is passed over here because SelectRowParameter would
        // answer it with the blinking lamp in the middle of loading.
        const int stored = live.shownParameters[r];
        list->SetSelection(wxNOT_FOUND);
        if (stored >= 0 && stored < count && !(live.parameters[stored].flags & DEVPARAM_16BIT_FINE))
            SelectRowParameter(r, stored);
    }
    m_loading = false;
    // A parked device is recognised by the snap mark in its channel flags. Its row controls are
    // locked only after the rows are filled, so the values can still be seen.
    const bool parked = (m_context.live->channelFlags[channel].load() & CHF_SNAP_MARK) != 0;
    EnableRowControls(!parked);
    ShowParkedLabel();
    TellTestMode("load:" + std::to_string(channel));
}

// Reads the channel's flag and not the outcome of a park or release, so both of those refresh the
// label after the main window has handled the new marks.
void CNXDevChanEditorDialog::ShowParkedLabel()
{
    const bool marked = m_channel >= 0 && (m_context.live->channelFlags[m_channel].load() & CHF_SNAP_MARK) != 0;
    if (wxWindow* label = Control(IDC_DEVED_PARKED))
        label->SetLabel(marked ? "Parked" : "");
}

// Signals a refused action: the lamp is shown for 100, hidden for 200, shown for 100 and hidden
// again. The waits pump messages, so the panel can be destroyed in between. Its handle is
// therefore tested before each step, and a lamp that cannot be found ends the blinking.
void CNXDevChanEditorDialog::BlinkLamp()
{
    ++m_lampBlinks;
    TellTestMode("blink");
    const ui::WindowHandle self = ui::HandleOf(this);
    const ui::WindowHandle button = DeviceButton() != nullptr ? ui::HandleOf(DeviceButton()) : ui::kNoWindow;
    for (int step : {100, 200, 100}) {
        wxWindow* lamp = ui::IsWindowAlive(self) ? Control(IDC_DEVED_LAMP) : nullptr;
        if (lamp == nullptr)
            return;
        lamp->Show(step == 100 ? !lamp->IsShown() : false);
        lamp->Refresh();
        CXLightButton::WaitPumpingMessages(button, step);
    }
    if (ui::IsWindowAlive(self))
        if (wxWindow* lamp = Control(IDC_DEVED_LAMP))
            lamp->Hide();
}

// Ties a row to a parameter: takes its range and its current output value, shows them, stores the
// choice in the live record and fills the sub-functions. A row that is not shown or an index
// outside the device's parameters changes nothing.
void CNXDevChanEditorDialog::SelectRowParameter(int row, int parameter)
{
    const LiveDeviceRecord* device = LiveDevice();
    if (row < 0 || row >= m_shownRows || device == nullptr)
        return;
    wxComboBox* list = ParameterList(row);
    Row& r = m_rows[row];
    const int count = DeviceParameterCount(*device);
    if (parameter < 0 || parameter >= count)
        return;
    if (device->parameters[parameter].flags & DEVPARAM_16BIT_FINE) {
        // The fine half of a pair is edited on its coarse half's row.
        list->SetSelection(r.previous >= 0 ? r.previous : wxNOT_FOUND);
        // BlinkLamp handles messages while it waits, so the panel may be gone when it returns, or
        // the list may have been changed again. The handle is kept from before, and the list is
        // looked up and set back a second time.
        const ui::WindowHandle self = ui::HandleOf(this);
        BlinkLamp();
        if (!ui::IsWindowAlive(self))
            return;
        if (wxComboBox* again = ParameterList(row))
            again->SetSelection(r.previous >= 0 ? r.previous : wxNOT_FOUND);
        return;
    }
    // SetSelection sends no selection event, so this does not come back through OnCommand.
    list->SetSelection(parameter);
    r.previous = parameter;
    r.parameter = parameter;
    SetRowStepIndex(row, 0);
    r.sixteenBit = IsSixteenBitPair(*device, parameter);
    // The pair flag and the range have to be known before the value is shown, because
    // SetRowPosition clamps to them.
    ParameterRange(*device, parameter, r.low, r.high);
    int value = 0;
    {
        // The guard covers the reading alone; it is released before the controls are touched, so
        // the transport does not wait for the window.
        TransportAccess access(m_context.transport->Guard());
        value = ParameterFrameValue(*device, parameter, Frame());
    }
    r.position = std::clamp(value, r.low, r.high);
    if (wxWindow* label = Control(BIT16_IDS[row]))
        label->Show(r.sixteenBit);
    SetRowPosition(row, r.position);
    list->SetToolTip(wxString::From8BitData(BoundedText(device->parameters[parameter].name, 27).c_str()));
    // Kept in the live record so that LoadDevice finds the same parameter on this row the next
    // time the channel is shown.
    m_context.store->devices[m_channel].shownParameters[row] = parameter;
    // Filling clears the list and its selection, so it comes before the stored choice is selected.
    // Selecting that choice also writes its value to the output, which means that loading a device
    // can change the live frame.
    FillSubFunctions(row);
    const int stored = device->subFunctionChoice[parameter];
    if (stored >= 0 && stored < device->parameters[parameter].subFunctionCount && stored < DEVICE_MAX_SUBFUNCTIONS)
        SelectRowSubFunction(row, stored);
}

// Leaves the list with no selection, and empty when the row has no parameter. The count is cut to
// DEVICE_MAX_SUBFUNCTIONS, so a larger one in the record cannot lead past the name table.
void CNXDevChanEditorDialog::FillSubFunctions(int row)
{
    const LiveDeviceRecord* device = LiveDevice();
    wxComboBox* list = SubFunctionList(row);
    list->Clear();
    if (device == nullptr || m_rows[row].parameter < 0)
        return;
    const DeviceParameterRecord& p = device->parameters[m_rows[row].parameter];
    const int count = std::min<int>(p.subFunctionCount, DEVICE_MAX_SUBFUNCTIONS);
    for (int s = 0; s < count; ++s)
        list->Append(wxString::From8BitData(BoundedText(p.subFunctionNames[s], 24).c_str()));
    list->SetSelection(wxNOT_FOUND);
}

// Takes one of the parameter's named values: stores the choice, writes its value to the frame and
// shows it. A choice outside the list, such as the -1 OnCommand passes for no selection, clears
// the stored choice and leaves the output alone.
void CNXDevChanEditorDialog::SelectRowSubFunction(int row, int choice)
{
    LiveDeviceRecord* device = LiveDevice();
    if (row < 0 || row >= m_shownRows || device == nullptr || m_rows[row].parameter < 0)
        return;
    const int parameter = m_rows[row].parameter;
    const DeviceParameterRecord& p = device->parameters[parameter];
    const int count = std::min<int>(p.subFunctionCount, DEVICE_MAX_SUBFUNCTIONS);
    wxComboBox* list = SubFunctionList(row);
    if (choice < 0 || choice >= count) {
        device->subFunctionChoice[parameter] = -1;
        list->SetSelection(wxNOT_FOUND);
        list->UnsetToolTip();
        return;
    }
    device->subFunctionChoice[parameter] = choice;
    list->SetSelection(choice);
    list->SetToolTip(wxString::From8BitData(BoundedText(p.subFunctionNames[choice], 24).c_str()));
    // The shown device only, at the parameter's own output.
    const uint8_t value = p.subFunctionValues[choice];
    {
        TransportAccess access(m_context.transport->Guard());
        // A negative output means the parameter has no place in the frame: nothing is written
        // then, but the choice stays stored and the row still shows the value.
        const int output = DeviceParameterOutput(*device, parameter);
        if (output >= 0)
            Frame()[output] = value;
    }
    // The named value is a single byte. On a 16-bit row it replaces the coarse half and the fine
    // half stays: value 10 over position 1300, which is 5 * 256 + 20, gives 10 * 256 + 20 = 2580.
    const int position = m_rows[row].sixteenBit ? value * 256 + (m_rows[row].position & 0xFF) : value;
    SetRowPosition(row, std::clamp(position, m_rows[row].low, m_rows[row].high));
    TellTestMode("subfunction:" + std::to_string(row) + ":" + std::to_string(value));
}

// Changes the panel only; the output needs WriteRowValue. The value is clamped to the row's range,
// so a caller can pass one beyond it and read the result back from the position. ChangeValue sends
// no text event, so showing a value is not taken for typing.
void CNXDevChanEditorDialog::SetRowPosition(int row, int value)
{
    Row& r = m_rows[row];
    r.position = std::clamp(value, r.low, r.high);
    if (wxTextCtrl* field = ValueField(row))
        field->ChangeValue(wxString::Format("%d", r.position));
}

// Writes to the devices chosen by the channel flags, not just to the shown one. A value outside
// the range is refused and not clamped, so callers clamp or check it beforehand.
void CNXDevChanEditorDialog::WriteRowValue(int row, int value)
{
    const Row& r = m_rows[row];
    if (r.parameter < 0 || value < r.low || value > r.high)
        return;
    // The flags are loaded one by one into a plain array before the guard is taken, which keeps
    // the time under it short.
    int32_t flags[CONSOLE_CHANNELS];
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        flags[ch] = m_context.live->channelFlags[ch].load();
    const uint8_t k = static_cast<uint8_t>(r.parameter);
    {
        TransportAccess access(m_context.transport->Guard());
        // A pair is split into its coarse and fine bytes: 4660 goes out as 18 and 52, since 18 *
        // 256 + 52 = 4660.
        if (r.sixteenBit)
            WriteSelectedDevicesParamPair(*m_context.store, flags, k, static_cast<uint8_t>(value >> 8),
                                          static_cast<uint8_t>(value & 0xFF));
        else
            WriteSelectedDevicesParamByte(*m_context.store, flags, k, static_cast<uint8_t>(value));
    }
    TellTestMode("write:" + std::to_string(row) + ":" + std::to_string(value));
}

// The first step after a release starts the clock, as a negative heldSinceMs means that nothing is
// held. Whole seconds count, and the last entry reached wins: after 3400 ms, which is 3 seconds,
// an 8-bit row moves by 5 and a 16-bit row by 4.
uint32_t CNXDevChanEditorDialog::SpinIncrement(Row& row)
{
    const int64_t now = NowMs();
    if (row.heldSinceMs < 0)
        row.heldSinceMs = now;
    const int64_t held = (now - row.heldSinceMs) / 1000;
    const SpinAccelStep* table = row.sixteenBit ? SIXTEEN_BIT_ACCEL : m_standardAccel.data();
    const int count = row.sixteenBit ? static_cast<int>(std::size(SIXTEEN_BIT_ACCEL)) : m_standardAccelCount;
    uint32_t increment = 1;
    for (int i = 0; i < count; ++i)
        if (held >= table[i].seconds)
            increment = table[i].increment;
    return increment;
}

// One step from the spinner or the arrow keys. Shift jumps to the end of the range in the step's
// direction, Ctrl goes to the home value whichever way the step points, and Shift wins when both
// are held. A plain step grows with the time held.
void CNXDevChanEditorDialog::SpinRow(int row, int direction, bool shift, bool ctrl)
{
    if (row < 0 || row >= m_shownRows || m_rows[row].parameter < 0)
        return;
    Row& r = m_rows[row];
    const LiveDeviceRecord* device = LiveDevice();
    if (device == nullptr)
        return;
    if (shift || ctrl) {
        const int value = shift ? (direction > 0 ? r.high : r.low)
                                : std::clamp(ParameterHomeValue(*device, r.parameter), r.low, r.high);
        SetRowPosition(row, value);
        if (wxTextCtrl* field = ValueField(row))
            field->SetFocus();
        WriteRowValue(row, r.position);
        return;
    }
    // A plain step moves the value away from the named one, so the sub-function choice is dropped
    // from the list and from the live record; otherwise the next load would select it again.
    if (device->parameters[r.parameter].subFunctionCount > 0) {
        m_context.store->devices[m_channel].subFunctionChoice[r.parameter] = -1;
        SubFunctionList(row)->SetSelection(wxNOT_FOUND);
    }
    const int step = static_cast<int>(SpinIncrement(r));
    // Clamped before the write, as WriteRowValue would refuse a value past the end: from 250, a
    // step of 20 in a range up to 255 stops at 255.
    const int value = std::clamp(r.position + (direction > 0 ? step : -step), r.low, r.high);
    WriteRowValue(row, value);
    SetRowPosition(row, value);
}

// Accepts decimal digits only, at most 3 on an 8-bit row and 5 on a 16-bit one. Empty text, a
// sign, a space or a number outside the range puts the last position back and writes nothing: 300
// has three digits but is refused when the range ends at 255.
void CNXDevChanEditorDialog::OnEnter(int row)
{
    if (row < 0 || row >= m_shownRows || m_rows[row].parameter < 0)
        return;
    wxTextCtrl* field = ValueField(row);
    const std::string text = field->GetValue().ToStdString();
    const size_t limit = m_rows[row].sixteenBit ? 5 : 3;
    if (text.empty() || text.size() > limit ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        SetRowPosition(row, m_rows[row].position);
        return;
    }
    // The digit limit keeps the number at 99999 or below, so atoi cannot overflow.
    const int value = std::atoi(text.c_str());
    if (value < m_rows[row].low || value > m_rows[row].high) {
        SetRowPosition(row, m_rows[row].position);
        return;
    }
    WriteRowValue(row, value);
    SetRowPosition(row, value);
}

// The position is clamped first and then written, so an increment past the end still writes the
// end value: 250 plus 16 in a range up to 255 writes 255.
void CNXDevChanEditorDialog::AddToParameter(int row, int increment)
{
    if (row < 0 || row >= m_shownRows || m_rows[row].parameter < 0)
        return;
    SetRowPosition(row, m_rows[row].position + increment);
    WriteRowValue(row, m_rows[row].position);
}

// The row's step is an index into kStepSizes, not an amount; the sign comes from the direction,
// where 0 counts as down.
void CNXDevChanEditorDialog::StepParameter(int row, int direction)
{
    if (row < 0 || row >= m_shownRows || m_rows[row].parameter < 0)
        return;
    const int size = kStepSizes[std::clamp(m_rows[row].step, 0, kSteps - 1)];
    AddToParameter(row, direction > 0 ? size : -size);
}

int CNXDevChanEditorDialog::RowStepIndex(int row) const
{
    return row >= 0 && row < kRows ? m_rows[row].step : 0;
}

// The index counts from 0 but the label from 1, so index 0 shows as "1". An index outside the
// steps is moved to the nearest valid one.
void CNXDevChanEditorDialog::SetRowStepIndex(int row, int index)
{
    if (row < 0 || row >= kRows)
        return;
    m_rows[row].step = std::clamp(index, 0, kSteps - 1);
    SetRowStepLabel(row, wxString::Format("%d", m_rows[row].step + 1));
}

void CNXDevChanEditorDialog::SetRowStepLabel(int row, const wxString& text)
{
    if (row < 0 || row >= kRows)
        return;
    if (wxWindow* label = Control(STEP_IDS[row]))
        label->SetLabel(text);
}

// A row outside 0 to 3 gives -1, which callers can treat like a row with no parameter.
int CNXDevChanEditorDialog::RowParameter(int row) const
{
    return row >= 0 && row < kRows ? m_rows[row].parameter : -1;
}

int CNXDevChanEditorDialog::RowPosition(int row) const
{
    return row >= 0 && row < kRows ? m_rows[row].position : 0;
}

void CNXDevChanEditorDialog::RowRange(int row, int& low, int& high) const
{
    low = high = 0;
    if (row >= 0 && row < kRows) {
        low = m_rows[row].low;
        high = m_rows[row].high;
    }
}

bool CNXDevChanEditorDialog::RowIsSixteenBit(int row) const
{
    return row >= 0 && row < kRows && m_rows[row].sixteenBit;
}

// Each row showing a parameter takes its output's value again. The device crossfade writes the
// frame on every tick: the values are read between two ticks, and shown after.
void CNXDevChanEditorDialog::FollowFrame()
{
    const LiveDeviceRecord* device = LiveDevice();
    if (device == nullptr)
        return;
    int values[kRows]{};
    {
        TransportAccess access(m_context.transport->Guard());
        for (int r = 0; r < m_shownRows; ++r)
            if (m_rows[r].parameter >= 0)
                values[r] = ParameterFrameValue(*device, m_rows[r].parameter, Frame());
    }
    for (int r = 0; r < m_shownRows; ++r)
        if (m_rows[r].parameter >= 0)
            SetRowPosition(r, values[r]);
}

// Sends the devices chosen by the flags to their home values. The rows then show the home values
// worked out from the shown device's record, without reading the frame back.
void CNXDevChanEditorDialog::HomeSelectedDevices()
{
    if (m_context.store == nullptr || m_context.live == nullptr)
        return;
    int32_t flags[CONSOLE_CHANNELS];
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        flags[ch] = m_context.live->channelFlags[ch].load();
    {
        TransportAccess access(m_context.transport->Guard());
        WriteSelectedDevicesHome(*m_context.store, flags);
    }
    if (const LiveDeviceRecord* device = LiveDevice())
        for (int r = 0; r < m_shownRows; ++r)
            if (m_rows[r].parameter >= 0)
                SetRowPosition(r, ParameterHomeValue(*device, m_rows[r].parameter));
    TellTestMode("home");
}

// Homes the live output first and then the same devices in the show's cues; without a show, only
// the live part is done. The call on the cues returns a count, and the change is announced that
// many times, after the guard is released.
void CNXDevChanEditorDialog::HomeAllCues()
{
    HomeSelectedDevices();
    ShowObject* show = m_context.Show();
    if (show == nullptr)
        return;
    int32_t flags[CONSOLE_CHANNELS];
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        flags[ch] = m_context.live->channelFlags[ch].load();
    int changed = 0;
    {
        TransportAccess access(m_context.transport->Guard());
        changed = HomeSelectedDevicesInCues(*show, *m_context.store, flags);
    }
    for (int c = 0; c < changed; ++c)
        NotifyShowChanged();
}

void CNXDevChanEditorDialog::EnableRowControls(bool enable)
{
    for (int r = 0; r < kRows; ++r)
        for (const int* ids : {PARAM_IDS, VALUE_IDS, SPIN_IDS, SUBFN_IDS})
            if (wxWindow* control = Control(ids[r]))
                control->Enable(enable);
    for (wxWindow* button : {static_cast<wxWindow*>(DeviceButton()), static_cast<wxWindow*>(PaletteButton())})
        if (button != nullptr)
            button->Enable(enable);
}

// The show is marked before the main window hears of it. The message is posted, not sent, so the
// caller goes on at once and the window handles it later.
void CNXDevChanEditorDialog::NotifyShowChanged()
{
    if (ShowObject* show = m_context.Show())
        MarkShowModified(*show);
    if (m_context.TheMainDialog != nullptr)
        ui::PostUiMessage(ui::HandleOf(m_context.TheMainDialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED,
                          DATA_CHANGED_MODIFIED);
}

// Parks the device in the store under the guard, then tells the main window, locks the rows and
// refreshes the label. The window calls stay outside the guard.
void CNXDevChanEditorDialog::ParkShownDevice()
{
    bool parked = false;
    {
        TransportAccess access(m_context.transport->Guard());
        parked = ::ParkDevice(*m_context.store, m_channel);
    }
    if (!parked) {
        BlinkLamp();
        NotifyShowChanged();
        return;
    }
    // SendUiMessage returns only after the main window has handled the message, and that handling
    // may close this panel. The handle is taken first so that this can be tested before any member
    // is used again.
    const ui::WindowHandle self = ui::HandleOf(this);
    if (m_context.TheMainDialog != nullptr)
        ui::SendUiMessage(ui::HandleOf(m_context.TheMainDialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_SNAP_MARKS, 1);
    if (!ui::IsWindowAlive(self))
        return;
    EnableRowControls(false);
    ShowParkedLabel();
    NotifyShowChanged();
    TellTestMode("park:" + std::to_string(m_channel));
}

// The counterpart of ParkShownDevice: it sends 0 where that one sends 1, and unlocks the rows.
void CNXDevChanEditorDialog::ReleaseShownDevice()
{
    bool released = false;
    {
        TransportAccess access(m_context.transport->Guard());
        released = ::ReleaseDevice(*m_context.store, m_channel);
    }
    if (!released) {
        BlinkLamp();
        NotifyShowChanged();
        return;
    }
    const ui::WindowHandle self = ui::HandleOf(this);
    if (m_context.TheMainDialog != nullptr)
        ui::SendUiMessage(ui::HandleOf(m_context.TheMainDialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_SNAP_MARKS, 0);
    if (!ui::IsWindowAlive(self))
        return;
    EnableRowControls(true);
    ShowParkedLabel();
    NotifyShowChanged();
    TellTestMode("release:" + std::to_string(m_channel));
}

// The leading :: picks the free function; inside the class the member of the same name would hide
// it.
void CNXDevChanEditorDialog::CopyDevice()
{
    ::CopyDevice(*m_context.store, m_channel);
}

void CNXDevChanEditorDialog::PasteDevice()
{
    // The guard's scope ends before FollowFrame, which takes the guard itself. The rows are read
    // again only after a successful paste, and the device button blinks green or red to show the
    // outcome.
    bool pasted = false;
    {
        TransportAccess access(m_context.transport->Guard());
        pasted = ::PasteDevice(*m_context.store, m_channel);
    }
    if (pasted)
        FollowFrame();
    TellTestMode(pasted ? "paste:green" : "paste:red");
    if (CXLightButton* button = DeviceButton())
        button->Blink(pasted ? LAMP_GREEN : LAMP_RED, pasted ? 300 : 200);
}

// Looks for pan and tilt in the live record and shows an error box when they are not found. A
// runner set in moveEditorRunner takes the place of the real editor and needs no pack. The real
// one gets a block made from m_device, the copy that LoadDevice filled.
void CNXDevChanEditorDialog::OpenMoveEditor()
{
    MoveEditorContext context;
    if (!FindMoveEditorContext(*m_context.store, m_channel, context)) {
        m_context.ErrorBox("\nPan - Tilt introuvables sur ce Device.");
        return;
    }
    if (moveEditorRunner) {
        moveEditorRunner(context);
        return;
    }
    MoveDeviceBlock block;
    if (m_pack == nullptr || MakeMoveDeviceBlock(m_device, block) != MoveBlockResult::Ok)
        return;
    RunMoveEditor(this, m_context, *m_pack, block);
}

// The callback receives the address of the panel's own copy of the device, not of the live record.
// LoadDevice overwrites that copy in place.
void CNXDevChanEditorDialog::OpenSnapTableEditor()
{
    if (LiveDevice() == nullptr || !m_context.openSnapTableEditor)
        return;
    m_context.openSnapTableEditor(this, m_device.channel, &m_device);
}

// Offers the show's palettes in a popup and hands the chosen index to TakePalette. Any end other
// than IDOK leaves the palette as it was.
void CNXDevChanEditorDialog::ChoosePalette()
{
    const LiveDeviceRecord* device = LiveDevice();
    const ShowObject* show = m_context.Show();
    if (device == nullptr || show == nullptr || show->palettes == nullptr || m_pack == nullptr)
        return;
    std::vector<std::string> names;
    const int count = BoundedPaletteCount(*show);
    for (int i = 0; i < count; ++i)
        names.push_back(BoundedText(show->palettes[i].paletteName, 32));
    CPaletteSelectDialog dialog(std::move(names), device->paletteChoice, GetScreenPosition());
    if (!dialog.CreateFromTemplate(this, *m_pack, CPaletteSelectDialog::TEMPLATE_ID))
        return;
    TellTestMode("palette-open");
    // The popup handles messages while it is open, so the panel can be destroyed before it closes;
    // the handle kept here shows whether it still exists.
    const ui::WindowHandle self = ui::HandleOf(this);
    if (dialog.RunModal() != ui::IDOK)
        return;
    if (!ui::IsWindowAlive(self))
        return;
    TakePalette(dialog.Chosen());
}

void CNXDevChanEditorDialog::TakePalette(int index)
{
    LiveDeviceRecord* device = LiveDevice();
    ShowObject* show = m_context.Show();
    if (device == nullptr || show == nullptr)
        return;
    // The choice is kept in three places, the panel's copy, the live record and the show's device,
    // and they have to agree: LoadDevice reads the live record and refreshes the copy from it.
    m_device.paletteChoice = index;
    device->paletteChoice = index;
    if (show->devices != nullptr)
        show->devices[m_channel].paletteChoice = index;
    NotifyShowChanged();
    wxWindow* name = Control(IDC_DEVED_PALETTE_NAME);
    // Palette 0 ends here: the shown name is cleared and the output keeps its levels.
    if (index == 0) {
        if (name != nullptr)
            name->SetLabel("");
        return;
    }
    if (show->palettes == nullptr || index < 0 || index >= BoundedPaletteCount(*show))
        return;
    const DevicePaletteRecord& palette = show->palettes[index];
    {
        TransportAccess access(m_context.transport->Guard());
        ApplyPaletteToDevice(palette, *device, Frame());
    }
    // The palette was written to the frame and not to the rows, so they read their values back
    // from there.
    FollowFrame();
    if (name != nullptr)
        name->SetLabel(wxString::From8BitData(BoundedText(palette.paletteName, 32).c_str()));
    TellTestMode("palette:" + std::to_string(index));
}

// Acts on the shown device alone, unlike WriteRowValue, and on a kind of parameter instead of a
// row. Rows that show such a parameter follow by reading the frame again. The show is not marked
// as changed.
void CNXDevChanEditorDialog::WriteShownDeviceKind(int kind, uint8_t value)
{
    const LiveDeviceRecord* device = LiveDevice();
    if (device == nullptr)
        return;
    {
        TransportAccess access(m_context.transport->Guard());
        WriteKindOnDevice(*device, kind, value, Frame());
    }
    FollowFrame();
}

void CNXDevChanEditorDialog::ShowDeviceMenu()
{
    const bool parked = IsDeviceParked(*m_context.store, m_channel);
    const auto items = DeviceMenuItems(parked, m_context.store->deviceClipboard.valid == 1,
                                       m_context.store->deviceFrameCopyValid == 1);
    wxMenu menu;
    // AppendSubMenu gives this submenu to the menu, which deletes it. That relies on
    // DeviceMenuItems holding at least one item for the submenu, as it does now.
    auto* park = new wxMenu;
    bool parkAdded = false;
    for (const DeviceMenuItem& item : items) {
        if (item.inParkSubmenu) {
            park->Append(item.command, item.text);
            // The first such item fixes where the submenu stands in the menu; later ones join the
            // same submenu.
            if (!parkAdded) {
                menu.AppendSubMenu(park, "Park");
                parkAdded = true;
            }
            continue;
        }
        if (item.command == 0) {
            menu.AppendSeparator();
            continue;
        }
        menu.Append(item.command, item.text);
        menu.Enable(item.command, item.enabled);
    }
    CXLightButton* button = DeviceButton();
    if (button == nullptr)
        return;
    TellTestMode("menu");
    // The button's lower left corner, taken through screen coordinates into the panel's own, so
    // the menu opens right below the button.
    const wxPoint under = ScreenToClient(button->ClientToScreen(wxPoint(0, button->GetSize().y)));
    // Messages are handled while the menu is open, so the panel is tested again before the command
    // runs. A result of 0 means nothing was chosen.
    const ui::WindowHandle self = ui::HandleOf(this);
    const int chosen = ui::PopupMenuCommand(this, menu, under);
    if (chosen != 0 && ui::IsWindowAlive(self))
        RunMenuCommand(chosen);
}

// Works out the enabled flags afresh instead of trusting the menu, since the state may have
// changed while it was open or the call may come from elsewhere. Home on a parked device, for
// example, is refused here.
void CNXDevChanEditorDialog::RunMenuCommand(int command)
{
    if (LiveDevice() == nullptr)
        return;
    const bool parked = IsDeviceParked(*m_context.store, m_channel);
    for (const DeviceMenuItem& item : DeviceMenuItems(parked, m_context.store->deviceClipboard.valid == 1,
                                                      m_context.store->deviceFrameCopyValid == 1))
        if (item.command == command && !item.enabled)
            return;
    switch (command) {
    case ID_DEVMENU_HOME:
        HomeSelectedDevices();
        break;
    case ID_DEVMENU_ALL_CUES_HOME:
        HomeAllCues();
        break;
    case ID_DEVMENU_PARK:
        ParkShownDevice();
        break;
    case ID_DEVMENU_RELEASE:
        ReleaseShownDevice();
        break;
    case ID_DEVMENU_COPY:
        CopyDevice();
        break;
    case ID_DEVMENU_PASTE:
        PasteDevice();
        break;
    // The braces give the guard a scope of its own; without them the later cases would jump past
    // its initialisation, which does not compile.
    case ID_DEVMENU_COPY_ALL: {
        TransportAccess access(m_context.transport->Guard());
        CopyAllDevices(*m_context.store);
        break;
    }
    case ID_DEVMENU_PASTE_ALL: {
        bool pasted = false;
        {
            TransportAccess access(m_context.transport->Guard());
            pasted = PasteAllDevices(*m_context.store);
        }
        if (pasted)
            FollowFrame();
        break;
    }
    case ID_DEVMENU_MOVE_TABLE:
        OpenMoveEditor();
        break;
    case ID_DEVMENU_SNAP_TABLE:
        OpenSnapTableEditor();
        break;
    default:
        break;
    }
}

// Gives -1 for an id that is not in the table. Taking the array by reference with its length makes
// the compiler reject a table that does not have one entry per row.
int CNXDevChanEditorDialog::RowOfControl(int id, const int (&ids)[kRows]) const
{
    for (int r = 0; r < kRows; ++r)
        if (ids[r] == id)
            return r;
    return -1;
}

void CNXDevChanEditorDialog::OnConsoleCommand(uint64_t subCode, int64_t lParam)
{
    switch (subCode) {
    case CONSOLE_CMD_MINIMIZE_STATE:  // the spinners take their placeholders' sizes again
        for (int r = 0; r < kRows; ++r) {
            wxWindow* place = Control(PLACE_IDS[r]);
            CNXSpinButtonCtrl* spin = Spinner(r);
            if (place != nullptr && spin != nullptr)
                spin->SetSize(place->GetRect());
        }
        break;
    // Puts the cursor in the first value field, but only while that row is shown; a device with no
    // parameters leaves it hidden.
    case CONSOLE_CMD_REFRESH_EDITOR:
        if (wxTextCtrl* field = ValueField(0); field != nullptr && field->IsShown())
            field->SetFocus();
        break;
    case CONSOLE_CMD_ENABLE_EDITOR:
        EnableRowControls(true);
        break;
    case CONSOLE_CMD_DISABLE_EDITOR:
        EnableRowControls(false);
        break;
    // The kind sits in the second byte and the value in the lowest: 0x0480 writes 128 to kind 4.
    case CONSOLE_CMD_PAL_PREVIEW_ONE:
        WriteShownDeviceKind(static_cast<int>((lParam >> 8) & 0xFF), static_cast<uint8_t>(lParam & 0xFF));
        break;
    // Four levels packed in one number: 0x40302010 writes 16 to red, 32 to green, 48 to blue and
    // 64 to both white and amber.
    case CONSOLE_CMD_PAL_PREVIEW_SET:
        for (const auto& entry : PREVIEW_SET_KINDS)
            WriteShownDeviceKind(entry.kind, static_cast<uint8_t>((lParam >> (8 * entry.byte)) & 0xFF));
        break;
    // The command does not say which spinner was let go, so the held time of all rows is cleared.
    // The next step of a row then starts slowly again.
    case CONSOLE_CMD_SPIN_RELEASED:
        for (Row& row : m_rows)
            row.heldSinceMs = -1;
        break;
    default:
        break;
    }
}

// Console commands end here, whether or not the sub-code is known; other messages go to the base
// page.
void CNXDevChanEditorDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND) {
        OnConsoleCommand(event.WParam(), event.LParam());
        return;
    }
    ui::TemplatePage::OnMessage(event);
}

// Finds the row from the control's id and passes the selection on as an index, which works because
// both lists hold their items in the record's order. No selection is ignored for a parameter but
// clears the choice for a sub-function. Ids that match neither list nor button go to the base
// page.
void CNXDevChanEditorDialog::OnCommand(int id, int code)
{
    if (code == ui::CBN_SELCHANGE) {
        if (const int row = RowOfControl(id, PARAM_IDS); row >= 0) {
            const int selection = ParameterList(row)->GetSelection();
            if (selection != wxNOT_FOUND)
                SelectRowParameter(row, selection);
            return;
        }
        if (const int row = RowOfControl(id, SUBFN_IDS); row >= 0) {
            const int selection = SubFunctionList(row)->GetSelection();
            SelectRowSubFunction(row, selection == wxNOT_FOUND ? -1 : selection);
            return;
        }
    }
    if (code == ui::BN_CLICKED && id == IDC_DEVED_DEVICE) {
        ShowDeviceMenu();
        return;
    }
    if (code == ui::BN_CLICKED && id == IDC_DEVED_PALETTE) {
        ChoosePalette();
        return;
    }
    ui::TemplatePage::OnCommand(id, code);
}
