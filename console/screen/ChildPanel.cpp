/*
 * The owner's screen rectangle becomes a client position in the parent, and the template is built
 * there.
 */
#include "console/screen/ChildPanel.h"

bool CChildPanel::CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, wxWindow* parent)
{
    if (parent == nullptr)
        return false;
    // Only the top-left corner positions the panel; the full rectangle is kept for Placement().
    m_placement = screenRect;
    m_pack = &pack;
    const wxPoint at = parent->ScreenToClient(screenRect.GetTopLeft());
    return CreateFromTemplate(parent, pack, templateId, at);
}

wxRect CChildPanel::ScreenRectOf(int id) const
{
    const wxWindow* control = Control(id);
    return control != nullptr ? control->GetScreenRect() : wxRect();
}
