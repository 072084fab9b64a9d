#pragma once
// The shared tool dialogs' templates and pictures (toolshared/dialogs/ToolDialogs.ids), and the
// one test-mode report every tool box writes.
#include "toolshared/dialogs/ToolDialogsIds.h"
#include "ui/ResourceModule.h"

#include <string>

namespace tooldialogs {

class ToolDialogResources : public ui::ResourceSource {
public:
    const ui::DialogTemplate* FindTemplate(int id) const override;
    bool GetImageInfo(ui::ImageKind kind, int id, ui::ImageInfo& info) const override;
    bool RenderImage(ui::ImageKind kind, int id, uint8_t* rgba, std::size_t bytes) const override;
};

const ToolDialogResources& Resources();

// BREVANTOR_TEST_MODE=1: the tools report what they show on standard error.
bool ToolTestMode();
// One line "<prefix>:<kind>:<text>" in test mode, line breaks written as \n, so that a test reads
// the exact French texts.
void ReportToolLine(const char* prefix, const char* kind, const std::string& utf8);

}  // namespace tooldialogs
