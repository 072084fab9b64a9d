#pragma once
// "Virtual Sequencer Editor": pages through the frames of one recorded sequence, deletes the shown
// frame, trims the empty frames at either end, renames it and sets its mode. It works on the
// show's scratch record (zeroed, then filled with the sequence when it opens) and stores it over
// the sequence at OK; Cancel drops the changes. Run modally by its caller, on the stack, for one
// use, and only while no recording writes into the scratch record.
#include "console/screen/DialogLook.h"
#include "console/screen/VSeqFrames.h"
#include "ui/WindowHandle.h"

#include <cstdint>

class PlaybackGuard;

struct ShowObject;
struct LiveOutputState;
struct VirtualSeqRecord;
class CQZNXVSeqView;

class CVSeqEditorDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    // sequenceIndex: the show's sequence to edit; outside the table the dialog ends with Cancel.
    // live: the channel flags the grid draws device channels by (null: none is a device).
    CVSeqEditorDialog(ShowObject& show, int sequenceIndex, const LiveOutputState* live = nullptr);

    // The boxes OK shows (texts Windows-1252); null shows none.
    int (*infoBox)(const char* text) = nullptr;
    int (*errorBox)(const char* text) = nullptr;
    // The playback guard OK writes the sequence under, between two ticks (a submaster strip may be
    // playing it); null: none is taken.
    PlaybackGuard* playbackGuard = nullptr;
    // The window told of the changed sequence (the main dialog, whose strips play it); none: nobody.
    ui::WindowHandle changeNoticeWindow = ui::kNoWindow;

    int SequenceIndex() const { return m_sequence; }
    CQZNXVSeqView* View() const { return m_view; }
    // The frame shown (the scratch record's index) and the scratch record's count.
    int FrameIndex() const;
    int FrameCount() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void UpdateShownFrame();
    void PageBy(int direction);

    ShowObject& m_show;
    const LiveOutputState* m_live;
    int m_sequence;
    VirtualSeqRecord* m_record = nullptr;
    CQZNXVSeqView* m_view = nullptr;
    int m_layerMode = 0;
    int m_layerCount = 0;
    char m_text[64] = {};
};
