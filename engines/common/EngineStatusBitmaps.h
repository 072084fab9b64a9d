#pragma once
// The status pictures of the engine info dialog: a green OK and a red ERROR disc per screen-size
// class, drawn once when the library starts (24-bit RGB, rows top to bottom).
#include <cstdint>
#include <vector>

struct EngineStatusBitmap {
    int side = 0;              // pixels, square
    std::vector<uint8_t> rgb;  // side * side * 3
    bool IsValid() const { return side > 0 && rgb.size() == static_cast<std::size_t>(side) * side * 3; }
};

// ok: the green disc with a tick; otherwise the red disc with a cross.
EngineStatusBitmap DrawEngineStatusBitmap(int side, bool ok);
