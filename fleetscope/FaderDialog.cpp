/*
 * Runs a window of faders that sets DMX channel levels and sends them over Art-Net from a
 * background thread. Event handlers on the UI thread change the widgets and the level table, then
 * Publish copies the lot into m_controls under a lock. The sender thread takes its own copy in
 * SendFrame, has m_chase build the frame and passes the packet to the node manager. The two
 * threads also share the sending flag and the thread's pause and stop flags. The thread must start
 * after the controls exist and must be joined before the dialog goes away.
 */
#include "fleetscope/FaderDialog.h"

#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <thread>

#include "fleetscope/FleetscopeBoxes.h"
#include "nodemanager/NodeNetworkManager.h"
#include "nodemanager/NodeProtocol.h"
#include "ui/ToolkitStyle.h"
#include "ui/UiThread.h"

namespace fleetscope {

namespace {

// Least spacing between frames; SendFrame sends only once more than this has passed.
constexpr int FRAME_INTERVAL_MS = 40;
constexpr int PAUSED_SLEEP_MS = 50;
// Longest sleep in the sender loop, so it also bounds roughly how long a pause or a join can hold
// up the UI thread.
constexpr int IDLE_SLEEP_MS = 500;
constexpr int LAST_FIRST_CHANNEL = DMX_CHANNELS - 9;  // 503: the page shows 503 to 512
constexpr int CONTROL_ENABLE = 0;
const wxColour STATUS_RED(255, 0, 0);
const wxColour STATUS_GREEN(0, 135, 0);
constexpr const char* STATUS_DISABLED_FIRST = "Status: DISABLED";
constexpr const char* STATUS_DISABLED = " Status: DISABLED ";
constexpr const char* STATUS_ACTIVE = " Status: Artnet ACTIVE ";

// Set of the open dialogs, built on first use. It has no lock, so it must be touched from one
// thread only. It is ordered by pointer value, which means OpenDialogs does not list windows in
// the order they were opened.
std::set<FaderDialog*>& Registry()
{
    static std::set<FaderDialog*> open;
    return open;
}

// Numbers start at 1 and are not reused after a window closes, so the "fader1:", "fader2:"
// prefixes in the test lines stay distinct for the whole run.
int NextNumber()
{
    static int number = 0;
    return ++number;
}

wxString Number(int value)
{
    return wxString::Format(" %d ", value);
}

// Comma-separated x, y, width, height: a rectangle at 12,5 that is 35 wide and 175 high gives
// "12,5,35,175".
std::string RectText(const wxRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

// A control's place on the screen, then in the window's client area.
std::string PlaceText(const wxWindow* w)
{
    return RectText(w->GetScreenRect()) + ":" + RectText(w->GetRect());
}

}  // namespace

// Joinable, so the owner must call Wait() before deleting the object; both OnClose and the
// destructor do.
ArtnetSendThread::ArtnetSendThread(FaderDialog& dialog) : wxThread(wxTHREAD_JOINABLE), m_dialog(dialog)
{
}

// Each pass checks stop first, then pause, then sending. A stop request is therefore seen even
// while paused, but only after the current sleep or frame has ended.
wxThread::ExitCode ArtnetSendThread::Entry()
{
    while (!stopRequested) {
        if (pauseRequested) {
            // Set again on every paused pass, so a PauseSender call that has just cleared the flag
            // still gets its answer when the thread is already parked.
            pauseAcknowledged = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(PAUSED_SLEEP_MS));
            continue;
        }
        pauseAcknowledged = false;
        if (m_dialog.sending) {
            m_dialog.SendFrame();
            // SendFrame itself keeps the frame interval; this short sleep only keeps the loop from
            // spinning between its checks.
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
    // The sender thread posts UI work with this handle instead of the dialog pointer, so work that
    // arrives after the window has gone can be dropped.
    m_handle = ui::HandleOf(this);
    // Must come before BuildControls, which takes the opening text of the four address fields from
    // here.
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
        // Deferred until the event loop runs, because the controls' screen positions are not
        // settled inside the constructor.
        CallAfter([this] { WritePlaceLines(); });
        // Moved, its controls are elsewhere on the screen: told again once the move is done.
        Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
            event.Skip();
            CallAfter([this] { WritePlaceLines(); });
        });
    }
    // Started last, since the thread reads the members set up above. It is then parked at once, to
    // match the radio box opening on DISABLE.
    m_sender = std::make_unique<ArtnetSendThread>(*this);
    m_sender->Run();
    PauseSender();
}

