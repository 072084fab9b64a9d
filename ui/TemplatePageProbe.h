#pragma once
// The size a template page takes, as the start-up measures the main page before it makes the
// desktop frame: a page made from the template in a hidden frame, read, and destroyed with it.
// Test-only.
#include "ui/TemplateDialog.h"

#include <wx/frame.h>

namespace ui::testing {

// The page's size and, when asked, its ground; false when the template makes no page.
inline bool MeasureTemplatePage(const ResourceSource& pack, int templateId, wxSize& size, wxColour* ground = nullptr)
{
    auto* holder = new wxFrame(nullptr, wxID_ANY, "probe");
    auto* probe = new TemplatePage();
    const bool made = probe->CreateFromTemplate(holder, pack, templateId);
    size = probe->GetSize();
    if (ground != nullptr)
        *ground = probe->GetBackgroundColour();
    holder->Destroy();
    return made;
}

}  // namespace ui::testing
