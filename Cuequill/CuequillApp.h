#pragma once
// Cuequill, the cue-text editor, as a document-view program: the application (install folder,
// recent files in the settings store, the command line's file and dropped files), the document
// (open through the temporary copy, save and conversions with the file's line ends, file
// information, the viewer), the wrapping edit view (keyword search, level conversions, printing)
// and the main frame with its menu, accelerators, status bar and find dialog.
//
// BREVANTOR_TEST_MODE=1: every box also writes "box:<kind>:<text>" on standard error, and the
// windows write the lines the tests read: "ready:", "open:<kind>:<path>", "saved:<path>",
// "converted:<line end>", "view:<length>:<text up to 400 characters>", "selection:<from>,<to>",
// "info:<control>:<text>", "about:<text>", "viewer:<pid>", "printed:<path>", "title:<title>",
// "place:view:<x>,<y>,<width>,<height>" (its place on the screen), "command:<number>".
#include <string>

#include "platform/TestMode.h"
#include "ui/UiApp.h"

class wxDocManager;

namespace cuequill {

using platform::TestMode;
using platform::WriteTestLine;
// The toolkit's message box captioned "Cuequill"; kind "error", "info" or "warn".
void ShowBox(const std::string& text, const char* kind);

class CCuequillApp : public ui::UiApp {
public:
    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;

    void OnAppAbout();
    const std::string& InstallFolder() const { return m_installFolder; }
    wxDocManager* DocManager() const { return m_docManager; }

private:
    std::string m_installFolder;
    wxDocManager* m_docManager = nullptr;
};

// "HKEY_LOCAL_MACHINE\SOFTWARE\Kelmarin\Brevantor\CurrentVersion"'s InstallDirectory when it is a
// text of at most 4096 bytes; empty otherwise.
std::string ReadInstallDirectory();

}  // namespace cuequill
