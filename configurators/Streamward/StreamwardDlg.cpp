/*
 * Runs the dialog that edits the sACN record, tests it on the network and saves it. OnInitDialog
 * loads m_record and sets up the controls, and OnCommand passes clicks and changes on to the
 * handlers. A check validates the controls into m_record, opens a socket from it and then returns;
 * the timer sends one packet a tick until the ramp ends or a send fails. m_socket is -1 whenever
 * no socket is open, and the timer, the closing code and the destructor depend on that. Saving
 * validates again only where the dialog and m_record differ, and then writes the file.
 */
#include "configurators/Streamward/StreamwardDlg.h"

#include "configurators/Streamward/StreamwardResources.h"
#include "toolshared/dialogs/IPAddr4Ctrl.h"
#include "toolshared/dialogs/ToolDialogResources.h"
#include "toolshared/dialogs/ToolMessageDialog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstring>

namespace streamward {

namespace {

// The 50% in this text is the ramp's top level, 128 of 255, so the text has to change if RAMP_TOP
// does.
constexpr const char* kInstructionsText =
    " - Sélectionner le réseau sACN.\n - Sélectionner le mode sACN.\n - Si le mode est Unicast, entrer l'addresse IP "
    "de la cible sACN\n - Entrer le numéro d'univers dmx (1 en général)\n - Clic sur [Check sACN] :\n\nLes 512 "
    "circuits de l'univers dmx vont monter à 50% puis redescendre à 0%";
constexpr const char* kCheckPassedText =
    "Check sACN passé avec succès.\n\ncocher [Enable sACN] pour activer sACN.\n\nclic sur [Save sACN Config] pour "
    "enregistrer la configuration.";
constexpr const char* kCheckFailedText = "Erreur [Check sACN].\nConfiguration non valide.";
constexpr const char* kSaveErrorText = "Erreur : enregistrement de configuration.";
constexpr const char* kSavedText =
    "Configuration enregistrée.\n\nsACN est prioritaire pour la détection des autres interfaces DMX.\n\nPour revenir "
    "à la détection standard des interfaces DMX :\n - décocher [Enable sACN]\n - clic sur [Save sACN Config]";
// An entry's position is the mode number kept in the record, so the list's selection is used as
// the mode without a conversion. Reordering the entries would change what is saved.
constexpr const char* kModeEntries[MODE_ENTRIES] = {"", "Unicast", "Broadcast"};

// These stay disabled while a check runs, so that neither a second check nor a save can change
// m_record or the socket under the timer.
const int kCheckButtons[] = {IDC_STREAMWARD_CHECK, IDC_STREAMWARD_RETRY, IDC_STREAMWARD_SAVE};
const int kPictures[] = {IDB_STREAMWARD_ENABLE_OFF, IDB_STREAMWARD_ENABLE_ON, IDB_STREAMWARD_INFO,
                         IDB_STREAMWARD_WARNING, IDB_STREAMWARD_ERROR};

// A test-mode line without a kind: "<prefix>:<text>".
void ReportLine(const char* prefix, const std::string& text)
{
    if (!tooldialogs::ToolTestMode())
        return;
    std::fprintf(stderr, "%s:%s\n", prefix, text.c_str());
    std::fflush(stderr);
}

// The address is already in network order and is stored as it is; only the port needs converting.
// The same port serves for the local end and for the destination.
sockaddr_in SocketAddress(uint32_t address)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(sacn::SACN_PORT);
    return a;
}

// Returns 0 both for a field without text and for text that is no address, and OpenTestSocket
// refuses 0 for either end.
uint32_t ParsedOrZero(const char* field, std::size_t size)
{
    uint32_t address = 0;
    const std::optional<std::string> text = SettingsText(field, size);
    return text && netsvc::ParseIpv4(*text, address) ? address : 0;
}

}  // namespace

CStreamwardDlg::CStreamwardDlg() : m_timer([this] { OnTimer(); })
{
}

