/*
 * Builds a hidden window from a dialog pack just to read its screen rectangle, with the pack given
 * by the caller or taken from the desktop.
 */
#include "console/startdialog/MainTempl.h"

#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "screenpack/FacepackIds.h"

const int CMainTempl::TEMPLATE_ENTRY = facepack::IDD_MAIN_TEMPL_ENTRY;

bool MeasureMainTemplate(wxWindow* parent, const StartupScreen& screen, TemplateRect& mainTemplateRect)
{
    if (!screen.pack || !screen.dialogIds)
        return false;
    // Never shown: its template has no visible style, and it is gone before anything is drawn.
    auto* probe = new CMainTempl();
    if (!probe->CreateFromTemplate(parent, *screen.pack, screen.dialogIds[CMainTempl::TEMPLATE_ENTRY])) {
        delete probe;
        return false;
    }
    const wxRect rect = probe->GetScreenRect();
    // Right and bottom are exclusive, unlike wxRect::GetRight(): left 100 and width 580 give 680,
    // not 679.
    mainTemplateRect = {rect.GetLeft(), rect.GetTop(), rect.GetLeft() + rect.GetWidth(),
                        rect.GetTop() + rect.GetHeight()};
    probe->Destroy();
    return true;
}

bool CreateMainTemplate(TemplateRect& mainTemplateRect)
{
    // A null desktop pack or id table fails the check in MeasureMainTemplate and returns false.
    return MeasureMainTemplate(nullptr, {DesktopPack(), DesktopDialogIds(), 0}, mainTemplateRect);
}
