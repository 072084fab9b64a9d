#pragma once
// Real input for the template windows' tests: clicks and typing through the X server, each retried
// by its caller until the state it should bring is seen (an input may land before the control under
// it takes the focus). Test-only.
#include "console/screen/EditTextExtend.h"
#include "ui/GuiTestMain.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace templatetest {

// Waits for a state with the messages pumped; bounded.
inline bool Reached(const std::function<bool()>& done, int rounds = 100)
{
    for (int i = 0; i < rounds && !done(); ++i)
        ui::PumpEvents(20);
    return done();
}

// Gives the window the X focus (bounded: a window that cannot take it does not hang the test).
inline void FocusWindow(wxWindow& window)
{
    window.Raise();
    std::system(
        ("timeout 10 xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&window)) + " 2>/dev/null")
            .c_str());
}

// A real click on a control's middle; true once done holds (else the caller clicks again).
inline bool ClickUntil(ui::TemplateDialog& dialog, int id, const std::function<bool()>& done)
{
    wxWindow* control = dialog.Control(id);
    if (!control)
        return false;
    dialog.Raise();
    wxUIActionSimulator sim;
    sim.MouseMove(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
    ui::PumpEvents(20);
    sim.MouseClick();
    const bool ok = Reached(done);
    if (!ok)
        std::fprintf(stderr, "click %d at %d,%d (rect %d,%d %dx%d) not landed; shown %d enabled %d\n", id,
                     wxGetMousePosition().x, wxGetMousePosition().y, control->GetScreenRect().x,
                     control->GetScreenRect().y, control->GetSize().x, control->GetSize().y, control->IsShown(),
                     control->IsEnabled());
    return ok;
}

// A real click on a control's middle that does not wait: what it opens may run a loop of its own.
inline void Click(ui::TemplateDialog& dialog, int id)
{
    wxWindow* control = dialog.Control(id);
    if (!control)
        return;
    FocusWindow(dialog);
    wxUIActionSimulator sim;
    sim.MouseMove(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
    ui::PumpEvents(20);
    sim.MouseClick();
}

inline std::string Text(const wxTextCtrl* field)
{
    return field ? field->wxTextCtrl::GetValue().utf8_string() : "<none>";
}

// Replaces a field's text as typed keys would; true once the field shows it.
inline bool Retype(wxWindow& window, wxTextCtrl* field, const std::string& text)
{
    if (!field)
        return false;
    FocusWindow(window);
    field->SetFocus();
    field->SelectAll();
    wxUIActionSimulator().Text(text.c_str());
    return Reached([&] { return Text(field) == text; });
}

inline std::string Cell(const wxListCtrl& list, long row, int column)
{
    return row < list.GetItemCount() ? list.GetItemText(row, column).utf8_string() : "<none>";
}

// A real double click on a report cell: a plain click first selects the row (checked through
// selected), then the double click. It does not wait for what the double click opens: a window it
// runs modally would hold the caller's step. True once the double click is sent.
inline bool DoubleClickCell(wxWindow& window, wxListCtrl& list, long row, int column,
                            const std::function<bool()>& selected)
{
    wxRect cell;
    if (!list.GetSubItemRect(row, column, cell))
        return false;
    FocusWindow(window);
    wxUIActionSimulator sim;
    sim.MouseMove(list.ClientToScreen(cell.GetPosition() + wxPoint(6, cell.height / 2)));
    ui::PumpEvents(30);
    if (!selected()) {
        sim.MouseClick();
        Reached(selected);
        return false;
    }
    sim.MouseDblClick();
    return true;
}

// An input tried again every two seconds until what it should bring is seen.
class Retried {
public:
    bool Due()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last < std::chrono::seconds(2))
            return false;
        m_last = now;
        return true;
    }
    // The step's act: true once done holds, else the input again when it is due.
    bool Until(const std::function<bool()>& done, const std::function<void()>& input)
    {
        if (done())
            return true;
        if (Due())
            input();
        return false;
    }

private:
    std::chrono::steady_clock::time_point m_last{};
};

// Chooses an entry of a drop-down list by the keyboard: the list starts on the entry beside it and
// one arrow key moves onto it, so the dialog hears the operator's choice; true once done holds.
inline bool ChooseEntry(wxWindow& window, wxComboBox& list, int entry, const std::function<bool()>& done)
{
    const bool fromAbove = entry > 0;
    list.SetSelection(fromAbove ? entry - 1 : entry + 1);
    FocusWindow(window);
    list.SetFocus();
    ui::PumpEvents(20);
    wxUIActionSimulator().Char(fromAbove ? WXK_DOWN : WXK_UP);
    return Reached(done);
}

}  // namespace templatetest

