#pragma once
// The device-cue editor as the device control window opens it: modal over parent, with the main
// dialog's pack (null: nothing opens).
class ConsoleContext;
class wxWindow;
namespace ui {
class ResourceSource;
}

// Runs the editor; true when it changed the show.
bool RunDeviceCuesEditor(wxWindow* parent, ConsoleContext& context, const ui::ResourceSource* pack);
