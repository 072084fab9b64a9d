#pragma once
// The direct mover panel as the device control window holds it: opened modeless by its "M"
// button, closed with the window.
#include <cstdint>
#include <type_traits>

#include <wx/window.h>
#include <wx/weakref.h>

class CMoverDirectDialog;
class ConsoleContext;
namespace ui {
class ResourceSource;
}

class MoverDirectPanel {
public:
    explicit MoverDirectPanel(ConsoleContext& context) : m_context(context) {}
    ~MoverDirectPanel();
    MoverDirectPanel(const MoverDirectPanel&) = delete;
    MoverDirectPanel& operator=(const MoverDirectPanel&) = delete;

    // Closes an open panel, then opens it modeless over owner, placed above anchor (the screen
    // rectangle of the window's play/pause button), with the main dialog's pack.
    void Open(wxWindow* owner, const wxRect& anchor, const ui::ResourceSource* pack);
    // Gives the selected device back the pan and tilt it had when it was selected, and destroys
    // the panel's window. Nothing when none is open.
    void Close();
    bool IsOpen() const;
    // The MIDI pan and tilt encoders: delta added to the selected device's pan or tilt (see
    // DeviceControlHooks::directMoverStep). False when no panel is open or no device selected.
    bool StepPanTilt(bool tilt, int32_t delta);
    // The open panel's window; null when none is open.
    CMoverDirectDialog* Dialog() const;

private:
    ConsoleContext& m_context;
    wxWeakRef<wxWindow> m_window;  // the CMoverDirectDialog made by Open
};
