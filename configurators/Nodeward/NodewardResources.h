#pragma once
// Nodeward's templates and pictures (Nodeward.ids); the status signs are the configurators' own.
#include "configurators/Nodeward/NodewardIds.h"
#include "ui/ResourceModule.h"

namespace nodeward {

class NodewardResources : public ui::ResourceSource {
public:
    const ui::DialogTemplate* FindTemplate(int id) const override;
    bool GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const override;
    bool RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override;
};

const NodewardResources& Resources();

// The help page of the manual configuration: help/Nodeward/MainHeader.html beside the program
// (an installation) or in the build's share/brevantor (a build); empty when neither exists.
std::string HelpPagePath();

}  // namespace nodeward
