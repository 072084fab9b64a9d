/*
 * Builds a fixed-layout dialog for one wing's name, address, mode and channels, and carries them
 * between the controls, the dialog's map and the wing. FillFromMap puts the map in the controls;
 * CollectSettings checks and reads them back, and save and export then store the result in the
 * map. A reply reaches TakeWingReply while events are pumped, replaces the map and sets replyMark,
 * which a waiting save watches. A completed save, a cancel and a close end in
 * ResynchroniseDeviceList, which clears the main dialog's device list and starts a discovery.
 */
#include "fleetscope/WingConfig.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/progdlg.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <chrono>
#include <thread>

#include "fleetscope/FleetscopeBoxes.h"
#include "fleetscope/FleetscopeTexts.h"
#include "fleetscope/MainDialog.h"
#include "fleetscope/MainFrame.h"
#include "fleetscope/WingCommon.h"
#include "platform/LastError.h"
#include "ui/UiThread.h"

namespace fleetscope {

namespace {

using nodemanager::BoxIcon;

constexpr long FIXED_DIALOG = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// Client coordinates of the assignment area: ten columns, four rows of buttons with their toggle
// below, one row of faders.
constexpr int COLUMN_X = 77;
constexpr int COLUMN_STEP = 55;
constexpr std::array<int, 4> BUTTON_ROW_Y{142, 185, 225, 285};
// Each value is 22 more than its button row (142 + 22 = 164), the height of an entry, so a toggle
// begins where its entry ends.
constexpr std::array<int, 4> TOGGLE_ROW_Y{164, 207, 247, 307};
constexpr int FADER_ROW_Y = 535;
constexpr int ENTRY_WIDTH = 30, ENTRY_HEIGHT = 22;
constexpr int TOGGLE_WIDTH = 35, TOGGLE_HEIGHT = 12;
constexpr int COLUMNS = 10;
constexpr int PICTURE_TOP = 100;
constexpr int PICTURE_WIDTH = 790, PICTURE_HEIGHT = 550;
constexpr int CONTROL_TOP = PICTURE_TOP + PICTURE_HEIGHT + 2;

constexpr int SAVE_SETTLE_MS = 100;
constexpr int POLL_DELAY_MS = 500;
// At 10 ms a step the wait lasts at least 70 seconds, plus the time spent handling events.
constexpr int VERIFY_STEPS = 7000;
constexpr int VERIFY_STEP_MS = 10;
constexpr int DEFAULT_MAP_POLL_DELAY_MS = 100;
constexpr int REBOOT_RESYNC_STEPS = 7600;

// Our own picture of the wing: a dark front plate with a key cap behind each button's entry and
// toggle, the fader slots above the fader entries and the product's name.
wxBitmap WingArtwork()
{
    wxBitmap bitmap(PICTURE_WIDTH, PICTURE_HEIGHT);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(0x2B, 0x2F, 0x36)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0x55, 0x5C, 0x66), 2));
    dc.SetBrush(wxBrush(wxColour(0x3A, 0x40, 0x4A)));
    dc.DrawRoundedRectangle(8, 8, PICTURE_WIDTH - 16, PICTURE_HEIGHT - 16, 12);
    dc.SetBrush(wxBrush(wxColour(0x4A, 0x52, 0x5E)));
    for (int column = 0; column < COLUMNS; ++column) {
        const int x = COLUMN_X + COLUMN_STEP * column;
        // The picture sits at (0, PICTURE_TOP) in the dialog, so y loses PICTURE_TOP and x stays
        // as it is. The first row's cap starts at 142 - 100 - 4 = 38 and, 42 high, ends at 80, a
        // little below its toggle, which ends at 76.
        for (int y : BUTTON_ROW_Y)
            dc.DrawRoundedRectangle(x - 5, y - PICTURE_TOP - 4, TOGGLE_WIDTH + 10, 42, 5);
        dc.SetBrush(wxBrush(wxColour(0x15, 0x17, 0x1B)));
        // The slot is 535 - 100 - 262 = 173 high and ends at 423, 12 above the fader entry's top
        // edge at 435 in the picture.
        dc.DrawRectangle(x + ENTRY_WIDTH / 2 - 3, 250, 6, FADER_ROW_Y - PICTURE_TOP - 262);
        dc.SetBrush(wxBrush(wxColour(0x4A, 0x52, 0x5E)));
    }
    dc.SetTextForeground(wxColour(0xC8, 0xCC, 0xD2));
    dc.SetFont(wxFont(wxFontInfo(14).Bold()));
    dc.DrawText(DARUDEZA_ZUDI_NAME, 24, 14);
    // The bitmap must leave the device context before it is used elsewhere, since it can be
    // selected into only one context at a time.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxFont OptionsFont()
{
    return wxFont(wxFontInfo(9).FaceName("Verdana"));
}

}  // namespace