// Also covers a dialog that goes away without OnOK or OnCancel. Running it again after them does
// no harm, since the socket is already -1.
CStreamwardDlg::~CStreamwardDlg()
{
    StopAndClose();
}

bool CStreamwardDlg::Create(wxWindow* parent)
{
    return CreateFromTemplate(parent, Resources(), IDD_STREAMWARD);
}

void CStreamwardDlg::ShowBox(const std::string& text)
{
    tooldialogs::ToolMessageRequest request;
    request.text = text;
    request.caption = STREAMWARD_CAPTION;
    request.kind = tooldialogs::TOOLMSG_ERROR;
    request.pictures = &Resources();
    request.pictureIds[0] = IDB_STREAMWARD_INFO;
    request.pictureIds[1] = IDB_STREAMWARD_WARNING;
    request.pictureIds[2] = IDB_STREAMWARD_ERROR;
    tooldialogs::RunToolMessageDialog(this, request);
}

// Loads every picture once and discards it, so that a missing one stops the start instead of
// showing up later in the middle of a check.
bool CStreamwardDlg::LoadPictures()
{
    for (int id : kPictures)
        if (!ui::LoadBitmapResource(Resources(), id).IsOk())
            return false;
    return true;
}

bool CStreamwardDlg::CreateTargetEntry()
{
    const ui::DialogTemplate* entry = tooldialogs::Resources().FindTemplate(tooldialogs::IDD_IPADDR4_WIDE);
    m_target = new tooldialogs::CIPAddr4Ctrl();
    if (!entry || !m_target->CreateOverPlaceholder(this, IDC_STREAMWARD_TARGET_PLACE, *entry)) {
        // A failed entry is destroyed and the pointer cleared, because the other methods take a
        // null m_target to mean that there is no entry.
        m_target->Destroy();
        m_target = nullptr;
        return false;
    }
    // Each field tells its value in test mode, so that a test knows its typing landed.
    for (int i = 0; i < tooldialogs::IPADDR4_FIELDS; ++i)
        if (wxTextCtrl* field = m_target->Field(i))
            field->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
                // Skip lets the event go on to other handlers; without it wxWidgets would treat
                // the change as fully handled here.
                event.Skip();
                std::string fields;
                for (int f = 0; f < tooldialogs::IPADDR4_FIELDS; ++f)
                    fields += (f ? "." : "") + m_target->Field(f)->GetValue().ToStdString();
                ReportLine("target", fields);
            });
    return true;
}

// The order matters: the target entry must exist before FillModeList shows or hides it, and the
// record and adapters must be loaded before the lists select from them. A failure returns false
// after a box with the reason, except when the base class itself refuses.
bool CStreamwardDlg::OnInitDialog()
{
    if (wxIcon icon = ui::LoadIconResource(Resources(), IDI_STREAMWARD); icon.IsOk())
        SetIcon(icon);
    if (!CConfiguratorDialog::OnInitDialog())
        return false;
    if (!LoadPictures() || !CreateTargetEntry()) {
        ShowBox(SYSTEM_ERROR_TEXT);
        return false;
    }
    std::string error;
    if (LoadStartRecord(m_record, m_path, error) != StartRecord::Ok) {
        ShowBox(SYSTEM_ERROR_TEXT);
        return false;
    }
    std::vector<netsvc::NetworkAdapter> scanned;
    if (!netsvc::ScanNetworkAdapters(scanned) || !netsvc::ReadNeighbourTable(m_neighbours)) {
        ShowBox(NETWORK_ERROR_TEXT);
        return false;
    }
    m_adapters = SacnAdapters(scanned);
    if (auto* enable = Control<wxCheckBox>(IDC_STREAMWARD_ENABLE))
        enable->SetValue(m_record.enabled != 0);
    // Setting a check box from code sends no event, so the picture is brought into line by calling
    // the handler directly.
    OnEnableClicked();
    if (auto* universe = Control<wxTextCtrl>(IDC_STREAMWARD_UNIVERSE))
        universe->ChangeValue(std::to_string(m_record.universe == 0 ? 1 : m_record.universe));
    FillAdapterList();
    FillModeList();
    ShowMessage(kInstructionsText, Status::Info);
    return true;
}

