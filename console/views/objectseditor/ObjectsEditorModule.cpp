/*
 * Turns the main dialog's editor button into a request to open, and runs the cue editor as a modal
 * dialog on the stack, tracked through m_open.
 */
#include "console/views/objectseditor/ObjectsEditorModule.h"

#include "console/context/ConsoleContext.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"

namespace {

constexpr int kButtons[] = {facepack::IDC_MAIN_EDITOR};

}  // namespace

ObjectsEditorModule::ObjectsEditorModule(ConsoleContext& context, const ui::ResourceSource* const& pack,
                                         const int& screenSizeClass)
    : ViewModule(context), m_pack(pack), m_screenSizeClass(screenSizeClass)
{
}

wxWindow* ObjectsEditorModule::Make(const ViewPlace&)
{
    return nullptr;
}

std::span<const int> ObjectsEditorModule::ButtonIds() const
{
    return kButtons;
}

void ObjectsEditorModule::OnButton(int id)
{
    if (id == facepack::IDC_MAIN_EDITOR && m_calls.open)
        m_calls.open();
}

int ObjectsEditorModule::RunEditor(wxWindow* owner, int startRow, int gridMode)
{
    // m_open refuses a second editor while the modal run of the first still handles events.
    if (m_pack == nullptr || Context().Show() == nullptr || m_open != nullptr)
        return ui::IDCANCEL;
    CCueListEditorDialog dialog(Context(), *m_pack, m_screenSizeClass, m_calls.editor);
    dialog.StartRow = startRow;
    dialog.GridDisplayMode = gridMode;
    // Set before the window is made and cleared before the local dialog dies, so that OpenEditor
    // gives no dangling pointer.
    m_open = &dialog;
    int result = ui::IDCANCEL;
    if (dialog.CreateFromTemplate(owner, *m_pack, facepack::IDD_EDITOR))
        result = dialog.RunModal();
    m_open = nullptr;
    return result;
}
