/*
 * Builds and runs the configuration dialog of a Datagate node, with one page for the node itself
 * and one for a profile's ports, streams and routing rules. Replies land in an array of profile
 * records; showing a profile copies its record into the controls, and the page is read back into
 * the record before a store or a file save. Online, a store or an activation sends the record,
 * then pumps events in a bounded wait until the reply handler changes a flag. Offline, the general
 * page is taken out and slot 0 alone is edited. Closing the dialog clears the device list and
 * discovers again.
 */
#include "fleetscope/DatagateConfig.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/radiobox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "fleetscope/FleetscopeBoxes.h"
#include "fleetscope/FleetscopeTexts.h"
#include "fleetscope/ToolkitStyle.h"
#include "fleetscope/MainDialog.h"
#include "fleetscope/MainFrame.h"
#include "platform/LastError.h"
#include "ui/UiThread.h"

namespace fleetscope {

namespace {

using nodemanager::BoxIcon;

constexpr long DIALOG_STYLE = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;
constexpr int DIALOG_WIDTH = 685;
constexpr int PANEL_WIDTH = 675;
// Pixels per scroll unit. GetViewStart counts in these units, so the scroll test line multiplies
// by this value: a view start of 12 is written as 60.
constexpr int SCROLL_STEP = 5;
// This and the next two values count loop passes, each sleeping one millisecond and then pumping
// events. They are therefore lower bounds in time: 5000 passes take five seconds or more.
constexpr int RESYNC_STEPS_AFTER_ADDRESS_CHANGE = 5000;
constexpr int STORE_WAIT_STEPS = 2000;
constexpr int ACTIVATION_WAIT_STEPS = 500;
constexpr int BACKUP_CHANGE_PAUSE_MS = 200;
// Positions in the backup radio box, so these two must follow the order of its "Enable" and
// "Disable" choices.
constexpr int BACKUP_ENABLE = 0;
constexpr int BACKUP_DISABLE = 1;

constexpr const char* GENERAL_PAGE = "General Settings";
constexpr const char* PROFILE_PAGE = "Profile Settings";
constexpr const char* NO_BACKUP_NOTE = " ";
constexpr const char* FIRMWARE_NOTE =
    "Note: To change active profiles using FSU, you must upgrade to v2.2 or later Firmware ";
constexpr const char* FILE_WILDCARD = "Binary files (*.bin)|*.bin";
constexpr const char* RESYNC_TITLE = "Updating Device List";
constexpr const char* RESYNC_TEXT = " Resynchronizing to adjust for new IP address on that Datagate. \n This will only "
                                    "take a few seconds, please stand by.";
constexpr const char* VERIFY_TITLE = "Verifying Configurations";
constexpr const char* STORE_VERIFY_TEXT = "Please wait a moment \n Verifying Configurations with Datagate";
constexpr const char* ACTIVATE_VERIFY_TEXT = "Please wait a moment \nVerifying Configurations with Datagate";
constexpr const char* REBOOT_TEXT = " IP Change Detected \n Please reboot Datagate (power down/power up) \n For "
                                    "changes to take effect \n\n\n Please Click OK, after rebooting ";

// The order of these three lists carries meaning: the row rules compare a selection with the port
// type, protocol and operation constants, and PageValues hands the position on as the value.
// Moving a text would change what a profile says.
const char* const PORT_TYPES[] = {"Disable DMX", "Output DMX", "Input DMX"};
const char* const PROTOCOLS[] = {"None", "ESP", "ArtNet"};
const char* const OPERATIONS[] = {" None ", " Copy ", " Merge HTP ", " Merge LTP "};

// Text that is not valid UTF-8 comes out as an empty string.
wxString Text(const std::string& utf8)
{
    return wxString::FromUTF8(utf8);
}

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Blocks the calling thread, so no event is handled meanwhile. The waits sleep one millisecond at
// a time and pump events in between for that reason.
void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The swiss family lets the toolkit choose a similar sans-serif face where Tahoma is not
// installed.
wxFont Tahoma(int points, wxFontWeight weight = wxFONTWEIGHT_NORMAL)
{
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false, "Tahoma");
}

// Position 0 is "None", 1 to 8 are the DMX ports and 9 to 16 the streams, so "Stream: 3" sits at
// position 11. Both inputs and the output use this list, and ApplyRouteRule relies on "None" being
// first.
wxArrayString RouteSources()
{
    wxArrayString entries;
    entries.Add("None");
    for (int i = 1; i <= 8; ++i)
        entries.Add(wxString::Format("DMX Port: %d", i));
    for (int i = 1; i <= 8; ++i)
        entries.Add(wxString::Format("Stream: %d", i));
    return entries;
}

// The array arrives as a bare pointer that no longer knows its length, so callers pass std::size
// of the same array.
wxArrayString Entries(const char* const* texts, std::size_t count)
{
    wxArrayString entries;
    for (std::size_t i = 0; i < count; ++i)
        entries.Add(texts[i]);
    return entries;
}

// The theme's spin button wants about 116 pixels (an entry of its own smallest width and two
// buttons padded for a touch screen), twice what the editor's columns give it: laid out narrower,
// the toolkit complains at every layout and draws the buttons over the digits. A style class
// trims the theme's padding and the entry's smallest width, so that the digits and both buttons
// fit the designed columns; a control is widened only where even that does not fit.
constexpr const char* NARROW_SPIN_CLASS = "brv-narrow-spin";
constexpr const char* NARROW_SPIN_STYLE =
    "spinbutton.brv-narrow-spin button { padding-left: 1px; padding-right: 1px; min-width: 10px; }\n"
    "spinbutton.brv-narrow-spin entry { padding-left: 2px; padding-right: 0; min-width: 0; }\n";

// The width is a wish: if the styled control needs 64 pixels and 58 were asked for, it gets 64.
// The smallest size is set along with the current one because the sizers go by it at every later
// layout.
wxSpinCtrl* Spin(wxWindow* parent, int low, int high, int initial, int width = 60)
{
    auto* spin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1), wxSP_ARROW_KEYS,
                                low, high, initial);
    const int fitted = std::max(width, StyleWithClass(spin, NARROW_SPIN_CLASS, NARROW_SPIN_STYLE));
    spin->SetMinSize(wxSize(fitted, -1));
    spin->SetSize(wxSize(fitted, -1));
    return spin;
}

// Rows count from 0 in the arrays and from 1 on screen, so row 0 reads "1:".
wxStaticText* RowLabel(wxWindow* parent, std::size_t row)
{
    auto* label = new wxStaticText(parent, wxID_ANY, wxString::Format("%d:", static_cast<int>(row + 1)));
    label->SetFont(Tahoma(10, wxFONTWEIGHT_BOLD));
    return label;
}

// A position outside the list clears the selection instead of reaching the control as a bad index:
// 7 in a list of three entries shows nothing selected. PageValues then reads that list back as -1.
void SetSelection(wxChoice* choice, int position)
{
    choice->SetSelection(position >= 0 && position < static_cast<int>(choice->GetCount()) ? position : wxNOT_FOUND);
}

