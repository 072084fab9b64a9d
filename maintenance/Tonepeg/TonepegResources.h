#pragma once
// Tonepeg's templates (Tonepeg.ids) and its icon, drawn here.
#include "maintenance/Tonepeg/TonepegIds.h"
#include "ui/ResourceModule.h"

namespace tonepeg {

class TonepegResources : public ui::ResourceSource {
public:
    const ui::DialogTemplate* FindTemplate(int id) const override;
    bool GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const override;
    bool RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override;
};

const TonepegResources& Resources();

}  // namespace tonepeg
