#pragma once
// The one interface of a view, panel or editor the main dialog hosts (a view module). The dialog
// makes each module in its slot, tells it when a show is set up or closed, passes on the display
// refresh the tick and the worker threads post, and hands it the console command sub-codes and
// main buttons it owns (its rows of the dispatch table). A module knows the console only through
// the context it is given; it never reaches another view or the dialog.
#include "ui/WindowHandle.h"

#include <wx/gdicmn.h>

#include <cstdint>
#include <span>

class ConsoleContext;
class wxWindow;
struct ShowObject;

// Where a module's window goes: its parent, the designed id and rectangle (from the template's
// control, or the place the dialog gives a window over the desktop frame) and whether it starts
// shown.
struct ViewPlace {
    wxWindow* parent = nullptr;
    int id = -1;  // wxID_ANY: a window of its own
    wxPoint pos;
    wxSize size;
    bool shown = true;
};

class ViewModule {
public:
    explicit ViewModule(ConsoleContext& context) : m_context(context) {}
    virtual ~ViewModule() = default;
    ViewModule(const ViewModule&) = delete;
    ViewModule& operator=(const ViewModule&) = delete;

    // The name the module is known by (its slot's label until it is built).
    virtual const char* Name() const = 0;
    // Makes its window at place (an earlier one is destroyed first); the window, null on a
    // failure.
    virtual wxWindow* Make(const ViewPlace& place) = 0;
    // Its window; null when not made or gone.
    wxWindow* Window() const;
    ui::WindowHandle Handle() const { return m_window; }
    // Destroys its window (when made) and forgets it.
    void DestroyWindow();
    // Forgets its window without destroying it (a child that goes with its parent).
    void ForgetWindow() { m_window = ui::kNoWindow; }

    // The show life cycle: a show was set up (opened or made new), or was closed.
    virtual void OnShowSetUp() {}
    virtual void OnShowClosed() {}
    // The display refresh the tick and the worker threads post.
    virtual void OnDisplayRefresh() {}

    // The console command sub-codes and the main buttons it owns, and their handlers.
    virtual std::span<const uint64_t> SubCodes() const { return {}; }
    virtual std::span<const int> ButtonIds() const { return {}; }
    virtual void OnConsoleCommand(uint64_t subCode, int64_t lParam);
    virtual void OnButton(int id);

    // What a save copies back into the show (the strips, the level editor's presets); nothing for
    // a view that holds no show data.
    virtual void SaveToShow(ShowObject& show);

protected:
    ConsoleContext& Context() const { return m_context; }
    // Keeps window as the module's own.
    void SetWindow(wxWindow* window);

private:
    ConsoleContext& m_context;
    ui::WindowHandle m_window = ui::kNoWindow;
};