wxString WingText(const std::string& recordText)
{
    // The explicit size makes the conversion cover the whole record text instead of stopping at a
    // zero byte.
    return wxString(recordText.c_str(), wxCSConv(wxFONTENCODING_CP1252), recordText.size());
}

std::string RecordText(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.mb_str(wxCSConv(wxFONTENCODING_CP1252));
    return std::string(bytes.data(), bytes.length());
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string PlaceText(const wxRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

void PumpWindowEvents()
{
    ui::PumpEvents(0);
}

bool IsDeviceOfType(const nodemanager::NodeNetworkManager& manager, const nodemanager::MacAddress& mac,
                    std::initializer_list<uint8_t> types)
{
    // A zero MAC names no device, so it is refused before the list is searched.
    if (mac == nodemanager::MacAddress{})
        return false;
    const int index = manager.FindDeviceByMac(mac);
    if (index < 0)
        return false;
    const uint8_t type = manager.devices[static_cast<std::size_t>(index)]->typeCode;
    for (uint8_t t : types)
        if (t == type)
            return true;
    return false;
}

std::string FileErrorText(const char* format, const std::string& path)
{
    return wxString::Format(format, wxString::FromUTF8(path)).utf8_string() + " (" + platform::LastErrorText() + ")";
}

void ResynchroniseDeviceList(wxDialog& dialog, MainDialog& mainDialog, int steps, const char* text)
{
    // EndModal is valid only while the modal loop runs, hence the test. It asks that loop to stop,
    // but ShowModal returns to its caller only after the running handler is done, so the clearing,
    // the steps and the discovery below come first.
    if (dialog.IsModal())
        dialog.EndModal(1);
    else
        dialog.Hide();
    mainDialog.ClearDeviceList();
    if (steps > 0) {
        WriteTestLine("progress:" + std::string(UPDATING_DEVICE_LIST_CAPTION) + ":" + std::to_string(steps));
        wxProgressDialog progress(UPDATING_DEVICE_LIST_CAPTION, WingText(text), steps, nullptr,
                                  wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        for (int i = 0; i < steps; ++i) {
            Sleep(1);
            progress.Update(i);
            PumpWindowEvents();
        }
        // The loop's last value is steps - 1; reaching the maximum here is what lets
        // wxPD_AUTO_HIDE close the window.
        progress.Update(steps);
    }
    mainDialog.Discover("", 0);
}

// The controls are built first because ApplyMode uses them. Setting a check box from code sends no
// event, so the starting mode is applied by the direct call and the tick is set separately.
Wing_Config::Wing_Config(wxWindow* parent)
    : wxDialog(parent, ID_CONFIG_DIALOG, wxString::FromUTF8(DARUDEZA_ZUDI_TITLE), wxDefaultPosition, wxSize(790, 800),
               FIXED_DIALOG, "wingConfig")
{
    BuildOptions();
    BuildAssignments();
    BuildControl();
    Bind(wxEVT_CLOSE_WINDOW, &Wing_Config::OnClose, this);
    TellEntryTexts(*this, "wing:");
    ApplyMode(WING_MODE_ZENODAR);
    zenodarMode->SetValue(true);
    // Arms ApplyDefaultMapRule, which acts only in state 1 and moves on to 2.
    defaultMapState = 1;
    CentreOnScreen();
}

// The dialog's parent must be the MainFrame or lie inside it: static_cast does no check at run
// time.
MainFrame& Wing_Config::Frame() const
{
    return *static_cast<MainFrame*>(wxGetTopLevelParent(GetParent()));
}

void Wing_Config::BuildOptions()
{
    auto* box = new wxStaticBox(this, wxID_ANY, "Wing Options", wxPoint(5, 2), wxSize(775, 82));
    box->SetFont(OptionsFont());
    auto label = [this](const char* text, int x, int y) {
        auto* l = new wxStaticText(this, wxID_ANY, text, wxPoint(x, y + 4));
        l->SetFont(OptionsFont());
        return l;
    };
    label("Name:", 15, 24);
    nameEntry = new wxTextCtrl(this, wxID_ANY, "", wxPoint(65, 24), wxSize(150, -1), 0, wxDefaultValidator, "name");
    label("IP:", 240, 24);
    for (std::size_t i = 0; i < addressEntries.size(); ++i)
        addressEntries[i] = new wxTextCtrl(this, wxID_ANY, "", wxPoint(265 + 55 * static_cast<int>(i), 24),
                                           wxSize(50, -1), 0, wxDefaultValidator, "ip" + std::to_string(i + 1));
    zenodarMode = new wxCheckBox(this, wxID_ANY, "Zenodar Mode", wxPoint(15, 60), wxDefaultSize, 0, wxDefaultValidator,
                                 "zenodarMode");
    artnetMode = new wxCheckBox(this, wxID_ANY, "ArtNet Mode", wxPoint(160, 60), wxDefaultSize, 0, wxDefaultValidator,
                                "artnetMode");
    zenodarMode->SetFont(OptionsFont());
    artnetMode->SetFont(OptionsFont());
    wxArrayString nibbles;
    for (int i = 0; i < 16; ++i)
        nibbles.Add(wxString::Format("%02X", i));
    subnetLabel = label("Subnet:", 320, 56);
    subnetChoice =
        new wxChoice(this, wxID_ANY, wxPoint(385, 56), wxSize(70, -1), nibbles, 0, wxDefaultValidator, "subnet");
    universeLabel = label("Universe:", 480, 56);
    universeChoice =
        new wxChoice(this, wxID_ANY, wxPoint(555, 56), wxSize(70, -1), nibbles, 0, wxDefaultValidator, "universe");
    zenodarMode->Bind(wxEVT_CHECKBOX, &Wing_Config::OnZenodarMode, this);
    artnetMode->Bind(wxEVT_CHECKBOX, &Wing_Config::OnArtNetMode, this);
}

void Wing_Config::BuildAssignments()
{
    // The box's title shows above the picture, which covers the rest of it.
    new wxStaticBox(this, wxID_ANY, "Assignments", wxPoint(0, PICTURE_TOP - 16),
                    wxSize(PICTURE_WIDTH, PICTURE_HEIGHT + 16));
    // Made before the entries and toggles that lie over it, and disabled so that it takes no input
    // of its own.
    picture = new wxStaticBitmap(this, wxID_ANY, WingArtwork(), wxPoint(0, PICTURE_TOP),
                                 wxSize(PICTURE_WIDTH, PICTURE_HEIGHT), 0, "wingPicture");
    picture->Disable();
    for (std::size_t i = 0; i < WING_CHANNEL_ENTRIES; ++i) {
        const bool fader = i >= WING_BUTTONS;
        const int column = static_cast<int>(fader ? i - WING_BUTTONS : i % COLUMNS);
        // Buttons run row by row. For example i = 23 gives column 3 and row 2, so the entry named
        // "button24" stands at x = 77 + 3 * 55 = 242, y = 225. Faders count from zero again after
        // the buttons.
        const int y = fader ? FADER_ROW_Y : BUTTON_ROW_Y[i / COLUMNS];
        const std::string name =
            fader ? "fader" + std::to_string(i - WING_BUTTONS + 1) : "button" + std::to_string(i + 1);
        channelEntries[i] = new wxTextCtrl(this, wxID_ANY, "", wxPoint(COLUMN_X + COLUMN_STEP * column, y),
                                           wxSize(ENTRY_WIDTH, ENTRY_HEIGHT), 0, wxDefaultValidator, name);
    }
    for (std::size_t i = 0; i < WING_BUTTONS; ++i) {
        const int column = static_cast<int>(i % COLUMNS);
        toggleButtons[i] = new wxToggleButton(
            this, wxID_ANY, "Flash", wxPoint(COLUMN_X + COLUMN_STEP * column, TOGGLE_ROW_Y[i / COLUMNS]),
            wxSize(TOGGLE_WIDTH, TOGGLE_HEIGHT), 0, wxDefaultValidator, "toggle" + std::to_string(i + 1));
        toggleButtons[i]->SetFont(wxFont(wxFontInfo(6)));
        toggleButtons[i]->Bind(wxEVT_TOGGLEBUTTON, &Wing_Config::OnToggleButton, this);
    }
}

void Wing_Config::BuildControl()
{
    new wxStaticBox(this, wxID_ANY, "Control", wxPoint(5, CONTROL_TOP), wxSize(775, 60));
    const int y = CONTROL_TOP + 22;
    auto button = [this, y](const char* text, int x, const char* name) {
        return new wxButton(this, wxID_ANY, text, wxPoint(x, y), wxSize(140, 30), 0, wxDefaultValidator, name);
    };
    button("Auto Fill", 15, "autoFill")->Bind(wxEVT_BUTTON, &Wing_Config::OnAutoFill, this);
    button("Import from Disk ... ", 167, "import")->Bind(wxEVT_BUTTON, &Wing_Config::OnImport, this);
    exportButton = button("Export to disk... ", 319, "export");
    exportButton->Bind(wxEVT_BUTTON, &Wing_Config::OnExport, this);
    saveButton = button("Save to Wing ", 471, "saveToWing");
    saveButton->Bind(wxEVT_BUTTON, &Wing_Config::OnSaveToWing, this);
    cancelButton = button("Cancel", 623, "cancel");
    cancelButton->Bind(wxEVT_BUTTON, &Wing_Config::OnCancel, this);
}

// Both tests are needed: the MAC must be that of the node shown here, and the device list must
// currently hold it with type code 7. While the list is cleared for a discovery this is therefore
// false, and replies are not taken.
bool Wing_Config::IsSetUpFor(const nodemanager::MacAddress& mac) const
{
    const MainFrame& frame = Frame();
    return mac == node.mac && frame.nodeManager && IsDeviceOfType(*frame.nodeManager, mac, {7});
}

// Changes only what is shown and enabled; mode and the two check boxes are left to the callers.
// Hidden channel entries and toggles keep their contents, which CollectSettings still reads.
void Wing_Config::ApplyMode(uint8_t shownMode)
{
    const bool artnet = shownMode == WING_MODE_ARTNET;
    for (wxWindow* w : std::initializer_list<wxWindow*>{subnetLabel, universeLabel, subnetChoice, universeChoice})
        w->Enable(artnet);
    // Leaving ArtNet resets both choices, so a switch to the other mode and back starts again at
    // subnet 0 and universe 0.
    if (!artnet) {
        subnetChoice->SetSelection(0);
        universeChoice->SetSelection(0);
    }
    for (wxTextCtrl* entry : channelEntries)
        entry->Show(artnet);
    for (wxToggleButton* toggle : toggleButtons)
        toggle->Show(artnet);
    exportButton->Enable(artnet);
}

void Wing_Config::FillFromMap(uint8_t shownMode)
{
    nameEntry->SetValue(WingText(node.name));
    const AddressFields fields = EntriesFromAddressText(node.addressText);
    for (std::size_t i = 0; i < fields.size(); ++i)
        addressEntries[i]->SetValue(wxString::FromUTF8(fields[i]));
    for (std::size_t i = 0; i < WING_BUTTONS; ++i)
        channelEntries[i]->SetValue(wxString::Format("%d", DisplayedChannel(map.buttons[i].Value())));
    for (std::size_t i = 0; i < WING_FADERS; ++i)
        channelEntries[WING_BUTTONS + i]->SetValue(wxString::Format("%d", DisplayedChannel(map.faders[i].Value())));
    // The toggles follow the map in both modes: hidden in ZENODAR mode, they still give the
    // buttons' bit 15 when the map is collected, so a save there keeps what the wing reported.
    for (std::size_t i = 0; i < WING_BUTTONS; ++i) {
        const bool toggle = IsToggle(map.buttons[i].Value());
        toggleButtons[i]->SetValue(toggle);
        toggleButtons[i]->SetLabel(toggle ? "Toggle" : "Flash");
    }
    // A reported byte other than the ArtNet one is treated as WING_MODE_ZENODAR, so mode holds one
    // of two values after a fill.
    mode = shownMode == WING_MODE_ARTNET ? WING_MODE_ARTNET : WING_MODE_ZENODAR;
    const bool artnet = mode == WING_MODE_ARTNET;
    if (artnet) {
        // One byte holds both choices: 0x25 selects subnet 2 from the high half and universe 5
        // from the low half. CollectSettings puts them together again as 5 + 16 * 2 = 37.
        subnetChoice->SetSelection(map.universe >> 4);
        universeChoice->SetSelection(map.universe & 0x0F);
    }
    ApplyMode(mode);
    artnetMode->SetValue(artnet);
    zenodarMode->SetValue(!artnet);
    WriteFillLine();
}

// Test mode: "wing:fill:<mode>:<the 50 entries' texts>:<F or T per toggle>".
void Wing_Config::WriteFillLine() const
{
    if (!TestMode())
        return;
    std::string line = "wing:fill:" + std::to_string(mode) + ":";
    for (std::size_t i = 0; i < WING_CHANNEL_ENTRIES; ++i)
        line += (i ? " " : "") + channelEntries[i]->GetValue().utf8_string();
    line += ":";
    for (const wxToggleButton* toggle : toggleButtons)
        line += toggle->GetLabel() == "Toggle" ? 'T' : 'F';
    WriteTestLine(line);
}

// Called for replies handled while events run, also in the middle of WaitForReply. It replaces the
// map but leaves the controls alone, so what the user has typed stays until the next FillFromMap.
void Wing_Config::TakeWingReply(const nodemanager::MacAddress& mac, uint8_t reportedMode,
                                const std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH>& settings)
{
    if (!IsSetUpFor(mac))
        return;
    node.reportedMode = reportedMode;
    map = WingPlaybackFromBytes(settings);
    replyMark = true;
    ApplyDefaultMapRule();
}

// When the wing reports a map without button assignments, sends it the default map once, with the
// node's known name and address rather than the texts in the entries, and polls it so that its
// next reply brings the map it then holds.
void Wing_Config::ApplyDefaultMapRule()
{
    if (!HasNoButtonMap(map) || defaultMapState != 1)
        return;
    // Moved on before the send, so that a later reply that still has no button map does not start
    // another one.
    defaultMapState = 2;
    map = DefaultWingMap();
    mode = WING_MODE_ZENODAR;
    SendToWing(map, mode, node.name, node.addressText);
    Sleep(DEFAULT_MAP_POLL_DELAY_MS);
    Frame().nodeManager->SendNodePoll(node.mac);
}

void Wing_Config::SendToWing(const WingPlaybackData& data, uint8_t modeByte, const std::string& name,
                             const std::string& addressText)
{
    // By the MAC at each send: a rediscovery re-sorts the list, so a kept index may name another node.
    nodemanager::NodeNetworkManager& manager = *Frame().nodeManager;
    const int index = manager.FindDeviceByMac(node.mac);
    // Nothing is sent when the device is no longer listed, and the caller is not told; a save
    // finds out through its verification wait.
    if (index < 0)
        return;
    manager.SendWingSettings(index, modeByte, BytesOfWingPlayback(data), name, addressText);
}

// Only ticking the box changes the mode. The other box is cleared from code, which sends no event,
// so the two handlers do not call each other.
void Wing_Config::OnZenodarMode(wxCommandEvent&)
{
    if (zenodarMode->GetValue()) {
        ApplyMode(WING_MODE_ZENODAR);
        artnetMode->SetValue(false);
        mode = WING_MODE_ZENODAR;
    }
    WriteModeLine();
}

void Wing_Config::OnArtNetMode(wxCommandEvent&)
{
    if (artnetMode->GetValue()) {
        ApplyMode(WING_MODE_ARTNET);
        zenodarMode->SetValue(false);
        mode = WING_MODE_ARTNET;
    }
    WriteModeLine();
}

// Test mode, once a mode box's click is handled: "wing:mode:<mode>:<1 when the entries show>".
void Wing_Config::WriteModeLine() const
{
    WriteTestLine("wing:mode:" + std::to_string(mode) + ":" + (channelEntries[0]->IsShown() ? "1" : "0"));
}

void Wing_Config::OnToggleButton(wxCommandEvent& event)
{
    auto* toggle = dynamic_cast<wxToggleButton*>(event.GetEventObject());
    if (!toggle)
        return;
    toggle->SetLabel(toggle->GetValue() ? "Toggle" : "Flash");
    WriteTestLine("wing:toggle:" + toggle->GetName().utf8_string() + ":" + toggle->GetLabel().utf8_string());
}

// Faders get the channels from 1 and the buttons those that follow: with ten faders, button 1 gets
// 11. No channel occurs twice, and every button becomes Flash. Only the controls change; the map
// follows at a save or export.
void Wing_Config::AutoFill()
{
    for (std::size_t i = 0; i < WING_FADERS; ++i)
        channelEntries[WING_BUTTONS + i]->SetValue(wxString::Format("%d", static_cast<int>(i + 1)));
    for (std::size_t i = 0; i < WING_BUTTONS; ++i) {
        channelEntries[i]->SetValue(wxString::Format("%d", static_cast<int>(i + 1 + WING_FADERS)));
        toggleButtons[i]->SetValue(false);
        toggleButtons[i]->SetLabel("Flash");
    }
}

// Writes out only when everything has passed. The address is checked first and its error box is
// shown here, while a channel failure is only returned and left to the caller to report.
WingCollection Wing_Config::CollectSettings(CollectedWingSettings& out)
{
    AddressFields fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = addressEntries[i]->GetValue().ToStdString();
    if (!CheckWingAddress(fields)) {
        ShowBox(WING_ADDRESS_INVALID_TEXT, ERROR_CAPTION, BoxIcon::Error);
        return WingCollection::AddressFailure;
    }
    // Starts from the present map so that values without a control of their own are carried over.
    WingPlaybackData data = map;
    for (std::size_t i = 0; i < WING_CHANNEL_ENTRIES; ++i) {
        // Entries hidden outside ArtNet mode are read and checked as well, so their contents must
        // be valid in either mode.
        const std::optional<unsigned> channel = ReadChannelEntry(channelEntries[i]->GetValue().ToStdString());
        if (!channel)
            return WingCollection::ChannelFailure;
        if (i < WING_BUTTONS)
            data.buttons[i].Set(ButtonEntry(*channel, toggleButtons[i]->GetValue()));
        else
            data.faders[i - WING_BUTTONS].Set(FaderEntry(*channel));
    }
    // Outside ArtNet mode the choices have been reset to 0, so reading them would wipe the
    // universe the map holds.
    if (mode == WING_MODE_ARTNET)
        data.universe = static_cast<uint8_t>(universeChoice->GetSelection() + 16 * subnetChoice->GetSelection());
    out.map = data;
    out.name = RecordText(nameEntry->GetValue());
    out.addressText = AddressTextFromEntries(fields);
    // Compared as text with the node's last known address, so this must run before the save stores
    // the new one in node.
    out.addressChanged = out.addressText != node.addressText;
    return WingCollection::Collected;
}

// Collects, checks, stores and sends, then goes one of two ways: a changed address asks for a
// reboot and rediscovers without verifying, while an unchanged one waits for a reply and compares
// its map with the one sent. A failed check returns with the dialog open and the map untouched.
void Wing_Config::OnSaveToWing(wxCommandEvent&)
{
    CollectedWingSettings collected;
    const WingCollection collection = CollectSettings(collected);
    WriteTestLine("wing:save:" + std::to_string(static_cast<int>(collection)));
    if (collection == WingCollection::ChannelFailure)
        ShowBox(WING_CHANNELS_INVALID_TEXT, ERROR_CAPTION, BoxIcon::Error);
    if (collection != WingCollection::Collected)
        return;
    // Duplicates matter only in ArtNet mode; in the other mode the same channels are sent without
    // this check.
    if (mode == WING_MODE_ARTNET) {
        const std::string duplicates = FindDuplicateChannels(collected.map);
        if (!duplicates.empty()) {
            ShowBox(WING_DUPLICATES_TEXT + duplicates, ERROR_CAPTION, BoxIcon::Error);
            return;
        }
    }
    map = collected.map;
    node.name = collected.name;
    node.addressText = collected.addressText;
    addressChanged = collected.addressChanged;
    SendToWing(map, mode, node.name, node.addressText);
    // A copy is needed because a reply overwrites map during the wait, and the comparison needs
    // both.
    const WingPlaybackData sent = map;
    // Cleared before any events are pumped, so that a reply from before this save cannot end the
    // wait.
    replyMark = false;
    if (addressChanged) {
        ShowBox(WING_REBOOT_TEXT, REBOOT_CAPTION, BoxIcon::Exclamation);
        CloseAndRediscover(REBOOT_RESYNC_STEPS);
        return;
    }
    // The bytes are compared only after a reply; without one, map still equals sent and the
    // comparison would wrongly succeed.
    const bool verified = WaitForReply() && SameBytes(map, sent);
    if (verified) {
        ShowBox(CONFIG_SET_TEXT, CONFIG_SET_CAPTION, BoxIcon::Information);
    } else {
        ShowBox(SET_CONFIGURATION_FAILED_TEXT, WING_WARNING_CAPTION, BoxIcon::Exclamation);
        // Puts back the values the user entered in case a differing reply has replaced them.
        map = sent;
    }
    FillFromMap(node.reportedMode);
    CloseAndRediscover(0);
}

bool Wing_Config::WaitForReply()
{
    // The poll goes the designed 100 + 500 ms after the send, counted from the send: bringing up
    // the progress window (which greys every window of the program, a quarter of a second for
    // this dialog's hundred controls on a slow display) is part of the wait, not added to it.
    const auto sent = std::chrono::steady_clock::now();
    Sleep(SAVE_SETTLE_MS);
    PumpWindowEvents();
    wxProgressDialog progress(VERIFYING_CAPTION, VERIFYING_TEXT, 100, this, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    progress.Update(1);
    PumpWindowEvents();
    // If the steps so far took 350 ms, for instance, this sleeps another 250 ms; if they took more
    // than 600 ms, it returns at once.
    std::this_thread::sleep_until(sent + std::chrono::milliseconds(SAVE_SETTLE_MS + POLL_DELAY_MS));
    Frame().nodeManager->SendNodePoll(node.mac);
    // The mark can change only inside PumpWindowEvents, since the sleep blocks this thread. A
    // reply that came in during the pumps before the poll counts too, and the loop is then
    // skipped.
    for (int i = 0; i < VERIFY_STEPS && !replyMark; ++i) {
        Sleep(VERIFY_STEP_MS);
        // Goes no higher than 69 of 100, so the window cannot hide itself before the wait is over.
        progress.Update(i / 100);
        PumpWindowEvents();
    }
    progress.Update(100);
    return replyMark;
}

void Wing_Config::CloseAndRediscover(int steps)
{
    ResynchroniseDeviceList(*this, *Frame().mainDialog, steps, WING_RESYNC_TEXT);
}

void Wing_Config::ExportPlaybackData(const std::string& path)
{
    CollectedWingSettings collected;
    if (CollectSettings(collected) != WingCollection::Collected)
        return;
    // The export keeps the collected values in the dialog's map even when writing the file fails,
    // but sends nothing to the wing.
    map = collected.map;
    if (!WriteWingPlaybackFile(path, map)) {
        ShowBox(FileErrorText("can't write file '%s'", path), FILE_ERROR_CAPTION, BoxIcon::Error);
        return;
    }
    ShowBox(DATA_SAVED_TEXT, DATA_SAVED_CAPTION, BoxIcon::Information);
}

void Wing_Config::ImportPlaybackData(const std::string& path)
{
    // Read into a copy, so a file that fails to load leaves the dialog's map as it was.
    WingPlaybackData loaded = map;
    if (ReadWingPlaybackFile(path, loaded) != RecordFileRead::Loaded) {
        ShowBox(CORRUPT_FILE_TEXT, CORRUPT_FILE_CAPTION, BoxIcon::Exclamation);
        return;
    }
    map = loaded;
    // Switches the dialog to ArtNet mode so that the loaded channels are visible. The name and
    // address entries also go back to the node's values. The wing gets the data only at the next
    // save.
    FillFromMap(WING_MODE_ARTNET);
    ShowBox(DATA_LOADED_TEXT, DATA_LOADED_CAPTION, BoxIcon::Information);
}

void Wing_Config::OnAutoFill(wxCommandEvent&)
{
    AutoFill();
}

void Wing_Config::OnImport(wxCommandEvent&)
{
    wxFileDialog chooser(this, "Load Playback Data from .... ", "", WING_PLAYBACK_FILE_NAME, PLAYBACK_FILE_FILTER,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() == wxID_OK)
        ImportPlaybackData(chooser.GetPath().utf8_string());
}

void Wing_Config::OnExport(wxCommandEvent&)
{
    wxFileDialog chooser(this, "Save Log File as ... ", "", WING_PLAYBACK_FILE_NAME, PLAYBACK_FILE_FILTER,
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() == wxID_OK)
        ExportPlaybackData(chooser.GetPath().utf8_string());
}

void Wing_Config::OnCancel(wxCommandEvent&)
{
    CloseAndRediscover(0);
}

// The event is not skipped, so wxDialog's own close handling does not run; the modal loop is ended
// by the resynchronisation instead.
void Wing_Config::OnClose(wxCloseEvent&)
{
    CloseAndRediscover(0);
}

void Wing_Config::PlaceOnScreen()
{
    CentreOnScreen();
    // Taller than a 1280x800 screen with its caption: from the work area's top, so that the
    // Control buttons stay on screen.
    const int display = wxDisplay::GetFromWindow(this);
    // The first display serves when the window is on none that wxDisplay knows.
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0 : static_cast<unsigned>(display)).GetClientArea();
    const wxRect rect = GetRect();
    // For example, a dialog 800 high at y = 20 ends at 819; in a work area ending at 799 it moves
    // up to the area's top. Its x stays centred.
    if (rect.y < area.y || rect.GetBottom() > area.GetBottom())
        Move(rect.x, area.y);
}

void Wing_Config::WritePlaceLines() const
{
    if (!TestMode())
        return;
    for (const wxWindow* w : GetChildren())
        if (w->IsShown() && !w->GetName().empty())
            WriteTestLine("place:wing:" + w->GetName().utf8_string() + ":" + PlaceText(w->GetScreenRect()) + ":" +
                          PlaceText(wxRect(w->GetPosition(), w->GetSize())));
    WriteTestLine("place:wing:dialog:" + PlaceText(GetScreenRect()));
}

void Wing_Config::ShowConfiguration()
{
    PlaceOnScreen();
    // Queued before ShowModal, which does not return until the dialog ends. The call runs inside
    // the modal loop, when the controls are on screen and their positions can be read.
    CallAfter([this] { WritePlaceLines(); });
    ShowModal();
}

}  // namespace fleetscope
