/*
 * Keeps a module's window as a handle and looks it up at each use, so a window already gone reads
 * as null; the optional handlers do nothing.
 */
#include "console/views/ViewModule.h"

#include "ui/UiThread.h"

#include <wx/window.h>

wxWindow* ViewModule::Window() const
{
    return m_window == ui::kNoWindow ? nullptr : ui::WindowFromHandle(m_window);
}

void ViewModule::DestroyWindow()
{
    if (wxWindow* window = Window())
        ui::DestroyWindow(window);
    // Cleared even when the lookup found no window.
    m_window = ui::kNoWindow;
}

void ViewModule::SetWindow(wxWindow* window)
{
    m_window = window != nullptr ? ui::HandleOf(window) : ui::kNoWindow;
}

void ViewModule::OnConsoleCommand(uint64_t, int64_t)
{
}

void ViewModule::OnButton(int)
{
}

void ViewModule::SaveToShow(ShowObject&)
{
}