// The progress window of the waits, with its test line.
std::unique_ptr<wxProgressDialog> Progress(const std::string& title, const std::string& message, int maximum)
{
    // The window is application modal, so the dialog cannot be operated while a wait pumps events.
    // Auto-hide takes it away once the value reaches the maximum, which is why the waits finish
    // with an update to exactly that number.
    WriteTestLine("progress:" + title + ":" + message + ":" + std::to_string(maximum));
    return std::make_unique<wxProgressDialog>(Text(title), Text(message), maximum, nullptr,
                                              wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
}

// The order is left, top, width, height, as the place lines give it.
std::string RectText(const wxRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

}  // namespace

// Leaves 35 pixels of the screen free and never exceeds 700: a screen 600 high gives 565, one 1080
// high gives 700.
int DatagateScrolledHeight(int screenHeight)
{
    return std::min(screenHeight - 35, 700);
}

// The base class is default-constructed and the window made by Create, so that the height can be
// worked out from the screen first. The parent must be a panel whose own parent is the main frame,
// since Frame walks up those two steps.
Datagate_Config::Datagate_Config(wxWindow* parent, const std::string& title)
{
    const int h = DatagateScrolledHeight(wxDisplay(0u).GetGeometry().height);
    Create(parent, ID_CONFIG_DIALOG, Text(title), wxDefaultPosition, wxSize(DIALOG_WIDTH, h + 5), DIALOG_STYLE,
           "datagateConfig");
    m_scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxSize(PANEL_WIDTH, h), wxVSCROLL | wxHSCROLL,
                                      "datagateScroll");
    m_scrolled->SetScrollRate(SCROLL_STEP, SCROLL_STEP);
    BuildPages();
    // Test mode tells where the controls went after each scroll (the toolkit's own, which no
    // event of ours follows: looked at every tenth of a second while shown) and page change.
    m_placeWatch.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // WritePlaceLines records the view start it reported, so a tick without scrolling since
        // then writes nothing.
        if (IsShown() && m_scrolled->GetViewStart() != m_placedViewStart)
            WritePlaceLines();
    });
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
        // Skip lets the notebook finish its own handling, and CallAfter puts the lines off until
        // this event is done, when the controls of the new page are the ones on screen.
        e.Skip();
        CallAfter([this] { WritePlaceLines(); });
    });
    // Test mode tells what a named entry holds after each change, so that typing is known to have landed.
    TellEntryTexts(*this, "dg-");
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(m_scrolled, 1, wxEXPAND);
    SetSizer(outer);
    SetSize(wxSize(DIALOG_WIDTH, h + 5));
    // Needs both lists, so it comes after BuildPages. While no profile has been received it puts
    // numbered placeholders into the list of the profile page.
    FillProfileLists();
    Bind(wxEVT_CLOSE_WINDOW, &Datagate_Config::OnClose, this);
    CentreOnScreen();
}

// The notebook is the parent of both pages and has to exist before either is built. The general
// page must be added first, because SetOfflineDefaults removes it by its position 0.
void Datagate_Config::BuildPages()
{
    m_notebook = new wxNotebook(m_scrolled, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "datagatePages");
    m_generalPage = BuildGeneralPage();
    m_profilePage = BuildProfilePage();
    m_notebook->AddPage(m_generalPage, GENERAL_PAGE, true);
    m_notebook->AddPage(m_profilePage, PROFILE_PAGE);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_notebook, 1, wxEXPAND | wxALL, 2);
    m_scrolled->SetSizer(column);
    // Takes the scrollable area from the sizer's smallest size and leaves the window itself as it
    // is; without it the scrollbars would not know how far the content reaches.
    m_scrolled->FitInside();
}

// Creates the controls with placeholder texts; ShowNode puts in the node's values later. Controls
// inside a group are children of its static box, not of the page, which is why the box variable is
// set anew for every group.
wxPanel* Datagate_Config::BuildGeneralPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* parameters = new wxStaticBoxSizer(wxVERTICAL, page, "Datagate Parameters");
    wxWindow* box = parameters->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, 5, 8);
    grid->Add(new wxStaticText(box, wxID_ANY, "Device Name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_deviceName =
        new wxTextCtrl(box, wxID_ANY, "", wxDefaultPosition, wxSize(150, -1), 0, wxDefaultValidator, "deviceName");
    grid->Add(m_deviceName);
    grid->Add(new wxStaticText(box, wxID_ANY, "IP Address:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* address = new wxBoxSizer(wxHORIZONTAL);
    for (std::size_t i = 0; i < m_address.size(); ++i) {
        // The four entries are named address0 to address3, in the order in which the parts of the
        // dotted address are read and filled.
        m_address[i] = new wxTextCtrl(box, wxID_ANY, "", wxDefaultPosition, wxSize(40, -1), 0, wxDefaultValidator,
                                      "address" + std::to_string(i));
        address->Add(m_address[i], 0, wxRIGHT, 4);
    }
    grid->Add(address);
    parameters->Add(grid, 0, wxALL, 5);
    m_activeLabel = new wxStaticText(box, wxID_ANY, "Current Profile: None");
    m_activeLabel->SetFont(Tahoma(10));
    m_activeLabel->SetForegroundColour(wxColour(37, 189, 15));
    parameters->Add(m_activeLabel, 0, wxALL, 5);
    m_firmwareLabel = new wxStaticText(box, wxID_ANY, "Firmware Version: ");
    m_firmwareLabel->SetFont(Tahoma(9));
    parameters->Add(m_firmwareLabel, 0, wxALL, 5);
    column->Add(parameters, 0, wxEXPAND | wxALL, 5);

    auto* profiles = new wxStaticBoxSizer(wxVERTICAL, page, "Profiles ");
    box = profiles->GetStaticBox();
    auto* rows = new wxFlexGridSizer(2, 5, 8);
    rows->Add(new wxStaticText(box, wxID_ANY, "Profile:"), 0, wxALIGN_CENTER_VERTICAL);
    // Starts empty; FillProfileLists adds one entry per received profile. Until then the list has
    // no selection, and "Activate" returns without sending.
    m_generalList = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxSize(200, -1), 0, nullptr, 0, wxDefaultValidator,
                                 "generalProfiles");
    rows->Add(m_generalList);
    rows->Add(new wxStaticText(box, wxID_ANY, "Activate:"), 0, wxALIGN_CENTER_VERTICAL);
    m_activate = new wxButton(box, wxID_ANY, "Activate");
    rows->Add(m_activate);
    profiles->Add(rows, 0, wxALL, 5);
    column->Add(profiles, 0, wxEXPAND | wxALL, 5);
    m_note = new wxStaticText(page, wxID_ANY, NO_BACKUP_NOTE);
    column->Add(m_note, 0, wxALL, 5);

    m_backupGroup = new wxStaticBoxSizer(wxVERTICAL, page, "Backup Artnet IP Server");
    box = m_backupGroup->GetStaticBox();
    const wxString choices[] = {"Enable", "Disable"};
    // One row is specified, so the two choices stand side by side.
    m_backupChoice = new wxRadioBox(box, wxID_ANY, "Backup Artnet IP Server ", wxDefaultPosition, wxDefaultSize, 2,
                                    choices, 1, wxRA_SPECIFY_ROWS);
    m_backupGroup->Add(m_backupChoice, 0, wxALL, 5);
    auto* backup = new wxBoxSizer(wxHORIZONTAL);
    for (std::size_t i = 0; i < m_backup.size(); ++i) {
        m_backup[i] = new wxTextCtrl(box, wxID_ANY, "", wxDefaultPosition, wxSize(40, -1), 0, wxDefaultValidator,
                                     "backup" + std::to_string(i));
        backup->Add(m_backup[i], 0, wxRIGHT, 4);
    }
    m_change = new wxButton(box, wxID_ANY, "Change");
    backup->Add(m_change, 0, wxLEFT, 10);
    m_backupGroup->Add(backup, 0, wxALL, 5);
    column->Add(m_backupGroup, 0, wxEXPAND | wxALL, 5);
    // Hidden until ShowNode finds that the node has a backup server. The sizer is kept as a member
    // so that the box and its contents can be shown or hidden in one call.
    column->Show(m_backupGroup, false);

    page->SetSizer(column);
    // The list on the profile page is bound to the same method, which online sets both lists to
    // the chosen position, so the two pages stay on one profile.
    m_generalList->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { ShowProfile(e.GetSelection()); });
    m_activate->Bind(wxEVT_BUTTON, &Datagate_Config::OnActivateProfile, this);
    m_change->Bind(wxEVT_BUTTON, &Datagate_Config::OnChangeBackupServer, this);
    m_backupChoice->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { ApplyBackupRule(); });
    return page;
}

