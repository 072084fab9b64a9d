/*
 * Shows a document in one multi-line text control placed in the application's top frame, and runs
 * the find, replace, conversion, undo and print commands on it. Loaded text enters through SetText
 * without marking the document modified, while typing and replacements reach the wxEVT_TEXT
 * handler, which does mark it. A single kept text serves undo: edit commands store it through
 * BeginEdit before they change anything, typing through HandleKeyDown. Searches end in Select, so
 * the selection is the state that one search hands to the next. Printing works on a copy of the
 * text, which is wrapped and cut into pages separately from the control.
 */
#include "Cuequill/CuequillView.h"

#include <wx/dc.h>
#include <wx/fdrepdlg.h>
#include <wx/print.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <vector>

#include "Cuequill/CuequillApp.h"
#include "Cuequill/CuequillCommands.h"
#include "Cuequill/CuequillEdits.h"

namespace cuequill {

wxIMPLEMENT_DYNAMIC_CLASS(CCuequillView, wxView);

namespace {

// Up to this many characters TellText writes the text itself; a text of 401 gives only
// "view:401:".
constexpr std::size_t TOLD_TEXT_MAX = 400;

wxFont ViewFont()
{
    return wxFont(wxFontInfo(10).FaceName("Lucida Console"));
}

// The view's text on pages: the view's font, lines wrapped at the page's width.
class TextPrintout : public wxPrintout {
public:
    TextPrintout(const wxString& title, const wxString& text) : wxPrintout(title), m_text(text) {}

    // Builds the pages before the page range is asked for, since HasPage and GetPageInfo read
    // m_pages. With 60 lines to a page, 130 wrapped lines become pages of 60, 60 and 10.
    void OnPreparePrinting() override
    {
        wxDC* dc = GetDC();
        if (!dc)
            return;
        Measure(*dc);
        m_pages.clear();
        std::vector<wxString> page;
        for (const wxString& line : m_lines) {
            page.push_back(line);
            if (static_cast<int>(page.size()) == m_linesPerPage) {
                m_pages.push_back(page);
                page.clear();
            }
        }
        // An exact multiple leaves no blank page at the end, but an empty text still gives one
        // blank page, so the range 1 to 1 stays valid.
        if (!page.empty() || m_pages.empty())
            m_pages.push_back(page);
    }
    bool HasPage(int page) override { return page >= 1 && page <= static_cast<int>(m_pages.size()); }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override
    {
        *minPage = *from = 1;
        *maxPage = *to = static_cast<int>(m_pages.size());
    }
    bool OnPrintPage(int page) override
    {
        wxDC* dc = GetDC();
        if (!dc || !HasPage(page))
            return false;
        // Font, scale and line height belong to the device context, so they are set again for each
        // page drawn. The pages themselves stay as OnPreparePrinting cut them.
        Measure(*dc);
        dc->SetTextForeground(*wxBLACK);
        int y = 36;
        for (const wxString& line : m_pages[static_cast<std::size_t>(page - 1)]) {
            dc->DrawText(line, m_margin, y);
            y += m_lineHeight;
        }
        return true;
    }

private:
    // The page as 595 by 842 units (A4 in points), the view's font at 10 points of it, and the
    // wrapped lines.
    void Measure(wxDC& dc)
    {
        // A device of its own size (a printer) is scaled to the page; one without (a PDF drawn
        // in points) is the page already.
        wxRect page(0, 0, 595, 842);
        int deviceWidth = 0, deviceHeight = 0;
        dc.GetSize(&deviceWidth, &deviceHeight);
        if (deviceWidth > 0 && deviceHeight > 0) {
            FitThisSizeToPage(page.GetSize());
            page = GetLogicalPageRect();
        }
        int ppiX = 72, ppiY = 72;
        GetPPIPrinter(&ppiX, &ppiY);
        wxFont font = ViewFont();
        // The size grows with the printer's resolution: 10 at 72 dots per inch, about 83.3 at 600.
        // The lower bound keeps a reported resolution of 0 from giving a font of size 0.
        font.SetFractionalPointSize(10.0 * std::max(1, ppiX) / 72.0);
        dc.SetFont(font);
        m_margin = page.x + 36;
        const int width = std::max(100, page.width - 72);
        wxCoord w = 0, h = 0;
        // The width of one M stands for that of every character, which holds only for a
        // fixed-width font.
        dc.GetTextExtent("M", &w, &h);
        m_lineHeight = std::max(1, h);
        // The 72 taken off leaves 36 units above and below: a height of 842 with lines of 12 gives
        // 64 lines.
        m_linesPerPage = std::max(1, (page.height - 72) / m_lineHeight);
        // A page 595 wide leaves 523 between the margins, which is 87 characters of width 6. The
        // bounds prevent a division by zero and a wrap length of 0, with which the loop below
        // would never end.
        const int perLine = std::max(1, width / std::max(1, w));
        m_lines.clear();
        // This mode returns empty pieces too, so blank lines keep their place on the page; the
        // default mode would drop them.
        wxStringTokenizer lines(m_text, "\n", wxTOKEN_RET_EMPTY_ALL);
        while (lines.HasMoreTokens()) {
            wxString line = lines.GetNextToken();
            line.Replace("\r", "");
            // The body runs once even for an empty line, which must still take up a row. At 87
            // characters a row, a line of 200 becomes 87, 87 and 26.
            do {
                m_lines.push_back(line.Left(static_cast<std::size_t>(perLine)));
                line = line.Mid(static_cast<std::size_t>(perLine));
            } while (!line.empty());
        }
    }

