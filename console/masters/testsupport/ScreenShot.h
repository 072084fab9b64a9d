#pragma once
// What the window tests of the shared controls look at: a window as the X server shows it
// (ImageMagick's import), its pixels and text contrast, and the toolkit's warnings on stderr.
#include "console/screen/testsupport/ShotLook.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/image.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace gallery {

inline bool CanShoot()
{
    return std::system("command -v import >/dev/null 2>&1") == 0 && wxDisplayDepth() >= 24;
}

// The window's client area as shown (the shot of its X window), or an invalid image.
inline wxImage Shoot(wxWindow* window, const std::string& name)
{
    const std::string file =
        (std::filesystem::temp_directory_path() / ("brv-controls-" + std::to_string(getpid()) + "-" + name + ".png"))
            .string();
    const std::string command =
        "import -window " + std::to_string(ui::NativeWindowId(window)) + " '" + file + "' 2>/dev/null";
    wxImage image;
    if (std::system(command.c_str()) == 0)
        image.LoadFile(file, wxBITMAP_TYPE_PNG);
    if (const char* keep = std::getenv("BREVANTOR_KEEP_SHOTS"); keep && *keep && image.IsOk())
        std::filesystem::copy_file(file, std::string(keep) + "/" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return image;
}

// A pixel as "RRGGBB" (upper case), "outside" when it lies off the image.
inline std::string Hex(const wxImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return "outside";
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    return text;
}

inline wxColour ColourAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Contrast as the accessibility guidelines measure it, as the pack shots take it.
using shot_look::Contrast;
using shot_look::Luminance;

// The text on a face inside r: the box of the pixels that differ from the face, and the pixel of
// strongest contrast with it.
struct Ink {
    wxRect box;
    wxColour strongest;
    double contrast = 1.0;
};

inline Ink InkOn(const wxImage& image, const wxRect& r, const wxColour& face)
{
    Ink ink;
    for (int y = r.y; y <= r.GetBottom(); ++y)
        for (int x = r.x; x <= r.GetRight(); ++x) {
            const wxColour c = ColourAt(image, x, y);
            if (c == face)
                continue;
            ink.box = ink.box.IsEmpty() ? wxRect(x, y, 1, 1) : ink.box.Union(wxRect(x, y, 1, 1));
            const double contrast = Contrast(c, face);
            if (contrast > ink.contrast) {
                ink.contrast = contrast;
                ink.strongest = c;
            }
        }
    return ink;
}

// Collects what the program writes on stderr while it lives (the toolkit's warnings go there).
class StderrCapture {
public:
    StderrCapture()
    {
        m_file =
            (std::filesystem::temp_directory_path() / ("brv-stderr-" + std::to_string(getpid()) + ".txt")).string();
        std::fflush(stderr);
        m_saved = dup(2);
        if (FILE* f = std::fopen(m_file.c_str(), "w")) {
            dup2(fileno(f), 2);
            std::fclose(f);
        }
    }
    ~StderrCapture()
    {
        Restore();
        std::error_code ec;
        std::filesystem::remove(m_file, ec);
    }
    // Everything written so far; stderr goes back where it was.
    std::string Finish()
    {
        Restore();
        std::ifstream in(m_file);
        std::stringstream text;
        text << in.rdbuf();
        // Passed on, so that the run's log still shows it.
        std::fputs(text.str().c_str(), stderr);
        return text.str();
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }

    std::string m_file;
    int m_saved = -1;
};

}  // namespace gallery
