/*
 * Starts the editor and connects its document manager, frame and stored settings. OnInit reads the
 * install folder, builds the manager with its single document type, fills the recent-file list
 * from the store and shows the frame, then opens the file named on the command line or an empty
 * document. From then on each change to the recent list is written back at once, and OnExit
 * deletes the manager before the base class shuts down.
 */
#include "Cuequill/CuequillApp.h"

#include <wx/cmdline.h>
#include <wx/docview.h>
#include <wx/filehistory.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Cuequill/CuequillCommands.h"
#include "Cuequill/CuequillDoc.h"
#include "Cuequill/CuequillView.h"
#include "Cuequill/MainFrame.h"
#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"

namespace cuequill {

namespace {

constexpr const char* INSTALL_KEY = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
constexpr std::size_t INSTALL_FOLDER_MAX = 4096;
// The framework's recent-file list of the company key "Kelmarin": four entries.
constexpr const char* RECENT_KEY = "Software\\Kelmarin\\Cuequill\\Recent File List";
constexpr int RECENT_FILES = 4;

// The recent files live in the settings store, read at start and written at every change.
class RecentFiles : public wxFileHistory {
public:
    RecentFiles() : wxFileHistory(RECENT_FILES, ToolkitId(ID_FILE_MRU_FILE1)) {}

    // The base list changes first, because Store writes whatever the list holds at that moment.
    void AddFileToHistory(const wxString& file) override
    {
        wxFileHistory::AddFileToHistory(file);
        Store();
    }
    void RemoveFileFromHistory(size_t i) override
    {
        wxFileHistory::RemoveFileFromHistory(i);
        Store();
    }
    // Read from File4 down to File1, since each added file goes to the front and File1 must end
    // there. The base method is called directly: the override would store the list after the first
    // addition, deleting File2 to File4 before they had been read.
    void LoadFromStore()
    {
        for (int i = RECENT_FILES; i >= 1; --i) {
            platform::RegValue value;
            if (platform::RegistryStore::ReadValue(platform::RegHive::CurrentUser, RECENT_KEY,
                                                   "File" + std::to_string(i), value) == platform::RegResult::Ok &&
                value.type == platform::RegType::String && !value.AsString().empty())
                wxFileHistory::AddFileToHistory(wxString::FromUTF8(platform::Cp1252ToUtf8(value.AsString())));
        }
    }

private:
    // Rewrites all four names. With two files in the list, File1 and File2 are written and File3
    // and File4 deleted, so no removed file comes back at the next start. If the key cannot be
    // created, the list still works for this run.
    void Store()
    {
        using platform::RegistryStore;
        if (RegistryStore::CreateKey(platform::RegHive::CurrentUser, RECENT_KEY) != platform::RegResult::Ok)
            return;
        for (int i = 0; i < RECENT_FILES; ++i) {
            const std::string name = "File" + std::to_string(i + 1);
            if (static_cast<std::size_t>(i) < GetCount())
                RegistryStore::WriteValue(
                    platform::RegHive::CurrentUser, RECENT_KEY, name,
                    platform::RegValue::FromString(platform::Utf8ToCp1252(GetHistoryFile(i).utf8_string())));
            else
                RegistryStore::DeleteValue(platform::RegHive::CurrentUser, RECENT_KEY, name);
        }
    }
};

class CuequillDocManager : public wxDocManager {
public:
    // Initialised once constructed, so that the list made is this class's.
    CuequillDocManager() : wxDocManager(0, false) {}
    // The manager owns the list. LoadFromStore is reached through a static_cast to RecentFiles in
    // OnInit, so this must go on returning that type.
    wxFileHistory* OnCreateFileHistory() override { return new RecentFiles; }
};

}  // namespace

void ShowBox(const std::string& text, const char* kind)
{
    // Written before the box opens, because wxMessageBox does not return until the user closes it.
    WriteTestLine(std::string("box:") + kind + ":" + text);
    long icon = wxICON_INFORMATION;
    if (std::strcmp(kind, "error") == 0)
        icon = wxICON_ERROR;
    else if (std::strcmp(kind, "warn") == 0)
        icon = wxICON_WARNING;
    wxMessageBox(wxString::FromUTF8(text), "Cuequill", wxOK | icon, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

// The result is still in code page 1252; OnInit converts it to UTF-8. The size limit applies to
// the stored bytes, before any conversion.
std::string ReadInstallDirectory()
{
    std::string subkey;
    const auto hive = platform::SplitRegistryPath(INSTALL_KEY, subkey);
    if (!hive)
        return {};
    platform::RegValue value;
    if (platform::RegistryStore::ReadValue(*hive, subkey, "InstallDirectory", value) != platform::RegResult::Ok ||
        value.type != platform::RegType::String || value.data.size() > INSTALL_FOLDER_MAX)
        return {};
    return value.AsString();
}

void CCuequillApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    wxApp::OnInitCmdLine(parser);
    // Gives the toolkit an empty command line to parse, so a file path is not rejected as an
    // unexpected argument. OnInit takes the path from argv instead.
    parser.SetCmdLine(wxString());
}

bool CCuequillApp::OnInit()
{
    if (!ui::UiApp::OnInit())
        return false;
    SetAppName("Cuequill");
    SetVendorName("Kelmarin");
    m_installFolder = platform::Cp1252ToUtf8(ReadInstallDirectory());

    m_docManager = new CuequillDocManager;
    m_docManager->Initialize();
    // With a limit of one, opening another document makes the manager close the current one first.
    m_docManager->SetMaxDocsOpen(1);
    // The template registers itself with the manager, which also deletes it.
    new wxDocTemplate(m_docManager, "ASCII Light Cues Files (*.asc)", "*.asc;*.ASC", "", "asc", "ASCIILightCues",
                      "ASCII Light Cues", wxCLASSINFO(CCuequillDoc), wxCLASSINFO(CCuequillView));
    static_cast<RecentFiles*>(m_docManager->GetFileHistory())->LoadFromStore();

    auto* frame = new CMainFrame(m_docManager, "Cuequill");
    SetTopWindow(frame);
    frame->Show();
    // The command line's file.
    const wxString path = argc > 1 ? argv[1] : wxString();
    // wxDOC_SILENT keeps the manager from asking for a file. When the file cannot be opened, the
    // editor still starts with an empty document.
    if (path.empty() || !m_docManager->CreateDocument(path, wxDOC_SILENT))
        m_docManager->CreateNewDocument();
    WriteTestLine("ready:");
    return true;
}

int CCuequillApp::OnExit()
{
    delete m_docManager;
    m_docManager = nullptr;
    return ui::UiApp::OnExit();
}

}  // namespace cuequill
