/*
 * Answers the button by checking that a show with palettes, a store and a transport are present,
 * then gathering pointers and callbacks into a services bundle for a modal sheet. OnButton blocks
 * while that sheet runs, and afterwards sends the main dialog a refresh command.
 */
#include "console/views/devicepalettes/DevicePalettesModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/views/devicepalettes/DevicePaletteSheet.h"
#include "platform/UserFolders.h"
#include "screenpack/FacepackIds.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

namespace {

constexpr int kDevicePaletteButtons[] = {facepack::IDC_MAIN_PALETTES};

}  // namespace

// Both members stay references to the caller's variables, so those must outlive the module; a
// later change to either is seen at the next button press.
DevicePalettesModule::DevicePalettesModule(ConsoleContext& context, const ui::ResourceSource* const& pack,
                                           const int& screenSizeClass)
    : ViewModule(context), m_pack(pack), m_screenSizeClass(screenSizeClass)
{
}

std::span<const int> DevicePalettesModule::ButtonIds() const
{
    return kDevicePaletteButtons;
}

void DevicePalettesModule::OnButton(int id)
{
    if (id != facepack::IDC_MAIN_PALETTES || m_pack == nullptr)
        return;
    ConsoleContext& context = Context();
    ShowObject* show = context.Show();
    if (!show || !show->palettes || !context.store || !context.transport || context.ShowChangeInProgress())
        return;
    DevicePaletteSheetServices services;
    services.show = show;
    services.store = context.store;
    services.guard = &context.transport->Guard();
    services.programVersionText = show->versionText;
    services.fileBox = context.files.fileBox;
    services.documentsFolder = platform::UserDocumentsFolder;
    services.errorBox = context.boxes.errorBox;
    services.warnBox = context.boxes.warnBox;
    services.autoSaveArmed = &context.AutoSaveArmed;
    services.autoSaveEnabled = context.AutoSaveEnabled;
    {
        // The inner block destroys the sheet before the refresh is sent. services is moved from
        // here and must not be used again.
        CDevPaletteSheet sheet(std::move(services), *m_pack, m_screenSizeClass);
        if (sheet.CreateFromTemplate(context.TheMainDialog, *m_pack, CDevPaletteSheet::TEMPLATE_ID))
            sheet.RunModal();
    }
    // Runs even when the sheet could not be created.
    if (ui::TemplatePage* mainDialog = context.TheMainDialog)
        ui::SendUiMessage(ui::HandleOf(mainDialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_LEVEL_EDITOR, 0);
}
