#pragma once
// The virtual-sequence editor run modal over owner on sequence index of show; its result
// (IDCANCEL when it cannot be made or the index is outside the table).
namespace ui {
class ResourceSource;
}
class wxWindow;
struct ShowObject;

int RunVSeqEditorDialog(wxWindow* owner, const ui::ResourceSource& pack, ShowObject& show, int index);
