#pragma once
// How a control looks in a screenshot of its dialog: its face and the ink that stands out from it,
// contrast as the accessibility guidelines measure it, and what is wrong with a control that is cut
// off or unreadable. Test-only: the window tests of the screen and of the dialogs above it.
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "ui/DialogTemplate.h"
#include "ui/TemplateContent.h"

namespace shot_look {

// Relative luminance and contrast ratio as the accessibility guidelines define them.
inline double Luminance(const wxColour& c)
{
    auto channel = [](int v) {
        double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
}

inline double Contrast(const wxColour& a, const wxColour& b)
{
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline wxColour PixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// What a control shows on screen: its most common colour (its face), and the box around the pixels
// that stand out from that face (its ink: text, marks, thumb, picture).
struct Look {
    wxColour face;
    wxRect ink;
    double strongest = 1.0;  // the ink's best contrast against the face
    wxColour inkColour;
};

inline Look LookAt(const wxImage& shot, const wxRect& r)
{
    std::map<unsigned long, int> counts;
    for (int y = r.y; y < r.GetBottom() + 1; ++y)
        for (int x = r.x; x < r.GetRight() + 1; ++x)
            ++counts[PixelAt(shot, x, y).GetRGB()];
    Look look;
    unsigned long face =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    look.face.SetRGB(face);
    for (int y = r.y; y < r.GetBottom() + 1; ++y)
        for (int x = r.x; x < r.GetRight() + 1; ++x) {
            wxColour c = PixelAt(shot, x, y);
            double contrast = Contrast(c, look.face);
            if (contrast < 1.25)
                continue;
            look.ink = look.ink.IsEmpty() ? wxRect(x, y, 1, 1) : look.ink.Union(wxRect(x, y, 1, 1));
            if (contrast > look.strongest) {
                look.strongest = contrast;
                look.inkColour = c;
            }
        }
    return look;
}

// What is wrong with one control in the shot, as text ("" when it is shown whole and readable); text is
// what the control shows (its template's text, or what its dialog put in).
inline std::string FaultsOf(const wxImage& shot, const ui::ControlTemplate& ct, const char* text, const wxRect& r,
                            const wxColour& ground, const ui::DialogUnits& units)
{
    std::ostringstream faults;
    if (!wxRect(0, 0, shot.GetWidth(), shot.GetHeight()).Contains(r))
        return "lies outside the shot";
    Look look = LookAt(shot, r);
    // Visible: something stands out from the ground inside it.
    if (look.ink.IsEmpty() && look.face == ground)
        return "nothing of it shows";
    if (!text || !*text || ct.kind == ui::ControlKind::GroupBox)
        return "";
    if (ct.kind == ui::ControlKind::PushButton || ct.kind == ui::ControlKind::DefPushButton) {
        // The face is drawn inside a border: the label's ink keeps clear of the face's edges (cut text
        // runs into the edge it is cut at).
        const wxRect face = wxRect(r).Deflate(3);
        look = LookAt(shot, face);
        if (look.ink.IsEmpty())
            return "no label on the face";
        if (look.ink.y <= face.y || look.ink.GetBottom() >= face.GetBottom() || look.ink.x <= face.x ||
            look.ink.GetRight() >= face.GetRight())
            faults << "label runs into the face's edge; ";
        // Readable: a stock push button's text stands out from its face by 4.5:1 at least.
        if (look.strongest < 4.5)
            faults << "label " << look.inkColour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() << " on face "
                   << look.face.GetAsString(wxC2S_HTML_SYNTAX).utf8_string() << " at " << look.strongest << ":1; ";
    } else {
        if (look.ink.IsEmpty())
            return "no label";
        // A label is one line of the font at least (descenders may reach its last row), and its top
        // is not cut.
        if (r.height < units.baseY)
            faults << "lower than a line of its font; ";
        if (look.ink.y <= r.y)
            faults << "label runs into the top edge; ";
    }
    // The ink is as tall as half a line at least: not cut down to a sliver.
    if (look.ink.height < units.baseY / 2)
        faults << "label cut down to " << look.ink.height << " rows; ";
    return faults.str();
}

}  // namespace shot_look
