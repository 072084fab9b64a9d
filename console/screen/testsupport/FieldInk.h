#pragma once
// What an edit field shows of its text on screen, for the window tests that type into fields and
// check that the typed text can be read. Test-only.
#include "console/screen/testsupport/ShotLook.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <wx/window.h>

#include <string>

namespace shot_look {

// The field's inside (past the toolkit's border and focus ring) as the screen shows it: its face and
// the ink that stands out from it, polled through screenshots into shotFile until ink of the wanted
// contrast shows (bounded: the last look when it never does).
inline Look FieldTextOnScreen(wxWindow& window, wxWindow& field, const std::string& shotFile, double wanted = 3.0)
{
    const wxRect inside = wxRect(field.GetScreenPosition(), field.GetSize()).Deflate(4);
    Look look;
    for (int attempt = 0; attempt < 50 && look.strongest < wanted; ++attempt) {
        window.Raise();
        ui::PumpEvents(20);
        const wxImage shot = ui::testing::GrabScreen(shotFile);
        if (shot.IsOk() && wxRect(0, 0, shot.GetWidth(), shot.GetHeight()).Contains(inside))
            look = LookAt(shot, inside);
    }
    return look;
}

inline std::string Html(const wxColour& c)
{
    return c.IsOk() ? c.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() : "<none>";
}

}  // namespace shot_look
