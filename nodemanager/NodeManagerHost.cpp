/*
 * Writes what the node manager tells its windows as lines of text in calls, in the order they
 * come, so that a test or tool can check both content and sequence. Answers come from fields set
 * beforehand, and texts or settings too long for a line stay in fields that the next such call
 * overwrites.
 */
#include "nodemanager/NodeManagerHost.h"

namespace nodemanager {

int RecordingNodeManagerHost::ChooseInterface(const std::string& caption, const std::string& message,
                                              const std::vector<std::string>& choices, int width, int height)
{
    calls.push_back("choice:" + caption + ":" + std::to_string(choices.size()));
    lastChoiceMessage = message;
    lastChoices = choices;
    return interfaceAnswer;
}

void RecordingNodeManagerHost::ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon)
{
    calls.push_back("box:" + caption + ":" + text);
}

void RecordingNodeManagerHost::TakeProfileReply(const NodeDeviceRecord& reply, const uint8_t* datagram,
                                                std::size_t length)
{
    // The line ends with the datagram's length, so a 320-byte reply ends in ":320"; its bytes are
    // not kept.
    calls.push_back("profile:" + MacText(reply.mac) + ":" + std::to_string(length));
}

void RecordingNodeManagerHost::TakeWingReply(const MacAddress& mac, uint8_t reportedMode,
                                             const std::array<uint8_t, WING_SETTINGS_LENGTH>& settings,
                                             const std::string& name)
{
    calls.push_back("wing:" + MacText(mac) + ":" + std::to_string(reportedMode));
    wingSettings = settings;
    wingName = name;
}

bool RecordingNodeManagerHost::MergeCheckPending(const MacAddress& mac,
                                                 std::array<uint8_t, MERGE_SETTINGS_LENGTH>& sent)
{
    // On false sent is left untouched, and the question itself adds no line to calls.
    if (!mergePending || mac != mergeMac)
        return false;
    sent = mergeSent;
    return true;
}

void RecordingNodeManagerHost::ClearMergeCheck()
{
    mergePending = false;
    calls.push_back("merge-check-cleared");
}

void RecordingNodeManagerHost::ClearDeviceListView()
{
    calls.push_back("list-view-cleared");
}

std::size_t RecordingNodeManagerHost::Count(const std::string& prefix) const
{
    std::size_t n = 0;
    // A call shorter than prefix compares unequal, and an empty prefix counts every line.
    for (const std::string& call : calls)
        n += call.compare(0, prefix.size(), prefix) == 0;
    return n;
}

}  // namespace nodemanager
