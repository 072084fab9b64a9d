/*
 * Runs a dialog that polls each network adapter for an Art-Net node, gives the adapter an address
 * matching that node, tests the link and saves the result. A configuration, automatic or typed by
 * hand, is built in m_working, turned into m_record and marked CONFIG_PREPARED; only then can it
 * be written to disk. Replies reach HandleDatagram from two places, the receiver socket open for
 * the dialog's lifetime and the short-lived socket that sent the poll, and m_receiveState decides
 * what they mean. The long steps wait while still dispatching messages, so m_busy keeps a second
 * operation or a close from starting meanwhile.
 */
#include "configurators/Nodeward/NodewardDlg.h"

#include "configurators/Nodeward/ConfigDialogs.h"
#include "configurators/Nodeward/NodewardResources.h"
#include "console/screen/OwnerDrawButtons.h"
#include "engines/artnet/ArtDmxPacket.h"
#include "platform/Process.h"
#include "platform/PumpedWait.h"
#include "platform/TextCodec.h"
#include "toolshared/dialogs/ToolDialogResources.h"
#include "toolshared/dialogs/ZorqMessageBox.h"
#include "ui/SocketWatch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wx/statbmp.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace nodeward {

namespace {

// How long replies are collected after a poll, per adapter. The DMX test also lets this time pass
// before its first packet.
constexpr int kDetectionWaitMs = 3000;
constexpr int kDmxStepMs = 100;

constexpr const char* kWelcomeText =
    "Nodeward va détecter l'interface Art-Net/DMX,\net configurer le réseau de cet ordinateur pour le "
    "fonctionnement avec Brevantor.\n\nBranchez le boitier Art-Net/DMX à une prise réseau ethernet de "
    "l'ordinateur (méthode préférée), ou à un router, puis branchez l'alimentation et attendez quelques "
    "secondes.\n\nClic sur  [Start Auto Config]  pour démarrer la configuration.  (Méthode préférée)\n\nClic "
    "sur  [Start Manual Config]  pour une configuration manuelle.";
constexpr const char* kInvalidAddressesText = "\nLes adresses IP sont invalides.";
constexpr const char* kSystemOrNetworkErrorText = "\nErreur système ou réseau.";
constexpr const char* kSaveErrorText = "\nErreur de sauvegarde de la configuration.";

// Buttons disabled while an operation runs. A new button that starts an operation belongs here as
// well as in OnCommand.
const int kOperationButtons[] = {IDC_NODEWARD_AUTO, IDC_NODEWARD_MANUAL, IDC_NODEWARD_SAVE, IDC_NODEWARD_CHECK_NODE,
                                 IDC_NODEWARD_CHECK_DMX};

// The address goes into s_addr unconverted, so it must already be in network byte order; the port
// is given in host order and converted here.
sockaddr_in SocketAddress(uint32_t address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    return a;
}

// A UDP socket on address:6454, sharing the port with the dialog's receiver.
int OpenArtNetSocket(uint32_t address, bool broadcast)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    // Has to come before bind: the dialog's receiver already holds the port on INADDR_ANY, and a
    // second UDP socket can join it only when both have set this option.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Without SO_BROADCAST the system refuses a sendto to a broadcast address, so a failure here
    // ends the attempt at once. Every failing path closes the descriptor, and the caller only ever
    // owns a valid one or gets -1.
    if (broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        close(fd);
        return -1;
    }
    const sockaddr_in local = SocketAddress(address, artnet::ARTNET_PORT);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True only when the whole datagram was handed to the system. It says nothing about arrival, as
// UDP gives no acknowledgement.
bool SendTo(int fd, const uint8_t* data, std::size_t size, uint32_t to)
{
    const sockaddr_in target = SocketAddress(to, artnet::ARTNET_PORT);
    return sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) ==
           static_cast<ssize_t>(size);
}

// A text that does not parse gives 0, which as a bind address is INADDR_ANY. The check and DMX
// handlers therefore run CheckConfiguredAddresses on their texts before they get here.
uint32_t ParsedOrZero(const std::string& text)
{
    uint32_t address = 0;
    return netsvc::ParseIpv4(text, address) ? address : 0;
}