    wxString m_text;
    // Each Measure rebuilds these lines, while m_pages changes only in OnPreparePrinting.
    std::vector<wxString> m_lines;
    std::vector<std::vector<wxString>> m_pages;
    int m_margin = 36, m_lineHeight = 12, m_linesPerPage = 60;
};

}  // namespace

bool CCuequillView::OnCreate(wxDocument* doc, long flags)
{
    if (!wxView::OnCreate(doc, flags))
        return false;
    // The view makes no frame of its own but moves into the application's top window, so creation
    // fails when that is missing or is not a wxFrame.
    wxFrame* frame = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    if (!frame)
        return false;
    SetFrame(frame);
    // No horizontal scroll: long lines wrap.
    m_text = new wxTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_NOHIDESEL | wxTE_WORDWRAP);
    m_text->SetName("view");
    m_text->SetFont(ViewFont());
    m_text->SetForegroundColour(wxColour(240, 240, 0));
    m_text->SetBackgroundColour(*wxBLACK);
    m_text->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (!m_settingText)
            GetDocument()->Modify(true);
        TellText();
    });
    m_text->Bind(wxEVT_KEY_DOWN, &CCuequillView::HandleKeyDown, this);
    // A click can move the caret, so it ends the typing run as the arrow keys do. Skip lets the
    // control still handle the click.
    m_text->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        m_inTypingRun = false;
        event.Skip();
    });
    m_text->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        const wxRect place = m_text->GetScreenRect();
        WriteTestLine("place:view:" + std::to_string(place.x) + "," + std::to_string(place.y) + "," +
                      std::to_string(place.width) + "," + std::to_string(place.height));
    });
    // The control was made with a default size, so the frame is told to lay out its contents anew.
    frame->SendSizeEvent();
    m_text->SetFocus();
    return true;
}

bool CCuequillView::OnClose(bool deleteWindow)
{
    // The document may refuse to close, so it is asked before anything is taken down; on false the
    // view stays fully usable.
    if (!GetDocument()->Close())
        return false;
    // The dialog is a child of the text control and its events call this view, so it has to go
    // before both.
    if (m_findDialog) {
        m_findDialog->Destroy();
        m_findDialog = nullptr;
    }
    if (deleteWindow && m_text) {
        m_text->Destroy();
        m_text = nullptr;
    }
    SetFrame(nullptr);
    Activate(false);
    return true;
}

// The control paints itself, but wxView declares this method pure virtual, so it has to exist.
void CCuequillView::OnDraw(wxDC*)
{
}

void CCuequillView::OnChangeFilename()
{
    if (wxWindow* frame = GetFrame()) {
        const wxString title = GetDocument()->GetUserReadableName() + " - Cuequill";
        frame->SetLabel(title);
        WriteTestLine("title:" + title.utf8_string());
    }
}

wxPrintout* CCuequillView::OnCreatePrintout()
{
    // The caller owns the returned printout. It holds the text as of now, so later edits do not
    // alter a print under way.
    return new TextPrintout(GetDocument()->GetUserReadableName(), m_text ? m_text->GetValue() : wxString());
}

std::string CCuequillView::Text() const
{
    return m_text ? m_text->GetValue().utf8_string() : std::string();
}

