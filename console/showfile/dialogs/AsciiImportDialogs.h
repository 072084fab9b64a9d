#pragma once
// The import of a USITT ASCII light-cue file into a new show: the options dialog ("Import ASCII
// Light Cues ...": the dialect, the kinds of record and the file) and the progress dialog that runs
// the import while it opens, lists the parse's messages beside the file's lines, and shows its
// outcome until "Close".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/records/ProgramSetupRecords.h"
#include "console/records/ShowObject.h"
#include "console/showfile/ascii/AsciiImport.h"
#include "console/showfile/dialogs/AsciiOptionsDialog.h"
#include "console/showfile/dialogs/ShowDialog.h"
#include "console/showfile/dialogs/ShowFileBox.h"

// The info text of the options dialog (Windows-1252, resource 683), NUL-terminated in a text
// buffer of its own; null when it is empty or above 64,000 bytes.
const char* AsciiImportInfoText();

// The failure boxes of the progress dialog, in the order they come (UTF-8).
inline constexpr const char* ASCII_IMPORT_CUE_FAILED_TEXT = "Erreur.\nEchec de création de Cue.";
inline constexpr const char* ASCII_IMPORT_GROUP_FAILED_TEXT = "Erreur.\nEchec de création de Groupe.";
inline constexpr const char* ASCII_IMPORT_SUBMASTER_FAILED_TEXT = "Erreur.\nEchec de création de SubMaster.";
// The console command the progress dialog posts itself once it is shown: the failures are told.
inline constexpr uint64_t ASCII_IMPORT_REPORT_COMMAND = 1024;

class CASCIIImportDialog : public CAsciiOptionsDialog {
public:
    static const int TEMPLATE_ENTRY;

    // setup: the program settings whose ASCII import folder starts the box and takes the chosen one.
    CASCIIImportDialog(const StartupScreen& screen, ProgramSetup2035& setup);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};

class CImportASCDialog : public CShowDialog {
public:
    static const int TEMPLATE_ENTRY;
    // Told once the import has run (or its file could not be loaded): whether ENDDATA was reached.
    // The owner finishes the new show there or abandons it.
    using FinishHook = std::function<void(bool succeeded)>;

    // show: the new show, made empty with its patch cleared by the caller (null fails the import);
    // name: the show's name (Windows-1252); path: the file (UTF-8).
    CImportASCDialog(const StartupScreen& screen, ShowObject* show, const std::string& name, const std::string& path,
                     int dialect, int options, FinishHook finish = nullptr);
    ~CImportASCDialog() override;

    // Held around every change of the cue list; set before the dialog runs.
    void SetTableGuard(const AsciiImportTableGuard& guard) { m_import->guard = guard; }

    bool Succeeded() const { return m_import->result == ASCII_RESULT_END_OF_DATA; }
    const AsciiImport& Import() const { return *m_import; }
    // Whether the failure report (after the dialog is shown) has run.
    bool Reported() const { return m_reported; }

protected:
    void SetControlClasses() override;
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    void ScrollRawLinesToMessage();
    void ReportFailures();

    ShowObject* m_show;
    std::string m_name;
    std::string m_path;
    int m_dialect;
    int m_options;
    FinishHook m_finish;
    std::unique_ptr<AsciiImport> m_import;
    bool m_reported = false;
};
