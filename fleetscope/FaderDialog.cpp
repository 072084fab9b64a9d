#include "fleetscope/FaderDialog.h"

#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <thread>

#include "fleetscope/FleetscopeBoxes.h"
#include "nodemanager/NodeNetworkManager.h"
#include "nodemanager/NodeProtocol.h"
#include "ui/UiThread.h"

namespace fleetscope {

namespace {

constexpr int FRAME_INTERVAL_MS = 40;
constexpr int PAUSED_SLEEP_MS = 50;
constexpr int IDLE_SLEEP_MS = 500;
constexpr int LAST_FIRST_CHANNEL = DMX_CHANNELS - 9;  // 503: the page shows 503 to 512
constexpr int CONTROL_ENABLE = 0;
const wxColour STATUS_RED(255, 0, 0);
const wxColour STATUS_GREEN(0, 135, 0);
constexpr const char* STATUS_DISABLED_FIRST = "Status: DISABLED";
constexpr const char* STATUS_DISABLED = " Status: DISABLED ";
constexpr const char* STATUS_ACTIVE = " Status: Artnet ACTIVE ";

std::set<FaderDialog*>& Registry()
{
    static std::set<FaderDialog*> open;
    return open;
}

int NextNumber()
{
    static int number = 0;
    return ++number;
}

wxString Number(int value)
{
    return wxString::Format(" %d ", value);
}

std::string RectText(const wxRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

}  // namespace

ArtnetSendThread::ArtnetSendThread(FaderDialog& dialog) : wxThread(wxTHREAD_JOINABLE), m_dialog(dialog)
{
}

wxThread::ExitCode ArtnetSendThread::Entry()
{
    while (!stopRequested) {
        if (pauseRequested) {
            pauseAcknowledged = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(PAUSED_SLEEP_MS));
            continue;
        }
        pauseAcknowledged = false;
        if (m_dialog.sending) {
            m_dialog.SendFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_SLEEP_MS));
        }
    }
    return nullptr;
}

FaderDialog::FaderDialog(wxWindow* parent, nodemanager::NodeNetworkManager& manager, const std::string& targetText,
                         int count, wxWindowID id, const wxString& title, const wxPoint& position, const wxSize& size,
                         long style)
    : wxDialog(parent, id, title, position, size, style), faderCount(static_cast<uint16_t>(count)),
      defaultTargetText(targetText), m_manager(manager), m_number(NextNumber()),
      m_start(std::chrono::steady_clock::now())
{
    m_handle = ui::HandleOf(this);
    m_controls.addressFields = TargetFields(defaultTargetText);
    BuildControls();
    Publish();
    Registry().insert(this);
    Bind(wxEVT_CLOSE_WINDOW, &FaderDialog::OnClose, this);
    if (TestMode()) {
        // The fields as the window opens with them, before any typing writes its target lines.
        std::array<std::string, 4> fields;
        for (std::size_t f = 0; f < fields.size(); ++f)
            fields[f] = m_address[f]->GetValue().utf8_string();
        WriteTestLine("fader" + std::to_string(m_number) + ":opened:" + GetTitle().utf8_string() + ":" +
                      TargetText(fields));
        CallAfter([this] { WritePlaceLines(); });
        // Moved, its controls are elsewhere on the screen: told again once the move is done.
        Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
            event.Skip();
            CallAfter([this] { WritePlaceLines(); });
        });
    }
    m_sender = std::make_unique<ArtnetSendThread>(*this);
    m_sender->Run();
    PauseSender();
}

FaderDialog::~FaderDialog()
{
    Registry().erase(this);
    if (m_sender) {
        sending = false;
        m_sender->stopRequested = true;
        m_sender->Wait();
    }
}

std::vector<FaderDialog*> FaderDialog::OpenDialogs()
{
    return {Registry().begin(), Registry().end()};
}

