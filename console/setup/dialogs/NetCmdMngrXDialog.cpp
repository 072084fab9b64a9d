/*
 * Fills a modal dialog from the callbacks of its host and turns the operator's three choices into
 * a show transfer offer. OnInitDialog loads the combos, OnCommand routes their notifications, and
 * OnSendShow writes the choices into the context's ShowTransferState, pings the peer and waits for
 * PingReplyEvent while messages are still pumped. The offer is posted once that event is set; the
 * other outcomes of a send end in the error box, unless the window went away during the wait. Text
 * is Windows-1252 on the host's side and wxString in the controls, so it is converted at each
 * crossing.
 */
#include "console/setup/dialogs/NetCmdMngrXDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/setup/dialogs/ShowTransferChecks.h"
#include "console/setup/RemoteCommand.h"
#include "console/records/ShowName.h"
#include "platform/PumpedWait.h"
#include "screenpack/FacepackIds.h"

#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cstring>

using namespace facepack;

namespace {

wxString FromCp1252(const std::string& text)
{
    return wxString(text.c_str(), wxCSConv(wxFONTENCODING_CP1252), text.size());
}

std::string ToCp1252(const wxString& text)
{
    const wxCharBuffer bytes = text.mb_str(wxCSConv(wxFONTENCODING_CP1252));
    // A conversion that yields no buffer becomes an empty text, because a std::string must not be
    // built from a null pointer.
    return bytes.data() != nullptr ? std::string(bytes.data()) : std::string();
}

constexpr const char* ACTION_TEXTS[] = {"( NONE )", "LOAD", "LOAD & GO"};
// Runs parallel to ACTION_TEXTS: the row chosen in the options combo is the index here, so row 2,
// "LOAD & GO", gives SHOW_ACTION_OPEN_AND_GO. Change both arrays together.
constexpr int32_t ACTIONS[] = {SHOW_ACTION_STORE, SHOW_ACTION_OPEN, SHOW_ACTION_OPEN_AND_GO};
constexpr char SENT_ERROR[] = "Spectacle envoy\xe9 : Erreur.";

template <std::size_t N> bool CopyField(char (&field)[N], const std::string& text)
{
    // The field is zeroed first, so a copied text is terminated and leaves no old bytes behind it.
    // One byte is kept for the terminator: a field of 16 takes 15 characters, and a longer text is
    // refused, not cut, with the field left empty.
    std::memset(field, 0, N);
    if (text.size() >= N)
        return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

std::vector<std::string> ComboTexts(const wxComboBox* combo)
{
    std::vector<std::string> texts;
    for (unsigned i = 0; combo != nullptr && i < combo->GetCount(); ++i)
        texts.push_back(ToCp1252(combo->GetString(i)));
    return texts;
}

}  // namespace

const int CNetCmdMngrXDialog::TEMPLATE_ENTRY = IDD_NETWORK_SHOW_TRANSFER_ENTRY;

CNetCmdMngrXDialog::CNetCmdMngrXDialog(NetCmdMngrXHost& host) : m_host(host)
{
}

bool CNetCmdMngrXDialog::OnInitDialog()
{
    HoldConsoleKeys();
    if (!CKeysOffDialog::OnInitDialog())
        return false;
    auto* destinations = Control<wxComboBox>(IDC_XFER_DESTINATION);
    auto* shows = Control<wxComboBox>(IDC_XFER_SHOW);
    auto* options = Control<wxComboBox>(IDC_XFER_OPTIONS);
    auto* hostName = Control<wxStaticText>(IDC_XFER_HOST_NAME);
    if (destinations == nullptr || shows == nullptr || options == nullptr || hostName == nullptr)
        return false;

    // The other machines of the adapter's subnet: not this one, not the router.
    const std::string local = m_host.localAddress ? m_host.localAddress() : std::string();
    const std::string mask = m_host.localMask ? m_host.localMask() : std::string();
    const std::string router = m_host.routerAddress ? m_host.routerAddress() : std::string();
    if (m_host.neighbours) {
        for (const std::string& address : m_host.neighbours()) {
            if (address.empty() || address == local || address == router ||
                !IsSameSubnet(address.c_str(), local.c_str(), mask.c_str()))
                continue;
            // The neighbour rows may repeat an address; the case-sensitive search keeps one entry
            // for each.
            if (destinations->FindString(FromCp1252(address), true) == wxNOT_FOUND)
                destinations->Append(FromCp1252(address));
        }
    }
    if (destinations->GetCount() > 0)
        destinations->SetSelection(0);
    hostName->SetLabel(wxString());

    const std::string current = m_host.currentShowName ? m_host.currentShowName() : std::string();
    int chosen = 0;
    if (m_host.showTitles) {
        for (const std::string& title : m_host.showTitles()) {
            // The count before the append is the row this title is about to take: with "Demo"
            // already in, "Gala Night" gets row 1. Without a match row 0 stays chosen.
            if (!current.empty() && SameShowName(title, current))
                chosen = static_cast<int>(shows->GetCount());
            shows->Append(FromCp1252(title));
        }
    }
    if (shows->GetCount() > 0)
        shows->SetSelection(chosen);

    for (const char* text : ACTION_TEXTS)
        options->Append(wxString::FromUTF8(text));
    options->SetSelection(0);

    hostName->Bind(wxEVT_LEFT_DCLICK, &CNetCmdMngrXDialog::OnHostNameDoubleClick, this);
    BindQuickHelpKey(this, HELP_PAGE);
    return true;
}

void CNetCmdMngrXDialog::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_XFER_DESTINATION:
        // The name shown belonged to the previous address, so it is blanked until the next lookup.
        if (code == ui::CBN_SELCHANGE)
            Control<wxStaticText>(IDC_XFER_HOST_NAME)->SetLabel(wxString());
        return;
    case IDC_XFER_SEND_SHOW:
        if (code == ui::BN_CLICKED)
            OnSendShow();
        return;
    default:
        CKeysOffDialog::OnCommand(id, code);
    }
}

