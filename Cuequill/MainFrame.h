/*
 * Declares the application's top-level document/view window, which adds its own menu, keyboard
 * shortcuts, command handlers and file dropping to wxDocParentFrame.
 */
#pragma once
#include <wx/docview.h>

namespace cuequill {

class CMainFrame : public wxDocParentFrame {
public:
    CMainFrame(wxDocManager* manager, const wxString& title);

private:
    void BuildMenu();
    void BuildAccelerators();
    void BindCommands();
    class CCuequillDoc* Document() const;
    class CCuequillView* View() const;
    void OnDropFiles(wxDropFilesEvent& event);
};

}  // namespace cuequill
