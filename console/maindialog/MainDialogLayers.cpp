// The main dialog's layer group: "Layer Editor" (menu row 32794) runs the editor of the show's
// user layer modally; after OK the channel grid, when it shows the layer, takes the stored layer
// again, or leaves layer mode when nothing is left in it.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

namespace {

constexpr int LAYER_BUTTONS[] = {IDM_LAYER_EDITOR};

}  // namespace

const HandlerGroup& CMainDialog::LayersGroup()
{
    static const HandlerGroup group{"Layers", {}, LAYER_BUTTONS, nullptr, &CMainDialog::OnLayersButton};
    return group;
}

void CMainDialog::OnLayersButton(int)
{
    OpenLayerEditor();
}

void CMainDialog::OpenLayerEditor()
{
    if (m_pLayerEditor == nullptr)
        return;
    const int result = m_pLayerEditor->RunEditor(this);
    // The grid's layer mode with the show's layer count of 0 leaves layer mode; otherwise it
    // copies the stored cells and takes their count.
    if (result == ui::IDOK && m_grid->LayerMode())
        m_grid->SetLayerMode(1);
}
