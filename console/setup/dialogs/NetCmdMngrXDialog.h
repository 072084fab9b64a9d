#pragma once
// "Network Show Transfert" (CNetCmdMngrXDialog, modal): the operator chooses another console of the
// subnet, a show of the shows folder and what that console does with it; "Send Show" pings the
// console and, once it answers, hands the offer to the main dialog.
#include "console/screen/DialogLook.h"

#include <functional>
#include <string>
#include <vector>

class wxMouseEvent;
namespace ui {
class ResourceSource;
}
class ConsoleContext;

// What the dialog asks of the console. Texts are Windows-1252.
struct NetCmdMngrXHost {
    std::function<std::string()> localAddress;  // the adapter's address, mask and router
    std::function<std::string()> localMask;
    std::function<std::string()> routerAddress;
    std::function<std::vector<std::string>()> neighbours;  // the adapter's IP net table rows
    std::function<std::vector<std::string>()> showTitles;  // the shows folder's accepted shows
    std::function<std::string()> currentShowName;          // empty: no show open
    std::function<std::string(const std::string& address)> hostName;
    std::function<bool(const std::string& address)> sendPing;
    // The offer for the state's transfer posted to the console; false when it cannot be posted.
    std::function<bool()> postOffer;
    std::function<void(const char* text)> errorBox;
    ConsoleContext* context = nullptr;  // the transfer state and the ping reply's event
};

inline constexpr int PING_REPLY_WAIT_MS = 3000;

class CNetCmdMngrXDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ENTRY;
    static constexpr int HELP_PAGE = 23;  // F1: "Network.html"

    explicit CNetCmdMngrXDialog(NetCmdMngrXHost& host);

    // "Send Show": the state filled from the three choices, the ping and its wait, then the offer
    // or the error box. Refused while its own wait runs (the button is greyed meanwhile).
    void OnSendShow();
    void ResolveHostName();
    bool SendPending() const { return m_sending; }

    std::vector<std::string> Destinations() const;
    std::vector<std::string> Shows() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    void OnHostNameDoubleClick(wxMouseEvent& event);
    std::string ChosenText(int id) const;

    NetCmdMngrXHost& m_host;
    bool m_sending = false;
};

// Runs the dialog modally over parent.
void RunNetCmdMngrXDialog(NetCmdMngrXHost& host, const ui::ResourceSource& pack, wxWindow* parent);