FaderDialog::~FaderDialog()
{
    Registry().erase(this);
    // Null once OnClose has joined the thread; this branch covers a dialog destroyed without a
    // close event. The thread uses the dialog's members, so it has to end before they are
    // destroyed.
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
    // The dialog has no parent and is shown modeless. OnClose hands it to ui::DestroyWindow, so
    // the caller must not delete it or use the pointer after the window closes.
    auto* dialog =
        new FaderDialog(nullptr, manager, targetText, FADER_COUNT, ID_FADER_DIALOG, FADER_DIALOG_TITLE,
                        wxDefaultPosition, wxSize(500, 400), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    dialog->Show();
    return dialog;
}

// The window's layout in its client area, in pixels: the faders across the top with their two rows
// of labels, the page scroll bar under them, and the options group with its four rows.
namespace {
namespace layout {
// Fader i stands at x = 12 + 49 * i, so the tenth starts at 453 and ends at 488, inside the 500
// pixel client width.
constexpr int FADER_X = 12, FADER_STEP = 49, FADER_Y = 5, FADER_WIDTH = 35, FADER_HEIGHT = 175;
constexpr int LABEL_X = 5, LABEL_HEIGHT = 13, CHANNEL_Y = 181, LEVEL_Y = 195;
const wxRect SCROLL(5, 210, 490, 20);
const wxRect GROUP(10, 232, 480, 192);
constexpr int ROW_Y = 250, ROW_LABEL_Y = 258;
// Four fields 32 apart and 30 wide leave gaps of 2 pixels; the last runs from 220 to 250, just
// short of the Subnet label at 260.
constexpr int ADDRESS_LABEL_X = 18, ADDRESS_X = 124, ADDRESS_STEP = 32, ADDRESS_Y = 254, ADDRESS_WIDTH = 30;
constexpr int SUBNET_LABEL_X = 260, SUBNET_X = 312, UNI_LABEL_X = 377, UNI_X = 407;
const wxPoint CONTROL(18, 286);
const wxPoint STATUS(296, 298);
const wxRect MODE(10, 330, 480, -1);
const wxRect LEVEL(25, 366, 450, 55);
// The theme pads an entry for a touch screen: 30 pixels would show two digits of "255".
constexpr const char* NARROW_ENTRY_CLASS = "brv-narrow-entry";
constexpr const char* NARROW_ENTRY_STYLE =
    "entry.brv-narrow-entry { padding-left: 2px; padding-right: 2px; min-width: 0; }\n";
// GTK's controls stand taller than the designed ones: the client grows to show the whole group.
const wxSize CLIENT(500, GROUP.y + GROUP.height + 4);
}  // namespace layout
}  // namespace

void FaderDialog::BuildControls()
{
    using namespace layout;
    const wxFont small(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Verdana");
    const wxFont group(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Verdana");
    // The group comes first, so that the controls inside it stand above its frame.
    auto* box = new wxStaticBox(this, wxID_ANY, " Art-Net Send Options ", GROUP.GetPosition(), GROUP.GetSize());
    box->SetFont(group);
    for (int i = 0; i < faderCount; ++i) {
        auto* fader = new wxSlider(this, wxID_ANY, 0, 0, 255, wxPoint(FADER_X + FADER_STEP * i, FADER_Y),
                                   wxSize(FADER_WIDTH, FADER_HEIGHT), wxSL_VERTICAL | wxSL_INVERSE | wxSL_AUTOTICKS);
        fader->SetTickFreq(25);
        // The handler keeps the fader's place on the page, not a channel number, because the
        // channel behind it changes with scrolling.
        fader->Bind(wxEVT_SLIDER, [this, i](wxCommandEvent&) { OnFader(i); });
        // Without wxST_NO_AUTORESIZE, each SetLabel would shrink the label to its text and the
        // number would no longer be centred under its fader.
        const auto label = [&](const wxString& text, int y) {
            auto* l =
                new wxStaticText(this, wxID_ANY, text, wxPoint(LABEL_X + FADER_STEP * i, y),
                                 wxSize(FADER_STEP, LABEL_HEIGHT), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
            l->SetFont(small);
            return l;
        };
        m_faders.push_back(fader);
        m_channelLabels.push_back(label(Number(1 + i), CHANNEL_Y));
        m_levelLabels.push_back(label(" 0 ", LEVEL_Y));
    }
    m_scroll = new wxScrollBar(this, wxID_ANY, SCROLL.GetPosition(), SCROLL.GetSize(), wxSB_HORIZONTAL);
    // With a thumb of 10 in a range of 513 the last position is 503, the same as
    // LAST_FIRST_CHANNEL. Positions 0 and 1 both show the page that starts at channel 1.
    m_scroll->SetScrollbar(0, 10, 513, 9);
    m_scroll->Bind(wxEVT_SCROLL_THUMBTRACK, &FaderDialog::OnScroll, this);
    m_scroll->Bind(wxEVT_SCROLL_CHANGED, &FaderDialog::OnScroll, this);
    m_scroll->Bind(wxEVT_SCROLL_LINEUP, &FaderDialog::OnScrollLine, this);
    m_scroll->Bind(wxEVT_SCROLL_LINEDOWN, &FaderDialog::OnScrollLine, this);

    new wxStaticText(this, wxID_ANY, "Send To IP Add:", wxPoint(ADDRESS_LABEL_X, ROW_LABEL_Y));
    for (std::size_t i = 0; i < m_address.size(); ++i) {
        m_address[i] = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(m_controls.addressFields[i]),
                                      wxPoint(ADDRESS_X + ADDRESS_STEP * static_cast<int>(i), ADDRESS_Y),
                                      wxSize(ADDRESS_WIDTH, -1));
        ui::AddToolkitStyleClass(m_address[i], NARROW_ENTRY_CLASS, NARROW_ENTRY_STYLE);
        m_address[i]->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            Publish();
            std::array<std::string, 4> fields;
            // The null check covers a text event that comes while later fields are still to be
            // created.
            for (std::size_t f = 0; f < fields.size(); ++f)
                fields[f] = m_address[f] ? m_address[f]->GetValue().utf8_string() : "";
            WriteTestLine("fader" + std::to_string(m_number) + ":target:" + TargetText(fields));
        });
    }
    wxArrayString numbers;
    // Entry n sits at index n, so GetSelection gives the subnet or universe number, 0 to 15, with
    // no conversion.
    for (int n = 0; n < 16; ++n)
        numbers.Add(wxString::Format("%d", n));
    new wxStaticText(this, wxID_ANY, "Subnet:", wxPoint(SUBNET_LABEL_X, ROW_LABEL_Y));
    m_subnet = new wxChoice(this, wxID_ANY, wxPoint(SUBNET_X, ROW_Y), wxDefaultSize, numbers);
    new wxStaticText(this, wxID_ANY, "Uni:", wxPoint(UNI_LABEL_X, ROW_LABEL_Y));
    m_uni = new wxChoice(this, wxID_ANY, wxPoint(UNI_X, ROW_Y), wxDefaultSize, numbers);
    m_subnet->SetSelection(0);
    m_uni->SetSelection(0);
    m_subnet->Bind(wxEVT_CHOICE, &FaderDialog::OnUniverse, this);
    m_uni->Bind(wxEVT_CHOICE, &FaderDialog::OnUniverse, this);

    const wxString choices[] = {"ENABLE Art-Net", "DISABLE Art-Net"};
    m_control =
        new wxRadioBox(this, wxID_ANY, "Art-Net Control: ", CONTROL, wxDefaultSize, 2, choices, 2, wxRA_SPECIFY_COLS);
    // Index 1 is DISABLE. The order of the choices must agree with CONTROL_ENABLE, which OnControl
    // compares with the selection.
    m_control->SetSelection(1);
    m_control->Bind(wxEVT_RADIOBOX, &FaderDialog::OnControl, this);
    m_status = new wxStaticText(this, wxID_ANY, STATUS_DISABLED_FIRST, STATUS);
    m_status->SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Verdana"));
    m_status->SetForegroundColour(STATUS_RED);

    wxArrayString modes;
    // The entries must stay in the order of the CHASE_ constants, as the selected index is used
    // directly as the mode.
    for (const char* entry : CHASE_MODE_ENTRIES)
        modes.Add(entry);
    m_mode = new wxChoice(this, wxID_ANY, MODE.GetPosition(), MODE.GetSize(), modes);
    m_mode->SetSelection(CHASE_USER_DEFINED);
    m_mode->Bind(wxEVT_CHOICE, &FaderDialog::OnMode, this);
    m_level = new wxSlider(this, wxID_ANY, 0, 0, 255, LEVEL.GetPosition(), LEVEL.GetSize(),
                           wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_LABELS);
    m_level->SetTickFreq(25);
    m_level->Disable();
    m_level->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
        Publish();
        WriteTestLine("fader" + std::to_string(m_number) + ":level:" + std::to_string(m_level->GetValue()));
    });
    // Each side only grows: a client area already wider or taller than the layout keeps that
    // dimension.
    const wxSize client = GetClientSize();
    if (client.x < CLIENT.x || client.y < CLIENT.y)
        SetClientSize(std::max(client.x, CLIENT.x), std::max(client.y, CLIENT.y));
}