// The temporary connection name: day, month, year, hour, minute, second of the UTC time.
std::string TemporaryConnectionName()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char name[32];
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions. The result is 14
    // digits, well inside the buffer.
    std::snprintf(name, sizeof name, "%02d%02d%04d%02d%02d%02d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return name;
}

// Takes the connection name and DHCP server from the answer when the interface is managed;
// otherwise falls back on the adapter's alias with an empty DHCP server.
AdapterNaming NameAdapter(const netsvc::NetworkAdapter& adapter,
                          const std::function<ManagedConnection(const std::string&)>& ask)
{
    const ManagedConnection c = ask(adapter.name);
    if (c.managed)
        return {c.name, c.dhcpServer};
    return {adapter.alias, ""};
}

}  // namespace

// Fills in only the seams the caller left empty, so a test can replace one and keep the others.
// After this the three functions can be called without a check; afterPoll stays optional and is
// tested where it is used.
CNodewardDlg::CNodewardDlg(NodewardSeams seams) : m_seams(std::move(seams))
{
    if (!m_seams.draw)
        m_seams.draw = [] { return std::rand(); };
    if (!m_seams.runCommand)
        m_seams.runCommand = &RunNetworkCommand;
    if (!m_seams.askNetworkManager)
        m_seams.askNetworkManager = &AskNetworkManager;
    if (m_seams.helperPath.empty())
        m_seams.helperPath = platform::ExecutableFolder() + "/brevantor-syshelper";
}

CNodewardDlg::~CNodewardDlg()
{
    CloseReceiverSocket();
}

bool CNodewardDlg::Create(wxWindow* parent)
{
    // Must precede CreateFromTemplate, which builds the controls: OnInitDialog looks the save
    // button up as a CXLightButton and fails if it is of another class.
    SetControlClass(IDC_NODEWARD_SAVE, ui::CreatedAs<CXLightButton>());
    return CreateFromTemplate(parent, Resources(), IDD_NODEWARD);
}

bool CNodewardDlg::OnInitDialog()
{
    auto* save = Control<CXLightButton>(IDC_NODEWARD_SAVE);
    if (!CConfiguratorDialog::OnInitDialog() || !save || !save->InitLamp())
        return false;
    save->SetLabel("Save Config");
    // The table gets its full size here, before the receiver socket exists, because HandleDatagram
    // writes entries by index and never grows it.
    m_replies.assign(REPLY_TABLE_ENTRIES, ArtPollReplyEntry{});
    std::vector<netsvc::NetworkAdapter> scanned;
    const auto ask = m_seams.askNetworkManager;
    // Also fills m_ownAddresses, which HandleDatagram needs to recognise the computer's own
    // datagrams, so the scan comes before the receiver is opened. The lambda holds a reference to
    // the local ask and must not outlive this call.
    if (!netsvc::ScanNetworkAdapters(scanned) ||
        !BuildAdapterTable(
            scanned, [&ask](const netsvc::NetworkAdapter& a) { return NameAdapter(a, ask); }, m_adapters,
            m_ownAddresses)) {
        tooldialogs::ShowZorqMessage(this, "ERROR QZNSNV_DetectNetwork", tooldialogs::ZORQ_ERROR);
        return false;
    }
    m_receiveState = RECEIVE_IDLE;
    if (!OpenReceiverSocket()) {
        tooldialogs::ShowZorqMessage(this, "ERROR CreateReceiverSocket", tooldialogs::ZORQ_ERROR);
        return false;
    }
    m_configState = CONFIG_NONE;
    m_mode = ARTNET_MODE_NOT_CONFIGURED;
    SetLamp(LAMP_GREY);
    ShowMessage(kWelcomeText, Status::Info);
    return true;
}

// Bound to all interfaces, this socket picks up replies that are broadcast rather than sent back
// to the polling socket. If the watch cannot be set up, m_socket goes back to -1 so that
// CloseReceiverSocket has nothing to undo.
bool CNodewardDlg::OpenReceiverSocket()
{
    m_socket = OpenArtNetSocket(INADDR_ANY, false);
    if (m_socket < 0)
        return false;
    if (!ui::WatchSocket(m_socket, Handle(), WM_ARTNET_SOCKET, ui::FD_READ)) {
        close(m_socket);
        m_socket = -1;
        return false;
    }
    return true;
}

