/*
 * Creates the editor on the stack, runs it modally and hands its result back; a null pack, no open
 * show or a failed creation ends as IDCANCEL before the modal loop starts.
 */
#include "console/views/layers/LayersModule.h"

#include "console/context/ConsoleContext.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"

LayersModule::LayersModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
}

wxWindow* LayersModule::Make(const ViewPlace&)
{
    return nullptr;
}

int LayersModule::RunEditor(wxWindow* owner)
{
    // m_pack is a reference to the caller's pointer, so a pack set or changed after construction
    // is seen here.
    if (m_pack == nullptr || Context().Show() == nullptr)
        return ui::IDCANCEL;
    CLayerEditorDialog dialog(Context());
    if (!dialog.CreateFromTemplate(owner, *m_pack, facepack::IDD_LAYER_EDITOR))
        return ui::IDCANCEL;
    return dialog.RunModal();
}
