#pragma once
#include <wx/docview.h>

#include <string>

class wxTextCtrl;
class wxFindReplaceDialog;
class wxFindDialogEvent;
class wxKeyEvent;

namespace cuequill {

class CCuequillView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    bool OnClose(bool deleteWindow) override;
    void OnDraw(wxDC* dc) override;
    wxPrintout* OnCreatePrintout() override;
    // The frame's title: the document's name and the program's.
    void OnChangeFilename() override;

    // The edit view's text as it shows it (UTF-8, lines ended by LF) and a new one.
    std::string Text() const;
    void SetText(const std::string& utf8);
    wxTextCtrl* Control() const { return m_text; }

    // The edit view's one-step undo: the text before the last run of typing or the last edit
    // command comes back, and a second undo takes that back again.
    void OnUndo();
    // Before an edit command (cut, paste, replace): its undo step.
    void BeginEdit();

    void OnFindKeyword(int command);
    void OnHexToDec();
    void OnDecToHex();
    void OnFind(bool replace);
    void OnFindNext();

private:
    void ReplaceSelection(bool hexToDec);
    void Select(long from, long to);
    void TellText();
    void HandleFindEvent(wxFindDialogEvent& event);
    bool FindFromSelection(const wxString& what, bool matchCase, bool skipSelection);

    wxTextCtrl* m_text = nullptr;
    wxFindReplaceDialog* m_findDialog = nullptr;
    void KeepUndoText();
    void HandleKeyDown(wxKeyEvent& event);

    wxString m_lastFind;
    wxString m_undoText;
    bool m_hasUndo = false;
    bool m_inTypingRun = false;
    bool m_settingText = false;

    wxDECLARE_DYNAMIC_CLASS(CCuequillView);
};

}  // namespace cuequill
