#pragma once
// Streamward's templates and pictures (Streamward.ids): the box pictures are the tools' message
// dialog's own, the enable pictures and the icon are drawn here.
#include "configurators/Streamward/StreamwardIds.h"
#include "ui/ResourceModule.h"

namespace streamward {

class StreamwardResources : public ui::ResourceSource {
public:
    const ui::DialogTemplate* FindTemplate(int id) const override;
    bool GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const override;
    bool RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override;
};

const StreamwardResources& Resources();

// The colours the enable picture is drawn in, off and on (0x00BBGGRR), for the window tests.
inline constexpr uint32_t ENABLE_OFF_COLOUR = 0x505050;
inline constexpr uint32_t ENABLE_ON_COLOUR = 0x00D000;

}  // namespace streamward
