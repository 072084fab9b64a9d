#pragma once
// The Layer Editor's module: the editor is a modal window of its own, made and run on the show
// for each request and gone when it ends; the module keeps no window.
#include "console/views/ViewModule.h"
#include "console/views/layers/LayerEditorDialog.h"

namespace ui {
class ResourceSource;
}

class LayersModule : public ViewModule {
public:
    // pack: the main dialog's screen pack, read when the editor is made (null: none is made).
    LayersModule(ConsoleContext& context, const ui::ResourceSource* const& pack);

    const char* Name() const override { return "Layers"; }
    // The editor is modal: nothing stays made.
    wxWindow* Make(const ViewPlace& place) override;
    // Runs the editor over owner on the open show; IDOK when "OK / Apply" stored the layer,
    // IDCANCEL otherwise (no show, no pack, the window could not be made, or closed).
    int RunEditor(wxWindow* owner);

private:
    const ui::ResourceSource* const& m_pack;
};