// Lines are appended in the order of m_adapters, so a line's index is also the adapter's index,
// and DialogValues relies on that. A sorted list would break the match.
void CStreamwardDlg::FillAdapterList()
{
    auto* list = Control<wxListBox>(IDC_STREAMWARD_NETWORKS);
    if (!list)
        return;
    for (const SacnAdapter& adapter : m_adapters)
        list->Append(wxString::FromUTF8(AdapterLine(adapter)));
    // No line is chosen for the user: the list does not take the first focus, which would select
    // its first line.
    list->SetSelection(SelectedAdapterIndex(m_adapters, m_record));
    if (wxWindow* check = Control(IDC_STREAMWARD_CHECK))
        check->SetFocus();
}

void CStreamwardDlg::FillModeList()
{
    auto* modes = Control<wxComboBox>(IDC_STREAMWARD_MODE);
    if (!modes)
        return;
    for (const char* entry : kModeEntries)
        modes->Append(entry);
    // A mode the list does not hold (a multicast record) shows none.
    modes->SetSelection(m_record.mode >= 0 && m_record.mode < MODE_ENTRIES ? m_record.mode : wxNOT_FOUND);
    // Selecting from code sends no event either, so the target entry is shown or hidden by this
    // call. For a stored unicast record it also moves the focus from the check button to the first
    // target field.
    OnModeChange();
}

void CStreamwardDlg::OnModeChange()
{
    auto* modes = Control<wxComboBox>(IDC_STREAMWARD_MODE);
    const int mode = modes ? modes->GetSelection() : wxNOT_FOUND;
    const bool unicast = mode == MODE_ENTRY_UNICAST;
    ReportLine("mode", std::to_string(mode));
    if (wxWindow* label = Control(IDC_STREAMWARD_TARGET_LABEL))
        label->Show(unicast);
    if (m_target) {
        m_target->Show(unicast);
        if (unicast)
            m_target->FocusFirstField();
    }
}

void CStreamwardDlg::OnEnableClicked()
{
    auto* enable = Control<wxCheckBox>(IDC_STREAMWARD_ENABLE);
    m_enablePicture = enable && enable->GetValue() ? IDB_STREAMWARD_ENABLE_ON : IDB_STREAMWARD_ENABLE_OFF;
    if (auto* picture = Control<wxStaticBitmap>(IDC_STREAMWARD_ENABLE_PICTURE))
        picture->SetBitmap(ui::LoadBitmapResource(Resources(), m_enablePicture));
    ReportLine("enable", std::to_string(m_enablePicture));
}

// Resets only the message and the status lines; the record and the user's entries stay as they
// are.
void CStreamwardDlg::OnRetry()
{
    ShowMessage(kInstructionsText, Status::Info);
    if (auto* list = Control<wxListBox>(IDC_STREAMWARD_STATUS_LIST))
        list->Clear();
}

// Gathers the raw entries without judging them. A control that is not there leaves its default,
// and a list without a selection gives -1, which validation refuses. The target is read even while
// it is hidden, as only unicast mode looks at it.
SacnDialogValues CStreamwardDlg::DialogValues() const
{
    SacnDialogValues values;
    if (auto* list = Control<wxListBox>(IDC_STREAMWARD_NETWORKS))
        values.adapterIndex = list->GetSelection();
    if (auto* modes = Control<wxComboBox>(IDC_STREAMWARD_MODE))
        values.modeEntry = modes->GetSelection();
    if (auto* universe = Control<wxTextCtrl>(IDC_STREAMWARD_UNIVERSE))
        values.universeText = universe->GetValue().ToStdString();
    if (m_target) {
        values.targetEmpty = m_target->IsEmpty();
        values.target = m_target->Address();
    }
    return values;
}

