#pragma once
// Everything the node network manager does to windows passes through this one interface: the
// main dialog's firmware flags, selection and information text, the replies an open Datagate or
// Wing editor takes, the ODE dialog's merge verification, the interface choice and the message
// boxes. The program's windows implement it; RecordingNodeManagerHost keeps what it is told, for
// tests and for the command-line tool.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nodemanager/NodeProtocol.h"

namespace nodemanager {

// What the main dialog keeps for the firmware upload loops and shows below the list.
struct MainDialogState {
    bool blockAcked = false;
    bool blockRejected = false;
    bool recoveryReplied = false;
    int currentBlock = 0;
    int selectedIndex = -1;
    std::string infoText;
};

enum class BoxIcon { Information, Exclamation, Error };

class NodeManagerHost {
public:
    virtual ~NodeManagerHost() = default;

    virtual MainDialogState& MainDialog() = 0;

    // The single-choice dialog of the interface choice; the index chosen, or -1 when it was
    // closed without a choice.
    virtual int ChooseInterface(const std::string& caption, const std::string& message,
                                const std::vector<std::string>& choices, int width, int height) = 0;
    virtual void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) = 0;
    // The main dialog's information text below the list (the unsupported-device line).
    virtual void ShowInfoText(const std::string& text) = 0;

    // A poll reply of a Datagate already listed: the Datagate editor's, when one is open.
    virtual void TakeProfileReply(const NodeDeviceRecord& reply, const uint8_t* datagram, std::size_t length) = 0;
    // A poll reply of a Wing already listed: its reported mode (byte 27), the 101 bytes from byte
    // 28 and its name (from byte 14, read within its field), with the sender's MAC so that the
    // Wing dialogs keep only their own wing's.
    virtual void TakeWingReply(const MacAddress& mac, uint8_t reportedMode,
                               const std::array<uint8_t, WING_SETTINGS_LENGTH>& settings, const std::string& name) = 0;
    // The ODE dialog's merge verification: true, with the 24 bytes it sent, while one is pending
    // for the node of this MAC.
    virtual bool MergeCheckPending(const MacAddress& mac, std::array<uint8_t, MERGE_SETTINGS_LENGTH>& sent) = 0;
    virtual void ClearMergeCheck() = 0;

    virtual void ClearDeviceListView() = 0;
};

// Keeps every call as a line ("box:<caption>:<text>", "choice:<caption>:<n>", "profile:<mac>",
// "wing:<mac>:<mode>", "merge-check-cleared", "list-view-cleared") and answers as it is set.
class RecordingNodeManagerHost : public NodeManagerHost {
public:
    MainDialogState state;
    std::vector<std::string> calls;
    int interfaceAnswer = 0;  // what ChooseInterface returns
    std::string lastChoiceMessage;
    std::vector<std::string> lastChoices;
    // A pending merge verification for this MAC with these bytes.
    bool mergePending = false;
    MacAddress mergeMac{};
    std::array<uint8_t, MERGE_SETTINGS_LENGTH> mergeSent{};
    // The last settings and name a Wing reply handed on.
    std::array<uint8_t, WING_SETTINGS_LENGTH> wingSettings{};
    std::string wingName;

    MainDialogState& MainDialog() override { return state; }
    int ChooseInterface(const std::string& caption, const std::string& message, const std::vector<std::string>& choices,
                        int width, int height) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
    void ShowInfoText(const std::string& text) override { state.infoText = text; }
    void TakeProfileReply(const NodeDeviceRecord& reply, const uint8_t* datagram, std::size_t length) override;
    void TakeWingReply(const MacAddress& mac, uint8_t reportedMode,
                       const std::array<uint8_t, WING_SETTINGS_LENGTH>& settings, const std::string& name) override;
    bool MergeCheckPending(const MacAddress& mac, std::array<uint8_t, MERGE_SETTINGS_LENGTH>& sent) override;
    void ClearMergeCheck() override;
    void ClearDeviceListView() override;

    // How many recorded lines begin with prefix.
    std::size_t Count(const std::string& prefix) const;
};

}  // namespace nodemanager