FaderDialog* FaderDialog::Open(nodemanager::NodeNetworkManager& manager, const std::string& targetText)
{
    auto* dialog =
        new FaderDialog(nullptr, manager, targetText, FADER_COUNT, ID_FADER_DIALOG, FADER_DIALOG_TITLE,
                        wxDefaultPosition, wxSize(500, 400), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    dialog->Show();
    return dialog;
}

void FaderDialog::BuildControls()
{
    const wxFont small(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Verdana");
    const wxFont group(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Verdana");
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* faders = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < faderCount; ++i) {
        auto* cell = new wxBoxSizer(wxVERTICAL);
        auto* fader = new wxSlider(this, wxID_ANY, 0, 0, 255, wxDefaultPosition, wxSize(35, 175),
                                   wxSL_VERTICAL | wxSL_INVERSE | wxSL_AUTOTICKS);
        fader->SetTickFreq(25);
        fader->Bind(wxEVT_SLIDER, [this, i](wxCommandEvent&) { OnFader(i); });
        auto* channel = new wxStaticText(this, wxID_ANY, Number(1 + i));
        channel->SetFont(small);
        auto* level = new wxStaticText(this, wxID_ANY, " 0 ");
        level->SetFont(small);
        cell->Add(fader, 0, wxALIGN_CENTRE);
        cell->Add(channel, 0, wxALIGN_CENTRE);
        cell->Add(level, 0, wxALIGN_CENTRE);
        faders->Add(cell, 1, wxEXPAND);
        m_faders.push_back(fader);
        m_channelLabels.push_back(channel);
        m_levelLabels.push_back(level);
    }
    column->Add(faders, 0, wxEXPAND | wxALL, 2);
    m_scroll = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxSize(490, 20), wxSB_HORIZONTAL);
    m_scroll->SetScrollbar(0, 10, 513, 9);
    m_scroll->Bind(wxEVT_SCROLL_THUMBTRACK, &FaderDialog::OnScroll, this);
    m_scroll->Bind(wxEVT_SCROLL_CHANGED, &FaderDialog::OnScroll, this);
    m_scroll->Bind(wxEVT_SCROLL_LINEUP, &FaderDialog::OnScrollLine, this);
    m_scroll->Bind(wxEVT_SCROLL_LINEDOWN, &FaderDialog::OnScrollLine, this);
    column->Add(m_scroll, 0, wxALL, 2);

    auto* box = new wxStaticBox(this, wxID_ANY, " Art-Net Send Options ", wxDefaultPosition, wxSize(480, -1));
    box->SetFont(group);
    auto* options = new wxStaticBoxSizer(box, wxVERTICAL);
    auto* addressRow = new wxBoxSizer(wxHORIZONTAL);
    addressRow->Add(new wxStaticText(this, wxID_ANY, "Send To IP Add:"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 4);
    for (std::size_t i = 0; i < m_address.size(); ++i) {
        m_address[i] = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(m_controls.addressFields[i]),
                                      wxDefaultPosition, wxSize(30, -1));
        m_address[i]->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            Publish();
            std::array<std::string, 4> fields;
            for (std::size_t f = 0; f < fields.size(); ++f)
                fields[f] = m_address[f] ? m_address[f]->GetValue().utf8_string() : "";
            WriteTestLine("fader" + std::to_string(m_number) + ":target:" + TargetText(fields));
        });
        addressRow->Add(m_address[i], 0, wxRIGHT, 2);
    }
    wxArrayString numbers;
    for (int n = 0; n < 16; ++n)
        numbers.Add(wxString::Format("%d", n));
    m_subnet = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, numbers);
    m_uni = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, numbers);
    m_subnet->SetSelection(0);
    m_uni->SetSelection(0);
    m_subnet->Bind(wxEVT_CHOICE, &FaderDialog::OnUniverse, this);
    m_uni->Bind(wxEVT_CHOICE, &FaderDialog::OnUniverse, this);
    addressRow->Add(new wxStaticText(this, wxID_ANY, "Subnet:"), 0, wxALIGN_CENTRE_VERTICAL | wxLEFT | wxRIGHT, 4);
    addressRow->Add(m_subnet);
    addressRow->Add(new wxStaticText(this, wxID_ANY, "Uni:"), 0, wxALIGN_CENTRE_VERTICAL | wxLEFT | wxRIGHT, 4);
    addressRow->Add(m_uni);
    options->Add(addressRow, 0, wxALL, 2);

    auto* controlRow = new wxBoxSizer(wxHORIZONTAL);
    const wxString choices[] = {"ENABLE Art-Net", "DISABLE Art-Net"};
    m_control = new wxRadioBox(this, wxID_ANY, "Art-Net Control: ", wxDefaultPosition, wxDefaultSize, 2, choices, 2,
                               wxRA_SPECIFY_COLS);
    m_control->SetSelection(1);
    m_control->Bind(wxEVT_RADIOBOX, &FaderDialog::OnControl, this);
    m_status = new wxStaticText(this, wxID_ANY, STATUS_DISABLED_FIRST);
    m_status->SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Verdana"));
    m_status->SetForegroundColour(STATUS_RED);
    controlRow->Add(m_control);
    controlRow->Add(m_status, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 8);
    options->Add(controlRow, 0, wxALL, 2);

    wxArrayString modes;
    for (const char* entry : CHASE_MODE_ENTRIES)
        modes.Add(entry);
    m_mode = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(480, -1), modes);
    m_mode->SetSelection(CHASE_USER_DEFINED);
    m_mode->Bind(wxEVT_CHOICE, &FaderDialog::OnMode, this);
    options->Add(m_mode, 0, wxALL, 2);
    m_level = new wxSlider(this, wxID_ANY, 0, 0, 255, wxDefaultPosition, wxSize(450, 55),
                           wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_LABELS);
    m_level->SetTickFreq(25);
    m_level->Disable();
    m_level->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
        Publish();
        WriteTestLine("fader" + std::to_string(m_number) + ":level:" + std::to_string(m_level->GetValue()));
    });
    options->Add(m_level, 0, wxALL, 2);
    column->Add(options, 0, wxALL, 2);
    SetSizer(column);
}