// On success m_record already holds the new values, but nothing is written to disk and validated
// keeps its value. On refusal the box is shown and m_record is unchanged.
bool CStreamwardDlg::Validate(bool needAddress)
{
    const std::optional<std::string> refused = ValidateSacnSettings(DialogValues(), m_adapters, needAddress, m_record);
    if (refused)
        ShowBox(*refused);
    return !refused;
}

void CStreamwardDlg::OnCommand(int id, int code)
{
    if (id == IDC_STREAMWARD_MODE && code == ui::CBN_SELCHANGE) {
        OnModeChange();
        return;
    }
    if (id == IDC_STREAMWARD_NETWORKS && code == ui::LBN_SELCHANGE) {
        if (auto* list = Control<wxListBox>(IDC_STREAMWARD_NETWORKS))
            ReportLine("network", std::to_string(list->GetSelection()));
        return;
    }
    if (id == IDC_STREAMWARD_UNIVERSE && code == ui::EN_CHANGE) {
        if (auto* universe = Control<wxTextCtrl>(IDC_STREAMWARD_UNIVERSE))
            ReportLine("universe", universe->GetValue().ToStdString());
        return;
    }
    // Past this point only clicks count. Other notifications, and buttons not named below, go to
    // the base class.
    if (code != ui::BN_CLICKED) {
        CConfiguratorDialog::OnCommand(id, code);
        return;
    }
    switch (id) {
    case IDC_STREAMWARD_CHECK:
        OnCheckSacn();
        return;
    case IDC_STREAMWARD_SAVE:
        OnSaveConfig();
        return;
    case IDC_STREAMWARD_ENABLE:
        OnEnableClicked();
        return;
    case IDC_STREAMWARD_RETRY:
        OnRetry();
        return;
    default:
        CConfiguratorDialog::OnCommand(id, code);
    }
}

void CStreamwardDlg::EnableButtons(bool enable)
{
    for (int id : kCheckButtons)
        if (wxWindow* button = Control(id))
            button->Enable(enable);
}

// Starts the check and returns while it is still running; the first packet leaves on the first
// timer tick. The buttons come back through CheckFailure or EndRamp. Each way a check can end by
// itself raises m_checksEnded once, after its last message is shown.
void CStreamwardDlg::OnCheckSacn()
{
    EnableButtons(false);
    // An address is required even if sACN is not enabled, because the test socket is bound to it.
    if (!Validate(true)) {
        CheckFailure();
        ++m_checksEnded;
        return;
    }
    if (!OpenTestSocket()) {
        AddStatusLine("Open sACN ERROR");
        CheckFailure();
        ++m_checksEnded;
        return;
    }
    AddStatusLine("Open sACN OK");
    sacn::SourceCid cid;
    std::memcpy(cid.data(), m_record.sourceCid, cid.size());
    // The packet is built once for the whole ramp; after this only its levels and its sequence
    // number change.
    m_packet.Build(m_record.universe, cid);
    std::memset(m_levels, 0, sizeof m_levels);
    m_timer.Stop();
    m_timer.StartEvery(RAMP_PERIOD_MS);
}

