#pragma once
// The small icon container the grid views and headers share: up to eight icons of one size and the
// black brush they are drawn over.
#include "ui/DrawingObjects.h"

#include <wx/icon.h>

#include <array>
#include <cstdint>

struct IconSet {
    int32_t count = 0;
    int32_t width = 0;   // of the first icon
    int32_t height = 0;  // of the first icon
    std::array<wxIcon, 8> icons;
    ui::OwnedBrush brush;
};

// Empties the set, keeps count and the six icons (a null or invalid icon leaves its slot empty),
// takes the size of the first icon and makes the black brush. 1 when the brush was made.
int InitIconSet(IconSet& set, int count, const std::array<const wxIcon*, 6>& icons);
