#include "console/screen/cueactions/CueActionPages.h"

#include <cstring>

void CXCueViewParamSheetPageAutoSubM::StoreInto(CueRecord& cue) const
{
    cue.autoSubMask = m_mask;
    std::memcpy(cue.autoSubActions, m_actions, sizeof cue.autoSubActions);
}

void CXCueViewParamSheetPageMidi::StoreInto(CueRecord& cue) const
{
    cue.midiMessageCount = m_count;
    std::memcpy(cue.midiMessages, m_messages, sizeof cue.midiMessages);
}

void CXCueViewParamSheetPageNetwork::StoreInto(CueRecord& cue) const
{
    cue.netMessageCount = m_count;
    std::memcpy(cue.netMessages, m_messages, sizeof cue.netMessages);
}
