#pragma once
// Kitbench's template (Kitbench.ids), its program picture and icon, drawn here.
#include "maintenance/Kitbench/KitbenchIds.h"
#include "ui/ResourceModule.h"

namespace kitbench {

// The lamp of the program picture and the icon (0x00BBGGRR), which the window tests look for.
inline constexpr uint32_t PROGRAM_LAMP_COLOUR = 0x0090FF;

class KitbenchResources : public ui::ResourceSource {
public:
    const ui::DialogTemplate* FindTemplate(int id) const override;
    bool GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const override;
    bool RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override;
};

const KitbenchResources& Resources();

}  // namespace kitbench