// Resets the state of the last run before anything can fail, so that a failed open does not leave
// old status lines or counts. It reads its addresses from m_record, so validation must have
// succeeded first.
bool CStreamwardDlg::OpenTestSocket()
{
    m_checkFailed = false;
    m_ramp = SacnRamp();
    m_firstSendReported = false;
    m_packetsSent = 0;
    if (auto* list = Control<wxListBox>(IDC_STREAMWARD_STATUS_LIST))
        list->Clear();
    // A socket left from an earlier check would still hold the port and make the bind below fail.
    CloseTestSocket();
    const bool broadcast = m_record.mode == SACN_MODE_BROADCAST;
    const uint32_t local = ParsedOrZero(m_record.localAddressText, sizeof m_record.localAddressText);
    m_destination = broadcast ? ParsedOrZero(m_record.broadcastAddressText, sizeof m_record.broadcastAddressText)
                              : ParsedOrZero(m_record.unicastTargetText, sizeof m_record.unicastTargetText);
    if (local == 0 || m_destination == 0)
        return false;
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return false;
    // No address reuse: an engine already sending from this address makes the check fail, rather
    // than two sources sharing the port.
    const int on = 1;
    const sockaddr_in bound = SocketAddress(local);
    // The system refuses to send to a broadcast address unless SO_BROADCAST is set. Binding to the
    // chosen adapter's address fixes the source address of the packets.
    if ((broadcast && setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) ||
        bind(m_socket, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        CloseTestSocket();
        return false;
    }
    return true;
}

void CStreamwardDlg::CloseTestSocket()
{
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
}

void CStreamwardDlg::OnTimer()
{
    // Catches a tick that arrives after the socket was closed; sending on -1 would be reported as
    // a failed check.
    if (m_socket < 0) {
        m_timer.Stop();
        return;
    }
    // All slots get the same level, so every circuit of the universe rises and falls together.
    std::memset(m_levels, m_ramp.Level(), sizeof m_levels);
    m_packet.SetLevels(m_levels);
    const sockaddr_in to = SocketAddress(m_destination);
    const ssize_t sent =
        sendto(m_socket, m_packet.Bytes(), m_packet.Size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A failed send returns -1, so the size is cast to a signed type; in an unsigned comparison -1
    // would be a huge number and pass as success.
    if (sent < static_cast<ssize_t>(m_packet.Size())) {
        m_timer.Stop();
        CloseTestSocket();
        AddStatusLine("Sending DMX values ERROR");
        CheckFailure();
        ++m_checksEnded;
        return;
    }
    m_packet.AdvanceSequence();
    ++m_packetsSent;
    // Only the first successful send adds a line; otherwise the list would get 258 of them.
    if (!m_firstSendReported) {
        m_firstSendReported = true;
        AddStatusLine("Sending DMX values OK");
    }
    // The ramp moves on only after its level was sent, so the first and the last packet both carry
    // 0. The last one leaves the circuits dark.
    if (!m_ramp.Advance())
        EndRamp();
}

void CStreamwardDlg::EndRamp()
{
    m_timer.Stop();
    // Closes directly and not through CloseTestSocket because the result is reported. The
    // descriptor is given up even if close fails, since on Linux it must not be closed a second
    // time.
    const bool closed = close(m_socket) == 0;
    m_socket = -1;
    if (closed) {
        AddStatusLine("Close sACN OK");
    } else {
        AddStatusLine("Close sACN ERROR");
        CheckFailure();
    }
    // If closing failed, CheckFailure has already shown its message and enabled the buttons, and
    // the success text must not replace it.
    if (!m_checkFailed) {
        ShowMessage(kCheckPassedText, Status::Info);
        EnableButtons(true);
    }
    ++m_checksEnded;
}

// Marks the check as failed, shows the message and gives the buttons back. It does not touch the
// timer, the socket or m_checksEnded; those are left to the callers.
void CStreamwardDlg::CheckFailure()
{
    m_checkFailed = true;
    ShowMessage(kCheckFailedText, Status::Error);
    EnableButtons(true);
}

void CStreamwardDlg::OnSaveConfig()
{
    auto* enable = Control<wxCheckBox>(IDC_STREAMWARD_ENABLE);
    const bool enabled = enable && enable->GetValue();
    // What the dialog shows is what is saved: a record validated before keeps its values only while
    // the dialog still shows them.
    if (SaveNeedsValidation(DialogValues(), m_adapters, enabled, m_record)) {
        // The enable box decides whether an address is required, so a setup without one can still
        // be saved with sACN off. A refusal ends the save before the file is touched.
        if (!Validate(enabled)) {
            ShowMessage(kSaveErrorText, Status::Error);
            ++m_savesEnded;
            return;
        }
        // Set only here, after a successful validation; a passed check alone does not mark the
        // record.
        m_record.validated = 1;
    }
    m_record.enabled = enabled ? 1 : 0;
    std::string error;
    // If the write fails, m_record keeps the new values, so another click on save tries the same
    // record again.
    if (WriteSacnInitFile(m_path, m_record, error))
        ShowMessage(kSavedText, Status::Info);
    else
        ShowMessage(kSaveErrorText, Status::Error);
    ++m_savesEnded;
}

void CStreamwardDlg::ShowMessage(const std::string& text, Status status)
{
    m_status = status;
    tooldialogs::ShowStatusMessage(Control(IDC_STREAMWARD_MESSAGE), Control<wxStaticBitmap>(IDC_STREAMWARD_STATUS),
                                   Resources(), {IDB_STREAMWARD_INFO, IDB_STREAMWARD_WARNING, IDB_STREAMWARD_ERROR},
                                   text, status);
}

std::string CStreamwardDlg::MessageText() const
{
    wxWindow* area = Control(IDC_STREAMWARD_MESSAGE);
    // Converted as UTF-8 so that the accented French text does not depend on the current locale.
    return area ? area->GetLabel().ToStdString(wxConvUTF8) : std::string();
}

void CStreamwardDlg::AddStatusLine(const std::string& line)
{
    // Reported before the list is looked up, so a test sees the line even without the control.
    ReportLine("status", line);
    if (auto* list = Control<wxListBox>(IDC_STREAMWARD_STATUS_LIST))
        list->Append(wxString::FromUTF8(line));
}

std::vector<std::string> CStreamwardDlg::StatusLines() const
{
    std::vector<std::string> lines;
    if (auto* list = Control<wxListBox>(IDC_STREAMWARD_STATUS_LIST))
        for (unsigned i = 0; i < list->GetCount(); ++i)
            lines.push_back(list->GetString(i).ToStdString(wxConvUTF8));
    return lines;
}

void CStreamwardDlg::PaintClient(wxDC& dc)
{
    CConfiguratorDialog::PaintClient(dc);
    if (!m_placesWritten && tooldialogs::ToolTestMode()) {
        // Set before the call is queued, so that further paints cannot queue a second one.
        // CallAfter puts the writing off until the paint handler has returned.
        m_placesWritten = true;
        CallAfter([this] { WritePlaces(); });
    }
}

// Writes a line for each control with its screen position and size, for example
// place:check:10,20,75,23. A control that does not exist is left out.
void CStreamwardDlg::WritePlaces()
{
    auto place = [](const char* name, const wxWindow* window) {
        if (!window)
            return;
        const wxRect r = window->GetScreenRect();
        ReportLine("place", std::string(name) + ":" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                                std::to_string(r.width) + "," + std::to_string(r.height));
    };
    place("networks", Control(IDC_STREAMWARD_NETWORKS));
    place("mode", Control(IDC_STREAMWARD_MODE));
    place("target", m_target ? m_target->Field(0) : nullptr);
    place("universe", Control(IDC_STREAMWARD_UNIVERSE));
    place("check", Control(IDC_STREAMWARD_CHECK));
    place("enable", Control(IDC_STREAMWARD_ENABLE));
    place("enablepicture", Control(IDC_STREAMWARD_ENABLE_PICTURE));
    place("save", Control(IDC_STREAMWARD_SAVE));
    // The dialog last: a test reads the others once this one is written.
    place("dialog", this);
}

// The timer stops first, so that no later tick finds the socket closed.
void CStreamwardDlg::StopAndClose()
{
    m_timer.Stop();
    CloseTestSocket();
}

// Ends a running check and closes the dialog without saving; only the save button writes the file.
void CStreamwardDlg::OnOK()
{
    StopAndClose();
    EndDialog(ui::IDOK);
}

void CStreamwardDlg::OnCancel()
{
    StopAndClose();
    EndDialog(ui::IDCANCEL);
}

}  // namespace streamward
