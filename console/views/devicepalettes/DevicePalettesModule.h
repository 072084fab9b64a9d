#pragma once
// The device palettes' module: the main button "Palettes ..." (1033) runs the device palettes sheet
// modally over the main dialog; when it closes the visible editor panel is told to refresh, as the
// sheet may have left the device outputs changed under it.
#include "console/views/ViewModule.h"

#include <span>

namespace ui {
class ResourceSource;
}

class DevicePalettesModule : public ViewModule {
public:
    // pack and screenSizeClass: the main dialog's, read when the sheet opens.
    DevicePalettesModule(ConsoleContext& context, const ui::ResourceSource* const& pack, const int& screenSizeClass);

    const char* Name() const override { return "Device palettes"; }
    // A modal sheet only: no window of its own stays.
    wxWindow* Make(const ViewPlace&) override { return nullptr; }
    std::span<const int> ButtonIds() const override;
    void OnButton(int id) override;

private:
    const ui::ResourceSource* const& m_pack;
    const int& m_screenSizeClass;
};
