/*
 * Declares the resource source that answers template and icon requests by id, and the accessor to
 * its single shared instance, which lives until the program ends.
 */
#pragma once
// Plugprobe's wait window and icon (Plugprobe.ids).
#include "configurators/Plugprobe/PlugprobeIds.h"
#include "ui/ResourceModule.h"

namespace plugprobe {

class PlugprobeResources : public ui::ResourceSource {
public:
    const ui::DialogTemplate* FindTemplate(int id) const override;
    bool GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const override;
    bool RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override;
};

const PlugprobeResources& Resources();

}  // namespace plugprobe
