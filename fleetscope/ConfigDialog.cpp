/*
 * Shows and changes the settings of one ODE node. The constructor builds the pages that the
 * firmware's form and the active plugin call for; FillFromSettings then puts the values of
 * settings into the controls, and ShowConfiguration runs the dialog. A handler that changes the
 * node reads the controls, sends through the frame's node manager by deviceIndex, and ends in
 * CloseAndRediscover, which takes the dialog down and searches for the nodes again. Saving the
 * general page also checks the rediscovered node against what was sent.
 */
#include "fleetscope/ConfigDialog.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <functional>
#include <initializer_list>

#include "fleetscope/FaderDialog.h"
#include "fleetscope/FirmwareProgress.h"
#include "fleetscope/FleetscopeBoxes.h"
#include "fleetscope/FleetscopeTexts.h"
#include "fleetscope/MainDialog.h"
#include "fleetscope/MainFrame.h"
#include "fleetscope/WingCommon.h"

namespace fleetscope {

namespace {

using nodemanager::BoxIcon;

constexpr long RESIZABLE_DIALOG = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;
constexpr int BORDER = 4;
constexpr int SAVE_WAIT_MS = 7000;
constexpr int REFRESH_WAIT_MS = 4000;
constexpr int RESET_DELAY_MS = 444;
// RestartNode sleeps 1 ms between steps, so the progress bar takes at least about 10 seconds.
constexpr int RESTART_STEPS = 10000;
constexpr int PLUGIN_DELAY_MS = 444;
constexpr int MERGE_DELAY_MS = 1332;
constexpr int CLOSE_PAUSE_MS = 100;
constexpr int ESP_FILLED_UNIVERSES = 255;
// Choosing ESP by hand offers "0" to "255", one entry more than the fill from the node's settings.
constexpr int ESP_UNIVERSES = 256;
constexpr int ARTNET_UNIVERSES = 16;
constexpr int REFRESH_POSITIONS = ODE_REFRESH_INDEX_MAX + 1;
// The threshold choice gets one entry more than this, so that 0 can be chosen as well and a
// position equals its value.
constexpr int MERGE_THRESHOLD_MAX = 512;
constexpr int DETOUR_CHANNELS = 512;
const wxColour SOURCES_BLUE(0, 0, 200);

constexpr const char* MERGE_TOOL_TIP = "Last channel whose level data will come from A";
constexpr const char* MERGE_INFO_TEXT =
    "This plugin takes input from 2 different Art-Net sources, merges them by:\n - using the data from Source A for "
    "all channels starting at 1 \n and continuing up to and including a certain address (the Merge Threshold) \n "
    "-For all addresses over the Merge Threshold, it uses the data from B instead \n  This secondary input is used "
    "frome there up to 512. ";
constexpr const char* DETOUR_INFO_TEXT =
    " With this plug-in, the ODE listens to an Art-Net source,\n ignoring any values it receives until the Start "
    "Listening Value.\n That address is then \"shifted\" to the Start Sending Value for DMX output.\n All higher "
    "channels are shifted the same number of slots as well,\n until the maximum address of 512 is reached ";
constexpr const char* ACTIVE_PLUGIN_PREFIX = "Active Plugin: HTP Extend, ";

// Positions in the image list: the order has to stay that of the Add calls in BuildImageList,
// since AddPage picks a tab's icon by this number.
enum PageImage { GENERAL_IMAGE, PLUGINS_IMAGE, MERGE_IMAGE, DETOUR_IMAGE };

wxFont LabelFont()
{
    return wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Verdana");
}

wxStaticText* Label(wxWindow* parent, const char* text)
{
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    label->SetFont(LabelFont());
    return label;
}

// Entries for 0 to count - 1, so that a position equals its value. The format takes one int: 16
// entries with "%02X" run from "00" to "0F". Text past 15 characters would be cut by snprintf.
wxArrayString Numbered(int count, const char* format)
{
    wxArrayString items;
    char text[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, format, i);
        items.Add(text);
    }
    return items;
}

wxArrayString Items(std::initializer_list<const char*> texts)
{
    wxArrayString items;
    for (const char* t : texts)
        items.Add(t);
    return items;
}

// A choice position, or none when the value is past its entries.
void Select(wxChoice& choice, int position)
{
    choice.SetSelection(position >= 0 && position < static_cast<int>(choice.GetCount()) ? position : wxNOT_FOUND);
}

// A wxRadioBox has to have a selection, so unlike the choice above it cannot show "none": a
// position past its buttons is ignored and the earlier one stays.
void Select(wxRadioBox& box, int position)
{
    if (position >= 0 && position < static_cast<int>(box.GetCount()))
        box.SetSelection(position);
}

// One of the four tab icons: a square of the page's colour with a light mark.
wxBitmap PageIcon(const wxColour& colour, int mark)
{
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(colour.ChangeLightness(60)));
    dc.SetBrush(wxBrush(colour));
    dc.DrawRoundedRectangle(1, 1, 14, 14, 3);
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    // Draws mark + 1 bars, 3 pixels apart, which tells the tabs apart without colour too: mark 0
    // gives one at y 4, mark 3 gives four at y 4, 7, 10 and 13.
    for (int i = 0; i <= mark; ++i)
        dc.DrawRectangle(4, 4 + 3 * i, 8, 2);
    // The bitmap has to be released from the DC before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxPanel* NewPage(wxNotebook& book, const char* name)
{
    return new wxPanel(&book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name);
}

// The page's groups one below the other.
wxPanel* EndPage(wxPanel& page, std::initializer_list<wxSizer*> groups)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (wxSizer* group : groups)
        column->Add(group, 0, wxEXPAND | wxALL, BORDER * 2);
    page.SetSizer(column);
    return &page;
}

