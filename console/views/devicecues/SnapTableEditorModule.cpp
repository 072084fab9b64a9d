/*
 * Wraps the modal snap table editor in a callable that builds a clock and a panel host on the
 * stack for each call.
 */
#include "console/views/devicecues/SnapTableEditorModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/DeviceSnapClock.h"
#include "console/views/devicecues/ContextPanelHost.h"
#include "console/views/devicecues/SnapTableDialog.h"

SnapTableEditorOpener MakeSnapTableEditorOpener(ConsoleContext& context, const ui::ResourceSource* const& pack)
{
    // Both captures are references, so the context and the caller's pack pointer must outlive the
    // returned function.
    return [&context, &pack](wxWindow* parent, int channel, const ShowDeviceRecord* device) {
        if (pack == nullptr || context.store == nullptr || context.transport == nullptr)
            return;
        // The editor never runs the panels' snaps: a clock of its own, never started.
        DeviceSnapClock clock(*context.store, context.transport->Guard());
        ContextPanelHost host(context, clock);
        RunSnapTableEditor(host, *pack, parent, channel, device);
    };
}