// The column and the profile group are kept as members because PreparePages hides the group
// offline, where there is a single slot and nothing to choose from.
wxPanel* Datagate_Config::BuildProfilePage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY);
    m_profileColumn = new wxBoxSizer(wxVERTICAL);

    m_profilesGroup = new wxStaticBoxSizer(wxHORIZONTAL, page, "Profiles");
    wxWindow* box = m_profilesGroup->GetStaticBox();
    m_profilesGroup->Add(new wxStaticText(box, wxID_ANY, "Profile:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_profileList =
        new wxChoice(box, wxID_ANY, wxDefaultPosition, wxSize(180, -1), 0, nullptr, 0, wxDefaultValidator, "profiles");
    m_profilesGroup->Add(m_profileList, 0, wxALL, 5);
    m_profileColumn->Add(m_profilesGroup, 0, wxEXPAND | wxALL, 5);

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(page, wxID_ANY, "Edit Name:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_editName =
        new wxTextCtrl(page, wxID_ANY, "", wxDefaultPosition, wxSize(160, -1), 0, wxDefaultValidator, "editName");
    nameRow->Add(m_editName, 0, wxALL, 5);
    m_forceUpdate = new wxCheckBox(page, wxID_ANY, "Force Update");
    nameRow->Add(m_forceUpdate, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_profileColumn->Add(nameRow, 0, wxLEFT, 5);

    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    groups->Add(BuildPortsGroup(page), 0, wxALL, 5);
    groups->Add(BuildStreamsGroup(page), 0, wxALL, 5);
    m_profileColumn->Add(groups);
    m_profileColumn->Add(BuildRoutesGroup(page), 0, wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_store = new wxButton(page, wxID_ANY, "Save Profile to Datagate");
    m_load = new wxButton(page, wxID_ANY, "Load from disk");
    m_save = new wxButton(page, wxID_ANY, "Save to disk");
    m_close = new wxButton(page, wxID_ANY, "Close");
    // The order here is the order of the buttons from left to right.
    for (wxButton* button : {m_store, m_load, m_save, m_close})
        buttons->Add(button, 0, wxALL, 5);
    m_profileColumn->Add(buttons, 0, wxALL, 5);
    page->SetSizer(m_profileColumn);

    m_profileList->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { ShowProfile(e.GetSelection()); });
    m_store->Bind(wxEVT_BUTTON, &Datagate_Config::OnStoreProfile, this);
    m_load->Bind(wxEVT_BUTTON, &Datagate_Config::OnLoadFromDisk, this);
    m_save->Bind(wxEVT_BUTTON, &Datagate_Config::OnSaveToDisk, this);
    m_close->Bind(wxEVT_BUTTON, &Datagate_Config::OnCloseButton, this);
    return page;
}

// Five columns: the row number, then the four controls in the order of the headings. The spacer
// fills the corner above the row numbers; without it every heading would move one column to the
// left.
wxStaticBoxSizer* Datagate_Config::BuildPortsGroup(wxWindow* page)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, page, "DMX Ports");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(5, 3, 4);
    grid->AddSpacer(1);
    for (const char* head : {"Port Type", "Channels", "Break Len", "Refresh"})
        grid->Add(new wxStaticText(box, wxID_ANY, head));
    const wxArrayString types = Entries(PORT_TYPES, std::size(PORT_TYPES));
    for (std::size_t r = 0; r < m_ports.size(); ++r) {
        PortRow& row = m_ports[r];
        grid->Add(RowLabel(box, r), 0, wxALIGN_CENTER_VERTICAL);
        row.type = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxSize(105, -1), types);
        row.type->SetSelection(0);
        row.channels = Spin(box, 0, CHANNELS_CONTROL_MAX, 0);
        row.breakLength = Spin(box, BREAK_CONTROL_MIN, BREAK_CONTROL_MAX, BREAK_CONTROL_MIN);
        row.refresh = Spin(box, REFRESH_CONTROL_MIN, REFRESH_CONTROL_MAX, 0, 50);
        // The casts give the braced list a single element type, which the loop needs because a
        // choice and a spin control have different classes. The order decides the column of each
        // control.
        for (wxWindow* control : {static_cast<wxWindow*>(row.type), static_cast<wxWindow*>(row.channels),
                                  static_cast<wxWindow*>(row.breakLength), static_cast<wxWindow*>(row.refresh)})
            grid->Add(control);
        // The row number is captured by value, as the loop variable is gone when the event
        // arrives; the rule looks the row up again in m_ports.
        row.type->Bind(wxEVT_CHOICE, [this, r](wxCommandEvent&) { ApplyPortRule(r); });
        // Selecting an entry from code sends no choice event, so the rule is applied by hand. The
        // row starts at "Disable DMX", hence with its three numbers greyed.
        ApplyPortRule(r);
    }
    group->Add(grid, 0, wxALL, 3);
    return group;
}

