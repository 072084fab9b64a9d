/*
 * Sends a bare F1 through the same check as the caption's help command, so both end in one quick
 * help request.
 */
#include "console/views/devicecues/DeviceDialogHelp.h"

#include "console/screen/QuickHelpRoute.h"

#include <wx/event.h>
#include <wx/window.h>

bool OnDevicesSysCommand(wxWindow* dialog, uint32_t command)
{
    if ((command & 0xFFF0U) != SYSCOMMAND_CONTEXT_HELP)
        return false;
    RequestQuickHelp(dialog, DEVICES_HELP_PAGE);
    return true;
}

void BindDevicesHelp(wxWindow* dialog)
{
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers() &&
            OnDevicesSysCommand(dialog, SYSCOMMAND_CONTEXT_HELP))
            return;
        // Without Skip the hook would swallow the other keys before the dialog's controls see
        // them.
        event.Skip();
    });
}