void CNodewardDlg::CloseReceiverSocket()
{
    if (m_socket < 0)
        return;
    // The watch ends before the close, since the system may give the same descriptor number to the
    // next socket opened. Setting m_socket to -1 makes a second call harmless, as when the
    // destructor follows OnCancel.
    ui::UnwatchSocket(m_socket);
    close(m_socket);
    m_socket = -1;
}

void CNodewardDlg::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_ARTNET_SOCKET) {
        OnArtNetReceive();
        return;
    }
    CConfiguratorDialog::OnMessage(event);
}

void CNodewardDlg::OnArtNetReceive()
{
    // A notification already queued when the socket was closed can still be delivered.
    if (m_socket < 0)
        return;
    // Emptied first and rearmed afterwards, so a single notification covers however many datagrams
    // are waiting.
    DrainSocket(m_socket);
    ui::RearmSocket(m_socket);
}

void CNodewardDlg::DrainSocket(int fd)
{
    for (;;) {
        uint8_t buffer[REPLY_DATAGRAM_SIZE] = {};
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // With nothing left in the queue recvfrom returns -1 instead of blocking, which ends the
        // loop. A datagram longer than the buffer is cut to REPLY_DATAGRAM_SIZE.
        const ssize_t n =
            recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0)
            return;
        HandleDatagram(buffer, static_cast<std::size_t>(n), from.sin_addr.s_addr);
    }
}

void CNodewardDlg::HandleDatagram(const uint8_t* data, std::size_t size, uint32_t sender)
{
    // A broadcast poll also comes back to this computer's receiver; whatever was sent from one of
    // its own addresses is dropped before parsing.
    if (std::find(m_ownAddresses.begin(), m_ownAddresses.end(), sender) != m_ownAddresses.end())
        return;
    detect::ArtPollReplyFields reply;
    if (!detect::ParseArtPollReply(data, size, reply))
        return;
    if (m_receiveState == RECEIVE_POLL_REPLIES) {
        // The count is -1 after a failed detection, which keeps late replies out, and a full table
        // ignores further ones.
        if (m_replyCount < 0 || m_replyCount >= int(REPLY_TABLE_ENTRIES))
            return;
        ArtPollReplyEntry& entry = m_replies[static_cast<std::size_t>(m_replyCount++)];
        // Cleared before the copy because OnStartAutoConfig later parses the full datagram field:
        // after a shorter reply the rest must be zero, not remains of an earlier detection.
        entry = ArtPollReplyEntry{};
        std::memcpy(entry.datagram, data, std::min(size, sizeof entry.datagram));
        platform::CopyToField(entry.adapterAddressText, sizeof entry.adapterAddressText, m_pollingAddressText);
        // The reply is credited to the adapter being polled at this moment, not to one worked out
        // from the sender's address.
        entry.adapterIndex = m_pollingIndex;
    } else if (m_receiveState == RECEIVE_NODE_CHECK) {
        // Compares the address the node states inside its reply, not the one the datagram came
        // from, and compares it as text with the configured node address.
        if (netsvc::Ipv4Text(reply.ipField) == m_working.nodeText)
            m_nodeFound = true;
    }
}

int CNodewardDlg::SendPoll(int fd, uint32_t from, uint32_t to, bool broadcast)
{
    uint8_t poll[detect::ARTPOLL_SIZE];
    detect::BuildArtPoll(poll);
    if (!SendTo(fd, poll, sizeof poll, to))
        return 0;
    if (m_seams.afterPoll)
        m_seams.afterPoll(fd);
    return 1;
}

void CNodewardDlg::WaitForReplies(int fd)
{
    // Messages are dispatched during the wait, so replies arriving at the receiver socket are
    // handled meanwhile through OnArtNetReceive.
    platform::WaitPumping(kDetectionWaitMs);
    // A reply to the poll goes to its socket, the more specific one on the port, for as long as
    // that socket is open: it is taken once the wait is over, before the socket goes. (Taken at
    // once and closed, a reply that came in between was lost with the socket.)
    DrainSocket(fd);
}

