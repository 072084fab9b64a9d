/*
 * Shows a modal dialog that edits a wing's name and IP address, sends them to the wing and checks
 * that they were taken. TakeWingReply stores what the wing last reported, and the wait loops watch
 * the flags it sets while they pump window events. A save therefore runs in a fixed order: check
 * the entries, hold the wing's own block, send, then either announce a reboot or poll again and
 * compare. The settings must name the wing by its MAC before the dialog is shown, since the
 * lookup, the polls and the send all go by it.
 */
#include "fleetscope/SWingConfig.h"

#include <wx/button.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "fleetscope/FleetscopeBoxes.h"
#include "fleetscope/FleetscopeTexts.h"
#include "fleetscope/MainDialog.h"
#include "fleetscope/MainFrame.h"
#include "fleetscope/WingCommon.h"
#include "fleetscope/records/AddressFields.h"

namespace fleetscope {

namespace {

using nodemanager::BoxIcon;

constexpr long RESIZABLE_DIALOG = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;
constexpr int BORDER = 5;
constexpr int NAME_WIDTH = 125;
constexpr int ADDRESS_WIDTH = 35;
constexpr int SAVE_SETTLE_MS = 100;
// Each step sleeps 1 ms and then pumps events, so 2000 steps last at least about 2 seconds, and
// longer when handling the events takes time.
constexpr int WAIT_STEPS = 2000;
constexpr int REBOOT_RESYNC_STEPS = 5000;

}  // namespace

SWing_Config::SWing_Config(wxWindow* parent)
    : wxDialog(parent, ID_CONFIG_DIALOG, wxString::FromUTF8(WING_DIALOG_TITLE), wxDefaultPosition, wxDefaultSize,
               RESIZABLE_DIALOG, "swingConfig")
{
    dialogSizer = new wxBoxSizer(wxVERTICAL);
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "");
    wxWindow* box = group->GetStaticBox();

    titleLabel = new wxStaticText(box, wxID_ANY, SHORTCUT_WING_TITLE, wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL, "title");
    titleLabel->SetForegroundColour(wxColour(0, 0, 255));
    titleLabel->SetFont(wxFont(wxFontInfo(10).FaceName("Verdana").Bold()));
    group->Add(titleLabel, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, BORDER);

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(box, wxID_ANY, "Wing Name"), 0, wxALL | wxALIGN_CENTER_VERTICAL, BORDER);
    nameEntry = new wxTextCtrl(box, ID_WING_NAME, "", wxDefaultPosition, wxSize(NAME_WIDTH, -1), 0, wxDefaultValidator,
                               "wingName");
    nameRow->Add(nameEntry, 0, wxALL | wxALIGN_CENTER_VERTICAL, BORDER);
    group->Add(nameRow, 0, wxALL | wxALIGN_RIGHT, BORDER);

    auto* addressRow = new wxBoxSizer(wxHORIZONTAL);
    addressRow->Add(new wxStaticText(box, wxID_ANY, "IP Address"), 0, wxALL | wxALIGN_CENTER_VERTICAL, BORDER);
    // All four entries share one window id, so only their names, ip1 to ip4, tell them apart in
    // the place lines.
    for (std::size_t i = 0; i < addressEntries.size(); ++i) {
        addressEntries[i] = new wxTextCtrl(box, ID_WING_ADDRESS, "", wxDefaultPosition, wxSize(ADDRESS_WIDTH, -1), 0,
                                           wxDefaultValidator, "ip" + std::to_string(i + 1));
        addressRow->Add(addressEntries[i], 0, wxALL | wxALIGN_CENTER_VERTICAL, BORDER);
    }
    group->Add(addressRow, 0, wxALL | wxALIGN_RIGHT, BORDER);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    saveButton = new wxButton(box, ID_SAVE_WING_CONFIG, "Save Config to Wing", wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "saveConfig");
    cancelButton = new wxButton(box, ID_CANCEL_WING_CONFIG, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "cancel");
    buttons->Add(saveButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, BORDER);
    buttons->Add(cancelButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, BORDER);
    group->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, BORDER);

    dialogSizer->Add(group, 1, wxALL | wxEXPAND, BORDER);
    SetSizerAndFit(dialogSizer);
    saveButton->Bind(wxEVT_BUTTON, &SWing_Config::OnSaveConfig, this);
    cancelButton->Bind(wxEVT_BUTTON, &SWing_Config::OnCancel, this);
    // Cancel, the close box and a finished save all end in Resynchronise.
    Bind(wxEVT_CLOSE_WINDOW, &SWing_Config::OnClose, this);
    TellEntryTexts(*this, "swing:");
    CentreOnScreen();
}