void CCuequillView::SetText(const std::string& utf8)
{
    if (!m_text)
        return;
    // The flag keeps a text event raised during the change from marking the document modified.
    // ChangeValue itself sends none, which is why TellText is called by hand below.
    m_settingText = true;
    m_text->ChangeValue(wxString::FromUTF8(utf8));
    m_settingText = false;
    m_text->SetInsertionPoint(0);
    TellText();
}

void CCuequillView::TellText()
{
    if (!TestMode() || !m_text)
        return;
    // The length without a copy of the text: a long text is told by its length only.
    const long length = m_text->GetLastPosition();
    WriteTestLine("view:" + std::to_string(length) + ":" +
                  (length <= static_cast<long>(TOLD_TEXT_MAX) ? m_text->GetValue().utf8_string() : std::string()));
}

void CCuequillView::KeepUndoText()
{
    // There is one slot: each call drops the text kept before.
    m_undoText = m_text->GetValue();
    m_hasUndo = true;
}

void CCuequillView::BeginEdit()
{
    if (!m_text)
        return;
    KeepUndoText();
    m_inTypingRun = false;
}

// A run of typing is one undo step: it begins with the first key that edits and ends with a
// move of the caret.
void CCuequillView::HandleKeyDown(wxKeyEvent& event)
{
    // Skipping first means that every return below still lets the control handle the key. The key
    // has not changed the text yet, so KeepUndoText catches the state before it.
    event.Skip();
    switch (event.GetKeyCode()) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_HOME:
    case WXK_END:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
        m_inTypingRun = false;
        return;
    // Pressing one of these alone changes no text, so it neither starts nor ends a run.
    case WXK_SHIFT:
    case WXK_CONTROL:
    case WXK_ALT:
        return;
    default:
        break;
    }
    // HasModifiers is true for Ctrl and Alt but not for Shift, so Ctrl+C starts no run while a
    // capital letter does.
    if (event.HasModifiers() || m_inTypingRun)
        return;
    KeepUndoText();
    m_inTypingRun = true;
}

void CCuequillView::OnUndo()
{
    if (!m_text || !m_hasUndo)
        return;
    // Undo swaps the shown and the kept text. With "CUE 12" shown and "CUE 1" kept, the first undo
    // shows "CUE 1" and the second "CUE 12" again.
    const wxString current = m_text->GetValue();
    // The restored text may be shorter, so the caret is held to its length.
    const long at = std::min(m_text->GetInsertionPoint(), static_cast<long>(m_undoText.length()));
    m_text->ChangeValue(m_undoText);
    m_undoText = current;
    m_inTypingRun = false;
    m_text->SetInsertionPoint(at);
    // ChangeValue raises no text event, so the document is marked and the text told here.
    GetDocument()->Modify(true);
    TellText();
}

// Callers must have checked that m_text is set.
void CCuequillView::Select(long from, long to)
{
    m_text->SetSelection(from, to);
    m_text->ShowPosition(from);
    WriteTestLine("selection:" + std::to_string(from) + "," + std::to_string(to));
}

void CCuequillView::OnFindKeyword(int command)
{
    static const char* const keywords[] = {"CUE", "GROUP", "SUB", "PATCH", "SET"};
    // The distance from ID_FIND_CUE picks the word, so the command ids must run in the order of
    // the table. An id outside its range does nothing.
    const int index = command - ID_FIND_CUE;
    if (!m_text || index < 0 || index >= 5)
        return;
    long from = 0, to = 0;
    m_text->GetSelection(&from, &to);
    if (const auto found = FindKeyword(m_text->GetValue(), {from, to}, keywords[index]))
        Select(found->from, found->to);
}

void CCuequillView::ReplaceSelection(bool hexToDec)
{
    long from = 0, to = 0;
    m_text->GetSelection(&from, &to);
    if (from == to)
        return;
    // This comes after the check for an empty selection, so a command with nothing to do does not
    // cost the user the undo step.
    BeginEdit();
    const wxString selected = m_text->GetStringSelection();
    const wxString replacement = hexToDec ? HexToDecimalText(selected) : DecimalToHexText(selected);
    m_text->Replace(from, to, replacement);
    // The search for the same original text goes on behind the replacement, so repeating the
    // command walks through the occurrences. Three characters put in at 10 start it at 13.
    const long after = from + static_cast<long>(replacement.length());
    if (const auto next = FindNext(m_text->GetValue(), after, selected))
        Select(next->from, next->to);
    else
        Select(after, after);
}