// Polls the adapters one after the other, each with its own socket and its own wait, so three
// adapters take about 9 seconds. Returns the number of replies stored, 0 when there is none, or -1
// as soon as one adapter fails, in which case the remaining ones are not polled.
int CNodewardDlg::DetectArtNetNodes()
{
    m_replyCount = 0;
    for (std::size_t i = 0; i < m_adapters.size(); ++i) {
        const ArtNetAdapterRecord& a = m_adapters[i];
        const std::string addressText = platform::FieldText(a.addressText, sizeof a.addressText);
        const uint32_t address = ParsedOrZero(addressText);
        const uint32_t mask = ParsedOrZero(platform::FieldText(a.maskText, sizeof a.maskText));
        // Set before the poll leaves, because HandleDatagram copies both values into each reply it
        // stores.
        m_pollingAddressText = addressText;
        m_pollingIndex = static_cast<int>(i);
        m_receiveState = RECEIVE_POLL_REPLIES;
        const int fd = OpenArtNetSocket(address, true);
        const bool sent = fd >= 0 && SendPoll(fd, address, address | ~mask, true);
        if (sent)
            WaitForReplies(fd);
        // The socket is closed exactly once on each path: by this condition when the poll was
        // sent, and by the branch inside when it was not, since the test then stops before
        // reaching close.
        if (fd < 0 || !sent || close(fd) != 0) {
            if (fd >= 0 && !sent)
                close(fd);
            m_replyCount = -1;
            return -1;
        }
    }
    return m_replyCount;
}

// Needed around anything that calls WaitPumping, as clicks and close requests are still dispatched
// during the wait. Each call must be matched by EndOperation on every path, or the dialog stays
// disabled and refuses to close.
void CNodewardDlg::BeginOperation()
{
    m_busy = true;
    for (int id : kOperationButtons)
        if (wxWindow* b = Control(id))
            b->Disable();
    wxBeginBusyCursor();
}

void CNodewardDlg::EndOperation()
{
    wxEndBusyCursor();
    for (int id : kOperationButtons)
        if (wxWindow* b = Control(id))
            b->Enable();
    m_busy = false;
    ++m_operationsEnded;
}

void CNodewardDlg::ShowMessage(const std::string& text, Status status)
{
    m_status = status;
    tooldialogs::ShowStatusMessage(Control(IDC_NODEWARD_MESSAGE), Control<wxStaticBitmap>(IDC_NODEWARD_STATUS),
                                   Resources(), {IDB_NODEWARD_INFO, IDB_NODEWARD_WARNING, IDB_NODEWARD_ERROR}, text,
                                   status);
    // Repaints at once, because the caller often goes straight on with work that would delay the
    // normal repaint.
    Update();
}

std::string CNodewardDlg::MessageText() const
{
    wxWindow* area = Control(IDC_NODEWARD_MESSAGE);
    return area ? area->GetLabel().ToStdString(wxConvUTF8) : std::string();
}

void CNodewardDlg::SetLamp(int lamp)
{
    if (auto* save = Control<CXLightButton>(IDC_NODEWARD_SAVE))
        save->SetLamp(lamp);
}

// Gives -1 when the button does not exist.
int CNodewardDlg::Lamp() const
{
    auto* save = Control<CXLightButton>(IDC_NODEWARD_SAVE);
    return save ? save->Lamp() : -1;
}

void CNodewardDlg::ShowConfigSummary(const std::string& connectionName, const std::string& nodeName)
{
    ShowMessage(ConfigSummaryText(m_working, connectionName, nodeName), Status::Info);
}

void CNodewardDlg::OnCommand(int id, int code)
{
    // While an operation runs, clicks go to the base class and none of the handlers below is
    // entered.
    if (code != ui::BN_CLICKED || m_busy) {
        CConfiguratorDialog::OnCommand(id, code);
        return;
    }
    switch (id) {
    case IDC_NODEWARD_AUTO:
        OnStartAutoConfig();
        return;
    case IDC_NODEWARD_MANUAL:
        OnStartManualConfig();
        return;
    case IDC_NODEWARD_CHECK_NODE:
        OnCheckNode();
        return;
    case IDC_NODEWARD_CHECK_DMX:
        OnCheckDmxOut();
        return;
    case IDC_NODEWARD_SAVE:
        OnSaveConfig();
        return;
    default:
        CConfiguratorDialog::OnCommand(id, code);
    }
}

