#pragma once
// The window side of the node manager's host: the main dialog's state and text, the family
// dialogs' replies, the interface choice and the message boxes.
#include <map>

#include "nodemanager/NodeManagerHost.h"

namespace fleetscope {

class MainFrame;

class FleetscopeHost : public nodemanager::NodeManagerHost {
public:
    explicit FleetscopeHost(MainFrame& frame) : m_frame(frame) {}

    nodemanager::MainDialogState& MainDialog() override;
    int ChooseInterface(const std::string& caption, const std::string& message, const std::vector<std::string>& choices,
                        int width, int height) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, nodemanager::BoxIcon icon) override;
    void ShowInfoText(const std::string& text) override;
    void TakeProfileReply(const nodemanager::NodeDeviceRecord& reply, const uint8_t* datagram,
                          std::size_t length) override;
    // A wing reply reaches the wing dialogs with or without the name the wing reports: the
    // manager's reply hand-over is widening to carry it, and this host takes either form.
    void TakeWingReply(const nodemanager::MacAddress& mac, uint8_t reportedMode,
                       const std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH>& settings);
    void TakeWingReply(const nodemanager::MacAddress& mac, uint8_t reportedMode,
                       const std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH>& settings, const std::string& name);
    bool MergeCheckPending(const nodemanager::MacAddress& mac,
                           std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH>& sent) override;
    void ClearMergeCheck() override;
    void ClearDeviceListView() override;

    // The last reply of each wing: its mode and settings block (the Shortcut and Program Wing
    // dialog sends them back with a new name).
    struct HeldWingReply {
        uint8_t mode = 0;
        std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH> block{};
    };
    const HeldWingReply* HeldReply(const nodemanager::MacAddress& mac) const;

private:
    MainFrame& m_frame;
    // Before the panel exists (the manager is made after it, but a box may come first).
    nodemanager::MainDialogState m_early;
    std::map<nodemanager::MacAddress, HeldWingReply> m_wingReplies;
};

}  // namespace fleetscope
