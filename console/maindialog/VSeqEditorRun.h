#pragma once
// The virtual-sequence editor run modal over owner on sequence index of show; its result
// (IDCANCEL when it cannot be made or the index is outside the table). live gives the device
// cells their colours (null: none); the two boxes are the ones its OK shows; its OK writes the
// sequence under guard (null: none), so that a strip playing it never reads it half written.
namespace ui {
class ResourceSource;
}
class wxWindow;
struct LiveOutputState;
struct ShowObject;

struct VSeqEditorBoxes {
    int (*infoBox)(const char* text) = nullptr;
    int (*errorBox)(const char* text) = nullptr;
};
class PlaybackGuard;

int RunVSeqEditorDialog(wxWindow* owner, const ui::ResourceSource& pack, ShowObject& show, int index,
                        const LiveOutputState* live, const VSeqEditorBoxes& boxes, PlaybackGuard* guard = nullptr);
