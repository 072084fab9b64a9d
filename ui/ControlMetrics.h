#pragma once
// Sizes the layer gives a template control where the toolkit's own differ from the template's
// meaning. A combo box's template height is the height of its drop-down list, not of the control:
// the control stands at edit height, so that the list never covers its neighbours when closed.
#include "ui/TemplateContent.h"

#include <wx/gdicmn.h>

#include <algorithm>

namespace ui {

// Height of a closed combo box (its edit field), in dialog units: the height the templates give
// their edit fields.
constexpr int kComboEditHeight = 14;

// The rectangle a template control is created at, from its template rectangle in pixels.
inline wxRect CreatedControlRect(ControlKind kind, wxRect templateRect, const DialogUnits& units)
{
    if (kind == ControlKind::ComboBox)
        templateRect.height = std::min(templateRect.height, units.ToPixelsY(kComboEditHeight));
    return templateRect;
}

}  // namespace ui
