/*
 * Builds the main window and routes its commands. The constructor makes the menu, the accelerator
 * table and the handlers, and all three name a command through ToolkitId, so a command added to
 * one needs the same id in the others. Handlers pass file commands mostly to the document manager,
 * editing to the current view, and line-end conversions to the current document. Document and View
 * look their object up at each command, so no pointer goes stale when a document closes, and
 * without one the editing commands do nothing.
 */
#include "Cuequill/MainFrame.h"

#include <wx/accel.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/printdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <iterator>
#include <memory>

#include "Cuequill/CuequillApp.h"
#include "Cuequill/CuequillCommands.h"
#include "Cuequill/CuequillDoc.h"
#include "Cuequill/CuequillView.h"
#include "Cuequill/PdfPrint.h"

namespace cuequill {

CMainFrame::CMainFrame(wxDocManager* manager, const wxString& title)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(800, 600))
{
    BuildMenu();
    BuildAccelerators();
    BindCommands();
    CreateStatusBar();
    SetStatusText("Ready");
    // The window must accept files before the drop handler bound next can receive any.
    DragAcceptFiles(true);
    Bind(wxEVT_DROP_FILES, &CMainFrame::OnDropFiles, this);
}

CCuequillDoc* CMainFrame::Document() const
{
    // The cast gives null both when no document is open and when the current one is of another
    // type; callers have to check.
    return dynamic_cast<CCuequillDoc*>(GetDocumentManager()->GetCurrentDocument());
}

CCuequillView* CMainFrame::View() const
{
    CCuequillDoc* doc = Document();
    return doc ? dynamic_cast<CCuequillView*>(doc->GetFirstView()) : nullptr;
}

void CMainFrame::BuildMenu()
{
    auto* file = new wxMenu;
    file->Append(ToolkitId(ID_FILE_NEW), "&New\tCtrl+N");
    file->Append(ToolkitId(ID_FILE_OPEN), "&Open...\tCtrl+O");
    file->Append(ToolkitId(ID_FILE_SAVE), "&Save\tCtrl+S");
    file->Append(ToolkitId(ID_FILE_SAVE_AS), "Save &As...");
    file->AppendSeparator();
    file->Append(ToolkitId(ID_FILE_PRINT), "&Print...\tCtrl+P");
    file->Append(ToolkitId(ID_FILE_PRINT_PREVIEW), "Print Pre&view");
    file->Append(ToolkitId(ID_FILE_PRINT_SETUP), "P&rint Setup...");
    file->AppendSeparator();
    // The menu is registered first because the second call fills only registered menus. Made at
    // this point, the entries already in the history land above Exit.
    GetDocumentManager()->FileHistoryUseMenu(file);
    GetDocumentManager()->FileHistoryAddFilesToMenu();
    file->AppendSeparator();
    file->Append(ToolkitId(ID_APP_EXIT), "E&xit");

    auto* edit = new wxMenu;
    edit->Append(ToolkitId(ID_EDIT_UNDO), "Und&o\tCtrl+Z");
    edit->AppendSeparator();
    edit->Append(ToolkitId(ID_EDIT_CUT), "C&ut\tCtrl+X");
    edit->Append(ToolkitId(ID_EDIT_COPY), "&Copy\tCtrl+C");
    edit->Append(ToolkitId(ID_EDIT_PASTE), "&Paste\tCtrl+V");
    edit->Append(ToolkitId(ID_EDIT_SELECT_ALL), "Select &All\tCtrl+A");
    edit->AppendSeparator();
    edit->Append(ToolkitId(ID_EDIT_FIND), "&Find...\tCtrl+F");
    edit->Append(ToolkitId(ID_EDIT_REPEAT), "Find &Next\tF3");
    edit->Append(ToolkitId(ID_EDIT_REPLACE), "R&eplace...\tCtrl+H");
    edit->AppendSeparator();
    edit->Append(ToolkitId(ID_FIND_CUE), "Fin&d CUE");
    edit->Append(ToolkitId(ID_FIND_GROUP), "Find &GROUP");
    edit->Append(ToolkitId(ID_FIND_SUB), "Find &SUB");
    edit->Append(ToolkitId(ID_FIND_PATCH), "Find PATC&H");
    edit->Append(ToolkitId(ID_FIND_SET), "Find SE&T");

    auto* view = new wxMenu;
    // The check mark starts on to agree with the status bar that the constructor creates.
    view->AppendCheckItem(ToolkitId(ID_VIEW_STATUS_BAR), "&Status Bar")->Check(true);

    auto* tools = new wxMenu;
    tools->Append(ToolkitId(ID_TOOLS_FILE_INFO), "&File Info ...");
    tools->AppendSeparator();
    tools->Append(ToolkitId(ID_TOOLS_HEX_TO_DEC), "&Hex -> Dec");
    tools->Append(ToolkitId(ID_TOOLS_DEC_TO_HEX), "&Dec -> Hex");
    tools->AppendSeparator();
    tools->Append(ToolkitId(ID_TOOLS_CONVERT_WINDOWS), "Convert To &WINDOS");
    tools->Append(ToolkitId(ID_TOOLS_CONVERT_UNIX), "Convert To &UNIX");
    tools->Append(ToolkitId(ID_TOOLS_CONVERT_MAC), "Convert To &MAC");
    tools->AppendSeparator();
    tools->Append(ToolkitId(ID_TOOLS_ASC_VIEWER), "&ASC Viewer");

    auto* help = new wxMenu;
    help->Append(ToolkitId(ID_APP_ABOUT), "&About Cuequill...");

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(view, "&View");
    bar->Append(tools, "&Tools");
    bar->Append(help, "&Help");
    SetMenuBar(bar);
}

