#include "console/views/devicetemplates/DeviceTemplatesModule.h"

#include "console/context/ConsoleContext.h"
#include "console/views/devicetemplates/DeviceTemplateDialog.h"
#include "platform/UserFolders.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"

namespace {

constexpr int kDeviceTemplateButtons[] = {facepack::IDC_MAIN_DEVICES};

}  // namespace

DeviceTemplatesModule::DeviceTemplatesModule(ConsoleContext& context, const ui::ResourceSource* const& pack,
                                             const int& screenSizeClass)
    : ViewModule(context), m_pack(pack), m_screenSizeClass(screenSizeClass)
{
}

std::span<const int> DeviceTemplatesModule::ButtonIds() const
{
    return kDeviceTemplateButtons;
}

void DeviceTemplatesModule::OnButton(int id)
{
    if (id != facepack::IDC_MAIN_DEVICES || m_pack == nullptr)
        return;
    ConsoleContext& context = Context();
    if (!context.DeviceTemplateLibrary.templates)
        return;
    CDeviceTemplateDialog dialog(context.DeviceTemplateLibrary, m_screenSizeClass, m_pack);
    // The file boxes, the temporary folder and the unpacking are the console's to give: until it
    // hands them over, the "=" menu's commands open nothing.
    TemplateFileServices files;
    files.documentsFolder = platform::UserDocumentsFolder;
    dialog.SetFileServices(std::move(files));
    if (dialog.CreateFromTemplate(context.TheMainDialog, *m_pack, CDeviceTemplateDialog::TEMPLATE_ID))
        dialog.RunModal();
}