// Reads widgets, so it belongs on the UI thread. The snapshot is built first and the lock held
// just for the copy, which keeps the sender from waiting on widget calls. Every handler that
// changes something the sender uses has to call this, or the change does not reach the wire. The
// null checks let it run before all controls exist.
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

// Runs on the sender thread and must not touch widgets. It works on a private copy of the
// controls, so one frame never mixes settings from two Publish calls.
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
    // After a frame at 1000 ms, a call at 1040 returns and one at 1041 sends, which gives at most
    // about 24 frames a second. Fill comes after this test, so the chase is asked only for frames
    // that will be sent.
    if (now - m_lastSendMs <= FRAME_INTERVAL_MS)
        return;
    int shown = 0;
    if (m_chase.Fill(controls, shown)) {
        {
            // What the slider shows is what a static or running chase takes next.
            std::lock_guard<std::mutex> hold(m_controlsLock);
            m_controls.sliderValue = shown;
        }
        // The window is looked up again on the UI thread, as it may have been destroyed while the
        // call was queued.
        ui::RunOnUiThread([handle = m_handle, shown] {
            if (auto* window = ui::WindowFromHandle(handle))
                static_cast<FaderDialog*>(window)->ShowRisingLevel(shown);
        });
    }
    // Frame data is indexed by channel number, so channel 1 is element 1 and element 0 is skipped.
    const nodemanager::Datagram packet =
        nodemanager::BuildArtDmx(UniverseByte(controls.subnet, controls.uni), m_chase.Frame().data() + 1);
    m_manager.SendArtDmx(packet, m_targetText);
    m_lastSendMs = now;
}