// A dialog that cannot be created counts as a refusal too. Both callers answer false with
// OnCancel, which may still ask about an unsaved configuration and leave the dialog open.
bool CNodewardDlg::ShowCurrentConfig()
{
    CCurrentConfigDialog current;
    if (!current.Create(this))
        return false;
    return current.RunModal() == ui::IDOK;
}

void CNodewardDlg::OnStartAutoConfig()
{
    if (!ShowCurrentConfig()) {
        OnCancel();
        return;
    }
    BeginOperation();
    ShowMessage("Détection du Réseau et de l'interface Art-Net/DMX en cours ...\n\nAttendez ...", Status::Info);
    // A run that fails leaves the configuration it found: the mode and the working texts come back.
    const WorkingConfig before = m_working;
    const int modeBefore = m_mode;
    m_mode = ARTNET_MODE_NOT_CONFIGURED;
    bool done = false;
    // Copied into a local because replies arriving during later waits can still raise
    // m_replyCount.
    const int count = DetectArtNetNodes();
    if (count < 0) {
        ShowMessage("Erreur de détection réseau.\n\nVérifiez que le pare-feu réseau laisse passer les données de "
                    "Nodeward.",
                    Status::Error);
    } else if (count == 0) {
        ShowMessage("Aucune interface Art-Net/DMX détectée.\n\nAssurez-vous que l'interface soit bien branchée au "
                    "réseau et alimentée.\nVérifiez que le pare-feu réseau laisse passer les données de Nodeward.",
                    Status::Warning);
    } else if (count > 1) {
        ShowMessage("Plusieurs interfaces Art-Net/DMX détectées.\nBranchez une seule interface, puis recommencez.",
                    Status::Warning);
    } else {
        // Stays intact during the waits in ConfigureAdapter: later replies are appended behind it,
        // and the count returns to 0 only in a new detection.
        const ArtPollReplyEntry& entry = m_replies[0];
        detect::ArtPollReplyFields reply;
        const bool parsed = detect::ParseArtPollReply(entry.datagram, sizeof entry.datagram, reply);
        if (parsed && entry.adapterIndex >= 0 && entry.adapterIndex < int(m_adapters.size())) {
            ShowMessage("Interface Art-Net/DMX détectée.\n\nConfiguration du réseau en cours ...\n\nAttendez ...",
                        Status::Info);
            const ArtNetAdapterRecord& adapter = m_adapters[static_cast<std::size_t>(entry.adapterIndex)];
            m_working.dhcp = 0;
            m_working.nodeText = netsvc::Ipv4Text(reply.ipField);
            // Gives no value when no local address can be derived for this node address; the user
            // is then sent to the manual configuration and the adapter is left alone.
            const std::optional<std::string> local = ChooseLocalAddress(m_working.nodeText, adapter.hardwareAddress,
                                                                        adapter.hardwareAddressLength, m_seams.draw);
            if (!local) {
                ShowMessage("Adresse de l'interface Art-Net/DMX non prise en charge.\nUtilisez [Start Manual Config].",
                            Status::Warning);
            } else {
                // Written before ConfigureAdapter, which reads the local address and mask from
                // m_working.
                m_working.localText = *local;
                m_working.maskText = ClassfulMask(*local);
                m_working.broadcastText = DirectedBroadcastText(*local, m_working.maskText);
                m_working.portAddress = PortAddressOfReply(reply);
                if (ConfigureAdapter(adapter)) {
                    m_mode = ARTNET_MODE_AUTOMATIC;
                    m_working.mode = m_mode;
                    // The record, the state and the lamp change only after the adapter was
                    // configured, so a failed run has just m_working and m_mode to restore.
                    m_record = FillArtNetInitFromNode(m_working, reply.longName, adapter);
                    m_configState = CONFIG_PREPARED;
                    SetLamp(LAMP_RED);
                    ShowConfigSummary(NODEWARD_CONNECTION_NAME, platform::Cp1252ToUtf8(reply.longName));
                    done = true;
                } else {
                    ShowMessage("\nErreur de configuration réseau.", Status::Error);
                }
            }
        }
    }
    if (!done) {
        m_working = before;
        m_mode = modeBefore;
    }
    EndOperation();
}

