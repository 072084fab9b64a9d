#pragma once
// The device-cue editor as the device control window opens it: modal over parent, with the main
// dialog's pack (null: nothing opens).
class CDeviceCuesEditor;
class ConsoleContext;
class DeviceCueEditHost;
class wxWindow;
namespace ui {
class ResourceSource;
}

// Runs the editor; true when it changed the show.
bool RunDeviceCuesEditor(wxWindow* parent, ConsoleContext& context, const ui::ResourceSource* pack);
// The editor's move-in-black popup and mover link dialog, modal over it, on host.
void ConnectDeviceCueEditorDialogs(CDeviceCuesEditor& editor, DeviceCueEditHost& host, const ui::ResourceSource& pack,
                                   int screenSizeClass);
