/*
 * Refills an icon set from six optional icons and measures it by the first alone, so without that
 * one the size stays 0 even when others are present.
 */
#include "console/screen/IconSet.h"

#include <wx/brush.h>

int InitIconSet(IconSet& set, int count, const std::array<const wxIcon*, 6>& icons)
{
    set.brush.Reset();
    set.icons = {};
    set.width = 0;
    set.height = 0;
    set.count = count;
    for (std::size_t i = 0; i < icons.size(); ++i)
        if (icons[i] && icons[i]->IsOk())
            set.icons[i] = *icons[i];
    if (set.icons[0].IsOk()) {
        set.width = set.icons[0].GetWidth();
        set.height = set.icons[0].GetHeight();
    }
    return set.brush.Reset(wxBrush(*wxBLACK, wxBRUSHSTYLE_SOLID)) ? 1 : 0;
}