// Runs the commands in order, with a pause before each step, and stops at the first failure.
// Commands that already succeeded are not undone: if the second rename fails, the connection keeps
// its temporary name. With the default 1500 ms the four pauses alone take 6 seconds.
bool CNodewardDlg::ConfigureAdapter(const ArtNetAdapterRecord& adapter)
{
    const std::string interfaceName = platform::FieldText(adapter.adapterName, sizeof adapter.adapterName);
    const ManagedConnection connection = m_seams.askNetworkManager(interfaceName);
    NetworkTarget target;
    target.managed = connection.managed;
    target.uuid = connection.uuid;
    target.interfaceName = interfaceName;
    target.helperPath = m_seams.helperPath;
    target.asRoot = geteuid() == 0;
    // Only a result of exactly 1 counts as success.
    auto run = [this](const CommandArgs& args) { return m_seams.runCommand(args) == 1; };

    platform::WaitPumping(m_seams.commandPauseMs);
    if (!run(RenameCommand(target, TemporaryConnectionName())))
        return false;
    platform::WaitPumping(m_seams.commandPauseMs);
    if (!run(RenameCommand(target, NODEWARD_CONNECTION_NAME)))
        return false;
    platform::WaitPumping(m_seams.commandPauseMs);
    // Applies only to an adapter whose DHCP is off. When DhcpCommand has no command for the
    // target, the step is skipped and is not a failure.
    if (adapter.dhcpEnabled == 0)
        if (const std::optional<CommandArgs> dhcp = DhcpCommand(target); dhcp && !run(*dhcp))
            return false;
    platform::WaitPumping(m_seams.commandPauseMs);
    for (const CommandArgs& command : AddAddressCommands(target, m_working.localText, PrefixLength(m_working.maskText)))
        if (!run(command))
            return false;
    return true;
}

// Takes over the typed values without running any network command on the adapter. m_working is
// replaced only after the dialog returns a result, so on a cancel just the mode has to be put
// back.
void CNodewardDlg::OnStartManualConfig()
{
    if (!ShowCurrentConfig()) {
        OnCancel();
        return;
    }
    const int modeBefore = m_mode;
    m_mode = ARTNET_MODE_NOT_CONFIGURED;
    CManualConfigDialog manual;
    if (!manual.Create(this) || manual.RunModal() != ui::IDOK || !manual.Result()) {
        m_mode = modeBefore;
        return;
    }
    m_working = ManualWorkingConfig(*manual.Result());
    m_mode = ARTNET_MODE_MANUAL;
    m_record = FillArtNetInitManual(m_working);
    m_configState = CONFIG_PREPARED;
    SetLamp(LAMP_RED);
    ShowConfigSummary(" ", " ");
}

void CNodewardDlg::OnCheckNode()
{
    // Checked before BeginOperation, so this early return has no operation to end.
    if (!CheckConfiguredAddresses(m_working.localText, m_working.nodeText)) {
        tooldialogs::ShowZorqMessage(this, kInvalidAddressesText, tooldialogs::ZORQ_ERROR);
        return;
    }
    BeginOperation();
    ShowMessage("Validation du Réseau et de l'interface Art-Net/DMX en cours ...\n\nAttendez ...", Status::Info);
    // Cleared before the poll, otherwise a reply from an earlier check would validate this one.
    m_nodeFound = false;
    m_receiveState = RECEIVE_NODE_CHECK;
    const uint32_t local = ParsedOrZero(m_working.localText);
    const uint32_t node = ParsedOrZero(m_working.nodeText);
    // The poll goes straight to the node's address. Broadcast permission is requested only when
    // the configuration has its dhcp flag set.
    const int fd = OpenArtNetSocket(local, m_working.dhcp != 0);
    const bool sent = fd >= 0 && SendPoll(fd, local, node, m_working.dhcp != 0);
    if (sent)
        WaitForReplies(fd);
    const bool closed = fd >= 0 && close(fd) == 0;
    if (!sent || !closed) {
        ShowMessage(kSystemOrNetworkErrorText, Status::Error);
    } else {
        if (m_nodeFound) {
            // Added as a bit, so the automatic or manual mode stays readable beside it. It is
            // copied into the record, and reaches the file with the next save.
            m_mode |= ARTNET_MODE_CHECKED;
            m_record.mode = m_mode;
            ShowMessage("\nRéseau et Interface Art-Net/DMX validés.", Status::Info);
        } else {
            ShowMessage("\nErreur de configuration de l'interface Art-Net/DMX ou du réseau.", Status::Warning);
        }
    }
    EndOperation();
}