void FaderDialog::ShowRisingLevel(int level)
{
    // SetValue raises no slider event, so Publish does not run from here; SendFrame has already
    // stored the same level in m_controls.
    m_level->SetValue(level);
}

void FaderDialog::WritePlaceLines()
{
    const std::string prefix = "place:fader" + std::to_string(m_number) + ":";
    const auto place = [&](const std::string& name, const wxWindow* w) {
        WriteTestLine(prefix + name + ":" + PlaceText(w));
    };
    for (std::size_t i = 0; i < m_faders.size(); ++i) {
        place("fader" + std::to_string(i), m_faders[i]);
        place("channel" + std::to_string(i), m_channelLabels[i]);
    }
    place("scroll", m_scroll);
    for (std::size_t i = 0; i < m_address.size(); ++i)
        place("ip" + std::to_string(i), m_address[i]);
    place("subnet", m_subnet);
    place("uni", m_uni);
    place("mode", m_mode);
    place("level", m_level);
    place("status", m_status);
    place("control", m_control);
    // The radio box's two buttons: its left and right halves.
    const wxRect control = m_control->GetScreenRect();
    // Halving rounds down: a box 201 pixels wide gives two halves of 100 and leaves out the last
    // column.
    WriteTestLine(prefix + "enable:" + RectText(wxRect(control.x, control.y, control.width / 2, control.height)));
    WriteTestLine(prefix + "disable:" +
                  RectText(wxRect(control.x + control.width / 2, control.y, control.width / 2, control.height)));
    WriteTestLine(prefix + "dialog:" + RectText(GetScreenRect()) + ":" + RectText(wxRect(wxPoint(), GetClientSize())));
}