// For the test line: "-" when the control was not built, "-1" when nothing is chosen in it.
std::string Selection(const wxChoice* choice)
{
    return choice ? std::to_string(choice->GetSelection()) : "-";
}

}  // namespace

// Both limits are strict: a firmware equal to FIRMWARE_PLUGIN_SETTINGS_FROM already has the plugin
// pages, and one equal to FIRMWARE_EXTENDED_ABOVE does not have the extended controls yet.
OdeDialogForm OdeFormOf(uint8_t firmware)
{
    if (firmware < nodemanager::FIRMWARE_PLUGIN_SETTINGS_FROM)
        return OdeDialogForm::Plain;
    return firmware > nodemanager::FIRMWARE_EXTENDED_ABOVE ? OdeDialogForm::PluginsExtended : OdeDialogForm::Plugins;
}

// Builds the pages but puts no node values in them; the caller sets settings and deviceIndex and
// calls FillFromSettings. A merge or detour page exists just while its plugin is the active one,
// so code that touches those controls tests their pointers first. The parent has to be the
// MainFrame, as Frame() relies on it.
Config_Dialog::Config_Dialog(wxWindow* parent, OdeDialogForm form,
                             const std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH>& merge,
                             const std::array<uint8_t, nodemanager::DETOUR_SETTINGS_LENGTH>& detour,
                             uint8_t activePlugin)
    : wxDialog(parent, ID_CONFIG_DIALOG, wxString::FromUTF8(ODE_DIALOG_TITLE), wxDefaultPosition, wxSize(605, 555),
               RESIZABLE_DIALOG, "dialog"),
      m_form(form), m_merge(CrossoverMergeRecord::FromBytes(merge)), m_detour(DmxDetourRecord::FromBytes(detour)),
      m_activePlugin(activePlugin)
{
    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "ode-notebook");
    // Comes before the first AddPage, so that the image numbers given there refer to icons already
    // in the list.
    BuildImageList();
    m_notebook->AddPage(BuildGeneralPage(), "General Settings", true, GENERAL_IMAGE);
    if (HasPlugins()) {
        m_notebook->AddPage(BuildPluginsPage(), "Plugins Setup", false, PLUGINS_IMAGE);
        if (m_activePlugin == nodemanager::PLUGIN_CROSSOVER_MERGE)
            m_notebook->AddPage(BuildMergePage(), "Crossover Merge", false, MERGE_IMAGE);
        else if (m_activePlugin == nodemanager::PLUGIN_DMX_DETOUR)
            m_notebook->AddPage(BuildDetourPage(), "DMX Detour", false, DETOUR_IMAGE);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_notebook, 1, wxEXPAND | wxALL, BORDER);
    // Fits the dialog to its pages and makes that its smallest size, in place of the 605 x 555
    // given above.
    SetSizerAndFit(sizer);
    Centre();
    TellEntryTexts(*this, "ode:");
    Bind(wxEVT_CLOSE_WINDOW, &Config_Dialog::OnClose, this);
    // The dialog has no Cancel button for Escape to press: Escape closes it as its close box does.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // Other keys have to be skipped on, or typing would not reach the entries.
        if (e.GetKeyCode() == WXK_ESCAPE)
            Close();
        else
            e.Skip();
    });
    // Choice events travel up from the control to the dialog, so this one handler covers every
    // choice. A control with a handler of its own has to call Skip, as OnProtocolChanged does, or
    // its line is missing.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        e.Skip();
        const auto* w = dynamic_cast<const wxWindow*>(e.GetEventObject());
        if (w)
            WriteTestLine("ode:choice:" + w->GetName().utf8_string() + ":" + std::to_string(e.GetSelection()));
    });
    // The same for the radio boxes; the merge mode's own handler skips its event for this reason.
    Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) {
        e.Skip();
        const auto* w = dynamic_cast<const wxWindow*>(e.GetEventObject());
        if (w)
            WriteTestLine("ode:choice:" + w->GetName().utf8_string() + ":" + std::to_string(e.GetSelection()));
    });
    // The places are written after the current event has been handled, so that the page just
    // chosen is the one measured.
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
        e.Skip();
        CallAfter([this] { WritePlaceLines(); });
    });
}

// The Art-Net sender opened from here is a child window and goes with this dialog, so the frame's
// pointer to it is cleared first. A sender with another parent is left alone.
Config_Dialog::~Config_Dialog()
{
    MainFrame& frame = Frame();
    if (frame.faderDialog && frame.faderDialog->GetParent() == this)
        frame.faderDialog = nullptr;
}

// The cast is not checked: a dialog created with any parent but the MainFrame would make this
// reference invalid.
MainFrame& Config_Dialog::Frame() const
{
    return *static_cast<MainFrame*>(GetParent());
}

// SetImageList does not take ownership, unlike AssignImageList, so m_images has to keep the list
// for as long as the notebook uses it. CloseAndRediscover detaches it before freeing it.
void Config_Dialog::BuildImageList()
{
    m_images = std::make_unique<wxImageList>(16, 16, true, 4);
    m_images->Add(PageIcon(wxColour(40, 90, 180), 0));
    m_images->Add(PageIcon(wxColour(40, 150, 70), 1));
    m_images->Add(PageIcon(wxColour(200, 120, 20), 2));
    m_images->Add(PageIcon(wxColour(150, 50, 150), 3));
    m_notebook->SetImageList(m_images.get());
}