void CCuequillView::OnHexToDec()
{
    if (m_text)
        ReplaceSelection(true);
}

void CCuequillView::OnDecToHex()
{
    if (m_text)
        ReplaceSelection(false);
}

void CCuequillView::OnFind(bool replace)
{
    if (!m_text)
        return;
    if (m_findDialog) {
        m_findDialog->Destroy();
        m_findDialog = nullptr;
    }
    // The dialog keeps a pointer to this data, so it must outlive the dialog. Being static, it
    // also carries the last search text and options into the next one.
    static wxFindReplaceData data(wxFR_DOWN);
    if (m_text->GetStringSelection().length() > 0)
        data.SetFindString(m_text->GetStringSelection());
    m_findDialog =
        new wxFindReplaceDialog(m_text, &data, replace ? "Replace" : "Find", replace ? wxFR_REPLACEDIALOG : 0);
    for (const auto& type : {wxEVT_FIND, wxEVT_FIND_NEXT, wxEVT_FIND_REPLACE, wxEVT_FIND_REPLACE_ALL, wxEVT_FIND_CLOSE})
        m_findDialog->Bind(type, &CCuequillView::HandleFindEvent, this);
    // Enter in the find field finds, as the find button does.
    m_findDialog->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_RETURN && event.GetKeyCode() != WXK_NUMPAD_ENTER) {
            event.Skip();
            return;
        }
        wxCommandEvent click(wxEVT_BUTTON, wxID_FIND);
        click.SetEventObject(m_findDialog);
        m_findDialog->GetEventHandler()->ProcessEvent(click);
    });
    m_findDialog->Show();
}

bool CCuequillView::FindFromSelection(const wxString& what, bool matchCase, bool skipSelection)
{
    long from = 0, to = 0;
    m_text->GetSelection(&from, &to);
    const wxString text = m_text->GetValue();
    // With the first word of "CUE 1 CUE 2" selected, a search for CUE finds 0 when the selection
    // counts and 6 when it is skipped. There is no wrap to the start.
    const long start = skipSelection ? to : from;
    std::size_t at = matchCase ? text.find(what, static_cast<std::size_t>(start))
                               : text.Lower().find(what.Lower(), static_cast<std::size_t>(start));
    // An empty search text would match at every position and keep the replace-all loop from
    // ending.
    if (at == wxString::npos || what.empty())
        return false;
    Select(static_cast<long>(at), static_cast<long>(at + what.length()));
    return true;
}

void CCuequillView::OnFindNext()
{
    if (m_text && !m_lastFind.empty())
        FindFromSelection(m_lastFind, false, true);
}

void CCuequillView::HandleFindEvent(wxFindDialogEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_FIND_CLOSE) {
        m_findDialog->Destroy();
        m_findDialog = nullptr;
        return;
    }
    m_lastFind = event.GetFindString();
    const bool matchCase = (event.GetFlags() & wxFR_MATCHCASE) != 0;
    if (type == wxEVT_FIND || type == wxEVT_FIND_NEXT) {
        FindFromSelection(m_lastFind, matchCase, type == wxEVT_FIND_NEXT);
        return;
    }
    if (type == wxEVT_FIND_REPLACE) {
        long from = 0, to = 0;
        m_text->GetSelection(&from, &to);
        // Only a selection that is itself a match gets replaced. Otherwise the button just moves
        // to the next match, which the user can then accept.
        if (from != to && m_text->GetStringSelection().IsSameAs(m_lastFind, matchCase)) {
            BeginEdit();
            m_text->Replace(from, to, event.GetReplaceString());
        }
        FindFromSelection(m_lastFind, matchCase, true);
        return;
    }
    // Replace all, from the start.
    BeginEdit();
    // One BeginEdit before the loop makes the whole replace-all a single undo step.
    m_text->SetSelection(0, 0);
    while (FindFromSelection(m_lastFind, matchCase, false)) {
        long from = 0, to = 0;
        m_text->GetSelection(&from, &to);
        m_text->Replace(from, to, event.GetReplaceString());
        // The caret goes behind the inserted text, so a replacement that contains the search text,
        // such as A by AA, is not found again and the loop ends.
        const long after = from + static_cast<long>(event.GetReplaceString().length());
        m_text->SetSelection(after, after);
    }
}

}  // namespace cuequill
