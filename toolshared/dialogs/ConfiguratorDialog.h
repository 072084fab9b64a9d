#pragma once
// The look of every framed dialog of the interface configurators: a 4-pixel green frame inside the
// client area, and every kind of control but the buttons coloured from scheme 0 of the console's
// colour table (no flag word, no excluded controls: a configurator colours all of them).
#include "console/screen/DialogLook.h"
#include "ui/ResourceModule.h"
#include "ui/TemplateDialog.h"

#include <string>

class wxStaticBitmap;

namespace tooldialogs {

inline constexpr int CONFIGURATOR_FRAME_THICKNESS = 4;
inline constexpr uint32_t CONFIGURATOR_FRAME_COLOUR = 0x00A000;  // RGB(0, 160, 0)
// Where that colour stands in the frame palette (green ramp, third step).
inline constexpr int CONFIGURATOR_FRAME_PALETTE = 18;
static_assert(FramePalette[CONFIGURATOR_FRAME_PALETTE] == CONFIGURATOR_FRAME_COLOUR);
// The control kinds a configurator colours: all but the buttons, which keep the theme's.
inline constexpr int CONFIGURATOR_COLOURED_KINDS = CTLFLAG_ALL & ~CTLFLAG_BUTTON;

// The configurators' colour answer for a control kind; false for the buttons.
bool ConfiguratorCtlColor(ui::CtlColors& colors, wxWindow* control, ui::CtlColorKind kind);

// The status sign beside a configurator's message area.
enum class Status { Info, Warning, Error };

// A configurator's pictures of the three signs.
struct StatusPictures {
    int info, warning, error;
};

// Puts a message in the area with its sign (either may be missing), and tells it in test mode.
void ShowStatusMessage(wxWindow* area, wxStaticBitmap* picture, const ui::ResourceSource& resources,
                       const StatusPictures& pictures, const std::string& text, Status status);

class CConfiguratorDialog : public ui::TemplateDialog {
public:
    const DialogFrame& Frame() const { return m_frame; }

protected:
    // Sets the frame up; false (the dialog ends with IDCANCEL, a main dialog closes) when it cannot.
    bool OnInitDialog() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void PaintClient(wxDC& dc) override;

    DialogFrame m_frame;
};

}  // namespace tooldialogs