void FaderDialog::SetStatus(const char* text, const wxColour& colour)
{
    m_status->SetLabel(text);
    m_status->SetForegroundColour(colour);
    m_status->Refresh();
    // Six hex digits and the terminator need 7 bytes; STATUS_GREEN comes out as "008700".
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
    // The request is raised before the old acknowledgement is cleared, so a true value seen below
    // comes from a thread already in its paused branch. On return no SendFrame is running, and
    // none starts until pauseRequested is cleared. The wait can last as long as the thread's
    // current sleep.
    m_sender->pauseRequested = true;
    m_sender->pauseAcknowledged = false;
    while (!m_sender->pauseAcknowledged)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FaderDialog::OnFader(int i)
{
    // With firstChannel at 21, fader 3 sets channel 24. Levels are stored by channel number, so
    // they survive scrolling to another page.
    const int channel = firstChannel + i;
    levels[channel] = static_cast<uint16_t>(m_faders[i]->GetValue());
    m_levelLabels[i]->SetLabel(Number(levels[channel]));
    Publish();
    WriteTestLine("fader" + std::to_string(m_number) + ":channel:" + std::to_string(channel) + ":" +
                  std::to_string(levels[channel]));
}

void FaderDialog::ShowPage()
{
    // The highest index is 503 + 9 = 512, so levels must have an element 512 and faderCount must
    // not exceed 10. Setting the sliders raises no events, so OnFader does not write the levels
    // back.
    for (int i = 0; i < faderCount; ++i) {
        m_channelLabels[i]->SetLabel(Number(firstChannel + i));
        m_faders[i]->SetValue(levels[firstChannel + i]);
        m_levelLabels[i]->SetLabel(Number(levels[firstChannel + i]));
    }
    WriteTestLine("fader" + std::to_string(m_number) + ":first:" + std::to_string(firstChannel));
}

void FaderDialog::OnScroll(wxScrollEvent& event)
{
    // Position 0 becomes 1, since DMX channels count from 1.
    firstChannel = static_cast<uint16_t>(std::clamp(event.GetPosition(), 1, LAST_FIRST_CHANNEL));
    ShowPage();
}

void FaderDialog::OnScrollLine(wxScrollEvent& event)
{
    const int step = event.GetEventType() == wxEVT_SCROLL_LINEUP ? -1 : 1;
    // Stepping up from 1 or down from 503 leaves the page where it is.
    firstChannel = static_cast<uint16_t>(std::clamp(firstChannel + step, 1, LAST_FIRST_CHANNEL));
    for (int i = 0; i < faderCount; ++i)
        m_channelLabels[i]->SetLabel(Number(firstChannel + i));
}

void FaderDialog::OnUniverse(wxCommandEvent&)
{
    // The sender does not read this member; it works out its own byte from the published subnet
    // and universe.
    universeByte = UniverseByte(m_subnet->GetSelection(), m_uni->GetSelection());
    Publish();
    WriteTestLine("fader" + std::to_string(m_number) + ":universe:" + std::to_string(universeByte));
}

void FaderDialog::OnMode(wxCommandEvent&)
{
    // The frame the thread fills is its own; every mode fills all it sends, so clearing it here
    // would change nothing on the wire.
    const int mode = m_mode->GetSelection();
    // Faders serve the user-defined mode and the level slider the static and running ones; in the
    // other modes both are disabled.
    EnableFaders(mode == CHASE_USER_DEFINED);
    m_level->Enable(mode == CHASE_STATIC || mode == CHASE_RUN);
    Publish();
    WriteTestLine("fader" + std::to_string(m_number) + ":mode:" + std::to_string(mode));
}

void FaderDialog::OnControl(wxCommandEvent&)
{
    if (m_control->GetSelection() == CONTROL_ENABLE) {
        // Choosing ENABLE again while already sending changes nothing and writes no second status
        // line.
        if (sending)
            return;
        // Set before the pause is lifted, so the thread goes straight to sending; the other way
        // round it could first fall into the 500 ms idle sleep.
        sending = true;
        EnableFaders(true);
        SetStatus(STATUS_ACTIVE, STATUS_GREEN);
        ui::PumpEvents(0);
        m_sender->pauseRequested = false;
        return;
    }
    // Cleared first so that no further frame starts; PauseSender then waits out one that may be in
    // progress.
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
    // Once this returns no thread uses the dialog, and resetting the pointer makes the destructor
    // skip its own join.
    m_sender->Wait();
    m_sender.reset();
    SetStatus(STATUS_DISABLED, STATUS_RED);
    ui::PumpEvents(0);
    // Removed here so that OpenDialogs stops listing the window at once; the destructor's second
    // erase finds nothing and does no harm.
    Registry().erase(this);
    ui::DestroyWindow(this);
}

}  // namespace fleetscope
