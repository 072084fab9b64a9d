#pragma once
// Nodeward's main dialog: finds the one Art-Net node on the computer's networks, gives the adapter
// towards it a name and an address in the node's network, checks that the node answers, sends it
// a short DMX ramp and saves the configuration to ArtNetInit.bin.
#include "configurators/Nodeward/NetworkCommands.h"
#include "configurators/Nodeward/NodewardConfig.h"
#include "toolshared/dialogs/ConfiguratorDialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CXLightButton;

namespace nodeward {

// The socket's notification to the dialog.
inline constexpr ui::MessageId WM_ARTNET_SOCKET = 1096;

using tooldialogs::Status;

// What the dialog runs on that a test replaces.
struct NodewardSeams {
    RandomDraw draw;  // rand() unless given
    // The commands that name the adapter and give it its address; RunNetworkCommand unless given.
    std::function<int(const std::vector<std::string>&)> runCommand;
    // What NetworkManager says of an interface; AskNetworkManager unless given.
    std::function<ManagedConnection(const std::string&)> askNetworkManager;
    // Where brevantor-syshelper is: beside the program unless given.
    std::string helperPath;
    // The length of the pauses of the automatic configuration between two commands (1500 ms).
    int commandPauseMs = 1500;
    // Runs right after a poll left, with the socket it left from (a test holds the dialog there
    // until a reply has come to that socket); nothing unless given.
    std::function<void(int)> afterPoll;
};

class CNodewardDlg : public tooldialogs::CConfiguratorDialog {
public:
    explicit CNodewardDlg(NodewardSeams seams = {});
    ~CNodewardDlg() override;
    bool Create(wxWindow* parent);

    // What the dialog holds, for the tests.
    int ConfigState() const { return m_configState; }
    int Mode() const { return m_mode; }
    int ReceiveState() const { return m_receiveState; }
    int ReplyCount() const { return m_replyCount; }
    bool Busy() const { return m_busy; }
    // Operations (detections, checks, DMX tests) that have ended.
    int OperationsEnded() const { return m_operationsEnded; }
    const WorkingConfig& Working() const { return m_working; }
    const ArtNetInitRecord& Record() const { return m_record; }
    const std::vector<ArtNetAdapterRecord>& Adapters() const { return m_adapters; }
    std::string MessageText() const;
    Status CurrentStatus() const { return m_status; }
    int Lamp() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;
    // Enter does nothing in the main dialog.
    void OnOK() override {}
    void OnCancel() override;

private:
    bool OpenReceiverSocket();
    void CloseReceiverSocket();
    void OnArtNetReceive();
    void DrainSocket(int fd);
    void HandleDatagram(const uint8_t* data, std::size_t size, uint32_t sender);
    int DetectArtNetNodes();
    int SendPoll(int fd, uint32_t from, uint32_t to, bool broadcast);
    void WaitForReplies(int fd);

    void OnStartAutoConfig();
    bool ConfigureAdapter(const ArtNetAdapterRecord& adapter);
    void OnStartManualConfig();
    void OnCheckNode();
    void OnCheckDmxOut();
    bool SendArtDmxTest();
    void OnSaveConfig();
    // The saved configuration before a new one: false when the program is to end.
    bool ShowCurrentConfig();

    void BeginOperation();
    void EndOperation();
    void ShowMessage(const std::string& text, Status status);
    void SetLamp(int lamp);
    void ShowConfigSummary(const std::string& connectionName, const std::string& nodeName);

    NodewardSeams m_seams;
    ArtNetInitRecord m_record{};
    WorkingConfig m_working;
    int m_configState = CONFIG_NONE;
    int m_mode = ARTNET_MODE_NOT_CONFIGURED;
    int m_receiveState = RECEIVE_IDLE;
    std::vector<ArtPollReplyEntry> m_replies;
    int m_replyCount = 0;
    bool m_nodeFound = false;
    std::vector<ArtNetAdapterRecord> m_adapters;
    std::vector<uint32_t> m_ownAddresses;
    int m_socket = -1;
    std::string m_pollingAddressText;
    int m_pollingIndex = -1;
    bool m_busy = false;
    int m_operationsEnded = 0;
    Status m_status = Status::Info;
};

}  // namespace nodeward
