#pragma once
// Tidyaway's template (Tidyaway.ids), its step pictures, banner and icon, drawn here; the message
// boxes' pictures are the tools' own.
#include "maintenance/Tidyaway/TidyawayIds.h"
#include "ui/ResourceModule.h"

namespace tidyaway {

// The step pictures' lamp colours (0x00BBGGRR), which the window tests look for.
inline constexpr uint32_t STEP_IDLE_COLOUR = 0x808080;
inline constexpr uint32_t STEP_DONE_COLOUR = 0x00C000;
inline constexpr uint32_t STEP_FAILED_COLOUR = 0x0000E0;
inline constexpr uint32_t STEP_RUNNING_COLOUR = 0x00D0FF;

class TidyawayResources : public ui::ResourceSource {
public:
    const ui::DialogTemplate* FindTemplate(int id) const override;
    bool GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const override;
    bool RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override;
};

const TidyawayResources& Resources();

}  // namespace tidyaway