void FaderDialog::Publish()
{
    ChaseControls controls;
    controls.mode = m_mode ? m_mode->GetSelection() : CHASE_USER_DEFINED;
    controls.subnet = m_subnet ? m_subnet->GetSelection() : 0;
    controls.uni = m_uni ? m_uni->GetSelection() : 0;
    for (std::size_t i = 0; i < m_address.size(); ++i)
        controls.addressFields[i] = m_address[i] ? m_address[i]->GetValue().utf8_string() : "255";
    controls.levels = levels;
    controls.sliderValue = m_level ? m_level->GetValue() : 0;
    std::lock_guard<std::mutex> hold(m_controlsLock);
    m_controls = controls;
}

void FaderDialog::SendFrame()
{
    ChaseControls controls;
    {
        std::lock_guard<std::mutex> hold(m_controlsLock);
        controls = m_controls;
    }
    m_targetText = TargetText(controls.addressFields);
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count();
    if (now - m_lastSendMs <= FRAME_INTERVAL_MS)
        return;
    int shown = 0;
    if (m_chase.Fill(controls, shown)) {
        {
            // What the slider shows is what a static or running chase takes next.
            std::lock_guard<std::mutex> hold(m_controlsLock);
            m_controls.sliderValue = shown;
        }
        ui::RunOnUiThread([handle = m_handle, shown] {
            if (auto* window = ui::WindowFromHandle(handle))
                static_cast<FaderDialog*>(window)->ShowRisingLevel(shown);
        });
    }
    const nodemanager::Datagram packet =
        nodemanager::BuildArtDmx(UniverseByte(controls.subnet, controls.uni), m_chase.Frame().data() + 1);
    m_manager.SendArtDmx(packet, m_targetText);
    m_lastSendMs = now;
}

void FaderDialog::ShowRisingLevel(int level)
{
    m_level->SetValue(level);
}

void FaderDialog::WritePlaceLines()
{
    const std::string prefix = "place:fader" + std::to_string(m_number) + ":";
    for (std::size_t i = 0; i < m_faders.size(); ++i)
        WriteTestLine(prefix + "fader" + std::to_string(i) + ":" + RectText(m_faders[i]->GetScreenRect()));
    WriteTestLine(prefix + "scroll:" + RectText(m_scroll->GetScreenRect()));
    for (std::size_t i = 0; i < m_address.size(); ++i)
        WriteTestLine(prefix + "ip" + std::to_string(i) + ":" + RectText(m_address[i]->GetScreenRect()));
    WriteTestLine(prefix + "subnet:" + RectText(m_subnet->GetScreenRect()));
    WriteTestLine(prefix + "uni:" + RectText(m_uni->GetScreenRect()));
    WriteTestLine(prefix + "mode:" + RectText(m_mode->GetScreenRect()));
    WriteTestLine(prefix + "level:" + RectText(m_level->GetScreenRect()));
    WriteTestLine(prefix + "status:" + RectText(m_status->GetScreenRect()));
    // The radio box's two buttons: its left and right halves.
    const wxRect control = m_control->GetScreenRect();
    WriteTestLine(prefix + "enable:" + RectText(wxRect(control.x, control.y, control.width / 2, control.height)));
    WriteTestLine(prefix + "disable:" +
                  RectText(wxRect(control.x + control.width / 2, control.y, control.width / 2, control.height)));
    WriteTestLine(prefix + "dialog:" + RectText(GetScreenRect()));
}