namespace templatetest {

// A window's popup menus as the keyboard walks them: whether one is open and which item is lit.
class MenuWatch {
public:
    explicit MenuWatch(wxWindow& window)
    {
        window.Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
            m_open = true;
            event.Skip();
        });
        window.Bind(wxEVT_MENU_HIGHLIGHT, [this](wxMenuEvent& event) {
            m_lit = event.GetMenuId();
            event.Skip();
        });
    }
    bool Open() const { return m_open; }
    // Down until the item is lit, then Return; false when it was not reached (the caller tries
    // again). The menu runs a loop of its own: Return is the step's last input.
    bool Choose(int item)
    {
        wxUIActionSimulator sim;
        for (int presses = 0; presses < 6 && m_lit != item; ++presses) {
            sim.Char(WXK_DOWN);
            const int before = m_lit;
            for (int i = 0; i < 40 && m_lit == before; ++i)
                ui::PumpEvents(20);
        }
        if (m_lit != item)
            return false;
        m_open = false;
        m_lit = -1;
        sim.Char(WXK_RETURN);
        return true;
    }

private:
    bool m_open = false;
    int m_lit = -1;
};

}  // namespace templatetest

namespace templatetest {

// The colour on screen ("#rrggbb") at a screen point, polled through screenshots into shotFile until
// it is the one wanted (bounded); the last seen.
inline std::string ColourOnScreen(wxWindow& window, const wxPoint& probe, const std::string& shotFile,
                                  const std::string& wanted)
{
    std::string seen;
    for (int attempt = 0; attempt < 50 && seen != wanted; ++attempt) {
        window.Raise();
        ui::PumpEvents(20);
        const wxImage shot = ui::testing::GrabScreen(shotFile);
        if (shot.IsOk() && wxRect(0, 0, shot.GetWidth(), shot.GetHeight()).Contains(probe))
            seen =
                wxColour(shot.GetRed(probe.x, probe.y), shot.GetGreen(probe.x, probe.y), shot.GetBlue(probe.x, probe.y))
                    .GetAsString(wxC2S_HTML_SYNTAX)
                    .utf8_string();
    }
    return seen;
}

// The colour on screen of a list's ground below its rows (the middle of its last lines), polled as
// ColourOnScreen does.
inline std::string ListGroundOnScreen(wxWindow& window, wxWindow& list, const std::string& shotFile,
                                      const std::string& wanted)
{
    const wxPoint probe = list.GetScreenPosition() + wxPoint(list.GetSize().x / 2, list.GetSize().y - 6);
    return ColourOnScreen(window, probe, shotFile, wanted);
}

// The colours of a report list's row on screen: its ground (the commonest colour inside the row)
// and its ink (the brightest), from one screenshot taken once the list's ground below the rows is
// seen (bounded as ColourOnScreen is).
struct RowColours {
    std::string ground;
    std::string ink;
};
inline RowColours RowColoursOnScreen(wxWindow& window, wxListCtrl& list, long row, const std::string& shotFile,
                                     const std::string& listGround)
{
    RowColours colours;
    wxRect rect;
    if (ListGroundOnScreen(window, list, shotFile, listGround) != listGround || !list.GetItemRect(row, rect))
        return colours;
    const wxImage shot = ui::testing::GrabScreen(shotFile);
    if (!shot.IsOk())
        return colours;
    rect.SetPosition(list.ClientToScreen(rect.GetPosition()));
    rect.Deflate(1);
    rect.Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
    std::map<uint32_t, int> counts;
    uint32_t brightest = 0;
    int brightestSum = -1;
    for (int y = rect.GetTop(); y <= rect.GetBottom(); ++y)
        for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x) {
            const uint8_t r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
            const uint32_t rgb = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
            ++counts[rgb];
            if (r + g + b > brightestSum) {
                brightestSum = r + g + b;
                brightest = rgb;
            }
        }
    if (counts.empty())
        return colours;
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto html = [](uint32_t rgb) {
        char text[16];
        std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
        return std::string(text);
    };
    colours.ground = html(commonest->first);
    colours.ink = html(brightest);
    return colours;
}

}  // namespace templatetest