// Works like the ports group with three columns. The universe accepts 0 to 255 and starts greyed,
// since the first protocol is "None".
wxStaticBoxSizer* Datagate_Config::BuildStreamsGroup(wxWindow* page)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, page, "Ethernet Streams");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(3, 3, 4);
    grid->AddSpacer(1);
    for (const char* head : {"Universe", "Protocol"})
        grid->Add(new wxStaticText(box, wxID_ANY, head));
    const wxArrayString protocols = Entries(PROTOCOLS, std::size(PROTOCOLS));
    for (std::size_t r = 0; r < m_streams.size(); ++r) {
        StreamRow& row = m_streams[r];
        grid->Add(RowLabel(box, r), 0, wxALIGN_CENTER_VERTICAL);
        row.universe = Spin(box, 0, 255, 0);
        row.protocol = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxSize(80, -1), protocols);
        row.protocol->SetSelection(0);
        grid->Add(row.universe);
        grid->Add(row.protocol);
        row.protocol->Bind(wxEVT_CHOICE, [this, r](wxCommandEvent&) { ApplyStreamRule(r); });
        ApplyStreamRule(r);
    }
    group->Add(grid, 0, wxALL, 3);
    return group;
}

// Eight columns: the row number and seven controls. Of the two "Start Ch" headings the first
// belongs to the inputs and the second to the output.
wxStaticBoxSizer* Datagate_Config::BuildRoutesGroup(wxWindow* page)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, page, "Routing Rules");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(8, 3, 3);
    grid->AddSpacer(1);
    for (const char* head : {"Input A", "Input B", "Start Ch", "Op Type", "Length", "Output C", "Start Ch"})
        grid->Add(new wxStaticText(box, wxID_ANY, head));
    const wxArrayString sources = RouteSources();
    const wxArrayString operations = Entries(OPERATIONS, std::size(OPERATIONS));
    const wxSize listSize(95, -1);
    for (std::size_t r = 0; r < m_routes.size(); ++r) {
        RouteRow& row = m_routes[r];
        grid->Add(RowLabel(box, r), 0, wxALIGN_CENTER_VERTICAL);
        row.inputA = new wxChoice(box, wxID_ANY, wxDefaultPosition, listSize, sources);
        row.inputB = new wxChoice(box, wxID_ANY, wxDefaultPosition, listSize, sources);
        row.inputStart = Spin(box, 0, CHANNELS_CONTROL_MAX, 0, 58);
        row.op = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxSize(95, -1), operations);
        row.length = Spin(box, 0, CHANNELS_CONTROL_MAX, 0, 58);
        row.output = new wxChoice(box, wxID_ANY, wxDefaultPosition, listSize, sources);
        row.outputStart = Spin(box, 0, CHANNELS_CONTROL_MAX, 0, 58);
        for (wxChoice* list : {row.inputA, row.inputB, row.op, row.output})
            list->SetSelection(0);
        // Has to match the headings above one by one, as the grid fills its cells from left to
        // right in the order of adding.
        for (wxWindow* control : {static_cast<wxWindow*>(row.inputA), static_cast<wxWindow*>(row.inputB),
                                  static_cast<wxWindow*>(row.inputStart), static_cast<wxWindow*>(row.op),
                                  static_cast<wxWindow*>(row.length), static_cast<wxWindow*>(row.output),
                                  static_cast<wxWindow*>(row.outputStart)})
            grid->Add(control);
        row.op->Bind(wxEVT_CHOICE, [this, r](wxCommandEvent&) { ApplyRouteRule(r); });
        // Every row begins at "None", so this greys all of its controls but the operation list.
        ApplyRouteRule(r);
    }
    group->Add(grid, 0, wxALL, 3);
    return group;
}

// ---- Replies and the lists ------------------------------------------------------------------------

void Datagate_Config::TakeProfileReply(const nodemanager::NodeDeviceRecord& reply, const uint8_t* datagram,
                                       std::size_t length)
{
    // The waits of a store and an activation end through the flags changed below, so this has to
    // be able to run while they pump events. A datagram that does not parse, or comes from another
    // MAC address, changes nothing.
    const std::optional<DatagateProfileReply> parsed = ParseDatagateProfileReply(datagram, length);
    if (!parsed || reply.mac != node.mac)
        return;
    // Any parsed reply from this node ends the wait for a store, whichever profile it carries.
    // Whether the stored profile came back as sent is decided by the comparison in OnStoreProfile.
    replyReceived = true;
    const uint8_t number = parsed->profileNumber;
    // Only a reply carrying the profile asked for completes an activation: a node that kept its
    // old profile answers too, and must not read as changed.
    if (activationPending && ConfirmsActivation(*parsed, m_activationProfile)) {
        node.activeProfile = number;
        activationPending = false;
    }
    // Slots run from 0 to DATAGATE_LAST_PROFILE inclusive, the same range ShowProfile and
    // ReadProfile accept. A larger number has no slot to go to and is dropped before it is used as
    // an index.
    if (number > DATAGATE_LAST_PROFILE)
        return;
    profiles[number] = parsed->record;
    if (profileCount < DATAGATE_LAST_PROFILE)
        ++profileCount;
    FillProfileLists();
}

// Rebuilds both lists from the slots below profileCount. Clearing a list also drops its selection,
// so a method that waits for a reply has to fetch its selection beforehand.
void Datagate_Config::FillProfileLists()
{
    m_generalList->Clear();
    m_profileList->Clear();
    std::string line = "datagate:lists:";
    for (unsigned i = 0; i < profileCount; ++i) {
        const std::string entry = ProfileListEntry(i, profiles[i]);
        m_generalList->Append(Text(entry));
        m_profileList->Append(Text(entry));
        // Entries are joined by a bar with none in front of the first: two profiles give
        // "datagate:lists:" followed by the first entry, "|" and the second.
        line += (i ? "|" : "") + entry;
    }
    // Without a received profile the profile page offers "1: None", "2: None" and so on, while the
    // general list stays empty. No test line is written in this case.
    if (profileCount == 0) {
        for (int i = 1; i <= DATAGATE_LAST_PROFILE; ++i)
            m_profileList->Append(wxString::Format("%d: None", i));
        return;
    }
    WriteTestLine(line);
}

// ---- Showing and reading a profile ----------------------------------------------------------------

void Datagate_Config::ShowProfile(int profile)
{
    // Offline there is no node to show. Online, ShowNode also brings the number into range through
    // its reference parameter; the check that follows does the same for the offline path.
    if (!offline)
        ShowNode(profile);
    if (profile < 0 || profile > DATAGATE_LAST_PROFILE)
        profile = 0;
    ShowSlot(profile);
}