// Accelerators 128: the menu's own, and the old clipboard keys beside them.
void CMainFrame::BuildAccelerators()
{
    // These keys send the frame's commands instead of leaving the work to the text control.
    // Shift+Insert thus runs the same handler as Ctrl+V, which stores an undo step before it
    // pastes.
    wxAcceleratorEntry entries[] = {
        {wxACCEL_CTRL, 'N', ToolkitId(ID_FILE_NEW)},         {wxACCEL_CTRL, 'O', ToolkitId(ID_FILE_OPEN)},
        {wxACCEL_CTRL, 'S', ToolkitId(ID_FILE_SAVE)},        {wxACCEL_CTRL, 'P', ToolkitId(ID_FILE_PRINT)},
        {wxACCEL_CTRL, 'Z', ToolkitId(ID_EDIT_UNDO)},        {wxACCEL_CTRL, 'X', ToolkitId(ID_EDIT_CUT)},
        {wxACCEL_CTRL, 'C', ToolkitId(ID_EDIT_COPY)},        {wxACCEL_CTRL, 'V', ToolkitId(ID_EDIT_PASTE)},
        {wxACCEL_CTRL, 'A', ToolkitId(ID_EDIT_SELECT_ALL)},  {wxACCEL_CTRL, 'F', ToolkitId(ID_EDIT_FIND)},
        {wxACCEL_NORMAL, WXK_F3, ToolkitId(ID_EDIT_REPEAT)}, {wxACCEL_CTRL, 'H', ToolkitId(ID_EDIT_REPLACE)},
        {wxACCEL_ALT, WXK_BACK, ToolkitId(ID_EDIT_UNDO)},    {wxACCEL_SHIFT, WXK_DELETE, ToolkitId(ID_EDIT_CUT)},
        {wxACCEL_CTRL, WXK_INSERT, ToolkitId(ID_EDIT_COPY)}, {wxACCEL_SHIFT, WXK_INSERT, ToolkitId(ID_EDIT_PASTE)},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(entries)), entries));
}

