#pragma once
// A panel of the main screen built from its own template and laid where its owner says, in screen
// coordinates (the rectangle of the placeholder it replaces): the submaster strips, their panel and
// the device panels share this form. The panel keeps the rectangle it was given.
#include "ui/TemplateDialog.h"

#include <wx/gdicmn.h>

class CChildPanel : public ui::TemplatePage {
public:
    // Builds the template as a child of parent with its top-left corner at the rectangle's (the
    // rectangle in screen coordinates). False when the template is missing, the window cannot be
    // made or its initialisation refuses; a window made stays for the caller to destroy.
    bool CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, wxWindow* parent);
    const wxRect& Placement() const { return m_placement; }
    const ui::ResourceSource* Pack() const { return m_pack; }

    // The screen rectangle of one of the panel's controls (a placeholder); empty when it has none.
    wxRect ScreenRectOf(int id) const;

private:
    wxRect m_placement;
    const ui::ResourceSource* m_pack = nullptr;
};