// Refreshes the general page from the node data each time a profile is shown, so a name or address
// typed but not yet taken over is replaced by the node's value. The caller's profile number is
// corrected through the reference.
void Datagate_Config::ShowNode(int& profile)
{
    const std::string label = ActiveProfileLabel(node.activeProfile, profiles);
    m_activeLabel->SetLabel(Text(label));
    WriteTestLine("datagate:label:" + label);
    m_firmwareLabel->SetLabel(wxString::Format("Firmware Version: %d.%d", node.firmwareMajor, node.firmwareMinor));
    // ChangeValue sends no text event, unlike SetValue, so filling the entry from code is not
    // taken for typing.
    m_deviceName->ChangeValue(Text(node.nameText));
    SetFields(m_address, node.ipText);
    // A node without a backup server hides the group and clears the flag, so that "Change" never
    // sends one after a node that had one.
    backupPresent = node.backupServerText != DATAGATE_NO_BACKUP_SERVER;
    m_generalPage->GetSizer()->Show(m_backupGroup, backupPresent);
    if (backupPresent) {
        SetFields(m_backup, node.backupServerText);
        m_backupChoice->SetSelection(node.backupServerText == "0.0.0.0" ? BACKUP_DISABLE : BACKUP_ENABLE);
        for (wxTextCtrl* field : m_backup)
            field->Enable(node.backupServerText != "0.0.0.0");
    }
    m_generalPage->Layout();
    if (profile < 0 || profile > DATAGATE_LAST_PROFILE)
        profile = 0;
    // Both lists are set, whichever one the user worked in. A list too short for the number, such
    // as the general list before the first reply, ends up without a selection.
    SetSelection(m_generalList, profile);
    SetSelection(m_profileList, profile);
    m_activate->Enable(activationSupported);
    m_note->SetLabel(activationSupported ? NO_BACKUP_NOTE : FIRMWARE_NOTE);
    WriteTestLine("datagate:firmware:" + Utf8(m_firmwareLabel->GetLabel()) + ":" +
                  (m_activate->IsEnabled() ? "enabled:" : "disabled:") + Utf8(m_note->GetLabel()));
}

// The number must already be in range, as ShowProfile makes sure, because it is used as an index
// unchecked. Every row rule is called by hand after its values are set, since changes made from
// code send no choice event.
void Datagate_Config::ShowSlot(int profile)
{
    const ProfilePageValues values = ShowProfileValues(profiles[static_cast<std::size_t>(profile)]);
    m_editName->ChangeValue(Text(values.name));
    m_forceUpdate->SetValue(values.forceUpdate);
    for (std::size_t r = 0; r < m_streams.size(); ++r) {
        SetSelection(m_streams[r].protocol, values.streams[r].protocol);
        m_streams[r].universe->SetValue(values.streams[r].universe);
        ApplyStreamRule(r);
    }
    for (std::size_t r = 0; r < m_ports.size(); ++r) {
        const PortRowValues& port = values.ports[r];
        SetSelection(m_ports[r].type, port.portType);
        m_ports[r].channels->SetValue(port.channels);
        m_ports[r].refresh->SetValue(port.refreshRate);
        m_ports[r].breakLength->SetValue(port.breakLength);
        ApplyPortRule(r);
    }
    for (std::size_t r = 0; r < m_routes.size(); ++r) {
        const RouteRowValues& route = values.routes[r];
        RouteRow& row = m_routes[r];
        SetSelection(row.inputA, route.inputA);
        SetSelection(row.op, route.opType);
        SetSelection(row.inputB, route.inputB);
        SetSelection(row.output, route.output);
        row.length->SetValue(route.length);
        row.inputStart->SetValue(route.inputStart);
        row.outputStart->SetValue(route.outputStart);
        // Comes last in the row, because for a copy it puts Input B back to "None"; called
        // earlier, the value set from the record would overwrite that.
        ApplyRouteRule(r);
    }
}

// Gathers what the controls hold without touching any record. Greyed controls are read as well,
// and a list without a selection yields -1.
ProfilePageValues Datagate_Config::PageValues() const
{
    ProfilePageValues values;
    values.name = Utf8(m_editName->GetValue());
    // Drops blanks at the end of the name, so "Stage  " becomes "Stage" and a name made of blanks
    // alone becomes empty. The cast is needed because isspace is undefined for negative values,
    // which the bytes of non-ASCII characters can be where char is signed.
    while (!values.name.empty() && std::isspace(static_cast<unsigned char>(values.name.back())))
        values.name.pop_back();
    values.forceUpdate = m_forceUpdate->GetValue();
    for (std::size_t r = 0; r < m_routes.size(); ++r) {
        const RouteRow& row = m_routes[r];
        RouteRowValues& route = values.routes[r];
        route.inputA = row.inputA->GetSelection();
        route.inputB = row.inputB->GetSelection();
        route.output = row.output->GetSelection();
        route.opType = row.op->GetSelection();
        route.inputStart = row.inputStart->GetValue();
        route.outputStart = row.outputStart->GetValue();
        route.length = row.length->GetValue();
    }
    for (std::size_t r = 0; r < m_ports.size(); ++r) {
        PortRowValues& port = values.ports[r];
        port.portType = m_ports[r].type->GetSelection();
        port.channels = m_ports[r].channels->GetValue();
        port.breakLength = m_ports[r].breakLength->GetValue();
        port.refreshRate = m_ports[r].refresh->GetValue();
    }
    for (std::size_t r = 0; r < m_streams.size(); ++r) {
        values.streams[r].protocol = m_streams[r].protocol->GetSelection();
        values.streams[r].universe = m_streams[r].universe->GetValue();
    }
    return values;
}

// Writes whatever the page shows into the given slot, so the number has to be that of the profile
// on display; another one would receive this profile's values. A number out of range, such as -1
// for no selection, changes nothing.
void Datagate_Config::ReadProfile(int profile)
{
    if (profile < 0 || profile > DATAGATE_LAST_PROFILE)
        return;
    ReadProfileValues(PageValues(), profiles[static_cast<std::size_t>(profile)]);
}

// ---- Row rules --------------------------------------------------------------------------------------

void Datagate_Config::ApplyPortRule(std::size_t row)
{
    // Only an output port uses the three numbers. Greying them keeps their values, so switching
    // the type to input and back to output brings the same figures up again.
    const bool output = m_ports[row].type->GetSelection() == PORT_TYPE_DMX_OUTPUT;
    m_ports[row].channels->Enable(output);
    m_ports[row].breakLength->Enable(output);
    m_ports[row].refresh->Enable(output);
}

void Datagate_Config::ApplyStreamRule(std::size_t row)
{
    // The number stays in the greyed control and is usable again as soon as a protocol is chosen.
    m_streams[row].universe->Enable(m_streams[row].protocol->GetSelection() != STREAM_PROTOCOL_NONE);
}

// "None" greys everything but the operation itself, a copy opens all controls except Input B, and
// the two merges open the whole row.
void Datagate_Config::ApplyRouteRule(std::size_t r)
{
    RouteRow& row = m_routes[r];
    const int op = row.op->GetSelection();
    const bool active = op != ROUTE_OP_NONE;
    for (wxWindow* control : {static_cast<wxWindow*>(row.inputA), static_cast<wxWindow*>(row.output),
                              static_cast<wxWindow*>(row.inputStart), static_cast<wxWindow*>(row.length),
                              static_cast<wxWindow*>(row.outputStart)})
        control->Enable(active);
    // A copy has one source, so a second input left over from a merge must not stay in the row. It
    // is not remembered: going back to a merge starts with "None" in Input B.
    if (op == ROUTE_OP_COPY)
        row.inputB->SetSelection(0);
    row.inputB->Enable(active && op != ROUTE_OP_COPY);
}