// Sends DMX_TEST_PACKETS packets to the node through one socket and stops at the first that cannot
// be sent. Only the first DMX_TEST_CHANNELS slots follow DmxTestLevel; the others stay at 0
// throughout.
bool CNodewardDlg::SendArtDmxTest()
{
    const int fd = OpenArtNetSocket(ParsedOrZero(m_working.localText), m_working.dhcp != 0);
    if (fd < 0)
        return false;
    const uint32_t node = ParsedOrZero(m_working.nodeText);
    artnet::ArtDmxPacket packet;
    packet.Build(m_working.portAddress);
    uint8_t levels[artnet::DMX_SLOT_COUNT] = {};
    bool ok = true;
    for (int i = 0; i < DMX_TEST_PACKETS && ok; ++i) {
        // The pause comes before each packet except the last, which follows the one before it
        // directly. The ramp thus lasts about (DMX_TEST_PACKETS - 1) x 100 ms.
        if (i < DMX_TEST_PACKETS - 1)
            platform::WaitPumping(kDmxStepMs);
        std::memset(levels, DmxTestLevel(i), DMX_TEST_CHANNELS);
        packet.SetLevels(levels);
        ok = SendTo(fd, packet.Bytes(), packet.Size(), node);
    }
    close(fd);
    return ok;
}

void CNodewardDlg::OnCheckDmxOut()
{
    if (!CheckConfiguredAddresses(m_working.localText, m_working.nodeText)) {
        tooldialogs::ShowZorqMessage(this, kInvalidAddressesText, tooldialogs::ZORQ_ERROR);
        return;
    }
    BeginOperation();
    ShowMessage("Un signal DMX est envoyé à l'interface.\nLes premiers 48 circuits montent à 50 %, puis redescendent "
                "à 0 %\n\nAttendez ...",
                Status::Info);
    platform::WaitPumping(kDetectionWaitMs);
    // Success means that the packets left this computer. No answer from the node is awaited, so
    // the user has to watch the output.
    if (SendArtDmxTest())
        ShowMessage("\nRéseau et Interface Art-Net/DMX : Sortie DMX terminée.", Status::Info);
    else
        ShowMessage(kSystemOrNetworkErrorText, Status::Error);
    EndOperation();
}

void CNodewardDlg::OnSaveConfig()
{
    if (!CheckConfiguredAddresses(m_working.localText, m_working.nodeText)) {
        tooldialogs::ShowZorqMessage(this, kInvalidAddressesText, tooldialogs::ZORQ_ERROR);
        return;
    }
    // Nothing prepared: the record would describe no configuration the texts show.
    if (m_configState == CONFIG_NONE) {
        ShowMessage(kSaveErrorText, Status::Error);
        return;
    }
    std::string error;
    const std::optional<std::string> path = ResolveSettingsFile(ARTNET_INIT_FILE_NAME, error);
    // The path is tested first, so nothing is written without one. On failure the state stays as
    // it was, and a prepared configuration still triggers the question in OnCancel.
    if (!path || !WriteArtNetInitFile(*path, m_record, error)) {
        ShowMessage(kSaveErrorText, Status::Error);
        return;
    }
    SetLamp(LAMP_GREEN);
    ShowMessage("\nSauvegarde de la configuration effectuée.", Status::Info);
    m_configState = CONFIG_SAVED;
}

void CNodewardDlg::OnCancel()
{
    // The close box and Escape wait for the running operation.
    if (m_busy)
        return;
    // Only a configuration that is prepared but not saved asks for confirmation; any answer other
    // than OK keeps the dialog open with its receiver still listening.
    if (m_configState == CONFIG_PREPARED &&
        tooldialogs::ShowZorqMessage(this, "La configuration n'a pas été sauvegardée.\n\nQuitter quand-même ?",
                                     tooldialogs::ZORQ_QUESTION_WARNING) != ui::IDOK)
        return;
    CloseReceiverSocket();
    EndDialog(ui::IDCANCEL);
}

}  // namespace nodeward
