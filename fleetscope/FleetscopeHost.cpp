/*
 * Passes the node manager's calls on to whichever windows exist at that moment. Each dialog
 * pointer of the frame may be null, so every call tests it first; with no dialog a call does
 * nothing, answers false or falls back to the early state. Wing replies are also kept by MAC
 * address, so that a dialog opened later can still read the last one.
 */
#include "fleetscope/FleetscopeHost.h"

#include <wx/gdicmn.h>

#include "fleetscope/ConfigSlots.h"
#include "fleetscope/FleetscopeBoxes.h"
#include "fleetscope/MainDialog.h"
#include "fleetscope/MainFrame.h"

namespace fleetscope {

nodemanager::MainDialogState& FleetscopeHost::MainDialog()
{
    // The early state takes over until the frame has its panel. A caller should ask again rather
    // than keep the reference, which names another object once the panel exists.
    return m_frame.mainDialog ? m_frame.mainDialog->state : m_early;
}

int FleetscopeHost::ChooseInterface(const std::string& caption, const std::string& message,
                                    const std::vector<std::string>& choices, int width, int height)
{
    return ChooseOne(nullptr, message, caption, choices, wxSize(width, height));
}

void FleetscopeHost::ShowMessageBox(const std::string& text, const std::string& caption, nodemanager::BoxIcon icon)
{
    ShowBox(text, caption, icon);
}

void FleetscopeHost::ShowInfoText(const std::string& text)
{
    if (m_frame.mainDialog)
        m_frame.mainDialog->ShowInfoText(text);
    else
        m_early.infoText = text;
}

void FleetscopeHost::TakeProfileReply(const nodemanager::NodeDeviceRecord& reply, const uint8_t* datagram,
                                      std::size_t length)
{
    if (m_frame.datagateConfig)
        m_frame.datagateConfig->TakeProfileReply(reply, datagram, length);
}

void FleetscopeHost::TakeWingReply(const nodemanager::MacAddress& mac, uint8_t reportedMode,
                                   const std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH>& settings)
{
    TakeWingReply(mac, reportedMode, settings, std::string());
}

// Each dialog takes only the replies of the wing it is set up for: the Darudeza Zudi dialog those
// of its type-7 wing, the Shortcut and Program Wing dialog those of its wing; any other wing's
// reply reaches neither (it must not replace a map nor set off the default map).
void FleetscopeHost::TakeWingReply(const nodemanager::MacAddress& mac, uint8_t reportedMode,
                                   const std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH>& settings,
                                   const std::string& name)
{
    // Stored before any dialog is asked, so a reply that no open dialog takes is held as well. A
    // second reply of the same wing replaces the first.
    m_wingReplies[mac] = HeldWingReply{reportedMode, settings};
    if (m_frame.wingConfig && m_frame.wingConfig->IsSetUpFor(mac))
        m_frame.wingConfig->TakeWingReply(mac, reportedMode, settings);
    else if (m_frame.swingConfig && m_frame.swingConfig->IsSetUpFor(mac))
        m_frame.swingConfig->TakeWingReply(reportedMode, settings, name);
}

const FleetscopeHost::HeldWingReply* FleetscopeHost::HeldReply(const nodemanager::MacAddress& mac) const
{
    // Null means that this wing has not replied yet. The pointer leads into the map: later replies
    // of other wings leave it valid, one of the same wing changes what it shows.
    const auto found = m_wingReplies.find(mac);
    return found == m_wingReplies.end() ? nullptr : &found->second;
}

bool FleetscopeHost::MergeCheckPending(const nodemanager::MacAddress& mac,
                                       std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH>& sent)
{
    // Without the dialog the answer is false and sent stays untouched.
    return m_frame.configDialog && m_frame.configDialog->MergeCheckPending(mac, sent);
}

void FleetscopeHost::ClearMergeCheck()
{
    if (m_frame.configDialog)
        m_frame.configDialog->ClearMergeCheck();
}

void FleetscopeHost::ClearDeviceListView()
{
    if (m_frame.mainDialog)
        m_frame.mainDialog->ClearTable();
}

}  // namespace fleetscope