// "Disable" writes 0 into the four entries, which then read as 0.0.0.0. Going back to "Enable"
// unlocks them with the zeros still in place; the former address does not return by itself.
void Datagate_Config::ApplyBackupRule()
{
    const bool enabled = m_backupChoice->GetSelection() == BACKUP_ENABLE;
    for (wxTextCtrl* field : m_backup) {
        if (!enabled)
            field->ChangeValue("0");
        field->Enable(enabled);
    }
}

// ---- The two uses -----------------------------------------------------------------------------------

void Datagate_Config::SetOfflineDefaults()
{
    // The qualified name reaches the free function that fills the node data and the profiles;
    // unqualified, the call would find this method instead.
    fleetscope::SetOfflineDefaults(node, profiles);
    if (generalPageRemoved)
        return;
    // Position 0 is the general page only while it is still in the notebook, so the flag checked
    // above keeps a second call from taking out the profile page. RemovePage does not destroy the
    // page, which is why it is hidden and can be added again later.
    m_notebook->RemovePage(0);
    m_generalPage->Hide();
    generalPageRemoved = true;
}

// Gives the dialog its online or offline shape and may be called again after the mode has changed,
// since each branch undoes what the other one hid. It must run before the dialog is shown, as the
// sizes are settled here too.
void Datagate_Config::PreparePages()
{
    if (offline) {
        m_generalPage->Enable(false);
        m_generalPage->Hide();
        m_profileColumn->Show(m_profilesGroup, false);
        m_store->Hide();
    } else {
        m_generalPage->Enable(true);
        m_generalPage->Show();
        m_profileColumn->Show(m_profilesGroup, true);
        if (generalPageRemoved) {
            // The notebook is emptied before both pages go back in, because appending the general
            // page to what is left would place it second, and other code counts on it at position
            // 0.
            while (m_notebook->GetPageCount() > 0)
                m_notebook->RemovePage(0);
            m_notebook->AddPage(m_generalPage, GENERAL_PAGE);
            m_notebook->AddPage(m_profilePage, PROFILE_PAGE);
            generalPageRemoved = false;
        }
        m_store->Show();
    }
    // The notebook takes the size of its larger page, so the panel scrolls to the last button.
    m_profilePage->Layout();
    m_generalPage->Layout();
    wxSize page = m_profilePage->GetSizer()->GetMinSize();
    // IncTo takes the larger value in each direction separately: pages of 600 by 700 and 500 by
    // 800 give 600 by 800.
    page.IncTo(m_generalPage->GetSizer()->GetMinSize());
    // CalcSizeFromPage adds the room for the tabs and borders, which the page size does not
    // include.
    m_notebook->SetMinSize(m_notebook->CalcSizeFromPage(page));
    m_scrolled->GetSizer()->Layout();
    m_scrolled->FitInside();
    Layout();
    // The notebook sizes its pages only when the toolkit first lays it out; until then a page's
    // groups keep the few pixels they were made with, which the toolkit cannot fit their frames
    // into. Laid out at their size beforehand, they are never that small.
    for (wxPanel* shown : {m_generalPage, m_profilePage}) {
        shown->SetSize(page);
        shown->Layout();
    }
    if (!offline)
        m_notebook->SetSelection(0);
}

// Returns only when the dialog has been ended.
void Datagate_Config::ShowConfiguration()
{
    std::string pages;
    for (std::size_t i = 0; i < m_notebook->GetPageCount(); ++i)
        pages += (i ? "|" : "") + Utf8(m_notebook->GetPageText(i));
    WriteTestLine(std::string("datagate:open:") + (offline ? "offline:" : "online:") + pages);
    CentreOnScreen();
    // Has to be queued before ShowModal, which blocks. The call then runs from the modal loop,
    // when the controls are on screen and have their final places.
    CallAfter([this] { WritePlaceLines(); });
    if (TestMode())
        m_placeWatch.Start(100);
    ShowModal();
    m_placeWatch.Stop();
}

// The offline flag is set before ShowProfile, which would otherwise fill the general page from a
// node. The defaults come before it as well, so that slot 0 has its content when it is shown.
void Datagate_Config::OpenOffline()
{
    SetTitle(DATAGATE_OFFLINE_TITLE);
    offline = true;
    SetOfflineDefaults();
    ShowProfile(0);
    PreparePages();
    ShowConfiguration();
}

// The names count rows from 1 as the screen does, so "route1op" is the operation list of array row
// 0.
void Datagate_Config::WritePlaceLines()
{
    if (!TestMode())
        return;
    const std::pair<const char*, wxWindow*> places[] = {
        {"dialog", this},
        {"pages", m_notebook},
        {"profiles", m_profileList},
        {"editName", m_editName},
        {"store", m_store},
        {"load", m_load},
        {"save", m_save},
        {"close", m_close},
        {"route1op", m_routes[0].op},
        {"route1outputStart", m_routes[0].outputStart},
        {"port1channels", m_ports[0].channels},
        {"port1breakLength", m_ports[0].breakLength},
        {"route1inputB", m_routes[0].inputB},
        {"generalProfiles", m_generalList},
        {"activate", m_activate},
        {"deviceName", m_deviceName},
        {"address0", m_address[0]},
        {"address3", m_address[3]},
        {"backupChoice", m_backupChoice},
        {"backup0", m_backup[0]},
        {"backup3", m_backup[3]},
        {"change", m_change},
        {"activeLabel", m_activeLabel},
    };
    const wxPoint start = m_scrolled->GetViewStart();
    // Remembered so that the timer can tell whether the view has moved since this batch.
    m_placedViewStart = start;
    const int x = start.x, y = start.y;
    for (const auto& [name, window] : places)
        if (window->IsShownOnScreen())
            WriteTestLine(std::string("place:dg-") + name + ":" + RectText(window->GetScreenRect()));
    // Last, so that a test which has seen it reads every place of this batch.
    WriteTestLine("datagate:scroll:" + std::to_string(x * SCROLL_STEP) + "," + std::to_string(y * SCROLL_STEP));
}

// The cast is unchecked and correct only while the dialog's parent is a direct child of the main
// frame. Without a parent the result is null, which the callers test for.
MainFrame* Datagate_Config::Frame() const
{
    wxWindow* panel = GetParent();
    return panel ? static_cast<MainFrame*>(panel->GetParent()) : nullptr;
}

