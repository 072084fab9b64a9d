#pragma once
// The device template library's module: the main button "Devices" (1249) runs the template
// library dialog modally over the main dialog; nothing follows when it closes (the library's
// changes reach the disk through its Save Now or at quit).
#include "console/views/ViewModule.h"

#include <span>

namespace ui {
class ResourceSource;
}

class DeviceTemplatesModule : public ViewModule {
public:
    // pack and screenSizeClass: the main dialog's, read when the dialog opens.
    DeviceTemplatesModule(ConsoleContext& context, const ui::ResourceSource* const& pack, const int& screenSizeClass);

    const char* Name() const override { return "Device templates"; }
    // A modal dialog only: no window of its own stays.
    wxWindow* Make(const ViewPlace&) override { return nullptr; }
    std::span<const int> ButtonIds() const override;
    void OnButton(int id) override;

private:
    const ui::ResourceSource* const& m_pack;
    const int& m_screenSizeClass;
};
