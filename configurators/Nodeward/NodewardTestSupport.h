#pragma once
// What Nodeward's window tests and benchmarks share (test-only): a pointer click on a control once
// it is on the screen, the innermost modal dialog, an address put in an entry, and a file's bytes.
#include "platform/PumpedWait.h"
#include "toolshared/dialogs/IPAddr4Ctrl.h"
#include "ui/UiThread.h"

#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <cstdio>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nodeward::testing {

inline void Click(wxWindow* control)
{
    // The window must be on the screen before the pointer can reach it.
    platform::WaitPumping(3000, [control] { return control->IsShownOnScreen(); });
    ui::PumpEvents(100);
    wxUIActionSimulator input;
    input.MouseMove(control->GetScreenPosition() + control->GetSize() / 2);
    ui::PumpEvents(20);
    input.MouseClick();
}

// The innermost modal dialog (modal loops nest: the last one made is on top).
inline wxDialog* TopModal()
{
    wxDialog* top = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && !d->IsBeingDeleted())
            top = d;
    return top;
}

// A dotted address put straight into the entry's four fields, for the runs whose subject is not
// the typing.
inline void PutAddress(tooldialogs::CIPAddr4Ctrl* entry, const char* text)
{
    unsigned o[4] = {};
    std::sscanf(text, "%u.%u.%u.%u", &o[0], &o[1], &o[2], &o[3]);
    for (int i = 0; i < 4; ++i)
        entry->Field(i)->ChangeValue(std::to_string(o[i]));
}

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace nodeward::testing