// Creates four entries, stores them in the caller's array and names them by position: the prefix
// "ode-ip" gives "ode-ip0" to "ode-ip3".
wxSizer* Config_Dialog::BuildAddressRow(wxWindow* parent, std::array<wxTextCtrl*, 4>& entries, const char* prefix)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(48, -1), 0, wxDefaultValidator,
                                    prefix + std::to_string(i));
        row->Add(entries[i], 0, wxRIGHT, BORDER);
    }
    return row;
}

wxPanel* Config_Dialog::BuildGeneralPage()
{
    wxPanel* page = NewPage(*m_notebook, "ode-general");
    auto* group = new wxStaticBoxSizer(wxVERTICAL, page, " Parameters Configuration ");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, BORDER * 2, BORDER * 2);
    // One grid line. The control may be a window or a sizer holding several; the cast finds out
    // which, because the grid has a separate Add for each. Anything that is not a sizer has to be
    // a wxWindow.
    const auto row = [&](wxWindow* label, wxObject* control) {
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        if (auto* sizer = dynamic_cast<wxSizer*>(control))
            grid->Add(sizer, 0, wxALIGN_CENTER_VERTICAL);
        else
            grid->Add(static_cast<wxWindow*>(control), 0, wxALIGN_CENTER_VERTICAL);
    };
    m_name = new wxTextCtrl(box, wxID_ANY, "", wxDefaultPosition, wxSize(220, -1), 0, wxDefaultValidator, "ode-name");
    row(Label(box, "Device Name:"), m_name);
    row(Label(box, "IP Address:"), BuildAddressRow(box, m_address, "ode-ip"));
    m_protocol = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, Items({"ESP", "ArtNet"}), 0,
                              wxDefaultValidator, "ode-protocol");
    m_protocol->Bind(wxEVT_CHOICE, &Config_Dialog::OnProtocolChanged, this);
    row(Label(box, "Protocol:"), m_protocol);
    auto* universes = new wxBoxSizer(wxHORIZONTAL);
    m_subnet = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, Numbered(16, "%02X"), 0,
                            wxDefaultValidator, "ode-subnet");
    m_universe = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, Numbered(ESP_UNIVERSES, "%d"), 0,
                              wxDefaultValidator, "ode-universe");
    universes->Add(m_subnet, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, BORDER * 3);
    universes->Add(Label(box, "Universe:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, BORDER);
    universes->Add(m_universe, 0, wxALIGN_CENTER_VERTICAL);
    row(Label(box, "Subnet:"), universes);
    m_port = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          Items({"Disable DMX", "Output DMX", "Input DMX"}), 0, wxDefaultValidator, "ode-port");
    row(Label(box, "Port Direction:"), m_port);
    auto* refresh = new wxBoxSizer(wxHORIZONTAL);
    // The entries "0" to ODE_REFRESH_INDEX_MAX - 1 are followed by "Max.", which lands at position
    // ODE_REFRESH_INDEX_MAX, so the position chosen is the refresh index itself.
    wxArrayString rates = Numbered(ODE_REFRESH_INDEX_MAX, "%d");
    rates.Add("Max.");
    m_refresh =
        new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, rates, 0, wxDefaultValidator, "ode-refresh");
    m_refreshButton = new wxButton(box, wxID_ANY, "Change Refesh Rate", wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "ode-refresh-button");
    m_refreshButton->Bind(wxEVT_BUTTON, &Config_Dialog::OnChangeRefreshRate, this);
    // The refresh rate stays locked until EnableRefreshRate is called.
    m_refresh->Disable();
    m_refreshButton->Disable();
    refresh->Add(m_refresh, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, BORDER * 2);
    refresh->Add(m_refreshButton, 0, wxALIGN_CENTER_VERTICAL);
    row(Label(box, "Refresh Rate:"), refresh);
    m_noInputLabel = Label(box, "No Input Behavior:");
    m_output = new wxRadioBox(box, wxID_ANY, " DMX Output ", wxDefaultPosition, wxDefaultSize,
                              Items({"Repeats Last Value", "Null (No DMX)"}), 2, wxRA_SPECIFY_COLS, wxDefaultValidator,
                              "ode-output");
    row(m_noInputLabel, m_output);
    m_sourcesLabel = Label(box, "Upto 2 Sources:");
    m_sourcesLabel->SetName("ode-sources");
    m_sourcesLabel->SetForegroundColour(SOURCES_BLUE);
    m_htp =
        new wxRadioBox(box, wxID_ANY, " HTP Merging ", wxDefaultPosition, wxDefaultSize,
                       Items({"Enable Merge", "Disable Merge"}), 2, wxRA_SPECIFY_COLS, wxDefaultValidator, "ode-htp");
    row(m_sourcesLabel, m_htp);
    // These four are built for every form and merely hidden where they do not apply, so
    // WriteStateLine and SetSourcesLabel can use them without a test for null.
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_noInputLabel, m_output, m_sourcesLabel, m_htp})
        w->Show(Extended());
    group->Add(grid, 0, wxALL, BORDER * 2);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const auto button = [&](const char* text, const char* name, void (Config_Dialog::*handler)(wxCommandEvent&)) {
        auto* b = new wxButton(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
        b->Bind(wxEVT_BUTTON, handler, this);
        buttons->Add(b, 0, wxALL, BORDER);
    };
    button("Save Config", "ode-save", &Config_Dialog::OnSaveConfig);
    button("SEND Art-Net ...", "ode-artnet", &Config_Dialog::OnSendArtNet);
    button("Update Firmware ...", "ode-firmware", &Config_Dialog::OnUpdateFirmware);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(group, 0, wxEXPAND | wxALL, BORDER * 2);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, BORDER);
    page->SetSizer(column);
    return page;
}

