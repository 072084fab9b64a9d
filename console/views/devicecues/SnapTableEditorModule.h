#pragma once
// The snap table editor as another module opens it: a call that runs the editor modal over a
// parent for a device's console channel (1..512) and the caller's copy of the device.
#include <functional>

class ConsoleContext;
class wxWindow;
struct ShowDeviceRecord;
namespace ui {
class ResourceSource;
}

using SnapTableEditorOpener = std::function<void(wxWindow* parent, int channel, const ShowDeviceRecord* device)>;

// The opener over the context's store and guard and the main dialog's pack (read at each call;
// null: nothing opens). The editor's Check writes between ticks through the guard.
SnapTableEditorOpener MakeSnapTableEditorOpener(ConsoleContext& context, const ui::ResourceSource* const& pack);
