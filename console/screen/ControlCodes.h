#pragma once
// What the console's shared controls tell their owners: sub-codes of WM_CONSOLE_COMMAND (the play
// and pause button has its own message, WM_PLAYPAUSE), and the factory that makes one of these
// controls on a template's control.
#include "platform/MessageNumbers.h"
#include "ui/TemplateContent.h"

#include <cstdint>

// Two-state button, to its bound window (sent, answered before the button goes on).
inline constexpr uint64_t CONSOLE_CMD_BISTABLE_SET = 0xA000;
inline constexpr uint64_t CONSOLE_CMD_BISTABLE_CLEAR = 0xA001;
// wParam of WM_PLAYPAUSE, to the play/pause button's parent (sent).
inline constexpr uint64_t PLAYPAUSE_PLAY = 0xA001;
inline constexpr uint64_t PLAYPAUSE_PAUSE = 0xA002;
// Hover button, lParam the value its owner gave it (posted).
inline constexpr uint64_t CONSOLE_CMD_HOVER_ENTER = 2048;
inline constexpr uint64_t CONSOLE_CMD_HOVER_LEAVE = 2049;
// Fader, to its owner (posted): released with lParam 0, moved with lParam maximum - position.
inline constexpr uint64_t CONSOLE_CMD_FADER_RELEASED = 160;
inline constexpr uint64_t CONSOLE_CMD_FADER_MOVED = 161;
// Spin buttons, to their parent (posted): a step with lParam the signed step, the release, a right click.
inline constexpr uint64_t CONSOLE_CMD_SPIN_DELTA = 98;
inline constexpr uint64_t CONSOLE_CMD_SPIN_RELEASED = 99;
inline constexpr uint64_t CONSOLE_CMD_SPIN_RIGHT_CLICK = 100;

// The factory of a console control class for SetControlClass: the class's Create(parent, id, pos,
// size), then the template's text as its label and, for a control with an orientation, the
// template's vertical style.
template <class T> ui::ControlFactory ConsoleControlClass()
{
    return [](const ui::ControlPlace& place) -> wxWindow* {
        auto* control = new T();
        if constexpr (requires { control->SetVertical(true); })
            control->SetVertical((place.tmpl.style & ui::STYLE_VERTICAL) != 0);
        if (!control->Create(place.host, place.tmpl.id, place.pos, place.size)) {
            delete control;
            return nullptr;
        }
        if (!place.text.empty())
            control->SetLabel(place.text);
        return control;
    };
}
