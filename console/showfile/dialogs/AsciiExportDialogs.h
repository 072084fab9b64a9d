#pragma once
// The show's export as a USITT ASCII light-cue file: the options dialog ("Export ASCII Light Cues
// ...": the dialect, the kinds of record and the file) and the progress dialog that runs the export
// while it opens and shows its outcome until "Close".
#include <cstdint>
#include <string>

#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowObject.h"
#include "console/showfile/ascii/AsciiExport.h"
#include "console/showfile/dialogs/AsciiOptionsDialog.h"
#include "console/showfile/dialogs/ShowDialog.h"
#include "console/showfile/dialogs/ShowFileBox.h"

// The info text of the options dialog (Windows-1252, resource 685), NUL-terminated in the dialogs'
// one shared text buffer; null when it is empty or above 64,000 bytes.
const char* AsciiExportInfoText();

class CASCIIExportDialog : public CAsciiOptionsDialog {
public:
    static const int TEMPLATE_ENTRY;

    // show: the current show (null: the dialog ends at once); showName: its name (Windows-1252);
    // setup: the program settings whose ASCII export folder starts the box and takes the chosen one.
    CASCIIExportDialog(const StartupScreen& screen, const ShowObject* show, const std::string& showName,
                       ProgramSetup2035& setup);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    const ShowObject* m_show;
    std::string m_showName;
};

class CExportASCDialog : public CShowDialog {
public:
    static const int TEMPLATE_ENTRY;

    // name: Windows-1252; path: UTF-8; calls: the template library (null fails the export).
    CExportASCDialog(const StartupScreen& screen, const ShowObject* show, const std::string& name,
                     const std::string& path, int dialect, int options, const CueforgeCalls* calls);

    bool Succeeded() const { return m_succeeded; }
    int LineCount() const { return m_exporter.lineCount; }

protected:
    void SetControlClasses() override;
    bool OnInitDialog() override;

private:
    const ShowObject* m_show;
    std::string m_name;
    std::string m_path;
    int m_dialect;
    int m_options;
    const CueforgeCalls* m_calls;
    AsciiExporter m_exporter;
    bool m_succeeded = false;
};