// The cast is unchecked: the parent given to the constructor must have a MainFrame as its nearest
// top-level window.
MainFrame& SWing_Config::Frame() const
{
    return *static_cast<MainFrame*>(wxGetTopLevelParent(GetParent()));
}

// True only when the MAC is the one being edited and the node manager has it as a device of type 8
// or 9. A frame that has no node manager yet gives false.
bool SWing_Config::IsSetUpFor(const nodemanager::MacAddress& mac) const
{
    const MainFrame& frame = Frame();
    return mac == settings.mac && frame.nodeManager && IsDeviceOfType(*frame.nodeManager, mac, {8, 9});
}

// Overwrites the block and mode that the next save sends back, and ends whichever wait is running.
// The name and mode are also kept apart as the reply's own, for OnSaveConfig to compare with what
// it sent.
void SWing_Config::TakeWingReply(uint8_t reportedMode,
                                 const std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH>& block,
                                 const std::string& name)
{
    wingOptionByte = reportedMode;
    wingBlock = block;
    m_blockHeld = true;
    m_replyName = name;
    m_replyMode = reportedMode;
    replyReceived = true;
}

// A longer or shorter title changes the space needed, so the dialog is laid out and sized again.
void SWing_Config::SetTitleLabel(const std::string& text)
{
    titleLabel->SetLabel(wxString::FromUTF8(text));
    Layout();
    Fit();
}

void SWing_Config::FillFromSettings()
{
    nameEntry->SetValue(WingText(settings.name));
    const AddressFields fields = EntriesFromAddressText(settings.addressText);
    for (std::size_t i = 0; i < fields.size(); ++i)
        addressEntries[i]->SetValue(wxString::FromUTF8(fields[i]));
}

bool SWing_Config::Validate()
{
    AddressFields fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = addressEntries[i]->GetValue().ToStdString();
    return CheckWingAddress(fields);
}

void SWing_Config::ShowConfiguration()
{
    // The wing's own block and mode travel back with the new name; without a reply held yet the
    // wing is asked for one now, and the save waits for it.
    m_blockHeld = false;
    const FleetscopeHost::HeldWingReply* held = Frame().Host().HeldReply(settings.mac);
    if (held) {
        wingOptionByte = held->mode;
        wingBlock = held->block;
        m_blockHeld = true;
    } else {
        Frame().nodeManager->SendNodePoll(settings.mac);
    }
    CentreOnScreen();
    // ShowModal blocks until the dialog ends, so the place lines are queued first and written from
    // its event loop, once the window has its position on the screen.
    CallAfter([this] { WritePlaceLines(); });
    ShowModal();
}

// Returns at once when a block is already held; otherwise gives the poll sent by ShowConfiguration
// up to WAIT_STEPS to be answered. False means the time ran out.
bool SWing_Config::WaitForBlock()
{
    for (int i = 0; i < WAIT_STEPS && !m_blockHeld; ++i) {
        Sleep(1);
        PumpWindowEvents();
    }
    return m_blockHeld;
}

