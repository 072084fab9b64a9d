#pragma once
// What the setup dialogs reach of the console around them: the show they edit in place, the turn
// they take with the playback tick for table edits, the OSC send queue, the console's boxes and the
// auto-save switch. The console context fills it (SetupDialogOpeners); tests give their own.
#include <cstdint>
#include <functional>

struct ShowObject;

class SetupDialogHost {
public:
    virtual ~SetupDialogHost() = default;
    // The show in memory (null while none is).
    virtual ShowObject* Show() = 0;
    // Runs work between two playback ticks: the tick reads the cues' actions and the OSC messages.
    virtual void BetweenTicks(const std::function<void()>& work) = 0;
    // The show marked modified and CONSOLE_CMD_DATA_CHANGED (lParam 1) posted to its notify window.
    virtual void MarkShowModified() = 0;
    // One ready 160-byte packet to the OSC send thread; false when its queue is full.
    virtual bool QueueOscPacket(const uint8_t* packet) = 0;
    // The console's boxes (texts Windows-1252).
    virtual void ErrorBox(const char* text) = 0;
    virtual void WarnBox(const char* text) = 0;
    // Auto-save is held off while a dialog edits the show in place, and set back from its enabled
    // copy when the dialog closes.
    virtual void HoldAutoSave() = 0;
    virtual void ReleaseAutoSave() = 0;
};