// Ends the dialog, empties the device list, waits the given number of steps and starts a
// discovery. ShowModal returns to its caller only after the handler that called this has finished,
// so the wait and the discovery come first.
void Datagate_Config::Resynchronise(int steps)
{
    // EndModal is allowed only while the modal loop runs; a dialog that is not modal is simply
    // hidden.
    if (IsModal())
        EndModal(1);
    else
        Hide();
    MainFrame* frame = Frame();
    if (!frame)
        return;
    frame->mainDialog->ClearDeviceList();
    // Zero steps skip the wait and its window. With 5000 the bar runs from 0 to 4999 and is then
    // set to 5000, the maximum at which it hides itself.
    if (steps > 0) {
        std::unique_ptr<wxProgressDialog> progress = Progress(RESYNC_TITLE, RESYNC_TEXT, steps);
        for (int i = 0; i < steps; ++i) {
            Sleep(1);
            progress->Update(i);
            // Keeps the windows painted and responsive during the wait, which runs on the user
            // interface thread.
            ui::PumpEvents(0);
        }
        progress->Update(steps);
    }
    frame->mainDialog->Discover("", 0);
}

// Edits still on the page are dropped here without a question, as nothing reads the controls on
// this path. The discovery starts without a wait.
void Datagate_Config::OnClose(wxCloseEvent& event)
{
    event.Skip();
    Resynchronise(0);
}

void Datagate_Config::OnCloseButton(wxCommandEvent& event)
{
    event.Skip();
    Resynchronise(0);
}

// ---- Files --------------------------------------------------------------------------------------------

void Datagate_Config::OnSaveToDisk(wxCommandEvent&)
{
    // Offline the profile list is hidden and slot 0 is the one being edited. Online a missing
    // selection gives -1 and ends the method before it could be used as an index.
    const int k = offline ? 0 : m_profileList->GetSelection();
    if (k < 0)
        return;
    const std::string proposed = ProposedProfileFileName(profiles[static_cast<std::size_t>(k)]);
    WriteTestLine("file:Save Log File as ... :" + proposed);
    wxFileDialog chooser(this, "Save Log File as ... ", "", Text(proposed), FILE_WILDCARD,
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() != wxID_OK)
        return;
    // The page is read only after a file has been chosen, so a cancelled save leaves the record as
    // it was. The proposed file name therefore comes from the record before the edits now on the
    // page.
    ReadProfile(k);
    const std::string path = Utf8(chooser.GetPath());
    if (!WriteDatagateProfileFile(path, profiles[static_cast<std::size_t>(k)])) {
        WriteTestLine("fileerror:" + path);
        wxLogError("Can't write file '%s' (%s).", chooser.GetPath(), Text(platform::LastErrorText()));
        return;
    }
    ShowBox(" SUCCESS \n Profile has been saved Succesfully", " Profile Saved ", BoxIcon::Information);
}

void Datagate_Config::OnLoadFromDisk(wxCommandEvent&)
{
    const int k = offline ? 0 : m_profileList->GetSelection();
    if (k < 0)
        return;
    // The proposed name is that of the profile currently in the slot, so a file saved earlier
    // under its proposed name is suggested again.
    const std::string proposed = ProposedProfileFileName(profiles[static_cast<std::size_t>(k)]);
    WriteTestLine("file:Load Profile from .... :" + proposed);
    wxFileDialog chooser(this, "Load Profile from .... ", "", Text(proposed), FILE_WILDCARD,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK)
        return;
    // Reads straight into the chosen slot in memory. Nothing is sent to the node here; ShowProfile
    // below only brings the loaded values onto the page.
    if (ReadDatagateProfileFile(Utf8(chooser.GetPath()), profiles[static_cast<std::size_t>(k)]) !=
        RecordFileRead::Loaded) {
        ShowBox("Corrupt Data / Incorrect File Loaded.\n Try Again", "Error Loading Data ", BoxIcon::Exclamation);
        return;
    }
    ShowProfile(k);
    ShowBox(" SUCCESS \n Profile has been Loaded Succesfully", " Profile Loaded ", BoxIcon::Information);
}

// ---- Node operations -----------------------------------------------------------------------------------

AddressFields Datagate_Config::Fields(const std::array<wxTextCtrl*, 4>& fields) const
{
    // Returns the entries exactly as typed, so CheckAddress has to accept them before an address
    // is composed from them.
    AddressFields texts;
    for (std::size_t i = 0; i < fields.size(); ++i)
        texts[i] = Utf8(fields[i]->GetValue());
    return texts;
}

// The dotted text is split into its four parts; ChangeValue keeps the update from sending text
// events.
void Datagate_Config::SetFields(const std::array<wxTextCtrl*, 4>& fields, const std::string& dotted)
{
    const AddressFields texts = EntriesFromAddressText(dotted);
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->ChangeValue(Text(texts[i]));
}

// Both calls go to the free function of the same name, which the method would otherwise hide. For
// the backup server it is also told whether "Disable" is chosen.
bool Datagate_Config::CheckAddress(AddressGroup group) const
{
    if (group == AddressGroup::Device)
        return fleetscope::CheckAddress(group, Fields(m_address));
    return fleetscope::CheckAddress(group, Fields(m_backup), m_backupChoice->GetSelection() == BACKUP_DISABLE);
}

// Looks the record up afresh on each call and tests the index against the current list, which a
// rediscovery may have emptied or shortened. The list keeps ownership, so the pointer must not be
// held beyond the next change to it.
nodemanager::NodeDeviceRecord* Datagate_Config::NodeRecord() const
{
    MainFrame* frame = Frame();
    if (!frame || !frame->nodeManager || node.nodeIndex >= frame->nodeManager->devices.size())
        return nullptr;
    return frame->nodeManager->devices[node.nodeIndex].get();
}

namespace {

void SetPeerAddress(nodemanager::NodeDeviceRecord& record, const std::string& dotted)
{
    const std::array<uint8_t, 4> bytes = nodemanager::AddressBytesFromText(dotted);
    uint32_t address = 0;
    // Copies the four bytes as they lie, without swapping them for the machine's byte order. Only
    // the address is replaced; the record keeps its port.
    std::memcpy(&address, bytes.data(), sizeof address);
    record.peerAddress = nodemanager::MakeNodeAddress(address, record.peerAddress.port);
}

}  // namespace

