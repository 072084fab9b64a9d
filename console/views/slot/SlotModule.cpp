/*
 * Draws a bordered box with a name in its centre, and provides a view module that fills its place
 * with such a box or with a window handed to it. Make and Adopt both drop the module's previous
 * window before setting the new one. Commands and button presses change nothing here; they are
 * only written to stderr.
 */
#include "console/views/slot/SlotModule.h"

#include "ui/DrawingObjects.h"

#include <wx/dcbuffer.h>
#include <wx/window.h>

#include <cstdio>
#include <utility>

namespace {

class SlotWindow : public wxWindow {
public:
    SlotWindow(const ViewPlace& place, const char* name)
        : wxWindow(place.parent, place.id, place.pos, place.size, wxFULL_REPAINT_ON_RESIZE), m_name(name)
    {
        // The buffered paint context needs this background style, and Paint then has to fill the
        // whole area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
    }

private:
    void Paint()
    {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(ui::FromColorRef(SLOT_FILL_COLOUR)));
        dc.Clear();
        dc.SetPen(wxPen(wxColour(0x70, 0x70, 0x70)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(GetClientSize()));
        dc.SetTextForeground(wxColour(0x90, 0x90, 0x90));
        dc.SetFont(GetFont());
        dc.DrawLabel(wxString::FromUTF8(m_name), wxRect(GetClientSize()), wxALIGN_CENTRE);
    }

    // Only the pointer is kept, so the caller's text must outlive the window.
    const char* m_name;
};

}  // namespace

wxWindow* MakeSlotWindow(const ViewPlace& place, const char* name)
{
    auto* window = new SlotWindow(place, name);
    if (!place.shown)
        window->Hide();
    return window;
}

SlotModule::SlotModule(ConsoleContext& context, const char* name, int entry, std::vector<uint64_t> subCodes,
                       std::vector<int> buttonIds)
    : ViewModule(context), m_name(name), m_entry(entry), m_subCodes(std::move(subCodes)),
      m_buttonIds(std::move(buttonIds))
{
}

wxWindow* SlotModule::Make(const ViewPlace& place)
{
    DestroyWindow();
    wxWindow* window = MakeSlotWindow(place, m_name);
    SetWindow(window);
    return window;
}

void SlotModule::Adopt(wxWindow* view)
{
    DestroyWindow();
    SetWindow(view);
}

void SlotModule::OnConsoleCommand(uint64_t subCode, int64_t)
{
    std::fprintf(stderr, "slot:%llu\n", static_cast<unsigned long long>(subCode));
    std::fflush(stderr);
}

void SlotModule::OnButton(int id)
{
    std::fprintf(stderr, "slot:button:%d\n", id);
    std::fflush(stderr);
}