wxPanel* Config_Dialog::BuildPluginsPage()
{
    wxPanel* page = NewPage(*m_notebook, "ode-plugin-page");
    auto* group = new wxStaticBoxSizer(wxVERTICAL, page, " Plugin Setup ");
    wxWindow* box = group->GetStaticBox();
    m_activeLabel = Label(box, ACTIVE_PLUGIN_PREFIX);
    m_activeLabel->SetName("ode-active");
    m_activeLabel->SetForegroundColour(SOURCES_BLUE);
    wxArrayString entries;
    for (const PluginEntry& entry : PLUGIN_ENTRIES)
        entries.Add(entry.label);
    m_plugins = new wxRadioBox(box, wxID_ANY, "Available ODE Plugins: ", wxDefaultPosition, wxDefaultSize, entries, 2,
                               wxRA_SPECIFY_COLS, wxDefaultValidator, "ode-plugins");
    // Buttons and PLUGIN_ENTRIES share one order, so a position in the box can be turned into a
    // plugin number by PluginNumberAt. An entry that is not enabled stays visible but cannot be
    // picked.
    for (std::size_t i = 0; i < PLUGIN_ENTRIES.size(); ++i)
        m_plugins->Enable(static_cast<unsigned>(i), PLUGIN_ENTRIES[i].enabled);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* enable = new wxButton(box, wxID_ANY, "Enable Selected Plugin", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ode-enable");
    auto* disable = new wxButton(box, wxID_ANY, "Disable All Plugins", wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ode-disable");
    enable->Bind(wxEVT_BUTTON, &Config_Dialog::OnEnablePlugin, this);
    disable->Bind(wxEVT_BUTTON, &Config_Dialog::OnDisablePlugins, this);
    buttons->Add(enable, 0, wxALL, BORDER);
    buttons->Add(disable, 0, wxALL, BORDER);
    group->Add(m_activeLabel, 0, wxALL, BORDER * 2);
    group->Add(m_plugins, 0, wxEXPAND | wxALL, BORDER * 2);
    group->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, BORDER);
    return EndPage(*page, {group});
}

wxPanel* Config_Dialog::BuildMergePage()
{
    wxPanel* page = NewPage(*m_notebook, "ode-merge-page");
    auto* group = new wxStaticBoxSizer(wxVERTICAL, page, "Crossover Merge Setup");
    wxWindow* box = group->GetStaticBox();
    box->SetFont(wxFont(9, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Helvetica"));
    m_mergeMode = new wxRadioBox(box, wxID_ANY, "Merge By: ", wxDefaultPosition, wxDefaultSize,
                                 Items({"Disabled", "IP Address", "Universe"}), 3, wxRA_SPECIFY_COLS,
                                 wxDefaultValidator, "ode-merge-mode");
    // The event is passed on for the dialog's test line, then the entries are locked or freed to
    // suit the new mode.
    m_mergeMode->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) {
        e.Skip();
        ApplyMergeMode();
    });
    group->Add(m_mergeMode, 0, wxEXPAND | wxALL, BORDER);
    // Builds the group for one source. The universe parameter is a reference to the member
    // pointer, so the new control ends up in m_universeA or m_universeB. The prefix "ode-a" names
    // the controls "ode-a0" to "ode-a3" and "ode-auniverse".
    const auto source = [&](const char* title, std::array<wxTextCtrl*, 4>& entries, wxChoice*& universe,
                            const char* prefix) {
        auto* sourceGroup = new wxStaticBoxSizer(wxVERTICAL, box, title);
        wxWindow* sourceBox = sourceGroup->GetStaticBox();
        auto* grid = new wxFlexGridSizer(2, BORDER, BORDER * 2);
        grid->Add(Label(sourceBox, "IP Add:"), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(BuildAddressRow(sourceBox, entries, prefix));
        grid->Add(Label(sourceBox, "Universe: "), 0, wxALIGN_CENTER_VERTICAL);
        universe = new wxChoice(sourceBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, Numbered(256, "%d"), 0,
                                wxDefaultValidator, std::string(prefix) + "universe");
        grid->Add(universe);
        sourceGroup->Add(grid, 0, wxALL, BORDER);
        group->Add(sourceGroup, 0, wxEXPAND | wxALL, BORDER);
    };
    source("[Source A]", m_sourceA, m_universeA, "ode-a");
    source("[Source B]", m_sourceB, m_universeB, "ode-b");
    auto* thresholdRow = new wxBoxSizer(wxHORIZONTAL);
    wxStaticText* thresholdLabel = Label(box, "Merge Threshold: ");
    thresholdLabel->SetToolTip(MERGE_TOOL_TIP);
    // 513 entries, "0" to "512", so the position is the threshold.
    m_threshold = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, Numbered(MERGE_THRESHOLD_MAX + 1, "%d"),
                               0, wxDefaultValidator, "ode-threshold");
    m_threshold->SetToolTip(MERGE_TOOL_TIP);
    thresholdRow->Add(thresholdLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, BORDER);
    thresholdRow->Add(m_threshold, 0, wxALIGN_CENTER_VERTICAL);
    group->Add(thresholdRow, 0, wxALL, BORDER);
    group->Add(SaveCancelRow(*box, "ode-merge", &Config_Dialog::OnSaveMerge), 0, wxALIGN_CENTER_HORIZONTAL);
    group->Add(Label(box, MERGE_INFO_TEXT), 0, wxALL, BORDER);
    return EndPage(*page, {group});
}

wxPanel* Config_Dialog::BuildDetourPage()
{
    wxPanel* page = NewPage(*m_notebook, "ode-detour-page");
    auto* group = new wxStaticBoxSizer(wxVERTICAL, page, " Shift Channels Setup ");
    wxWindow* box = group->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, BORDER * 2, BORDER * 2);
    // A spin control for a channel from 1 to 512. The record counts from 0, so the fill adds 1 and
    // OnSaveDetour takes it off again.
    const auto spin = [&](const char* label, const char* name) {
        auto* control = new wxSpinCtrl(box, wxID_ANY, "1", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                                       DETOUR_CHANNELS, 1, name);
        grid->Add(Label(box, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control);
        if (TestMode())
            control->Bind(wxEVT_TEXT, [name](wxCommandEvent& e) {
                // The handler outlives this method but keeps just the name's pointer, which holds
                // because the callers pass string literals.
                e.Skip();
                WriteTestLine(std::string("text:ode:") + name + ":" + e.GetString().utf8_string());
            });
        return control;
    };
    m_listen = spin("Start Listening at: ", "ode-listen");
    m_send = spin("Start Sending at: ", "ode-send");
    group->Add(grid, 0, wxALL, BORDER * 2);
    group->Add(SaveCancelRow(*box, "ode-detour", &Config_Dialog::OnSaveDetour), 0, wxALIGN_CENTER_HORIZONTAL);
    auto* info = new wxStaticBoxSizer(wxVERTICAL, page, "Info");
    info->Add(Label(info->GetStaticBox(), DETOUR_INFO_TEXT), 0, wxALL, BORDER);
    return EndPage(*page, {group, info});
}

// "Save Values to ODE" and "Cancel" of a plug-in page, named prefix + "-save" and "-cancel".
wxSizer* Config_Dialog::SaveCancelRow(wxWindow& box, const std::string& prefix,
                                      void (Config_Dialog::*save)(wxCommandEvent&))
{
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* saveButton = new wxButton(&box, wxID_ANY, "Save Values to ODE", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, prefix + "-save");
    auto* cancel = new wxButton(&box, wxID_ANY, "Cancel", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                prefix + "-cancel");
    saveButton->Bind(wxEVT_BUTTON, save, this);
    cancel->Bind(wxEVT_BUTTON, &Config_Dialog::OnCancel, this);
    buttons->Add(saveButton, 0, wxALL, BORDER);
    buttons->Add(cancel, 0, wxALL, BORDER);
    return buttons;
}

void Config_Dialog::FillUniverseChoice(int count, const char* format)
{
    // Set replaces the entries and drops the selection, so the callers choose a universe after
    // this and not before.
    m_universe->Set(Numbered(count, format));
}

// Puts settings into the controls; it has to run after the caller has set them. ChangeValue and
// the selection calls send no events, so the change handlers do not run, and what they would do,
// such as filling the universe list by protocol, is done here.
void Config_Dialog::FillFromSettings()
{
    m_name->ChangeValue(WingText(settings.name));
    const AddressFields fields = EntriesFromAddressText(settings.addressText);
    for (std::size_t i = 0; i < fields.size(); ++i)
        m_address[i]->ChangeValue(fields[i]);
    Select(*m_protocol, settings.protocol);
    Select(*m_port, settings.portDirection);
    if (settings.protocol == ODE_PROTOCOL_ARTNET) {
        FillUniverseChoice(ARTNET_UNIVERSES, "%02X");
        m_subnet->Enable();
        // One byte holds both parts: universe 0x2A selects subnet 2 and universe position 10,
        // shown as "0A".
        Select(*m_subnet, settings.universe >> 4);
        Select(*m_universe, settings.universe & 0x0F);
    } else {
        m_subnet->Disable();
        // The fill offers "0" to "254": a node at 255 opens with none chosen, which reads back as 255.
        FillUniverseChoice(ESP_FILLED_UNIVERSES, "%d");
        Select(*m_universe, settings.universe);
    }
    // Remembers which protocol the universe list was filled for; ReadControls needs it to combine
    // subnet and universe.
    m_protocolShown = settings.protocol;
    Select(*m_refresh, settings.refreshIndex);
    // Read back from the control rather than from settings, so it is wxNOT_FOUND when the index
    // has no entry. Both senders pass it to RefreshCodeToSend next to the present selection and
    // the node's own code.
    m_filledRefreshIndex = m_refresh->GetSelection();
    if (Extended()) {
        Select(*m_output, settings.noInputBehaviour);
        Select(*m_htp, settings.htpMerge);
    }
    FillPluginPages();
    WriteStateLine();
}

void Config_Dialog::FillPluginPages()
{
    // Without plugin pages the label and the plugin box were never built.
    if (!HasPlugins())
        return;
    m_activeLabel->SetLabel(wxString(ACTIVE_PLUGIN_PREFIX) + ActivePluginLabel(m_activePlugin));
    m_plugins->SetSelection(PluginPosition(m_activePlugin));
    // Set just when the merge page was built, as is m_listen below for the detour page.
    if (m_mergeMode) {
        Select(*m_mergeMode, m_merge.mode);
        Select(*m_universeA, m_merge.universeA);
        Select(*m_universeB, m_merge.universeB);
        Select(*m_threshold, m_merge.threshold);
        const AddressFields a = MergeAddressEntries(static_cast<uint32_t>(m_merge.sourceA));
        const AddressFields b = MergeAddressEntries(static_cast<uint32_t>(m_merge.sourceB));
        for (std::size_t i = 0; i < a.size(); ++i) {
            m_sourceA[i]->ChangeValue(a[i]);
            m_sourceB[i]->ChangeValue(b[i]);
        }
        // Setting the selection in code sends no event, so the entries are locked or freed by this
        // call.
        ApplyMergeMode();
    }
    if (m_listen) {
        // The record counts channels from 0: a stored 0 is shown as 1, a stored 511 as 512.
        m_listen->SetValue(m_detour.listenStart + 1);
        m_send->SetValue(m_detour.sendStart + 1);
    }
}

void Config_Dialog::ShowConfiguration()
{
    Centre();
    // Queued before ShowModal because that call does not return until the dialog is done. The
    // lines are then written from its event loop, when the dialog is on screen; WritePlaceLines
    // writes nothing for a hidden one.
    CallAfter([this] { WritePlaceLines(); });
    ShowModal();
}

void Config_Dialog::SetSourcesLabel(const std::string& text)
{
    m_sourcesLabel->SetLabel(wxString::FromUTF8(text));
    // The new text may need another width, so the page is laid out again.
    Layout();
}

void Config_Dialog::EnableRefreshRate()
{
    m_refresh->Enable();
    m_refreshButton->Enable();
}

// A change of protocol does not convert the universe: subnet and universe both go back to 0, since
// the two lists have different lengths and meanings.
void Config_Dialog::OnProtocolChanged(wxCommandEvent& event)
{
    event.Skip();  // the dialog's test-mode line of each choice

    m_protocolShown = static_cast<uint8_t>(m_protocol->GetSelection());
    if (m_protocolShown == ODE_PROTOCOL_ARTNET) {
        FillUniverseChoice(ARTNET_UNIVERSES, "%02X");
        m_subnet->Enable();
        m_subnet->SetSelection(0);
    } else {
        // Reset before it is locked, because ReadControls passes the subnet's selection on under
        // ESP too.
        m_subnet->SetSelection(0);
        m_subnet->Disable();
        FillUniverseChoice(ESP_UNIVERSES, "%d");
    }
    m_universe->SetSelection(0);
    WriteStateLine();
}

// Reads the four entries as typed, in address order and unchecked; CheckIpOctets is up to the
// caller.
AddressFields Config_Dialog::EntryTexts(const std::array<wxTextCtrl*, 4>& entries) const
{
    AddressFields fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = entries[i]->GetValue().utf8_string();
    return fields;
}

// Takes the general page back into settings. The address has to have passed CheckIpOctets, which
// OnSaveConfig sees to.
void Config_Dialog::ReadControls()
{
    settings.name = RecordText(m_name->GetValue());
    // Composed from the numbers the check read, so that what was checked is what is sent,
    // compared and stored ("12abc" goes out as 12, not as a text the packet reads as 0).
    settings.addressText = AddressTextFromEntries(EntryTexts(m_address));
    settings.protocol = static_cast<uint8_t>(m_protocol->GetSelection());
    settings.portDirection = static_cast<uint8_t>(m_port->GetSelection());
    // Combined by the protocol for which the universe list was filled, the reverse of the split in
    // FillFromSettings.
    settings.universe = UniverseFromChoices(m_protocolShown, m_subnet->GetSelection(), m_universe->GetSelection());
    // On other forms these values cannot be seen or changed, so settings keeps what it had.
    if (Extended()) {
        settings.refreshIndex = static_cast<uint8_t>(m_refresh->GetSelection());
        settings.htpMerge = static_cast<uint8_t>(m_htp->GetSelection());
        settings.noInputBehaviour = static_cast<uint8_t>(m_output->GetSelection());
    }
}

// Checks, stores, sends, restarts the node if its address changed, rediscovers and at last
// compares. A bad address ends it before anything is read or sent, with the dialog still open.
// Without a record for deviceIndex nothing is sent, but the search and the comparison still run.
void Config_Dialog::OnSaveConfig(wxCommandEvent&)
{
    if (!CheckIpOctets(EntryTexts(m_address))) {
        ShowBox(ODE_INVALID_ADDRESS_TEXT, ERROR_CAPTION, BoxIcon::Error);
        return;
    }
    ReadControls();
    nodemanager::NodeNetworkManager& manager = *Frame().nodeManager;
    const bool indexed = deviceIndex >= 0 && deviceIndex < static_cast<int>(manager.devices.size());
    nodemanager::NodeDeviceRecord* record = indexed ? manager.devices[deviceIndex].get() : nullptr;
    bool changed = false;
    if (record) {
        // Compared before the settings are stored in the record, while it still holds the address
        // from before this save.
        changed = settings.addressText != record->peerAddress.text;
        const uint8_t code = RefreshCodeToSend(settings.refreshIndex, m_filledRefreshIndex, settings.refreshCode);
        // SendNodeSettings is given just the index, so the new values have to be in the record
        // before the call.
        StoreSettingsInRecord(settings, code, *record);
        manager.SendNodeSettings(deviceIndex);
    }
    if (changed)
        RestartNode();
    // The dialog leaves the screen here, but the object has to live on: the check below still uses
    // settings and m_reason. The record pointer is not used again, as the device list is cleared
    // in this call.
    CloseAndRediscover(ODE_SAVING_TEXT, SAVE_WAIT_MS);
    Frame().Refresh();
    if (VerifyNodeSettings())
        ShowBox(ODE_SUCCESS_TEXT, ODE_SUCCESS_CAPTION, BoxIcon::Information);
    else
        ShowBox(ODE_VERIFY_FAILED_TEXT + m_reason, ODE_VERIFY_FAILED_CAPTION, BoxIcon::Exclamation);
}

// Waits a moment after the settings went out, sends the reset, then holds the user behind a
// progress bar while the node starts up.
void Config_Dialog::RestartNode()
{
    Sleep(RESET_DELAY_MS);
    Frame().nodeManager->SendReset();
    FirmwareProgress progress(this, ODE_RESTART_TITLE, ODE_RESTART_TEXT, RESTART_STEPS);
    // Steps 1 to 9999 with 1 ms after each; the last step, which fills the bar, is set after the
    // loop without a pause.
    for (int step = 1; step < RESTART_STEPS; ++step) {
        progress.Update(step, "");
        Sleep(1);
    }
    progress.Update(RESTART_STEPS, "");
}

bool Config_Dialog::VerifyNodeSettings()
{
    const nodemanager::NodeNetworkManager& manager = *Frame().nodeManager;
    // The node is looked up by its MAC address, since the list was built anew and deviceIndex may
    // now mean another node or none.
    const int index = manager.FindDeviceByMac(settings.mac);
    const nodemanager::NodeDeviceRecord* found = index >= 0 ? manager.devices[index].get() : nullptr;
    // A null reason means the node matches. A node that was not found is passed on as null, and
    // the reason text is kept for the box OnSaveConfig shows.
    const char* reason = VerificationReason(settings, found);
    m_reason = reason ? reason : "";
    return reason == nullptr;
}

// Sends the rate alone: edits in the other controls are neither read nor sent, and they are gone
// once the dialog closes.
void Config_Dialog::OnChangeRefreshRate(wxCommandEvent&)
{
    const uint8_t code = RefreshCodeToSend(m_refresh->GetSelection(), m_filledRefreshIndex, settings.refreshCode);
    Frame().nodeManager->SendRefreshRate(code, deviceIndex);
    CloseAndRediscover(ODE_SAVING_TEXT, REFRESH_WAIT_MS);
    Frame().Refresh();
}

// The common way out of the dialog: leave the screen, clear the main dialog's list, let pending
// window events run, free the tab icons, then search again. The text and the wait are handed to
// Discover.
void Config_Dialog::CloseAndRediscover(const std::string& text, int waitMs)
{
    Sleep(CLOSE_PAUSE_MS);
    // EndModal may be called just while the dialog is modal. OnUpdateFirmware has already ended
    // that state when it gets here, so the second pass takes the Hide branch.
    if (IsModal())
        EndModal(1);
    else
        Hide();
    MainDialog& mainDialog = *Frame().mainDialog;
    mainDialog.ClearDeviceList();
    Sleep(CLOSE_PAUSE_MS);
    PumpWindowEvents();
    // Detached first, or the notebook would keep a pointer to the list freed on the next line. A
    // second call finds nothing left to free and does no harm.
    m_notebook->SetImageList(nullptr);
    m_images.reset();
    mainDialog.Discover(text, waitMs);
}

void Config_Dialog::OnSendArtNet(wxCommandEvent&)
{
    // The sender gets the address in settings, not what is being typed into the entries. It is not
    // modal, so both windows can be used, and as a child of this dialog it goes with it; the
    // destructor then clears the frame's pointer.
    auto* sender = new FaderDialog(this, *Frame().nodeManager, settings.addressText, FADER_COUNT, ID_FADER_DIALOG,
                                   FADER_DIALOG_TITLE, wxDefaultPosition, wxSize(500, 400), RESIZABLE_DIALOG);
    Frame().faderDialog = sender;
    sender->Show();
}

void Config_Dialog::OnUpdateFirmware(wxCommandEvent&)
{
    // The dialog goes away before the update starts, so that the main dialog's own windows are not
    // blocked by it.
    if (IsModal())
        EndModal(1);
    else
        Hide();
    Frame().mainDialog->UpdateFirmware(true);
    CloseAndRediscover("", 0);
}

// The event is not skipped, so the default close handling does not run and the close box ends the
// dialog as Cancel does.
void Config_Dialog::OnClose(wxCloseEvent&)
{
    CloseAndRediscover("", 0);
}

// Sends nothing to the node and drops the edits, but the device list is still cleared and searched
// again.
void Config_Dialog::OnCancel(wxCommandEvent&)
{
    CloseAndRediscover("", 0);
}

// Shared by enabling and disabling. The pause stands between the command and the search, so the
// node is not asked again at once.
void Config_Dialog::SelectPluginAndRediscover(uint8_t number, const char* text)
{
    Frame().nodeManager->SelectPlugin(number, deviceIndex);
    Sleep(PLUGIN_DELAY_MS);
    CloseAndRediscover(text, 0);
}

void Config_Dialog::OnEnablePlugin(wxCommandEvent&)
{
    // The box gives a position, the node wants a plugin number.
    SelectPluginAndRediscover(PluginNumberAt(m_plugins->GetSelection()), ODE_ENABLING_TEXT);
}

void Config_Dialog::OnDisablePlugins(wxCommandEvent&)
{
    // Disabling is the same command with PLUGIN_NONE as the number, whatever is selected in the
    // box.
    SelectPluginAndRediscover(nodemanager::PLUGIN_NONE, ODE_DISABLING_TEXT);
}

// Locks or frees the source entries, universes and threshold by the chosen mode. It runs after the
// fill and after each change of the mode, and does nothing when the merge page was not built.
void Config_Dialog::ApplyMergeMode()
{
    if (!m_mergeMode)
        return;
    const MergeControls enabled = MergeControlsOf(m_mergeMode->GetSelection());
    for (std::size_t i = 0; i < m_sourceA.size(); ++i) {
        m_sourceA[i]->Enable(enabled.addresses);
        m_sourceB[i]->Enable(enabled.addresses);
    }
    m_universeA->Enable(enabled.universes);
    m_universeB->Enable(enabled.universes);
    m_threshold->Enable(enabled.threshold);
}

void Config_Dialog::OnSaveMerge(wxCommandEvent&)
{
    const AddressFields a = EntryTexts(m_sourceA);
    const AddressFields b = EntryTexts(m_sourceB);
    const int mode = m_mergeMode->GetSelection();
    // The mode is the button's position: 0 disabled, 1 by IP address, 2 by universe. The addresses
    // are checked in mode 1, source A first; a bad one leaves the dialog open with nothing stored
    // or sent.
    if (mode == 1 && !CheckIpOctets(a)) {
        ShowBox(MERGE_SOURCE_A_INVALID_TEXT, MERGE_INPUT_ERROR_CAPTION, BoxIcon::Error);
        return;
    }
    if (mode == 1 && !CheckIpOctets(b)) {
        ShowBox(MERGE_SOURCE_B_INVALID_TEXT, MERGE_INPUT_ERROR_CAPTION, BoxIcon::Error);
        return;
    }
    m_merge.mode = mode;
    m_merge.sourceA = static_cast<int32_t>(MergeAddressValue(a));
    m_merge.sourceB = static_cast<int32_t>(MergeAddressValue(b));
    m_merge.universeA = m_universeA->GetSelection();
    m_merge.universeB = m_universeB->GetSelection();
    m_merge.threshold = m_threshold->GetSelection();
    Frame().nodeManager->SendMergeSettings(m_merge.Bytes(), deviceIndex);
    // Stays set after the dialog has closed, so that MergeCheckPending can hand out the sent bytes
    // once the node has been found again.
    m_mergeCheckPending = true;
    Sleep(MERGE_DELAY_MS);
    CloseAndRediscover(ODE_SAVING_MERGE_TEXT, 0);
}

bool Config_Dialog::MergeCheckPending(const nodemanager::MacAddress& mac,
                                      std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH>& sent) const
{
    // Answers for the node this dialog was opened on, and just after a merge save; otherwise sent
    // is left as it was.
    if (!m_mergeCheckPending || mac != settings.mac)
        return false;
    sent = m_merge.Bytes();
    return true;
}

void Config_Dialog::OnSaveDetour(wxCommandEvent&)
{
    // Back to counting from 0: listening at 1 and sending at 101 go out as 0 and 100.
    m_detour.listenStart = m_listen->GetValue() - 1;
    m_detour.sendStart = m_send->GetValue() - 1;
    Frame().nodeManager->SendDetourSettings(m_detour.Bytes(), deviceIndex);
    CloseAndRediscover(ODE_UPDATING_DETOUR_TEXT, 0);
}

// Test mode: what the fill and each protocol change left in the controls a test cannot read off
// the screen.
void Config_Dialog::WriteStateLine() const
{
    if (!TestMode())
        return;
    // A choice is written as selection/count or selection/enabled: "subnet=2/1" is position 2 and
    // usable, "universe=10/16" is position 10 of 16 entries.
    WriteTestLine("ode:state:pages=" + std::to_string(m_notebook->GetPageCount()) + ":extended=" +
                  std::to_string(m_htp->IsShown() ? 1 : 0) + ":protocol=" + std::to_string(m_protocolShown) +
                  ":subnet=" + Selection(m_subnet) + "/" + std::to_string(m_subnet->IsEnabled() ? 1 : 0) +
                  ":universe=" + Selection(m_universe) + "/" + std::to_string(m_universe->GetCount()) +
                  ":refresh=" + Selection(m_refresh) + "/" + std::to_string(m_refresh->IsEnabled() ? 1 : 0) +
                  ":plugin=" + (m_plugins ? std::to_string(m_plugins->GetSelection()) : std::string("-")) +
                  ":active=" + (m_activeLabel ? m_activeLabel->GetLabel().utf8_string() : std::string()) +
                  ":sources=" + m_sourcesLabel->GetLabel().utf8_string());
}

// Test mode: the place of each named control of the page shown, of every tab and of the dialog.
void Config_Dialog::WritePlaceLines() const
{
    if (!TestMode() || !IsShown())
        return;
    wxWindow* page = m_notebook->GetCurrentPage();
    // A std::function held by name, because the lambda has to call itself for the children of each
    // child.
    const std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* child : w->GetChildren()) {
            const std::string name = child->GetName().utf8_string();
            // rfind from position 0 tests the start of the name. A control without the prefix gets
            // no line, but its children are still visited, as named controls sit inside unnamed
            // boxes.
            if (name.rfind("ode-", 0) == 0 && child->IsShownOnScreen())
                WriteTestLine("place:" + name + ":" + PlaceText(child->GetScreenRect()));
            walk(child);
        }
    };
    if (page)
        walk(page);
    // The tabs by hit test along the strip above the page.
    const wxRect pageRect = page ? page->GetRect() : wxRect();
    // Halfway down the strip: the page's top edge is taken as the height of the tabs.
    const int y = pageRect.y / 2;
    int current = wxNOT_FOUND, start = 0;
    const int width = m_notebook->GetClientSize().x;
    // Walks the strip pixel by pixel and writes a tab when the hit changes. If tab 0 answers from
    // x 0 to 99 and tab 1 from 100, the first line has start 0 and width 100. The extra step at x
    // = width counts as no tab, which closes a tab reaching the right edge.
    for (int x = 0; x <= width; ++x) {
        const int tab = x < width ? m_notebook->HitTest(wxPoint(x, y)) : wxNOT_FOUND;
        if (tab == current)
            continue;
        if (current != wxNOT_FOUND) {
            const wxPoint at = m_notebook->ClientToScreen(wxPoint(start, 0));
            WriteTestLine("place:ode-tab" + std::to_string(current) + ":" +
                          PlaceText(wxRect(at.x, at.y, x - start, pageRect.y)));
        }
        current = tab;
        start = x;
    }
    WriteTestLine("place:ode-dialog:" + PlaceText(GetScreenRect()));
}

}  // namespace fleetscope