// Stores the shown profile and verifies it by reading it back: the record is sent, the local slot
// spoiled, the profile polled, and the reply compared with what was sent.
void Datagate_Config::OnStoreProfile(wxCommandEvent&)
{
    const int k = m_profileList->GetSelection();
    MainFrame* frame = Frame();
    nodemanager::NodeDeviceRecord* record = NodeRecord();
    if (k < 0 || !frame || !record)
        return;
    // Checked before anything is changed, so a bad address leaves the node data, the manager's
    // record and the slot untouched and the dialog open.
    if (!CheckAddress(AddressGroup::Device)) {
        ShowBox(" INVALID IP Value. Please Reset ", "ERROR", BoxIcon::Error);
        return;
    }
    // The text sent is composed from the numbers checked, never joined as typed.
    const std::string address = AddressTextFromEntries(Fields(m_address));
    // Has to be worked out before ipText is overwritten below; afterwards the two would always be
    // equal and a changed address would go unnoticed.
    const bool addressChanged = address != node.ipText;
    node.nameText = Utf8(m_deviceName->GetValue());
    // SendDatagateProfile is given the node's index and the profile but no name or address, so
    // both are put into the manager's record before the call.
    record->name = node.nameText;
    node.ipText = address;
    SetPeerAddress(*record, address);
    const std::size_t slot = static_cast<std::size_t>(k);
    ReadProfile(k);
    // A copy, not a reference: the slot is about to be spoiled and then overwritten by the reply,
    // and the comparison needs the bytes that were sent.
    const DatagateProfile expected = profiles[slot];
    // Cleared first, because a flag left over from an earlier reply would end the wait at once.
    replyReceived = false;
    frame->nodeManager->SendDatagateProfile(node.nodeIndex, static_cast<uint8_t>(k), BytesOfDatagateProfile(expected),
                                            nodemanager::PROFILE_MODE_STORE);
    // With a new address there is no read-back: the user is asked to restart the node, then the
    // long resynchronisation gives it time before the discovery. The method ends here because the
    // dialog has been closed.
    if (addressChanged) {
        ShowBox(REBOOT_TEXT, "Please reboot ", BoxIcon::Exclamation);
        Resynchronise(RESYNC_STEPS_AFTER_ADDRESS_CHANGE);
        return;
    }
    // Only a fresh reply can make the slot match the record sent again.
    profiles[slot].name[0] = ' ';
    profiles[slot].name[1] = '\0';
    frame->nodeManager->SendProfilePoll(static_cast<uint8_t>(k), node.mac);
    WaitForStoreReply();
    if (SameBytes(profiles[slot], expected)) {
        ShowBox(" SUCCESS \n Device Configuration Set Succesfully", " Parameters Set ", BoxIcon::Information);
    } else {
        ShowBox(" Set configuration Failed  \n Could not verify Set Configuration .. \n Profile Not Saved",
                "Configuration Warning", BoxIcon::Exclamation);
        // After a failed check the slot holds the spoiled name or a differing reply. Putting the
        // sent record back keeps the user's edits in the slot and on the page.
        profiles[slot] = expected;
    }
    ShowProfile(k);
    // Runs after success and failure alike, so a store closes the dialog in both cases.
    Resynchronise(0);
}

// Gives up after 2000 passes, at least two seconds. It returns no result, because the caller
// judges by the content of the slot and not by the mere arrival of a reply.
void Datagate_Config::WaitForStoreReply()
{
    std::unique_ptr<wxProgressDialog> progress = Progress(VERIFY_TITLE, STORE_VERIFY_TEXT, 100);
    progress->Update(50);
    for (int i = 0; i < STORE_WAIT_STEPS && !replyReceived; ++i) {
        Sleep(1);
        // Without pumping, the reply could not be handled on this thread and the flag would stay
        // false until the limit.
        ui::PumpEvents(0);
    }
    progress->Update(100);
}

// Asks the node to make the selected profile active, polls it and waits for a reply that confirms
// this. The record in memory is sent, not the edits on the profile page, and the dialog stays open
// afterwards.
void Datagate_Config::OnActivateProfile(wxCommandEvent&)
{
    const int k = m_generalList->GetSelection();
    MainFrame* frame = Frame();
    if (k < 0 || !frame || !frame->nodeManager)
        return;
    // The fields are not checked here, so they stay out of ipText and nameText: a later store of a
    // changed address must still see the change.
    const uint8_t profile = static_cast<uint8_t>(k);
    frame->nodeManager->SendDatagateProfile(node.nodeIndex, profile,
                                            BytesOfDatagateProfile(profiles[static_cast<std::size_t>(k)]),
                                            nodemanager::PROFILE_MODE_ACTIVATE);
    // The profile number and the flag are set before the poll and the wait, since TakeProfileReply
    // completes an activation only while one is pending and only for this number.
    m_activationProfile = profile;
    activationPending = true;
    frame->nodeManager->SendPoll();
    const bool confirmed = WaitForActivation(profile);
    // Uses the number fetched before the wait, as a reply rebuilds the lists and drops their
    // selection. The call selects the profile again and refreshes the label of the active one.
    ShowProfile(k);
    if (!confirmed) {
        // Withdraws the request, so that a reply coming in after the failure was reported no
        // longer changes the active profile here.
        activationPending = false;
        ShowBox(" Activate Profile Failed  \n Could not verify Configuration .. \n Profile Not Saved",
                "Configuration Warning", BoxIcon::Exclamation);
        return;
    }
    ShowBox(" Activate Profile Changed  \n Profile Saved successfully ", "Configuration Saved", BoxIcon::Information);
}

// The profile number is not needed here, because TakeProfileReply compares the reply with
// m_activationProfile and clears the flag. The wait lasts 500 passes at most, at least half a
// second.
bool Datagate_Config::WaitForActivation(uint8_t)
{
    std::unique_ptr<wxProgressDialog> progress = Progress(VERIFY_TITLE, ACTIVATE_VERIFY_TEXT, ACTIVATION_WAIT_STEPS);
    for (int i = 0; i < ACTIVATION_WAIT_STEPS; ++i) {
        Sleep(1);
        progress->Update(i);
        if (!activationPending) {
            progress->Update(ACTIVATION_WAIT_STEPS);
            break;
        }
        ui::PumpEvents(0);
    }
    progress->Hide();
    // Read from the flag after the loop and not from the way the loop ended, so a reply handled by
    // the very last pump still counts as confirmed.
    return !activationPending;
}

void Datagate_Config::OnChangeBackupServer(wxCommandEvent&)
{
    if (!backupPresent)
        return;
    if (!CheckAddress(AddressGroup::BackupServer)) {
        ShowBox(" Invalid Backup IP Value. Please Reset ", "ERROR", BoxIcon::Error);
        return;
    }
    // With nothing selected GetSelection gives -1, which becomes slot 0, so the message still has
    // a profile to carry.
    const int k = std::max(m_generalList->GetSelection(), 0);
    MainFrame* frame = Frame();
    nodemanager::NodeDeviceRecord* record = NodeRecord();
    if (!frame || !record)
        return;
    const bool disabled = m_backupChoice->GetSelection() == BACKUP_DISABLE;
    const std::string backup = disabled ? "0.0.0.0" : AddressTextFromEntries(Fields(m_backup));
    record->name = backup;
    if (CheckAddress(AddressGroup::Device))
        node.ipText = AddressTextFromEntries(Fields(m_address));
    frame->nodeManager->SendDatagateProfile(node.nodeIndex, static_cast<uint8_t>(k),
                                            BytesOfDatagateProfile(profiles[static_cast<std::size_t>(k)]),
                                            nodemanager::PROFILE_MODE_BACKUP_SERVER);
    node.backupServerText = backup;
    ShowProfile(k);
    // A fixed pause of 200 milliseconds; unlike a store or an activation, this change waits for no
    // reply.
    Sleep(BACKUP_CHANGE_PAUSE_MS);
    ShowBox(" SUCCESS \n Backup IP Changed Succesfully", " Updated Config ", BoxIcon::Information);
}

}  // namespace fleetscope
