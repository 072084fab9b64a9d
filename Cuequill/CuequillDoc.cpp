/*
 * Moves cue text between files and the edit view and runs the commands that concern the whole
 * file. Opening detects the line-end kind, passes the text through a temporary copy and hands it
 * to the view; saving takes the view's text and writes it with the remembered kind. The
 * conversions, the modification date and size, and the viewer work on the file at the document's
 * path, not on the text in the view.
 */
#include "Cuequill/CuequillDoc.h"

#include <wx/filename.h>
#include <wx/textctrl.h>

#include <ctime>
#include <sys/stat.h>

#include "Cuequill/CuequillApp.h"
#include "Cuequill/CuequillIds.h"
#include "Cuequill/CuequillView.h"
#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "ui/IdTable.h"
#include "ui/TemplateDialog.h"

namespace cuequill {

// Lets the document template create documents from class information; it pairs with the
// declaration macro in the class.
wxIMPLEMENT_DYNAMIC_CLASS(CCuequillDoc, wxDocument);

namespace {

// The last write time in the user's locale: the long date, "  @  ", the 24-hour time without seconds.
std::string ModifiedText(const std::string& path)
{
    struct stat st {};
    // A document without a file on disk gets an empty date.
    if (stat(path.c_str(), &st) != 0)
        return {};
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    char date[128], time[32], out[200];
    std::strftime(date, sizeof date, "%A %d %B %Y", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
    std::snprintf(out, sizeof out, "%s  @  %s", date, time);
    return out;
}

long long FileSize(const std::string& path)
{
    struct stat st {};
    // A missing file gives 0, just as an empty one does.
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

class CFileInfoDialog : public ui::TemplateDialog {
public:
    std::string fields[5];

protected:
    bool OnInitDialog() override
    {
        // Pairs by position with the fields that OnFileInfo fills, so both orders must change
        // together.
        const int ids[5] = {IDC_INFO_NAME, IDC_INFO_FORMAT, IDC_INFO_MODIFIED, IDC_INFO_SIZE, IDC_INFO_LINES};
        for (int i = 0; i < 5; ++i) {
            if (wxWindow* control = Control(ids[i]))
                control->SetLabel(wxString::FromUTF8(fields[i]));
            WriteTestLine("info:" + std::to_string(ids[i]) + ":" + fields[i]);
        }
        return true;
    }
};

}  // namespace

// Null when there is no view yet or it is of another class; callers have to test for it.
CCuequillView* CCuequillDoc::View() const
{
    return dynamic_cast<CCuequillView*>(GetFirstView());
}

std::string CCuequillDoc::Path() const
{
    return GetFilename().utf8_string();
}

bool CCuequillDoc::OnNewDocument()
{
    // A new document has no file to take line ends from, so it is saved with Windows ones.
    m_kind = LINE_END_WINDOWS;
    return wxDocument::OnNewDocument();
}

bool CCuequillDoc::OnOpenDocument(const wxString& filename)
{
    // Reset first, so that a failed read does not leave the kind of the previous file.
    m_kind = LINE_END_UNKNOWN;
    const std::string path = wxFileName(filename).GetFullPath().utf8_string();
    const std::string folder = GetTempFolder();
    if (folder.empty())
        return false;
    // The copy keeps the file's own name, so files of the same name from different folders use the
    // same copy path.
    const std::string copy = folder + "/" + wxFileName(filename).GetFullName().utf8_string();
    std::string text;
    if (ReadWholeTextFile(path, text) == 0) {
        WriteTestLine("open:failed:" + path);
        return false;
    }
    // Has to be taken from the text as read, because the view's text has LF line ends whatever the
    // file used.
    m_kind = DetectLineEndKind(text);
    std::string copyText;
    // The copy is read back, and that text is what the view gets. The view, the file name and
    // m_tempCopy are touched only after both steps succeed.
    if (!WriteTemporaryCopy(copy, text) || !platform::ReadWholeFile(copy, copyText)) {
        WriteTestLine("open:failed:" + path);
        return false;
    }
    m_tempCopy = copy;
    if (CCuequillView* view = View())
        view->SetText(FileTextToView(copyText));
    SetFilename(wxString::FromUTF8(path), true);
    SetDocumentSaved(true);
    // Comes after the view is filled, so that filling it does not leave the document marked as
    // changed.
    Modify(false);
    UpdateAllViews();
    WriteTestLine("open:" + std::to_string(m_kind) + ":" + path);
    return true;
}

bool CCuequillDoc::OnSaveDocument(const wxString& filename)
{
    CCuequillView* view = View();
    const std::string path = filename.utf8_string();
    // A missing view is reported like a failed write. On failure the file name and the changed
    // mark stay as they were, so the edits still count as unsaved.
    if (!view || !SaveDocumentText(path, ViewTextToFile(view->Text()), m_kind)) {
        ShowBox("Failed to save document.", "error");
        return false;
    }
    Modify(false);
    SetFilename(filename);
    SetDocumentSaved(true);
    WriteTestLine("saved:" + path);
    return true;
}

void CCuequillDoc::Convert(std::string_view lineEnd, const char* name)
{
    // Rewrites the file on disk; edits not yet saved are not part of it.
    if (!ConvertFileLineEnds(Path(), lineEnd)) {
        ShowBox("Conversion Error", "error");
        return;
    }
    WriteTestLine(std::string("converted:") + name);
}

void CCuequillDoc::OnFileInfo()
{
    // Date and size describe the file on disk, but the line count comes from the view, so unsaved
    // edits affect only the count.
    const std::string path = Path();
    CFileInfoDialog dialog;
    dialog.fields[0] = wxFileName(GetFilename()).GetFullName().utf8_string();
    dialog.fields[1] = LineEndKindText(m_kind);
    dialog.fields[2] = ModifiedText(path);
    dialog.fields[3] = std::to_string(FileSize(path));
    const std::string text = View() ? View()->Text() : std::string();
    // Counts line ends, not lines: "CUE 1\nUP 3" gives 1, because the last line has no end.
    dialog.fields[4] = std::to_string(std::count(text.begin(), text.end(), '\n'));
    const ui::DialogTemplate* tmpl = ui::FindTableTemplate(GeneratedIdTable(), 0, IDD_FILE_INFO);
    if (tmpl && dialog.CreateFromTemplate(wxTheApp->GetTopWindow(), *tmpl)) {
        dialog.CentreOnParent();
        dialog.RunModal();
    }
}

void CCuequillDoc::OnOpenViewer()
{
    const auto& app = static_cast<const CCuequillApp&>(*wxTheApp);
    const std::string program = app.InstallFolder() + "/Cuelens";
    // The document's path is the viewer's whole command line.
    const pid_t pid = app.InstallFolder().empty() ? -1 : platform::StartDetached({program, Path()}, false);
    // A pid of -1 stands for an unknown install folder, in which case nothing is started; a failed
    // start ends in the same box.
    if (pid < 0) {
        ShowBox("Erreur.\nFichier introuvable.", "error");
        return;
    }
    WriteTestLine("viewer:" + std::to_string(pid));
}

void CCuequillApp::OnAppAbout()
{
    struct CAboutDlg : ui::TemplateDialog {
        bool OnInitDialog() override
        {
            if (wxWindow* text = Control(IDC_ABOUT_VERSION))
                WriteTestLine("about:" + text->GetLabel().utf8_string());
            return true;
        }
    } dialog;
    const ui::DialogTemplate* tmpl = ui::FindTableTemplate(GeneratedIdTable(), 0, IDD_ABOUT);
    if (tmpl && dialog.CreateFromTemplate(GetTopWindow(), *tmpl))
        dialog.RunModal();
}

}  // namespace cuequill
