#pragma once
// The cue's actions as three pages: the automatic submaster actions, the MIDI messages and the
// network (OSC) messages that run when the cue starts. The cue step editor hosts them as pages
// (templates 713, 714, 715) and the objects editor's cue actions popup as panes (720, 721, 970,
// with the same control ids). Each loads its cue's block at set-up and keeps its edits; the host
// writes them back with StoreInto.
#include "console/records/ShowRecords.h"
#include "console/screen/cueactions/CueSheetPage.h"

#include <functional>

// Template 713 (page) or 720 (pane).
class CXCueViewParamSheetPageAutoSubM : public CueSheetPage {
public:
    // The cue's bytes 9524 (mask) and 9526 (the 16 actions) from the page's edits.
    void StoreInto(CueRecord& cue) const;

protected:
    uint16_t m_mask = 0;
    CueAutoSubAction m_actions[CUE_AUTO_SUB_ACTIONS]{};
};

// Template 714 (page) or 721 (pane).
class CXCueViewParamSheetPageMidi : public CueSheetPage {
public:
    // The MIDI setup's opener (button 1015 of the page), set by the host.
    std::function<void()> openMidiSetup;
    // The cue's bytes 9596 to 9615 (count and four messages).
    void StoreInto(CueRecord& cue) const;

protected:
    int32_t m_count = 0;
    CueMidiMessage m_messages[CUE_MIDI_MESSAGES]{};
};

// Template 715 (page) or 970 (pane).
class CXCueViewParamSheetPageNetwork : public CueSheetPage {
public:
    // The OSC message manager's opener ("Edit Messages ...", 1973), set by the host; the combo is
    // refilled from the show afterwards.
    std::function<void()> openMessageManager;
    // The cue's bytes 9616 to 9635 (count and four messages).
    void StoreInto(CueRecord& cue) const;

protected:
    int32_t m_count = 0;
    CueNetMessage m_messages[CUE_NET_MESSAGES]{};
};
