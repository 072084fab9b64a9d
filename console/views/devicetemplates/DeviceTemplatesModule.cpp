/*
 * Opens the device template dialog modally when its button on the console is pressed. The press is
 * dropped without a pack or template library; otherwise the dialog is built on the stack, given
 * file services adapted from the console context, created and run.
 */
#include "console/views/devicetemplates/DeviceTemplatesModule.h"

#include "console/context/ConsoleContext.h"
#include "console/views/devicetemplates/DeviceTemplateDialog.h"
#include "platform/UserFolders.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"

namespace {

constexpr int kDeviceTemplateButtons[] = {facepack::IDC_MAIN_DEVICES};

// The "=" menu's services from the ones the console's host gave the context.
TemplateFileServices FileServicesOf(const ConsoleContext& context)
{
    TemplateFileServices files;
    const ConsoleFileServices& console = context.files;
    // Without a host file box the member keeps its default. The lambda holds its own copy of the
    // callback, and turns the kind into the host's flag: Box::Save passes true, any other kind
    // false.
    if (console.fileBox)
        files.fileBox = [box = console.fileBox](TemplateFileServices::Box kind, const char* title, const char* filter,
                                                const std::string& folder, const char* extension, std::string& path) {
            return box(kind == TemplateFileServices::Box::Save, title, filter, folder, extension, path);
        };
    files.documentsFolder = platform::UserDocumentsFolder;
    // Asked for once, here, so the dialog gets a fixed string; empty if the host has no such
    // callback.
    files.temporaryFolder = console.temporaryFolder ? console.temporaryFolder() : std::string();
    files.unpack = console.unpackFolderArchive;
    files.infoBox = context.boxes.infoBox;
    return files;
}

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
    // The pack is dereferenced below to create the window, so null must stop here.
    if (id != facepack::IDC_MAIN_DEVICES || m_pack == nullptr)
        return;
    ConsoleContext& context = Context();
    if (!context.DeviceTemplateLibrary.templates)
        return;
    CDeviceTemplateDialog dialog(context.DeviceTemplateLibrary, m_screenSizeClass, m_pack);
    dialog.SetFileServices(FileServicesOf(context));
    // The modal loop runs only if window creation succeeded.
    if (dialog.CreateFromTemplate(context.TheMainDialog, *m_pack, CDeviceTemplateDialog::TEMPLATE_ID))
        dialog.RunModal();
}