void CMainFrame::BindCommands()
{
    wxDocManager* manager = GetDocumentManager();
    // Binds one command so that its number is written to the test output before the handler runs
    // and ahead of anything the handler writes. The handler is captured by value because the bound
    // function outlives this method. The line shows the command's own number, not the ToolkitId
    // one.
    auto on = [this](int command, auto handler) {
        Bind(
            wxEVT_MENU,
            [command, handler](wxCommandEvent& e) {
                WriteTestLine("command:" + std::to_string(command));
                handler(e);
            },
            ToolkitId(command));
    };
    on(ID_FILE_NEW, [manager](wxCommandEvent& e) { manager->OnFileNew(e); });
    on(ID_FILE_OPEN, [manager](wxCommandEvent& e) { manager->OnFileOpen(e); });
    on(ID_FILE_SAVE, [manager](wxCommandEvent& e) { manager->OnFileSave(e); });
    on(ID_FILE_SAVE_AS, [manager](wxCommandEvent& e) { manager->OnFileSaveAs(e); });
    on(ID_FILE_PRINT, [this, manager](wxCommandEvent& e) {
        // Test mode may name a PDF file to print to without the print dialog.
        const char* file = std::getenv("CUEQUILL_PRINT_TO_FILE");
        CCuequillView* view = View();
        // Outside test mode, without a file name or without a view, printing takes the usual way
        // through the dialog.
        if (!TestMode() || !file || !*file || !view) {
            manager->OnPrint(e);
            return;
        }
        // OnCreatePrintout hands over a new object, and no print framework takes it here, so the
        // pointer frees it when the handler ends.
        std::unique_ptr<wxPrintout> printout(view->OnCreatePrintout());
        const bool printed = PrintToPdfFile(*printout, file);
        WriteTestLine(std::string(printed ? "printed:" : "print:failed:") + file);
    });
    on(ID_FILE_PRINT_PREVIEW, [manager](wxCommandEvent& e) { manager->OnPreview(e); });
    on(ID_FILE_PRINT_SETUP, [manager](wxCommandEvent& e) { manager->OnPageSetup(e); });
    // One handler covers four consecutive ids, the first recent file and the three after it. It is
    // bound directly and not through on, so these commands write no command line.
    Bind(
        wxEVT_MENU, [manager](wxCommandEvent& e) { manager->OnMRUFile(e); }, ToolkitId(ID_FILE_MRU_FILE1),
        ToolkitId(ID_FILE_MRU_FILE1) + 3);
    // Close sends a close event that can still be refused, for instance over unsaved changes,
    // whereas destroying the frame would not ask.
    on(ID_APP_EXIT, [this](wxCommandEvent&) { Close(); });

    // Calls a plain method of the text control. It suits actions that leave the text as it is,
    // since it stores no undo step; one that edits belongs in onView with BeginEdit.
    auto onText = [this, on](int id, void (wxTextCtrl::*action)()) {
        on(id, [this, action](wxCommandEvent&) {
            if (CCuequillView* view = View())
                (view->Control()->*action)();
        });
    };
    onText(ID_EDIT_COPY, &wxTextCtrl::Copy);
    onText(ID_EDIT_SELECT_ALL, &wxTextCtrl::SelectAll);

    // Wraps an action on the current view. The command is still written to the test output when
    // there is no view, but the action is left out.
    auto onView = [this, on](int id, auto action) {
        on(id, [this, action](wxCommandEvent&) {
            if (CCuequillView* view = View())
                action(*view);
        });
    };
    onView(ID_EDIT_UNDO, [](CCuequillView& v) { v.OnUndo(); });
    onView(ID_EDIT_CUT, [](CCuequillView& v) {
        // The undo step must be taken before the cut, while the control still holds the old text.
        v.BeginEdit();
        v.Control()->Cut();
    });
    onView(ID_EDIT_PASTE, [](CCuequillView& v) {
        v.BeginEdit();
        v.Control()->Paste();
    });
    onView(ID_EDIT_FIND, [](CCuequillView& v) { v.OnFind(false); });
    onView(ID_EDIT_REPLACE, [](CCuequillView& v) { v.OnFind(true); });
    onView(ID_EDIT_REPEAT, [](CCuequillView& v) { v.OnFindNext(); });
    // The loop needs the ids from ID_FIND_CUE to ID_FIND_SET to be consecutive. Each handler
    // captures its own copy of id, since the loop variable is gone by the time the command
    // arrives.
    for (int id = ID_FIND_CUE; id <= ID_FIND_SET; ++id)
        onView(id, [id](CCuequillView& v) { v.OnFindKeyword(id); });
    onView(ID_TOOLS_HEX_TO_DEC, [](CCuequillView& v) { v.OnHexToDec(); });
    onView(ID_TOOLS_DEC_TO_HEX, [](CCuequillView& v) { v.OnDecToHex(); });

    // The same pattern for methods of the document, with the document looked up when the command
    // comes and not when it is bound.
    auto onDoc = [this, on](int id, void (CCuequillDoc::*action)()) {
        on(id, [this, action](wxCommandEvent&) {
            if (CCuequillDoc* doc = Document())
                (doc->*action)();
        });
    };
    onDoc(ID_TOOLS_FILE_INFO, &CCuequillDoc::OnFileInfo);
    onDoc(ID_TOOLS_CONVERT_WINDOWS, &CCuequillDoc::OnConvertToWindows);
    onDoc(ID_TOOLS_CONVERT_UNIX, &CCuequillDoc::OnConvertToUnix);
    onDoc(ID_TOOLS_CONVERT_MAC, &CCuequillDoc::OnConvertToMac);
    onDoc(ID_TOOLS_ASC_VIEWER, &CCuequillDoc::OnOpenViewer);

    on(ID_VIEW_STATUS_BAR, [this](wxCommandEvent& e) {
        if (wxStatusBar* bar = GetStatusBar()) {
            bar->Show(e.IsChecked());
            // Showing or hiding the bar does not by itself lay out the frame again; the size event
            // lets the text view take up or give back the space.
            SendSizeEvent();
        }
    });
    // The cast is unchecked and relies on the running application being a CCuequillApp.
    on(ID_APP_ABOUT, [](wxCommandEvent&) { static_cast<CCuequillApp*>(wxTheApp)->OnAppAbout(); });
}

void CMainFrame::OnDropFiles(wxDropFilesEvent& event)
{
    // Of several dropped files only the first is opened. The count is checked before the array is
    // read, and wxDOC_SILENT opens the path without a file dialog.
    if (event.GetNumberOfFiles() > 0)
        GetDocumentManager()->CreateDocument(event.GetFiles()[0], wxDOC_SILENT);
}

}  // namespace cuequill