bool SWing_Config::WaitForReply()
{
    Sleep(SAVE_SETTLE_MS);
    // Pending events are handled before the flag is cleared, so a reply delivered by them does not
    // pass for the answer to the poll below.
    PumpWindowEvents();
    replyReceived = false;
    Frame().nodeManager->SendNodePoll(settings.mac);
    wxProgressDialog progress(VERIFYING_CAPTION, VERIFYING_TEXT, 100, this, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    progress.Update(50);
    for (int i = 0; i < WAIT_STEPS && !replyReceived; ++i) {
        Sleep(1);
        PumpWindowEvents();
    }
    // Reaching the maximum of 100 hides the progress window by itself because of wxPD_AUTO_HIDE,
    // whether a reply came or not.
    progress.Update(100);
    return replyReceived;
}

void SWing_Config::OnSaveConfig(wxCommandEvent&)
{
    WriteTestLine("swing:save:" + RecordText(nameEntry->GetValue()) + ":" +
                  addressEntries[0]->GetValue().utf8_string() + "." + addressEntries[1]->GetValue().utf8_string() +
                  "." + addressEntries[2]->GetValue().utf8_string() + "." +
                  addressEntries[3]->GetValue().utf8_string());
    if (!Validate()) {
        ShowBox(SWING_INVALID_ADDRESS_TEXT, ERROR_CAPTION, BoxIcon::Error);
        return;
    }
    AddressFields fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = addressEntries[i]->GetValue().ToStdString();
    const std::string addressText = AddressTextFromEntries(fields);
    // Compared before settings.addressText is overwritten below; afterwards the two would always
    // be equal and the reboot branch would never run.
    const bool changed = addressText != settings.addressText;
    if (!WaitForBlock()) {
        // Without the wing's own block nothing defined could be sent in its place.
        ShowBox(SET_CONFIGURATION_FAILED_TEXT, WING_WARNING_CAPTION, BoxIcon::Exclamation);
        return;
    }
    // The settings change only from here on, so a refused address or a missing block leaves them
    // as they were and the dialog open for another try.
    settings.name = RecordText(nameEntry->GetValue());
    settings.addressText = addressText;
    nodemanager::NodeNetworkManager& manager = *Frame().nodeManager;
    // A copy is needed because TakeWingReply overwrites wingOptionByte during the wait: comparing
    // the reply's mode with that member would always match.
    const uint8_t sentMode = wingOptionByte;
    const int index = manager.FindDeviceByMac(settings.mac);
    if (index >= 0)
        manager.SendWingSettings(index, sentMode, wingBlock, settings.name, settings.addressText);
    replyReceived = false;
    // A new address is not verified by polling: the user is told of the reboot and the device list
    // is resynchronised with 5000 steps instead of 0.
    if (changed) {
        ShowBox(SWING_REBOOT_TEXT, REBOOT_CAPTION, BoxIcon::Exclamation);
        Resynchronise(REBOOT_RESYNC_STEPS);
        return;
    }
    // A name longer than WING_NAME_LENGTH is compared by its first WING_NAME_LENGTH bytes only, so
    // its cut-off tail does not count as a failure.
    const std::string sentName = settings.name.substr(0, nodemanager::WING_NAME_LENGTH);
    if (WaitForReply() && m_replyName == sentName && m_replyMode == sentMode)
        ShowBox(CONFIG_SET_TEXT, CONFIG_SET_CAPTION, BoxIcon::Information);
    else
        ShowBox(SET_CONFIGURATION_FAILED_TEXT, WING_WARNING_CAPTION, BoxIcon::Exclamation);
    FillFromSettings();
    Resynchronise(0);
}

void SWing_Config::Resynchronise(int steps)
{
    ResynchroniseDeviceList(*this, *Frame().mainDialog, steps, SWING_RESYNC_TEXT);
}

void SWing_Config::OnCancel(wxCommandEvent&)
{
    Resynchronise(0);
}

// The event is not skipped, so wxDialog's own close handling does not run and leaving is left to
// the resynchronisation, as with Cancel.
void SWing_Config::OnClose(wxCloseEvent&)
{
    Resynchronise(0);
}

void SWing_Config::WritePlaceLines() const
{
    if (!TestMode())
        return;
    for (const wxWindow* w :
         std::initializer_list<const wxWindow*>{titleLabel, nameEntry, addressEntries[0], addressEntries[1],
                                                addressEntries[2], addressEntries[3], saveButton, cancelButton})
        WriteTestLine("place:swing:" + w->GetName().utf8_string() + ":" + PlaceText(w->GetScreenRect()));
    WriteTestLine("place:swing:dialog:" + PlaceText(GetScreenRect()));
}

}  // namespace fleetscope
