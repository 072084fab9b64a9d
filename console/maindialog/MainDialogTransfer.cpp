// Show transfer between consoles: pings, offers and requests on the raw port, the sender and the
// receiver companions, and their results.
#include "console/maindialog/MainDialogTransfer.h"

#include <cstring>

#include "console/core/UiWait.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"
#include "console/records/ShowName.h"
#include "console/setup/dialogs/NetCmdMngrXDialog.h"
#include "console/setup/dialogs/ShowTransferChecks.h"
#include "console/showfile/dialogs/ShowDialog.h"
#include "console/sysinit/ShowliftLink.h"
#include "console/showfile/SetupFolders.h"
#include "console/showfile/ShowPaths.h"
#include "console/startup/DmxDetectLaunch.h"
#include "platform/ThreadMessage.h"
#include "ui/WindowHandle.h"

#include <atomic>
#include <cstdio>

namespace {

// Carries a show from one console to another by pairing small raw-port datagrams with two
// companion programs that move the file. On the offering side, SHOWXFER_OFFER sends the name to
// the peer, and the peer's request then starts the sender. On the other side, an accepted offer
// starts the receiver, and only its SHOWXFER_LISTENING result sends that request back.
// OnRawUdpCommand handles what the peer says, OnShowTransferResult what the dialog and the
// companions report. Both work on the context's ShowTransferState, whose fields must be filled
// before the step that reads them.
constexpr char SENT_ERROR[] = "Spectacle envoy\xe9 : Erreur.";
constexpr char SENT_SUCCESS[] = "Spectacle envoy\xe9 : Succ\xe8s.";
// The accents are single Latin-1 bytes. A hex escape runs on through any hex digit, so this one
// ends only because "u" is not one; a letter from a to f there would be swallowed.
constexpr char RECEIVED_ERROR[] = "Spectacle re\xe7u : Erreur.";
constexpr char RECEIVED_SUCCESS[] = "Spectacle re\xe7u : Succ\xe8s.";
constexpr int GO_AFTER_OPEN_MS = 100;
constexpr int RECEIVED_OUTCOME_MS = 1200;

ShowTransferStarters g_starters;
// Consumed by an exchange in OpenTransferDialogAtStart, so one setting opens the dialog at most
// once.
std::atomic<bool> g_transferDialogAtStart{false};

bool RealSender(const ShowTransferLaunch& launch, const std::string& name, int32_t action)
{
    return StartShowSender(launch, name, action);
}

bool RealReceiver(const ShowTransferLaunch& launch, const std::string& name)
{
    return StartShowReceiver(launch, name);
}

// The parameter is a reference to the whole array, so sizeof gives the field's size; with a plain
// pointer it would give the pointer's.
std::string NameOf(const char (&field)[SHOW_TRANSFER_NAME_SIZE])
{
    std::string name;
    TerminatedField(field, sizeof field, name);
    return name;
}

std::string AddressOf(const char (&field)[SHOW_TRANSFER_ADDRESS_SIZE])
{
    std::string address;
    TerminatedField(field, sizeof field, address);
    return address;
}

// Clears the whole field first, then copies at most N - 1 bytes, so the last byte stays zero and
// nothing of a longer previous text remains. Text that is too long is cut silently: "abcdef" into
// a 4-byte field leaves "abc" and the terminator.
template <std::size_t N> void CopyField(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Puts an empty line between name and outcome: "Demo" gives "Demo", a blank line, then the outcome
// text.
std::string NamedOutcome(const std::string& name, const char* outcome)
{
    return ShortenedTransferName(name) + "\n\n" + outcome;
}

}  // namespace

void SetShowTransferStarters(const ShowTransferStarters& starters)
{
    g_starters = starters;
}

void SetTransferDialogAtStart(bool open)
{
    g_transferDialogAtStart.store(open);
}

void CMainDialog::InstallShowTransferOpener()
{
    // Without a pack the callback is left unset here, which is why OpenTransferDialogAtStart tests
    // it before calling.
    if (m_pack == nullptr)
        return;
    // The context outlives the dialog: the opener finds the dialog that holds the console now.
    m_context.SetupDialogs.networkShowTransfer = [](ui::WindowHandle parent, int adapter) {
        if (CMainDialog* dialog = ConsoleMainDialog())
            dialog->RunShowTransferDialog(parent, adapter);
    };
}

// Gives the dialog its access to the network, the show folders and the boxes as callbacks, so it
// needs no knowledge of CMainDialog. The service pointer and the adapter are captured by value;
// the callbacks that capture this need the main dialog to be alive when they run.
void CMainDialog::RunShowTransferDialog(ui::WindowHandle parent, int adapter)
{
    if (m_pack == nullptr)
        return;
    {
        const NetworkServiceCalls* calls = m_context.networkCalls;
        // One guard for the three adapter getters: a missing service, a missing function or a
        // result other than 1 all become an empty string. The last byte is forced to zero so that
        // reading stops inside the buffer.
        auto adapterText = [calls, adapter](int (*get)(int, char*)) {
            char text[64] = {};
            if (calls == nullptr || get == nullptr || get(adapter, text) != 1)
                return std::string();
            text[sizeof text - 1] = '\0';
            return std::string(text);
        };
        NetCmdMngrXHost host;
        host.context = &m_context;
        host.localAddress = [=] { return adapterText(calls != nullptr ? calls->getLocalAddress : nullptr); };
        host.localMask = [=] { return adapterText(calls != nullptr ? calls->getLocalMask : nullptr); };
        host.routerAddress = [=] { return adapterText(calls != nullptr ? calls->getRouterAddress : nullptr); };
        host.neighbours = [calls, adapter] {
            std::vector<std::string> rows;
            if (calls == nullptr || calls->getNetTableCount == nullptr || calls->getNetTableAddress == nullptr)
                return rows;
            const int count = calls->getNetTableCount();
            // The cap of 1024 bounds the loop whatever count the service reports. Rows with a null
            // result are skipped, so a position in the list is not a table row: with 3 rows and
            // the second one null, the third lands at index 1.
            for (int row = 0; row < count && row < 1024; ++row) {
                char text[64] = {};
                if (calls->getNetTableAddress(adapter, row, text) != nullptr) {
                    text[sizeof text - 1] = '\0';
                    rows.emplace_back(text);
                }
            }
            return rows;
        };
        host.showTitles = [this] {
            std::vector<std::string> titles;
            const SetupFoldersNVX& folders = CurrentFolders();
            for (const std::string& title : ListShowFiles(folders.showsFolder)) {
                const std::string path = ShowFilePathOf(folders.showsFolder, title);
                // Only titles whose file passes the version check are listed, so a show file
                // present in the folder can be missing from the dialog.
                if (!path.empty() && ShowliftVerifyShowVersion(path.c_str()) == 1)
                    titles.push_back(title);
            }
            return titles;
        };
        host.currentShowName = [this] {
            if (m_context.Show() == nullptr)
                return std::string();
            return std::string(FieldView(CurrentFolders().showName, sizeof CurrentFolders().showName));
        };
        host.hostName = [calls](const std::string& address) {
            std::vector<char> name(1025, '\0');
            if (calls == nullptr || calls->getRemoteName == nullptr)
                return std::string();
            // The result is not looked at: if the call writes nothing, the zeroed buffer yields an
            // empty name.
            calls->getRemoteName(address.c_str(), name.data());
            name.back() = '\0';
            return std::string(name.data());
        };
        host.sendPing = [calls](const std::string& address) {
            // True means the request left, not that the peer answered. The answer comes in later
            // through OnRawUdpCommand, which sets PingReplyEvent.
            return ConsoleNetwork().NetworkAvailable.load() != 0 && calls != nullptr &&
                   calls->sendPingRequest != nullptr && calls->sendPingRequest(address.c_str()) == 1;
        };
        // Posts the offer as a message instead of sending it here. OnShowTransferResult reads the
        // name and the peer from ShowTransferState when it handles SHOWXFER_OFFER, so both must be
        // stored before this is called.
        host.postOffer = [self = m_self] {
            return ui::PostUiMessage(self, WM_SHOW_TRANSFER_RESULT, SHOWXFER_OFFER, 0);
        };
        host.errorBox = [this](const char* text) { ErrorBox(text); };
        RunNetCmdMngrXDialog(host, *m_pack, ui::WindowFromHandle(parent));
    }
}

void CMainDialog::OpenTransferDialogAtStart()
{
    // The order matters: outside the test mode the flag is not touched, and inside it the exchange
    // clears the flag even when no opener is installed.
    if (!MainDialogTestMode() || !g_transferDialogAtStart.exchange(false) ||
        !m_context.SetupDialogs.networkShowTransfer)
        return;
    std::fprintf(stderr, "transfer:dialog:open\n");
    m_context.SetupDialogs.networkShowTransfer(m_self, m_context.NetworkSetup.adapterIndex);
    std::fprintf(stderr, "transfer:dialog:closed\n");
}

std::string CMainDialog::TransferLocalAddress() const
{
    const NetworkServiceCalls* calls = m_context.networkCalls;
    char text[64] = {};
    if (calls == nullptr || calls->getCurrentLocalAddress == nullptr || calls->getCurrentLocalAddress(text) != 1)
        return {};
    text[sizeof text - 1] = '\0';
    return text;
}

std::string CMainDialog::TransferLocalMask() const
{
    const NetworkServiceCalls* calls = m_context.networkCalls;
    char text[64] = {};
    if (calls == nullptr || calls->getLocalMask == nullptr ||
        calls->getLocalMask(m_context.NetworkSetup.adapterIndex, text) != 1)
        return {};
    text[sizeof text - 1] = '\0';
    return text;
}

// Gathers what either companion needs to reach the peer and report back. It records the calling
// thread as the UI thread, so it has to run on that thread. The %s in the path stays literal for
// the show name: a folder "shows" gives "shows/%s.bvw".
ShowTransferLaunch CMainDialog::TransferLaunchTo(const std::string& peer) const
{
    ShowTransferLaunch launch;
    launch.installFolder = InstallFolder().value_or(std::string());
    launch.uiThreadId = platform::CurrentThreadId();
    launch.peerAddress = peer;
    launch.pathFormat =
        std::string(FieldView(CurrentFolders().showsFolder, sizeof CurrentFolders().showsFolder)) + "/%s.bvw";
    return launch;
}

// Returns true when the service accepted the packet, which does not prove that it arrived. An
// empty destination is refused before anything is built.
bool CMainDialog::SendTransferPacket(uint16_t command, const char* name, const char* destination)
{
    const NetworkServiceCalls* calls = m_context.networkCalls;
    if (calls == nullptr || calls->sendRawPacketToAddr == nullptr || destination == nullptr || destination[0] == '\0')
        return false;
    // Starts all zero, so the fields not set here go out as zeros and the copy, one byte short of
    // the field, keeps its terminator.
    RawPacket packet{};
    packet.magic = RAW_PACKET_MAGIC;
    packet.command = command;
    if (name != nullptr)
        std::strncpy(packet.text, name, sizeof packet.text - 1);
    return calls->sendRawPacketToAddr(&packet, destination) == 1;
}

void CMainDialog::OnRawUdpCommand(const RawPacket& packet, uint32_t source)
{
    const std::string local = TransferLocalAddress();
    // Every command names its console: a datagram meant for another one is not ours.
    if (!AddressedTo(packet, local.c_str()) || source == 0)
        return;
    ShowTransferState& state = m_context.ShowTransferState;
    const std::string from = HostOrderAddressText(source);
    switch (packet.command) {
    case RAWCMD_PING_REQUEST:
        // Answered to where it came from, whatever its sender text says.
        if (m_context.networkCalls != nullptr && m_context.networkCalls->sendPingReply != nullptr)
            m_context.networkCalls->sendPingReply(from.c_str());
        break;
    case RAWCMD_PING_REPLY:
        // A reply counts only while a ping is awaited and only from the machine that was pinged,
        // so a late or unrelated one cannot wake the waiter.
        if (state.waitingForPing && from == AddressOf(state.transferPeerAddress))
            m_context.PingReplyEvent.Set();
        break;
    case RAWCMD_SHOW_OFFER: {
        std::string sender, name;
        // A refused offer returns before the state is written and without a box, so it leaves no
        // trace on this console.
        if (!AcceptShowOffer(packet, source, local.c_str(), TransferLocalMask().c_str(), sender, name))
            return;
        // Stored before the receiver starts, because StartShowReceiverForOffer reads both fields,
        // and SHOWXFER_LISTENING reads them again to address and name the request.
        CopyField(state.offeringPeerAddress, sender);
        CopyField(state.receivedShowName, name);
        if (!StartShowReceiverForOffer())
            ErrorBox((std::string("\n") + RECEIVED_ERROR).c_str());
        break;
    }
    case RAWCMD_SHOW_REQUEST: {
        // Only the peer this console offered a show to, once per offer.
        std::string sender;
        if (!state.offerPending || !TerminatedField(packet.sender, sizeof packet.sender, sender) || sender != from ||
            from != AddressOf(state.transferPeerAddress))
            return;
        // Cleared before the start, so a repeated request finds nothing pending. If the start
        // fails, it stays cleared and a new offer is needed.
        state.offerPending = false;
        StartShowSender();
        break;
    }
    default:
        break;
    }
}

// Leaves the error box to its caller, unlike StartShowSender, which shows its own.
bool CMainDialog::StartShowReceiverForOffer()
{
    const ShowTransferState& state = m_context.ShowTransferState;
    const ShowTransferLaunch launch = TransferLaunchTo(AddressOf(state.offeringPeerAddress));
    const std::string name = NameOf(state.receivedShowName);
    return g_starters.receiver != nullptr ? g_starters.receiver(launch, name) : RealReceiver(launch, name);
}

void CMainDialog::StartShowSender()
{
    const ShowTransferState& state = m_context.ShowTransferState;
    const ShowTransferLaunch launch = TransferLaunchTo(AddressOf(state.transferPeerAddress));
    const std::string name = NameOf(state.transferShowName);
    const bool started =
        IsUsableShowName(name) && (g_starters.sender != nullptr ? g_starters.sender(launch, name, state.transferAction)
                                                                : RealSender(launch, name, state.transferAction));
    if (!started)
        ErrorBox((std::string("\n") + SENT_ERROR).c_str());
}

// Returns whether the requested action was carried out, which ShowReceivedOutcome then displays.
// An unknown action is a failure.
bool CMainDialog::OpenReceivedShowByAction(int64_t action)
{
    const std::string name = NameOf(m_context.ShowTransferState.receivedShowName);
    if (!IsUsableShowName(name))
        return false;
    // Tested before the busy conditions below: storing replaces nothing, so it succeeds even with
    // an editor open.
    if (action == SHOW_ACTION_STORE)
        return true;
    if (action != SHOW_ACTION_OPEN && action != SHOW_ACTION_OPEN_AND_GO)
        return false;
    // The file is stored; the show in use is not replaced under an editor, a modal window, a show
    // change or a quit, whose windows hold what an opening would free.
    if (IsAnyEditorOpen(this) != 0 || !m_context.ConsoleKeysEnabled.load() || m_context.ShowChangeInProgress() ||
        m_context.QuitPosted.load() != 0)
        return false;
    if (OpenReceivedShow(name) == 0)
        return false;
    if (action == SHOW_ACTION_OPEN_AND_GO) {
        // Copied before the wait because pumping messages can destroy this dialog. The window is
        // then tested first, ahead of any member.
        const ui::WindowHandle self = m_self;
        WaitPumpingMessages(GO_AFTER_OPEN_MS);
        if (!ui::IsWindowAlive(self) || m_context.QuitPosted.load() != 0 || m_context.Show() == nullptr)
            return true;
        OnGo();
    }
    return true;
}

void CMainDialog::ShowReceivedOutcome(bool success)
{
    const NetworkServiceCalls* calls = m_context.networkCalls;
    const char* text = success ? RECEIVED_SUCCESS : RECEIVED_ERROR;
    if (MainDialogTestMode())
        std::fprintf(stderr, "transfer:received:%s\n", success ? "ok" : "error");
    if (calls != nullptr && calls->startWarnBox != nullptr)
        calls->startWarnBox(text);
    // Keeps the box up for the delay while messages are still handled. The service pointer was
    // taken before the wait, so the same service that started the box stops it.
    WaitPumpingMessages(RECEIVED_OUTCOME_MS);
    if (calls != nullptr && calls->stopWarnBox != nullptr)
        calls->stopWarnBox();
}

// wParam tells which step ended; lParam is used for SHOWXFER_RECEIVED alone, where it carries the
// action. Codes not listed are ignored.
void CMainDialog::OnShowTransferResult(uint64_t wParam, int64_t lParam)
{
    ShowTransferState& state = m_context.ShowTransferState;
    switch (wParam) {
    case SHOWXFER_SEND_FAILED:
        ErrorBox(NamedOutcome(NameOf(state.transferShowName), SENT_ERROR).c_str());
        break;
    case SHOWXFER_SENT:
        if (m_context.boxes.infoBox != nullptr)
            m_context.boxes.infoBox(NamedOutcome(NameOf(state.transferShowName), SENT_SUCCESS).c_str());
        break;
    case SHOWXFER_RECV_FAILED:
        ErrorBox(NamedOutcome(NameOf(state.receivedShowName), RECEIVED_ERROR).c_str());
        break;
    case SHOWXFER_RECEIVED:
        // The action runs first, so the box reports its result and not merely the arrival of the
        // file.
        ShowReceivedOutcome(OpenReceivedShowByAction(lParam));
        break;
    case SHOWXFER_LISTENING:
        // The request waits for this point because it makes the peer start its sender, which needs
        // a receiver already listening.
        if (!SendTransferPacket(RAWCMD_SHOW_REQUEST, state.receivedShowName, state.offeringPeerAddress))
            ErrorBox((std::string("\n") + RECEIVED_ERROR).c_str());
        break;
    case SHOWXFER_OFFER:
        // Pending only if the offer went out. A failed send also cancels an earlier pending offer,
        // so a later request is refused.
        state.offerPending = SendTransferPacket(RAWCMD_SHOW_OFFER, state.transferShowName, state.transferPeerAddress);
        if (!state.offerPending)
            ErrorBox((std::string("\n") + SENT_ERROR).c_str());
        break;
    default:
        break;
    }
}
