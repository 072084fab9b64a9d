#pragma once
// A dialog holding every shared control of the console in each of its states, built from a small
// template of its own in the font of a screen-size class: the window tests shoot it and click it,
// the benchmark repaints it.
#include "console/core/PlaybackClock.h"
#include "console/masters/MasterXButton.h"
#include "console/screen/DialogLook.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/SliderControls.h"
#include "console/screen/StaticListControls.h"
#include "ui/DialogTemplate.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gallery {

enum GalleryId : int {
    IDC_BUTTON_NORMAL = 1100,
    IDC_BUTTON_FOCUSED,
    IDC_BUTTON_HOVER,
    IDC_BUTTON_PRESSED,
    IDC_BUTTON_DISABLED,
    IDC_BUTTON_RED,
    IDC_BUTTON_FRAMED,
    IDC_CHECK_OFF = 1120,
    IDC_CHECK_ON,
    IDC_CHECK_DISABLED,
    IDC_CHECK_SPARE,
    IDC_FRAMED_BUTTON = 1130,
    IDC_LAMP_FIRST,  // black, grey, yellow, green, red
    IDC_BISTABLE = 1140,
    IDC_PLAYPAUSE,
    IDC_HOVER,
    IDC_MASTER_FIRST = 1150,  // grey, yellow, red, green, pink
    IDC_FADER_FIRST = 1160,   // horizontal at minimum, middle, maximum
    IDC_VFADER_FIRST = 1163,  // vertical at minimum, middle, maximum
    IDC_SLIDER_LABEL = 1166,
    IDC_SLIDER_VALUE,
    IDC_SLIDER_MIN,
    IDC_SLIDER_MAX,
    IDC_SPEED = 1170,
    IDC_SPIN,
    IDC_STATIC_TEXT = 1180,
    IDC_FRAME_COLOR,
    IDC_STATIC_FRAMED,
    IDC_FIT_TEXT,
    IDC_LIST = 1190,
    IDC_REPORT,
    IDC_WHEEL_EDIT,
    IDC_BENCH_FIRST = 1300,
};

enum class GalleryKind {
    Showcase,  // one of each class in each state
    Bench,     // 32 owner-drawn buttons, 16 master buttons, 16 faders, 8 checks
};

// The template of a layout in a size class (LO 0 .. HI 3).
class GalleryTemplate {
public:
    GalleryTemplate(GalleryKind kind, int sizeClass);
    const ui::DialogTemplate& Template() const { return m_template; }
    const std::vector<ui::ControlTemplate>& Controls() const { return m_controls; }
    const ui::ControlTemplate* Find(int id) const;

private:
    void Add(ui::ControlKind kind, int id, int x, int y, int cx, int cy, const char* text, uint32_t style = 0);

    std::vector<ui::ControlTemplate> m_controls;
    ui::DialogTemplate m_template{};
};

// One message the gallery received.
struct GalleryMessage {
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    bool operator==(const GalleryMessage&) const = default;
};

class ControlGallery : public CConsoleDialog {
public:
    ControlGallery(GalleryKind kind, int sizeClass);
    // Builds the window (modeless, not shown) with every control in its state.
    bool Make(wxWindow* parent = nullptr);

    const GalleryTemplate& Gallery() const { return m_layout; }
    // The control's rectangle as its template gives it in this size class, in client pixels.
    wxRect TemplateRect(int id) const;

    std::vector<GalleryMessage> messages;
    std::vector<std::pair<int, int>> commands;
    // What the two-state button's bound window does when told (the gallery is that window).
    std::function<void(const GalleryMessage&)> onBistable;
    // Told of every window message as it is handled.
    std::function<void(const GalleryMessage&)> onMessage;
    // Told of every notification as it arrives.
    std::function<void(int id, int code)> onCommand;
    // Messages of one kind received.
    std::vector<GalleryMessage> Received(uint32_t message, uint64_t wParam) const;
    std::vector<GalleryMessage> ConsoleCommands(uint64_t first, uint64_t last) const;

    TickDivider divider;

protected:
    bool OnInitDialog() override;
    void OnMessage(ui::UiMessageEvent& event) override;
    void OnCommand(int id, int code) override;

private:
    void SetUpShowcase();
    void SetUpBench();

    GalleryTemplate m_layout;
    GalleryKind m_kind;
};

}  // namespace gallery