void CNetCmdMngrXDialog::OnHostNameDoubleClick(wxMouseEvent& event)
{
    event.Skip();
    ResolveHostName();
}

void CNetCmdMngrXDialog::ResolveHostName()
{
    const std::string address = ChosenText(IDC_XFER_DESTINATION);
    if (address.empty() || !m_host.hostName)
        return;
    std::string name;
    {
        // The busy cursor lasts to the end of this block, which covers just the lookup.
        wxBusyCursor wait;
        name = m_host.hostName(address);
    }
    Control<wxStaticText>(IDC_XFER_HOST_NAME)->SetLabel(FromCp1252(name));
}

std::string CNetCmdMngrXDialog::ChosenText(int id) const
{
    const auto* combo = Control<wxComboBox>(id);
    if (combo == nullptr || combo->GetSelection() == wxNOT_FOUND)
        return {};
    return ToCp1252(combo->GetString(static_cast<unsigned>(combo->GetSelection())));
}

std::vector<std::string> CNetCmdMngrXDialog::Destinations() const
{
    return ComboTexts(Control<wxComboBox>(IDC_XFER_DESTINATION));
}

std::vector<std::string> CNetCmdMngrXDialog::Shows() const
{
    return ComboTexts(Control<wxComboBox>(IDC_XFER_SHOW));
}

void CNetCmdMngrXDialog::OnSendShow()
{
    // One wait at a time: a second click while the ping is awaited would nest another wait.
    if (m_sending || m_host.context == nullptr)
        return;
    ShowTransferState& state = m_host.context->ShowTransferState;
    state.Clear();
    const std::string peer = ChosenText(IDC_XFER_DESTINATION);
    const std::string show = ChosenText(IDC_XFER_SHOW);
    const auto* options = Control<wxComboBox>(IDC_XFER_OPTIONS);
    const int action = options != nullptr ? options->GetSelection() : wxNOT_FOUND;
    bool answered = false;
    // The tests run left to right and stop at the first failure. The range check on action also
    // rejects wxNOT_FOUND, which is -1, before it can index ACTIONS.
    const bool chosen = !peer.empty() && !show.empty() && action >= 0 && action < 3 &&
                        CopyField(state.transferPeerAddress, peer) && CopyField(state.transferShowName, show);
    if (chosen) {
        state.transferAction = ACTIONS[action];
        PingReplyEvent& reply = m_host.context->PingReplyEvent;
        // The event is reset before the ping goes out: a leftover reply would end the wait at
        // once, and a reset after sendPing could wipe out a quick answer.
        reply.Reset();
        state.waitingForPing = true;
        if (m_host.sendPing && m_host.sendPing(peer)) {
            // Taken by value before the wait, since the pumped messages may destroy the dialog.
            // Afterwards the handle alone tells whether m_sending and the button still exist.
            const ui::WindowHandle self = Handle();
            wxWindow* button = Control(IDC_XFER_SEND_SHOW);
            m_sending = true;
            if (button != nullptr)
                button->Enable(false);
            answered = platform::WaitPumping(PING_REPLY_WAIT_MS, [&reply] { return reply.IsSet(); });
            if (!ui::IsWindowAlive(self))
                return;
            m_sending = false;
            if (button != nullptr)
                button->Enable(true);
        }
        state.waitingForPing = false;
        reply.Reset();
    }
    // A missing choice, a text too long for its field, a ping not sent, a silent peer and an offer
    // not posted all fall through to the same error box.
    if (answered && m_host.postOffer && m_host.postOffer())
        return;
    if (m_host.errorBox)
        m_host.errorBox((ShortenedTransferName(show) + "\n\n" + SENT_ERROR).c_str());
}

void RunNetCmdMngrXDialog(NetCmdMngrXHost& host, const ui::ResourceSource& pack, wxWindow* parent)
{
    CNetCmdMngrXDialog dialog(host);
    if (!dialog.CreateFromTemplate(parent, pack, IDD_NETWORK_SHOW_TRANSFER))
        return;
    dialog.RunModal();
}
