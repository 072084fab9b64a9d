#pragma once
// What the start-up windows need of the loaded screen pack: the pack itself, its dialog table
// (template ids by entry) and the screen-size class the console, the detection and the engines use.
#include <cstdint>

namespace ui {
class ResourceSource;
}

struct StartupScreen {
    const ui::ResourceSource* pack = nullptr;
    const int32_t* dialogIds = nullptr;  // the pack's DialogIdTable
    int screenSizeClass = 0;
};
