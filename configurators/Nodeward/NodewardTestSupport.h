#pragma once
// What Nodeward's window tests share (test-only): a pointer click on a control once it is on the
// screen, and a file's bytes.
#include "platform/PumpedWait.h"
#include "ui/UiThread.h"

#include <wx/uiaction.h>
#include <wx/window.h>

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

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace nodeward::testing