void FaderDialog::SetStatus(const char* text, const wxColour& colour)
{
    m_status->SetLabel(text);
    m_status->SetForegroundColour(colour);
    m_status->Refresh();
    char rgb[8];
    std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", colour.Red(), colour.Green(), colour.Blue());
    WriteTestLine("fader" + std::to_string(m_number) + ":status:" + text + ":" + rgb);
}

void FaderDialog::EnableFaders(bool enable)
{
    for (wxSlider* fader : m_faders)
        fader->Enable(enable);
}

// The thread acknowledges at the top of its loop by itself: it never waits for this thread.
void FaderDialog::PauseSender()
{
    m_sender->pauseRequested = true;
    m_sender->pauseAcknowledged = false;
    while (!m_sender->pauseAcknowledged)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FaderDialog::OnFader(int i)
{
    const int channel = firstChannel + i;
    levels[channel] = static_cast<uint16_t>(m_faders[i]->GetValue());
    m_levelLabels[i]->SetLabel(Number(levels[channel]));
    Publish();
    WriteTestLine("fader" + std::to_string(m_number) + ":channel:" + std::to_string(channel) + ":" +
                  std::to_string(levels[channel]));
}

void FaderDialog::ShowPage()
{
    for (int i = 0; i < faderCount; ++i) {
        m_channelLabels[i]->SetLabel(Number(firstChannel + i));
        m_faders[i]->SetValue(levels[firstChannel + i]);
        m_levelLabels[i]->SetLabel(Number(levels[firstChannel + i]));
    }
    WriteTestLine("fader" + std::to_string(m_number) + ":first:" + std::to_string(firstChannel));
}

void FaderDialog::OnScroll(wxScrollEvent& event)
{
    firstChannel = static_cast<uint16_t>(std::clamp(event.GetPosition(), 1, LAST_FIRST_CHANNEL));
    ShowPage();
}

void FaderDialog::OnScrollLine(wxScrollEvent& event)
{
    const int step = event.GetEventType() == wxEVT_SCROLL_LINEUP ? -1 : 1;
    firstChannel = static_cast<uint16_t>(std::clamp(firstChannel + step, 1, LAST_FIRST_CHANNEL));
    for (int i = 0; i < faderCount; ++i)
        m_channelLabels[i]->SetLabel(Number(firstChannel + i));
}

void FaderDialog::OnUniverse(wxCommandEvent&)
{
    universeByte = UniverseByte(m_subnet->GetSelection(), m_uni->GetSelection());
    Publish();
    WriteTestLine("fader" + std::to_string(m_number) + ":universe:" + std::to_string(universeByte));
}

void FaderDialog::OnMode(wxCommandEvent&)
{
    // The frame the thread fills is its own; every mode fills all it sends, so clearing it here
    // would change nothing on the wire.
    const int mode = m_mode->GetSelection();
    EnableFaders(mode == CHASE_USER_DEFINED);
    m_level->Enable(mode == CHASE_STATIC || mode == CHASE_RUN);
    Publish();
    WriteTestLine("fader" + std::to_string(m_number) + ":mode:" + std::to_string(mode));
}

void FaderDialog::OnControl(wxCommandEvent&)
{
    if (m_control->GetSelection() == CONTROL_ENABLE) {
        if (sending)
            return;
        sending = true;
        EnableFaders(true);
        SetStatus(STATUS_ACTIVE, STATUS_GREEN);
        ui::PumpEvents(0);
        m_sender->pauseRequested = false;
        return;
    }
    sending = false;
    EnableFaders(false);
    SetStatus(STATUS_DISABLED, STATUS_RED);
    ui::PumpEvents(0);
    PauseSender();
}

void FaderDialog::OnClose(wxCloseEvent&)
{
    sending = false;
    m_sender->stopRequested = true;
    m_sender->Wait();
    m_sender.reset();
    SetStatus(STATUS_DISABLED, STATUS_RED);
    ui::PumpEvents(0);
    Registry().erase(this);
    ui::DestroyWindow(this);
}

}  // namespace fleetscope
